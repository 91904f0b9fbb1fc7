// Game 2's "Font.txt": the fonts its texts use, by identifier, with the
// edition's character set and code-page partition codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_data::dialog {

// One "[Font]" ... "[EndFont]" block. Texts are UTF-8 (the file is Latin-1).
struct FontEntry {
    std::string name_id;    // "NameID": the identifier the game looks fonts up by
    std::string name;       // "Name": the face name
    std::string type_name;  // "Type"
    std::int32_t height = 0; // "Height", pixels
    std::int32_t width = 0;  // "Width", pixels
};

inline constexpr std::uint8_t kCharsetSingleByte = 0; // "SBCS"
inline constexpr std::uint8_t kCharsetMultiByte = 1;  // "MBCS"
inline constexpr std::uint8_t kCharsetNotGiven = 2;

struct FontTxt {
    std::vector<FontEntry> fonts;              // in file order
    std::vector<std::uint16_t> partition_codes; // "[PartitionCode]" values in file order
    std::uint8_t charset = kCharsetNotGiven;

    // Never fails: lines that do not read are skipped.
    static FontTxt parse(std::span<const std::uint8_t> bytes);

    // The entry whose identifier is exactly `id`, else "QvlFT_Default", else none.
    static FontEntry const* font(FontTxt const& fonts, std::string_view id);
    FontEntry const* font(std::string_view id) const { return font(*this, id); }
};

} // namespace quelvara2_data::dialog
