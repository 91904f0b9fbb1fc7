// The Bink bit reader, prefix codes, tree descriptors and bundle segments on hand-made bits.
#include "quelvara3_data/bink/bits.h"
#include "quelvara3_data/bink/video.h"

#include "quelvara_test_support/bink_writer.h"

#include <gtest/gtest.h>

namespace bink_bitstream_test {

namespace {

using namespace quelvara3_data::bink;
namespace bw = bink_writer;

// Tests work upwards from single bits to whole bundles. A BitWriter lays down fields by hand, and
// a BitReader over the resulting bytes feeds Trees, read_huffman or a State, whose values or
// errors are then compared. The reader's position is checked as well, since a field of the wrong
// length would shift whatever follows it. Segments supplies the descriptors that start_plane has
// to read before a bundle can be read.
TEST(BinkBits, OnlyWholeWordsCount)
{
    std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x84, 0xFF, 0xFF, 0xFF};
    BitReader r(bytes);
    EXPECT_EQ(r.limit(), 32u);
    EXPECT_EQ(r.get_bits(0), 0u);
    EXPECT_EQ(r.position(), 0u);
    EXPECT_EQ(r.get_bits(4), 1u);
    // Bits come lowest first from little-endian words: the word is 0x84030201, and without its low
    // four bits it is 0x8403020.
    EXPECT_EQ(r.get_bits(28), 0x8403020u);
    EXPECT_EQ(r.get_bits(32), 0u); // the three bytes after the word are never read
    // The position moves on past the limit, here from 32 to 64, although the bits read there are
    // zero.
    EXPECT_EQ(r.position(), 64u);
    r.skip(0xFFFFFFFFu);
    // The position stops at the largest 32-bit value. Plain addition to 64 would wrap to 63 and
    // bring the reader back into the data.
    EXPECT_EQ(r.position(), 0xFFFFFFFFu);
    EXPECT_EQ(r.get_bits(5), 0u);
    EXPECT_EQ(r.position(), 0xFFFFFFFFu);
}

TEST(BinkBits, ReadsAcrossWords)
{
    bw::BitWriter w;
    w.put(0x5, 30);
    // Covers bits 30 to 49 and so crosses the first word boundary; the 32-bit field after it
    // covers bits 50 to 81 and crosses the second.
    w.put(0xABCDE, 20);
    w.put(0xFFFFFFFF, 32);
    auto bytes = w.bytes();
    BitReader r(bytes);
    EXPECT_EQ(r.get_bits(30), 0x5u);
    EXPECT_EQ(r.get_bits(20), 0xABCDEu);
    EXPECT_EQ(r.get_bits(32), 0xFFFFFFFFu);
    r.align32();
    // After 30 + 20 + 32 = 82 bits the next word boundary is at 96.
    EXPECT_EQ(r.position(), 96u);
}

// In tree 1, symbol 0 is the single bit 0, and symbol 1 is four bits long, a 1 followed by three
// zeros. The positions show that no further bits are used up.
TEST(BinkBits, TreeOneDecodesItsShortestCodes)
{
    Trees trees;
    std::vector<std::uint8_t> zero = {0, 0, 0, 0};
    BitReader a(zero);
    EXPECT_EQ(trees.symbol(1, a), 0);
    EXPECT_EQ(a.position(), 1u);
    std::vector<std::uint8_t> one = {0x01, 0, 0, 0}; // bits 1, 0, 0, 0
    BitReader b(one);
    EXPECT_EQ(trees.symbol(1, b), 1);
    EXPECT_EQ(b.position(), 4u);
}

// Every symbol of every tree decodes back from the writer's code.
TEST(BinkBits, EveryCodeOfEveryTree)
{
    Trees trees;
    for (unsigned t = 0; t < 16; ++t) {
        // The sixteen codes are packed without gaps, so a code read with the wrong length also
        // upsets the symbols after it.
        bw::BitWriter w;
        for (unsigned s = 0; s < 16; ++s) {
            bw::Code c = bw::tree_code(t, s);
            w.put(c.value, c.length);
        }
        auto bytes = w.bytes();
        BitReader r(bytes);
        for (unsigned s = 0; s < 16; ++s)
            EXPECT_EQ(trees.symbol(t, r), s) << "tree " << t;
    }
}

// Reads one descriptor and reports the bits it took through `used`, which is set before the result
// is looked at and so holds after an error too.
std::expected<TreeDescriptor, Error> descriptor_of(bw::BitWriter const& w, std::uint32_t* used = nullptr)
{
    auto bytes = w.bytes();
    bytes.resize(bytes.size() + 4, 0);
    BitReader r(bytes);
    TreeDescriptor d;
    // A wrong starting entry, so that a descriptor which left the map untouched would fail the
    // comparison with the identity map.
    d.map[0] = 9; // overwritten
    auto result = read_huffman(r, d);
    if (used)
        *used = r.position();
    if (!result)
        return std::unexpected(result.error());
    return d;
}

TEST(BinkBits, Descriptors)
{
    using Map = std::array<std::uint8_t, 16>;
    Map const identity = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    {
        bw::BitWriter w;
        w.put(0, 4);
        // Tree 0 has no symbol map in the stream. These ones must stay unread, and the count of 4
        // bits used confirms it.
        w.put(0xFFFF, 16);
        std::uint32_t used = 0;
        auto d = descriptor_of(w, &used);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->map, identity);
        EXPECT_EQ(used, 4u);
    }
    {
        bw::BitWriter w; // eight listed symbols, the other eight appended in order
        w.put(5, 4);
        w.put_bit(true);
        // The three-bit field holds one less than the number of listed symbols: 7 announces eight.
        w.put(7, 3);
        for (unsigned s : {15u, 3u, 9u, 0u, 12u, 6u, 1u, 10u})
            w.put(s, 4);
        auto d = descriptor_of(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->tree, 5);
        Map const want = {15, 3, 9, 0, 12, 6, 1, 10, 2, 4, 5, 7, 8, 11, 13, 14};
        EXPECT_EQ(d->map, want);
    }
    {
        bw::BitWriter w;
        w.put(2, 4);
        w.put_bit(true);
        w.put(2, 3);
        // A field of 2 announces three symbols, and the third repeats the first.
        for (unsigned s : {4u, 7u, 4u})
            w.put(s, 4);
        auto d = descriptor_of(w);
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error(), Error::RepeatedHuffmanSymbol);
    }
    for (bool bit : {true, false}) {
        bw::BitWriter w; // a merge shuffle of one pass: one bit per pair
        w.put(3, 4);
        w.put_bit(false);
        // The two-bit field holds one less than the number of passes.
        w.put(0, 2);
        for (int i = 0; i < 8; ++i)
            w.put_bit(bit);
        std::uint32_t used = 0;
        auto d = descriptor_of(w, &used);
        ASSERT_TRUE(d);
        // 4 bits of tree, 1 of form, 2 of pass count and 8 merge bits, one for each pair. A set
        // bit takes the second symbol of the pair first, which swaps neighbours.
        EXPECT_EQ(used, 15u);
        Map const swapped = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
        EXPECT_EQ(d->map, bit ? swapped : identity);
    }
}

