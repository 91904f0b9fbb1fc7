// The game-2 host: runs a booted game-2 engine in a window, one step every
// frame period, pauses it while the window is inactive or the options
// overlay is open, turns keys, buttons and pointer moves into engine calls,
// scales the engine's picture into the window and plays its voices. It
// draws through the hosts' window interface, so that its rules run against
// a fake window in tests.
#pragma once

#include "quelvara_app/audio_out.h"
#include "quelvara_app/game2/q2_headless.h"
#include "quelvara_app/host_rules.h"
#include "quelvara_app/shift_grace.h"
#include "quelvara2_engine/display/compose.h"
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/settings/options_menu.h"
#include "quelvara_engine/services/box_font.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_app::q2 {

using host::Clock;
using host::HostWindow;
using quelvara2_engine::engine::Engine;

// The engine's frame period: 16,683,217 ns.
inline constexpr std::chrono::nanoseconds kHostFramePeriod { 16'683'217 };

// The window's picture: the engine's RGB565 frame (640 x 480, or 800 x 600)
// in the window's 0x00RRGGBB buffer as a centred 4:3 picture with black
// bars, through the engine's frame composer: nearest neighbour, or with the
// engine's HD switch on the HD composition with its texts drawn sharp and
// the overlay's texts over them. The headless run's `--size` picture is
// made the same way.
class Picture {
public:
    // Fills `target` (at least width x height pixels); false when it is too
    // small. `overlay_texts`: what the options overlay recorded (no items:
    // none).
    bool compose_with_text(Engine const& engine, std::span<const std::uint16_t> source, quelvara_engine::hd::HdText const& overlay_texts,
        std::span<std::uint32_t> target, std::size_t width, std::size_t height);
    // Whether the last picture went through the HD compositor.
    bool composed_hd() const { return m_composer.composed_hd(); }
    // The columns of the rows the last compose_hd_rows wrote that can differ.
    std::pair<std::size_t, std::size_t> hd_columns() const
    {
        auto const columns = m_composer.hd_columns();
        return { columns.first, columns.end };
    }
    // Composes again only the picture rows of the frame rows first_row ..
    // end_row − 1 of a plain picture composed whole before; the rows written.
    std::optional<std::pair<std::size_t, std::size_t>> compose_rows(Engine const& engine, std::span<const std::uint16_t> source,
        std::span<std::uint32_t> target, std::size_t width, std::size_t height, std::size_t first_row, std::size_t end_row);
    // Composes again only the rows that changed of an HD picture composed
    // before at this size; the rows written (empty: none), or none when it
    // must be composed whole.
    std::optional<std::pair<std::size_t, std::size_t>> compose_hd_rows(Engine const& engine, std::span<const std::uint16_t> source,
        quelvara_engine::hd::HdText const& overlay_texts, std::span<std::uint32_t> target, std::size_t width, std::size_t height,
        std::optional<std::span<const std::uint8_t>> frame_rows = std::nullopt)
    {
        return m_composer.compose_hd_rows(engine, source, target, width, height, &overlay_texts, frame_rows);
    }

private:
    quelvara2_engine::display::FrameComposer m_composer;
};

// The HD output a window of w x h asks of the engine before a step; with
// the HD switch off it is off and has no side columns.
quelvara2_engine::engine::HdOutput hd_output(bool hd, bool widescreen, std::size_t window_width, std::size_t window_height);

// A window position (window pixels) mapped onto a target of tw x th pixels
// through the 4:3 picture's place in a window of w x h pixels, rounding
// toward minus infinity and not clamped; none for an empty picture.
std::optional<std::pair<std::int32_t, std::int32_t>> to_screen(std::size_t w, std::size_t h, std::size_t tw, std::size_t th, double px, double py);

