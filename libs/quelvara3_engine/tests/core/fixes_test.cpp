// The fix switches of settings.ini: what each line does, the text written
// back, and the two switches that change the configuration.
#include "quelvara3_engine/core/fixes.h"

#include "quelvara3_data/files.h"
#include "quelvara_data/files.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace {

using namespace quelvara3_engine::core;
namespace fs = std::filesystem;

// Checks the fix switches from text to effect. The first tests parse settings text into a Fixes
// value, compare its packed number and warnings, and send it back through to_text and parse.
// Another covers two switches that the packed number does not carry. The last applies switches to
// a parsed configuration, with a temporary folder standing in for the game's files, and checks the
// resolution, screen size and pixel format that result.
TEST(Fixes, ParseLines)
{
    struct Case {
        char const* text;
        // One byte per switch: warpres_cd lowest, then the 32-bit depth, smooth_turn and cfg_name
        // on top. Turning off warpres_cd and smooth_turn clears bytes 0 and 2, which leaves
        // 0x01000100.
        std::uint32_t packed;
        bool warns;
    };
    // Keys and values ignore case and surrounding blanks, and a repeated key takes its last value.
    // A line that is not understood changes nothing and does not stop the parse: "nonsense" warns,
    // yet the smooth_turn line before it still counts.
    Case const cases[] = {
        { "", kAllFixes, false },
        { "# only a comment\n; and another\n\n", kAllFixes, false },
        { "FIX_32BITS = Off\n", 0x01010001, false },
        { "fix_32bits=0\r\nfix_cfg_name = no\r\n", 0x00010001, false },
        { "  fix_warpres_cd\t=  false  \nfix_smooth_turn = OFF\n", 0x01000100, false },
        { "fix_32bits = 0\nfix_32bits = yes\n", kAllFixes, false },
        { "fix_32bits = 2\n", kAllFixes, true },         // a value it does not know
        { "fix_unknown = 0\n", kAllFixes, true },        // a key it does not know
        { "fix_32bits 0\n", kAllFixes, true },           // no "="
        { " = 0\n", kAllFixes, true },                   // no key
        { "fix_smooth_turn = 0\nnonsense\n", 0x01000101, true },
    };
    for (auto const& c : cases) {
        Fixes f;
        // The lambda fills f by reference, so the value and the warnings come from the same parse.
        auto const logged = quelvara_testing::warnings_while([&] { f = Fixes::parse(c.text); });
        EXPECT_EQ(f.packed(), c.packed) << c.text;
        EXPECT_EQ(logged.find("settings.ini: '") != std::string::npos, c.warns) << c.text << logged;
    }
    // The quoted line in the message must end before the carriage return.
    auto const logged = quelvara_testing::warnings_while([] { (void)Fixes::parse("fix_32bits = 2\r\n"); });
    EXPECT_NE(logged.find("settings.ini: 'fix_32bits = 2' not understood"), std::string::npos) << logged;
}

TEST(Fixes, TextAndPackedFormRoundTrip)
{
    auto const all = Fixes::unpack(kAllFixes);
    EXPECT_EQ(all.to_text(),
        "# Quelvara Brisel: Quelvara III's bug fixes (1 = on, 0 = the original's behaviour)\n"
        "fix_warpres_cd = 1\nfix_32bits = 1\nfix_smooth_turn = 1\nfix_cfg_name = 1\nfix_load_rows = 1\nfix_clip_blend_2004 = 1\n"
        "fix_feather_weights = 1\nfix_god_energy_floor = 1\nfix_puzzle_sounds_2004 = 1\nfix_cube_seams = 1\nfix_faced_passage = 1\n");
    // The last two values each turn on a single switch, the lowest and the highest byte, so
    // swapped positions would show.
    for (std::uint32_t packed : { kAllFixes, kDefaultFixes, 0u, 0x00000001u, 0x01000000u }) {
        auto const f = Fixes::unpack(packed);
        EXPECT_EQ(f.packed(), packed);
        // Compares whole Fixes values, so fields outside the packed number must survive the text
        // too.
        EXPECT_EQ(Fixes::parse(f.to_text()), f) << packed;
    }
    auto const d = Fixes::unpack(kDefaultFixes);
    EXPECT_EQ(d.warpres_cd, 1);
    EXPECT_EQ(d.depth_32, 0);
    EXPECT_EQ(d.smooth_turn, 1);
    EXPECT_EQ(d.cfg_name, 1);
}

