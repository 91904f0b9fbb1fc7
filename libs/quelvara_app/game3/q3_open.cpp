// Opening a game-3 installation: data folder, configuration source, fix
// switches and the engine.
#include "quelvara_app/game3/q3_open.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/extra_builds.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_app/version.h"
#include "quelvara3_data/files.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/pe.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <iterator>
#include <system_error>

namespace quelvara_app::q3 {

namespace fs = std::filesystem;

namespace {

// Turns a game folder and a data folder into an engine ready to run, or into the text that tells
// the player why it cannot be played. The opening functions stack their sources in the same order:
// the folder itself, WithCfg over it, the game's file layer, then Game. The program's edition is
// checked before Game is built, so a refused folder never reaches the engine. The save folder and
// the configuration path are set on the finished Game, and that path has to be the very file
// WithCfg serves, or what is written there would not be read back.
constexpr std::string_view kQ3OpenLog = "quelvara_app::q3";

// A settings file of the data folder, or why it cannot be read: a folder, a
// FIFO or a device under its name, or one far too long.
std::expected<quelvara_data::ByteVec, quelvara_base::OpenError> read_whole(fs::path const& path)
{
    // Both the configuration file and settings.ini are read through here, so the same limits hold
    // for the two.
    return quelvara_base::read_regular_file(path, quelvara_base::FileKind::Settings);
}

// The words "shown above" rely on the program's error standing earlier in the same text, so this
// sentence has to stay at the end of the message.
constexpr char kUnknownProgramClosing[] = "Please report that program's size and MD5, shown above, so that its edition can be added.";

std::string unknown_program_text(fs::path const& folder, std::string const& program_error)
{
    // Used for an unknown build only. The error text goes in near the front, where the closing
    // sentence refers the player back to it.
    return fmt::format("{} holds an Quelvara III program that Quelvara Brisel does not know ({}): an edition of the game that is not "
                       "supported yet.\n\n"
                       "Supported: Shelfmark Store's release (English, French, German or Spanish), the French CD (2001, three CDs), the "
                       "North American CD (Farshore II, Nightloom, 2001, three CDs), the Portuguese CD (Nuvamar, Funderly, 2002, three "
                       "CDs), the Swedish CD (Solbrynet, Brightmesh, 2002, three CDs), the Taiwanese CD in Traditional Chinese "
                       "(Tessaline, 2002, three CDs), the Chinese CD in Simplified Chinese (2002, three CDs), the Czech CD (Zvarnik "
                       "Speciál 10, 2003, three CDs) and the Italian Quelvara Collection DVD (2014, installed). {}",
        folder.string(), program_error, kUnknownProgramClosing);
}

std::string not_quelvara3_text(fs::path const& folder, std::string const& error)
{
    // The answer for errors that are neither an unknown build nor a damaged program. It names the
    // files to look for, since the likeliest cause is a wrongly chosen folder.
    return fmt::format("{} does not hold Quelvara III ({}): choose the folder where the game is installed, the one with Game.exe "
                       "(Shelfmark Store's), Quelvara3.exe (the French CD's) or Farshore 2.exe (the North American CD's) and Datas.",
        folder.string(), error);
}

// The 2004 edition plays without reading its program, so one of no known
// build plays on; one cut short is told, since the copy is damaged.
void tell_cut_program_2004(Program2004 const& program)
{
    namespace tidefall = quelvara3_data::tidefall2004;
    // Only a notice is posted and the opening goes on. The caller has by then returned for a
    // program that is not recognised as a Windows program at all, so what arrives here cut still
    // passed that check.
    if (program.cut)
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(std::string(tidefall::kProgramName), quelvara_base::Trouble::Cut,
            fmt::format("{}; the game plays on as an unknown build", *program.cut)));
}

} // namespace

// Kept apart from the 2004 edition's folder because both hold a "save" folder and a "settings.ini"
// under the same names; one shared folder would mix the two games' saves and switches.
fs::path data_dir() { return desktop::data_dir() / "quelvara3"; }

fs::path tidefall_2004_data_dir() { return desktop::data_dir() / "quelvara-tidefall-2004"; }

// ---------------------------------------------------------------------------
// The configuration file served from the data folder

WithCfg::WithCfg(fs::path disk_file, quelvara_data::SharedSource inner, std::string game_path)
    : m_disk_file(std::move(disk_file))
    , m_inner(std::move(inner))
    , m_game_path(std::move(game_path))
{
}

