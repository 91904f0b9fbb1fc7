// The game-3 host: owns a game-3 engine, steps it on every redraw with the
// seconds since its start, turns keys, buttons and raw mouse motion into
// engine calls, scales the engine's picture into the window with black bars
// and plays the engine's mix. It draws through the hosts' window interface,
// so that its rules run against a fake window in tests.
#pragma once

#include "quelvara_app/audio_out.h"
#include "quelvara_app/host_rules.h"
#include "quelvara_app/shift_grace.h"
#include "quelvara3_engine/core/game.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_app::q3 {

using host::Clock;
using host::HostWindow;
using quelvara3_engine::core::Game;

// A redraw later than this behind its due instant (the machine slept, a
// debugger held the program) moves the game's clock start forward by the
// delay instead of letting the engine catch up on all of it at once.
inline constexpr std::chrono::seconds kStallLimit { 5 };

// Where a picture of pw x ph lies in a window of ww x wh: its largest
// size of the same shape, centred, at least one pixel each way.
struct Fit {
    std::size_t left = 0;
    std::size_t top = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    friend bool operator==(Fit const&, Fit const&) = default;
};
Fit fit(std::size_t window_width, std::size_t window_height, std::size_t picture_width, std::size_t picture_height);

// The engine's frame, RGB565 or XRGB, drawn into a 0x00RRGGBB window buffer:
// black around the fitted picture, nearest-neighbour scaling, RGB565
// widened as floor(v x 255 / 31) (green / 63). The column map is kept
// between frames of the same sizes.
class Presenter {
public:
    // `buffer` holds at least ww x wh pixels; a picture with no pixels, or
    // fewer than pw x ph, leaves the window black.
    void draw(quelvara3_engine::core::px::Surface const& picture, std::size_t picture_width, std::size_t picture_height,
        std::span<std::uint32_t> buffer, std::size_t window_width, std::size_t window_height);

private:
    std::vector<std::size_t> m_columns;
    std::vector<std::vector<std::uint32_t>> m_rows; // one widened source row for each band
    std::size_t m_columns_for_width = 0;   // the picture width the map was built for
    std::size_t m_columns_for_out = 0;     // the output width it was built for
};

// A key the host acts on; every other key does nothing here.
enum class Q3Key : std::uint8_t { Other, Space, Escape, F11, Enter, F12 };

// Opens the sound output with a fill and a lost flag (none: silent).
using Q3AudioStarter = std::function<std::unique_ptr<audio_out::Stream>(audio_out::Fill, audio_out::LostFlag)>;

// What the host is given to play.
struct Q3Setup {
    bool fullscreen = false;     // open in full screen (so does the game's configuration)
    bool new_game = false;       // the start page (or a new game) at once, no intro
    bool shift_grace = false;    // Shift just after the start brings the library back
    std::filesystem::path data_folder; // "screenshots" goes there
    bool edition_2004 = false;   // the 2004 edition of game 4: its title, its logos, its keys
    bool skip_logos = false;     // the 2004 edition: each opening logo is skipped ("--no-intro")
};

class Q3App {
public:
    Q3App(Game game, Q3Setup setup, Q3AudioStarter audio, Clock::time_point now);
    ~Q3App();
    Q3App(Q3App const&) = delete;
    Q3App& operator=(Q3App const&) = delete;

    static constexpr char kTitle[] = "Quelvara III - Quelvara Brisel";
    static constexpr char kTitle2004[] = "Quelvara Tidefall (2004) - Quelvara Brisel";
    char const* title() const { return m_setup.edition_2004 ? kTitle2004 : kTitle; }

    // ---- lifecycle
    // The window exists: the pointer is held and hidden; the first time the
    // clock starts and the intro (or the start page) begins.
    void resumed(HostWindow& window, Clock::time_point now);
    // The window could not be made: the loop ends.
    void no_window();
    bool start_fullscreen() const { return m_fullscreen; }
    bool ended() const { return m_ended; }
    bool back_to_library_asked() const { return m_back_to_library; }

    // ---- pacing
    host::Wait about_to_wait(Clock::time_point now) const;
    // Every event the loop takes, before it is handled: a game waiting for
    // input steps again.
    void woken() { m_woken = true; }
    // One redraw: the engine steps, the picture is shown, the next frame is
    // due a frame period later (or now, when that has passed).
    void redraw(Clock::time_point now);

    // ---- window events
    // Every window event first; true when it ended the game for the library
    // (Shift during the start-up grace).
    bool window_event(Clock::time_point now, bool shift_change);
    void close_requested();
    // Focus gained or lost: in the background the game and its clock stand still.
    void focus_changed(bool focused, Clock::time_point now);
    // The window was shown, restored or resized: its picture is presented again.
    void exposed() { m_shown.forget(); }
    void alt_changed(bool held) { m_alt = held; }
    void key(Q3Key key, bool pressed, bool repeat);
    // Every key event of the 2004 edition whose key has a Windows
    // virtual-key code, before `key`: presses and repeats (`down`) and releases.
    void key_2004(std::optional<std::uint8_t> virtual_key, bool down);
    // Buttons: 0 left, 1 right, 2 any other.
    void mouse_button(std::uint8_t button, bool pressed);
    // Raw motion in device units, while focused.
    void raw_motion(double dx, double dy);

    void toggle_fullscreen();
    // Writes the configuration file when its text changed since the start
    // or the last write (through a temporary file, renamed over it).
    void write_cfg();
    // "screenshots/q3-{n}.png" in the data folder, the smallest free n.
    void screenshot();
    void present();

    // ---- state for tests and the shell
    Game& game() { return m_game; }
    Game const& game() const { return m_game; }
    Clock::time_point start() const { return m_start; }
    Clock::time_point next_frame() const { return m_next_frame; }
    bool focused() const { return m_focused; }
    bool fullscreen() const { return m_fullscreen; }
    bool started() const { return m_started; }
    audio_out::Stream* audio_stream() const { return m_stream.get(); }
    std::vector<std::uint32_t> const& picture() const { return m_buffer; }

private:
    void hold_pointer();
    void start_page_or_new_game();
    void end();

    Game m_game;
    Q3Setup m_setup;
    Presenter m_presenter;
    host::ShownFrame m_shown; // the picture the window shows
    std::optional<Clock::time_point> m_background_since; // focus lost then
    Clock::time_point m_start;
    Clock::time_point m_next_frame;
    session::ShiftGrace m_shift_grace;
    audio_out::LostFlag m_audio_lost = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<audio_out::Stream> m_stream;
    HostWindow* m_window = nullptr;
    std::vector<std::uint32_t> m_buffer;
    std::string m_cfg_written; // the configuration text the file holds
    std::size_t m_last_width = 0, m_last_height = 0;
    // The picture size the window was last made for; back from full screen
    // the window keeps its own size unless the picture changed meanwhile.
    std::pair<std::size_t, std::size_t> m_windowed_for {};
    double m_clock = 0.0; // the seconds the game was last stepped to
    bool m_started = false;
    bool m_fullscreen = false;
    bool m_focused = true;
    bool m_alt = false;
    bool m_back_to_library = false;
    bool m_resumed_before = false;
    bool m_ended = false;
    bool m_woken = false; // an event came since the last step
};

} // namespace quelvara_app::q3