TEST(Fixes, SwitchesOutsideThePackedFormAreOnUnlessTheFileTurnsThemOff)
{
    // Not in the packed form: every packed value and a file without the key
    // leave them on; the file turns each off by its own key.
    for (auto field : { &Fixes::cube_seams, &Fixes::faced_passage }) {
        EXPECT_EQ(Fixes {}.*field, 1);
        EXPECT_EQ(Fixes::unpack(kAllFixes).*field, 1);
        EXPECT_EQ(Fixes::unpack(0).*field, 1);
        EXPECT_EQ(Fixes::parse("fix_32bits = 1\nfix_god_energy_floor = 1\n").*field, 1);
    }
    EXPECT_EQ(Fixes::parse("fix_cube_seams = 0\n").cube_seams, 0);
    EXPECT_EQ(Fixes::parse("FIX_CUBE_SEAMS = off\r\n").cube_seams, 0);
    // The later line wins here as well.
    EXPECT_EQ(Fixes::parse("fix_cube_seams = no\nfix_cube_seams = 1\n").cube_seams, 1);
    EXPECT_EQ(Fixes::parse("fix_faced_passage = 0\n").faced_passage, 0);
    EXPECT_EQ(Fixes::parse("fix_faced_passage = 0\n").cube_seams, 1);
    auto const off = Fixes::parse("fix_cube_seams = 0\nfix_faced_passage = off\n");
    // Both switches are off, yet the packed number is unchanged. Only the text can carry them.
    EXPECT_EQ(off.packed(), kAllFixes);
    EXPECT_NE(off.to_text().find("fix_cube_seams = 0\nfix_faced_passage = 0\n"), std::string::npos);
    EXPECT_EQ(Fixes::parse(off.to_text()), off);
}

TEST(Fixes, WarpResAndDepthOfTheConfiguration)
{
    quelvara_testing::TempDir dir;
    auto files = quelvara3_data::Q3Files(std::make_shared<quelvara_data::StdDir>(dir.path()));
    using quelvara3_data::cfg::Config;
    using quelvara3_data::cfg::PixelFormat;
    struct Case {
        char const* cfg;
        bool warp1024;
        // Byte 0 lets apply lower WarpRes to 512 when the Warp1024 folder is absent or the version
        // is CD; with 0x01010100 the 1024 stays. Byte 1 picks the format when the text has no
        // PixelFormat line, while an explicit 16bits is kept.
        std::uint32_t fixes;
        std::int32_t warp_res;
        std::array<std::int32_t, 2> screen;
        PixelFormat format;
    };
    Case const cases[] = {
        { "WarpRes = 1024\r\n", false, kAllFixes, 512, { 640, 480 }, PixelFormat::X8R8G8B8 },
        { "WarpRes = 1024\r\n", false, 0x01010100, 1024, { 800, 600 }, PixelFormat::X8R8G8B8 },
        { "WarpRes = 1024\r\n", true, kAllFixes, 1024, { 800, 600 }, PixelFormat::X8R8G8B8 },
        { "WarpRes = 1024\r\nVersion = CD\r\n", true, kAllFixes, 512, { 640, 480 }, PixelFormat::X8R8G8B8 },
        { "WarpRes = 1024\r\nPixelFormat = 16bits\r\n", true, 0x00000000, 1024, { 800, 600 }, PixelFormat::R5G6B5 },
        { "PixelFormat = 16bits\r\n", false, kAllFixes, 512, { 640, 480 }, PixelFormat::R5G6B5 },
        { "", false, kDefaultFixes, 512, { 640, 480 }, PixelFormat::R5G6B5 },
    };
    for (auto const& c : cases) {
        std::error_code ec;
        // Clears the folder left by the previous case, since files is built once and must see each
        // case's own state on disk.
        fs::remove_all(dir.path() / "Datas", ec);
        if (c.warp1024)
            fs::create_directories(dir.path() / "Datas" / "warp" / "Warp1024");
        fs::create_directories(dir.path() / "Datas");
        std::string_view text(c.cfg);
        auto config = Config::parse(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
        Fixes::unpack(c.fixes).apply(config, files);
        EXPECT_EQ(config.warp_res, c.warp_res) << c.cfg << c.fixes;
        EXPECT_EQ(config.screen_size, c.screen) << c.cfg << c.fixes;
        EXPECT_EQ(config.pixel_format, c.format) << c.cfg << c.fixes;
        // The mask isolates the depth switch, which alone decides this flag, whether or not the
        // text has a PixelFormat line.
        EXPECT_EQ(config.pixel_format_line, (c.fixes & 0xFF00) != 0) << c.cfg;
    }
}

} // namespace
