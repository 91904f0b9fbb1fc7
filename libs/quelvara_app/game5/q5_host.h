// Game 5's host: owns the window's side of a run, shows a progress bar while
// a thread reads the logo films ahead, then builds the play loop and drives
// it once a frame, turns window and device events into its input, scales
// the 1024 x 576 picture into the window and plays the mix. It draws through
// the hosts' window interface, so that its rules run against a fake window
// in tests.
#pragma once

#include "quelvara_app/audio_out.h"
#include "quelvara_app/host_rules.h"
#include "quelvara_app/shift_grace.h"
#include "quelvara3_data/quelvara5/source.h"
#include "quelvara3_engine/core/audio.h"
#include "quelvara3_engine/quelvara5/play.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quelvara_app::q5 {

using host::Clock;
using host::HostWindow;
using quelvara3_engine::quelvara5_play::Play;

// ---------------------------------------------------------------- picture

// Where the 16:9 picture lies in a window of w x h pixels (each taken as at
// least 1): its left and top border and its scaled width g and height r.
struct Placement {
    std::size_t left = 0;
    std::size_t top = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    friend bool operator==(Placement const&, Placement const&) = default;
};
Placement placement(std::size_t window_width, std::size_t window_height);

// The column map of a scaled width: entry x is the picture column x x 1024 / g.
std::vector<std::size_t> scale_into(std::size_t scaled_width);

// Draws the 1024 x 576 picture into a w x h window buffer: black borders,
// nearest-neighbour scaling, the top byte of each pixel cleared. The column
// map is rebuilt when it does not fit the scaled width. A buffer or picture
// too small leaves the buffer as it is.
void draw_scaled(std::span<const std::uint32_t> picture, std::span<std::uint32_t> buffer, std::size_t window_width,
    std::size_t window_height, std::vector<std::size_t>& x_map);
// Draws into a buffer that `draw_scaled` drew whole at this size only the
// window rows that show the picture rows [first, end); the window rows it
// drew, [first, end) (none when the buffer or picture is too small).
std::pair<std::size_t, std::size_t> draw_scaled_rows(std::span<const std::uint32_t> picture, std::span<std::uint32_t> buffer,
    std::size_t window_width, std::size_t window_height, std::vector<std::size_t>& x_map, std::size_t first, std::size_t end);

// ---------------------------------------------------------------- warm-up

// The warm-up thread's progress: bytes read ahead so far and in total, and
// whether the thread has ended. Written by the thread, read by the host.
struct WarmProgress {
    std::atomic<std::uint64_t> done { 0 };
    std::atomic<std::uint64_t> total { 0 };
    std::atomic<bool> ended { false };
};

// The logo films the warm-up reads ahead, in order.
inline constexpr std::string_view kLogoFilms[] = { "Logo_Corvane", "Logo_VKR" };
// The bytes the cabinet folder of a film is read ahead by in one step.
inline constexpr std::uint64_t kWarmStep = 4'194'304;

// Reads the logo films' cabinet data ahead in steps, storing each answer in
// `progress`, then reads each film whole once; logs how long it took.
// Sets `ended` at its end, also when a read throws.
void warm_up(quelvara3_data::quelvara5::Quelvara5Source const& source, WarmProgress& progress);

// ---------------------------------------------------------------- the host

// What is needed to create the play loop once the warm-up has ended.
struct Start {
    std::string language;
    quelvara3_data::quelvara5::SharedQuelvara5Source source;
    std::jthread warm_thread;
    std::shared_ptr<WarmProgress> progress = std::make_shared<WarmProgress>();
};

// Starts the warm-up thread over the source.
Start start(quelvara3_data::quelvara5::SharedQuelvara5Source source, std::string language);

// What the host is given besides the game.
struct Q5Setup {
    std::string title = "Hollowmere - Quelvara Brisel";
    bool full_screen = false;
    bool from_library = false; // Shift just after the start brings the library back
    quelvara3_engine::quelvara5_play::Fixes fixes {};
    std::optional<std::filesystem::path> save_dir; // none: no saves
    std::int64_t utc_offset = 0;                   // local time's offset from UTC in seconds
};

// Opens the sound output with a fill and a lost flag (none: silent).
using Q5AudioStarter = std::function<std::unique_ptr<audio_out::Stream>(audio_out::Fill, audio_out::LostFlag)>;
// Builds the play loop (Play::create in the program).
using PlayFactory = std::function<std::expected<std::unique_ptr<Play>, std::string>(
    quelvara_data::SharedSource, std::string_view, std::optional<quelvara3_engine::core::Audio>)>;
