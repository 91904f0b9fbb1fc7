// Fuzz target: game 2's SPR sprite banks: parsed, checked whole, and every
// sprite drawn, plain, translucent and clipped.
#include "fuzz_input.h"

#include "quelvara2_data/spr.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace spr = quelvara2_data::spr;
    quelvara_fuzz::quiet_logs();
    auto bank = spr::SprBank::parse(quelvara_fuzz::bytes_of(data, size));
    if (!bank)
        return 0;
    (void)bank->check_whole();
    constexpr std::size_t kWidth = 96;
    constexpr std::size_t kHeight = 64;
    std::vector<std::uint16_t> pixels(kWidth * kHeight);
    // The clip is given as top, bottom, left, right. Both surfaces write into the same pixels.
    spr::Surface whole { pixels, kWidth, { 0, std::int32_t(kHeight), 0, std::int32_t(kWidth) } };
    // Columns -5 to 400 reach past both sides of the 96-wide buffer, while rows 10 to 20 cut the
    // height.
    spr::Surface clipped { pixels, kWidth, { 10, 20, -5, 400 } };
    std::uint32_t count = std::min<std::uint32_t>(bank->count(), 64);
    // The bound is inclusive: a bank of 3 sprites is also asked for number 3, one past its last,
    // and an empty bank for 0.
    for (std::uint32_t n = 0; n <= count; ++n) {
        (void)bank->info(n);
        (void)bank->draw(whole, true, 20, 20, n);
        (void)bank->draw_with(clipped, false, -7, 3, n, true, false);
        (void)bank->draw_with(whole, true, 90, 60, n, false, false);
    }
    return 0;
}
