// Tests of UBB2 face videos: header, loop, palette, the "IV" operations in
// every band mode, and the image-alpha run lists.
#include "quelvara_codecs/ubb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace ubb_test {

using namespace quelvara_codecs;
using namespace quelvara_codecs::ubb;

namespace {

// Builds small UBB2 files and bare "IV" payloads in memory, decodes them and checks pixels,
// palettes and exact errors. Whole-file cases pass nested chunk lists through `ubb_file` and pull
// frames with `next_frame`, so they cover header checks, looping and recovery after a bad frame.
// The "IV" cases skip the container: `iv` gives the decoder one payload, the current picture,
// which it changes in place, and the previous one. The band-mode test works out each motion block
// a second time from its own tables and compares whole pictures. The last test runs alpha run
// lists over a few pixels.
DecodeError bad(std::string_view s) { return DecodeError::bitstream(s); }

// Appends the low byte first, so 14 becomes 14, 0, 0, 0.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// `ubb_file` reads the first two characters of `tag`, so it must hold at least two. `payload`
// excludes the 8-byte chunk header, which `ubb_file` adds.
struct UbbChunk {
    std::string tag;
    std::vector<std::uint8_t> payload;
};

// A UBB2 file: 64-byte header, then one superchunk per frame of unpadded chunks.
std::vector<std::uint8_t> ubb_file(std::uint16_t w, std::uint16_t h, std::uint32_t frames, std::uint32_t picture,
    std::vector<std::vector<UbbChunk>> const& superchunks)
{
    // Header bytes that are not set below stay zero, and the first superchunk starts at offset 64.
    // The error tests patch bytes by that offset.
    std::vector<std::uint8_t> out(64, 0);
    std::memcpy(out.data(), "UBB2", 4);
    out[8] = std::uint8_t(w);
    out[9] = std::uint8_t(w >> 8);
    out[10] = std::uint8_t(h);
    out[11] = std::uint8_t(h >> 8);
    // The frame count goes to offset 16 and the picture size to offset 28, both low byte first.
    // `picture` is passed separately from `w` and `h` so that a test can make them disagree.
    for (int i = 0; i < 4; ++i) {
        out[16 + std::size_t(i)] = std::uint8_t(frames >> (8 * i));
        out[28 + std::size_t(i)] = std::uint8_t(picture >> (8 * i));
    }
    for (auto const& sc : superchunks) {
        std::vector<std::uint8_t> body;
        for (auto const& c : sc) {
            // The size counts the chunk's own 8 header bytes: a fill frame with 6 payload bytes
            // gives 14.
            put_u32(body, std::uint32_t(8 + c.payload.size()));
            body.push_back(std::uint8_t(c.tag[0]));
            body.push_back(std::uint8_t(c.tag[1]));
            body.push_back(0);
            body.push_back(0);
            body.insert(body.end(), c.payload.begin(), c.payload.end());
        }
        // This size also counts its own 4-byte header, so one fill frame gives 14 + 4 = 18. Just
        // 24 bits are written, so a larger body would be cut short here without notice.
        std::uint32_t size = std::uint32_t(body.size() + 4);
        out.push_back(std::uint8_t(size));
        out.push_back(std::uint8_t(size >> 8));
        out.push_back(std::uint8_t(size >> 16));
        out.push_back(0);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// A frame whose picture is all `v` (8 × 2, mode 5: one fill of 8 × 2).
UbbChunk fill_frame(std::uint8_t v) { return { "IV", { 0xE0, 0x05, 0xE0, 0x00, 7, v } }; }

// Taking `payload` as a vector lets a case be written as a brace list. `cur` keeps what a call
// wrote, so cases that share a buffer see the pixels of earlier ones.
std::expected<void, DecodeError> iv(std::vector<std::uint8_t> const& payload, std::vector<std::uint8_t>& cur, std::vector<std::uint8_t> const& prev, std::uint32_t w)
{
    return decode_iv(payload, cur, prev, w);
}

} // namespace

TEST(Ubb, HeaderErrors)
{
    // One byte less than the fixed header.
    EXPECT_EQ(UbbVideo::create(std::vector<std::uint8_t>(63, 0)).error().kind, DecodeErrorKind::Truncated);
    auto good = ubb_file(8, 2, 0, 16, {});
    ASSERT_TRUE(UbbVideo::create(good));
    // Flipping one bit in each of the four magic bytes in turn shows that they are all compared.
    for (std::size_t i = 0; i < 4; ++i) {
        auto b = good;
        b[i] ^= 1;
        EXPECT_EQ(UbbVideo::create(b).error().kind, DecodeErrorKind::NotUbb2);
    }
    // 8 × 2 needs 16 bytes, so 15 is too small. The upper limit is 4096 × 4096 = 16,777,216: one
    // more is refused even for a tiny picture, and exactly that many is accepted further down.
    EXPECT_EQ(UbbVideo::create(ubb_file(8, 2, 0, 15, {})).error().kind, DecodeErrorKind::InvalidFileHeader);
    EXPECT_EQ(UbbVideo::create(ubb_file(0, 2, 0, 16, {})).error().kind, DecodeErrorKind::InvalidFileHeader);
    EXPECT_EQ(UbbVideo::create(ubb_file(8, 2, 0, 16'777'217, {})).error().kind, DecodeErrorKind::InvalidFileHeader);
    // 65535 × 65535 is 4,294,836,225, which still fits in 32 bits and in the stated size, so it is
    // the upper limit that must refuse this.
    EXPECT_EQ(UbbVideo::create(ubb_file(65535, 65535, 0, 0xFFFFFFFF, {})).error().kind, DecodeErrorKind::InvalidFileHeader);
    EXPECT_TRUE(UbbVideo::create(ubb_file(4096, 4096, 0, 16'777'216, {})));
    // No superchunk at all.
    auto v = UbbVideo::create(good);
    EXPECT_EQ(v->next_frame().error().kind, DecodeErrorKind::Truncated);
}

TEST(Ubb, LoopsAtFrameCountAndEnd)
{
    std::vector<std::vector<UbbChunk>> scs = { { fill_frame(1) }, { fill_frame(2) }, { fill_frame(3) } };
    // The header says two frames though three superchunks follow, so the third must not be
    // reached.
    auto two = UbbVideo::create(ubb_file(8, 2, 2, 16, scs));
    ASSERT_TRUE(two);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        auto f = two->next_frame();
        ASSERT_TRUE(f) << f.error().message();
        // Packs both results into one number: 21 is fill value 2 at index 1. The index goes back
        // to 0 with the loop.
        seen.push_back(f->picture[0] * 10 + int(f->index));
    }
    EXPECT_EQ(seen, (std::vector<int> { 10, 21, 10, 21, 10 }));
    // Over a range the caller holds, with no frame limit: all three, then again.
    auto bytes = ubb_file(8, 2, 0, 16, scs);
    auto over = UbbVideo::create_over(bytes);
    seen.clear();
    for (int i = 0; i < 4; ++i)
        seen.push_back(over->next_frame()->picture[0]);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3, 1 }));
    // The total keeps counting through the restart, unlike the frame index.
    EXPECT_EQ(over->frames_decoded(), 4u);
}

