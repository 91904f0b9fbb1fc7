// The tower game: the bounce past cell 99, the demon's throws and their
// draws, a player's move with its landing's snake (95 + 6 -> 97 -> 87), the
// demon stepping back off the player, the markers beside the player's pawn,
// and a race won on the generated tower.
#include "q3cour_world.h"

#include <gtest/gtest.h>

namespace hooks_tourmagi_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3cour_world;

std::size_t draws(Game const& g, std::size_t from, std::vector<std::int32_t>* values = nullptr)
{
    std::size_t n = 0;
    for (std::size_t k = from; k < g.trace()->size(); ++k) {
        auto const& line = (*g.trace())[k];
        if (line.starts_with("rand ")) {
            ++n;
            if (values)
                values->push_back(std::stoi(line.substr(5)));
        }
    }
    return n;
}

std::size_t marker_slots(Game const& g)
{
    return static_cast<std::size_t>(std::ranges::count_if(g.slots().slots(), [](auto const& s) { return s.name.starts_with("pd"); }));
}

struct Tower {
    Game game;
    std::unique_ptr<Script> script;
    hooks::Hx hx;

    explicit Tower(PlaceWorld const& w)
        : game(w.started("tourmagi.wam", 39))
        , script(w.script())
        , hx { game, *script }
    {
        script->q3_state.world = 1;
    }
    hooks::Tower& t() { return game.puzzles().tower; }
};

TEST(Q3Tourmagi, BounceAndTheDemonsThrows)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    using hooks::tourmagi::bounce;
    EXPECT_EQ(bounce(100), 98);
    EXPECT_EQ(bounce(101), 97);
    EXPECT_EQ(bounce(99), 99);
    EXPECT_EQ(bounce(95 + 6), 97);
    PlaceWorld w("tourmagi");
    struct Case {
        std::int32_t demon;
        std::int32_t die; // 0: drawn
        bool error;
    };
    std::vector<Case> const cases {
        { 40, 6, false }, { 89, 6, false }, { -5, 6, false }, { 92, 6, true },
        { 93, 6, false }, { 95, 4, false }, { 98, 1, false }, { 99, 0, false },
        { 90, 0, false }, { 91, 0, false },
    };
    for (auto const& c : cases) {
        Tower k(w);
        k.t().demon_cell = c.demon;
        auto const from = trace_size(k.game);
        std::int32_t const die = hooks::tourmagi::demon_die(k.hx);
        std::vector<std::int32_t> values;
        std::size_t const n = draws(k.game, from, &values);
        bool const drawn = c.demon == 90 || c.demon == 91;
        EXPECT_EQ(n, drawn ? 1u : 0u) << c.demon;
        if (drawn) {
            EXPECT_EQ(die, values[0] % 100 < 40 ? 92 - c.demon : 6) << c.demon;
        } else {
            EXPECT_EQ(die, c.die) << c.demon;
        }
        EXPECT_EQ(logged(k.game, "DemonLancerDe n'a pas trouve un lancer correct"), c.error) << c.demon;
    }
    // At 90 the demon jumps to 92 with chance 40 in 100: over many throws both come.
    Tower k(w);
    k.t().demon_cell = 90;
    std::size_t twos = 0, sixes = 0;
    for (int n = 0; n < 200; ++n)
        (hooks::tourmagi::demon_die(k.hx) == 2 ? twos : sixes) += 1;
    EXPECT_GT(twos, 40u);
    EXPECT_GT(sixes, 80u);
}

TEST(Q3Tourmagi, PlayerMovesLandsOnASnakeAndSlidesDown)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("tourmagi");
    Tower k(w);
    k.hx.set_flag(914, 1); // set up: the view entries keep the cells
    auto const start = trace_size(k.game);
    k.t().player_cell = 95;
    k.hx.set_flag(800, 95);
    k.t().demon_cell = 60;
    k.t().gboy_result = 6;
    struct Frame {
        std::int32_t player_cell, target, landing, film;
        std::vector<std::string> commands;
    };
    std::vector<Frame> const frames {
        // The result: the player's next cell, 95 + 6 bounced.
        { 95, 97, -1, 0, {} },
        // The move to 97, a steep cell.
        { 97, -1, 97, 0, { "(AngleWarpX=-156)", "(AngleWarpY=60)", "(Vue=97)", "(LIMITEANGLEWARPY=70)" } },
        // The landing: a snake to 87 with the player's film.
        { 97, 87, -1, 68, {} },
        { 87, -1, 87, 0, { "(AngleWarpX=-156)", "(AngleWarpY=20)", "(Vue=87)", "(LIMITEANGLEWARPY=70)", "(Cinema=68,fps=25)" } },
        { 87, -1, -1, 0, {} },
    };
    for (std::size_t n = 0; n < frames.size(); ++n) {
        auto const& f = frames[n];
        auto const from = trace_size(k.game);
        hooks::tourmagi::frame(k.hx, {});
        auto const cmds = commands(k.game, from);
        EXPECT_EQ(k.t().player_cell, f.player_cell) << n;
        EXPECT_EQ(k.t().player_target, f.target) << n;
        EXPECT_EQ(k.t().player_landing, f.landing) << n;
        EXPECT_EQ(k.t().pending_film, f.film) << n;
        EXPECT_EQ(cmds, f.commands) << n;
        EXPECT_EQ(k.hx.flag(800), f.player_cell) << n;
    }
    EXPECT_EQ(draws(k.game, start), 0u);
}

