// The 3D edition's viewer: one run of the game in a window. It steps the
// front end and the game sixty times a second, draws a picture only when
// the frame key changed (with the graphics card, or with the processor into
// the window's picture), hands window events to the front end, the game and
// its script, and writes the options when the run ends. It reaches the
// window only through the hosts' window interface, so that its rules run
// against a fake window in tests; the SDL side is host.cpp.
#pragma once

#include "quelvara_app/host_rules.h"
#include "quelvara_app/audio_out.h"
#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/game/game.h"
#include "quelvara4_engine/gui/front.h"
#include "quelvara4_engine/saves/game_saves.h"
#include "quelvara4_engine/saves/settings.h"
#include "quelvara4_engine/scene/view.h"
#include "quelvara4_gl/check.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara_app::q4_gl {
class GlView;
}

namespace quelvara_app::q4 {

using host::Clock;

// How the game begins: the front-end menus, a new game at a scene node
// ("Zone/Scene"), or a save file loaded through the save store.
struct Start {
    enum class Kind : std::uint8_t { Menus, Node, Save };
    Kind kind = Kind::Menus;
    std::string value; // the node path or the save's name

    static Start menus() { return {}; }
    static Start node(std::string path) { return { Kind::Node, std::move(path) }; }
    static Start save(std::string file) { return { Kind::Save, std::move(file) }; }
};

// The time base of the game and the host: microseconds since the viewer was
// opened, never running backwards. Copies share the last value handed out.
class GameClock {
public:
    explicit GameClock(Clock::time_point opened) : m_state(std::make_shared<State>(State { opened, std::nullopt, 0 })) { }

    // The reading at `now`: the larger of the time since the opening and the
    // last reading (a time beyond 64 bits reads as the largest value).
    std::uint64_t read_at(Clock::time_point now) const;
    std::uint64_t read() const { return read_at(Clock::now()); }
    // The game object's reading function over the same cell.
    std::function<std::uint64_t()> reader() const;
    // From `now` the clock stands still, for every copy, until `release`;
    // then it goes on from where it stood.
    void hold(Clock::time_point now);
    void release(Clock::time_point now);
    bool held() const { return m_state->held_since.has_value(); }

private:
    struct State {
        Clock::time_point opened;
        std::optional<Clock::time_point> held_since;
        std::uint64_t last = 0;
    };
    std::shared_ptr<State> m_state;
};

// The player's text for a save that could not be loaded (a damaged file):
// its name, why, the name it was kept under, and that the game goes back
// to its main menu.
std::string unloadable_save_text(std::string_view name, std::string_view reason, std::optional<std::string> const& kept_as);

inline constexpr std::uint32_t kDefaultWidth = 1365;
inline constexpr std::uint32_t kDefaultHeight = 768;
inline constexpr std::chrono::nanoseconds kStepPeriod { 16'667'000 };
inline constexpr char kTitle[] = "Quelvara Tidefall - Quelvara Brisel";
// A release nearer than this to its press is a click.
inline constexpr float kClickDistance = 20.0f;
// The most callbacks one call of `gui_callbacks` runs; the rest are dropped
// with a warning, so that a script that queues one for every one it runs
// cannot hold the window.
inline constexpr std::size_t kMaxGuiCallbacks = 4096;

enum class Q4Key : std::uint8_t { Other, Enter, F11, Space, Escape };

// What `open_viewer_files` is given besides the folder.
struct ViewerSetup {
    Start start;
    bool processor = false; // draw with the processor even when OpenGL works
    bool gpu_check = false;
    std::optional<std::string> language;
    bool full_screen = false;
    bool skip_films = true;
    bool audio = true; // open the sound output (tests run silent)
    std::filesystem::path home; // the host's folder (data_dir in the program)
};

class Viewer {
public:
    using Game = quelvara4_engine::game::Game;
    using Front = quelvara4_engine::menus::Front;

    // Use `open_viewer` or `open_viewer_files`.
    Viewer(std::shared_ptr<Game> game, Front front, ViewerSetup const& setup, GameClock clock, Clock::time_point now);
    ~Viewer();
    Viewer(Viewer const&) = delete;
    Viewer& operator=(Viewer const&) = delete;

    // ---- lifecycle
    // The window exists (with the graphics card's view, or none when the
    // processor draws): the pointer is hidden, the drawing size taken.
    void attach(host::HostWindow& window, q4_gl::GlView* gl, Clock::time_point now);
    // The window or its picture could not be made: the run ends.
    void no_window(std::string const& reason);
    void no_picture(std::string const& reason);
    bool ended() const { return m_ended; }
    bool back_to_library() const { return m_back_to_library; }
    // The player's text when the run ended on an error (no window, or a
    // page of the front end that its game file cannot make); none after
    // any other end.
    std::optional<std::string> const& exit_error() const { return m_exit_error; }
    // A run from the library: the full-screen switch is written back to
    // settings.ini; with `escape`, Shift in the next 2 s leads back there.
    void keep_settings(quelvara4_engine::settings::Q4Settings settings, bool escape, Clock::time_point now);