TEST(Ubb, SuperchunkAndChunkErrors)
{
    auto bytes = ubb_file(8, 2, 0, 16, { { fill_frame(1) } });
    {
        auto b = bytes;
        // Offset 64 is the low byte of the superchunk size. 3 is less than the 4 bytes that the
        // size field itself takes.
        b[64] = 3; // size 3
        EXPECT_EQ(UbbVideo::create(b)->next_frame().error().kind, DecodeErrorKind::InvalidSuperchunk);
        // The 24-bit size is read as signed, so a set top bit is an invalid size and not merely
        // one that is too long.
        b[64] = 0; b[65] = 0; b[66] = 0x80; // negative
        EXPECT_EQ(UbbVideo::create(b)->next_frame().error().kind, DecodeErrorKind::InvalidSuperchunk);
        // 240 is a valid size, but only 18 bytes follow the header, hence `Truncated` and not
        // `InvalidSuperchunk`.
        b[64] = 0xF0; b[66] = 0; // past the end
        EXPECT_EQ(UbbVideo::create(b)->next_frame().error().kind, DecodeErrorKind::Truncated);
    }
    {
        auto b = bytes;
        // Offset 68 is the low byte of the first chunk's size, just after the 4-byte superchunk
        // header.
        b[68] = 7; // chunk size below 8
        EXPECT_EQ(UbbVideo::create(b)->next_frame().error().kind, DecodeErrorKind::InvalidChunk);
        b[68] = 0xFF; b[71] = 0xFF; // past the superchunk
        EXPECT_EQ(UbbVideo::create(b)->next_frame().error().kind, DecodeErrorKind::InvalidChunk);
    }
    // An unknown chunk ends the walk: the "IV" after it is not decoded.
    auto skipped = UbbVideo::create(ubb_file(8, 2, 0, 16, { { { "I0", {} }, { "QQ", { 1 } }, fill_frame(5) } }));
    auto f = skipped->next_frame();
    ASSERT_TRUE(f);
    // The frame still succeeds, and the picture keeps its initial zeros.
    EXPECT_EQ(f->picture[0], 0);
    // A frame error: the next call goes on with the next superchunk.
    auto errs = UbbVideo::create(ubb_file(8, 2, 0, 16, { { { "IV", { 0x21, 0 } } }, { fill_frame(4) } }));
    EXPECT_EQ(errs->next_frame().error(), bad("no block mode"));
    EXPECT_EQ(errs->next_frame()->picture[0], 4);
}

