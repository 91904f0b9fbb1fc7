// The 3D edition's host: the folder opened into a viewer, and the viewer's
// SDL window and event loop. SDL has no event loop object of its own: the
// loop below makes the window once before its first pass (the "resumed"
// event), runs the viewer's step before every wait ("about to wait"), draws
// when the viewer asked for it (the redraw request) and hands every event
// to the viewer in the order SDL delivers them.
#include "quelvara_app/game4/host.h"

#include "quelvara_app/address_space.h"
#include "quelvara_app/desktop.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_app/game4/audio.h"
#include "quelvara_app/game4/gl.h"
#include "quelvara_app/notices.h"
#include "quelvara_app/sdl_events.h"
#include "quelvara_app/sdl_video.h"
#include "quelvara_app/sdl_window.h"
#include "quelvara_app/version.h"
#include "quelvara_app/watchdog.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara4_engine/saves/options.h"
#include "quelvara4_script/runtime.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"

#include <SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace quelvara_app::q4 {

namespace {

constexpr std::string_view kHostLog = "quelvara_app::q4";

namespace files = quelvara4_data::files;
namespace runtime = quelvara4_script::runtime;

// A settings file of the save folder: a folder, a FIFO or a device under its
// name, or one far too long, is told in the log and the defaults are used.
std::optional<std::vector<std::uint8_t>> read_settings(std::filesystem::path const& path)
{
    auto bytes = quelvara_base::read_regular_file(path, quelvara_base::FileKind::Settings);
    if (!bytes) {
        if (bytes.error() != quelvara_base::OpenError::NotFound)
            quelvara_base::log::warn(kHostLog, "{}; the default options are used", quelvara_base::message(bytes.error(), path));
        return std::nullopt;
    }
    return std::move(*bytes);
}

// The graphics card's window as the hosts' window.
class GlWindow final : public host::HostWindow {
public:
    explicit GlWindow(q4_gl::Created created) : m_created(std::move(created)) { }

    SDL_Window* sdl() const { return m_created.window.get(); }
    q4_gl::GlView& view() { return m_created.view; }

    std::pair<std::size_t, std::size_t> size() const override
    {
        if (SDL_GetWindowFlags(sdl()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))
            return { 0, 0 };
        auto [w, h] = m_created.view.drawable_size();
        return { static_cast<std::size_t>(std::max(w, 0)), static_cast<std::size_t>(std::max(h, 0)) };
    }
    bool is_fullscreen() const override { return m_full_screen.on(sdl()); }
    void set_fullscreen(bool on) override { m_full_screen.set(sdl(), on, kHostLog); }
    void set_title(std::string const& title) override { SDL_SetWindowTitle(sdl(), title.c_str()); }
    void show_cursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
    bool grab_locked() override { return false; }
    bool grab_confined() override { return false; }
    void release_grab() override { }
    bool warp(double, double) override { return false; }
    void request_redraw() override { }
    bool present(std::span<const std::uint32_t>, std::size_t, std::size_t) override { return false; }
    std::string last_error() const override { return "the graphics card presents its own frames"; }

private:
    q4_gl::Created m_created;
    full_screen::Switch m_full_screen;
};

// The watchdog sees how long the main thread stays in one handler.
struct PhaseScope {
    explicit PhaseScope(watchdog::Phase phase) { watchdog::enter(phase); }
    ~PhaseScope() { watchdog::leave(); }
    PhaseScope(PhaseScope const&) = delete;
    PhaseScope& operator=(PhaseScope const&) = delete;
};

// Window points to drawing pixels.
std::pair<double, double> to_pixels(SDL_Window* window, host::HostWindow const& host_window, double x, double y)
{
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    auto [bw, bh] = host_window.size();
    if (ww <= 0 || wh <= 0 || bw == 0 || bh == 0)
        return { x, y };
    return { x * static_cast<double>(bw) / ww, y * static_cast<double>(bh) / wh };
}

bool is_modifier(SDL_Keycode code)
{
    switch (code) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LGUI:
    case SDLK_RGUI:
        return true;
    default:
        return false;
    }
}

Q4Key key_of(SDL_Keycode code)
{
    switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Q4Key::Enter;
    case SDLK_F11:
        return Q4Key::F11;
    case SDLK_SPACE:
        return Q4Key::Space;
    case SDLK_ESCAPE:
        return Q4Key::Escape;
    default:
        return Q4Key::Other;
    }
}

