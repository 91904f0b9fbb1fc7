// The TGA core: header fields, raw and run-length unpacking in file order,
// and which error truncated or unsupported data gives.
#include "quelvara_formats/tga.h"

#include <gtest/gtest.h>

namespace tga_test {

namespace {

using namespace quelvara_formats::tga;
using Vec = std::vector<std::uint8_t>;

// 18 header bytes of a width × 1 picture, two bytes of image id, then the data.
Vec file(std::uint8_t type, std::uint8_t depth, std::uint16_t width, Vec const& data)
{
    // Byte 0 gives the id length 2, bytes 12 and 13 the width low byte first, byte 14 the height
    // 1, and 0x20 in byte 17 puts the top row first. The two 0xEE bytes are the id, which a reader
    // must skip.
    Vec out { 2, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(width), std::uint8_t(width >> 8), 1, 0, depth, 0x20, 0xEE, 0xEE };
    for (auto b : data)
        out.push_back(b);
    return out;
}

// Passes on a header error before unpacking, so a case can expect an error from either step.
std::expected<Vec, TgaError> unpacked(Vec const& bytes)
{
    auto header = Header::read(bytes);
    if (!header)
        return std::unexpected(header.error());
    return unpack(bytes, *header);
}

TEST(TgaCore, Header)
{
    // A width of 300 is 0x012C and needs both width bytes; a depth of 15 bits must round up to two
    // bytes per pixel.
    auto bytes = file(kTrueColourRle, 15, 300, {});
    auto header = Header::read(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 300);
    EXPECT_EQ(header->height, 1);
    EXPECT_EQ(header->bytes_per_pixel(), 2u);
    // 18 header bytes and the 2 id bytes.
    EXPECT_EQ(header->pixel_offset(), 20u);
    EXPECT_TRUE(header->top_row_first());
    // One byte less than a full header.
    EXPECT_EQ(Header::read(Vec(17, 0)).error(), TgaError::Truncated);
}

TEST(TgaCore, Cases)
{
    struct Case {
        char const* what;
        Vec bytes;
        std::expected<Vec, TgaError> want;
    };
    // In a packet's first byte the top bit marks a run and the low seven bits hold the count less
    // one: 0x82 repeats one pixel three times, 0x00 is followed by one raw pixel. 0x85 means six
    // copies, but a picture of one pixel keeps one. 0xFF gives 128 of 65,535 pixels, after which
    // the data ends. A width of 0 needs no data and succeeds with an empty result.
    Case const cases[] = {
        { "raw 16-bit", file(kTrueColour, 16, 2, { 1, 2, 3, 4 }), Vec { 1, 2, 3, 4 } },
        { "raw short", file(kTrueColour, 16, 2, { 1, 2, 3 }), std::unexpected(TgaError::Truncated) },
        { "run then raw", file(kTrueColourRle, 16, 4, { 0x82, 9, 8, 0x00, 7, 6 }), Vec { 9, 8, 9, 8, 9, 8, 7, 6 } },
        { "surplus dropped", file(kTrueColourRle, 32, 1, { 0x85, 1, 2, 3, 4 }), Vec { 1, 2, 3, 4 } },
        { "ends at a packet", file(kTrueColourRle, 24, 2, { 0x80, 1, 2, 3 }), std::unexpected(TgaError::Truncated) },
        { "raw packet cut", file(kTrueColourRle, 24, 2, { 0x01, 1, 2, 3, 4 }), std::unexpected(TgaError::Truncated) },
        { "run pixel cut", file(kTrueColourRle, 24, 2, { 0x81, 1, 2 }), std::unexpected(TgaError::Truncated) },
        { "huge size, few bytes", file(kTrueColourRle, 24, 0xFFFF, { 0xFF, 1, 2, 3 }), std::unexpected(TgaError::Truncated) },
        { "colour-mapped", file(1, 8, 2, { 0, 0 }), std::unexpected(TgaError::Unsupported) },
        { "empty picture", file(kTrueColour, 24, 0, {}), Vec {} },
    };
    // Comparing the whole expected value checks the bytes on success and the error kind on
    // failure.
    for (auto const& c : cases)
        EXPECT_EQ(unpacked(c.bytes), c.want) << c.what;
}

} // namespace

} // namespace tga_test
