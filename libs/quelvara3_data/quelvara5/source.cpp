// Game 5's file source: opening each form of the game and serving its files.
#include "quelvara3_data/quelvara5/source.h"

#include "quelvara3_data/quelvara5/cds.h"
#include "quelvara3_data/quelvara5/names.h"

#include "quelvara3_data/files.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_data/disc_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace quelvara3_data::quelvara5 {

namespace fs = std::filesystem;
using quelvara_base::ascii_iequals;
using quelvara_data::DiscImage;
using quelvara_data::DiscSet;
using quelvara_data::StdDir;
using quelvara_data::cab::Cabinet;
using quelvara_data::cab::CabFiles;
using quelvara_data::installshield::IsFiles;

using namespace names;

namespace {

// Finds out which form of the game a path holds and wraps it in a source that answers the same
// "datas/..." paths whatever lies beneath. open splits off a language place; open_root takes a
// file as a disc image and tries a folder as DVD, CD set, installed tree and, last, a folder of
// images. The matching opener calls make, which sets the prefix and files and finds the languages.
// Reads then go through map, read_beside aside. NoData steers the search towards the next form, so
// an opener must report a damaged game with another kind.
constexpr std::string_view kSourceLog = "quelvara3_data::quelvara5";

constexpr std::string_view kLanguagesFolder = "datas/texts/menu";
constexpr std::string_view kDatas = "datas";
constexpr std::string_view kDatasSlash = "datas/";

// The game path cleaned and moved under the prefix.
std::string map_path(std::string_view prefix, std::string_view path)
{
    std::string clean;
    for (auto const& piece : quelvara_data::path_pieces(path)) {
        if (!clean.empty())
            clean += '/';
        clean += piece;
    }
    // The bare folder maps to the prefix without its slash: "datas/" gives "datas", while an empty
    // prefix gives "", the root.
    if (ascii_iequals(clean, kDatas)) {
        std::string out(prefix);
        while (!out.empty() && out.back() == '/')
            out.pop_back();
        return out;
    }
    // With an empty prefix "Datas/videos/a.bik" becomes "videos/a.bik"; with "datas/" it becomes
    // "datas/videos/a.bik", so the folder's case is evened out too. Paths outside "datas" pass
    // through with no prefix.
    if (clean.size() >= kDatasSlash.size() && ascii_iequals(std::string_view(clean).substr(0, kDatasSlash.size()), kDatasSlash))
        return std::string(prefix) + clean.substr(kDatasSlash.size());
    return clean;
}

std::shared_ptr<const BuildTable> keep_table(BuildTable const& builds)
{
    // The shipped table lives until exit, so its pointer gets a deleter that does nothing. Another
    // table is copied, which lets the caller's one go before the sources that use it.
    static auto const shipped = std::shared_ptr<const BuildTable>(&BuildTable::shipped(), [](BuildTable const*) { });
    if (&builds == &BuildTable::shipped())
        return shipped;
    return std::make_shared<const BuildTable>(builds);
}

} // namespace

// ---------------------------------------------------------------------------
// Errors and names

std::string message(OpenError const& error)
{
    switch (error.kind) {
    case OpenErrorKind::NoData:
        return "no data of Hollowmere here (DATAS.cab, a disc image, or a Datas folder)";
    case OpenErrorKind::BadCabinet:
        return fmt::format("DATAS.cab: {}", error.text);
    case OpenErrorKind::NoLanguage:
        return "no language's data (DATAS_<language>.cab)";
    case OpenErrorKind::MissingLanguage:
        return fmt::format("no {0} data here (DATAS_{0}.cab)", error.text);
    case OpenErrorKind::MissingCds:
        return fmt::format("the other CDs' files are missing ({}): the three CDs are needed together", fmt::join(error.names, ", "));
    case OpenErrorKind::BadInstaller:
        return fmt::format("data1.hdr: {}", error.text);
    case OpenErrorKind::DamagedCds:
        return fmt::format("{}: damaged, not the whole file of the CD: copy it again from its CD", fmt::join(error.names, ", "));
    }
    return {};
}

