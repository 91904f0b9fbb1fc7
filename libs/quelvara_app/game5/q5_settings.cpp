// Reading and writing game 5's "settings.ini".
#include "quelvara_app/game5/q5_settings.h"

#include "quelvara_app/desktop.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/settings.h"

#include <fmt/format.h>

#include <array>

namespace quelvara_app::q5 {

namespace {

// Turns game 5's fix switches into settings text and back, and picks the switches a run plays
// with. One table of key, comment and member drives both the reader and the writer, so the two
// agree on the names. stored_fixes makes the folder first and then calls load_settings, which
// parses the file there or writes one with the defaults.
constexpr std::string_view kQ5SettingsLog = "quelvara_app::q5";
using quelvara3_engine::quelvara5_play::Fixes;

// The pointer to member lets the loops reach a switch without naming it: with the second row,
// `fixes.*key.field` is `fixes.film_end`.
struct FixKey {
    std::string_view name;
    std::string_view comment;
    std::uint8_t Fixes::*field;
};

// The file is written in this order. A comment must carry its own "#" after each line feed, as
// to_text adds none. A new row also needs its member in Settings::operator==, which lists the
// members by hand.
constexpr std::array<FixKey, 3> kFixKeys = { {
    { "fix_music_fades", "# Music fades last the time the scripts give them, and a piece asked\n"
                         "# for while another stops is played (off: as the original)",
        &Fixes::music_fades },
    { "fix_film_end", "# The last two pictures of every film are shown (off: as the original)", &Fixes::film_end },
    { "fix_cube_seams", "# No pixel left undrawn where two faces of a view's cube meet (off:\n"
                        "# as the original, whose views show those pixels)",
        &Fixes::cube_seams },
} };

} // namespace

Settings Settings::parse(std::string_view text)
{
    // Starts from the defaults, and only an understood line changes a switch; when a key is given
    // twice, the later understood line wins.
    Settings s;
    for (auto const& setting : quelvara_engine::settings_value::lines(text)) {
        bool understood = false;
        if (setting.has_value) {
            for (auto const& key : kFixKeys) {
                if (setting.key != key.name)
                    continue;
                // A known key with an unusable value keeps the switch as it was and gets the same
                // warning as an unknown key.
                if (auto on = quelvara_engine::settings_value::boolean(setting.value)) {
                    s.fixes.*key.field = *on ? 1 : 0;
                    understood = true;
                }
            }
        }
        if (!understood)
            quelvara_base::log::warn(kQ5SettingsLog, "{}: '{}' not understood", kSettingsEntry, setting.text);
    }
    return s;
}

std::string Settings::to_text() const
{
    std::string out = "# Quelvara Brisel settings (Hollowmere)\n";
    for (auto const& key : kFixKeys)
        out += fmt::format("{}\n{} = {}\n", key.comment, key.name, fixes.*key.field ? "on" : "off");
    return out;
}

std::filesystem::path settings_dir(std::filesystem::path const& data_dir) { return data_dir / "quelvara5"; }

Settings load_settings(std::filesystem::path const& folder)
{
    quelvara_engine::DirStore store(folder);
    auto const path = store.path(kSettingsEntry).value_or(folder / kSettingsEntry);
    std::error_code ec;
    // symlink_status does not follow links, so a link to nowhere counts as a file that is there
    // and no defaults are written through it. A status that fails for a reason other than absence
    // also leads to the read, not to the write.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
        auto bytes = quelvara_base::read_regular_file(path, quelvara_base::FileKind::Settings);
        if (bytes)
            return Settings::parse(quelvara_base::utf8_lossy(quelvara_base::as_text(*bytes)));
        // A file that is there but cannot be read (a FIFO, a link to a
        // device or in a loop, one far too long) is the player's: it is
        // told and left as it is, and the defaults apply to this run.
        quelvara_base::log::warn(kQ5SettingsLog, "{}; the default settings are used and the file is left as it is",
            quelvara_base::message(bytes.error(), path));
        return {};
    }
    Settings defaults;
    if (!store.write_text(kSettingsEntry, defaults.to_text()))
        quelvara_base::log::warn(kQ5SettingsLog, "{}: not saved", kSettingsEntry);
    return defaults;
}

Fixes stored_fixes(std::filesystem::path const& data_dir, bool original)
{
    // Returns before the disk is touched: a run with `original` creates neither the folder nor the
    // file.
    if (original)
        return Fixes::original();
    // Made before load_settings so that a first run has a folder for its defaults. An error here
    // can be ignored, because load_settings returns the defaults even when it cannot write them.
    std::error_code ignored;
    std::filesystem::create_directories(settings_dir(data_dir), ignored);
    return load_settings(settings_dir(data_dir)).fixes;
}

Fixes stored_fixes(bool original) { return stored_fixes(desktop::data_dir(), original); }

} // namespace quelvara_app::q5