PlayFactory play_factory();

// The player's text when the game stopped on a script it could not run: the
// script, the error and what to do.
std::string stop_text(quelvara3_engine::quelvara5_play::ScriptFault const& fault);

enum class Q5Key : std::uint8_t { Other, Space, Escape, F11 };
enum class Q5Button : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// The update step's cap.
inline constexpr std::chrono::milliseconds kStepCap { 250 };

class Q5App {
public:
    Q5App(Start start, Q5Setup setup, Q5AudioStarter audio, PlayFactory factory, Clock::time_point now);
    ~Q5App();
    Q5App(Q5App const&) = delete;
    Q5App& operator=(Q5App const&) = delete;

    // ---- lifecycle
    // The window exists: the pointer is hidden, the title set.
    void resumed(HostWindow& window, Clock::time_point now);
    // The window could not be opened, or cannot show the game.
    void no_window(std::string const& reason);
    void no_picture(std::string const& reason);
    bool ended() const { return m_ended; }
    bool back_to_library_asked() const { return m_back_to_library; }
    std::optional<std::string> const& exit_error() const { return m_exit_error; }

    // ---- pacing
    host::Wait about_to_wait(Clock::time_point now) const;
    // One frame: the warm-up's bar, or the play loop stepped and drawn.
    void redraw(Clock::time_point now) { frame(now); }
    void frame(Clock::time_point now);
    void present(Clock::time_point now);
    // Presents only the window rows that show the rows of the picture that
    // differ from the one the window shows; nothing when none does.
    void present_changed_rows();

    // ---- window events
    // Every window event first; true when it ended the run for the library
    // (Shift during the start-up grace).
    bool window_event(Clock::time_point now, bool shift_change);
    void pointer_moved();
    void pointer_left();
    void focus_changed(bool focused);
    // The window was resized, shown again or asked to redraw by the system.
    void exposed() { m_force_present = true; }
    void close_requested();
    void key(Q5Key key, bool pressed, bool repeat);
    void mouse_button(Q5Button button, bool pressed);
    void wheel(double lines);
    // Raw pointer motion in device units.
    void raw_motion(double dx, double dy);
    // The platform reported the output device gone.
    void audio_device_lost();

    // ---- state for tests and the shell
    std::string const& title() const { return m_setup.title; }
    bool full_screen() const { return m_full_screen; }
    bool grabbed() const { return m_grabbed; }
    bool focused() const { return m_focused; }
    bool force_present() const { return m_force_present; }
    bool has_play() const { return m_play != nullptr; }
    Play* play() { return m_play.get(); }
    std::vector<std::uint32_t> const& picture() const { return m_picture; }
    std::vector<std::size_t> const& x_map() const { return m_x_map; }
    Clock::time_point next_frame() const { return m_next_frame; }
    audio_out::Stream* audio_stream() const { return m_stream.get(); }

private:
    void grab();
    void lock_pointer(bool inside);
    void exit();
    void start_audio();
    bool create_play(Clock::time_point now);

    std::unique_ptr<Play> m_play;
    std::vector<std::uint32_t> m_picture;
    Q5Setup m_setup;
    std::vector<std::size_t> m_x_map;
    std::optional<Start> m_start;
    quelvara3_engine::quelvara5_play::PictureCache m_picture_cache;
    std::optional<std::string> m_exit_error;
    Clock::time_point m_last_update;
    Clock::time_point m_next_frame;
    std::vector<std::uint32_t> m_shown_picture; // the picture the window shows (empty: none yet)
    std::pair<std::size_t, std::size_t> m_presented_size; // the window's size at the last present
    session::ShiftGrace m_shift_grace;
    quelvara3_engine::core::Audio m_audio;
    bool m_audio_running = false; // the play loop is handed the mixer
    audio_out::LostFlag m_audio_lost = std::make_shared<std::atomic<bool>>(false);
    Q5AudioStarter m_audio_starter;
    PlayFactory m_factory;
    HostWindow* m_window = nullptr;
    std::vector<std::uint32_t> m_buffer;
    std::pair<double, double> m_motion_rest { 0.0, 0.0 };
    std::unique_ptr<audio_out::Stream> m_stream;
    bool m_pointer_inside = false;
    bool m_grabbed = false;
    bool m_left_held = false;
    bool m_right_held = false;
    bool m_full_screen = false;
    bool m_focused = false;
    bool m_force_present = true;
    bool m_back_to_library = false;
    bool m_ended = false;
};

} // namespace quelvara_app::q5
