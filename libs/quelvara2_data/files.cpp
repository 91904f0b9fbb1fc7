// Game 2's file access: opening an installation, finding and numbering its
// discs, and serving each file from the installation or the right disc.
#include "quelvara2_data/files.h"
#include "quelvara_base/folder.h"

#include "quelvara_data/disc_image.h"
#include "quelvara_formats/pe.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>

namespace quelvara2_data {

namespace fs = std::filesystem;
namespace log = quelvara_base::log;
using quelvara_data::StdDir;

namespace {

constexpr char kFilesLog[] = "quelvara2_data::files";

// Indexed by the value of Folder, so the order must follow that enum. Each prefix ends in '/',
// because folder_path joins it to the name with nothing between.
constexpr std::array<std::string_view, 15> kPrefixes = {
    "wam/", "datas_q2/warp/", "datas_q2/apc/", "music/", "datas_q2/apc/music/", "datas_q2/apc/dial/", "datas_q2/spw/", "datas_q2/hnm/",
    "datas_q2/3d/", "datas_q2/3d/dial/", "spr/", "datas_q2/spf/", "scenar/", "spr/menu/", "loc/",
};

// The file that marks each disc, disc 1 first; disc_marker subtracts 1 from the disc number.
constexpr std::array<std::string_view, 4> kMarkers = {
    "datas_q2/spf/sphex.spr",
    "datas_q2/spf/cerceris.spr",
    "datas_q2/spf/bousier.spr",
    "datas_q2/spf/mante.spr",
};

// Executables of this size are launchers of the store builds.
constexpr std::array<std::uint64_t, 2> kLauncherSizes = { 20992, 446464 };

std::string path_text(fs::path const& p) { return quelvara_base::utf8_lossy(p.native()); }

// The code points of UTF-8 text; invalid sequences give U+FFFD.
std::u32string code_points(std::string_view s)
{
    std::u32string out;
    auto valid = quelvara_base::utf8_lossy(s);
    for (std::size_t i = 0; i < valid.size();) {
        auto u = static_cast<unsigned char>(valid[i]);
        // The lead byte gives the length, and the mask 0xFF >> (len + 1) keeps its payload bits:
        // 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For C3 A9 that is 3, then (3 << 6) | 0x29 =
        // 0xE9. This relies on utf8_lossy having replaced the invalid sequences first.
        std::size_t len = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? u : u & (0xFF >> (len + 1));
        for (std::size_t k = 1; k < len && i + k < valid.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

// An unsigned 16-bit hexadecimal number: an optional '+', then digits only.
std::optional<std::uint16_t> parse_hex16(std::string_view s)
{
    if (s.starts_with('+'))
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::uint16_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    // The whole text has to be used and to fit in 16 bits: "404" gives 0x404, while "0x9" stops at
    // the 'x' and "10000" overflows, so both give none.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Collects the sources in one folder: the folder itself when it has "datas_q2", then each disc
// image that opens. Its sub-folders are handed back through `sub_folders`; a null pointer there
// means that the search goes no deeper.
void one_level(fs::path const& folder, std::vector<LabelledSource>& out, std::vector<fs::path>* sub_folders)
{
    auto here = std::make_shared<StdDir>(folder);
    if (here->has_dir("datas_q2"))
        out.push_back({ path_text(folder), here });
    auto listed = quelvara_base::read_folder(folder);
    if (!listed)
        return;
    // The entries are copied so that they can be sorted. Sorting by path makes the result
    // independent of the listing order, which matters because add_discs normally keeps the first
    // source it sees for a disc.
    auto entries = **listed;
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.path < b.path; });
    for (auto const& [entry, type] : entries) {
        if (type == quelvara_base::EntryType::Folder) {
            if (sub_folders)
                sub_folders->push_back(entry);
        } else if (quelvara_data::is_disc_image_name(entry)) {
            if (auto image = quelvara_data::DiscImage::open(entry))
                out.push_back({ path_text(entry), *image });
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Folder kinds, markers, candidates

std::string_view folder_prefix(Folder kind) { return kPrefixes[static_cast<std::size_t>(kind) % kPrefixes.size()]; }

// Each kind has one bit in kPerDiscKinds, numbered by its enum value. The answer decides whether a
// file is looked for on the discs or in the installation.
bool is_per_disc(Folder kind) { return (kPerDiscKinds >> static_cast<unsigned>(kind)) & 1; }

std::string folder_path(Folder kind, std::string_view name)
{
    std::string n(name);
    // Names may use backslashes, while the sources are asked with '/': "a\b.txt" under the prefix
    // "loc/" becomes "loc/a/b.txt".
    std::replace(n.begin(), n.end(), '\\', '/');
    return fmt::format("{}{}", folder_prefix(kind), n);
}

// Numbers outside 1 to 4 give an empty name, which also keeps disc 0 from indexing before the
// array.
std::string_view disc_marker(std::uint8_t disc) { return disc >= 1 && disc <= 4 ? kMarkers[disc - 1] : std::string_view {}; }

namespace {

bool holds_marker(FileSource const& source, std::uint8_t disc)
{
    auto size = source.size(disc_marker(disc));
    // A marker of zero bytes does not count, so an empty file left in its place does not make a
    // disc.
    return size && *size != 0;
}

} // namespace

std::uint8_t disc_number(FileSource const& source)
{
    // Counts down, so the highest marker wins: a source with the markers of discs 2 and 3 is disc
    // 3. The loop ends when n reaches 0, before the unsigned value could wrap, and 0 means no
    // disc.
    for (std::uint8_t n = 4; n >= 1; --n) {
        if (holds_marker(source, n))
            return n;
    }
    return 0;
}

std::vector<std::uint8_t> disc_numbers_of(FileSource const& source)
{
    // All four markers together mean a copy of the whole game, which then serves as every disc.
    // Anything less is one disc: markers 1, 2 and 3 give just { 3 }.
    if (holds_marker(source, 1) && holds_marker(source, 2) && holds_marker(source, 3) && holds_marker(source, 4))
        return { 1, 2, 3, 4 };
    if (auto n = disc_number(source))
        return { n };
    return {};
}

std::optional<std::uint16_t> installer_language(FileSource const& source)
{
    auto bytes = source.read("setup.lid");
    if (!bytes)
        return std::nullopt;
    std::string_view text(reinterpret_cast<char const*>(bytes->data()), bytes->size());
    for (std::size_t start = 0; start <= text.size();) {
        auto nl = text.find('\n', start);
        auto line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // After the last line, start is set past the end of the text to stop the loop; a start
        // equal to the size still allows one last empty line.
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        auto eq = line.find('=');
        if (eq == std::string_view::npos || !quelvara_base::ascii_iequals(quelvara_base::trim_ascii(line.substr(0, eq)), "default"))
            continue;
        // "Default=0009" gives 9, the installer number of English. A "Default" line whose number
        // does not read is passed over, and the search goes on.
        if (auto value = parse_hex16(quelvara_base::trim_ascii(line.substr(eq + 1))))
            return value;
    }
    return std::nullopt;
}

// Searches the folder and its direct sub-folders, no deeper. The order is the folder itself, its
// images, then the sub-folders by path, and that order decides which of two equal discs is kept.
std::vector<LabelledSource> disc_candidates(fs::path const& folder)
{
    std::vector<LabelledSource> out;
    std::vector<fs::path> sub_folders;
    one_level(folder, out, &sub_folders);
    for (auto const& sub : sub_folders) {
        // A "datas_q2" folder is the inside of a disc copy, already covered by the folder that
        // holds it.
        if (!quelvara_base::ascii_iequals(quelvara_base::utf8_lossy(sub.filename().native()), "datas_q2"))
            one_level(sub, out, nullptr);
    }
    return out;
}

bool holds_quelvara2(fs::path const& folder)
{
    StdDir dir(folder);
    // Listed, whatever it is: one that cannot be read is told as game 2's.
    if (dir.resolve("quelvara2.exe"))
        return true;
    // "Game.exe" is too common a name to decide alone, so the two data folders must be there as
    // well.
    return dir.size("Game.exe") && dir.has_dir("wam") && dir.has_dir("scenar");
}

// ---------------------------------------------------------------------------
// Aliases

char32_t fold_char(char32_t c)
{
    // Maps ASCII capitals and the accented Latin letters below to one plain small letter, for
    // comparing names. Characters with no single base letter here, such as U+00C6 or U+00DF, come
    // back unchanged.
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 'a';
    if ((c >= 0xC0 && c <= 0xC5) || (c >= 0xE0 && c <= 0xE5))
        return 'a';
    if (c == 0xC7 || c == 0xE7)
        return 'c';
    if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB))
        return 'e';
    if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF))
        return 'i';
    if (c == 0xD1 || c == 0xF1)
        return 'n';
    // The range stops before U+00D7 and U+00F7, the multiplication and division signs, and the 'u'
    // range starts after U+00D8 and U+00F8, so these four are kept.
    if ((c >= 0xD2 && c <= 0xD6) || (c >= 0xF2 && c <= 0xF6))
        return 'o';
    if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC))
        return 'u';
    if (c == 0xDD || c == 0xFD || c == 0xFF)
        return 'y';
    return c;
}

std::string fold_name(std::string_view name)
{
    std::string out;
    for (auto c : code_points(name))
        quelvara_base::append_utf8(out, fold_char(c));
    return out;
}

// Gives the name as an ISO 9660 level 1 disc would hold it: at most 8 characters, a dot and 3
// more, in capitals, digits and '_'. It works on code points, so an accented letter becomes one
// '_' and not two. "Musique 01.wave" becomes "MUSIQUE_.WAV".
std::string iso_level1_name(std::string_view name)
{
    auto map = [](std::u32string_view part, std::size_t keep) {
        std::string out;
        for (auto c : part.substr(0, keep)) {
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
                out.push_back(static_cast<char>(c));
            else if (c >= 'a' && c <= 'z')
                out.push_back(static_cast<char>(c - 'a' + 'A'));
            else
                out.push_back('_');
        }
        return out;
    };
    auto points = code_points(name);
    // The last dot separates the extension; earlier dots become '_', so "a.b.txt" gives "A_B.TXT".
    // A name without a dot is cut to 8 characters and gets none.
    auto dot = points.rfind(U'.');
    if (dot == std::u32string::npos)
        return map(points, 8);
    std::u32string_view all(points);
    return fmt::format("{}.{}", map(all.substr(0, dot), 8), map(all.substr(dot + 1), 3));
}

// Finds the listed name that stands for `name`, in the spelling of the list. The whole list is
// first compared without case and accents; short names come second because cutting to 8 characters
// can make different names equal, so a full match has to win wherever it stands.
std::optional<std::string> alias_of(std::string_view name, std::vector<std::string> const& listed)
{
    auto folded = fold_name(name);
    for (auto const& candidate : listed) {
        if (fold_name(candidate) == folded)
            return candidate;
    }
    auto short_name = iso_level1_name(name);
    for (auto const& candidate : listed) {
        if (quelvara_base::ascii_iequals(candidate, short_name))
            return candidate;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Errors

std::string message(OpenError const& error)
{
    switch (error.kind) {
    case OpenErrorKind::NoExe:
        return "quelvara2.exe (or Shelfmark's Game.exe) not found in the game folder";
    case OpenErrorKind::Exe:
        return fmt::format("{}: {}", error.file, message(error.exe));
    case OpenErrorKind::NoDisc:
        return "no Quelvara II disc found: put the CD images (or copies of the CDs) in the game folder or a folder inside it";
    case OpenErrorKind::Unreadable:
        return fmt::format("{}: {}: check the game's copy, or install it again", error.file, quelvara_base::message(error.reason));
    case OpenErrorKind::Empty:
        return fmt::format("{}: empty: check the game's copy, or install it again", error.file);
    case OpenErrorKind::Cut:
        return fmt::format("{}: cut short ({}): check the game's copy, or install it again", error.file, error.detail);
    }
    // Reached only by a kind outside the cases above; with no default there, the compiler can warn
    // about a new kind that has no text.
    return "unknown error";
}

// ---------------------------------------------------------------------------
// Opening

Q2Files::Q2Files(Bare, SharedSource install, Editions editions)
    : m_install(std::move(install))
    , m_editions(std::move(editions))
{
}

// Takes sources that are already open and identifies no program. The language is asked before the
// discs are added, as add_discs needs it to choose between two sources of the same disc.
Q2Files::Q2Files(SharedSource install, std::vector<LabelledSource> const& discs, Editions editions)
    : Q2Files(Bare {}, std::move(install), std::move(editions))
{
    auto language = this->language();
    for (auto const& d : discs)
        add_discs(d.label, d.source, language);
    sort_discs();
    // After sorting, the first disc has the lowest number; 0 stands for no disc at all.
    m_current = m_discs.empty() ? 0 : m_discs.front().number;
}

std::expected<Q2Files, OpenError> Q2Files::open_dir(fs::path const& folder, std::vector<fs::path> const& extra, Editions editions)
{
    Q2Files files(Bare {}, std::make_shared<StdDir>(folder), std::move(editions));
    // The first failure is kept and reported only when neither name gives a known build. An
    // unreadable "quelvara2.exe" is therefore forgotten once "Game.exe" is identified.
    std::optional<OpenError> first_failure;
    for (std::string_view name : { "quelvara2.exe", "Game.exe" }) {
        auto bytes = files.m_install->read(name);
        if (!bytes) {
            // A program of that name that cannot be read (a folder, a FIFO,
            // a loop of links, far too long) is told as such.
            if (auto reason = quelvara_data::unreadable_reason(*files.m_install, name); reason && !first_failure)
                first_failure = OpenError { OpenErrorKind::Unreadable, std::string(name), {}, *reason };
            continue;
        }
        auto build = files.m_editions.builds.identify(*bytes);
        if (build) {
            files.m_exe_name = std::string(name);
            files.m_build = *build;
            break;
        }
        // A launcher is not recorded as a failure. If nothing else is found, the report is that
        // the game's program is missing, not that an unknown build was met.
        if (std::find(kLauncherSizes.begin(), kLauncherSizes.end(), bytes->size()) != kLauncherSizes.end()) {
            log::debug(kFilesLog, "{}: a launcher, not the game", name);
            continue;
        }
        if (first_failure)
            continue;
        // A program emptied or cut short (a copy that stopped) is no build
        // of its own: it is told as such, where an intact one of no known
        // build keeps its report.
        if (bytes->empty())
            first_failure = OpenError { .kind = OpenErrorKind::Empty, .file = std::string(name) };
        else if (auto cut = quelvara_formats::pe::cut_short(*bytes))
            first_failure = OpenError { .kind = OpenErrorKind::Cut, .file = std::string(name), .detail = std::move(*cut) };
        else
            first_failure = OpenError { OpenErrorKind::Exe, std::string(name), build.error() };
    }
    if (!files.m_build)
        return std::unexpected(first_failure ? *first_failure : OpenError { OpenErrorKind::NoExe });

    // The search folders are kept for refresh_discs. The game folder comes first, so its discs are
    // preferred to those in the extra folders.
    files.m_search.push_back(folder);
    files.m_search.insert(files.m_search.end(), extra.begin(), extra.end());
    // Asked once before the loop because each add_discs call clears the stored language.
    auto language = files.language();
    for (auto const& search : files.m_search) {
        for (auto const& candidate : disc_candidates(search))
            files.add_discs(candidate.label, candidate.source, language);
    }
    files.sort_discs();
    if (files.m_discs.empty())
        return std::unexpected(OpenError { OpenErrorKind::NoDisc });
    files.m_current = files.m_discs.front().number;
    return files;
}

// Takes a source for every disc number it holds. The first source of a number is kept, with one
// exception: when its installer language is not the installed one and the new source's is, the new
// one takes its place. With French installed (0xC), a disc 1 with 0x9 gives way to a later one
// with 0xC, and no further copy displaces that.
void Q2Files::add_discs(std::string const& label, SharedSource const& source, std::uint8_t language)
{
    forget_language();
    auto numbers = disc_numbers_of(*source);
    if (numbers.empty()) {
        log::debug(kFilesLog, "{}: not an Quelvara II disc", label);
        return;
    }
    if (numbers.size() > 1)
        log::info(kFilesLog, "{}: every disc's marker, the whole game (discs [{}])", label, fmt::join(numbers, ", "));
    // Stays empty when the installed language is not known; then the first source of each disc is
    // kept.
    std::optional<std::uint16_t> expected;
    if (auto info = language_info(language))
        expected = info->installer;
    for (auto n : numbers) {
        auto it = std::find_if(m_discs.begin(), m_discs.end(), [n](Disc const& d) { return d.number == n; });
        if (it == m_discs.end()) {
            log::info(kFilesLog, "disc {}: {}", n, label);
            m_discs.push_back({ label, source, n });
            continue;
        }
        if (expected && installer_language(*it->source) != expected && installer_language(*source) == expected) {
            log::info(kFilesLog, "disc {}: {}, its installer in the installed language ({} not used)", n, label, it->label);
            it->label = label;
            it->source = source;
        } else {
            log::debug(kFilesLog, "{}: disc {} again, not used", label, n);
        }
    }
}

void Q2Files::sort_discs()
{
    // add_discs keeps each number once, so this gives a strict order. The opening code takes the
    // front disc as the current one, and locate tries the other discs in this order.
    std::stable_sort(m_discs.begin(), m_discs.end(), [](Disc const& a, Disc const& b) { return a.number < b.number; });
}

bool Q2Files::refresh_discs()
{
    auto language = this->language();
    auto before = m_discs.size();
    for (auto const& search : m_search) {
        for (auto const& candidate : disc_candidates(search))
            add_discs(candidate.label, candidate.source, language);
    }
    sort_discs();
    // True when a disc number was added. A source that merely replaced another of the same number
    // leaves the count as it was and gives false. The current disc is not changed here.
    return m_discs.size() > before;
}

// ---------------------------------------------------------------------------
// Reading

std::optional<std::string> Q2Files::present(std::uint8_t disc, FileSource const& source, std::string const& path) const
{
    // The usual case, a file under its exact path, needs neither the lock nor the stored answers.
    if (source.size(path))
        return path;
    std::lock_guard lock(m_presence->mutex);
    auto key = std::make_pair(disc, path);
    // Answers are stored by disc and path, with 0 for the installation. "Not there" is stored as
    // well, so a missing file that is asked for again does not have its folder listed each time.
    if (auto it = m_presence->known.find(key); it != m_presence->known.end())
        return it->second;
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string {} : path.substr(0, slash);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::optional<std::string> answer;
    // Only the last part of the path is matched by alias; the folder part is used as it stands.
    if (auto alias = alias_of(file, source.list(folder))) {
        auto candidate = folder.empty() ? *alias : fmt::format("{}/{}", folder, *alias);
        // A listed name counts only if it has a size in the source.
        if (source.size(candidate)) {
            log::info(kFilesLog, "{}: read as {}", path, candidate);
            answer = candidate;
        }
    }
    m_presence->known.emplace(key, answer);
    return answer;
}

// Decides where a file is read from. The result holds a plain pointer to the source, owned by
// m_install or m_discs, so it must not be kept while discs are added or replaced; locate_shared
// gives an owning pointer for longer use.
std::optional<Located> Q2Files::locate(Folder kind, std::string_view name) const
{
    auto path = folder_path(kind, name);
    if (!is_per_disc(kind)) {
        auto found = present(0, *m_install, path);
        // For installation files a result comes back even when the file is missing, with the path
        // as it was asked, and the read that follows then fails. None is returned only for the
        // per-disc kinds.
        return Located { found.value_or(path), m_install.get(), 0 };
    }
    for (auto const& d : m_discs) {
        if (d.number != m_current)
            continue;
        if (auto found = present(d.number, *d.source, path))
            return Located { *found, d.source.get(), d.number };
        break;
    }
    // The current disc did not have the file, so the others are tried by number: with disc 3
    // current and four discs, the order is 3, 1, 2, 4.
    for (auto const& d : m_discs) {
        if (d.number == m_current)
            continue;
        if (auto found = present(d.number, *d.source, path)) {
            log::debug(kFilesLog, "{}: not on disc {}, read from disc {}", path, m_current, d.number);
            return Located { *found, d.source.get(), d.number };
        }
    }
    return std::nullopt;
}

// Tells why a file could not be read, for callers that got nothing from read. It asks for the
// exact path, without aliases, and returns the first reason found.
std::optional<quelvara_base::OpenError> Q2Files::unreadable(Folder kind, std::string_view name) const
{
    auto const path = folder_path(kind, name);
    if (!is_per_disc(kind))
        return quelvara_data::unreadable_reason(*m_install, path);
    // Two passes over the discs, the current one first and then the others, to follow the order of
    // locate.
    for (bool current : { true, false }) {
        for (auto const& d : m_discs) {
            if ((d.number == m_current) != current)
                continue;
            if (auto reason = quelvara_data::unreadable_reason(*d.source, path))
                return reason;
        }
    }
    return std::nullopt;
}

std::optional<ByteVec> Q2Files::read(Folder kind, std::string_view name) const
{
    auto found = locate(kind, name);
    if (!found)
        return std::nullopt;
    return found->source->read(found->path);
}

std::optional<std::pair<ByteVec, std::uint8_t>> Q2Files::read_with_disc(Folder kind, std::string_view name) const
{
    auto found = locate(kind, name);
    if (!found)
        return std::nullopt;
    auto bytes = found->source->read(found->path);
    if (!bytes)
        return std::nullopt;
    // The number is that of the disc that really served the file, which may differ from the
    // current one; 0 means the installation.
    return std::make_pair(std::move(*bytes), found->disc);
}

// Like read, but a per-disc file missing from the current disc gives none instead of coming from
// another disc. When the current number is not among the known discs, the loop finds nothing and
// read searches them all.
std::optional<ByteVec> Q2Files::read_current(Folder kind, std::string_view name) const
{
    if (is_per_disc(kind)) {
        for (auto const& d : m_discs) {
            if (d.number != m_current)
                continue;
            auto found = present(d.number, *d.source, folder_path(kind, name));
            if (!found)
                return std::nullopt;
            return d.source->read(*found);
        }
    }
    return read(kind, name);
}

// Looks on the named disc alone, whichever is current, and does not test whether the kind is per
// disc. Disc 0 gives none, since discs are numbered from 1.
std::optional<std::uint64_t> Q2Files::size_on_disc(std::uint8_t disc, Folder kind, std::string_view name) const
{
    for (auto const& d : m_discs) {
        if (d.number != disc)
            continue;
        auto found = present(d.number, *d.source, folder_path(kind, name));
        if (!found)
            return std::nullopt;
        return d.source->size(*found);
    }
    return std::nullopt;
}

// Finds the owning pointer behind a plain one by address. The result points into this object and
// holds until the disc list changes.
SharedSource const* Q2Files::shared_of(FileSource const* source) const
{
    if (m_install.get() == source)
        return &m_install;
    for (auto const& d : m_discs) {
        if (d.source.get() == source)
            return &d.source;
    }
    return nullptr;
}

std::optional<std::pair<std::string, SharedSource>> Q2Files::locate_shared(Folder kind, std::string_view name) const
{
    auto found = locate(kind, name);
    if (!found)
        return std::nullopt;
    auto* shared = shared_of(found->source);
    if (!shared)
        return std::nullopt;
    // The shared pointer is copied, so the source stays open for the caller even if its disc is
    // replaced later.
    return std::make_pair(found->path, *shared);
}

std::optional<ByteVec> Q2Files::read_exe() const { return m_install->read(m_exe_name.value_or("quelvara2.exe")); }

// ---------------------------------------------------------------------------
// State and identification

std::vector<std::uint8_t> Q2Files::disc_numbers() const
{
    std::vector<std::uint8_t> out;
    for (auto const& d : m_discs)
        out.push_back(d.number);
    return out;
}

// The number is taken as given, even when no such disc is known; locate then serves files from the
// others. The stored language is dropped on a change because "Menu.txt" is found through locate,
// which depends on the current disc.
void Q2Files::set_disc(std::uint8_t disc)
{
    if (disc != m_current) {
        log::info(kFilesLog, "CHANGECD: disc {}", disc);
        forget_language();
    }
    m_current = disc;
}

// Worlds 1 to 4 are on the disc of the same number and world 6 is on disc 4. Any other number
// keeps the current disc: with disc 2 in use, world 5 stays on 2.
std::uint8_t Q2Files::set_monde(std::int32_t world)
{
    std::uint8_t disc = m_current;
    if (world >= 1 && world <= 4)
        disc = static_cast<std::uint8_t>(world);
    else if (world == 6)
        disc = 4;
    if (disc != m_current) {
        log::info(kFilesLog, "MONDE {}: disc {}", world, disc);
        forget_language();
    }
    m_current = disc;
    return disc;
}

std::uint8_t Q2Files::language() const
{
    // Asked for every text drawn: "Menu.txt" is read once, and again only
    // when the discs change.
    std::lock_guard lock(m_presence->language_mutex);
    if (m_presence->language)
        return *m_presence->language;
    std::uint8_t language = kNoLanguage;
    // locate takes the other mutex inside present while language_mutex is held. Code that took the
    // two in the reverse order could deadlock.
    if (auto found = locate(Folder::Loc, "Menu.txt")) {
        if (auto bytes = found->source->read(found->path))
            language = m_editions.menus.language_of(*bytes);
    }
    // kNoLanguage is stored too, so a missing or unknown "Menu.txt" is not looked up again at each
    // call.
    m_presence->language = language;
    return language;
}

void Q2Files::forget_language()
{
    std::lock_guard lock(m_presence->language_mutex);
    m_presence->language.reset();
}

// The namespace is written out because the bare name would find this member, which takes no
// argument, and not the function of edition.cpp.
quelvara_data::TextCodePage Q2Files::text_code_page() const { return quelvara2_data::text_code_page(language()); }

Build Q2Files::build() const { return m_build ? *m_build : default_build(); }

std::string Q2Files::label() const { return edition_label(build(), language()); }

} // namespace quelvara2_data
