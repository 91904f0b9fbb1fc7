// Game 1's two-sided DVD: the eight languages, their sides, and a file source
// that presents one language as if it were an installation folder.
#pragma once

#include "quelvara_data/files.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_data {

enum class DvdSide : std::uint8_t { A, B };

// "FACE_A" or "FACE_B".
std::string_view side_folder(DvdSide side);
char side_letter(DvdSide side);

// The folders that every language of a side shares, in the order checked.
inline constexpr std::array<std::string_view, 5> kSharedSideFolders { "CYCLO", "DIALOG", "PUZZLES", "UBB_VUE", "WAM" };

struct DvdLanguage {
    std::string_view folder; // "ENG"
    std::string_view language; // "English"
    DvdSide side;

    // The row whose side folder ("face_a", any case) and language folder
    // match; none for a language of the other side or any other name.
    static std::optional<DvdLanguage> of(std::string_view side_folder_name, std::string_view language_folder);

    // "FACE_A/ENG/QUELVARA.EXE".
    std::string exe_path() const;

    friend bool operator==(DvdLanguage const& a, DvdLanguage const& b) { return a.folder == b.folder && a.side == b.side; }
};

// The eight languages in table order.
std::span<const DvdLanguage> dvd_languages();

// True when the side folder holds every shared side folder.
bool has_side(FileSource const& root, DvdSide side);

// The languages of the complete sides whose executable is present.
std::vector<DvdLanguage> languages_in(FileSource const& root);

// One language of the DVD as a game folder: shared side folders come from
// the side, everything else from the language's folder.
class DvdFiles final : public FileSource {
public:
    // None unless the language's side is complete and its executable present.
    static std::optional<DvdFiles> open(SharedSource root, DvdLanguage language);

    DvdLanguage const& language() const { return m_language; }
    SharedSource const& root() const { return m_root; }

    // The root's path for a game path; none for a path with "." or ".."
    // pieces, which could leave the language's folder.
    std::optional<std::string> map(std::string_view path) const;

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    void read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    std::optional<ByteVec> read_beside(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    DvdFiles(SharedSource root, DvdLanguage language)
        : m_root(std::move(root))
        , m_language(language)
    {
    }

    SharedSource m_root;
    DvdLanguage m_language;
};

} // namespace quelvara_data
