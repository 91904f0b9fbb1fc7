// The tower game ("tourmagi.wam"): the player races a demon up a spiral of
// cells 39 to 99 drawn on the tower map. A click on the throw zone moves the
// demon by its fixed throw, then the hand-held game's lit stars move the
// player; ladders lead up, snakes down, each with its film; the first on
// cell 99 wins.
#include "quelvara3_engine/hooks/places.h"

#include <algorithm>
#include <array>

namespace quelvara3_engine::core::hooks::tourmagi {

namespace {

using quelvara_base::log::Level;

// Runs the race as a small state machine kept in the shared Tower state, advanced by one step per
// frame. A target or landing cell of -1 means that no move is pending. A click on the throw zone
// sets the demon's target, later frames move it through any ladder or snake, and then the
// hand-held game opens; its result sets the player's target, which is shown on one frame and
// settled on the next. Each move is also written to the script flags, from which view restores the
// cells on a reload.
constexpr std::int64_t kPlayerCell = 800, kDemonCell = 801;
constexpr std::int64_t kSetUp = 914, kPlayerWon = 151, kDemonWon = 981;
constexpr std::int32_t kGoal = 99;
constexpr std::int32_t kPlayerStart = 39, kDemonStart = 40;
constexpr std::int32_t kDemonThrow = 6;
constexpr std::string_view kThrowZone = "TAS_ZONE_CASESUIV";
constexpr std::int32_t kPlayerLadderFilm = 67, kPlayerSnakeFilm = 68, kDemonLadderFilm = 69, kDemonSnakeFilm = 70;
constexpr std::int32_t kGameMusic = 40, kFullVolume = 99;

// A ladder (up) or a snake (down) and the cell it leads to.
struct Special {
    std::int32_t cell;
    std::int32_t to;
};
constexpr std::array<Special, 11> kSpecials { {
    { 46, 56 }, { 51, 61 }, { 64, 74 }, { 89, 99 }, { 58, 78 },             // ladders
    { 50, 40 }, { 62, 52 }, { 73, 63 }, { 86, 76 }, { 97, 87 }, { 92, 72 }, // snakes
} };
// The cells whose view the camera looks down on.
constexpr std::array<std::int32_t, 11> kSteepCells { 46, 50, 51, 58, 62, 64, 73, 86, 89, 92, 97 };

std::optional<Special> special(std::int32_t cell)
{
    for (auto const& s : kSpecials) {
        if (s.cell == cell)
            return s;
    }
    return std::nullopt;
}

// Cells come from the flags a save restored: sums never wrap.
std::int32_t add(std::int32_t a, std::int64_t b)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, INT32_MIN, INT32_MAX));
}

struct Marker {
    std::string_view entity;
    std::int32_t offset; // the demon's cell less the player's
    char letter;         // of the bank name
};
constexpr std::array<Marker, 4> kMarkers { {
    { "TAS_DEMONPLUS1", 1, 'a' },
    { "TAS_DEMONPLUS2", 2, 'b' },
    { "TAS_DEMONMOINS1", -1, 'c' },
    { "TAS_DEMONMOINS2", -2, 'd' },
} };

void start_gboy(Hx& hx, Tower& t)
{
    hx.set_input_lock(false);
    t.demon_turn = false;
    hx.run("(StopMusik=1)");
    hx.run(fmt::format("(StartMusik={})", kGameMusic));
    hx.log(Level::Debug, "-------- Lancement Game Boy");
    // The volume is read before it is raised, so the earlier level is still there to be restored.
    t.saved_music_volume = hx.music_volume();
    hx.set_music_volume(kFullVolume);
    hx.start_screen(Screen::GBoy);
}

} // namespace

// The throw is 6 up to cell 89. From 90 or 91, 40 draws in 100 give the 2 or 1 that lands on the
// snake at 92, and the rest give 6. Beyond 92 the throw is exactly what the goal needs: 4 from
// cell 95. Cell 92 is a snake the demon should not rest on, hence the error there.
std::int32_t demon_die(Hx& hx)
{
    std::int32_t const d = hx.puzzles().tower.demon_cell;
    if (d < 90)
        return kDemonThrow;
    if (d == 90 || d == 91) {
        std::int32_t const r = hx.game.script_rand() % 100;
        return r < 40 ? 92 - d : kDemonThrow;
    }
    if (d == 92) {
        hx.log(Level::Error, "DemonLancerDe n'a pas trouve un lancer correct");
        return kDemonThrow;
    }
    return kGoal - d;
}

