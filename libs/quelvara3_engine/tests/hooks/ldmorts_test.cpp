// The land of the dead on its generated place world: zone numbers, the ankh
// coffer's lid, the fisherman's weighing and its input lock, the chest's lid,
// scales and feathers with their weights kept in the flags (and the
// `fix_feather_weights` switch), and the Isis tiles with their kept layout.
#include "quelvara3_engine/hooks/dispatch.h"
#include "quelvara3_engine/hooks/ldmorts.h"

#include "ldm_world.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::ldm_world;
namespace ldmorts = quelvara3_engine::core::hooks::ldmorts;

World const& world()
{
    // Built at the first call and then shared, so the places are generated once per run. Each test
    // checks for python3 before calling this; an object at namespace scope would be built before
    // any of those checks. Tests stay apart because started() gives each its own Game.
    static World const w("ldmorts");
    return w;
}

bool is_permutation(std::vector<std::int32_t> const& values, std::int32_t n)
{
    std::set<std::int32_t> const seen(values.begin(), values.end());
    // With n values, all distinct, lowest 0 and highest n - 1, each number from 0 to n - 1 must
    // occur once. For n = 3, {0, 2, 2} fails because the set has 2 entries, and {0, 1, 3} fails
    // because 3 is not 2. n must be at least 1, since the set's ends are read once the sizes
    // match.
    return values.size() == static_cast<std::size_t>(n) && seen.size() == values.size() && *seen.begin() == 0 && *seen.rbegin() == n - 1;
}

// Counts the random numbers drawn since a mark, which tells a fresh shuffle from values read back.
std::size_t draws(Game const& g, std::size_t from) { return lines(g, from, "rand ").size(); }

// ---- Shared helpers ----

TEST(Q3LdmortsShared, ZoneNumberReadsTheDigitsAfterNineBytes)
{
    // The nine bytes are skipped whatever they are: "LDM_ZONE_" and "LDM_ISIS " both have that
    // length. In the last row the two-byte letter straddles the boundary, so reading starts on its
    // second byte and gives 0. That literal is split because \xA9 would otherwise take the 5 as a
    // further hex digit.
    struct Case {
        std::string_view name;
        std::int32_t number;
    };
    // Blanks before the digits are skipped and reading stops at the first other character, so " \t
    // 42x" gives 42. A sign is not accepted, a name with nothing after the ninth byte gives 0, and
    // so does a number past 2147483647, the largest that fits.
    for (auto const& c : std::vector<Case> {
             { "LDM_ZONE_12", 12 },
             { "LDM_ISIS 7b", 7 },
             { "ABCDE", 0 },
             { "LDM_ZONE_", 0 },
             { "LDM_ZONE_99999999999", 0 },
             { "LDM_ZONE_2147483647", 2147483647 },
             { "LDM_ZONE_ \t 42x", 42 },
             { "LDM_ZONE_-3", 0 },
             { "LDM_ZONE\xC3\xA9"
               "5",
                 0 },
         })
        EXPECT_EQ(ldmorts::zone_number(c.name), c.number) << c.name;
}

// ---- The ankh coffer ----

TEST(Q3LdmortsCoffer, EntryShowsTheLidAtItsFlagsFrame)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        std::int32_t flag501;
        char const* place;
        std::int32_t view;
        std::vector<std::int32_t> frames;
    };
    // Flag 501 decides between the closed frame 0 and the open frame 5. The upper-case row shows
    // that the place name is matched without regard to case here, unlike for the Isis tiles at the
    // end. View 11 has no lid to list.
    for (auto const& c : std::vector<Case> {
             { 1, "ldmorts.wam", 28, { 5 } },
             { 0, "ldmorts.wam", 28, { 0 } },
             { 1, "LDMORTS.WAM", 30, { 5 } },
             { 1, "ldmorts.wam", 11, {} },
         }) {
        auto g = world().started();
        Play p { g };
        // The flag must be set before entering, because the entry is what turns it into a frame.
        p.set_flag(501, c.flag501);
        p.enter(c.place, c.view);
        EXPECT_EQ(frames(g, "ANK_COUVERCLE"), c.frames) << c.place << " " << c.view;
        // The row for view 11 expects no frames, and front() on an empty vector would be
        // undefined.
        if (c.view != 11) {
            EXPECT_EQ(g.puzzles().ldm.coffer.reached, c.frames.front());
            EXPECT_EQ(g.puzzles().ldm.coffer.frames, 5);
        }
    }
}