TEST(Q3Tourmagi, DemonTurnsStepBackAndWins)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("tourmagi");
    struct Case {
        std::int32_t player, demon;
        std::vector<std::int32_t> demon_cells; // after each frame of the demon's move
        bool demon_won;
    };
    std::vector<Case> const cases {
        { 46, 40, { 46, 45 }, false },      // onto the player: one cell short on the next frame
        { 39, 40, { 46, 56 }, false },      // a ladder with the demon's film
        { 39, 80, { 86, 76 }, false },      // a snake
        { 39, 93, { 99 }, true },           // 93 always reaches 99
        { 60, 58, { 64, 74 }, false },      // from 58, +6 lands on the ladder at 64
    };
    for (auto const& c : cases) {
        Tower k(w);
        k.hx.set_flag(914, 1);
        k.t().player_cell = c.player;
        k.t().demon_cell = c.demon;
        hooks::tourmagi::frame(k.hx, { 3, 1, "TAS_ZONE_CASESUIV" });
        EXPECT_TRUE(k.t().demon_turn) << c.demon;
        EXPECT_TRUE(k.hx.input_lock()) << c.demon;
        for (auto cell : c.demon_cells) {
            hooks::tourmagi::frame(k.hx, {});
            EXPECT_EQ(k.t().demon_cell, cell) << c.demon;
            EXPECT_EQ(k.hx.flag(801), cell) << c.demon;
        }
        EXPECT_EQ(k.hx.flag(981), c.demon_won ? 1 : 0) << c.demon;
        if (c.demon_won) {
            EXPECT_TRUE(logged(k.game, "Demon a Gagne !!!"));
            EXPECT_EQ(k.hx.flag(914), 0);
            EXPECT_FALSE(k.hx.input_lock());
            continue;
        }
        // The demon settled: the hand-held game opens at full music volume.
        EXPECT_EQ(k.t().demon_target, -1) << c.demon;
        hooks::tourmagi::frame(k.hx, {});
        EXPECT_EQ(k.game.run_state().screen, Screen::GBoy) << c.demon;
        EXPECT_FALSE(k.hx.input_lock()) << c.demon;
        EXPECT_EQ(k.hx.music_volume(), 99) << c.demon;
    }
}

TEST(Q3Tourmagi, WonPlayerIgnoresThrowsAndMarkersFollowTheDemon)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("tourmagi");
    Tower k(w);
    k.t().player_won = true;
    hooks::tourmagi::frame(k.hx, { 3, 1, "TAS_ZONE_CASESUIV" });
    EXPECT_FALSE(k.t().demon_turn);
    EXPECT_EQ(k.t().demon_target, -1);
    // A lock found on at an idle frame is cleared.
    k.hx.set_input_lock(true);
    hooks::tourmagi::frame(k.hx, {});
    EXPECT_FALSE(k.hx.input_lock());
    EXPECT_TRUE(logged(k.game, "freeze still set in the tower: cleared"));
    struct Case {
        std::int32_t demon;
        std::size_t slots;
    };
    for (auto const& c : std::vector<Case> { { 51, 2 }, { 52, 2 }, { 49, 2 }, { 48, 2 }, { 53, 0 }, { 50, 0 }, { 47, 0 } }) {
        k.t().player_cell = 50;
        k.t().demon_cell = c.demon;
        hooks::tourmagi::pawns(k.hx);
        EXPECT_EQ(marker_slots(k.game), c.slots) << c.demon;
    }
}

TEST(Q3Tourmagi, LoadRestoresTheCells)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("tourmagi");
    Tower k(w);
    EXPECT_EQ(k.hx.flag(914), 0); // the script of its own has not been set up
    hooks::tourmagi::view(k.hx);
    EXPECT_EQ(k.hx.flag(914), 1);
    EXPECT_EQ(k.t().player_cell, 39);
    EXPECT_EQ(k.t().demon_cell, 40);
    EXPECT_EQ(marker_slots(k.game), 2u);
    k.hx.set_flag(800, 70);
    k.hx.set_flag(801, 2147483647);
    k.hx.set_flag(151, 1);
    k.game.puzzles().rearm_all();
    hooks::tourmagi::view(k.hx);
    EXPECT_EQ(k.t().player_cell, 70);
    EXPECT_EQ(k.t().demon_cell, 2147483647);
    EXPECT_TRUE(k.t().player_won);
    EXPECT_EQ(marker_slots(k.game), 0u);
    // A demon on an odd cell still throws without overflow.
    k.t().player_won = false;
    hooks::tourmagi::frame(k.hx, { 3, 1, "TAS_ZONE_CASESUIV" });
    EXPECT_EQ(k.t().demon_target, 99);
}

TEST(Q3TourmagiScenario, RaceWonByThePlayer)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("tourmagi");
    auto g = w.started("tourmagi.wam", 39);
    EXPECT_EQ(flag(g, 914), 1);
    double now = 1.0;
    auto frame = [&] { g.step(now += 0.04); };
    g.zone_hook(3, 1, "TAS_ZONE_CASESUIV");
    for (int n = 0; n < 20 && g.mode() != Mode::Screen; ++n)
        frame();
    ASSERT_EQ(g.run_state().screen, Screen::GBoy);
    EXPECT_EQ(flag(g, 801), 56); // 40 + 6 is a ladder
    // The hand-held game lit 60 stars: the player goes straight to 99.
    g.puzzles().tower.gboy_result = 60;
    g.stop_screen();
    for (int n = 0; n < 10 && flag(g, 151) == 0; ++n)
        frame();
    EXPECT_EQ(flag(g, 151), 1);
    EXPECT_EQ(flag(g, 800), 99);
    EXPECT_TRUE(g.puzzles().tower.player_won);
    EXPECT_TRUE(g.puzzles().in_tourmagi);
    EXPECT_FALSE(g.script()->error) << *g.script()->error;
}

} // namespace

} // namespace hooks_tourmagi_test
