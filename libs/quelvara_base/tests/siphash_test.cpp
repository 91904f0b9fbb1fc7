// SipHash against the reference table (2-4, key 00..0f) and the frame key's
// variant (1-3, zero key). Both tables come from tools/siphash/siphash_vectors.py,
// a separate small implementation of the algorithm's definition.
#include "quelvara_base/siphash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace siphash_test {

namespace {

using quelvara_base::SipHasher;

// Row n is the hash of the n-byte message 00 01 .. n-1, so the index is also the message length.
// Rows must stay in this order, because the tests look them up by length.
constexpr std::array<std::uint64_t, 64> kSip24 {
    0x726fdb47dd0e0e31ULL,
    0x74f839c593dc67fdULL,
    0x0d6c8009d9a94f5aULL,
    0x85676696d7fb7e2dULL,
    0xcf2794e0277187b7ULL,
    0x18765564cd99a68dULL,
    0xcbc9466e58fee3ceULL,
    0xab0200f58b01d137ULL,
    0x93f5f5799a932462ULL,
    0x9e0082df0ba9e4b0ULL,
    0x7a5dbbc594ddb9f3ULL,
    0xf4b32f46226bada7ULL,
    0x751e8fbc860ee5fbULL,
    0x14ea5627c0843d90ULL,
    0xf723ca908e7af2eeULL,
    0xa129ca6149be45e5ULL,
    0x3f2acc7f57c29bdbULL,
    0x699ae9f52cbe4794ULL,
    0x4bc1b3f0968dd39cULL,
    0xbb6dc91da77961bdULL,
    0xbed65cf21aa2ee98ULL,
    0xd0f2cbb02e3b67c7ULL,
    0x93536795e3a33e88ULL,
    0xa80c038ccd5ccec8ULL,
    0xb8ad50c6f649af94ULL,
    0xbce192de8a85b8eaULL,
    0x17d835b85bbb15f3ULL,
    0x2f2e6163076bcfadULL,
    0xde4daaaca71dc9a5ULL,
    0xa6a2506687956571ULL,
    0xad87a3535c49ef28ULL,
    0x32d892fad841c342ULL,
    0x7127512f72f27cceULL,
    0xa7f32346f95978e3ULL,
    0x12e0b01abb051238ULL,
    0x15e034d40fa197aeULL,
    0x314dffbe0815a3b4ULL,
    0x027990f029623981ULL,
    0xcadcd4e59ef40c4dULL,
    0x9abfd8766a33735cULL,
    0x0e3ea96b5304a7d0ULL,
    0xad0c42d6fc585992ULL,
    0x187306c89bc215a9ULL,
    0xd4a60abcf3792b95ULL,
    0xf935451de4f21df2ULL,
    0xa9538f0419755787ULL,
    0xdb9acddff56ca510ULL,
    0xd06c98cd5c0975ebULL,
    0xe612a3cb9ecba951ULL,
    0xc766e62cfcadaf96ULL,
    0xee64435a9752fe72ULL,
    0xa192d576b245165aULL,
    0x0a8787bf8ecb74b2ULL,
    0x81b3e73d20b49b6fULL,
    0x7fa8220ba3b2eceaULL,
    0x245731c13ca42499ULL,
    0xb78dbfaf3a8d83bdULL,
    0xea1ad565322a1a0bULL,
    0x60e61c23a3795013ULL,
    0x6606d7e446282b93ULL,
    0x6ca4ecb15c5f91e1ULL,
    0x9f626da15c9625f3ULL,
    0xe51b38608ef25f57ULL,
    0x958a324ceb064572ULL,
};
// Laid out like kSip24, with row n for the n-byte counting message. Lengths 0 to 63 cover each
// possible remainder after the 8-byte blocks, from an empty message to seven full blocks and 7
// bytes.
constexpr std::array<std::uint64_t, 64> kSip13Zero {
    0xd1fba762150c532cULL,
    0x68a914128e01e473ULL,
    0x010bac45c41e3669ULL,
    0x4d4c9a4a8ef6e0adULL,
    0x7cc43f98813e4dbdULL,
    0x5abe2169dff36275ULL,
    0xe3c25f87624f1cdbULL,
    0x2f098ab0c751325aULL,
    0xead411e67ebe2eeaULL,
    0x75927f9d95124362ULL,
    0xaf9f77a65ab51a1dULL,
    0xfe64ce8b6617fcffULL,
    0xa6baf4fb0f9fe1c2ULL,
    0xa0cf3211850f8e0dULL,
    0x7f86049379fbfe67ULL,
    0xf30eb725bb91c9eaULL,
    0x8972188433a5c5b7ULL,
    0x4883c49a2c009c1dULL,
    0xadc2c0b63044067dULL,
    0x091f4a3329f87d19ULL,
    0x639e355ae68c0100ULL,
    0xb17bef2cb5213239ULL,
    0xf8aeb1066236ccfeULL,
    0x37332b1389daa4ffULL,
    0x31185a47af932f3aULL,
    0xebf352e82ae23e2fULL,
    0xed36ff242fe478b2ULL,
    0x2454d97d299299dfULL,
    0x8cd57fe8130d0ac7ULL,
    0xbe98eb2faf0a0e85ULL,
    0xd427c34ee09470c6ULL,
    0x169739443111d49bULL,
    0x31ef8061c910629bULL,
    0x7fb71d24dfa4c9f6ULL,
    0x92771f49e836d389ULL,
    0x3c393cf6f0853bc3ULL,
    0xac77921fcc642bd3ULL,
    0x422a9751192ff266ULL,
    0xc680ae8a8c584ddfULL,
    0x6c76b6d34bb6d26bULL,
    0x95bc321ab41d8206ULL,
    0x908a3a97a6d37669ULL,
    0xfcaf3c64874dd0b4ULL,
    0xf689479b32b84a44ULL,
    0xd857641079efd1fdULL,
    0x8b581578722633f7ULL,
    0x83cb09d35ea7bcd4ULL,
    0x8485f7f5ae725a0dULL,
    0xfe1f2445ba50237fULL,
    0x23cece041d7866b0ULL,
    0x416687480b336c09ULL,
    0xf15960da7e7f3892ULL,
    0xded6177b9826835aULL,
    0xf80dae51668be6beULL,
    0x17ecc6ee6647df18ULL,
    0x5220d642b4a52110ULL,
    0xa4f0cf4ba4adc016ULL,
    0xe5125bb26d1f2976ULL,
    0x851b0e75f580d256ULL,
    0x12605250a37e39acULL,
    0xd95a713568daebf1ULL,
    0xcdcf4a42ec0dd605ULL,
    0xa5c708712b617164ULL,
    0x385d3e39e5f37359ULL,
};

// The key 00 01 .. 0f as the two little-endian words.
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
// Little-endian means that the first key byte of each half is the lowest byte of its word: here 08
// is at the bottom and 0f at the top.
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

// Builds the input that both tables are indexed by: counting(3) is 00 01 02, and counting(0) is
// empty. Byte values would repeat from n = 257 on, well above the lengths used here.
std::vector<std::uint8_t> counting(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// Each length is hashed by the one-shot function and by the incremental hasher, so a failure in
// just one of them points to that path and not to the table.
TEST(QBaseSipHash, ReferenceVectorsOfSipHash24)
{
    for (std::size_t n = 0; n < kSip24.size(); ++n) {
        auto const message = counting(n);
        EXPECT_EQ(quelvara_base::siphash(2, 4, kK0, kK1, message), kSip24[n]) << "length " << n;
        auto hasher = SipHasher::sip24(kK0, kK1);
        hasher.write(message);
        EXPECT_EQ(hasher.finish(), kSip24[n]) << "length " << n;
    }
    // The values printed in the paper's appendix and the reference table's
    // first and last rows.
    EXPECT_EQ(kSip24[0], 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(kSip24[15], 0xa129ca6149be45e5ULL);
    EXPECT_EQ(kSip24[63], 0x958a324ceb064572ULL);
}

// frame_key takes no arguments, so its round counts and key are pinned from outside: by the table,
// and by the one-shot call with 1 and 3 rounds and two zero words.
TEST(QBaseSipHash, FrameKeyIsSipHash13WithZeroKey)
{
    for (std::size_t n = 0; n < kSip13Zero.size(); ++n) {
        auto const message = counting(n);
        auto hasher = SipHasher::frame_key();
        hasher.write(message);
        EXPECT_EQ(hasher.finish(), kSip13Zero[n]) << "length " << n;
        EXPECT_EQ(quelvara_base::siphash(1, 3, 0, 0, message), kSip13Zero[n]) << "length " << n;
    }
    // Key and message are the same on both sides, so only the round counts can make the hashes
    // differ. Without this, a siphash that ignored its round arguments could go unnoticed in this
    // test.
    EXPECT_NE(kSip13Zero[8], quelvara_base::siphash(2, 4, 0, 0, counting(8)));
}

TEST(QBaseSipHash, SplitWritesHashAsOneWrite)
{
    // 63 bytes are seven blocks of 8 and 7 left over, so the hasher must carry a partial block to
    // the end.
    auto const message = counting(63);
    // Every cut into three pieces, crossing block boundaries in every way.
    for (std::size_t a = 0; a <= message.size(); a += 3) {
        // b starts at a, so the middle piece may be empty. The first is empty at a = 0 and the
        // last at b = 63, which a = 3 reaches after twelve steps of 5. Empty writes must leave the
        // state unchanged.
        for (std::size_t b = a; b <= message.size(); b += 5) {
            auto hasher = SipHasher::sip24(kK0, kK1);
            // The span only views message, which outlives it, so the pieces are cut without
            // copying.
            std::span<const std::uint8_t> all(message);
            hasher.write(all.subspan(0, a));
            hasher.write(all.subspan(a, b - a));
            hasher.write(all.subspan(b));
            // ASSERT ends the test at the first wrong cut, and the printed a and b are enough to
            // repeat it.
            ASSERT_EQ(hasher.finish(), kSip24[63]) << a << " " << b;
        }
    }
    // One byte at a time, and finish in the middle does not disturb the state.
    auto hasher = SipHasher::frame_key();
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Before byte i is written the hasher has taken in i bytes, so finish must give row i. It
        // is called on each round and writing goes on after it, so finish has to work without
        // altering the running state.
        EXPECT_EQ(hasher.finish(), kSip13Zero[i]);
        hasher.write_u8(message[i]);
    }
    EXPECT_EQ(hasher.finish(), kSip13Zero[63]);
}

// Each typed write must hash like the bytes listed beside it. This fixes the encoding whatever the
// processor's own byte order, so a digest depends on the values alone.
TEST(QBaseSipHash, TypedValuesAreLittleEndianBitPatterns)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*feed)(SipHasher&);
        std::vector<std::uint8_t> bytes;
    };
    // Signed values go in as two's complement: -2 as i16 is 0xfffe, so fe ff. Floats go in as
    // their IEEE bits: 1.0f is 0x3f800000, so 00 00 80 3f. A size takes eight bytes, and a string
    // gets a closing 0xff.
    std::vector<Case> const cases {
        { "u8", [](SipHasher& h) { h.write_u8(0xab); }, { 0xab } },
        { "u16", [](SipHasher& h) { h.write_u16(0x0102); }, { 0x02, 0x01 } },
        { "u32", [](SipHasher& h) { h.write_u32(0x01020304); }, { 4, 3, 2, 1 } },
        { "u64", [](SipHasher& h) { h.write_u64(0x0102030405060708ULL); }, { 8, 7, 6, 5, 4, 3, 2, 1 } },
        { "i8", [](SipHasher& h) { h.write_i8(-1); }, { 0xff } },
        { "i16", [](SipHasher& h) { h.write_i16(-2); }, { 0xfe, 0xff } },
        { "i32", [](SipHasher& h) { h.write_i32(-2); }, { 0xfe, 0xff, 0xff, 0xff } },
        { "i64", [](SipHasher& h) { h.write_i64(-256); }, { 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff } },
        { "bool", [](SipHasher& h) { h.write_bool(true); }, { 1 } },
        { "f32", [](SipHasher& h) { h.write_f32(1.0f); }, { 0, 0, 0x80, 0x3f } },
        { "f32 -0", [](SipHasher& h) { h.write_f32(-0.0f); }, { 0, 0, 0, 0x80 } },
        { "f64", [](SipHasher& h) { h.write_f64(-2.0); }, { 0, 0, 0, 0, 0, 0, 0, 0xc0 } },
        { "size", [](SipHasher& h) { h.write_size(3); }, { 3, 0, 0, 0, 0, 0, 0, 0 } },
        { "str", [](SipHasher& h) { h.write_str("ab"); }, { 'a', 'b', 0xff } },
    };
    for (auto const& c : cases) {
        auto typed = SipHasher::frame_key();
        c.feed(typed);
        EXPECT_EQ(typed.finish(), quelvara_base::siphash(1, 3, 0, 0, c.bytes)) << c.what;
    }
}

