// The library screen's SDL window and event loop, and the typed path's.
#include "quelvara_app/library/library_window.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/full_screen.h"
#include "quelvara_app/library/disc_help.h"
#include "quelvara_app/library/first_start.h"
#include "quelvara_app/sdl_video.h"
#include "quelvara_app/library/support.h"
#include "quelvara_app/library/typed_path.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace quelvara_app::library_window {

namespace {

// Runs the SDL windows of three pages: the game library, the support page and the typed folder
// path. Each loop turns SDL events into its page's keys and clicks, then has the page draw a
// 480-high RGB565 frame, which is scaled by a Viewport into a 32-bit buffer of the window's size
// and streamed through one texture. Mouse positions travel the other way, from window points to
// buffer pixels to picture pixels. While the library's loop runs, its window is published in
// g_library_window and in the busy runner, so typed paths and long work share that window and its
// event queue. A close they read there is pushed back for the library's loop.
constexpr char kLibraryWindowLog[] = "quelvara_app::library_window";

using launcher::Key;

// How often a running disc copy is polled, in milliseconds.
constexpr std::uint64_t kCopyPollMs = 250;
using quelvara_base::to_i32;

// The window, its presenter and the texture the picture is streamed into.
class Window : private SdlPresenter {
public:
    // Only create decides the result: once the window exists it counts as open, whatever the full
    // screen switch achieves.
    bool open(bool fullscreen)
    {
        if (!create(desktop::kProgramName, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, kLibraryWindowLog))
            return false;
        // Full screen through the same switch as the games' windows: without
        // a window manager SDL's request does nothing, and the window then
        // covers its display itself.
        if (fullscreen)
            m_full_screen.set(m_window, true, kLibraryWindowLog);
        return true;
    }

    // The size in renderer pixels, not in window points: on a high-density display a window of 800
    // x 600 points may have 1600 x 1200 of them. A failed query or an empty output gives 0 x 0,
    // which the drawing functions take as the sign to skip the picture.
    std::pair<std::size_t, std::size_t> size() const
    {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0)
            return { 0, 0 };
        return { std::size_t(w), std::size_t(h) };
    }

    // Window points to buffer pixels.
    std::pair<double, double> to_buffer(double x, double y) const
    {
        // SDL reports the mouse in window points, so the ratio of the two sizes scales it: with
        // 800 points over 1600 pixels, x = 100 becomes 200. When either size is unknown the point
        // comes back unscaled, which also avoids dividing by zero.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        auto [bw, bh] = size();
        if (ww <= 0 || wh <= 0 || bw == 0)
            return { x, y };
        return { x * double(bw) / ww, y * double(bh) / wh };
    }

    // Expects the rows packed without padding, width * height pixels in all, since the pitch below
    // is computed from width alone.
    void present(std::vector<std::uint32_t> const& pixels, std::size_t width, std::size_t height)
    {
        // The streaming texture is reused while the size stays the same. After a failed creation
        // m_texture is null, so the next call tries again even at the same size.
        if (!m_texture || width != m_width || height != m_height) {
            if (m_texture)
                SDL_DestroyTexture(m_texture);
            // Despite its name this format takes 32 bits a pixel, laid out as 0x00RRGGBB, which is
            // what paint writes.
            m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, int(width), int(height));
            m_width = width, m_height = height;
            if (!m_texture) {
                quelvara_base::log::warn(kLibraryWindowLog, "texture: {}", SDL_GetError());
                return;
            }
        }
        // The pitch is in bytes, hence the factor of four over the width in pixels.
        SDL_UpdateTexture(m_texture, nullptr, pixels.data(), int(width * sizeof(std::uint32_t)));
        SDL_RenderClear(m_renderer);
        SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
        SDL_RenderPresent(m_renderer);
    }

    Uint32 id() const { return SDL_GetWindowID(m_window); }

    // Shows the last picture again (the window was uncovered or resized).
    void present_again()
    {
        // Nothing has been presented before the first texture exists, so there is no picture to
        // repeat.
        if (!m_texture)
            return;
        // The texture keeps the size it was made with. After a resize it is stretched over the new
        // output until present brings a picture of the new size.
        SDL_RenderClear(m_renderer);
        SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
        SDL_RenderPresent(m_renderer);
    }

