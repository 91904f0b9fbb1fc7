// The DVD's language table, side checks and the path mapping of DvdFiles.
#include "quelvara_data/dvd.h"

#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara_data {

namespace {

// Presents one language of a two-sided disc tree as a root of its own, by rewriting each requested
// path to one under FACE_A or FACE_B and passing it to the underlying source. The table rows tie a
// language folder to its side; both the lookup by folder name and the scan for languages present
// go through them. A DvdFiles is opened only after its side and program file are found, and from
// then on its reads and queries go through map, where a refused path gives an empty result.
constexpr std::array<DvdLanguage, 8> kLanguages { {
    { "ALL", "German", DvdSide::A },
    { "ENG", "English", DvdSide::A },
    { "FRA", "French", DvdSide::A },
    { "HOL", "Dutch", DvdSide::A },
    { "ESP", "Spanish", DvdSide::B },
    { "ITA", "Italian", DvdSide::B },
    { "SUE", "Swedish", DvdSide::B },
    { "JAP", "Japanese", DvdSide::B },
} };

// Compares whole pieces between slashes of either kind, so "a/..\b" is caught while "a..b" passes.
bool has_dot_piece(std::string_view path)
{
    std::size_t start = 0;
    // With a trailing slash, start equals the size and yields one last empty piece; after the
    // final piece start is size + 1, which ends the loop.
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        auto piece = path.substr(start, end - start);
        if (piece == "." || piece == "..")
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string_view side_folder(DvdSide side) { return side == DvdSide::A ? "FACE_A" : "FACE_B"; }
char side_letter(DvdSide side) { return side == DvdSide::A ? 'A' : 'B'; }

std::span<const DvdLanguage> dvd_languages() { return kLanguages; }

std::optional<DvdLanguage> DvdLanguage::of(std::string_view side_folder_name, std::string_view language_folder)
{
    // The length test also guards the index 5 read below.
    if (side_folder_name.size() != 6 || !quelvara_base::ascii_iequals(side_folder_name.substr(0, 5), "face_"))
        return std::nullopt;
    char letter = quelvara_base::ascii_lower(side_folder_name[5]);
    if (letter != 'a' && letter != 'b')
        return std::nullopt;
    DvdSide side = letter == 'a' ? DvdSide::A : DvdSide::B;
    if (language_folder.size() != 3)
        return std::nullopt;
    for (auto const& row : kLanguages) {
        // Both parts must match: "face_b" with "eng" finds nothing, because ENG lies on side A.
        if (row.side == side && quelvara_base::ascii_iequals(row.folder, language_folder))
            return row;
    }
    return std::nullopt;
}

std::string DvdLanguage::exe_path() const
{
    return fmt::format("{}/QUELVARA.EXE", fmt::format("{}/{}", side_folder(side), folder));
}

bool has_side(FileSource const& root, DvdSide side)
{
    // One absent shared folder is enough for the side to count as missing.
    for (auto shared : kSharedSideFolders) {
        if (!root.has_dir(fmt::format("{}/{}", side_folder(side), shared)))
            return false;
    }
    return true;
}

std::vector<DvdLanguage> languages_in(FileSource const& root)
{
    bool const a = has_side(root, DvdSide::A);
    bool const b = has_side(root, DvdSide::B);
    std::vector<DvdLanguage> out;
    for (auto const& row : kLanguages) {
        if ((row.side == DvdSide::A ? a : b) && root.size(row.exe_path()))
            out.push_back(row);
    }
    return out;
}

std::optional<DvdFiles> DvdFiles::open(SharedSource root, DvdLanguage language)
{
    // The null test must stay first, since the later tests dereference root.
    if (!root || !has_side(*root, language.side) || !root->size(language.exe_path()))
        return std::nullopt;
    return DvdFiles(std::move(root), language);
}

std::optional<std::string> DvdFiles::map(std::string_view path) const
{
    // A ".." piece could step out of the prefix added below, as "../FRA/x" would from ENG.
    if (has_dot_piece(path))
        return std::nullopt;
    std::string p(path);
    for (auto& c : p) {
        if (c == '\\')
            c = '/';
    }
    // Slashes are trimmed at both ends only: "\wam\x\" becomes "wam/x".
    auto first = p.find_first_not_of('/');
    if (first == std::string::npos)
        p.clear();
    else
        p = p.substr(first, p.find_last_not_of('/') - first + 1);
    auto side = side_folder(m_language.side);
    std::string_view component = std::string_view(p).substr(0, p.find('/'));
    // The whole first piece decides: on side A with ENG, "wam/x" maps to "FACE_A/wam/x", but
    // "wam2/x" to "FACE_A/ENG/wam2/x".
    for (auto shared : { "wam", "cyclo", "dialog", "ubb_vue", "puzzles" }) {
        if (quelvara_base::ascii_iequals(component, shared))
            return fmt::format("{}/{}", side, p);
    }
    // The empty path names the language folder itself, without a trailing slash.
    if (p.empty())
        return fmt::format("{}/{}", side, m_language.folder);
    return fmt::format("{}/{}/{}", side, m_language.folder, p);
}

std::optional<std::uint64_t> DvdFiles::size(std::string_view path) const
{
    auto mapped = map(path);
    return mapped ? m_root->size(*mapped) : std::nullopt;
}

std::optional<ByteVec> DvdFiles::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto mapped = map(path);
    return mapped ? m_root->read_at(*mapped, offset, length) : std::nullopt;
}

bool DvdFiles::has_dir(std::string_view path) const
{
    auto mapped = map(path);
    return mapped && m_root->has_dir(*mapped);
}

void DvdFiles::read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    if (auto mapped = map(path))
        m_root->read_ahead(*mapped, offset, length);
}

std::optional<ByteVec> DvdFiles::read_beside(std::string_view path) const
{
    auto mapped = map(path);
    if (!mapped)
        return std::nullopt;
    if (auto bytes = m_root->read_beside(*mapped))
        return bytes;
    // The fallback uses the caller's path unmapped, but only once map has accepted it.
    return m_root->read_beside(path);
}

std::vector<std::string> DvdFiles::list(std::string_view dir) const
{
    auto mapped = map(dir);
    return mapped ? m_root->list(*mapped) : std::vector<std::string> {};
}

} // namespace quelvara_data
