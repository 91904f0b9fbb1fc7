// Game 5's poker table against a fake host that plays the scripts' part:
// the elements and their first positions, the choices shown for the hero's
// cash, hovering and clicks, the opponents' reaction lines and their
// indexes, the showdown's endings (reasons 1, 2 and 3, the win) and script
// answers that are junk.
#include "g5world_fixture.h"

#include "quelvara3_engine/quelvara5/fonts.h"
#include "quelvara3_engine/quelvara5/poker.h"
#include "quelvara_data/system_fonts.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelvara5_poker_test {

namespace {

using namespace quelvara3_engine::quelvara5_poker;

// The text height every font gives in these tests.
constexpr std::int32_t kLine = 20;

// One fixed height makes the choices' places computable by hand: the tests below write them with
// kLine.
std::int32_t measure(std::string_view, std::string_view text, std::int32_t, bool) { return text.empty() ? 0 : kLine; }

// The scripts' side of the table: the state of a poker game kept here, the
// calls and runs recorded in order.
struct FakeHost : Host {
    // The fields from here to `scenario` answer the table's questions. Tests set them directly,
    // also in the middle of a game, to bring about a situation without playing up to it.
    std::int32_t game = 1;
    std::int32_t round = 1;
    std::int32_t winner = 1;
    std::int32_t bet = 10;
    std::int32_t min_bet = 10;
    std::int32_t pot = 0;
    bool increase_allowed = true;
    bool deferred = false;
    bool bidden = false;
    // Index 0 is player 1, the hero; players 2 to 4 follow.
    std::array<std::int32_t, 4> cash { 100, 100, 100, 100 };
    std::array<std::string, 4> actions { "follow_bet", "follow_bet", "follow_bet", "follow_bet" };
    // Opponents only: index 0 is player 2 and index 2 is player 4, unlike `cash` and `actions`,
    // which start with the hero.
    std::array<std::string, 3> scenario { "follow_bet", "follow_bet", "follow_bet" };
    // Every call answers this value instead, when set.
    std::optional<Value> junk;
    std::deque<std::uint32_t> draws;
    std::uint32_t next_draw = 0;
    // Runs keep the host busy for this many `busy` questions.
    int busy_for = 0;
    // What is left of the present wait: run() refills it from busy_for and each busy() takes one
    // off.
    int busy_left = 0;

    std::vector<std::string> calls;
    std::vector<std::string> runs;

    // The form in which calls and runs are recorded: the code, then a space and the trace of each
    // argument. GivePotTo with the argument 3 becomes "return Qvl_PuzzlePoker_GivePotTo 3", which
    // the tests compare word for word.
    static std::string text_of(std::string_view code, std::optional<std::vector<Value>> const& args)
    {
        std::string out(code);
        if (args)
            for (auto const& a : *args) {
                out += ' ';
                out += a.trace();
            }
        return out;
    }