private:
    // The size m_texture was created with, compared in present to decide whether it still fits.
    std::size_t m_width = 0, m_height = 0;
    full_screen::Switch m_full_screen;
};

// The last window picture, reused while the items and size are the same.
struct Kept {
    std::vector<launcher::Item> items;
    std::vector<std::uint16_t> frame;
    std::size_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

} // namespace

// The code is the key's own, not the text it types: the A key gives 97 with or without Shift.
// Several SDL keys share one screen key, so the screen need not know which of them was pressed.
std::optional<std::uint32_t> launcher_key(std::int32_t key)
{
    switch (key) {
    case SDLK_UP:
        return code(Key::Up);
    case SDLK_DOWN:
        return code(Key::Down);
    case SDLK_LEFT:
        return code(Key::Left);
    case SDLK_RIGHT:
        return code(Key::Right);
    case SDLK_HOME:
        return code(Key::Home);
    case SDLK_END:
        return code(Key::End);
    case SDLK_PAGEUP:
        return code(Key::PageUp);
    case SDLK_PAGEDOWN:
        return code(Key::PageDown);
    case SDLK_TAB:
        return code(Key::Tab);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    // Space is a named key here and does not reach the screen as character 32; the character test
    // below starts above 32 for the same reason.
    case SDLK_SPACE:
        return code(Key::Activate);
    case SDLK_BACKSPACE:
    case SDLK_DELETE:
        return code(Key::Delete);
    case SDLK_ESCAPE:
        return code(Key::Escape);
    default:
        break;
    }
    // Keys that type a character carry it as their SDL code.
    if (key > 32 && key < 0x110000 && !(key & SDLK_SCANCODE_MASK) && key != 127)
        return std::uint32_t(key);
    // Keys such as F1 end here, because their SDL codes carry the scancode bit. The upper bound of
    // the test keeps a character from colliding with the Key codes, which begin at 0x110000.
    return std::nullopt;
}

// Widens the picture with the window but never narrows it below 640. A 1920 x 1080 buffer gives a
// picture 853 wide at scale 2.25, so 1919 x 1080 pixels at the left edge. A 600 x 800 buffer keeps
// 640, at scale 0.9375, and its 600 x 450 picture stands 175 pixels down between black bars.
Viewport Viewport::fit(std::uint64_t bw, std::uint64_t bh)
{
    Viewport v;
    // An empty buffer leaves the defaults: a 640-wide picture on an area of 0 x 0, for which
    // to_picture uses a scale of 1.
    if (bw == 0 || bh == 0)
        return v;
    v.picture_width = std::uint32_t(std::max<std::uint64_t>(640, bw * 480 / bh));
    double scale = std::min(double(bw) / v.picture_width, double(bh) / 480.0);
    // Rounding down may reach zero in a sliver of a window: 1 x 1000 gives scale 1/640 and a
    // height of 0.75. At least one pixel is kept each way.
    v.width = std::uint64_t(std::max(1.0, std::floor(v.picture_width * scale)));
    v.height = std::uint64_t(std::max(1.0, std::floor(480 * scale)));
    // The sizes are unsigned, so min keeps the subtraction from wrapping when the raised size
    // exceeds the buffer.
    v.left = (bw - std::min(bw, v.width)) / 2;
    v.top = (bh - std::min(bh, v.height)) / 2;
    return v;
}

std::pair<std::int32_t, std::int32_t> Viewport::to_picture(double x, double y) const
{
    // One scale serves both axes, since fit shrinks or enlarges them alike. In the 600 x 450 area
    // at top 175, the buffer point (300, 400) becomes (320, 240), the middle of the picture.
    double scale = width ? double(width) / picture_width : 1.0;
    auto px = to_i32(std::floor((x - double(left)) / scale));
    auto py = to_i32(std::floor((y - double(top)) / scale));
    // A point in the black bars lands on the nearest edge of the picture rather than being
    // refused, so callers receive a position inside it in every case.
    return { std::clamp(px, 0, std::int32_t(picture_width) - 1), std::clamp(py, 0, 479) };
}

