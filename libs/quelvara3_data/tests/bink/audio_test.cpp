// Bink audio: the transforms against slow double-precision sums, the track
// layouts, writer-made packets against a double-precision model of the
// decoder, and films with audio against ffmpeg.
#include "quelvara3_data/bink/audio.h"
#include "quelvara3_data/bink/audio_transforms.h"
#include "quelvara3_data/bink/file.h"

#include "quelvara_test_support/bink_writer.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace bink_audio_test {

namespace {

using namespace quelvara3_data::bink;
namespace bw = bink_writer;
// Three kinds of check build on one another here. Transforms run in place on seeded random data
// and are compared with direct sums worked out beforehand. The track layouts and band edges are
// then pinned as plain numbers. After that, AudioCase takes a list of track settings, feeds
// packets to one AudioTrack and compares its samples with model(), or puts such packets into a
// film and compares BinkVideo's sound with ffmpeg's. The random seeds come from sizes and
// settings, so a failure repeats from run to run.
constexpr double kPi = std::numbers::pi;

// Gives n values in hundredths from -10.00 to 10.00. The draw is made an int before 1000 is taken
// off, as an unsigned difference would wrap for draws below 1000.
std::vector<float> random_floats(std::size_t n, std::uint32_t seed)
{
    bw::Random r{seed};
    std::vector<float> v(n);
    for (float& x : v)
        x = float(int(r.below(2001)) - 1000) / 100.0f;
    return v;
}

// The tests scale their tolerance by this peak, because the rounding error of a float transform
// grows with the size of its output. An empty vector gives 0.
double max_abs(std::vector<double> const& v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return m;
}

// ---- Transforms ----

TEST(BinkTransforms, CosineTableOf16)
{
    // A table for 16 points has 8 entries: cos(2πi/16) for i from 0 to 4, then the same values
    // mirrored, so that t[8 − i] equals t[i].
    auto t = cosine_table(16);
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[1], float(std::cos(kPi / 8)));
    EXPECT_EQ(t[2], float(std::cos(kPi / 4)));
    EXPECT_EQ(t[3], float(std::cos(3 * kPi / 8)));
    EXPECT_GT(t[4], 0.0f); // cos(π/2) in double precision, about 6.1e−17
    EXPECT_LT(t[4], 1e-16f);
    EXPECT_EQ(t[5], t[3]);
    EXPECT_EQ(t[6], t[2]);
    EXPECT_EQ(t[7], t[1]);
}

// Pins the raw permutation values and the tables that Fft makes of them. Both directions fit
// table[−s & 3] = i, where s is the raw value for i. Forward, i = 2 gives s = −1 and so table[1] =
// 2; inverse, i = 2 gives s = 1 and so table[3] = 2.
TEST(BinkTransforms, SplitRadixPermutation)
{
    // Raw values may be negative or reach past the size, as −1 and 5 do for 4 points, so they need
    // masking before they can serve as an index.
    std::int32_t const forward[4] = {0, 2, -1, 5};
    std::int32_t const inverse[4] = {0, 2, 1, 3};
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(split_radix_permutation(i, 4, false), forward[i]) << i;
        EXPECT_EQ(split_radix_permutation(i, 4, true), inverse[i]) << i;
    }
    Fft f(2, false), b(2, true);
    EXPECT_EQ(std::vector(f.permutation().begin(), f.permutation().end()), (std::vector<std::uint16_t>{0, 2, 1, 3}));
    EXPECT_EQ(std::vector(b.permutation().begin(), b.permutation().end()), (std::vector<std::uint16_t>{0, 3, 1, 2}));
}