TEST(Q3LdmortsCoffer, NothingOutsideTheLandOfTheDead)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    // A second script is paired with a game that has not entered the place. View 30, flag 501 and
    // the lid's zone are all made to look right, so the place is the one condition left to hold
    // the hooks back.
    auto script = Script::create_q3(quelvara_testing::read_file(world().folder / "Datas" / "scenar" / "defnames.con"));
    ASSERT_TRUE(script);
    script->set_key(key::Vue, 30);
    g.run_command("(FLAG501=1)");
    g.zone_hook(3, 1, "LDM_COFFRE_ANKH");
    // Marked after the setup commands, so whatever they trace is not counted against the hooks.
    auto const from = mark(g);
    hooks::Hx hx { g, *script };
    ldmorts::coffer_entry(hx);
    ldmorts::coffer_frame(hx);
    EXPECT_EQ(mark(g), from);
    EXPECT_EQ(g.puzzles().ldm.coffer, hooks::FrameAnim {});
}

TEST(Q3LdmortsCoffer, ClickOpensTheLidOnceAndSetsTheFlag)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("ldmorts.wam", 30);
    EXPECT_EQ(frames(g, "ANK_COUVERCLE"), std::vector<std::int32_t> { 0 });
    auto const from = mark(g);
    p.click(3, "LDM_COFFRE_ANKH");
    // At the click just the sound goes out. Flag 501 is still 0 below and is raised when the lid
    // has finished opening, so a check placed between the two steps sees a running lid and an
    // unset flag.
    EXPECT_EQ(lines(g, from), std::vector<std::string> { "(PlaySound=111)" });
    // The click is used up by the frame that sees it; a zone name left in place would be seen
    // again on the next frame.
    EXPECT_EQ(g.puzzles().zone->name, "NONE");
    EXPECT_TRUE(g.puzzles().ldm.coffer.running);
    EXPECT_EQ(slot_of(g, "ANK_COUVERCLE")->playing, 1);
    EXPECT_EQ(flag(g, 501), 0);
    // One long frame of a second carries the opening past its end, so the final frame, the flag
    // and the clickable slot can all be checked at once.
    p.step(1.0);
    EXPECT_EQ(flag(g, 501), 1);
    EXPECT_EQ(frames(g, "ANK_COUVERCLE"), std::vector<std::int32_t> { 5 });
    // This slot is addressed by its position in the view's list, so a change in the order of the
    // generated slots would break the check.
    EXPECT_EQ(g.slots().slots()[2].clickable, 1);
    EXPECT_FALSE(g.puzzles().ldm.coffer.running);
    // Open: another click plays nothing and starts nothing.
    auto const again = mark(g);
    p.click(3, "LDM_COFFRE_ANKH");
    p.step(1.0);
    EXPECT_TRUE(lines(g, again).empty());
    EXPECT_EQ(slot_of(g, "ANK_COUVERCLE")->playing, 0);
}

TEST(Q3LdmortsCoffer, WatchedOutsideTheViewModeToo)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("ldmorts.wam", 30);
    g.right_click();
    // An assertion, since the rest of the test means nothing if the right click did not leave the
    // view mode.
    ASSERT_EQ(g.mode(), Mode::Inventory);
    auto const from = mark(g);
    p.click(3, "LDM_COFFRE_ANKH");
    EXPECT_EQ(lines(g, from), std::vector<std::string> { "(PlaySound=111)" });
}

// ---- The fisherman ----