void pawns(Hx& hx)
{
    auto& game = hx.game;
    // The old markers go first, so they don't pile up from move to move.
    hx.place_slots().remove_named("pd");
    auto const& t = hx.puzzles().tower;
    for (auto const& m : kMarkers) {
        // The offsets differ, so at most one marker matches. With the player on 46 and the demon
        // on 47, it is TAS_DEMONPLUS1 with banks pda1000000.spw and pda2000000.spw. The sum is
        // 64-bit, so an extreme restored cell can't overflow it.
        if (static_cast<std::int64_t>(t.demon_cell) != std::int64_t { t.player_cell } + m.offset)
            continue;
        auto const* wam = game.wam();
        std::optional<std::size_t> index;
        for (std::size_t e = 0; wam && e < wam->entities.size() && !index; ++e) {
            if (wam->entities[e].name == m.entity)
                index = e;
        }
        if (!index) {
            hx.log(Level::Error, fmt::format("{}: not in the WAM", m.entity));
            continue;
        }
        auto const* found = &wam->entities[*index];
        std::size_t const tracks = std::min<std::size_t>(found->states.size(), 2);
        for (std::size_t track = 0; track < tracks; ++track) {
            quelvara2_data::wam::EntityState state;
            auto const& words = found->states[track];
            for (std::size_t k = 0; k < state.words.size() && k < words.size(); ++k)
                state.words[k] = words[k];
            hx.push_slot(*index, state, track, fmt::format("pd{}{}000000.spw", m.letter, track + 1));
        }
    }
}

void view(Hx& hx)
{
    auto& t = hx.puzzles().tower;
    auto& reload = hx.puzzles().rearm.reload_pending;
    // A zero flag means a new game. The flags are written before the reload step below, so a
    // reload in the same call reads back cells 39 and 40.
    if (hx.flag(kSetUp) == 0) {
        hx.set_flag(kSetUp, 1);
        hx.set_flag(kDemonCell, kDemonStart);
        hx.set_flag(kPlayerCell, kPlayerStart);
        t.player_cell = kPlayerStart;
        t.demon_cell = kDemonStart;
        t.demon_target = t.player_landing = t.player_target = -1;
        t.pending_film = 0;
        t.gboy_result = 0;
        t.player_won = false;
    }
    if (reload) {
        t.player_cell = hx.flag(kPlayerCell);
        t.demon_cell = hx.flag(kDemonCell);
        t.player_won = hx.flag(kPlayerWon) != 0;
        t.gboy_result = 0;
    }
    t.demon_turn = false;
    pawns(hx);
    reload = false;
}

