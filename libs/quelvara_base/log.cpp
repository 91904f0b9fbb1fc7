// The log facade: level filter, record layout and the spdlog sinks behind it.
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quelvara_base::log {

namespace {

// Decides by level and target whether a record is written, lays it out as text and hands it to a
// spdlog sink, or straight to standard error while none is installed. The one `State` holds the
// logger, the filter items and the flush flag; its mutex guards them all, and each install call
// swaps the three together. The logging templates ask `enabled` before they format a message, then
// `write` checks the filter again under its own lock.
struct FilterItem {
    std::string target; // empty for the default level
    Level level;
};

// `items[0]` is the default level and must always exist, as `level_for` reads it unchecked. Before
// any install call it lets only errors through.
struct State {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger; // none until installed: records go to stderr unfiltered below error
    std::vector<FilterItem> items { { "", Level::Error } };
    bool file = false;
};

State& state()
{
    static State s;
    return s;
}

std::optional<Level> parse_level(std::string_view text)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "off")
        return Level::Off;
    if (lower == "error")
        return Level::Error;
    if (lower == "warn" || lower == "warning")
        return Level::Warn;
    if (lower == "info")
        return Level::Info;
    if (lower == "debug")
        return Level::Debug;
    if (lower == "trace")
        return Level::Trace;
    return std::nullopt;
}


// "warn,quelvara_data::cab=debug" gives { "", Warn } and { "quelvara_data::cab", Debug }. Of
// several bare levels the last one wins.
std::vector<FilterItem> parse_filter(std::string_view filter)
{
    std::vector<FilterItem> items { { "", Level::Error } };
    while (!filter.empty()) {
        auto comma = filter.find(',');
        auto item = quelvara_base::trim_ascii(filter.substr(0, comma));
        // Without a comma the rest becomes empty, which ends the loop after this item.
        filter = comma == std::string_view::npos ? std::string_view {} : filter.substr(comma + 1);
        if (item.empty())
            continue;
        auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            if (auto level = parse_level(item))
                items[0].level = *level;
            else // a bare target turns everything on for it
                items.push_back({ std::string(item), Level::Trace });
            continue;
        }
        // An item whose level is unknown, such as "a=loud", is dropped without notice.
        if (auto level = parse_level(quelvara_base::trim_ascii(item.substr(eq + 1))))
            items.push_back({ std::string(quelvara_base::trim_ascii(item.substr(0, eq))), *level });
    }
    return items;
}

// The most specific item whose target is the record's target or a parent
// module of it.
Level level_for(std::vector<FilterItem> const& items, std::string_view target)
{
    Level level = items[0].level;
    size_t best = 0;
    for (size_t i = 1; i < items.size(); ++i) {
        auto const& t = items[i].target;
        // The "::" test keeps matches on module borders: "quelvara_data" covers
        // "quelvara_data::cab" but not "quelvara_database".
        bool matches = target == t || (target.size() > t.size() && target.starts_with(t) && target.substr(t.size()).starts_with("::"));
        // With `>=` a later item of equal length wins, so "a=info,a=debug" gives Debug for "a".
        if (matches && t.size() >= best) {
            best = t.size();
            level = items[i].level;
        }
    }
    return level;
}

} // namespace

std::string_view level_name(Level level)
{
    switch (level) {
    case Level::Error:
        return "ERROR";
    case Level::Warn:
        return "WARN";
    case Level::Info:
        return "INFO";
    case Level::Debug:
        return "DEBUG";
    case Level::Trace:
        return "TRACE";
    case Level::Off:
        break;
    }
    return "OFF";
}

Level filter_level(std::string_view filter, std::string_view target)
{
    return level_for(parse_filter(filter), target);
}

bool enabled(Level level, std::string_view target)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A higher number is more verbose: Warn (2) passes an Info (3) filter, and Off (0) stops
    // everything from Error (1) up.
    return static_cast<int>(level) <= static_cast<int>(level_for(s.items, target));
}

std::string format_record(Level level, std::string_view target, std::string_view message,
    std::chrono::system_clock::time_point when)
{
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm {};
    // UTC, as the "Z" in the stamp says; the reentrant call shares no static buffer between
    // threads.
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // The level is padded to five characters so that targets line up: "INFO " beside "ERROR".
    std::string out = fmt::format("[{} {:<5} {}] ", stamp, level_name(level), target);
    for (char c : message) {
        out += c;
        if (c == '\n')
            out += "    ";
    }
    out += '\n';
    return out;
}

void write(Level level, std::string_view target, std::string_view message)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (static_cast<int>(level) > static_cast<int>(level_for(s.items, target)))
        return;
    auto line = format_record(level, target, message, std::chrono::system_clock::now());
    if (!s.logger) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    // `format_record` always ends with a line break, so there is one to remove.
    line.pop_back(); // the sink adds its own line end
    // The level here is a fixed one, since the real level is already in the text. Passing the line
    // as an argument keeps braces in a message from being read as format fields.
    s.logger->log(spdlog::level::info, "{}", line);
    if (s.file)
        s.logger->flush();
}

void install_stderr(std::string_view filter)
{
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("quelvara", sink);
    logger->set_pattern("%v");
    // Opens spdlog's own level filter fully, leaving `items` as the only filter.
    logger->set_level(spdlog::level::trace);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.logger = logger;
    s.items = parse_filter(filter);
    s.file = false;
}

bool install_file(std::filesystem::path const& path)
{
    std::shared_ptr<spdlog::logger> logger;
    try {
        // `false` means do not truncate: records are added after what the file already holds.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
        logger = std::make_shared<spdlog::logger>("quelvara", sink);
    } catch (spdlog::spdlog_ex const&) {
        // The state is untouched at this point, so an earlier logger and filter stay in force.
        return false;
    }
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::trace);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.logger = logger;
    // Replaces the whole filter, including target items set by an earlier `install_stderr`.
    s.items = { { "", Level::Info } };
    s.file = true;
    return true;
}

} // namespace quelvara_base::log
