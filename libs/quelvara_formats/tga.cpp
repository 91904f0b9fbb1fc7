// TGA header reading and pixel unpacking, checked against the bytes left.
#include "quelvara_formats/tga.h"

#include <algorithm>

namespace quelvara_formats::tga {

namespace {

// The top bit of a packet's first byte marks a run. The low seven bits hold the pixel count less
// one, so 0x83 is a run of four pixels and 0x03 is four pixels stored one by one.
constexpr std::uint8_t kRunPacket = 0x80;
constexpr std::uint32_t kMaxPacketPixels = 128;

} // namespace

std::string_view message(TgaError error)
{
    switch (error) {
    case TgaError::Truncated: return "TGA: truncated";
    case TgaError::Unsupported: return "TGA: unsupported image type";
    }
    return "TGA: unknown error";
}

std::expected<Header, TgaError> Header::read(Bytes file)
{
    if (file.size() < kHeaderSize)
        return std::unexpected(TgaError::Truncated);
    Header h;
    h.id_length = file[0];
    h.colour_map_type = file[1];
    h.image_type = file[2];
    // The size check above covers the offsets read here, so the 16-bit results are dereferenced
    // without a test.
    h.map_length = *quelvara_base::read_u16le(file, 5);
    h.map_entry_bits = file[7];
    h.width = *quelvara_base::read_u16le(file, 12);
    h.height = *quelvara_base::read_u16le(file, 14);
    h.depth = file[16];
    h.descriptor = file[17];
    return h;
}

std::uint64_t Header::pixel_offset() const
{
    // Entry bits round up to whole bytes: 256 entries of 15 bits take 2 × 256 = 512 bytes. With
    // map type 0 the length and entry size are ignored.
    std::uint64_t const map_bytes = colour_map_type != 0 ? (std::uint64_t(map_entry_bits) + 7) / 8 * map_length : 0;
    return kHeaderSize + id_length + map_bytes;
}

std::expected<std::vector<std::uint8_t>, TgaError> unpack(Bytes file, Header const& header)
{
    if (header.image_type != kTrueColour && header.image_type != kTrueColourRle)
        return std::unexpected(TgaError::Unsupported);
    // At most 65535 × 65535: fits in 32 bits.
    std::uint32_t const n = std::uint32_t(header.width) * header.height;
    std::vector<std::uint8_t> out;
    if (n == 0)
        return out;
    std::size_t const b = header.bytes_per_pixel();
    if (b == 0)
        return std::unexpected(TgaError::Unsupported);
    std::uint64_t const start = header.pixel_offset();
    // An offset past the end counts as nothing left instead of wrapping. In the run-length bound
    // below, the + 1 allows for a last partial packet: b = 3 with 8 bytes left gives (8 / 4 + 1) ×
    // 128 = 384 pixels.
    std::uint64_t const left = start < file.size() ? file.size() - start : 0;
    // Refuse before allocating what the bytes left cannot hold: raw pixels
    // need b bytes each; a packet of at most 128 pixels needs 1 + b bytes.
    if (header.image_type == kTrueColour ? left / b < n : (left / (1 + b) + 1) * kMaxPacketPixels < n)
        return std::unexpected(TgaError::Truncated);

    std::size_t at = static_cast<std::size_t>(start);
    if (header.image_type == kTrueColour) {
        auto const first = file.begin() + static_cast<std::ptrdiff_t>(at);
        out.assign(first, first + static_cast<std::ptrdiff_t>(std::size_t(n) * b));
        return out;
    }
    out.resize(std::size_t(n) * b);
    std::uint8_t* dst = out.data();
    std::uint32_t done = 0;
    while (done < n) {
        // A run-length picture of up to 128 pixels passes the estimate above even with no bytes
        // left, so the position is checked before each packet header.
        if (at >= file.size())
            return std::unexpected(TgaError::Truncated);
        std::uint8_t const h = file[at++];
        std::uint32_t const count = (h & 0x7Fu) + 1;
        std::uint32_t const take = std::min(count, n - done);
        if (h & kRunPacket) {
            if (file.size() - at < b)
                return std::unexpected(TgaError::Truncated);
            for (std::uint32_t i = 0; i < take; ++i, dst += b)
                std::copy_n(file.data() + at, b, dst);
            at += b;
        } else {
            // The whole packet must be present, even when fewer of its pixels are still wanted.
            if (file.size() - at < count * b)
                return std::unexpected(TgaError::Truncated);
            std::copy_n(file.data() + at, take * b, dst);
            dst += take * b;
            at += count * b;
        }
        done += take;
    }
    return out;
}

} // namespace quelvara_formats::tga
