// Reading a .tef font's header, kerning pairs and glyph records.
#include "quelvara4_data/font.h"

#include "quelvara_base/byte_reader.h"

#include <cstring>

namespace quelvara4_data::font {

namespace {

// Reads a font file front to back with one running offset: fixed header, optional kerning pairs,
// glyph records, then the picture. Each block's length is checked before its records are read or
// memory is reserved for them. A parsed Font keeps only the offset of its picture, so atlas must
// be given the same bytes that parse got.
constexpr std::uint8_t kPngSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
constexpr std::uint64_t kGlyphSize = 44;
constexpr std::uint64_t kKerningSize = 16;

// Both helpers dereference the reader's result, so the caller must have checked the range first.
float f32(std::span<const std::uint8_t> b, std::uint64_t at) { return *quelvara_base::read_f32le(b, at); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::uint64_t at) { return *quelvara_base::read_u32le(b, at); }

} // namespace

std::expected<Font, FontError> Font::parse(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "TESF", 4) != 0)
        return std::unexpected(FontError::BadMagic);
    if (bytes.size() < 8)
        return std::unexpected(FontError::Truncated);
    Font f;
    f.glyph_count = u32(bytes, 4);
    // The product is taken in 64 bits, so even the largest 32-bit count cannot wrap it.
    if (bytes.size() < kGlyphSize * f.glyph_count || bytes.size() < 29)
        return std::unexpected(FontError::Truncated);
    f.header_value_1 = u32(bytes, 8);
    f.header_value_2 = u32(bytes, 12);
    f.ascent = f32(bytes, 16);
    f.descent = f32(bytes, 20);
    f.line_height = f32(bytes, 24);
    std::uint64_t pos = 29;
    // With a zero flag the glyphs start at 29; otherwise a count fills bytes 29 to 32 and the
    // pairs start at 33, so three pairs put the first glyph at 33 + 3 * 16 = 81.
    if (bytes[28] != 0) {
        if (bytes.size() <= 32)
            return std::unexpected(FontError::Truncated);
        std::uint32_t count = u32(bytes, 29);
        pos = 33;
        if (bytes.size() < kKerningSize * count || !quelvara_base::range_fits(bytes.size(), pos, kKerningSize * count))
            return std::unexpected(FontError::Truncated);
        f.kerning.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i, pos += kKerningSize)
            f.kerning.push_back({ u32(bytes, pos), u32(bytes, pos + 4), f32(bytes, pos + 8), f32(bytes, pos + 12) });
    }
    if (!quelvara_base::range_fits(bytes.size(), pos, kGlyphSize * f.glyph_count))
        return std::unexpected(FontError::Truncated);
    f.glyphs.reserve(f.glyph_count);
    for (std::uint32_t i = 0; i < f.glyph_count; ++i, pos += kGlyphSize) {
        Glyph g;
        g.width = f32(bytes, pos);
        g.height = f32(bytes, pos + 4);
        g.bearing_x = f32(bytes, pos + 8);
        g.bearing_y = f32(bytes, pos + 12);
        g.advance = f32(bytes, pos + 16);
        g.unused_5_7 = { u32(bytes, pos + 20), u32(bytes, pos + 24), u32(bytes, pos + 28) };
        g.atlas_x = f32(bytes, pos + 32);
        g.atlas_y = f32(bytes, pos + 36);
        g.unused_10 = u32(bytes, pos + 40);
        f.glyphs.push_back(g);
    }
    // The picture must begin right where the last glyph ends: two glyphs and no kerning put it at
    // 29 + 2 * 44 = 117.
    if (!quelvara_base::range_fits(bytes.size(), pos, 8) || std::memcmp(bytes.data() + pos, kPngSignature, 8) != 0)
        return std::unexpected(FontError::NoPicture);
    f.atlas_offset = pos;
    return f;
}

std::span<const std::uint8_t> Font::atlas(std::span<const std::uint8_t> bytes) const
{
    // subspan requires an offset within the span; one equal to the size gives an empty result.
    if (atlas_offset > bytes.size())
        return {};
    return bytes.subspan(atlas_offset);
}

} // namespace quelvara4_data::font
