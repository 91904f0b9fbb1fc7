// Interface sprites drawn into the frame picture, whole or blended: the
// drawing itself is the inventory helpers', without their records.
#include "quelvara3_engine/core/sprites.h"

#include "quelvara3_engine/inventory/aff.h"

#include <algorithm>
#include <limits>

namespace quelvara3_engine::core::inventory {

namespace spr = quelvara3_data::spr;

// Passes the interface's sprites on to the inventory's drawing helpers, for 16-bit and 32-bit
// pictures alike, and builds the target that covers a whole picture. The size test divides instead
// of multiplying, so a huge width and height cannot wrap round and pass; 640 × 480 needs 307200
// pixels.
template<class P>
spr::BlitTarget<P> whole(std::span<P> pixels, std::uint64_t width, std::uint64_t height)
{
    // A picture that does not hold its own size draws nothing.
    if (width == 0 || height == 0 || pixels.size() / width < height)
        return { pixels, width, 0, 0, 0, 0 };
    // The clip's sides are signed 32-bit: 3000000000 becomes 2147483647 instead of turning
    // negative.
    constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
    return { pixels, width, 0, static_cast<std::int32_t>(std::min(height, kMax)), 0, static_cast<std::int32_t>(std::min(width, kMax)) };
}

// The template's body is only here and the header declares these two extern, so another pixel type
// needs a line in both places.
template spr::BlitTarget<std::uint16_t> whole(std::span<std::uint16_t>, std::uint64_t, std::uint64_t);
template spr::BlitTarget<std::uint32_t> whole(std::span<std::uint32_t>, std::uint64_t, std::uint64_t);


// The call inside is qualified in full because a plain aff_at, or inventory::aff_at, would name
// this namespace's own functions.
void aff_at(std::span<std::uint16_t> pixels, std::uint64_t width, std::uint64_t height, spr::Bank const& bank, std::uint32_t n,
    float opacity, std::optional<std::int32_t> x, std::int32_t y)
{
    (void)quelvara3_engine::inventory::aff_at(pixels, width, height, {}, bank, n, opacity, x, y);
}

void aff_at(std::span<std::uint32_t> pixels, std::uint64_t width, std::uint64_t height, spr::Bank const& bank, std::uint32_t n,
    float opacity, std::optional<std::int32_t> x, std::int32_t y)
{
    (void)quelvara3_engine::inventory::aff_at(pixels, width, height, {}, bank, n, opacity, x, y);
}

void aff_centre(std::span<std::uint16_t> pixels, std::uint64_t width, std::uint64_t height, spr::Bank const& bank, std::uint32_t n,
    float opacity, std::int32_t x, std::int32_t y)
{
    (void)quelvara3_engine::inventory::aff_centre(pixels, width, height, {}, bank, n, opacity, x, y);
}

void aff_centre(std::span<std::uint32_t> pixels, std::uint64_t width, std::uint64_t height, spr::Bank const& bank, std::uint32_t n,
    float opacity, std::int32_t x, std::int32_t y)
{
    (void)quelvara3_engine::inventory::aff_centre(pixels, width, height, {}, bank, n, opacity, x, y);
}

} // namespace quelvara3_engine::core::inventory
