// Game 4's 3D edition folder: program identification against an extended
// build table, the opening errors and their texts, the language choice,
// "lang.ini" and warp paths.
#include "quelvara4_data/exe.h"
#include "quelvara4_data/files.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <functional>

namespace files_test {

namespace {

using namespace quelvara4_data;
using namespace quelvara4_data::files;
using quelvara_data::ByteVec;
using quelvara_data::MemFiles;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;

// Checks how a game folder is opened and what is reported when that fails. A generated program
// with the shipped size and time stamp, and a build table that lists its digest, are built once
// and shared by the tests of exe::identify and Q4Files::open_dir. The language tests fill folders
// in memory or on disk and compare the chosen language and the notice about lang.ini. The last
// tests cover the lang.ini and warp path parsers on their own. Table-driven cases put their name
// or input into the failure message.
constexpr std::uint64_t kSize = 2'363'910;
constexpr std::uint32_t kStamp = 0x50b768fc;

ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// A generated program of the shipped size and time stamp, and the shipped
// table with a row for its digest.
struct Program {
    ByteVec image = pe_programs::build({ .size = kSize, .timestamp = kStamp, .fill = "three d" });
    exe::BuildTable table = exe::BuildTable::shipped();
    Program()
    {
        // The copied row keeps the shipped id, label, size and time stamp, and only the digest is
        // replaced. The generated image is therefore identified under the shipped id.
        auto row = table.rows()[0];
        row.md5 = quelvara_formats::md5::digest(image);
        table.add(row);
    }
};

Program const& program()
{
    // Built on first use and then shared, so the image of over two million bytes is made and
    // hashed once. It is const, and a test that needs a changed image must copy it first.
    static Program const p;
    return p;
}

std::shared_ptr<MemFiles> folder_with(std::vector<std::pair<std::string, std::string>> const& files)
{
    auto mem = std::make_shared<MemFiles>();
    for (auto const& [path, content] : files)
        mem->insert(path, bytes_of(content));
    return mem;
}

TEST(Q4Exe, ShippedRow)
{
    auto rows = exe::BuildTable::shipped().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "quelvara4-shelfmark-en-2363910");
    EXPECT_EQ(rows[0].label, "Quelvara Tidefall, Shelfmark Store");
    EXPECT_EQ(rows[0].size, kSize);
    EXPECT_EQ(exe::hex(rows[0].md5), "f2de382af52f1d89e32ed7c286be8b4f");
    EXPECT_EQ(rows[0].timestamp, kStamp);
}

TEST(Q4Exe, Identify)
{
    auto const& p = program();
    auto changed = p.image;
    // Flipping one bit leaves the headers, size and time stamp alone and changes only the digest,
    // so the image is still a program but no listed build.
    changed[5000] ^= 1;
    // Byte 60 starts the field that holds the offset of the PE header. Here it says 200 in a file
    // of 64 bytes.
    ByteVec past_end(64, 0);
    past_end[0] = 'M';
    past_end[1] = 'Z';
    past_end[60] = 200; // the PE header would lie past the end
    // The header starts at 70 and its time stamp would take bytes 78 to 81, but the file ends
    // after byte 79.
    ByteVec short_header(80, 0);
    short_header[0] = 'M';
    short_header[1] = 'Z';
    short_header[60] = 70; // "PE" with fewer than 12 bytes after it
    short_header[70] = 'P';
    short_header[71] = 'E';
    struct Case {
        char const* name;
        ByteVec image;
        bool known;
        std::optional<exe::ExeErrorKind> error;
    };
    // The 63-byte case is one byte short of a full DOS header. An error kind is given exactly
    // where known is false, which lets the loop dereference it there.
    Case const cases[] = {
        { "the build", p.image, true, {} },
        { "one byte changed", changed, false, exe::ExeErrorKind::UnlistedBuild },
        { "63 bytes", ByteVec(p.image.begin(), p.image.begin() + 63), false, exe::ExeErrorKind::NotPe },
        { "offset past the end", past_end, false, exe::ExeErrorKind::NotPe },
        { "header cut short", short_header, false, exe::ExeErrorKind::NotPe },
        { "no MZ", bytes_of(std::string(200, 'Z')), false, exe::ExeErrorKind::NotPe },
    };
    for (auto const& c : cases) {
        auto found = exe::identify(c.image, p.table);
        EXPECT_EQ(found.has_value(), c.known) << c.name;
        if (c.known)
            EXPECT_EQ(found->id, "quelvara4-shelfmark-en-2363910") << c.name;
        else
            EXPECT_EQ(found.error().kind, *c.error) << c.name;
    }
    // An unlisted build must report its own digest, size and time stamp. The last two equal the
    // shipped values because only one bit differs.
    auto unknown = exe::identify(changed, p.table);
    ASSERT_FALSE(unknown);
    auto digest = exe::hex(quelvara_formats::md5::digest(changed));
    EXPECT_EQ(unknown.error(), (exe::ExeError { exe::ExeErrorKind::UnlistedBuild, digest, kSize, kStamp }));
    // The shipped table does not know the generated program.
    EXPECT_FALSE(exe::identify(p.image));
}

TEST(Q4Files, OpenErrorTexts)
{
    struct Case {
        OpenError error;
        char const* text;
    };
    // The last case shows the number formats: the size is plain decimal, and the time stamp is
    // padded to eight hex digits, so 0x1f prints as 0x0000001f.
    Case const cases[] = {
        { { OpenErrorKind::NoThreeD }, "no 3D folder in the folder" },
        { { OpenErrorKind::NoExe }, "no Quelvara Tidefall.exe in the folder" },
        { { OpenErrorKind::Exe, { exe::ExeErrorKind::NotPe } }, "the game's executable is not a Windows executable" },
        { { OpenErrorKind::Exe, { exe::ExeErrorKind::UnlistedBuild, "0123456789abcdef0123456789abcdef", 2363910, 0x50b768fc } },
            "the game's executable is not a known build of Quelvara Tidefall (2363910 bytes, PE timestamp 0x50b768fc, MD5 "
            "0123456789abcdef0123456789abcdef)" },
        { { OpenErrorKind::Exe, { exe::ExeErrorKind::UnlistedBuild, "ab", 7, 0x1f } },
            "the game's executable is not a known build of Quelvara Tidefall (7 bytes, PE timestamp 0x0000001f, MD5 ab)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(message(c.error), c.text);
}

// The folder grows one piece at a time, and each step moves the failure on to the next check:
// first the 3D folder, then the program's presence, then its contents. Swapping the steps would
// change which error is expected.
TEST(Q4Files, OpenDir)
{
    auto const& p = program();
    TempDir dir;
    auto opened = Q4Files::open_dir(dir.path(), p.table);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), OpenError { OpenErrorKind::NoThreeD });

    write_file(dir / "3D/OnGameEnter.lua", "-- entry");
    opened = Q4Files::open_dir(dir.path(), p.table);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), OpenError { OpenErrorKind::NoExe });
    EXPECT_FALSE(holds_quelvara4(dir.path()));

    // The name differs in case from the one in the error text, so finding it shows that the lookup
    // ignores case. holds_quelvara4 is already true although the contents are no program: it tests
    // presence, not identity.
    write_file(dir / "quelvara tidefall.EXE", "not a program");
    EXPECT_TRUE(holds_quelvara4(dir.path()));
    opened = Q4Files::open_dir(dir.path(), p.table);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), (OpenError { OpenErrorKind::Exe, { exe::ExeErrorKind::NotPe } }));

    write_file(dir / "quelvara tidefall.EXE", p.image);
    // The only text table in the folder, which is why the language below is "fr" without any
    // lang.ini.
    write_file(dir / "Texts/fr.xml", "<texts/>");
    opened = Q4Files::open_dir(dir.path(), p.table);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->second.label, "Quelvara Tidefall, Shelfmark Store");
    EXPECT_EQ(opened->first.language(), "fr");
    // Reads and existence checks ignore case in folder names as well as file names.
    EXPECT_EQ(opened->first.read("3d/ongameenter.lua"), bytes_of("-- entry"));
    EXPECT_TRUE(opened->first.exists("TEXTS/FR.XML"));
    EXPECT_FALSE(opened->first.exists("Texts/en.xml"));
}