TEST(Q3LdmortsFisherman, WeighingLocksTheInputUntilItEnds)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        std::int32_t flag87, flag561;
        bool weighs;
    };
    // The weighing needs flag 87 set and flag 561 still clear. The second row lacks the first
    // condition, and the third has the weighing already behind it.
    for (auto const& c : std::vector<Case> { { 1, 0, true }, { 0, 0, false }, { 1, 1, false } }) {
        auto g = world().started();
        Play p { g };
        p.set_flag(87, c.flag87);
        p.set_flag(561, c.flag561);
        p.enter("ldmorts.wam", 11);
        EXPECT_FALSE(g.puzzles().rearm.fisherman_setup_due);
        // enter() has already run one frame, so the mark leaves out the arrival and covers the
        // next frame and the one-second frame that ends the weighing.
        auto const from = mark(g);
        p.step();
        EXPECT_EQ(g.input_locked(), c.weighs) << c.flag87 << c.flag561;
        EXPECT_EQ(slot_of(g, "LDM_PESEE")->playing, c.weighs ? 1 : 2);
        // With flag 87 set the fisherman cannot be clicked, whether the weighing runs now or was
        // done before.
        if (c.flag87 == 1) {
            EXPECT_EQ(slot_of(g, "LDM_PECHEUR")->clickable, 0);
        }
        if (c.weighs) {
            EXPECT_EQ(slot_of(g, "LDM_PECHEUR")->playing, 0);
            // Escape does nothing while the weighing runs.
            g.escape();
            EXPECT_EQ(g.mode(), Mode::Warp);
        }
        p.step(1.0);
        EXPECT_FALSE(g.input_locked());
        // The condition reads as (weighs || flag561) ? 1 : 0: the flag ends up set if this run
        // weighed or if it was set from the start.
        EXPECT_EQ(flag(g, 561), c.weighs || c.flag561 ? 1 : 0);
        if (c.weighs) {
            EXPECT_EQ(lines(g, from),
                (std::vector<std::string> { "(Hideobjet=LDM_BALANCEPE)", "(showobjet=LDM_BALANCE_PR)", "(showobjet=LDM_POISSON2)" }));
            EXPECT_EQ(slot_of(g, "LDM_PESEE")->clickable, 1);
            EXPECT_EQ(slot_of(g, "LDM_PECHEUR")->playing, 1);
            EXPECT_EQ(slot_of(g, "LDM_PESEE_D")->playing, 0);
        } else {
            EXPECT_TRUE(lines(g, from).empty());
        }
    }
}

// ---- The chest, the scales and the feathers ----

// Weights 0 to 9 for feathers 0 to 9, kept by flag 85.
void identity_weights(Play& p)
{
    p.set_flag(85, 1);
    for (std::int32_t k = 0; k < 10; ++k)
        p.set_flag(545 + static_cast<std::size_t>(k), k);
}

TEST(Q3LdmortsChest, FeatherWeightsArePermutationsKeptOrDrawn)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* what;
        bool fix;
        bool kept_by_flag; // flag 85 set, weights 9 - k given
        bool redrawn_after_load;
    };
    // The switch matters when flag 85 is clear. The third row has the switch off and still keeps
    // its weights, because the flag alone is enough.
    for (auto const& c : std::vector<Case> {
             { "fixed: a load keeps the stored weights", true, false, false },
             { "as sold: a load draws new weights", false, false, true },
             { "flag 85 reads them back", false, true, false },
         }) {
        auto g = world().started();
        // Set before the first entry, as that is where the weights are made.
        g.set_fix_feather_weights(c.fix);
        Play p { g };
        if (c.kept_by_flag) {
            p.set_flag(85, 1);
            for (std::int32_t k = 0; k < 10; ++k)
                p.set_flag(545 + static_cast<std::size_t>(k), 9 - k);
        }
        auto const from = mark(g);
        p.enter("LDMorts.wam", 3);
        auto const first = flags(g, 545, 10);
        EXPECT_TRUE(is_permutation(first, 10)) << c.what;
        // The weights live twice, in the puzzle state and in the flags that are saved; the two
        // must agree feather by feather.
        for (std::size_t k = 0; k < 10; ++k)
            EXPECT_EQ(g.puzzles().ldm.feathers[k].weight, first[k]) << c.what;
        if (c.kept_by_flag) {
            EXPECT_EQ(first, (std::vector<std::int32_t> { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }));
            EXPECT_EQ(draws(g, from), 0u) << c.what;
        } else {
            // A lower bound, because a shuffle may need more draws than the ten it keeps.
            EXPECT_GE(draws(g, from), 10u) << c.what;
            EXPECT_EQ(count_logged(g, fmt::format("flagptr[545] poid plume {}", first[0])), 1u) << c.what;
        }
        // Entering again without a load sets nothing up.
        auto const again = mark(g);
        p.view(4);
        EXPECT_EQ(draws(g, again), 0u) << c.what;
        // Saved after the weights exist, so the load brings back flags 545 to 554 and the test can
        // tell whether the next entry uses them or draws over them.
        p.cmd("(SAVE=1)");
        auto const load = mark(g);
        p.cmd("(LOAD=1)");
        p.enter("LDMorts.wam", 3); // the generated chapter's start section left for the hoggar
        auto const after = flags(g, 545, 10);
        EXPECT_TRUE(is_permutation(after, 10)) << c.what;
        EXPECT_EQ(draws(g, load) >= 10, c.redrawn_after_load) << c.what;
        // The redrawn case is not compared with the first weights: a new shuffle may by chance
        // give the same order, so the draws are the evidence there.
        if (!c.redrawn_after_load) {
            EXPECT_EQ(after, first) << c.what;
        }
    }
}

