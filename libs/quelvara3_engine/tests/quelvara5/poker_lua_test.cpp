// Game 5's poker table played with the Lua runtime through its host over
// the game manager: the generated scripts of tools/g5world played to the
// hero's win and to his loss, and scripts that raise errors or answer junk.
#include "g5world_fixture.h"

#include "quelvara3_engine/quelvara5/poker_host.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

namespace quelvara5_poker_lua_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
using namespace quelvara3_engine::quelvara5_poker;
namespace engine = quelvara5_script::engine;
using quelvara5_script::game::Game;

// Every non-empty text is 20 high whatever its font, so the places of the elements don't depend on
// fonts being loaded.
std::int32_t measure(std::string_view, std::string_view text, std::int32_t, bool) { return text.empty() ? 0 : 20; }

// One whole table with its real script runtime. The host is built over the game and the poker over
// the host, so the members stand in building order: C++ destroys them in reverse, and the poker
// goes before what it was given.
struct LuaTable {
    std::shared_ptr<quelvara_data::StdDir> files = std::make_shared<quelvara_data::StdDir>(g5world::generated().folder);
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(files);
    std::optional<Game> game;
    std::unique_ptr<PokerHost> host;
    std::unique_ptr<Poker> poker;

    // A table over the scripts that `lua` loads (none when empty).
    explicit LuaTable(std::string const& lua)
    {
        // EXPECT rather than ASSERT, because ASSERT leaves by a return with a value, which a
        // constructor can't have.
        EXPECT_TRUE(g5world::generated().ok) << g5world::generated().output;
        auto made = Game::create(engine::EngineHandle(stage));
        EXPECT_TRUE(made);
        game.emplace(std::move(*made));
        if (!lua.empty()) {
            // Zero results are asked for: the script is loaded for the globals it defines.
            auto loaded = game->script().one_shot(lua, std::nullopt, 0);
            EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
        }
        // The lookup wraps the key in angle brackets, so a test can tell which key was asked for
        // without any string table.
        host = std::make_unique<PokerHost>(*game, stage->seed(), [](std::string_view key) { return fmt::format("<{}>", key); });
        poker = std::make_unique<Poker>(*files, *host);
    }

    // The text of a generated script.
    static std::string file(std::string_view name)
    {
        return quelvara_testing::read_text(g5world::generated().folder / "datas" / "scripts" / std::string(name));
    }

    // Evaluates a Lua expression after play: "Poker.game" is run as "return Poker.game" and its
    // first value is given. A failing script or an empty answer becomes nil, so the comparison in
    // the test fails instead of the test crashing.
    Value global(std::string_view expression)
    {
        auto v = game->script().one_shot(fmt::format("return {}", expression), std::nullopt, 1);
        return v && !v->empty() ? v->front() : Value::nil();
    }

    bool hovered(std::size_t el) const { return poker->text(el) && poker->text(el)->hovered; }

    // The hero stops betting in every game and goes on after every
    // showdown; true when the table ended within `limit` frames.
    bool play(int limit)
    {
        for (int k = 0; k < limit; ++k) {
            // With neither button shown the pointer waits at (0, 0) without clicking, and the
            // table moves on by itself.
            std::optional<std::size_t> target;
            if (poker->el(kContinue).visible)
                target = kContinue;
            else if (poker->el(kStop).visible)
                target = kStop;
            Point p { 0, 0 };
            if (target) {
                Point const at = poker->abs(*target);
                // The extra k % 2 shifts the pointer by one pixel between frames, since a pointer
                // at rest lights nothing when an element appears beneath it.
                p = { at.x + 2 + k % 2, at.y + 2 };
            }
            // The click waits for a frame in which an earlier move has already lit the button, so
            // choosing takes at least two frames.
            std::uint32_t const clicks = target && hovered(*target) ? 1 : 0;
            if (poker->frame(*host, p.x, p.y, clicks, false, measure))
                return true;
            // Gives the game's scripts their turn after each frame. The frame that ends the table
            // returns before this line.
            game->run();
        }
        return false;
    }
};

TEST(Q5PokerLua, TheGeneratedScriptReachesOnWin)
{
    LuaTable t(LuaTable::file("poker_win.lua"));
    // 500 frames is only a bound against a table that never ends.
    ASSERT_TRUE(t.play(500));
    EXPECT_EQ(t.global("Poker.result"), Value::str("win"));
    EXPECT_EQ(t.global("Poker.game"), Value::num(5));
    EXPECT_EQ(t.global("Poker.log[1]"), Value::str("InitGame"));
    // The streamed front() is evaluated only when the check fails, so an empty list is not read.
    EXPECT_TRUE(t.host->warnings().empty()) << t.host->warnings().front();
    EXPECT_TRUE(t.game->runs().empty());
}

