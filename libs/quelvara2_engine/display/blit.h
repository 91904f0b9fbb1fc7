// The 800×600 screen's scaling of a 640×480 picture: every 4×4 block of
// source pixels becomes 5×5 destination pixels, blended per RGB565 channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quelvara2_engine::display {

inline constexpr std::size_t kSmallWidth = 640;
inline constexpr std::size_t kSmallHeight = 480;
inline constexpr std::size_t kLargeWidth = 800;
inline constexpr std::size_t kLargeHeight = 600;

// Scales the 640×480 `source` into the 800×600 picture at the start of
// `target`, whose rows are `pitch` pixels apart; pixels of a row beyond
// column 799 are left as they are. Each group of four pixels p0..p3 of a row
// (and then of a column) gives p0, (p0 + 3·p1) / 4, (p1 + p2) / 2,
// (3·p2 + p3) / 4, p3, each channel truncated. A source shorter than
// 640×480 pixels, a pitch under 800 or a target shorter than
// pitch × 599 + 800 pixels is a caller's fault and stops the program.
void blit_640_to_800(std::span<const std::uint16_t> source, std::span<std::uint16_t> target, std::size_t pitch);

} // namespace quelvara2_engine::display