// A key of the window as the game-2 host tells them apart.
struct Q2Key {
    enum class Name : std::uint8_t { Other, Enter, KeypadEnter, Left, Right, Up, Down, Escape, F10, F11, LeftAlt, LetterO };
    Name name = Name::Other;
    // The overlay's key for it (arrows, Enter, Space, Escape, F10, a character).
    std::optional<quelvara_engine::sys::Key> overlay_key;
    bool down = true;
    bool repeat = false;
};

// Opens the sound output with a fill and a lost flag (none: silent).
using Q2AudioStarter = std::function<std::unique_ptr<audio_out::Stream>(audio_out::Fill, audio_out::LostFlag)>;

// What the host was given to play.
struct Q2Setup {
    std::unique_ptr<Engine> engine;
    std::string information;              // the edition's information text
    bool fullscreen = false;              // open in full screen
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size; // the window's inner size in pixels
    bool library = false;                 // the overlay offers "Game library..."
    bool shift_grace = false;             // Shift just after the start brings the library back
    // Where "settings.ini" lives; none: the engine's data folder.
    std::shared_ptr<quelvara_engine::SaveStore> settings_store;
};

class Q2App {
public:
    Q2App(Q2Setup setup, Q2AudioStarter audio, Clock::time_point now);
    ~Q2App();
    Q2App(Q2App const&) = delete;
    Q2App& operator=(Q2App const&) = delete;

    static constexpr char kTitle[] = "Quelvara II - Quelvara Brisel";

    // ---- lifecycle
    // The window exists: the pointer is captured and the current state drawn.
    void resumed(HostWindow& window, Clock::time_point now);
    bool start_fullscreen() const { return m_start_fullscreen; }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size_request() const { return m_size_request; }
    bool ended() const { return m_ended; }
    bool back_to_library_asked() const { return m_back_to_library; }
    // The player's text when the game stopped on an error of its files (the
    // engine's fatal error, after its emergency save): the file, the error
    // and what to do. None after any other end.
    std::optional<std::string> const& fatal_text() const { return m_fatal_text; }
    // The window could not be made: the loop ends.
    void no_window();

    // ---- pacing
    host::Wait about_to_wait(Clock::time_point now) const;
    // One frame: steps the engine when due, then presents the picture.
    void redraw(Clock::time_point now);
    // Every event the loop takes, before it is handled (the player's input
    // below says so as well): a menu page that waits for the player is
    // stepped again at the next frame.
    void woken() { m_woken = true; }
    void raw_motion(double dx, double dy);

    // ---- window events
    // Every window event first; true when it ended the game for the library
    // (Shift during the start-up grace); `shift_change`: the event changes
    // the modifiers with Shift held.
    bool window_event(Clock::time_point now, bool shift_change);
    void close_requested();
    void focus_changed(bool focused, Clock::time_point now);
    // The window was shown, restored or resized: its picture is presented again.
    void exposed()
    {
        m_shown.forget();
        m_last_placing.clear();
    }
    void key(Q2Key const& key, Clock::time_point now);
    // A pointer position in window pixels (those of the presented buffer).
    void cursor_moved(double x, double y);
    // Buttons: 0 left, 1 right, 2 any other.
    void mouse_button(std::uint8_t button, bool pressed, Clock::time_point now);
    // The platform reports the output device gone.
    void audio_device_lost();
    // Boxes were up from `since` to `now` (the run's file notices): the
    // game was paused meanwhile, and the next click takes the pointer again.
    void boxes_shown(Clock::time_point since, Clock::time_point now);

    // ---- the options overlay
    bool overlay_open() const { return m_overlay.is_open(); }
    quelvara2_engine::options_menu::OptionsMenu const& overlay() const { return m_overlay; }
    void open_menu(Clock::time_point now);
    void menu_action(quelvara2_engine::options_menu::OptionsAction const& action, Clock::time_point now);
    void toggle_fullscreen();
    void back_to_library();

