// Tests of the HNM6 motion, short-motion and copy blocks: every orientation
// of every block size, the copy orders, wrapping and sources outside the frame.
#include "quelvara_codecs/hnm6.h"

#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

#include <set>

namespace hnm6_motion_test {

using namespace quelvara_codecs;
using namespace quelvara_codecs::hnm6;
using namespace hnm6_writer;

namespace {

using Px = std::uint32_t;

// Distinct pixel values.
std::vector<Px> pattern(std::size_t n, Px base)
{
    std::vector<Px> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = base + Px(i) * 7 + 1;
    return out;
}

// The w × h block that orientation t makes from `plane` with source corner
// (sx, sy), row after row: destination (j, i) takes (sx + K, sy + L).
std::vector<Px> oriented(std::vector<Px> const& plane, int width, unsigned t, int w, int h, int sx, int sy)
{
    std::vector<Px> out;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            int k = 0, l = 0;
            switch (t) {
            case 0: k = j; l = i; break;
            case 1: k = w - 1 - j; l = i; break;
            case 2: k = j; l = h - 1 - i; break;
            case 3: k = w - 1 - j; l = h - 1 - i; break;
            case 4: k = h - 1 - i; l = w - 1 - j; break;
            case 5: k = i; l = w - 1 - j; break;
            case 6: k = h - 1 - i; l = j; break;
            case 7: k = i; l = j; break;
            }
            out.push_back(plane[std::size_t((sy + l) * width + sx + k)]);
        }
    return out;
}

std::vector<Px> block_of(std::span<const Px> frame, int width, int x, int y, int w, int h)
{
    std::vector<Px> out;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            out.push_back(frame[std::size_t((y + i) * width + x + j)]);
    return out;
}

// A decoder whose planes hold `previous` then `current_before` (for a film,
// the first frame decoded lands in the second half) or only `current_before`.
Hnm6Decoder<Px> with_planes(int w, int h, bool film, std::vector<Px> const& previous, std::vector<Px> const& current_before)
{
    std::vector<Px> planes = film ? previous : std::vector<Px> {};
    planes.insert(planes.end(), current_before.begin(), current_before.end());
    auto d = Hnm6Decoder<Px>::create(std::uint32_t(w), std::uint32_t(h), 4096, film, planes);
    EXPECT_TRUE(d);
    return std::move(*d);
}

std::string bits_of(unsigned v, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s += ((v >> i) & 1) ? '1' : '0';
    return s;
}

// A warp's motion block: its code ("10" for 8×8, "0" for a 4×4 quarter), its
// two motion bytes and the high two bits of its orientation.
void warp_motion(FrameWriter& f, std::string const& code, std::pair<unsigned, unsigned> bytes, unsigned orientation_high)
{
    f.bits.code(code);
    f.motion_bytes(bytes.first, bytes.second);
    f.bits.code(bits_of(orientation_high, 2));
}

} // namespace

TEST(Hnm6Motion, OrderTablesReadEverySourceOnceBeforeItsWrite)
{
    for (auto [w, h] : std::vector<std::pair<int, int>> { { 8, 8 }, { 8, 4 }, { 4, 8 }, { 4, 4 }, { 4, 2 }, { 2, 4 }, { 2, 2 } }) {
        for (unsigned t = 0; t < 8; ++t) {
            auto ops = motion_order(t, unsigned(w), unsigned(h));
            ASSERT_EQ(ops.size(), std::size_t(2 * w * h));
            int sw = t >= 4 ? h : w, sh = t >= 4 ? w : h; // the source block's size
            std::set<int> read, written;
            for (auto op : ops) {
                int r = (op >> 3) & 7, c = op & 7;
                if (!(op & 0x80)) {
                    EXPECT_TRUE(r < sh && c < sw) << w << "x" << h << " t" << t;
                    EXPECT_TRUE(read.insert(r * 8 + c).second);
                    continue;
                }
                EXPECT_TRUE(r < h && c < w);
                EXPECT_TRUE(written.insert(r * 8 + c).second);
                int e = 0;
                switch (t) {
                case 0: e = r * 8 + c; break;
                case 1: e = r * 8 + (w - 1 - c); break;
                case 2: e = (h - 1 - r) * 8 + c; break;
                case 3: e = (h - 1 - r) * 8 + (w - 1 - c); break;
                case 4: e = (w - 1 - c) * 8 + (h - 1 - r); break;
                case 5: e = (w - 1 - c) * 8 + r; break;
                case 6: e = c * 8 + (h - 1 - r); break;
                case 7: e = c * 8 + r; break;
                }
                EXPECT_TRUE(read.count(e)) << w << "x" << h << " t" << t << " write before read";
            }
        }
    }
}

