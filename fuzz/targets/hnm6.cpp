// Fuzz target: the HNM6 frame decoder alone. The first five bytes give the
// picture size in blocks of 8 (one byte each, so at most 2048 x 2048), the
// mode (film or warp, 16 or 32-bit pixels); the rest is one frame payload,
// decoded twice so that a film also copies from its previous frame.
#include "fuzz_input.h"

#include "quelvara_codecs/hnm6.h"

namespace {

template<class Pixel>
void decode(std::uint32_t width, std::uint32_t height, bool warp, quelvara_fuzz::Bytes payload)
{
    namespace hnm6 = quelvara_codecs::hnm6;
    auto largest = static_cast<std::uint32_t>(std::max<std::size_t>(payload.size(), hnm6::kFrameHeaderSize));
    auto decoder = hnm6::Hnm6Decoder<Pixel>::create(width, height, largest, !warp, {});
    if (!decoder)
        return;
    (void)decoder->decode_frame(payload, warp);
    (void)decoder->decode_frame(payload, warp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    if (size < 3)
        return 0;
    std::uint32_t width = 8u * (1u + data[0] % 64);
    std::uint32_t height = 8u * (1u + data[1] % 64);
    std::uint8_t mode = data[2];
    auto payload = quelvara_fuzz::bytes_of(data, size).subspan(3);
    bool warp = (mode & 1) != 0;
    if (mode & 2)
        decode<std::uint32_t>(width, height, warp, payload);
    else
        decode<std::uint16_t>(width, height, warp, payload);
    return 0;
}
