// The game-1 host's own decisions that need no window: the HD tile and the
// widescreen columns, the frame shown when no game runs, frame pacing, which
// key does what, and relative motion. What every host shares is in
// host_rules.h.
#pragma once

#include "quelvara_app/host_rules.h"
#include "quelvara_engine/game1/sys.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quelvara_app::host {

using quelvara_engine::sys::Key;

// ---------------------------------------------------------------- picture

// The HD tile for a window (none: the picture is shown without the HD
// view); capped at 64.
std::optional<std::size_t> hd_tile(std::size_t window_width, std::size_t window_height);
// The widescreen picture columns beside the picture, capped at 16.
std::size_t side_columns(std::size_t left, std::size_t out_width);

// The frame shown when no game runs: black at the top left, red to the
// right, green to the bottom.
std::vector<std::uint16_t> placeholder_frame();

// ---------------------------------------------------------------- pacing

// The engine's step clock: due once per frame period, missed frames are
// skipped rather than caught up.
class FramePacer {
public:
    explicit FramePacer(Clock::time_point now) : m_next(now) { }
    Clock::time_point next() const { return m_next; }
    void reset(Clock::time_point now) { m_next = now; }
    // True when a step is due at `now`; the next frame moves on by a period,
    // or to now plus a period when that is still in the past.
    bool take(Clock::time_point now);

private:
    Clock::time_point m_next;
};

// Milliseconds from the game clock's start, 0 before it.
std::uint64_t engine_ms(Clock::time_point start, Clock::time_point now);

// ---------------------------------------------------------------- keys

// A key event of the window: the mapped key (none for keys the engine does
// not know), down or up, and whether the system repeats a held key.
struct KeyEvent {
    std::optional<Key> key;
    bool down = true;
    bool repeat = false;
};

// What the engine and the overlay said about their key reading.
struct KeyContext {
    bool overlay_open = false;
    bool alt_held = false;
    std::uint64_t engine_time = 0;
    std::optional<std::uint64_t> menus_read_at = std::nullopt;
    std::optional<std::uint64_t> player_screen_read_at = std::nullopt;
};

enum class KeyAction : std::uint8_t { Drop, ToggleFullscreen, OpenMenu, ToOverlay, KeyDown, KeyUp };

// The host's key rules, the first that applies decides: F11 and Alt+Enter
// switch full screen, so does 'f' unless the game's menus read keys
// lately; with the overlay open every key-down goes to it; otherwise 'o'
// and F10 open the overlay and other keys reach the engine (repeats only
// where the player screen reads typed keys).
KeyAction key_action(KeyEvent const& event, KeyContext const& context);

// True when `at` lies within 250 ms of engine time before `now`.
bool read_lately(std::optional<std::uint64_t> at, std::uint64_t now);

// ---------------------------------------------------------------- motion

// Fractions of relative motion kept until they make whole pixels.
class RelativeMotion {
public:
    // Adds the motion and gives the whole pixels to send, if any.
    std::optional<std::pair<std::int32_t, std::int32_t>> add(double dx, double dy);
    std::pair<double, double> remainder() const { return { m_x, m_y }; }
    void reset() { m_x = m_y = 0.0; }

private:
    double m_x = 0.0;
    double m_y = 0.0;
};

} // namespace quelvara_app::host
