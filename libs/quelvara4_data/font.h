// The interface fonts (.tef) of game 4's 3D edition: vertical metrics,
// kerning pairs, one glyph record per windows-1252 code and a PNG atlas.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quelvara4_data::font {

struct Kerning {
    std::uint32_t first = 0;  // character code
    std::uint32_t second = 0; // character code that follows
    float x = 0;              // added to the pen
    float y = 0;              // added to the baseline
    friend bool operator==(Kerning const&, Kerning const&) = default;
};

struct Glyph {
    float width = 0, height = 0; // image size, pixels
    float bearing_x = 0;         // pen to the image's left edge
    float bearing_y = 0;         // baseline up to the image's top edge
    float advance = 0;           // pen advance
    std::array<std::uint32_t, 3> unused_5_7 {};
    float atlas_x = 0;           // image's left edge in the atlas
    float atlas_y = 0;           // image's bottom edge, from the atlas's bottom row
    std::uint32_t unused_10 = 0;
    friend bool operator==(Glyph const&, Glyph const&) = default;
};

enum class FontError : std::uint8_t { BadMagic, Truncated, NoPicture };

class Font {
public:
    static std::expected<Font, FontError> parse(std::span<const std::uint8_t> bytes);
    // The PNG atlas: the file's bytes from the atlas offset on.
    std::span<const std::uint8_t> atlas(std::span<const std::uint8_t> bytes) const;

    std::uint32_t glyph_count = 0;
    std::uint32_t header_value_1 = 0; // not used
    std::uint32_t header_value_2 = 0; // not used
    float ascent = 0;
    float descent = 0;
    float line_height = 0;
    std::vector<Kerning> kerning;
    std::vector<Glyph> glyphs;
    std::uint64_t atlas_offset = 0;
};

} // namespace quelvara4_data::font