// Warp motion blocks, 8×8 and 4×4, in all eight orientations (natural copy).
TEST(Hnm6Motion, WarpMotionAllOrientations)
{
    auto before = pattern(16 * 8, 1000);
    for (unsigned t = 0; t < 8; ++t) {
        FrameWriter f;
        f.quality = 20;
        // Block 0: onto itself (b0 = 0, b1 = 0x40, both bits 0): unchanged.
        warp_motion(f, "10", { 0x00, 0x40 }, 0);
        // Block 1: from block 0 with orientation t.
        warp_motion(f, "10", long_motion(8, 0, 0, 0, 0, t & 1), t >> 1);
        auto d = with_planes(16, 8, false, {}, before);
        ASSERT_TRUE(d.decode_frame(f.finish(), true)) << t;
        EXPECT_EQ(block_of(d.current_frame(), 16, 0, 0, 8, 8), block_of(before, 16, 0, 0, 8, 8));
        EXPECT_EQ(block_of(d.current_frame(), 16, 8, 0, 8, 8), oriented(before, 16, t, 8, 8, 0, 0)) << t;
    }
    // 4×4: block 1 as four quarters, each a warp motion from block 0.
    for (unsigned t = 0; t < 8; ++t) {
        FrameWriter f;
        f.quality = 20;
        warp_motion(f, "10", { 0x00, 0x40 }, 0);
        f.bits.code("0");
        std::vector<std::pair<int, int>> sources = { { 0, 0 }, { 4, 1 }, { 2, 4 }, { 1, 3 } };
        for (auto [sx, sy] : sources)
            warp_motion(f, "0", long_motion(8, 0, sx, sy, 4, t & 1), t >> 1);
        auto d = with_planes(16, 8, false, {}, before);
        ASSERT_TRUE(d.decode_frame(f.finish(), true)) << t;
        int q = 0;
        for (auto [sx, sy] : sources) {
            int dx = 8 + 4 * (q & 1), dy = 4 * (q >> 1);
            EXPECT_EQ(block_of(d.current_frame(), 16, dx, dy, 4, 4), oriented(before, 16, t, 4, 4, sx, sy)) << t << " quarter " << q;
            ++q;
        }
    }
}

TEST(Hnm6Motion, WarpShortMotion)
{
    // 16×24 warp; block (8, 16) as four short-motion quarters.
    auto before = pattern(16 * 24, 5000);
    struct Q {
        unsigned l; // the 9-bit index
        unsigned t;
        int sx, sy; // source corner it must give
    };
    // l < 96: dx = -2 - (l mod 12), dy = 6 - l / 12; else dx = 19 - (l & 31),
    // dy = -2 - ((l - 96) >> 5), one less above 287.
    std::vector<Q> qs = { { 40, 3, 8 - 2 - 4, 16 + 6 - 3 }, { 61, 6, 8 - 2 - 1, 16 + 6 - 5 }, { 180, 5, 8 + 19 - 20, 16 - 2 - 2 }, { 302, 7, 8 + 19 - 14, 16 - 2 - 6 - 1 } };
    FrameWriter f;
    f.quality = 20;
    for (int b = 0; b < 5; ++b) // blocks before (8, 16) onto themselves
        warp_motion(f, "10", long_motion((b % 2) * 8, (b / 2) * 8, (b % 2) * 8, (b / 2) * 8, 0, 0), 0);
    f.bits.code("0"); // four 4×4 quarters
    f.bits.code("1"); // first quarter: four 2×2 short-motion blocks
    for (auto const& q : qs) {
        unsigned h = q.l & 0xFF;
        unsigned v = ((h / 16) << 4) | ((h % 16) << 8) | (q.t << 1) | (q.l >> 8);
        f.shorts.value(v);
    }
    for (int i = 0; i < 3; ++i) { // the other quarters onto themselves
        int qx = 8 + 4 * ((i + 1) & 1), qy = 16 + 4 * ((i + 1) >> 1);
        warp_motion(f, "0", long_motion(8, 16, qx, qy, 4, 0), 0);
    }
    auto d = with_planes(16, 24, false, {}, before);
    auto r = d.decode_frame(f.finish(), true);
    ASSERT_TRUE(r) << r.error().message();
    int i = 0;
    for (auto const& q : qs) {
        int dx = 8 + 2 * (i & 1), dy = 16 + 2 * (i >> 1);
        EXPECT_EQ(block_of(d.current_frame(), 16, dx, dy, 2, 2), oriented(before, 16, q.t, 2, 2, q.sx, q.sy)) << "value " << i;
        ++i;
    }
}

