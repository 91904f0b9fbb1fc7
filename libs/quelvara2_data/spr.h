// Game 2's sprite banks (SPR): numbered run-length coded sprites with a
// 256-colour palette, drawn straight into RGB565 buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara2_data::spr {

enum class Error {
    Truncated,      // no room for the magic, the flags, a palette or the sprite count
    NotSpriteBank,  // another magic
    SpritesCut,     // the offset table, a sprite's record, its row table or a row runs past the end
};
std::string_view message(Error error);

// A clip rectangle of a target, ends exclusive.
struct Clip {
    std::int32_t row_begin;
    std::int32_t row_end;
    std::int32_t col_begin;
    std::int32_t col_end;
};

// An RGB565 buffer with its row stride (pixels) and clip rectangle. A clip
// that reaches outside the buffer is cut to it.
struct Surface {
    std::span<std::uint16_t> pixels;
    std::size_t stride;
    Clip clip;
};

// A sprite record's header.
struct SpriteInfo {
    std::uint16_t width;
    std::uint16_t height;  // rows
    std::int16_t x_origin;
    std::int16_t y_origin;
    std::optional<std::array<std::uint16_t, 2>> hot_spot;  // x, y; only in banks with flag 0x800
};

// Bits of a bank's flags.
inline constexpr std::uint32_t kFlagPalette555 = 0x4;
inline constexpr std::uint32_t kFlagPalette888 = 0x8;
inline constexpr std::uint32_t kFlagHalfShadows = 0x200;
inline constexpr std::uint32_t kFlagHotSpots = 0x800;

// The conversion of an RGB555 word to RGB565 that games 2's files use.
constexpr std::uint16_t rgb555_to_565(std::uint16_t v)
{
    return static_cast<std::uint16_t>(((v >> 5) << 6) | (v & 0x1F));
}

class SprBank {
public:
    static std::expected<SprBank, Error> parse(std::span<const std::uint8_t> bytes);
    // `parse`, and a bank whose sprites run past the end of its bytes (the
    // file was cut short) refused with SpritesCut.
    static std::expected<SprBank, Error> parse_whole(std::span<const std::uint8_t> bytes);

    // SpritesCut when the offset table, a listed sprite's record or row
    // table, or a row's runs of a drawable bank need bytes past the end; a
    // bank whose rows share their bytes too much to be walked cheaply is
    // taken as whole, so that no good bank is ever refused.
    std::expected<void, Error> check_whole() const;

    std::uint32_t flags() const { return m_flags; }
    std::uint32_t count() const { return m_count; }
    std::array<std::uint16_t, 256> const& palette() const { return m_palette; }
    // True when the flags are a combination that can be drawn.
    bool drawable() const;

    // None when the number is at or past the count, its offset is 0 or the
    // record lies outside the data.
    std::optional<SpriteInfo> info(std::uint32_t number) const;

    // Draws a sprite; false when the bank cannot be drawn or the sprite is missing.
    bool draw_with(Surface const& target, bool use_position, std::int32_t x, std::int32_t y, std::uint32_t number,
        bool translucent, bool solid_shadows) const;
    bool draw(Surface const& target, bool use_position, std::int32_t x, std::int32_t y, std::uint32_t number) const
    {
        return draw_with(target, use_position, x, y, number, false, true);
    }

private:
    // The record's header position and its size, when it fits the data.
    std::optional<std::size_t> record_at(std::uint32_t number) const;

    std::vector<std::uint8_t> m_data;  // the file after its 8-byte magic
    std::array<std::uint16_t, 256> m_palette {};
    std::size_t m_table = 0;  // position of the offset table in m_data
    std::uint32_t m_flags = 0;
    std::uint32_t m_count = 0;
};

} // namespace quelvara2_data::spr
