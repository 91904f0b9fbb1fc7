// TGA decoding (types 2 and 10, 16/24/32 bits) into blue-green-red rows and
// the three pixel forms the engines draw with.
#include "quelvara2_data/tga.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_data::tga {

namespace {

enum ImageType : std::uint8_t {
    kTrueColour = 2,
    kTrueColourRle = 10,
};

constexpr std::size_t kHeaderSize = 18;
constexpr std::uint8_t kTopRowFirst = 0x20;
constexpr std::uint8_t kRunPacket = 0x80;

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// One source pixel of b bytes as blue, green, red.
void put_pixel(std::uint8_t const* src, std::size_t b, std::uint8_t* dst)
{
    if (b == 2) {
        unsigned const v = src[0] | (src[1] << 8);
        dst[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
        dst[1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
        dst[2] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
    } else {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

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
    if (file.size() < kHeaderSize)
        return truncated();
    std::uint8_t const id_length = file[0];
    std::uint8_t const map_type = file[1];
    std::uint8_t const type = file[2];
    std::uint16_t const map_length = u16_at(file, 5);
    std::uint8_t const map_entry_bits = file[7];
    std::uint8_t const depth = file[16];
    std::uint8_t const descriptor = file[17];
    if ((type != kTrueColour && type != kTrueColourRle) || (depth != 16 && depth != 24 && depth != 32))
        return std::unexpected(TgaError { TgaErrorKind::Unsupported, type, depth });

    Decoded out;
    out.width = u16_at(file, 12);
    out.height = u16_at(file, 14);
    out.bits = depth;
    // At most 65535 × 65535: fits in 32 bits.
    std::uint32_t const n = std::uint32_t(out.width) * out.height;
    if (n == 0)
        return out;

    std::size_t const b = depth / 8;
    std::uint64_t const map_bytes = map_type != 0 ? std::uint64_t(map_entry_bits + 7) / 8 * map_length : 0;
    std::uint64_t const start = kHeaderSize + id_length + map_bytes;
    std::uint64_t const left = start < file.size() ? file.size() - start : 0;
    // Refuse before allocating what the bytes left cannot hold: raw pixels
    // need b bytes each; a packet of at most 128 pixels needs 1 + b bytes.
    if (type == kTrueColour ? left / b < n : (left / (1 + b) + 1) * 128 < n)
        return truncated();

    out.pixels.resize(std::size_t(n) * 3);
    std::uint8_t* dst = out.pixels.data();
    std::size_t at = static_cast<std::size_t>(start);
    if (type == kTrueColour) {
        for (std::uint32_t i = 0; i < n; ++i, at += b, dst += 3)
            put_pixel(file.data() + at, b, dst);
    } else {
        std::uint32_t done = 0;
        while (done < n) {
            if (at >= file.size())
                return truncated();
            std::uint8_t const h = file[at++];
            std::uint32_t const count = (h & 0x7Fu) + 1;
            // Packets may run past the last pixel; the surplus is dropped.
            std::uint32_t const take = std::min(count, n - done);
            if (h & kRunPacket) {
                if (file.size() - at < b)
                    return truncated();
                std::uint8_t pixel[3];
                put_pixel(file.data() + at, b, pixel);
                for (std::uint32_t i = 0; i < take; ++i, dst += 3)
                    std::copy_n(pixel, 3, dst);
                at += b;
            } else {
                if (file.size() - at < count * b)
                    return truncated();
                for (std::uint32_t i = 0; i < take; ++i, dst += 3)
                    put_pixel(file.data() + at + i * b, b, dst);
                at += count * b;
            }
            done += take;
        }
    }

    if (!(descriptor & kTopRowFirst)) {
        std::size_t const row = std::size_t(out.width) * 3;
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
    for (std::size_t i = 0; i < n; ++i, src += 3)
        out.pixels[i] = (std::uint32_t(src[2]) << 16) | (std::uint32_t(src[1]) << 8) | src[0];
    return out;
}

std::expected<Bgr24, TgaError> Bgr24::parse(std::span<const std::uint8_t> file)
{
    auto decoded = Decoded::parse(file);
    if (!decoded)
        return std::unexpected(decoded.error());
    return Bgr24 { std::move(decoded->pixels), decoded->width, decoded->height };
}

} // namespace quelvara2_data::tga
