// The 2004 edition's puzzles as the game holds them: the puzzle ids and
// their script names, the puzzle interface, the context a puzzle is given,
// the factory, the key code table of the puzzles' key input, and the
// puzzle state the game keeps for its whole life.
#pragma once

#include "quelvara3_data/spr.h"
#include "quelvara3_engine/core/surface.h"
#include "quelvara_base/log.h"
#include "quelvara3_engine/tidefall2004/bink_game.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>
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

// A sprite bank shared by a puzzle and the drawing routines; null for none.
using BankRef = std::shared_ptr<const quelvara3_data::spr::Bank>;

// Everything a puzzle reaches of the game during one call: input, time,
// random numbers, script variables and flags, files, banks, sounds, the
// puzzle picture, the screen, films, values kept between runs, the trace.
// The game implements it with `Cx`; tests with a recording host.
class Host {
public:
    virtual ~Host() = default;

    // ---- Time and input ----
    virtual double clock() = 0;      // seconds, the time of the current step
    virtual float frame_time() = 0;  // seconds since the previous step, 0 on the first
    virtual std::pair<std::int32_t, std::int32_t> pointer() = 0;
    virtual void set_pointer(std::int32_t x, std::int32_t y) = 0;
    virtual bool click() = 0;
    virtual void set_click(bool on) = 0;
    // 1 while the key of that Windows virtual-key code is down, else 0.
    virtual std::uint8_t key(std::uint8_t vk) = 0;
    // Seeds `rand` from the game's clock in whole seconds.
    virtual void srand_time() = 0;
    // The game's script random generator: 0 to 32767.
    virtual std::int32_t rand() = 0;

    // ---- Script ----
    // A #VARIABLES# value; 0 for another name or without a script.
    virtual std::int32_t var(std::string_view name) = 0;
    virtual void set_var(std::string_view name, std::int32_t value) = 0;
    virtual std::int32_t flag(std::size_t n) = 0;
    virtual void set_flag(std::size_t n, std::int32_t value) = 0;

    // ---- Files and sounds ----
    // "spr/{name}" parsed for the screen's depth; null (and a warning) when
    // it is missing or broken.
    virtual BankRef bank(std::string_view name) = 0;
    virtual std::optional<std::vector<std::uint8_t>> read(std::string_view path) = 0;
    virtual void sfx_load(std::string_view name) = 0;
    virtual void sfx_play(std::string_view name) = 0;
    virtual void sfx_remove(std::string_view name) = 0;

    // ---- Picture and screen ----
    // The 800 x 600 puzzle picture, made black on first need.
    virtual core::px::Surface& surface() = 0;
    virtual void draw_pointer() = 0;
    // Shows the picture on the screen with the frame's texts on top.
    virtual void flip() = 0;
    // Runs the chapter script's per-frame puzzle lines; false when they
    // ended the puzzle, which must then return at once.
    virtual bool script_prologue() = 0;
    virtual bool tracing() = 0;
    virtual void trace(std::string line) = 0;
    // (800, 600) while the picture exists, else the screen's size.
    virtual std::pair<std::int32_t, std::int32_t> display_size() = 0;

    // ---- Keys and mouse ----
    // The key table position of the last key pressed; 0 after a release.
    virtual std::uint32_t key_code() = 0;
    virtual void set_key_code(std::uint32_t code) = 0;
    virtual bool key_ctrl() = 0;
    // The #OBJETS# object of that name is in the player's bag.
    virtual bool in_bag(std::string_view object) = 0;
    virtual bool right_click() = 0;
    virtual void set_right_click(bool on) = 0;
    virtual float mouse_dy() = 0;
    virtual void set_mouse_dy(float dy) = 0;

    // ---- Films ----
    // Opens "binktraj/{name}" at 15 or 25 frames a second with the sprite
    // banks "spf/{bank}"; false (with a warning) when it cannot play.
    virtual bool film_start(std::string_view name, std::int32_t fps, std::span<const std::string> banks) = 0;
    virtual std::int32_t film_frame_num() = 0; // from 1; -1 without a film
    virtual std::int32_t film_frames() = 0;    // -1 without a film
    // Draws the current frame once it is due; false when it drew nothing.
    virtual bool film_draw() = 0;
    // The next frame; false at the last one (which sets "NUMFRAMEVIDEO").
    virtual bool film_next() = 0;
    virtual void film_close() = 0;

    // ---- Values kept for the puzzle's next start ----
    virtual std::optional<std::int32_t> kept(std::string_view name) = 0;
    virtual void keep(std::string_view name, std::int32_t value) = 0;

    // ---- Log ----
    // A warning of the puzzle's own (the game keeps it in its event log).
    virtual void warn(std::string text) { quelvara_base::log::write(quelvara_base::log::Level::Warn, "quelvara3_engine::puzzles2004", text); }
};

// The game's host, made around the game for one call (puzzles2004/cx.h).
class Cx;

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
