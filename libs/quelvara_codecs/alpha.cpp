// Alpha-mask tables and the RGB565 and XRGB blends.
#include "quelvara_codecs/alpha.h"

#include <algorithm>

namespace quelvara_codecs::alpha {

namespace {

// Lays a film frame over a target image through a mask of two-byte runs: the length minus one,
// then a level from 0 (target kept) to 31 (frame copied). AlphaTables::create precomputes what
// remains of a 16-bit target pixel at each level and AlphaTables::blend adds the frame to that
// unscaled, while blend_x888 weighs both pixels itself. Runs continue across row ends, so both
// walk a frame index beside a target row and column. A failure leaves the runs already drawn in
// the target.
constexpr std::string_view kTooSmall = "alpha: buffer too small";
constexpr std::string_view kBadRun = "alpha: bad run";
constexpr std::string_view kEndsEarly = "alpha: mask ends early";
constexpr std::string_view kOutside = "alpha: outside the target";

constexpr unsigned kLevels = 32;
constexpr unsigned kOpaque = 31;

// x ÷ 32 rounded half up.
constexpr unsigned round32(unsigned x) { return (x >> 5) + ((x >> 4) & 1); }

std::unexpected<DecodeError> fail(std::string_view text) { return std::unexpected(DecodeError::bitstream(text)); }

} // namespace

AlphaTables AlphaTables::create(bool rgb555)
{
    AlphaTables t;
    t.m_high.resize(kLevels * 256);
    t.m_low.resize(kLevels * 256);
    for (unsigned level = 0; level < kLevels; ++level) {
        // The target's weight in 32nds: level 8 keeps 23/32 of it.
        unsigned e = kOpaque - level;
        for (unsigned v = 0; v < 256; ++v) {
            unsigned high;
            if (rgb555)
                high = (((((v >> 2) & 0x1F) * e) & 0x3E0) | std::min(round32((v & 3) * 8 * e), 31u)) << 5;
            else
                high = (((v >> 3) * e * 64) & 0xF800) | (std::min(round32((v & 7) * 8 * e), 63u) << 5);
            // Green straddles the two bytes, and each part is scaled apart: the high part rounds,
            // the low part is floored. At level 15 (weight 16), a 565 green of 63 gives 28 from
            // the high byte and 3 from the low, 31 in all.
            unsigned low = ((e * (v >> 5)) & 0xE0) | ((e * (v & 0x1F)) >> 5);
            t.m_high[level * 256 + v] = std::uint16_t(high);
            t.m_low[level * 256 + v] = std::uint16_t(low);
        }
    }
    return t;
}

std::expected<void, DecodeError> AlphaTables::blend(std::span<const std::uint16_t> frame, std::span<std::uint16_t> target,
    std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height, std::size_t stride) const
{
    std::uint64_t n = std::uint64_t(width) * height;
    if (frame.size() < n || stride < width)
        return fail(kTooSmall);
    // The last row needs only `width` pixels, not a whole stride.
    if (height != 0 && target.size() < width + std::uint64_t(stride) * (height - 1))
        return fail(kTooSmall);
    if (n == 0)
        return {};
    std::size_t mask_len = mask.size() & ~std::size_t(1);
    if (mask_len == 0)
        return fail(kEndsEarly);
    std::uint64_t i = 0;
    std::uint32_t x = 0;
    std::size_t row = 0; // target index of the current row's start
    for (std::size_t q = 0; q < mask_len; q += 2) {
        unsigned len = unsigned(mask[q]) + 1;
        unsigned level = mask[q + 1];
        // Tested before the run draws anything, so the pixel loop needs no bounds checks of its
        // own.
        if (level > kOpaque || i + len - 1 >= n)
            return fail(kBadRun);
        std::uint16_t const* hi = m_high.data() + level * 256;
        std::uint16_t const* lo = m_low.data() + level * 256;
        for (unsigned k = 0; k < len; ++k, ++i) {
            std::uint16_t& t = target[row + x];
            // Level 0 must bypass the tables: their weight there is 31/32, which would turn a red
            // of 31 into 30. In between, whole words are added without a clamp, so the frame's
            // channels must already be dimmed to leave room for the target's.
            if (level == kOpaque)
                t = frame[std::size_t(i)];
            else if (level != 0)
                t = std::uint16_t(hi[t >> 8] + frame[std::size_t(i)] + lo[t & 0xFF]);
            if (++x == width) {
                x = 0;
                row += stride;
            }
        }
        // Mask bytes after the last pixel are ignored.
        if (i == n)
            return {};
    }
    return fail(kEndsEarly);
}

std::expected<void, DecodeError> blend_x888(std::span<const std::uint32_t> frame, std::span<std::uint32_t> target,
    std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height, std::size_t stride)
{
    std::uint64_t n = std::uint64_t(width) * height;
    if (stride < width || frame.size() < n)
        return fail(kTooSmall);
    std::size_t mask_len = mask.size() & ~std::size_t(1);
    std::uint64_t i = 0;
    std::uint32_t x = 0;
    std::uint64_t row = 0;
    std::size_t q = 0;
    while (i < n) {
        if (q >= mask_len)
            return fail(kEndsEarly);
        std::uint64_t len = std::uint64_t(mask[q]) + 1;
        unsigned level = mask[q + 1];
        q += 2;
        if (level > kOpaque)
            return fail(kBadRun);
        // A weight in 256ths: at level 16 it is 128, so a target byte of 200 and a frame byte of
        // 100 mix to 150.
        int w = int(level) * 8;
        std::uint64_t inside = std::min(len, n - i);
        for (std::uint64_t k = 0; k < inside; ++k, ++i) {
            // Checked for each pixel, even at level 0, as the target's size is not tested up
            // front.
            std::uint64_t at = row + x;
            if (at >= target.size())
                return fail(kOutside);
            if (level == kOpaque) {
                target[std::size_t(at)] = frame[std::size_t(i)];
            } else if (level != 0) {
                std::uint32_t t = target[std::size_t(at)], f = frame[std::size_t(i)], out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    int tc = int((t >> shift) & 0xFF), fc = int((f >> shift) & 0xFF);
                    int mixed = tc + ((fc - tc) * w >> 8); // arithmetic shift: the floor toward minus infinity
                    out |= std::uint32_t(mixed & 0xFF) << shift;
                }
                target[std::size_t(at)] = out;
            }
            if (++x == width) {
                x = 0;
                row += stride;
            }
        }
        // Unlike AlphaTables::blend, a run past the frame's end draws its inside part before
        // failing.
        if (inside < len)
            return fail(kBadRun);
    }
    return {};
}

} // namespace quelvara_codecs::alpha
