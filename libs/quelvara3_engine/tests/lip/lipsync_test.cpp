// Game 3's lip sync on made-up voices of known run lengths: the block
// analysis and its edge cases, the mouth a silence, vowels, hissing and dark
// sounds give, the rest mouth outside the voice and for voices too short to
// evaluate, the stretch's class bounds, the blend factors and the gain.
#include "quelvara3_engine/lip/lipsync.h"

#include "quelvara2_engine/camera/precision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lip_lipsync_test {

namespace {

using quelvara3_engine::lipsync::LipSync;
using quelvara3_engine::lipsync::Weights;
namespace lipsync = quelvara3_engine::lipsync;
using quelvara2_engine::camera::Fpu;

constexpr std::uint8_t kModes[] = { 0, 1, 2 };
constexpr Weights kOnes = { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
constexpr Weights kRest = { 0, 0, 0, 0, 0, 0, 0, 0, 1 };

// A square wave whose runs (same-sign stretches) take the lengths of
// `pattern` in turn, starting positive, `n` samples long.
std::vector<std::int16_t> runs(std::vector<std::uint32_t> const& pattern, std::size_t n, std::int16_t amplitude = 8000)
{
    std::vector<std::int16_t> out;
    out.reserve(n);
    bool positive = true;
    for (std::size_t r = 0; out.size() < n; ++r, positive = !positive)
        for (std::uint32_t i = 0; i < pattern[r % pattern.size()] && out.size() < n; ++i)
            out.push_back(positive ? amplitude : static_cast<std::int16_t>(-amplitude));
    return out;
}

LipSync make(std::vector<std::int16_t> const& voice, std::uint8_t mode = 2, float smooth = 0.5f, float gain = 1.0f, float stretch = 1.0f)
{
    return LipSync(mode, voice, static_cast<std::uint32_t>(voice.size()), kOnes, smooth, stretch, gain);
}

// The mouth after evaluating every drawn frame (15 a second, from 0.1 s on)
// up to `until` seconds.
Weights played(LipSync& lip, float until)
{
    Weights last {};
    for (int frame = 0;; ++frame) {
        float const t = 0.1f + float(frame) / 15.0f;
        if (t > until)
            return last;
        auto w = lip.eval(t);
        EXPECT_TRUE(w.has_value());
        if (!w)
            return last;
        last = *w;
    }
}

std::size_t dominant(Weights const& w) { return static_cast<std::size_t>(std::max_element(w.begin(), w.end()) - w.begin()); }

} // namespace

TEST(Q3LipSync, VoiceWithoutWholeBlock)
{
    // 255 samples: no block; both lists hold only their margins.
    auto const voice = runs({ 5 }, 255);
    for (std::uint8_t mode : kModes) {
        LipSync lip = make(voice, mode);
        EXPECT_TRUE(lip.valid());
        EXPECT_EQ(lip.blocks(), 0u);
        EXPECT_EQ(lip.len(), 16u);
        EXPECT_EQ(lip.peak(), 1);
        Fpu const f(mode);
        EXPECT_EQ(lip.duration(), f.narrow(f.mul(255.0, static_cast<double>(1.0f / 22050.0f)))) << int(mode);
        EXPECT_NEAR(lip.duration(), 255.0 / 22050.0, 1e-7);
        for (std::int64_t i = -2; i < 20; ++i) {
            EXPECT_EQ(lip.amplitude(i), 0);
            EXPECT_EQ(lip.classes(i), (std::array<std::uint8_t, 8> {}));
        }
    }
}

TEST(Q3LipSync, AlternatingSignsWrapClassZero)
{
    // 256 crossings of runs 0 and 1: the class-0 counter wraps to 0.
    std::vector<std::int16_t> voice(512);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = i % 2 ? -1000 : 1000;
    LipSync lip = make(voice);
    EXPECT_EQ(lip.len(), 18u);
    for (std::int64_t b : { 8, 9 }) {
        EXPECT_EQ(lip.amplitude(b), 256000);
        EXPECT_EQ(lip.classes(b), (std::array<std::uint8_t, 8> {}));
    }
    EXPECT_EQ(lip.peak(), 256000);
}

TEST(Q3LipSync, RunLengthsFallInTheirClasses)
{
    struct Case {
        std::vector<std::uint32_t> pattern;
        std::array<std::uint8_t, 8> expected; // of a middle block, within 20
    };
    // Two run lengths in turn split the crossings about evenly; a single
    // class holds every crossing and its 256 wraps to 0.
    Case const cases[] = {
        { { 3, 6 }, { 0, 128, 128, 0, 0, 0, 0, 0 } },
        { { 6, 12 }, { 0, 0, 128, 128, 0, 0, 0, 0 } },
        { { 14, 50 }, { 0, 0, 0, 128, 128, 0, 0, 0 } },
        { { 2, 4 }, { 128, 128, 0, 0, 0, 0, 0, 0 } },
        { { 8 }, { 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (auto const& c : cases) {
        LipSync lip = make(runs(c.pattern, 256 * 40));
        auto const got = lip.classes(8 + 20);
        for (std::size_t j = 0; j < 8; ++j)
            EXPECT_NEAR(got[j], c.expected[j], 20) << c.pattern[0] << " class " << j;
        EXPECT_EQ(lip.amplitude(8 + 20), 256 * 8000);
    }
}

TEST(Q3LipSync, SamplesPastTheDataAreSilent)
{
    auto const voice = runs({ 6, 12 }, 1000);
    LipSync lip(2, voice, 4096, kOnes, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ(lip.blocks(), 16u);
    EXPECT_EQ(lip.len(), 32u);
    EXPECT_EQ(lip.amplitude(8), 256 * 8000);
    EXPECT_EQ(lip.amplitude(8 + 3), 232 * 8000);
    EXPECT_EQ(lip.amplitude(8 + 10), 0);
}

TEST(Q3LipSync, StretchSetsTheClassBounds)
{
    using Bounds = quelvara2_engine::lipsync::RunBounds;
    for (std::uint8_t mode : kModes) {
        EXPECT_EQ(lipsync::run_bounds(mode, 1.0f), (Bounds { 4, 8, 14, 50, 80, 100002 })) << int(mode);
        EXPECT_EQ(lipsync::run_bounds(mode, 2.0f), (Bounds { 6, 14, 26, 98, 158, 200002 })) << int(mode);
        EXPECT_EQ(lipsync::run_bounds(mode, 0.5f), (Bounds { 3, 5, 8, 26, 41, 50002 })) << int(mode);
        // Clamped into [0.5, 2].
        EXPECT_EQ(lipsync::run_bounds(mode, 3.0f), lipsync::run_bounds(mode, 2.0f)) << int(mode);
        EXPECT_EQ(lipsync::run_bounds(mode, 0.1f), lipsync::run_bounds(mode, 0.5f)) << int(mode);
    }
    // 6 x 1.1 + 2 = 8.6 and 78 x 1.1 + 2 = 87.8: the bounds hold whole runs.
    EXPECT_EQ(lipsync::run_bounds(2, 1.1f), (Bounds { 4, 8, 15, 54, 87, 110002 }));
    LipSync const lip(2, runs({ 5 }, 1024), 1024, kOnes, 0.5f, 3.0f, 1.0f);
    EXPECT_EQ(lip.run_bounds(), lipsync::run_bounds(2, 2.0f));
}

TEST(Q3LipSync, InvalidLipSyncAnswersNone)
{
    auto const voice = runs({ 6, 12 }, 22050);
    LipSync empty(2, voice, 0, kOnes, 0.5f, 1.0f, 1.0f);
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_FALSE(empty.eval(0.5f).has_value());
    LipSync negative(2, voice, 22050, kOnes, 0.5f, 1.0f, -0.25f);
    EXPECT_FALSE(negative.valid());
    EXPECT_FALSE(negative.eval(0.5f).has_value());
    LipSync zero_gain(2, voice, 22050, kOnes, 0.5f, 1.0f, -0.0f);
    EXPECT_TRUE(zero_gain.valid());
}

TEST(Q3LipSync, RestMouthOutsideTheVoiceAndForShortVoices)
{
    auto const voice = runs({ 6, 12 }, 22050);
    for (float t : { -0.5f, 1.5f, std::nanf("") }) {
        LipSync lip = make(voice);
        EXPECT_EQ(lip.eval(t), kRest) << t;
    }
    // Under six blocks (1,536 samples) no position has its window: the rest
    // mouth at every time, also just inside the voice.
    for (std::size_t n : { 256u, 1000u, 1535u }) {
        LipSync lip = make(runs({ 6, 12 }, n));
        for (float t : { 0.0f, 0.01f, lip.duration() })
            EXPECT_EQ(lip.eval(t), kRest) << n << " at " << t;
    }
    LipSync six = make(runs({ 6, 12 }, 1536));
    EXPECT_NE(six.eval(0.01f), kRest);
}

TEST(Q3LipSync, SoundsPickTheirMouths)
{
    struct Case {
        std::vector<std::uint32_t> pattern;
        float stretch;
        std::size_t mouth; // the largest weight mid-line
        char const* what;
    };
    // With stretch 0.5, runs of 27 to 41 samples are class 5, longer class 6.
    Case const cases[] = {
        { { 3, 3, 6 }, 1.0f, 1, "mostly class 1: i" },
        { { 6, 6, 12 }, 1.0f, 2, "mostly class 2: a" },
        { { 12, 12, 30 }, 1.0f, 3, "mostly class 3: e" },
        { { 30, 30, 12 }, 1.0f, 4, "mostly class 4: o" },
        { { 2, 2, 2, 30 }, 1.0f, 0, "mostly short runs: hissing s" },
        { { 30, 30, 45 }, 0.5f, 5, "mostly class 5: w" },
        { { 30, 45, 45 }, 0.5f, 6, "mostly class 6: n" },
    };
    for (std::uint8_t mode : kModes) {
        for (auto const& c : cases) {
            LipSync lip = make(runs(c.pattern, 22050 * 3), mode, 0.5f, 1.0f, c.stretch);
            Weights const w = played(lip, 1.5f);
            EXPECT_EQ(dominant(w), c.mouth) << c.what << " mode " << int(mode);
            for (float x : w)
                EXPECT_TRUE(x >= 0.0f && x <= 1.0f) << c.what;
        }
    }
}

TEST(Q3LipSync, SilenceClosesTheMouthGradually)
{
    std::vector<std::int16_t> const silence(22050 * 3, 0);
    LipSync lip = make(silence);
    // The first evaluation keeps almost all of the zero state.
    auto const first = lip.eval(0.1f);
    ASSERT_TRUE(first.has_value());
    EXPECT_GT((*first)[8], 0.0f);
    EXPECT_LT((*first)[8], 0.01f);
    Weights const w = played(lip, 2.0f);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(w[i], 0.0f) << i;
    EXPECT_NEAR(w[8], 1.0f, 1e-4f);
}

TEST(Q3LipSync, GainScalesAllButTheRestMouth)
{
    auto const voice = runs({ 6, 12 }, 22050 * 3);
    LipSync full = make(voice, 2, 0.5f, 1.0f);
    LipSync half = make(voice, 2, 0.5f, 0.5f);
    LipSync none = make(voice, 2, 0.5f, 0.0f);
    Weights const a = played(full, 1.0f), b = played(half, 1.0f), c = played(none, 1.0f);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(b[i], a[i] * 0.5f, 1e-6f) << i;
        EXPECT_EQ(c[i], 0.0f) << i;
    }
    EXPECT_EQ(a[8], b[8]);
    EXPECT_EQ(a[8], c[8]);
}

TEST(Q3LipSync, LastEightBlocksShareOneEntry)
{
    // A voice whose sound changes every block; fresh lip syncs evaluated in
    // its last eight blocks all read entry p = blocks.
    std::vector<std::int16_t> voice;
    for (std::uint32_t b = 0; b < 40; ++b) {
        auto const block = runs({ 3 + b % 7, 20 + 3 * (b % 5) }, 256, static_cast<std::int16_t>(2000 + 150 * b));
        voice.insert(voice.end(), block.begin(), block.end());
    }
    auto at = [&](double block) {
        LipSync lip = make(voice);
        return *lip.eval(static_cast<float>(block * 256.0 / 22050.0));
    };
    Weights const last = at(32.5);
    for (double b : { 33.5, 36.0, 39.5, 39.99 })
        EXPECT_EQ(at(b), last) << b;
    EXPECT_NE(at(31.0), last);
}

TEST(Q3LipSync, ModesAgreeClosely)
{
    auto const voice = runs({ 6, 6, 12, 2, 60 }, 22050 * 2);
    LipSync m0 = make(voice, 0), m1 = make(voice, 1), m2 = make(voice, 2);
    Weights const a = played(m0, 1.0f), b = played(m1, 1.0f), c = played(m2, 1.0f);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-4f) << i;
        EXPECT_NEAR(a[i], c[i], 1e-4f) << i;
    }
}

TEST(Q3LipSync, LerpFactorsOfTheRestMouth)
{
    for (std::uint8_t mode : kModes) {
        Weights const f = lipsync::lerp_factors(mode, kRest);
        EXPECT_EQ(f[8], 1.0f);
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_TRUE(std::isnan(f[i])) << i << " mode " << int(mode);
    }
}

TEST(Q3LipSync, LerpFactorsOfEqualWeights)
{
    Weights ninths {};
    ninths.fill(1.0f / 9.0f);
    for (std::uint8_t mode : kModes) {
        Weights const f = lipsync::lerp_factors(mode, ninths);
        EXPECT_EQ(f[8], 1.0f / 9.0f);
        // 1/9 / (1 - (8 - i)/9) = 1 / (i + 1).
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(f[i], 1.0f / float(i + 1), 1e-5f) << i << " mode " << int(mode);
    }
    // Mode 2 divides 1/9 by 1 - 8/9 stepped toward zero: a little above 1.
    EXPECT_GE(lipsync::lerp_factors(2, ninths)[0], 1.0f);
}

TEST(Q3LipSync, LerpFactorsRebuildTheMix)
{
    // Blending a start value toward shape i by f_i, in turn, gives the
    // weighted mix of the shapes.
    Weights const w = { 0.05f, 0.1f, 0.2f, 0.0f, 0.15f, 0.1f, 0.05f, 0.25f, 0.1f };
    double const shapes[9] = { 3, -1, 4, 1, -5, 9, 2, -6, 5 };
    double expected = 0.0;
    for (std::size_t i = 0; i < 9; ++i)
        expected += double(w[i]) * shapes[i];
    for (std::uint8_t mode : kModes) {
        Weights const f = lipsync::lerp_factors(mode, w);
        double mouth = 123.0;
        for (std::size_t i = 0; i < 9; ++i)
            if (w[i] != 0.0f)
                mouth += double(f[i]) * (shapes[i] - mouth);
        EXPECT_NEAR(mouth, expected, 1e-4) << int(mode);
    }
}

TEST(Q3LipSync, Gw08)
{
    // 1 x the single-precision 0.8 is exact; 3 x it lies between two floats
    // and mode 2 keeps the one nearer zero.
    EXPECT_EQ(lipsync::gw08(2, 1.0f), 0.8f);
    EXPECT_EQ(lipsync::gw08(2, 3.0f), std::nextafter(2.4f, 0.0f));
    EXPECT_EQ(lipsync::gw08(0, 3.0f), 3.0f * 0.8f);
    EXPECT_EQ(lipsync::gw08(1, 3.0f), 3.0f * 0.8f);
    EXPECT_EQ(lipsync::gw08(2, -3.0f), -std::nextafter(2.4f, 0.0f));
}

} // namespace lip_lipsync_test
