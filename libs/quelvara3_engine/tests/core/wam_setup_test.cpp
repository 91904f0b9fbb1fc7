// The arrival set-up table of game 3's places: the lists for chosen
// variables, the three kinds of test, short variable tables and names that
// are not places.
#include "quelvara3_engine/core/wam_setup.h"

#include "quelvara_base/text.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace core_wam_setup_test {

namespace {

using quelvara3_engine::core::wam_setup::commands;
using quelvara3_engine::core::wam_setup::is_place;
using Texts = std::vector<std::string>;

// A variable table of 2048 zeros with the given (index, value) pairs.
std::vector<std::int32_t> vars(std::initializer_list<std::pair<std::size_t, std::int32_t>> set = {})
{
    // Parentheses matter here: braces would build a table of just the two values 2048 and 0. The
    // indices set below are not bounds-checked, so each must stay under 2048.
    std::vector<std::int32_t> v(2048, 0);
    for (auto [i, value] : set)
        v[i] = value;
    return v;
}

// The match is exact, capitals included. The lists hold both "(ShowObjet=" and "(showobjet="
// spellings, so a test must spell a command as its place gives it.
bool has(Texts const& list, std::string_view text) { return std::ranges::find(list, text) != list.end(); }

// A text that is absent gives the list's size, not an error, so an order check with it on the
// right side passes without it.
std::size_t index_of(Texts const& list, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::find(list, text) - list.begin());
}

TEST(WamSetup, MarketWithEveryVariableZero)
{
    // The vectors are compared element by element, so this fixes the order of the eight commands
    // as well as their presence.
    Texts const expected { "(ShowPerso=MMA_CHAT)", "(ShowObjet=MMA_COUVERCLE)", "(HideObjet=MMA_COUVERCLEOUVERT)", "(ShowObjet=MMA_PIERRE)",
        "(ShowObjet=MMA_ECHELLE)", "(HideObjet=MMA_ECHELLEBALCON)", "(ShowObjet=MMA_VASE)", "(HideObjet=MMA_VASEBRISE)" };
    EXPECT_EQ(commands("mmarchd.wam", vars()), expected);
    // Capitals give the same list; a trailing blank is another name.
    EXPECT_EQ(commands("MMARCHD.WAM", vars()), expected);
    EXPECT_TRUE(is_place("MMarchd.wam"));
    EXPECT_FALSE(is_place("mmarchd.wam "));
}

TEST(WamSetup, DeadLandsWithEveryVariableZero)
{
    auto const list = commands("ldmorts.wam", vars());
    ASSERT_EQ(list.size(), 23u);
    EXPECT_EQ(list.front(), "(showobjet=LDM_PLUMES)");
    EXPECT_EQ(list.back(), "(showperso=CHF_PSYCHOP)");
    // The same object is both shown and hidden in this list, so the order of the two commands is
    // part of the result. A missing hide would give index 23 and still pass; the count of 1 below
    // rules that out.
    EXPECT_LT(index_of(list, "(showobjet=LDM_PLUMES)"), index_of(list, "(hideobjet=LDM_PLUMES)"));
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(has(list, fmt::format("(hideobjet=COF_PLUME{})", k))) << k;
    EXPECT_EQ(std::ranges::count(list, std::string("(hideobjet=LDM_PLUMES)")), 1);
}

TEST(WamSetup, EmptyTableFailsEveryTestButZero)
{
    std::vector<std::int32_t> const none;
    auto const hoggar = commands("hoggar.wam", none);
    EXPECT_EQ(hoggar.size(), 30u);
    // A table with no entries must act like 2048 zeros: tests for a set variable fail and tests
    // for zero pass.
    EXPECT_EQ(hoggar, commands("hoggar.wam", vars()));
    EXPECT_TRUE(has(hoggar, "(hideobjet=HOG_DISQUE_TOUPIE)"));
    EXPECT_TRUE(has(hoggar, "(HideObjet=CMP_HOGGAR)"));
    EXPECT_EQ(commands("mmarchd.wam", none).size(), 8u);
    EXPECT_EQ(commands("ldmorts.wam", none).size(), 23u);
    // A table that stops before the variable tested reads it as 0.
    std::vector<std::int32_t> const short_table(100, 1);
    // The 100 ones fill indices 0 to 99. Variable 119, which decides between showing and hiding
    // MMA_CHAT, lies past them and so still reads as 0.
    EXPECT_EQ(commands("mmarchd.wam", short_table), commands("mmarchd.wam", none));
}