TEST(Q3LdmortsChest, FeatherWeightsSwitchIsReadFromTheSettings)
{
    // The switch is on by default, a 0 in the settings turns it off, and it is written out under
    // the same name that is read. No world is needed for this, so there is no tool check.
    EXPECT_EQ(Fixes {}.feather_weights, 1);
    EXPECT_EQ(Fixes::parse("fix_feather_weights = 0\n").feather_weights, 0);
    EXPECT_NE(Fixes {}.to_text().find("fix_feather_weights = 1\n"), std::string::npos);
}

TEST(Q3LdmortsChest, ChosenFeatherSubjectFollowsTheFeathersFound)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("LDMorts.wam", 3);
    struct Step {
        std::int32_t found;     // flags 535 and 536 set (0, 1 or 2)
        std::int32_t left_pan;  // flag 562
        std::vector<std::string> sent;
    };
    // The subject is on when exactly one found feather is off the pans: 2 found with flag 562 at 4
    // leaves 2 - 1 = 1, so it comes on. A command goes out just when the answer changes, so the
    // rows depend on their order, and the second row expects silence.
    std::vector<Step> const steps {
        { 1, 0, { "(EnableSuj,CHF_PSYCHOP,DIAL_PLUME_CHOISIE)" } },
        { 1, 0, {} }, // enabled once
        { 2, 0, { "(KillSuj,CHF_PSYCHOP,DIAL_PLUME_CHOISIE)" } },
        { 2, 4, { "(EnableSuj,CHF_PSYCHOP,DIAL_PLUME_CHOISIE)" } }, // one of the two lies on a pan
        { 0, 0, { "(KillSuj,CHF_PSYCHOP,DIAL_PLUME_CHOISIE)" } },
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        p.set_flag(535, steps[k].found >= 1 ? 1 : 0);
        p.set_flag(536, steps[k].found >= 2 ? 1 : 0);
        p.set_flag(562, steps[k].left_pan);
        auto const from = mark(g);
        p.step();
        EXPECT_EQ(lines(g, from), steps[k].sent) << k;
    }
}

