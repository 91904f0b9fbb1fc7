// The 2004 edition's puzzles as the game holds them: the puzzle ids and
// their script names, the puzzle interface, the context a puzzle is given,
// the factory, the key code table of the puzzles' key input, and the
// puzzle state the game keeps for its whole life.
#pragma once

#include "quelvara3_engine/core/surface.h"
#include "quelvara3_engine/tidefall2004/bink_game.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara2_engine::script {
class Script;
}
namespace quelvara3_engine::core {
class Game;
}

namespace quelvara3_engine::puzzles2004 {

// A puzzle by number; the script names it by text.
enum class PuzzleId : std::uint8_t { Bulle, Defender, Frogger, Tron, Pong, Hanoi, Caisses, Catapulte, None = 255 };

inline constexpr std::size_t kPuzzles = 8;

// "PUZ_BULLE" … "PUZ_CATAPULTE", compared whole and with case; None for
// anything else.
PuzzleId from_name(std::string_view name);
// The script name of a puzzle; empty for None.
std::string_view name(PuzzleId id);
// The entry of the configuration's eight puzzle markers that a started
// puzzle sets; none for None.
std::optional<std::size_t> reached_position(PuzzleId id);

// What a puzzle reaches of the game during one call: the game, and the
// script while a script command lends it (none in the frame step).
class Host {
public:
    Host(core::Game& game, quelvara2_engine::script::Script* script) : m_game(game), m_script(script) { }
    core::Game& game() { return m_game; }
    quelvara2_engine::script::Script* script() { return m_script; }

private:
    core::Game& m_game;
    quelvara2_engine::script::Script* m_script;
};

// One puzzle object. The game lends it the host for each call and holds no
// reference between calls.
class Puzzle {
public:
    virtual ~Puzzle() = default;
    virtual PuzzleId id() const = 0;
    // One engine frame of the puzzle.
    virtual void frame(Host& host) = 0;
    // Called once before the object is dropped: keeps what the puzzle wants
    // to find again, closes its film, releases sounds and banks.
    virtual void free(Host& host) = 0;
};

// Creates and initialises the puzzle of `id`; none while that puzzle is not
// part of this engine (the game then reports it as not ported).
std::unique_ptr<Puzzle> init(PuzzleId id, Host& host);

// ---- Key input ----

// The key code table: position → Windows virtual-key code, 0 or 255 where a
// position has no key.
extern std::array<std::uint8_t, 124> const kKeyCodes;
// The position of a pressed key: the highest position holding `vk` (1 to
// 254 only), 0 when none does.
std::int32_t key_position(std::uint8_t vk);

// ---- The game's puzzle state ----

inline constexpr std::size_t kSurfaceWidth = 800;
inline constexpr std::size_t kSurfaceHeight = 600;
inline constexpr std::size_t kSurfacePixels = kSurfaceWidth * kSurfaceHeight;

struct State {
    std::optional<core::px::Surface> surface;        // the 800 × 600 puzzle picture
    std::optional<tidefall2004::FilmPlaying> film;  // the running puzzle's film and its banks
    std::array<std::uint8_t, 256> keys {};          // last pressed value per virtual-key code
    std::map<std::string, std::int32_t, std::less<>> kept; // what puzzles keep for their next start
    std::unique_ptr<Puzzle> puzzle;                  // the held puzzle object
    std::int32_t key_code = 0;                       // key table position of the last press, 0 after a release
    float mouse_dy = 0.0f;                           // last vertical mouse movement
    bool ended = false;                              // the script ended the puzzle while it was away from its slot
    std::uint8_t ctrl = 0;                           // Ctrl's state at the last key event
    PuzzleId shown = PuzzleId::None;                 // the puzzle whose frame the game runs
    PuzzleId running = PuzzleId::None;               // the id of `puzzle`
    std::array<std::int32_t, kPuzzles> reached {};   // the configuration's puzzle markers
};

} // namespace quelvara3_engine::puzzles2004