namespace {

// A page's frame (RGB565, picture width x 480) scaled into the viewport
// (nearest pixel), black around it, and its items drawn on top at the
// window's resolution.
void paint(std::span<const std::uint16_t> frame, std::span<const launcher::Item> items, Viewport const& view,
    std::span<std::uint32_t> buffer, std::size_t stride)
{
    // Clears the whole buffer first, because the loops below write only inside the viewport and
    // the bars would otherwise keep old pixels.
    std::fill(buffer.begin(), buffer.end(), 0u);
    for (std::uint64_t y = 0; y < view.height; ++y) {
        // Maps the row back to the frame: at a height of 1080, row 1079 gives 479 after the
        // division.
        std::uint64_t sy = std::min<std::uint64_t>(y * 480 / view.height, 479);
        for (std::uint64_t x = 0; x < view.width; ++x) {
            std::uint64_t sx = std::min<std::uint64_t>(x * view.picture_width / view.width, view.picture_width - 1);
            std::uint16_t p = frame[sy * view.picture_width + sx];
            // Splits the RGB565 value into 5, 6 and 5 bits. The write below repeats the top bits
            // in the low ones, so that full intensity stays full: red 31 becomes 248 + 7 = 255 and
            // green 63 becomes 252 + 3 = 255.
            std::uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            std::uint64_t at = (view.top + y) * stride + view.left + x;
            if (at < buffer.size())
                buffer[at] = ((r * 8 + r / 4) << 16) | ((g * 4 + g / 16) << 8) | (b * 8 + b / 4);
        }
    }
    // The items go onto the same buffer after the frame, which would cover them if it were painted
    // later. The canvas gets the viewport and the picture width to place picture positions at
    // window resolution.
    launcher_art::Window canvas(buffer, stride, view.left, view.top, view.width, view.height, view.picture_width);
    for (auto const& item : items)
        launcher_art::draw(canvas, item);
}

// The window the library shows while its loop runs: the typed path is asked
// for in it.
Window* g_library_window = nullptr;

// Runs work on a thread of its own while the window keeps answering: it is
// drawn again when uncovered, and a close asks the work to stop and is
// handed back to the library's loop. Keys and clicks meanwhile are dropped.
bool run_busy_in(Window& window, desktop::BusyWork const& work)
{
    // Set by the worker as its last step and read by the loop below; it is the only thing the two
    // threads share here besides the stop token.
    std::atomic<bool> done { false };
    // An exception leaving a thread's function ends the program, so work has to handle its own
    // failures.
    std::jthread worker([&](std::stop_token stop) {
        work(stop);
        done.store(true);
    });
    // Closes are set aside instead of being pushed back at once: this loop would read them again
    // on its next turn and spin on them until the work ended.
    std::vector<SDL_Event> closes;
    while (!done.load()) {
        SDL_Event event;
        // The 30 ms limit bounds how long the finished work goes unnoticed when no event arrives.
        if (SDL_WaitEventTimeout(&event, 30) == 0)
            continue;
        bool close = event.type == SDL_QUIT
            || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == window.id());
        if (close) {
            // This only asks. The loop keeps serving the window until work returns, so work that
            // ignores its token delays the close.
            worker.request_stop();
            closes.push_back(event);
        } else if (event.type == SDL_WINDOWEVENT) {
            window.present_again();
        }
    }
    // The thread is finished before any close goes back to the queue, so whoever reads the close
    // finds no work still running.
    worker.join();
    for (auto& event : closes)
        SDL_PushEvent(&event);
    // False means that the player asked to close meanwhile, even if the work ran to its end.
    return closes.empty();
}

// Publishes a window as the library's for as long as the object lives and puts the former state
// back afterwards, so nested uses unwind in order. The busy runner keeps a reference to the
// window, which must therefore outlive this object; run declares the window first for that.
class OpenLibraryWindow {
public:
    explicit OpenLibraryWindow(Window& window) : m_previous(std::exchange(g_library_window, &window))
    {
        desktop::set_busy_runner([&window](desktop::BusyWork const& work) { return run_busy_in(window, work); });
    }
    ~OpenLibraryWindow()
    {
        g_library_window = m_previous;
        // The runner follows the pointer: the outer window gets its own runner again, and without
        // one the runner is cleared, so that none refers to a window about to go.
        if (m_previous)
            desktop::set_busy_runner([window = m_previous](desktop::BusyWork const& work) { return run_busy_in(*window, work); });
        else
            desktop::set_busy_runner({});
    }
    // A copy would restore the former window a second time, so copying is ruled out.
    OpenLibraryWindow(OpenLibraryWindow const&) = delete;
    OpenLibraryWindow& operator=(OpenLibraryWindow const&) = delete;

private:
    Window* m_previous;
};

} // namespace

