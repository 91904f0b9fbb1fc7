// The labyrinth of souls of the Chinese world: which souls a cell of the
// maze sees (two corridor maps and twenty patterns), the random few left
// out on entry, and each soul's wait, appearance and vanishing, counted in
// panorama passes on the engine's one random generator.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kLabyrinthLog = "quelvara2_engine::engine::labyrinth";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;

// A position is row × 11 + column, from 0 to 142.
constexpr std::size_t kRows = 13, kColumns = 11;
constexpr std::uint32_t kLastPosition = kRows * kColumns - 1;
using Map = std::array<std::string_view, kRows>;
// A dot is an open corridor and # is closed. The outer rows and columns are closed throughout,
// which open_at relies on at the edges.
constexpr Map kFloor { "###########", "##.###.#.##", "#...###...#", "####.######", "#.###...###", "##.###.#.##", "########..#",
    "##.#####.##", "#.###.....#", "####.#.####", "#.###..##.#", "##.#.###.##", "###########" };
constexpr Map kCeiling { "###########", "##.#.###.##", "#...###...#", "######.####", "###...###.#", "##.#.###.##", "#..########",
    "##.#####.##", "#.....###.#", "####.#.####", "#.###..##.#", "##.###.#.##", "###########" };

// Steps in columns (dx) and rows (dy) from the cell where the player stands.
struct Offset {
    std::int32_t dx, dy;
};
// One rule for seeing a soul: every open offset must be a corridor and at least one closed offset
// a wall. The letter gives the soul's direction as seen on the ceiling, and first and second must
// equal the words of the soul's state record. The counts tell how much of each fixed array is in
// use.
struct Pattern {
    char letter;
    std::uint32_t first, second;
    std::array<Offset, 4> open;
    std::size_t open_count;
    std::array<Offset, 2> closed;
    std::size_t closed_count;
};
// The souls a cell sees: the corridors that must be open, and the walls of
// which one must stand, for a soul of that direction and kind.
constexpr std::array<Pattern, 20> kPatterns { {
    { 'c', 3, 510, { { { 0, -1 }, { 1, -2 } } }, 2, { { { 1, 0 }, { 2, -1 } } }, 2 },
    { 'b', 3, 510, { { { -1, 0 }, { -2, -1 } } }, 2, { { { 0, -1 }, { -1, -2 } } }, 2 },
    { 'a', 3, 510, { { { 0, 1 }, { -1, 2 } } }, 2, { { { -1, 0 }, { -2, 1 } } }, 2 },
    { 'd', 3, 510, { { { 1, 0 }, { 2, 1 } } }, 2, { { { 0, 1 }, { 1, 2 } } }, 2 },
    { 'c', 2, 510, { { { 0, -1 }, { 1, -2 } } }, 2, { { { 1, 0 }, { 2, -1 } } }, 2 },
    { 'b', 2, 510, { { { -1, 0 }, { -2, -1 } } }, 2, { { { 0, -1 }, { -1, -2 } } }, 2 },
    { 'a', 2, 510, { { { 0, 1 }, { -1, 2 } } }, 2, { { { -1, 0 }, { -2, 1 } } }, 2 },
    { 'd', 2, 510, { { { 1, 0 }, { 2, 1 } } }, 2, { { { 0, 1 }, { 1, 2 } } }, 2 },
    { 'c', 1, 509, { { { 0, -1 }, { -1, -2 } } }, 2, { { { -2, -1 }, { -1, 0 } } }, 2 },
    { 'b', 1, 509, { { { -1, 0 }, { -2, 1 } } }, 2, { { { -1, 2 }, { 0, 1 } } }, 2 },
    { 'a', 1, 509, { { { 0, 1 }, { 1, 2 } } }, 2, { { { 2, 1 }, { 1, 0 } } }, 2 },
    { 'd', 1, 509, { { { 1, 0 }, { 2, -1 } } }, 2, { { { 1, -2 }, { 0, -1 } } }, 2 },
    { 'c', 2, 509, { { { 0, -1 }, { -1, -2 } } }, 2, { { { -2, -1 }, { -1, 0 } } }, 2 },
    { 'b', 2, 509, { { { -1, 0 }, { -2, 1 } } }, 2, { { { -1, 2 }, { 0, 1 } } }, 2 },
    { 'a', 2, 509, { { { 0, 1 }, { 1, 2 } } }, 2, { { { 2, 1 }, { 1, 0 } } }, 2 },
    { 'd', 2, 509, { { { 1, 0 }, { 2, -1 } } }, 2, { { { 1, -2 }, { 0, -1 } } }, 2 },
    { 'a', 1, 510, { { { -1, -2 }, { -1, 2 }, { 0, -1 }, { 0, 1 } } }, 4, { { { -1, 0 } } }, 1 },
    { 'b', 1, 510, { { { -2, -1 }, { 2, -1 }, { -1, 0 }, { 1, 0 } } }, 4, { { { 0, -1 } } }, 1 },
    { 'c', 1, 510, { { { 1, -2 }, { 1, 2 }, { 0, -1 }, { 0, 1 } } }, 4, { { { 1, 0 } } }, 1 },
    { 'd', 1, 510, { { { -2, 1 }, { 2, 1 }, { -1, 0 }, { 1, 0 } } }, 4, { { { 0, 1 } } }, 1 },
} };