TEST(Hnm6Motion, WarpMotionWrapsAcrossTheEdges)
{
    // 32×16 warp, block (0, 0): sx = 0 + 128 - val; val 133 gives -5 -> 27.
    // Block (8, 0): val 101 gives 35 -> 3.
    auto before = pattern(32 * 16, 9000);
    FrameWriter f;
    f.quality = 20;
    auto code_val = [&](int val) { warp_motion(f, "10", { unsigned((val & 1) << 7), unsigned(val >> 1) }, 0); };
    code_val(133);
    code_val(101);
    for (int b = 2; b < 8; ++b)
        warp_motion(f, "10", long_motion(8 * (b % 4), 8 * (b / 4), 8 * (b % 4), 8 * (b / 4), 0, 0), 0);
    auto d = with_planes(32, 16, false, {}, before);
    auto r = d.decode_frame(f.finish(), true);
    ASSERT_TRUE(r) << r.error().message();
    // Block 0 reads columns 27 … 34: the last five of each row and the first three of the next.
    std::vector<Px> expect0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            expect0.push_back(before[std::size_t(i * 32 + 27 + j)]);
    EXPECT_EQ(block_of(d.current_frame(), 32, 0, 0, 8, 8), expect0);
    // Block 1 reads columns 3 … 10, of which 3 … 7 block 0 has just written:
    // a warp is decoded in place.
    std::vector<Px> expect1;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            expect1.push_back(j < 5 ? expect0[std::size_t(i * 8 + 3 + j)] : before[std::size_t(i * 32 + 3 + j)]);
    EXPECT_EQ(block_of(d.current_frame(), 32, 8, 0, 8, 8), expect1);
}

