// The fix switches and the host's settings.ini: the words each key takes,
// the text written, the file made when missing or lacking the fix line.
#include "quelvara4_engine/saves/fixes.h"
#include "quelvara4_engine/saves/settings.h"

#include "quelvara_base/testing/quelvara_testing.h"
#include "quelvara_base/text.h"
#include "quelvara_test_support/file_damage.h"

#include <gtest/gtest.h>

namespace saves_settings_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara4_engine::settings;
using quelvara4_engine::fixes::Fixes;
using quelvara4_engine::fixes::SetOutcome;
using quelvara_testing::TempDir;

// Compared byte for byte with to_text() and with a newly created file, so a change to the wording,
// order or defaults of the written settings has to be made here as well.
constexpr std::string_view kDefaultText =
    "# Quelvara Brisel settings (Quelvara Tidefall)\n"
    "# The original's own options (volumes, inverse look, compass,\n"
    "# permanent help) are kept in Documents/Quelvara Tidefall/options.xml.\n"
    "# language: auto (the installation's lang.ini, as the original),\n"
    "# or de, en, es, fr, it\n"
    "language = auto\n"
    "# renderer: gpu (the graphics card, OpenGL 3.3 or ES 3.0) or cpu\n"
    "# (the processor, the reference)\n"
    "renderer = gpu\n"
    "# Start in full screen (F11 or Alt+Enter switches it)\n"
    "fullscreen = on\n"
    "# Bug fixes (1 = on, 0 = the original's behaviour; --original turns them all off)\n"
    "# fix_skip_films: Escape or Space skips a film, as its skip button does\n"
    "fix_skip_films = 1\n";

TEST(Q4SettingsFixes, SetTakesTheSwitchWords)
{
    // The last field is the state of the switch after the call. It starts as true, so a rejected
    // word must leave it true.
    struct Case {
        std::string_view key, value;
        SetOutcome outcome;
        bool after;
    };
    // Case and surrounding blanks are ignored in both key and value. The key is judged on its own:
    // "fullscreen" is NotASwitch even with the valid word "1", while a known key with "2" or a
    // blank value is Unrecognised.
    Case const cases[] = {
        { " FIX_SKIP_FILMS ", " Off ", SetOutcome::Set, false },
        { "fix_skip_films", "2", SetOutcome::Unrecognised, true },
        { "fix_skip_films", "", SetOutcome::Unrecognised, true },
        { "fix_skip_films", "  ", SetOutcome::Unrecognised, true },
        { "fullscreen", "1", SetOutcome::NotASwitch, true },
        { "", "0", SetOutcome::NotASwitch, true },
        { "fix_skip_films", "YES", SetOutcome::Set, true },
        { "fix_skip_films", "false", SetOutcome::Set, false },
    };
    for (auto const& c : cases) {
        // A new object for each row, so that an "off" from one row cannot carry over into the
        // next.
        Fixes fixes;
        EXPECT_EQ(fixes.set(c.key, c.value), c.outcome) << c.key << "=" << c.value;
        EXPECT_EQ(fixes.skip_films, c.after) << c.key << "=" << c.value;
    }
}

TEST(Q4SettingsFixes, LinesReadBackThroughSet)
{
    auto const on = Fixes {}.lines();
    auto const off = Fixes::original().lines();
    EXPECT_TRUE(on.ends_with("fix_skip_films = 1\n"));
    EXPECT_TRUE(off.ends_with("fix_skip_films = 0\n"));
    // The two comment lines take 82 and 72 bytes with their line breaks, so the switch itself
    // starts at 154. The mention of the key in the second comment is followed by a colon and does
    // not match.
    EXPECT_EQ(on.find("fix_skip_films = "), 154u);
    EXPECT_EQ(Fixes {}.describe(), "Fixes { skip_films: true }");
    for (auto const& start : { Fixes {}, Fixes::original() }) {
        // Starts from the opposite state, so the final comparison holds only if set() really
        // changed the switch.
        Fixes read = start.skip_films ? Fixes::original() : Fixes {};
        auto const text = start.lines();
        for (auto line : quelvara_base::split_lines(text)) {
            // Comment lines have to go first: one of them contains "1 = on", whose '=' would be
            // taken for the separator and give a key that is no switch.
            if (line.starts_with("#"))
                continue;
            auto eq = line.find('=');
            ASSERT_NE(eq, std::string_view::npos);
            // The cut leaves the blanks around '=' in place, as "fix_skip_films " and " 1", and
            // relies on set() to trim them.
            EXPECT_EQ(read.set(line.substr(0, eq), line.substr(eq + 1)), SetOutcome::Set);
        }
        EXPECT_EQ(read, start);
    }
}