TEST(Q3LdmortsChest, PansTiltTheScalesAndSetTheFeathersFrames)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    identity_weights(p);
    // Like the weights, this is set before the entry so that the scales already hang there with
    // both pans empty.
    p.set_flag(79, 1);
    p.enter("LDMorts.wam", 3);
    EXPECT_EQ(frames(g, "LDM_BALANCE"), std::vector<std::int32_t> { 0 });
    struct Step {
        char const* held; // put in the bag and the hand first; nullptr: the hand as it is
        char const* zone;
        std::vector<std::int32_t> scales;
        std::vector<std::int32_t> plume3, plume7;
        // A pan's flag holds the feather's number plus one, so that 0 can mean an empty pan:
        // feather 3 gives 4 and feather 7 gives 8.
        std::int32_t left, right; // flags 562 and 563
        std::size_t sounds;
    };
    // The scales show 1 when the left pan is heavier and 0 otherwise, so feather 3 alone on the
    // right leaves them at 0. The sound goes with a change of frame: row one goes 0 to 1 and plays
    // it, row three stays at 0 and is silent. A feather's own frame follows its pan and the tilt:
    // feather 3 on the right shows 2, then 3 once feather 7 weighs the left pan down.
    std::vector<Step> const steps {
        { "LDM_PLUME3", "LDM_BALANCEG", { 1 }, { 1 }, {}, 4, 0, 1 },
        { nullptr, "LDM_BALANCEG", { 0 }, {}, {}, 0, 0, 1 }, // taken back: both pans empty
        { nullptr, "LDM_BALANCED", { 0 }, { 2 }, {}, 0, 4, 0 },
        { "LDM_PLUME7", "LDM_BALANCEG", { 1 }, { 3 }, { 1 }, 8, 4, 1 },
        { nullptr, "LDM_BALANCED", { 1 }, {}, { 1 }, 8, 0, 0 }, // feather 3 back in hand
        { nullptr, "LDM_BALANCEG", { 1 }, {}, { 1 }, 8, 0, 0 }, // a full pan takes nothing
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        auto const& s = steps[k];
        // Without an object to hold, the hand keeps what the last click left there. Row three
        // relies on this: it lays down the feather 3 that row two took back.
        if (s.held)
            p.hold(s.held);
        auto const from = mark(g);
        p.click(3, s.zone);
        EXPECT_EQ(frames(g, "LDM_BALANCE"), s.scales) << k;
        EXPECT_EQ(frames(g, "LDM_PLUME3"), s.plume3) << k;
        EXPECT_EQ(frames(g, "LDM_PLUME7"), s.plume7) << k;
        EXPECT_EQ(flag(g, 562), s.left) << k;
        EXPECT_EQ(flag(g, 563), s.right) << k;
        EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(lines(g, from), "(PlaySound = 103)")), s.sounds) << k;
    }
    // The refused click in the last row must not cost the player the feather: it is still in the
    // hand and in the bag, while feather 7, lying on the pan, is in neither.
    EXPECT_EQ(hand(g), id(g, "LDM_PLUME3"));
    EXPECT_TRUE(in_bag(g, "LDM_PLUME3"));
    EXPECT_FALSE(in_bag(g, "LDM_PLUME7"));
    // After a load the pans are read back from their flags.
    p.cmd("(SAVE=1)");
    p.cmd("(LOAD=1)");
    p.enter("LDMorts.wam", 3); // the generated chapter's start section left for the hoggar
    // Flag 562 was 8, so the pan holds feather 8 - 1 = 7, whose weight is 7 by the identity setup.
    // Flag 563 was 0, which reads back as no feather, not as feather 0.
    EXPECT_EQ(g.puzzles().ldm.left_pan, std::optional<std::size_t> { 7 });
    EXPECT_EQ(g.puzzles().ldm.left_weight, 7);
    EXPECT_EQ(g.puzzles().ldm.right_pan, std::nullopt);
    EXPECT_EQ(frames(g, "LDM_BALANCE"), std::vector<std::int32_t> { 1 });
}

TEST(Q3LdmortsChest, LidOpensOnlyWithTheKey)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // The first object is a real one from this place, so the refusal comes from its being the
    // wrong object, not from an empty hand.
    for (char const* held : { "LDM_BALANCE_PR", "LDM_CLEFCOFFRE" }) {
        bool const key_held = std::string_view(held) == "LDM_CLEFCOFFRE";
        auto g = world().started();
        Play p { g };
        p.enter("LDMorts.wam", 3);
        EXPECT_EQ(frames(g, "LDM_COUVERCLE"), std::vector<std::int32_t> { 0 });
        p.hold(held);
        auto const from = mark(g);
        p.click(3, "LDM_COUVERCLEPLUMES");
        EXPECT_EQ(flag(g, 76), key_held ? 1 : 0) << held;
        if (!key_held) {
            EXPECT_TRUE(lines(g, from).empty());
            continue;
        }
        EXPECT_EQ(lines(g, from),
            (std::vector<std::string> { "(showobjet=LDM_PLUMES)", "(ObjetEnMain=0)", "(SacADos=NOT_LDM_CLEFCOFFRE)", "(PlaySound = 10)",
                "(KillSuj,CHF_PSYCHOP,DIAL_CLEF_PLUMES)", "(KillSuj,CHF_PSYCHOP,DIAL_COFFRE_PLUMES)" }));
        EXPECT_EQ(slot_of(g, "LDM_OUVERTURE")->playing, 1);
        auto const opened = mark(g);
        p.step(1.0);
        EXPECT_EQ(frames(g, "LDM_COUVERCLE"), std::vector<std::int32_t> { 14 });
        // The subject is enabled when the lid has finished opening, not at the click, whose six
        // commands are listed in full above.
        EXPECT_EQ(lines(g, opened), std::vector<std::string> { "(EnableSuj,CHF_PSYCHOP,DIAL_TOUTES_PLUMES)" });
        // In view 4 the open chest shows the lid's frame 1.
        p.view(4);
        EXPECT_EQ(frames(g, "LDM_COUVERCLE"), (std::vector<std::int32_t> { 1 }));
    }
}