TEST(Q5PokerLua, TheGeneratedScriptReachesOnLose)
{
    LuaTable t(LuaTable::file("poker_lose.lua"));
    ASSERT_TRUE(t.play(500));
    // Game 5 went to player 4: the loss of reason 1.
    EXPECT_EQ(t.global("Poker.result"), Value::str("lose 1"));
    EXPECT_EQ(t.global("Poker.cash[4]"), Value::num(100));
    EXPECT_TRUE(t.host->warnings().empty()) << t.host->warnings().front();
}

TEST(Q5PokerLua, TheHostSharesTheStagesGenerator)
{
    LuaTable t("");
    // Read before the draw, because rand() moves the stage's own seed.
    std::uint32_t expected_seed = t.stage->seed();
    std::uint32_t const draw = t.host->rand();
    // The unsigned product wraps at 32 bits, and the draw is bits 16 to 30, thus 0 to 32767. From
    // seed 0 the new seed would be 2531011 and the draw 38.
    expected_seed = expected_seed * 214013u + 2531011u;
    EXPECT_EQ(t.stage->seed(), expected_seed);
    EXPECT_EQ(draw, (expected_seed >> 16) & 0x7FFF);
    EXPECT_EQ(t.host->string("winner"), "<winner>");
}

TEST(Q5PokerLua, CallsGiveTheirCountOfValues)
{
    LuaTable t("function Two(a, b) return a + b, 'x', 'surplus' end");
    // With arguments, the function that the snippet returns is called with them. Two gives three
    // values, and asking for 2 drops 'surplus'.
    EXPECT_EQ(t.host->call("return Two", std::vector { Value::num(2), Value::num(3) }, 2),
        (std::vector { Value::num(5), Value::str("x") }));
    // Without arguments the snippet's own values count, padded with nil up to the 3 asked for.
    EXPECT_EQ(t.host->call("return 1", std::nullopt, 3), (std::vector { Value::num(1), Value::nil(), Value::nil() }));
    // A failure: logged, and nils.
    EXPECT_EQ(t.host->call("error('boom')", std::nullopt, 2), (std::vector { Value::nil(), Value::nil() }));
    ASSERT_EQ(t.host->warnings().size(), 1u);
    // rfind from position 0 matches only at the start, so this tests the prefix.
    EXPECT_EQ(t.host->warnings()[0].rfind("poker: ", 0), 0u);
    EXPECT_NE(t.host->warnings()[0].find("boom"), std::string::npos);
}

TEST(Q5PokerLua, ARunWhileBusyIsDroppedAndLogged)
{
    LuaTable t("function Wait() coroutine.yield() end");
    // The yield leaves the run unfinished, and with no game->run() in between the host is still
    // busy at the next run.
    t.host->run("Wait()", std::nullopt);
    EXPECT_TRUE(t.host->busy());
    t.host->run("Other()", std::nullopt);
    ASSERT_EQ(t.host->warnings().size(), 1u);
    EXPECT_EQ(t.host->warnings()[0], "poker: Other(): not run");
}

TEST(Q5PokerLua, ScriptsThatRaiseOrAnswerJunk)
{
    struct Case {
        char const* name;
        std::string lua;
    };
    for (Case const& k : {
             Case { "no poker functions at all", "" },
             Case { "every function raises", "setmetatable(_G, { __index = function(t, name) return function() error(name .. ' fails') end end })" },
             Case { "every function answers junk",
                 "setmetatable(_G, { __index = function(t, name) return function() return {}, print, 'words' end end })" },
         }) {
        SCOPED_TRACE(k.name);
        LuaTable t(k.lua);
        for (int frame = 0; frame < 200; ++frame) {
            // The steps 37 and 53 wrap at the picture's 1024 by 576 and spread the pointer over
            // it: frame 28 gives (12, 332).
            std::int32_t const x = (frame * 37) % 1024, y = (frame * 53) % 576;
            t.poker->frame(*t.host, x, y, frame % 3 == 0 ? 1u : 0u, frame % 5 == 0, measure);
            t.game->run();
            EXPECT_LE(t.poker->queue().size(), 8u);
        }
        // The table goes on: the choices stay on offer.
        EXPECT_LE(t.poker->state(), Poker::kEnd);
        // Junk answers raise nothing in Lua, so a warning is demanded only where functions are
        // missing or raise.
        if (k.lua.find("error") != std::string::npos || k.lua.empty()) {
            EXPECT_FALSE(t.host->warnings().empty());
        }
    }
}

} // namespace

} // namespace quelvara5_poker_lua_test
