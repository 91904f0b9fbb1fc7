// Alpha masks: blends a film frame over the screen through the run-length
// mask of its "AL" chunk. Used by game 2's stream videos and game 3's body
// videos.
#pragma once

#include "quelvara_codecs/decode_error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quelvara_codecs::alpha {

// Lookup tables of the RGB565 (or RGB555) blend: for each of the 32 levels
// and each byte value, the darkened contribution of a target pixel's high
// and low byte. Index = level × 256 + byte.
class AlphaTables {
public:
    static AlphaTables create(bool rgb555);

    // Blends `frame` (width × height, rows without gaps) into `target`
    // (rows `stride` pixels apart) through `mask`.
    std::expected<void, DecodeError> blend(std::span<const std::uint16_t> frame, std::span<std::uint16_t> target,
        std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height, std::size_t stride) const;

    std::uint16_t high(unsigned level, unsigned byte) const { return m_high[level * 256 + byte]; }
    std::uint16_t low(unsigned level, unsigned byte) const { return m_low[level * 256 + byte]; }

private:
    std::vector<std::uint16_t> m_high; // 8,192 entries
    std::vector<std::uint16_t> m_low;  // 8,192 entries
};

// The same blend for 32-bit XRGB pixels, mixing frame and target by weight.
std::expected<void, DecodeError> blend_x888(std::span<const std::uint32_t> frame, std::span<std::uint32_t> target,
    std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height, std::size_t stride);

} // namespace quelvara_codecs::alpha
