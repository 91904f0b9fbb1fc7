// "settings.ini": the reader's tolerance and warnings, the template, the
// store round trip and a failed write.
#include "quelvara_engine/services/settings.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_test_support/file_damage.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace settings_tests_file {

using namespace quelvara_engine;

namespace {

// The warnings one parse writes to the log.
std::string warnings_of(std::string_view text, Settings* out = nullptr)
{
    // The logger is set to the "warn" level on stderr first, so that the lines parse logs land in
    // the capture that opens next.
    quelvara_base::log::install_stderr("warn");
    // GoogleTest allows one stderr capture at a time, so this helper must not be called while
    // another capture is open. Only the parse runs inside it, which keeps other output from
    // counting as a warning.
    testing::internal::CaptureStderr();
    Settings s = Settings::parse(text);
    auto logged = testing::internal::GetCapturedStderr();
    // Callers that need just the log leave out at null; the others get the parsed settings from
    // the same run that gave the warnings.
    if (out)
        *out = s;
    return logged;
}

// A store whose writes always fail.
class FailingStore final : public SaveStore {
public:
    std::optional<ByteVec> read(std::string_view) const override { return std::nullopt; }
    Written write(std::string_view name, std::span<const std::uint8_t>) override
    {
        // The error carries the name asked for and a fixed reason. Settings::save has to turn it
        // into a false result and a log line, which AFailedWriteIsReported checks.
        return std::unexpected(WriteError { std::string(name), "Read-only file system" });
    }
    void remove(std::string_view) override { }
    std::vector<std::string> list() const override { return {}; }
};

} // namespace

TEST(Settings, EmptyTextGivesTheDefaults)
{
    Settings s = Settings::parse("");
    EXPECT_EQ(s, Settings {});
    // The four volumes are packed one to a byte. The lowest byte, 0x7f, is the master at 127; the
    // other three hold 0x6e, which is 110.
    EXPECT_EQ(s.volumes, 0x6e6e6e7fu);
    EXPECT_EQ(s.volume(Volume::Master), 127);
    EXPECT_EQ(s.volume(Volume::Voices), 110);
    // The low 22 bits are set, so a fix whose bit lies there starts switched on.
    EXPECT_EQ(s.fixes.bits, 0x3fffffu);
    EXPECT_TRUE(s.arrow_keys);
    EXPECT_TRUE(s.background_run);
    EXPECT_EQ(s.hd.panorama, PanoFilter::Bicubic);
    EXPECT_TRUE(s.hd.sharpen);
    EXPECT_TRUE(s.hd.smooth_interface);
    EXPECT_TRUE(s.hd.sharp_subtitles);
    EXPECT_FALSE(s.hd.widescreen);
    EXPECT_EQ(s.hd.video_sides, VideoSides::Black);
    EXPECT_EQ(s.graphics, Graphics::Original);
    EXPECT_FALSE(s.fullscreen);
}

