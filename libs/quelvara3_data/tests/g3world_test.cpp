// The generated game-3 folder (tools/g3world): its program is identified
// through the extra build rows, and its configuration variants and tables
// read with this library's readers, hostile ones included.
#include "quelvara3_data/cfg.h"
#include "quelvara3_data/coord.h"
#include "quelvara3_data/dialog.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/font_txt.h"
#include "quelvara3_data/objects.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>

namespace g3world_test {

namespace {

using namespace quelvara3_data;
namespace fs = std::filesystem;

// One generated folder with its builds file.
struct World : g3_world::Generated {
    using g3_world::Generated::Generated;

    tokens::ByteString read(Q3Files const& f, std::string_view path) const
    {
        auto bytes = f.read(path);
        EXPECT_TRUE(bytes) << path;
        return bytes ? tokens::ByteString(bytes->begin(), bytes->end()) : tokens::ByteString {};
    }
};

TEST(Q3World, ProgramAndTablesOfTheWalk)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto files = w.files();
    EXPECT_TRUE(holds_quelvara3(w.folder));
    auto build = files.build();
    ASSERT_TRUE(build);
    EXPECT_EQ(build->id, "g3world-20480");
    EXPECT_EQ(build->config_name, "Quelvara3.cfg");
    EXPECT_FALSE(files.read("Quelvara3.cfg")); // the default variant has none

    auto names = objects::ObjectNames::parse(w.read(files, "loc/text/eng/Objects.txt"));
    ASSERT_TRUE(names);
    EXPECT_EQ(tokens::view_of(*names->name("CLE")), "A small golden key");
    EXPECT_TRUE(names->name("RIEN")->empty());

    auto coords = coord::Coord::parse(w.read(files, "scenar/" + coord::Coord::file_name("hoggar.wam")));
    ASSERT_TRUE(coords);
    EXPECT_EQ(coords->warps.at(2), (coord::Position { 120.5f, 0.0f, -64.0f }));
    EXPECT_EQ(coords->persos.at("guide"), (coord::Position { 1.5f, -2.25f, 300.0f }));

    auto lines = dialog::parse_dial(w.read(files, dialog::dial_path("eng").substr(6)));
    ASSERT_EQ(lines.size(), 5u); // the guide's two, then the second dialogue's (g3dialogs)
    EXPECT_EQ(lines[1].perso, "guide");
    EXPECT_EQ(lines[1].line, 2);
    auto persos = dialog::parse_info(w.read(files, "scenar/info.txt"));
    ASSERT_TRUE(persos);
    ASSERT_EQ(persos->size(), 3u); // the guide, the scarab and the nomad
    EXPECT_EQ((*persos)[0].focale(1, 2), 60.0f);
    EXPECT_EQ(dialog::parse_com(w.read(files, "scenar/com.txt")).at(0).stand, 1);
    auto fonts = font_txt::FontTxt::parse(w.read(files, "font/font.txt"));
    ASSERT_NE(fonts.font("QvlFont_Bulle"), nullptr);
    EXPECT_EQ(fonts.font("QvlFont_Bulle")->weight(), 700);

    // The cube of the first view, six 512x512 faces, and the interface bank.
    auto cube = files.read("warp/Warp512/hoggar/hg0101.hnm");
    ASSERT_TRUE(cube);
    EXPECT_EQ(std::string(cube->begin(), cube->begin() + 4), "HNM6");
    auto spr = files.read("spr/Interface.spr");
    ASSERT_TRUE(spr);
    EXPECT_EQ(std::string(spr->begin(), spr->begin() + 8), "SPRZELK ");
    // Kind 120 (a 4-byte palette): the count after the palette, then eight
    // cursors of 16x16 pixels with their hot spot in the middle.
    auto u32 = [&](std::size_t at) { return std::uint32_t(spr->at(at)) | std::uint32_t(spr->at(at + 1)) << 8 | std::uint32_t(spr->at(at + 2)) << 16 | std::uint32_t(spr->at(at + 3)) << 24; };
    EXPECT_EQ(u32(8), 120u);
    std::size_t const table = 8 + 4 + 1024 + 4;
    EXPECT_EQ(u32(table - 4), 8u);
    std::size_t const header = table + u32(table);
    EXPECT_EQ(u32(header), 16u | 16u << 16);
    EXPECT_EQ(u32(header + 4), 8u | 8u << 16);
}

TEST(Q3World, ConfigurationVariants)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* option;
        std::array<std::int32_t, 2> resolution;
        cfg::PixelFormat format;
    };
    for (auto c : { Case { "--cfg 640x480", { 640, 480 }, cfg::PixelFormat::R5G6B5 }, Case { "--cfg 32bits", { 800, 600 }, cfg::PixelFormat::X8R8G8B8 } }) {
        World w(c.option);
        auto files = w.files();
        auto config = cfg::Config::parse(w.read(files, "Quelvara3.cfg"));
        EXPECT_EQ(config.resolution, c.resolution) << c.option;
        EXPECT_EQ(config.pixel_format, c.format) << c.option;
        EXPECT_TRUE(config.warnings.empty()) << c.option;
        // Written back and read again, the same record.
        auto again = cfg::Config::parse(tokens::bytes_of(config.write("eng")));
        EXPECT_EQ(again.resolution, config.resolution);
        EXPECT_EQ(again.pixel_format, config.pixel_format);
    }
}

TEST(Q3World, HostileVariantReadsToClearAnswers)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant hostile");
    auto files = w.files();
    cfg::Config config;
    auto logged = quelvara_testing::warnings_while([&] { config = cfg::Config::parse(w.read(files, "Quelvara3.cfg")); });
    EXPECT_EQ(config.resolution, (std::array { 800, 600 })); // 4096 x 4096 refused for the default view
    EXPECT_EQ(config.sfx_volume, 99);
    EXPECT_EQ(config.music_volume, 0);
    EXPECT_TRUE(config.full_screen);
    EXPECT_EQ(config.time, (std::array { 1, 2, 0, 0, 0 }));
    using K = cfg::CfgWarning::Kind;
    EXPECT_EQ(config.warnings, (std::vector<cfg::CfgWarning> { { .kind = K::Resolution, .first = 4096, .second = 4096 },
                                   { .kind = K::PixelFormat, .text = "24bits" }, { .kind = K::Bool, .key = "FullScreen", .text = "False" } }));
    EXPECT_THAT(logged, ::testing::HasSubstr("Quelvara3.cfg: Resolution(4096, 4096)"));

    auto names = objects::ObjectNames::parse(w.read(files, "loc/text/eng/Objects.txt"));
    ASSERT_FALSE(names);
    EXPECT_GT(names.error().offset, 0u);
    EXPECT_FALSE(coord::Coord::parse(w.read(files, "scenar/Coordhoggar.txt")));
    // A character name with ".." is data, kept as written (lower-cased).
    auto persos = dialog::parse_info(w.read(files, "scenar/info.txt"));
    ASSERT_TRUE(persos);
    EXPECT_EQ((*persos)[0].name, "..\\guide");
}

} // namespace

} // namespace g3world_test