// The cases are tried in order: show a pending target, settle on a shown cell, then take a click
// or a result. The first ends the call, so a move takes at least two calls.
void player_part(Hx& hx, ClickedZone const& zone)
{
    auto& t = hx.puzzles().tower;
    if (t.player_target != -1) {
        hx.log(Level::Debug, fmt::format("---------------- JoueurChangeCase : {}", t.player_target));
        std::int32_t c = t.player_target;
        t.player_target = -1;
        // Two pawns can't share a cell: a player bound for 60 while the demon stands there goes to
        // 59.
        if (c == t.demon_cell)
            c = add(c, -1);
        t.player_landing = c;
        hx.set_flag(kPlayerCell, c);
        t.player_cell = c;
        hx.run(c == kGoal ? "(AngleWarpX=-90)" : "(AngleWarpX=-156)");
        // The steep cells are the same eleven that kSpecials lists, so a change to one table
        // usually calls for the other.
        hx.run(std::ranges::find(kSteepCells, c) != kSteepCells.end() ? "(AngleWarpY=60)" : "(AngleWarpY=20)");
        hx.run(fmt::format("(Vue={})", c));
        // The film runs after the view command, when the cell has already been stored.
        if (t.pending_film != 0) {
            hx.game.sfx_stop_all();
            hx.run(fmt::format("(Cinema={},fps=25)", t.pending_film));
            t.pending_film = 0;
        }
        return;
    }
    if (t.player_landing != -1) {
        hx.log(Level::Debug, fmt::format("---------------- JoueurGotoCase : {}", t.player_landing));
        t.player_cell = t.player_landing;
        hx.set_flag(kPlayerCell, t.player_cell);
        t.player_landing = -1;
        // Landing on 46 sets target 56 and the ladder film, both used by the next call. A
        // destination below the cell picks the snake film.
        if (auto const s = special(t.player_cell)) {
            t.player_target = s->to;
            t.pending_film = s->to > s->cell ? kPlayerLadderFilm : kPlayerSnakeFilm;
            return;
        }
        if (t.player_cell == kGoal) {
            hx.log(Level::Info, "Joueur a Gagne !!!");
            t.player_won = true;
            hx.set_flag(kPlayerWon, 1);
            hx.script.ctrl_scenar_in(hx.game);
            return;
        }
    }
    if (t.player_won)
        return;
    if (zone.value != 0 && zone.name == kThrowZone) {
        hx.set_input_lock(true);
        t.demon_turn = true;
        // Only records the target; frame makes the move on its next call. The input stays locked
        // until the hand-held game starts or the demon wins.
        t.demon_target = bounce(add(t.demon_cell, demon_die(hx)));
        hx.log(Level::Debug, fmt::format("########################## CaseDemon : {}", t.demon_target));
    }
    if (t.gboy_result > 0) {
        hx.log(Level::Debug, fmt::format("########################## Resultat GameBoy : {}", t.gboy_result));
        t.player_target = bounce(add(t.player_cell, t.gboy_result));
        hx.log(Level::Debug, fmt::format("########################## CaseJoueur : {}", t.player_target));
        // Cleared so that one result moves the player once.
        t.gboy_result = 0;
    }
}

void frame(Hx& hx, ClickedZone const& zone)
{
    auto& t = hx.puzzles().tower;
    // With no demon move under way the frame belongs to the player. A lock still set here is
    // cleared with a warning, and the player's part then runs below in the same frame.
    if (!t.demon_turn && t.demon_target == -1) {
        if (!hx.input_lock()) {
            player_part(hx, zone);
            return;
        }
        hx.log(Level::Warn, "freeze still set in the tower: cleared");
        hx.set_input_lock(false);
    }
    // With no target left but the turn still on, the demon has come to rest and the hand-held game
    // opens.
    if (t.demon_target == -1) {
        if (!t.demon_turn)
            player_part(hx, zone);
        else
            start_gboy(hx, t);
        return;
    }
    hx.log(Level::Debug, fmt::format("---------------- DemonGotoCase : {}", t.demon_target));
    t.demon_cell = t.demon_target;
    hx.set_flag(kDemonCell, t.demon_cell);
    t.demon_target = -1;
    pawns(hx);
    // Tested before ladders and snakes, so a demon landing on the player at 46 steps back to 45 on
    // the next frame without climbing.
    if (t.demon_cell == t.player_cell) {
        t.demon_target = add(t.demon_cell, -1);
        return;
    }
    if (auto const s = special(t.demon_cell)) {
        // The far cell is entered on the next frame through the same path, so it gets the same
        // checks for the player, a further special cell and the goal.
        t.demon_target = s->to;
        hx.game.sfx_stop_all();
        hx.run(fmt::format("(Cinema={},fps=25)", s->to > s->cell ? kDemonLadderFilm : kDemonSnakeFilm));
    } else if (t.demon_cell == kGoal) {
        hx.set_input_lock(false);
        t.demon_turn = false;
        hx.log(Level::Info, "Demon a Gagne !!!");
        hx.game.sfx_stop_all();
        // With this flag back at 0, the next call of view starts a new game.
        hx.set_flag(kSetUp, 0);
        hx.set_flag(kDemonWon, 1);
        hx.script.ctrl_scenar_in(hx.game);
    } else {
        player_part(hx, zone);
    }
}

} // namespace quelvara3_engine::core::hooks::tourmagi