TEST(Settings, ValueWords)
{
    // Each case is a whole settings text, a check on the result and whether the parse must warn. A
    // value that is refused leaves the default in place, so for the music volume a refusal shows
    // as 110 together with a warning.
    struct Case {
        char const* text;
        // The check takes the whole Settings, so a case can also show that a neighbouring value
        // did not move: setting the effects volume to 0 must leave music at 110.
        std::function<bool(Settings const&)> holds;
        bool warned;
    } const cases[] = {
        { "VOLUME_MUSIC = +200", [](auto& s) { return s.volume(Volume::Music) == 127; }, false },
        { "volume_music = 300", [](auto& s) { return s.volume(Volume::Music) == 110; }, true },
        { "volume_music = -5", [](auto& s) { return s.volume(Volume::Music) == 110; }, true },
        { "volume_music = 256", [](auto& s) { return s.volume(Volume::Music) == 110; }, true },
        { "volume_music = +", [](auto& s) { return s.volume(Volume::Music) == 110; }, true },
        { "volume_music =", [](auto& s) { return s.volume(Volume::Music) == 110; }, true },
        { "volume_effects = 0", [](auto& s) { return s.volume(Volume::Effects) == 0 && s.volume(Volume::Music) == 110; }, false },
        { "subtitles = Yes", [](auto& s) { return s.subtitles; }, false },
        { "subtitles = y", [](auto& s) { return !s.subtitles; }, true },
        { "graphics = HD", [](auto& s) { return s.graphics == Graphics::Hd; }, false },
        { "graphics =", [](auto& s) { return s.graphics == Graphics::Original; }, true },
        { "music_on_disk = 1F", [](auto& s) { return s.music_on_disk == 0x1f; }, false },
        { "music_on_disk = ffffffff", [](auto& s) { return s.music_on_disk == 0xffffffffu; }, false },
        { "music_on_disk = 100000000", [](auto& s) { return s.music_on_disk == 0; }, true },
        { "music_on_disk = 0x1f", [](auto& s) { return s.music_on_disk == 0; }, true },
        { "music_on_disk = -1", [](auto& s) { return s.music_on_disk == 0; }, true },
        { "  hd_video_sides   =   Zoom  ", [](auto& s) { return s.hd.video_sides == VideoSides::Zoom; }, false },
        { "hd_panorama = BILINEAR", [](auto& s) { return s.hd.panorama == PanoFilter::Bilinear; }, false },
        { "hd_interface = Pixels", [](auto& s) { return !s.hd.smooth_interface; }, false },
        { "hd_interface = xbr", [](auto& s) { return s.hd.smooth_interface; }, true },
        { "fix_any_disc = false", [](auto& s) { return !s.fixes.has(BugFix::AnyDisc); }, false },
        { "hello = 1", [](auto& s) { return s == Settings {}; }, true },
        { "= on", [](auto& s) { return s == Settings {}; }, true },
        { "; fullscreen = on\n# fullscreen = on\n\n", [](auto& s) { return !s.fullscreen; }, false },
        { "no equals sign", [](auto& s) { return s == Settings {}; }, true },
        { "fullscreen", [](auto& s) { return !s.fullscreen; }, true },
        { "fullscreen = on\nfullscreen = off", [](auto& s) { return !s.fullscreen; }, false },
        { "fullscreen = on=off", [](auto& s) { return !s.fullscreen; }, true },
    };
    // Volumes are refused from 256 up but lowered to 127 below that: +200 gives 127 without a
    // warning, while 256 and 300 warn and keep 110. Bit sets are read as bare hexadecimal of at
    // most 32 bits, so 1F is 31, ffffffff fits, and 100000000, 0x1f and -1 are refused. When a key
    // is repeated the later line wins, without a warning.
    for (auto const& c : cases) {
        Settings s;
        auto logged = warnings_of(c.text, &s);
        EXPECT_TRUE(c.holds(s)) << c.text;
        // Both directions matter: a refused line must be logged, and an accepted one, a comment or
        // a blank line must stay silent.
        EXPECT_EQ(!logged.empty(), c.warned) << c.text << ": " << logged;
    }
}

namespace {
bool fix_on(Settings const& s, BugFix f) { return s.fixes.has(f); }
} // namespace

TEST(Settings, WarningNamesTheWholeLine)
{
    auto logged = warnings_of("volume_music = loud\n");
    // The quoted text is the line as written, key and value, without its line break, so a player
    // can search the file for it.
    EXPECT_NE(logged.find("settings.ini: 'volume_music = loud' not understood"), std::string::npos) << logged;
}

TEST(Settings, LegacyMinorBugFixes)
{
    // The legacy key switches off the fixes that have no line of their own; fix_any_disc is off by
    // its own line, so no bit remains.
    auto s = Settings::parse("fix_any_disc = off\nminor_bug_fixes = off\n");
    EXPECT_EQ(s.fixes.bits, 0u);
    // A fix's own key beats the legacy key whichever comes first, so the reader cannot simply
    // apply the lines in order. Both texts must leave just the one bit.
    for (auto text : { "minor_bug_fixes = off\nfix_any_disc = on\n", "fix_any_disc = on\nminor_bug_fixes = off\n" }) {
        s = Settings::parse(text);
        // The enum value is the bit's position in the mask, so moving a BugFix entry moves its
        // bit.
        EXPECT_EQ(s.fixes.bits, 1u << unsigned(BugFix::AnyDisc)) << text;
    }
    // The rule holds the other way round too: the legacy "on" does not bring back a fix that its
    // own line switched off.
    s = Settings::parse("fix_music_loop = off\nminor_bug_fixes = on\n");
    EXPECT_FALSE(fix_on(s, BugFix::MusicLoop));
    EXPECT_TRUE(fix_on(s, BugFix::AnyDisc));
    // A bad value for the legacy key changes nothing.
    EXPECT_EQ(Settings::parse("minor_bug_fixes = maybe").fixes.bits, 0x3fffffu);
    // The old key is read but not written, so a file saved again carries just the separate keys.
    EXPECT_EQ(Settings().to_text().find("minor_bug_fixes"), std::string::npos);
}

TEST(Settings, CarriageReturnsReadTheSame)
{
    std::string text = "subtitles = on\nvolume_voices = 12\ngraphics = hd\n";
    std::string crlf = "subtitles = on\r\nvolume_voices = 12\r\ngraphics = hd\r\n";
    EXPECT_EQ(Settings::parse(text), Settings::parse(crlf));
    // Equality alone would also hold if both texts fell back to the defaults, so one value that
    // differs from its default is checked directly.
    EXPECT_TRUE(Settings::parse(crlf).subtitles);
}

