// Condition lines: grammar, connectors, value kinds and errors.
#include "fixture.h"

namespace quelvara2_engine::script::testing {
namespace {

struct CondCase {
    std::string_view line; // after "/con"
    bool holds;
};

class Conditions : public ::testing::TestWithParam<CondCase> { };

// Each case gets a new script state and host, so nothing one condition writes can reach the next.
// The table's results rest on the values set here: VUE is 5, MYVAR is 3, flag 7 is -1 and object 2
// is at frame 30.
TEST_P(Conditions, Evaluate)
{
    RecordingHost host;
    auto s = make_q2();
    s.set_var("VUE", 5);
    s.set_var("MYVAR", 3);
    s.set_var("CLICPERSO", 1);
    s.set_var("SUJET", 12);
    s.set_var("CLICOBJET", 2);
    s.set_var("CLICZONE", 2);
    s.flags[7] = -1;
    s.bag.push_back(BagEntry { 1, 0, 5 });
    host.frames[2] = 30;
    std::string text = "/con" + std::string(GetParam().line);
    load(s, host, { text });
    // Offset 4 is the length of "/con", so evaluation starts just behind the keyword.
    auto r = s.eval_condition(host, 4);
    EXPECT_EQ(r.ok, GetParam().holds) << GetParam().line;
    EXPECT_FALSE(s.error) << *s.error;
    if (r.ok) {
        // A condition that holds must leave pos on the line's return. Where a failed one stops is
        // not checked.
        EXPECT_EQ(s.chapter[r.pos], '\r');
    }
}

// With VUE 5 and MYVAR 3, "(VUE=5) & (MYVAR=4) | (MYVAR=3)" is true & false | true and holds. A
// group that follows another without a connector still counts: "(VUE=5)(MYVAR=4)" fails on its
// second. "(VUE+5)" neither fails its line nor raises an error.
INSTANTIATE_TEST_SUITE_P(Lines, Conditions,
    ::testing::Values(CondCase { "", true }, CondCase { " (VUE=5)", true }, CondCase { " (VUE=6)", false },
        CondCase { " (vue = 5)", true }, CondCase { " (VUE<6)", true }, CondCase { " (VUE>6)", false },
        CondCase { " (VUE!6)", true }, CondCase { " (VUE=6) | (VUE=5)", true }, CondCase { " (VUE=5) | (VUE=6)", true },
        CondCase { " (VUE=6) & (MYVAR=3) | (MYVAR=4)", false }, CondCase { " (VUE=5) & (MYVAR=3) | (MYVAR=4)", true },
        CondCase { " (VUE=5) & (MYVAR=4) | (MYVAR=3)", true }, CondCase { " (VUE=5) & (MYVAR=4) | (MYVAR=5)", false },
        CondCase { " (VUE=5)(MYVAR=4)", false }, CondCase { " (FLAG7=-1)", true }, CondCase { " (flag7=0)", false },
        CondCase { " (CLICPERSO=HERO)", true }, CondCase { " (SUJET=SUBJ_B)", true }, CondCase { " (SUJET=SUBJ_A)", false },
        CondCase { " (CLICOBJET=TORCH)", true }, CondCase { " (CLICZONE=WINDOW)", true },
        CondCase { " (NUMFRAMEOBJET=TORCH,30)", true }, CondCase { " (NUMFRAMEPERSO=HERO,-1)", true },
        CondCase { " (SACADOS=KEY)", true }, CondCase { " (SACADOS=not_TORCH)", true },
        CondCase { " (SACADOS=TORCH)", false }, CondCase { " (VUE+5) (VUE=5)", true }));

TEST(ConditionsErrors, UnknownNamesAndLongNames)
{
    RecordingHost host;
    auto q2 = make_q2();
    load(q2, host, { "/con (NOSUCH=1)" });
    EXPECT_FALSE(q2.eval_condition(host, 4).ok);
    EXPECT_TRUE(q2.error);

    // An unknown name on the value side fails the condition here without an error, unlike the
    // unknown variable above.
    auto q3 = make_q3();
    q3.set_var("CLICZONE", 1);
    load(q3, host, { "/con (CLICZONE=NOWHERE)" });
    EXPECT_FALSE(q3.eval_condition(host, 4).ok);
    EXPECT_FALSE(q3.error);

    auto longname = make_q2();
    load(longname, host, { "/con (" + std::string(70, 'A') + "=1)" });
    EXPECT_FALSE(longname.eval_condition(host, 4).ok);
    EXPECT_FALSE(longname.error);

    // A minus sign is an error after VUE, although the table above accepts FLAG7=-1.
    auto minus = make_q2();
    load(minus, host, { "/con (VUE=-5)" });
    EXPECT_FALSE(minus.eval_condition(host, 4).ok);
    EXPECT_TRUE(minus.error);
}

TEST(ConditionsErrors, OrShortCutReadsNothingMore)
{
    RecordingHost host;
    auto s = make_q2();
    s.set_var("VUE", 5);
    // The first group already holds, so the host must not be asked for TORCH's frame; the empty
    // log shows it.
    load(s, host, { "/con (VUE=5) | (NUMFRAMEOBJET=TORCH,1)" });
    EXPECT_TRUE(s.eval_condition(host, 4).ok);
    EXPECT_TRUE(host.log.empty());
}

TEST(ConditionsErrors, SacadosStoresParameter)
{
    RecordingHost host;
    auto s = make_q2();
    load(s, host, { "/con (SACADOS=not_TORCH)" });
    EXPECT_TRUE(s.eval_condition(host, 4).ok);
    // The condition leaves a value in the variable SACADOS, even when the name carries not_.
    EXPECT_EQ(var_of(s, "SACADOS"), 7);
}

TEST(ConditionsErrors, Game3RepositioningFlag)
{
    RecordingHost host;
    host.recalage = true;
    auto s = make_q3();
    load(s, host, { "/con (FLAGRECALAGE=1)" });
    EXPECT_TRUE(s.eval_condition(host, 4).ok);
    EXPECT_EQ(host.log, (std::vector<std::string> { "recalage_running()" }));
}

} // namespace
} // namespace quelvara2_engine::script::testing
