// Cube faces: HNM6 cubes at both depths, JP6 cubes of cjpeg-made faces
// checked against djpeg, their refusals, and the debug-colour cube.
#include "quelvara3_engine/core/px.h"

#include "quelvara_codecs/hnm.h"
#include "quelvara_test_support/djpeg.h"
#include "quelvara_test_support/q3_cube_files.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <sstream>

namespace core_px_test {

namespace {

using namespace quelvara3_engine::core::px;
using quelvara_codecs::DecodeErrorKind;
using quelvara_testing::run;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using quelvara_test_support::jpeg_oracle::djpeg;
using quelvara_test_support::jpeg_oracle::Raster;
namespace cube = quelvara_test_support::q3cube;
using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::size_t, 6> kFrameFace = { 1, 3, 0, 4, 5, 2 };

// ---- HNM6 cubes ------------------------------------------------------------

template<class Pixel>
Pixel first_pixel_of_frame(int frame)
{
    namespace hnm = quelvara_codecs::hnm;
    hnm6_writer::FileWriter w;
    w.width = w.height = 512;
    w.frame_count = 1;
    w.superchunks.push_back({ { "IW", cube::flat_warp_frame(512, 10 * frame - 30) } });
    auto bytes = w.finish();
    auto video = hnm::HnmVideo<Pixel>::open(std::make_unique<hnm::HnmRange>(bytes), {}, false);
    EXPECT_TRUE(video);
    auto next = video->next_frame();
    EXPECT_TRUE(next && *next);
    return (**next)[0];
}

TEST(CubeFaces, HnmFramesLandOnTheirFacesAtBothDepths)
{
    auto const film = cube::hnm_cube(512, 7); // a seventh frame is not read
    auto f16 = faces_from_hnm_px(film);
    auto f32 = faces_from_hnm_px32(film);
    ASSERT_TRUE(f16 && f32);
    for (int frame = 0; frame < 6; ++frame) {
        std::size_t const face = kFrameFace[std::size_t(frame)];
        ASSERT_EQ((*f16)[face].size(), 512u * 512u);
        ASSERT_EQ((*f32)[face].size(), 512u * 512u);
        EXPECT_EQ((*f16)[face][512 * 512 - 1], first_pixel_of_frame<std::uint16_t>(frame)) << frame;
        EXPECT_EQ((*f32)[face][512 * 512 - 1], first_pixel_of_frame<std::uint32_t>(frame)) << frame;
    }
    EXPECT_NE((*f32)[1][0], (*f32)[3][0]);
    EXPECT_TRUE(complete(Faces(*f32)));
}

TEST(CubeFaces, HnmRefusals)
{
    struct Case {
        char const* what;
        Bytes film;
        DecodeErrorKind kind;
    };
    auto not_hnm = cube::hnm_cube(512, 6);
    not_hnm[3] = 'X';
    std::vector<Case> const cases = {
        { "256 x 256", cube::hnm_cube(256, 6), DecodeErrorKind::InvalidFileHeader },
        { "five frames", cube::hnm_cube(512, 5), DecodeErrorKind::NoVideo },
        { "another magic", not_hnm, DecodeErrorKind::NotHnm6 },
        { "40 zero bytes", Bytes(40, 0), DecodeErrorKind::Truncated },
    };
    for (auto const& c : cases) {
        auto f16 = faces_from_hnm_px(c.film);
        auto f32 = faces_from_hnm_px32(c.film);
        ASSERT_FALSE(f16) << c.what;
        ASSERT_FALSE(f32) << c.what;
        EXPECT_EQ(f16.error().kind, c.kind) << c.what;
        EXPECT_EQ(f32.error().kind, c.kind) << c.what;
    }
}

// ---- JP6 cubes -------------------------------------------------------------

Bytes ppm(std::uint32_t w, std::uint32_t h, std::uint32_t seed)
{
    std::string head = fmt::format("P6\n{} {}\n255\n", w, h);
    Bytes out(head.begin(), head.end());
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            out.push_back(std::uint8_t(x * 13 + seed * 40));
            out.push_back(std::uint8_t(y * 11 + seed * 7));
            out.push_back(std::uint8_t((x ^ y) * 9 + seed));
        }
    return out;
}

Bytes cjpeg(TempDir const& dir, std::string const& args, std::uint32_t w, std::uint32_t h, std::uint32_t seed)
{
    auto const in = dir / fmt::format("f{}_{}x{}.ppm", seed, w, h);
    auto const out = dir / fmt::format("f{}_{}x{}_{}.jpg", seed, w, h, args.size());
    quelvara_testing::write_file(in, ppm(w, h, seed));
    auto r = run(fmt::format("cjpeg {} -outfile {} {} 2>&1", args, shell_quote(out.string()), shell_quote(in.string())));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return quelvara_testing::read_file(out);
}

TEST(CubeFaces, Jp6FacesMatchDjpegAtBothDepths)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    QUELVARA_REQUIRE_TOOL("djpeg");
    TempDir dir;
    std::array<Bytes, 6> jpegs;
    for (std::uint32_t k = 0; k < 6; ++k)
        jpegs[k] = cjpeg(dir, k % 2 ? "-sample 2x2" : "-sample 1x1", 24, 16, k);
    auto const file = cube::jp6_of_jpegs(24, 16, jpegs);
    auto f16 = faces_of_jp6(file, 0);
    auto f32 = faces_of_jp6(file, 32);
    ASSERT_TRUE(f16) << f16.error();
    ASSERT_TRUE(f32) << f32.error();
    ASSERT_FALSE(is32(*f16));
    ASSERT_TRUE(is32(*f32));
    auto const& six16 = std::get<Faces16>(*f16);
    auto const& six32 = std::get<Faces32>(*f32);
    for (std::size_t k = 0; k < 6; ++k) {
        Raster const oracle = djpeg(dir, jpegs[k], fmt::format("oracle{}", k));
        ASSERT_EQ(six32[k].size(), 24u * 16u);
        ASSERT_EQ(six16[k].size(), 24u * 16u);
        for (std::size_t i = 0; i < six32[k].size(); ++i) {
            std::uint32_t const r = oracle.rgb[3 * i], g = oracle.rgb[3 * i + 1], b = oracle.rgb[3 * i + 2];
            ASSERT_EQ(six32[k][i], r << 16 | g << 8 | b) << k << " " << i;
            ASSERT_EQ(six16[k][i], std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))) << k << " " << i;
        }
    }
}

