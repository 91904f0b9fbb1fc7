// Game 2's "settings.ini": defaults and template, the key and value words,
// the master switch, rejected lines with their warning, the merge of an
// overlay change, and the store round trip with a failed write.
#include "quelvara2_engine/settings/settings.h"

#include "../failing_store.h"

#include "quelvara_base/log.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace settings_settings_test {

using namespace quelvara2_engine;
using enhancements::BugFix;
using enhancements::Enhancements;
using quelvara_engine::PanoFilter;
using quelvara_engine::VideoSides;
using settings::Settings;

namespace {

// The warnings one parse writes to the log, and its result.
std::string warnings_of(std::string_view text, Settings* out = nullptr)
{
    // Lives outside the lambda, so the parse runs while warnings are being caught and its result
    // can still be handed out afterwards.
    Settings s;
    auto logged = quelvara_testing::warnings_while([&] { s = Settings::parse(text); });
    // The result is optional for callers that want just the log.
    if (out)
        *out = s;
    return logged;
}

using quelvara2_engine::fakes::FailingStore;

// Compared as a whole with what Settings::to_text writes, so the order of the keys, the spacing,
// the comment lines and the last newline all count. A new setting or a reworded comment has to be
// changed here too.
constexpr std::string_view kDefaultText = "# Quelvara Brisel settings (Quelvara II)\n"
                                          "# Enhancements: where the port may differ from the original game\n"
                                          "# Bug fixes (off: as the original): every music track heard to\n"
                                          "# its end; a track that ends with nothing to follow plays again\n"
                                          "# from its start; the random music mark one past the last (one\n"
                                          "# draw in 32768, a fatal error in the original); Ireland's\n"
                                          "# cross and ogham stones take a click for their puzzle only;\n"
                                          "# fix_cube_seams changes nothing (game 2's views never leave a\n"
                                          "# pixel undrawn where two cube faces meet); fix_grid_reset clears\n"
                                          "# Yucatan's third marble grid by its own reset;\n"
                                          "# fix_first_marble_sound lets the first marble laid be heard;\n"
                                          "# fix_canoe_scene keeps the canoe going from where it is after a\n"
                                          "# scene change; fix_message_wrap wraps a long message between\n"
                                          "# words at the screen's width\n"
                                          "fix_music_end = on\n"
                                          "fix_music_restart = on\n"
                                          "fix_music_mark = on\n"
                                          "fix_ireland_clicks = on\n"
                                          "fix_film_subtitles = on\n"
                                          "fix_film_language = on\n"
                                          "fix_wooden_girl = on\n"
                                          "fix_cube_seams = on\n"
                                          "fix_grid_reset = on\n"
                                          "fix_first_marble_sound = on\n"
                                          "fix_canoe_scene = on\n"
                                          "fix_message_wrap = on\n"
                                          "# Interface conveniences the original lacks (the arrow keys turn)\n"
                                          "ui_ux = on\n"
                                          "# The port's graphics (options menu, F10): original or hd\n"
                                          "graphics = original\n"
                                          "# HD mode: panorama filter (bicubic or bilinear), its sharpening,\n"
                                          "# the interface art (smooth: xBR, or pixels), the texts drawn at\n"
                                          "# the window's resolution, widescreen (the panorama fills the\n"
                                          "# sides of a wide window) and the bars beside the videos (black\n"
                                          "# or blur)\n"
                                          "hd_panorama = bicubic\n"
                                          "hd_sharpen = on\n"
                                          "hd_interface = smooth\n"
                                          "hd_sharp_subtitles = on\n"
                                          "hd_widescreen = off\n"
                                          "hd_video_sides = black\n"
                                          "# The original's options (subtitles, volumes, the 800 x 600\n"
                                          "# screen) are in quelvr2.cfg, as the original keeps them\n";

} // namespace