// Every size from 4 to 1024 points, both directions, against the plain DFT.
TEST(BinkTransforms, FftMatchesTheDft)
{
    for (unsigned m = 2; m <= 10; ++m) {
        for (bool inverse : {false, true}) {
            std::size_t n = std::size_t(1) << m;
            // n complex points lie as real and imaginary parts in turn, which makes 2n floats.
            auto z = random_floats(2 * n, m * 3 + inverse);
            std::vector<double> want(2 * n, 0.0);
            // The forward transform turns by e^(−i·a), the inverse by e^(+i·a). Neither sum is
            // divided by n, so a forward and an inverse run together multiply the data by n.
            double sign = inverse ? 1.0 : -1.0;
            for (std::size_t k = 0; k < n; ++k) {
                for (std::size_t j = 0; j < n; ++j) {
                    // Reducing j·k modulo n keeps the angle within one turn, where the double sine
                    // and cosine lose no accuracy to large arguments.
                    double a = sign * 2 * kPi * double((j * k) % n) / double(n);
                    want[2 * k] += z[2 * j] * std::cos(a) - z[2 * j + 1] * std::sin(a);
                    want[2 * k + 1] += z[2 * j] * std::sin(a) + z[2 * j + 1] * std::cos(a);
                }
            }
            Fft fft(m, inverse);
            // The result replaces z, so the expected sums have to be complete before this call.
            fft.permute_and_run(z);
            // A share of the largest output plus a small fixed part, so that outputs close to zero
            // are not held to an impossible relative error.
            double tolerance = 1e-5 * max_abs(want) + 1e-4;
            for (std::size_t i = 0; i < 2 * n; ++i)
                ASSERT_NEAR(z[i], want[i], tolerance) << "m " << m << " inverse " << inverse << " at " << i;
        }
    }
}

// The packed spectrum of n reals under e^(sign·2πi·jk/n).
std::vector<double> packed_spectrum(std::vector<float> const& x, double sign)
{
    std::size_t n = x.size();
    std::vector<double> d(n, 0.0);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j) {
            double a = sign * 2 * kPi * double((j * k) % n) / double(n);
            re += x[j] * std::cos(a);
            im += x[j] * std::sin(a);
        }
        // At k = 0 and k = n/2 each sine is zero, so these two bins are purely real and share the
        // first two slots. For n = 8 the order is re0, re4, re1, im1, re2, im2, re3, im3.
        if (k == 0)
            d[0] = re;
        else if (k == n / 2)
            d[1] = re;
        else {
            d[2 * k] = re;
            d[2 * k + 1] = im;
        }
    }
    return d;
}

// x[j] = ½·d[0] + ½·(−1)^j·d[1] + Σ (d[2k]·cos + s·d[2k+1]·sin)(2π·j·k/n).
std::vector<double> samples_of(std::vector<float> const& d, double s)
{
    std::size_t n = d.size();
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The two real bins count half because the loop below leaves out the mirrored half of the
        // spectrum. With s equal to the sign given to packed_spectrum, this sum returns the
        // original samples times n/2.
        double v = 0.5 * d[0] + 0.5 * (j % 2 ? -1.0 : 1.0) * d[1];
        for (std::size_t k = 1; k < n / 2; ++k) {
            double a = 2 * kPi * double((j * k) % n) / double(n);
            v += d[2 * k] * std::cos(a) + s * d[2 * k + 1] * std::sin(a);
        }
        x[j] = v;
    }
    return x;
}

// Types 0 and 2 go from samples to a packed spectrum with sign −1 and +1. Types 1 and 3 go back
// with the matching sign, unscaled, so each pair returns its input times n/2.
TEST(BinkTransforms, RdftOfEveryTypeMatchesItsSum)
{
    for (unsigned m : {3u, 4u, 5u, 9u, 11u}) {
        std::size_t n = std::size_t(1) << m;
        for (unsigned type = 0; type < 4; ++type) {
            auto d = random_floats(n, m * 7 + type);
            // Taken from d before calc, which overwrites it.
            std::vector<double> want = type == 0 ? packed_spectrum(d, -1.0)
                : type == 2                      ? packed_spectrum(d, 1.0)
                : type == 1                      ? samples_of(d, -1.0)
                                                 : samples_of(d, 1.0);
            Rdft rdft(m, type);
            rdft.calc(d);
            double tolerance = 1e-5 * max_abs(want) + 1e-4;
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_NEAR(d[i], want[i], tolerance) << "m " << m << " type " << type << " at " << i;
        }
    }
}

