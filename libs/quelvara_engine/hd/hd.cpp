// The frame maps, the layer and the panorama side strips.
#include "quelvara_engine/hd/hd.h"

namespace quelvara_engine::hd {

std::vector<std::size_t> low_res_map(std::size_t n, std::size_t t)
{
    // With `t` zero there is nothing to divide by, so the map comes back as `n` zeros and keeps
    // its length.
    std::vector<std::size_t> map(n, 0);
    if (t == 0)
        return map;
    // Truncation repeats or skips frame columns as needed: for t = 24, k = 0, 1, 2, 3 gives 0, 0,
    // 1, 2.
    for (std::size_t k = 0; k < n; ++k)
        map[k] = 16 * k / t;
    return map;
}

void HdLayer::resize(std::size_t t, std::size_t e)
{
    tile = t;
    width = t * 40 + 2 * e * t;
    height = 30 * t;
    side = e * t;
    pixels.resize(pixels_of(t, e), 0);
    base.resize(kFramePixels, 0);
}

std::vector<std::uint32_t> VideoPanorama::sides_of(
    std::span<const std::uint32_t> pixels, std::size_t stride, std::size_t rows, std::size_t width)
{
    std::vector<std::uint32_t> out;
    if (rows == 0 || width > stride || stride == 0 || rows > pixels.size() / stride)
        return out;
    out.reserve(2 * rows * width);
    for (std::size_t r = 0; r < rows; ++r) {
        auto row = pixels.subspan(r * stride, stride);
        out.insert(out.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width));
    }
    // A second pass keeps the right strips behind all the left ones, so the right half starts at
    // offset rows * width.
    for (std::size_t r = 0; r < rows; ++r) {
        auto row = pixels.subspan(r * stride, stride);
        out.insert(out.end(), row.end() - static_cast<std::ptrdiff_t>(width), row.end());
    }
    return out;
}

} // namespace quelvara_engine::hd
