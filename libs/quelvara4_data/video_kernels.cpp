// The plain forms of the film colour conversion's rows.
#include "quelvara4_data/video_kernels.h"

#include <algorithm>

namespace quelvara4_data::video::kernels {

namespace {

// Adds the three contributions and saturates each channel field.
inline std::uint32_t pixel(std::uint32_t const* t, std::uint8_t y, std::uint8_t cb, std::uint8_t cr)
{
    std::uint32_t s = t[y] + t[256 + cb] + t[512 + cr];
    std::uint32_t g = s & 0x40080100u;
    if (g) {
        std::uint32_t g2 = g - (g >> 8);
        std::uint32_t m = g2 | s;
        s = (0x00400801u & ~(m >> 9)) + m;
    }
    return s;
}

inline void store(std::uint8_t* out, std::uint32_t s)
{
    out[0] = static_cast<std::uint8_t>(s);
    out[1] = static_cast<std::uint8_t>(s >> 22);
    out[2] = static_cast<std::uint8_t>(s >> 11);
    out[3] = 0;
}

} // namespace

void rgba_row_plain(std::uint32_t const* table, std::uint8_t const* luma, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst,
    std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x)
        store(dst + 4 * x, pixel(table, luma[x], cb[x / 2], cr[x / 2]));
}

void rgba_row_pair_plain(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1, std::uint8_t const* cb,
    std::uint8_t const* cr, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    rgba_row_plain(table, luma0, cb, cr, dst0, width);
    rgba_row_plain(table, luma1, cb, cr, dst1, width);
}

void rgba_alpha_row_pair_plain(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1, std::uint8_t const* cb,
    std::uint8_t const* cr, std::uint8_t const* alpha0, std::uint8_t const* alpha1, std::uint8_t const* alpha_cr, bool full_range,
    std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    rgba_row_pair_plain(table, luma0, luma1, cb, cr, dst0, dst1, width);
    alpha_row_plain(alpha0, alpha_cr, full_range, dst0, width);
    alpha_row_plain(alpha1, alpha_cr, full_range, dst1, width);
}

void alpha_row_plain(std::uint8_t const* luma, std::uint8_t const* cr, bool full_range, std::uint8_t* dst, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x) {
        std::int32_t const y = luma[x];
        if (full_range) {
            dst[4 * x + 3] = static_cast<std::uint8_t>(y);
            continue;
        }
        std::int32_t const a = ((y * 298 - 4640) >> 8) + ((std::int32_t(cr[x / 2]) * 409 - 52352) >> 8);
        dst[4 * x + 3] = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
    }
}

} // namespace quelvara4_data::video::kernels
