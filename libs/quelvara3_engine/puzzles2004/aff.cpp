// The puzzles' sprite drawing and button hit test.
#include "quelvara3_engine/puzzles2004/aff.h"

#include "quelvara3_engine/inventory/aff.h"

#include <fmt/format.h>

#include <limits>

namespace quelvara3_engine::puzzles2004 {

// Passes a puzzle's sprites to the inventory's drawing and to the bank's pixel test, doing nothing
// when there is no bank.
void aff(Host& host, std::string_view name, BankRef const& bank, std::uint32_t n, std::optional<std::int32_t> x, std::int32_t y,
    float opacity)
{
    if (!bank)
        return;
    core::px::on_pixels(host.surface(), [&](auto pixels) {
        // A smaller surface is left untouched, though the call is still traced.
        if (pixels.size() >= kSurfacePixels)
            (void)inventory::aff_at(pixels, kSurfaceWidth, kSurfaceHeight, name, *bank, n, opacity, x, y);
    });
    // An absent x is traced as -2147483648.
    if (host.tracing())
        host.trace(fmt::format("aff {} {} {} {} {}", name, n, x.value_or(std::numeric_limits<std::int32_t>::min()), y, opacity));
}

bool opaque(BankRef const& bank, std::uint32_t n, std::optional<std::int32_t> x, std::int32_t y, std::int32_t px, std::int32_t py)
{
    if (!bank)
        return false;
    // The flag tells an absent x from a real 0.
    return bank->opaque_at(n, x.has_value(), x.value_or(0), y, px, py);
}

} // namespace quelvara3_engine::puzzles2004