void handle(SDL_Event const& e, Viewer& viewer, SDL_Window* window, host::HostWindow& host_window)
{
    PhaseScope phase(e.type == SDL_MOUSEMOTION ? watchdog::Phase::DeviceEvent : watchdog::Phase::WindowEvent);
    auto const now = Clock::now();
    switch (e.type) {
    case SDL_QUIT:
        viewer.close_requested();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != SDL_GetWindowID(window))
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            viewer.close_requested();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            auto [w, h] = host_window.size();
            viewer.resized(static_cast<std::uint32_t>(std::min<std::size_t>(w, 16384)),
                static_cast<std::uint32_t>(std::min<std::size_t>(h, 16384)));
            break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
            viewer.exposed();
            break;
        case SDL_WINDOWEVENT_LEAVE:
            viewer.pointer_left();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            viewer.focus_changed(false, now);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            viewer.focus_changed(true, now);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (is_modifier(e.key.keysym.sym))
            viewer.modifiers((SDL_GetModState() & KMOD_ALT) != 0, shift_change(e), now);
        if (e.type == SDL_KEYDOWN)
            viewer.key(key_of(e.key.keysym.sym), true, e.key.repeat != 0);
        break;
    case SDL_MOUSEMOTION: {
        auto [x, y] = to_pixels(window, host_window, e.motion.x, e.motion.y);
        viewer.pointer_moved(x, y, now);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
            viewer.left_button(e.type == SDL_MOUSEBUTTONDOWN, now);
        break;
    default:
        break;
    }
}

// Makes the window (the graphics card's, else the processor's) and runs the
// viewer on it until it ends.
void run_on_window(Viewer& viewer, bool processor)
{
    // The largest whole-number scale of the 1365 x 768 picture that fits the
    // first display's usable area (the screen less its panels), as the other
    // editions' windows.
    auto const [w, h] = picture_fit(kDefaultWidth, kDefaultHeight, 0);
    // Full screen is switched on once the window is there, as F11 does, so
    // that F11 gives back a window of this size with or without a window
    // manager.
    std::uint32_t const flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;

    std::optional<GlWindow> gl;
    std::optional<SdlWindow> cpu;
    if (!processor && desktop::tight_address_space())
        quelvara_base::log::warn(kHostLog, "the address space is too small for OpenGL: drawn by the processor");
    else if (!processor) {
        auto created = q4_gl::create({ kTitle, w, h, flags });
        if (created) {
            gl.emplace(std::move(*created));
            place_window(gl->sdl(), w, h);
            quelvara_base::log::info(kHostLog, "drawn by the graphics card: {}", gl->view().renderer().description());
        } else {
            quelvara_base::log::warn(kHostLog, "no OpenGL ({}): drawn by the processor", created.error());
        }
    }
    host::HostWindow* host_window = nullptr;
    SDL_Window* window = nullptr;
    if (gl) {
        host_window = &*gl;
        window = gl->sdl();
    } else {
        cpu.emplace();
        if (!cpu->open(kTitle, kHostLog)) {
            viewer.no_window(SDL_GetError());
            return;
        }
        cpu->set_size(w, h);
        quelvara_base::log::info(kHostLog, "drawn by the processor");
        host_window = &*cpu;
        window = cpu->sdl();
    }
    if (viewer.full_screen())
        host_window->set_fullscreen(true);
    {
        PhaseScope phase(watchdog::Phase::Resumed);
        viewer.attach(*host_window, gl ? &gl->view() : nullptr, Clock::now());
    }

    SDL_Event event;
    while (!viewer.ended()) {
        // A file the game gave up on is told between two frames; the game's
        // clock stands still while the box is up, as in the background.
        if (auto const before = Clock::now(); desktop::show_waiting_notices() != 0 && viewer.focused()) {
            viewer.focus_changed(false, before);
            viewer.focus_changed(true, Clock::now());
        }
        host::Wait wait;
        {
            PhaseScope phase(watchdog::Phase::AboutToWait);
            wait = viewer.about_to_wait(Clock::now());
        }
        if (viewer.ended())
            break;
        if (viewer.take_redraw()) {
            PhaseScope phase(watchdog::Phase::Redraw);
            viewer.redraw();
        }
        // Waiting for an event (a game standing still): a second at most.
        auto const left = wait.kind == host::Wait::Kind::ForEvent
            ? std::int64_t { 1000 }
            : std::chrono::ceil<std::chrono::milliseconds>(wait.until - Clock::now()).count();
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<std::int64_t>(left, 0, 1000)))) {
            handle(event, viewer, window, *host_window);
            while (!viewer.ended() && SDL_PollEvent(&event))
                handle(event, viewer, window, *host_window);
        }
    }
}

