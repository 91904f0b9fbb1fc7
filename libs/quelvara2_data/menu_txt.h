// Game 2's "Menu.txt": the texts of the menu pages, seven sections of lines
// kept as bytes in the edition's code page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara2_data::menu_txt {

using Line = std::vector<std::uint8_t>;

inline constexpr std::size_t kSectionCount = 7;

// Section numbers as the menus use them.
enum Section : std::size_t {
    kMainMenu = 0,
    kPlayerMenu = 1,
    kOptionsMenu = 2,
    kSoundMenu = 3,
    kLoadMenu = 4,
    kCdMenu = 5,
    kMessages = 6,
};

// A section's name (without brackets) and the number of lines it must have.
struct SectionInfo {
    std::string_view name;
    std::size_t wanted;
};

inline constexpr std::array<SectionInfo, kSectionCount> kSections = { {
    { "MainMenu", 11 },
    { "PlayerMenu", 7 },
    { "OptionsMenu", 8 },
    { "SoundMenu", 6 },
    { "LoadMenu", 3 },
    { "CDMenu", 4 },
    { "Messages", 4 },
} };

struct MenuTxt {
    std::array<std::vector<Line>, kSectionCount> sections; // each filled up to its wanted count
    std::vector<std::string_view> missing;                  // names of the sections that were short

    // Never fails: short sections are filled up and reported in `missing`
    // and by a warning.
    static MenuTxt parse(std::span<const std::uint8_t> bytes);

    // The line's bytes, empty when the section has no such line. `section`
    // must be below kSectionCount.
    static std::span<const std::uint8_t> line(MenuTxt const& menu, std::size_t section, std::size_t index);
    std::span<const std::uint8_t> line(std::size_t section, std::size_t index) const
    {
        return line(*this, section, index);
    }
};

} // namespace quelvara2_data::menu_txt
