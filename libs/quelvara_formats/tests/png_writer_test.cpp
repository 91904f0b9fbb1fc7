// The PNG writer: the exact layout of a small file, the stored blocks at
// their limits, and libpng, pngcheck and ImageMagick reading the files back
// to the expanded pixels.
#include "quelvara_formats/png_writer.h"

#include "quelvara_formats/rgb565.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <random>

namespace png_writer_test {

namespace png = quelvara_formats::png;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads four bytes, most significant first, as PNG stores its lengths and checksums. The caller
// must make sure that at + 3 is inside the file. The casts come before the shifts so that a high
// byte is not shifted into the sign bit of an int.
std::uint32_t u32be(Bytes const& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The stored blocks of the file's one IDAT chunk: each block's length and
// final flag; the raw data gathered.
struct Stream {
    std::vector<std::pair<std::size_t, bool>> blocks;
    // The filter byte before each row is still in here, so a 1 x 1 picture gives four bytes.
    Bytes raw;
    std::uint32_t adler = 0;
};

// Takes apart a file whose IDAT directly follows IHDR and holds stored blocks. It does not decode
// compressed blocks, so files made with Deflate::Compressed go through libpng_rgb instead.
Stream stream_of(Bytes const& file)
{
    Stream s;
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), so the
    // IDAT length is at 33, its type at 37 and its data at 41.
    std::size_t const n = u32be(file, 33);
    EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
    std::size_t p = 41;
    std::size_t const end = 41 + n;
    // The two zlib header bytes: deflate with a 32 KB window, and a second byte that makes 0x7801
    // a multiple of 31.
    EXPECT_EQ(file[p], 0x78);
    EXPECT_EQ(file[p + 1], 0x01);
    p += 2;
    // A block header is five bytes, p to p + 4, and has to lie inside the chunk before it is read.
    while (p + 4 < end) {
        // A stored block has type bits 00, so its first byte is 1 for the final block and 0 for
        // the others.
        bool const final = file[p] == 1;
        // Deflate stores the block length low byte first, unlike the PNG fields read by u32be.
        std::size_t const len = file[p + 1] | file[p + 2] << 8;
        std::size_t const nlen = file[p + 3] | file[p + 4] << 8;
        // The second length is the complement of the first: 0x0004 is followed by 0xFFFB.
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        s.blocks.emplace_back(len, final);
        s.raw.insert(s.raw.end(), file.begin() + std::ptrdiff_t(p + 5), file.begin() + std::ptrdiff_t(p + 5 + len));
        p += 5 + len;
        if (final)
            break;
    }
    // The Adler-32 is stored high byte first and must be the last four bytes of the chunk, with
    // nothing between it and the final block.
    s.adler = u32be(file, p);
    EXPECT_EQ(p + 4, end);
    return s;
}

// libpng's reading of a file as 8-bit RGB.
Bytes libpng_rgb(Bytes const& file, std::size_t& width, std::size_t& height)
{
    // libpng's simplified interface needs the structure zeroed and its version set before the
    // first call.
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    // On failure the result is empty and width and height keep the caller's values, so a
    // comparison with a picture that has pixels fails.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, the layout that expanded() gives.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = image.width;
    height = image.height;
    return pixels;
}

// The same seed gives the same pixels in each run, so a failure can be repeated.
std::vector<std::uint16_t> noise565(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint16_t> v(n);
    for (auto& p : v)
        p = static_cast<std::uint16_t>(rng());
    return v;
}

// Gives the expected R, G, B bytes by way of the scaled table: 0x8410 becomes 0x00838183 there,
// then 131, 129, 131.
Bytes expanded(std::vector<std::uint16_t> const& pixels)
{
    Bytes rgb;
    for (auto p : pixels) {
        auto const c = quelvara_formats::rgb565::scaled()[p];
        rgb.insert(rgb.end(), { std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c) });
    }
    return rgb;
}

} // namespace