TEST(Ubb, PaletteAndRunList)
{
    // First entry 10, count 2, then two triples of 6-bit components. The final 255 is surplus and
    // is ignored.
    std::vector<std::uint8_t> pl = { 10, 2, 63, 0, 31, 1, 2, 3, 255 };
    // Longer than the 65,536 bytes that the run list keeps, so the 7 at the far end is cut off.
    std::vector<std::uint8_t> ia(70000, 0);
    ia[0] = 1;
    ia[1] = 4;
    ia[2] = 255;
    ia[69999] = 7;
    auto v = UbbVideo::create(ubb_file(8, 2, 0, 16, { { { "PL", pl }, { "IA", ia }, { "SD", {} } } }));
    auto f = v->next_frame();
    ASSERT_TRUE(f) << f.error().message();
    // Components are multiplied by 4 before packing: 63 becomes 252 and 31 becomes 124, which
    // gives 31, 0, 15 in 5-6-5 bits.
    EXPECT_EQ(f->palette[10], std::uint16_t((252 >> 3) << 11 | 0 << 5 | (124 >> 3)));
    EXPECT_EQ(f->palette[11], std::uint16_t((4 >> 3) << 11 | (8 >> 2) << 5 | (12 >> 3)));
    EXPECT_EQ(f->run_list.size(), 65536u);
    EXPECT_EQ(f->run_list[1], 4);

    Palette p {};
    Palette565 p565 {};
    // 200 + 100 runs past entry 255. The next case promises two entries, 6 bytes, but holds only
    // 3.
    EXPECT_EQ(decode_palette(std::vector<std::uint8_t> { 200, 100 }, p, p565).error(), bad("invalid palette chunk"));
    EXPECT_EQ(decode_palette(std::vector<std::uint8_t> { 0, 2, 1, 2, 3 }, p, p565).error(), bad("invalid palette chunk"));
    // A zero count passes here with a single data byte, while below, with first entry 0 and 768
    // bytes, it fills all 256 entries.
    EXPECT_TRUE(decode_palette(std::vector<std::uint8_t> { 255, 0, 0 }, p, p565));
    std::vector<std::uint8_t> full = { 0, 0 };
    full.resize(2 + 768, 63);
    ASSERT_TRUE(decode_palette(full, p, p565));
    EXPECT_EQ(p565[255], 0xFFFF); // 63 × 4 = 252: 31, 63, 31
}