TEST(Q3LdmortsChest, ScenarioFromTheKeyToTheChosenFeather)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("LDMorts.wam", 3);
    p.hold("LDM_CLEFCOFFRE");
    p.click(3, "LDM_COUVERCLEPLUMES");
    p.step(1.0);
    // Stops here if the chest did not open, because the remaining steps build on it.
    ASSERT_EQ(flag(g, 76), 1);
    // The scales hang on their hook.
    p.hold("LDM_BALANCE_PR");
    auto const hung = mark(g);
    p.click(3, "LDM_ACCROCHEBALANCE");
    EXPECT_EQ(flag(g, 79), 1);
    EXPECT_EQ(lines(g, hung), (std::vector<std::string> { "(ObjetEnMain=0)", "(SacADos=NOT_LDM_BALANCE_PR)",
                                  "(KillSuj,CHF_PSYCHOP,DIAL_BALANCE)", "(KillSuj,CHF_PSYCHOP,DIAL_PLACE_BALANCE)" }));
    EXPECT_EQ(frames(g, "LDM_BALANCE"), std::vector<std::int32_t> { 0 });
    // Weigh feathers pairwise to find the heaviest.
    std::size_t heaviest = 0;
    // Nine weighings are enough: the best feather so far goes on the left and each new one on the
    // right, and the heavier of the two goes on to the next round.
    for (std::size_t k = 1; k < 10; ++k) {
        p.hold(fmt::format("LDM_PLUME{}", heaviest));
        p.click(3, "LDM_BALANCEG");
        p.hold(fmt::format("LDM_PLUME{}", k));
        p.click(3, "LDM_BALANCED");
        // With both pans full, frame 0 means the right one is heavier. Weights are a permutation,
        // so two feathers never tie and the other frame means the left one is.
        bool const right_heavier = frames(g, "LDM_BALANCE") == std::vector<std::int32_t> { 0 };
        EXPECT_EQ(right_heavier, g.puzzles().ldm.feathers[k].weight > g.puzzles().ldm.feathers[heaviest].weight) << k;
        // Both pans have to be cleared before the next round, as a full pan takes nothing. The
        // hand is emptied between the two clicks, because a feather still held would keep the left
        // one from being taken back.
        p.click(3, "LDM_BALANCED"); // back in hand
        p.cmd("(OBJETENMAIN=0)");
        p.click(3, "LDM_BALANCEG");
        p.cmd("(OBJETENMAIN=0)");
        if (right_heavier)
            heaviest = k;
    }
    // The weights were drawn at random, so the winning feather differs from run to run, but a
    // permutation of 0 to 9 always has one feather of weight 9.
    EXPECT_EQ(g.puzzles().ldm.feathers[heaviest].weight, 9);
    // Laid in the feather zone of view 20.
    p.view(20);
    p.hold(fmt::format("LDM_PLUME{}", heaviest));
    auto const laid = mark(g);
    p.click(3, "LDM_ZONE_PLUME");
    EXPECT_EQ(flag(g, 84), 10);
    auto const sent = lines(g, laid);
    // Checked as an assertion because the lines below read the first, second and last entries.
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(sent.front(), "(ObjetEnMain=0)");
    EXPECT_EQ(sent[1], "(SacADos=NOT_LDM_PLUME0)");
    EXPECT_EQ(sent.back(), "(KillSuj,CHF_PSYCHOP,DIAL_PLUME_CHOISIE)");
    EXPECT_EQ(frames(g, fmt::format("LDM_PLUME{}", heaviest)), std::vector<std::int32_t> { 0 });
    // Clicks do nothing once the feather is chosen.
    p.hold("LDM_PLUME0");
    // Holding a feather sends commands of its own, so the mark comes after it.
    auto const later = mark(g);
    p.click(3, "LDM_ZONE_PLUME");
    EXPECT_TRUE(lines(g, later).empty());
}