std::string_view name(Form form)
{
    switch (form) {
    case Form::DiscFolder:
        return "DiscFolder";
    case Form::DiscImage:
        return "DiscImage";
    case Form::Tree:
        return "Tree";
    }
    return {};
}

std::string_view name(Release release)
{
    switch (release) {
    case Release::Dvd:
        return "Dvd";
    case Release::Cd:
        return "Cd";
    case Release::Collection:
        return "Collection";
    }
    return {};
}

// ---------------------------------------------------------------------------
// Opening

using Opened = std::expected<SharedQuelvara5Source, OpenError>;

// The openers of each form; a friend of the source that fills its fields.
struct Quelvara5Source::Opener {
    std::shared_ptr<const BuildTable> builds;

    // Fills the common fields and finds the languages.
    Opened make(SharedSource files, std::string prefix, Form form, SharedSource exe) const
    {
        auto source = SharedQuelvara5Source(new Quelvara5Source());
        source->m_prefix = std::move(prefix);
        source->m_files = std::move(files);
        source->m_form = form;
        source->m_exe = std::move(exe);
        source->m_builds = builds;
        // map reads m_prefix, so the prefix has to be set before this call, as m_files has to be
        // before the listing.
        auto const folder = source->map(kLanguagesFolder);
        std::vector<std::string> languages;
        for (auto const& name : source->m_files->list(folder)) {
            auto table = source->map(fmt::format("{}/{}/string_resources.xml", kLanguagesFolder, name));
            // A folder counts as a language when its string table is there. Where it is not and
            // refusal_of gives a reason, the language is left out but the reason is kept in
            // m_refused_tables.
            if (holds(*source->m_files, table))
                languages.push_back(quelvara_base::ascii_lowercase(name));
            else if (auto reason = refusal_of(*source->m_files, table))
                source->m_refused_tables.push_back({ fmt::format("{}/{}/string_resources.xml", kLanguagesFolder, name), *reason });
        }
        // Lower-casing can turn "German" and "german" into duplicates, and unique removes
        // neighbours only, so the sort must come first. choose_language and default_language then
        // work on this sorted list.
        std::ranges::sort(languages);
        languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
        if (languages.empty())
            return std::unexpected(OpenError::no_language());
        source->m_languages = std::move(languages);
        return source;
    }

    // The DVD: "DATAS.cab" and the language cabinets beside it.
    Opened from_disc_indexed(SharedSource medium, Form form) const
    {
        auto main = Cabinet::open(medium, kMainCabinet);
        if (!main)
            return std::unexpected(OpenError::bad_cabinet(quelvara_data::cab::message(main.error())));
        std::vector<Cabinet> cabinets;
        cabinets.push_back(std::move(*main));
        for (auto const& name : language_cabinets(*medium)) {
            auto cabinet = Cabinet::open(medium, name);
            if (!cabinet) {
                // A bad language cabinet is skipped with a warning, so the other languages stay
                // playable; a bad main cabinet above ends the opening.
                quelvara_base::log::warn(kSourceLog, "{}: {}", name, quelvara_data::cab::message(cabinet.error()));
                continue;
            }
            cabinets.push_back(std::move(*cabinet));
        }
        auto files = std::make_shared<const CabFiles>(std::move(cabinets));
        SharedSource exe = holds(*medium, kDvdProgram) ? medium : nullptr;
        // files is passed by copy because m_cabinets takes the same object afterwards, typed as
        // CabFiles so that warm_progress can be called on it.
        auto source = make(files, std::string(kDatasSlash), form, std::move(exe));
        if (source)
            (*source)->m_cabinets = std::move(files);
        return source;
    }

