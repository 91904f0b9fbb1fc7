// Opening a game-3 installation for a run: the game-3 data folder, the
// source that serves the game's configuration file from it, the fix
// switches of its "settings.ini", and the engine built with them.
#pragma once

#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara3_data/exe.h"
#include "quelvara3_engine/core/fixes.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara_data/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_app::q3 {

using quelvara3_engine::core::Fixes;
using quelvara3_engine::core::Game;

// "quelvara3" in the program's data folder ("quelvara-brisel-data" when the
// program has none): "settings.ini", "Quelvara3.cfg", "save", "screenshots".
std::filesystem::path data_dir();

// The game path of game 3's configuration file, which the data folder serves.
inline constexpr std::string_view kCfgGamePath = "Datas/Quelvara3.cfg";
inline constexpr char kCfgName[] = "Quelvara3.cfg";
inline constexpr char kSettingsName[] = "settings.ini";

// A source that serves one game file from a file on disk and every other
// request from the source it wraps. A request is the game file's when, '\'
// read as '/', it has the game path's length and equals it in any ASCII
// case. Until the disk file exists the wrapped source's file is served.
class WithCfg final : public quelvara_data::FileSource {
public:
    WithCfg(std::filesystem::path disk_file, quelvara_data::SharedSource inner, std::string game_path);

    bool serves(std::string_view path) const;

    std::optional<std::uint64_t> size(std::string_view path) const override;
    // From the disk file: the bytes that exist of the range, maybe fewer.
    std::optional<quelvara_data::ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override { return m_inner->has_dir(path); }
    std::vector<std::string> list(std::string_view dir) const override { return m_inner->list(dir); }
    // The hint is not passed on.
    void read_ahead(std::string_view, std::uint64_t, std::uint64_t) const override { }

private:
    std::filesystem::path m_disk_file;
    quelvara_data::SharedSource m_inner;
    std::string m_game_path;
};

// The fix switches of the data folder's "settings.ini": all off with
// `no_fixes` (the file is not touched). Otherwise the file's switches; a
// file that is absent is created with all four on; one that exists but
// cannot be read is left as it is (warned) and all four are on.
Fixes fixes_in(std::filesystem::path const& data_folder, bool no_fixes);

// The switches as the log shows them.
std::string debug_text(Fixes const& fixes);

// An opened game and its edition's label.
struct Opened {
    Game game;
    std::string label;
};

// Opens the game folder with its discs (beside it, below it or in `discs`),
// the configuration file and the settings of `data_folder`; identified with
// the builds given. Or the player's text saying why it cannot be played.
std::expected<Opened, std::string> open_in_with_discs(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& discs,
    std::filesystem::path const& data_folder, bool no_fixes, quelvara3_data::exe::BuildTable const& builds);

// "quelvara-tidefall-2004" in the program's data folder ("quelvara-brisel-data"
// when the program has none): "Quelvara4.cfg" and "save" of the 2004 edition.
std::filesystem::path tidefall_2004_data_dir();

// The game path of the 2004 edition's configuration file, which its data
// folder serves.
inline constexpr std::string_view kCfgGamePath2004 = "datas/Quelvara4.cfg";
inline constexpr char kCfgName2004[] = "Quelvara4.cfg";

// Opens an installed 2004 edition of game 4 on game 3's engine from
// `source` (the installation at `folder`): an installation without its
// second disc's data is refused; "Quelvara4.cfg" is read from the data
// folder once the game wrote it there, the installation's until then; saves
// go to the data folder's "save". Or the player's text saying why it cannot
// be played. `program`: the installation's program as read from `source`
// already; it is read here when none is given.
std::expected<Opened, std::string> open_tidefall_2004_in(quelvara_data::SharedSource source, std::filesystem::path const& folder,
    std::filesystem::path const& data_folder, std::optional<Program2004> program = std::nullopt);
// The same over the folder itself.
std::expected<Opened, std::string> open_tidefall_2004(std::filesystem::path const& folder, std::filesystem::path const& data_folder);

// `open_tidefall_2004` with the fix switches of the "settings.ini" in
// `data_folder` (created with the defaults when absent); the 2004
// edition acts on `fix_clip_blend_2004`, `fix_god_energy_floor` and
// `fix_cube_seams`. All off with `no_fixes`.
std::expected<Opened, std::string> open_tidefall_2004_with_fixes(std::filesystem::path const& folder,
    std::filesystem::path const& data_folder, bool no_fixes, std::optional<Program2004> program = std::nullopt);

// `open_in_with_discs` over the game-3 data folder with the shipped builds
// and those the environment adds.
std::expected<Opened, std::string> open(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& discs, bool no_fixes);

} // namespace quelvara_app::q3