void render(launcher::Launcher const& screen, Viewport const& view, std::span<std::uint32_t> buffer, std::size_t stride)
{
    // draw_scene needs a frame of exactly the screen's picture width, so screen.width must match
    // view.picture_width before this call; redraw in run sets it from the same view.
    std::vector<std::uint16_t> frame(std::size_t(view.picture_width) * 480);
    auto items = screen.draw_scene(frame);
    paint(frame, items, view, buffer, stride);
}

std::expected<std::optional<session::Chosen>, window::Error> run(session::Session& session, bool fullscreen)
{
    window::set_focus_hints();
    SdlVideo video;
    if (!video.ok()) {
        quelvara_base::log::error(kLibraryWindowLog, "video: {}", SDL_GetError());
        return std::unexpected(window::Error::NoDisplay);
    }
    // Declared after video, and so destroyed before it on every way out.
    Window window;
    if (!window.open(fullscreen))
        return std::unexpected(window::Error::NoWindow);
    quelvara_base::log::info(kLibraryWindowLog, "the game library: {} games", session.library().folders().size());
    OpenLibraryWindow open(window);

    auto& screen = session.screen();
    Viewport view;
    // The last picture in window pixels. The kept values below tell which items and size it was
    // made from; until kept_valid is set it holds nothing usable.
    std::vector<std::uint32_t> pixels;
    std::vector<launcher::Item> kept_items;
    std::size_t kept_w = 0, kept_h = 0;
    bool kept_valid = false;

    auto redraw = [&] {
        auto [bw, bh] = window.size();
        if (bw == 0 || bh == 0)
            return;
        // The view outlives this call: the mouse events of the loop are translated with the view
        // of the picture last drawn.
        view = Viewport::fit(bw, bh);
        screen.width = view.picture_width;
        // This frame is thrown away. The first draw_scene is made for its items, and render draws
        // the scene again only when they differ from the kept ones.
        std::vector<std::uint16_t> probe(std::size_t(view.picture_width) * 480);
        auto items = screen.draw_scene(probe);
        // The same items at the same size draw the same picture: reuse it.
        if (kept_valid && kept_w == bw && kept_h == bh && launcher_art::same_items(items, kept_items)) {
            window.present(pixels, bw, bh);
            return;
        }
        // assign changes the size and the contents together, so nothing of a picture of another
        // size stays behind.
        pixels.assign(bw * bh, 0);
        render(screen, view, pixels, bw);
        kept_items = std::move(items);
        kept_w = bw, kept_h = bh;
        kept_valid = true;
        window.present(pixels, bw, bh);
    };
    // Panels and highlights are not items: a focus move changes items too
    // (the star moves), and a scroll changes the rows' texts, so the items
    // decide alone.

    redraw();
    SDL_Event event;
    // Zero lies in the past for any clock value, so a copy is polled on the first turn on which it
    // is seen.
    std::uint64_t next_poll = 0;
    for (;;) {
        // While a disc copy runs, its progress is polled every quarter of a
        // second between events.
        if (session.copying()) {
            auto now = SDL_GetTicks64();
            if (now >= next_poll) {
                session.poll_copy();
                next_poll = now + kCopyPollMs;
                redraw();
                // Back to the top without waiting: the poll may have found the copy finished, and
                // copying must be asked again before choosing how to wait.
                continue;
            }
            // Here next_poll is later than now, so the wait is positive and at most 250 ms.
            // Running out of time is no event, just the moment for the next poll.
            if (SDL_WaitEventTimeout(&event, int(next_poll - now)) == 0)
                continue;
        } else if (SDL_WaitEvent(&event) == 0) {
            break;
        }
        // Only key presses and left clicks set acted; the other events change the screen at most
        // and do not reach the session.
        launcher::Action action;
        bool acted = false;
        switch (event.type) {
        case SDL_QUIT:
            // Quitting is a normal result, an expected value holding no game; the error side is
            // kept for a missing display or window.
            return std::optional<session::Chosen> {};
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == window.id())
                return std::optional<session::Chosen> {};
            break;
        case SDL_KEYDOWN:
            if (auto c = launcher_key(event.key.keysym.sym)) {
                action = screen.key(*c);
                acted = true;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                auto [bx, by] = window.to_buffer(event.button.x, event.button.y);
                auto [px, py] = view.to_picture(bx, by);
                action = screen.click(px, py, SDL_GetTicks64());
                acted = true;
            }
            break;
        case SDL_MOUSEMOTION: {
            auto [bx, by] = window.to_buffer(event.motion.x, event.motion.y);
            auto [px, py] = view.to_picture(bx, by);
            // A running copy is modal, so no button lights up under the mouse.
            screen.hover = screen.copying ? std::nullopt : launcher::Launcher::button_at(view.picture_width, px, py);
            break;
        }
        case SDL_MOUSEWHEEL: {
            float y = event.wheel.preciseY;
            // SDL counts a turn away from the player as positive while the screen counts lines
            // downwards: 1.0 becomes -1, one line up.
            screen.scroll(-to_i32(std::round(y)));
            break;
        }
        default:
            break;
        }
        if (acted) {
            auto outcome = session.run(action);
            if (outcome.kind == session::Outcome::Kind::Quit)
                return std::optional<session::Chosen> {};
            if (outcome.kind == session::Outcome::Kind::Play)
                return std::move(outcome.chosen);
        }
        // Runs after every event, whether or not it changed anything, which also repaints an
        // uncovered or resized window. With unchanged items redraw only presents the kept pixels.
        redraw();
    }
    return std::optional<session::Chosen> {};
}

