// Game 5's languages, language places and program builds.
#include "quelvara3_data/quelvara5/languages.h"

#include "quelvara3_data/quelvara5/source.h"

#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace quelvara3_data::quelvara5 {

namespace fs = std::filesystem;
using quelvara_base::ascii_iequals;
using quelvara_base::ascii_lowercase;

namespace {

// Translates between language names, cabinet paths and system codes, and identifies the game's
// program by size, time stamp and digest. A path such as "games/DATAS_German.cab" is split into a
// folder and a language; language_places goes the other way, opening the game and building a path
// for each language it offers. Names are compared without regard to ASCII case, and kLanguages
// supplies both the installer order and the display names. The build half searches a table that is
// filled once, on first use, and turns its errors into the game's own.
constexpr std::string_view kPlaceStart = "datas_";
constexpr std::string_view kPlaceEnd = ".cab";

// The place of a language in the installer order; 5 for other names.
std::size_t installer_rank(std::string_view name)
{
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        if (ascii_iequals(kLanguages[i].name, name))
            return i;
    }
    // The size serves as the rank of an unknown name: it sorts behind the known ones, and
    // language_name tests for it before indexing kLanguages.
    return kLanguages.size();
}

// The file name of a language cabinet: "datas_*.cab" in any case.
bool is_language_cabinet(std::string_view name)
{
    auto lower = ascii_lowercase(name);
    return lower.starts_with(kPlaceStart) && lower.ends_with(kPlaceEnd) && lower.size() >= kPlaceStart.size() + kPlaceEnd.size();
}

// Reads one UTF-8 character; (scalar, length), or (0, 0) when the bytes
// are no valid character.
std::pair<char32_t, std::size_t> decode_one(std::string_view s)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty())
        return { 0, 0 };
    unsigned char b = byte(0);
    if (b < 0x80)
        return { b, 1 };
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || length > s.size())
        return { 0, 0 };
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. With C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9.
    char32_t c = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return { 0, 0 };
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return { c, length };
}

// The upper case of one character for the scripts a language name may be
// written in (Latin, Greek, Cyrillic); other characters stay as they are.
std::u32string upper_case(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return { static_cast<char32_t>(c - 0x20) };
    if (c == U'\u00DF')
        return U"SS";
    if (c == U'\u00B5')
        return U"\u039C";
    if (c == U'\u00FF')
        return U"\u0178";
    if (c >= U'\u00E0' && c <= U'\u00FE' && c != U'\u00F7')
        return { static_cast<char32_t>(c - 0x20) };
    // Has to come before the pair rule below, which would take this odd code for the small form of
    // U+0130.
    if (c == U'\u0131')
        return U"I";
    // The excluded codes have no partner beside them: U+0149, for one, is odd and would wrongly
    // become U+0148.
    if (c >= U'\u0100' && c <= U'\u017F' && c != U'\u0130' && c != U'\u0138' && c != U'\u0149') {
        // Latin Extended-A pairs capital and small letters; the run from
        // U+0139 to U+0148 and from U+0179 on puts the capital at the odd code.
        bool odd_capitals = (c >= U'\u0139' && c <= U'\u0148') || c >= U'\u0179';
        // U+0101 is odd and becomes U+0100; U+013A, inside the shifted run, is even and becomes
        // U+0139.
        bool small = odd_capitals ? (c % 2 == 0) : (c % 2 == 1);
        if (c == U'\u017F')
            return U"S";
        if (small)
            return { static_cast<char32_t>(c - 1) };
        return { c };
    }
    // Final sigma shares its capital with U+03C3; the range below would map it to the unassigned
    // U+03A2.
    if (c == U'\u03C2')
        return U"\u03A3";
    if (c >= U'\u03B1' && c <= U'\u03C9')
        return { static_cast<char32_t>(c - 0x20) };
    if (c >= U'\u0430' && c <= U'\u044F')
        return { static_cast<char32_t>(c - 0x20) };
    if (c >= U'\u0450' && c <= U'\u045F')
        return { static_cast<char32_t>(c - 0x50) };
    return { c };
}

} // namespace

