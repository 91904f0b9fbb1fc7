// Game 3's and the 2004 edition's files cut short: what tells each kind
// whole from cut (a sprite bank's table and records, a chapter's start
// section and last line, a tooltip text's blocks, a character block of
// info.txt, the program's sections), a table of kinds × cut points, and
// every such file the generator writes read whole.
#include "quelvara3_data/chapter.h"
#include "quelvara3_data/dialog.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/qvl.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_data/spr_rows.h"

#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"
#include "quelvara_test_support/pe_programs.h"
#include "quelvara_test_support/q3_spr_writer.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cut_files_test {

namespace {

namespace fs = std::filesystem;
namespace spr = quelvara3_data::spr;
namespace w = quelvara_test_support::q3spr;
using quelvara_base::Trouble;
using Bytes = std::vector<std::uint8_t>;

// Copies the view by its length, so a text holding a NUL goes in whole; the chapter and sprite
// cases depend on that.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---- Sprite banks ------------------------------------------------------------

w::Sprite three_rows(std::uint32_t colour)
{
    w::Sprite s;
    s.width = 2;
    s.origin = { 3, 4 };
    // Each row is one run of two colours filling the width of 2, so three_rows(1) holds 1 and 2
    // and three_rows(5) holds 5 and 6 in every row.
    for (int row = 0; row < 3; ++row)
        s.rows.push_back({ w::colour({ colour, colour + 1 }) });
    return s;
}

// A bank of two sprites (or of one entry of two faces) of three rows each.
Bytes bank_of(std::uint32_t flags)
{
    w::BankSpec spec;
    spec.flags = flags;
    if (flags & spr::kFlagFaces) {
        spec.faces.resize(1);
        // Slots 1 and 4 are filled and the others left out; last_sprite relies on 4 being the last
        // one used.
        spec.faces[0][1] = three_rows(1);
        spec.faces[0][4] = three_rows(5);
    } else {
        // The gap in the middle makes entry numbers differ from the number of sprites: the last
        // sprite is entry 2 of a table of 3.
        spec.sprites = { three_rows(1), std::nullopt, three_rows(5) };
    }
    return w::write_bank(spec);
}

// The file offsets that each part of a bank's last sprite begins at: its
// header, its row table and its last row (the bank's own positions are
// counted after the 8-byte magic).
struct LastSprite {
    std::size_t header;
    std::size_t last_row;
    std::uint32_t entry;
};

// Works only for a whole bank made by bank_of: the optionals are dereferenced unchecked, and the 3
// and 2 passed to row_data are that builder's row count and its last row.
LastSprite last_sprite(spr::Bank const& bank)
{
    bool const faces = (bank.flags() & spr::kFlagFaces) != 0;
    std::uint32_t const entry = faces ? 0 : bank.count() - 1;
    std::size_t const header = faces ? *bank.face_at(0, 4) : *bank.sprite_at(entry);
    std::size_t const row = *spr::row_data(bank.bytes(), header, 3, 2);
    // The bank counts from after its 8-byte magic while the tests cut the complete file, so 8 is
    // added to both.
    return { header + 8, row + 8, entry };
}

struct BankKind {
    char const* name;
    std::uint32_t flags;
};

BankKind const kBankKinds[] = {
    { "palette with stored positions", 0x878 },
    { "palette", 0x078 },
    { "RGB555 palette", 0x074 },
    { "faces", 0x879 },
};

// One whole bank per kind is built and its parts located by reading it back, so the cut points
// follow the writer's layout instead of fixed numbers. The cuts are then checked in two ways: by
// what Bank::cut reports, where the header still reads, and by how parse_whole refuses.
TEST(SprWhole, EachKindCutAtEachPartIsRefusedAsCut)
{
    for (auto const& kind : kBankKinds) {
        SCOPED_TRACE(kind.name);
        Bytes const whole = bank_of(kind.flags);
        auto const bank = spr::Bank::parse(whole, true);
        ASSERT_TRUE(bank);
        EXPECT_EQ(bank->cut(), std::nullopt);
        ASSERT_TRUE(spr::parse_whole(whole, true));
        ASSERT_TRUE(spr::parse_whole(whole, false));
        auto const last = last_sprite(*bank);
        std::uint32_t const count = bank->count();
        bool const faces = (kind.flags & spr::kFlagFaces) != 0;
        std::size_t const table = bank->table_start() + 8;
        struct Cut {
            char const* where;
            std::size_t size;
            std::optional<spr::Cut> cut; // none: the header itself is cut
            std::string detail;
        };
        // The sizes are chosen to fall inside each part. 12 bytes hold the magic and the flags and
        // nothing after them; a sprite's header is 8 bytes and its row table 3 × 4 = 12, so header
        // + 8 + 6 stops halfway through the second row's entry. At last_row not one byte of the
        // last row is left.
        std::vector<Cut> cuts {
            { "inside the magic", 5, std::nullopt, "its header lies past the end of the bank" },
            { "after the flags", 12, std::nullopt, "its header lies past the end of the bank" },
            { "inside the table", table + 2, spr::Cut { spr::CutPart::Table, 0, count },
                fmt::format("the table of sprites ({} entries) runs past the end of the bank", count) },
            { "inside the header", last.header + 5, spr::Cut { spr::CutPart::Header, last.entry, count },
                fmt::format("sprite {} of {}: its header lies past the end of the bank", last.entry, count) },
            { "inside the row table", last.header + 8 + 6, spr::Cut { spr::CutPart::RowTable, last.entry, count },
                fmt::format("sprite {} of {}: its table of rows lies past the end of the bank", last.entry, count) },
            { "where the last row begins", last.last_row, spr::Cut { spr::CutPart::Rows, last.entry, count },
                fmt::format("sprite {} of {}: its rows lie past the end of the bank", last.entry, count) },
        };
        // In a faces bank the table has a single 4-byte entry and the table of faces comes after
        // it, so this cut keeps 10 bytes of the latter.
        if (faces)
            cuts.push_back({ "inside the faces' table", table + 4 + 10, spr::Cut { spr::CutPart::Faces, 0, count },
                fmt::format("sprite 0 of {}: its table of faces lies past the end of the bank", count) });
        for (auto const& c : cuts) {
            SCOPED_TRACE(c.where);
            Bytes const bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
            if (c.cut) {
                auto const parsed = spr::Bank::parse(bytes, true);
                ASSERT_TRUE(parsed); // the header alone reads: only the whole check tells
                EXPECT_EQ(parsed->cut(), c.cut);
            }
            // parse_whole has to refuse every cut, also the two that never get as far as cut()
            // because the bank's own header is incomplete.
            auto const refused = spr::parse_whole(bytes, true);
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().trouble, Trouble::Cut);
            EXPECT_EQ(refused.error().detail, c.detail);
        }
        // Every length short of the last row's start is told as cut.
        for (std::size_t size = 1; size <= last.last_row; ++size) {
            // Sizes start at 1 because no bytes at all are reported as Empty, not Cut; the upper
            // end is included, since there the last row is still missing entirely.
            auto const refused = spr::parse_whole(std::span(whole).first(size), true);
            ASSERT_FALSE(refused) << size;
            EXPECT_EQ(refused.error().trouble, Trouble::Cut) << size;
        }
    }
}