namespace {

// The page's frame scaled into the window, keeping 4:3.
void present_support(Window& window, support::SupportScreen const& page, support::Fonts const& fonts, Viewport& view)
{
    auto [bw, bh] = window.size();
    if (bw == 0 || bh == 0)
        return;
    view = Viewport::fit(bw, bh);
    // The page is 640 wide whatever the window: centre a 4:3 picture.
    double scale = std::min(double(bw) / 640.0, double(bh) / 480.0);
    // Replaces the picture width in the caller's view as well, since show_support maps the mouse
    // with it. For 1920 x 1080 the scale is 2.25 and the area 1440 x 1080, with bars of 240 pixels
    // at each side.
    view.picture_width = 640;
    view.width = std::uint64_t(std::max(1.0, std::floor(640 * scale)));
    view.height = std::uint64_t(std::max(1.0, std::floor(480 * scale)));
    view.left = (bw - std::min<std::uint64_t>(bw, view.width)) / 2;
    view.top = (bh - std::min<std::uint64_t>(bh, view.height)) / 2;
    // The whole page, text included, is drawn at 640 x 480 and then enlarged; it has no separate
    // items to draw at window resolution as paint does.
    std::vector<std::uint16_t> frame(640 * 480);
    page.draw(frame, fonts);
    std::vector<std::uint32_t> pixels(bw * bh, 0);
    for (std::uint64_t y = 0; y < view.height; ++y) {
        std::uint64_t sy = std::min<std::uint64_t>(y * 480 / view.height, 479);
        for (std::uint64_t x = 0; x < view.width; ++x) {
            std::uint64_t sx = std::min<std::uint64_t>(x * 640 / view.width, 639);
            std::uint16_t p = frame[sy * 640 + sx];
            std::uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            pixels[(view.top + y) * bw + view.left + x] = ((r * 8 + r / 4) << 16) | ((g * 4 + g / 16) << 8) | (b * 8 + b / 4);
        }
    }
    window.present(pixels, bw, bh);
}

// Space and Enter stay apart here, unlike in launcher_key, because the page gives them separate
// keys. Any other key yields none and is ignored by the loop.
std::optional<support::Key> support_key(std::int32_t key)
{
    switch (key) {
    case SDLK_TAB:
        return support::Key::Tab;
    case SDLK_LEFT:
        return support::Key::Left;
    case SDLK_RIGHT:
        return support::Key::Right;
    case SDLK_SPACE:
        return support::Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return support::Key::Enter;
    case SDLK_ESCAPE:
        return support::Key::Escape;
    default:
        return std::nullopt;
    }
}

} // namespace