// The typed writes may take a faster path than plain bytes, and what can go wrong there depends on
// how full the current block is. The same sequence is therefore run from each starting offset.
TEST(QBaseSipHash, TypedValuesAtEveryOffsetMatchTheirBytes)
{
    // Leads 0 to 7 cover each position within an 8-byte block, and 8 to 15 repeat them after one
    // full block has been taken in.
    for (std::size_t lead = 0; lead < 16; ++lead) {
        auto typed = SipHasher::frame_key();
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < lead; ++i) {
            typed.write_u8(0x5a);
            bytes.push_back(0x5a);
        }
        // With a lead of 5, this value fills the last 3 bytes of the open block and carries 5 over
        // into the next. The writes after it add up to 19 bytes of mixed widths, so they meet
        // block edges at different places.
        typed.write_u64(0x8877665544332211ULL);
        typed.write_u16(0xbbaa);
        typed.write_u32(0xffeeddccu);
        typed.write_f64(1.5);
        typed.write_u8(0x01);
        typed.write_i32(-1);
        // These are the 27 bytes of the six writes above, lowest byte first. The f64 1.5 is
        // 0x3ff8000000000000, hence six zeros, then f8 3f. A change to one list needs the same
        // change in the other.
        for (std::uint8_t b : { 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff,
                 0, 0, 0, 0, 0, 0, 0xf8, 0x3f, 0x01, 0xff, 0xff, 0xff, 0xff })
            bytes.push_back(b);
        EXPECT_EQ(typed.finish(), quelvara_base::siphash(1, 3, 0, 0, bytes)) << "lead " << lead;
    }
}