TEST(Q4Files, LanguageChoice)
{
    struct Case {
        char const* name;
        std::vector<std::pair<std::string, std::string>> files;
        char const* chosen;
    };
    // Together the cases fix parts of the fallback order: en comes before de, es before it, and ru
    // is the answer when no table exists at all. In the last case "[lang]" and "other=de" do not
    // count as lang lines, so "it" wins over the later "fr".
    Case const cases[] = {
        { "no texts: the last fallback", { { "3D/x", "" } }, "ru" },
        { "lang.ini names an installed language", { { "lang.ini", " LANG = FR \r\n" }, { "Texts/fr.xml", "" }, { "Texts/en.xml", "" } },
            "fr" },
        { "lang.ini names a missing one", { { "lang.ini", "lang=xx\n" }, { "Texts/en.xml", "" }, { "Texts/de.xml", "" } }, "en" },
        { "no request: the first fallback present", { { "Texts/es.xml", "" }, { "Texts/it.xml", "" } }, "es" },
        { "only Russian", { { "Texts/ru.xml", "" } }, "ru" },
        { "the first lang line counts", { { "lang.ini", "[lang]\nother=de\nlang=it\nlang=fr\n" }, { "Texts/it.xml", "" }, { "Texts/fr.xml", "" } },
            "it" },
    };
    for (auto const& c : cases) {
        Q4Files files(folder_with(c.files));
        EXPECT_EQ(files.language(), c.chosen) << c.name;
        // Only the folder without any texts has none for its choice.
        EXPECT_EQ(files.has_texts(), std::string_view(c.name) != "no texts: the last fallback") << c.name;
    }

    // A request is trimmed and lowered; copies share the choice.
    Q4Files files(folder_with({ { "Texts/de.xml", "" }, { "Texts/en.xml", "" } }));
    EXPECT_EQ(files.language(), "en");
    // The copy is made before the choice changes, so seeing "de" through it proves the state is
    // shared and not duplicated.
    Q4Files copy = files;
    EXPECT_EQ(files.choose_language(" DE "), "de");
    EXPECT_EQ(copy.language(), "de");
    // No request means the fallbacks decide again: the earlier "de" is dropped for "en", and the
    // change made through the copy shows in the first object.
    EXPECT_EQ(copy.choose_language(std::nullopt), "en");
    EXPECT_EQ(files.language(), "en");
}

