// Tests of APC decoding: header errors, unclamped IMA ADPCM, step clamps and
// Python's audioop as the reference decoder.
#include "quelvara_codecs/apc.h"
#include "quelvara_testing.h"

#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace apc_test {

using namespace quelvara_codecs;
using namespace quelvara_codecs::apc;
using namespace hnm6_writer;

namespace {

// The sample count goes into the header as given and is not derived from the data, so a test can
// make the two disagree. The rate comes last here but second in apc_header.
std::vector<std::uint8_t> apc_file(std::uint32_t samples, bool stereo, std::vector<std::uint8_t> const& data, std::int32_t left = 0, std::int32_t right = 0, std::uint32_t rate = 22050)
{
    auto out = apc_header(samples, rate, left, right, stereo);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// IMA-encodes a sine of the given amplitude into codes.
std::vector<unsigned> encode_sine(int count, double amplitude, double period, int start)
{
    ImaEncoder enc;
    // A decoder must start from this same predictor to follow the wave, so the stereo test passes
    // its start values to apc_file as well.
    enc.predictor = start;
    std::vector<unsigned> codes;
    for (int i = 0; i < count; ++i)
        codes.push_back(enc.encode(int(amplitude * std::sin(i * 2 * M_PI / period) + 300 * std::sin(i * 0.7))));
    return codes;
}

// Decodes with audioop from step index 0. adpcm2lin reads the high nibble first and knows one
// channel only, so stereo data is split into its high nibbles (left) and low nibbles (right), each
// packed two to a byte again, and the results are interleaved.
constexpr char kReference[] = R"(import array, audioop, sys
data = open(sys.argv[1], 'rb').read()
stereo = sys.argv[2] == '1'
left, right = int(sys.argv[3]), int(sys.argv[4])
def pack(n):
    return bytes((n[i] << 4) | (n[i + 1] if i + 1 < len(n) else 0) for i in range(0, len(n), 2))
if not stereo:
    out, _ = audioop.adpcm2lin(data, 2, (left, 0))
else:
    l, _ = audioop.adpcm2lin(pack([b >> 4 for b in data]), 2, (left, 0))
    r, _ = audioop.adpcm2lin(pack([b & 15 for b in data]), 2, (right, 0))
    a, b = array.array('h', l), array.array('h', r)
    out = array.array('h')
    for x, y in zip(a, b):
        out.append(x)
        out.append(y)
    out = out.tobytes()
open(sys.argv[5], 'wb').write(out)
)";

std::vector<std::int16_t> reference(std::vector<std::uint8_t> const& data, bool stereo, int left, int right)
{
    quelvara_testing::TempDir dir;
    quelvara_testing::write_file(dir / "ref.py", std::string_view(kReference));
    quelvara_testing::write_file(dir / "in.bin", data);
    auto q = [](auto const& p) { return quelvara_testing::shell_quote(p.string()); };
    // The arguments follow the script's sys.argv: input, stereo flag, left and right predictor,
    // output. The -W ignore keeps audioop's deprecation warning quiet.
    auto r = quelvara_testing::run("python3 -W ignore " + q(dir / "ref.py") + " " + q(dir / "in.bin") + (stereo ? " 1 " : " 0 ") + std::to_string(left) + " " + std::to_string(right) + " " + q(dir / "out.bin"));
    // An ASSERT would not compile here, as it returns without a value.
    EXPECT_EQ(r.exit_code, 0);
    auto bytes = quelvara_testing::read_file(dir / "out.bin");
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

} // namespace

TEST(Apc, HeaderErrors)
{
    // Zeros match no signature either, so Truncated shows that the length is checked first.
    EXPECT_EQ(decode_apc(std::vector<std::uint8_t>(31, 0)).error().kind, DecodeErrorKind::Truncated);
    auto good = apc_file(0, false, {});
    // One flipped bit in any of the first 12 bytes must be enough to refuse the file.
    for (std::size_t i = 0; i < 12; ++i) {
        auto bad = good;
        bad[i] ^= 0x20;
        EXPECT_EQ(decode_apc(bad).error().kind, DecodeErrorKind::NotApc) << i;
        EXPECT_EQ(decode_apc(bad).error().message(), "not an APC file");
    }
    auto sound = decode_apc(apc_file(100, true, {}, 0, 0, 44100));
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->samples.empty());
    EXPECT_EQ(sound->rate, 44100u);
    EXPECT_EQ(sound->channels, 2);
}