// What the player is told of a save of the game that could not be loaded.
quelvara_base::FileNotice unloadable_save_notice(quelvara4_engine::game::Game const& game, quelvara4_engine::game::Game::UnloadableSave const& save)
{
    auto const in_folder = [&](std::string_view name) {
        // The backup folder holds the saves themselves.
        auto const* folder = game.backup().folder();
        return folder ? (*folder / std::string(name)).string() : std::string(name);
    };
    // A reason that is the trouble's own words ("empty", "not a regular
    // file") is not told twice.
    auto const detail = save.reason == quelvara_base::message(save.trouble) ? std::string() : save.reason;
    if (!save.kept_as)
        return { in_folder(save.name), save.trouble, detail, quelvara_base::Remedy::NoAdvice, {} };
    return quelvara_base::FileNotice::save_kept_aside(in_folder(save.name), save.trouble, in_folder(*save.kept_as), detail);
}

} // namespace

std::filesystem::path data_dir() { return desktop::data_dir() / "quelvara4"; }

std::string open_error_text(std::filesystem::path const& folder, files::OpenError const& error)
{
    switch (error.kind) {
    case files::OpenErrorKind::NoThreeD:
        return fmt::format("{} does not hold Quelvara Tidefall ({}): choose the folder where the game is installed, the one with "
                           "Quelvara Tidefall.exe and 3D.",
            folder.string(), files::message(error));
    case files::OpenErrorKind::NoExe:
        return fmt::format("{} holds Quelvara Tidefall's data but not its program, Quelvara Tidefall.exe: choose the folder where the "
                           "game is installed, the one with Quelvara Tidefall.exe and 3D (Shelfmark Store's) or Quelvara Tidefall.exe "
                           "and cd0 to cd4 (the 2004 CD's).",
            folder.string());
    case files::OpenErrorKind::Damaged:
        // The program is there but damaged: told by its path and what is
        // wrong with it, as every damaged game file is.
        return files::program_notice(error, (folder / files::kProgramName).string()).text();
    case files::OpenErrorKind::Exe:
        break;
    }
    return fmt::format("{} holds a Quelvara Tidefall program that Quelvara Brisel does not know ({}): an edition of the game that is "
                       "not supported yet.\n\n"
                       "Supported: Shelfmark Store's release (English, French, German, Italian, Spanish), the 2004 CD (Wayfarer "
                       "House, English) and the Italian Quelvara Collection DVD (2014, installed). Please report another edition on "
                       "Quelvara Brisel's issue tracker with its program's size and MD5, shown above, so that it can be added.",
        folder.string(), files::message(error));
}

std::expected<std::unique_ptr<Viewer>, std::string> open_viewer(std::filesystem::path const& folder, ViewerSetup setup, Builds const& builds)
{
    auto opened = files::Q4Files::open_dir(folder, builds.three_d);
    if (!opened)
        return std::unexpected(open_error_text(folder, opened.error()));
    return open_viewer_files(std::move(opened->first), opened->second, std::move(setup), builds);
}