// A "lang.ini" that is there but cannot be read leaves the choice to the
// fallbacks, and is told with the reader's reason.
TEST(Q4Files, AnUnreadableLangIniIsToldAndTheFallbackChosen)
{
    for (auto const& damage : quelvara_test_support::file_damages()) {
        SCOPED_TRACE(damage.label);
        TempDir dir;
        write_file(dir / "Texts/de.xml", "");
        // The damage is done at the path of lang.ini itself, so this test works on a real folder
        // and not on files in memory.
        damage.make(dir / "lang.ini");
        Q4Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
        // de is the only table present, so the fallbacks must arrive at it.
        EXPECT_EQ(files.language(), "de");
        auto const notice = files.lang_ini_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "lang.ini");
        EXPECT_NE(notice->text().find(damage.reason), std::string::npos) << notice->text();
    }
    // No file is no word.
    TempDir dir;
    write_file(dir / "Texts/de.xml", "");
    Q4Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
    EXPECT_FALSE(files.lang_ini_notice());
    // A file that reads is no word either.
    write_file(dir / "lang.ini", "lang=de\n");
    // A new object is built because the first one was made before lang.ini existed.
    EXPECT_FALSE(Q4Files(std::make_shared<quelvara_data::StdDir>(dir.path())).lang_ini_notice());
}

