// UBB2 talking-face videos of game 1: 8-bit palette pictures with an
// image-alpha run list per frame, and the helpers that draw them.
#pragma once

#include "quelvara_codecs/decode_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quelvara_codecs::ubb {

inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::uint32_t kMaxPictureBytes = 16'777'216;
inline constexpr std::size_t kRunListBytes = 65'536;

using Palette = std::array<std::uint8_t, 256 * 3>;   // 8-bit red, green, blue
using Palette565 = std::array<std::uint16_t, 256>;

// One decoded frame; the views stay valid until the next call on the video.
struct UbbFrame {
    std::span<const std::uint8_t> picture;   // width × height palette indices
    std::span<const std::uint16_t> palette;  // 256 RGB565 colours
    std::span<const std::uint8_t> run_list;  // all 65,536 bytes of the run-list buffer
    std::uint32_t index = 0;                 // the frame's index within the loop
};

// A face video. It loops: after the frame count, or at the end of the
// data, it starts again from the first frame, keeping its buffers.
class UbbVideo {
public:
    // Over owned bytes (the face player).
    static std::expected<UbbVideo, DecodeError> create(std::vector<std::uint8_t> bytes);
    // Over a byte range that the caller holds and keeps alive (the edge scan).
    static std::expected<UbbVideo, DecodeError> create_over(std::span<const std::uint8_t> bytes);

    // The video may refer to its own bytes: it moves, it does not copy.
    UbbVideo(UbbVideo&&) = default;
    UbbVideo& operator=(UbbVideo&&) = default;
    UbbVideo(UbbVideo const&) = delete;
    UbbVideo& operator=(UbbVideo const&) = delete;

    std::expected<UbbFrame, DecodeError> next_frame();

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t frame_count() const { return m_frame_count; }
    std::uint64_t frames_decoded() const { return m_decoded; }

private:
    UbbVideo() = default;
    static std::expected<UbbVideo, DecodeError> open(UbbVideo video);

    std::vector<std::uint8_t> m_owned;
    std::span<const std::uint8_t> m_bytes; // the file: m_owned's or the caller's
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_frame_count = 0; // 0 sets no limit
    std::vector<std::uint8_t> m_current;  // picture buffer of the frame being shown
    std::vector<std::uint8_t> m_previous; // picture buffer of the frame before
    Palette m_palette {};
    Palette565 m_palette565 {};
    std::vector<std::uint8_t> m_run_list; // 65,536 bytes, kept from frame to frame
    std::size_t m_position = kHeaderSize;
    std::uint32_t m_index = 0;
    std::uint64_t m_decoded = 0;
};

// Reads a "PL" chunk into the palette and rebuilds the RGB565 palette.
std::expected<void, DecodeError> decode_palette(std::span<const std::uint8_t> payload, Palette& palette, Palette565& rgb565);

// Decodes an "IV" chunk into `current`, copying from `previous` and from
// itself.
std::expected<void, DecodeError> decode_iv(std::span<const std::uint8_t> payload, std::span<std::uint8_t> current,
    std::span<const std::uint8_t> previous, std::uint32_t width);

// Draws a face over an RGB565 picture through its run list.
void compose_ubb_ia(std::span<std::uint16_t> target, std::span<const std::uint8_t> face, std::span<const std::uint16_t> palette,
    std::span<const std::uint8_t> run_list);

// One byte a pixel: 1 where a solid or varying run covers it.
std::vector<std::uint8_t> ubb_ia_coverage(std::span<const std::uint8_t> run_list, std::size_t pixel_count);

// Adds colour `c` over target `t` darkened by the level's opacity.
std::uint16_t blend_ubb_pixel565(std::uint16_t c, std::uint8_t level, std::uint16_t t);

} // namespace quelvara_codecs::ubb