// Checks the two special slots alone. A 2 in d[0] counts half and gives 1 everywhere; a 2 in d[1]
// gives +1 at even and −1 at odd positions.
TEST(BinkTransforms, RdftType3OfUnitInputs)
{
    Rdft rdft(9, 3);
    std::vector<float> d(512, 0.0f);
    d[0] = 2.0f;
    rdft.calc(d);
    for (std::size_t j = 0; j < 512; ++j)
        ASSERT_NEAR(d[j], 1.0f, 1e-6f) << j;
    // calc left its output in d, so the buffer must be cleared before the second input is set.
    std::fill(d.begin(), d.end(), 0.0f);
    d[1] = 2.0f;
    rdft.calc(d);
    for (std::size_t j = 0; j < 512; ++j)
        ASSERT_NEAR(d[j], j % 2 ? -1.0f : 1.0f, 1e-6f) << j;
}

TEST(BinkTransforms, Dct3MatchesItsSum)
{
    for (unsigned m : {3u, 4u, 9u, 10u, 11u}) {
        std::size_t n = std::size_t(1) << m;
        auto d = random_floats(n, m + 99);
        std::vector<double> want(n);
        for (std::size_t j = 0; j < n; ++j) {
            double v = 0.5 * d[0];
            // The cosine repeats when k·(2j + 1) grows by 4n, so the remainder leaves its value
            // unchanged and keeps the argument small.
            for (std::size_t k = 1; k < n; ++k)
                v += d[k] * std::cos(kPi * double(k * (2 * j + 1) % (4 * n)) / double(2 * n));
            // Unlike the Rdft sums, Dct3 includes a factor of 2/n.
            want[j] = 2.0 / double(n) * v;
        }
        Dct3 dct(m);
        dct.calc(d);
        double tolerance = 1e-5 * max_abs(want) + 1e-5;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(d[i], want[i], tolerance) << "m " << m << " at " << i;
    }
    Dct3 dct(10);
    std::vector<float> half(1024, 0.0f);
    // Only the constant term is set: 512 · ½ · 2/1024 = 0.5 at each position.
    half[0] = 512.0f;
    dct.calc(half);
    for (float v : half)
        ASSERT_NEAR(v, 0.5f, 1e-6f);
}

// ---- Track layouts ----

struct LayoutCase {
    std::uint16_t rate, flags;
    // bands is 0 where the case leaves the band count unchecked.
    std::size_t frame_length, block_length, bands;
};

// The last sixteenth of a frame is held back for the crossfade, so a mono frame of 512 gives
// blocks of 512 − 32 = 480. With both 0x1000 and 0x2000 set the two channels are coded apart and
// the block counts both: 2 · (1024 − 64) = 1920. With 0x2000 alone one frame holds both channels,
// and 2048 − 128 = 1920.
TEST(BinkAudio, LayoutsOfTracks)
{
    LayoutCase const cases[] = {
        {11025, 0x1000, 512, 480, 0}, {11025, 0x2000, 1024, 960, 0},  {22050, 0x3000, 1024, 1920, 0},
        {22050, 0x2000, 2048, 1920, 25}, {44100, 0, 2048, 1920, 25},  {44100, 0x3000, 2048, 3840, 0},
        {48000, 0x2000, 4096, 3840, 0},  {22050, 0x1000, 1024, 960, 23},
    };
    for (auto const& c : cases) {
        AudioTrack t(c.rate, c.flags);
        EXPECT_EQ(t.frame_length(), c.frame_length) << c.rate << " " << c.flags;
        EXPECT_EQ(t.block_length(), c.block_length) << c.rate << " " << c.flags;
        EXPECT_EQ(t.channels(), (c.flags & 0x2000) ? 2 : 1);
        if (c.bands) {
            // The edges include both ends, hence one more than there are bands.
            EXPECT_EQ(t.band_edges().size(), c.bands + 1) << c.rate << " " << c.flags;
        }
    }
    // Edges count pairs of coefficients. They start at 1, since the first pair is coded
    // separately, and end at 512, half of the 1024-sample frame.
    AudioTrack dct(22050, 0x1000);
    EXPECT_EQ(std::vector(dct.band_edges().begin(), dct.band_edges().end()),
              (std::vector<std::size_t>{1, 4, 9, 13, 18, 23, 29, 35, 42, 50, 58, 68, 79, 92, 107, 125, 146, 171, 204,
                                        246, 297, 357, 441, 512}));
    AudioTrack rdft(44100, 0);
    auto edges = rdft.band_edges();
    EXPECT_EQ(std::vector(edges.end() - 3, edges.end()), (std::vector<std::size_t>{557, 719, 1024}));
}

