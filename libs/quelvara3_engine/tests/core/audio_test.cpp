// The game-3 mixer: resampling, gains, clamping, looping, holding and
// streamed channels, and the slot rules.
#include "quelvara3_engine/core/audio.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace core_audio_test {

namespace {

using quelvara3_engine::core::Audio;
using quelvara3_engine::core::Channel;
using quelvara3_engine::core::Gains;

std::shared_ptr<const std::vector<std::int16_t>> samples(std::vector<std::int16_t> v)
{
    return std::make_shared<const std::vector<std::int16_t>>(std::move(v));
}

std::vector<float> fill(Audio& audio, std::size_t frames, std::uint32_t rate = 44100, std::uint16_t channels = 2)
{
    std::vector<float> out(frames * std::max<std::uint16_t>(channels, 1), 123.0f);
    audio.fill(out, rate, channels);
    return out;
}

constexpr float kS = 1.0f / 32768.0f;

TEST(Mixer, MonoAtHalfTheRateInterpolatesToBothSides)
{
    Audio audio;
    audio.play(3, 22050, 1, samples({ 0, 1000, 2000 }), false, { 1.0f, 0.5f });
    auto out = fill(audio, 6);
    // Position 0, 0.5, 0 (next frame), 0.5, then the last frame with itself.
    std::vector<float> const left = { 0.0f, 500.0f * kS, 1000.0f * kS, 1500.0f * kS, 2000.0f * kS, 2000.0f * kS };
    for (std::size_t f = 0; f < left.size(); ++f) {
        EXPECT_FLOAT_EQ(out[2 * f], left[f]) << f;
        EXPECT_FLOAT_EQ(out[2 * f + 1], 0.5f * left[f]) << f;
    }
    // The last frame is dropped too once the position passes it.
    EXPECT_EQ(audio.played(3), 3u);
    EXPECT_FALSE(audio.is_playing(3));
}

TEST(Mixer, ExhaustedChannelEndsSilentlyAndKeepsItsSlot)
{
    Audio audio;
    audio.play(0, 44100, 1, samples({ 100, 200 }), false, {});
    auto out = fill(audio, 4);
    EXPECT_FLOAT_EQ(out[0], 100.0f * kS);
    EXPECT_FLOAT_EQ(out[2], 200.0f * kS);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_FALSE(audio.is_playing(0));
    EXPECT_EQ(audio.played(0), 2u);
    audio.stop(0);
    EXPECT_EQ(audio.played(0), std::nullopt);
}

TEST(Mixer, StereoIntoMonoAndFourOutputChannels)
{
    Audio audio;
    audio.play(5, 44100, 2, samples({ 1000, 3000, 2000, -2000 }), false, {});
    auto mono = fill(audio, 2, 44100, 1);
    EXPECT_FLOAT_EQ(mono[0], (1000.0f * kS + 3000.0f * kS) * 0.5f);
    EXPECT_FLOAT_EQ(mono[1], (2000.0f * kS + -2000.0f * kS) * 0.5f);

    Audio four;
    four.play(5, 44100, 2, samples({ 1000, 3000 }), false, {});
    auto out = fill(four, 2, 44100, 4);
    EXPECT_FLOAT_EQ(out[0], 1000.0f * kS);
    EXPECT_FLOAT_EQ(out[1], 3000.0f * kS);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[6], 0.0f);
}

TEST(Mixer, SumsAreClamped)
{
    Audio audio;
    audio.play(1, 44100, 1, samples({ 30000 }), true, { 1.0f, 1.0f });
    audio.play(2, 44100, 1, samples({ 30000 }), true, { 1.0f, 1.0f });
    audio.play(7, 44100, 1, samples({ -30000 }), true, { -2.0f, 4.0f });
    auto out = fill(audio, 3);
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(out[2 * f], 1.0f);  // 1.83 + 1.83
        EXPECT_EQ(out[2 * f + 1], -1.0f); // 1.83 - 3.66
    }
}

TEST(Mixer, ZeroGainsStillConsume)
{
    Audio audio;
    audio.play(4, 44100, 1, samples({ 5, 6, 7 }), false, { 0.0f, 0.0f });
    auto out = fill(audio, 2);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(audio.played(4), 2u);
}