TEST(UbbIv, SpotCases)
{
    // Two rows of 8, the height of one mode 5 band.
    std::vector<std::uint8_t> prev(16, 0), cur(16, 0);
    EXPECT_EQ(iv({ 0x01, 0x88, 0 }, cur, prev, 8).error(), bad("no block mode"));
    EXPECT_TRUE(iv({ 0xE0, 0x05 }, cur, prev, 8));
    // The second mode change comes when only one of the eight columns has been written.
    EXPECT_EQ(iv({ 0xE0, 0x05, 0x60, 1, 2, 0xE0, 0x05 }, cur, prev, 8).error(), bad("bad block mode"));
    // 0x30 is 48, one above the highest mode.
    EXPECT_EQ(iv({ 0xE0, 0x30 }, cur, prev, 8).error(), bad("bad block mode"));
    // Mode 1 ends the picture, so the bytes after it are not read as operations.
    EXPECT_TRUE(iv({ 0xE0, 0x01, 0xFF, 0xFF }, cur, prev, 8));
    EXPECT_EQ(iv({ 0xE0 }, cur, prev, 8).error(), bad("frame data ends early"));
    // A literal column needs one byte per band row, two in mode 5.
    EXPECT_EQ(iv({ 0xE0, 0x05, 0x60, 1 }, cur, prev, 8).error(), bad("bad literal column"));
    // The width byte is stored less 2, so 0 means 2 columns × 2 rows = 4 bytes, and only 3 are
    // there.
    EXPECT_EQ(iv({ 0xE0, 0x05, 0xA0, 0, 1, 2, 3 }, cur, prev, 8).error(), bad("bad literal block"));
    // A motion block needs two bytes after it even in a mode whose offset takes one. That is why
    // the valid one-byte cases here end with 0xE0, 0x01.
    EXPECT_EQ(iv({ 0xE0, 0x05, 0x01, 0x88 }, cur, prev, 8).error(), bad("block copy data ends early"));

    // Width 8, mode 5: a literal block of 8 × 2, column by column; the next
    // mode change moves p to row 2.
    std::vector<std::uint8_t> big_prev(32, 0), big(32, 0);
    std::vector<std::uint8_t> payload = { 0xE0, 0x05, 0xA0, 0x06 };
    for (int i = 0; i < 16; ++i)
        payload.push_back(std::uint8_t(100 + i));
    payload.insert(payload.end(), { 0xE0, 0x05, 0x60, 7, 8 });
    ASSERT_TRUE(iv(payload, big, big_prev, 8));
    EXPECT_EQ(big[0], 100);
    EXPECT_EQ(big[8], 101);
    EXPECT_EQ(big[1], 102);
    EXPECT_EQ(big[15], 115);
    EXPECT_EQ(big[16], 7); // the literal column at row 2
    EXPECT_EQ(big[24], 8);

    // Mode 5 offset byte 0x88: the same place of the previous frame.
    std::vector<std::uint8_t> p2(16), c2(16, 0);
    for (int i = 0; i < 16; ++i)
        p2[std::size_t(i)] = std::uint8_t(50 + i);
    // In mode 5 each nibble of the offset byte is stored plus 8, so 0x88 means 0 rows and 0
    // columns. 0x77 below means -1 and -1, which is 9 bytes before the start of the picture.
    ASSERT_TRUE(iv({ 0xE0, 0x05, 0x03, 0x88, 0xE0, 0x01 }, c2, p2, 8)); // length index 3: 4 wide
    EXPECT_EQ(c2[0], 50);
    EXPECT_EQ(c2[3], 53);
    EXPECT_EQ(c2[11], 61);
    EXPECT_EQ(c2[4], 0);
    // One pixel up-left is outside.
    EXPECT_EQ(iv({ 0xE0, 0x05, 0x03, 0x77, 0xE0, 0x01 }, c2, p2, 8).error(), bad("block outside the frame"));
    // Fills and copies past the buffer.
    EXPECT_EQ(iv({ 0xE0, 0x05, 0xE0, 0x00, 20, 1 }, c2, p2, 8).error(), bad("block outside the frame"));
    EXPECT_EQ(iv({ 0xE0, 0x05, 0x20, 20 }, c2, p2, 8).error(), bad("block outside the frame"));
}