// A packet shorter than one 32-bit word yields no samples and no error.
TEST(BinkAudio, ShortPacketsGiveNothing)
{
    bw::Random r{5};
    bw::TrackSpec spec{22050, 0x1000};
    auto packet = bw::write_audio_packet(bw::random_audio_blocks(spec, 1, r), true, 1024);
    for (std::size_t size : {0u, 1u, 3u}) {
        AudioTrack t(22050, 0x1000);
        std::vector<std::int16_t> out;
        t.decode_packet(std::span(packet).first(size), out);
        EXPECT_TRUE(out.empty());
    }
    // A short packet leaves the track as it was: the next block is still the first.
    AudioTrack a(22050, 0x1000), b(22050, 0x1000);
    std::vector<std::int16_t> out_a, out_b;
    a.decode_packet(std::span(packet).first(2), out_a);
    a.decode_packet(packet, out_a);
    b.decode_packet(packet, out_b);
    EXPECT_EQ(out_a, out_b);
    // Bytes after the last whole word are never read.
    AudioTrack c(22050, 0x1000), d(22050, 0x1000);
    std::vector<std::int16_t> out_c, out_d;
    c.decode_packet(std::span(packet).first(4), out_c);
    d.decode_packet(std::span(packet).first(7), out_d);
    EXPECT_EQ(out_c, out_d);
    // A single word of data still produces a full block of 1024 − 64 = 960 samples, so running out
    // of bits inside a block does not shorten the output.
    EXPECT_EQ(out_c.size(), 960u);
}

// ---- Packets against a double-precision model ----