TEST(Q4Settings, TheDefaultsWriteTheCommentedText)
{
    EXPECT_EQ(Q4Settings {}.to_text(), kDefaultText);
    EXPECT_EQ(Q4Settings::parse(kDefaultText), Q4Settings {});
    // Each value set here differs from its default, so one that is lost in writing or in parsing
    // breaks the comparison at the end.
    Q4Settings s;
    s.language = "fr";
    s.renderer = Renderer::Cpu;
    s.fullscreen = false;
    s.fixes.skip_films = false;
    auto const text = s.to_text();
    EXPECT_NE(text.find("language = fr\n"), std::string::npos);
    EXPECT_NE(text.find("renderer = cpu\n"), std::string::npos);
    EXPECT_NE(text.find("fullscreen = off\n"), std::string::npos);
    EXPECT_NE(text.find("fix_skip_films = 0\n"), std::string::npos);
    EXPECT_EQ(Q4Settings::parse(text), s);
}

TEST(Q4Settings, EachKeyTakesItsWords)
{
    // An unset language stands for auto. The last field says whether the text must cause a "not
    // understood" warning.
    struct Case {
        std::string_view text;
        std::optional<std::string> language;
        Renderer renderer;
        bool fullscreen;
        bool skip_films;
        bool warned;
    };
    // The last valid line for a key wins: "de" followed by an empty language goes back to auto
    // without a warning. A bad word changes nothing, so "off" followed by "2" stays off and warns.
    // Comments starting with ';' or '#' and blank lines are passed over silently, even when they
    // contain '='. A lone "=" has an empty key and warns.
    Case const cases[] = {
        { "Language = EN", "en", Renderer::Gpu, true, true, false },
        { "language = pt", std::nullopt, Renderer::Gpu, true, true, true },
        { "language = ru\r\nlanguage = Auto\r\n", std::nullopt, Renderer::Gpu, true, true, false },
        { "language = de\nlanguage =\n", std::nullopt, Renderer::Gpu, true, true, false },
        { "renderer = auto", std::nullopt, Renderer::Gpu, true, true, true },
        { "RENDERER = CPU", std::nullopt, Renderer::Cpu, true, true, false },
        { "fullscreen = Yes", std::nullopt, Renderer::Gpu, true, true, false },
        { "fullscreen = off\nfullscreen = 2", std::nullopt, Renderer::Gpu, false, true, true },
        { "fullscreen", std::nullopt, Renderer::Gpu, true, true, true },
        { "; a comment = on\n# fullscreen = off\n\n   \n", std::nullopt, Renderer::Gpu, true, true, false },
        { "fix_skip_films = 0", std::nullopt, Renderer::Gpu, true, false, false },
        { "fix_skip_films = maybe", std::nullopt, Renderer::Gpu, true, true, true },
        { "volume = 3", std::nullopt, Renderer::Gpu, true, true, true },
        { "=", std::nullopt, Renderer::Gpu, true, true, true },
    };
    for (auto const& c : cases) {
        Q4Settings s;
        // Parsing does not fail on bad lines; it reports them to the log, so the log is captured
        // around the call while the result is kept through the reference.
        auto warnings = quelvara_testing::warnings_while([&] { s = Q4Settings::parse(c.text); });
        EXPECT_EQ(s.language, c.language) << c.text;
        EXPECT_EQ(s.renderer, c.renderer) << c.text;
        EXPECT_EQ(s.fullscreen, c.fullscreen) << c.text;
        EXPECT_EQ(s.fixes.skip_films, c.skip_films) << c.text;
        // Looks for the phrase rather than for an empty log, so other messages do not count as a
        // rejected line.
        EXPECT_EQ(warnings.find("not understood") != std::string::npos, c.warned) << c.text << warnings;
    }
}

TEST(Q4Settings, ALineWithoutAnEqualsSignIsLoggedAsItStands)
{
    auto warnings = quelvara_testing::warnings_while([] { (void)Q4Settings::parse("  fullscreen  \n"); });
    // The input has two blanks on each side, and the quoted text has none: the line is trimmed
    // before it is logged.
    EXPECT_NE(warnings.find("settings.ini: 'fullscreen' not understood"), std::string::npos) << warnings;
}