TEST(WamSetup, ChosenVariables)
{
    // Each case checks both sides of a choice: the command that must be given and the one it must
    // replace.
    struct Case {
        char const* place;
        std::vector<std::int32_t> vars;
        char const* present;
        char const* absent;
    };
    // Some rows form pairs that differ in one variable, to reach both sides of a nested test. With
    // 600 alone paleo.wam shows PAL_LOUP_NOIR, and adding 114 hides it; with 87 alone ldmorts.wam
    // shows LDM_POISSON2, and adding 560 hides it.
    Case const cases[] = {
        // 45 = 2 fails "equals 1"; 119 = 2 passes "is not 0".
        { "cfuner.wam", vars({ { 45, 2 } }), "(showobjet=CHF_COUVERCLE01)", "(hideobjet=CHF_COUVERCLE01)" },
        { "cfuner.wam", vars({ { 45, 1 } }), "(showperso=CHF_PSYCHOP)", "(hideperso=CHF_PSYCHOP)" },
        { "mmarchd.wam", vars({ { 119, 2 } }), "(HidePerso=MMA_CHAT)", "(ShowPerso=MMA_CHAT)" },
        // Two markers asked: the first in order (400, BAGDAD) wins.
        { "hoggar.wam", vars({ { 400, 1 }, { 404, 1 } }), "(ShowObjet=CMP_BAGDAD)", "(ShowObjet=CMP_HOGGAR)" },
        { "hoggar.wam", vars({ { 400, 1 }, { 404, 1 } }), "(HideObjet=CMP_HOGGAR)", "(HideObjet=CMP_BAGDAD)" },
        { "paleo.wam", vars({ { 600, 1 }, { 114, 1 } }), "(HidePerso=PAL_LOUP_NOIR)", "(ShowPerso=PAL_LOUP_NOIR)" },
        { "paleo.wam", vars({ { 600, 1 } }), "(ShowPerso=PAL_LOUP_NOIR)", "(HidePerso=PAL_LOUP_NOIR)" },
        { "paleo.wam", vars({ { 615, 1 } }), "(SacADos=PAL_LANCE)", "(ShowObjet=PAL_LANCE)" },
        { "ldmorts.wam", vars({ { 560, 1 }, { 87, 1 } }), "(hideobjet=LDM_POISSON2)", "(showobjet=LDM_POISSON2)" },
        { "ldmorts.wam", vars({ { 87, 1 } }), "(showobjet=LDM_POISSON2)", "(hideobjet=LDM_POISSON2)" },
        { "ldmorts.wam", vars({ { 85, 1 }, { 537, 1 } }), "(showobjet=LDM_PLUME2,1)", "(showobjet=COF_PLUME2)" },
        { "pmagi.wam", vars({ { 812, 1 }, { 158, 1 } }), "(ShowObjet=PMA_CRANE)", "(ShowObjet=PMA_LAMPE)" },
        { "pmagi.wam", vars({ { 846, 1 }, { 902, 1 } }), "(HideObjet=PMA_INDICE1)", "(ShowObjet=PMA_INDICE1)" },
        { "jardin.wam", vars({ { 129, 1 } }), "(PlayAnimp=BAG_SOLDAT_BOIS,2)", "(HidePerso=BAG_SOLDAT_BOIS)" },
        { "jardin.wam", vars({ { 134, 1 }, { 806, 1 } }), "(ShowPerso=BAG_HOURISROUGE_DEDANS)", "(ShowPerso=BAG_HOURISROUGE_DEHORS)" },
    };
    for (auto const& c : cases) {
        auto const list = commands(c.place, c.vars);
        EXPECT_TRUE(has(list, c.present)) << c.place << " " << c.present;
        EXPECT_FALSE(has(list, c.absent)) << c.place << " " << c.absent;
    }
}

