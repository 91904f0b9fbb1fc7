// A virtual X display for the window tests: Xvfb started on a free display
// number (it names the number itself), stopped with the fixture.
#pragma once

#include "quelvara_testing.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xvfb_display {

// Runs a shell command with its error output in its text.
inline quelvara_testing::RunResult sh(std::string const& command) { return quelvara_testing::run(command + " 2>&1"); }

// Polls `probe` every 50 ms until it gives true or `limit` has passed.
template<class F>
bool poll_until(F probe, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (probe())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The first window whose title matches `pattern` (an xdotool pattern) now:
// `search` holds xdotool's search options besides --name, `display` a
// display other than DISPLAY's.
inline std::optional<std::string> first_window(std::string const& pattern, std::string const& search = "--onlyvisible",
    std::string const& display = {})
{
    auto r = sh((display.empty() ? std::string() : "DISPLAY=" + display + " ") + "xdotool search " + (search.empty() ? "" : search + " ")
        + "--name " + quelvara_testing::shell_quote(pattern));
    if (r.exit_code != 0 || r.out.empty())
        return std::nullopt;
    return r.out.substr(0, r.out.find('\n'));
}

// A window's place and size on the screen.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(Geometry const&, Geometry const&) = default;
    friend std::ostream& operator<<(std::ostream& out, Geometry const& g)
    {
        return out << g.width << "x" << g.height << " at " << g.x << "," << g.y;
    }
};

// The program's box: the window titled just with the program's name, when
// it is there. (Its name is UTF-8 text, which xdotool's search does not
// read; xwininfo does.)
inline std::optional<std::string> box_now()
{
    auto r = sh("xwininfo -root -tree");
    std::smatch m;
    if (r.exit_code != 0 || !std::regex_search(r.out, m, std::regex("(0x[0-9a-f]+) \"Quelvara Brisel\": ")))
        return std::nullopt;
    return m[1].str();
}

// Presses `key` on the program's box `box` (the window of that id), again
// while that box stays (a key sent before it takes input is lost); false
// when it stays 30 s.
inline bool press_on_box(std::string const& box, std::string const& key)
{
    auto const gone = [&] { return box_now() != box; };
    return poll_until([&] {
        if (gone())
            return true;
        sh("xdotool mousemove --window " + box + " 20 20 windowfocus " + box + " key " + key);
        return poll_until(gone, std::chrono::seconds(2));
    }, std::chrono::seconds(30));
}

// Closes the program's box `box` with Return ("OK", or its first button).
inline bool press_ok(std::string const& box) { return press_on_box(box, "Return"); }

// Waits up to `wait` for the program's box and closes it; true when one was
// shown and closed.
inline bool close_the_box(std::chrono::seconds wait)
{
    std::optional<std::string> box;
    if (!poll_until([&] { return (box = box_now()).has_value(); }, wait))
        return false;
    return press_ok(*box);
}

// The geometry xwininfo gives for a window ("root": the screen), on
// `display` when not DISPLAY's.
inline std::optional<Geometry> geometry_of(std::string const& window, std::string const& display = {})
{
    auto r = sh((display.empty() ? std::string() : "DISPLAY=" + display + " ") + "xwininfo "
        + (window == "root" ? std::string("-root") : "-id " + window));
    if (r.exit_code != 0)
        return std::nullopt;
    auto field = [&](std::string const& name) -> std::optional<int> {
        std::smatch m;
        if (!std::regex_search(r.out, m, std::regex(name + ":\\s+(-?[0-9]+)")))
            return std::nullopt;
        return std::stoi(m[1]);
    };
    auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y"), w = field("Width"), h = field("Height");
    if (!x || !y || !w || !h)
        return std::nullopt;
    return Geometry { *x, *y, *w, *h };
}

// The same, polled until such a window is there or `limit` has passed.
inline std::optional<std::string> find_window(std::string const& pattern, std::chrono::seconds limit = std::chrono::seconds(20),
    std::string const& search = "--onlyvisible", std::string const& display = {})
{
    std::optional<std::string> id;
    poll_until([&] { return (id = first_window(pattern, search, display)).has_value(); }, limit);
    return id;
}

