// Front-end services set up before anything else: the data folder with its
// fallback, the log, the error message box and the internal-error handler.
#pragma once

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace quelvara_app::desktop {

// The title of every message box of the front end.
inline constexpr char kProgramName[] = "Quelvara Brisel";
// Used when no data-folder rule gives a folder, relative to the current folder.
inline constexpr char kDataDirFallback[] = "quelvara-brisel-data";
inline constexpr char kLogName[] = "quelvara-brisel.log";
inline constexpr char kPreviousLogName[] = "quelvara-brisel.previous.log";

// The program's data folder (command line, environment, portable or
// per-user), else the relative fallback. Never fails.
std::filesystem::path data_dir();

// Sets up the log once. Not headless, standard error not a terminal and no
// filter variable: records of level info and above go to the log file in
// the data folder (the previous one kept as the previous log), and its path
// is returned. Otherwise records go to standard error, filtered by the
// filter variable.
std::optional<std::filesystem::path> init_log(bool headless);

// The decision and the file work of init_log, with its inputs explicit.
std::optional<std::filesystem::path> init_log_with(bool headless, bool stderr_is_terminal,
    std::optional<std::string_view> filter, std::filesystem::path const& folder);

// Writes the text to standard error, logs it as an error and shows it in a
// system message box titled with the program's name; returns when closed.
// Without a display the box is left out.
void error_box(std::string_view text);

// Replaces the handler of internal errors (uncaught exceptions and
// `internal_error`) by one that logs the error, shows it in an error box when
// `show_box` is set, and then calls the handler installed before it.
void install_panic_hook(bool show_box);

// The text of the internal-error box.
std::string internal_error_text(std::string_view description);

// Stops the program on a broken invariant, through the installed handler.
[[noreturn]] void internal_error(std::string_view message, std::source_location where = std::source_location::current());

} // namespace quelvara_app::desktop
