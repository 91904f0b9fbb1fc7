// The search for installed games and discs.
#include "quelvara_app/library/installations.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/library/library.h"
#include "quelvara_base/folder.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_data/disc_image.h"
#include "quelvara_data/dvd.h"
#include "quelvara_data/files.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;
using quelvara_data::DvdLanguage;
using setup::GameKind;

namespace {

// Turns search roots, volumes and chosen folders into a list of game folders, each given once. The
// setup search finds the folders; a language folder of a game-1 DVD is then widened to every
// language of that DVD through language_locations, which looks at both plain folders and disc
// images. Widening makes the same folder turn up several times, so the lists are reduced
// afterwards by comparing folder keys, and the first occurrence wins. The functions that open
// games work on such lists, leaving out or reporting the folders that do not open.
constexpr std::string_view kInstallationsLog = "quelvara_app::desktop";
// At most this many subfolders of a chosen folder are searched for DVDs.
constexpr std::size_t kMaxDvdSubfolders = 50;
// The depths of the search below a root and below a volume.
constexpr unsigned kRootDepth = 4;
constexpr unsigned kVolumeDepth = 1;

using Location = std::pair<DvdLanguage, fs::path>;

// A language that is not in the list gets the position after the last one, so it sorts behind the
// listed ones.
std::size_t language_position(DvdLanguage const& language)
{
    auto all = quelvara_data::dvd_languages();
    auto it = std::find(all.begin(), all.end(), language);
    return static_cast<std::size_t>(it - all.begin());
}

void sort_by_language(std::vector<Location>& locations)
{
    std::stable_sort(locations.begin(), locations.end(),
        [](Location const& a, Location const& b) { return language_position(a.first) < language_position(b.first); });
}

// Collects the languages of the plain folders first and then adds those found only in disc images,
// so a language present in both is listed once. The paths are put together as folder, side and
// language in either case, so a path that comes from an image need not exist on the disk.
std::vector<Location> language_locations(fs::path const& folder)
{
    std::vector<DvdLanguage> languages = quelvara_data::languages_in(quelvara_data::StdDir(folder));
    auto entries = quelvara_base::list_folder(folder);
    // The disc set is opened only when some file name looks like an image, which spares ordinary
    // folders that work.
    bool has_image = entries && std::any_of(entries->begin(), entries->end(), [](fs::path const& p) {
        return quelvara_data::is_disc_image_name(fs::path(quelvara_base::utf8_lossy(p.filename().native())));
    });
    if (has_image) {
        if (auto set = quelvara_data::DiscSet::open_folder(folder)) {
            for (auto const& language : quelvara_data::languages_in(**set)) {
                if (std::find(languages.begin(), languages.end(), language) == languages.end())
                    languages.push_back(language);
            }
        }
    }
    std::vector<Location> out;
    for (auto const& language : languages)
        out.push_back({ language, folder / std::string(quelvara_data::side_folder(language.side)) / std::string(language.folder) });
    sort_by_language(out);
    return out;
}

std::vector<fs::path> paths_of(std::vector<Location> const& locations)
{
    std::vector<fs::path> out;
    for (auto const& l : locations)
        out.push_back(l.second);
    return out;
}

std::string found_text(std::vector<setup::Found> const& found)
{
    std::string text = "[";
    for (auto const& [path, kind] : found) {
        // Text longer than the opening bracket means that an entry is already there and a comma is
        // due.
        if (text.size() > 1)
            text += ", ";
        text += fmt::format("{} {}", setup::kind_name(kind), path.string());
    }
    return text + "]";
}

void log_search(fs::path const& root, std::vector<setup::Found> const& found, std::chrono::steady_clock::time_point since)
{
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    quelvara_base::log::debug(kInstallationsLog, "{}: {} in {} ms", root.string(), found_text(found), took);
}

} // namespace

std::vector<fs::path> dvd_languages_at(fs::path const& folder) { return paths_of(language_locations(folder)); }