// What the decoder computes for writer-made blocks, in doubles: the
// coefficients, the plain transform sums, rounding and the crossfade.
std::vector<std::int16_t> model(bw::TrackSpec spec, std::vector<std::vector<std::vector<bw::AudioBlock>>> const& packets)
{
    // Used for its band edges alone; the frame length and the number of coded channels come from
    // the writer's layout.
    AudioTrack shape(spec.rate, spec.flags);
    auto const layout = bw::audio_layout(spec);
    std::size_t const n = layout.frame_length, ch = layout.coded_channels;
    bool const dct = (spec.flags & 0x1000) != 0;
    // Rounded to float before use, so that the model scales by a single-precision factor. For n =
    // 1024 it is 2/32 = 0.0625.
    double const root = float(2.0 / std::sqrt(double(n)));
    auto edges = shape.band_edges();
    std::vector<std::int16_t> out, tail;
    // Kept across packets: the crossfade joins the last block of one packet to the first of the
    // next, and only the very first block goes without.
    bool first = true;
    for (auto const& packet : packets) {
        for (auto const& block : packet) {
            std::vector<std::int16_t> samples(n * ch);
            for (std::size_t c = 0; c < ch; ++c) {
                bw::AudioBlock const& b = block[c];
                std::vector<double> coef(n, 0.0);
                for (std::size_t i = 0; i < 2; ++i) {
                    // The first two coefficients are small floating-point numbers with a separate
                    // sign: mantissa · 2^(exponent − 23). A mantissa of 2^22 with exponent 3 gives
                    // 4 before scaling.
                    double v = std::ldexp(double(b.mantissa[i]), int(b.exponent[i]) - 23) * root;
                    coef[i] = b.negative[i] ? -v : v;
                }
                for (std::size_t t = 2; t < n; ++t) {
                    std::size_t band = 0;
                    // Band b covers coefficients 2·edges[b] up to 2·edges[b + 1] − 1, and the
                    // search stops at the last band. With edges 1, 4, 9, coefficients 2 to 7 are
                    // in band 0 and 8 to 17 in band 1.
                    while (band + 1 < edges.size() - 1 && 2 * edges[band + 1] <= t)
                        ++band;
                    // Each quantiser step multiplies the scale by about 1.165, and indices above
                    // 95 count as 95.
                    double q = root * std::exp(std::min<int>(b.quant[band], 95) * 0.15289165);
                    coef[t] = q * b.values[t - 2];
                }
                for (std::size_t j = 0; j < n; ++j) {
                    double v = 0;
                    if (dct) {
                        // Here the k = 0 term counts in full and no 2/n is applied, in contrast to
                        // the sum that Dct3 is tested against.
                        for (std::size_t k = 0; k < n; ++k)
                            v += coef[k] * std::cos(kPi * double(k * (2 * j + 1) % (4 * n)) / double(2 * n));
                    } else {
                        // The same sum as samples_of with s = +1, that is, Rdft type 3.
                        v = 0.5 * coef[0] + 0.5 * (j % 2 ? -1.0 : 1.0) * coef[1];
                        for (std::size_t k = 1; k < n / 2; ++k) {
                            double a = 2 * kPi * double((j * k) % n) / double(n);
                            v += coef[2 * k] * std::cos(a) + coef[2 * k + 1] * std::sin(a);
                        }
                    }
                    // Halves round upwards (2.5 to 3, −2.5 to −2). Clamping has to come before the
                    // cast, or loud samples would wrap around.
                    samples[j * ch + c] = std::int16_t(std::clamp(std::floor(v + 0.5), -32768.0, 32767.0));
                }
            }
            // Counted in interleaved values: for n = 1024 and two coded channels it is 64 · 2 =
            // 128.
            std::size_t count = n / 16 * ch;
            if (!first)
                for (std::size_t j = 0; j < count; ++j)
                    samples[j] = std::int16_t(std::floor(double(tail[j] * int(count - j) + samples[j] * int(j)) / double(count)));
            // The held-back end is output only after blending with the next block, so the final
            // tail of a stream does not appear in the result.
            tail.assign(samples.end() - std::ptrdiff_t(count), samples.end());
            first = false;
            out.insert(out.end(), samples.begin(), samples.end() - std::ptrdiff_t(count));
        }
    }
    return out;
}

class AudioCase : public ::testing::TestWithParam<bw::TrackSpec> {};

TEST_P(AudioCase, PacketsMatchTheDoubleModel)
{
    bw::TrackSpec const spec = GetParam();
    bw::Random r{std::uint32_t(spec.rate + spec.flags)};
    auto const layout = bw::audio_layout(spec);
    std::vector<std::vector<std::vector<bw::AudioBlock>>> packets;
    // One track decodes the three packets in order, because the tail for the crossfade lives in
    // it.
    AudioTrack track(spec.rate, spec.flags);
    std::vector<std::int16_t> ours;
    for (unsigned p = 0; p < 3; ++p) {
        packets.push_back(bw::random_audio_blocks(spec, p == 1 ? 2 : 1, r));
        track.decode_packet(bw::write_audio_packet(packets.back(), (spec.flags & 0x1000) != 0, layout.frame_length),
                            ours);
    }
    auto want = model(spec, packets);
    ASSERT_EQ(ours.size(), want.size());
    // The packets hold 1, 2 and 1 blocks, four in all, and decode_packet appends to the output.
    EXPECT_EQ(ours.size(), 4 * track.block_length());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(ours[i]) - int(want[i])));
    EXPECT_LE(worst, 2) << "largest difference from the double-precision model";
}

