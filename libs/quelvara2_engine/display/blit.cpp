// The 4-to-5 scaling of the 800×600 screen, in integer arithmetic: the three
// channels of a pixel are spread apart in a 32-bit word so that the sums of
// one blend never carry into the next channel.
#include "quelvara2_engine/display/blit.h"

#include "quelvara_base/log.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace quelvara2_engine::display {

namespace {

constexpr std::string_view kBlitLog = "quelvara2_engine::display";

// Blue in bits 0-4, red in 11-15 and green in 21-26: four times a channel
// still fits below the next one.
constexpr std::uint32_t kChannels = 0x07E0F81Fu;

constexpr std::uint32_t spread(std::uint16_t p) { return (p & 0xF81Fu) | (std::uint32_t(p & 0x07E0u) << 16); }
constexpr std::uint16_t packed(std::uint32_t s) { return static_cast<std::uint16_t>((s & 0xF81Fu) | ((s >> 16) & 0x07E0u)); }

// The five values of four spread pixels, each channel truncated.
constexpr std::array<std::uint32_t, 5> five(std::uint32_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3)
{
    return { p0, ((p0 + 3 * p1) >> 2) & kChannels, ((p1 + p2) >> 1) & kChannels, ((3 * p2 + p3) >> 2) & kChannels, p3 };
}

[[noreturn]] void stop(std::string_view what)
{
    quelvara_base::log::error(kBlitLog, "assertion failed: {}", what);
    std::fprintf(stderr, "assertion failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

} // namespace

void blit_640_to_800(std::span<const std::uint16_t> source, std::span<std::uint16_t> target, std::size_t pitch)
{
    if (source.size() < kSmallWidth * kSmallHeight)
        stop("src.len() >= SMALL_W * SMALL_H");
    if (pitch < kLargeWidth || target.size() < pitch * (kLargeHeight - 1) + kLargeWidth)
        stop("pitch >= LARGE_W && dst.len() >= pitch * (LARGE_H - 1) + LARGE_W");

    // The horizontal results of one block row's four source rows.
    std::array<std::array<std::uint32_t, kLargeWidth>, 4> rows;
    for (std::size_t b = 0; b < kSmallHeight / 4; ++b) {
        for (std::size_t r = 0; r < 4; ++r) {
            auto const* in = source.data() + (4 * b + r) * kSmallWidth;
            auto& out = rows[r];
            for (std::size_t a = 0; a < kSmallWidth / 4; ++a) {
                auto const v = five(spread(in[4 * a]), spread(in[4 * a + 1]), spread(in[4 * a + 2]), spread(in[4 * a + 3]));
                for (std::size_t k = 0; k < 5; ++k)
                    out[5 * a + k] = v[k];
            }
        }
        std::uint16_t* out = target.data() + 5 * b * pitch;
        for (std::size_t x = 0; x < kLargeWidth; ++x) {
            auto const v = five(rows[0][x], rows[1][x], rows[2][x], rows[3][x]);
            for (std::size_t k = 0; k < 5; ++k)
                out[k * pitch + x] = packed(v[k]);
        }
    }
}

} // namespace quelvara2_engine::display