TEST(Settings, TemplateReadsBack)
{
    auto text = Settings().to_text();
    // These checks pin the wording, the order and the first and last lines of the template, so
    // adding, moving or renaming a key needs a matching change here.
    EXPECT_TRUE(text.ends_with("fullscreen = off\n"));
    EXPECT_TRUE(text.starts_with("# Quelvara Brisel settings\n# The options of the game's menus\nsubtitles = off\n"));
    EXPECT_NE(text.find("# Bug fixes (off: as the original; options menu, F10, \"Choose the\n"), std::string::npos);
    EXPECT_NE(text.find("fix_music_loop = on\nfix_cinema_sound = on\n"), std::string::npos);
    EXPECT_NE(text.find("fix_startup_logos = on\nfix_file_notices = on\n# Content the original never shows, interface changes\n"), std::string::npos);
    EXPECT_NE(text.find("music_on_disk = 0\n"), std::string::npos);
    EXPECT_NE(text.find("hd_interface = smooth\n"), std::string::npos);
    std::size_t lines = std::count(text.begin(), text.end(), '\n');
    // The sum is 67 line breaks, headings included. A new key or heading line changes this count.
    EXPECT_EQ(lines, 46u + 21u);
    Settings parsed;
    // No warning means that the reader knows each key and value word the writer produces.
    EXPECT_EQ(warnings_of(text, &parsed), "");
    EXPECT_EQ(parsed, Settings {});

    // Values are moved away from their defaults before the second round trip. If the writer or the
    // reader dropped one of them, parsed would come back with the default and the comparison at
    // the end would fail.
    Settings changed;
    changed.set_volume(Volume::Master, 5);
    changed.set_volume(Volume::Voices, 127);
    changed.music_on_disk = 0xA5;
    changed.fixes.set(BugFix::LoadOrder, false);
    changed.fixes.set(BugFix::StartupLogos, false);
    changed.restored_content = true;
    changed.ui_ux = true;
    changed.arrow_keys = false;
    changed.background_run = false;
    // The members are given by position, so reordering the fields of this struct would silently
    // change which switches are set here.
    changed.hd = { PanoFilter::Bilinear, false, false, false, true, VideoSides::Panorama };
    changed.subtitles = true;
    changed.orvi3d_mode2 = true;
    changed.graphics = Graphics::Hd;
    changed.fullscreen = true;
    auto changed_text = changed.to_text();
    // The bit set 0xA5 is written in lower case and without a prefix, the form the reader accepts;
    // "0xa5" would be refused on reading.
    EXPECT_NE(changed_text.find("music_on_disk = a5\n"), std::string::npos);
    EXPECT_NE(changed_text.find("hd_video_sides = panorama\n"), std::string::npos);
    EXPECT_EQ(warnings_of(changed_text, &parsed), "");
    EXPECT_EQ(parsed, changed);
}

TEST(Settings, ThroughTheSaveStore)
{
    quelvara_testing::TempDir dir;
    DirStore store(dir / "game");
    // With no file in the store, load gives an empty result rather than the defaults, so the
    // caller can tell a first start from a saved file.
    EXPECT_FALSE(Settings::load(store));
    Settings s;
    s.graphics = Graphics::Hd;
    s.set_volume(Volume::Music, 64);
    ASSERT_TRUE(Settings::save(s, store));
    // The stored file is exactly the text of to_text, with nothing added by the store.
    EXPECT_EQ(quelvara_testing::read_text(dir / "game" / "settings.ini"), s.to_text());
    auto loaded = Settings::load(store);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, s);
    // No temporary file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "game" / "settings.tmp"));
}

TEST(Settings, InvalidUtf8IsReplacedThenParsed)
{
    MemStore store;
    // The literal is split after \xff because a hexadecimal escape takes in all the hex digits
    // that follow; unsplit, the 1 and 2 would become part of the escape.
    std::string text = "subtitles = on\nvolume_music = \xff" "12\ngraphics = hd\n";
    store.write_text("settings.ini", text);
    auto s = Settings::load(store);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->subtitles);
    // The bad byte spoils just its own line: the volume stays at 110 instead of becoming 12, and
    // the lines before and after it are still read.
    EXPECT_EQ(s->volume(Volume::Music), 110);
    EXPECT_EQ(s->graphics, Graphics::Hd);
}