// Rows whose runs carry bytes (palette indices, levels) or colours: a
// bank cut anywhere inside its last sprite's last row lacks some of them,
// or the row's end code, and is cut; a row that ends at its width or its
// end code needs nothing after.
TEST(SprWhole, EachKindCutInsideItsLastRowIsCut)
{
    struct Kind {
        char const* name;
        std::uint32_t flags;
        // The runs add up to the width: in the first kind 2 colours + 1 blended + 2 shaded = 5.
        // The row ended early covers only 2 and relies on its end code.
        std::vector<w::Run> row; // a row of width 5
    };
    std::vector<Kind> const kinds = {
        { "palette, state-coded", 0x078, { w::colour({ 1, 2 }), w::blended({ 3 }, { 7 }), w::shade(2, 9) } },
        { "RGB555 palette, state-coded", 0x074, { w::transparent(1), w::blended({ 3, 4 }, { 7, 8 }), w::colour({ 5, 6 }) } },
        { "palette, half shadows", 0x278, { w::colour({ 1 }), w::shade(3, std::nullopt), w::colour({ 2 }) } },
        { "palette, ended early", 0x078, { w::colour({ 1, 2 }), w::end_of_row() } },
        { "palette, control-byte", 0x068, { w::colour({ 1, 2 }), w::transparent(1), w::colour({ 3, 4 }) } },
        { "direct 16-bit, state-coded", 0x0B0, { w::colour({ 0x7FFF, 0x1234 }), w::blended({ 0x0421 }, { 5 }), w::shade(2, 3) } },
        { "direct 32-bit, state-coded", 0x130, { w::blended({ 0xFF00FF }, { 5 }), w::colour({ 0x123456, 0x654321 }), w::transparent(2) } },
        { "direct 16-bit, control-byte", 0x0A0, { w::colour({ 0x7FFF }), w::transparent(2), w::colour({ 1, 2 }) } },
    };
    for (auto const& kind : kinds) {
        SCOPED_TRACE(kind.name);
        w::Sprite sprite;
        sprite.width = 5;
        sprite.rows.assign(3, kind.row);
        w::BankSpec spec;
        spec.flags = kind.flags;
        // Two equal sprites make the damaged one entry 1 of 2, and show that the cut is pinned on
        // the later sprite while the first still passes.
        spec.sprites = { sprite, sprite };
        Bytes const whole = w::write_bank(spec);
        for (bool out32 : { true, false }) {
            auto const bank = spr::Bank::parse(whole, out32);
            ASSERT_TRUE(bank);
            EXPECT_EQ(bank->cut(), std::nullopt);
            std::size_t const header = *bank->sprite_at(1);
            std::size_t const last_row = *spr::row_data(bank->bytes(), header, 3, 2) + 8;
            // Walks each length from no byte of the last row to all but its final byte; this needs
            // the writer to put that row at the very end of the file.
            for (std::size_t size = last_row; size < whole.size(); ++size) {
                auto const cut = spr::Bank::parse(std::span(whole).first(size), out32);
                ASSERT_TRUE(cut) << size;
                EXPECT_EQ(cut->cut(), (spr::Cut { spr::CutPart::Rows, 1, 2 })) << size;
            }
        }
        // Bytes after the last row are not the bank's, and allowed.
        Bytes longer = whole;
        longer.push_back(0);
        EXPECT_TRUE(spr::parse_whole(longer, true));
    }
}

