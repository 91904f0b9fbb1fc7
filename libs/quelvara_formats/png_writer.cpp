// The PNG writer: raw rows through a row function per pixel format, wrapped
// in a zlib stream of stored blocks or compressed by zlib.
#include "quelvara_formats/png_writer.h"

#include "quelvara_formats/rgb565.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace quelvara_formats::png {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
constexpr std::size_t kStoredBlock = 65535; // the most bytes one stored deflate block holds

void put_u32be(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}


// zlib's checksums over spans longer than its unsigned int lengths.
template<class Sum>
std::uint32_t checksum(std::uint32_t start, std::span<const std::uint8_t> bytes, Sum sum)
{
    auto value = static_cast<uLong>(start);
    while (!bytes.empty()) {
        auto const n = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
        value = sum(value, bytes.data(), static_cast<uInt>(n));
        bytes = bytes.subspan(n);
    }
    return static_cast<std::uint32_t>(value);
}

// Writes one chunk at `at`: length, type, data, CRC (12 + data bytes).
void put_chunk(std::uint8_t* at, char const* type, std::span<const std::uint8_t> data)
{
    put_u32be(at, static_cast<std::uint32_t>(data.size()));
    std::memcpy(at + 4, type, 4);
    if (!data.empty())
        std::memcpy(at + 8, data.data(), data.size());
    put_u32be(at + 8 + data.size(), checksum(0, { at + 4, 4 + data.size() }, crc32));
}

// The whole file around raw image data of `height` rows of 1 + 3 x width
// bytes (each a filter byte 0 and the RGB triples), built row by row by
// `row(y, out)`; the IDAT data is laid out in place in its final buffer.
template<class Row>
std::vector<std::uint8_t> encode(std::size_t width, std::size_t height, Row row)
{
    std::size_t const row_bytes = 1 + 3 * width;
    std::size_t const raw_size = row_bytes * height;
    std::size_t const blocks = std::max<std::size_t>(1, (raw_size + kStoredBlock - 1) / kStoredBlock);
    std::size_t const zlib_size = 2 + 5 * blocks + raw_size + 4;

    // The whole file is laid out in one buffer of its final size.
    std::size_t const idat = 8 + 25;
    std::size_t const stream = idat + 8;
    std::vector<std::uint8_t> out(stream + zlib_size + 4 + 12);
    std::memcpy(out.data(), kSignature.data(), kSignature.size());
    std::uint8_t ihdr[13] = {};
    put_u32be(ihdr, static_cast<std::uint32_t>(width));
    put_u32be(ihdr + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // colour type: RGB
    put_chunk(out.data() + 8, "IHDR", ihdr);
    put_u32be(out.data() + idat, static_cast<std::uint32_t>(zlib_size));
    std::memcpy(out.data() + idat + 4, "IDAT", 4);
    std::uint8_t* p = out.data() + stream;
    *p++ = 0x78;
    *p++ = 0x01;
    // Each row is built in a small buffer that stays in cache, summed, and
    // copied into the stream, a stored block header before every 65,535
    // bytes of raw data.
    std::vector<std::uint8_t> line(row_bytes);
    line[0] = 0; // filter: none
    std::size_t left = raw_size; // raw bytes still to place
    std::size_t room = 0; // bytes left in the current block
    auto open_block = [&] {
        std::size_t const len = std::min(kStoredBlock, left);
        p[0] = len == left ? 1 : 0; // the last block is flagged final
        p[1] = std::uint8_t(len);
        p[2] = std::uint8_t(len >> 8);
        p[3] = std::uint8_t(~len);
        p[4] = std::uint8_t(~len >> 8);
        p += 5;
        room = len;
    };
    if (raw_size == 0)
        open_block();
    std::uint32_t adler = 1;
    for (std::size_t y = 0; y < height; ++y) {
        row(y, line.data() + 1);
        adler = checksum(adler, line, adler32);
        std::span<const std::uint8_t> rest = line;
        while (!rest.empty()) {
            if (room == 0)
                open_block();
            std::size_t const n = std::min(room, rest.size());
            std::memcpy(p, rest.data(), n);
            p += n;
            room -= n;
            left -= n;
            rest = rest.subspan(n);
        }
    }
    put_u32be(out.data() + stream + zlib_size - 4, adler);
    std::span<const std::uint8_t> const crc_range(out.data() + idat + 4, 4 + zlib_size);
    put_u32be(out.data() + stream + zlib_size, checksum(0, crc_range, crc32));
    put_chunk(out.data() + stream + zlib_size + 4, "IEND", {});
    return out;
}

// The same file with the raw rows compressed by zlib: the rows are made
// whole first, then deflated in pieces that fit zlib's unsigned lengths.
template<class Row>
std::vector<std::uint8_t> encode_compressed(std::size_t width, std::size_t height, Row row)
{
    std::size_t const row_bytes = 1 + 3 * width;
    std::vector<std::uint8_t> raw(row_bytes * height);
    for (std::size_t y = 0; y < height; ++y) {
        raw[y * row_bytes] = 0; // filter: none
        row(y, raw.data() + y * row_bytes + 1);
    }
    std::vector<std::uint8_t> packed;
    z_stream z {};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return encode(width, height, row);
    std::size_t in = 0;
    std::array<std::uint8_t, 1 << 16> piece {};
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        std::size_t const n = std::min<std::size_t>(raw.size() - in, std::numeric_limits<uInt>::max());
        z.next_in = raw.data() + in;
        z.avail_in = static_cast<uInt>(n);
        bool const last = in + n == raw.size();
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&z);
            return encode(width, height, row);
        }
        in += n - z.avail_in;
        packed.insert(packed.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    }
    deflateEnd(&z);

    std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
    std::uint8_t ihdr[13] = {};
    put_u32be(ihdr, static_cast<std::uint32_t>(width));
    put_u32be(ihdr + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // colour type: RGB
    chunk(out, { 'I', 'H', 'D', 'R' }, ihdr);
    chunk(out, { 'I', 'D', 'A', 'T' }, packed);
    chunk(out, { 'I', 'E', 'N', 'D' }, {});
    return out;
}

