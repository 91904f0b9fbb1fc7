// MD5 through nettle, and the digests' hexadecimal form.
#include "quelvara_formats/md5.h"

#include "quelvara_base/text.h"

#include <nettle/md5.h>

namespace quelvara_formats::md5 {

std::string_view message(Md5Error error)
{
    switch (error) {
    case Md5Error::NotHexDigest: return "MD5: not 32 hexadecimal digits";
    }
    return "MD5: unknown error";
}

Md5 digest(Bytes bytes)
{
    md5_ctx ctx;
    md5_init(&ctx);
    // The length goes before the pointer in nettle's calls, here and in md5_digest.
    md5_update(&ctx, bytes.size(), bytes.data());
    Md5 out;
    md5_digest(&ctx, out.size(), out.data());
    return out;
}

std::string hex(Bytes bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The high half comes first: 0xA7 gives 'a' (10), then '7'.
    for (auto b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::expected<Md5, Md5Error> from_hex(std::string_view text)
{
    // The exact length keeps the reads below in range: the last pair, at i = 15, is text[30] and
    // text[31].
    if (text.size() != 32)
        return std::unexpected(Md5Error::NotHexDigest);
    Md5 out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        int const hi = quelvara_base::hex_digit(text[2 * i]);
        int const lo = quelvara_base::hex_digit(text[2 * i + 1]);
        // Both halves stay signed until this test, since a negative value marks a character that
        // is no digit. "4f" becomes 4 << 4 | 15 = 79.
        if (hi < 0 || lo < 0)
            return std::unexpected(Md5Error::NotHexDigest);
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

} // namespace quelvara_formats::md5
