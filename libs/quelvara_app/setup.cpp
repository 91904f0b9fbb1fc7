// Which of the five games a folder holds, and the folder helpers of the
// search for installed games.
#include "quelvara_app/setup.h"
#include "quelvara_base/folder.h"

#include "quelvara2_data/files.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/quelvara5/languages.h"
#include "quelvara3_data/quelvara5/source.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara4_data/files.h"
#include "quelvara_data/disc_image.h"
#include "quelvara_base/text.h"
#include "quelvara_data/files.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

namespace quelvara_app::setup {

namespace fs = std::filesystem;
using quelvara_base::ascii_iequals;
using quelvara_base::ascii_lowercase;
using quelvara_base::utf8_lossy;

namespace {

using quelvara_base::EntryType;

struct Entry {
    fs::path path;
    std::string name; // decoded, in its own case
    EntryType type;   // as the listing gave it
};

// The readable entries of a folder, in listing order; none when the folder
// cannot be listed.
std::optional<std::vector<Entry>> list(fs::path const& folder)
{
    // A folder that cannot be listed gives nullopt, while an empty one gives an empty vector.
    // kind_of, file_in and push_matching rest on that difference to stop early.
    auto read = quelvara_base::read_folder(folder);
    if (!read)
        return std::nullopt;
    std::vector<Entry> entries;
    entries.reserve((*read)->size());
    // The path keeps the name exactly as the file system has it, for opening. The decoded name
    // serves comparisons only, since a lossy decoding may not lead back to the file.
    for (auto const& e : **read)
        entries.push_back({ e.path, utf8_lossy(e.path.filename().native()), e.type });
    return entries;
}

void sort_paths(std::vector<fs::path>& paths) { std::stable_sort(paths.begin(), paths.end()); }

// The first 200 subfolders in listing order, then sorted; none below a
// system folder.
std::vector<fs::path> subfolders(fs::path const& folder)
{
    std::vector<fs::path> out;
    // The walks call kind_of on a folder before they ask for its subfolders, so a system folder is
    // still examined itself and only the descent ends here.
    if (is_system_folder(folder))
        return out;
    auto entries = list(folder);
    if (!entries)
        return out;
    for (auto const& e : *entries) {
        // Only folders count towards the limit, not files. The cut comes before the sort: of 250
        // subfolders the first 200 listed are kept, and these are then put in path order.
        if (out.size() >= kMaxSubfolders)
            break;
        if (e.type == EntryType::Folder)
            out.push_back(e.path);
    }
    sort_paths(out);
    return out;
}

// Disc 3 gives "BIGCD3.BIG". The case on disk does not matter, because file_in compares without
// it.
std::string archive_name(int disc) { return fmt::format("BIGCD{}.BIG", disc); }

} // namespace

// Tests the folder both as written and with its links resolved; either match is enough. Apart from
// /usr, the entries match exactly, so "/var" is a system folder but "/var/games" given directly is
// not. A walk from above never gets that far, since it stops at "/var".
bool is_system_folder(fs::path const& folder)
{
    static constexpr std::string_view kSystem[] = { "/", "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc",
        "/run", "/sbin", "/snap", "/sys", "/usr", "/var", "/System", "/Library", "/private", "/cores", "/Volumes/Recovery" };
    std::error_code ec;
    auto absolute = fs::absolute(folder, ec);
    if (ec)
        return false;
    auto text = absolute.lexically_normal().native();
    // Normalising keeps a trailing slash, so "/usr/" has to become "/usr" to match the table. The
    // size check leaves the root "/" as it is instead of emptying it.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    // A link to one (say "/bin" to "/usr/bin") is one too.
    auto real = fs::canonical(absolute, ec);
    // Resolving links fails for a folder that does not exist, for example; the path as written
    // then stands in for the resolved one.
    auto real_text = ec ? text : real.native();
    // With the /usr rule, "/usr/share/games" is a system folder, while "/usr/local/games" is not.
    auto in = [&](std::string const& t) {
        for (auto system : kSystem) {
            if (t == system)
                return true;
            // Inside /usr, only /usr/local and below may hold games.
            if (system == "/usr" && t.starts_with("/usr/") && !t.starts_with("/usr/local"))
                return true;
        }
        return false;
    };
    return in(text) || in(real_text);
}

std::string_view kind_name(GameKind kind)
{
    switch (kind) {
    case GameKind::Driftlore:
        return "Driftlore";
    case GameKind::Quelvara2:
        return "Quelvara2";
    case GameKind::Quelvara3:
        return "Quelvara3";
    case GameKind::Quelvara4:
        return "Quelvara4";
    case GameKind::Quelvara5:
        return "Quelvara5";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new kind is not named here.
    return "Driftlore";
}

bool holds_quelvara4(fs::path const& folder)
{
    if (quelvara4_data::files::holds_quelvara4(folder) || quelvara3_data::tidefall2004::holds_tidefall_2004(folder))
        return true;
    // Two more folder layouts count as game 4. Both parts of a layout must be present: the script
    // together with "Texts", or the "cd0" folder together with the "cd1" one.
    quelvara_data::StdDir dir(folder);
    if (dir.size("3D/OnGameEnter.lua") && dir.has_dir("Texts"))
        return true;
    return dir.has_dir("cd0/datas/scenar") && dir.has_dir("cd1/datas");
}

bool holds_quelvara3(fs::path const& folder) { return quelvara3_data::holds_quelvara3(folder); }
bool holds_quelvara2(fs::path const& folder) { return quelvara2_data::holds_quelvara2(folder); }
bool holds_quelvara5(fs::path const& folder) { return quelvara3_data::quelvara5::holds_quelvara5(folder); }
std::vector<fs::path> quelvara5_language_places(fs::path const& folder) { return quelvara3_data::quelvara5::language_places(folder); }
std::optional<std::string> quelvara5_place_language(fs::path const& place) { return quelvara3_data::quelvara5::place_language(place); }

// The first check that matches decides, so the order is part of the result. A folder that passes
// the game 4 check and also holds "quelvara.exe" is Quelvara4. Driftlore comes last, because its
// signs, a program name or a disc image, are looked at only once the other four games are ruled
// out.
std::optional<GameKind> kind_of(fs::path const& folder)
{
    // Each game's check reads the folders it needs: they are read once.
    quelvara_base::FolderScan scan;
    if (holds_quelvara4(folder))
        return GameKind::Quelvara4;
    if (holds_quelvara3(folder))
        return GameKind::Quelvara3;
    if (holds_quelvara2(folder))
        return GameKind::Quelvara2;
    if (holds_quelvara5(folder))
        return GameKind::Quelvara5;
    auto entries = list(folder);
    if (!entries)
        return std::nullopt;
    for (auto const& e : *entries) {
        // The name has 12 characters, so the length test drops nearly all entries before the
        // comparison. A folder of that name does not count.
        if (e.name.size() == 12 && ascii_iequals(e.name, "quelvara.exe") && e.type == EntryType::File)
            return GameKind::Driftlore;
    }
    // Disc images: the first image that opens and is no other game's disc
    // makes the folder game 1's.
    bool image_seen = false;
    bool other_game_disc = false;
    for (auto const& e : *entries) {
        if (!quelvara_data::is_disc_image_name(e.name))
            continue;
        // Set before the image is opened, so that an image that cannot be opened still counts as
        // seen for the decision after the loop.
        image_seen = true;
        auto image = quelvara_data::DiscImage::open(e.path);
        if (!image)
            continue;
        auto q2 = quelvara2_data::disc_number(**image);
        // The second disc check runs only when the first one has not already claimed the image. A
        // number from 1 to 4 from either check means another game's disc.
        if ((q2 >= 1 && q2 <= 4) || [&] {
                auto d = quelvara3_data::tidefall2004::disc_number(**image);
                return d >= 1 && d <= 4;
            }()) {
            other_game_disc = true;
            continue;
        }
        return GameKind::Driftlore;
    }
    // Reached when no image opened as a disc of game 1. One unreadable image alone still gives
    // Driftlore, but an unreadable image beside a game 2 disc gives none.
    if (!image_seen || other_game_disc)
        return std::nullopt;
    return GameKind::Driftlore;
}

std::optional<fs::path> file_in(fs::path const& folder, std::string_view name)
{
    auto entries = list(folder);
    if (!entries)
        return std::nullopt;
    for (auto const& e : *entries) {
        // The result carries the name as it is on disk, not as asked for: "BIGCD1.BIG" may return
        // ".../bigcd1.big", which opens on a case-sensitive file system too. If several names
        // differ only in case, the first one listed wins.
        if (e.name.size() == name.size() && ascii_iequals(e.name, name) && e.type == EntryType::File)
            return folder / e.path.filename();
    }
    return std::nullopt;
}

std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be listed gives an empty vector, the same as an empty folder.
    if (auto entries = list(folder)) {
        for (auto const& e : *entries)
            names.push_back(ascii_lowercase(e.name));
    }
    return names;
}

void push_matching(std::vector<fs::path>& out, fs::path const& folder)
{
    auto entries = list(folder);
    if (!entries)
        return;
    std::vector<fs::path> taken;
    for (auto const& e : *entries) {
        if (ascii_lowercase(e.name).find("quelvara") != std::string::npos && e.type == EntryType::Folder)
            taken.push_back(e.path);
    }
    // Only the new paths are sorted, apart from what the caller already has in out. This keeps the
    // bases of candidate_folders in search order, with path order inside each base.
    sort_paths(taken);
    out.insert(out.end(), taken.begin(), taken.end());
}

std::optional<Found> find_root(fs::path const& folder, unsigned depth, std::optional<GameKind> wanted)
{
    quelvara_base::FolderScan scan;
    if (auto kind = kind_of(folder)) {
        // A game of another kind than the wanted one ends this branch with none. Its subfolders
        // are not searched, as in find_roots_walk.
        if (!wanted || *wanted == *kind)
            return Found { folder, *kind };
        return std::nullopt;
    }
    // Depth counts the levels below the folder: 0 examines the folder alone, 1 its direct
    // subfolders too.
    if (depth == 0)
        return std::nullopt;
    for (auto const& sub : subfolders(folder)) {
        if (auto found = find_root(sub, depth - 1, wanted))
            return found;
    }
    return std::nullopt;
}

void find_roots_walk(fs::path const& folder, unsigned depth, std::vector<Found>& found, std::stop_token stop)
{
    // Checked on entry to each folder. After a stop, the calls still due in the loops above return
    // at once, and the games found so far stay in the list.
    if (stop.stop_requested())
        return;
    // A folder that holds a game hides whatever its subfolders hold: they
    // are its own files, not another installation.
    if (auto kind = kind_of(folder)) {
        found.emplace_back(folder, *kind);
        return;
    }
    if (depth == 0)
        return;
    for (auto const& sub : subfolders(folder))
        find_roots_walk(sub, depth - 1, found, stop);
}

std::vector<Found> find_roots(fs::path const& folder, unsigned depth, std::stop_token stop)
{
    // Kinds are ordered by their enumerator values, Driftlore first. The sort must be stable, or
    // the path order from the walk would be lost within a kind.
    std::vector<Found> found;
    quelvara_base::FolderScan scan;
    find_roots_walk(folder, depth, found, stop);
    // The walk meets the folders in path order; kind order comes first, so
    // that two installations of one game stand side by side.
    std::stable_sort(found.begin(), found.end(), [](Found const& a, Found const& b) { return a.second < b.second; });
    return found;
}

// The first entry must stay the one system-wide base on every platform, because candidate_folders
// erases the front entry when search roots are set.
std::vector<fs::path> candidate_bases(std::optional<fs::path> const& home)
{
    std::vector<fs::path> bases;
#ifdef __APPLE__
    bases.emplace_back("/Applications");
    if (home) {
        bases.push_back(*home / "Applications");
        bases.push_back(*home / "Shelfmark Games");
    }
#else
    bases.emplace_back("/opt");
    if (home) {
        bases.push_back(*home);
        bases.push_back(*home / "Games");
        bases.push_back(*home / ".wine/drive_c/Program Files");
        bases.push_back(*home / ".wine/drive_c/Program Files (x86)");
    }
#endif
    return bases;
}

// Unset and empty differ: unset gives nullopt, while an empty value gives an empty list, which
// still replaces the system-wide base and turns off the mounted volumes.
std::optional<std::vector<fs::path>> search_roots()
{
    char const* value = std::getenv(kSearchRootsVariable);
    if (!value)
        return std::nullopt;
    std::vector<fs::path> roots;
    std::string_view rest = value;
    while (!rest.empty()) {
        auto colon = rest.find(':');
        // Empty pieces are skipped, so "/a::/b:" gives "/a" and "/b". Without a further colon, the
        // piece is the whole rest.
        if (auto piece = rest.substr(0, colon); !piece.empty())
            roots.emplace_back(piece);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return roots;
}

std::vector<fs::path> candidate_folders()
{
    std::optional<fs::path> home;
    if (char const* value = std::getenv("HOME"))
        home = fs::path(value);
    auto bases = candidate_bases(home);
    if (auto roots = search_roots()) {
        // The system-wide base comes first; the named roots replace it.
        bases.erase(bases.begin());
        // With the roots "/a" and "/b", the search goes through "/a", "/b" and then the home
        // bases, in that order.
        bases.insert(bases.begin(), roots->begin(), roots->end());
    }
    std::vector<fs::path> out;
    for (auto const& base : bases)
        push_matching(out, base);
    return out;
}

void push_all(std::vector<fs::path>& out, fs::path const& folder)
{
    auto entries = list(folder);
    if (!entries)
        return;
    for (auto const& e : *entries) {
        if (e.type == EntryType::Folder)
            out.push_back(e.path);
    }
}

std::vector<fs::path> volume_folders(std::optional<std::string> const& user)
{
    std::vector<fs::path> folders;
#ifdef __APPLE__
    (void)user;
    folders.emplace_back("/Volumes");
#else
    // A user name that is empty or could leave the mount folders names none.
    if (user && !user->empty() && user->find('/') == std::string::npos && *user != "." && *user != "..") {
        // The name must be a single path component: appending an absolute path with this operator
        // would replace "/media" altogether.
        folders.push_back(fs::path("/media") / *user);
        folders.push_back(fs::path("/run/media") / *user);
    }
    folders.emplace_back("/mnt");
#endif
    return folders;
}

std::vector<fs::path> disc_roots()
{
    // Whether the variable is set is what counts, not whether it names any folder.
    if (search_roots())
        return {};
    std::optional<std::string> user;
    if (char const* value = std::getenv("USER"))
        user = std::string(value);
    std::vector<fs::path> out;
    for (auto const& folder : volume_folders(user))
        push_all(out, folder);
    return out;
}

std::optional<int> disc_number(fs::path const& folder)
{
    // Counts upwards, so a folder with the archives of CDs 2 and 4 gives 2.
    for (int n = 1; n <= 4; ++n) {
        if (file_in(folder, archive_name(n)))
            return n;
    }
    return std::nullopt;
}

std::pair<std::vector<int>, bool> still_needed(fs::path const& folder)
{
    std::vector<int> missing;
    for (int n = 1; n <= 4; ++n) {
        if (!file_in(folder, archive_name(n)))
            missing.push_back(n);
    }
    // True means that the program is missing. A folder with only "BIGCD1.BIG" and "quelvara.exe"
    // gives { 2, 3, 4 } and false; one that cannot be listed gives all four numbers and true.
    return { missing, !file_in(folder, "quelvara.exe").has_value() };
}

} // namespace quelvara_app::setup