// Rows made to share one long row's codes end the walk at its budget: the
// bank reads whole rather than walking those codes again for every row.
TEST(SprWhole, RowsThatShareTheirCodesEndTheWalk)
{
    w::BankSpec spec;
    spec.flags = 0x078;
    w::Sprite tall;
    tall.width = 0xFFFF;
    tall.rows.assign(10000, { w::transparent(32) });
    // The other rows are one short run each; row 0 gets 2048 runs of 32, or 65536 pixels, enough
    // to cover the width of 65535.
    tall.rows[0].assign(2048, w::transparent(32));
    spec.sprites = { tall };
    Bytes bank = w::write_bank(spec);
    auto const parsed = spr::Bank::parse(bank, true);
    ASSERT_TRUE(parsed);
    // The row table follows the sprite's 8-byte header, and another 8 bytes turn the bank's
    // position into a file offset.
    std::size_t const table = *parsed->sprite_at(0) + 8 + 8;
    // Zeroing the 4-byte entries points each row at the codes of row 0. Walked in full, that would
    // be 10000 × 2048, about 20 million runs.
    for (std::size_t r = 0; r < 10000; ++r)
        std::fill_n(bank.begin() + static_cast<std::ptrdiff_t>(table + 4 * r), 4, std::uint8_t { 0 });
    auto const shared = spr::Bank::parse(bank, true);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->cut(), std::nullopt);
    // Row 0 alone, cut inside its codes, is cut.
    tall.rows.resize(1);
    spec.sprites = { tall };
    Bytes const one = w::write_bank(spec);
    // The budget must not hide real damage: with a single row nothing is shared, and losing just
    // the last byte has to be noticed.
    auto const cut = spr::Bank::parse(std::span(one).first(one.size() - 1), true);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->cut(), (spr::Cut { spr::CutPart::Rows, 0, 1 }));
}

