// Tests of the inverse MDCT, the window slopes, the residue and floor edge cases, and packet decoding under damage.
#include "quelvara4_data/vorbis_stream.h"

#include "vorbis_bit_writer.h"
#include "quelvara_test_support/vorbis_oracle.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace vorbis_synthesis_test {

namespace {

using vorbis_fixture::BitWriter;

using namespace quelvara4_data;
using namespace quelvara_testing;

TEST(VorbisWindow, SlopesHaveTheirSizesAndDecimalRounding)
{
    EXPECT_TRUE(vorbis::window::window(96).empty());
    EXPECT_TRUE(vorbis::window::window(32).empty());
    EXPECT_TRUE(vorbis::window::window(16384).empty());
    auto w64 = vorbis::window::window(64);
    ASSERT_EQ(w64.size(), 32u);
    EXPECT_NEAR(w64[0], 0.0009460463, 5e-11);
    EXPECT_EQ(vorbis::window::window(8192).size(), 4096u);
    // The values rounded to ten decimals differ from the direct rounding to
    // float in exactly these many places per size.
    std::size_t const expected[] = { 1, 3, 1, 5, 11, 19, 35, 76 };
    for (std::size_t t = 0; t < 8; ++t) {
        std::size_t n = std::size_t(64) << t;
        auto w = vorbis::window::window(n);
        std::size_t m = n / 2, differ = 0;
        for (std::size_t i = 0; i < m; ++i) {
            double s = std::sin((double(i) + 0.5) / double(m) * M_PI * 0.5);
            double v = std::sin(s * (s * (M_PI / 2)));
            differ += float(v) != w[i];
            // The slopes are power-complementary.
            EXPECT_NEAR(double(w[i]) * w[i] + double(w[m - 1 - i]) * w[m - 1 - i], 1.0, 1e-6);
        }
        EXPECT_EQ(differ, expected[t]) << n;
    }
}

TEST(VorbisMdct, MatchesTheDefinition)
{
    std::mt19937 rng(5);
    for (std::size_t n : { 64, 128, 256, 2048, 8192 }) {
        vorbis::Mdct mdct(n);
        std::vector<float> spectrum(n / 2);
        for (auto& v : spectrum)
            v = float(std::uniform_real_distribution<double>(-1, 1)(rng));
        std::vector<float> data(n, 0.0f);
        std::copy(spectrum.begin(), spectrum.end(), data.begin());
        mdct.backward(data);
        double worst = 0;
        for (std::size_t k = 0; k < n; k += (n > 256 ? 7 : 1)) {
            double y = 0;
            for (std::size_t j = 0; j < n / 2; ++j)
                y += spectrum[j] * std::cos(2 * M_PI / double(n) * (double(k) + 0.5 + double(n) / 4) * (double(j) + 0.5));
            worst = std::max(worst, std::abs(y - data[k]));
        }
        EXPECT_LT(worst, 1e-5 * double(n)) << n;
    }
    // A single first coefficient.
    std::size_t n = 256;
    vorbis::Mdct mdct(n);
    std::vector<float> data(n, 0.0f);
    data[0] = 1;
    mdct.backward(data);
    for (std::size_t k = 0; k < n; ++k)
        EXPECT_NEAR(data[k], std::cos(2 * M_PI / double(n) * (double(k) + 0.5 + double(n) / 4) * 0.5), 1e-6) << k;
}

// The transform's vector form (the one decoding takes) gives the bits of
// its plain form for every block size, on spectra of ordinary values, of
// values over a wide range of exponents, with zeros of both signs, and of
// one coefficient alone.
TEST(VorbisMdct, VectorFormGivesThePlainFormsBits)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-40, 20);
    for (std::size_t n = 64; n <= 8192; n *= 2) {
        vorbis::Mdct mdct(n);
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<float> data(n, 0.0f);
            for (std::size_t i = 0; i < n / 2; ++i) {
                switch (kind) {
                case 0: data[i] = float(unit(rng)); break;
                case 1: data[i] = float(std::ldexp(unit(rng), exponent(rng))); break;
                case 2: data[i] = rng() % 3 == 0 ? float(unit(rng)) : (rng() % 2 ? 0.0f : -0.0f); break;
                default: data[i] = i == n / 7 ? 1.0f : 0.0f; break;
                }
            }
            auto plain = data;
            mdct.backward(data);
            mdct.backward_plain(plain);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < n; ++i)
                differ += std::bit_cast<std::uint32_t>(data[i]) != std::bit_cast<std::uint32_t>(plain[i]);
            EXPECT_EQ(differ, 0u) << "n " << n << ", spectrum kind " << kind;
        }
    }
}

