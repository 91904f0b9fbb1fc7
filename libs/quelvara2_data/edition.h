// Game 2's editions: the installed language, told by the game's "Menu.txt",
// and the edition's label in the game library.
#pragma once

#include "quelvara2_data/exe.h"

#include "quelvara_data/text.h"

#include <cstdint>
#include <expected>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_data {

// A language index of game 2 (0 to 8), or this when not recognised.
inline constexpr std::uint8_t kNoLanguage = 255;

struct LanguageInfo {
    std::uint8_t index;                // the language index
    std::string_view name;             // the name used in labels
    std::uint16_t installer;           // the "Default" number of a disc's "setup.lid"
    quelvara_data::TextCodePage page;  // the code page of the game's texts
};

// The row of a language index; none for 255 and unknown indices.
std::optional<LanguageInfo> language_info(std::uint8_t index);

// The code page of the game's texts: Windows-1252 when the language is not known.
quelvara_data::TextCodePage text_code_page(std::uint8_t language);

// One known "Menu.txt": its size, digest and language.
struct MenuRow {
    std::uint64_t size;
    Md5 md5;
    std::uint8_t language;
};

// The known "Menu.txt" files. The shipped rows come first; tests add rows
// for the files they generate.
class MenuTable {
public:
    static MenuTable const& shipped();

    void add(MenuRow row) { m_rows.push_back(row); }
    std::span<const MenuRow> rows() const { return m_rows; }

    // The language of a "Menu.txt", 255 when the file is not known. Only a
    // file of a known size is hashed.
    std::uint8_t language_of(Bytes menu_txt) const;

private:
    std::vector<MenuRow> m_rows;
};

std::uint8_t language_of_menu_txt(Bytes menu_txt);

// The tables game 2 is identified with.
struct Editions {
    BuildTable builds = BuildTable::shipped();
    MenuTable menus = MenuTable::shipped();
};

// Adds the rows of kinds "quelvara2-build" and "quelvara2-menu" to the
// tables (other kinds are left to other games); the number of rows added,
// or the first row that does not read (nothing is added then).
std::expected<std::size_t, quelvara_formats::build_id::ExtraRowsFailure> add_rows(Editions& editions,
    std::span<const quelvara_formats::build_id::ExtraRow> rows);

// The label of a build in a language.
std::string edition_label(Build const& build, std::uint8_t language);

} // namespace quelvara2_data