    // ---- frame loop
    // Runs the step when it is due, then asks for a redraw when the frame
    // key changed; the loop then waits until `next_frame`.
    host::Wait about_to_wait(Clock::time_point now);
    // True once when a redraw was asked for since the last call.
    bool take_redraw() { return std::exchange(m_redraw_asked, false); }
    void redraw();
    void paint(quelvara4_engine::canvas::Canvas& canvas);
    std::uint64_t frame_key() const;
    void callback(std::string_view name, std::vector<quelvara4_script::engine::Value> const& args);
    void gui_callbacks();
    void movie_finished(std::string const& film);
    // Carries out one of the front end's actions.
    void act(quelvara4_engine::menus::FrontAction const& action);

    // ---- window events
    void close_requested();
    void resized(std::uint32_t width, std::uint32_t height);
    // The window was shown again: the next pass draws.
    void exposed();
    // The window lost or took the keyboard's focus: in the background the
    // game stands still, its clock with it, and the loop waits for events.
    void focus_changed(bool focused, Clock::time_point now);
    bool focused() const { return m_focused; }
    // The game's time (microseconds) at `now`.
    std::uint64_t game_time(Clock::time_point now) const { return m_clock.read_at(now); }
    // The keyboard's modifiers changed.
    void modifiers(bool alt, bool shift, Clock::time_point now);
    void key(Q4Key key, bool pressed, bool repeat);
    void pointer_moved(double x, double y, Clock::time_point now);
    void pointer_left();
    void left_button(bool pressed, Clock::time_point now);
    void skip_film();
    void toggle_fullscreen();
    void write_options();

    // ---- state for tests and the shell
    Game& game() { return *m_game; }
    Front& front() { return m_front; }
    quelvara4_engine::game_saves::GameSaves& store() { return m_store; }
    bool has_script() const { return m_script.has_value(); }
    bool full_screen() const { return m_full_screen; }
    std::optional<std::uint64_t> drawn_key() const { return m_drawn_key; }
    Clock::time_point next_frame() const { return m_next_frame; }
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t updates() const { return m_updates; }
    std::uint32_t frames() const { return m_frames; }
    std::optional<std::filesystem::path> const& options_path() const { return m_options_path; }
    std::vector<std::uint32_t> const& picture() const { return m_pixels; }
    // Tests watch the script callbacks through this: it is handed the name
    // of each one before it runs (nothing is kept by default).
    void watch_callbacks(std::function<void(std::string_view)> watch) { m_callback_watch = std::move(watch); }
    bool press_held() const { return m_press.has_value(); }
    void set_audio(std::unique_ptr<audio_out::Stream> stream) { m_stream = std::move(stream); }
    void set_script(std::optional<quelvara4_script::runtime::Script> script) { m_script = std::move(script); }
    // The scripts' cell on the game, kept for the saves the front end loads.
    void set_handle(quelvara4_script::engine::EngineHandle handle) { m_handle = std::move(handle); }

private:
    void step(Clock::time_point now);
    void front_actions(double ms);
    void game_step(std::uint64_t t, double ms);
    void statistics(Clock::time_point now);
    void exit() { m_ended = true; }
    // Ends the run with the player's text when the node entered did not load.
    void check_scene();
    void check_pages();
    void ask_redraw();
    void autosave();
    bool front_active() const;
    void draw_processor(std::vector<std::uint32_t>& pixels);
    // A step that draws no frame: the game's drawing ahead (see
    // Game::draw_next_ahead), on the processor's canvas.
    void draw_ahead();

    std::shared_ptr<Game> m_game;
    quelvara4_script::engine::EngineHandle m_handle;
    Front m_front;
    quelvara4_engine::game_saves::GameSaves m_store;
    std::optional<quelvara4_script::runtime::Script> m_script;
    quelvara4_engine::game::Pointer m_pointer;
    std::optional<std::array<double, 2>> m_press;
    std::optional<std::uint64_t> m_drawn_key;
    q4_gl::GlView* m_gl = nullptr;
    host::HostWindow* m_window = nullptr;
    std::vector<std::uint32_t> m_pixels;
    quelvara4_engine::canvas::CpuCache m_cache;
    quelvara4_gl::check::Checker m_checker;
    std::optional<std::filesystem::path> m_options_path;
    std::optional<quelvara4_engine::settings::Q4Settings> m_settings;
    std::filesystem::path m_home;
    std::optional<Clock::time_point> m_escape_until;
    std::optional<std::string> m_exit_error;
    bool m_full_screen = false;
    bool m_alt = false;
    bool m_back_to_library = false;
    bool m_gui_press = false;
    bool m_ended = false;
    bool m_redraw_asked = false;
    bool m_focused = true;
    quelvara4_engine::view::MoveHistory m_history;
    // Statistics.
    Clock::duration m_update_time {};
    Clock::duration m_draw_time {};
    Clock::duration m_present_time {};
    std::uint32_t m_updates = 0;
    std::uint32_t m_frames = 0;
    std::optional<Clock::time_point> m_period_start;
    std::string_view m_renderer_word = "processor";
    Clock::time_point m_next_frame;
    GameClock m_clock;
    std::unique_ptr<audio_out::Stream> m_stream;
    std::array<double, 2> m_last_pointer {};
    std::uint32_t m_width = kDefaultWidth;
    std::uint32_t m_height = kDefaultHeight;
    bool m_processor = false;
    bool m_gpu_check = false;
    std::function<void(std::string_view)> m_callback_watch;
};

} // namespace quelvara_app::q4
