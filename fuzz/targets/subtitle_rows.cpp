// Fuzz target: the subtitle row rules over a dialogue line's bytes. The first
// byte picks the mode, language and code page; the rest is the text.
#include "fuzz_input.h"

#include "quelvara_engine/hd/subtitle_layout.h"

#include <array>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace hd = quelvara_engine::hd;
    quelvara_fuzz::quiet_logs();
    if (size < 1)
        return 0;
    auto const mode = static_cast<std::uint8_t>(data[0] % 3);
    auto const language = static_cast<std::uint8_t>((data[0] >> 2) % 4);
    auto const page = static_cast<quelvara_data::TextCodePage>((data[0] >> 4) % 6);
    auto const text = quelvara_fuzz::text_of(data + 1, size - 1);
    std::size_t const b_size = text.size() + 1; // space + text
    auto check = [&](std::vector<hd::ByteRange> const& ranges) {
        for (auto const& r : ranges)
            if (r.begin > r.end || r.end > b_size)
                std::abort();
    };
    check(hd::cjk_subtitle_rows(text, hd::cjk_params(mode, language, page)));
    check(hd::japanese_rows(text));
    (void)hd::split_subtitle_cjk(text, hd::cjk_params(mode, language, page));
    (void)hd::split_subtitle(text);
    std::array<std::uint8_t, 1024> buffer {};
    for (std::size_t i = 0; i < std::min<std::size_t>(size - 1, 1024); ++i)
        buffer[i] = data[1 + i];
    (void)hd::split_bitmap_buffer(buffer, (data[0] & 0x80) != 0);
    return 0;
}
