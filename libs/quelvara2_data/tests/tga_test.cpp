// TGA pictures: header errors, raw and run-length packets, row order, the
// three pixel forms, hostile sizes, and ImageMagick as a second reader.
#include "quelvara2_data/tga.h"

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

namespace tga_test {

namespace {

using namespace quelvara2_data::tga;
using Bytes = std::vector<std::uint8_t>;

// The defaults describe one uncompressed 24-bit pixel with the bottom row first, so that a test
// sets just the fields it is about.
struct Header {
    std::uint8_t id_length = 0;
    std::uint8_t map_type = 0;
    std::uint8_t type = 2;
    std::uint16_t map_length = 0;
    std::uint8_t map_entry_bits = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint8_t depth = 24;
    std::uint8_t descriptor = 0;
};

// 18 header bytes, the image id and colour map (filled with 0xEE), then the data.
Bytes tga_file(Header const& h, Bytes const& data)
{
    // The 16-bit fields are written low byte first. Width is at bytes 12 and 13, height at 14 and
    // 15, depth at 16 and the descriptor at 17; the zeros are the map's first index and the
    // picture's origin. The casts are needed because braces refuse narrowing.
    Bytes out { h.id_length, h.map_type, h.type, 0, 0, std::uint8_t(h.map_length), std::uint8_t(h.map_length >> 8), h.map_entry_bits,
        0, 0, 0, 0, std::uint8_t(h.width), std::uint8_t(h.width >> 8), std::uint8_t(h.height), std::uint8_t(h.height >> 8), h.depth,
        h.descriptor };
    // Map entries take whole bytes, so the bits are rounded up. An id of 5 and 3 entries of 15
    // bits give 5 + 2 * 3 = 11 filler bytes, which would show up as 0xEE in the pixels if a reader
    // started too early.
    std::size_t extra = h.id_length + (h.map_type ? (h.map_entry_bits + 7u) / 8u * h.map_length : 0u);
    out.insert(out.end(), extra, 0xEE);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(Tga, HeaderErrors)
{
    // One byte short of the 18-byte header.
    Bytes const seventeen(17, 0);
    EXPECT_EQ(Decoded::parse(seventeen).error(), TgaError { TgaErrorKind::Truncated });
    Header mapped;
    mapped.type = 1;
    mapped.depth = 8;
    // The two numbers in the error are the image type and the depth from the header, which the
    // message below prints.
    EXPECT_EQ(Decoded::parse(tga_file(mapped, { 0 })).error(), (TgaError { TgaErrorKind::Unsupported, 1, 8 }));
    EXPECT_EQ(message(TgaError { TgaErrorKind::Unsupported, 1, 8 }), "unsupported TGA file (image type 1, 8 bits)");
    EXPECT_EQ(message(TgaError { TgaErrorKind::Truncated }), "truncated TGA file");
    for (std::uint8_t depth : { 8, 15, 33 }) {
        Header h;
        h.depth = depth;
        // Tga and, further down, Tga32 hand on the header error of the decoder, so callers of any
        // pixel form see the same kinds. The 2 is the default image type.
        EXPECT_EQ(Tga::parse(tga_file(h, Bytes(8, 0))).error(), (TgaError { TgaErrorKind::Unsupported, 2, depth }));
    }
    for (std::uint8_t type : { 0, 3, 9, 11 }) {
        Header h;
        h.type = type;
        EXPECT_EQ(Tga32::parse(tga_file(h, Bytes(8, 0))).error(), (TgaError { TgaErrorKind::Unsupported, type, 24 }));
    }
}

TEST(Tga, RawRowsAndTruncation)
{
    // Two pixels of three bytes make a row of 6 bytes, and the picture 12.
    Header h;
    h.width = 2;
    h.height = 2;
    Bytes const data { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    // One byte less than the 12 needed. Raw data that falls short is an error and is not padded.
    Bytes cut = data;
    cut.pop_back();
    EXPECT_EQ(Decoded::parse(tga_file(h, cut)).error(), TgaError { TgaErrorKind::Truncated });
    auto bottom_first = Bgr24::parse(tga_file(h, data));
    ASSERT_TRUE(bottom_first);
    // The file's first row is the bottom one. The output is top row first, so bytes 7 to 12 come
    // before 1 to 6, while the order inside a row stays.
    EXPECT_EQ(bottom_first->pixels, (Bytes { 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6 }));
    h.descriptor = 0x20;
    auto top_first = Bgr24::parse(tga_file(h, data));
    ASSERT_TRUE(top_first);
    EXPECT_EQ(top_first->pixels, data);
    // Only bit 0x20 matters; right-to-left is not read.
    h.descriptor = 0x38;
    // 0x38 is 0x20 with 0x10, the right-to-left flag, and 0x08, one of the alpha bit counts. The
    // result is the same as for 0x20 alone.
    EXPECT_EQ(Bgr24::parse(tga_file(h, data))->pixels, data);
}

TEST(Tga, ImageIdAndColourMapAreSkipped)
{
    Header h;
    h.id_length = 5;
    h.map_type = 1;
    h.map_length = 3;
    h.map_entry_bits = 15; // two bytes an entry
    // The pixel starts after 18 header bytes, 5 of id and 6 of map, at byte 29. The map is stepped
    // over and not used, as the image type is still 2.
    auto decoded = Decoded::parse(tga_file(h, { 1, 2, 3 }));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, (Bytes { 1, 2, 3 }));
    // A colour map that runs past the end leaves no pixel data.
    h.map_length = 0xFFFF;
    auto bytes = tga_file(h, {});
    // The header now announces 65535 entries of two bytes, 131070 bytes of map, in a file of 40.
    // The start of the pixels must be checked against the file's size before anything is read
    // there.
    bytes.resize(40);
    EXPECT_EQ(Decoded::parse(bytes).error(), TgaError { TgaErrorKind::Truncated });
}

// The top bit of a packet's first byte marks a run, where one stored pixel is repeated; without it
// the pixels follow one by one. The low seven bits hold the count less one.
TEST(Tga, Packets)
{
    Header h;
    h.type = 10;
    h.width = 6;
    h.descriptor = 0x20;
    // 0x83 is a run of 3 + 1 = 4 pixels and 0x01 announces 1 + 1 = 2 raw ones, together the six of
    // the row.
    auto decoded = Decoded::parse(tga_file(h, { 0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9 }));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, (Bytes { 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    // Packets cross rows and the surplus of the last is dropped.
    h.width = 3;
    h.height = 2;
    // Six pixels are wanted. 0x84 gives five, passing from the first row into the second, and 0x82
    // offers three, of which one is used.
    decoded = Decoded::parse(tga_file(h, { 0x84, 1, 2, 3, 0x82, 4, 5, 6 }));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, (Bytes { 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6 }));
    // Ends at a packet header, inside a run pixel, inside a raw packet.
    for (Bytes data : { Bytes { 0x84, 1, 2, 3 }, Bytes { 0x85, 1, 2 }, Bytes { 0x05, 1, 2, 3, 4, 5, 6 } })
        EXPECT_EQ(Decoded::parse(tga_file(h, data)).error(), TgaError { TgaErrorKind::Truncated });
    // A raw packet must be whole even where it runs past the last pixel.
    EXPECT_EQ(Decoded::parse(tga_file(h, { 0x84, 1, 2, 3, 0x01, 4, 5, 6 })).error(), TgaError { TgaErrorKind::Truncated });
}

TEST(Tga, PixelForms)
{
    Header h;
    h.depth = 16;
    h.width = 2;
    h.descriptor = 0x20;
    // 0x7FFF, then 0x8000 | red 1, green 2, blue 3.
    Bytes const data { 0xFF, 0x7F, 0x43, 0x84 };
    // At 16 bits a word is stored low byte first with red in bits 10 to 14, green in 5 to 9 and
    // blue in 0 to 4. The second word is 0x8443; its top bit belongs to no colour.
    auto decoded = Decoded::parse(tga_file(h, data));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bits, 16);
    // Five bits become eight by a shift, so the brightest value is 31 << 3 = 0xF8 and not 0xFF.
    // The bytes are in blue, green, red order.
    EXPECT_EQ(decoded->pixels, (Bytes { 0xF8, 0xF8, 0xF8, 3 << 3, 2 << 3, 1 << 3 }));
    // Here green has six bits, and the source's five go into the upper ones with a 0 below. White
    // therefore becomes 0xFFDF. The second word's red, green and blue move to bits 11, 6 and 0.
    EXPECT_EQ(Tga::parse(tga_file(h, data))->pixels, (std::vector<std::uint16_t> { 0xFFDF, (1 << 11) | (2 << 6) | 3 }));
    // The widened values with red in the high byte: 1, 2 and 3 become 0x08, 0x10 and 0x18. The
    // file's top bit leaves no trace in the upper byte.
    EXPECT_EQ(Tga32::parse(tga_file(h, data))->pixels, (std::vector<std::uint32_t> { 0x00F8F8F8, 0x00081018 }));
    h.depth = 24;
    // With eight bits to start from, green fills its six, so white is 0xFFFF. For the second pixel
    // blue is 0x10 >> 3 = 2, green 0x24 >> 2 = 9 and red 0x38 >> 3 = 7.
    EXPECT_EQ(Tga::parse(tga_file(h, { 255, 255, 255, 0x10, 0x24, 0x38 }))->pixels,
        (std::vector<std::uint16_t> { 0xFFFF, (7 << 11) | (9 << 5) | 2 }));
    h.depth = 32;
    auto tga32 = Tga32::parse(tga_file(h, { 1, 2, 3, 0xAA, 4, 5, 6, 0xBB }));
    // The fourth byte of a 32-bit pixel is dropped: 0xAA and 0xBB appear in neither form.
    EXPECT_EQ(tga32->pixels, (std::vector<std::uint32_t> { 0x030201, 0x060504 }));
    EXPECT_EQ(Bgr24::parse(tga_file(h, { 1, 2, 3, 0xAA, 4, 5, 6, 0xBB }))->pixels, (Bytes { 1, 2, 3, 4, 5, 6 }));
}

TEST(Tga, EmptyPictures)
{
    // One side is zero and the other is not. Such a picture parses without any pixel data, and the
    // size in its header is kept.
    for (auto [w, h] : { std::pair<std::uint16_t, std::uint16_t> { 0, 7 }, { 9, 0 } }) {
        Header header;
        header.width = w;
        header.height = h;
        auto tga = Tga::parse(tga_file(header, {}));
        ASSERT_TRUE(tga);
        EXPECT_TRUE(tga->pixels.empty());
        EXPECT_EQ(tga->width, w);
        EXPECT_EQ(tga->height, h);
    }
}

TEST(Tga, HostileSizesAreRefusedBeforeDecoding)
{
    // 65535 × 65535 pixels announced by a few bytes: refused as truncated
    // before any buffer of that size exists.
    for (std::uint8_t type : { 2, 10 })
        for (std::uint8_t depth : { 16, 24, 32 }) {
            Header h;
            h.type = type;
            h.depth = depth;
            h.width = 0xFFFF;
            h.height = 0xFFFF;
            // Read as run-length data, 0xFF bytes are the longest runs there are. At 16 bits a
            // packet takes three bytes, so 64 bytes hold 21 whole packets and 2688 pixels, against
            // more than four thousand million announced.
            EXPECT_EQ(Decoded::parse(tga_file(h, Bytes(64, 0xFF))).error(), TgaError { TgaErrorKind::Truncated });
        }
    // Runs really can expand: 4 bytes give 128 pixels.
    Header h;
    h.type = 10;
    h.width = 128;
    h.height = 2;
    // Eight bytes of data fill all 256 pixels. A size check that allowed less than 128 pixels for
    // a run packet would refuse this valid file.
    EXPECT_TRUE(Decoded::parse(tga_file(h, { 0xFF, 1, 2, 3, 0xFF, 1, 2, 3 })));
}

// ---------------------------------------------------------------------------
// ImageMagick as the second opinion

constexpr int kWidth = 150;
// An odd number of rows leaves the middle one in place when the order is reversed. The width is
// above 128, so a full run packet also fits inside one row.
constexpr int kHeight = 3;

// Pixels with runs of one to 200 equal values, so that run-length packets
// cross rows and reach their 128-pixel limit.
Bytes oracle_rgb()
{
    // The fixed seed and the generator, whose output the standard defines, give the same picture
    // on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes rgb;
    while (rgb.size() < kWidth * kHeight * 3) {
        std::uint8_t r = random(), g = random(), b = random();
        int run = random() % 4 == 0 ? 1 + random() % 200 : 1;
        // The second condition cuts the last run off at 150 * 3 * 3 = 1350 bytes. Pixels are added
        // three bytes at a time, so the size is met exactly.
        for (int i = 0; i < run && rgb.size() < kWidth * kHeight * 3; ++i)
            rgb.insert(rgb.end(), { r, g, b });
    }
    return rgb;
}

// Swaps the first and third byte of a pixel. The same swap leads back, and the size must be a
// multiple of three because the loop reads two bytes ahead.
Bytes to_bgr(Bytes const& rgb)
{
    Bytes bgr(rgb.size());
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
    }
    return bgr;
}

// ImageMagick keeps a TGA's rows in file order and records the origin;
// -auto-orient turns them top row first.
Bytes imagemagick_rgb(quelvara_testing::TempDir const& dir, std::string const& tga)
{
    auto const out = (dir.path() / "out.rgb").string();
    // The rgb format is bare bytes without a header, three a pixel. The command goes through a
    // shell, hence the quoted paths, and 2>&1 puts the tool's error text into the output shown on
    // failure.
    auto result = quelvara_testing::run(fmt::format("convert {} -auto-orient -depth 8 rgb:{} 2>&1", quelvara_testing::shell_quote(tga), quelvara_testing::shell_quote(out)));
    // An EXPECT and not an ASSERT, because the latter returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(result.exit_code, 0) << result.out;
    return quelvara_testing::read_file(out);
}

TEST(Tga, ImageMagickWrites24And32Bits)
{
    QUELVARA_REQUIRE_TOOL("convert");
    quelvara_testing::TempDir dir;
    Bytes const rgb = oracle_rgb();
    // A binary PPM is this short header followed by the RGB bytes, top row first, which is just
    // the layout of the generated picture.
    std::string ppm = fmt::format("P6\n{} {}\n255\n", kWidth, kHeight);
    ppm.append(rgb.begin(), rgb.end());
    auto const source = (dir.path() / "in.ppm").string();
    quelvara_testing::write_file(source, ppm);
    for (std::string compress : { "None", "RLE" })
        for (std::string alpha : { "off", "on" })
            for (std::string orient : { "BottomLeft", "TopLeft" }) {
                SCOPED_TRACE(compress + " alpha " + alpha + " " + orient);
                auto const tga = (dir.path() / "pic.tga").string();
                auto result = quelvara_testing::run(fmt::format("convert {} -alpha {} -depth 8 -compress {} -orient {} {} 2>&1",
                    quelvara_testing::shell_quote(source), alpha, compress, orient, quelvara_testing::shell_quote(tga)));
                ASSERT_EQ(result.exit_code, 0) << result.out;
                Bytes const file = quelvara_testing::read_file(tga);
                ASSERT_GE(file.size(), 18u);
                // These three checks make sure that the tool wrote the kind of file the loop asked
                // for. If it ignored an option, the decoder would pass without the case being
                // tested.
                EXPECT_EQ(file[2], compress == "RLE" ? 10 : 2);
                EXPECT_EQ(file[16], alpha == "on" ? 32 : 24);
                EXPECT_EQ((file[17] & 0x20) != 0, orient == "TopLeft");
                auto decoded = Bgr24::parse(file);
                ASSERT_TRUE(decoded) << message(decoded.error());
                EXPECT_EQ(decoded->width, kWidth);
                EXPECT_EQ(decoded->height, kHeight);
                // ImageMagick 6 writes its rows in memory order under either
                // origin flag, so a bottom-left file holds the rows reversed.
                Bytes expected = to_bgr(rgb);
                // With three rows of 450 bytes this swaps the first with the last and leaves the
                // middle one alone.
                if (orient == "BottomLeft")
                    for (int top = 0, bottom = kHeight - 1; top < bottom; ++top, --bottom)
                        std::swap_ranges(expected.begin() + top * kWidth * 3, expected.begin() + (top + 1) * kWidth * 3,
                            expected.begin() + bottom * kWidth * 3);
                EXPECT_EQ(decoded->pixels, expected);
                // A second comparison, with the tool reading back its own file. It does not depend
                // on the expected row order worked out above.
                EXPECT_EQ(decoded->pixels, to_bgr(imagemagick_rgb(dir, tga)));
            }
}

// Our own 16-bit files, raw and run-length, read by ImageMagick. It widens
// five bits to eight by replication, we by a shift: the top five bits agree.
TEST(Tga, ImageMagickReads16Bits)
{
    QUELVARA_REQUIRE_TOOL("convert");
    quelvara_testing::TempDir dir;
    std::mt19937 random(11);
    std::vector<std::uint16_t> words(kWidth * kHeight);
    // About a third of the words repeat the one before, which gives the run-length branch both
    // runs and single values to pack. The index check keeps the first word from looking back.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = i > 0 && random() % 3 == 0 ? words[i - 1] : static_cast<std::uint16_t>(random());
    for (std::uint8_t type : { 2, 10 })
        for (std::uint8_t descriptor : { 0x00, 0x20 }) {
            SCOPED_TRACE(fmt::format("type {} descriptor {:#x}", type, descriptor));
            Bytes data;
            if (type == 2) {
                for (auto w : words)
                    data.insert(data.end(), { std::uint8_t(w), std::uint8_t(w >> 8) });
            } else {
                // Alternate raw packets of up to 5 and runs of equal words.
                for (std::size_t i = 0; i < words.size();) {
                    // Counts equal words from here, up to the 128 that the packet's seven bits can
                    // express.
                    std::size_t run = 1;
                    while (i + run < words.size() && run < 128 && words[i + run] == words[i])
                        ++run;
                    if (run > 1) {
                        // A run of three is written as 0x82 and then the word once, low byte
                        // first.
                        data.insert(data.end(), { std::uint8_t(0x80 | (run - 1)), std::uint8_t(words[i]), std::uint8_t(words[i] >> 8) });
                    } else {
                        // Takes up to five words as they come, even if some of them are equal, and
                        // fewer at the end of the picture. That is valid: a raw packet may hold
                        // repeats.
                        std::size_t raw = std::min<std::size_t>(5, words.size() - i);
                        data.push_back(std::uint8_t(raw - 1));
                        for (std::size_t k = 0; k < raw; ++k)
                            data.insert(data.end(), { std::uint8_t(words[i + k]), std::uint8_t(words[i + k] >> 8) });
                        // From here on the variable is the number of words written, so that one
                        // step below serves both kinds of packet.
                        run = raw;
                    }
                    i += run;
                }
            }
            Header h;
            h.type = type;
            h.depth = 16;
            h.width = kWidth;
            h.height = kHeight;
            h.descriptor = descriptor;
            auto const file = tga_file(h, data);
            auto const path = (dir.path() / "pic16.tga").string();
            quelvara_testing::write_file(path, file);
            auto decoded = Bgr24::parse(file);
            ASSERT_TRUE(decoded) << message(decoded.error());
            Bytes theirs = to_bgr(imagemagick_rgb(dir, path));
            // Stops here on a different size, so that the comparison below is about colours and
            // not about a failed conversion.
            ASSERT_EQ(theirs.size(), decoded->pixels.size());
            // Clears the three bits in which the two ways of widening differ. Five bits of value
            // 17 become 0x8C by replication and 0x88 by the shift; both are 0x88 after the mask.
            for (auto& v : theirs)
                v &= 0xF8;
            EXPECT_EQ(decoded->pixels, theirs);
        }
}

} // namespace

} // namespace tga_test