TEST(PngWriter, OnePixelFileByteForByte)
{
    std::uint16_t const white = 0xFFFF;
    Bytes const file = png::encode_rgb565({ &white, 1 }, 1, 1);
    Bytes expected = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1,
        8, 2, 0, 0, 0 };
    // A chunk's CRC covers its type and data but not its length: the count starts at byte 12,
    // after the signature and the length, and takes 4 + 13 bytes.
    auto const ihdr_crc = crc32(0, expected.data() + 12, 17);
    expected.insert(expected.end(), { std::uint8_t(ihdr_crc >> 24), std::uint8_t(ihdr_crc >> 16), std::uint8_t(ihdr_crc >> 8), std::uint8_t(ihdr_crc) });
    Bytes const raw = { 0x00, 0xFF, 0xFF, 0xFF };
    // The Adler-32 is taken over the raw bytes, not the deflate stream. For 0, 255, 255, 255 the
    // sums are 766 and 1534, which gives 0x05FE02FE.
    auto const adler = adler32(1, raw.data(), 4);
    Bytes idat = { 'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,
        std::uint8_t(adler >> 24), std::uint8_t(adler >> 16), std::uint8_t(adler >> 8), std::uint8_t(adler) };
    auto const idat_crc = crc32(0, idat.data(), uInt(idat.size()));
    // The data length leaves out the type: 2 zlib header bytes, 5 block header bytes, 4 raw bytes
    // and 4 of Adler-32 make 15.
    expected.insert(expected.end(), { 0, 0, 0, 15 });
    expected.insert(expected.end(), idat.begin(), idat.end());
    expected.insert(expected.end(), { std::uint8_t(idat_crc >> 24), std::uint8_t(idat_crc >> 16), std::uint8_t(idat_crc >> 8), std::uint8_t(idat_crc) });
    // IEND has no data, so its CRC is a constant and can be written out.
    expected.insert(expected.end(), { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 });
    EXPECT_EQ(file, expected);
}