TEST(QBaseSipHash, FloatBitPatternsTellZerosApartAndTextsAreDelimited)
{
    // Each call starts from a fresh hasher, so two digests differ only through what feed writes.
    auto digest = [](auto feed) {
        auto h = SipHasher::frame_key();
        feed(h);
        return h.finish();
    };
    // 0.0 == -0.0 is true, but their sign bits differ, so values that compare equal can still hash
    // apart.
    EXPECT_NE(digest([](SipHasher& h) { h.write_f64(0.0); }), digest([](SipHasher& h) { h.write_f64(-0.0); }));
    // The closing 0xff keeps the split visible: the left side hashes "ab" ff "c" ff and the right
    // side "a" ff "bc" ff.
    EXPECT_NE(digest([](SipHasher& h) { h.write_str("ab"); h.write_str("c"); }),
        digest([](SipHasher& h) { h.write_str("a"); h.write_str("bc"); }));
    // Plain write adds neither a delimiter nor the literal's terminator, so both sides hash the
    // same three bytes "abc". Callers who need the boundaries kept must use write_str.
    EXPECT_EQ(digest([](SipHasher& h) { h.write("ab"); h.write("c"); }),
        digest([](SipHasher& h) { h.write("a"); h.write("bc"); }));
}

} // namespace

} // namespace siphash_test