class Display {
public:
    // Starts Xvfb with one screen of the given size; the reason when it
    // cannot start.
    std::optional<std::string> start(int width = 1280, int height = 1024)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return std::string("no pipe");
        m_pid = fork();
        if (m_pid < 0)
            return std::string("no process");
        if (m_pid == 0) {
            close(fds[0]);
            auto fd = std::to_string(fds[1]);
            auto screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            // No auto-repeat: on a busy machine a key's press and release
            // sent by xdotool can lie far enough apart to repeat the key.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset", "-r",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p { fds[0], POLLIN, 0 };
            int ready = poll(&p, 1, 500);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                continue;
            char c;
            auto n = read(fds[0], &c, 1);
            if (n <= 0)
                break;
            if (c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            return std::string("Xvfb did not report a display");
        }
        m_name = ":" + number;
        return std::nullopt;
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    ~Display() { stop(); }

    std::string const& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// A screenshot in ImageMagick's binary PPM: width, height and RGB bytes.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint32_t at(int x, int y) const
    {
        auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return (std::uint32_t(rgb[i]) << 16) | (std::uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }
};

inline std::optional<Picture> read_ppm(std::vector<std::uint8_t> const& bytes)
{
    // "P6", width, height, 255, one whitespace, then the samples.
    std::size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < bytes.size() && std::isspace(bytes[pos]))
            ++pos;
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            t += static_cast<char>(bytes[pos++]);
        return t;
    };
    if (token() != "P6")
        return std::nullopt;
    Picture p;
    p.width = std::atoi(token().c_str());
    p.height = std::atoi(token().c_str());
    if (token() != "255" || p.width <= 0 || p.height <= 0)
        return std::nullopt;
    ++pos;
    std::size_t need = std::size_t(p.width) * std::size_t(p.height) * 3;
    if (bytes.size() - pos < need)
        return std::nullopt;
    p.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.begin() + static_cast<std::ptrdiff_t>(pos + need));
    return p;
}

// The number of distinct colours of a picture.
inline std::size_t colours(Picture const& p)
{
    std::set<std::uint32_t> seen;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            seen.insert(p.at(x, y));
    return seen.size();
}

// Whether a picture has more than `n` distinct colours: a view or a page
// rather than a flat or empty window.
inline auto more_colours_than(std::size_t n)
{
    return [n](Picture const& p) { return colours(p) > n; };
}

// The picture's top sixth: the games' views draw only their panorama there
// (their sprites, cursors, talking heads and subtitles lie lower), so it
// changes only when the view turns.
inline std::vector<std::uint8_t> top_band(Picture const& p)
{
    auto const row = std::size_t(p.width) * 3;
    return { p.rgb.begin(), p.rgb.begin() + static_cast<std::ptrdiff_t>(row * std::size_t(p.height / 6)) };
}

// The pixels that differ between two pictures of one size.
inline std::size_t changed(Picture const& a, Picture const& b)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        n += (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ? 1 : 0;
    return n;
}

