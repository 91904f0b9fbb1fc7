// The 2004 edition's puzzle ids, factory and key table, and the game's side
// of the puzzles: the script's puzzle operations, the puzzle surface, the
// key input and the frame of mode Puzzle2004.
#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/puzzles2004/cx.h"
#include "quelvara3_engine/puzzles2004/bulle/bulle.h"
#include "quelvara3_engine/puzzles2004/caisses/caisses.h"
#include "quelvara3_engine/puzzles2004/hanoi/hanoi.h"
#include "quelvara3_engine/puzzles2004/tron/tron.h"
#include "quelvara3_engine/puzzles2004/catapulte/catapulte.h"
#include "quelvara3_engine/puzzles2004/defender/defender.h"
#include "quelvara3_engine/puzzles2004/frogger/frogger.h"
#include "quelvara3_engine/puzzles2004/pong/pong.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::puzzles2004 {

namespace {
// Maps the script's puzzle names to ids and objects, and runs the chosen puzzle inside the game
// loop. The index of a name here is its PuzzleId, so this table, kReached and the enumeration must
// keep the same order. Script operations build, show or end a puzzle through puzzle_op_2004, and
// puzzle_frame_2004 runs the one that is both shown and running. During its frame the puzzle is
// moved out of the shared state, so operations issued by the script meanwhile leave their result
// there for the frame to settle afterwards.
constexpr std::array<std::string_view, kPuzzles> kNames {
    "PUZ_BULLE", "PUZ_DEFENDER", "PUZ_FROGGER", "PUZ_TRON", "PUZ_PONG", "PUZ_HANOI", "PUZ_CAISSES", "PUZ_CATAPULTE",
};
// The marker of each puzzle, by id, in the configuration's Puzzles line.
constexpr std::array<std::size_t, kPuzzles> kReached { 3, 2, 4, 7, 6, 5, 0, 1 };
} // namespace

PuzzleId from_name(std::string_view text)
{
    auto const it = std::ranges::find(kNames, text);
    // The match is exact, including case: "PUZ_TRON" is at index 3 and becomes id 3.
    return it == kNames.end() ? PuzzleId::None : static_cast<PuzzleId>(it - kNames.begin());
}

std::string_view name(PuzzleId id)
{
    auto const n = static_cast<std::size_t>(id);
    // An id outside the table gives an empty name instead of reading past its end.
    return n < kNames.size() ? kNames[n] : std::string_view();
}

std::optional<std::size_t> reached_position(PuzzleId id)
{
    auto const n = static_cast<std::size_t>(id);
    if (n >= kReached.size())
        return std::nullopt;
    return kReached[n];
}

std::unique_ptr<Puzzle> init(PuzzleId id, Host& host)
{
    // None for a puzzle not part of this engine yet (reported as not ported).
    switch (id) {
    case PuzzleId::Bulle:
        return bulle::Bulle::init(host);
    case PuzzleId::Tron:
        return tron::Tron::init(host);
    case PuzzleId::Hanoi:
        return hanoi::Hanoi::init(host);
    case PuzzleId::Caisses:
        return caisses::Caisses::init(host);
    case PuzzleId::Defender:
        return defender::Defender::init(host);
    case PuzzleId::Frogger:
        return frogger::Frogger::init(host);
    case PuzzleId::Pong:
        return pong::Pong::init(host);
    case PuzzleId::Catapulte:
        return catapulte::Catapulte::init(host);
    default:
        // The caller must cope with null; puzzle_op_2004 logs it and leaves no puzzle running.
        return nullptr;
    }
}

// clang-format off
std::array<std::uint8_t, 124> const kKeyCodes {
    0, 27, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 255, 255, 8, 9, 81, 87, 69, 82,
    84, 89, 85, 73, 79, 80, 255, 255, 13, 162, 65, 83, 68, 70, 71, 72, 74, 75, 76, 255,
    255, 255, 160, 255, 90, 88, 67, 86, 66, 78, 77, 255, 255, 255, 161, 106, 164, 32, 20, 112,
    113, 114, 115, 116, 117, 118, 119, 120, 121, 144, 145, 103, 104, 105, 109, 100, 101, 102, 107, 97,
    98, 99, 96, 110, 122, 123, 124, 125, 126, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 108, 163, 110, 111, 255, 165, 36, 38, 33, 37, 39, 35, 40, 34, 45, 46, 91, 92,
    93, 17, 18, 16,
};
// clang-format on

std::int32_t key_position(std::uint8_t vk)
{
    // Runs from the end, so a code listed twice resolves to its later place: 110 gives 104, not
    // 83.
    for (std::size_t i = kKeyCodes.size(); i-- > 0;) {
        auto const code = kKeyCodes[i];
        // 0 and 255 are never matched, as they fill places without a key.
        if (code >= 1 && code <= 254 && code == vk)
            return static_cast<std::int32_t>(i);
    }
    // Also the value key_2004 stores on a release, so a key without a place looks like no key at
    // all.
    return 0;
}

} // namespace quelvara3_engine::puzzles2004

