// Fuzz target: the sprite banks of games 3 to 5, parsed for both depths, with
// every lookup, opacity test, opaque and translucent drawing and the face
// sprites drawn, whole and clipped; and the check of a bank cut short.
#include "fuzz_input.h"

#include "quelvara3_data/spr.h"

#include <algorithm>
#include <vector>

namespace {

namespace spr = quelvara3_data::spr;

template<class P>
void draw_all(spr::Bank const& bank)
{
    constexpr std::size_t kWidth = 48;
    constexpr std::size_t kHeight = 32;
    // The cast keeps the low bits, so a 16-bit buffer is filled with 0x5A5A.
    std::vector<P> pixels(kWidth * kHeight, P(0x5A5A5A5A));
    spr::BlitTarget<P> const whole { pixels, kWidth, 0, std::int32_t(kHeight), 0, std::int32_t(kWidth) };
    // Rows 5 to 9 and columns from 7, with a right bound of 400 that lies far past the 48-pixel
    // row.
    spr::BlitTarget<P> const clipped { pixels, kWidth, 5, 9, 7, 400 };
    std::uint32_t const count = std::min<std::uint32_t>(bank.count(), 48);
    // The bound is inclusive, so a bank of 5 sprites is also asked for number 5, one past its
    // last. The cap of 48 limits the time spent on a large bank.
    for (std::uint32_t n = 0; n <= count; ++n) {
        (void)bank.draw_with(whole, true, 10, 10, n);
        (void)bank.draw_with(clipped, false, -3, 6, n);
        (void)bank.draw_trs(whole, true, 20, 5, n, n * 7);
        (void)bank.draw_trs(clipped, false, 40000, 6, n, 32);
        for (std::uint32_t face = 0; face < 7; ++face) {
            if (auto at = bank.face_at(n, face))
                if (auto info = bank.info_at(*at))
                    (void)bank.blit(whole, *at, *info, 16, 16);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    for (bool out32 : { false, true }) {
        // The result of this check does not decide what follows: Bank::parse gets the same bytes
        // either way.
        if (auto whole = spr::parse_whole(bytes, out32); !whole)
            (void)whole.error().detail.size();
        auto bank = spr::Bank::parse(bytes, out32);
        // A refusal at one depth still lets the other depth be tried.
        if (!bank)
            continue;
        if (auto cut = bank->cut())
            (void)spr::message(*cut);
        std::uint32_t const count = std::min<std::uint32_t>(bank->count(), 48);
        for (std::uint32_t n = 0; n <= count; ++n) {
            (void)bank->info(n);
            (void)bank->face_info(n, n % 7);
            // p takes -2, 1, 4, 7 and 10, so points left of the sprite are asked for too. The mask
            // below turns -2 into face 6, which keeps the face number within 0 to 7.
            for (std::int32_t p = -2; p < 12; p += 3) {
                (void)bank->opaque_at(n, true, 4, 4, p, p / 2);
                (void)bank->opaque_at(n, false, 0, 0, p, 1);
                (void)bank->face_opaque_at(n, std::uint32_t(p & 7), p, -p);
            }
        }
        if (out32)
            draw_all<std::uint32_t>(*bank);
        else
            draw_all<std::uint16_t>(*bank);
        (void)bank->as_drawn_at(!out32).count();
    }
    // The conversion alone, over the bytes after a magic.
    if (size > 8) {
        // The first 8 bytes are skipped without being looked at, so the conversion also gets
        // bodies whose bank was refused above. The size test leaves at least one byte.
        std::vector<std::uint8_t> body(data + 8, data + size);
        spr::conv_spr32_64(body);
    }
    return 0;
}
