// The log facade every library writes through: records with a level and a
// target (the module path, such as "quelvara_data::cab"), sent to standard
// error or to a log file by the program's set-up.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace quelvara_base::log {

enum class Level : int {
    Off = 0,
    Error = 1,
    Warn = 2,
    Info = 3,
    Debug = 4,
    Trace = 5,
};

// The environment variable that filters records logged to standard error:
// a level ("info"), or comma-separated items "target=level" and one bare
// level for everything else ("warn,quelvara_data::cab=debug"). A target
// item applies to that module path and to every path below it.
inline constexpr char kFilterVariable[] = "QUELVARA_LOG";

std::string_view level_name(Level level);

// True when a record of this level and target would be written.
bool enabled(Level level, std::string_view target);

// Writes one record (when enabled).
void write(Level level, std::string_view target, std::string_view message);

// One record in the file layout: "[2026-12-12T18:14:08Z INFO  target] message\n",
// further lines of the message indented by four spaces.
std::string format_record(Level level, std::string_view target, std::string_view message,
    std::chrono::system_clock::time_point when);

// Sends records to standard error, filtered by `filter` (the text of the
// filter variable; empty or absent means errors only).
void install_stderr(std::string_view filter);

// Sends records of level info and above to the file at `path`, which must
// already exist. False when the file cannot be opened for appending.
bool install_file(std::filesystem::path const& path);

// Parses a filter text; exposed for tests. Gives the level for a target.
Level filter_level(std::string_view filter, std::string_view target);

template<class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Error, target))
        write(Level::Error, target, fmt::format(f, std::forward<Args>(args)...));
}
template<class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Warn, target))
        write(Level::Warn, target, fmt::format(f, std::forward<Args>(args)...));
}
template<class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Info, target))
        write(Level::Info, target, fmt::format(f, std::forward<Args>(args)...));
}
template<class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Debug, target))
        write(Level::Debug, target, fmt::format(f, std::forward<Args>(args)...));
}
template<class... Args>
void trace(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Trace, target))
        write(Level::Trace, target, fmt::format(f, std::forward<Args>(args)...));
}

} // namespace quelvara_base::log
