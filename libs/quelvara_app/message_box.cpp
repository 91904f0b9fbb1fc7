// The front end's system message box: text made to fit, then shown by SDL.
#include "quelvara_app/message_box.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/scalars.h"
#include "quelvara_base/log.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__) && __has_include(<X11/Xlib.h>)
#define QUELVARA_BOX_FOCUS 1
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "quelvara_app/x11_library.h"

#include <chrono>
#include <cstdlib>
#include <stop_token>
#include <system_error>
#include <thread>
#else
#define QUELVARA_BOX_FOCUS 0
#endif

#if defined(__linux__)
#define QUELVARA_BOX_PROCESS 1
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>
#else
#define QUELVARA_BOX_PROCESS 0
#endif

namespace quelvara_app::desktop {

namespace {

constexpr std::string_view kMessageBoxLog = "quelvara_app::desktop";

// Characters the boxes' fonts may lack, and what stands for them.
struct Replacement {
    char32_t from;
    std::u32string_view to;
};

constexpr Replacement kReplacements[] = {
    // Bullets, hyphens, dashes and the minus sign.
    { U'\u2022', U"-" }, { U'\u2023', U"-" }, { U'\u25E6', U"-" }, { U'\u2043', U"-" }, { U'\u2010', U"-" }, { U'\u2011', U"-" },
    { U'\u2012', U"-" }, { U'\u2013', U"-" }, { U'\u2014', U"-" }, { U'\u2015', U"-" }, { U'\u2212', U"-" },
    // Single and double quotes and primes.
    { U'\u2018', U"'" }, { U'\u2019', U"'" }, { U'\u201A', U"'" }, { U'\u201B', U"'" }, { U'\u2032', U"'" },
    { U'\u201C', U"\"" }, { U'\u201D', U"\"" }, { U'\u201E', U"\"" }, { U'\u201F', U"\"" }, { U'\u2033', U"\"" },
    { U'\u2026', U"..." }, { U'\u2192', U"->" },
    // The tab and the special spaces; the carriage return and invisible
    // characters are left out.
    { U'\t', U" " }, { U'\u00A0', U" " }, { U'\u2002', U" " }, { U'\u2003', U" " }, { U'\u2004', U" " }, { U'\u2005', U" " },
    { U'\u2006', U" " }, { U'\u2007', U" " }, { U'\u2008', U" " }, { U'\u2009', U" " }, { U'\u200A', U" " }, { U'\u202F', U" " },
    { U'\r', U"" }, { U'\u200B', U"" }, { U'\uFEFF', U"" },
};

// What the box shows for one character.
void append_plain(std::u32string& out, char32_t c)
{
    for (auto const& r : kReplacements) {
        if (r.from == c) {
            out += r.to;
            return;
        }
    }
    // Latin-1 is in the fonts the boxes fall back to; control characters and
    // everything past it may not be.
    bool const control = (c < 0x20 && c != U'\n') || (c >= 0x7F && c < 0xA0);
    out.push_back(control || c > 0xFF ? U'?' : c);
}

std::u32string plain(std::string_view text)
{
    std::u32string out;
    for (char32_t c : decode_scalars(text))
        append_plain(out, c);
    return out;
}

// The indentation of a paragraph's continued lines: its leading spaces, and
// two more after a leading "- ".
std::size_t hanging_indent(std::u32string_view paragraph)
{
    std::size_t n = paragraph.find_first_not_of(U' ');
    if (n == std::u32string_view::npos)
        return 0;
    if (paragraph.substr(n).starts_with(U"- "))
        n += 2;
    return n;
}

// Where to cut a word too long for the room left: after the last path
// separator in the second half of it, else at the room.
std::size_t cut_of(std::u32string_view word, std::size_t room)
{
    for (std::size_t i = room; i > room / 2; --i) {
        if (word[i - 1] == U'/' || word[i - 1] == U'\\')
            return i;
    }
    return room;
}

void wrap_paragraph(std::u32string_view paragraph, std::size_t columns, std::u32string& out)
{
    std::size_t const indent = std::min(hanging_indent(paragraph), columns / 2);
    std::size_t const lead = paragraph.find_first_not_of(U' ');
    if (lead == std::u32string_view::npos)
        return; // a blank line stays blank
    std::u32string line(paragraph.substr(0, std::min(lead, columns / 2)));
    bool line_has_word = false;
    auto new_line = [&] {
        out += line;
        out.push_back(U'\n');
        line.assign(indent, U' ');
        line_has_word = false;
    };
    std::size_t i = lead;
    while (i < paragraph.size()) {
        std::size_t const end = std::min(paragraph.find(U' ', i), paragraph.size());
        std::u32string_view word = paragraph.substr(i, end - i);
        i = paragraph.find_first_not_of(U' ', end);
        if (i == std::u32string_view::npos)
            i = paragraph.size();
        if (word.empty())
            continue;
        std::size_t const space = line_has_word ? 1 : 0;
        if (line_has_word && line.size() + space + word.size() > columns)
            new_line();
        if (line_has_word)
            line.push_back(U' ');
        // A word longer than the room left is cut over several lines.
        while (line.size() + word.size() > columns) {
            std::size_t const cut = cut_of(word, columns - line.size());
            line += word.substr(0, cut);
            word.remove_prefix(cut);
            new_line();
        }
        line += word;
        line_has_word = true;
    }
    out += line;
}

} // namespace

std::string plain_characters(std::string_view text) { return encode_scalars(plain(text)); }

std::string box_text(std::string_view text, std::size_t columns)
{
    columns = std::max<std::size_t>(columns, 8);
    std::u32string const all = plain(text);
    std::u32string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = std::min(all.find(U'\n', start), all.size());
        wrap_paragraph(std::u32string_view(all).substr(start, end - start), columns, out);
        if (end == all.size())
            break;
        out.push_back(U'\n');
        start = end + 1;
    }
    return encode_scalars(out);
}

