// Opening a game-2 installation: files, the fatal error's text, information
// lines, data folder and the local clock.
#include "quelvara_app/game2/q2_open.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/extra_builds.h"
#include "quelvara_app/version.h"
#include "quelvara2_engine/store/dir_files.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quelvara_app::q2 {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kQ2OpenLog = "quelvara_app::q2";

// Days since 1970-01-01 of a proleptic Gregorian date (the days-from-civil
// rule: eras of 400 years of 146,097 days, day 719,468 is the epoch counted
// from 0000-03-01).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    std::int64_t const era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t const yoe = year - era * 400;
    std::int64_t const doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Seconds and milliseconds since the epoch; both 0 before it.
std::pair<std::int64_t, std::uint16_t> unix_now()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    if (ms < 0)
        return { 0, 0 };
    return { ms / 1000, static_cast<std::uint16_t>(ms % 1000) };
}

// The system's offset of local time from UTC at that instant; 0 when the
// conversion fails.
std::int64_t system_offset(std::int64_t unix_seconds)
{
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm local {};
    if (!::localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace

std::expected<quelvara2_data::Q2Files, std::string> open_files(fs::path const& folder, std::vector<fs::path> const& discs)
{
    auto files = quelvara2_data::Q2Files::open_dir(folder, discs, extra_builds::quelvara2_editions());
    if (!files) {
        auto text = fmt::format("{}: {}", folder.string(), quelvara2_data::message(files.error()));
        if (files.error().kind == quelvara2_data::OpenErrorKind::NoDisc)
            text += ", or give their folder with --discs <folder>";
        return std::unexpected(text);
    }
    quelvara_base::log::info(kQ2OpenLog, "{} ({}), discs [{}]", files->label(), files->build().id, fmt::join(files->disc_numbers(), ", "));
    return std::move(*files);
}

std::string information_text(quelvara2_data::Q2Files const& files) { return "Game: " + files.label(); }

std::pair<std::string, std::string> menu_info(std::string const& information) { return { information, version_string() }; }

fs::path data_dir() { return desktop::data_dir() / "quelvara2"; }

quelvara2_data::save::SystemTime local_time_at(std::int64_t unix_seconds, std::uint16_t milliseconds, std::int64_t offset)
{
    return quelvara2_data::save::SystemTime::from_unix(unix_seconds + offset, milliseconds);
}

quelvara2_data::save::SystemTime local_now()
{
    auto [seconds, milliseconds] = unix_now();
    return local_time_at(seconds, milliseconds, system_offset(seconds));
}

std::int64_t quarter_hour_offset(quelvara2_data::save::SystemTime const& local, std::int64_t unix_seconds)
{
    std::int64_t const local_seconds = days_from_civil(local.year, local.month, local.day) * 86400 + local.hour * 3600 + local.minute * 60
        + local.second;
    // Whole quarter hours, halves rounded away from zero.
    std::int64_t const difference = local_seconds - unix_seconds;
    std::int64_t quarters = difference / 900;
    std::int64_t const rest = difference % 900;
    if (2 * (rest < 0 ? -rest : rest) >= 900)
        quarters += difference < 0 ? -1 : 1;
    return quarters * 900;
}

std::int64_t utc_offset_now()
{
    auto local = local_now();
    return quarter_hour_offset(local, unix_now().first);
}

// ---------------------------------------------------------------------------
// Boot and start

namespace {

namespace engine = quelvara2_engine::engine;

// A game file the script stopped on, told as the other editions tell a
// damaged file; none for another error.
std::optional<std::string> game_file_text(engine::EngineError const& error)
{
    if (error.kind != engine::EngineErrorKind::GameFile)
        return std::nullopt;
    return desktop::damaged_game_file_text("Quelvara II", error.name, error.reason);
}

// The start's operations on the game-2 engine. Those the engine does not
// hold yet (films, dialogues) are reported by the engine as not built.
class EngineStart final : public StartTarget {
public:
    explicit EngineStart(Engine& engine)
        : m_engine(engine)
    {
    }

    void set_seed(std::uint32_t seed) override { m_engine.set_seed(seed); }
    void set_screen_800(bool on) override { m_engine.set_screen_800(on); }
    void open_player_menu() override { m_engine.open_player_menu(); }
    void start_intro() override { m_engine.start_intro(); }
    std::expected<void, std::string> start_new_game() override
    {
        if (auto started = m_engine.start_new_game(); !started)
            return std::unexpected(game_file_text(started.error()).value_or(engine::message(started.error())));
        return {};
    }
    std::int32_t music_copy_countdown() const override { return 0; }
    void pass_without_frame() override { m_engine.pass(std::nullopt); }
    void end_video() override { m_engine.end_video(); }
    void run_command(std::string_view command) override { m_engine.run_command(command); }
    bool knows_object(std::string_view name) const override
    {
        return m_engine.defnames().find(quelvara2_data::defnames::kObjects, name).has_value();
    }
    std::expected<void, std::string> enter_view(std::uint32_t view, float yaw, float pitch) override
    {
        if (auto entered = m_engine.enter_view(view, yaw, pitch); !entered)
            return std::unexpected(engine::message(entered.error()));
        return {};
    }
    std::expected<void, std::string> start_dialog(std::int32_t dialog) override
    {
        if (auto opened = m_engine.start_dialog(dialog); !opened)
            return std::unexpected(quelvara2_engine::dialog::message(opened.error()));
        return {};
    }
    void right_click() override { m_engine.right_click(); }
    void set_pointer(Pointer pointer) override { m_engine.pointer(pointer.x, pointer.y); }
    void click_now() override { m_engine.click(m_engine.clock().clock); }
    void open_credits() override { m_engine.open_credits(); }
    void open_menu_page(MenuPage page) override
    {
        // The engine's page numbers: player 0, main 1, options 2, sound 3, load 4, credits 9.
        static constexpr std::uint8_t kKinds[] = { 0, 1, 2, 3, 4, 9 };
        m_engine.open_menu_page(kKinds[static_cast<std::size_t>(page)], 0);
    }

private:
    Engine& m_engine;
};

// Milliseconds since the epoch wrapped to 32 bits; 0 before it.
std::uint32_t clock_seed()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ms < 0 ? 0u : static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

} // namespace

std::expected<Booted, std::string> boot(fs::path const& folder, std::vector<fs::path> const& discs, Enhancements const& switches)
{
    auto files = open_files(folder, discs);
    if (!files)
        return std::unexpected(files.error());
    auto information = information_text(*files);
    auto booted = Engine::boot(std::move(*files), 0, 640, 480);
    if (!booted)
        return std::unexpected(game_file_text(booted.error()).value_or(fmt::format("{}: {}", folder.string(), engine::message(booted.error()))));
    auto& e = **booted;
    e.set_enhancements(switches);
    e.set_local_time(local_now);
    e.set_data_dir(data_dir());
    e.set_seed(clock_seed());
    return Booted { std::move(*booted), std::move(information) };
}

std::string fatal_text(quelvara2_engine::engine::event::Fatal const& fatal, std::int32_t chapter)
{
    // A world file that cannot be used is named as such (the script's words
    // stay in the log); another error may name another file (a sprite
    // bank): the script is named as the one that ran into it.
    auto text = fatal.file ? desktop::damaged_game_file_text("Quelvara II", fatal.file->file, fatal.file->reason)
                           : fmt::format("Quelvara II stopped on an error of its game files while its chapter script "
                                         "scenar\\chapi{:03}.con ran: {}.\n\n{}",
                               std::clamp(chapter, 0, 999), fatal.text, desktop::damaged_copy_advice());
    if (fatal.save)
        text += fmt::format("\n\nThe game was saved just before it stopped, as player 9's save {}.", fs::path(*fatal.save).filename().string());
    return text;
}

std::optional<std::string> take_fatal(Engine& engine)
{
    std::optional<std::string> text;
    for (auto const& event : engine.take_events()) {
        auto const* fatal = std::get_if<quelvara2_engine::engine::event::Fatal>(&event);
        if (!fatal || text)
            continue;
        text = fatal_text(*fatal, engine.script_var_or_lent("CHAPTER").value_or(0));
        quelvara_base::log::error(kQ2OpenLog, "Quelvara II stopped on its fatal error, {}",
            fatal->save ? fmt::format("saved as {}", *fatal->save) : std::string("with no emergency save"));
    }
    return text;
}

std::expected<void, std::string> begin_engine(Q2Start const& start, Engine& engine, bool headless)
{
    EngineStart target(engine);
    return begin(start, target, headless);
}

std::expected<Booted, std::string> open(fs::path const& folder, std::vector<fs::path> const& discs, Q2Start const& start, Enhancements const& switches)
{
    auto booted = boot(folder, discs, switches);
    if (!booted)
        return booted;
    if (auto begun = begin_engine(start, *booted->engine, false); !begun) {
        // An error of the game's files that ended the start is told as in play.
        if (auto fatal = take_fatal(*booted->engine))
            return std::unexpected(std::move(*fatal));
        return std::unexpected(begun.error());
    }
    return booted;
}

Enhancements load_settings(quelvara_engine::SaveStore& store)
{
    using quelvara2_engine::settings::Settings;
    if (auto stored = Settings::load(store))
        return stored->enhancements;
    // The defaults are written unless a file there cannot be read, which
    // `save` keeps; a failed write is logged by `save`.
    Settings defaults;
    Settings::save(defaults, store);
    return defaults.enhancements;
}

Enhancements stored_settings()
{
    quelvara2_engine::store::DirFiles store(data_dir());
    return load_settings(store);
}

} // namespace quelvara_app::q2
