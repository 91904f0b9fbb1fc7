// Tests of the script variables, the names file, subjects and conditions.
#include "quelvara_engine/game1/con_eval.h"
#include "quelvara_engine/game1/con_vars.h"

#include <gtest/gtest.h>

#include <map>

namespace con_vars_test {

using namespace quelvara_engine::con_script;

namespace {

ConVariableNames names_of(std::string_view text) { return ConVariableNames::load(text); }

struct Eval {
    ConVariableNames names = names_of("time1\r\ntime2\r\nvue\r\nobjetenmain\r\nc\r\nclicperso\r\nx\r\na\r\nb\r\n"
                                      "abcdefghijkl\r\n");
    std::map<std::string, std::int32_t> values;
    std::vector<std::int32_t> inventory;

    bool operator()(std::string_view condition, NameBuffer* buffer = nullptr) const
    {
        auto lookup = [&](std::string_view n) {
            auto it = values.find(std::string(n));
            return it == values.end() ? 0 : it->second;
        };
        return evaluate(names, lookup, inventory, condition, 0, buffer);
    }
};

} // namespace

TEST(Vars, GetSetAbortReset)
{
    Vars v;
    EXPECT_EQ(v.get("nothing"), 0);
    EXPECT_FALSE(v.take_abort());
    v.set("abortdepart", 0);
    EXPECT_FALSE(v.take_abort());
    EXPECT_EQ(v.size(), 1u);
    v.set("abortdepart", 3);
    v.set("departvue", 7);
    v.set("arriveevue", 9);
    EXPECT_TRUE(v.take_abort());
    EXPECT_EQ(v.get("departvue"), 0);
    EXPECT_EQ(v.get("arriveevue"), 0);
    v.place_looked_up(12);
    EXPECT_EQ(v.get("departvue"), 12);
    v.set("chapter", 4);
    v.set("newsound", 2);
    v.set("objetenmain", 257);
    v.chapter_reset();
    EXPECT_EQ(v.get("chapter"), 4);
    EXPECT_EQ(v.get("newsound"), 2);
    EXPECT_FALSE(v.contains("objetenmain"));
    EXPECT_TRUE(is_persistent("NbStatues"));
    EXPECT_FALSE(is_persistent("time1"));
}

TEST(VariableNames, LoadAndLookup)
{
    auto n = names_of("Time1\r\ntime2\n\nVUE");
    EXPECT_EQ(n.names, (std::vector<std::string> { "time1", "time2", "", "vue" }));
    EXPECT_EQ(n.resolve("time", kConditionNameLength), "time1");
    EXPECT_EQ(n.resolve("TIME2", kConditionNameLength), "time2");
    EXPECT_EQ(n.resolve("vue", kSetNameLength), "vue");
    EXPECT_FALSE(n.resolve("other", kSetNameLength));
    EXPECT_EQ(names_of("a\n").names.size(), 1u);
    EXPECT_TRUE(names_of("").names.empty());
    EXPECT_FALSE(names_of("").lookup("a", 12));
}

TEST(Conditions, Table)
{
    Eval ev;
    ev.values = { { "time1", 5 }, { "time2", 4 }, { "vue", -1 }, { "objetenmain", 0 }, { "x", 1 }, { "a", 1 }, { "c", 3 } };
    ev.inventory = { 3, 12, 40 };
    struct Case {
        char const* text;
        bool holds;
        bool line_end = true; // the condition line ends in CR LF, as in a script
    };
    Case const cases[] = {
        { "(time=5)", true },
        { "(TIME2>3)", true },
        { "(vue>100)", true },             // -1 compares as the largest unsigned value
        { "(vue=-1)", false },             // the sign is passed over: compares with 1
        { "(objetenmain=0)|(clicperso=5)&(x=1)", true },
        { "(objetenmain=1)|(clicperso=5)&(x=1)", false },
        { "(a=1)|(b=2)&(c=3)", true },
        { "(a=2)|(b=0)&(c=3)", true },
        { "(a=2)|(b=2)&(c=3)", false },
        { "(a=1)&(c=4)", false },
        { "(a=1)&(c!4)", true },
        { "(c<4)&(c>2)", true },
        { "(INVENT12=1)", true },
        { "(INVENT13=0)", true },
        { "(INVENT12=0)", false },
        { "(INVENT13=1)", false },
        { "(INVENT12=2)", false },
        { "(INVENT13=2)", false },
        { "no term at all", false, false }, // runs to the end without a line end
        { "no term\r\n", true },
        { "", false, false },
        { "(abcdefghijkl=0)", true },      // a 12-byte name
        { "(abcdefghijklm=0)", false },    // 13 bytes
        { "(unknown=1)", false },
        { "(a=)", false },                 // no digit
        { "(a#1)", true },                 // ignored term
        { "(a=1)\r\n(a=2)", true },
        { "(a", false, false },
        { "(a=1)", false, false },      // no line end: the next term is never found
    };
    for (auto const& c : cases)
        EXPECT_EQ(ev(std::string(c.text) + (c.line_end ? "\r\n" : "")), c.holds) << c.text;
}

TEST(Conditions, PersistentBufferKeepsLongerNames)
{
    Eval ev;
    ev.names = names_of("invent\r\n");
    ev.inventory = { 7 };
    NameBuffer buffer {};
    // "INVENT7" leaves its '7' behind the shorter "INVENT" of the next call.
    EXPECT_TRUE(ev("(INVENT7=1)\r\n", &buffer));
    EXPECT_TRUE(ev("(INVENT=1)\r\n", &buffer));
    // A fresh buffer reads the plain variable "invent" (0 here).
    EXPECT_FALSE(ev("(INVENT=1)\r\n"));
}

TEST(Subjects, EnableDisable)
{
    ConSubjects t;
    std::string on = "enablesuj=513,4,12,4,200)";
    t.enable(on, 10);
    EXPECT_EQ(t.of(513), (std::vector<std::uint8_t> { 4, 12, 200 }));
    std::string off = "disablesuj=769,12)"; // 769 modulo 256 is 1: character 513
    t.disable(off, 11);
    EXPECT_EQ(t.of(513), (std::vector<std::uint8_t> { 4, 200 }));
    std::string outside = "enablesuj=300,4)";
    t.enable(outside, 10);
    for (auto const& l : t.lists)
        EXPECT_LE(l.size(), 2u);
    std::string open = "enablesuj=520,1,2";
    t.enable(open, 10); // ends at the text's end with a warning
    EXPECT_EQ(t.of(520), (std::vector<std::uint8_t> { 1, 2 }));
    EXPECT_TRUE(apply_con_subject_set(t, "disablesuj", off, 11));
    EXPECT_FALSE(apply_con_subject_set(t, "chapter", off, 11));
}

TEST(Conditions, HostileTextsEndWithoutCrash)
{
    Eval ev;
    ev.inventory = { 1, 2, 3 };
    std::vector<std::string> texts = { "(", "((((((", "(INVENT", "(INVENT1", "(INVENT1=", "(a=1)|", "(a=1)|(", "|&|&(",
        "(abcdefghijklmnopqrstuvwxyz=1)", std::string(5000, '('), std::string(5000, '|') };
    std::uint32_t x = 99;
    for (int n = 0; n < 300; ++n) {
        std::string t;
        for (int i = 0; i < 40; ++i) {
            x = x * 1103515245u + 12345u;
            std::string_view alphabet = "()=<>!#,|&\r\n0123456789abcINVENT -";
            t += alphabet[(x >> 16) % alphabet.size()];
        }
        texts.push_back(t);
    }
    NameBuffer buffer {};
    for (auto const& t : texts) {
        for (std::size_t start : { std::size_t(0), t.size() / 2, t.size() + 3 }) {
            auto tail = std::string_view(t).substr(std::min(start, t.size()));
            // The same text gives the same answer: nothing is read past the
            // text that could change it.
            EXPECT_EQ(ev(tail), ev(tail)) << t;
            auto minus_one = [](std::string_view) { return -1; };
            bool with_buffer = evaluate(ev.names, minus_one, ev.inventory, t, start, &buffer);
            EXPECT_EQ(with_buffer, evaluate(ev.names, minus_one, ev.inventory, t, start, &buffer)) << t;
            // A start past the end has no term to hold.
            if (start > t.size()) {
                EXPECT_FALSE(with_buffer) << t;
            }
        }
    }
}

TEST(Subjects, HostileListsEndWithoutCrash)
{
    ConSubjects t;
    for (std::string s : std::vector<std::string> { "", "5", "512", "512,", "512,999999999999,", "770,-3,-", "512" + std::string(100, ',') }) {
        for (std::size_t p = 0; p <= s.size() + 2; ++p) {
            t.enable(s, p);
            for (auto const& l : t.lists)
                EXPECT_LE(l.size(), 256u) << s << " at " << p;
            // Disabling the same list takes away exactly what enabling added.
            t.disable(s, p);
            for (std::size_t c = 0; c < t.lists.size(); ++c)
                EXPECT_TRUE(t.lists[c].empty()) << s << " at " << p << ": character " << c;
        }
    }
    // A list that is cut short still enables what it names before the cut.
    t.enable("512,7,8", 0);
    EXPECT_EQ(t.of(512), (std::vector<std::uint8_t> { 7, 8 }));
}

} // namespace con_vars_test