// A set-up with one floor-1 floor, one residue of the given type over
// [0, 64) in partitions of 16 and one or two channels.
std::vector<std::uint8_t> setup_packet(int residue_type, std::size_t channels, bool coupled, bool long_mode)
{
    BitWriter s;
    s.put(5, 8).text("vorbis").put(1, 8);
    // Book 0: class book, 1 dimension, 2 entries (class 0 and 1).
    s.put(0x564342, 24).put(1, 16).put(2, 24).put(0, 1).put(0, 1).put(0, 5).put(0, 5).put(0, 4);
    // Book 1: values 1.0 and 2.0 in one dimension, lookup type 1.
    s.put(0x564342, 24).put(1, 16).put(2, 24).put(0, 1).put(0, 1).put(0, 5).put(0, 5).put(1, 4);
    s.put((788u << 21) | 1, 32).put((788u << 21) | 1, 32).put(0, 4).put(0, 1).put(0, 1).put(1, 1);
    s.put(0, 6).put(0, 16);
    s.put(0, 6).put(1, 16).put(0, 5).put(0, 2).put(8, 4);
    s.put(0, 6).put(std::uint64_t(residue_type), 16).put(0, 24).put(64, 24).put(15, 24).put(1, 6).put(0, 8);
    s.put(0, 3).put(0, 1); // class 0: nothing
    s.put(1, 3).put(0, 1).put(1, 8); // class 1: book 1 in pass 0
    s.put(0, 6).put(0, 16).put(0, 1);
    if (coupled)
        s.put(1, 1).put(0, 8).put(0, 1).put(1, 1);
    else
        s.put(0, 1);
    s.put(0, 2).put(0, 8).put(0, 8).put(0, 8);
    s.put(0, 6).put(long_mode ? 1 : 0, 1).put(0, 16).put(0, 16).put(0, 8).put(1, 1);
    (void)channels;
    return s.bytes();
}

vorbis::Setup make_setup(int residue_type, std::size_t channels, bool coupled = false, bool long_mode = false)
{
    vorbis::Setup setup;
    setup.channels = channels;
    setup.rate = 8000;
    setup.block_sizes = { 256, 256 };
    auto packet = setup_packet(residue_type, channels, coupled, long_mode);
    auto ok = vorbis::read_setup_header(packet, setup);
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : std::string(vorbis::message(ok.error())));
    setup.transforms.emplace_back(256);
    setup.transforms.emplace_back(256);
    return setup;
}

TEST(VorbisResidue, PartitionsAndClassWords)
{
    auto setup = make_setup(1, 1);
    auto const& r = setup.residues[0];
    EXPECT_EQ(r.passes, 1u);
    // Partitions 0 and 2 of class 1 (values 2.0 and 1.0), 1 and 3 of class 0;
    // with a class book of one dimension each word precedes its partition.
    std::vector<float> spectrum(128, 0.0f);
    BitWriter packet;
    packet.put(1, 1);
    for (int i = 0; i < 16; ++i)
        packet.put(1, 1); // value 2.0
    packet.put(0, 1).put(1, 1);
    for (int i = 0; i < 16; ++i)
        packet.put(0, 1); // value 1.0
    packet.put(0, 1);
    vorbis::Bits bits(packet.bytes());
    std::vector<std::vector<float>*> spectra = { &spectrum };
    bool decode[] = { true };
    r.inverse(bits, setup.books, spectra, decode, 256);
    for (std::size_t i = 0; i < 64; ++i) {
        float expected = i < 16 ? 2.0f : (i >= 32 && i < 48) ? 1.0f : 0.0f;
        EXPECT_EQ(spectrum[i], expected) << i;
    }
    EXPECT_EQ(bits.position(), 4u + 32u);

    // A packet that ends early keeps what was added.
    BitWriter shortp;
    shortp.put(1, 1);
    for (int i = 0; i < 5; ++i)
        shortp.put(1, 1);
    std::vector<float> partial(128, 0.0f);
    std::vector<std::vector<float>*> one = { &partial };
    vorbis::Bits sb(shortp.bytes());
    r.inverse(sb, setup.books, one, decode, 256);
    EXPECT_EQ(partial[4], 2.0f);
    EXPECT_EQ(partial[40], 0.0f);
}

TEST(VorbisResidue, TypeTwoInterleavesChannels)
{
    auto setup = make_setup(2, 2);
    auto const& r = setup.residues[0];
    std::vector<float> left(128, 0.0f), right(128, 0.0f);
    std::vector<std::vector<float>*> spectra = { &left, &right };
    BitWriter packet;
    packet.put(1, 1);
    for (int i = 0; i < 16; ++i)
        packet.put(i & 1, 1);
    vorbis::Bits bits(packet.bytes());
    bool none[] = { false, false };
    r.inverse(bits, setup.books, spectra, none, 256);
    EXPECT_EQ(bits.position(), 0u); // nothing read when no channel is in use
    bool one[] = { false, true };
    r.inverse(bits, setup.books, spectra, one, 256);
    // Interleaved: even positions go left, odd right.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(left[i], (2 * i) & 1 ? 2.0f : 1.0f) << i;
        EXPECT_EQ(right[i], 2.0f) << i;
    }
}