// Seen from the floor, the souls' directions are mirrored.
char floor_letter(char letter)
{
    switch (letter) {
    case 'a':
        return 'c';
    case 'b':
        return 'd';
    case 'c':
        return 'a';
    default:
        return 'b';
    }
}

// A position of the map, in unsigned 32-bit arithmetic: anything past the
// last one (a negative one wraps there) lies outside and counts as closed.
bool open_at(Map const& map, std::uint32_t cell, Offset o)
{
    // Negative steps wrap and come back into range when added: from cell 122, one row up gives
    // 111. A step past the side of a row lands on the edge of the next or previous one, which is
    // closed, so it still counts as a wall.
    std::uint32_t const at = cell + static_cast<std::uint32_t>(o.dx) + 11u * static_cast<std::uint32_t>(o.dy);
    return at <= kLastPosition && map[at / kColumns][at % kColumns] == '.';
}

constexpr std::array<std::string_view, 4> kSoulNames { "AME1", "AME2", "AME3", "AME4" };
constexpr std::int32_t kShownSound = 220, kVanishedSound = 221;
constexpr std::int32_t kNoDelay = 0;
// Bounds the draws in soul_drops, which would otherwise depend on the generator to end.
constexpr std::size_t kMissLimit = 100;

// A soul's wait in panorama passes: from 10 to 10 + max(0, 750 - 5 × its
// frames) + `spread`.
std::int32_t soul_wait(std::uint32_t& seed, std::int32_t frames, std::int32_t spread)
{
    // From 150 frames on the base is 0 and only the spread is left. With 50 frames and a spread of
    // 45 the base is 500, and the wait runs from 10 to 555.
    std::int64_t const base = std::max<std::int64_t>(0, 750 - 5 * std::int64_t(frames));
    advance_seed(seed);
    std::int64_t const r = (seed >> 16) & 0x7FFFu;
    return static_cast<std::int32_t>(10 + r * (base + spread) / 32767);
}
} // namespace

// ---- The rules ----

