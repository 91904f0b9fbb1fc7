// Fuzz target: game 1's overlay pictures: SPR banks (drawn), SPW frame files
// and 15-bit TGA pictures. The first byte chooses the reader.
#include "fuzz_input.h"

#include "quelvara_data/sprite.h"

#include <cstdlib>
#include <vector>

// Passes the bytes after the selector to one of four readers, chosen by the selector modulo 4.
// Three of them draw into one shared 64 × 48 picture of 16-bit pixels; the TGA reader only parses.
// Only the SPW branch checks a result.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace sprite = quelvara_data::sprite;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    auto bytes = quelvara_fuzz::bytes_of(data, size).subspan(1);
    constexpr std::size_t kWidth = 64;
    constexpr std::size_t kHeight = 48;
    std::vector<std::uint16_t> frame(kWidth * kHeight);
    switch (data[0] % 4) {
    case 0:
        if (auto bank = sprite::read_spr_file(bytes, 640, 480)) {
            for (auto const& s : *bank) {
                s.draw(frame, kWidth, kHeight, 10, 10);
                // Far outside the picture on both axes, so clipping is exercised.
                s.draw(frame, kWidth, kHeight, -30000, 30000);
            }
        }
        break;
    case 1:
        (void)sprite::read_tga15(bytes);
        break;
    case 2: {
        std::uint32_t frames = sprite::spw_frame_count(bytes);
        // The count comes from the input, so the cap bounds the work.
        for (std::uint32_t f = 0; f < frames && f < 8; ++f) {
            sprite::decode_spw_pixels(bytes, frame, kWidth, kHeight, f);
            // The extent and the decoding of some rows walk the same codes.
            auto const extent = sprite::spw_frame_extent(bytes, frame.size(), kWidth, kHeight, f);
            // An empty extent, with row_first equal to row_end, passes.
            if (extent.row_end > kHeight || extent.column_end > kWidth || extent.row_first > extent.row_end)
                std::abort();
            // As f stays below 8, frame 3 starts at row 3.
            sprite::decode_spw_rows(bytes, frame, kWidth, kHeight, f, f % kHeight, kHeight);
        }
        // No 32-bit count can exceed this index, so it is out of range for every input.
        sprite::decode_spw_pixels(bytes, frame, kWidth, kHeight, 0xFFFFFFFFu);
        (void)sprite::spw_cut(bytes);
        break;
    }
    default:
        for (std::uint32_t f = 0; f < 4; ++f)
            sprite::composite_spf_frame(bytes, f, frame, kWidth, kHeight);
        break;
    }
    return 0;
}