// Only the requested path has its slashes turned, so m_game_path must itself be written with '/',
// otherwise nothing would match. For "Datas/Quelvara3.cfg", 19 characters long,
// "DATAS\quelvara3.CFG" is served, while "./Datas/Quelvara3.cfg" has 21 and goes to the wrapped
// source.
bool WithCfg::serves(std::string_view path) const
{
    // Comparing lengths first spares the copy below for most other requests.
    if (path.size() != m_game_path.size())
        return false;
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return quelvara_base::ascii_iequals(slashed, m_game_path);
}

std::optional<std::uint64_t> WithCfg::size(std::string_view path) const
{
    if (serves(path)) {
        // The error_code overloads keep a missing or unreachable file from throwing. If the file
        // vanishes between the two calls, file_size sets ec and the wrapped source answers
        // instead.
        std::error_code ec;
        if (fs::is_regular_file(m_disk_file, ec)) {
            auto const length = fs::file_size(m_disk_file, ec);
            if (!ec)
                return length;
        }
    }
    return m_inner->size(path);
}

// The disk file is read anew at each request, so a configuration saved during the run is seen by
// the next read. When it cannot be read, the request falls through to the wrapped source.
std::optional<quelvara_data::ByteVec> WithCfg::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    if (serves(path)) {
        if (auto bytes = read_whole(m_disk_file)) {
            std::uint64_t const total = bytes->size();
            // Clamping the offset to the file's size keeps both iterators inside the buffer. With
            // 100 bytes, offset 90 and length 20, start is 90 and end is 100, giving 10 bytes;
            // offset 150 gives start and end 100, an empty result rather than nullopt.
            std::uint64_t const start = std::min(offset, total);
            // The length is cut to what remains before it is added, so a huge length cannot
            // overflow the sum.
            std::uint64_t const end = std::min(start + std::min(length, total - start), total);
            return quelvara_data::ByteVec(bytes->begin() + static_cast<std::ptrdiff_t>(start), bytes->begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    return m_inner->read_at(path, offset, length);
}

// ---------------------------------------------------------------------------
// The fix switches

Fixes fixes_in(fs::path const& data_folder, bool no_fixes)
{
    // Returns before the path is even looked at, so a run without fixes neither reads nor creates
    // settings.ini.
    if (no_fixes)
        return Fixes::unpack(0);
    fs::path const path = data_folder / kSettingsName;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing counts as
    // present. With plain status it would look absent and be replaced by a file of defaults. A
    // failed status query does not give not_found either, so it also leads to the read and not to
    // a write.
    auto const status = fs::symlink_status(path, ec);
    bool const absent = status.type() == fs::file_type::not_found;
    if (!absent) {
        auto bytes = read_whole(path);
        if (bytes)
            return Fixes::parse(quelvara_base::utf8_lossy(quelvara_base::as_text(*bytes)));
        // A file that is there but cannot be read is kept for the player.
        quelvara_base::log::warn(kQ3OpenLog, "{}", quelvara_base::message(bytes.error(), path));
        // Nothing is written on this path: replacing the file here would lose the player's own
        // switches.
        return Fixes {};
    }
    // The defaults apply even when the file cannot be written, for instance in a read-only folder;
    // the failure is only logged and the next run tries again.
    Fixes defaults;
    if (auto written = quelvara_base::replace_file(path, defaults.to_text()); !written)
        quelvara_base::log::warn(kQ3OpenLog, "{}: {}", path.string(), written.error().message());
    return defaults;
}

std::string debug_text(Fixes const& fixes)
{
    // Doubled braces are fmt's escape and print as single ones.
    return fmt::format("Fixes {{ warpres_cd: {}, depth_32: {}, smooth_turn: {}, cfg_name: {} }}", fixes.warpres_cd, fixes.depth_32,
        fixes.smooth_turn, fixes.cfg_name);
}

// ---------------------------------------------------------------------------
// Opening

std::expected<Opened, std::string> open_in_with_discs(fs::path const& folder, std::vector<fs::path> const& discs, fs::path const& data_folder,
    bool no_fixes, quelvara3_data::exe::BuildTable const& builds)
{
    // The data folder has to exist before fixes_in, which may write settings.ini into it. Both
    // happen before the game folder is identified, so they are done even when the folder is then
    // refused.
    std::error_code ec;
    fs::create_directories(data_folder, ec); // a failure shows in the writes that follow
    auto const fixes = fixes_in(data_folder, no_fixes);

    auto install = std::make_shared<quelvara_data::StdDir>(folder);
    // WithCfg lies beneath Q3Files, so whatever the file layer asks of its source passes through
    // it, and the configuration file can come from the data folder without the installation being
    // changed.
    auto source = std::make_shared<WithCfg>(data_folder / kCfgName, std::move(install), std::string(kCfgGamePath));
    auto files = quelvara3_data::Q3Files::with_discs(std::move(source), folder, discs, builds);
    auto label = files.edition_label();
    if (!label) {
        auto const text = quelvara3_data::message(label.error());
        if (label.error().kind == quelvara3_data::OpenErrorKind::UnknownBuild)
            return std::unexpected(unknown_program_text(folder, text));
        // The game's own program is there but cannot be read or was cut
        // short: told as game 2's is, by its name and what is wrong with it.
        auto const kind = label.error().kind;
        // The program was found in these three cases, so advising another folder would mislead;
        // the error itself is shown after the folder's name.
        if (kind == quelvara3_data::OpenErrorKind::Unreadable || kind == quelvara3_data::OpenErrorKind::Empty
            || kind == quelvara3_data::OpenErrorKind::Cut)
            return std::unexpected(fmt::format("{}: {}", folder.string(), text));
        return std::unexpected(not_quelvara3_text(folder, text));
    }
    // A CD release without discs is refused, while one with some of them plays on with a warning.
    // With discs 1 and 3 found, the log shows [1, 3]; an empty list has already returned, so the
    // warning covers one or two.
    if (auto const& cd = files.cd_source()) {
        auto const numbers = cd->disc_numbers();
        if (numbers.empty())
            return std::unexpected(fmt::format("{} holds Quelvara III's CD release, but none of its discs.\n\nThe CD release reads its "
                                               "videos and panoramas from its three discs: put the CD images (.iso) or copies of the "
                                               "three CDs in the game folder or in a folder inside it.",
                folder.string()));
        if (numbers.size() <= 2)
            quelvara_base::log::warn(kQ3OpenLog, "{}: discs found [{}]; the CD release reads its videos and panoramas from its three discs",
                *label, fmt::join(numbers, ", "));
    }
    // The packed switches go in as the engine is built; the four set below are handed over one by
    // one afterwards.
    auto game = Game::with_fixes(std::move(files), fixes.packed());
    if (!game)
        return std::unexpected(fmt::format("{}: {}", folder.string(), game.error().message()));
    // Testing no_fixes here as well keeps these switches off whatever the unpacked Fixes holds for
    // them.
    game->set_fix_load_rows(!no_fixes && fixes.load_rows != 0);
    game->set_fix_feather_weights(!no_fixes && fixes.feather_weights != 0);
    game->set_fix_cube_seams(!no_fixes && fixes.cube_seams != 0);
    game->set_fix_faced_passage(!no_fixes && fixes.faced_passage != 0);
    game->set_save_folder(data_folder / "save");
    // The same path WithCfg was given above; the two must change together.
    game->set_cfg_path(data_folder / kCfgName);
    quelvara_base::log::info(kQ3OpenLog, "{}, {}; saves and settings in {}; {}", *label, version_string(), data_folder.string(), debug_text(fixes));
    // The label is moved out last, because the log line above still reads it.
    return Opened { std::move(*game), std::move(*label) };
}

// The source is only borrowed by the checks and is moved into WithCfg after them, so a new check
// that needs *source belongs before that move. No fix switches are set here;
// open_tidefall_2004_with_fixes sets them on the returned game.
std::expected<Opened, std::string> open_tidefall_2004_in(quelvara_data::SharedSource source, fs::path const& folder, fs::path const& data_folder,
    std::optional<Program2004> program)
{
    namespace tidefall = quelvara3_data::tidefall2004;
    // The program is read once, for every check of it and the edition the
    // game is told.
    if (!program)
        program = read_program_2004(*source);
    if (auto incomplete = tidefall_2004_incomplete_with(*source, folder, *program))
        return std::unexpected(*incomplete);
    if (auto refused = tidefall_2004_program_refused(folder, *program))
        return std::unexpected(*refused);
    std::error_code ec;
    fs::create_directories(data_folder, ec); // a failure shows in the writes that follow
    tell_cut_program_2004(*program);
    std::optional<tidefall::Build> build;
    // Two levels are tested: whether the program was identified at all, and whether that gave a
    // known build. An unlisted build leaves `build` empty and the game still opens.
    if (program->identified && *program->identified)
        build = **program->identified;
    auto with_cfg = std::make_shared<WithCfg>(data_folder / kCfgName2004, std::move(source), std::string(kCfgGamePath2004));
    auto tree = std::make_shared<tidefall::Tidefall2004Source>(std::move(with_cfg), std::move(build));
    quelvara3_data::Q3Files files(tree);
    // The same tree serves as the general file source and as the 2004 source, so both share one
    // object and one build.
    files.set_tidefall_source(tree);
    // Asked of the tree because `build` was moved into it above.
    std::string label = tree->build() ? tidefall::edition_label(*tree->build()) : std::string(kUnknownBuild2004);
    auto game = Game::make(std::move(files));
    if (!game)
        return std::unexpected(fmt::format("{}: {}", folder.string(), game.error().message()));
    game->set_save_folder(data_folder / "save");
    game->set_cfg_path(data_folder / kCfgName2004);
    quelvara_base::log::info(kQ3OpenLog, "Quelvara Tidefall (2004), {}; saves and settings in {}", version_string(), data_folder.string());
    return Opened { std::move(*game), std::move(label) };
}

std::expected<Opened, std::string> open_tidefall_2004(fs::path const& folder, fs::path const& data_folder)
{
    return open_tidefall_2004_in(std::make_shared<quelvara_data::StdDir>(folder), folder, data_folder);
}

// Prepares the data folder and reads the switches before opening, so settings.ini may be created
// even if the installation is then refused. A caller that has already read the program passes it
// on and spares a second read.
std::expected<Opened, std::string> open_tidefall_2004_with_fixes(fs::path const& folder, fs::path const& data_folder, bool no_fixes,
    std::optional<Program2004> program)
{
    std::error_code ec;
    fs::create_directories(data_folder, ec); // a failure shows in the settings' write
    auto const fixes = fixes_in(data_folder, no_fixes);
    auto opened = open_tidefall_2004_in(std::make_shared<quelvara_data::StdDir>(folder), folder, data_folder, std::move(program));
    // The switches can be set only on a game that opened; a failed opening passes through
    // unchanged to the return, with its text.
    if (opened)
        opened->game.set_fix_clip_blend_2004(!no_fixes && fixes.clip_blend_2004 != 0);
    if (opened)
        opened->game.set_fix_god_energy_floor(!no_fixes && fixes.god_energy_floor != 0);
    if (opened)
        opened->game.set_fix_puzzle_sounds_2004(!no_fixes && fixes.puzzle_sounds_2004 != 0);
    if (opened) {
        opened->game.set_fix_cube_seams(!no_fixes && fixes.cube_seams != 0);
        opened->game.set_fix_faced_passage(!no_fixes && fixes.faced_passage != 0);
        // The 2004 load page counts its rows as game 3's does, so the same
        // switch mends it.
        opened->game.set_fix_load_rows(!no_fixes && fixes.load_rows != 0);
        // The log takes the switches back from the game, so it shows what the engine holds and not
        // what the file said.
        auto const& set = opened->game.fixes();
        quelvara_base::log::info(kQ3OpenLog,
            "Quelvara Tidefall (2004){}: fix_clip_blend_2004 {}, fix_god_energy_floor {}, fix_puzzle_sounds_2004 {}, fix_cube_seams {}, "
            "fix_faced_passage {}, fix_load_rows {}",
            no_fixes ? " with --original" : "", set.clip_blend_2004, set.god_energy_floor, set.puzzle_sounds_2004, set.cube_seams,
            set.faced_passage, set.load_rows);
    }
    return opened;
}

std::expected<Opened, std::string> open(fs::path const& folder, std::vector<fs::path> const& discs, bool no_fixes)
{
    // The build table is the one part of the edition check that comes from outside the folder;
    // callers with their own table or data folder use open_in_with_discs.
    return open_in_with_discs(folder, discs, data_dir(), no_fixes, extra_builds::quelvara3_builds());
}

} // namespace quelvara_app::q3