TEST(Mixer, LoopingJoinsWithoutGap)
{
    Audio audio;
    audio.play(2, 44100, 1, samples({ 100, 200, 300 }), true, {});
    auto out = fill(audio, 7);
    std::vector<float> const want = { 100, 200, 300, 100, 200, 300, 100 };
    for (std::size_t f = 0; f < want.size(); ++f)
        EXPECT_FLOAT_EQ(out[2 * f], want[f] * kS) << f;
    EXPECT_EQ(audio.played(2), 7u);
    EXPECT_TRUE(audio.is_playing(2));
    // At half the output rate the last frame before the join reads itself.
    Audio slow;
    slow.play(0, 22050, 1, samples({ 0, 1000 }), true, {});
    auto s = fill(slow, 4);
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[2], 500.0f * kS);
    EXPECT_FLOAT_EQ(s[4], 1000.0f * kS);
    EXPECT_FLOAT_EQ(s[6], 1000.0f * kS); // the join: the queue held one frame
}

TEST(Mixer, HeldChannelResumesWhereItStopped)
{
    Audio audio;
    audio.play(9, 44100, 1, samples({ 1, 2, 3, 4 }), false, {});
    fill(audio, 1);
    audio.set_held(9, true);
    auto held = fill(audio, 3);
    EXPECT_EQ(held[0], 0.0f);
    EXPECT_EQ(audio.played(9), 1u);
    audio.set_held(9, false);
    auto out = fill(audio, 1);
    EXPECT_FLOAT_EQ(out[0], 2.0f * kS);
}

TEST(Mixer, StreamedChannelWaitsForMore)
{
    Audio audio;
    Channel channel;
    channel.rate = 44100;
    channel.channels = 0; // stored as mono
    audio.put(0, std::move(channel));
    EXPECT_FALSE(audio.is_playing(0));
    auto silent = fill(audio, 2);
    EXPECT_EQ(silent[0], 0.0f);
    std::vector<std::int16_t> const part = { 10, 20 };
    audio.push(0, part);
    EXPECT_TRUE(audio.is_playing(0));
    auto out = fill(audio, 3);
    EXPECT_FLOAT_EQ(out[0], 10.0f * kS);
    EXPECT_FLOAT_EQ(out[2], 20.0f * kS);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(audio.played(0), 2u);
    EXPECT_FALSE(audio.is_playing(0));
    audio.push(0, part);
    auto more = fill(audio, 1);
    EXPECT_FLOAT_EQ(more[0], 10.0f * kS);
}

TEST(Mixer, RateZeroIsSilenceAndChangesNothing)
{
    Audio audio;
    audio.play(1, 44100, 1, samples({ 1000, 2000 }), false, {});
    auto out = fill(audio, 2, 0);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(audio.played(1), 0u);
}

TEST(Mixer, SlotRules)
{
    Audio audio;
    Audio shared = audio; // the audio thread's handle
    audio.play(31, 44100, 1, samples({ 1 }), true, {});
    EXPECT_FALSE(audio.is_playing(31));
    EXPECT_EQ(audio.played(31), std::nullopt);
    audio.set_gain(30, { 0.5f, 0.5f });
    audio.push(30, std::vector<std::int16_t> { 1 });
    EXPECT_FALSE(audio.is_playing(30));
    audio.play(30, 44100, 1, samples({ 16384 }), false, { 0.5f, 0.25f });
    EXPECT_TRUE(shared.is_playing(30));
    audio.set_gain(30, { 1.0f, 2.0f });
    auto out = fill(shared, 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    // A new play replaces the slot's channel.
    audio.play(30, 44100, 1, samples({ 8192 }), false, {});
    EXPECT_EQ(audio.played(30), 0u);
}

TEST(Mixer, MainAndAudioThreadsShareTheMix)
{
    Audio audio;
    auto const sound = samples(std::vector<std::int16_t>(4096, 100));
    std::thread thread([handle = audio]() mutable {
        std::vector<float> out(256 * 2);
        for (int i = 0; i < 400; ++i)
            handle.fill(out, 48000, 2);
    });
    for (int i = 0; i < 400; ++i) {
        audio.play(std::size_t(i % 31), 22050, 1 + (i & 1), sound, (i & 2) != 0, {});
        audio.push(std::size_t((i + 5) % 31), std::span(sound->data(), 64));
        audio.set_held(std::size_t((i + 9) % 31), (i & 4) != 0);
        if (i % 7 == 0)
            audio.stop(std::size_t((i + 3) % 31));
    }
    thread.join();
    for (std::size_t slot = 0; slot < 31; ++slot)
        (void)audio.is_playing(slot);
    SUCCEED();
}

} // namespace

} // namespace core_audio_test
