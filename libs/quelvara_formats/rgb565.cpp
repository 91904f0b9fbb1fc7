// The RGB565 widening tables.
#include "quelvara_formats/rgb565.h"

namespace quelvara_formats::rgb565 {

namespace {

template<class Widen>
Table build(Widen widen)
{
    Table t {};
    // The counter is wider than a pixel because a 16-bit one would wrap to 0 before reaching
    // 65,536.
    for (std::uint32_t v = 0; v < t.size(); ++v) {
        auto const p = static_cast<std::uint16_t>(v);
        t[v] = widen(red5(p), 5) << 16 | widen(green6(p), 6) << 8 | widen(blue5(p), 5);
    }
    return t;
}

} // namespace

Table const& replicated()
{
    // For 5 bits the shifts are 3 and 2, for 6 bits 2 and 4: red 16 becomes 128 | 4 = 132.
    static Table const table = build([](std::uint32_t c, unsigned bits) { return c << (8 - bits) | c >> (2 * bits - 8); });
    return table;
}

Table const& scaled()
{
    // The divisor is 31 or 63, and the division rounds down: red 16 becomes 4080 / 31 = 131.
    static Table const table = build([](std::uint32_t c, unsigned bits) { return c * 255 / ((1u << bits) - 1); });
    return table;
}

} // namespace quelvara_formats::rgb565
