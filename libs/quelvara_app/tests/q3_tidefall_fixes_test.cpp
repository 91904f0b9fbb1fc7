// The 2004 edition opened with the fix switches of its data folder's
// "settings.ini": the map's clip blend switch read, off with --original,
// and the file created with every switch on when absent.
#include "quelvara_app/q3_open.h"

#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace {

TEST(Q3E2004Fixes, ClipBlendSwitchFromSettings)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated generated;
    quelvara_testing::TempDir data;
    struct Case {
        std::optional<std::string_view> settings;
        bool no_fixes;
        std::uint8_t expected;
    };
    for (Case const c : { Case { std::nullopt, false, 1 }, Case { "fix_clip_blend_2004 = 0\n", false, 0 },
             Case { "fix_clip_blend_2004 = 1\n", true, 0 } }) {
        auto const ini = data.path() / "settings.ini";
        std::filesystem::remove(ini);
        if (c.settings)
            quelvara_testing::write_file(ini, *c.settings);
        auto opened = quelvara_app::q3::open_tidefall_2004_with_fixes(generated.folder, data.path(), c.no_fixes);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened->game.fixes().clip_blend_2004, c.expected) << c.settings.value_or("none") << c.no_fixes;
        EXPECT_TRUE(std::filesystem::exists(ini));
    }
}

TEST(Q3E2004Fixes, CubeSeamsSwitchFromSettings)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated generated;
    quelvara_testing::TempDir data;
    struct Case {
        std::optional<std::string_view> settings;
        bool no_fixes;
        std::uint8_t expected;
    };
    // Off unless the file asks: absent, an older file without the key, --original.
    for (Case const c : { Case { std::nullopt, false, 0 }, Case { "fix_clip_blend_2004 = 1\n", false, 0 },
             Case { "fix_cube_seams = 1\n", false, 1 }, Case { "fix_cube_seams = 1\n", true, 0 } }) {
        auto const ini = data.path() / "settings.ini";
        std::filesystem::remove(ini);
        if (c.settings)
            quelvara_testing::write_file(ini, *c.settings);
        auto opened = quelvara_app::q3::open_tidefall_2004_with_fixes(generated.folder, data.path(), c.no_fixes);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened->game.fixes().cube_seams, c.expected) << c.settings.value_or("none") << c.no_fixes;
    }
}

} // namespace
