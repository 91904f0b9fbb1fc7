// The running game's own icon as the application's icon: written as an ICO
// file in memory, enlarged, and handed to the system where it shows one.
#pragma once

#include <cstdint>
#include <vector>

namespace quelvara_app::dock_icon {

// 32-bit RGBA pixels, rows top to bottom.
struct Icon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One 32-bit image in an ICO file, enlarged `scale` times by repeating
// pixels, with an all-zero mask. An icon whose pixels do not fill its size
// reads the missing ones as transparent black.
std::vector<std::uint8_t> to_ico(Icon const& icon, std::uint32_t scale);

// Shows the icon in the macOS dock (from the main thread only); elsewhere
// the window shows the game's icon and this does nothing.
void set(Icon const& icon);

} // namespace quelvara_app::dock_icon
