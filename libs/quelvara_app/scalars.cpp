// UTF-8 to scalar values and back.
#include "quelvara_app/scalars.h"

#include "quelvara_base/text.h"

#include <cstdint>

namespace quelvara_app {

std::u32string decode_scalars(std::string_view utf8)
{
    std::u32string out;
    // Made valid first, so that every lead byte is followed by its bytes.
    auto clean = quelvara_base::utf8_lossy(utf8);
    for (std::size_t i = 0; i < clean.size();) {
        auto b = std::uint8_t(clean[i]);
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n && i + k < clean.size(); ++k)
            c = (c << 6) | (std::uint8_t(clean[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

std::string encode_scalars(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text)
        quelvara_base::append_utf8(out, c);
    return out;
}

} // namespace quelvara_app