// Random descriptors of every form read back to the writer's maps.
TEST(BinkBits, WriterDescriptorsReadBack)
{
    bw::Random r{77};
    for (int i = 0; i < 200; ++i) {
        auto want = bw::make_descriptor(r.below(16), bw::Descriptor::Form(r.below(3)), r);
        bw::BitWriter w;
        want.write(w);
        auto d = descriptor_of(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->tree, want.tree);
        EXPECT_EQ(d->map, want.map);
    }
}

// ---- Segments ----

// A State over a 64×8 picture whose luma plane starts with tree-0
// descriptors, and the reader's bits after them.
struct Segments {
    State state{64, 8, 0x42494b66};
    std::vector<std::uint8_t> bytes;

    explicit Segments(bw::BitWriter const& body, std::uint32_t revision = 0x42494b66) : state(64, 8, revision)
    {
        bw::BitWriter w;
        // A tree-0 descriptor takes only its four tree bits, so 23 of them make 92 zero bits.
        w.put(0, 4 * (9 - 2 + 16)); // seven bundle descriptors and sixteen colour descriptors, all tree 0
        w.append(body);
        bytes = w.bytes();
        // Zero padding, so that reads beyond the hand-made body find zeros inside the buffer.
        bytes.resize(bytes.size() + 64, 0);
    }
};

// Writes a first value and then a constant difference for the rest, so that value i should be
// start + i · delta. The cases reach the largest 16-bit value, pass it by one, and run through
// more than one group.
TEST(BinkSegments, DcValues)
{
    // Block type widths for a width of 64: bitlen(8 + 511) = 10.
    auto run = [](bool inter, std::int32_t start, std::int32_t delta, std::size_t count) {
        bw::BitWriter w;
        w.put(std::uint32_t(count), 10);
        if (inter) {
            // Inter planes send the first value as a magnitude of 10 bits, with a sign bit only if
            // it is not zero. Intra planes send 11 unsigned bits, hence 2047 as the largest start.
            w.put(std::uint32_t(std::abs(start)), 10);
            if (start != 0)
                w.put_bit(start < 0);
        } else {
            w.put(std::uint32_t(start), 11);
        }
        std::size_t left = count - 1;
        while (left > 0) {
            // Differences come in groups of up to eight that share one four-bit width. Ten values
            // are the first one plus groups of 8 and 1. A width of 0 means that the whole group
            // repeats the previous value, and nothing more is sent for it.
            std::size_t group = std::min<std::size_t>(8, left);
            left -= group;
            unsigned bits = bw::bitlen(std::uint32_t(std::abs(delta)));
            w.put(bits, 4);
            for (std::size_t i = 0; i < group && bits; ++i) {
                w.put(std::uint32_t(std::abs(delta)), bits);
                if (delta)
                    w.put_bit(delta < 0);
            }
        }
        Segments s(w);
        BitReader r(s.bytes);
        EXPECT_TRUE(s.state.start_plane(r, false));
        // The decoded values lie inside the State, so it is handed back with the result for
        // take_dc to read.
        return std::pair{s.state.read_dcs(r, inter ? kInterDc : kIntraDc, inter), std::move(s)};
    };
    {
        auto [result, s] = run(false, 2047, 30720, 2);
        ASSERT_TRUE(result);
        EXPECT_EQ(s.state.take_dc(kIntraDc), 2047);
        // 2047 + 30720 = 32767, the largest value that is accepted.
        EXPECT_EQ(s.state.take_dc(kIntraDc), 32767);
    }
    {
        auto [result, s] = run(true, 1000, 31768, 2);
        ASSERT_FALSE(result);
        // 1000 + 31768 = 32768, one too many for a signed 16-bit value.
        EXPECT_EQ(result.error(), Error::DcValueOutOfBounds);
    }
    {
        auto [result, s] = run(true, -1000, -1000, 10);
        ASSERT_TRUE(result);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(s.state.take_dc(kInterDc), -1000 * (i + 1));
    }
}

