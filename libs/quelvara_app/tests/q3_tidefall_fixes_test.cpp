// The 2004 edition opened with the fix switches of its data folder's
// "settings.ini": the switches read, off with --original, and the file
// created when absent.
#include "quelvara_app/game3/q3_open.h"

#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace q3_tidefall_fixes_test {

namespace {

// The clip blend, the cube seams' mend, the faced passage's and the load
// rows' are on unless the file or --original turns them off (an older file
// without their keys leaves them on).
TEST(Q3E2004Fixes, SwitchesFromSettings)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated generated;
    quelvara_testing::TempDir data;
    struct Case {
        std::optional<std::string_view> settings;
        bool no_fixes;
        std::uint8_t clip_blend, cube_seams, faced_passage, load_rows;
    };
    for (Case const c : {
             Case { std::nullopt, false, 1, 1, 1, 1 },
             Case { std::nullopt, true, 0, 0, 0, 0 },
             Case { "fix_clip_blend_2004 = 0\n", false, 0, 1, 1, 1 },
             Case { "fix_clip_blend_2004 = 1\n", false, 1, 1, 1, 1 },
             Case { "fix_clip_blend_2004 = 1\n", true, 0, 0, 0, 0 },
             Case { "fix_clip_blend_2004 = 1\nfix_cube_seams = 0\nfix_faced_passage = 0\n", false, 1, 0, 0, 1 },
             Case { "fix_clip_blend_2004 = 1\nfix_cube_seams = 1\n", true, 0, 0, 0, 0 },
             Case { "fix_load_rows = 0\n", false, 1, 1, 1, 0 },
             Case { "fix_load_rows = 1\n", true, 0, 0, 0, 0 },
         }) {
        SCOPED_TRACE(fmt::format("{} {}", c.settings.value_or("no file"), c.no_fixes ? "--original" : ""));
        auto const ini = data.path() / "settings.ini";
        std::filesystem::remove(ini);
        if (c.settings)
            quelvara_testing::write_file(ini, *c.settings);
        auto opened = quelvara_app::q3::open_tidefall_2004_with_fixes(generated.folder, data.path(), c.no_fixes);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened->game.fixes().clip_blend_2004, c.clip_blend);
        EXPECT_EQ(opened->game.fixes().cube_seams, c.cube_seams);
        EXPECT_EQ(opened->game.fixes().faced_passage, c.faced_passage);
        EXPECT_EQ(opened->game.fixes().load_rows, c.load_rows);
        // --original writes no file of its own.
        EXPECT_EQ(std::filesystem::exists(ini), c.settings.has_value() || !c.no_fixes);
    }
}

} // namespace

} // namespace q3_tidefall_fixes_test