// The cases go from the narrowest to the widest: a language folder, a side folder, a DVD root,
// then the subfolders. The first that applies gives the result, so a player who chose one language
// gets just that one.
std::vector<fs::path> dvd_locations(fs::path const& folder)
{
    quelvara_base::FolderScan scan;
    if (dvd_language_of(folder))
        return { folder };
    // A path with a trailing separator has no file name: "/dvd/FACE_A/" becomes "/dvd/FACE_A"
    // here, so that the name below is "FACE_A".
    auto clean = folder.lexically_normal();
    if (!clean.has_filename())
        clean = clean.parent_path();
    std::string const name = clean.filename().native();
    bool side_name = quelvara_base::utf8_lossy(name) == name && name.size() == 6
        && (quelvara_base::ascii_iequals(name, "face_a") || quelvara_base::ascii_iequals(name, "face_b"));
    // The parent has to be a different folder: a bare relative "FACE_A" has no parent path, and
    // the parent of a root is the root itself.
    if (side_name && clean.has_parent_path() && clean.parent_path() != clean) {
        std::vector<fs::path> out;
        // The languages are looked up from the DVD root above, then only those of the chosen side
        // are kept. This answer stands even when it is empty; the subfolders are not searched
        // after it.
        for (auto const& [language, path] : language_locations(clean.parent_path())) {
            if (quelvara_base::ascii_iequals(quelvara_data::side_folder(language.side), name))
                out.push_back(path);
        }
        return out;
    }
    if (auto here = language_locations(folder); !here.empty())
        return paths_of(here);
    std::vector<fs::path> subfolders;
    if (auto entries = quelvara_base::read_folder(folder)) {
        for (auto const& e : **entries) {
            // The limit counts folders only, in the order the listing gives them; the sorting
            // comes afterwards.
            if (subfolders.size() >= kMaxDvdSubfolders)
                break;
            if (e.type == quelvara_base::EntryType::Folder)
                subfolders.push_back(e.path);
        }
    }
    std::stable_sort(subfolders.begin(), subfolders.end());
    std::vector<Location> out;
    for (auto const& sub : subfolders) {
        for (auto& location : language_locations(sub)) {
            // The first subfolder in path order wins a language: if "a" and "b" both hold the same
            // one, the location in "a" is kept and the one in "b" dropped.
            bool known = std::any_of(out.begin(), out.end(), [&](Location const& l) { return l.first == location.first; });
            if (!known)
                out.push_back(std::move(location));
        }
    }
    sort_by_language(out);
    return paths_of(out);
}

// Works in three steps: find, widen, reduce. The order of the result is that of the roots, then
// the volumes, then the extra folders, which are taken as they are without a search below them.
std::vector<fs::path> game_folders_in(std::vector<fs::path> const& roots, std::vector<fs::path> const& volumes,
    std::vector<fs::path> const& extra)
{
    quelvara_base::FolderScan scan;
    std::vector<fs::path> found;
    for (auto const& root : roots) {
        auto since = std::chrono::steady_clock::now();
        auto pairs = setup::find_roots(root, kRootDepth);
        log_search(root, pairs, since);
        for (auto const& pair : pairs)
            found.push_back(pair.first);
    }
    for (auto const& volume : volumes) {
        auto since = std::chrono::steady_clock::now();
        auto pair = setup::find_root(volume, kVolumeDepth, std::nullopt);
        std::vector<setup::Found> pairs;
        if (pair)
            pairs.push_back(*pair);
        log_search(volume, pairs, since);
        if (pair)
            found.push_back(pair->first);
    }
    // A game-1 DVD language stands for every language of its DVD; a game-5
    // folder is one game whose language is chosen when it starts.
    std::vector<fs::path> widened;
    for (auto const& path : found) {
        // The second part of the answer is the folder whose languages are listed. When that
        // listing is empty, the path that was found is kept, so widening never loses a game.
        auto dvd = dvd_language_of(path);
        auto places = dvd ? dvd_languages_at(dvd->second) : std::vector<fs::path> {};
        if (places.empty())
            widened.push_back(path);
        else
            widened.insert(widened.end(), places.begin(), places.end());
    }
    // A volume's DVD languages are added even if the search above found one of them; the reduction
    // below removes the doubles.
    for (auto const& volume : volumes) {
        auto locations = dvd_languages_at(volume);
        widened.insert(widened.end(), locations.begin(), locations.end());
    }
    widened.insert(widened.end(), extra.begin(), extra.end());

    // Each key is worked out once and kept, because making one resolves the path on the disk.
    // Comparing keys also catches two spellings of one folder, such as a link and its target.
    std::vector<fs::path> kept;
    std::vector<library::FolderKey> kept_keys;
    for (auto const& path : widened) {
        auto key = library::folder_key(path);
        bool seen = std::any_of(kept_keys.begin(), kept_keys.end(), [&](library::FolderKey const& k) { return library::same_folder(k, key); });
        if (!seen) {
            kept.push_back(path);
            kept_keys.push_back(std::move(key));
        }
    }
    return kept;
}