TEST(Settings, AFailedWriteIsReported)
{
    FailingStore failing;
    quelvara_base::log::install_stderr("warn");
    testing::internal::CaptureStderr();
    // The failure comes back as false and does not throw; the log line checked below is what tells
    // of it.
    EXPECT_FALSE(Settings::save(Settings {}, failing));
    auto logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("settings.ini: not saved"), std::string::npos) << logged;

    // A folder store whose folder cannot be made: a file stands in its way.
    quelvara_testing::TempDir dir;
    // A plain file named "blocked" stands where the path needs a folder, so "game" cannot be made
    // below it.
    quelvara_testing::write_file(dir / "blocked", std::string_view("a file"));
    DirStore store(dir / "blocked" / "game");
    EXPECT_FALSE(Settings::save(Settings {}, store));
    EXPECT_FALSE(Settings::load(store));
}

// The first game's settings.ini that is there but cannot be read, in every
// way a disk may leave it: the load tells it once with the file and the true
// reason and gives the defaults' place to the caller; the save that would
// follow does not write over the player's file.
TEST(Settings, AnUnreadableFileIsToldOnceAndNeverWrittenOver)
{
    for (auto const& damage : quelvara_test_support::file_damages()) {
        SCOPED_TRACE(damage.label);
        // Notices live outside the store and the settings, so one left by an earlier case would be
        // taken for this one's.
        quelvara_base::clear_notices();
        quelvara_testing::TempDir dir;
        auto const file = dir / "settings.ini";
        damage.make(file);
        std::error_code ec;
        // symlink_status does not follow a link, so if the damage is a link, the link itself is
        // what gets recorded. The kind is taken before the store touches the file, for the
        // comparison after the save.
        auto const kind = std::filesystem::symlink_status(file, ec).type();
        DirStore store(dir.path());
        quelvara_testing::warnings_while([&] {
            EXPECT_FALSE(Settings::load(store));
            // The save comes after a failed load, just where a caller holding the defaults would
            // overwrite the player's file. The second load then checks that the same damage is not
            // told again.
            EXPECT_FALSE(Settings::save(Settings {}, store));
            EXPECT_FALSE(Settings::load(store));
        });
        auto notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text(), file.string() + ": " + std::string(damage.reason)
                + " (the default settings are used and the file is left as it is).");
        EXPECT_FALSE(quelvara_base::take_notice()) << "told once";
        EXPECT_EQ(std::filesystem::symlink_status(file, ec).type(), kind) << "the file is kept";
        if (kind == std::filesystem::file_type::regular) {
            // The size, 2 GiB or 2147483648 bytes, shows that the file was neither cut short nor
            // replaced. The cast is needed because 2 shifted by 30 does not fit a 32-bit int.
            EXPECT_EQ(std::filesystem::file_size(file, ec), std::uint64_t(2) << 30);
        }
    }
    // Leaves no notice behind for tests that run later in the same process.
    quelvara_base::clear_notices();
}

TEST(SettingsValues, SharedParsers)
{
    EXPECT_EQ(graphics_from_name("Original"), Graphics::Original);
    EXPECT_FALSE(graphics_from_name(""));
    // These parsers ignore case but do not trim; the spaces around a value are removed by the line
    // reader before it calls for a name.
    EXPECT_FALSE(graphics_from_name("hd "));
    EXPECT_EQ(pano_filter_from_name("BiCubic"), PanoFilter::Bicubic);
    EXPECT_FALSE(pano_filter_from_name(""));
    EXPECT_EQ(video_sides_from_name("BLUR"), VideoSides::Blur);
    EXPECT_FALSE(video_sides_from_name("sides"));
    EXPECT_EQ(settings_value::boolean("TRUE"), true);
    // The result is an optional, so "No" is a present value of false, while the empty text below
    // gives no value at all. EXPECT_FALSE on the optional tests for absence, and would fail for
    // "No".
    EXPECT_EQ(settings_value::boolean("No"), false);
    EXPECT_FALSE(settings_value::boolean(""));
    // A leading zero does not mean octal, which would have given 87. The next line shows the
    // limit: 128 is lowered to 127, not refused.
    EXPECT_EQ(settings_value::volume("0127"), 127);
    EXPECT_EQ(settings_value::volume("128"), 127);
    // A plus sign and leading zeros are allowed, and the digits are hexadecimal: 0a is 10.
    EXPECT_EQ(settings_value::bit_set("+0a"), 10u);
    EXPECT_FALSE(settings_value::bit_set("g"));
}

TEST(Settings, EnhancementsView)
{
    Settings s;
    Enhancements e = Enhancements::original();
    s.set_enhancements(e);
    // What was set must read back unchanged through the view. The two checks after it show that
    // the view reaches the real fields: the original set clears the fix bits and the arrow keys,
    // both on by default.
    EXPECT_EQ(s.enhancements(), e);
    EXPECT_EQ(s.fixes.bits, 0u);
    EXPECT_FALSE(s.arrow_keys);
}

} // namespace settings_tests_file
