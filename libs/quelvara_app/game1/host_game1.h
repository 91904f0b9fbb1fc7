// The game-1 host: steps the engine once a frame, holds it while the window
// is inactive, scales its picture into the window, turns window events into
// the engine's input and switches full screen. It draws through a window
// interface, so that the rules run against a fake window in tests.
#pragma once

#include "quelvara_app/audio_out.h"
#include "quelvara_app/game1/game1_rules.h"
#include "quelvara_app/host_rules.h"
#include "quelvara_app/shift_grace.h"
#include "quelvara_engine/game1/sys.h"
#include "quelvara_engine/hd/compositor.h"
#include "quelvara_engine/services/options_menu.h"
#include "quelvara_engine/services/persist.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_app::host {

// Opens the sound output over the engine's mixer (none: silent).
using AudioStarter = std::function<std::unique_ptr<audio_out::Stream>(quelvara_engine::audio::Mixer)>;

// What the host was given to play.
struct GameSetup {
    quelvara_engine::sys::SharedSys sys;
    std::unique_ptr<quelvara_engine::sys::Runner> runner;
    quelvara_engine::SharedStore store; // settings.ini; may be null
    std::string edition;                // the window title's edition text
    std::optional<std::vector<quelvara_engine::BugFix>> fixes; // the edition's fixes, for the overlay
    bool fullscreen_asked = false;      // --fullscreen
    bool hd = false;                    // --hd: HD graphics whatever the settings say
    bool widescreen = false;            // --widescreen: the HD option widescreen on
    bool original = false;              // --original: the stored graphics choice is not taken
    // Called after every engine step that ran (not while the game is held):
    // the library counts play time with it.
    std::function<void(Clock::time_point)> on_step;
    // The library started this game by itself: for a short time after the
    // window opens, Shift brings the library back.
    bool shift_grace = false;
    // The game was started from the game library or has one to go back to:
    // the options overlay offers "Game library...".
    bool library = false;
};

// The wait between two frames of a held engine.
inline constexpr std::chrono::milliseconds kHeldPeriod { 250 };

class App {
public:
    App(GameSetup setup, AudioStarter audio, Clock::time_point now);
    ~App();
    App(App const&) = delete;
    App& operator=(App const&) = delete;

    // ---- lifecycle
    // The window exists: title, cursor, full screen, sound.
    void attach_window(HostWindow& window, Clock::time_point now);
    std::string const& title() const { return m_title; }
    bool start_fullscreen() const { return m_start_fullscreen || m_fullscreen_asked; }
    // True once the loop should end (close request or the engine's end).
    bool ended() const { return m_ended; }
    // True when the engine's task ended by itself.
    bool engine_ended() const { return m_engine_ended; }
    bool game_running() const { return m_runner != nullptr; }
    // True when the loop ended to show the game library instead.
    bool library_asked() const { return m_library_asked; }

    // ---- pacing
    // The next frame's time; while the engine is held (an inactive window
    // without the background run) a wait of kHeldPeriod after the last hold.
    Wait about_to_wait(Clock::time_point now) const;
    // The engine is held: its time and timers move on, its task does not run.
    bool held() const;
    // The redraw: steps the engine when due, then presents the picture.
    void redraw(Clock::time_point now);

    // ---- window events
    // Every window event, before its own handling; `shift_change` when it
    // changes the keyboard modifiers with Shift among them. True when it
    // ended the game for the library (Shift during the start-up grace).
    bool window_event(Clock::time_point now, bool shift_change);
    void resized(Clock::time_point now);
    void moved(Clock::time_point now);
    void close_requested();
    void focus_changed(bool focused, Clock::time_point now);
    void modifiers_changed(bool alt_held) { m_alt_held = alt_held; }
    // Boxes were up from `since` to `now` (the run's file notices): that
    // time does not pass in the game, and a locked pointer is taken again.
    void boxes_shown(Clock::time_point since, Clock::time_point now);
    void key(KeyEvent const& event, Clock::time_point now);
    void cursor_moved(double x, double y);
    void mouse_button(std::uint8_t button, bool pressed, Clock::time_point now);
    // Raw mouse motion of the device (only used while the pointer is locked).
    void raw_motion(double dx, double dy);
    // The window lost what it showed (uncovered, restored): the next redraw
    // presents the picture again even when nothing in it changed.
    void exposed()
    {
        m_shown.reset();
        m_rows.forget();
        m_hd_composed = false;
        m_hd_frame.reset();
    }