TEST(SprWhole, EmptyAndOtherFilesAreNotCut)
{
    struct Case {
        char const* what;
        Bytes bytes;
        Trouble trouble;
        std::string detail;
    };
    // The length 16 is given because the literal holds NULs and would otherwise end at the first
    // one, after 9 characters. "hello" is as short as the 5-byte cut of a real bank but does not
    // begin like a magic, so it is NotValid rather than Cut.
    Case const cases[] = {
        { "empty", {}, Trouble::Empty, "truncated sprite bank" },
        { "another magic", bytes_of(std::string_view("SPRZELK2\x20\0\0\0\0\0\0\0", 16)), Trouble::NotValid, "not an SPRZELK or SPWZELK sprite bank" },
        { "a short text", bytes_of("hello"), Trouble::NotValid, "not an SPRZELK or SPWZELK sprite bank" },
    };
    for (auto const& c : cases) {
        auto const refused = spr::parse_whole(c.bytes, false);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().trouble, c.trouble) << c.what;
        EXPECT_EQ(refused.error().detail, c.detail) << c.what;
    }
    // An entry of offset 0 holds no sprite, also as the last one.
    w::BankSpec spec;
    spec.flags = 0x078;
    spec.sprites = { three_rows(1), std::nullopt };
    EXPECT_TRUE(spr::parse_whole(w::write_bank(spec), true));
}

// Entries that share a sprite check it once: a bank of many entries naming
// one tall sprite reads whole, and cut inside that sprite's rows it is cut.
TEST(SprWhole, SharedSpritesAreCheckedOnce)
{
    w::BankSpec spec;
    spec.flags = 0x078;
    w::Sprite tall;
    tall.width = 1;
    tall.rows.assign(3000, { w::colour({ 7 }) });
    spec.sprites = { tall };
    // Each of the 20000 extra entries names sprite 0, so checking per entry would read 20001 ×
    // 3000, some 60 million rows.
    spec.shared.assign(20000, 0);
    Bytes const whole = w::write_bank(spec);
    auto const bank = spr::Bank::parse(whole, true);
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->count(), 20001u);
    EXPECT_TRUE(spr::parse_whole(whole, true));
    // Every row takes at least one byte, so dropping 3000 bytes cuts into the rows and not into
    // anything before them; entry 0, the first to name the sprite, is the one reported.
    auto const cut = spr::parse_whole(std::span(whole).first(whole.size() - 3000), true);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().detail, "sprite 0 of 20001: its rows lie past the end of the bank");
}

// ---- Chapters -----------------------------------------------------------------

constexpr char kChapter[] = "# chapter 88\r\n/INIT\r\n/set (MONDE=1)\r\n/set (VUE=1)\r\n/FININIT\r\n/1\r\n/con (CLICZONE=PORTE)\r\n/set (VISITE++)\r\n";