// How often `part` occurs in `text` (a program's log).
inline std::size_t count_of(std::string const& text, std::string_view part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The picture once it stands still: photographs taken with `shoot` (which
// gives an optional Picture) until two in a row are alike and, when `from`
// is given, differ from it, within 40 s; none when it keeps changing. What
// the start or an input has done, shown whole.
template<class Shoot>
std::optional<Picture> still_picture(Shoot shoot, std::optional<Picture> const& from = std::nullopt)
{
    std::optional<Picture> last, shot;
    auto const alike = [](Picture const& a, Picture const& b) { return a.width == b.width && a.height == b.height && a.rgb == b.rgb; };
    bool const still = poll_until([&] {
        shot = shoot();
        if (!shot || (from && alike(*shot, *from))) {
            last.reset();
            return false;
        }
        bool const same = last && alike(*last, *shot);
        last = shot;
        return same;
    }, std::chrono::seconds(40));
    return still ? shot : std::nullopt;
}

// The program's command line in a window test: an info log, no sound, a
// time limit (`limit_seconds`, a guard only) and its data in `data`;
// `builds`, when given, is the file of made-up builds the identification
// adds; `env` holds more variables; `arguments` follow the data folder.
inline std::string program_command(std::filesystem::path const& data, std::string const& arguments,
    std::optional<std::filesystem::path> const& builds = std::nullopt, std::string const& env = {}, int limit_seconds = 120)
{
    using quelvara_testing::shell_quote;
    std::string variables = "QUELVARA_LOG=info SDL_AUDIODRIVER=dummy ";
    if (!env.empty())
        variables += env + " ";
    if (builds)
        variables += "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(builds->string()) + " ";
    return "env " + variables + "timeout " + std::to_string(limit_seconds) + " " + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir "
        + shell_quote(data.string()) + " "
        + arguments;
}

// A program started in the background by `command` (a shell command line),
// with its output in `folder`/log and its exit code written to `folder`/rc
// when it ends; `id` is its window, the first visible one whose title
// matches `title` (an xdotool pattern), empty when none came or `title` is
// empty (no window looked for). The program is asked to close and ended
// with the object.
class Running {
public:
    Running(std::filesystem::path folder, std::string const& command, std::string const& title) : m_folder(std::move(folder))
    {
        using quelvara_testing::shell_quote;
        auto r = sh("(" + command + " > " + shell_quote((m_folder / "log").string()) + " 2>&1; echo $? > "
            + shell_quote((m_folder / "rc").string()) + ") > /dev/null 2>&1 & echo $!");
        pid = r.out.substr(0, r.out.find('\n'));
        if (!title.empty())
            id = find_window(title, std::chrono::seconds(40)).value_or("");
    }
    ~Running()
    {
        if (!ended())
            close();
        poll_until([&] { return ended(); }, std::chrono::seconds(10));
        sh("kill " + pid);
    }
    Running(Running const&) = delete;
    Running& operator=(Running const&) = delete;

    // Asks the window to close as a window manager's close button does: the
    // WM_DELETE_WINDOW message of the window's protocols.
    void close() const
    {
        static constexpr char kCloseWindow[] = R"(import sys
from Xlib import display, X, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
message = protocol.event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),
    data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
w.send_event(message, event_mask=X.NoEventMask)
d.sync()
)";
        // What the sender said (an X error when the window is gone), for a
        // failure's text.
        auto r = sh("/usr/bin/python3 -c " + quelvara_testing::shell_quote(kCloseWindow) + " " + id);
        m_sent += "close sent to window " + id + ": exit code " + std::to_string(r.exit_code) + "\n" + r.out;
    }
    bool ended() const { return std::filesystem::exists(m_folder / "rc") && !quelvara_testing::read_text(m_folder / "rc").empty(); }
    // The exit code once the program ended. The limit is generous: on a
    // machine busy with other tests a program's last writes (its settings
    // file, flushed to the disk) can take many seconds.
    std::optional<int> exit_code() const
    {
        if (!poll_until([&] { return ended(); }, std::chrono::seconds(60))) {
            // Beside the failure this leads to: where the program waits.
            std::cerr << "the program has not ended within 60 s of being asked to close:\n"
                      << m_sent << sh("xwininfo -root -tree").out << state();
            return std::nullopt;
        }
        return std::atoi(quelvara_testing::read_text(m_folder / "rc").c_str());
    }
    // The program's processes (the shell's descendants, `timeout` and the
    // program among them): their state, each thread's name and kernel wait,
    // and with gdb each thread's stack.
    std::string state() const
    {
        std::string const children = sh("below() { for c in $(pgrep -P \"$1\"); do echo \"$c\"; below \"$c\"; done; }; below " + pid).out;
        std::string out;
        bool const gdb = quelvara_testing::have_tool("gdb");
        for (std::size_t at = 0; at < children.size();) {
            std::size_t const end = std::min(children.find('\n', at), children.size());
            std::string const child = children.substr(at, end - at);
            at = end + 1;
            if (child.find_first_not_of(' ') == std::string::npos)
                continue;
            out += sh("ps -p " + child + " -o pid=,stat=,etime=,args=").out;
            out += sh("for t in /proc/" + child + "/task/*; do echo \"$t $(cat $t/comm) $(cat $t/wchan)\"; done").out;
            if (gdb && quelvara_testing::read_text("/proc/" + child + "/comm") != "timeout\n")
                out += sh("timeout 60 gdb -p " + child + " -batch -ex 'thread apply all bt 16'").out;
        }
        return out;
    }
    std::string log() const { return quelvara_testing::read_text(m_folder / "log"); }
    // The program's own process number (the child of the `timeout` the
    // command line starts it under), empty when it has none now.
    std::string program_pid() const
    {
        auto r = sh("t=$(pgrep -P " + pid + " -x timeout) && pgrep -P \"$t\" -x quelvara-brisel");
        return r.exit_code == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
    }
    std::optional<Picture> shot() const
    {
        auto file = m_folder / "shot.ppm";
        if (sh("timeout 10 import -window " + id + " -depth 8 ppm:" + quelvara_testing::shell_quote(file.string())).exit_code != 0)
            return std::nullopt;
        return read_ppm(quelvara_testing::read_file(file));
    }

    // Photographs the window until a picture satisfies `shown` or `limit`
    // has passed: that picture, or none.
    template<class F>
    std::optional<Picture> shot_until(F shown, std::chrono::seconds limit = std::chrono::seconds(40)) const
    {
        std::optional<Picture> picture;
        bool const seen = poll_until([&] {
            picture = shot();
            return picture && shown(*picture);
        }, limit);
        return seen ? picture : std::nullopt;
    }
    // Asks the window to close (`close`) and gives the exit code once the
    // program ended.
    std::optional<int> close_and_wait() const
    {
        close();
        return exit_code();
    }

    std::string pid;
    std::string id;

private:
    std::filesystem::path m_folder;
    mutable std::string m_sent;
};

