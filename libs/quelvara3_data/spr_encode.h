// The save thumbnails of game 3 and the 2004 edition: XRGB pictures turned
// into one-sprite banks of kind 104 (a median-cut palette of at most 256
// colours and control-byte runs with transparent runs), which the sprite
// bank reader draws back.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara3_data::spr_encode {

// One colour cluster of the median cut: an inclusive range of the sorted
// colour list, its pixel count, the splits that led to it and its channel
// bounds (5-bit values × 8).
struct Box {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t count = 0;
    std::uint32_t level = 0;
    std::array<std::uint8_t, 3> min {}; // blue, green, red
    std::array<std::uint8_t, 3> max {};
};

// The thumbnails' size and the bank's magic, which the callers write
// before the encoded bytes.
inline constexpr std::uint32_t kThumbWidth = 85;
inline constexpr std::uint32_t kThumbHeight = 65;
inline constexpr std::array<std::uint8_t, 8> kMagic { 'S', 'P', 'R', 'Z', 'E', 'L', 'K', '1' };

// One per game, reused for every thumbnail: the palette of a call stays in
// the entries that a later call with fewer colours does not overwrite.
class ThumbEncoder {
public:
    // The menu pages' encoder reads its transparency bits with red_shift 11
    // and red_green_gap 5: bits 14-18, 9-13 and 3-7 of a pixel.
    explicit ThumbEncoder(std::uint32_t red_shift = 11, std::uint32_t red_green_gap = 5)
        : m_red_shift(red_shift), m_red_green_gap(red_green_gap) { }

    // Rows tested for transparency as they are stored; clear, as the game
    // sold does, each row's test is shifted one pixel further along.
    void set_straight(bool on) { m_straight = on; }
    // The mended transparency test (on unless switched off): the
    // histogram's bits (19-23, 11-15 and 3-7) on the row as stored,
    // whatever `straight` says. Off, dark reds and greens whose tested bits
    // are zero become holes, as in the game sold.
    void set_fix_thumbnail_mask(bool on) { m_fix_mask = on; }
    bool straight() const { return m_straight; }
    bool fix_thumbnail_mask() const { return m_fix_mask; }

    // The bank's bytes after its magic; empty when the width or the height
    // is below 2 (the palette is still made), above 65535, or when `pixels`
    // does not hold every pixel of the picture. `tail` is read as further
    // little-endian pixels past stride × height, missing bytes 0.
    std::vector<std::uint8_t> encode(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint32_t stride, std::span<const std::uint8_t> tail = {});

    // What the save page and the menus store for an 85 × 65 picture: the
    // magic and the encoded bank, with black pixels made 0xFF080808 first
    // so that none is transparent.
    std::vector<std::uint8_t> thumbnail(std::span<const std::uint32_t, kThumbWidth * kThumbHeight> picture);

    // 256 entries of blue, green, red.
    std::array<std::array<std::uint8_t, 3>, 256> const& palette() const { return m_palette; }
    // The boxes of the last call, in palette order.
    std::vector<Box> const& boxes() const { return m_boxes; }

private:
    void reduce(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride);
    bool transparent(std::uint32_t pixel) const;

    std::array<std::array<std::uint8_t, 3>, 256> m_palette {};
    std::uint32_t m_red_shift;
    std::uint32_t m_red_green_gap;
    bool m_straight = false;
    bool m_fix_mask = true;

    // Working data of one call.
    std::vector<std::uint32_t> m_histogram; // pixel counts, then palette entries, by 15-bit colour
    std::vector<std::uint16_t> m_colours;   // the colours present
    std::vector<Box> m_boxes;
    std::vector<std::uint8_t> m_indices;    // stride × height palette indices
};

} // namespace quelvara3_data::spr_encode