    // The CDs: what the installer set on them installs.
    Opened from_cds(SharedSource medium, Form form) const
    {
        auto installer = cds_header(medium);
        if (!installer)
            return std::unexpected(installer.error());
        if (auto missing = (*installer)->set()->missing_volumes(); !missing.empty()) {
            // A volume that is there but does not read is damaged: asking
            // for the next CD would send the player round in circles.
            std::vector<std::string> damaged;
            // A size for a missing volume means the file is there. One such file is enough to
            // report damage, and the absent volumes then go unnamed: with data2.cab damaged and
            // data3.cab absent, just data2.cab is reported.
            for (auto const& name : missing) {
                if (medium->size(name))
                    damaged.push_back(name);
            }
            if (!damaged.empty())
                return std::unexpected(OpenError::damaged_cds(std::move(damaged)));
            return std::unexpected(OpenError::missing_cds(std::move(missing)));
        }
        SharedSource exe = holds(*medium, kCdProgram) ? medium : nullptr;
        auto source = make(*installer, std::string(kDatasSlash), form, std::move(exe));
        if (!source)
            return source;
        (*source)->m_exe_name = std::string(kCdProgram);
        (*source)->m_installer_files = std::move(*installer);
        (*source)->m_release = Release::Cd;
        return source;
    }

    // An installed tree, or the "datas" folder itself (empty prefix).
    Opened from_tree(SharedSource tree, std::string prefix, SharedSource exe) const
    {
        std::string exe_name(kDvdProgram);
        // The name has to match what the tree really holds, since build reads m_exe under
        // m_exe_name. With neither program present exe is dropped, and build then returns nothing.
        if (exe) {
            if (holds(*exe, kDvdProgram))
                exe_name = std::string(kDvdProgram);
            else if (holds(*exe, kCdProgram))
                exe_name = std::string(kCdProgram);
            else
                exe = nullptr;
        }
        auto source = make(std::move(tree), std::move(prefix), Form::Tree, std::move(exe));
        if (!source)
            return source;
        auto& s = **source;
        s.m_exe_name = std::move(exe_name);
        // size maps the path, so the film is found in a bare "datas" folder as well.
        if (s.size(kCdLogoFilm))
            s.m_release = Release::Cd;
        // Runs after the film test so that the collection's program overrides Release::Cd. A
        // program that cannot be read or identified leaves the release as it was.
        if (s.m_exe) {
            if (auto program = s.m_exe->read(s.m_exe_name)) {
                auto build = builds->identify(*program);
                if (build && build->id == kCollectionBuild)
                    s.m_release = Release::Collection;
            }
        }
        return source;
    }

    // A folder: the DVD, a CD set, an installed tree or the "datas" folder.
    Opened from_folder(SharedSource folder) const
    {
        // The main cabinet decides first, then a CD set; a set that is found settles the result
        // here, even when from_cds fails.
        if (holds(*folder, kMainCabinet))
            return from_disc_indexed(folder, Form::DiscFolder);
        if (auto set = cd_set(folder))
            return from_cds(set, Form::DiscFolder);
        if (folder->has_dir("datas/scenes") && folder->has_dir("datas/warps"))
            return from_tree(folder, std::string(kDatasSlash), folder);
        // The folder is "datas" itself, so the prefix is empty and there is no program to look
        // for.
        if (folder->has_dir("scenes") && folder->has_dir("warps") && folder->has_dir("texts"))
            return from_tree(folder, "", nullptr);
        return std::unexpected(OpenError::no_data());
    }

    // A disc image or a set of them.
    Opened from_images(SharedSource images) const
    {
        if (holds(*images, kMainCabinet))
            return from_disc_indexed(images, Form::DiscImage);
        if (holds(*images, kInstallerHeader))
            return from_cds(images, Form::DiscImage);
        return std::unexpected(OpenError::no_data());
    }

    Opened open_root(fs::path const& path) const
    {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            auto image = DiscImage::open(path);
            if (!image)
                return std::unexpected(OpenError::no_data());
            return from_images(*image);
        }
        auto folder = std::make_shared<const StdDir>(path);
        auto result = from_folder(folder);
        auto kind_of = [&] { return result ? OpenErrorKind::NoData : result.error().kind; };
        // NoData and MissingCds may still be cured by looking further; the other kinds, such as
        // BadCabinet, are final.
        if (result || (kind_of() != OpenErrorKind::NoData && kind_of() != OpenErrorKind::MissingCds))
            return result;
        // A folder with one CD's volumes may have its partners beside it. The wider set's answer
        // replaces the first one unless it is NoData, so its MissingCds lists what is lacking even
        // after the neighbours were searched.
        if (holds_cd_volumes(*folder)) {
            if (auto set = cd_set_around(path, true)) {
                auto cds = from_cds(set, Form::DiscFolder);
                if (cds || cds.error().kind != OpenErrorKind::NoData)
                    return cds;
            }
        }
        // Keeps the more telling error: going on to the disc images could replace it with NoData.
        if (kind_of() == OpenErrorKind::MissingCds)
            return result;
        auto images = DiscSet::open_folder(path);
        if (!images)
            return std::unexpected(OpenError::no_data());
        return from_images(*images);
    }
};

