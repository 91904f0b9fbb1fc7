// Game 3's saves and quick saves: the save store, the save text of the
// running game, and loading a save back into the script and the engine.
#include "quelvara3_engine/menu/saves.h"

#include "quelvara2_data/save.h"
#include "quelvara3_data/tidefall2004/save.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/ldmorts.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/portable_math.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"
#include "quelvara_engine/services/persist.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace quelvara3_engine::menu {

namespace fs = std::filesystem;
namespace qsave = quelvara3_data::save;
namespace script = quelvara2_engine::script;

// ---- Date, camera and restored fields ----

std::int64_t system_unix_time()
{
    // A clock set before 1970 gives a negative count; it is returned as 0, so callers get no
    // negative time.
    auto const since = std::chrono::system_clock::now().time_since_epoch();
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

// Takes seconds already shifted to local time: `save_text` adds the local offset to the clock
// before the call, and no zone is applied here.
std::string save_date(std::int64_t local)
{
    auto const t = quelvara2_data::save::SystemTime::from_unix(local, 0);
    return qsave::date_and_time(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Joins a turn about the y axis (yaw) with one about the x axis (pitch), from the sines and
// cosines of the half angles, in the order x, y, z, w. Both angles 0 give 0, 0, 0, 1. The length
// stays 1 up to rounding, so no normalising step follows.
std::array<float, 4> camera_quaternion(float yaw, float pitch)
{
    float const half_yaw = yaw / 2.0f;
    float const half_pitch = pitch / 2.0f;
    auto const sy = static_cast<float>(quelvara_base::pm::sin(half_yaw));
    auto const cy = static_cast<float>(quelvara_base::pm::cos(half_yaw));
    auto const sp = static_cast<float>(quelvara_base::pm::sin(half_pitch));
    auto const cp = static_cast<float>(quelvara_base::pm::cos(half_pitch));
    return { cy * sp, sy * cp, -(sy * sp), cy * cp };
}

// Turns a parsed save into the form the script's `load_q3` takes. It checks no values:
// `load_named` and `quick_load` run `save_loadable` and `save_values_fit` first.
script::SaveGame load_data(qsave::SaveGame const& save)
{
    // The world's name goes through the same conversion in `save_loadable`, so the world file
    // checked there is the one named here. Change both together.
    auto text = [](quelvara3_data::tokens::Bytes bytes) {
        return quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
    };
    script::SaveGame out;
    out.current_cd = save.current_cd;
    out.wam = text(save.wam);
    out.monde = save.monde;
    out.vue = save.vue;
    out.chapitre = save.chapitre;
    for (auto const& f : save.flags)
        out.flags.emplace_back(static_cast<std::uint32_t>(f.index), f.value);
    for (auto const& o : save.objects)
        out.objects.push_back(text(o));
    // Characters without subjects are not in a save that `save_text` wrote, so they get no entry
    // here either.
    for (auto const& p : save.persos) {
        script::PersoDialogs d;
        d.character = static_cast<std::uint32_t>(p.perso);
        for (auto const& s : p.subjects)
            d.subjects.push_back({ s.nb_sprite, s.id, s.etat });
        out.dialogs.push_back(std::move(d));
    }
    // The tests ask whether each component is present, not whether it is nonzero: a stored 0.0
    // counts. With one of the four absent, no quaternion is passed on at all.
    if (save.quaternion[0] && save.quaternion[1] && save.quaternion[2] && save.quaternion[3])
        out.quaternion = std::array { *save.quaternion[0], *save.quaternion[1], *save.quaternion[2], *save.quaternion[3] };
    return out;
}

// Width 640 and save "a" give "spr_640/a.spr". `Saves::place` must accept this form, and it takes
// widths of one to five digits only, so a change here needs one there.
std::string thumbnail_name(std::int32_t width, std::string_view save) { return fmt::format("spr_{}/{}.spr", width, save); }

std::string WriteFailure::message() const { return fmt::format("{}: {}", path, reason); }

// ---- The store ----

namespace {

// Creates a folder and its parents with mode 0755 (less what the process's
// mask takes away).
std::expected<void, WriteFailure> make_folders(fs::path const& folder)
{
    // Grows the path piece by piece: for "/a/b" it tries "/a", then "/a/b". A failure stops the
    // walk and leaves the folders made so far.
    fs::path built;
    for (auto const& piece : folder) {
        built /= piece;
        // A root cannot be made, and a trailing slash gives an empty piece. The piece is joined to
        // `built` before this skip, so an absolute path keeps its root.
        if (piece.empty() || piece == piece.root_name() || piece == piece.root_directory())
            continue;
        // The folder is made without first asking whether it exists, so one that another process
        // makes at the same moment is no error.
        if (::mkdir(built.c_str(), 0755) == 0)
            continue;
        // Copied at once, because the `is_directory` call below may change `errno`.
        int const error = errno;
        std::error_code ec;
        // EEXIST is also given for a plain file of that name; only a folder, or a link to one,
        // lets the walk go on.
        if (error == EEXIST && fs::is_directory(built, ec))
            continue;
        return std::unexpected(WriteFailure { built.string(), std::generic_category().message(error) });
    }
    return {};
}

} // namespace

// Splits a save name into the folder that holds it and the entry's name there. "spr_640/a.spr"
// gives the folder "spr_640" below the save folder and "a.spr"; a name without a slash lies in the
// save folder itself. Nothing is returned when no save folder is set or the subfolder is of
// another form. The returned view points into `name`, which must outlive it.
std::optional<std::pair<fs::path, std::string_view>> Saves::place(std::string_view name) const
{
    if (m_folder.empty())
        return std::nullopt;
    auto const slash = name.find('/');
    if (slash == std::string_view::npos)
        return std::pair { m_folder, name };
    // Only the thumbnails' "spr_{width}/" folders lie below the save folder.
    auto const sub = name.substr(0, slash);
    // `substr` throws when it starts past the end, so the start is capped at the length: for
    // "ab/x" the subfolder "ab" leaves no digits and is refused below.
    auto const digits = sub.substr(std::min<std::size_t>(4, sub.size()));
    if (!sub.starts_with("spr_") || digits.empty() || digits.size() > 5
        || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::pair { m_folder / std::string(sub), name.substr(slash + 1) };
}

std::optional<fs::path> Saves::file(std::string_view name) const
{
    auto const where = place(name);
    if (!where)
        return std::nullopt;
    return quelvara_engine::DirStore(where->first).path(where->second);
}

// Memory is asked first, then the disk, in the same order as `get_or_why`. On disk only a regular
// file counts, or a link to one; a folder of that name does not.
bool Saves::has(std::string_view name) const
{
    if (m_map.contains(name))
        return true;
    auto const path = file(name);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec);
}

// For callers that need no reason: a missing save and one that cannot be read both come back as
// nothing.
std::optional<std::vector<std::uint8_t>> Saves::get(std::string_view name) const
{
    auto bytes = get_or_why(name);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// An entry in memory wins over the file of the same name. A name that has no place on disk is
// reported as NotFound, which `read_save_to_load` passes on without refusing the save.
std::expected<std::vector<std::uint8_t>, quelvara_base::OpenError> Saves::get_or_why(std::string_view name) const
{
    if (auto const it = m_map.find(name); it != m_map.end())
        return it->second;
    auto const path = file(name);
    if (!path)
        return std::unexpected(quelvara_base::OpenError::NotFound);
    // The size limit is handed to the reader, so a huge file under a save's name is not taken in
    // whole.
    return quelvara_base::read_regular_file(*path, qsave::kMaxSaveBytes);
}

// Writes to disk first and to memory after. A failed write returns early, so the entry in memory
// keeps its old bytes and does not claim a save the disk lacks. Without a save folder, memory is
// the only store.
std::expected<void, WriteFailure> Saves::store(std::string_view name, std::span<const std::uint8_t> bytes)
{
    if (!m_folder.empty()) {
        auto const where = place(name);
        if (!where)
            return std::unexpected(WriteFailure { std::string(name), "not a name inside the save folder" });
        // The folders are made on each store, so neither the save folder nor a thumbnail folder
        // has to exist beforehand.
        if (auto made = make_folders(where->first); !made)
            return std::unexpected(made.error());
        quelvara_engine::DirStore store(where->first);
        if (auto written = store.write_entry(where->second, bytes); !written)
            return std::unexpected(WriteFailure { written.error().path.string(), written.error().reason });
    }
    m_map.insert_or_assign(std::string(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return {};
}

// Moves a save out of the way under a new name and returns that name, or nothing when there was
// nothing to move or no new name could be had. The entry in memory moves along with the file;
// otherwise `get_or_why` would go on finding the old bytes under the old name.
std::optional<std::string> Saves::keep_aside(std::string_view name)
{
    std::string aside;
    std::error_code ec;
    // Whatever lies under the name is moved: a folder, a FIFO or a link
    // (a loop of them too) as well as a file.
    if (auto const path = file(name); path && fs::exists(fs::symlink_status(*path, ec))) {
        // The file is renamed; the entry in memory follows it.
        auto const moved = quelvara_base::keep_aside(*path);
        if (!moved)
            return std::nullopt;
        auto const slash = name.rfind('/');
        // The renamed path gives only the last part, so the folder part of the name is put back:
        // for "spr_640/a.spr" that is "spr_640/". A name without a slash gets no prefix.
        aside = std::string(name.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) + moved->filename().string();
    } else if (m_map.contains(name)) {
        aside = std::string(name) + ".damaged";
        // Tries ".damaged", then ".damaged-2" up to ".damaged-99". If the last is taken too, the
        // entry stays where it is and nothing is returned.
        for (int n = 2; m_map.contains(aside) && n < 100; ++n)
            aside = fmt::format("{}.damaged-{}", name, n);
        if (m_map.contains(aside))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (auto const it = m_map.find(name); it != m_map.end()) {
        // The bytes are taken out before `erase`, which makes `it` invalid.
        auto bytes = std::move(it->second);
        m_map.erase(it);
        m_map.insert_or_assign(aside, std::move(bytes));
    }
    return aside;
}

// Finds the file behind a button of the load page, in one of two ways: by the row's place in the
// listed names, or by counting down from the number of saves. The second may name a save that does
// not exist, so `load_page` asks the host before it loads.
std::optional<std::string> load_row_file(
    LoadRow const& row, std::int32_t game_slot, bool edition_2004, std::span<const std::string> slot_names, bool fix_load_rows)
{
    std::int64_t const block = row.list_page;
    std::int64_t const button = row.button;
    if (fix_load_rows) {
        // The same index the page draws its labels with. Block 2, button 3 is row 5 * 2 + 3 - 1 =
        // 12, or 4 * 2 + 3 - 1 = 10 in 2004. Game 3 has six buttons but steps by five, so button 6
        // of one block and button 1 of the next are the same row.
        std::int64_t const i = edition_2004 ? 4 * block + button - 1 : 5 * block + button - 1;
        if (i < 0 || static_cast<std::uint64_t>(i) >= row.slot_count || static_cast<std::uint64_t>(i) >= slot_names.size())
            return std::nullopt;
        auto const& name = slot_names[static_cast<std::size_t>(i)];
        // "..." stands for a row without a save, as in `row_of`.
        if (name == "...")
            return std::nullopt;
        return name;
    }
    auto const count = static_cast<std::int64_t>(std::min<std::uint64_t>(row.slot_count, 1u << 20));
    // Takes the saves as numbered from 1 without gaps, newest first. With 12 saves, block 1 and
    // button 2 give 12 - 5 - 2 + 1 = 6, or 12 - (2 + 4) + 1 = 7 in 2004. A row past the last save
    // gives 0 or less.
    std::int64_t const number = edition_2004 ? count - (button + 4 * block) + 1 : count - 5 * block - button + 1;
    // The sum is done in 64 bits, so a large block number cannot overflow it; the range is checked
    // before the cast below narrows it.
    if (number < INT32_MIN || number > INT32_MAX)
        return std::nullopt;
    return qsave::game_save_name(game_slot, static_cast<std::int32_t>(number));
}

} // namespace quelvara3_engine::menu

// ---- The game's saves ----

namespace quelvara3_engine::core {

namespace qsave = quelvara3_data::save;
namespace dn = quelvara2_data::defnames;
using quelvara_base::log::Level;

namespace {
// A view of the text, not a copy: the text must live as long as the bytes are used.
std::span<const std::uint8_t> as_bytes(std::string_view text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}
} // namespace

// Built anew at each call, so it follows the save folder set at that moment.
menu::Saves Game::saves() { return menu::Saves(m_menu_mode.saves.map, m_run.save_folder); }

std::string Game::save_text(Script& script)
{
    if (is_2004())
        return save_text_2004(script);
    qsave::SaveGame save;
    // Characters are written in number order, and those with no listed subjects are left out.
    for (std::uint32_t n = 0; n < quelvara2_engine::script::subjects::kCharacters; ++n) {
        auto const listed = script.subjects.list(n);
        if (listed.empty())
            continue;
        qsave::Perso perso;
        perso.perso = static_cast<std::int32_t>(n);
        // The order value, key, enabled must match the fields that `load_data` reads back as
        // `nb_sprite`, `id` and `etat`.
        for (auto const& s : listed)
            perso.subjects.push_back({ s.value, s.key, s.enabled != 0 });
        save.persos.push_back(std::move(perso));
    }
    auto const [yaw, pitch] = m_camera.angles();
    auto const q = menu::camera_quaternion(yaw, pitch);
    for (std::size_t k = 0; k < q.size(); ++k)
        save.quaternion[k] = q[k];
    auto const& state = m_menu_mode.saves;
    auto const date = menu::save_date(state.clock() + state.local_offset());
    save.date_and_time.assign(date.begin(), date.end());
    save.wam.assign(script.wam_name.begin(), script.wam_name.end());
    // Stays empty when no name table is loaded; the bag's objects are then written with empty
    // names.
    std::span<const quelvara2_data::defnames::Entry> names;
    if (m_defnames)
        names = m_defnames->entries(dn::kObjects);
    for (auto const& entry : script.bag) {
        quelvara3_data::tokens::ByteString name;
        // The sign is tested before the cast, which would turn a negative number into a huge one.
        // An object outside the table still gets an entry, with an empty name, so the bag keeps
        // its count and order.
        if (entry.object >= 0 && static_cast<std::size_t>(entry.object) < names.size()) {
            auto const& text = names[static_cast<std::size_t>(entry.object)].name;
            name.assign(text.begin(), text.end());
        }
        save.objects.push_back(std::move(name));
    }
    save.set_flags_from_table(script.flags);
    save.current_cd = m_current_cd;
    save.monde = static_cast<std::int32_t>(script.q3_state.world);
    // 0 means no view yet; `save_values_fit` accepts it without looking for a view.
    save.vue = script.current_view.value_or(0);
    save.chapitre = script.key_value(quelvara2_engine::script::key::Chapter);
    return save.write();
}

// Reports a failure itself, in the log, in the player's messages and as a notice, so a caller such
// as `quick_save` need not look at the result.
bool Game::store_save(std::string_view name, std::span<const std::uint8_t> bytes)
{
    note(Level::Info, "-- Debut de la sauvegarde -- {}", name);
    auto stored = saves().store(name, bytes);
    if (stored)
        return true;
    // The old file stays and the save is not listed: the player must know
    // that this one is not kept.
    note(Level::Warn, "{}", stored.error().message());
    m_menu_mode.saves.messages.push_back(fmt::format("The game could not be saved ({}).", stored.error().message()));
    quelvara_base::post_notice(quelvara_base::FileNotice::not_written(stored.error().path, stored.error().reason));
    return false;
}

namespace {

// The save as the player finds it: its file in the save folder, or its name
// for a save kept in memory.
std::string shown_save(menu::Saves const& saves, std::string_view name)
{
    auto const path = saves.file(name);
    return path ? path->string() : std::string(name);
}

} // namespace

std::optional<std::vector<std::uint8_t>> Game::read_save(std::string_view name) { return saves().get(name); }

// Checks that the save's world is one the game can read, before anything of the running game is
// touched. Unlike `refuse_save`, it moves no save aside.
bool Game::save_loadable(std::string_view name, quelvara3_data::tokens::Bytes wam)
{
    // The world is looked for as the load looks for it; a damaged save's
    // bytes are never shown, only its name.
    auto const world = quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(wam.data()), wam.size()));
    // The name comes from the save's bytes, so it is checked before it is built into a path.
    if (!wam.empty() && qsave::check_game_name(wam) && m_files.read(fmt::format("wam/{}", world)))
        return true;
    // A world file of the game that is there but cannot be read is the
    // copy's fault, not the save's: the save stays where it is.
    if (!wam.empty() && qsave::check_game_name(wam)) {
        if (auto const reason = m_files.refusal(fmt::format("wam/{}", world))) {
            note(Level::Warn, "Load: the save {} names the world file {}, which cannot be read; not loaded", name, world);
            m_menu_mode.saves.messages.push_back(fmt::format("The save {} cannot be loaded: the game's file wam/{} cannot be read.", name, world));
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(
                m_files.shown(fmt::format("wam/{}", world)), quelvara_base::trouble_of(*reason)));
            return false;
        }
    }
    // Reached when the name is empty or fails its check, or when the world file gives neither
    // contents nor a reason for refusal.
    note(Level::Warn, "Load: the save {} is damaged: its world file is not one of the game's; not loaded", name);
    m_menu_mode.saves.messages.push_back(fmt::format("The save {} is damaged and cannot be loaded.", name));
    return false;
}

std::expected<std::vector<std::uint8_t>, quelvara_base::OpenError> Game::read_save_to_load(std::string_view name)
{
    auto bytes = saves().get_or_why(name);
    // A missing save is no damage, so the caller decides what to say about it. With any other
    // error the save is moved aside and the player told before the error is returned.
    if (!bytes && bytes.error() != quelvara_base::OpenError::NotFound)
        refuse_save(name, quelvara_base::message(bytes.error()), quelvara_base::trouble_of(bytes.error()));
    return bytes;
}

// Translates the parser's error into the kind of trouble the notice shows; errors not named here
// count as NotValid. The result is false, as from `refuse_save`, so a loader can return it
// directly.
bool Game::refuse_damaged_save(std::string_view name, qsave::SaveError error)
{
    auto const trouble = error == qsave::SaveError::Truncated ? quelvara_base::Trouble::Cut
        : error == qsave::SaveError::TooLarge                   ? quelvara_base::Trouble::TooLarge
        : error == qsave::SaveError::Unreadable                 ? quelvara_base::Trouble::NotReadable
                                                                : quelvara_base::Trouble::NotValid;
    return refuse_save(name, qsave::message(error), trouble);
}

bool Game::refuse_save(std::string_view name, std::string_view why, quelvara_base::Trouble trouble)
{
    // The notice gives both places: `shown` is where the save was, `aside` the name it has now.
    auto const shown = shown_save(saves(), name);
    if (auto const aside = saves().keep_aside(name)) {
        note(Level::Warn, "Load: the save {} is damaged ({}); not loaded, kept as {}", name, why, *aside);
        m_menu_mode.saves.messages.push_back(
            fmt::format("The save {} is damaged ({}) and cannot be loaded; it is kept as {}.", name, why, *aside));
        quelvara_base::post_notice(quelvara_base::FileNotice::save_kept_aside(shown, trouble, *aside, std::string(why)));
    } else {
        note(Level::Warn, "Load: the save {} is damaged ({}); not loaded, and it could not be kept aside", name, why);
        m_menu_mode.saves.messages.push_back(fmt::format("The save {} is damaged ({}) and cannot be loaded.", name, why));
        quelvara_base::post_notice(
            { shown, trouble, fmt::format("{}; it could not be kept aside", why), quelvara_base::Remedy::FreeSpace, {} });
    }
    return false;
}

bool Game::save_values_fit(std::string_view name, qsave::SaveGame const& save)
{
    // Game 3's script knows worlds 1 to 5 (0 before the first), so a number
    // past a byte is no world the game wrote. Both editions load a chapter's
    // script by its number's low byte ("scenar/chapi088.con" for 600): the
    // game has that script. A view the game was never in is given as 0
    // before the first one.
    bool const world = save.monde >= 0 && save.monde <= 255;
    // The sign is tested first, because -1 & 0xff is 255 and would otherwise pass for chapter 255.
    // The number is padded to three digits: chapter 7 looks for "scenar/chapi007.con".
    bool const chapter = save.chapitre >= 0 && m_files.size(fmt::format("scenar/chapi{:03}.con", save.chapitre & 0xff)).has_value();
    if (world && chapter) {
        auto const wam = quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(save.wam.data()), save.wam.size()));
        if (save.vue == 0 || world_has_view(wam, save.vue))
            return true;
    }
    note(Level::Warn, "Load: the save {} holds world {}, view {}, chapter {}: out of the game's range", name, save.monde, save.vue,
        save.chapitre);
    // Unlike a world file that cannot be read, values out of range are the save's own damage, so
    // it is moved aside.
    return refuse_damaged_save(name, qsave::SaveError::BadValue);
}

// Empties the list as it hands it over, so each message reaches the player once.
std::vector<std::string> Game::take_player_messages() { return std::exchange(m_menu_mode.saves.messages, {}); }

void Game::rearm_puzzles() { m_puzzles.rearm_all(); }

// Reads, parses and checks the whole save before it changes anything: a save refused on the way
// leaves the puzzles and the script as they were. Keep new checks above `rearm_puzzles`.
bool Game::load_named(std::string_view name)
{
    if (is_2004())
        return load_named_2004(name);
    auto bytes = read_save_to_load(name);
    if (!bytes)
        return false;
    auto const parsed = qsave::SaveGame::read(*bytes);
    if (!parsed)
        return refuse_damaged_save(name, parsed.error());
    // The world is checked first, since `save_values_fit` looks for the view in that world.
    if (!save_loadable(name, parsed->wam) || !save_values_fit(name, *parsed))
        return false;
    auto const data = menu::load_data(*parsed);
    rearm_puzzles();
    auto loaded = with_script([&data](Script& s, host::Host& h) { return s.load_q3(h, data); });
    // Two results are nested: this tests whether `with_script` gave one at all, while `*loaded`
    // below is what `load_q3` answered.
    if (!loaded)
        return false;
    // The ankh coffer's lid is shown again as the restored flags say.
    with_script([this](Script& s, host::Host&) {
        // Must come after `load_q3`, since the lid is set from the flags that it restores.
        hooks::Hx hx { *this, s };
        hooks::ldmorts::coffer_entry(hx);
    });
    return *loaded;
}

void Game::quick_save(std::int32_t n, Script& script)
{
    auto const text = save_text(script);
    store_save(qsave::quick_save_name(m_menu_mode.saves.slot, n), as_bytes(text));
}

// Follows the same steps as `load_named`, but works on the script it is handed instead of going
// through `with_script`, and reads both editions' layouts itself.
void Game::quick_load(std::int32_t n, Script& script)
{
    auto const name = qsave::quick_save_name(m_menu_mode.saves.slot, n);
    auto bytes = read_save_to_load(name);
    if (!bytes) {
        // Only a quick save that is not there is "not found": any other
        // was refused with its reason.
        if (bytes.error() == quelvara_base::OpenError::NotFound)
            note(Level::Warn, "Load: {} not found", name);
        return;
    }
    // A quick save is written in the edition's layout.
    auto const parsed = [&]() -> std::expected<qsave::SaveGame, qsave::SaveError> {
        if (!is_2004())
            return qsave::SaveGame::read(*bytes);
        auto read = quelvara3_data::tidefall2004_save::SaveGame2004::read(*bytes);
        if (!read)
            return std::unexpected(read.error());
        // The checks and `load_data` need only the part both editions share; it is copied into the
        // result here, because `read` ends with this lambda.
        return static_cast<qsave::SaveGame const&>(*read);
    }();
    if (!parsed) {
        refuse_damaged_save(name, parsed.error());
        return;
    }
    if (!save_loadable(name, parsed->wam) || !save_values_fit(name, *parsed))
        return;
    auto const data = menu::load_data(*parsed);
    rearm_puzzles();
    script.load_q3(*this, data);
    // The coffer's lid belongs to Game 3, so the 2004 edition skips this step.
    if (!is_2004()) {
        hooks::Hx hx { *this, script };
        hooks::ldmorts::coffer_entry(hx);
    }
}

} // namespace quelvara3_engine::core