void show_support(std::filesystem::path const& data_dir, bool fullscreen)
{
    SdlVideo video;
    Window window;
    if (!video.ok() || !window.open(fullscreen)) {
        quelvara_base::log::warn(kLibraryWindowLog, "the support screen cannot be shown: {}", SDL_GetError());
        return;
    }
    support::Fonts fonts;
    support::SupportScreen page;
    Viewport view;
    // Stores the choice only when it is set; leaving without it writes nothing.
    auto close = [&](bool never) {
        if (never) {
            quelvara_base::log::info("quelvara_app::support", "support screen: not shown again");
            support::set_never(data_dir);
        }
    };
    present_support(window, page, fonts, view);
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            // Closing the window counts as leaving with the box as it stands, so a tick already
            // made is stored.
            close(page.never);
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                close(page.never);
                return;
            }
            break;
        case SDL_KEYDOWN:
            if (auto key = support_key(event.key.keysym.sym)) {
                switch (page.key(*key)) {
                case support::Answer::Close:
                    return;
                case support::Answer::CloseNever:
                    close(true);
                    return;
                case support::Answer::OpenDonation:
                    // Opening a web page does not leave the support page; the loop goes on and
                    // draws it again.
                    setup::open_url(support::kDonationUrl);
                    break;
                case support::Answer::OpenProject:
                    setup::open_url(support::kProjectUrl);
                    break;
                case support::Answer::Stay:
                    break;
                }
            }
            break;
        case SDL_MOUSEMOTION: {
            auto [bx, by] = window.to_buffer(event.motion.x, event.motion.y);
            auto [px, py] = view.to_picture(bx, by);
            // One lookup sets both the item under the mouse and whether its link is hit, so the
            // two cannot disagree.
            std::tie(page.hover, page.on_link) = page.item_at(px, py, fonts);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                auto [bx, by] = window.to_buffer(event.button.x, event.button.y);
                auto [px, py] = view.to_picture(bx, by);
                // The item numbers act as follows: 0 opens the donation page, 1 the project page,
                // 2 leaves and 3 flips the tick. Any other number does nothing.
                auto [item, link] = page.item_at(px, py, fonts);
                if (item == 0)
                    setup::open_url(support::kDonationUrl);
                else if (item == 1)
                    setup::open_url(support::kProjectUrl);
                else if (item == 2) {
                    close(page.never);
                    return;
                } else if (item == 3) {
                    // The clicked box also becomes the selected item. The tick itself lives only
                    // in the page until one of the ways out stores it.
                    page.selected = 3;
                    page.never = !page.never;
                }
            }
            break;
        default:
            break;
        }
        present_support(window, page, fonts, view);
    }
}

// ---------------------------------------------------------------- typed path