TEST(Q2Settings, EmptyTextGivesTheDefaultsAndTheTemplate)
{
    Settings s;
    // An empty file is not an error: nothing is logged and each setting keeps its default.
    EXPECT_EQ(warnings_of("", &s), "");
    EXPECT_EQ(s, Settings {});
    auto const& e = s.enhancements;
    for (auto fix : enhancements::kBugFixes)
        EXPECT_TRUE(e.fix(fix));
    EXPECT_TRUE(e.ui_ux);
    EXPECT_FALSE(e.hd);
    EXPECT_EQ(e.hd_options.panorama, PanoFilter::Bicubic);
    EXPECT_EQ(e.hd_options.video_sides, VideoSides::Black);
    EXPECT_EQ(s.to_text(), kDefaultText);
    // Reads the template back to show that its comment lines are skipped and that the values
    // written in it are the defaults.
    EXPECT_EQ(Settings::parse(kDefaultText), Settings {});
}

TEST(Q2Settings, KeysAndValues)
{
    struct Case {
        std::string_view text;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // judge by the enhancements alone. Several also look at a neighbouring fix, to catch a key
        // that sets more than its own field.
        bool (*check)(Enhancements const&);
    };
    // Keys and words are read in any letter case, with spaces around them or a carriage return
    // after them, and on, yes, off, no, false and 0 all serve for switches. When a key comes twice
    // the later line wins. The words zoom and panorama are accepted and give black; zoom is tried
    // after blur because black is also the default and would prove nothing alone.
    Case const cases[] = {
        { "FIX_MUSIC_END = Off", [](Enhancements const& e) { return !e.fixes.music_end && e.fixes.music_mark; } },
        { "fix_wooden_girl=no\r\n", [](Enhancements const& e) { return !e.fixes.wooden_girl; } },
        { "fix_cube_seams = off", [](Enhancements const& e) { return !e.fixes.cube_seams && !e.fix(BugFix::CubeSeams); } },
        { "fix_grid_reset = off", [](Enhancements const& e) { return !e.fixes.grid_reset && !e.fix(BugFix::GridReset) && e.fixes.canoe_scene; } },
        { "fix_first_marble_sound = no",
            [](Enhancements const& e) { return !e.fixes.first_marble_sound && !e.fix(BugFix::FirstMarbleSound) && e.fixes.grid_reset; } },
        { "fix_canoe_scene = 0", [](Enhancements const& e) { return !e.fixes.canoe_scene && !e.fix(BugFix::CanoeScene) && e.fixes.cube_seams; } },
        { "  ui_ux = 0  ", [](Enhancements const& e) { return !e.ui_ux; } },
        { "graphics = HD", [](Enhancements const& e) { return e.hd; } },
        { "graphics = hd\ngraphics = original", [](Enhancements const& e) { return !e.hd; } },
        { "hd_panorama = Bilinear", [](Enhancements const& e) { return e.hd_options.panorama == PanoFilter::Bilinear; } },
        { "hd_sharpen = false", [](Enhancements const& e) { return !e.hd_options.sharpen; } },
        { "hd_interface = PIXELS", [](Enhancements const& e) { return !e.hd_options.smooth_interface; } },
        { "hd_sharp_subtitles = off", [](Enhancements const& e) { return !e.hd_options.sharp_subtitles; } },
        { "hd_widescreen = yes", [](Enhancements const& e) { return e.hd_options.widescreen; } },
        { "hd_video_sides = blur", [](Enhancements const& e) { return e.hd_options.video_sides == VideoSides::Blur; } },
        { "hd_video_sides = blur\nhd_video_sides = zoom",
            [](Enhancements const& e) { return e.hd_options.video_sides == VideoSides::Black; } },
        { "hd_video_sides = panorama", [](Enhancements const& e) { return e.hd_options.video_sides == VideoSides::Black; } },
        { "# ui_ux = off\n; ui_ux = off", [](Enhancements const& e) { return e.ui_ux; } },
    };
    for (auto const& c : cases) {
        Settings s;
        // Each of these texts must be taken without a warning, including the commented lines and
        // the video sides' words that are read as black.
        EXPECT_EQ(warnings_of(c.text, &s), "") << c.text;
        EXPECT_TRUE(c.check(s.enhancements)) << c.text;
    }
}

