// Tests of the CON script parser.
#include "quelvara_engine/game1/con_script.h"

#include <gtest/gtest.h>

#include <chrono>

namespace con_script_test {

using namespace quelvara_engine::con_script;

namespace {

// Joins lines with the scripts' CR LF line ends.
std::string crlf(std::initializer_list<std::string_view> lines)
{
    std::string s;
    for (auto l : lines) {
        s += l;
        s += "\r\n";
    }
    return s;
}

// Only the ConSet items count; spoken lines are passed over, and the texts keep the order of the
// section's items.
std::vector<std::string> set_texts(ConSection const& s)
{
    std::vector<std::string> out;
    for (auto const& i : s.items)
        if (auto const* set = std::get_if<ConSet>(&i))
            out.push_back(set->text);
    return out;
}

// Takes the first section whose number and is_con both match, so with the default argument a /Con
// section of that number is not found. The pointer points into s.sections: the script must outlive
// it.
ConSection const* find_section(ConScript const& s, std::int32_t number, bool con = false)
{
    for (auto const& sec : s.sections)
        if (sec.number == number && sec.is_con == con)
            return &sec;
    return nullptr;
}

} // namespace

TEST(ConNumbers, Table)
{
    struct Case {
        std::string_view text;
        std::int32_t value;
    };
    // Leading blanks and one sign are read, then digits up to the first other byte. A blank after
    // the sign ends the number, so "- 3" is 0. Overflow wraps at 32 bits: 4294967297 is 2^32 + 1
    // and gives 1.
    Case const cases[] = { { " \t-12x", -12 }, { "+7", 7 }, { "abc", 0 }, { "", 0 }, { "4294967297", 1 }, { "- 3", 0 } };
    for (auto c : cases)
        EXPECT_EQ(atoi_bytes(c.text), c.value) << c.text;
    // The number is padded to three digits but not cut to three: 1 becomes 001, 1234 stays whole.
    EXPECT_EQ(chapter_file_name('I', 1), "SCENAR\\CHAPI001.CON");
    EXPECT_EQ(chapter_file_name('J', 1234), "SCENAR\\CHAPJ1234.CON");
}

TEST(ConInit, ListAndGo)
{
    // The blank line after the comment matters, since a comment also takes the byte after its line
    // end. "/Go 12" jumps over /5 and no=1 to the /12 marker, and the list goes on with the Set on
    // that marker's line.
    auto text = crlf({ "# comment /INIT", "", "/INIT", "/Set(a=1)", "/Set(b=2)  ", "/Go 12", "/5", "/Set(no=1)", "/12 /Set(c=3)",
        "/Set(d=4)", "" });
    auto s = ConScript::parse(text);
    std::vector<std::string> init;
    for (auto const& [t, pos] : s.init)
        init.push_back(t);
    EXPECT_EQ(init, (std::vector<std::string> { "a=1", "b=2", "c=3", "d=4" }));
    // The position stored with each text is that of its command's slash, not of the text in the
    // parentheses.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(s.init[0].second), 4), "/Set");

    auto ends = ConScript::parse(crlf({ "/INIT", "/Set(a=1)", "/Go 12", "/12", "/Set(x=1)" }));
    EXPECT_EQ(ends.init.size(), 1u); // the marker's own line holds no Set
}

TEST(ConInit, CommentHidesTheNextLinesFirstByte)
{
    // The slash of /INIT goes with the comment, so no start of the list is found and a=1 is not
    // collected.
    EXPECT_TRUE(ConScript::parse(crlf({ "# note", "/INIT", "/Set(a=1)" })).init.empty());
}

TEST(ConInit, GoCycleEnds)
{
    // The second /Go 12 leads back to the marker that was already visited. Parsing must stop
    // there, with a=1 taken once.
    auto s = ConScript::parse(crlf({ "/INIT", "/Go 12", "/12 /Set(a=1)", "/Go 12" }));
    EXPECT_EQ(s.init.size(), 1u);
}

TEST(ConSets, CommandForms)
{
    struct Case {
        std::string_view line;
        std::vector<std::string> sets;
    };
    // The S may be small, but "/SET" is no command. A missing parenthesis ends the text at the
    // line end or the text's end, and an empty text still makes an item.
    Case const cases[] = {
        { "/Set(chapter=2)  \r\n", { "chapter=2" } },
        { "/set(x=1)\r\n", { "x=1" } },
        { "/SET(x=1)\r\n", {} },
        { "/Set(\r\n", { "" } },
        { "/Set()\r\n", { "" } },
        { "/Set(open", { "open" } },
    };
    for (auto const& c : cases) {
        // scan_command adds to the section it is given, so each case needs a fresh one.
        ConSection s;
        scan_command(c.line, 0, s);
        EXPECT_EQ(set_texts(s).size(), c.sets.size()) << c.line;
        if (set_texts(s).size() == c.sets.size()) {
            EXPECT_EQ(set_texts(s), c.sets) << c.line;
        }
    }
}

TEST(ConSections, EntriesAndPlain)
{
    auto s = ConScript::parse(crlf({ "/5", "/Con*", "[Agat,12,34] Hello ", "/Go 9", "/6", "/Con 3 (x=1)", "/Set(a=1)",
        "/7", "/Con 0", "[Agat,12] Hi", "/8", "[Agat] Hi", "/Set(b=2)", "/9", "/Sel (vue=3)", "/Set(c=3)", "/10",
        "/tim1 (t=1)", "/Set(d=4)" }));
    auto const* five = find_section(s, 5, true);
    ASSERT_TRUE(five);
    EXPECT_TRUE(five->star);
    // Without a number the count is 1, and "/Con 0" in section 7 gives 1 as well.
    EXPECT_EQ(five->count, 1);
    EXPECT_EQ(five->go, 9);
    EXPECT_EQ(find_section(s, 5, false), nullptr); // no plain section 5
    ASSERT_EQ(five->items.size(), 1u);
    auto const& line = std::get<ConLine>(five->items[0]);
    EXPECT_EQ(line.speaker, "Agat");
    EXPECT_EQ(line.rest, "12,34");
    EXPECT_EQ(line.line_text, "Hello");
    // The blank cut from line_text is kept here, while raw holds the whole line.
    EXPECT_EQ(line.trailing, " ");
    EXPECT_EQ(line.raw, "[Agat,12,34] Hello ");
    EXPECT_EQ(line.numbers, (std::pair<std::int32_t, std::int32_t>(12, 34)));

    EXPECT_EQ(find_section(s, 6, true)->count, 3);
    EXPECT_EQ(set_texts(*find_section(s, 6, true)), (std::vector<std::string> { "a=1" }));
    auto const* seven = find_section(s, 7, true);
    EXPECT_EQ(seven->count, 1);
    // A single number after the speaker fills both halves of the pair; with none, as in section 8,
    // the pair is absent.
    EXPECT_EQ(std::get<ConLine>(seven->items[0]).numbers, (std::pair<std::int32_t, std::int32_t>(12, 12)));

    auto const* eight = find_section(s, 8);
    ASSERT_TRUE(eight);
    EXPECT_FALSE(eight->is_entry);
    EXPECT_FALSE(std::get<ConLine>(eight->items[0]).numbers);
    EXPECT_EQ(set_texts(*eight), (std::vector<std::string> { "b=2" }));

    // These two are sought by their own flags, because find_section tells sections apart by is_con
    // alone.
    ConSection const* nine = nullptr;
    ConSection const* ten = nullptr;
    for (auto const& sec : s.sections) {
        if (sec.number == 9 && sec.is_entry)
            nine = &sec;
        if (sec.number == 10 && sec.is_timer)
            ten = &sec;
    }
    ASSERT_TRUE(nine && ten);
    EXPECT_EQ(s.text.substr(*nine->entry_pos, 4), "/Sel");
    EXPECT_EQ(set_texts(*nine), (std::vector<std::string> { "c=3" }));
    EXPECT_EQ(ten->timer, 1u);
    // For a timer the entry position lies behind the command and its digit, while for /Sel it is
    // the command's slash.
    EXPECT_EQ(s.text.substr(*ten->entry_pos, 6), " (t=1)");
}

TEST(ConSections, CommentHidesTheNextMarker)
{
    // The comment takes the slash of "/12", so no new section begins and b=2 falls to section 11.
    auto s = ConScript::parse(crlf({ "/11", "/Set(a=1)", "# note", "/12", "/Set(b=2)" }));
    auto const* eleven = find_section(s, 11);
    ASSERT_TRUE(eleven);
    EXPECT_EQ(set_texts(*eleven), (std::vector<std::string> { "a=1", "b=2" }));
}

TEST(ConSections, SubjectsTable)
{
    struct Case {
        std::string_view line;
        std::vector<std::int32_t> subjects;
    };
    // The forms do not mix: with a blank after /Suj, "512,3" gives 512 and 0, while without it the
    // commas separate all three numbers.
    Case const cases[] = {
        { "/Suj 512 3 4", { 512, 3, 4 } },
        { "/Suj512,3,4", { 512, 3, 4 } },
        { "/Suj 512,3", { 512, 0 } },
        { "/suj 7", { 7 } },
    };
    for (auto const& c : cases) {
        auto s = ConScript::parse(crlf({ "/3", "/Con", c.line, "[A] x" }));
        auto const* sec = find_section(s, 3, true);
        ASSERT_TRUE(sec) << c.line;
        EXPECT_EQ(sec->subjects, c.subjects) << c.line;
    }
    // A subject list that runs to the text's end without a line end.
    auto s = ConScript::parse("/3\r\n/Con\r\n/Suj 1 2 3");
    EXPECT_EQ(find_section(s, 3, true)->subjects, (std::vector<std::int32_t> { 1, 2, 3 }));
}

TEST(ConSections, GotoAndClickEntry)
{
    auto s = ConScript::parse(crlf({ "/20", "/Con 2 (x=1)", "/Set(a=1)", "/21", "/Con", "/Suj 1", "/22", "/Con*",
        "/Set(b=1)", "/30", "/Set(c=1)" }));
    auto sec = s.goto_section(30);
    ASSERT_TRUE(sec);
    EXPECT_EQ(set_texts(*sec), (std::vector<std::string> { "c=1" }));
    EXPECT_FALSE(s.goto_section(31));

    // Indexed by section number, so it must reach past the highest entry, 22 here.
    std::vector<std::uint8_t> counters(64, 0);
    // The callback gets an entry's position in the text and decides for section 22 too, whose
    // "/Con*" carries no parentheses.
    auto yes = [](std::uint32_t) { return true; };
    auto no = [](std::uint32_t) { return false; };
    auto first = s.find_con_click_entry(counters, yes);
    ASSERT_TRUE(first);
    EXPECT_EQ(s.sections[*first].number, 20);
    counters[20] = 2; // played to its limit
    // Section 21 is passed over although its counter is 0; it is the one with a subject list.
    EXPECT_EQ(s.sections[*s.find_con_click_entry(counters, yes)].number, 22);
    counters[22] = 200; // no limit with '*'
    EXPECT_EQ(s.sections[*s.find_con_click_entry(counters, yes)].number, 22);
    EXPECT_FALSE(s.find_con_click_entry(counters, no)); // every entry has a condition
    counters.assign(64, 0);
    auto not_twenty = [&](std::uint32_t pos) { return pos != *s.sections[0].entry_pos; };
    EXPECT_EQ(s.sections[*s.find_con_click_entry(counters, not_twenty)].number, 22);
}

TEST(ConHostile, BytesNeverCrashOrHang)
{
    std::vector<std::string> texts = {
        "", "/", "/INIT", "/INIT\r\n/Go", "[", "[]", "#", "#\r", "/Con", "/Con*", "/Sel", "/tim1", "/Suj", "/1\r\n/Con\r\n/Suj",
        "/1\r\n/Con\r\n/Suj 9999999999", "/Set(", std::string(300, '/'), std::string(300, '#'), std::string(300, '['),
    };
    std::string noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        std::string_view alphabet = "/[]#,()\r\n0123456789SetGoConSelSujtim ";
        // The high bits are used because the low bits of such a generator repeat after short
        // periods. The fixed seed makes the noise the same in every run.
        noise += alphabet[(x >> 16) % alphabet.size()];
    }
    texts.push_back(noise);
    for (auto const& t : texts) {
        auto s = ConScript::parse(t);
        // A start may lie up to two bytes past the end, so compare it with the text's size before
        // cutting there: substr throws beyond the end.
        for (auto const& sec : s.sections)
            EXPECT_LE(sec.start, t.size() + 2);
    }
}

} // namespace con_script_test
