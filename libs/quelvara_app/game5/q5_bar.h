// The progress bar game 5's window shows while the logo films are read
// ahead, before the game itself starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quelvara_app::q5_bar {

inline constexpr std::uint32_t kDone = 0xC8A050;
inline constexpr std::uint32_t kLeft = 0x302818;

// Clears the w x h picture to black and draws a bar a third of its width
// and 6 rows high in its middle, the part done / total of it (done capped
// at total) in kDone and the rest in kLeft. A picture smaller than w x h,
// or a total of 0, leaves only the black.
void draw(std::span<std::uint32_t> picture, std::size_t w, std::size_t h, std::uint64_t done, std::uint64_t total);

} // namespace quelvara_app::q5_bar