// Film key-frame motion (ordered copies): 8×8, 8×4, 4×8 and 4×4 long forms and
// 4×2, 2×4, 2×2 short forms, all orientations.
TEST(Hnm6Motion, KeyFrameMotionAllSizesAndOrientations)
{
    auto before = pattern(16 * 8, 300);
    for (unsigned t = 0; t < 8; ++t) {
        auto self = [](FrameWriter& f) {
            f.bits.code("111");
            f.motion_bytes(0x00, 0x40);
            f.bits.code("00");
        };
        auto run = [&](FrameWriter& f) {
            auto d = with_planes(16, 8, true, std::vector<Px>(16 * 8, 0), before);
            f.quality = -20;
            auto r = d.decode_frame(f.finish(), false);
            EXPECT_TRUE(r) << r.error().message();
            EXPECT_EQ(block_of(d.current_frame(), 16, 0, 0, 8, 8), block_of(before, 16, 0, 0, 8, 8));
            return std::vector<Px>(d.current_frame().begin(), d.current_frame().end());
        };
        {
            FrameWriter f;
            self(f);
            f.bits.code("111");
            auto [b0, b1] = long_motion(8, 0, 0, 0, 0, t & 1);
            f.motion_bytes(b0, b1);
            f.bits.code(bits_of(t >> 1, 2));
            auto got = run(f);
            EXPECT_EQ(block_of(got, 16, 8, 0, 8, 8), oriented(before, 16, t, 8, 8, 0, 0)) << "8x8 t" << t;
        }
        {
            // 01: left and right halves of 4×8, both motion blocks.
            FrameWriter f;
            self(f);
            f.bits.code("01");
            for (int half = 0; half < 2; ++half) {
                f.bits.code("1");
                int sw = t >= 4 ? 8 : 4; // the source block is 8 wide for t >= 4
                int sx = half == 0 ? 0 : 8 - sw, sy = 0;
                auto [b0, b1] = long_motion(8, 0, sx, sy, 4, t & 1);
                f.motion_bytes(b0, b1);
                f.bits.code(bits_of(t >> 1, 2));
            }
            auto got = run(f);
            int sw = t >= 4 ? 8 : 4;
            if (t >= 4) {
                // A 4×8 block turned takes an 8×4 source: it must fit in rows 0 … 3.
                EXPECT_EQ(block_of(got, 16, 8, 0, 4, 8), oriented(before, 16, t, 4, 8, 0, 0)) << "4x8 t" << t;
                EXPECT_EQ(block_of(got, 16, 12, 0, 4, 8), oriented(before, 16, t, 4, 8, 8 - sw, 0)) << "4x8 t" << t;
            } else {
                EXPECT_EQ(block_of(got, 16, 8, 0, 4, 8), oriented(before, 16, t, 4, 8, 0, 0)) << "4x8 t" << t;
                EXPECT_EQ(block_of(got, 16, 12, 0, 4, 8), oriented(before, 16, t, 4, 8, 4, 0)) << "4x8 t" << t;
            }
        }
        {
            // 00: top and bottom halves of 8×4.
            FrameWriter f;
            self(f);
            f.bits.code("00");
            for (int half = 0; half < 2; ++half) {
                f.bits.code("1");
                auto [b0, b1] = long_motion(8, 0, 0, half * (t >= 4 ? 0 : 4), 4, t & 1);
                f.motion_bytes(b0, b1);
                f.bits.code(bits_of(t >> 1, 2));
            }
            auto got = run(f);
            EXPECT_EQ(block_of(got, 16, 8, 0, 8, 4), oriented(before, 16, t, 8, 4, 0, 0)) << "8x4 t" << t;
            EXPECT_EQ(block_of(got, 16, 8, 4, 8, 4), oriented(before, 16, t, 8, 4, 0, t >= 4 ? 0 : 4)) << "8x4 t" << t;
        }
        {
            // 10: four 4×4 quarters: 00 (4×4 long), 01 (two 4×2 short),
            // 10 (two 2×4 short), 11 (four 2×2 short).
            FrameWriter f;
            self(f);
            f.bits.code("10");
            f.bits.code("00");
            {
                auto [b0, b1] = long_motion(8, 0, 1, 2, 4, t & 1);
                f.motion_bytes(b0, b1);
                f.bits.code(bits_of(t >> 1, 2));
            }
            f.bits.code("01");
            for (int i = 0; i < 2; ++i) {
                f.bits.code("0");
                auto [b0, b1] = short_motion_current(8, 0, 2 + i, 1 + i, t);
                f.motion_bytes(b0, b1);
            }
            f.bits.code("10");
            for (int i = 0; i < 2; ++i) {
                f.bits.code("0");
                auto [b0, b1] = short_motion_current(8, 0, 3 - i, 2 * i, t);
                f.motion_bytes(b0, b1);
            }
            f.bits.code("11");
            for (int i = 0; i < 4; ++i) {
                auto [b0, b1] = short_motion_current(8, 0, i, 6 - i, t);
                f.motion_bytes(b0, b1);
            }
            auto got = run(f);
            EXPECT_EQ(block_of(got, 16, 8, 0, 4, 4), oriented(before, 16, t, 4, 4, 1, 2)) << "4x4 t" << t;
            EXPECT_EQ(block_of(got, 16, 12, 0, 4, 2), oriented(before, 16, t, 4, 2, 2, 1)) << "4x2 t" << t;
            EXPECT_EQ(block_of(got, 16, 12, 2, 4, 2), oriented(before, 16, t, 4, 2, 3, 2)) << "4x2 t" << t;
            EXPECT_EQ(block_of(got, 16, 8, 4, 2, 4), oriented(before, 16, t, 2, 4, 3, 0)) << "2x4 t" << t;
            EXPECT_EQ(block_of(got, 16, 10, 4, 2, 4), oriented(before, 16, t, 2, 4, 2, 2)) << "2x4 t" << t;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(block_of(got, 16, 12 + 2 * (i & 1), 4 + 2 * (i >> 1), 2, 2), oriented(before, 16, t, 2, 2, i, 6 - i)) << "2x2 t" << t;
        }
    }
}