// ---- The Isis tiles ----

std::string place_zone(std::int32_t kind, std::int32_t place) { return fmt::format("{}{}", kind == 4 ? "LDM_ISISI" : "LDM_ISISS", place); }

// Entries 0 to 11 belong to the lower tiles and 12 to 23 to the upper ones; each entry is the
// place where that tile lies, 0 to 11 within its own row. Upper tile 5 is entry 12 + 5 = 17, which
// is flag 527.
std::vector<std::int32_t> layout(Game const& g) { return flags(g, 510, 24); }

TEST(Q3LdmortsIsis, FirstVisitShufflesAndLaterVisitsKeepTheLayout)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    auto const from = mark(g);
    p.enter("LDMorts.wam", 10);
    EXPECT_GE(draws(g, from), 24u);
    EXPECT_EQ(flag(g, 506), 1);
    auto const first = layout(g);
    // Each row is shuffled within itself, so the halves are tested apart. The braces build a
    // vector from the two iterators, not a list of two numbers.
    EXPECT_TRUE(is_permutation({ first.begin(), first.begin() + 12 }, 12));
    EXPECT_TRUE(is_permutation({ first.begin() + 12, first.end() }, 12));
    for (std::int32_t i = 0; i < 12; ++i) {
        // A tile's frame number is the place it lies on, so the picture and the kept flags can be
        // compared directly.
        EXPECT_EQ(frames(g, fmt::format("LDM_ISISKI{}", i)), std::vector<std::int32_t> { first[static_cast<std::size_t>(i)] }) << i;
        EXPECT_EQ(frames(g, fmt::format("LDM_ISISKS{}", i)), std::vector<std::int32_t> { first[static_cast<std::size_t>(i) + 12] }) << i;
    }
    // Another visit and a load draw again but show the same places.
    auto const again = mark(g);
    p.view(9);
    p.view(10);
    // The two view changes together draw at least 48 numbers, yet the layout must not move: with
    // flag 506 set, the kept flags win over whatever was drawn.
    EXPECT_GE(draws(g, again), 48u);
    EXPECT_EQ(layout(g), first);
    p.cmd("(SAVE=1)");
    p.cmd("(LOAD=1)");
    p.enter("LDMorts.wam", 10); // the generated chapter's start section left for the hoggar
    EXPECT_EQ(layout(g), first);
    EXPECT_EQ(frames(g, "LDM_ISISKI0"), std::vector<std::int32_t> { first[0] });
}