    // Plays the scripts by comparing the whole snippet with known ones. The call is recorded
    // first, so junk answers are counted too. A snippet that isn't listed, such as
    // "Qvl_PuzzlePoker_InitGame()", changes nothing and answers default values.
    std::vector<Value> call(std::string_view code, std::optional<std::vector<Value>> args, std::size_t n) override
    {
        calls.push_back(text_of(code, args));
        std::vector<Value> out(n);
        // Junk fills all n results and returns before the state is touched, so bets, rounds and
        // cash stand still.
        if (junk) {
            for (auto& v : out)
                v = *junk;
            return out;
        }
        // A missing argument reads as 0, and a fraction is cut off.
        auto arg = [&](std::size_t i) { return args && i < args->size() ? static_cast<std::int32_t>((*args)[i].number) : 0; };
        // Players count from 1 and the arrays from 0. The clamp keeps the index inside them: 0
        // becomes index 0, and 9 becomes index 3.
        auto player = [&]() -> std::size_t { return static_cast<std::size_t>(std::clamp(arg(0), 1, 4) - 1); };
        std::string const c(code);
        auto num = [](std::int64_t v) { return Value::num(double(v)); };
        Value answer;
        if (c == "return Qvl_PuzzlePoker_GetBet()") answer = num(bet);
        else if (c == "return Qvl_PuzzlePoker_GetMinBet()") answer = num(min_bet);
        else if (c == "return Qvl_PuzzlePoker_GetPot()") answer = num(pot);
        else if (c == "return Qvl_PuzzlePoker_GetRound()") answer = num(round);
        else if (c == "return Qvl_PuzzlePoker_GetWinner()") answer = num(winner);
        else if (c == "return Qvl_PuzzlePoker_GetGame()") answer = num(game);
        else if (c == "return Qvl_PuzzlePoker_IsBetIncreaseAllowed()") answer = Value::of_bool(increase_allowed);
        else if (c == "return Qvl_PuzzlePoker_IsElliotBetIncreaseDeffered()") answer = Value::of_bool(deferred);
        else if (c == "return Qvl_PuzzlePoker_IsBasReliefBidden()") answer = Value::of_bool(bidden);
        else if (c == "return Qvl_PuzzlePoker_SetRound") round = arg(0);
        else if (c == "return Qvl_PuzzlePoker_ElliotBetIncreaseDeffered") deferred = true;
        else if (c == "return Qvl_PuzzlePoker_GetPlayerCash") answer = num(cash[player()]);
        else if (c == "return Qvl_PuzzlePoker_GetPlayerAction") answer = Value::str(actions[player()]);
        else if (c == "return Qvl_PuzzlePokerScenario_GetPlayerAction") answer = Value::str(scenario[static_cast<std::size_t>(std::clamp(arg(0), 1, 3) - 1)]);
        else if (c == "return Qvl_PuzzlePoker_SetPlayerAction") actions[player()] = (*args)[1].text;
        else if (c == "return Qvl_PuzzlePoker_PayBet") {
            // The whole current bet is paid, so a raise must reach the host before the payment for
            // the payer to be charged the higher amount.
            cash[player()] -= bet;
            pot += bet;
        } else if (c == "return Qvl_PuzzlePoker_GivePotTo") {
            // The range is tested here because player() would clamp: a winner 9 would otherwise be
            // paid as player 4. The pot is emptied in either case.
            if (arg(0) >= 1 && arg(0) <= 4)
                cash[player()] += pot;
            pot = 0;
        } else if (c == "Qvl_PuzzlePoker_IncreaseBet()") bet += min_bet;
        else if (c == "return Qvl_PuzzlePokerScenario_GetPlayerCards") {
            // The one answer with two values: the player's own number as the first card, and the
            // text " 7 " as the second, which makes the table read a padded string as a number. It
            // returns early so that the shared ending doesn't overwrite the first.
            out[0] = num(arg(0));
            if (n > 1)
                out[1] = Value::str(" 7 ");
            return out;
        }
        // A caller that asks for no values gets an empty list, which has no first place to write
        // to.
        if (n > 0)
            out[0] = answer;
        return out;
    }
    void run(std::string_view code, std::optional<std::vector<Value>> args) override
    {
        // Runs are only recorded, not carried out: a test that needs their effect sets the fields
        // itself.
        runs.push_back(text_of(code, args));
        busy_left = busy_for;
    }
    bool busy() override
    {
        // The wait is counted in questions, not frames: with busy_for at 2, the two questions
        // after a run answer true and the third false.
        if (busy_left > 0) {
            --busy_left;
            return true;
        }
        return false;
    }
    std::uint32_t rand() override
    {
        // Queued draws are used up first; after them each call gets next_draw, so setting that
        // alone fixes the draw for a whole test.
        if (draws.empty())
            return next_draw;
        auto d = draws.front();
        draws.pop_front();
        return d;
    }
    std::string string(std::string_view key) override { return fmt::format("<{}>", key); }

    // Counts exact matches of the recorded text, arguments included.
    std::size_t count_calls(std::string_view text) const { return std::size_t(std::count(calls.begin(), calls.end(), std::string(text))); }
};

quelvara_data::StdDir const& game_files()
{
    // Built on the first call and kept until the program ends, so the tables of all tests can
    // share it.
    static quelvara_data::StdDir const files(g5world::generated().folder);
    return files;
}

// A table with its fake host and a pointer that stays at `at` until a test moves it. The host is
// declared first because the poker's constructor already takes it.
struct Table {
    FakeHost host;
    Poker poker;
    Point at { 1, 1 };
    Table() : poker(game_files(), host) { }

    bool frame(std::uint32_t clicks = 0, bool force = false) { return poker.frame(host, at.x, at.y, clicks, force, measure); }

