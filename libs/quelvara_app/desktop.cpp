// Data folder fallback, log set-up, error box and internal-error handler.
#include "quelvara_app/desktop.h"

#include "quelvara_base/log.h"
#include "quelvara_engine/services/persist_dir.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "quelvara_app::desktop";

std::terminate_handler g_previous_handler = nullptr;
bool g_show_box = false;
std::string g_pending_description; // set by internal_error before it terminates

bool display_available()
{
#if defined(__APPLE__)
    return true;
#else
    char const* x11 = std::getenv("DISPLAY");
    char const* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
#endif
}

void on_internal_error()
{
    std::string description = g_pending_description;
    if (description.empty()) {
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (std::exception const& e) {
                description = e.what();
            } catch (...) {
                description = "unknown internal error";
            }
        } else {
            description = "terminate called without an active exception";
        }
    }
    quelvara_base::log::error(kTarget, "{}", description);
    if (g_show_box)
        error_box(internal_error_text(description));
    if (g_previous_handler)
        g_previous_handler();
    std::abort();
}

} // namespace

fs::path data_dir()
{
    if (auto dir = quelvara_engine::user_data_dir())
        return *dir;
    return kDataDirFallback;
}

std::optional<fs::path> init_log_with(bool headless, bool stderr_is_terminal, std::optional<std::string_view> filter,
    fs::path const& folder)
{
    if (!headless && !stderr_is_terminal && !filter) {
        std::error_code ec;
        fs::rename(folder / kLogName, folder / kPreviousLogName, ec); // no log yet is fine
        fs::create_directories(folder, ec);
        if (!ec) {
            auto path = folder / kLogName;
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                if (quelvara_base::log::install_file(path))
                    return path;
            }
        }
    }
    quelvara_base::log::install_stderr(filter.value_or(""));
    return std::nullopt;
}

std::optional<fs::path> init_log(bool headless)
{
    static std::once_flag once;
    std::optional<fs::path> result;
    std::call_once(once, [&] {
        char const* filter = std::getenv(quelvara_base::log::kFilterVariable);
        std::optional<std::string_view> filter_text;
        if (filter)
            filter_text = filter;
        result = init_log_with(headless, ::isatty(STDERR_FILENO) != 0, filter_text, data_dir());
    });
    return result;
}

void error_box(std::string_view text)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    quelvara_base::log::error(kTarget, "{}", text);
    if (!display_available())
        return;
    std::string owned(text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kProgramName, owned.c_str(), nullptr);
}

std::string internal_error_text(std::string_view description)
{
    return fmt::format("The game stopped on an internal error:\n\n{}", description);
}

void install_panic_hook(bool show_box)
{
    g_show_box = show_box;
    g_previous_handler = std::set_terminate(on_internal_error);
}

void internal_error(std::string_view message, std::source_location where)
{
    g_pending_description = fmt::format("{} at {}:{}:{}", message, where.file_name(), where.line(), where.column());
    std::terminate();
}

} // namespace quelvara_app::desktop