// Generated motion blocks in every band mode and orientation, against a
// plain reading of the mode table.
TEST(UbbIv, EveryBandModeAndOrientation)
{
    constexpr std::uint32_t w = 64, h = 48;
    // A fixed seed makes a failure repeatable. Adding or moving an `rng()` call changes all the
    // blocks generated after it.
    std::mt19937 rng(5);
    std::vector<std::uint8_t> prev(w * h), start(w * h);
    for (auto& b : prev)
        b = std::uint8_t(rng());
    for (auto& b : start)
        b = std::uint8_t(rng());
    int compared = 0, outside = 0;
    for (unsigned m = 2; m <= 47; ++m) {
        // Move p to row 20, column 11: copies of whole rows and mode changes.
        std::vector<std::uint8_t> prelude;
        // Each round copies one band of 4 rows across the full width, and the next mode change
        // steps over the rest of that band, so five rounds reach row 20. The count is stored less
        // 1.
        for (int i = 0; i < 5; ++i)
            prelude.insert(prelude.end(), { 0xE0, 0x04, 0x20, std::uint8_t(w - 1) });
        // The count 10 copies 11 columns, which puts p at column 11.
        prelude.insert(prelude.end(), { 0xE0, std::uint8_t(m), 0x20, 10 });
        std::int64_t p = 20 * w + 11;
        unsigned band = m <= 4 ? m : m <= 7 ? m - 3 : m <= 15 ? 2 : m <= 23 ? 3 : m <= 31 ? 4 : m <= 39 ? 2 : 3;
        // The prelude itself changes pixels, so the expected picture starts from its result and
        // not from `start`.
        auto before = start;
        auto end_payload = prelude;
        end_payload.insert(end_payload.end(), { 0xE0, 0x01 });
        ASSERT_TRUE(iv(end_payload, before, prev, w)) << m;
        for (int trial = 0; trial < 24; ++trial) {
            // The top three bits of the operation choose the orientation and the low five the
            // length index. 24 trials use each orientation three times.
            unsigned o = unsigned(trial) & 7;
            unsigned li = rng() % 32;
            if ((o & 1) && li == 0)
                li = 1; // those are the other operations
            std::uint8_t u = std::uint8_t(o << 5 | li);
            std::uint8_t b0 = std::uint8_t(rng()), b1 = std::uint8_t(rng());
            if (m == 32 || m == 40)
                b1 = std::uint8_t(0xFC + (rng() % 4)); // a source not far behind
            if (m <= 4)
                b1 = std::uint8_t(0x7C + (rng() % 8));
            // The reference.
            static constexpr int len2[32] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 44, 48, 52, 56 };
            static constexpr int len3[32] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44 };
            static constexpr int len4[32] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 30, 32, 34, 36, 38 };
            int g = band == 2 ? len2[li] : band == 3 ? len3[li] : len4[li];
            std::int64_t off;
            bool two = m <= 4 || m == 32 || m == 40;
            if (m <= 4)
                off = b0 + 256 * b1 - 32768;
            else if (m == 32 || m == 40)
                off = b0 + 256 * b1 - 65536;
            else if (m <= 7)
                off = ((b0 >> 4) - 8) * std::int64_t(w) + ((b0 & 15) - 8);
            else if (m <= 31) {
                static constexpr int px[8] = { -2, -14, -8, -8, -2, -14, -2, -14 }, py[8] = { -8, -8, -2, -14, -2, -2, -14, -14 };
                // The high nibble is the row and the low nibble the column, each shifted by a
                // table entry for the mode. Mode 8 with 0x82 gives (8 - 8) × 64 + 2 - 2 = 0.
                off = ((b0 >> 4) + py[m & 7]) * std::int64_t(w) + (b0 & 15) + px[m & 7];
            } else {
                static constexpr int tx[7] = { -16, -8, -24, 8, -4, -12, 4 }, ts[7] = { 5, 4, 4, 4, 3, 3, 3 }, ty[7] = { -8, -16, -16, -16, -32, -32, -32 };
                int k = int((m - 1) & 7);
                // The byte is split at bit `ts[k]`. Mode 33 with 0xFF gives row 7 - 8 = -1 and
                // column 31 - 16 = 15, an offset of -49. The row part is negative for every byte
                // value, so the source starts before p.
                off = ((b0 >> ts[k]) + ty[k]) * std::int64_t(w) + (b0 & ((1 << ts[k]) - 1)) + tx[k];
            }
            // Source step per pixel, then per band row, with 64 standing for `w`. The first four
            // entries are the plain copy and its mirrors; the last four swap rows and columns.
            // Changing `w` means changing this table too.
            static constexpr int ps[8][2] = { { 1, 64 }, { -1, 64 }, { 1, -64 }, { -1, -64 }, { 64, 1 }, { -64, 1 }, { 64, -1 }, { -64, -1 } };
            auto expect = before;
            // Must stay a reference: from mode 32 on, the source is the picture being written, so
            // an overlapping block reads pixels that it has just produced.
            auto const& src = m >= 32 ? expect : prev;
            bool ok = true;
            for (unsigned r = 0; r < band && ok; ++r)
                for (int k = 0; k < g; ++k) {
                    std::int64_t row = r, d = p + row * w + k, s = p + off + row * ps[o][1] + k * ps[o][0];
                    // Only the ends of the buffer count. A run of 56 from column 11 passes column
                    // 63 and goes on in the next row, which is not an error.
                    if (d >= std::int64_t(w * h) || s < 0 || s >= std::int64_t(w * h)) {
                        ok = false;
                        break;
                    }
                    expect[std::size_t(d)] = src[std::size_t(s)];
                }
            auto payload = prelude;
            payload.push_back(u);
            payload.push_back(b0);
            payload.push_back(two ? b1 : 0x00);
            auto got = start;
            auto r = iv(payload, got, prev, w);
            // Checked before the padding case because the decoder meets the bad block first, so
            // this error wins over the one from the padding byte.
            if (!ok) {
                ++outside;
                ASSERT_FALSE(r) << "mode " << m << " u " << int(u);
                EXPECT_EQ(r.error(), bad("block outside the frame"));
                continue;
            }
            if (!two) {
                // The padding byte was read as the next operation (0x00 = a
                // motion block that needs two more bytes).
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error(), bad("block copy data ends early"));
                payload.pop_back();
                payload.insert(payload.end(), { 0xE0, 0x01 });
                // The refused call may already have written to `got`, so the second run needs a
                // fresh copy.
                got = start;
                r = iv(payload, got, prev, w);
            }
            ASSERT_TRUE(r) << "mode " << m << " u " << int(u) << ": " << r.error().message();
            EXPECT_EQ(got, expect) << "mode " << m << " u " << int(u);
            ++compared;
        }
    }
    // Of 46 modes × 24 trials = 1104 blocks, enough must be compared pixel by pixel; otherwise the
    // test could pass on out-of-range blocks alone.
    EXPECT_GT(compared, 600);
    EXPECT_GT(outside, 0);
}