// ---------------------------------------------------------------------------
// Language places

std::optional<std::pair<fs::path, std::string>> split_language_place(fs::path const& path)
{
    if (!path.has_filename())
        return std::nullopt;
    auto const file = path.filename().string();
    if (quelvara_base::utf8_lossy(file) != file)
        return std::nullopt;
    auto const lower = ascii_lowercase(file);
    // The <= demands at least one character for the language, so "datas_.cab" is refused here
    // although is_language_cabinet accepts it.
    if (lower.size() <= kPlaceStart.size() + kPlaceEnd.size() || !lower.starts_with(kPlaceStart) || !lower.ends_with(kPlaceEnd))
        return std::nullopt;
    // For "DATAS_German.cab" this is substr(6, 16 - 6 - 4), which gives "german".
    auto language = lower.substr(kPlaceStart.size(), lower.size() - kPlaceStart.size() - kPlaceEnd.size());
    // A bare file name stands in the current folder.
    auto parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    return std::pair { std::move(parent), std::move(language) };
}

std::optional<std::string> place_language(fs::path const& path)
{
    // The error_code overload does not throw; a path that is missing counts as no folder, so a
    // place need not exist on disk.
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return std::nullopt;
    auto place = split_language_place(path);
    if (!place)
        return std::nullopt;
    return std::move(place->second);
}

fs::path place_root(fs::path const& path)
{
    if (!place_language(path))
        return path;
    return split_language_place(path)->first;
}

std::vector<std::string> language_cabinets(FileSource const& source)
{
    std::vector<std::string> out;
    for (auto& name : source.list(""))
        if (is_language_cabinet(name))
            out.push_back(std::move(name));
    std::ranges::stable_sort(out, {}, [](std::string const& s) { return ascii_lowercase(s); });
    return out;
}

fs::path language_place(fs::path const& folder, std::string_view language)
{
    quelvara_data::StdDir dir(folder);
    for (auto const& name : language_cabinets(dir)) {
        auto place = split_language_place(folder / name);
        // Returning the name as listed keeps its real spelling, which matters where the file
        // system tells case apart.
        if (place && ascii_iequals(place->second, language))
            return folder / name;
    }
    return folder / fmt::format("DATAS_{}.cab", language);
}

std::vector<fs::path> language_places(fs::path const& path)
{
    if (place_language(path))
        return {};
    auto source = Quelvara5Source::open_root(path);
    if (!source || (*source)->languages().size() < 2)
        return {};
    std::vector<fs::path> out;
    // Languages found in an installed tree have no cabinet, so language_place may return a path
    // without a file; Quelvara5Source::open still resolves it through the parent folder.
    for (auto const& language : in_installer_order((*source)->languages()))
        out.push_back(language_place(path, language));
    return out;
}

// ---------------------------------------------------------------------------
// Names and choice

std::vector<std::string> in_installer_order(std::span<const std::string> names)
{
    std::vector<std::string> out(names.begin(), names.end());
    // {"french", "polish", "english"} has ranks 4, 5 and 0 and becomes english, french, polish;
    // two unknown names tie and keep their input order.
    std::ranges::stable_sort(out, {}, [](std::string const& s) { return installer_rank(s); });
    return out;
}

std::string language_name(std::string_view language)
{
    if (auto rank = installer_rank(language); rank < kLanguages.size())
        return std::string(kLanguages[rank].display);
    // A language folder may be named by its two-letter code ("de").
    for (auto const& row : kLanguages)
        if (ascii_iequals(row.code, language))
            return std::string(row.display);
    if (language.empty())
        return {};
    auto [first, length] = decode_one(language);
    if (length == 0) {
        // Not UTF-8 at the start: only an ASCII letter could be raised.
        return std::string(language);
    }
    std::string out;
    for (char32_t c : upper_case(first))
        quelvara_base::append_utf8(out, c);
    // Skips the bytes of the decoded character, not one byte: "čeština" drops two and gains the
    // two of "Č".
    out += language.substr(length);
    return out;
}