namespace labyrinth {

// Expects views 1 to 60: 1 to 30 lie on the floor and 31 to 60 on the ceiling, five to a row, on
// odd rows and odd columns. Floor rows count up from the bottom and ceiling rows down from the
// top.
Cell cell_of(std::uint32_t view)
{
    bool const ceiling = view > 30;
    std::uint32_t const row = ceiling ? 2 * ((view - 31) / 5) + 1 : 11 - 2 * ((view - 1) / 5);
    std::uint32_t const q = (view - 1) % 5;
    // The numbering snakes, so alternate rows run in opposite directions. View 1 is row 11, column
    // 1, cell 122; view 6 is row 9, column 9; view 31 is row 1, column 9, cell 20.
    std::uint32_t const column = row % 4 == 3 ? 2 * q + 1 : 9 - 2 * q;
    return { ceiling, row * 11 + column };
}

// Tries the patterns until one fits both the maze around the cell and the soul's own record. The
// view chooses the map and the context the mirroring, so both must describe the same cell.
bool soul_visible(Cell context, std::uint32_t view, std::string_view name, std::uint8_t letter, std::uint32_t first, std::uint32_t second)
{
    Map const& map = view > 30 ? kCeiling : kFloor;
    for (auto const& p : kPatterns) {
        bool all_open = true;
        for (std::size_t k = 0; k < p.open_count; ++k)
            all_open = all_open && open_at(map, context.cell, p.open[k]);
        if (!all_open)
            continue;
        bool one_closed = p.closed_count == 0;
        for (std::size_t k = 0; k < p.closed_count; ++k)
            one_closed = one_closed || !open_at(map, context.cell, p.closed[k]);
        if (!one_closed)
            continue;
        // On the floor a pattern lettered 'c' wants a soul named "1a" or "1A"; on the ceiling it
        // wants "1c" or "1C".
        char const wanted = context.ceiling ? p.letter : floor_letter(p.letter);
        if (name.size() != 2 || name[0] != '1' || quelvara_base::ascii_lower(name[1]) != wanted)
            continue;
        if (letter == 'A' && first == p.first && second == p.second)
            return true;
    }
    return false;
}

// Returns one flag per candidate, true for those kept. Up to two candidates are all kept and the
// seed is not advanced; 3 or 4 lose one, 5 to 7 lose two, more lose three.
std::vector<bool> soul_drops(std::uint32_t& seed, std::size_t n)
{
    std::vector<bool> keep(n, true);
    if (n <= 2)
        return keep;
    std::size_t const drops = n <= 4 ? 1 : n <= 7 ? 2 : 3;
    std::size_t dropped = 0;
    // Only misses are counted, and a hit does not reset them; after 100 the function returns with
    // fewer souls dropped than planned.
    for (std::size_t misses = 0; misses < kMissLimit;) {
        advance_seed(seed);
        std::uint32_t const r = (seed >> 16) & 0x7FFFu;
        // 32-bit signed arithmetic, as the original's: a product past the
        // range wraps, and a negative position misses.
        std::int32_t const pos = static_cast<std::int32_t>(r * static_cast<std::uint32_t>(n)) / 32767;
        // A position equal to n arises when r is 32767, and one already dropped may be drawn
        // again; both are misses. With n = 5, r = 20000 gives position 3.
        if (pos < 0 || static_cast<std::size_t>(pos) >= n || !keep[static_cast<std::size_t>(pos)]) {
            ++misses;
            continue;
        }
        keep[static_cast<std::size_t>(pos)] = false;
        if (++dropped == drops)
            break;
    }
    return keep;
}

} // namespace labyrinth

// ---- The engine's side ----

std::array<std::int32_t, 4> Engine::soul_ids() const
{
    std::array<std::int32_t, 4> out {};
    for (std::size_t k = 0; k < out.size(); ++k) {
        auto id = m_defnames.id(dn::kCharacters, kSoulNames[k]);
        // A name without a definition gets INT32_MIN, keeping the array at four entries.
        out[k] = id ? static_cast<std::int32_t>(*id) : INT32_MIN;
    }
    return out;
}

// Draws a wait and tries to keep it at least 45 passes from those of the other waiting souls, so
// that they don't appear together. After ten redraws the last value is used even if it is close.
// Each draw advances the engine's shared seed, so the number of draws affects later random
// results.
void Engine::soul_delay(std::size_t slot)
{
    auto const ids = soul_ids();
    auto& s = m_anims.slots[slot];
    std::int32_t delay = soul_wait(m_seed, s.end, 45);
    for (int redraw = 0; redraw < 10; ++redraw) {
        bool near = false;
        for (std::size_t j = 0; j < m_anims.slots.size() && !near; ++j) {
            auto const& o = m_anims.slots[j];
            // A restart of 0 means the soul is not waiting, so it has no time to keep clear of.
            if (j == slot || std::find(ids.begin(), ids.end(), o.id) == ids.end() || o.restart == kNoDelay)
                continue;
            // If another soul waits 200 passes, a draw of 230 is only 30 away and is drawn again,
            // with the wider spread of 105.
            near = std::abs(std::int64_t(o.restart) - delay) < 45;
        }
        if (!near)
            break;
        delay = soul_wait(m_seed, s.end, 105);
    }
    s.restart = delay;
}

