// Interface sprites drawn with an opacity, each answered by its record.
#include "quelvara3_engine/inventory/aff.h"

#include "quelvara3_engine/core/sprites.h"
#include "quelvara_base/checked.h"

namespace quelvara3_engine::inventory {

namespace spr = quelvara3_data::spr;

// Fills the record first, then takes one of three paths by opacity: nothing, a plain copy, or a
// blend at a level. The record tells which path was chosen, not whether pixels changed: it says
// Copied or Blended even when the target is empty or the sprite has no position to go to.
template<class P>
Aff aff_at(std::span<P> pixels, std::uint64_t width, std::uint64_t height, std::string_view name, spr::Bank const& bank, std::uint32_t n,
    float opacity, std::optional<std::int32_t> x, std::int32_t y)
{
    Aff record { name, n, x.value_or(kNoX), y, opacity, Aff::Drawing::Nothing, 0 };
    // Written as a negated test so that a NaN opacity also ends here as Nothing.
    if (!(opacity > 0.0f))
        return record;
    auto const target = core::inventory::whole(pixels, width, height);
    // Full opacity must be caught before the level is worked out: 1.1 would give 34, and 34 & 31
    // is 2, an almost invisible sprite.
    if (opacity >= 1.0f) {
        record.drawing = Aff::Drawing::Copied;
        if (target.bottom == 0)
            return record;
        if (x) {
            bank.draw_with(target, true, *x, y, n);
        } else if (auto const info = bank.info(n); info && info->origin) {
            // A sprite without a stored position lands outside every frame.
            bank.draw_with(target, false, 0, y, n);
        }
        return record;
    }
    record.drawing = Aff::Drawing::Blended;
    // Opacity 0.5 gives 15.5 and so level 15. A very low opacity such as 0.02 gives level 0 and is
    // still recorded as Blended.
    record.level = static_cast<std::uint8_t>(quelvara_base::to_i32(opacity * 31.0f) & 31);
    // The flag tells the bank that x is missing; the 0 passed in its place is only a filler, while
    // the record keeps kNoX.
    if (target.bottom != 0)
        bank.draw_trs(target, x.has_value(), x.value_or(0), y, n, record.level);
    return record;
}

template<class P>
Aff aff(std::span<P> pixels, std::uint64_t width, std::uint64_t height, std::string_view name, spr::Bank const& bank, std::uint32_t n,
    float opacity, std::int32_t x, std::int32_t y)
{
    return aff_at(pixels, width, height, name, bank, n, opacity, std::optional(x), y);
}

template<class P>
Aff aff_centre(std::span<P> pixels, std::uint64_t width, std::uint64_t height, std::string_view name, spr::Bank const& bank,
    std::uint32_t n, float opacity, std::int32_t cx, std::int32_t cy)
{
    // The size is needed to find the corner, so the lookup comes before any drawing. A sprite 51
    // wide centred on 100 starts at 100 - 25 = 75.
    auto const info = bank.info(n);
    if (!info || !(opacity > 0.0f))
        return Aff { {}, 0, 0, 0, 0.0f, Aff::Drawing::Unplaced, 0 };
    return aff(pixels, width, height, name, bank, n, opacity, cx - info->width / 2, cy - info->height / 2);
}

// The template bodies live here and the header declares these instances extern, so another pixel
// type needs an entry in both places or it fails to link.
template Aff aff(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, std::string_view, spr::Bank const&, std::uint32_t, float,
    std::int32_t, std::int32_t);
template Aff aff(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, std::string_view, spr::Bank const&, std::uint32_t, float,
    std::int32_t, std::int32_t);
template Aff aff_at(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, std::string_view, spr::Bank const&, std::uint32_t, float,
    std::optional<std::int32_t>, std::int32_t);
template Aff aff_at(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, std::string_view, spr::Bank const&, std::uint32_t, float,
    std::optional<std::int32_t>, std::int32_t);
template Aff aff_centre(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, std::string_view, spr::Bank const&, std::uint32_t, float,
    std::int32_t, std::int32_t);
template Aff aff_centre(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, std::string_view, spr::Bank const&, std::uint32_t, float,
    std::int32_t, std::int32_t);

} // namespace quelvara3_engine::inventory