std::optional<std::string> language_of_code(std::string_view code)
{
    // Cuts at the first separator: "en_GB" leaves "en". Without one, end is npos and the whole
    // code is taken, so "fil" fails the length test.
    auto const end = code.find_first_of("-._");
    auto const part = code.substr(0, end);
    if (part.size() != 2)
        return std::nullopt;
    for (auto const& row : kLanguages) {
        if (ascii_iequals(row.code, part))
            return std::string(row.name);
    }
    return std::nullopt;
}

std::string default_language(std::span<const std::string> languages, std::optional<std::string_view> system_code)
{
    if (languages.size() == 1)
        return languages.front();
    if (system_code) {
        if (auto wanted = language_of_code(*system_code)) {
            for (auto const& language : languages) {
                if (ascii_iequals(language, *wanted))
                    return language;
            }
        }
    }
    for (auto const& language : languages) {
        if (ascii_iequals(language, "english"))
            return language;
    }
    // An empty list gets this far because the loops above simply do nothing; front() on it would
    // be undefined.
    if (languages.empty())
        return "english";
    return languages.front();
}

// ---------------------------------------------------------------------------
// Builds

std::string message(ExeError const& error)
{
    switch (error.kind) {
    case ExeErrorKind::NotPe:
        return "the game's program is not a Windows executable";
    case ExeErrorKind::NotKnown:
        return fmt::format("the program is not a known build of Hollowmere ({} bytes, PE timestamp 0x{:08x}, MD5 {})", error.program_size,
            error.program_timestamp, error.program_md5);
    }
    return {};
}

namespace {

Build row(std::string id, std::string label, std::uint64_t size, std::uint32_t timestamp, std::string_view digest)
{
    // Braces fill Build in its field order, digest before time stamp, unlike the parameters here.
    // The digest text must parse, as the result is dereferenced without a test.
    return Build { std::move(id), std::move(label), size, *quelvara_formats::md5::from_hex(digest), timestamp };
}

BuildTable make_shipped()
{
    // Neither size nor time stamp alone tells the rows apart: two share the size 3,883,008 and
    // three the time stamp 0x453f5758.
    BuildTable t;
    // The French DVD.
    t.add(row("quelvara5-dvd-fr-3883008", "Hollowmere (2006), French DVD", 3'883'008, 0x451d292a, "e5c43eb0411d1775e6242fec6d241f6e"));
    // The international DVD, first and later builds.
    t.add(row("quelvara5-dvd-int-3883008", "Hollowmere (2006), international DVD", 3'883'008, 0x453f5758, "fcb357acdb6c16a76f3f4f6cb5a625c5"));
    t.add(row("quelvara5-dvd-int-3891200", "Hollowmere (2006), international DVD", 3'891'200, 0x453f7378, "3d0f55d33d271f6f5b12250d838a2b83"));
    // The North-American CDs.
    t.add(row("quelvara5-cd-us-7368704", "Hollowmere (2007), North-American CD", 7'368'704, 0x453f5758, "ad356540e6375bf19e31372cd56193ae"));
    // The collection's installed program.
    t.add(row(std::string(kCollectionBuild), "Hollowmere (2006), Quelvara Collection", 2'822'144, 0x453f5758, "7d3784a3e99013baed76ddb892a4701d"));
    return t;
}

} // namespace

BuildTable const& BuildTable::shipped()
{
    // Initialised once on the first call, even with several threads, and kept until exit;
    // keep_table in source.cpp relies on this one address.
    static BuildTable const table = make_shipped();
    return table;
}

std::expected<Build, ExeError> BuildTable::identify(std::span<const std::uint8_t> program) const
{
    auto found = Table::identify(program);
    if (found)
        return *found;
    auto const& error = found.error();
    // A default ExeError already means NotPe and leaves the measured fields empty; they are filled
    // only for NotKnown.
    if (error.kind == quelvara_formats::build_id::BuildError::NotPe)
        return std::unexpected(ExeError {});
    return std::unexpected(ExeError { ExeErrorKind::NotKnown, error.md5, error.size, error.timestamp });
}

std::expected<Build, ExeError> identify(std::span<const std::uint8_t> program) { return BuildTable::shipped().identify(program); }

} // namespace quelvara3_data::quelvara5