// Gathers the state records visible from this cell, drops a random few, then loads the rest hidden
// and gives each a wait. souls_tick makes them appear later.
void Engine::souls_entry(std::uint32_t view)
{
    set_puzzle_key(kKeySouls);
    auto const context = labyrinth::cell_of(view);
    std::vector<RecordRef> candidates;
    auto const& entities = m_world.wam.entities;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        auto const states = entities[e].state_records();
        for (std::size_t k = 0; k < states.size(); ++k) {
            auto const& w = states[k].words;
            // The low byte of the first word is the state's letter; the next two words are matched
            // against the pattern's numbers.
            if (labyrinth::soul_visible(context, view, entities[e].name, static_cast<std::uint8_t>(w[0] & 0xFF), w[1], w[2]))
                candidates.emplace_back(e, k);
        }
    }
    if (candidates.size() >= kMaxAnims)
        engine_fatal("pz_ames_entree_warp spw overflow");
    auto const keep = labyrinth::soul_drops(m_seed, candidates.size());
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (!keep[c])
            continue;
        std::optional<std::size_t> slot;
        // A soul already loaded from the same entity and state is used again instead of taking a
        // second slot.
        for (std::size_t i = 0; i < m_anims.slots.size() && !slot; ++i)
            if (m_anims.slots[i].origin == candidates[c])
                slot = i;
        if (slot)
            quelvara_base::log::warn(kLabyrinthLog, "pz_ames_entree_warp() ! spw_deja_loaded");
        else
            slot = load_soul(candidates[c].first, candidates[c].second);
        if (!slot)
            continue;
        m_anims.slots[*slot].visible = false;
        m_anims.slots[*slot].running = false;
        // Done as each soul is loaded, so each wait is spaced from those set before it.
        soul_delay(*slot);
    }
}

// Run once per panorama pass. Each soul goes round a cycle: its wait counts down, it plays from
// frame 0 to its last frame, then hides with a new wait. Outside views 1 to 60 it gives up the
// puzzle key, but only if the souls hold it.
void Engine::souls_tick(std::uint32_t view)
{
    if (view < 1 || view > 60) {
        if (puzzle_key() == kKeySouls)
            set_puzzle_key(kKeyNone);
        return;
    }
    auto const ids = soul_ids();
    std::size_t const count = m_anims.slots.size();
    // Both sizes are tested because commands and events run inside the loop: slots added meanwhile
    // are left for the next pass, and the index stays in range if slots go away.
    for (std::size_t i = 0; i < count && i < m_anims.slots.size(); ++i) {
        auto& s = m_anims.slots[i];
        if (std::find(ids.begin(), ids.end(), s.id) == ids.end())
            continue;
        // The soul appears on the pass that brings the count to 0, so a wait of 10 shows it on the
        // tenth pass.
        if (s.restart > 0) {
            s.restart -= 1;
            if (s.restart != 0)
                continue;
            s.visible = true;
            s.running = true;
            s.frame = 0;
            puzzle_event(event::PuzzleStep::Soul, 0x48EB30, static_cast<std::int32_t>(i), 1);
            run_command(fmt::format("(NewSound={})", kShownSound));
        } else if (std::int64_t(s.frame) == std::int64_t(s.end) - 1) {
            // The last frame has been reached. The new wait is at least 10, so the next pass takes
            // the countdown branch and not this one again.
            s.visible = false;
            s.running = false;
            soul_delay(i);
            puzzle_event(event::PuzzleStep::Soul, 0x48EB30, static_cast<std::int32_t>(i), 0);
            run_command(fmt::format("(NewSound={})", kVanishedSound));
        } else if ((s.params[0] & 0xFF) == 'A' && s.params[1] == 3) {
            // Repeated on each pass while such a soul is on show and short of its last frame; the
            // parameters are the words of its state record.
            s.click = 0;
        }
    }
}

} // namespace quelvara2_engine::engine
