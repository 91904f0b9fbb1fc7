// RGB565 pixels widened to 32-bit 0x00RRGGBB: the process-wide tables that
// the HD presentation of game 1, the later games' hosts and the PNG writer
// share, built once on first use and safe to read from any thread.
#pragma once

#include <array>
#include <cstdint>

namespace quelvara_formats::rgb565 {

// Red in bits 15-11, green in 10-5, blue in 4-0.
constexpr std::uint32_t red5(std::uint16_t v) { return v >> 11; }
constexpr std::uint32_t green6(std::uint16_t v) { return (v >> 5) & 63; }
constexpr std::uint32_t blue5(std::uint16_t v) { return v & 31; }

using Table = std::array<std::uint32_t, 65536>;

// Each channel's top bits repeated into its low bits (r << 3 | r >> 2):
// the widening of game 1's HD presentation and window.
Table const& replicated();

// Each channel scaled down to the whole byte, floor(r x 255 / 31) and
// floor(g x 255 / 63): the widening of the PNG writer and of the game-2
// host's window. The two agree on 0 and full scale but not between.
Table const& scaled();

} // namespace quelvara_formats::rgb565
