// Data folder fallback, log set-up, error box and internal-error handler.
#include "quelvara_app/desktop.h"

#include "quelvara_app/message_box.h"
#include "quelvara_base/log.h"
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/persist_dir.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDesktopLog = "quelvara_app::desktop";

std::terminate_handler g_previous_handler = nullptr;
bool g_show_box = false;
std::string g_pending_description; // set by internal_error before it terminates

// Memory held from the start for the box of a run that ran out of it, so
// that the box can be made once it is given back.
std::vector<char>* g_reserve = nullptr;

// The reserve given back while an error box shows: a run short of memory
// (its window could not be made, say) leaves the X library room for its
// replies, whose want of memory it answers with an abort. Taken again once
// the box is closed, where memory allows.
class ReserveLent {
public:
    ReserveLent() : m_had(g_reserve != nullptr) { delete std::exchange(g_reserve, nullptr); }
    ~ReserveLent()
    {
        if (!m_had || g_reserve)
            return;
        try {
            g_reserve = new std::vector<char>(kReserveBytes, 1);
        } catch (std::bad_alloc const&) {
        }
    }
    ReserveLent(ReserveLent const&) = delete;
    ReserveLent& operator=(ReserveLent const&) = delete;

    static constexpr std::size_t kReserveBytes = std::size_t(4) << 20;

private:
    bool m_had;
};

// A run that ran out of memory is no fault of the program: it ends as a
// game that cannot go on does, with its box and exit code 1.
[[noreturn]] void out_of_memory()
{
    delete std::exchange(g_reserve, nullptr);
    std::string const text = not_enough_memory_text();
    // The text goes to standard error first; whatever the box then cannot
    // get (memory, a thread) ends the run all the same: never an abort.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    try {
        quelvara_base::log::error(kDesktopLog, "{}", text);
        if (g_show_box && display_available())
            show_box(BoxLevel::Error, text, { "OK" });
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

void on_internal_error()
{
    std::string description = g_pending_description;
    if (description.empty()) {
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (std::bad_alloc const&) {
                out_of_memory();
            } catch (std::exception const& e) {
                description = e.what();
            } catch (...) {
                description = "unknown internal error";
            }
        } else {
            description = "terminate called without an active exception";
        }
    }
    quelvara_base::log::error(kDesktopLog, "{}", description);
    if (g_show_box)
        error_box(internal_error_text(description));
    if (g_previous_handler)
        g_previous_handler();
    std::abort();
}

} // namespace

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
    quelvara_base::log::error(kDesktopLog, "{}", text);
    if (!display_available())
        return;
    ReserveLent lent;
    show_box(BoxLevel::Error, text, { "OK" });
}

std::string damaged_copy_advice()
{
    return "The copy of the game may be damaged or incomplete: check the copy (copy the game's folder again from its discs or its "
           "download), or install the game again.";
}

std::string damaged_game_file_text(std::string_view game, std::string_view file, std::string_view reason)
{
    return fmt::format("{} stopped: its file {} cannot be used ({}).\n\n{}", game, file, reason, damaged_copy_advice());
}

// ---------------------------------------------------------------- unwritable data folder

namespace {

constexpr std::string_view kProbeEntry = "quelvara-brisel.write-test";

bool g_save_failure_box = false;
bool g_save_failure_told = false; // told once a run, at the start or at the first failure

void tell(std::string_view text)
{
    if (g_save_failure_box) {
        error_box(text);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    quelvara_base::log::error(kDesktopLog, "{}", text);
}

} // namespace

std::optional<std::string> unwritable_reason(fs::path const& folder)
{
    // A few blocks, so that a full drive shows as one.
    std::vector<std::uint8_t> const probe(16384, 0x51);
    quelvara_engine::DirStore store(folder);
    if (!store.write(kProbeEntry, probe))
        return store.last_error();
    store.remove(kProbeEntry);
    return std::nullopt;
}

std::string unwritable_data_folder_text(fs::path const& folder, std::string_view reason)
{
    return fmt::format("The data folder {} cannot be written ({}), so players, saved games, settings and the game library will "
                       "not be kept.\n\nAllow writing to the folder or free space on its drive, or start Quelvara Brisel with "
                       "another data folder: quelvara-brisel --data-dir <folder>",
        folder.string(), reason);
}

std::string save_failure_text(fs::path const& file, std::string_view reason)
{
    return fmt::format("Quelvara Brisel could not save {} ({}). What was not saved will be lost when the game ends.\n\nAllow "
                       "writing to the data folder or free space on its drive. Further failures of this run are only written to "
                       "the log.",
        file.string(), reason);
}

void tell_save_failures_in_box(bool box) { g_save_failure_box = box; }

bool check_data_folder(fs::path const& folder)
{
    auto reason = unwritable_reason(folder);
    if (!reason)
        return true;
    // A drive nearly full still takes small files (a save of game 3 is a few
    // kilobytes): the player is told that later saves may fail, not that
    // none will be kept, and a failure later is told again.
    if (takes_small_files(folder)) {
        tell(nearly_full_data_folder_text(folder, *reason));
        return true;
    }
    g_save_failure_told = true;
    tell(unwritable_data_folder_text(folder, *reason));
    return false;
}

bool takes_small_files(fs::path const& folder)
{
    std::vector<std::uint8_t> const probe(64, 0x51);
    quelvara_engine::DirStore store(folder);
    if (!store.write(kProbeEntry, probe))
        return false;
    store.remove(kProbeEntry);
    return true;
}

std::string nearly_full_data_folder_text(fs::path const& folder, std::string_view reason)
{
    return fmt::format("The data folder {} is nearly full ({}): small files are still written, but saved games, settings and "
                       "the game library may not be kept once it is full.\n\nFree space on its drive, or start Quelvara Brisel "
                       "with another data folder: quelvara-brisel --data-dir <folder>",
        folder.string(), reason);
}

void save_failed(fs::path const& file, std::string_view reason)
{
    if (std::exchange(g_save_failure_told, true)) {
        quelvara_base::log::warn(kDesktopLog, "{}: not saved: {}", file.string(), reason);
        return;
    }
    tell(save_failure_text(file, reason));
}

std::string internal_error_text(std::string_view description)
{
    return fmt::format("The game stopped on an internal error:\n\n{}", description);
}

std::string not_enough_memory_text()
{
    return "Quelvara Brisel stopped: not enough memory. Close other programs, or allow Quelvara Brisel more memory, and start the "
           "game again.";
}

void install_panic_hook(bool show_box)
{
    g_show_box = show_box;
    if (auto const previous = std::set_terminate(on_internal_error); previous != on_internal_error)
        g_previous_handler = previous;
    // The handler first: a run given too little memory for the reserve
    // itself ends with the text and exit code 1 at once, with no box (the
    // X library asserts when its replies find no memory).
    if (!g_reserve) {
        try {
            g_reserve = new std::vector<char>(ReserveLent::kReserveBytes, 1);
        } catch (std::bad_alloc const&) {
            g_show_box = false;
            out_of_memory();
        }
    }
}

void internal_error(std::string_view message, std::source_location where)
{
    g_pending_description = fmt::format("{} at {}:{}:{}", message, where.file_name(), where.line(), where.column());
    std::terminate();
}

} // namespace quelvara_app::desktop