TEST(BinkSegments, ColoursBySignAndMagnitudeBeforeRevisionI)
{
    auto colours = [](std::uint32_t revision) {
        bw::BitWriter w;
        w.put(2, 10);   // count: 2 (bitlen(64 × 8 + 511) = 10)
        w.put_bit(false);
        w.put(0x8, 4);  // high nibble 8 with the tree-0 descriptor of context 0
        w.put(0x5, 4);  // low nibble 5
        w.put(0x0, 4);  // high nibble 0 (context 8)
        w.put(0x5, 4);
        Segments s(w, revision);
        BitReader r(s.bytes);
        EXPECT_TRUE(s.state.start_plane(r, false));
        EXPECT_TRUE(s.state.read_colors(r));
        // Braces evaluate from left to right, so the first value taken is the first of the pair.
        return std::pair{s.state.take(kColors), s.state.take(kColors)};
    };
    // The older form treats the top bit as a sign and adds 128: 0x85 is −5 and gives 123, 0x05 is
    // +5 and gives 133. The later revision keeps the bytes as they are.
    EXPECT_EQ(colours(0x42494b66), (std::pair<std::uint8_t, std::uint8_t>{123, 133}));
    EXPECT_EQ(colours(0x42494b69), (std::pair<std::uint8_t, std::uint8_t>{0x85, 0x05}));
}

TEST(BinkSegments, BlockTypeRunsMayPassTheCount)
{
    bw::BitWriter w;
    w.put(2, 10);
    w.put_bit(false);
    w.put(6, 4);  // value 6
    w.put(15, 4); // a run of 32 of it
    Segments s(w);
    BitReader r(s.bytes);
    ASSERT_TRUE(s.state.start_plane(r, false));
    ASSERT_TRUE(s.state.read_block_types(r, kBlockTypes));
    // One plain value and a run of 32 make 33, although the count was 2. The run is stored whole,
    // well within the buffer of 512.
    EXPECT_EQ(s.state.bundle(kBlockTypes).write, 33u);
}

TEST(BinkSegments, CountZeroEndsTheBundleForThePlane)
{
    bw::BitWriter w;
    w.put(0, 10);
    Segments s(w);
    BitReader r(s.bytes);
    ASSERT_TRUE(s.state.start_plane(r, false));
    ASSERT_TRUE(s.state.read_block_types(r, kBlockTypes));
    // Once inactive, the bundle takes no more bits, not even a count, so the second read leaves
    // the position where it was.
    EXPECT_FALSE(s.state.bundle(kBlockTypes).active);
    auto before = r.position();
    ASSERT_TRUE(s.state.read_block_types(r, kBlockTypes));
    EXPECT_EQ(r.position(), before);
}

TEST(BinkSegments, TooManyValues)
{
    // A 64×8 picture has 8 luma blocks: buffers of 512 values.
    struct Case {
        unsigned bundle;
        unsigned width;
        Error error;
    };
    for (Case c : {Case{kBlockTypes, 10, Error::TooManyBlockTypeValues}, Case{kColors, 10, Error::TooManyColorValues},
                   Case{kPatterns, 10, Error::TooManyPatternValues}, Case{kXOffsets, 10, Error::TooManyMotionValues},
                   Case{kRuns, 10, Error::RunValueOutOfBounds}}) {
        bw::BitWriter w;
        // One more than the 512 values a buffer holds. The body consists of this count alone, so
        // the error has to come from the count and not from the values.
        w.put(513, c.width);
        Segments s(w);
        BitReader r(s.bytes);
        ASSERT_TRUE(s.state.start_plane(r, false));
        std::expected<void, Error> result;
        switch (c.bundle) {
        case kBlockTypes: result = s.state.read_block_types(r, kBlockTypes); break;
        case kColors: result = s.state.read_colors(r); break;
        case kPatterns: result = s.state.read_patterns(r); break;
        case kXOffsets: result = s.state.read_motion_values(r, kXOffsets); break;
        default: result = s.state.read_runs(r); break;
        }
        ASSERT_FALSE(result) << c.bundle;
        EXPECT_EQ(result.error(), c.error);
    }
}

} // namespace

} // namespace bink_bitstream_test