TEST(CubeFaces, Jp6Refusals)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    Bytes const good = cjpeg(dir, "", 16, 16, 1);
    std::array<Bytes, 6> jpegs;
    jpegs.fill(good);
    struct Case {
        char const* what;
        Bytes file;
        std::string error;
    };
    auto grey = jpegs;
    grey[2] = cjpeg(dir, "-grayscale", 16, 16, 2);
    auto narrow = jpegs;
    narrow[4] = cjpeg(dir, "", 15, 16, 3);
    auto broken = jpegs;
    broken[1] = Bytes { 0x12, 0x34 };
    std::array<std::vector<cube::Jp6Block>, 6> no_jpg;
    for (auto& face : no_jpg)
        face = { { cube::kJpgTag, good, std::nullopt } };
    no_jpg[5] = { { 0x1234, good, std::nullopt } }; // entry 5 is list position 2
    auto plain = cube::jp6_file(0x20000, 16, 16, {});
    std::vector<Case> const cases = {
        { "grey face", cube::jp6_of_jpegs(16, 16, grey), "face 2: 16x16x1" },
        { "narrow face", cube::jp6_of_jpegs(16, 16, narrow), "face 4: 15x16x3" },
        { "header size", cube::jp6_of_jpegs(17, 16, jpegs), "face 0: 16x16x3" },
        { "no JPG block", cube::jp6_file(0x20001, 16, 16, no_jpg), "a face without JPG" },
        { "version 0x20000", plain, "a face without JPG" },
        { "not JP6", Bytes { 'J', 'P', '7' }, "NotJp6" },
        { "huge faces", cube::jp6_of_jpegs(4096, 16, jpegs), "faces of 4096x16: larger than 2048 pixels a side" },
    };
    for (auto const& c : cases) {
        for (std::uint32_t depth : { 0u, 32u }) {
            auto faces = faces_of_jp6(c.file, depth);
            ASSERT_FALSE(faces) << c.what;
            EXPECT_EQ(faces.error(), c.error) << c.what;
        }
    }
    auto bad = faces_of_jp6(cube::jp6_of_jpegs(16, 16, broken), 0);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("JPEG: ")) << bad.error();
    // With the edge asked for, a header of another size is refused before
    // any face is decoded (the broken face is never reached), and one of
    // that size decodes.
    for (auto const& file : { cube::jp6_of_jpegs(16, 16, broken), cube::jp6_of_jpegs(16, 24, jpegs) }) {
        auto const refused = faces_of_jp6(file, 32, 24);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "faces not 24²");
    }
    EXPECT_TRUE(faces_of_jp6(cube::jp6_of_jpegs(16, 16, jpegs), 32, 16));
}

