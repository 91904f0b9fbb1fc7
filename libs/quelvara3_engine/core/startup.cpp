#include "quelvara3_engine/core/startup.h"

#include "quelvara3_data/cfg_lines.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/install.h"
#include "quelvara3_data/tidefall2004/cfg.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara3_engine::core {

namespace {
constexpr std::string_view kStartupLog = "quelvara3_engine::startup";
constexpr std::string_view kGame3Cfg = "Quelvara3.cfg";
// An emptied configuration leaves the defaults, as a missing one does, and
// is told: the player's settings in it are lost.
void told_if_empty(quelvara3_data::Q3Files const& files, std::string_view name, std::vector<std::uint8_t> const& bytes)
{
    if (bytes.empty())
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(files.shown(name), quelvara_base::Trouble::Empty, "the defaults are used"));
}

// The start asks the file for every key; the game writes three of them
// every time it stores the file, so a copy that lacks one was not written
// whole by the game (one cut between two lines lacks the last, "Puzzles").
// The player is told; the keys it lacks keep their defaults, as before.
// Game 3's "Quelvara3.cfg" is not checked so: players write it by hand
// with only the lines they want, and the game reads it so.
void told_if_lacking(quelvara3_data::Q3Files const& files, std::vector<std::uint8_t> const& bytes)
{
    namespace cfg2004 = quelvara3_data::tidefall2004_cfg;
    if (bytes.empty())
        return;
    auto const lacking = quelvara3_data::cfg::lacking_keys(bytes, cfg2004::kAlwaysWritten);
    if (lacking.empty())
        return;
    std::string keys;
    for (std::size_t i = 0; i < lacking.size(); ++i)
        keys += fmt::format("{}{}", i == 0 ? "" : i + 1 == lacking.size() ? " or " : ", ", lacking[i]);
    quelvara_base::post_notice(quelvara3_data::lacking_notice(files.shown(cfg2004::kFileName), fmt::format("line for {}", keys),
        "the settings it lacks are the defaults"));
}

// The 2004 edition's "Quelvara4.cfg" in the game-3 record; its stored puzzle
// line is kept for the puzzle flags to start from, so that writing the file
// back does not erase it.
void read_2004(Startup& s, quelvara3_data::Q3Files const& files)
{
    namespace cfg2004 = quelvara3_data::tidefall2004_cfg;
    cfg2004::Config config;
    if (auto bytes = files.read(cfg2004::kFileName)) {
        told_if_empty(files, cfg2004::kFileName, *bytes);
        told_if_lacking(files, *bytes);
        config = cfg2004::Config::parse(*bytes);
    } else {
        quelvara_base::log::warn(kStartupLog, "Datas\\{} not found: the defaults", cfg2004::kFileName);
    }
    s.config = config.to_q3();
    s.puzzles_2004 = config.puzzles;
}

} // namespace

Startup Startup::read_with(quelvara3_data::Q3Files const& files, Fixes const& fixes)
{
    Startup s;
    bool const edition2004 = files.tidefall_source() != nullptr;
    if (edition2004) {
        read_2004(s, files);
    } else {
        std::string name(kGame3Cfg);
        if (!fixes.cfg_name) {
            if (auto build = files.build())
                name = build->config_name;
        }
        if (auto bytes = files.read(name)) {
            told_if_empty(files, name, *bytes);
            s.config = quelvara3_data::cfg::Config::parse(*bytes);
        } else {
            quelvara_base::log::warn(kStartupLog, "Datas\\{} not found: the defaults", name);
        }
    }

    auto [language, medium] = quelvara3_data::install::install_registry(files);
    if (edition2004)
        medium = "FLA";
    s.language = language;
    s.subtitle_language = language; // the installation records one language for both
    quelvara_base::log::info(kStartupLog, "install: language {}, subtitles {}, medium {}", s.language, s.subtitle_language, medium);
    if (edition2004) {
        s.config.apply_install_2004(s.language, s.subtitle_language, medium);
    } else {
        s.config.apply_install(s.language, medium);
        fixes.apply(s.config, files);
    }
    return s;
}

std::string Startup::text_language() const
{
    return quelvara_base::utf8_lossy(config.langue);
}

} // namespace quelvara3_engine::core