    // ---- state for tests and the shell
    Engine& engine() { return *m_engine; }
    Engine const& engine() const { return *m_engine; }
    bool paused() const { return m_paused_since.has_value(); }
    bool audio_paused() const { return m_audio_paused->load(); }
    bool captured() const { return m_captured; }
    bool focused() const { return m_focused; }
    Clock::time_point start() const { return m_start; }
    Clock::time_point next_frame() const { return m_next_frame; }
    std::optional<std::uint64_t> drained_frames() const { return m_drain ? std::optional(m_drain->frames()) : std::nullopt; }
    audio_out::Stream* audio_stream() const { return m_stream.get(); }
    std::vector<std::uint16_t> const& frame() const { return m_frame; }
    std::vector<std::uint32_t> const& picture() const { return m_buffer; }
    std::optional<std::pair<std::int32_t, std::int32_t>> pointer() const { return m_pointer; }
    // The HD output asked of the engine at the last step.
    quelvara2_engine::engine::HdOutput const& hd_request() const { return m_hd_request; }
    // Whether the last picture went through the HD compositor.
    bool composed_hd() const { return m_picture.composed_hd(); }
    std::uint64_t steps() const { return m_steps; }

private:
    void step(Clock::time_point now);
    void wait_frames(Clock::time_point now);
    // The engine's clock at the next frame, and the voices drained to it
    // without an output.
    void clock_to_next_frame();
    void present();
    void size_frame();
    std::pair<std::size_t, std::size_t> frame_size() const;
    void capture();
    void release_pointer();
    void pause(Clock::time_point now);
    void resume(Clock::time_point now);
    void open_audio();
    double seconds_since_start(Clock::time_point now) const;
    quelvara2_engine::options_menu::Switches switches() const;
    void overlay_key(Q2Key const& key, Clock::time_point now);
    void end();
    void check_fatal();

    std::optional<SoundDrain> m_drain; // only without an output stream
    std::unique_ptr<Engine> m_engine;
    quelvara_engine::options_menu::BoxFont m_overlay_font;
    std::vector<std::uint16_t> m_frame;
    std::vector<std::uint16_t> m_overlay_frame;
    quelvara_engine::hd::HdText m_overlay_texts; // recorded by the overlay for the HD picture
    Picture m_picture;
    host::ShownFrame m_shown; // the picture the window shows
    quelvara2_engine::options_menu::OptionsMenu m_overlay;
    Clock::time_point m_next_frame;
    std::optional<Clock::time_point> m_paused_since;
    Clock::time_point m_start;
    session::ShiftGrace m_shift_grace; // Shift just after the start: the library
    std::shared_ptr<quelvara_engine::SaveStore> m_settings_store;
    std::shared_ptr<std::atomic<bool>> m_audio_paused = std::make_shared<std::atomic<bool>>(false);
    Q2AudioStarter m_start_audio;
    audio_out::LostFlag m_audio_lost = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<audio_out::Stream> m_stream;
    HostWindow* m_window = nullptr;
    std::vector<std::uint32_t> m_buffer;
    // The frame and placing of the picture in m_buffer, so that a plain
    // picture is composed and presented again only in the changed rows.
    std::vector<std::uint16_t> m_last_source;
    std::vector<std::uint64_t> m_last_placing;
    double m_motion_x = 0.0, m_motion_y = 0.0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> m_size_request;
    std::optional<std::pair<std::int32_t, std::int32_t>> m_pointer;
    std::optional<std::pair<std::int32_t, std::int32_t>> m_menu_pointer;
    std::optional<std::string> m_fatal_text;
    bool m_left = false, m_right = false, m_up = false, m_down = false;
    bool m_start_fullscreen = false;
    bool m_captured = false;
    bool m_focused = true;
    bool m_left_alt = false;
    bool m_first_click = false;
    bool m_back_to_library = false;
    bool m_ended = false;
    quelvara2_engine::engine::HdOutput m_hd_request;
    std::uint64_t m_steps = 0;
    std::uint64_t m_compared_steps = 0; // the steps when a picture was last compared
    bool m_woken = false; // input came since the last step
    std::optional<Clock::time_point> m_woken_at; // the first redraw since: frames due before it were waited
};

} // namespace quelvara_app::q2