namespace quelvara3_engine::core {

using quelvara_base::log::Level;
namespace pz = puzzles2004;

void Game::puzzle_2004(host::PuzzleOp op, std::string_view name) { puzzle_op_2004(op, name, nullptr); }

void Game::puzzle_2004_with_script(host::PuzzleOp op, std::string_view name, Script& script) { puzzle_op_2004(op, name, &script); }

void Game::puzzle_op_2004(host::PuzzleOp op, std::string_view name, Script* script)
{
    auto const id = pz::from_name(name);
    if (id == pz::PuzzleId::None) {
        note(Level::Warn, "{}PUZZLE={}: no such game", host::name(op), name);
        return;
    }
    note(Level::Info, "{}PUZZLE={}", host::name(op), name);
    auto& state = m_puzzles2004;
    switch (op) {
    case host::PuzzleOp::Init: {
        // Moving the old puzzle out first empties the state before free runs. A puzzle lent to the
        // current frame is not found here; puzzle_frame_2004 frees that one.
        if (auto old = std::move(state.puzzle)) {
            pz::Cx context(*this, script);
            old->free(context);
            state.running = pz::PuzzleId::None;
        }
        pz::Cx context(*this, script);
        state.puzzle = pz::init(id, context);
        // On a null puzzle or one of another type the cast gives null and the setting is skipped.
        if (auto* shooter = dynamic_cast<pz::defender::Defender*>(state.puzzle.get()))
            shooter->set_floor_god_energy(m_fixes.god_energy_floor != 0);
        if (state.puzzle) {
            state.running = id;
        } else {
            once("", fmt::format("puzzle {}: not ported", pz::name(id)));
            state.running = pz::PuzzleId::None;
        }
        // Runs even when no puzzle was built: the surface opens and the mode changes, but the
        // frame finds no running puzzle to call.
        start_puzzle_2004(id);
        break;
    }
    case host::PuzzleOp::Start:
        start_puzzle_2004(id);
        break;
    case host::PuzzleOp::Fin:
        // The display is closed for whatever name was given; the object below is freed only if
        // that name is the running puzzle.
        state.surface.reset();
        state.shown = pz::PuzzleId::None;
        m_mode = Mode::Warp;
        if (state.running != id)
            break;
        if (auto held = std::move(state.puzzle)) {
            pz::Cx context(*this, nullptr);
            held->free(context);
            state.running = pz::PuzzleId::None;
        } else {
            // The puzzle is running but absent from the state, so it is lent to its own frame and
            // cannot be destroyed yet. The flag asks puzzle_frame_2004 to free it on return.
            state.ended = true;
        }
        break;
    }
}

void Game::open_puzzle_surface_2004()
{
    auto& state = m_puzzles2004;
    // INIT already opens the surface, so a START that follows arrives here and keeps the existing
    // one.
    if (state.surface) {
        note(Level::Warn, "QvlDisplay_OpenStretchSurface : la surface est deja ouverte");
        return;
    }
    // Takes the colour depth of the game's own surface.
    state.surface = px::Surface::make(m_surface.is32(), pz::kSurfacePixels);
}

void Game::start_puzzle_2004(pz::PuzzleId id)
{
    open_puzzle_surface_2004();
    m_puzzles2004.shown = id;
    m_mode = Mode::Puzzle2004;
    // The marker is set when the puzzle is shown, not when it is solved: PUZ_BULLE, id 0, sets
    // marker 3.
    if (auto const at = pz::reached_position(id))
        m_puzzles2004.reached[*at] = 1;
}

void Game::key_2004(std::uint8_t vk, std::uint8_t value)
{
    auto& state = m_puzzles2004;
    state.keys[vk] = value;
    // Holds the latest press; the release of any key sets it back to 0.
    state.key_code = value != 0 ? pz::key_position(vk) : 0;
    // 17 is the Windows virtual-key code of Ctrl, copied on every key event.
    state.ctrl = state.keys[17];
}

void Game::puzzle_frame_2004()
{
    auto& state = m_puzzles2004;
    // The shown and running ids differ after a START for a puzzle that was not initialised; then
    // no puzzle code runs.
    if (state.shown != pz::PuzzleId::None && state.shown == state.running && state.puzzle) {
        // The local owner keeps the object alive while its own frame may trigger script operations
        // that change the state.
        auto held = std::move(state.puzzle);
        pz::Cx context(*this, nullptr);
        held->frame(context);
        // Read and cleared together, so that an end request cannot carry over to a later frame.
        bool const ended = std::exchange(state.ended, false);
        if (state.puzzle) {
            // The script built another puzzle while this one was lent out
            // ("INITPUZZLE" from its prologue): the lent one is done.
            held->free(context);
        } else if (ended) {
            held->free(context);
            // Not done in the branch above, where `running` already names the new puzzle.
            state.running = pz::PuzzleId::None;
        } else {
            // The usual case: the puzzle goes back for the next frame.
            state.puzzle = std::move(held);
        }
    }
    // Whatever the puzzle did, a running dialogue and the map hand go on.
    if (m_dialog2004)
        dialog_frame_2004();
    carte_hand_2004();
}

} // namespace quelvara3_engine::core
