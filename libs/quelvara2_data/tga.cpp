// TGA decoding (types 2 and 10, 16/24/32 bits) into blue-green-red rows and
// the three pixel forms the engines draw with, over the shared TGA core.
#include "quelvara2_data/tga.h"

#include "quelvara_formats/tga.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_data::tga {

namespace {

namespace core = quelvara_formats::tga;

// One source pixel of b bytes as blue, green, red.
void put_pixel(std::uint8_t const* src, std::size_t b, std::uint8_t* dst)
{
    // A 16-bit pixel is a little-endian word with blue in the low five bits, then green, then red;
    // bit 15 is dropped. The shift by 3 puts each five-bit value at the top of its byte, so 31
    // becomes 248, not 255, and the low three bits stay zero.
    if (b == 2) {
        unsigned const v = src[0] | (src[1] << 8);
        dst[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
        dst[1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
        dst[2] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
    } else {
        // Deeper sources are already in blue, green, red order; at 32 bits the fourth byte is left
        // behind.
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

// The type and depth fields keep their zero defaults, so all truncation errors compare equal.
std::unexpected<TgaError> truncated() { return std::unexpected(TgaError { TgaErrorKind::Truncated }); }

} // namespace

std::string message(TgaError const& error)
{
    if (error.kind == TgaErrorKind::Truncated)
        return "truncated TGA file";
    return fmt::format("unsupported TGA file (image type {}, {} bits)", error.image_type, error.bits);
}

std::expected<Decoded, TgaError> Decoded::parse(std::span<const std::uint8_t> file)
{
    auto header = core::Header::read(file);
    if (!header)
        return truncated();
    std::uint8_t const type = header->image_type;
    std::uint8_t const depth = header->depth;
    // Tested before unpacking, so the pixel code below meets only the three depths it can convert.
    if ((type != core::kTrueColour && type != core::kTrueColourRle) || (depth != 16 && depth != 24 && depth != 32))
        return std::unexpected(TgaError { TgaErrorKind::Unsupported, type, depth });
    auto unpacked = core::unpack(file, *header);
    if (!unpacked)
        return truncated();

    Decoded out;
    out.width = header->width;
    out.height = header->height;
    out.bits = depth;
    std::size_t const b = header->bytes_per_pixel();
    // The pixel count comes from the unpacked bytes, so the loop cannot read past their end.
    std::size_t const n = unpacked->size() / b;
    out.pixels.resize(n * 3);
    std::uint8_t* dst = out.pixels.data();
    for (std::size_t i = 0; i < n; ++i, dst += 3)
        put_pixel(unpacked->data() + i * b, b, dst);

    // An empty picture must not get in here: with height 0, out.height - 1u would wrap to
    // 4294967295 and the swaps would leave the buffer.
    if (n != 0 && !header->top_row_first()) {
        std::size_t const row = std::size_t(out.width) * 3;
        // Rows are exchanged from the outside in: of 5 rows, 0 swaps with 4 and 1 with 3, while
        // row 2 stays in place.
        for (std::size_t top = 0, bottom = out.height - 1u; top < bottom; ++top, --bottom)
            std::swap_ranges(out.pixels.begin() + static_cast<std::ptrdiff_t>(top * row),
                out.pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                out.pixels.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    }
    return out;
}

std::expected<Tga, TgaError> Tga::parse(std::span<const std::uint8_t> file)
{
    auto decoded = Decoded::parse(file);
    if (!decoded)
        return std::unexpected(decoded.error());
    Tga out { {}, decoded->width, decoded->height };
    // A 16-bit source has 5 green bits: they fill the upper five of the six.
    unsigned const green_mask = decoded->bits == 16 ? 0x7C0 : 0x7E0;
    std::size_t const n = decoded->pixels.size() / 3;
    out.pixels.resize(n);
    std::uint8_t const* src = decoded->pixels.data();
    // White from a 24-bit source gives 0x1F, 0x7E0 and 0xF800, together 0xFFFF. White from a
    // 16-bit source arrives as 248 in each byte and gives 0xFFDF, with the lowest green bit clear.
    for (std::size_t i = 0; i < n; ++i, src += 3)
        out.pixels[i] = static_cast<std::uint16_t>((src[0] >> 3) | ((src[1] << 3) & green_mask) | ((src[2] >> 3) << 11));
    return out;
}

std::expected<Tga32, TgaError> Tga32::parse(std::span<const std::uint8_t> file)
{
    auto decoded = Decoded::parse(file);
    if (!decoded)
        return std::unexpected(decoded.error());
    Tga32 out { {}, decoded->width, decoded->height };
    std::size_t const n = decoded->pixels.size() / 3;
    out.pixels.resize(n);
    std::uint8_t const* src = decoded->pixels.data();
    // Blue 0x56, green 0x34 and red 0x12 become 0x00123456; the top byte is always zero, even for
    // 32-bit sources.
    for (std::size_t i = 0; i < n; ++i, src += 3)
        out.pixels[i] = (std::uint32_t(src[2]) << 16) | (std::uint32_t(src[1]) << 8) | src[0];
    return out;
}

std::expected<Bgr24, TgaError> Bgr24::parse(std::span<const std::uint8_t> file)
{
    auto decoded = Decoded::parse(file);
    if (!decoded)
        return std::unexpected(decoded.error());
    // The decoded rows already have the wanted layout, so the buffer is handed over instead of
    // converted.
    return Bgr24 { std::move(decoded->pixels), decoded->width, decoded->height };
}

} // namespace quelvara2_data::tga
