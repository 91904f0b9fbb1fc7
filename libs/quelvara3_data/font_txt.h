// Game 3's "font.txt": the fonts the game's texts use, one line per font.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quelvara3_data::font_txt {

// One font of the file.
struct FontDef {
    std::string name;         // word 1: the font's identifier
    std::string face;         // word 2: the face name
    std::string weight_name;  // word 5: "FW_NORMAL" and the like
    std::string charset_name; // word 7: "CHINESEBIG5_CHARSET" and the like
    std::int32_t height = 0;  // word 3
    std::int32_t width = 0;   // word 4
    bool italic = false;      // word 6: "true" in any case
    bool antialias = false;   // never set in game 3's layout
};

struct FontTxt {
    std::vector<FontDef> fonts; // in file order

    // Game 3's layout: every line that holds a word defines one font; its
    // words are name, face, height, width, weight, italic, character set.
    // Never fails.
    static FontTxt parse(std::span<const std::uint8_t> bytes);
};

} // namespace quelvara3_data::font_txt
