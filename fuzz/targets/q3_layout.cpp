// Fuzz target: game 3's text layout, any text in any box. The input's
// first byte picks the font (a height of the metric tables, Western or
// Central-European, or a double-byte font without a face), the next 32
// bytes are the box and the target's width and height (eight 32-bit
// numbers, little-endian), the rest is the text.
#include "fuzz_input.h"

#include "quelvara3_engine/text/layout.h"

#include <array>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using namespace quelvara3_engine::text;
    if (size < 33)
        return 0;
    static constexpr std::array<std::int32_t, 13> kHeights { 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 53, 60, 66 };
    std::uint8_t const pick = data[0];
    std::array<std::int32_t, 8> v {};
    std::memcpy(v.data(), data + 1, 32);
    Bytes const text(data + 33, size - 33);
    TextBox const box { v[0], v[1], v[2], v[3], v[4], v[5] };
    static GdiFont const double_byte = GdiFont::double_byte(FontFace {}, 18, TextCodePage::Big5, 136);
    GdiFont const* font = &double_byte;
    if (pick < 2 * kHeights.size())
        font = GdiFont::arial_charset(kHeights[pick % kHeights.size()], pick < kHeights.size() ? 0 : 238);
    std::size_t bytes = 0;
    for (auto const& line : layout(*font, text, v[6], v[7], box)) {
        bytes += line.text.size();
        (void)at_advances(*font, line);
    }
    if (bytes > text.size())
        __builtin_trap();
    return 0;
}
