// The documents browser, the diary and the puzzle timer: filling places,
// showing documents, diary spreads, lenient timer numbers and the three save
// elements written, checked by xmllint and read back.
#include "quelvara4_engine/gui/documents.h"
#include "quelvara4_engine/saves/savexml.h"
#include "quelvara4_engine/saves/saves.h"
#include "../saves/xml_oracle.h"

#include <gtest/gtest.h>

#include <climits>

namespace gui_documents_test {

namespace {

using namespace quelvara4_engine::documents;
namespace xml = quelvara4_data::xml;
namespace savexml = quelvara4_engine::savexml;

// The span only views the caller's text and copies nothing, so the text must outlive it. Bytes
// above 0x7F, such as \xE9, pass through unchanged.
std::span<const std::uint8_t> bytes_of(std::string_view text) { return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }; }

// One count per page, each giving that page's number of slots: { 3, 2 } makes two pages with five
// slots in all.
Documents browser(std::vector<std::size_t> counts) { return Documents(counts); }

// The single top-level element of `text`.
xml::Element element_of(std::string_view text)
{
    auto parsed = xml::parse(bytes_of(text));
    EXPECT_TRUE(parsed) << text;
    // EXPECT_TRUE records a failure but lets the function run on, so this check keeps front() from
    // being reached on a failed parse or an empty list.
    if (!parsed || parsed->empty())
        return {};
    return parsed->front();
}

// print_bytes appends to `out` and leaves the last line unended, so the newline is added here and
// the expected strings below all end in \n.
std::string printed(savexml::XmlNode const& node)
{
    std::string out;
    node.print_bytes(0, out);
    return out + "\n";
}

TEST(Q4Documents, AddFillsPlacesInOrderUntilFull)
{
    // Five places for five names: a, b and c fill the first page before d and e go to the second.
    auto docs = browser({ 3, 2 });
    for (std::string_view name : { "a", "b", "c", "d", "e" })
        EXPECT_TRUE(docs.add(name)) << name;
    // This is a copy, so the comparison after the refused add shows that a failed add leaves the
    // places as they were.
    auto const before = docs.pages();
    EXPECT_FALSE(docs.add("f"));
    EXPECT_EQ(docs.pages(), before);
    // A page is a list of slots and a slot is itself a list of names; add puts one name in each
    // slot, though a loaded slot can hold more.
    EXPECT_EQ(docs.pages(), (std::vector<Page> { { { "a" }, { "b" }, { "c" } }, { { "d" }, { "e" } } }));
    // Having no pages and having pages without slots both mean there is no place to fill, so add
    // returns false.
    EXPECT_FALSE(browser({}).add("x"));
    EXPECT_FALSE(browser({ 0, 0 }).add("x"));
}

TEST(Q4Documents, TheSameNameMayBeAddedTwice)
{
    auto docs = browser({ 2 });
    EXPECT_TRUE(docs.add("letter"));
    EXPECT_TRUE(docs.add("letter"));
    EXPECT_EQ(docs.pages(), (std::vector<Page> { { { "letter" }, { "letter" } } }));
}

TEST(Q4Documents, ShowReplacesAndShowMissingClears)
{
    auto docs = browser({ 1 });
    EXPECT_FALSE(docs.shown());
    EXPECT_EQ(docs.last_name(), "");
    // "map" was never added: show does not need the name to be in one of the places, and it fills
    // none.
    docs.show("map", 2, "DocumentsBrowser/Documents/map_zoomed_2.png");
    ASSERT_TRUE(docs.shown());
    EXPECT_EQ(*docs.shown(), (Shown { std::nullopt, "map", "DocumentsBrowser/Documents/map_zoomed_2.png", 2, 0 }));
    EXPECT_EQ(docs.last_name(), "map");
    // Click state is changed by hand so that the next show has something to reset; the expected
    // value after it has no click time and zero clicks again.
    docs.shown()->clicked_at = 5.0;
    docs.shown()->clicks = 3;
    docs.show("note", -1, "p.jpg");
    EXPECT_EQ(*docs.shown(), (Shown { std::nullopt, "note", "p.jpg", -1, 0 }));
    EXPECT_EQ(docs.last_name(), "note");
    // show_missing hands back the name it was given, but does not keep it: both the shown document
    // and the last name end up cleared.
    EXPECT_EQ(docs.show_missing("ghost"), "ghost");
    EXPECT_FALSE(docs.shown());
    EXPECT_EQ(docs.last_name(), "");
    docs.show("map", 0, "x.png");
    // take_last_name returns the name and empties it in the same call, so a second reader gets "".
    EXPECT_EQ(docs.take_last_name(), "map");
    EXPECT_EQ(docs.last_name(), "");
}

TEST(Q4Documents, SaveElementListsPagesSlotsAndDocuments)
{
    auto docs = browser({ 2, 1 });
    docs.add("a&b");
    // A shown document is not part of the save element: the expected text below holds only the
    // places, with the ampersand escaped.
    docs.show("a&b", 1, "pic.png");
    EXPECT_EQ(printed(docs.to_xml()),
        "<DocumentsBrowser>\n"
        "    <Page>\n"
        "        <Slot>\n"
        "            <Document id=\"a&amp;b\" />\n"
        "        </Slot>\n"
        "        <Slot />\n"
        "    </Page>\n"
        "    <Page>\n"
        "        <Slot />\n"
        "    </Page>\n"
        "</DocumentsBrowser>\n");
    EXPECT_EQ(printed(browser({}).to_xml()), "<DocumentsBrowser />\n");
}

TEST(Q4Documents, LoadKeepsTheShapeAndEmptiesFirst)
{
    struct Case {
        const char* what;
        std::string_view text;
        std::vector<Page> expected;
    };
    // The browser's own shape of two slots and one slot decides the result, not the element's.
    // Places are counted by matching children only: in the Junk case the first Slot has no
    // Document and leaves slot 0 empty, so "d" lands in slot 1.
    Case const cases[] = {
        { "two documents in one slot",
            "<DocumentsBrowser><Page><Slot><Document id=\"a\"/><Document id=\"b\"/></Slot></Page></DocumentsBrowser>",
            { { { "a", "b" }, {} }, { {} } } },
        { "extra pages and slots are dropped",
            "<DocumentsBrowser><Page><Slot/><Slot/><Slot><Document id=\"lost\"/></Slot></Page>"
            "<Page><Slot><Document id=\"c\"/></Slot><Slot><Document id=\"lost\"/></Slot></Page>"
            "<Page><Slot><Document id=\"lost\"/></Slot></Page></DocumentsBrowser>",
            { { {}, {} }, { { "c" } } } },
        { "other children are not counted",
            "<DocumentsBrowser><Junk/><Page><Junk><Document id=\"no\"/></Junk><Slot><Other id=\"no\"/></Slot>"
            "<Slot><Document id=\"d\"/></Slot></Page></DocumentsBrowser>",
            { { {}, { "d" } }, { {} } } },
        { "a document without id is an empty name",
            "<DocumentsBrowser><Page><Slot><Document/></Slot></Page></DocumentsBrowser>",
            { { { "" }, {} }, { {} } } },
        { "an empty element empties everything", "<DocumentsBrowser/>", { { {}, {} }, { {} } } },
        { "a windows-1252 name", "<DocumentsBrowser><Page><Slot><Document id=\"caf\xE9\"/></Slot></Page></DocumentsBrowser>",
            { { { "caf\xE9" }, {} }, { {} } } },
    };
    for (auto const& c : cases) {
        auto docs = browser({ 2, 1 });
        // Three names fill every place, so each empty slot in the expected pages proves that the
        // load cleared the old name.
        docs.add("old1");
        docs.add("old2");
        docs.add("old3");
        docs.show("shown", 1, "p.png");
        docs.load_xml(element_of(c.text));
        EXPECT_EQ(docs.pages(), c.expected) << c.what;
        EXPECT_TRUE(docs.shown()) << c.what; // loading touches only the places
    }
}

TEST(Q4DocumentsDiary, SetPageFillsWholeSpreads)
{
    struct Case {
        std::vector<std::string> before;
        std::size_t index;
        const char* name;
        std::vector<std::string> after;
    };
    // A spread is two pages, left at even indexes and right at odd ones. The list grows until it
    // covers the index and has an even length, with gaps named by side: index 3 on two pages adds
    // "EmptyLeft" at 2 and the name at 3, while index 4 on an empty list gives six pages.
    Case const cases[] = {
        { {}, 0, "a", { "a", "EmptyRight" } },
        { { "a", "EmptyRight" }, 3, "b", { "a", "EmptyRight", "EmptyLeft", "b" } },
        { { "a", "EmptyRight" }, 1, "c", { "a", "c" } },
        { {}, 1, "r", { "EmptyLeft", "r" } },
        { {}, 4, "x", { "EmptyLeft", "EmptyRight", "EmptyLeft", "EmptyRight", "x", "EmptyRight" } },
        // An odd list from a save is padded to whole spreads too.
        { { "a", "b", "c" }, 0, "z", { "z", "b", "c", "EmptyRight" } },
        { { "a", "b", "c" }, 2, "z", { "a", "b", "z", "EmptyRight" } },
    };
    for (auto const& c : cases) {
        Diary diary(c.before);
        EXPECT_TRUE(diary.set_page(c.index, c.name));
        EXPECT_EQ(diary.pages(), c.after) << c.index << " " << c.name;
    }
}

TEST(Q4DocumentsDiary, AStrayHugeIndexIsRefused)
{
    Diary diary;
    diary.set_page(0, "a");
    // The shift is done in std::size_t because shifting a plain int by 40 would be undefined. The
    // refusal must come before any growth, or the list would be padded up to that index.
    EXPECT_FALSE(diary.set_page(std::size_t { 1 } << 40, "b"));
    EXPECT_FALSE(diary.set_page(kMaxDiaryPages, "b"));
    EXPECT_EQ(diary.pages(), (std::vector<std::string> { "a", "EmptyRight" }));
    // The limit is exclusive, so this is the highest index accepted, and it fills the diary to
    // exactly kMaxDiaryPages.
    EXPECT_TRUE(diary.set_page(kMaxDiaryPages - 1, "last"));
    EXPECT_EQ(diary.pages().size(), kMaxDiaryPages);
    EXPECT_EQ(diary.pages().back(), "last");
}

TEST(Q4DocumentsDiary, SaveElementAndLoad)
{
    Diary diary;
    diary.set_page(0, "intro");
    EXPECT_EQ(printed(diary.to_xml()),
        "<Diary>\n"
        "    <Page id=\"intro\" />\n"
        "    <Page id=\"EmptyRight\" />\n"
        "</Diary>\n");
    EXPECT_EQ(printed(Diary {}.to_xml()), "<Diary />\n");
    // Junk is skipped, a Page without id becomes an empty name, and the first of two id attributes
    // wins. Nothing is padded here, so three pages stay three.
    EXPECT_EQ(Diary::load_xml(element_of("<Diary><Page id=\"a\"/><Junk id=\"no\"/><Page/><Page id=\"c\" id=\"d\"/></Diary>")),
        (std::vector<std::string> { "a", "", "c" }));
    EXPECT_EQ(Diary::load_xml(element_of("<Diary/>")), std::vector<std::string> {});
}

TEST(Q4DocumentsTimer, LenientNumbers)
{
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> expected;
    };
    // Leading blanks are skipped, then one optional sign is read, then digits up to the first
    // other character; without a digit there is no value. Large numbers wrap to 32 bits rather
    // than clamp: 2147483648 is 2^31 and becomes INT32_MIN, and 4294967295 is 2^32 - 1 and becomes
    // -1.
    Case const cases[] = {
        { " -12x", -12 },
        { "x12", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
        { "+", std::nullopt },
        { " ", std::nullopt },
        { "+-1", std::nullopt },
        { "\t\n\f\r 7", 7 },
        { "\v7", std::nullopt }, // vertical tab is not skipped
        { "+42", 42 },
        { "007", 7 },
        { "1.5", 1 },
        { "2147483647", INT32_MAX },
        { "-2147483648", INT32_MIN },
        { "2147483648", INT32_MIN },
        { "4294967295", -1 },
        { "4294967296", 0 },
        { "99999999999999999999", 1661992959 }, // wraps: the value modulo 2^32
        { "- 1", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(lenient_int(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(Q4DocumentsTimer, LoadKeepsFieldsWithoutDigits)
{
    struct Case {
        const char* what;
        std::string_view text;
        PuzzleTimer expected;
    };
    // Neither value is zero, so a field that was kept can be told from one that was reset.
    PuzzleTimer const start { 5, 9 };
    // Each field is read on its own and keeps its old value when the child, its value or its
    // digits are missing. Only the first child of a name is looked at: with "x" followed by "8",
    // TimeLeft stays 9.
    Case const cases[] = {
        { "both read", "<PuzzleTimer><PuzzleEnCours value=\"3\"/><TimeLeft value=\"-40\"/></PuzzleTimer>", { 3, -40 } },
        { "lenient", "<PuzzleTimer><PuzzleEnCours value=\" -12x\"/><TimeLeft value=\"x1\"/></PuzzleTimer>", { -12, 9 } },
        { "missing children", "<PuzzleTimer/>", { 5, 9 } },
        { "missing value", "<PuzzleTimer><PuzzleEnCours/><TimeLeft v=\"1\"/></PuzzleTimer>", { 5, 9 } },
        { "the first child counts", "<PuzzleTimer><TimeLeft value=\"x\"/><TimeLeft value=\"8\"/></PuzzleTimer>", { 5, 9 } },
        { "junk", "<PuzzleTimer><PuzzleEnCours value=\"zero\"/><TimeLeft value=\"\"/></PuzzleTimer>", { 5, 9 } },
        { "order does not matter", "<PuzzleTimer><TimeLeft value=\"1\"/><PuzzleEnCours value=\"0\"/></PuzzleTimer>", { 0, 1 } },
    };
    for (auto const& c : cases) {
        PuzzleTimer timer = start;
        timer.load_xml(element_of(c.text));
        EXPECT_EQ(timer, c.expected) << c.what;
    }
}

TEST(Q4DocumentsTimer, SaveElement)
{
    EXPECT_EQ(printed(PuzzleTimer { 0, -7 }.to_xml()),
        "<PuzzleTimer>\n"
        "    <PuzzleEnCours value=\"0\" />\n"
        "    <TimeLeft value=\"-7\" />\n"
        "</PuzzleTimer>\n");
}

TEST(Q4DocumentsSave, ASaveWithoutModelsHoldsANewGamesDiaryAndTimer)
{
    // Default parts must equal the elements of default models, so a save written without setting
    // them still loads as an empty diary, a fresh timer and no document pages.
    savexml::SaveParts const parts;
    EXPECT_EQ(parts.diary, Diary {}.to_xml());
    EXPECT_EQ(parts.puzzle_timer, PuzzleTimer {}.to_xml());
    EXPECT_EQ(parts.documents, browser({}).to_xml());
}

TEST(Q4DocumentsSave, AWrittenSaveReadsBackEqualAndXmllintAcceptsIt)
{
    // Both browsers are built from the same counts, since loading keeps the receiver's shape and
    // would drop names that do not fit.
    std::vector<std::size_t> const counts { 3, 2 };
    Documents docs(counts);
    docs.add("letter");
    // Covers quotes, markup characters and a byte outside ASCII in one attribute. A hex escape
    // swallows any hex digits that follow it, so \xE9 must stay at the end of the string or before
    // another kind of character.
    docs.add("say \"<&'>\" caf\xE9");
    docs.add("map");
    Diary diary;
    diary.set_page(0, "intro");
    // Skipping to index 5 also puts filler names at 2, 3 and 4 through the round trip.
    diary.set_page(5, "tower\xE9");
    // The two ends of the 32-bit range must print and read back without wrapping.
    PuzzleTimer const timer { INT32_MIN, INT32_MAX };

    savexml::SaveParts parts;
    parts.documents = docs.to_xml();
    parts.diary = diary.to_xml();
    parts.puzzle_timer = timer.to_xml();
    auto const text = savexml::save_text(parts, {});
    EXPECT_XMLLINT_ACCEPTS(text);

    // xmllint was given the text before to_disk; the parser reads what to_disk returns.
    auto const disk = quelvara4_engine::saves::to_disk(text);
    auto elements = xml::parse(bytes_of(disk));
    // ASSERT stops the test here, because the loop below dereferences the result.
    ASSERT_TRUE(elements);
    Documents docs_back(counts);
    // This name must be gone after loading, or the pages would differ.
    docs_back.add("stale");
    Diary diary_back;
    PuzzleTimer timer_back;
    int seen = 0;
    for (auto const& e : *elements) {
        if (e.name == "DocumentsBrowser") {
            docs_back.load_xml(e);
            ++seen;
        } else if (e.name == "Diary") {
            // Diary::load_xml is static and only returns the names; replace is what puts them into
            // the diary.
            diary_back.replace(Diary::load_xml(e));
            ++seen;
        } else if (e.name == "PuzzleTimer") {
            timer_back.load_xml(e);
            ++seen;
        }
    }
    // Also catches an element written twice, which the comparisons below could not notice.
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(docs_back.pages(), docs.pages());
    EXPECT_EQ(diary_back, diary);
    EXPECT_EQ(timer_back, timer);
    EXPECT_EQ(docs_back.to_xml(), docs.to_xml());
}

} // namespace

} // namespace gui_documents_test