// The rows of a picture of any pixel type, each pixel widened to 0x00RRGGBB
// by `to_xrgb`; pixels missing at the end are black.
template<class Pixel, class ToXrgb>
std::vector<std::uint8_t> encode_pixels(std::span<const Pixel> pixels, std::size_t width, std::size_t height, Deflate deflate, ToXrgb to_xrgb)
{
    auto const row = [&](std::size_t y, std::uint8_t* out) {
        std::size_t const start = y * width;
        std::size_t const have = pixels.size() > start ? std::min(width, pixels.size() - start) : 0;
        for (std::size_t x = 0; x < have; ++x, out += 3) {
            std::uint32_t const c = to_xrgb(pixels[start + x]);
            out[0] = std::uint8_t(c >> 16);
            out[1] = std::uint8_t(c >> 8);
            out[2] = std::uint8_t(c);
        }
        std::fill(out, out + 3 * (width - have), 0);
    };
    return deflate == Deflate::Compressed ? encode_compressed(width, height, row) : encode(width, height, row);
}

} // namespace

void chunk(std::vector<std::uint8_t>& out, std::array<char, 4> const& type, std::span<const std::uint8_t> data)
{
    std::size_t const start = out.size();
    out.resize(start + 12 + data.size());
    put_chunk(out.data() + start, type.data(), data);
}

std::vector<std::uint8_t> encode_rgb565(std::span<const std::uint16_t> pixels, std::size_t width, std::size_t height, Deflate deflate)
{
    auto const& table = rgb565::scaled();
    return encode_pixels(pixels, width, height, deflate, [&](std::uint16_t p) { return table[p]; });
}

std::vector<std::uint8_t> encode_xrgb8888(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height, Deflate deflate)
{
    return encode_pixels(pixels, width, height, deflate, [](std::uint32_t p) { return p; });
}

} // namespace quelvara_formats::png
