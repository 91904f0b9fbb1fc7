// The ICO writer behind the dock icon.
#include "quelvara_app/dock_icon.h"

#include <algorithm>

namespace quelvara_app::dock_icon {

namespace {

// Builds a one-image ICO file in a byte vector: file header, directory entry, bitmap header,
// colour rows and mask, in that order. The two put helpers append numbers low byte first, as the
// format requires. Sizes are worked out before anything is written, because the directory entry
// states the image's length ahead of its data.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> to_ico(Icon const& icon, std::uint32_t scale)
{
    std::uint64_t const w = std::uint64_t(icon.width) * scale;
    std::uint64_t const h = std::uint64_t(icon.height) * scale;
    // The mask has one bit per pixel, each row padded to four bytes: 48 pixels give 79 / 32 * 4 =
    // 8 bytes.
    std::uint64_t const mask_row = (w + 31) / 32 * 4;
    std::uint64_t const image_size = 40 + w * h * 4 + mask_row * h;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(22 + image_size));
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // The size field is one byte, in which 0 stands for 256.
    out.push_back(w > 255 ? 0 : static_cast<std::uint8_t>(w));
    out.push_back(h > 255 ? 0 : static_cast<std::uint8_t>(h));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(image_size));
    put32(out, 22);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    // The bitmap header's height counts the colour rows and the mask rows together.
    put32(out, static_cast<std::uint32_t>(2 * h));
    put16(out, 1);
    put16(out, 32);
    out.resize(out.size() + 24, 0);
    // Bitmap rows are stored bottom to top, so the last row goes out first.
    for (std::uint64_t row = h; row-- > 0;) {
        for (std::uint64_t x = 0; x < w; ++x) {
            std::uint64_t at = ((row / scale) * icon.width + x / scale) * 4;
            std::uint8_t p[4] = { 0, 0, 0, 0 };
            if (at + 4 <= icon.rgba.size())
                std::copy_n(icon.rgba.data() + at, 4, p);
            out.insert(out.end(), { p[2], p[1], p[0], p[3] });
        }
    }
    out.resize(out.size() + static_cast<std::size_t>(mask_row * h), 0);
    return out;
}

void set(Icon const&)
{
    // Only macOS has a dock; this build shows the icon on the game's window.
}

} // namespace quelvara_app::dock_icon