// Faces written over kept memory are the faces a fresh decoding gives,
// whatever the vectors held before (other pixels, other sizes, nothing);
// the refusals are the same texts.
TEST(CubeFaces, Jp6FacesIntoKeptMemoryMatchFreshOnes)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    std::array<Bytes, 6> jpegs;
    for (std::uint32_t k = 0; k < 6; ++k)
        jpegs[k] = cjpeg(dir, k % 2 ? "-sample 2x2" : "-sample 1x1", 37, 37, k);
    auto const file = cube::jp6_of_jpegs(37, 37, jpegs);
    auto const fresh = faces_of_jp6(file, 32, 37);
    ASSERT_TRUE(fresh) << fresh.error();
    auto const& six = std::get<Faces32>(*fresh);
    Faces32 kept;
    kept[1].assign(37 * 37, 0xDEADBEEFu);
    kept[2].assign(5, 1u);
    kept[3].assign(4000, 2u);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(faces32_of_jp6_into(file, 37, kept));
        EXPECT_EQ(kept, six);
    }
    auto broken = jpegs;
    broken[3] = Bytes { 0xFF, 0xD8, 0x00 };
    for (auto const& bad : { cube::jp6_of_jpegs(37, 37, broken), cube::jp6_of_jpegs(36, 37, jpegs), Bytes { 'J', 'P' } }) {
        auto const refused = faces_of_jp6(bad, 32, 37);
        ASSERT_FALSE(refused);
        auto const into = faces32_of_jp6_into(bad, 37, kept);
        ASSERT_FALSE(into);
        EXPECT_EQ(into.error(), refused.error());
    }
    // The memory serves the next cube all the same.
    ASSERT_TRUE(faces32_of_jp6_into(file, 37, kept));
    EXPECT_EQ(kept, six);
}

// ---- The debug-colour cube -------------------------------------------------

TEST(CubeFaces, MissingCubeInTheScreensForm)
{
    auto const f16 = missing_cube(512, 0);
    auto const& six16 = std::get<Faces16>(f16);
    std::array<std::uint16_t, 6> const want16 = { 0x0010, 0x8000, 0x0008, 0x0400, 0x4008, 0x0200 };
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(six16[i].size(), 512u * 512u);
        EXPECT_EQ(six16[i].front(), want16[i]);
        EXPECT_EQ(six16[i].back(), want16[i]);
        EXPECT_EQ(rgb565_of(kDebugColours[i]), want16[i]);
    }
    auto const f32 = missing_cube(768, 1);
    auto const& six32 = std::get<Faces32>(f32);
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(six32[i].size(), 768u * 768u);
        EXPECT_EQ(six32[i][1000], kDebugColours[i]); // the top byte stays 0xFF
    }
    EXPECT_TRUE(complete(f32));
    EXPECT_FALSE(complete(Faces(Faces16 {})));
}

// A flat cube kept is given back, as it is, only for its colours, edge and
// depth; faces that are not complete are not kept.
TEST(CubeFaces, KeptFlatCubesServeOnlyTheirKindEdgeAndDepth)
{
    while (kept_flat_cube(false, 8, false) || kept_flat_cube(true, 8, false)) { }
    keep_flat_cube(true, Faces(Faces16 {}));
    EXPECT_FALSE(kept_flat_cube(true, 0, false));

    auto grey = grey_cube(8, 0);
    auto const* pixels = std::get<Faces16>(grey)[3].data();
    keep_flat_cube(true, std::move(grey));
    EXPECT_FALSE(kept_flat_cube(false, 8, false)); // the debug colours
    EXPECT_FALSE(kept_flat_cube(true, 16, false)); // another edge
    EXPECT_FALSE(kept_flat_cube(true, 8, true));   // 32-bit
    auto again = kept_flat_cube(true, 8, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::get<Faces16>(*again)[3].data(), pixels);
    EXPECT_EQ(*again, grey_cube(8, 0));
    EXPECT_FALSE(kept_flat_cube(true, 8, false)); // taken out
}

} // namespace

} // namespace core_px_test