TEST(Q4Settings, AMissingFileIsCreatedWithTheDefaults)
{
    TempDir dir;
    // Neither of the two folders exists yet, so loading has to create them before it can write the
    // file.
    auto const path = dir / "data" / "quelvara4" / "settings.ini";
    EXPECT_EQ(load_settings(path), Q4Settings {});
    EXPECT_EQ(quelvara_testing::read_text(path), kDefaultText);
}

TEST(Q4Settings, AFileWithoutTheFixLineGainsIt)
{
    TempDir dir;
    auto const path = dir / "settings.ini";
    // The presence of the fix line is what decides, not its value: with 0 in it the file is
    // complete, and the player's own comment survives because nothing is written.
    quelvara_testing::write_file(path, "renderer = cpu\nfix_skip_films = 0\n; mine\n");
    auto s = load_settings(path);
    EXPECT_EQ(s.renderer, Renderer::Cpu);
    EXPECT_FALSE(s.fixes.skip_films);
    EXPECT_EQ(quelvara_testing::read_text(path), "renderer = cpu\nfix_skip_films = 0\n; mine\n"); // not rewritten

    // Without the fix line the file is written again from the settings just read: cpu and off
    // carry over, and the switch is added with its default of 1.
    quelvara_testing::write_file(path, "renderer = cpu\nfullscreen = off\nbogus\n");
    std::string warnings = quelvara_testing::warnings_while([&] { s = load_settings(path); });
    EXPECT_NE(warnings.find("settings.ini: 'bogus' not understood"), std::string::npos);
    auto const rewritten = quelvara_testing::read_text(path);
    // Reading the new file must give the same settings as the load that wrote it.
    EXPECT_EQ(Q4Settings::parse(rewritten), s);
    EXPECT_TRUE(s.fixes.skip_films);
    EXPECT_NE(rewritten.find("renderer = cpu\n"), std::string::npos);
    EXPECT_NE(rewritten.find("fullscreen = off\n"), std::string::npos);
    EXPECT_NE(rewritten.find("fix_skip_films = 1\n"), std::string::npos);
}

// Each way the file may be damaged on disk: the defaults are used, the log
// names the file and why, nothing blocks or reads gigabytes, and the file is
// left as it was.
TEST(Q4Settings, ADamagedFileGivesTheDefaultsAndIsLeftAlone)
{
    for (auto const& d : quelvara_test_support::file_damages()) {
        // A new folder for each kind of damage, so that what one leaves on disk cannot affect the
        // next.
        TempDir dir;
        auto const path = dir / "settings.ini";
        d.make(path);
        // symlink_status looks at the path itself and does not follow a link. Comparing the type
        // before and after loading therefore shows if a link or another special file was replaced
        // by a regular one.
        auto const type = std::filesystem::symlink_status(path).type();
        Q4Settings s;
        std::string warnings = quelvara_testing::warnings_while([&] { s = load_settings(path); });
        EXPECT_EQ(s, Q4Settings {}) << d.label;
        EXPECT_NE(warnings.find(path.string() + ": " + std::string(d.reason)), std::string::npos) << d.label << ": " << warnings;
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type) << d.label;
    }
}

TEST(Q4Settings, JunkBytesReadAsTextAndNeverStopTheHost)
{
    TempDir dir;
    auto const path = dir / "settings.ini";
    // The length of 30 is needed because of the zero byte: without it the string would end after
    // 15 bytes and the renderer line would be lost. The first line sets no language, as its key
    // begins with two junk bytes, and the line after it must still be read.
    quelvara_testing::write_file(path, std::string("\xFF\xFE language = \xE9\0\nrenderer=cpu\n", 30));
    Q4Settings s;
    (void)quelvara_testing::warnings_while([&] { s = load_settings(path); });
    EXPECT_EQ(s.renderer, Renderer::Cpu);
    EXPECT_EQ(s.language, std::nullopt);
}

TEST(Q4Settings, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    TempDir dir;
    auto const path = dir / "settings.ini";
    // Makes settings.ini a folder with a file in it, so that no regular file can be put in its
    // place and the save has to fail.
    quelvara_testing::write_file(dir / "settings.ini" / "in the way", "x");
    std::string warnings = quelvara_testing::warnings_while([&] { EXPECT_FALSE(save_settings(path, Q4Settings {})); });
    EXPECT_NE(warnings.find(path.string() + ": "), std::string::npos) << warnings;
    EXPECT_TRUE(fs::is_directory(path));
    // A missing parent folder is no failure: save_settings creates it and returns true.
    EXPECT_TRUE(save_settings(dir / "sub" / "settings.ini", Q4Settings {}));
}

} // namespace

} // namespace saves_settings_test
