// Reading a save's globals, the backup folder on disk and in memory, where
// the game's template puts it, and the slots' order on the load screen.
#include "quelvara4_engine/saves/game_saves.h"
#include "quelvara4_engine/saves/saves.h"
#include "quelvara4_engine/saves/savexml.h"
#include "xml_oracle.h"

#include "quelvara_base/testing/quelvara_testing.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>
#include <unistd.h>

namespace saves_saves_test {

namespace {

namespace fs = std::filesystem;
namespace xml = quelvara4_data::xml;
using namespace quelvara4_engine::saves;
using quelvara4_script::engine::LoadedValue;
using quelvara_testing::FileSizeLimit;
using quelvara_testing::TempDir;

// A text that does not parse fails the check but does not end the test, since a function with a
// result cannot use a fatal assertion. The caller then works on an empty list.
std::vector<xml::Element> parsed(std::string_view text)
{
    auto elements = xml::parse(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
    EXPECT_TRUE(elements) << text;
    return elements ? *elements : std::vector<xml::Element> {};
}

// ---------------------------------------------------------------------------
// Globals

TEST(Q4SavesGlobals, ElementsBecomeGlobalsInFileOrder)
{
    // The text has several elements at the top level and no single root, which the parser accepts.
    auto const elements = parsed(
        "<?xml version=\"1.0\" ?>\n"
        "<GameVersion major=\"1\" minor=\"0\" />\n"
        "<Boolean name=\"seven\" value=\"7\" />\n"
        "<Boolean name=\"zero\" value=\" -0\" />\n"
        "<Number name=\"n\" value=\" 2.5e1x\" />\n"
        "<String name=\"caf\xE9\" value=\"\xE9t\xE9\" />\n"
        "<String name=\"cleared\" />\n"
        "<Number value=\"1\" />\n"
        "<Other name=\"x\" value=\"1\" />\n");
    std::string warnings;
    std::vector<std::pair<std::string, LoadedValue>> got;
    warnings = quelvara_testing::warnings_while([&] { got = globals(elements); });
    // 7 counts as true and " -0" as false. " 2.5e1x" is read up to the x as 2.5 times 10, which is
    // 25. A String without a value becomes nil, and GameVersion and Other give no global.
    std::vector<std::pair<std::string, LoadedValue>> const expected = {
        { "seven", LoadedValue::of_bool(true) },
        { "zero", LoadedValue::of_bool(false) },
        { "n", LoadedValue::of_number(25) },
        { "caf\xE9", LoadedValue::of_text("\xE9t\xE9") },
        { "cleared", LoadedValue::nil() },
    };
    EXPECT_EQ(got, expected);
    EXPECT_NE(warnings.find("save: a Number element without name, left out"), std::string::npos) << warnings;
}

TEST(Q4SavesGlobals, ABadBooleanOrNumberIsFalseOrZeroNotAnEarlierValue)
{
    // Good values stand between the bad ones: b2 has no value and follows a true b1, and n2
    // follows n1 with 4. A reader that kept its last result on a failed conversion would give true
    // and 4 there. ".e5" has no digit before its exponent and counts as 0.
    auto const elements = parsed(
        "<Boolean name=\"b0\" value=\"yes\" />\n"
        "<Number name=\"n0\" value=\"junk\" />\n"
        "<Boolean name=\"b1\" value=\"1\" />\n"
        "<Number name=\"n1\" value=\"4\" />\n"
        "<Boolean name=\"b2\" />\n"
        "<Number name=\"n2\" value=\"-\" />\n"
        "<Number name=\"n3\" value=\".e5\" />\n");
    std::vector<std::pair<std::string, LoadedValue>> const expected = {
        { "b0", LoadedValue::of_bool(false) },
        { "n0", LoadedValue::of_number(0) },
        { "b1", LoadedValue::of_bool(true) },
        { "n1", LoadedValue::of_number(4) },
        { "b2", LoadedValue::of_bool(false) },
        { "n2", LoadedValue::of_number(0) },
        { "n3", LoadedValue::of_number(0) },
    };
    EXPECT_EQ(globals(elements), expected);
}

TEST(Q4SavesGlobals, ScanDoubleReadsALeadingDecimalNumber)
{
    struct Case {
        std::string_view text;
        std::optional<double> expected;
    };
    // Reading stops where the number does: "1e" and "1e+" give 1, because an exponent without
    // digits is not taken, and "0x10" gives the 0 before the x. Leading blanks include the form
    // feed but not the vertical tab. Text without a number gives none, so a caller can tell it
    // from 0, while 1e999 overflows to infinity.
    Case const cases[] = {
        { "3", 3.0 }, { " \t\r\n\f-2.5", -2.5 }, { "+.5", 0.5 }, { "5.", 5.0 }, { "1e3", 1000.0 }, { "1e", 1.0 },
        { "1e+", 1.0 }, { "2E-2x", 0.02 }, { "", std::nullopt }, { ".", std::nullopt }, { "-", std::nullopt },
        { "e5", std::nullopt }, { "\v1", std::nullopt }, { "0x10", 0.0 }, { "inf", std::nullopt }, { "1e999", HUGE_VAL },
    };
    for (auto const& c : cases)
        EXPECT_EQ(scan_double(c.text), c.expected) << c.text;
}

TEST(Q4SavesGlobals, ToDiskPutsACarriageReturnBeforeEveryLineFeed)
{
    // The text has three line feeds and grows from 6 to 9 characters. Two line feeds in a row each
    // get their own carriage return.
    EXPECT_EQ(to_disk("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(to_disk(""), "");
}

// ---------------------------------------------------------------------------
// The backup folder

TEST(Q4SavesFolder, BackupPrefixAndBackslashesNameTheSameEntry)
{
    EXPECT_EQ(file_name("Backup\\3.xml"), "3.xml");
    EXPECT_EQ(file_name("Backup/3.xml"), "3.xml");
    // The prefix is matched with its case, so the lower-case one stays part of the name.
    EXPECT_EQ(file_name("backup/3.xml"), "backup/3.xml");
    TempDir dir;
    auto folder = BackupFolder::on_disk(dir / "deep" / "er" / "Backup");
    // None of the three folders above the file exists yet, so they have to be made by the time the
    // write returns.
    ASSERT_TRUE(folder.write("Backup/2.xml", "two"));
    EXPECT_TRUE(fs::is_regular_file(dir / "deep" / "er" / "Backup" / "2.xml"));
    EXPECT_TRUE(folder.exists("2.xml"));
    EXPECT_TRUE(folder.exists("Backup/2.xml"));
    EXPECT_TRUE(folder.exists("Backup\\2.xml"));
    // The entry was written as "Backup/2.xml" and is read without the prefix: both spellings lead
    // to one file.
    EXPECT_EQ(folder.read("2.xml"), "two");
    folder.remove("Backup\\2.xml");
    EXPECT_FALSE(folder.exists("2.xml"));
    EXPECT_EQ(folder.read("2.xml"), std::nullopt);
    folder.remove("2.xml"); // a missing entry is no error
}

TEST(Q4SavesFolder, InMemoryEntriesAreReplacedAndRemoved)
{
    auto folder = BackupFolder::in_memory();
    EXPECT_FALSE(folder.is_disk());
    EXPECT_FALSE(folder.exists("save.xml"));
    ASSERT_TRUE(folder.write("save.xml", "old"));
    // The second write to the same name replaces the entry, so the read below gives "new".
    ASSERT_TRUE(folder.write("save.xml", "new"));
    EXPECT_EQ(folder.read("Backup/save.xml"), "new");
    folder.remove("save.xml");
    EXPECT_FALSE(folder.exists("save.xml"));
}

TEST(Q4SavesFolder, NamesThatLeaveTheFolderAreRefused)
{
    TempDir dir;
    // A real file next to the folder, within reach of "../". Without it, exists and read would
    // fail for a missing file and show nothing about the names.
    quelvara_testing::write_file(dir / "outside.xml", "secret");
    auto folder = BackupFolder::on_disk(dir / "Backup");
    // The prefix is taken off before the check, so "Backup/../outside.xml" is judged as
    // "../outside.xml". Backslashes count as separators, subfolders are refused as well, and so
    // are absolute paths, drive prefixes, "." and ".." and a prefix with nothing after it.
    for (std::string_view name : { "../outside.xml", "Backup/../outside.xml", "..\\outside.xml", "/tmp/x.xml", "Backup/sub/1.xml",
             "sub\\1.xml", "", "Backup/", ".", "..", "C:x.xml" }) {
        std::string warnings = quelvara_testing::warnings_while([&] { EXPECT_FALSE(folder.write(name, "x")) << name; });
        EXPECT_NE(warnings.find("ActionManager::Save: error"), std::string::npos) << name;
        EXPECT_FALSE(folder.exists(name)) << name;
        EXPECT_EQ(folder.read(name), std::nullopt) << name;
        // remove has no result to check; the content of outside.xml after the loop shows that it
        // deleted nothing there.
        folder.remove(name);
    }
    EXPECT_EQ(quelvara_testing::read_text(dir / "outside.xml"), "secret");
    auto memory = BackupFolder::in_memory();
    // An entry in memory has no path to leave, but the rule for names is the same, so both kinds
    // of folder accept the same slots.
    EXPECT_FALSE(memory.write("../x.xml", "x"));
}

TEST(Q4SavesFolder, AnInterruptedWriteKeepsTheOldSave)
{
    TempDir dir;
    auto folder = BackupFolder::on_disk(dir / "Backup");
    ASSERT_TRUE(folder.write("save.xml", "the old save"));
    {
        // The log goes to standard error, which the limit cuts short too.
        FileSizeLimit full(8);
        // 4096 bytes do not fit under the limit of 8, so the write breaks off part way. The old
        // save can survive this because the new bytes do not go straight into save.xml.
        EXPECT_FALSE(folder.write("save.xml", std::string(4096, 'n')));
    }
    EXPECT_EQ(folder.read("save.xml"), "the old save");
    // Nothing but the save is left in the folder.
    std::size_t files = 0;
    // The failed write has to clean up its partial file as well, so save.xml must be the one entry
    // counted.
    for (auto const& entry : fs::directory_iterator(dir / "Backup")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(Q4SavesFolder, TheTemporaryFileOfAKilledWriteIsRemoved)
{
    TempDir dir;
    auto folder = BackupFolder::on_disk(dir / "Backup");
    ASSERT_TRUE(folder.write("save.xml", "kept"));
    // No process has the number 0x7FFFFFF0: the write that left this died.
    quelvara_testing::write_file(dir / "Backup" / "save.2147483632-0-abc.tmp", "half a sa");
    quelvara_testing::write_file(dir / "Backup" / "notes.txt", "mine");
    // The result is the number of files removed. The save and notes.txt are no leftovers of a
    // write and must stay, which leaves 1.
    EXPECT_EQ(folder.remove_stale_temporary_files(), 1u);
    EXPECT_FALSE(fs::exists(dir / "Backup" / "save.2147483632-0-abc.tmp"));
    EXPECT_EQ(folder.read("save.xml"), "kept");
    EXPECT_EQ(quelvara_testing::read_text(dir / "Backup" / "notes.txt"), "mine");
    EXPECT_EQ(BackupFolder::in_memory().remove_stale_temporary_files(), 0u);
}

TEST(Q4SavesFolder, AFailedRenameIsLoggedWithThePath)
{
    TempDir dir;
    auto folder = BackupFolder::on_disk(dir / "Backup");
    // This makes save.xml a folder with a file in it. A file cannot be renamed over a folder, so
    // the write gets as far as its last step and fails there.
    quelvara_testing::write_file(dir / "Backup" / "save.xml" / "in the way", "x");
    std::string warnings = quelvara_testing::warnings_while([&] { EXPECT_FALSE(folder.write("save.xml", "new")); });
    // The path is followed by a colon and then the reason, whose wording is not checked because it
    // may differ between systems.
    EXPECT_NE(warnings.find("ActionManager::Save: error " + (dir / "Backup" / "save.xml").string() + ": "), std::string::npos) << warnings;
    EXPECT_EQ(quelvara_testing::read_text(dir / "Backup" / "save.xml" / "in the way"), "x");
}

// Failed writes reach the front end's report with the file and the reason,
// both when the folder cannot be made and when the file cannot be replaced;
// a write that succeeds reports nothing.
TEST(Q4SavesFolder, FailedWritesAreReported)
{
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> reported;
    // The reason arrives as a view, so the callback stores a copy that stays valid after the call.
    auto const report = [&](fs::path const& file, std::string_view reason) { reported.emplace_back(file.string(), std::string(reason)); };
    auto folder = BackupFolder::on_disk(dir / "Backup");
    folder.report_failures(report);
    ASSERT_TRUE(folder.write("save.xml", "kept"));
    EXPECT_TRUE(reported.empty());
    quelvara_testing::write_file(dir / "Backup" / "1.xml" / "in the way", "x");
    // The folder itself is fine here and 1.xml is in the way, so the report names that file.
    quelvara_testing::warnings_while([&] { EXPECT_FALSE(folder.write("1.xml", "new")); });
    // A file where the folder should be.
    quelvara_testing::write_file(dir / "file", "x");
    // The parent of this folder is a regular file, so the folder cannot be made, and the write
    // fails before there is a file to replace.
    auto blocked = BackupFolder::on_disk(dir / "file" / "Backup");
    blocked.report_failures(report);
    quelvara_testing::warnings_while([&] { EXPECT_FALSE(blocked.write("save.xml", "new")); });
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].first, (dir / "Backup" / "1.xml").string());
    // When the folder cannot be made, the report names the folder and not the save.
    EXPECT_EQ(reported[1].first, (dir / "file" / "Backup").string());
    for (auto const& [file, reason] : reported)
        EXPECT_FALSE(reason.empty()) << file;
    EXPECT_EQ(folder.read("save.xml"), "kept");
}

// ---------------------------------------------------------------------------
// Writes in the background

// Bytes of every value, long enough for the write to take a while.
std::string save_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    // The factor 131 is odd, so the low byte runs through all 256 values, and i / 251 shifts the
    // pattern as it goes on: byte 1 is 131, byte 2 is 262 & 0xFF = 6, byte 251 is 32882 & 0xFF =
    // 114. Zero bytes and line feeds occur too, so a text conversion or a cut on the way would
    // show.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// The files of a folder besides `name` (a write's temporary file left over).
std::size_t others_in(fs::path const& folder, std::string_view name)
{
    // Adds 1 for each entry with another name. Subfolders count as one entry and are not entered.
    std::size_t n = 0;
    for (auto const& entry : fs::directory_iterator(folder))
        n += entry.path().filename() != name;
    return n;
}

TEST(Q4SavesWriter, ASaveWrittenInTheBackgroundReadsBackEqualAndInOrder)
{
    TempDir dir;
    auto folder = BackupFolder::on_disk(dir / "deep" / "Backup");
    // 3 << 20 is 3145728 bytes, so the second save is likely to be asked for while this one is
    // still being written.
    auto const first = save_bytes(3 << 20);
    // 1010 bytes, of which the first 1000 equal the start of the first save. The length and the
    // ending tell the two apart, so a mix of both writes would not pass.
    auto const second = save_bytes(1000) + "the second";
    ASSERT_TRUE(folder.write_later("save.xml", first));
    // The next save waits for the first; the read waits for the second.
    ASSERT_TRUE(folder.write_later("Backup\\save.xml", second));
    EXPECT_TRUE(folder.write_pending());
    EXPECT_EQ(folder.read("save.xml"), second);
    EXPECT_FALSE(folder.write_pending());
    // Read past the folder object, straight from the disk, to show that the bytes are in the file
    // and not just held in memory.
    EXPECT_EQ(quelvara_testing::read_text(dir / "deep" / "Backup" / "save.xml"), second);
    EXPECT_EQ(others_in(dir / "deep" / "Backup", "save.xml"), 0u);
    // In memory the entry is there at once.
    auto memory = BackupFolder::in_memory();
    ASSERT_TRUE(memory.write_later("save.xml", first));
    EXPECT_FALSE(memory.write_pending());
    EXPECT_EQ(memory.read("save.xml"), first);
}

TEST(Q4SavesWriter, TheFolderEndsOnlyOnceItsPendingWriteIsOver)
{
    TempDir dir;
    auto const bytes = save_bytes(8 << 20);
    {
        auto folder = BackupFolder::on_disk(dir / "Backup");
        ASSERT_TRUE(folder.write("save.xml", "the old save"));
        // The block ends right after this call, so the folder's destructor has to wait for 8 MiB
        // to be written. Without the wait the read below could still find the old save, and a
        // temporary file could be left.
        ASSERT_TRUE(folder.write_later("save.xml", bytes));
    }
    EXPECT_EQ(quelvara_testing::read_text(dir / "Backup" / "save.xml"), bytes);
    EXPECT_EQ(others_in(dir / "Backup", "save.xml"), 0u);
    // So does a folder replaced by another one.
    auto folder = BackupFolder::on_disk(dir / "Backup");
    ASSERT_TRUE(folder.write_later("1.xml", bytes));
    // The assignment drops the disk folder while its write may still be running. It has to finish
    // that write before it takes over the new state, or 1.xml could be missing below.
    folder = BackupFolder::in_memory();
    EXPECT_EQ(quelvara_testing::read_text(dir / "Backup" / "1.xml"), bytes);
}

// A background write that fails is reported with its file and reason on the
// thread that collects it, and the old save stays.
struct FailingWrite {
    // Used as the test's name, for which gtest allows letters, digits and underscores.
    char const* label;
    bool needs_permissions; // a read-only folder does not stop the superuser
    // A plain function pointer, so a lambda given here cannot capture anything; the folder reaches
    // it as the argument.
    void (*make)(fs::path const& folder);
};

// The fixture holds no state; it is there so that TEST_P can take its parameter.
class Q4SavesWriterFailure : public ::testing::TestWithParam<FailingWrite> { };

TEST_P(Q4SavesWriterFailure, IsReportedWhenCollected)
{
    auto const& c = GetParam();
    if (c.needs_permissions && ::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into a read-only folder";
    TempDir dir;
    auto const backup = dir / "Backup";
    // Declared before the folder, so it is destroyed after it: a report made while the folder ends
    // would still find the list alive.
    std::vector<std::pair<std::string, std::string>> reported;
    auto folder = BackupFolder::on_disk(backup);
    folder.report_failures([&](fs::path const& file, std::string_view reason) { reported.emplace_back(file.string(), std::string(reason)); });
    // This write makes the folder that c.make then spoils, and leaves a save whose survival is
    // checked at the end.
    ASSERT_TRUE(folder.write("1.xml", "the old save"));
    c.make(backup);
    std::string warnings = quelvara_testing::warnings_while([&] {
        // True says that the write was accepted, not that it worked. The failure comes out when
        // the result is collected.
        EXPECT_TRUE(folder.write_later("save.xml", "new"));
        // Nothing is reported behind the caller's back.
        EXPECT_TRUE(reported.empty());
        // Runs until the write is no longer pending, so the test does not depend on how long the
        // thread takes. The log message is written in here too, while the warnings are being
        // captured.
        while (folder.write_pending())
            folder.collect();
    });
    // Gives the owner's rights back before the first fatal check, which could leave the test
    // early; the checks that follow and the removal of the folder need them.
    fs::permissions(backup, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_EQ(reported.size(), 1u) << warnings;
    EXPECT_EQ(reported[0].first, (backup / "save.xml").string());
    EXPECT_FALSE(reported[0].second.empty());
    EXPECT_NE(warnings.find("ActionManager::Save: error " + (backup / "save.xml").string() + ": "), std::string::npos) << warnings;
    // Reported once.
    EXPECT_TRUE(folder.settle());
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(folder.read("1.xml"), "the old save");
    // In the second case save.xml is itself a folder and counts as the one other entry. In both
    // cases no temporary file may be left.
    EXPECT_EQ(others_in(backup, "1.xml"), c.needs_permissions ? 0u : 1u);
}

// The two cases fail at different steps: without write permission no new file can be made in the
// folder, while a non-empty folder named save.xml stops the replacement at the end. The last
// argument names each test by its label.
INSTANTIATE_TEST_SUITE_P(Q4SavesWriter, Q4SavesWriterFailure,
    ::testing::Values(FailingWrite { "ReadOnlyFolder", true,
                          [](fs::path const& folder) { fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove); } },
        FailingWrite { "AFolderInTheSavesPlace", false,
            [](fs::path const& folder) { quelvara_testing::write_file(folder / "save.xml" / "in the way", "x"); } }),
    [](auto const& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The template

TEST(Q4SavesTemplate, PlaceholdersAndBackslashesAreReplaced)
{
    // $(CSIDL_APPDATA) takes the last argument and $(CSIDL_PERSONAL) the one before it.
    EXPECT_EQ(backup_dir("$(CSIDL_APPDATA)\\$(APPNAME)\\Backup", "Quelvara Tidefall", "/home/p/Documents", "/home/p/AppData"),
        "/home/p/AppData/Quelvara Tidefall/Backup");
    // Each occurrence of a placeholder is replaced, not just the first.
    EXPECT_EQ(backup_dir("$(CSIDL_PERSONAL)/$(APPNAME)/$(APPNAME)", "G", "/d", "/a"), "/d/G/G");
    // backup_dir only rewrites text: a drive path stays a drive path here. The check for leaving
    // the data folder belongs to backup_folder_in.
    EXPECT_EQ(backup_dir("C:\\Saves", "G", "/d", "/a"), "C:/Saves");
}

TEST(Q4SavesTemplate, TheFolderStaysInsideTheDataFolder)
{
    fs::path const data = "/data/quelvara4";
    struct Case {
        std::string_view templ;
        std::string_view app;
        fs::path expected;
    };
    // Paths compare part by part, so the trailing backslash of the first template must not leave
    // an empty last part. A relative template goes below the data folder. Absolute paths, drives
    // and "." or ".." parts fall back to Backup, and so does an application name that brings ".."
    // in, which shows that the check comes after the placeholders are filled.
    Case const cases[] = {
        { "$(CSIDL_PERSONAL)\\$(APPNAME)\\", "Quelvara Tidefall", data / "Documents" / "Quelvara Tidefall" },
        { "$(CSIDL_APPDATA)\\$(APPNAME)", "Game", data / "AppData" / "Game" },
        { "Saves", "Game", data / "Saves" },
        { "/etc/cron.d", "Game", data / "Backup" },
        { "C:\\Windows", "Game", data / "Backup" },
        { "$(CSIDL_PERSONAL)\\..\\..\\..", "Game", data / "Backup" },
        { "$(CSIDL_PERSONAL)\\$(APPNAME)", "..", data / "Backup" },
        { "$(CSIDL_PERSONAL)\\$(APPNAME)", "../../x", data / "Backup" },
        { "$(CSIDL_PERSONAL)\\.\\x", "Game", data / "Backup" },
        { "", "Game", data / "Backup" },
    };
    for (auto const& c : cases) {
        fs::path got;
        auto warnings = quelvara_testing::warnings_while([&] { got = backup_folder_in(data, c.templ, c.app); });
        EXPECT_EQ(got, c.expected) << c.templ << " " << c.app;
        // Checks both directions: a fallback must warn and an accepted template must not. This
        // works as long as no accepted template in the table leads to data / "Backup" itself.
        EXPECT_EQ(warnings.find("outside the data folder") != std::string::npos, c.expected == data / "Backup") << c.templ << warnings;
    }
}

// ---------------------------------------------------------------------------
// The slots

// The store over a map of slot name to played time; a slot mapped to none
// exists without a readable time.
class FakeStore final : public SaveStore {
public:
    std::map<std::string, std::optional<double>> slots;
    bool exists(std::string_view slot) const override { return slots.contains(std::string(slot)); }
    std::optional<double> played_time(std::string_view slot) const override
    {
        auto it = slots.find(std::string(slot));
        // A missing slot and a slot without a time give the same answer; exists is what tells them
        // apart.
        return it == slots.end() ? std::nullopt : it->second;
    }
    void delete_save(std::string_view slot) override { slots.erase(std::string(slot)); }
    // The string is the error, and an empty optional means that the save worked. Here every save
    // fails.
    std::optional<std::string> save(quelvara4_script::runtime::Script&, std::string_view) override { return "not here"; }
    std::expected<quelvara4_script::runtime::Script, std::string> load(std::string_view) override { return std::unexpected("not here"); }
};

TEST(Q4SavesSlots, ChapterOrderSortsByPlayedTime)
{
    struct Case {
        std::map<std::string, std::optional<double>> slots;
        std::size_t n;
        std::vector<std::size_t> expected;
    };
    // Slots with a time come first, the shortest first; equal times keep index order, so two slots
    // with 5.0 stay 0, 1. Slots without a time and missing slots follow together by index, as 0
    // and 2 do in the third case. 9.xml lies beyond n = 2 and has no effect.
    Case const cases[] = {
        { { { "2.xml", 10.0 } }, 3, { 2, 0, 1 } },
        { { { "0.xml", 5.0 }, { "1.xml", 5.0 }, { "2.xml", 1.0 } }, 3, { 2, 0, 1 } },
        { { { "0.xml", std::nullopt }, { "1.xml", 7.0 }, { "3.xml", 2.0 } }, 4, { 3, 1, 0, 2 } },
        { {}, 0, {} },
        { { { "9.xml", 1.0 } }, 2, { 0, 1 } },
    };
    for (auto const& c : cases) {
        FakeStore store;
        store.slots = c.slots;
        EXPECT_EQ(chapter_order(store, c.n), c.expected);
    }
}

TEST(Q4SavesSlots, PlayedTimeOfASave)
{
    auto time = [](std::string_view text) { return played_time_of(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size())); };
    // The first PlayedTime counts, even after other elements; the second one with 3 is ignored.
    EXPECT_EQ(time("<A /><PlayedTime value=\"12.5\" /><PlayedTime value=\"3\" />"), 12.5);
    EXPECT_EQ(time("<PlayedTime />"), std::nullopt);
    // A value without a number gives no time, unlike a Number global, which becomes 0. A slot like
    // this sorts last and not first.
    EXPECT_EQ(time("<PlayedTime value=\"soon\" />"), std::nullopt);
    EXPECT_EQ(time("<A />"), std::nullopt);
    EXPECT_EQ(time("not xml <"), std::nullopt);
}

// The game object's side, over a folder: writes the save text of its
// globals, loads nothing.
class FakeGame final : public quelvara4_engine::game_saves::SaveGame {
public:
    BackupFolder folder = BackupFolder::in_memory();
    // Set by the test before each save, since save_to puts it into the file as the played time.
    double played = 0;
    BackupFolder const& backup_folder() const override { return folder; }
    BackupFolder& backup_folder() override { return folder; }
    bool save_to(std::string_view name, std::vector<quelvara4_script::engine::SavedGlobal> const& globals) override
    {
        quelvara4_engine::savexml::SaveParts parts;
        parts.warp = "3D\\Harbour\\Quay.wp";
        parts.played_time = played;
        // The line ends are converted last, over the whole text. The result of the write is passed
        // on, so a name that the folder refuses becomes a failed save.
        return folder.write(name, to_disk(quelvara4_engine::savexml::save_text(parts, globals)));
    }
    std::expected<quelvara4_script::runtime::Script, quelvara4_script::runtime::ScriptError> load_from(
        quelvara4_script::runtime::ErrorMode, std::uint32_t, std::string_view) override
    {
        return std::unexpected(quelvara4_script::runtime::ScriptError::state("no game here"));
    }
};

TEST(Q4SavesSlots, GameSavesWritesReadsAndOrdersTheSlots)
{
    using namespace quelvara4_script;
    // The test keeps its own pointer, so it can change the played time and look into the folder
    // while the store uses the same game.
    auto game = std::make_shared<FakeGame>();
    quelvara4_engine::game_saves::GameSaves store(game);
    auto script = runtime::Script::create(engine::EngineHandle(std::make_shared<engine::Engine>()), runtime::ErrorMode::Report, 0);
    ASSERT_TRUE(script);
    ASSERT_TRUE(script->set_global("visits", LoadedValue::of_number(4)));

    // Slot 0 gets the longer time, so the order expected below, 1 before 0, cannot come from the
    // slot numbers.
    game->played = 30;
    EXPECT_EQ(store.save(*script, "0.xml"), std::nullopt);
    game->played = 10;
    EXPECT_EQ(store.save(*script, "1.xml"), std::nullopt);
    EXPECT_TRUE(store.exists("1.xml"));
    EXPECT_TRUE(game->folder.exists("Backup/1.xml"));
    EXPECT_EQ(store.played_time("0.xml"), 30.0);
    EXPECT_EQ(store.played_time("2.xml"), std::nullopt);
    EXPECT_EQ(chapter_order(store, 3), (std::vector<std::size_t> { 1, 0, 2 }));

    // The entry was found by exists above, so the result can be dereferenced.
    auto const saved = *game->folder.read("1.xml");
    // The number is written without decimals, and \r\n shows that the text went through to_disk.
    EXPECT_NE(saved.find("<Number name=\"visits\" value=\"4\" />\r\n"), std::string::npos) << saved;
    EXPECT_XMLLINT_ACCEPTS(saved);

    store.delete_save("1.xml");
    EXPECT_FALSE(store.exists("1.xml"));
    // The folder refuses the name, save_to returns false, and the store turns that into this
    // message.
    EXPECT_EQ(store.save(*script, "../1.xml"), "SaveGame(../1.xml): nothing written");
    auto loaded = store.load("0.xml");
    ASSERT_FALSE(loaded);
    // The message is built in layers: the store puts "load" and the slot in front, the script
    // error adds "Lua state", and the rest comes from load_from.
    EXPECT_EQ(loaded.error(), "load 0.xml: Lua state: no game here");
}

TEST(Q4SavesSlots, ASaveThatIsNotXmlHasNoTimeAndSortsLast)
{
    auto game = std::make_shared<FakeGame>();
    quelvara4_engine::game_saves::GameSaves store(game);
    // The tag is not closed, so the text is not XML. Its time of 1 would put slot 0 first if it
    // were read, so the order 1, 0 below shows that it was not.
    ASSERT_TRUE(game->folder.write("Backup/0.xml", "<PlayedTime value=\"1\""));
    ASSERT_TRUE(game->folder.write("Backup/1.xml", "<PlayedTime value=\"9\" />"));
    EXPECT_EQ(store.played_time("0.xml"), std::nullopt);
    EXPECT_EQ(chapter_order(store, 2), (std::vector<std::size_t> { 1, 0 }));
}

} // namespace

} // namespace saves_saves_test
