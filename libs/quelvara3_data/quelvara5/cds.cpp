// Game 5's CD volumes and sets, the CD copy folders and the disc root of a
// game place.
#include "quelvara3_data/quelvara5/cds.h"

#include "quelvara3_data/quelvara5/languages.h"
#include "quelvara3_data/quelvara5/names.h"

#include "quelvara_base/text.h"
#include "quelvara_data/disc_image.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>

namespace quelvara3_data::quelvara5 {

namespace fs = std::filesystem;
using quelvara_base::ascii_lowercase;
using quelvara_data::DiscImage;
using quelvara_data::DiscSet;
using quelvara_data::StdDir;
using quelvara_data::installshield::InstallShield;
using quelvara_data::installshield::IsError;
using quelvara_data::installshield::IsFiles;

using namespace names;

namespace {

// Finds the CD volumes of game 5, puts matching ones together as one layered source and picks the
// source to read for a place. cd_files is the base: it tells which files of a source count as CD
// files. cd_set gathers volumes from a folder and its subfolders, cd_set_around from its
// neighbours and the registered copy folders, and both leave the choice to layer_cds, which uses
// the installer header to decide what goes together. disc_root tries these in a fixed order. The
// copy folders are process-wide state behind a mutex, and set_cd_copy_dirs replaces them.
constexpr std::size_t kVolumeHeaderBytes = 84;

struct CopyDirs {
    std::mutex mutex;
    std::vector<fs::path> folders;
};

CopyDirs& copy_dirs()
{
    static CopyDirs dirs;
    return dirs;
}

// The number between "data" and ".cab" of an installer cabinet's name.
template<class Number>
std::optional<Number> cabinet_number(std::string_view name)
{
    // "data" and ".cab" take 8 characters, and at least one digit makes 9; "data12.cab" has 10, so
    // substr(4, 2) gives 12. Only the length is checked here, so the caller must already know the
    // prefix and ending.
    if (name.size() < 9)
        return std::nullopt;
    auto digits = name.substr(4, name.size() - 8);
    Number n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops quietly at a non-digit, so end must be the end of the text; a number too
    // big for the type gives an error, as 65536 does for uint16.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

SharedLayered stack(std::vector<CdVolume> volumes)
{
    return std::make_shared<const Layered>(std::vector<std::pair<SharedSource, std::string>>(std::move(volumes)));
}

// True when each CD file of the volume belongs to the installation.
bool belongs(CdVolume const& volume, InstallShield const& set)
{
    auto one = stack({ volume });
    for (auto const& name : cd_files(*one)) {
        // The program and the header have no volume number to check; a volume with only these, or
        // with no CD files at all, belongs to any set.
        if (name == kCdProgram || name == kInstallerHeader)
            continue;
        auto number = cabinet_number<std::uint16_t>(name);
        if (!number)
            return false;
        auto length = one->size(name);
        if (!length)
            return false;
        auto head = one->read_at(name, 0, std::min<std::uint64_t>(*length, kVolumeHeaderBytes));
        if (!head || !set.volume_header(*number, *head))
            return false;
    }
    return true;
}

// The path without "." pieces and without a separator at its end.
fs::path tidy(fs::path const& path)
{
    // For "a/b/." normalising gives "a/b/", whose empty file name makes parent_path return "a/b".
    // A bare root has no relative path and is left alone. Folder comparisons need both sides in
    // this form.
    auto out = path.lexically_normal();
    if (!out.has_filename() && out.has_relative_path())
        out = out.parent_path();
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Volumes

bool is_cd_volume_name(std::string_view name)
{
    auto const lower = ascii_lowercase(name);
    if (lower == kInstallerHeader)
        return true;
    if (lower.size() < 9 || !lower.starts_with("data") || !lower.ends_with(".cab"))
        return false;
    return std::ranges::all_of(std::string_view(lower).substr(4, lower.size() - 8), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> cd_files(FileSource const& source)
{
    std::vector<std::pair<std::uint32_t, std::string>> cabinets;
    for (auto& name : source.list("")) {
        if (!is_cd_volume_name(name) || ascii_lowercase(name) == kInstallerHeader)
            continue;
        auto signature = source.read_at(name, 0, 4);
        // A cabinet counts only if its first four bytes are this signature, so a file that merely
        // has the right name is left out.
        if (!signature || signature->size() != 4 || std::memcmp(signature->data(), "ISc(", 4) != 0)
            continue;
        auto number = cabinet_number<std::uint32_t>(name);
        if (!number)
            continue;
        cabinets.emplace_back(*number, std::move(name));
    }
    // Sorts by number first, so data2.cab comes before data10.cab, which an order by name would
    // turn round.
    std::ranges::sort(cabinets);
    std::vector<std::string> out;
    if (holds(source, kInstallerHeader))
        out.emplace_back(kInstallerHeader);
    for (auto& [number, name] : cabinets)
        out.push_back(std::move(name));
    if (holds(source, kCdProgram))
        out.emplace_back(kCdProgram);
    return out;
}

bool holds_cd_volumes(FileSource const& source)
{
    auto files = cd_files(source);
    return std::ranges::any_of(files, [](std::string const& name) { return name != kCdProgram; });
}

std::expected<std::shared_ptr<const IsFiles>, OpenError> cds_header(SharedSource source)
{
    auto set = InstallShield::open(source);
    if (!set) {
        // A header that is no InstallShield header beside the CDs' cabinets
        // is the set's own, damaged.
        bool damaged = set.error().kind == IsError::Kind::NotInstallShield && holds(*source, kInstallerHeader)
            && std::ranges::any_of(cd_files(*source), [](std::string const& name) { return ascii_lowercase(name).ends_with(".cab"); });
        if (set.error().kind == IsError::Kind::Truncated || damaged)
            return std::unexpected(OpenError::bad_installer(quelvara_data::installshield::message(set.error())));
        return std::unexpected(OpenError::no_data());
    }
    auto files = std::make_shared<const IsFiles>(std::move(*set));
    // A readable installer that lacks these folders or the film is reported as no data, not as a
    // bad installer.
    if (!files->has_dir("datas/scenes") || !files->has_dir("datas/warps") || !holds(*files, kCdLogoFilm))
        return std::unexpected(OpenError::no_data());
    return files;
}

// ---------------------------------------------------------------------------
// Sets

SharedLayered layer_cds(std::vector<CdVolume> const& volumes)
{
    if (volumes.empty())
        return nullptr;
    std::vector<std::size_t> candidates;
    // The first volume is the one the set is built for. If it has a header, that is the only
    // candidate; otherwise each later volume with a header is tried in order, and the first volume
    // must fit it.
    if (holds(*stack({ volumes.front() }), kInstallerHeader)) {
        candidates.push_back(0);
    } else {
        for (std::size_t i = 1; i < volumes.size(); ++i) {
            if (holds(*stack({ volumes[i] }), kInstallerHeader))
                candidates.push_back(i);
        }
    }
    for (auto c : candidates) {
        auto header = cds_header(stack({ volumes[c] }));
        if (!header)
            continue;
        auto const& set = *(*header)->set();
        if (c != 0 && !belongs(volumes.front(), set))
            continue;
        // The header's volume goes first and the others follow in their given order. With the
        // header in the last of three fitting volumes, the order of indexes is 2, 0, 1.
        std::vector<CdVolume> chosen { volumes[c] };
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            if (i != c && belongs(volumes[i], set))
                chosen.push_back(volumes[i]);
        }
        return stack(std::move(chosen));
    }
    // Reached when no candidate was accepted. The volumes are then layered together unchecked, but
    // only if a header is among them.
    auto all = stack(volumes);
    if (!holds(*all, kInstallerHeader))
        return nullptr;
    return all;
}

SharedLayered cd_set(SharedSource source)
{
    std::vector<CdVolume> volumes;
    if (holds_cd_volumes(*source))
        volumes.emplace_back(source, "");
    std::vector<std::string> folders;
    for (auto& name : source->list("")) {
        if (source->has_dir(name))
            folders.push_back(std::move(name));
    }
    // The sort fixes the order in which layer_cds tries headers and stacks volumes, whatever order
    // the listing has.
    std::ranges::stable_sort(folders, {}, [](std::string const& s) { return ascii_lowercase(s); });
    for (auto& name : folders) {
        CdVolume volume { source, std::move(name) };
        if (holds_cd_volumes(*stack({ volume })))
            volumes.push_back(std::move(volume));
    }
    return layer_cds(volumes);
}

SharedLayered cd_set_around(fs::path const& folder, bool with_copy_dirs)
{
    auto const self = tidy(folder);
    // The folder itself goes in first and unchecked, since layer_cds treats the first volume as
    // the one a header must fit.
    std::vector<CdVolume> volumes { { std::make_shared<const StdDir>(folder), "" } };
    auto const parent = self.parent_path();
    if (self.has_relative_path() && !parent.empty()) {
        std::vector<fs::path> siblings;
        std::error_code ec;
        fs::directory_iterator it(parent, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code type_ec;
            if (it->is_directory(type_ec))
                siblings.push_back(it->path());
        }
        std::ranges::sort(siblings);
        for (auto const& sibling : siblings) {
            if (tidy(sibling) == self)
                continue;
            auto source = std::make_shared<const StdDir>(sibling);
            if (holds_cd_volumes(*source))
                volumes.emplace_back(std::move(source), "");
        }
    }
    if (with_copy_dirs) {
        auto& dirs = copy_dirs();
        // The lock covers the disk checks too, so set_cd_copy_dirs waits until they are done.
        std::lock_guard lock(dirs.mutex);
        for (auto const& copy : dirs.folders) {
            if (tidy(copy) == self)
                continue;
            auto source = std::make_shared<const StdDir>(copy);
            if (holds_cd_volumes(*source))
                volumes.emplace_back(std::move(source), "");
        }
    }
    return layer_cds(volumes);
}

void set_cd_copy_dirs(std::vector<fs::path> folders)
{
    auto& dirs = copy_dirs();
    std::lock_guard lock(dirs.mutex);
    dirs.folders = std::move(folders);
}

// ---------------------------------------------------------------------------
// Disc copies

std::vector<std::string> disc_files(FileSource const& source)
{
    // The cabinet layout is the default: the main cabinet is listed even if the source holds
    // neither kind.
    if (!holds(source, kMainCabinet) && holds_cd_volumes(source))
        return cd_files(source);
    std::vector<std::string> out { std::string(kMainCabinet) };
    for (auto& name : language_cabinets(source))
        out.push_back(std::move(name));
    if (holds(source, kDvdProgram))
        out.emplace_back(kDvdProgram);
    return out;
}

std::optional<SharedSource> Quelvara5Source::disc_root(fs::path const& path)
{
    auto const root = place_root(path);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        auto image = DiscImage::open(root);
        if (image && (holds(**image, kMainCabinet) || holds_cd_volumes(**image)))
            return SharedSource(*image);
        return std::nullopt;
    }
    auto folder = std::make_shared<const StdDir>(root);
    if (holds(*folder, kMainCabinet))
        return SharedSource(folder);
    auto set = cd_set(folder);
    // A folder that is itself one CD may need its neighbours. Its own set is taken only when no
    // volume is missing; next comes the set with sibling folders, then the incomplete set, and
    // last the bare folder.
    if (holds_cd_volumes(*folder)) {
        if (set) {
            auto installer = InstallShield::open(set);
            if (installer && (*installer)->missing_volumes().empty())
                return SharedSource(set);
        }
        if (auto around = cd_set_around(root, false))
            return SharedSource(around);
        if (set)
            return SharedSource(set);
        return SharedSource(folder);
    }
    if (set)
        return SharedSource(set);
    // A folder with unpacked scenes gets no disc root, and disc images in it are not opened.
    if (folder->has_dir("datas/scenes") || folder->has_dir("scenes"))
        return std::nullopt;
    auto images = DiscSet::open_folder(root);
    if (images && (holds(**images, kMainCabinet) || holds_cd_volumes(**images)))
        return SharedSource(*images);
    return std::nullopt;
}

} // namespace quelvara3_data::quelvara5
