// Game 1's window host run on a thread of its own, as the window tests
// drive it: its window found on the display by the edition's title, and
// ended with Escape, or closed when Escape did not end it.
#pragma once

#include "quelvara_app/game1/window.h"
#include "quelvara_app/x_errors.h"
#include "xvfb_display.h"

#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <thread>

namespace game1_window_run {

class WindowRun {
public:
    using Result = std::expected<quelvara_app::window::RunResult, quelvara_app::window::Error>;

    // Starts the host and waits up to 20 s for its window. When none came,
    // every window of the program is closed and the run waited for, and
    // `id()` is empty.
    explicit WindowRun(quelvara_app::host::GameSetup setup)
    {
        std::string const title = "^Quelvara Brisel - " + setup.edition + "$";
        // As the program does before its first window: an X error (SDL's
        // wake-up sent to a window it has just made anew) is logged, not
        // the end of the test program.
        (void)quelvara_app::x_errors::install();
        m_loop = std::thread([this, setup = std::move(setup)]() mutable {
            m_result = quelvara_app::window::run(std::move(setup));
            m_ended = true;
        });
        m_id = xvfb_display::find_window(title, std::chrono::seconds(20), "").value_or("");
        if (m_id.empty()) {
            xvfb_display::sh("xdotool search --name Quelvara | xargs -r -n1 xdotool windowclose");
            m_loop.join();
        }
    }

    WindowRun(WindowRun const&) = delete;
    WindowRun& operator=(WindowRun const&) = delete;

    // A test that stopped early leaves no window and no thread behind.
    ~WindowRun()
    {
        if (m_loop.joinable()) {
            xvfb_display::sh("xdotool windowclose " + m_id);
            m_loop.join();
        }
    }

    std::string const& id() const { return m_id; }

    // Sends Escape (to the window, focused first, when `focus`), closes the
    // window when the run did not end on it, and waits for the run: its
    // result, or none when it had to be closed before it gave one.
    std::optional<Result> const& end(bool focus)
    {
        if (m_loop.joinable()) {
            xvfb_display::sh(focus ? "xdotool windowfocus --sync " + m_id + " key Escape" : std::string("xdotool key Escape"));
            if (!xvfb_display::poll_until([&] { return m_ended.load(); }))
                xvfb_display::sh("xdotool windowclose " + m_id);
            m_loop.join();
        }
        return m_result;
    }

private:
    std::thread m_loop;
    std::string m_id;
    std::atomic<bool> m_ended { false };
    std::optional<Result> m_result;
};

} // namespace game1_window_run
