// Fuzz target: save thumbnails of any size, stride and pixels encoded in
// every transparency mode, read back by the sprite bank reader and drawn at
// both depths; a bank the encoder made must parse and draw.
#include "fuzz_input.h"

#include "quelvara3_data/spr.h"
#include "quelvara3_data/spr_encode.h"

#include <cstdlib>
#include <vector>

namespace {

namespace spr = quelvara3_data::spr;

template<class P>
void draw(std::vector<std::uint8_t> const& file, std::uint32_t width, std::uint32_t height)
{
    auto bank = spr::Bank::parse(file, sizeof(P) == 4);
    if (!bank)
        std::abort();
    std::vector<P> pixels(std::size_t(width) * height + 1);
    if (!bank->draw_with(spr::BlitTarget<P> { pixels, width, 0, std::int32_t(height), 0, std::int32_t(width) }, true, 0, 0, 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    if (size < 4)
        return 0;
    std::uint32_t const width = data[0] % 48;
    std::uint32_t const height = data[1] % 48;
    std::uint32_t const stride = width + data[2] % 3;
    std::uint8_t const mode = data[3];
    std::vector<std::uint32_t> pixels(std::size_t(stride) * height);
    std::size_t at = 4;
    for (auto& p : pixels) {
        for (int k = 0; k < 4 && at < size; ++k)
            p |= std::uint32_t(data[at++]) << (8 * k);
    }
    std::span<const std::uint8_t> const tail(data + at, size - at);
    quelvara3_data::spr_encode::ThumbEncoder encoder(mode >> 3, mode >> 5);
    encoder.set_straight(mode & 1);
    encoder.set_fix_thumbnail_mask(mode & 2);
    auto const bank = encoder.encode(pixels, width, height, stride, mode & 4 ? tail : std::span<const std::uint8_t>());
    if (bank.empty())
        return 0;
    std::vector<std::uint8_t> file(quelvara3_data::spr_encode::kMagic.begin(), quelvara3_data::spr_encode::kMagic.end());
    file.insert(file.end(), bank.begin(), bank.end());
    draw<std::uint32_t>(file, width, height);
    draw<std::uint16_t>(file, width, height);
    return 0;
}