TEST(Q3LdmortsIsis, PickUpPutBackAndRowsThatDoNotMix)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("LDMorts.wam", 10);
    auto const places = layout(g);
    // The layout is random, so the test looks up where tile 3 lies and clicks that place. Zones
    // are named by place, not by tile.
    std::int32_t const lower_place = places[3]; // where lower tile 3 lies
    auto const from = mark(g);
    p.click(4, place_zone(4, lower_place));
    // An assertion, since the next line dereferences the held tile.
    ASSERT_TRUE(g.puzzles().ldm.held_tile);
    EXPECT_EQ(*g.puzzles().ldm.held_tile, (hooks::ldmorts::HeldTile { 4, 3 }));
    EXPECT_EQ(g.script()->var("LDM_CARREAUENMAIN"), 1);
    EXPECT_EQ(lines(g, from, "cursor set "), std::vector<std::string> { "6" });
    EXPECT_TRUE(frames(g, "LDM_ISISKI3").empty());
    // Dropped on an upper place it stays in hand.
    p.click(5, place_zone(5, 0));
    EXPECT_TRUE(g.puzzles().ldm.held_tile);
    // Picking a tile up does not touch the kept layout, and neither does a refused drop, so the
    // tile can go back where it came from.
    EXPECT_EQ(layout(g), places);
    // Its own place puts it back.
    auto const back = mark(g);
    p.click(4, place_zone(4, lower_place));
    EXPECT_FALSE(g.puzzles().ldm.held_tile);
    // The blanks around this command are part of the text sent, and the comparison is exact.
    EXPECT_EQ(lines(g, back), std::vector<std::string> { " (PlaySound = 104) " });
    EXPECT_EQ(frames(g, "LDM_ISISKI3"), std::vector<std::int32_t> { lower_place });
    EXPECT_EQ(g.script()->var("LDM_CARREAUENMAIN"), 0);
    // An upper tile speaks and shows its text every frame it is held.
    std::int32_t const upper_place = places[12 + 5];
    auto const upper = mark(g);
    p.click(5, place_zone(5, upper_place));
    EXPECT_EQ(g.puzzles().ldm.sample, "loc\\voix\\eng\\hoggar\\pret0395.apc");
    EXPECT_EQ(lines(g, upper, "snd load "), std::vector<std::string> { "loc\\voix\\eng\\hoggar\\pret0395.apc 1 2" });
    p.step();
    p.step();
    // The mark covers three frames, the click's own and the two steps, but two captions are
    // expected, one for each step after the pick-up.
    EXPECT_EQ(lines(g, upper, "caption ").size(), 2u);
    EXPECT_EQ(lines(g, upper, "textid "), (std::vector<std::string> { "222 1", "222 1" }));
    // Something taken in hand drops the tile back on its place.
    p.cmd("(OBJETENMAIN=CLE)");
    p.step();
    EXPECT_FALSE(g.puzzles().ldm.held_tile);
    EXPECT_EQ(frames(g, "LDM_ISISKS5"), std::vector<std::int32_t> { upper_place });
}

TEST(Q3LdmortsIsis, ScenarioSortsBothRowsAndSolves)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("LDMorts.wam", 10);
    for (std::int32_t kind : { 4, 5 }) {
        std::size_t const base = kind == 4 ? 510 : 522;
        for (std::int32_t target = 0; target < 12; ++target) {
            // Read anew on each pass, because putting an earlier tile home may have shifted this
            // one.
            std::int32_t const at = flag(g, base + static_cast<std::size_t>(target));
            // Two clicks on the same place would just lift the tile and set it back, so a tile
            // already home is left alone.
            if (at == target)
                continue;
            // Tile `target` picked up where it lies, put on its own place.
            p.click(kind, place_zone(kind, at));
            p.click(kind, place_zone(kind, target));
            EXPECT_EQ(flag(g, base + static_cast<std::size_t>(target)), target);
            EXPECT_FALSE(g.puzzles().ldm.held_tile);
        }
    }
    std::vector<std::int32_t> home;
    for (std::int32_t i = 0; i < 24; ++i)
        home.push_back(i % 12);
    EXPECT_EQ(layout(g), home);
    EXPECT_EQ(flag(g, 63), 1);
    // Flag 63 is up as soon as the last tile is home, while flag 899 is checked after one more
    // frame.
    p.step();
    EXPECT_EQ(flag(g, 899), 1);
    // Solved: clicks pick nothing up.
    auto const later = mark(g);
    p.click(4, place_zone(4, 0));
    EXPECT_FALSE(g.puzzles().ldm.held_tile);
    EXPECT_TRUE(lines(g, later).empty());
    // Shown at home after a load.
    p.cmd("(SAVE=1)");
    p.cmd("(LOAD=1)");
    p.enter("LDMorts.wam", 10); // the generated chapter's start section left for the hoggar
    EXPECT_EQ(frames(g, "LDM_ISISKS11"), std::vector<std::int32_t> { 11 });
}

TEST(Q3LdmortsIsis, TilesNeedTheStoredPlaceNameAndSaySoOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    // The same place in lower case. The tiles compare the name exactly, so none is shown, but flag
    // 506 is raised all the same. The log line is expected once although two views are entered.
    p.enter("ldmorts.wam", 10);
    p.view(9);
    EXPECT_TRUE(frames(g, "LDM_ISISKI0").empty());
    EXPECT_EQ(flag(g, 506), 1);
    EXPECT_EQ(count_logged(g, "PuzzleIsis_Init(): place file \"ldmorts.wam\" is not written \"LDMorts.wam\": the tiles are not shown"), 1u);
}

} // namespace