namespace {

// Draws the field in the same two layers as the library, frame then items, but anew each time
// without keeping the pixels.
void present_field(Window& window, typed_path::Field const& field)
{
    auto [bw, bh] = window.size();
    if (bw == 0 || bh == 0)
        return;
    auto const view = Viewport::fit(bw, bh);
    std::vector<std::uint16_t> frame(std::size_t(view.picture_width) * 480);
    auto items = field.draw_scene(frame, view.picture_width);
    std::vector<std::uint32_t> pixels(bw * bh, 0);
    paint(frame, items, view, pixels, bw);
    window.present(pixels, bw, bh);
}

// The field in the window until the player accepts a folder or gives up.
// `owned`: the window was opened for the field alone; closing the library's
// own window also ends the library, so that close is handed back to it.
desktop::Picked run_field(Window& window, std::string_view title, bool owned)
{
    // Without HOME the field is given an empty path, since building a string from a null pointer
    // is not allowed.
    char const* home = std::getenv("HOME");
    typed_path::Field field(std::string(title), home ? std::filesystem::path(home) : std::filesystem::path());
    // Remembers whether text input was already on, so that done switches it off only if this
    // function switched it on.
    bool const text_input = SDL_IsTextInputActive();
    SDL_StartTextInput();
    // Must come before the loop's first read, or the character of the key that opened the field
    // would be typed into it.
    drop_text_of_handled_keys();
    // Every return below goes through this, so the former text input state is restored whichever
    // way the field ends.
    auto done = [&](desktop::Picked picked) {
        if (!text_input)
            SDL_StopTextInput();
        return picked;
    };
    desktop::Picked const cancelled { desktop::Picked::Kind::Cancelled, {} };

    present_field(window, field);
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            // In the library's window the same close must also reach run, whose loop reads the
            // event next and quits; here it only cancels the field.
            if (!owned)
                SDL_PushEvent(&event);
            return done(cancelled);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == window.id()) {
                if (!owned)
                    SDL_PushEvent(&event);
                return done(cancelled);
            }
            break;
        case SDL_TEXTINPUT:
            // Characters arrive as finished text from SDL, with layout and Shift applied. The key
            // events below serve only for pasting and the three control keys.
            field.type(event.text.text);
            break;
        case SDL_KEYDOWN: {
            auto const sym = event.key.keysym.sym;
            auto const mod = event.key.keysym.mod;
            // Accepts Ctrl+V, the same with the GUI key, and Shift+Insert.
            bool const paste = (sym == SDLK_v && (mod & (KMOD_CTRL | KMOD_GUI))) || (sym == SDLK_INSERT && (mod & KMOD_SHIFT));
            std::optional<typed_path::Key> key;
            if (paste) {
                if (char* clip = SDL_GetClipboardText()) {
                    field.paste(clip);
                    // SDL hands the caller its own copy of the clipboard text, to be released with
                    // SDL_free.
                    SDL_free(clip);
                }
            } else if (sym == SDLK_BACKSPACE) {
                key = typed_path::Key::Backspace;
            } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
                key = typed_path::Key::Enter;
            } else if (sym == SDLK_ESCAPE) {
                key = typed_path::Key::Escape;
            }
            // Leaves the switch but not the loop, so a paste still gets its picture drawn below.
            if (!key)
                break;
            switch (field.key(*key)) {
            case typed_path::Answer::Editing:
                // A refused path is logged as the field shows it, so that
                // what was typed can be read back.
                if (*key == typed_path::Key::Enter)
                    quelvara_base::log::info(kLibraryWindowLog, "typed path refused: {}", field.note());
                break;
            case typed_path::Answer::Accepted:
                quelvara_base::log::info(kLibraryWindowLog, "typed folder {}", field.folder()->string());
                return done({ desktop::Picked::Kind::Chosen, *field.folder() });
            case typed_path::Answer::Cancelled:
                return done(cancelled);
            }
            break;
        }
        default:
            break;
        }
        present_field(window, field);
    }
    return done(cancelled);
}

} // namespace

void drop_text_of_handled_keys()
{
    // SDL queues a key's text right behind its key event, so a text event
    // at the head belongs to a key already taken; the next key event in the
    // queue is followed by its own text.
    SDL_PumpEvents();
    SDL_Event head;
    // Only looks at the head, without removing it, and stops at the first event that is no text.
    // With a text, the B key and its text queued, the first text goes and the other two stay.
    while (SDL_PeepEvents(&head, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && head.type == SDL_TEXTINPUT)
        SDL_PeepEvents(&head, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
}

desktop::Picked ask_typed_path(std::string_view title)
{
    if (g_library_window)
        return run_field(*g_library_window, title, false);
    // Before the library shows (the first start): a window for the field.
    SdlVideo video;
    // NoPicker says that the question could not be put at all, as opposed to Cancelled, where the
    // player saw the field and declined.
    if (!video.ok()) {
        quelvara_base::log::warn(kLibraryWindowLog, "the typed path cannot be shown: {}", SDL_GetError());
        return { desktop::Picked::Kind::NoPicker, {} };
    }
    Window window;
    if (!window.open(false))
        return { desktop::Picked::Kind::NoPicker, {} };
    // This window exists for the field alone, so a close ends with it and is not pushed back.
    return run_field(window, title, true);
}

} // namespace quelvara_app::library_window