std::vector<fs::path> find_installations_in(std::vector<fs::path> const& roots, std::vector<fs::path> const& volumes,
    std::vector<fs::path> const& extra)
{
    std::vector<fs::path> out;
    for (auto const& path : game_folders_in(roots, volumes, extra)) {
        // Opening serves as the test here: the opened game is dropped and only its path is
        // returned.
        if (open_any(path))
            out.push_back(path);
    }
    return out;
}

std::vector<fs::path> find_installations()
{
    // The "game-files" folder is passed as an extra, so it counts as one possible game folder and
    // is not searched below.
    return find_installations_in(setup::candidate_folders(), setup::disc_roots(), { data_dir() / "game-files" });
}

std::vector<FoundGame> every_game_in(std::vector<fs::path> const& roots)
{
    std::vector<FoundGame> out;
    std::vector<library::FolderKey> keys;
    for (auto const& root : roots) {
        for (auto const& [path, kind] : setup::find_roots(root, kRootDepth)) {
            auto key = library::folder_key(path);
            if (std::any_of(keys.begin(), keys.end(), [&](library::FolderKey const& k) { return library::same_folder(k, key); }))
                continue;
            auto opened = open_any(path);
            if (!opened) {
                quelvara_base::log::info(kInstallationsLog, "{}: {}", path.string(), message(opened.error()));
                continue;
            }
            out.emplace_back(path, std::move(*opened));
            // The key is kept only once the folder has opened, so a folder that failed below one
            // root is tried and logged again when another root leads to it.
            keys.push_back(std::move(key));
        }
    }
    return out;
}

// One failure does not stop the rest. With three locations of which the second and third fail, the
// result holds one opened game and the second location's error.
OpenedLanguages open_dvd_languages(std::vector<fs::path> const& locations)
{
    OpenedLanguages result;
    for (auto const& location : locations) {
        auto opened = open_with_kind(location);
        if (opened) {
            result.opened.emplace_back(
                Opened { Opened::Driftlore { opened->from_images, std::make_unique<quelvara_data::Game>(std::move(opened->game)) } }, location);
            continue;
        }
        quelvara_base::log::warn(kInstallationsLog, "{}: {}", location.string(), quelvara_data::message(opened.error()));
        if (!result.first_failure)
            result.first_failure.emplace(location, opened.error());
    }
    return result;
}

std::vector<std::pair<Opened, fs::path>> quelvara5_places(std::vector<fs::path> const& places)
{
    std::vector<std::pair<Opened, fs::path>> out;
    for (auto const& place : places) {
        auto edition = quelvara5_edition(place);
        if (edition)
            out.emplace_back(Opened { Opened::Quelvara5 { std::move(edition->label) } }, place);
        else
            quelvara_base::log::warn(kInstallationsLog, "{}: {}", place.string(), edition.error().text);
    }
    return out;
}

// Opens every language of a DVD as soon as one of its languages is met. A DVD with three
// languages, two of which were found, is expanded twice, but give drops the three repeats and
// three entries remain.
std::vector<FoundGame> with_every_dvd_language(std::vector<FoundGame> found)
{
    std::vector<FoundGame> out;
    std::vector<library::FolderKey> keys;
    auto give = [&](FoundGame pair) {
        auto key = library::folder_key(pair.first);
        if (std::any_of(keys.begin(), keys.end(), [&](library::FolderKey const& k) { return library::same_folder(k, key); }))
            return;
        keys.push_back(std::move(key));
        out.push_back(std::move(pair));
    };
    for (auto& pair : found) {
        // A game-5 entry skips the widening and is handed on as it came, unless its folder was
        // already given.
        if (pair.second.kind() != GameKind::Quelvara5) {
            if (auto dvd = dvd_language_of(pair.first)) {
                std::vector<FoundGame> languages;
                for (auto const& location : dvd_languages_at(dvd->second)) {
                    if (auto opened = open_any(location))
                        languages.emplace_back(location, std::move(*opened));
                }
                // When none of the DVD's languages opens, the entry that was found is passed on
                // below instead of vanishing.
                if (!languages.empty()) {
                    for (auto& l : languages)
                        give(std::move(l));
                    continue;
                }
            }
        }
        give(std::move(pair));
    }
    return out;
}

} // namespace quelvara_app::desktop