TEST(Q2Settings, MasterSwitchCoversTheFixesNotNamed)
{
    // The same two lines in both orders: a fix named on its own line keeps its value even when the
    // master switch comes after it, so the switch cannot simply be applied as its line is read.
    for (auto text : { "minor_bug_fixes = off\nfix_music_mark = on", "fix_music_mark = on\nminor_bug_fixes = off" }) {
        auto const& f = Settings::parse(text).enhancements.fixes;
        // Filled by position: the third entry is music_mark, the one fix named, and the other
        // eleven follow the master switch, the cube seams' included.
        EXPECT_EQ(f, (enhancements::BugFixes { false, false, true, false, false, false, false, false, false, false, false, false })) << text;
    }
    // The reference to a member keeps the whole temporary Settings alive until the end of the
    // test.
    auto const& f = Settings::parse("fix_film_language = off\nminor_bug_fixes = on").enhancements.fixes;
    EXPECT_FALSE(f.film_language);
    EXPECT_TRUE(f.music_end);
    // Every fix is on by default: the master switch covers the newer ones too.
    EXPECT_TRUE(f.cube_seams);
    EXPECT_TRUE(f.canoe_scene);
    EXPECT_FALSE(Settings::parse("minor_bug_fixes = off").enhancements.fixes.grid_reset);
    // The other direction: with the master switch on, a fix named as off stays off.
    EXPECT_FALSE(Settings::parse("minor_bug_fixes = on\nfix_cube_seams = off").enhancements.fixes.cube_seams);
    // Naming one fix protects that one alone; music_end is not named and goes off.
    EXPECT_FALSE(Settings::parse("fix_cube_seams = on\nminor_bug_fixes = off").enhancements.fixes.music_end);
    // The master switch is never written back.
    EXPECT_EQ(Settings::parse("minor_bug_fixes = off").to_text().find("minor_bug_fixes"), std::string::npos);
}

TEST(Q2Settings, RejectedLinesAreLoggedAndChangeNothing)
{
    struct Case {
        std::string_view text;
        // The part of the warning that has to appear. It quotes the line without its outer spaces,
        // as the hd_video_sides case shows.
        std::string_view logged;
    };
    // A line without a value, an unknown key and an unknown word all get the same message. The
    // words are checked for each key: 1 is refused for graphics, which takes original or hd.
    Case const cases[] = {
        { "ui_ux", "settings.ini: 'ui_ux' not understood" },
        { "graphics = 1", "settings.ini: 'graphics = 1' not understood" },
        { "  hd_video_sides = grey  ", "settings.ini: 'hd_video_sides = grey' not understood" },
        { "volume_music = 100", "settings.ini: 'volume_music = 100' not understood" },
        { "fix_music_end = maybe", "settings.ini: 'fix_music_end = maybe' not understood" },
        { "minor_bug_fixes = 2", "settings.ini: 'minor_bug_fixes = 2' not understood" },
        { "hd_interface = xbr", "settings.ini: 'hd_interface = xbr' not understood" },
    };
    for (auto const& c : cases) {
        Settings s;
        auto logged = warnings_of(c.text, &s);
        // Searched for and not compared, because the log line holds more than the message, such as
        // the module's name checked next.
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        EXPECT_NE(logged.find("quelvara2_engine::settings"), std::string::npos) << logged;
        EXPECT_EQ(s, Settings {}) << c.text;
    }
    // A rejected value keeps the earlier one.
    Settings s;
    // Blur is not the default, so finding it afterwards shows that the refused line kept the
    // earlier value and did not reset it to black.
    warnings_of("hd_video_sides = blur\nhd_video_sides = grey", &s);
    EXPECT_EQ(s.enhancements.hd_options.video_sides, VideoSides::Blur);
}

