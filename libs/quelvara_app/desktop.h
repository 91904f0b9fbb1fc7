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

// Whether the environment names a display the boxes and windows can use.
bool display_available();

// Writes the text to standard error, logs it as an error and shows it in a
// system message box titled with the program's name; returns when closed.
// Without a display the box is left out.
void error_box(std::string_view text);

// What the player can do about a game whose files are damaged: the
// paragraph every box of a damaged game file ends with.
std::string damaged_copy_advice();

// The box's text when a game stops on one of its own files that it cannot
// use: the game's name, the file, what is wrong with it, and the advice.
std::string damaged_game_file_text(std::string_view game, std::string_view file, std::string_view reason);

// ---- a data folder that cannot be written

// Why files cannot be written in the folder (the system's text), found by
// writing a probe file there and removing it; none when they can.
std::optional<std::string> unwritable_reason(std::filesystem::path const& folder);

std::string unwritable_data_folder_text(std::filesystem::path const& folder, std::string_view reason);
// True when a few bytes can still be written in the folder (a drive nearly
// full refuses the start check's probe of a few blocks but takes a save).
bool takes_small_files(std::filesystem::path const& folder);
// The start check's text for such a folder: later saves may fail.
std::string nearly_full_data_folder_text(std::filesystem::path const& folder, std::string_view reason);
std::string save_failure_text(std::filesystem::path const& file, std::string_view reason);

// Whether failed saves are told in a box (window runs) or on standard error.
void tell_save_failures_in_box(bool box);

// At the start of a run: tells the player when the data folder cannot be
// written, in a box or on standard error, as set above. True when it can.
bool check_data_folder(std::filesystem::path const& folder);

// Tells the player that `file` could not be saved, the first time in a run
// and only when the data folder passed its check at the start; every
// failure is logged.
void save_failed(std::filesystem::path const& file, std::string_view reason);

// Replaces the handler of internal errors (uncaught exceptions and
// `internal_error`) by one that logs the error, shows it in an error box when
// `show_box` is set, and then calls the handler installed before it.
void install_panic_hook(bool show_box);

// The text of the internal-error box.
std::string internal_error_text(std::string_view description);
// The text of the box of a run that ran out of memory (which the handler
// above tells instead of an internal error, ending with exit code 1).
std::string not_enough_memory_text();

// Stops the program on a broken invariant, through the installed handler.
[[noreturn]] void internal_error(std::string_view message, std::source_location where = std::source_location::current());

} // namespace quelvara_app::desktop
