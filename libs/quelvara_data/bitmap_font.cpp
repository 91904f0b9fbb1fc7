// Reading game 1's bitmap subtitle font.
#include "quelvara_data/bitmap_font.h"

namespace quelvara_data::bitmap_font {

// Copies the font's bytes into a Glyphs once their length is checked, and words the error for a
// refusal.
std::string_view message(Error error)
{
    switch (error) {
    case Error::WrongSize: return "FONTS.BIN: not 16,384 bytes";
    }
    return "FONTS.BIN: unknown error";
}

std::expected<Glyphs, Error> read(std::span<const std::uint8_t> bytes)
{
    // Glyphs::ink relies on this length: its highest index is 255 x 64 + 7 x 8 + 7 = 16,383.
    if (bytes.size() != kFileBytes)
        return std::unexpected(Error::WrongSize);
    Glyphs glyphs;
    glyphs.m_bytes.assign(bytes.begin(), bytes.end());
    return glyphs;
}

} // namespace quelvara_data::bitmap_font