std::expected<std::unique_ptr<Viewer>, std::string> open_viewer_files(files::Q4Files files, quelvara4_data::exe::ExeBuild const& edition,
    ViewerSetup setup, Builds const& builds)
{
    using quelvara4_engine::game::Game;
    quelvara_base::log::info(kHostLog, "Quelvara Tidefall {}, {}; saves and settings in {}", edition.id, version_string(), setup.home.string());
    if (auto told = files.lang_ini_notice())
        quelvara_base::post_notice(std::move(*told));
    auto const opened_at = Clock::now();
    GameClock clock(opened_at);
    auto game = std::make_shared<Game>(files, 768, builds.three_d);
    quelvara4_engine::fixes::Fixes fixes;
    fixes.skip_films = setup.skip_films;
    quelvara_base::log::info(kHostLog, "{}", fixes.describe());
    game->set_fixes(fixes);
    game->set_clock(clock.reader());
    game->set_end_to_menu(true);
    auto handle = Game::share(game);

    auto boot = runtime::read_boot_vars(handle, 0);
    if (!boot)
        return std::unexpected(boot.error().display());

    std::unique_ptr<audio_out::Stream> stream;
    if (setup.audio)
        stream = start_sound(game->sounds());
    game->sounds().set_clocked(stream == nullptr);

    game->configure_saves(*boot, setup.home);
    // A save or the options that cannot be written are told to the player.
    game->backup().report_failures(desktop::save_failed);
    std::optional<std::filesystem::path> options_path;
    if (auto const* folder = game->backup().folder())
        options_path = *folder / "options.xml";
    quelvara4_engine::options::Settings options;
    if (options_path) {
        if (auto bytes = read_settings(*options_path))
            options = quelvara4_engine::options::Settings::read(*bytes);
    }
    game->apply_settings(options);
    if (setup.language)
        (void)game->set_language(*setup.language);
    quelvara_base::log::info(kHostLog, "language {}", game->language());

    std::string version;
    if (boot->version_string && boot->version_string->kind == quelvara4_script::engine::BootValue::Kind::Text) {
        // Each byte is one Latin-1 character.
        for (unsigned char c : boot->version_string->text) {
            if (c < 0x80) {
                version.push_back(static_cast<char>(c));
            } else {
                version.push_back(static_cast<char>(0xC0 | (c >> 6)));
                version.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
    }
    auto front = quelvara4_engine::menus::Front::create(game->files(), options, std::move(version));
    auto viewer = std::make_unique<Viewer>(game, std::move(front), setup, clock, opened_at);
    viewer->set_handle(handle);
    viewer->set_audio(std::move(stream));

    switch (setup.start.kind) {
    case Start::Kind::Menus:
        viewer->front().start(viewer->store(), 0.0);
        break;
    case Start::Kind::Node: {
        game->enter_game();
        // The scene's description is found from "Zone/Scene" as well as from
        // the game's own form "3D\\Zone\\Scene.wp", but the warp's script is
        // looked up beside the path as given: a short node is entered under
        // "3D/", where the game keeps both, so that its script runs too.
        std::string node = setup.start.value;
        if (auto path = files::WarpPath::parse(node))
            node = fmt::format("3D/{}/{}", path->zone, path->scene);
        auto script = runtime::new_game(handle, runtime::ErrorMode::Report, 0, node);
        if (!script)
            return std::unexpected(script.error().display());
        viewer->set_script(std::move(*script));
        break;
    }
    case Start::Kind::Save: {
        auto script = viewer->store().load(setup.start.value);
        if (!script)
            return std::unexpected(script.error());
        viewer->set_script(std::move(*script));
        // A save that cannot be loaded was kept aside and the main menu
        // comes: the player is told why, in its first frame.
        if (auto unloadable = game->take_unloadable_save())
            quelvara_base::post_notice(unloadable_save_notice(*game, *unloadable));
        break;
    }
    }
    return viewer;
}

std::expected<void, std::string> run_view(std::filesystem::path const& folder, Start start, bool processor, bool gpu_check,
    std::optional<std::string> language, bool full_screen)
{
    ViewerSetup setup;
    setup.start = std::move(start);
    setup.processor = processor;
    setup.gpu_check = gpu_check;
    setup.language = std::move(language);
    setup.full_screen = full_screen;
    setup.skip_films = true;
    setup.home = data_dir();
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    auto viewer = open_viewer(folder, std::move(setup));
    if (!viewer)
        return std::unexpected(viewer.error());
    SdlVideo video;
    if (!video.ok())
        return std::unexpected(fmt::format("No window can be opened: {}", SDL_GetError()));
    run_on_window(**viewer, processor);
    if (auto const& error = (*viewer)->exit_error())
        return std::unexpected(*error);
    return {};
}

ViewerSetup library_setup(quelvara4_engine::settings::Q4Settings const& settings, bool full_screen, bool fixes_off,
    std::filesystem::path home)
{
    ViewerSetup setup;
    setup.start = Start::menus();
    setup.processor = settings.renderer == quelvara4_engine::settings::Renderer::Cpu;
    setup.gpu_check = false;
    setup.language = settings.language;
    setup.full_screen = full_screen || settings.fullscreen;
    setup.skip_films = settings.fixes.skip_films && !fixes_off;
    setup.home = std::move(home);
    return setup;
}

std::expected<bool, std::string> run_window_on(std::filesystem::path const& folder, bool full_screen, bool escape, bool fixes_off)
{
    if (quelvara3_data::tidefall2004::holds_tidefall_2004(folder))
        return q3::run_tidefall_2004_on(folder, full_screen, escape, fixes_off);
    auto const home = data_dir();
    auto settings = quelvara4_engine::settings::load_settings(home / quelvara4_engine::settings::kSettingsFile);
    auto setup = library_setup(settings, full_screen, fixes_off, home);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    auto viewer = open_viewer(folder, std::move(setup));
    if (!viewer)
        return std::unexpected(viewer.error());
    (*viewer)->keep_settings(settings, escape, Clock::now());
    SdlVideo video;
    if (!video.ok())
        return std::unexpected(fmt::format("No window can be opened: {}", SDL_GetError()));
    run_on_window(**viewer, settings.renderer == quelvara4_engine::settings::Renderer::Cpu);
    if (auto const& error = (*viewer)->exit_error())
        return std::unexpected(*error);
    return (*viewer)->back_to_library();
}

} // namespace quelvara_app::q4