TEST(VorbisSynthesis, PacketsThatGiveNoBlock)
{
    auto setup = make_setup(1, 1, false, true);
    vorbis::DecodedBlock block;
    vorbis::Packet packet;
    std::vector<std::uint8_t> empty, header = { 0x01 }, short_long = { 0x00 }, with_flags = { 0x00, 0x00 };
    EXPECT_FALSE(vorbis::synthesis(setup, packet, empty, block));
    EXPECT_FALSE(vorbis::synthesis(setup, packet, header, block));
    // One mode: no bits for its number; a long block needs two flag bits.
    std::vector<std::uint8_t> tiny = { 0x00 };
    EXPECT_TRUE(vorbis::synthesis(setup, packet, tiny, block));
    auto short_setup = make_setup(1, 1, false, false);
    EXPECT_TRUE(vorbis::synthesis(short_setup, packet, tiny, block));
    EXPECT_EQ(block.pcm.size(), 1u);
    EXPECT_EQ(block.pcm[0].size(), 256u);
    for (float v : block.pcm[0])
        EXPECT_EQ(v, 0.0f);
}

// Damaged packets with valid checksums: the decoder must not crash, and a
// damaged block flag can only lengthen the sound by whole blocks.
TEST(VorbisSynthesis, CorruptedPacketsWithValidChecksums)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "a.ogg", vorbis_oracle::make_pcm(2, 22050, 0.5, 9), 2, 22050, 4));
    auto file = read_file(dir / "a.ogg");
    auto clean = vorbis::decode(file);
    ASSERT_TRUE(clean.has_value());
    auto pages = ogg::read(file);
    ASSERT_TRUE(pages.has_value());
    std::mt19937 rng(17);
    for (int round = 0; round < 300; ++round) {
        auto damaged = file;
        auto const& page = pages->pages[rng() % pages->pages.size()];
        std::size_t header = 27 + damaged[page.offset + 26];
        if (page.length <= header)
            continue;
        for (int k = 0; k < 1 + int(rng() % 4); ++k)
            damaged[page.offset + header + rng() % (page.length - header)] ^= std::uint8_t(1u << (rng() % 8));
        std::uint32_t crc = ogg::page_crc(std::span(damaged).subspan(page.offset, page.length));
        for (int i = 0; i < 4; ++i)
            damaged[page.offset + 22 + std::size_t(i)] = std::uint8_t(crc >> (8 * i));
        auto result = vorbis::decode(damaged);
        if (result) {
            EXPECT_LE(result->samples.size(), 4 * clean->samples.size());
        }
    }
}

} // namespace

namespace {

// The branch-free conversion that decoding takes gives to_sample's value for
// the special values, the limits and their neighbours, and random bit
// patterns of every exponent.
TEST(VorbisSamples, LanesFormGivesTheSameValues)
{
    using quelvara4_data::vorbis::to_sample;
    using quelvara4_data::vorbis::to_sample_lanes;
    std::vector<float> values = { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::nanf(""), -std::nanf(""), std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
        std::numeric_limits<float>::denorm_min(), 1.0f, -1.0f };
    for (float edge : { 32767.0f, 32767.5f, -32768.0f, -32768.5f, 4194304.0f, 12582912.0f, 16777216.0f }) {
        for (float v : { edge, -edge }) {
            float scaled = v / 32768.0f;
            float up = scaled, down = scaled;
            for (int i = 0; i < 40; ++i) {
                values.push_back(up);
                values.push_back(down);
                up = std::nextafter(up, std::numeric_limits<float>::infinity());
                down = std::nextafter(down, -std::numeric_limits<float>::infinity());
            }
        }
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 2'000'000; ++i)
        values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
    std::size_t differ = 0;
    for (float v : values)
        differ += to_sample(v) != to_sample_lanes(v);
    EXPECT_EQ(differ, 0u);
}

TEST(VorbisSamples, RoundingAndLimits)
{
    using quelvara4_data::vorbis::to_sample;
    EXPECT_EQ(to_sample(0.5f / 32768), 0);
    EXPECT_EQ(to_sample(1.5f / 32768), 2);
    EXPECT_EQ(to_sample(-2.5f / 32768), -2);
    EXPECT_EQ(to_sample(1.0f), 32767);
    EXPECT_EQ(to_sample(-1.0f), -32768);
    EXPECT_EQ(to_sample(7.0f), 32767);
    EXPECT_EQ(to_sample(-7.0f), -32768);
    EXPECT_EQ(to_sample(std::nanf("")), 0);
    EXPECT_EQ(to_sample(std::numeric_limits<float>::infinity()), 32767);
}

} // namespace

} // namespace vorbis_synthesis_test