TEST(PngWriter, PixelExpansion)
{
    struct Case {
        std::uint16_t pixel;
        Bytes raw;
    };
    // Each raw result starts with filter byte 0. In 0x0841 red 1 gives 255 / 31 = 8, green 2 gives
    // 510 / 63 = 8 and blue 1 gives 8.
    Case const cases[] = {
        { 0xFFFF, { 0, 0xFF, 0xFF, 0xFF } },
        { 0xF800, { 0, 0xFF, 0, 0 } },
        { 0x0841, { 0, 8, 8, 8 } },
        { 0x07E0, { 0, 0, 0xFF, 0 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(stream_of(png::encode_rgb565({ &c.pixel, 1 }, 1, 1)).raw, c.raw) << std::hex << c.pixel;
    // xRGB: the top byte is ignored.
    std::uint32_t const x = 0xAB123456;
    EXPECT_EQ(stream_of(png::encode_xrgb8888({ &x, 1 }, 1, 1)).raw, (Bytes { 0, 0x12, 0x34, 0x56 }));
}

TEST(PngWriter, StoredBlocksAtTheirLimit)
{
    struct Case {
        std::size_t width, height;
        std::vector<std::pair<std::size_t, bool>> blocks;
    };
    // A stored block holds at most 65,535 bytes, so one byte more needs a second block. An empty
    // list skips the block comparison for that size; an empty picture still needs one final block
    // of length 0.
    Case const cases[] = {
        { 1456, 15, { { 65535, true } } }, // 15 x (1 + 3 x 1456) = 65,535 raw bytes
        { 5461, 4, { { 65535, false }, { 1, true } } }, // 4 x 16,384 = 65,536
        { 640, 480, {} },
        { 0, 0, { { 0, true } } },
    };
    for (auto const& c : cases) {
        auto const pixels = noise565(c.width * c.height, 3);
        auto const file = png::encode_rgb565(pixels, c.width, c.height);
        auto const s = stream_of(file);
        if (!c.blocks.empty()) {
            EXPECT_EQ(s.blocks, c.blocks) << c.width;
        }
        // The expected stream is built from rows of width x 3 bytes with a 0 filter byte before
        // each, independent of where the blocks are split.
        Bytes raw;
        auto const rgb = expanded(pixels);
        for (std::size_t y = 0; y < c.height; ++y) {
            raw.push_back(0);
            raw.insert(raw.end(), rgb.begin() + std::ptrdiff_t(y * c.width * 3), rgb.begin() + std::ptrdiff_t((y + 1) * c.width * 3));
        }
        EXPECT_EQ(s.raw, raw) << c.width;
        EXPECT_EQ(s.adler, adler32(1, raw.data(), uInt(raw.size())));
    }
    // 640 x 480: 921,600 pixel bytes and 480 filter bytes in 15 blocks.
    auto const file = png::encode_rgb565(noise565(640 * 480, 1), 640, 480);
    // 921,600 + 480 = 922,080 bytes fill 14 blocks of 65,535 and leave 4,590 for the fifteenth.
    EXPECT_EQ(stream_of(file).blocks.size(), 15u);
    // In order: signature, IHDR chunk, IDAT length, type and CRC, zlib header, 15 block headers,
    // raw bytes, Adler-32 and IEND chunk.
    EXPECT_EQ(file.size(), 8 + 25 + 12 + 2 + 15 * 5 + 922080 + 4 + 12u);
}

TEST(PngWriter, LibpngReadsTheExpandedPixels)
{
    for (auto [w, h] : { std::pair<std::size_t, std::size_t> { 1, 1 }, { 7, 3 }, { 640, 480 }, { 5461, 4 } }) {
        auto const pixels = noise565(w * h, unsigned(w));
        std::size_t width = 0, height = 0;
        EXPECT_EQ(libpng_rgb(png::encode_rgb565(pixels, w, h), width, height), expanded(pixels)) << w;
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);

        std::vector<std::uint32_t> xrgb(w * h);
        // The top byte is set to 0xEE to show that it does not reach the file: the result must
        // equal that of the RGB565 pixels.
        for (std::size_t i = 0; i < xrgb.size(); ++i)
            xrgb[i] = quelvara_formats::rgb565::scaled()[pixels[i]] | 0xEE000000u;
        EXPECT_EQ(libpng_rgb(png::encode_xrgb8888(xrgb, w, h), width, height), expanded(pixels)) << w;
    }
}

TEST(PngWriter, CompressedFilesReadAsTheStoredOnesAndAFlatFrameIsSmall)
{
    // The compressed bytes are not compared with a fixed layout, since they depend on the
    // compressor; what counts is that libpng gets the same pixels back.
    for (auto [w, h] : { std::pair<std::size_t, std::size_t> { 1, 1 }, { 7, 3 }, { 640, 480 }, { 5461, 4 } }) {
        auto const pixels = noise565(w * h, unsigned(w) + 7);
        std::size_t width = 0, height = 0;
        EXPECT_EQ(libpng_rgb(png::encode_rgb565(pixels, w, h, png::Deflate::Compressed), width, height), expanded(pixels)) << w;
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        std::vector<std::uint32_t> xrgb(w * h);
        for (std::size_t i = 0; i < xrgb.size(); ++i)
            xrgb[i] = quelvara_formats::rgb565::scaled()[pixels[i]];
        EXPECT_EQ(libpng_rgb(png::encode_xrgb8888(xrgb, w, h, png::Deflate::Compressed), width, height), expanded(pixels)) << w;
    }
    // A flat 1024 x 768 frame: 2.4 MB stored, a few kilobytes compressed.
    std::vector<std::uint32_t> const flat(1024 * 768, 0x00336699u);
    auto const stored = png::encode_xrgb8888(flat, 1024, 768);
    auto const packed = png::encode_xrgb8888(flat, 1024, 768, png::Deflate::Compressed);
    // 1024 x 768 x 3 is 2,359,296, so the stored file must be larger by its filter bytes and
    // framing.
    EXPECT_GT(stored.size(), 2'359'296u);
    EXPECT_LT(packed.size(), 16'384u);
    std::size_t width = 0, height = 0;
    EXPECT_EQ(libpng_rgb(packed, width, height), libpng_rgb(stored, width, height));
}

TEST(PngWriter, PixelsBeyondThePictureAreIgnored)
{
    auto const pixels = noise565(20, 5);
    // There are 20 pixels for a 4 x 4 picture, and the file must be the same as from the first 16
    // alone.
    EXPECT_EQ(png::encode_rgb565(pixels, 4, 4), png::encode_rgb565(std::span(pixels).first(16), 4, 4));
}

TEST(PngWriter, PngcheckAndImageMagickAgree)
{
    QUELVARA_REQUIRE_TOOL("pngcheck");
    QUELVARA_REQUIRE_TOOL("convert");
    quelvara_testing::TempDir dir;
    auto const pixels = noise565(300 * 250, 9);
    auto const path = dir / "picture.png";
    quelvara_testing::write_file(path, png::encode_rgb565(pixels, 300, 250));
    // Error output is joined to standard output so that a failed check shows its messages.
    auto const check = quelvara_testing::run("pngcheck " + quelvara_testing::shell_quote(path.string()) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_NE(check.out.find("OK"), std::string::npos) << check.out;
    // The rgb:- output is bare samples without a header, and depth 8 makes each one byte, so it
    // can be compared directly with expanded(). Error output is not joined here, as it would mix
    // with the pixels.
    auto const magick = quelvara_testing::run("convert " + quelvara_testing::shell_quote(path.string()) + " -depth 8 rgb:-");
    ASSERT_EQ(magick.exit_code, 0);
    auto const rgb = expanded(pixels);
    EXPECT_EQ(magick.out, std::string(rgb.begin(), rgb.end()));
}

} // namespace png_writer_test