std::size_t box_lines(std::size_t screen_height)
{
    constexpr std::size_t kChrome = 160, kLine = 24, kFewest = 8;
    return screen_height > kChrome + kFewest * kLine ? (screen_height - kChrome) / kLine : kFewest;
}

std::string box_text(std::string_view text, std::size_t columns, std::size_t lines)
{
    std::string const all = box_text(text, columns);
    lines = std::max<std::size_t>(lines, 2);
    std::size_t end = 0;
    for (std::size_t n = 0; n < lines; ++n) {
        end = all.find('\n', end);
        if (end == std::string::npos)
            return all; // it fits
        ++end;
    }
    // More lines than the box holds: the first ones, then where the rest is.
    std::size_t cut = 0;
    for (std::size_t n = 0; n + 1 < lines; ++n)
        cut = all.find('\n', cut) + 1;
    return all.substr(0, cut) + "(The whole text is in the log.)";
}

std::vector<std::string> box_pages(std::string_view text, std::size_t columns, std::size_t lines)
{
    std::string const all = box_text(text, columns);
    std::vector<std::string> rows;
    for (std::size_t start = 0;;) {
        std::size_t const end = all.find('\n', start);
        rows.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    lines = std::max<std::size_t>(lines, 4);
    if (rows.size() <= lines)
        return { all };
    // A page but the last keeps two lines for the word on "More" and the
    // blank line before it.
    std::size_t const room = lines - 2;
    std::vector<std::string> pages;
    std::size_t first = 0;
    while (first < rows.size()) {
        std::size_t end = rows.size();
        bool const last = rows.size() - first <= lines;
        if (!last) {
            end = first + room;
            // A paragraph's end in the page's last third ends the page; the
            // blank line after it starts no page.
            for (std::size_t k = end; k > first + room * 2 / 3; --k) {
                if (rows[k - 1].empty()) {
                    end = k - 1;
                    break;
                }
            }
        }
        std::string page;
        for (std::size_t k = first; k < end; ++k) {
            if (k > first)
                page += '\n';
            page += rows[k];
        }
        while (!page.empty() && page.back() == '\n')
            page.pop_back();
        if (!last)
            page += "\n\n(" + std::string(kMoreLabel) + " shows the rest.)";
        pages.push_back(std::move(page));
        first = end;
        while (first < rows.size() && rows[first].empty())
            ++first;
    }
    return pages;
}

namespace {

#if QUELVARA_BOX_FOCUS
// The X11 functions the focus needs, loaded from the library SDL uses, so
// that the program does not depend on it elsewhere.
struct XFunctions {
    void* library = nullptr;
    Display* (*open)(char const*) = nullptr;
    int (*close)(Display*) = nullptr;
    Status (*query_tree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*get_property)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*, unsigned char**)
        = nullptr;
    Status (*attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    int (*set_focus)(Display*, Window, int, Time) = nullptr;
    int (*raise)(Display*, Window) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*free)(void*) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;

    bool load()
    {
        library = x11::open_library();
        if (!library)
            return false;
        auto get = [&](auto& fn, char const* name) { return x11::bind(library, fn, name); };
        return get(open, "XOpenDisplay") && get(close, "XCloseDisplay") && get(query_tree, "XQueryTree") && get(get_property, "XGetWindowProperty")
            && get(attributes, "XGetWindowAttributes") && get(set_focus, "XSetInputFocus") && get(raise, "XRaiseWindow")
            && get(sync, "XSync") && get(free, "XFree") && get(set_error_handler, "XSetErrorHandler");
    }
    ~XFunctions()
    {
        if (library)
            dlclose(library);
    }
};

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The box's focus over a connection of its own: the windows titled like the
// box before it shows are left aside (the library's window has its title).
class BoxFocus {
public:
    explicit BoxFocus(std::string title) : m_title(std::move(title))
    {
        if (!m_x.load() || !(m_display = m_x.open(nullptr)))
            return;
        m_previous = m_x.set_error_handler(ignore_x_error);
        m_before = titled();
        // A run that ran out of memory may get no thread: the box shows
        // all the same, waiting for a click to take its input.
        try {
            m_thread = std::jthread([this](std::stop_token stop) { give(stop); });
        } catch (std::system_error const&) {
        }
    }
    ~BoxFocus()
    {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            m_thread.join();
        }
        if (m_display) {
            m_x.set_error_handler(m_previous);
            m_x.close(m_display);
        }
    }
    BoxFocus(BoxFocus const&) = delete;
    BoxFocus& operator=(BoxFocus const&) = delete;

private:
    // The shown top-level windows with the title, topmost first: the
    // root's children, and their children where a window manager framed
    // them.
    std::vector<Window> titled()
    {
        std::vector<Window> out;
        collect(DefaultRootWindow(m_display), 2, out);
        return out;
    }

    void collect(Window parent, int depth, std::vector<Window>& out)
    {
        Window root_out = 0, parent_out = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!m_x.query_tree(m_display, parent, &root_out, &parent_out, &children, &count))
            return;
        for (unsigned int i = count; i-- > 0;) {
            XWindowAttributes a {};
            if (!m_x.attributes(m_display, children[i], &a) || a.map_state != IsViewable)
                continue;
            if (has_title(children[i]))
                out.push_back(children[i]);
            else if (depth > 1)
                collect(children[i], depth - 1, out);
        }
        if (children)
            m_x.free(children);
    }

    // Whether the window's name is the title. SDL's box writes it as UTF-8
    // text, which XFetchName does not read (it takes Latin-1 names only):
    // the name's bytes are compared whatever their type.
    bool has_title(Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* name = nullptr;
        long const longest = static_cast<long>(m_title.size() / 4 + 1);
        if (m_x.get_property(m_display, window, XA_WM_NAME, 0, longest, False, AnyPropertyType, &type, &format, &count, &after, &name)
                != Success
            || !name)
            return false;
        bool const same = format == 8 && after == 0 && std::string_view(reinterpret_cast<char const*>(name), count) == m_title;
        m_x.free(name);
        return same;
    }

    // Gives the focus to the first new window with the title once it is
    // shown (within half a minute: a loaded machine may take seconds to
    // show the box), unless the box is gone first.
    void give(std::stop_token stop)
    {
        for (int attempt = 0; attempt < 1500 && !stop.stop_requested(); ++attempt) {
            for (Window w : titled()) {
                if (std::find(m_before.begin(), m_before.end(), w) != m_before.end())
                    continue;
                m_x.raise(m_display, w);
                m_x.set_focus(m_display, w, RevertToPointerRoot, CurrentTime);
                m_x.sync(m_display, False);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string m_title;
    XFunctions m_x;
    Display* m_display = nullptr;
    XErrorHandler m_previous = nullptr;
    std::vector<Window> m_before;
    std::jthread m_thread;
};
#endif

#if QUELVARA_BOX_PROCESS
// SDL shows an X11 box in a process of its own, forked from the program's,
// while the program's main thread waits for that process to end. Two things
// follow, which the guard below mends for the time a box is up: a box
// process left when the program is killed would stay on the screen with
// nobody to answer it, and a SIGTERM or SIGINT (which SDL only turns into a
// quit event for the next pump) would wait for the player to answer the
// box. So the box's process asks the kernel to kill it when the program
// ends, and tells the program its number; a stop signal ends the box, and
// the quit it stands for is taken as soon as the box is gone.
class BoxProcess {
public:
    BoxProcess()
    {
        static bool const registered = pthread_atfork(nullptr, nullptr, &BoxProcess::forked) == 0;
        int fds[2];
        if (!registered || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        s_read = fds[0];
        m_write = fds[1];
        s_parent = getpid();
        s_box = 0;
        s_stopped = 0;
        struct sigaction ours {};
        ours.sa_handler = &BoxProcess::stop_signal;
        sigemptyset(&ours.sa_mask);
        sigaction(SIGTERM, &ours, &s_previous_term);
        sigaction(SIGINT, &ours, &s_previous_int);
        s_write.store(m_write);
    }
    ~BoxProcess()
    {
        if (m_write < 0)
            return;
        s_write.store(-1);
        sigaction(SIGTERM, &s_previous_term, nullptr);
        sigaction(SIGINT, &s_previous_int, nullptr);
        close(m_write);
        close(std::exchange(s_read, -1));
        s_box = 0;
    }
    BoxProcess(BoxProcess const&) = delete;
    BoxProcess& operator=(BoxProcess const&) = delete;

    // Whether a stop signal ended the box.
    static bool stopped() { return s_stopped != 0; }

private:
    // In the box's process, just after the fork (only calls safe there).
    static void forked()
    {
        int const fd = s_write.load();
        if (fd < 0)
            return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != s_parent)
            _exit(1); // the program ended before the line above
        pid_t const self = getpid();
        [[maybe_unused]] auto const written = write(fd, &self, sizeof self);
    }

    // The program's SIGTERM and SIGINT while a box is up: the box is ended
    // and the signal handed on as it was before (SDL's handler queues a
    // quit; without it the program ends as the signal's default is).
    static void stop_signal(int sig)
    {
        int const saved = errno;
        s_stopped = 1;
        pid_t box = s_box;
        if (box == 0 && s_read >= 0 && read(s_read, &box, sizeof box) == sizeof box)
            s_box = box;
        if (box > 0)
            kill(box, SIGKILL);
        struct sigaction const& previous = sig == SIGTERM ? s_previous_term : s_previous_int;
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(sig);
        } else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
            signal(sig, SIG_DFL);
            raise(sig);
        }
        errno = saved;
    }

    int m_write = -1;
    static inline std::atomic<int> s_write { -1 };
    static inline int s_read = -1;
    static inline pid_t s_parent = 0;
    static inline volatile sig_atomic_t s_box = 0;
    static inline volatile sig_atomic_t s_stopped = 0;
    static inline struct sigaction s_previous_term {};
    static inline struct sigaction s_previous_int {};
};
#endif

} // namespace