TEST(UbbIa, ComposeAndCoverage)
{
    std::vector<std::uint16_t> palette(256, 0);
    // Entry i holds i × 257, so an expected value shows its index: 771 is entry 3.
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = std::uint16_t(i * 257);
    std::vector<std::uint8_t> face = { 1, 2, 3, 4 };
    {
        std::vector<std::uint16_t> t(4, 0xFFFF);
        // Kind 1 is a run with one level for all its pixels: count, then level. At 255 the colour
        // is stored unchanged.
        compose_ubb_ia(t, face, palette, std::vector<std::uint8_t> { 1, 4, 255 });
        EXPECT_EQ(t, (std::vector<std::uint16_t> { 257, 514, 771, 1028 }));
    }
    {
        std::vector<std::uint16_t> t(4, 9);
        // Kind 0 skips pixels, with a count of three bytes, low byte first. The skip moves through
        // the face as well, so the third pixel takes the third face byte, 3.
        compose_ubb_ia(t, face, palette, std::vector<std::uint8_t> { 0, 2, 0, 0, 1, 2, 255 });
        EXPECT_EQ(t, (std::vector<std::uint16_t> { 9, 9, 771, 1028 }));
        EXPECT_EQ(ubb_ia_coverage(std::vector<std::uint8_t> { 0, 2, 0, 0, 1, 2, 255 }, 4), (std::vector<std::uint8_t> { 0, 0, 1, 1 }));
    }
    {
        std::vector<std::uint16_t> t(4, 9);
        // A skip of zero ends the list and leaves the target as it was.
        compose_ubb_ia(t, face, palette, std::vector<std::uint8_t> { 0, 0, 0, 0 });
        EXPECT_EQ(t, (std::vector<std::uint16_t>(4, 9)));
        EXPECT_EQ(ubb_ia_coverage(std::vector<std::uint8_t> { 0, 0, 0, 0 }, 4), (std::vector<std::uint8_t>(4, 0)));
    }
    {
        // A varying run at level 255 drops the colour's lowest green bit.
        std::vector<std::uint16_t> t(2, 0);
        std::vector<std::uint16_t> pal = { 0xFFFF, 0x0020 };
        // Kind 2 carries one level per pixel after the count. 0x0020 is nothing but the lowest
        // green bit, so it becomes 0, while the kind 1 run below keeps it.
        compose_ubb_ia(t, std::vector<std::uint8_t> { 0, 1 }, pal, std::vector<std::uint8_t> { 2, 2, 255, 255 });
        EXPECT_EQ(t[0], 0xFFDF);
        EXPECT_EQ(t[1], 0x0000);
        // The face data shorter than the run: index 0.
        std::vector<std::uint16_t> t2(3, 0);
        compose_ubb_ia(t2, std::vector<std::uint8_t> { 1 }, pal, std::vector<std::uint8_t> { 1, 3, 255 });
        EXPECT_EQ(t2, (std::vector<std::uint16_t> { 0x0020, 0xFFFF, 0xFFFF }));
    }
    // Runs that go past the target or the list stop cleanly.
    std::vector<std::uint16_t> t(3, 0);
    compose_ubb_ia(t, face, palette, std::vector<std::uint8_t> { 1, 200, 255 });
    // The run claims 200 levels, but the list holds just one.
    compose_ubb_ia(t, face, palette, std::vector<std::uint8_t> { 2, 200, 1 });
    // A skip of 16,777,215 pixels, far past the three in the target.
    compose_ubb_ia(t, face, palette, std::vector<std::uint8_t> { 0, 0xFF, 0xFF, 0xFF, 1, 1, 255 });
    // Coverage marks the pixels of a run even at level 0, and it is cut at the requested length.
    EXPECT_EQ(ubb_ia_coverage(std::vector<std::uint8_t> { 1, 200, 0 }, 3), (std::vector<std::uint8_t> { 1, 1, 1 }));
    // An unknown kind covers nothing.
    EXPECT_EQ(ubb_ia_coverage(std::vector<std::uint8_t> { 9 }, 2), (std::vector<std::uint8_t> { 0, 0 }));
    // The result is 14, 29, 14, below the exact halves 15.5, 31.5 and 15.5, so a blend with
    // ordinary rounding would fail here.
    EXPECT_EQ(blend_ubb_pixel565(0x0000, 128, 0xFFFF), std::uint16_t(14 << 11 | 29 << 5 | 14));
}

} // namespace ubb_test
