// Game 1's executable: the build table that identifies it by size, PE time
// stamp and marker, and the tables read out of it at fixed virtual addresses.
#pragma once

#include "quelvara_base/byte_reader.h"
#include "quelvara_formats/build_id.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_data {

// Where a build's tables lie: every address is a virtual address of the
// 32-bit executable (image base 0x400000), all within one section.
struct ExeLayout {
    std::uint32_t section_rva = 0; // relative virtual address of that section
    std::uint32_t section_offset = 0; // its file offset
    std::uint32_t music_names = 0; // 31 records of 13 bytes
    std::uint32_t name_list = 0; // pointer slots from +68
    std::uint32_t menu_words = 0; // two NUL-terminated words
    std::uint32_t numbers1 = 0; // 32-bit list ended by -1
    std::uint32_t numbers2 = 0;
    std::uint32_t block = 0; // 256 bytes
    std::uint32_t pointers_from = 0; // name-list pointers lie in [from, to]
    std::uint32_t pointers_to = 0;

    static constexpr std::uint32_t kImageBase = 0x400000;

    // The file offset of a virtual address; none below the section.
    std::optional<std::uint64_t> offset_of(std::uint32_t address) const;

    friend bool operator==(ExeLayout const&, ExeLayout const&) = default;
};

// One row of the game-1 build table.
struct Build {
    std::uint8_t number = 0; // 1..25 in search order; 0 for rows outside it
    std::string id; // "quelvara-cd-en-687104"
    std::uint64_t exe_size = 0; // bytes of quelvara.exe
    std::uint32_t timestamp = 0; // PE TimeDateStamp
    std::uint16_t year = 0;
    std::string month; // empty when the build names none
    std::uint8_t language_code = 0; // 2 Czech, 3 Traditional Chinese, 4 Simplified Chinese, 5 Japanese; else from the menu word
    std::string marker; // path text at marker_address, empty for none
    std::uint32_t marker_address = 0;
    ExeLayout layout;

    std::uint16_t number_a = 0;
    std::uint16_t number_b = 0;
    bool copy_word = false; // the second menu word is a copy of the first
    std::array<std::uint8_t, 32> settings {}; // settings 1..32
    char players_letter = 'U'; // setting 33: 'U' or 'f'

    // Extra blocks: two byte arrays of `extra_length` bytes at two addresses.
    bool extra_blocks = false;
    std::uint32_t extra_length = 0;
    std::uint32_t extra_a = 0;
    std::uint32_t extra_b = 0;
    std::array<std::string, 2> sprite_names; // empty for none
    std::array<std::string, 3> more_sprite_names; // empty for none
    std::vector<std::string> logo_films;
    std::vector<std::uint16_t> intro_times;
    std::array<std::uint16_t, 4> intro_numbers {};
    std::uint32_t intro_number32 = 0;
    // Font advances of the builds with their own menu font: the known
    // leading values of tables of kFontAdvancesALength and kFontAdvancesBLength.
    std::vector<std::uint8_t> font_advances_a;
    std::vector<std::uint8_t> font_advances_b;
    static constexpr std::size_t kFontAdvancesALength = 224;
    static constexpr std::size_t kFontAdvancesBLength = 191;

    // Setting n (1..33) as stored; setting 33 is the players letter's code.
    std::uint8_t setting(unsigned n) const;
    bool has_font_advances() const { return !font_advances_a.empty() || !font_advances_b.empty(); }
};

// The builds searched in order, plus rows reached otherwise (Czech). Tests
// add rows for their generated programs with `add`: rows with a number are
// searched by `build_of` after the existing ones, rows numbered 0 only by id
// (`find`). Game 1 tells its builds apart by a marker text rather than a
// digest, so its table has no `identify`.
class BuildTable : public quelvara_formats::build_id::Table<Build> {
public:
    using Table::Table;

    // Rows 1 to 25 and the Czech row.
    static BuildTable const& shipped();
};

inline constexpr std::string_view kCzechBuildId = "quelvara-cd-cs-714240";
inline constexpr std::string_view kCzechCheckBuildId = "quelvara-patch-fr-714240";

// The first row (in search order) that the image matches.
Build const* build_of(quelvara_base::Bytes image, BuildTable const& table = BuildTable::shipped());

// Readers of the executable's tables; all stay inside the image.
// Bytes up to the first NUL, at most `max` and never past the image.
std::string cstr(quelvara_base::Bytes image, std::uint64_t offset, std::size_t max);
// Little-endian 32-bit values up to the first -1, at most 64.
std::vector<std::int32_t> i32_list(quelvara_base::Bytes image, std::uint64_t offset);
// 31 names of 13-byte records, Latin-1 bytes as UTF-8 text.
std::vector<std::string> music_names(quelvara_base::Bytes image, std::uint64_t offset);

// The tables of an identified executable.
struct ExeTables {
    Build build;
    std::string first_menu_word; // raw bytes
    std::string second_menu_word; // raw bytes
    std::vector<std::int32_t> numbers1;
    std::vector<std::int32_t> numbers2;
    std::vector<std::string> music_names; // 31, UTF-8
    std::vector<std::string> name_list; // up to 200, UTF-8
    std::vector<std::uint8_t> extra_a;
    std::vector<std::uint8_t> extra_b;
    std::array<std::uint8_t, 256> block {};

    static constexpr std::size_t kMusicNames = 31;
    static constexpr std::size_t kMaxNames = 200;

    // None when the image is none of the table's builds.
    static std::optional<ExeTables> read(quelvara_base::Bytes image, BuildTable const& table = BuildTable::shipped());
};

} // namespace quelvara_data