TEST(Apc, CountsAndShortData)
{
    // Ten mono bytes hold 20 codes; the header's count cuts them to 5.
    auto five = decode_apc(apc_file(5, false, std::vector<std::uint8_t>(10, 0x11)));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->samples.size(), 5u);
    // The data ends long before 1000 samples, which is no error: ten stereo bytes give one sample
    // per channel each, 20 in all.
    auto short_data = decode_apc(apc_file(1000, true, std::vector<std::uint8_t>(10, 0x11)));
    ASSERT_TRUE(short_data);
    EXPECT_EQ(short_data->samples.size(), 20u);
}

TEST(Apc, PredictorIsNotClamped)
{
    auto d = ApcDecoder::resume(0, 32000, 0, 0, 0);
    std::vector<std::int16_t> out;
    // Sixteen codes of 7, the largest rise, push the step up each time until it tops out. The
    // first adds 11 to 32000; the sixth brings the predictor to 33164, which is stored as -32372.
    d.decode(std::vector<std::uint8_t>(8, 0x77), out);
    EXPECT_GT(d.left.predictor, 32767);
    EXPECT_GT(out.front(), 32000);
    EXPECT_LT(out.back(), 0); // wrapped past 32,767
    EXPECT_EQ(out.back(), std::int16_t(std::uint16_t(d.left.predictor & 0xFFFF)));
}

TEST(Apc, StepIndexClamps)
{
    auto low = ApcDecoder::resume(0, 0, 0, 0, 0);
    std::vector<std::int16_t> out;
    // Codes 0 to 3 each lower the step index by one, so it has to be held at 0, where the step is
    // 7.
    low.decode(std::vector<std::uint8_t> { 0x01, 0x23 }, out);
    EXPECT_EQ(low.left.step_index, 0);
    EXPECT_EQ(low.left.step, 7);
    auto high = ApcDecoder::resume(0, 0, 0, 88, 88);
    // The low three bits of these codes are all 4 or more, which raises the index, so it must stay
    // at 88.
    high.decode(std::vector<std::uint8_t> { 0xCD, 0xEF, 0x4C }, out);
    EXPECT_EQ(high.left.step_index, 88);
    // An index outside the table on either side becomes 88: -1 does not go to 0.
    for (std::int32_t i : { 200, -1 }) {
        auto d = ApcDecoder::resume(1, 5, 6, i, i);
        EXPECT_EQ(d.left.step_index, 88);
        EXPECT_EQ(d.right.step, 32767);
        EXPECT_EQ(d.right.predictor, 6);
    }
}

TEST(Apc, MonoMatchesAudioop)
{
    QUELVARA_REQUIRE_TOOL("python3");
    // Peaks stay below 9300, far inside 16 bits. audioop clamps its predictor and this decoder
    // does not, so the two agree only while the wave stays in range.
    auto codes = encode_sine(8000, 9000, 97.3, 0);
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i + 1 < codes.size(); i += 2)
        data.push_back(std::uint8_t(codes[i] << 4 | codes[i + 1]));
    auto ours = decode_apc(apc_file(std::uint32_t(codes.size()), false, data, 0));
    ASSERT_TRUE(ours);
    auto ref = reference(data, false, 0, 0);
    ASSERT_EQ(ours->samples.size(), ref.size());
    EXPECT_EQ(ours->samples, ref);
    // A start predictor from the header.
    auto shifted = decode_apc(apc_file(std::uint32_t(codes.size()), false, data, -1234));
    // The same codes from another start move the whole wave down by 1234, still within range.
    EXPECT_EQ(shifted->samples, reference(data, false, -1234, 0));
}

TEST(Apc, StereoMatchesAudioopPerChannel)
{
    QUELVARA_REQUIRE_TOOL("python3");
    // The channels differ in amplitude, period and start, so swapping them would show in the
    // comparison.
    auto left = encode_sine(6000, 7000, 61.0, 100);
    auto right = encode_sine(6000, 11000, 233.0, -50);
    std::vector<std::uint8_t> data;
    // A stereo byte is one moment in time, left in the high nibble and right in the low, where a
    // mono byte holds two successive samples.
    for (std::size_t i = 0; i < left.size(); ++i)
        data.push_back(std::uint8_t(left[i] << 4 | right[i]));
    auto ours = decode_apc(apc_file(std::uint32_t(left.size()), true, data, 100, -50));
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->channels, 2);
    EXPECT_EQ(ours->samples, reference(data, true, 100, -50));
}

} // namespace apc_test