// Overlapping copies: natural order moves a whole row at once, the ordered
// copy reads and writes four pixels at a time.
TEST(Hnm6Motion, OverlapOrderDiffers)
{
    auto before = pattern(16 * 8, 100);
    // Warp (natural): block 1 from one pixel to its left.
    {
        FrameWriter f;
        f.quality = 20;
        warp_motion(f, "10", { 0x00, 0x40 }, 0);
        warp_motion(f, "10", long_motion(8, 0, 7, 0, 0, 0), 0);
        auto d = with_planes(16, 8, false, {}, before);
        ASSERT_TRUE(d.decode_frame(f.finish(), true));
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(d.current_frame()[std::size_t(8 + j)], before[std::size_t(7 + j)]);
    }
    // Film key frame (ordered).
    {
        FrameWriter f;
        f.quality = -20;
        f.bits.code("111");
        f.motion_bytes(0x00, 0x40);
        f.bits.code("00");
        f.bits.code("111");
        auto [b0, b1] = long_motion(8, 0, 7, 0, 0, 0);
        f.motion_bytes(b0, b1);
        f.bits.code("00");
        auto d = with_planes(16, 8, true, std::vector<Px>(128, 0), before);
        ASSERT_TRUE(d.decode_frame(f.finish(), false));
        auto row = block_of(d.current_frame(), 16, 8, 0, 8, 1);
        EXPECT_EQ(row[0], before[7]);
        EXPECT_EQ(row[3], before[10]);
        EXPECT_EQ(row[4], before[10]); // column 4 took what column 3 had just received
        EXPECT_EQ(row[5], before[12]);
        EXPECT_EQ(row[7], before[14]);
    }
}

namespace {

// A 16×16 film interframe decoded over `previous` with current content `before`.
std::expected<std::vector<Px>, DecodeError> interframe(FrameWriter& f, std::vector<Px> const& previous, std::vector<Px> const& before, int w = 16, int h = 16)
{
    f.quality = 30;
    auto d = with_planes(w, h, true, previous, before);
    auto r = d.decode_frame(f.finish(), false);
    if (!r)
        return std::unexpected(r.error());
    return std::vector<Px>(d.current_frame().begin(), d.current_frame().end());
}

} // namespace

