// Cube paths: world and resolution folders, the 2004 edition's flat folder,
// and the TGA face files looked for beside a missing cube.
#include "quelvara3_engine/core/cube.h"

#include <gtest/gtest.h>

namespace core_cube_test {

namespace {

using namespace quelvara3_engine::core;

TEST(CubePath, ByEditionWorldAndResolution)
{
    struct Case {
        bool edition2004;
        std::int64_t world;
        std::int64_t warp_res;
        char const* name;
        char const* path;
    };
    Case const cases[] = {
        { false, 1, 512, "hg0101.hnm", "warp/Warp512/hoggar/hg0101.hnm" },
        { false, 2, 1024, "x.hnm", "warp/Warp1024/ldm/x.hnm" },
        { false, 3, 1023, "x.hnm", "warp/Warp512/bagdad/x.hnm" },
        { false, 4, 2048, "x.hnm", "warp/Warp512/paleo/x.hnm" },
        { false, 5, 0, "x.hnm", "warp/Warp512/inter/x.hnm" },
        { false, 0, 512, "x.hnm", "warp/Warp512//x.hnm" },
        { false, 6, 1024, "x.hnm", "warp/Warp1024//x.hnm" },
        { false, -1, 512, "x.hnm", "warp/Warp512//x.hnm" },
        { true, 3, 1024, "zone/a.jp6", "warp/zone/a.jp6" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(cube_path(c.edition2004, c.world, c.warp_res, c.name), c.path) << c.name;
    EXPECT_EQ(world_folder(3), "bagdad");
    EXPECT_EQ(warp_folder(1024), "Warp1024");
}

TEST(CubePath, TgaFacesBesideAMissingCube)
{
    auto const paths = tga_face_paths("warp/Warp512/hoggar/hg0101.hnm", "hg0101.hnm");
    std::array<std::string, 6> const want = { "warp/Warp512/hoggar/hgft0101.tga", "warp/Warp512/hoggar/hgbk0101.tga",
        "warp/Warp512/hoggar/hgup0101.tga", "warp/Warp512/hoggar/hgdn0101.tga", "warp/Warp512/hoggar/hgrt0101.tga",
        "warp/Warp512/hoggar/hglf0101.tga" };
    EXPECT_EQ(paths, want);
    // A stem shorter than two bytes is the whole prefix; a name without "." is its own stem.
    EXPECT_EQ(tga_face_paths("a", "h")[0], "/hft.tga");
    EXPECT_EQ(tga_face_paths("w/x/abc.d.e", "abc.d.e")[5], "w/x/ablfc.tga");
    EXPECT_EQ(cube_folder("warp/x"), "warp");
    EXPECT_EQ(cube_folder("x"), "");
}

} // namespace

} // namespace core_cube_test