std::optional<int> show_box(BoxLevel level, std::string_view text, std::vector<std::string_view> const& labels)
{
    // The screen's usable height (video is started for the question when a
    // box comes before any window); a 768-pixel screen when it is unknown.
    std::size_t lines = box_lines(768);
    bool const started = SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_Rect area {};
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayUsableBounds(0, &area) == 0 && area.h > 0)
        lines = box_lines(static_cast<std::size_t>(area.h));
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    auto const pages = box_pages(text, kBoxColumns, lines);
    std::string const title = plain_characters(kProgramName);
    std::vector<std::string> names;
    for (auto label : labels)
        names.push_back(plain_characters(label));
    if (names.empty())
        names.push_back("OK");
    std::string const more = plain_characters(kMoreLabel);
    for (std::size_t page = 0;; ++page) {
        bool const last = page + 1 >= pages.size();
        // A page but the last has "More" first; the labels keep their
        // indexes after it.
        int const offset = last ? 0 : 1;
        std::vector<SDL_MessageBoxButtonData> buttons;
        if (!last)
            buttons.push_back(SDL_MessageBoxButtonData { 0, 0, more.c_str() });
        for (std::size_t i = 0; i < names.size(); ++i)
            buttons.push_back(SDL_MessageBoxButtonData { 0, int(i) + offset, names[i].c_str() });
        buttons.back().flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        SDL_MessageBoxData data {};
        data.flags = level == BoxLevel::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        data.title = title.c_str();
        data.message = pages[page].c_str();
        data.numbuttons = int(buttons.size());
        data.buttons = buttons.data();
        // The game's window, when it has the keyboard, is the box's parent: the
        // window manager keeps the box above it, full screen included.
        if (!started && SDL_WasInit(SDL_INIT_VIDEO))
            data.window = SDL_GetKeyboardFocus();
        int hit = -1;
#if QUELVARA_BOX_FOCUS
        // Without a window manager nobody gives the box the keyboard: a thread
        // gives it once the box shows, so that Enter and Escape work at once.
        std::optional<BoxFocus> focus;
        char const* driver = SDL_GetCurrentVideoDriver();
        if ((!driver || std::string_view(driver) == "x11") && std::getenv("DISPLAY"))
            focus.emplace(title);
#endif
#if QUELVARA_BOX_PROCESS
        std::optional<BoxProcess> process(std::in_place);
#endif
        int const shown = SDL_ShowMessageBox(&data, &hit);
#if QUELVARA_BOX_FOCUS
        focus.reset();
#endif
#if QUELVARA_BOX_PROCESS
        bool const stopped = BoxProcess::stopped();
        process.reset();
        if (stopped) {
            quelvara_base::log::info(kMessageBoxLog, "message box ended by a stop signal");
            return std::nullopt;
        }
#endif
        if (shown != 0) {
            quelvara_base::log::warn(kMessageBoxLog, "message box: {}", SDL_GetError());
            return std::nullopt;
        }
        if (!last && hit == 0)
            continue;
        return hit < 0 ? hit : hit - offset;
    }
}

} // namespace quelvara_app::desktop