TEST(ChapterCut, EachCutPointOfAChapter)
{
    std::string const whole = kChapter;
    auto const at = [&](std::string_view part) { return whole.find(part); };
    struct Case {
        char const* where;
        std::string text;
        std::optional<quelvara3_data::chapter::Cut> cut;
    };
    using quelvara3_data::chapter::Cut;
    // A cut can be told only where something is left open. Text that stops before /INIT, or
    // between two commands after the start section, looks complete and gives nothing. /FININIT
    // also counts in small letters, a "#" comment may hold an open parenthesis, and a NUL ends the
    // text, so a /FININIT behind it does not count. Adding 5 to the offset of /FININIT leaves
    // "/FINI", which is no end line.
    Case const cases[] = {
        { "whole", whole, std::nullopt },
        { "without its last line end", whole.substr(0, whole.size() - 2), std::nullopt },
        { "before /INIT", whole.substr(0, at("/INIT")), std::nullopt },
        { "inside the start section", whole.substr(0, at("/set (VUE")), Cut::NoFinInit },
        { "inside /FININIT", whole.substr(0, at("/FININIT") + 5), Cut::NoFinInit },
        { "inside a condition", whole.substr(0, at("PORTE")), Cut::OpenLine },
        { "inside the last command", whole.substr(0, at("VISITE++")), Cut::OpenLine },
        { "between two lines", whole.substr(0, at("/con")), std::nullopt },
        { "a NUL before /FININIT", whole.substr(0, at("/FININIT")) + '\0' + whole.substr(at("/FININIT")), Cut::NoFinInit },
        { "/fininit in small letters", whole.substr(0, at("/FININIT")) + "/fininit\r\n", std::nullopt },
        { "a comment left open", whole + "# (note", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(quelvara3_data::chapter::cut_short(bytes_of(c.text)), c.cut) << c.where;
    EXPECT_EQ(quelvara3_data::chapter::message(Cut::NoFinInit), "its start section has no /FININIT line");
    EXPECT_EQ(quelvara3_data::chapter::message(Cut::OpenLine), "its last line stops inside a command's parentheses");
}

// ---- Menu tips and pages, info.txt -----------------------------------------------

constexpr char kTips[] = "#ELEMENT bt_load\r\n{\r\nbulle Load a game\r\ntexte\r\n{\r\n  Go on\r\n  playing\r\n}\r\n}\r\n#ELEMENT bt_none\r\n{\r\nbulle nobody\r\n}\r\n";

TEST(TooltipsCut, AnElementOrATextBlockLeftOpenIsCut)
{
    std::string const whole = kTips;
    auto const at = [&](std::string_view part) { return whole.find(part); };
    struct Case {
        char const* where;
        std::string text;
        bool unclosed;
        // Elements left open are counted as well: cut at "nobody", the first element is closed and
        // the second open, which makes 2.
        std::size_t entries;
    };
    // The case before the element's brace stops after the "}" of the texte block, so only the
    // element itself is open; the one inside the texte block leaves both open.
    Case const cases[] = {
        { "whole", whole, false, 2 },
        { "without its last line end", whole.substr(0, whole.size() - 2), false, 2 },
        { "inside a balloon", whole.substr(0, at("a game")), true, 1 },
        { "inside a texte block", whole.substr(0, at("playing")), true, 1 },
        { "before the element's brace", whole.substr(0, at("}\r\n#ELEMENT")), true, 1 },
        { "between two elements", whole.substr(0, at("#ELEMENT bt_none")), false, 1 },
        { "inside the last element", whole.substr(0, at("nobody")), true, 2 },
    };
    for (auto const& c : cases) {
        auto const read = quelvara3_data::qvl::read_tooltips(bytes_of(c.text));
        EXPECT_EQ(read.unclosed, c.unclosed) << c.where;
        EXPECT_EQ(read.entries.size(), c.entries) << c.where;
        // parse_tooltips must return the same entries as read_tooltips even for a cut text; it
        // just does not tell that something was left open.
        EXPECT_EQ(quelvara3_data::qvl::parse_tooltips(bytes_of(c.text)), read.entries) << c.where;
    }
}

constexpr char kPage[] = "#ELEMENT\r\n{\r\n  nomref fond\r\n  nomspr fond\\menu\r\n  type IMG\r\n}\r\n#ELEMENT\r\n{\r\n  nomref bt_load\r\n  type BT\r\n  "
                         "text on\r\n  {\r\n    font QvlFont_Bulle\r\n  }\r\n}\r\n";

TEST(TooltipsCut, APageCutInsideAnElementIsUnclosed)
{
    std::string const whole = kPage;
    auto const unclosed = [](std::string const& text) {
        auto const layout = quelvara3_data::qvl::Layout::parse(bytes_of(text), 800, 600);
        // Looks for the one kind of error that tells a cut; any other kind in the list does not
        // matter here.
        return std::ranges::any_of(layout.errors,
            [](auto const& e) { return e.kind == quelvara3_data::qvl::LayoutError::Kind::Unclosed; });
    };
    EXPECT_FALSE(unclosed(whole));
    // The search starts at 2 to pass over the first "#ELEMENT" at 0, so the text kept is exactly
    // one closed element.
    EXPECT_FALSE(unclosed(whole.substr(0, whole.find("#ELEMENT", 2))));
    EXPECT_TRUE(unclosed(whole.substr(0, whole.find("IMG"))));
    EXPECT_TRUE(unclosed(whole.substr(0, whole.find("QvlFont"))));
    // Dropping the last 3 bytes removes "}\r\n", the brace that closes the second element; the
    // text block within it is already closed.
    EXPECT_TRUE(unclosed(whole.substr(0, whole.size() - 3)));
}

TEST(TooltipsCut, InfoCutInsideACharacterNamesIt)
{
    std::string const whole = "[Perso] Guide\r\n[Mesh] Guide.db\r\n[FinPerso]\r\n[Perso] Scarabee\r\n[Mesh] Scar\r\n[FinPerso]\r\n";
    EXPECT_TRUE(quelvara3_data::dialog::parse_info(bytes_of(whole)));
    // "Scar\r" does not match in "Scarabee\r", so the cut falls at the second [Mesh] value, after
    // the [Perso] line that supplies the name in the message.
    auto const cut = quelvara3_data::dialog::parse_info(bytes_of(whole.substr(0, whole.find("Scar\r"))));
    ASSERT_FALSE(cut);
    EXPECT_EQ(quelvara3_data::dialog::message(cut.error()), "info.txt: no [FinPerso] for Scarabee");
}

// ---- The program ----------------------------------------------------------------

// A program of a known name cut short is named with what it lacks; one whole
// of no known build keeps the unknown-build report.
TEST(Q3ProgramCut, ACutProgramIsNamedAsCut)
{
    using quelvara3_data::OpenErrorKind;
    auto const program = pe_programs::build({ .size = 4096 });
    struct Case {
        char const* what;
        std::size_t size;
        OpenErrorKind kind;
        std::string message;
    };
    // 1365 is a third of 4096, rounded down: the PE header can still be read but the sections are
    // incomplete. At 100 bytes even the header, at 128, is gone. The empty message marks the case
    // where only the beginning of the text is compared.
    Case const cases[] = {
        { "whole", 4096, OpenErrorKind::UnknownBuild, "" },
        { "a third", 1365, OpenErrorKind::Cut,
            "Quelvara3.exe: cut short (its sections need 4096 bytes, the file has 1365): check the game's copy, or install it again" },
        { "before its PE header", 100, OpenErrorKind::Cut,
            "Quelvara3.exe: cut short (its PE header at byte 128 lies past the file's 100 bytes): check the game's copy, or install it "
            "again" },
    };
    for (auto const& c : cases) {
        quelvara_testing::TempDir dir;
        quelvara_testing::write_file(dir / "Datas/scenar/defnames.con", "x");
        quelvara_testing::write_file(dir / "Quelvara3.exe", Bytes(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(c.size)));
        // Opening fails in all three cases, as the built program is no known build even when
        // whole; the error's kind tells the two reasons apart.
        auto const opened = quelvara3_data::Q3Files::open_dir(dir.path());
        ASSERT_FALSE(opened) << c.what;
        EXPECT_EQ(opened.error().kind, c.kind) << c.what;
        auto const text = quelvara3_data::message(opened.error());
        if (!c.message.empty()) {
            EXPECT_EQ(text, c.message) << c.what;
        } else {
            EXPECT_TRUE(text.starts_with("the game's executable is not a known build of Quelvara III (4096 bytes")) << text;
        }
    }
}

// ---- The generator's files --------------------------------------------------------

// Each sprite bank, chapter, menu page, tooltip text, info.txt and program
// that the generator writes, in every variant of both editions, reads whole:
// the checks above refuse no good file. The hostile variant's files damaged
// on purpose (two banks that lie about their count, one cut inside a face,
// one cut inside its last rows, a page and its tips left open) are the only
// ones refused.
void expect_all_whole(fs::path const& folder, bool edition2004, std::vector<std::string> const& damaged = {})
{
    // Counts the files checked, so that an empty folder, or names that no longer match the
    // branches below, cannot pass as success.
    std::size_t seen = 0;
    std::vector<std::string> refused;
    for (auto const& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file())
            continue;
        auto const path = item.path();
        std::string name = path.filename().string();
        // Lets .SPW and .spw match alike. where keeps the file's own spelling, which the damaged
        // list has to use. The parameter is unsigned char because std::tolower is undefined for
        // negative values other than EOF.
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // rfind gives npos for a name without a dot; taking the smaller of that and the size
        // yields an empty extension, where substr(npos) would throw.
        std::string const ext = name.substr(std::min(name.size(), name.rfind('.')));
        auto const bytes = quelvara_testing::read_file(path);
        auto const where = fs::relative(path, folder).string();
        bool whole = true;
        if (ext == ".spr" || ext == ".spw") {
            whole = spr::parse_whole(bytes, true).has_value();
        } else if (ext == ".con" && name.starts_with("chapi")) {
            whole = !quelvara3_data::chapter::cut_short(bytes);
        } else if (ext == ".qvl") {
            auto const layout = quelvara3_data::qvl::Layout::parse(bytes, 800, 600);
            whole = std::ranges::none_of(layout.errors, [](auto const& e) { return e.kind == quelvara3_data::qvl::LayoutError::Kind::Unclosed; });
        } else if (ext == ".txt" && name.starts_with("i_")) {
            whole = !quelvara3_data::qvl::read_tooltips(bytes).unclosed;
        } else if (name == "info.txt" && !edition2004) {
            // The 2004 edition's info.txt is not put through parse_info; it falls to the last
            // branch and is not counted.
            whole = quelvara3_data::dialog::parse_info(bytes).has_value();
        } else if (ext == ".exe") {
            whole = !quelvara_formats::pe::cut_short(bytes);
        } else {
            continue;
        }
        ++seen;
        if (!whole)
            refused.push_back(where);
    }
    EXPECT_GT(seen, 5u) << folder;
    // Directory order is unspecified, so the list is sorted before the comparison, and the damaged
    // list must be given already sorted, with its capitals as they are.
    std::ranges::sort(refused);
    EXPECT_EQ(refused, damaged);
}

TEST(Q3ProgramCut, EveryFileTheGeneratorWritesReadsWhole)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // Each string is one run of the generator; no file of these runs may be refused, so the
    // damaged list stays empty.
    for (char const* options : { "--variant walk", "--variant dialog", "--variant talk", "--variant menus", "--variant screens",
             "--variant places --place paleo", "--cfg 32bits" }) {
        SCOPED_TRACE(options);
        g3_world::Generated const g(options);
        expect_all_whole(g.folder, false);
    }
    g3_world::Generated const hostile("--variant hostile");
    // The list must match exactly: a damaged file that goes unnoticed fails here just as a good
    // file refused does.
    expect_all_whole(hostile.folder, false,
        { "Datas/loc/text/eng/i_princ.txt", "Datas/menu/desc/i_princ.qvl", "Datas/spw/spw512/hoggar/COUPA1007000.SPW",
            "Datas/spw/spw512/hoggar/GUIDA1001000.SPW", "Datas/spw/spw512/hoggar/MENTA1007000.SPW",
            "Datas/spw/spw512/hoggar/SCARA1002000.SPW" });
    g3_edition2004::Generated const g2004;
    expect_all_whole(g2004.folder, true);
}

} // namespace

} // namespace cut_files_test
