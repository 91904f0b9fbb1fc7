// Small hostile files must not buy huge allocations: a JPEG declaring a frame
// at the size cap, and a Vorbis file of one-byte packets decoded whole and
// streamed. The bytes held through operator new are measured.
#include "quelvara4_data/jpeg.h"
#include "quelvara4_data/vorbis_stream.h"

#include "allocation_meter.h"
#include "ogg_builder.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

QUELVARA_DEFINE_ALLOCATION_METER()

namespace memory_bounds_test {

namespace {

using namespace quelvara4_data;
using quelvara_testing::allocation_meter::PeakScope;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBudget = std::size_t(64) << 20;

// ---------------------------------------------------------------------------
// JPEG: one-code tables (DC '0' → category 0, AC '0' → end of block), so
// every block is two bits and a zero-filled scan decodes to flat grey.

Bytes segment(std::uint8_t code, Bytes const& payload)
{
    Bytes out { 0xFF, code, std::uint8_t((payload.size() + 2) >> 8), std::uint8_t(payload.size() + 2) };
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes grey_jpeg(std::uint8_t sof_code, std::uint16_t width, std::uint16_t height, std::size_t entropy_bytes)
{
    Bytes file { 0xFF, 0xD8 };
    auto add = [&](Bytes const& more) { file.insert(file.end(), more.begin(), more.end()); };
    Bytes dqt { 0 };
    dqt.insert(dqt.end(), 64, 1);
    add(segment(0xDB, dqt));
    Bytes dht;
    for (std::uint8_t cls : { 0x00, 0x10 }) {
        dht.push_back(cls);
        dht.push_back(1);
        dht.insert(dht.end(), 15, 0);
        dht.push_back(0);
    }
    add(segment(0xC4, dht));
    add(segment(sof_code, { 8, std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8), std::uint8_t(width), 1, 1, 0x11, 0 }));
    add(segment(0xDA, { 1, 1, 0x00, 0, 63, 0 }));
    file.insert(file.end(), entropy_bytes, 0x00);
    add({ 0xFF, 0xD9 });
    return file;
}

TEST(MemoryBounds, JpegOfAFewBytesAtTheSizeCap)
{
    struct Case {
        char const* name;
        Bytes file;
    };
    Case const cases[] = {
        // 5792 × 5792 grey, just under the pixel cap: 524,176 blocks.
        { "grey at the cap", grey_jpeg(0xC0, 5792, 5792, 100) },
        { "extended, 8192 x 4096", grey_jpeg(0xC1, 8192, 4096, 2000) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        PeakScope scope;
        auto decoded = jpeg::decode(c.file);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), jpeg::JpegError::TooLargeForData);
        EXPECT_LT(scope.peak_above_start(), std::size_t(1) << 20);
    }
}

TEST(MemoryBounds, JpegFramesTheFileCanCodeStillDecode)
{
    // The largest frame a tiny file may declare, and a frame at the cap
    // whose file carries two bits per block: both decode, within the budget
    // for the first and to a picture of the frame's size for both.
    {
        PeakScope scope;
        auto decoded = jpeg::decode(grey_jpeg(0xC0, 2048, 2048, 10)); // 65,536 blocks
        ASSERT_TRUE(decoded) << jpeg::message(decoded.error());
        EXPECT_EQ(decoded->pixels.size(), 2048u * 2048u);
        EXPECT_EQ(decoded->pixels[12345], 128);
        EXPECT_LT(scope.peak_above_start(), kBudget);
    }
    {
        auto decoded = jpeg::decode(grey_jpeg(0xC0, 5792, 5792, 524'176 / 4));
        ASSERT_TRUE(decoded) << jpeg::message(decoded.error());
        EXPECT_EQ(decoded->pixels.size(), 5792u * 5792u);
    }
}

TEST(MemoryBounds, JpegDecoderTakesNoMemoryForASizeItHasSeen)
{
    // 1024 x 768 grey, and a smaller and a larger picture decoded in between.
    auto const file = grey_jpeg(0xC0, 1024, 768, 1024 * 768 / 64 / 4);
    auto const small = grey_jpeg(0xC0, 320, 200, 320 * 200 / 64 / 4);
    auto const large = grey_jpeg(0xC0, 1280, 1024, 1280 * 1024 / 64 / 4);
    std::size_t const picture = 1024 * 768;
    jpeg::Decoder decoder;
    Bytes pixels;
    {
        // The first decode takes the picture once and a little working memory.
        PeakScope scope;
        ASSERT_TRUE(decoder.decode(file, pixels));
        EXPECT_EQ(pixels.size(), picture);
        EXPECT_LT(scope.peak_above_start(), picture + (std::size_t(256) << 10));
    }
    ASSERT_TRUE(decoder.decode(small, pixels));
    ASSERT_TRUE(decoder.decode(large, pixels));
    for (auto const* again : { &file, &small, &large }) {
        // Sizes seen before: no picture, no row, only the scan's few
        // selectors.
        PeakScope scope;
        ASSERT_TRUE(decoder.decode(*again, pixels));
        EXPECT_LT(scope.peak_above_start(), std::size_t(1) << 10);
        EXPECT_EQ(pixels[pixels.size() / 2], 128);
    }
    {
        // The one-call form holds the picture and the same working memory.
        PeakScope scope;
        auto decoded = jpeg::decode(file);
        ASSERT_TRUE(decoded);
        EXPECT_LT(scope.peak_above_start(), picture + (std::size_t(256) << 10));
    }
}

// ---------------------------------------------------------------------------
// Vorbis: the headers of a small valid file, with 8 channels and blocks of
// 8192 samples, then pages of one-byte audio packets. Each packet decodes
// to 4096 frames of silence: about 64 KiB of samples per byte of file.

Bytes one_byte_packet_file(std::size_t pages)
{
    auto original = quelvara_testing::read_file(quelvara_testing::source_dir() / "libs/quelvara4_data/tests/fixtures/vorbis/valid_minimal.ogg");
    // The first page holds the identification header, the second the
    // comment and set-up headers (laced 16 and 52 bytes).
    auto first = vorbis::next_page(original, 0);
    auto second = vorbis::next_page(original, first->body_end);
    Bytes ident(original.begin() + std::ptrdiff_t(first->body_start), original.begin() + std::ptrdiff_t(first->body_end));
    Bytes comment(original.begin() + std::ptrdiff_t(second->body_start), original.begin() + std::ptrdiff_t(second->body_start + 16));
    Bytes setup(original.begin() + std::ptrdiff_t(second->body_start + 16), original.begin() + std::ptrdiff_t(second->body_end));
    ident[11] = 8;    // channels
    ident[28] = 0xDD; // both block sizes 2^13
    std::uint32_t const serial = 77;
    Bytes file = ogg_builder::page(serial, 0, 2, 0, { ident });
    ogg_builder::append(file, ogg_builder::page(serial, 1, 0, 0, { comment, setup }));
    std::vector<Bytes> packets(255, Bytes { 0x00 });
    for (std::size_t p = 0; p < pages; ++p) {
        std::int64_t granule = std::int64_t((p + 1) * 255 * 4096);
        std::uint8_t flags = p + 1 == pages ? 4 : 0;
        ogg_builder::append(file, ogg_builder::page(serial, std::uint32_t(p + 2), flags, granule, packets));
    }
    return file;
}

TEST(MemoryBounds, VorbisOfOneBytePacketsDecodedWhole)
{
    auto file = one_byte_packet_file(8); // about 4.3 KB standing for 67 M samples
    ASSERT_LT(file.size(), 5000u);
    PeakScope scope;
    auto decoded = vorbis::decode(file);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), vorbis::Error::TooLong);
    EXPECT_EQ(vorbis::message(decoded.error()), "Vorbis: too long to decode whole");
    EXPECT_LT(scope.peak_above_start(), kBudget);
}

TEST(MemoryBounds, VorbisOfOneBytePacketsStreamed)
{
    // Streamed, the same file plays to its end while the memory held stays
    // that of one block per channel and the caller's buffer.
    auto file = one_byte_packet_file(8);
    PeakScope scope;
    auto stream = vorbis::VorbisStream::create(file);
    ASSERT_TRUE(stream) << vorbis::message(stream.error());
    ASSERT_EQ(stream->channels(), 8u);
    std::vector<std::int16_t> buffer;
    std::uint64_t frames = 0;
    for (;;) {
        buffer.clear();
        std::size_t n = stream->read(buffer, 4096);
        if (n == 0)
            break;
        frames += n;
    }
    EXPECT_GT(frames * 8, vorbis::kMaxDecodedSamples);
    EXPECT_LT(scope.peak_above_start(), std::size_t(4) << 20);
}

TEST(MemoryBounds, VorbisJustWithinTheCapDecodesWhole)
{
    // 2 pages: 510 packets, about 16.7 M samples minus the first block's.
    auto file = one_byte_packet_file(2);
    PeakScope scope;
    auto decoded = vorbis::decode(file);
    ASSERT_TRUE(decoded) << vorbis::message(decoded.error());
    EXPECT_LE(decoded->samples.size(), vorbis::kMaxDecodedSamples);
    EXPECT_GT(decoded->samples.size(), vorbis::kMaxDecodedSamples / 2);
    EXPECT_LT(scope.peak_above_start(), kBudget);
}

} // namespace

} // namespace memory_bounds_test