// A "lang.ini" that reads but chooses no language of the copy is told once
// the game asks, the language then chosen by the fallbacks; one that
// chooses an installed language, or none at all, is no word.
TEST(Q4Files, ALangIniThatChoosesNoLanguageOfTheCopyIsTold)
{
    using quelvara_base::Trouble;
    struct Case {
        char const* name;
        std::optional<std::string> ini; // none: no "lang.ini"
        std::optional<Trouble> trouble; // none: nothing told
        std::string detail;
    };
    // The common ending of the expected details. For an emptied file it is the whole detail, as
    // there is no line to describe.
    std::string const without = "the game's language is chosen without it";
    // A notice depends on whether the named language is present, not on whether it differs from
    // the fallback, so "lang=en" stays silent. The code is shown lowered: "XX" is reported as xx
    // and Texts/xx.xml.
    Case const cases[] = {
        { "no file", std::nullopt, std::nullopt, "" },
        { "an installed language", "[options]\r\nlang = fr\r\n", std::nullopt, "" },
        { "an installed language, in capitals", " LANG = FR ", std::nullopt, "" },
        { "the fallback's own language", "lang=en\n", std::nullopt, "" },
        { "a language whose table cannot be read", "lang=de\n", std::nullopt, "" },
        { "emptied", "", Trouble::Empty, without },
        { "cut inside its section", "[optio", Trouble::NotValid, "it has no lang line; " + without },
        { "cut inside its key", "[options]\r\nla", Trouble::NotValid, "it has no lang line; " + without },
        { "no lang key", "[options]\nlanguage fr\nsound=on\n", Trouble::NotValid, "it has no lang line; " + without },
        { "a line naming nothing", "lang = \r\n", Trouble::NotValid, "its lang line names no language; " + without },
        { "cut inside its code", "[options]\r\nlang = f", Trouble::NotValid,
            "it names the language f, whose Texts/f.xml this copy does not have; " + without },
        { "a language of another copy", "lang=XX\n", Trouble::NotValid,
            "it names the language xx, whose Texts/xx.xml this copy does not have; " + without },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "Texts/en.xml", "");
        write_file(dir / "Texts/fr.xml", "");
        // A directory with the name of a table: it is there but cannot be read as a file. With
        // "lang=de" no notice is expected, so for lang.ini it is enough that the entry exists.
        std::filesystem::create_directories(dir / "Texts/de.xml");
        // No value leaves the file out, while an empty string writes an empty file; the first is
        // silent and the second is told as Empty.
        if (c.ini)
            write_file(dir / "lang.ini", *c.ini);
        Q4Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
        auto const notice = files.lang_ini_notice();
        if (!c.trouble) {
            // The streamed text is evaluated only when the check fails, so an empty notice is not
            // dereferenced here.
            EXPECT_FALSE(notice) << notice->text();
            // The silent cases end here because their languages differ; the checks below hold only
            // where the fallbacks chose.
            continue;
        }
        // The fallbacks choose as without the file.
        EXPECT_EQ(files.language(), "en");
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "lang.ini");
        EXPECT_EQ(notice->trouble, *c.trouble);
        EXPECT_EQ(notice->detail, c.detail);
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::CheckCopy);
    }
}

