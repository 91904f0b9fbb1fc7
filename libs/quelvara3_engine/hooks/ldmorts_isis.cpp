// The land of the dead's Isis tiles (views 7 to 10): two rows of twelve
// tiles shuffled once per game, their places kept in the script's flags; in
// view 10 a tile is picked up and swapped with the one on another place of
// its row until every tile lies on its own place.
#include "quelvara3_engine/hooks/ldmorts.h"

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/place_anim/slots.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::core::hooks::ldmorts {

namespace {

using quelvara_base::log::Level;

// Each row takes twelve flags, 510 to 521 and 522 to 533, back to back, so a longer lower row
// would write into the upper row's flags.
constexpr std::int64_t kSolved = 63, kShuffled = 506, kLowerPlaces = 510, kUpperPlaces = 522, kSolutionSeen = 899;
constexpr std::int32_t kLower = 4, kUpper = 5;
constexpr std::int32_t kFirstIsisView = 7, kIsisView = 10;
constexpr std::int32_t kFirstUpperText = 217, kFirstUpperVoice = 390, kCursorOffset = 3;
constexpr std::string_view kHandVar = "LDM_CARREAUENMAIN";
// The place name the tiles are shown for, compared with its letters.
constexpr std::string_view kStoredName = "LDMorts.wam";
// Draws of one place before the shuffle gives up on the random sequence.
constexpr int kMaxDraws = 10000;

std::array<Tile, kTiles>& row(State& state, std::int32_t kind) { return kind == kLower ? state.lower_tiles : state.upper_tiles; }

// Points into the row itself, so a place written through it moves the tile, and it stays usable
// after held_tile is reset. Null when nothing is held or the stored index lies outside the row.
Tile* held(State& state)
{
    if (!state.held_tile || state.held_tile->index >= kTiles)
        return nullptr;
    return &row(state, state.held_tile->kind)[state.held_tile->index];
}

void put_down(Hx& hx, State& state)
{
    hx.game.reset_warp_cursor();
    state.held_tile.reset();
    hx.script.set_var(kHandVar, 0);
}

// The voice of upper tile i: "loc\voix\{language}\{world}\pret0{390 + i}.apc".
std::string voice_name(Hx& hx, std::int32_t index)
{
    auto const world = place_anim::world_name(static_cast<std::int32_t>(hx.script.q3_state.world));
    return fmt::format("loc\\voix\\{}\\{}\\pret0{}.apc", hx.game.startup().config.langue, world, kFirstUpperVoice + index);
}

// The upper tile's text while it is held with an empty hand.
void show_text(Hx& hx, Tile const& tile)
{
    std::int32_t const t = kFirstUpperText + tile.index;
    hx.game.tr(fmt::format("caption {} 1", t));
    hx.game.tr("draw box 10 10 20 20 0 1");
    hx.game.tr(fmt::format("textid {} 1", t));
    hx.game.tr("draw text QvlFont_Default");
    if (auto const* line = hx.game.texts().dial_asked(t, 1))
        hx.print_text(text::Default, *line, text::TextBox { 10, 10, 20, 20, text::TextBox::Left, text::TextBox::Bottom }, 0xFFFFFF);
}

} // namespace

// Each tile gets a place that no earlier tile of the row holds, so the places form a permutation
// of 0 to 11. view_isis calls this on each entry, but the drawn places last only the first time;
// later the flags or the solved order replace them.
std::array<Tile, kTiles> tiles_build(Hx& hx, std::string_view prefix, std::int32_t kind, std::int32_t offset)
{
    std::array<Tile, kTiles> tiles {};
    for (std::size_t i = 0; i < kTiles; ++i) {
        auto const index = static_cast<std::int32_t>(i);
        Tile& tile = tiles[i];
        tile.id = hx.obj(fmt::format("{}{}", prefix, i));
        for (std::size_t repeat = 0; repeat < kTiles; ++repeat)
            hx.subf_if_listed(tile.id, index);
        // Looks only at the tiles before i: the later ones still hold the zero they were built
        // with, and counting them would make place 0 look taken.
        auto const taken = [&](std::int32_t pos) {
            for (std::size_t j = 0; j < i; ++j) {
                if (tiles[j].pos == pos)
                    return true;
            }
            return false;
        };
        std::int32_t pos = hx.game.script_rand() % static_cast<std::int32_t>(kTiles);
        for (int draws = 1; taken(pos); ++draws) {
            // After 10000 draws the lowest free place is taken. That search ends inside the row,
            // as at most eleven of the twelve places are taken.
            if (draws >= kMaxDraws) {
                pos = 0;
                while (taken(pos))
                    ++pos;
                break;
            }
            pos = hx.game.script_rand() % static_cast<std::int32_t>(kTiles);
        }
        tile.pos = pos;
        tile.index = index;
        tile.kind = kind;
        // With offset 12, upper tile 2 has frame 14, and its cursor is 14 + 3 = 17. add_frame, by
        // contrast, is given the tile's place.
        tile.frame = index + offset;
    }
    return tiles;
}

// The tile's number picks the flag and its place is the value: upper tile 2 lying on place 7 sets
// flag 524 to 7.
void tiles_save(Hx& hx)
{
    auto const& state = hx.puzzles().ldm;
    for (std::size_t i = 0; i < kTiles; ++i) {
        hx.set_flag(kLowerPlaces + static_cast<std::int64_t>(i), state.lower_tiles[i].pos);
        hx.set_flag(kUpperPlaces + static_cast<std::int64_t>(i), state.upper_tiles[i].pos);
    }
}

void view_isis(Hx& hx)
{
    auto& state = hx.puzzles().ldm;
    hx.script.set_var(kHandVar, 0);
    state.lower_tiles = tiles_build(hx, "LDM_ISISKI", kLower, 0);
    state.upper_tiles = tiles_build(hx, "LDM_ISISKS", kUpper, static_cast<std::int32_t>(kTiles));
    // The first shuffle must reach the flags before the loop below, which reads the places back
    // from them.
    if (hx.flag(kShuffled) == 0) {
        tiles_save(hx);
        hx.set_flag(kShuffled, 1);
    }
    bool const solved = hx.flag(kSolved) == 1;
    for (std::size_t i = 0; i < kTiles; ++i) {
        Tile& lower = state.lower_tiles[i];
        Tile& upper = state.upper_tiles[i];
        hx.subf_if_listed(lower.id, lower.pos);
        hx.subf_if_listed(upper.id, upper.pos);
        if (solved) {
            lower.pos = upper.pos = static_cast<std::int32_t>(i);
        } else {
            lower.pos = hx.flag(kLowerPlaces + static_cast<std::int64_t>(i));
            upper.pos = hx.flag(kUpperPlaces + static_cast<std::int64_t>(i));
        }
    }
    std::int32_t const v = hx.view();
    if (v >= kFirstIsisView && v <= kIsisView) {
        auto const& name = hx.game.wam_name();
        if (name == kStoredName) {
            for (std::size_t i = 0; i < kTiles; ++i) {
                hx.game.add_frame(state.lower_tiles[i].id, state.lower_tiles[i].pos);
                hx.game.add_frame(state.upper_tiles[i].id, state.upper_tiles[i].pos);
            }
        } else if (!state.case_warned) {
            // The game shows the tiles only when the place file is written
            // with these letters, though every other hook folds them.
            state.case_warned = true;
            hx.log(Level::Warn, fmt::format("PuzzleIsis_Init(): place file \"{}\" is not written \"{}\": the tiles are not shown", name,
                                    kStoredName));
        }
    }
    // The rows were rebuilt above, so a tile still held from before is logged and then dropped.
    if (state.held_tile)
        hx.log(Level::Warn, "PuzzleIsis_Init(): Carreau en main pas NULL");
    if (hx.game.edition_variant() != 0)
        hx.game.reset_warp_cursor();
    state.held_tile.reset();
}

// A first click lifts a tile; a second one in the same row swaps it or puts it back, and one in
// the other row leaves it held. Lifting takes out the tile's frame but keeps its pos, so the row
// stays a permutation throughout.
void frame_isis(Hx& hx, ClickedZone const& z)
{
    auto& state = hx.puzzles().ldm;
    if (Tile* t = held(state)) {
        // Something else has come into the hand: the tile goes back where it lay, which its
        // unchanged pos still tells.
        if (hx.in_hand() != 0) {
            hx.game.reset_warp_cursor();
            hx.game.add_frame(t->id, t->pos);
            state.held_tile.reset();
        } else if (t->kind == kUpper) {
            show_text(hx, *t);
        }
    }
    if (hx.flag(kSolved) == 1) {
        if (hx.game.recalage_running())
            return;
        hx.set_flag(kSolutionSeen, 1);
        // The script run here may clear the solved flag, hence the second test; the click is then
        // handled in this same frame.
        hx.script.ctrl_scenar_in(hx.game);
        if (hx.flag(kSolved) == 1)
            return;
    }
    if (z.value == 0)
        return;

    // Looked up again, as the first block may have dropped the tile.
    Tile* t = held(state);
    if (!t) {
        state.zone_name = state.pickup_zone = z.name;
        if (z.kind != kLower && z.kind != kUpper)
            return;
        if (hx.in_hand() == 0) {
            std::int32_t const p = zone_number(state.zone_name);
            auto& tiles = row(state, z.kind);
            for (std::size_t i = 0; i < kTiles; ++i) {
                Tile const& tile = tiles[i];
                if (tile.pos != p)
                    continue;
                state.held_tile = HeldTile { z.kind, i };
                hx.game.set_warp_cursor(tile.frame + kCursorOffset);
                hx.subf_if_listed(tile.id, p);
                if (z.kind == kUpper) {
                    std::string const name = voice_name(hx, tile.index);
                    if (hx.game.sfx_load(name, 1, 2)) {
                        state.sample = name;
                        hx.game.sfx_play(name);
                    }
                }
                break;
            }
        }
        hx.script.set_var(kHandVar, 1);
        return;
    }

    state.zone_name = z.name;
    // Names are compared, not places. Two zones with the same number pass as different here, and
    // isis_swap then puts the tile back.
    if (state.zone_name != state.pickup_zone) {
        if (t->kind == kLower && z.kind == kLower) {
            isis_swap(hx, kLower);
            hx.run(" (PlaySound = 104) ");
        } else if (t->kind == kUpper && z.kind == kUpper) {
            isis_swap(hx, kUpper);
            stop_sample(hx);
            hx.run(" (PlaySound = 105) ");
        }
    } else {
        // Put back on the place it came from.
        hx.game.reset_warp_cursor();
        if (t->kind == kLower) {
            hx.run(" (PlaySound = 104) ");
        } else {
            stop_sample(hx);
            hx.run(" (PlaySound = 105) ");
        }
        hx.game.add_frame(t->id, t->pos);
        hx.script.set_var(kHandVar, 0);
        state.held_tile.reset();
    }
    tiles_save(hx);
    auto const home = [](Tile const& tile) { return tile.pos == tile.index; };
    // The script runs at once, so it meets the solved flag in the frame of the last swap.
    if (std::ranges::all_of(state.lower_tiles, home) && std::ranges::all_of(state.upper_tiles, home)) {
        hx.set_flag(kSolved, 1);
        hx.script.ctrl_scenar_in(hx.game);
    }
}

// Needs zone_name set to the clicked zone and `kind` to be the held tile's row; otherwise the
// places of two rows would be mixed.
void isis_swap(Hx& hx, std::int32_t kind)
{
    auto& state = hx.puzzles().ldm;
    std::int32_t const p = zone_number(state.zone_name);
    Tile* b = held(state);
    if (!b)
        return;
    auto& tiles = row(state, kind);
    Tile* e = nullptr;
    for (auto& tile : tiles) {
        if (tile.pos == p) {
            e = &tile;
            break;
        }
    }
    if (e && e != b) {
        hx.subf_if_listed(e->id, p);
        // The other tile takes the held tile's place before that is overwritten. When a tile from
        // place 3 is dropped on 8, the tile of 8 goes to 3. The held tile's own frame at 3 was
        // taken out on lifting.
        e->pos = b->pos;
        b->pos = p;
        hx.game.add_frame(b->id, p);
        hx.game.add_frame(e->id, e->pos);
    } else if (e) {
        // Another zone of the same place: the tile goes back where it lay.
        hx.game.add_frame(b->id, b->pos);
    }
    put_down(hx, state);
}

} // namespace quelvara3_engine::core::hooks::ldmorts