TEST(Q2Settings, EveryValueReadsBack)
{
    // Starts from the original's settings, and the HD options below are each set away from their
    // default, so a value that was not written or not read would come back different. Zoom could
    // not be used here, as its word is read as black.
    Enhancements e = Enhancements::original();
    e.hd = true;
    e.hd_options = { PanoFilter::Bilinear, false, false, false, true, VideoSides::Blur };
    Settings s { e };
    EXPECT_EQ(Settings::parse(s.to_text()), s);
    // One fix at a time is turned away from its default. If two keys were crossed, a test that
    // changed all of them together would not notice.
    for (auto fix : enhancements::kBugFixes) {
        Settings one;
        // Worked out from the default and not written as false, so the loop holds for a fix that
        // is off by default too.
        bool const flipped = !one.enhancements.fix(fix);
        one.enhancements.fixes.set(fix, flipped);
        auto text = one.to_text();
        // The newline is part of the search, so the whole value has to match and not just its
        // beginning.
        EXPECT_NE(text.find(std::string(enhancements::settings_key(fix)) + (flipped ? " = on\n" : " = off\n")), std::string::npos);
        EXPECT_EQ(Settings::parse(text), one);
    }
}

TEST(Q2Settings, WithChangesTakesOnlyWhatTheEditChanged)
{
    // Stands for the settings as they are now, with three values that differ from the defaults;
    // `before` and `after` are the two ends of one edit that started from the defaults.
    Enhancements current;
    current.hd = true;
    current.fixes.music_mark = false;
    current.hd_options.panorama = PanoFilter::Bilinear;
    Enhancements before;
    // No difference between the two ends means no change, even though `current` differs from both
    // of them.
    EXPECT_EQ(Enhancements::with_changes(current, before, before), current);

    Enhancements after = before;
    after.hd_options.widescreen = true;
    Enhancements expected = current;
    expected.hd_options.widescreen = true;
    // HD, the bilinear filter and the music mark keep their values from `current`, although
    // `after` holds the defaults for them. Copying `after` whole would undo all three.
    EXPECT_EQ(Enhancements::with_changes(current, before, after), expected);

    // Each fix is compared on its own: turning one fix off keeps the
    // others as the file has them.
    after = before;
    after.fixes.wooden_girl = false;
    expected = current;
    expected.fixes.wooden_girl = false;
    EXPECT_EQ(Enhancements::with_changes(current, before, after), expected);

    after = before;
    after.hd_options.video_sides = VideoSides::Zoom;
    // The merge carries Zoom over as it is. Turning it into black belongs to reading the file and
    // to the menu's display, not to this step.
    EXPECT_EQ(Enhancements::with_changes(current, before, after).hd_options.video_sides, VideoSides::Zoom);
}

TEST(Q2Settings, StoreRoundTripAndAFailedWrite)
{
    quelvara_testing::TempDir dir;
    quelvara_engine::DirStore store(dir.path());
    // No file has been written yet. Load then returns an empty result and not the defaults, so a
    // caller can tell a first start from a saved file.
    EXPECT_FALSE(Settings::load(store));
    Settings s;
    // A value away from its default, so the comparison below could not pass with settings that
    // were never read.
    s.enhancements.ui_ux = false;
    ASSERT_TRUE(Settings::save(s, store));
    EXPECT_EQ(Settings::load(store), s);

    FailingStore failing;
    // The log has to let warnings through to stderr, or the captured text below would be empty.
    quelvara_base::log::install_stderr("warn");
    testing::internal::CaptureStderr();
    // A failed write is reported twice, by the false result and by a warning in the log, and it
    // does not throw.
    EXPECT_FALSE(Settings::save(s, failing));
    auto logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("settings.ini: not saved"), std::string::npos) << logged;
}

TEST(Q2Settings, FixKeys)
{
    EXPECT_EQ(enhancements::settings_key(BugFix::MusicEnd), "fix_music_end");
    EXPECT_EQ(enhancements::settings_key(BugFix::WoodenGirl), "fix_wooden_girl");
    // This lookup takes the key exactly as to_text writes it. Settings::parse accepts
    // FIX_MUSIC_END, so the folding of letter case is not done here, and a caller with text typed
    // by a user must lower it first.
    EXPECT_EQ(enhancements::bug_fix_from_key("fix_film_language"), BugFix::FilmLanguage);
    EXPECT_FALSE(enhancements::bug_fix_from_key("FIX_FILM_LANGUAGE"));
}

} // namespace settings_settings_test