// The program that is there but damaged is told as what it is, with what a
// cut one lacks; an intact one of no known build keeps its report, and a
// missing one is missing.
TEST(Q4Files, ADamagedProgramIsToldWithItsReason)
{
    using quelvara_base::Trouble;
    auto const& p = program();
    // Keeps the first size bytes; size must not exceed the length of the image.
    auto const cut_to = [&](std::size_t size) { return ByteVec(p.image.begin(), p.image.begin() + static_cast<std::ptrdiff_t>(size)); };
    // The expected need is the full size of the image, since its sections reach to its last byte.
    // That is why a loss of a single byte is noticed. The cut to a third leaves 787970 of 2363910
    // bytes.
    auto const sections_need = [&](std::size_t size) {
        return fmt::format("its sections need {} bytes, the file has {}", kSize, size);
    };
    struct Case {
        std::string name;
        std::function<void(std::filesystem::path const&)> make;
        OpenError error;
    };
    // A cut program and a file that never was one are told apart. Forty bytes of the real image
    // lack part of the 64-byte DOS header and count as Cut, while "not a program", with only 13
    // bytes, does not start with MZ and stays NotPe.
    std::vector<Case> cases {
        { "emptied", [](auto const& path) { write_file(path, ""); }, OpenError::damaged(Trouble::Empty) },
        { "cut to a third", [&](auto const& path) { write_file(path, cut_to(kSize / 3)); },
            OpenError::damaged(Trouble::Cut, sections_need(kSize / 3)) },
        { "cut by one byte", [&](auto const& path) { write_file(path, cut_to(kSize - 1)); },
            OpenError::damaged(Trouble::Cut, sections_need(kSize - 1)) },
        { "cut inside its DOS header", [&](auto const& path) { write_file(path, cut_to(40)); },
            OpenError::damaged(Trouble::Cut, "its DOS header needs 64 bytes, the file has 40") },
        { "no program at all", [](auto const& path) { write_file(path, "not a program"); },
            { OpenErrorKind::Exe, { exe::ExeErrorKind::NotPe } } },
    };
    // The shared damages are added to the same table. The one whose reason is "too large" expects
    // TooLarge, and the others expect NotRegularFile. The string_view makes this a comparison of
    // text and not of pointers.
    for (auto const& damage : quelvara_test_support::file_damages())
        cases.push_back({ std::string(damage.label), damage.make,
            OpenError::damaged(std::string_view(damage.reason) == "too large" ? Trouble::TooLarge : Trouble::NotRegularFile) });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Without the 3D folder open_dir would stop at NoThreeD and never look at the program.
        write_file(dir / "3D/OnGameEnter.lua", "-- entry");
        c.make(dir / std::string(kProgramName));
        auto const opened = Q4Files::open_dir(dir.path(), p.table);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), c.error);
        // Only a damaged program takes its message from the notice; the NotPe case keeps the
        // executable's own error text.
        if (c.error.kind == OpenErrorKind::Damaged) {
            EXPECT_EQ(message(opened.error()), program_notice(opened.error()).text());
        }
    }
    // The notice names the program by the path it is given, with the
    // reader's words.
    auto const cut = OpenError::damaged(Trouble::Cut, sections_need(7));
    EXPECT_EQ(program_notice(cut, "/games/q4/Quelvara Tidefall.exe").text(),
        "/games/q4/Quelvara Tidefall.exe: cut short (shorter than its contents say: its sections need 2363910 bytes, the file has 7). "
        "Check the game's disc or folder, or install the game again.");
}

TEST(Q4Files, LangIni)
{
    struct Case {
        std::string bytes;
        std::optional<std::string> code;
    };
    // The parser trims the code but keeps its case, so "FR" stays in capitals. A lang line without
    // a value gives an empty string, and no lang line gives no value, which callers can tell
    // apart. The key must match in full, so "language=de" is passed over. Only the first '='
    // splits, giving "a=b", and each byte that is not valid UTF-8 becomes the replacement
    // character EF BF BD.
    Case const cases[] = {
        { "lang=en", "en" },
        { " LANG = FR \r\n", "FR" },
        { "lang=\n", "" },
        { "[lang]\n", std::nullopt },
        { "language=de\nlang=es", "es" },
        { "", std::nullopt },
        { "lang=a=b", "a=b" },
        { "lang=\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_lang_ini(bytes_of(c.bytes)), c.code) << c.bytes;
}

TEST(Q4Files, WarpPaths)
{
    struct Case {
        char const* text;
        std::optional<WarpPath> path;
    };
    // Either slash separates parts, and empty parts are dropped. A leading 3D is removed in any
    // case, and ".wp" only in lower case, so "z/s.WP" keeps its ending. Exactly two parts must
    // then remain: "3d/z/s" passes, while "3D/a/b/c" leaves three and "only" leaves one, and both
    // are refused.
    Case const cases[] = {
        { "\\3D\\Zone\\Scene.wp", WarpPath { "Zone", "Scene" } },
        { "zone/scene", WarpPath { "zone", "scene" } },
        { "a/b/c", std::nullopt },
        { "zone//scene/", WarpPath { "zone", "scene" } },
        { "3d/z/s", WarpPath { "z", "s" } },
        { "z/s.WP", WarpPath { "z", "s.WP" } },
        { "only", std::nullopt },
        { "", std::nullopt },
        { "3D/a/b/c", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(WarpPath::parse(c.text), c.path) << c.text;
    // Both paths put the 3D folder back in front and keep the case of the names. The scene's XML
    // lies beside the folder named after the scene, and the package lies inside that folder.
    WarpPath w { "Zone", "Scene" };
    EXPECT_EQ(w.xml(), "3D/Zone/Scene.xml");
    EXPECT_EQ(w.package("background"), "3D/Zone/Scene/PC-MacOSX/background.wpa");
}

} // namespace

} // namespace files_test