TEST(Hnm6Motion, InterframeBlocks)
{
    auto prev = pattern(256, 10000);
    auto before = pattern(256, 50000);
    for (unsigned t = 0; t < 8; ++t) {
        FrameWriter f;
        // (0, 0): copy block 8×8.
        f.bits.code("110");
        // (8, 0): long motion from the previous frame, orientation t.
        f.bits.code("010");
        {
            auto [b0, b1] = long_motion(8, 0, 3, 5, 64, 0);
            f.motion_bytes(b0, b1);
            f.bits.code(bits_of(t, 3));
        }
        // (0, 8): long motion from the current frame (block (0, 0), decoded above).
        f.bits.code("010");
        {
            auto [b0, b1] = long_motion(0, 8, 0, 0, 0, 1);
            f.motion_bytes(b0, b1);
            f.bits.code(bits_of(t, 3));
        }
        // (8, 8): four 4×4 quarters: short motion 4×4, copy 4×4, small halves, 2×2s.
        f.bits.code("1110");
        f.bits.code("00");
        f.shorts.value(3); // (1, 1)
        f.bits.code("100");
        f.bits.code("101"); // two 4×2 small halves at (8, 12), (8, 14)
        f.bits.code("10");  // motion 4×2 short form from the previous frame
        {
            auto [b0, b1] = short_motion_previous(8, 8, 2, 3, t);
            f.motion_bytes(b0, b1);
        }
        f.bits.code("111"); // two 2×2 quarters
        f.bits.code("10");  // 2×2 motion short from the current frame
        {
            auto [b0, b1] = short_motion_current(8, 8, 1, 9, t, true);
            f.motion_bytes(b0, b1);
        }
        f.bits.code("11"); // 2×2 copy
        f.bits.code("111");
        f.bits.code("0"); // 2×2 short motion
        f.shorts.value(0); // (1, 0)
        f.bits.code("11");
        f.bits.code("10");
        {
            auto [b0, b1] = short_motion_previous(8, 8, 0, 0, t);
            f.motion_bytes(b0, b1);
        }
        f.bits.code("0");
        f.shorts.value(9); // (-1, -1)
        auto got = interframe(f, prev, before);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(block_of(*got, 16, 0, 0, 8, 8), block_of(prev, 16, 0, 0, 8, 8));
        EXPECT_EQ(block_of(*got, 16, 8, 0, 8, 8), oriented(prev, 16, t, 8, 8, 3, 5)) << t;
        EXPECT_EQ(block_of(*got, 16, 0, 8, 8, 8), oriented(*got, 16, t, 8, 8, 0, 0)) << t;
        EXPECT_EQ(block_of(*got, 16, 8, 8, 4, 4), block_of(prev, 16, 9, 9, 4, 4));
        EXPECT_EQ(block_of(*got, 16, 12, 8, 4, 4), block_of(prev, 16, 12, 8, 4, 4));
        EXPECT_EQ(block_of(*got, 16, 8, 12, 4, 2), oriented(prev, 16, t, 4, 2, 2, 3)) << t;
        EXPECT_EQ(block_of(*got, 16, 8, 14, 2, 2), oriented(*got, 16, t, 2, 2, 1, 9)) << t;
        EXPECT_EQ(block_of(*got, 16, 10, 14, 2, 2), block_of(prev, 16, 10, 14, 2, 2));
        EXPECT_EQ(block_of(*got, 16, 12, 12, 2, 2), block_of(prev, 16, 13, 12, 2, 2));
        EXPECT_EQ(block_of(*got, 16, 14, 12, 2, 2), block_of(prev, 16, 14, 12, 2, 2));
        EXPECT_EQ(block_of(*got, 16, 12, 14, 2, 2), oriented(prev, 16, t, 2, 2, 0, 0)) << t;
        EXPECT_EQ(block_of(*got, 16, 14, 14, 2, 2), block_of(prev, 16, 13, 13, 2, 2));
    }
}

TEST(Hnm6Motion, InterframeHalvesAndUnknownCode)
{
    auto prev = pattern(256, 10000);
    auto before = pattern(256, 50000);
    FrameWriter f;
    f.bits.code("101"); // (0, 0): halves 4×8 left and right
    f.bits.code("11");  // left: copy 4×8
    f.bits.code("00");  // right: short motion 4×8
    f.shorts.value(1);  // (0, 0)
    f.bits.code("100"); // (8, 0): halves 8×4 top and bottom
    f.bits.code("10");  // top: two 4×4 quarters
    f.bits.code("100");
    f.bits.code("100");
    f.bits.code("01"); // bottom: motion 8×4 long from the previous frame
    {
        auto [b0, b1] = long_motion(8, 0, 8, 8, 64, 0);
        f.motion_bytes(b0, b1);
        f.bits.code("000");
    }
    f.bits.code("1111"); // (0, 8): unknown code
    auto got = interframe(f, prev, before);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), DecodeError::bitstream("unknown 8x8 interframe block code"));

    // The same blocks with a valid last two: the first two are as coded.
    FrameWriter g = f;
    g.bits = BitWriter {};
    g.bits.code("101" "11" "00" "100" "10" "100" "100" "01" "000" "110" "110");
    auto ok = interframe(g, prev, before);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(block_of(*ok, 16, 0, 0, 8, 8), block_of(prev, 16, 0, 0, 8, 8));
    EXPECT_EQ(block_of(*ok, 16, 8, 0, 8, 4), block_of(prev, 16, 8, 0, 8, 4));
    EXPECT_EQ(block_of(*ok, 16, 8, 4, 8, 4), block_of(prev, 16, 8, 8, 8, 4));
}

