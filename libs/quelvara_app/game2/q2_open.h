// Opening a game-2 installation for a run: its files with the message a
// player reads when they do not open, the player's text of the engine's
// fatal error (at the start or in play), the information lines of the
// options overlay, the game-2 data folder, and the local clock the game
// stamps its saves with.
#pragma once

#include "quelvara_app/game2/q2_start.h"
#include "quelvara2_data/files.h"
#include "quelvara2_data/save.h"
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/settings/settings.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_app::q2 {

// The game's files, identified with the shipped rows and those the
// environment adds, found on the discs beside it and in `discs`; or the
// player's text: the folder, ": " and why (with the hint to name the discs'
// folder when none was found). Logs the edition, its build and its discs.
std::expected<quelvara2_data::Q2Files, std::string> open_files(std::filesystem::path const& folder,
    std::vector<std::filesystem::path> const& discs);

// "Game: " and the edition's label.
std::string information_text(quelvara2_data::Q2Files const& files);

using quelvara2_engine::enhancements::Enhancements;
using quelvara2_engine::engine::Engine;

// A booted game and the information text of its edition.
struct Booted {
    std::unique_ptr<Engine> engine;
    std::string information;
};

// Opens the files and boots the engine (640 x 480, 64-bit arithmetic) with
// the switches, the save store over the game-2 data folder and a seed from
// the clock; or the player's text.
std::expected<Booted, std::string> boot(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& discs,
    Enhancements const& switches);

// `boot`, then the start options applied as a window run does.
std::expected<Booted, std::string> open(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& discs,
    Q2Start const& start, Enhancements const& switches);

// The player's text of the engine's fatal error: the chapter script that ran
// (scenar\chapi{chapter}.con), the engine's text (which may name another
// file), what to do, and the emergency save when one was written.
std::string fatal_text(quelvara2_engine::engine::event::Fatal const& fatal, std::int32_t chapter);

// Takes the engine's events (so that they do not pile up over a run) and
// gives the player's text of the first fatal error among them, logged;
// none when there is none.
std::optional<std::string> take_fatal(Engine& engine);

// The start options applied to a booted engine.
std::expected<void, std::string> begin_engine(Q2Start const& start, Engine& engine, bool headless);

// The switches of the store's "settings.ini"; without one, the defaults,
// which are written there (a failed write is left unsaid). A file there that
// cannot be read is told once, kept as it is, and the defaults apply.
Enhancements load_settings(quelvara_engine::SaveStore& store);
// `load_settings` over the game-2 data folder.
Enhancements stored_settings();

// The two lines the options overlay shows: the information text, and the
// program's version with the build it was made from.
std::pair<std::string, std::string> menu_info(std::string const& information);

// "quelvara2" in the program's data folder ("quelvara-brisel-data" when the
// program has none).
std::filesystem::path data_dir();

// The local date and time as the game stamps it; the parts are given for
// tests: seconds and milliseconds since the Unix epoch, and the offset of
// local time from UTC in seconds.
quelvara2_data::save::SystemTime local_time_at(std::int64_t unix_seconds, std::uint16_t milliseconds, std::int64_t offset);
quelvara2_data::save::SystemTime local_now();

// The offset of a local time stamp from the Unix time it was taken at, in
// seconds rounded half away from zero to whole quarter hours.
std::int64_t quarter_hour_offset(quelvara2_data::save::SystemTime const& local, std::int64_t unix_seconds);
std::int64_t utc_offset_now();

} // namespace quelvara_app::q2
