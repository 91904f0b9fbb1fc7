// Game 1's bitmap subtitle font "DIALOG\FONTS.BIN": 256 characters of 8 rows
// of 8 pixels, one byte a pixel, non-zero for ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara_data::bitmap_font {

inline constexpr std::size_t kGlyphs = 256;
inline constexpr std::size_t kGlyphSide = 8;
inline constexpr std::size_t kFileBytes = kGlyphs * kGlyphSide * kGlyphSide; // 16,384

enum class Error {
    WrongSize, // the file is not exactly 16,384 bytes
};

// The message of an error, beginning "FONTS.BIN: ".
std::string_view message(Error error);

// The glyphs of the font: character c's pixel at row r and column j is byte
// c x 64 + r x 8 + j.
class Glyphs {
public:
    bool ink(std::uint8_t c, std::size_t row, std::size_t column) const
    {
        return row < kGlyphSide && column < kGlyphSide && m_bytes[c * 64u + row * kGlyphSide + column] != 0;
    }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

private:
    friend std::expected<Glyphs, Error> read(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> m_bytes;
};

// Reads the font; only a file of exactly 16,384 bytes is one.
std::expected<Glyphs, Error> read(std::span<const std::uint8_t> bytes);

} // namespace quelvara_data::bitmap_font