// A film with the track decodes to ffmpeg's samples within one unit, with the same length.
TEST_P(AudioCase, FilmsMatchFfmpeg)
{
    if (!quelvara_testing::have_tool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    bw::TrackSpec const spec = GetParam();
    bw::Random r{std::uint32_t(spec.rate * 3 + spec.flags)};
    auto const layout = bw::audio_layout(spec);
    bw::FilmWriter writer(16, 16, 'i', false, {spec, spec}, bw::Style{3, false});
    for (unsigned f = 0; f < 4; ++f) {
        bw::FramePlan plan;
        // The picture is mere filler around the sound, so its planes use fill blocks alone.
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, {bw::kFill});
        unsigned blocks = 1 + f % 2;
        plan.audio.push_back(
            bw::write_audio_packet(bw::random_audio_blocks(spec, blocks, r), (spec.flags & 0x1000) != 0, layout.frame_length));
        plan.audio.push_back({}); // the second track stays silent
        plan.audio_blocks = {blocks, 0};
        writer.add_frame(plan);
    }
    auto bytes = writer.bytes();
    quelvara_testing::TempDir dir;
    auto film_path = dir.path() / "film.bik";
    auto raw = dir.path() / "sound.raw";
    quelvara_testing::write_file(film_path, bytes);
    unsigned channels = (spec.flags & 0x2000) ? 2 : 1;
    // Extracts the first audio stream as headerless 16-bit little-endian samples. Error output is
    // joined to standard output so that a failed run can show it.
    auto result = quelvara_testing::run(fmt::format("ffmpeg -v quiet -nostdin -y -i {} -map 0:a:0 -f s16le -ac {} {} 2>&1",
                                                    quelvara_testing::shell_quote(film_path.string()), channels,
                                                    quelvara_testing::shell_quote(raw.string())));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    auto theirs_bytes = quelvara_testing::read_file(raw);

    auto film = BinkVideo::open(std::make_shared<const std::vector<std::uint8_t>>(bytes));
    ASSERT_TRUE(film.has_value());
    // Has to come before the frame loop, as sound is gathered while frames are decoded. Track 1 is
    // not enabled, which is why audio(1) is null at the end.
    film->enable_audio(0);
    while (auto frame = film->next_frame())
        ASSERT_TRUE(frame->has_value()) << message(frame->error());
    auto const& ours = film->audio(0)->samples;
    // Two bytes per sample. The lengths must agree before the loop, which indexes ffmpeg's bytes
    // by our sample count.
    ASSERT_EQ(ours.size() * 2, theirs_bytes.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The low byte comes first, and the cast restores the sign: FF FF becomes −1.
        auto theirs = std::int16_t(theirs_bytes[2 * i] | theirs_bytes[2 * i + 1] << 8);
        worst = std::max(worst, std::abs(int(ours[i]) - int(theirs)));
    }
    EXPECT_LE(worst, 1) << "largest difference from ffmpeg's samples";
    EXPECT_EQ(film->audio(1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tracks, AudioCase,
                         ::testing::Values(bw::TrackSpec{22050, 0}, bw::TrackSpec{44100, 0}, bw::TrackSpec{22050, 0x2000},
                                           bw::TrackSpec{11025, 0x1000}, bw::TrackSpec{22050, 0x3000},
                                           bw::TrackSpec{44100, 0x3000}, bw::TrackSpec{48000, 0x2000}),
                         [](auto const& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores; flags 0x3000 at 22050 give rate_22050_dct_stereo.
                             return fmt::format("rate_{}_{}_{}", info.param.rate,
                                                (info.param.flags & 0x1000) ? "dct" : "rdft",
                                                (info.param.flags & 0x2000) ? "stereo" : "mono");
                         });

} // namespace

} // namespace bink_audio_test