    // ---- state for tests and the shell
    Viewport const& viewport() const { return m_viewport; }
    quelvara_engine::sys::Sys& sys() { return *m_sys; }
    bool pointer_locked() const { return m_pointer_locked; }
    bool focused() const { return m_focused; }
    Clock::time_point game_clock_start() const { return m_game_clock_start; }
    Clock::time_point next_frame() const { return m_pacer.next(); }
    bool audio_pending() const { return m_audio_pending; }
    audio_out::Stream* audio_stream() const { return m_audio.get(); }
    // The last picture presented, 0x00RRGGBB, of the window's size.
    std::vector<std::uint32_t> const& picture() const { return m_buffer; }
    // How many pictures were drawn and presented so far: a redraw that
    // would show the same picture as the last one presents nothing.
    std::uint64_t presented() const { return m_presented; }

    void toggle_fullscreen();
    void store_fullscreen(bool on);
    void apply_pointer();

    // ---- options overlay
    bool overlay_open() const { return m_menu.is_open(); }
    quelvara_engine::options_menu::OptionsMenu const& overlay() const { return m_menu; }
    void open_menu(Clock::time_point now);
    void menu_action(quelvara_engine::options_menu::MenuAction const& action, Clock::time_point now);
    quelvara_engine::options_menu::OverlayValues overlay_values() const;
    bool graphics_hd() const { return m_graphics_hd; }

private:
    void engine_part(Clock::time_point now);
    void picture_part();
    // Sets the HD tile and the widescreen extension for the window before
    // the engine steps.
    void hd_geometry();
    void fullscreen_check(Clock::time_point now);
    void grab();
    void relative(double dx, double dy);
    void start_audio();
    template<class Change>
    void store_settings(Change change);

    HostWindow* m_window = nullptr;
    AudioStarter m_start_audio;
    std::unique_ptr<audio_out::Stream> m_audio;
    bool m_audio_pending = true;

    quelvara_engine::sys::SharedSys m_sys;
    std::unique_ptr<quelvara_engine::sys::Runner> m_runner;
    std::function<void(Clock::time_point)> m_on_step;
    quelvara_engine::SharedStore m_store;
    std::string m_title = "Quelvara Brisel";

    Clock::time_point m_game_clock_start;
    FramePacer m_pacer;
    std::optional<Clock::time_point> m_last_hold; // the last frame a held engine moved its time and timers on
    Clock::time_point m_last_fullscreen_check;
    bool m_ended = false;
    bool m_engine_ended = false;
    bool m_shift_grace_asked = false;
    session::ShiftGrace m_shift_grace;
    bool m_library_asked = false;

    quelvara_engine::options_menu::OptionsMenu m_menu;
    quelvara_engine::options_menu::BoxFont m_font;
    std::vector<std::uint16_t> m_overlay_frame;
    quelvara_engine::hd::HdText m_overlay_text; // the overlay's texts, drawn sharp in HD
    std::optional<Clock::time_point> m_overlay_opened_at;
    bool m_graphics_hd = false;

    std::vector<std::uint16_t> m_placeholder;
    std::vector<std::uint32_t> m_buffer;
    // The window size for which the buffer is black outside the picture's
    // placement (the plain scaling writes only inside it); none after an HD
    // picture.
    std::optional<std::pair<std::size_t, std::size_t>> m_black_around;
    quelvara_engine::hd::HdCompositor m_compositor;
    bool m_hd_composed = false; // m_buffer holds the compositor's last picture
    // The engine's frame count when the frame composed last ended; none
    // when that picture was composed from another frame (the overlay's).
    std::optional<std::uint64_t> m_hd_frame;
    ColumnMap m_columns;
    // The plain picture presented last, to hand over only its changed rows.
    ChangedRows m_rows;
    // The engine's frame count when the frame m_rows keeps ended; none when
    // it keeps another picture.
    std::optional<std::uint64_t> m_rows_frame;
    Viewport m_viewport;

    // What the picture presented last was made of; none when the next
    // redraw must present whatever it shows.
    struct ShownKey {
        std::uint64_t engine = 0; // the engine's picture key
        std::size_t width = 0, height = 0, tile = 0, wide = 0;
        quelvara_engine::HdOptions options;
        friend bool operator==(ShownKey const&, ShownKey const&) = default;
    };
    std::optional<ShownKey> m_shown;
    std::uint64_t m_presented = 0;

    std::optional<std::pair<double, double>> m_cursor;
    RelativeMotion m_relative;
    bool m_pointer_locked = false;
    bool m_confined_fallback = false;
    bool m_raw_motion_seen = false;
    bool m_focused = true;
    bool m_alt_held = false;
    bool m_fullscreen_asked = false;
    bool m_start_fullscreen = false;
    enum class FullscreenState : std::uint8_t { Unknown, Off, On } m_fullscreen_state = FullscreenState::Unknown;
};

} // namespace quelvara_app::host