TEST(Hnm6Motion, SourcesOutsideTheFrame)
{
    auto prev = pattern(256, 10000);
    auto before = pattern(256, 50000);
    {
        // A short motion (-1, -1) at the top-left block reads index -17.
        FrameWriter f;
        f.bits.code("00");
        f.shorts.value(9);
        auto got = interframe(f, prev, before);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), DecodeError::bitstream("motion source outside the frame"));
    }
    {
        // A 2×2 block at (0, 2) with (-1, -1) reads the last pixel of row 0.
        FrameWriter f;
        f.bits.code("1110");
        f.bits.code("111");
        f.bits.code("11"); // (0, 0) and (2, 0): copies
        f.bits.code("11");
        f.bits.code("0"); // (0, 2): short motion (-1, -1)
        f.shorts.value(9);
        f.bits.code("11"); // (2, 2): copy
        for (int i = 0; i < 3; ++i)
            f.bits.code("100");
        for (int i = 0; i < 3; ++i)
            f.bits.code("110");
        auto got = interframe(f, prev, before);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ((*got)[2 * 16], prev[15]);
        EXPECT_EQ((*got)[3 * 16], prev[2 * 16 - 1]);
    }
    {
        // Key-frame short form with b0 & 0x7F = 64 and row value 6: one column
        // left of the corner of block (0, 0): index -1.
        FrameWriter f;
        f.bits.code("10" "11");
        f.motion_bytes(64, 3);
        auto d = with_planes(16, 16, true, prev, before);
        f.quality = -1;
        EXPECT_EQ(d.decode_frame(f.finish(), false).error(), DecodeError::bitstream("motion source outside the frame"));
    }
    {
        // A source below the last row.
        FrameWriter f;
        for (int i = 0; i < 3; ++i)
            f.bits.code("110");
        f.bits.code("00");
        f.shorts.value(4095); // (32, 32)
        auto got = interframe(f, prev, before);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), DecodeError::bitstream("motion source outside the frame"));
    }
    {
        // The motion stream runs out before the bits of the leaf.
        FrameWriter f;
        f.bits.code("010");
        f.motion.push_back(1);
        auto got = interframe(f, prev, before);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), DecodeError::bitstream("motion buffer exhausted"));
    }
}

// In a key-frame 8×8 block coded 01, the right half's bit is read only after
// every bit of the left half's quarters.
TEST(Hnm6Motion, KeyFrameHalfBitComesAfterTheFirstHalf)
{
    auto before = pattern(16 * 8, 300);
    FrameWriter f;
    f.quality = -20;
    f.bits.code("111");
    f.motion_bytes(0x00, 0x40);
    f.bits.code("00");
    f.bits.code("01");
    f.bits.code("0"); // left half: two 4×4 quarters
    for (int q = 0; q < 2; ++q) {
        f.bits.code("00");
        auto [b0, b1] = long_motion(8, 0, 2, 1 + q, 4, 1);
        f.motion_bytes(b0, b1);
        f.bits.code("11"); // orientation 7
    }
    f.bits.code("1"); // right half: one 4×8 motion block
    auto [b0, b1] = long_motion(8, 0, 1, 0, 4, 0);
    f.motion_bytes(b0, b1);
    f.bits.code("01"); // orientation 2
    auto d = with_planes(16, 8, true, std::vector<Px>(128, 0), before);
    auto r = d.decode_frame(f.finish(), false);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(block_of(d.current_frame(), 16, 8, 0, 4, 4), oriented(before, 16, 7, 4, 4, 2, 1));
    EXPECT_EQ(block_of(d.current_frame(), 16, 8, 4, 4, 4), oriented(before, 16, 7, 4, 4, 2, 2));
    EXPECT_EQ(block_of(d.current_frame(), 16, 12, 0, 4, 8), oriented(before, 16, 2, 4, 8, 1, 0));
}

} // namespace hnm6_motion_test