// A test suite on one virtual display of its own, started for the suite:
// where Xvfb belongs to the test command (Linux) a missing one fails the
// tests, elsewhere they are skipped. The tests need xdotool and ImageMagick's
// import to drive and photograph the windows.
template<typename Suite>
class SuiteOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The programs under test draw with SDL's software renderer. With
        // Mesa's GL driver a program waiting on a GLX reply and ImageMagick's
        // import photographing its window can block each other for good on
        // a loaded machine; and under the address sanitizer the GL driver,
        // loaded for the accelerated renderer and unloaded at SDL_Quit,
        // leaves blocks that only its own globals held, which no suppression
        // can name (see tools/sanitizer/lsan.supp). The OpenGL window's own
        // test makes its context directly and is not affected.
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
        s_display = new Display;
        if (!quelvara_testing::have_tool("Xvfb")) {
#if defined(__linux__)
            s_failure = "Xvfb is missing; run the test command";
#else
            s_skip = "Xvfb is not installed";
#endif
            return;
        }
        // A suite may ask for a screen of its own size (kScreenWidth x kScreenHeight).
        std::optional<std::string> why;
        if constexpr (requires { Suite::kScreenWidth; Suite::kScreenHeight; })
            why = s_display->start(Suite::kScreenWidth, Suite::kScreenHeight);
        else
            why = s_display->start();
        if (why)
            s_skip = "Xvfb cannot start: " + *why;
    }
    static void TearDownTestSuite()
    {
        delete s_display;
        s_display = nullptr;
    }
    void SetUp() override
    {
        if (!s_failure.empty())
            FAIL() << s_failure;
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        QUELVARA_REQUIRE_TOOL("xdotool");
        QUELVARA_REQUIRE_TOOL("import");
    }

    static inline Display* s_display = nullptr;
    static inline std::string s_skip;
    static inline std::string s_failure;
};

// A suite whose tests start programs on its display: DISPLAY names the
// display during each test, and the programs that `Suite::kTools` lists (a
// std::array of names; none unless the suite declares it) must be installed.
template<typename Suite>
class ProgramsOnX : public SuiteOnX<Suite> {
public:
    static constexpr std::array<char const*, 0> kTools {};

protected:
    void SetUp() override
    {
        SuiteOnX<Suite>::SetUp();
        if (this->s_display && !this->HasFatalFailure() && !this->IsSkipped())
            setenv("DISPLAY", this->s_display->name().c_str(), 1);
        for (char const* tool : Suite::kTools)
            QUELVARA_REQUIRE_TOOL(tool);
    }
};

// A suite whose tests open SDL's video in this process on its display:
// DISPLAY names the display during each test and is put back after it.
// `before_video` runs just before the video opens.
template<typename Suite>
class SdlVideoOnX : public SuiteOnX<Suite> {
protected:
    void SetUp() override
    {
        SuiteOnX<Suite>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        if (char const* old = std::getenv("DISPLAY"))
            m_old_display = old;
        setenv("DISPLAY", this->s_display->name().c_str(), 1);
        before_video();
        if (this->HasFatalFailure())
            return;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_video = true;
    }
    void TearDown() override
    {
        if (m_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (m_old_display)
            setenv("DISPLAY", m_old_display->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    virtual void before_video() { }

private:
    std::optional<std::string> m_old_display;
    bool m_video = false;
};

} // namespace xvfb_display