Opened Quelvara5Source::open_root(fs::path const& path, BuildTable const& builds)
{
    return Opener { keep_table(builds) }.open_root(path);
}

Opened Quelvara5Source::open(fs::path const& path, BuildTable const& builds)
{
    auto place = split_language_place(path);
    if (!place)
        return open_root(path, builds);
    auto source = open_root(place->first, builds);
    if (!source) {
        // The path may still be a folder that merely has a cabinet's name, so NoData from the
        // parent leads to opening the path itself.
        if (source.error().kind == OpenErrorKind::NoData)
            return open_root(path, builds);
        return source;
    }
    if (!(*source)->choose_language(place->second))
        return std::unexpected(OpenError::missing_language(place->second));
    return source;
}

bool holds_quelvara5(fs::path const& path)
{
    // Does the full opening and discards it. A game that is present but broken, say with CDs
    // missing, still counts as held.
    auto source = Quelvara5Source::open(path);
    return source || source.error().kind != OpenErrorKind::NoData;
}

// ---------------------------------------------------------------------------
// Languages and build

bool Quelvara5Source::choose_language(std::string_view language)
{
    // Stores the list's spelling, not the caller's; an unknown language returns false and leaves
    // an earlier choice in place.
    auto it = std::ranges::find_if(m_languages, [&](std::string const& l) { return ascii_iequals(l, language); });
    if (it == m_languages.end())
        return false;
    m_chosen_language = *it;
    return true;
}

std::string Quelvara5Source::language(std::optional<std::string_view> system_code) const
{
    if (m_chosen_language)
        return *m_chosen_language;
    return default_language(m_languages, system_code);
}

// Has two levels of failure: no value means no program or an unreadable one, while an error inside
// means a program that is no executable or that no row names. The whole program is read again on
// each call.
std::optional<std::expected<Build, ExeError>> Quelvara5Source::build() const
{
    if (!m_exe)
        return std::nullopt;
    auto program = m_exe->read(m_exe_name);
    if (!program)
        return std::nullopt;
    auto const& table = m_builds ? *m_builds : BuildTable::shipped();
    return table.identify(*program);
}

// ---------------------------------------------------------------------------
// Reading

std::string Quelvara5Source::map(std::string_view path) const { return map_path(m_prefix, path); }

std::optional<std::pair<std::uint64_t, std::uint64_t>> Quelvara5Source::warm_progress(std::string_view path, std::uint64_t step) const
{
    // Only the DVD form sets m_cabinets; the other forms have no progress to report.
    if (!m_cabinets)
        return std::nullopt;
    return m_cabinets->warm_progress(map(path), step);
}

std::optional<std::uint64_t> Quelvara5Source::size(std::string_view path) const { return m_files->size(map(path)); }

std::optional<ByteVec> Quelvara5Source::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    return m_files->read_at(map(path), offset, length);
}

bool Quelvara5Source::has_dir(std::string_view path) const { return m_files->has_dir(map(path)); }

void Quelvara5Source::read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    m_files->read_ahead(map(path), offset, length);
}

std::optional<ByteVec> Quelvara5Source::read(std::string_view path) const
{
    auto const mapped = map(path);
    auto length = m_files->size(mapped);
    if (!length)
        return std::nullopt;
    return m_files->read_at(mapped, 0, *length);
}

// The path is handed on as it stands, without map, unlike the other reading calls here.
std::optional<ByteVec> Quelvara5Source::read_beside(std::string_view path) const { return m_files->read_beside(path); }

// The folder is mapped but the names returned are those of m_files: with an empty prefix, "" and
// "datas" both list the root.
std::vector<std::string> Quelvara5Source::list(std::string_view dir) const { return m_files->list(map(dir)); }

} // namespace quelvara3_data::quelvara5
