// The "font.txt" of a language folder: the fonts the game's texts use, in
// game 3's one-line-per-font layout, the 2004 edition's block layout and game
// 5's block layout with quoted values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::font_txt {

// One font of the file. Texts are the file's bytes one to a character.
struct FontDef {
    std::string name;         // game 3: word 1; blocks: "NameID"
    std::string face;         // word 2; "Type"
    std::string weight_name;  // word 5; "Weight" ("FW_NORMAL" in a block by default)
    std::string charset_name; // word 7; "Charset" ("DEFAULT_CHARSET" in a block by default)
    std::int32_t height = 0;  // word 3; "Height"
    std::int32_t width = 0;   // word 4; "Width"
    bool italic = false;      // word 6; "Italic": "true" in any case
    bool antialias = false;   // game 3: never; 2004: always; game 5: "Antialias"

    // The GDI weight of `weight_name` (400 for any name not known).
    std::int32_t weight() const;
    // The Windows character set of `charset_name`, or else of the language
    // code (three bytes, any case); `central_european` is the 2004 build's flag.
    std::uint8_t charset_in(std::string_view language, bool central_european) const;
};

struct FontTxt {
    std::vector<FontDef> fonts; // in file order
    // The blocks' layouts: whether the file ended inside a "[Font]" block,
    // as a copy stopped part way leaves it (the block is kept all the same).
    bool ends_in_block = false;

    // Game 3's layout: every line that holds a word defines one font; its
    // words are name, face, height, width, weight, italic, character set.
    // Never fails.
    static FontTxt parse(std::span<const std::uint8_t> bytes);
    // The 2004 edition's "[Font]" ... "[EndFont]" blocks of "Key value"
    // lines; lines beginning with an apostrophe are comments.
    static FontTxt parse_2004(std::span<const std::uint8_t> bytes);
    // Game 5's blocks: as the 2004 edition's, with quoted words, the key
    // "Antialias", and the first definition of a name kept.
    static FontTxt parse_quelvara5(std::span<const std::uint8_t> bytes);

    // The last definition of the name, byte for byte; null when none.
    FontDef const* font(std::string_view name) const;
};

} // namespace quelvara3_data::font_txt