TEST(WamSetup, SizesOfEveryRow)
{
    struct Row {
        char const* place;
        std::size_t distinct;
        std::size_t fewest;
    };
    // Every text a row can give, over single variables set to 1 and the
    // pairs and triples that nested tests need; the fewest texts a call gives, with every variable 0.
    Row const rows[] = { { "paleo.wam", 39, 19 }, { "pmagi.wam", 22, 12 }, { "cfuner.wam", 8, 4 }, { "hoggar.wam", 60, 30 },
        { "jardin.wam", 43, 20 }, { "ldmorts.wam", 54, 23 }, { "mmarchd.wam", 16, 8 } };
    std::vector<std::vector<std::int32_t>> tables { vars() };
    // One table per index from 0 to 999. A command that hangs on a variable from 1000 up would not
    // be reached and would need a table of its own.
    for (std::size_t i = 0; i < 1000; ++i)
        tables.push_back(vars({ { i, 1 } }));
    // Only the first pair spells out its type; the list's element type is deduced from it and the
    // bare braces after it convert to that type.
    for (auto [a, b] : { std::pair<std::size_t, std::size_t> { 812, 158 }, { 812, 156 }, { 128, 805 }, { 134, 806 }, { 139, 807 } })
        tables.push_back(vars({ { a, 1 }, { b, 1 } }));
    tables.push_back(vars({ { 812, 1 }, { 158, 1 }, { 156, 1 } }));
    tables.push_back(vars({ { 128, 1 }, { 805, 1 }, { 808, 1 } }));
    tables.push_back(vars({ { 134, 1 }, { 806, 1 }, { 809, 1 } }));
    tables.push_back(vars({ { 139, 1 }, { 807, 1 }, { 810, 1 } }));
    // Variable 85 is joined in turn with 535 to 544. For k = 2 the pair is 85 and 537, which gives
    // "(showobjet=LDM_PLUME2,1)" in the cases above.
    for (std::size_t k = 0; k < 10; ++k)
        tables.push_back(vars({ { 85, 1 }, { 535 + k, 1 } }));
    for (auto const& row : rows) {
        // The set starts afresh for each place and keeps a text once however many tables give it,
        // while the fewest count takes the full length of each list, repeats included.
        std::set<std::string> seen;
        std::size_t fewest = SIZE_MAX;
        for (auto const& t : tables) {
            auto const list = commands(row.place, t);
            seen.insert(list.begin(), list.end());
            fewest = std::min(fewest, list.size());
        }
        EXPECT_EQ(seen.size(), row.distinct) << row.place;
        EXPECT_EQ(fewest, row.fewest) << row.place;
    }
}

TEST(WamSetup, PlacesWithoutCommandsAndStrangers)
{
    // These names are known places with nothing to set up: the list is empty and the warning for
    // strangers must not appear. The capitals of the last one check that case is ignored here too.
    for (auto place : { "rhea.wam", "couloir.wam", "tourmagi.wam", "INTERDIM.WAM" }) {
        std::string const warnings = quelvara_testing::warnings_while([&] { EXPECT_TRUE(commands(place, vars()).empty()) << place; });
        EXPECT_EQ(warnings.find("no CHANGEWAM"), std::string::npos) << place;
    }
    // A stranger also gets an empty list, so the warning is what tells it from a place without
    // commands.
    for (auto stranger : { "hoggar.wam ", "Nowhere.WAM", "", "../hoggar.wam" }) {
        std::string const warnings = quelvara_testing::warnings_while([&] { EXPECT_TRUE(commands(stranger, vars()).empty()) << stranger; });
        // The warning carries the name in lower case: "Nowhere.WAM" is looked for as "nowhere.wam:
        // no CHANGEWAM commands".
        std::string const lower = quelvara_base::ascii_lowercase(stranger);
        EXPECT_NE(warnings.find(lower + ": no CHANGEWAM commands (not a game place)"), std::string::npos) << warnings;
    }
}

} // namespace

} // namespace core_wam_setup_test