    // Frames until the state is `state` (at most `limit`).
    bool until(std::uint32_t state, int limit = 40)
    {
        // The state is tested before each frame, so a table already in that state runs no frame.
        // The pointer stays where it is and nothing is clicked.
        for (int k = 0; k < limit && poker.state() != state; ++k)
            frame();
        return poker.state() == state;
    }
    // Moves the pointer away (to a corner where nothing lights), then
    // inside an element, and clicks it.
    void click_on(std::size_t el)
    {
        // Three frames are needed: one away, so that the next is a real move onto the element, one
        // that lights it, and one with the click. The table goes on during them, and the click's
        // frame may already run the step after it.
        at = { 1023, 575 };
        frame();
        Point const p = poker.abs(el);
        at = { p.x + 3, p.y + 3 };
        frame();
        frame(1);
    }
    // Elements without a text count as not hovered.
    bool hovered(std::size_t el) const { return poker.text(el) && poker.text(el)->hovered; }
    bool visible(std::size_t el) const { return poker.el(el).visible; }
};

// ---------------------------------------------------------------------------
// Script values

TEST(Q5PokerValues, Ftol)
{
    // The value and the whole number the table must make of it.
    struct Case {
        Value v;
        std::int32_t expected;
    };
    // Numbers are cut towards zero and held within 32 bits, and NaN gives 0. Strings may have
    // space around them and an exponent, but must be numbers to their end: "3,5" gives 0, not 3. A
    // boolean gives 0 even when true. "\xFF" and "5" are separate literals because the hex escape
    // would otherwise take in the 5.
    for (Case const& k : {
             Case { Value::str(" 12 "), 12 }, Case { Value::str("x"), 0 }, Case { Value::of_bool(true), 0 },
             Case { Value::num(12.9), 12 }, Case { Value::num(-12.9), -12 }, Case { Value::num(1e30), std::numeric_limits<std::int32_t>::max() },
             Case { Value::num(-1e30), std::numeric_limits<std::int32_t>::min() }, Case { Value::num(std::nan("")), 0 },
             Case { Value::nil(), 0 }, Case { Value::str("3,5"), 0 }, Case { Value::str("\t1e3\n"), 1000 },
             Case { Value::str("-7.9"), -7 }, Case { Value::str("\xFF" "5"), 0 }, Case { Value::other("table"), 0 } })
        EXPECT_EQ(ftol(k.v), k.expected) << k.v.trace();
}

TEST(Q5PokerValues, ReactionIndexes)
{
    struct Case {
        std::uint32_t draw;
        std::size_t index;
    };
    // The draws split into thirds as draw * 3 / 32767 does: 10922 * 3 = 32766 stays at 0, 10923 *
    // 3 = 32769 gives 1, and 21845 * 3 = 65535 gives 2. 32767 itself would give 3, so the index is
    // held at 2, and so it is for a draw beyond that range.
    for (Case const& k : { Case { 0, 0 }, Case { 10922, 0 }, Case { 10923, 1 }, Case { 21844, 1 }, Case { 21845, 2 },
             Case { 32767, 2 }, Case { 0xFFFFFFFFu, 2 } })
        EXPECT_EQ(reaction_index(k.draw), k.index) << k.draw;
}

TEST(Q5PokerValues, Actions)
{
    EXPECT_EQ(action_of(Value::str("increase_bet")), 0u);
    EXPECT_EQ(action_of(Value::str("follow_bet")), 1u);
    EXPECT_EQ(action_of(Value::str("stop_bet")), 2u);
    // Anything but the three exact words is 3, no action: case counts, and the number 2 is not
    // taken for the code of stop_bet.
    EXPECT_EQ(action_of(Value::str("Stop_bet")), 3u);
    EXPECT_EQ(action_of(Value::num(2)), 3u);
    EXPECT_EQ(action_of(Value::nil()), 3u);
}

// ---------------------------------------------------------------------------
// The elements

TEST(Q5PokerTable, ElementsLabelsAndBanks)
{
    ASSERT_TRUE(g5world::generated().ok) << g5world::generated().output;
    Table t;
    auto const& els = t.poker.els();
    // The tests use the constants as indexes into this list, so its size must match before it is
    // read.
    ASSERT_EQ(els.size(), std::size_t(kElementCount));
    for (auto const& el : els)
        EXPECT_FALSE(el.visible);
    // The root lists only its direct children. The numbers left out belong to nested elements,
    // such as 6 and 7 in kBubble3 or 21 to 23 in kChoices, which are placed and hidden with their
    // parent.
    EXPECT_EQ(els[kRoot].children, (std::vector<std::size_t> { 1, 2, 3, 10, 11, 12, 16, 17, 18, 19, 20, 24 }));
    EXPECT_EQ(els[kBubble3].children, (std::vector<std::size_t> { 6, 7 }));
    EXPECT_EQ(els[kWinnerPanel].children, (std::vector<std::size_t> { 13, 14, 15 }));
    EXPECT_EQ(els[kChoices].children, (std::vector<std::size_t> { 21, 22, 23 }));
    EXPECT_EQ(t.poker.text(kContinue)->text, "<back_to_game>");
    EXPECT_EQ(t.poker.text(kStop)->text, "<stop_bet>");
    // A dash stands in for the amount until the first refresh writes one such as "100$".
    EXPECT_EQ(t.poker.text(kHeroCash)->text, "-");
    EXPECT_EQ(t.poker.text(kHeroCash)->align, 2);
    EXPECT_EQ(t.poker.text(kContinue)->hover_colour, std::optional<std::uint32_t>(0x0000FF));
    for (std::size_t i : { kBubble2, kCards2, kHeroCards, kWinnerPanel, kWinnerPortrait, kChoices })
        EXPECT_TRUE(t.poker.sprite(i)->bank) << i;
    // State 0 lasts until the first frame, which sets up the game.
    EXPECT_EQ(t.poker.state(), 0u);
}

TEST(Q5PokerTable, MissingBanksLeaveElementsWithoutPictures)
{
    FakeHost host;
    // Declared before the reader over it, so the folder is removed last.
    quelvara_testing::TempDir empty;
    quelvara_data::StdDir files(empty.path());
    Poker poker(files, host);
    // The sprites themselves exist and only their banks are missing, so the table can be built
    // from an empty folder.
    for (std::size_t i : { kBubble2, kCards2, kHeroCards, kWinnerPanel, kWinnerPortrait, kChoices })
        EXPECT_FALSE(poker.sprite(i)->bank) << i;
}

TEST(Q5PokerTable, TheFirstFramePlacesTheElements)
{
    Table t;
    // An odd height shows how the half is rounded: 25 / 2 is 12, which puts element 14 at 288 - 12
    // = 276.
    std::int32_t const odd = 25;
    // Heights are told apart by width: 17 for texts 380 wide, the choices, and 25 for the continue
    // font at 400. Others get 0, so a text measured with the wrong width ends up in the wrong
    // place.
    auto heights = [&](std::string_view font, std::string_view, std::int32_t width, bool wrap) {
        EXPECT_FALSE(wrap);
        return font == "QvlFont_PokerContinue" && width == 400 ? odd : width == 380 ? 17 : 0;
    };
    t.poker.frame(t.host, 0, 0, 0, false, heights);
    // InitGame must come before any question, since the answers depend on the game it sets up.
    EXPECT_EQ(t.host.calls.front(), "Qvl_PuzzlePoker_InitGame()");
    EXPECT_EQ(t.poker.state(), 1u);
    struct Case {
        std::size_t el;
        Point at; // absolute
    };
    // Places are absolute, with the parents' offsets added in. The choices stand one text height
    // plus 10 apart: 466, then 466 + 17 + 10 = 493, then 520.
    for (Case const& k : { Case { 1, { 190, 10 } }, Case { 5, { 275, 30 } }, Case { 8, { 765, 30 } }, Case { 11, { 854, 476 } },
             Case { 13, { 362, 273 } }, Case { 14, { 312, 288 - 12 } }, Case { 15, { 332, 308 } }, Case { 16, { 924, 544 } },
             Case { 19, { 760, 10 } }, Case { 21, { 30, 466 } }, Case { 22, { 30, 446 + 17 + 30 } },
             Case { 23, { 30, 446 + 2 * 17 + 40 } }, Case { 24, { 512, 408 } } })
        EXPECT_EQ(t.poker.abs(k.el), k.at) << k.el;
}

// ---------------------------------------------------------------------------
// A betting round

TEST(Q5PokerRound, TheNewGameThenTheChoices)
{
    Table t;
    ASSERT_TRUE(t.until(3));
    // The next game is loaded before its video is started, each as a run of its own.
    EXPECT_EQ(t.host.runs, (std::vector<std::string> { "Qvl_PuzzlePoker_LoadNextGame()", "Qvl_PlayActionVideo(\"ma0013\")" }));
    // The refresh: the cards (strings read as numbers), the cash and the pot.
    EXPECT_EQ(t.poker.sprite(kHeroCards)->frame, 1u);
    // The fake's second card is the text " 7 ", while the first cards show the player's number: 1
    // for the hero, 4 for player 4.
    EXPECT_EQ(t.poker.sprite(kHeroCards2)->frame, 7u);
    EXPECT_EQ(t.poker.sprite(kCards4)->frame, 4u);
    EXPECT_EQ(t.poker.text(kCash3)->text, "100$");
    EXPECT_EQ(t.poker.text(kPot)->text, "0$");
    // Raising costs the bet plus the minimum, 10 + 10 = 20; following costs the bet alone.
    EXPECT_EQ(t.poker.text(kIncrease)->text, "<increase_bet> (20$)");
    EXPECT_EQ(t.poker.text(kFollow)->text, "<follow_bet> (10$)");
    for (std::size_t i : { kChoices, kIncrease, kFollow, kStop, kHeroCash, kCash2, kPot, kHeroCards })
        EXPECT_TRUE(t.visible(i)) << i;
    // The opponents' cards and the winner panel stay hidden until the showdown.
    for (std::size_t i : { kBubble2, kCards2, kWinnerPanel })
        EXPECT_FALSE(t.visible(i)) << i;
}

TEST(Q5PokerRound, ChoicesFollowTheHerosCash)
{
    struct Case {
        std::int32_t cash;
        bool allowed;
        bool increase, follow;
    };
    // Bet 10 and minimum 10.
    for (Case const& k : { Case { 100, true, true, true }, Case { 100, false, false, true }, Case { 20, true, true, true },
             Case { 19, true, false, true }, Case { 10, true, false, true }, Case { 9, true, false, false }, Case { 0, true, false, false } }) {
        Table t;
        // Set before the frames to state 3, in which the choices to show are decided.
        t.host.cash[0] = k.cash;
        t.host.increase_allowed = k.allowed;
        ASSERT_TRUE(t.until(3));
        EXPECT_EQ(t.visible(kIncrease), k.increase) << k.cash;
        EXPECT_EQ(t.visible(kFollow), k.follow) << k.cash;
        EXPECT_TRUE(t.visible(kStop)) << k.cash;
    }
}

TEST(Q5PokerRound, APointerRestingOnAChoiceLightsNothingUntilItMoves)
{
    Table t;
    // State 2 is the last one before the choices appear, so the pointer can be put in place while
    // nothing is there.
    ASSERT_TRUE(t.until(2));
    // The pointer rests where the stop choice will be shown.
    Point const stop { 30 + 3, 446 + 2 * kLine + 40 + 3 };
    t.at = stop;
    t.frame();
    ASSERT_EQ(t.poker.state(), 3u);
    // Showing the choices asks for the pointer to be set where it already is. The request can be
    // taken once: the second take is empty.
    EXPECT_EQ(t.poker.take_warp(), std::optional<Point>(stop));
    EXPECT_FALSE(t.poker.take_warp());
    // A click counts only on a lit element, so this one, on a choice that isn't lit, must not
    // choose it.
    t.frame(1);
    EXPECT_FALSE(t.hovered(kStop));
    EXPECT_EQ(t.poker.state(), 3u);
    // `force` tests again where the pointer rests.
    t.frame(0, true);
    EXPECT_TRUE(t.hovered(kStop));
    // A move away and back lights it too.
    t.at = { 700, 10 };
    t.frame();
    EXPECT_FALSE(t.hovered(kStop));
    t.at = stop;
    t.frame();
    EXPECT_TRUE(t.hovered(kStop));
}

TEST(Q5PokerRound, ClicksOnTheChoices)
{
    struct Case {
        std::size_t el;
        char const* action;
        std::int32_t hero_cash;
        std::int32_t bet;
    };
    // The raise comes before the payment: the bet grows from 10 to 20 and the hero pays 20,
    // leaving 80. Following pays 10 and leaves 90; stopping pays nothing.
    for (Case const& k : { Case { kIncrease, "increase_bet", 80, 20 }, Case { kFollow, "follow_bet", 90, 10 },
             Case { kStop, "stop_bet", 100, 10 } }) {
        Table t;
        ASSERT_TRUE(t.until(3));
        t.click_on(k.el);
        EXPECT_EQ(t.host.actions[0], k.action);
        EXPECT_EQ(t.host.cash[0], k.hero_cash);
        EXPECT_EQ(t.host.bet, k.bet);
        // The click hid everything; player 2's step already ran.
        EXPECT_EQ(t.poker.state(), 6u) << k.action;
        // Starts at 1 to leave out the root, whose visibility is not tested here.
        for (std::size_t i = 1; i < kElementCount; ++i)
            EXPECT_FALSE(t.visible(i)) << i;
    }
}

TEST(Q5PokerRound, AClickOnNothingDoesNothing)
{
    Table t;
    ASSERT_TRUE(t.until(3));
    t.at = { 1000, 10 };
    t.frame();
    // A frame can carry more than one click; three in an empty place still choose nothing.
    t.frame(3);
    EXPECT_EQ(t.poker.state(), 3u);
    EXPECT_TRUE(t.visible(kChoices));
}

// ---------------------------------------------------------------------------
// The opponents

TEST(Q5PokerOpponents, ReactionLinesAndTheirIndexes)
{
    // Player 4 follows: one of 280, 178, 179 by the draw.
    struct Case {
        std::uint32_t draw;
        char const* line;
    };
    // The cases stand on both sides of each border between thirds, so a border moved by one draw
    // would be noticed.
    for (Case const& k : { Case { 0, "Qvl_Dialog_Play(280)" }, Case { 10922, "Qvl_Dialog_Play(280)" }, Case { 10923, "Qvl_Dialog_Play(178)" },
             Case { 21844, "Qvl_Dialog_Play(178)" }, Case { 21845, "Qvl_Dialog_Play(179)" }, Case { 32767, "Qvl_Dialog_Play(179)" } }) {
        Table t;
        // Players 2 and 3 stop in all cases, so only player 4's line depends on the draw.
        t.host.scenario = { "stop_bet", "stop_bet", "follow_bet" };
        ASSERT_TRUE(t.until(3));
        t.host.next_draw = k.draw;
        // Forgets the runs that opened the game, leaving only the reactions to compare.
        t.host.runs.clear();
        t.click_on(kFollow);
        ASSERT_TRUE(t.until(10));
        // Players 2 and 3 stop (274, 282); player 4's line by the draw.
        EXPECT_EQ(t.host.runs, (std::vector<std::string> { "Qvl_Dialog_Play(274)", "Qvl_Dialog_Play(282)", k.line })) << k.draw;
    }
}

TEST(Q5PokerOpponents, AStoppedHeroHearsNoReactions)
{
    Table t;
    ASSERT_TRUE(t.until(3));
    t.click_on(kStop);
    t.host.runs.clear();
    // Round 4 takes the table to the showdown instead of another betting round. It is set in the
    // host, so no further rounds need playing.
    t.host.round = 4;
    t.host.winner = 2;
    ASSERT_TRUE(t.until(13));
    EXPECT_TRUE(t.host.runs.empty());
    // No menu until the next game: only the result panel.
    EXPECT_FALSE(t.visible(kChoices));
    EXPECT_TRUE(t.visible(kContinue));
}

TEST(Q5PokerOpponents, TheTableWaitsWhileTheScriptsRun)
{
    Table t;
    // Far more questions than the ten frames below can use up, so the wait lasts until the test
    // ends it.
    t.host.busy_for = 1000;
    t.frame(); // the setup
    t.frame(); // the new game: its first snippet keeps the scripts busy
    ASSERT_EQ(t.host.runs.size(), 1u);
    for (int k = 0; k < 10; ++k) {
        // Pointer moves, clicks and `force` together must neither start a second run nor change
        // the state while the scripts are busy.
        t.at = { 100 + k, 100 };
        EXPECT_FALSE(t.frame(1, true));
        EXPECT_EQ(t.host.runs.size(), 1u);
        EXPECT_EQ(t.poker.state(), 1u);
    }
    // Both must be cleared: busy_left ends the present wait, and busy_for keeps the next run from
    // beginning another.
    t.host.busy_for = 0;
    t.host.busy_left = 0;
    ASSERT_TRUE(t.until(3));
    EXPECT_EQ(t.host.runs.size(), 2u);
}

TEST(Q5PokerOpponents, ElliotRaisesWhenAllowed)
{
    Table t;
    // Only player 2 raises. The other two stop, so the question goes back to the hero at once.
    t.host.scenario = { "increase_bet", "stop_bet", "stop_bet" };
    ASSERT_TRUE(t.until(3));
    t.host.runs.clear();
    t.click_on(kFollow);
    ASSERT_TRUE(t.until(11));
    EXPECT_EQ(t.host.runs.front(), "Qvl_Dialog_Play(276)");
    // The raise adds the minimum to the bet: 10 + 10 = 20. The hero has already paid 10, so the
    // label below asks only for the other 10.
    EXPECT_EQ(t.host.bet, 20);
    // The hero is offered to follow player 2's raise.
    EXPECT_EQ(t.poker.text(kFollow)->text, "<follow_elliot_bet> (10$)");
    EXPECT_FALSE(t.visible(kIncrease));
    EXPECT_TRUE(t.visible(kFollow));
    t.click_on(kFollow);
    // Following the raise pays the minimum bet rather than the whole bet. The fake host doesn't
    // act on this call, so it is the call that is checked and not the cash.
    EXPECT_EQ(t.host.count_calls("Qvl_PuzzlePoker_PayMinBet()"), 1u);
    EXPECT_EQ(t.poker.state(), 2u);
}

// ---------------------------------------------------------------------------
// The showdown

struct Ending {
    // A showdown's setting and what must come of it: the runs in their order, and the state, which
    // is kEnd when the table closes and 13 when the result panel waits for the continue button.
    char const* name;
    std::int32_t game;
    std::int32_t winner;
    std::int32_t hero_cash_after;
    std::vector<std::string> runs; // after the hero's stop
    std::uint32_t state;
};

TEST(Q5PokerShowdown, Endings)
{
    // Losing game 5 gives reason 1, being out of cash gives 2, and losing game 4 to player 3 gives
    // 3, after that player's line. Other losses only play the winner's line. Winning game 5 stops
    // at 13 too, because the win is reported only after the continue button.
    std::vector<Ending> const endings {
        { "game 5 lost: reason 1", 5, 3, 50, { "return Qvl_PuzzlePoker_OnLose 1" }, Poker::kEnd },
        { "out of cash: reason 2", 2, 2, 0, { "return Qvl_PuzzlePoker_OnLose 2" }, Poker::kEnd },
        { "game 4 lost to player 3: reason 3", 4, 3, 50, { "Qvl_Dialog_Play(285)", "return Qvl_PuzzlePoker_OnLose 3" }, Poker::kEnd },
        { "game 2 won by player 4", 2, 4, 50, { "Qvl_Dialog_Play(281)" }, 13 },
        { "game 3 won by player 2", 3, 2, 50, { "Qvl_Dialog_Play(277)" }, 13 },
        { "game 5 won", 5, 1, 50, {}, 13 },
    };
    for (auto const& e : endings) {
        SCOPED_TRACE(e.name);
        Table t;
        t.host.game = e.game;
        t.host.winner = e.winner;
        t.host.scenario = { "stop_bet", "stop_bet", "stop_bet" };
        ASSERT_TRUE(t.until(3));
        t.click_on(kStop);
        // Changed only after the hero's stop, so the choices were still offered for the full 100
        // and only the showdown sees the new amount.
        t.host.cash[0] = e.hero_cash_after;
        t.host.round = 4;
        t.host.runs.clear();
        bool ended = false;
        // State 13 waits for a click, so the loop must stop there itself; 20 frames bound the
        // rest.
        for (int k = 0; k < 20 && !ended && t.poker.state() != 13; ++k)
            ended = t.frame();
        EXPECT_EQ(t.host.runs, e.runs);
        EXPECT_EQ(t.poker.state(), e.state);
        EXPECT_EQ(ended, e.state == Poker::kEnd);
        // The pot is given out exactly once, also when the hero's loss ends the table.
        EXPECT_EQ(t.host.count_calls(fmt::format("return Qvl_PuzzlePoker_GivePotTo {}", e.winner)), 1u);
        if (e.state == 13) {
            // The winner's portrait in the panel, the continue button shown.
            EXPECT_TRUE(t.visible(kContinue));
            EXPECT_TRUE(t.visible(kBubble2));
            EXPECT_TRUE(t.visible(kCards2));
        }
    }
}

TEST(Q5PokerShowdown, ContinueToTheNextGameOrToTheWin)
{
    // The fake's winner is player 1 by default and the hero keeps his cash, so neither game ends
    // in a loss: 3 has a next game and 5 is the last.
    for (std::int32_t game : { 3, 5 }) {
        Table t;
        t.host.game = game;
        t.host.scenario = { "stop_bet", "stop_bet", "stop_bet" };
        ASSERT_TRUE(t.until(3));
        t.click_on(kStop);
        t.host.round = 4;
        ASSERT_TRUE(t.until(13));
        t.host.runs.clear();
        Point const p = t.poker.abs(kContinue);
        t.at = { p.x + 3, p.y + 3 };
        // The first frame lights the button and the second clicks it. This is written out because
        // click_on doesn't give back the frame's result, which is needed here.
        t.frame();
        bool const ended = t.frame(1);
        if (game == 5) {
            EXPECT_TRUE(ended);
            EXPECT_EQ(t.host.runs, (std::vector<std::string> { "Qvl_PuzzlePoker_OnWin()" }));
        } else {
            EXPECT_FALSE(ended);
            // The next game starts.
            EXPECT_EQ(t.host.runs, (std::vector<std::string> { "Qvl_PuzzlePoker_LoadNextGame()", "Qvl_PlayActionVideo(\"ma0013\")" }));
        }
    }
}

TEST(Q5PokerShowdown, AWinnerOutsideThePlayersKeepsThePicture)
{
    Table t;
    // Past the four players: the fake gives the pot to nobody, and the panel has no portrait to
    // choose.
    t.host.winner = 9;
    t.host.scenario = { "stop_bet", "stop_bet", "stop_bet" };
    ASSERT_TRUE(t.until(3));
    t.click_on(kStop);
    t.host.round = 4;
    auto const before = t.poker.sprite(kWinnerPortrait)->bank;
    // ASSERT inside the lambda leaves only the lambda, so the checks below still run when the
    // state isn't reached.
    std::string const log = quelvara_testing::warnings_while([&] { ASSERT_TRUE(t.until(13)); });
    EXPECT_NE(log.find("poker: winner 9, no picture"), std::string::npos) << log;
    // The same bank as before the showdown: an unknown winner must not clear the picture.
    EXPECT_EQ(t.poker.sprite(kWinnerPortrait)->bank, before);
}

// ---------------------------------------------------------------------------
// Junk from the scripts

// A game whose font.txt lacks the table's two fonts and whose string tables
// lack its labels (the base made-up game): each is logged once, the labels
// show their keys' words, and the texts take a font that draws, so each
// choice is as tall as a line of text and a click on it lands.
TEST(Q5PokerTable, MissingFontsAndStringsAreToldAndTheChoicesStayClickable)
{
    ASSERT_TRUE(g5world::generated().ok) << g5world::generated().output;
    std::filesystem::path const liberation = "/usr/share/fonts/truetype/liberation2";
    // The expected height depends on this font, so the test is skipped where it isn't installed.
    if (!std::filesystem::exists(liberation / "LiberationSans-Regular.ttf"))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    std::vector<std::filesystem::path> const folders { liberation };
    // The lookup searches only the given folder, so other fonts on the machine can't change the
    // result.
    auto const fonts = quelvara3_engine::quelvara5_fonts::Fonts::load_with(game_files(), "de",
        [folders](std::string_view name) { return quelvara_data::system_fonts::font_in(folders, name); });
    // A precondition: if the game had this font, there would be no fallback to test.
    ASSERT_FALSE(fonts.gdi("QvlFont_PokerChoice").has_value()) << "the base tree has the poker fonts";
    // Gives no text for any key, while the rest of the fake plays on as usual.
    struct NoStrings : FakeHost {
        std::string string(std::string_view) override { return {}; }
    } host;
    // Optional, so that the poker can be built inside the capture below and still be used after
    // it. Building it and giving it the fonts both belong inside, as the log must hold the
    // messages about strings and about fonts.
    std::optional<Poker> poker;
    auto const logged = quelvara_testing::warnings_while([&] {
        poker.emplace(game_files(), host);
        poker->use_fonts(fonts);
    });
    for (char const* key : { "increase_bet", "follow_bet", "stop_bet", "winner", "back_to_game" }) {
        auto const line = fmt::format("poker: the string tables have no {}: its own name is shown", key);
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
        // The first and the last place of the line being the same means it was logged once.
        EXPECT_EQ(logged.find(line), logged.rfind(line)) << "told once: " << key;
    }
    for (char const* font : { "QvlFont_PokerChoice", "QvlFont_PokerContinue" }) {
        auto const line = fmt::format("poker: font.txt has no {} that can be drawn: its texts are drawn in QvlFont_Default", font);
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
        EXPECT_EQ(logged.find(line), logged.rfind(line)) << "told once: " << font;
    }
    // Without a string the key is shown with spaces for its underscores.
    EXPECT_EQ(poker->text(kStop)->text, "stop bet");
    EXPECT_EQ(poker->text(kContinue)->text, "back to game");
    for (std::size_t i : { kIncrease, kFollow, kStop, kContinue, kWinnerLabel }) {
        EXPECT_EQ(poker->text(i)->font, "QvlFont_Default") << i;
        // A text without a height would leave no area to click, so the fallback font must give a
        // real line, here 30.
        EXPECT_EQ(fonts.text_height(poker->text(i)->font, poker->text(i)->text, poker->text(i)->width), 30) << i;
    }
}

TEST(Q5PokerJunk, JunkAnswersReadAsZeroFalseAndNoAction)
{
    // One value of each kind a script may return. The text "much" is no number, and `true` counts
    // as yes for the yes-or-no questions but as 0 where a number is wanted.
    for (Value junk : { Value::nil(), Value::other("table"), Value::str("much"), Value::num(std::nan("")), Value::of_bool(true) }) {
        SCOPED_TRACE(junk.trace());
        Table t;
        t.host.junk = junk;
        // Hundreds of frames of clicks everywhere: the table goes on, bounded.
        for (int k = 0; k < 300; ++k) {
            // Spreads the pointer over the picture by wrapping: step 28 gives (12, 332). Clicks
            // come every third frame and `force` every fifth, so they meet in changing
            // combinations.
            t.at = { (k * 37) % 1024, (k * 53) % 576 };
            t.frame(k % 3 == 0 ? 1u : 0u, k % 5 == 0);
            // The steps waiting in the queue must not pile up, however the answers send the table
            // round.
            EXPECT_LE(t.poker.queue().size(), 8u);
        }
        EXPECT_LE(t.poker.state(), Poker::kEnd);
    }
}

TEST(Q5PokerJunk, DrawsIntoPicturesOfTheRightSizeOnly)
{
    Table t;
    ASSERT_TRUE(t.until(3));
    auto fonts = quelvara3_engine::quelvara5_fonts::Fonts::from_defs({}, {});
    // Sixteen pixels can't hold the 1024 by 576 picture, so the draw must leave the buffer as it
    // was.
    std::vector<std::uint32_t> small(16, 0x123456);
    t.poker.draw(small, fonts);
    EXPECT_EQ(small, std::vector<std::uint32_t>(16, 0x123456));
    std::vector<std::uint32_t> picture(1024 * 576, 0);
    t.poker.draw(picture, fonts);
    // The choice background at (10, 446) and the hero's first card at (774, 476).
    EXPECT_EQ(picture[446 * 1024 + 10] & 0xFFFFFF, 0x405060u);
    EXPECT_EQ(picture[476 * 1024 + 774] & 0xFFFFFF, 0x202020u);
    // The corner lies outside the drawn elements and keeps its old value: the table draws over the
    // picture without clearing it.
    EXPECT_EQ(picture[0], 0u);
}

} // namespace

} // namespace quelvara5_poker_test
