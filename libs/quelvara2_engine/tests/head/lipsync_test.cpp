// Lip-sync analysis on synthesized speech of known loudness and run lengths,
// and the evaluation's poses for voiced, silent and out-of-line moments.
#include "quelvara2_engine/head/lipsync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace head_lipsync_test {

namespace {

using quelvara2_engine::lipsync::LipSync;

// Pose k's weights are 10k + i + 1, in 64ths so that they are exact floats.
std::array<float, 70> poses()
{
    std::array<float, 70> p {};
    for (std::size_t k = 0; k < 10; ++k)
        for (std::size_t i = 0; i < 7; ++i)
            p[7 * k + i] = float(10 * k + i + 1) / 64.0f;
    return p;
}

std::array<float, 7> pose(std::size_t k)
{
    auto const p = poses();
    std::array<float, 7> out {};
    for (std::size_t i = 0; i < 7; ++i)
        out[i] = p[7 * k + i];
    return out;
}

// Runs of 4 positive and 12 negative samples of size `a`: every 256-sample
// block holds 16 crossings of each run length (after the first block).
std::vector<std::int16_t> voiced(std::size_t n, std::int16_t a)
{
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = (i % 16) < 4 ? a : static_cast<std::int16_t>(-a);
    return s;
}

TEST(LipSync, BlocksOfKnownLoudnessAndRuns)
{
    auto const s = voiced(256 * 10, 100);
    LipSync l(0, poses(), s, static_cast<std::uint32_t>(s.size()), 0);
    EXPECT_EQ(l.blocks(), 10u);
    EXPECT_EQ(l.peak(), 25600);
    for (std::int64_t k = 0; k < 10; ++k)
        EXPECT_EQ(l.loudness(k), 25600);
    EXPECT_EQ(l.loudness(-1), 0);
    EXPECT_EQ(l.loudness(10), 0);
    // Block 0: the first sample is a crossing of run 0; then 16 runs of 4
    // and 15 of 12 among 32 crossings.
    EXPECT_EQ(l.histogram(0), (std::array<std::uint8_t, 8> { 8, 128, 0, 120, 0, 0, 0, 0 }));
    EXPECT_EQ(l.histogram(5), (std::array<std::uint8_t, 8> { 0, 128, 0, 128, 0, 0, 0, 0 }));
}

TEST(LipSync, CountersWrap)
{
    // 256 crossings of one class wrap the byte counter to 0.
    std::vector<std::int16_t> alternating(256);
    for (std::size_t i = 0; i < 256; ++i)
        alternating[i] = i % 2 ? -1 : 1;
    LipSync a(0, poses(), alternating, 256, 0);
    EXPECT_EQ(a.histogram(0), (std::array<std::uint8_t, 8> {}));
    EXPECT_EQ(a.loudness(0), 256);
    // One crossing after a long negative run: its share, 256, is stored as 0.
    std::vector<std::int16_t> step(512, -1);
    std::fill(step.begin() + 256, step.end(), 7);
    LipSync b(0, poses(), step, 512, 0);
    EXPECT_EQ(b.histogram(0), (std::array<std::uint8_t, 8> {}));
    EXPECT_EQ(b.histogram(1), (std::array<std::uint8_t, 8> {}));
    EXPECT_EQ(b.loudness(1), 7 * 256);
}

TEST(LipSync, Duration)
{
    LipSync l(0, poses(), {}, 22050, 0);
    EXPECT_EQ(l.duration(), 1.0);
    EXPECT_EQ(l.blocks(), 86u);
}

TEST(LipSync, VoicedSilentAndOutside)
{
    // One second: voiced for the first half, silent for the second.
    std::vector<std::int16_t> s = voiced(22050, 3000);
    std::fill(s.begin() + 11025, s.end(), 0);
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        LipSync l(fpu, poses(), s, 22050, 0);
        EXPECT_EQ(l.eval(0.2f), pose(1)) << int(fpu); // runs of 4 and 12: the first base pose
        EXPECT_EQ(l.eval(0.9f), pose(9)) << int(fpu); // silence
        EXPECT_EQ(l.eval(-0.1f), pose(7));
        EXPECT_EQ(l.eval(1.5f), pose(7));
    }
}

TEST(LipSync, ShortLineAndHostileCount)
{
    std::vector<std::int16_t> const s(100, 500);
    LipSync short_line(0, poses(), s, 100, 0);
    EXPECT_EQ(short_line.blocks(), 0u);
    EXPECT_EQ(short_line.eval(0.001f), pose(9));
    // A count far beyond the data: the rest reads as silence, nothing huge is made.
    LipSync huge(0, poses(), s, 0xFFFFFFFFu, 0);
    EXPECT_EQ(huge.blocks(), 0xFFFFFFFFu / 256);
    EXPECT_EQ(huge.loudness(0), 100 * 500);
    EXPECT_EQ(huge.loudness(1000000), 0);
    EXPECT_EQ(huge.eval(100.0f), pose(9));
}

TEST(LipSync, SmoothingMovesSlowly)
{
    std::vector<std::int16_t> const s(22050, 0);
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        LipSync l(fpu, poses(), s, 22050, 1.0f);
        // The first call sees the line start 100 s away: x is 0.001 and the
        // output moves by 1 − 0.5^0.001 of the way.
        auto const first = l.eval(0.5f);
        double const share = 1 - std::pow(0.5, double(0.001f));
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_NEAR(first[i], pose(9)[i] * share, 1e-6);
        // A frame later (1/15 s): x is 1 and half the remaining way is gone.
        auto const second = l.eval(0.5f + 1.0f / 15);
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_NEAR(second[i], first[i] * 0.5 + pose(9)[i] * 0.5, 1e-5) << int(fpu);
    }
}

} // namespace

} // namespace head_lipsync_test
