// The game-3 mixer: resampling, gains, clamping, looping, holding and
// streamed channels, and the slot rules.
#include "quelvara3_engine/core/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <thread>
#include <vector>

namespace core_audio_test {

namespace {

using quelvara3_engine::core::Audio;
using quelvara3_engine::core::Channel;
using quelvara3_engine::core::Gains;

// The sound is handed over through a shared pointer to const data, so one sound can back several
// channels at once, as the thread test below does with every slot.
std::shared_ptr<const std::vector<std::int16_t>> samples(std::vector<std::int16_t> v)
{
    return std::make_shared<const std::vector<std::int16_t>>(std::move(v));
}

// The buffer starts at 123, far outside the clamped range of -1 to 1, so a value the mixer fails
// to write shows up in the checks. A channel count of 0 still gets one value a frame.
std::vector<float> fill(Audio& audio, std::size_t frames, std::uint32_t rate = 44100, std::uint16_t channels = 2)
{
    std::vector<float> out(frames * std::max<std::uint16_t>(channels, 1), 123.0f);
    audio.fill(out, rate, channels);
    return out;
}

// Scales 16-bit samples to floats: -32768 becomes exactly -1, 32767 just under 1. Being a power of
// two, it adds no rounding of its own.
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
    // Six output frames at a step of 0.5 move 3 source frames, which empties the queue.
    EXPECT_FALSE(audio.is_playing(3));
}

// Running out only ends the sound: the slot goes on reporting its 2 played frames until stop()
// empties it, and from then on played() has no value.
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

// Mono output is the mean of both sides, so 1000 and 3000 give 2000, and 2000 with -2000 cancel
// out. With more than two output channels the sound goes to the first two and the rest are written
// as zero.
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

// 30000 scales to about 0.92, and gains below 0 or above 1 apply as given. The right side shows
// that the sum is clamped and not each channel: clamping slot 7 to -1 first would leave 0.92 +
// 0.92 - 1 = 0.83 instead of -1.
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

// A muted channel must keep moving, or it would be late once its gain is raised again.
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
    // The count runs on through the joins: 7 frames of a 3-frame sound, not 7 modulo 3.
    EXPECT_EQ(audio.played(2), 7u);
    EXPECT_TRUE(audio.is_playing(2));
    // At half the output rate the last frame before the join reads itself.
    Audio slow;
    slow.play(0, 22050, 1, samples({ 0, 1000 }), true, {});
    auto s = fill(slow, 4);
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[2], 500.0f * kS);
    EXPECT_FLOAT_EQ(s[4], 1000.0f * kS);
    // Blending across the join would give 500 here, halfway from 1000 back to 0.
    EXPECT_FLOAT_EQ(s[6], 1000.0f * kS); // the join: the queue held one frame
}

// Holding differs from zero gains: the three silent frames consume nothing, so the count stays at
// 1 and the second sample comes next.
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

// A stream has no source to refill from. While its queue is empty it does not count as playing,
// yet it keeps its slot and its count, and a later push() makes it sound again.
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

// An output rate of 0 gives no usable step, so the fill must write silence and leave the position
// and the count alone.
TEST(Mixer, RateZeroIsSilenceAndChangesNothing)
{
    Audio audio;
    audio.play(1, 44100, 1, samples({ 1000, 2000 }), false, {});
    auto out = fill(audio, 2, 0);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(audio.played(1), 0u);
}

// Slots run from 0 to 30, and a play on 31 is ignored. Copies of an Audio share one mix, so what
// one handle plays the other sees and fills.
TEST(Mixer, SlotRules)
{
    Audio audio;
    Audio shared = audio; // the audio thread's handle
    audio.play(31, 44100, 1, samples({ 1 }), true, {});
    EXPECT_FALSE(audio.is_playing(31));
    EXPECT_EQ(audio.played(31), std::nullopt);
    // On an empty slot neither a gain nor pushed samples create a channel.
    audio.set_gain(30, { 0.5f, 0.5f });
    audio.push(30, std::vector<std::int16_t> { 1 });
    EXPECT_FALSE(audio.is_playing(30));
    audio.play(30, 44100, 1, samples({ 16384 }), false, { 0.5f, 0.25f });
    EXPECT_TRUE(shared.is_playing(30));
    // The new gains replace those given to play(): 16384 scales to 0.5, and gains 1 and 2 give 0.5
    // and 1. Multiplying them with the old ones would give 0.25 on both sides.
    audio.set_gain(30, { 1.0f, 2.0f });
    auto out = fill(shared, 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    // A new play replaces the slot's channel.
    audio.play(30, 44100, 1, samples({ 8192 }), false, {});
    EXPECT_EQ(audio.played(30), 0u);
}

// The mixer as a walk of one frame at a time with every check, the form the
// batched mixer must match bit for bit.
struct ModelChannel {
    // Holds single samples, with left and right interleaved for stereo, so one frame takes n
    // entries.
    std::vector<std::int16_t> queue; // front first
    std::vector<std::int16_t> source; // refills the queue when looping
    bool looping = false;
    // Offset from the front frame, in source frames. It is below 1 except after the queue ran dry
    // in the middle of a step.
    double position = 0.0;
    // Source frames dropped from the front, counted on through every loop.
    std::uint64_t played = 0;
    std::uint32_t rate = 0;
    std::size_t n = 1;
    Gains gains;
};

// Adds each channel's whole run to the output before the next channel's and clamps only at the
// end. The caller must pass a nonzero output rate, since the step divides by it.
void model_fill(std::vector<ModelChannel>& channels, std::vector<float>& out, std::uint32_t out_rate, std::uint16_t out_channels)
{
    std::fill(out.begin(), out.end(), 0.0f);
    std::size_t const out_ch = std::max<std::size_t>(out_channels, 1);
    for (auto& ch : channels) {
        double const step = double(ch.rate) / double(out_rate);
        // A mono sound feeds its one sample to both sides.
        std::size_t const n = ch.n, ri = n >= 2 ? 1 : 0;
        for (std::size_t f = 0; f < out.size() / out_ch; ++f) {
            // The refill waits until less than a whole frame is left, which is why the last frame
            // before a join finds no successor. A channel that cannot refill leaves the rest of
            // the buffer to the others.
            if (ch.queue.size() < n) {
                if (!ch.looping || ch.source.empty())
                    break;
                ch.queue.insert(ch.queue.end(), ch.source.begin(), ch.source.end());
            }
            auto at = [&](std::size_t i) { return i < ch.queue.size() ? float(ch.queue[i]) : 0.0f; };
            std::size_t const queued = ch.queue.size();
            // Without a next frame the current one stands in for it, so the blend yields the frame
            // itself.
            float const l0 = at(0), l1 = queued > n ? at(n) : l0;
            float const r0 = at(ri), r1 = queued > n + ri ? at(n + ri) : r0;
            // The position is kept in double and narrowed only for the blend. Past 1 the blend
            // extrapolates: at 1.5 it is -0.5 of this frame plus 1.5 of the next.
            float const p = static_cast<float>(ch.position);
            // The order of the operations is part of what is compared, since another grouping
            // could round differently in the last bit.
            float const left = ((1.0f - p) * l0 + l1 * p) * kS * ch.gains.left;
            float const right = ch.gains.right * (((1.0f - p) * r0 + r1 * p) * kS);
            if (out_ch > 1) {
                out[f * out_ch] += left;
                out[f * out_ch + 1] += right;
            } else {
                out[f] += (left + right) * 0.5f;
            }
            ch.position += step;
            // Stops when the queue runs out, keeping the excess for the next frame or fill. With a
            // step of 2.5 and one frame queued, that frame is dropped and the position stays at
            // 1.5.
            while (ch.position >= 1.0 && ch.queue.size() >= n) {
                ch.queue.erase(ch.queue.begin(), ch.queue.begin() + std::ptrdiff_t(n));
                ch.position -= 1.0;
                ++ch.played;
            }
        }
    }
    for (float& v : out)
        v = std::clamp(v, -1.0f, 1.0f);
}

TEST(Mixer, BatchedMixMatchesTheFrameByFrameWalk)
{
    struct Case {
        char const* what;
        std::uint32_t rate;
        std::uint16_t channels;
        std::size_t frames; // of the sound
        bool looping;
        std::uint32_t out_rate;
        std::uint16_t out_channels;
        std::vector<std::size_t> fills; // frames of each fill, in turn
    };
    // The lengths are chosen with the fills: 700 frames at half rate last 1400 output frames, so
    // the sound ends 17 frames before the last of the 1417 requested. The 90-frame sound ends 26
    // frames into its second fill.
    std::vector<Case> const cases = {
        { "half rate, stereo out, fills across batches", 22050, 1, 700, false, 44100, 2, { 1, 63, 64, 65, 200, 512, 512 } },
        { "same rate stereo, looping a short sound", 44100, 2, 3, true, 44100, 2, { 129, 500, 7 } },
        { "48 kHz into 44.1 kHz, looping", 48000, 2, 257, true, 44100, 2, { 512, 512, 333 } },
        { "three frames a frame into mono out", 132300, 2, 1000, true, 44100, 1, { 300, 301 } },
        { "37 frames a frame into four channels", 44100 * 37, 1, 5000, false, 44100, 4, { 64, 64, 100 } },
        { "a step past the batched walk", 44100u * 2000u, 1, 9000, true, 44100, 2, { 20 } },
        { "a rate far below the output's", 1000, 2, 40, true, 48000, 2, { 2000 } },
        { "the sound ends inside a batch", 44100, 1, 90, false, 44100, 2, { 64, 64 } },
        { "exactly two frames left", 22050, 2, 2, false, 44100, 2, { 3, 3 } },
    };
    for (auto const& c : cases) {
        std::vector<std::int16_t> sound(c.frames * c.channels);
        // Every fifth sample is an extreme of the 16-bit range, and the others are scattered
        // across it.
        for (std::size_t i = 0; i < sound.size(); ++i)
            sound[i] = static_cast<std::int16_t>(i % 5 == 0 ? (i % 2 ? 32767 : -32768) : int(i * 7919 % 65536) - 32768);
        Gains const gains { 0.7f, 0.3333f };
        Audio audio;
        audio.play(2, c.rate, c.channels, samples(sound), c.looping, gains);
        // This channel peaks at about 0.82 and the tested one at 0.7 left and 0.33 right, so
        // either side can pass 1.
        audio.play(7, 22050, 1, samples({ 30000, -30000, 30000 }), true, { 0.9f, 0.9f }); // sums that clamp
        std::vector<ModelChannel> model(2);
        model[0] = { sound, c.looping ? sound : std::vector<std::int16_t>(), c.looping, 0.0, 0, c.rate, c.channels, gains };
        model[1] = { { 30000, -30000, 30000 }, { 30000, -30000, 30000 }, true, 0.0, 0, 22050, 1, { 0.9f, 0.9f } };
        // Both mixers keep their state between fills, so an error in a carried position also shows
        // in later fills.
        for (std::size_t i = 0; i < c.fills.size(); ++i) {
            std::vector<float> expected(c.fills[i] * c.out_channels);
            model_fill(model, expected, c.out_rate, c.out_channels);
            std::vector<float> out(expected.size());
            audio.fill(out, c.out_rate, c.out_channels);
            // Comparing bit patterns also tells 0.0 from -0.0, which a float comparison takes as
            // equal.
            for (std::size_t k = 0; k < out.size(); ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(expected[k]))
                    << c.what << ", fill " << i << ", value " << k;
            EXPECT_EQ(audio.played(2), model[0].played) << c.what << ", fill " << i;
        }
    }
}

TEST(Mixer, StreamThatRanDryResumesPastItsFrame)
{
    // A stream that runs dry mid-step keeps its position past 1; the frames
    // pushed later are read from there before the walk catches up, however
    // few they are.
    for (std::uint32_t const rate : { 44100u * 5 / 2, 44100u * 5, 44100u * 29 / 4 }) {
        Channel channel;
        channel.rate = rate;
        channel.channels = 1;
        channel.gains = { 1.0f, 1.0f };
        Audio audio;
        audio.put(0, std::move(channel));
        ModelChannel model;
        model.rate = rate;
        model.gains = { 1.0f, 1.0f };
        std::vector<ModelChannel> models = { model };
        std::uint32_t seed = rate;
        // A small generator seeded with the rate, so each run repeats the same pushes and fills.
        // The result is below its argument, and the low 16 bits are discarded.
        auto next = [&](std::uint32_t below) { return (seed = seed * 1103515245u + 12345u) / 65536u % below; };
        for (int round = 0; round < 200; ++round) {
            std::vector<std::int16_t> part(1 + next(24));
            for (auto& v : part)
                v = static_cast<std::int16_t>(next(4001)) - 2000;
            audio.push(0, part);
            models[0].queue.insert(models[0].queue.end(), part.begin(), part.end());
            // Eight output frames at 5 source frames each ask for 40, more than the 24 a round can
            // push, so the stream often runs dry mid-step.
            std::size_t const frames = 1 + next(8);
            std::vector<float> expected(frames * 2), out(frames * 2);
            model_fill(models, expected, 44100, 2);
            audio.fill(out, 44100, 2);
            for (std::size_t k = 0; k < out.size(); ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(expected[k]))
                    << rate << " Hz, round " << round << ", value " << k;
            ASSERT_EQ(audio.played(0), models[0].played) << rate << " Hz, round " << round;
        }
    }
}

// No sample values are checked here. The test passes if both threads finish, so it mainly gives a
// crash, a deadlock or a race detector the chance to show.
TEST(Mixer, MainAndAudioThreadsShareTheMix)
{
    Audio audio;
    auto const sound = samples(std::vector<std::int16_t>(4096, 100));
    // The thread owns a copy of the handle, which reaches the same mix as the one used below.
    std::thread thread([handle = audio]() mutable {
        std::vector<float> out(256 * 2);
        for (int i = 0; i < 400; ++i)
            handle.fill(out, 48000, 2);
    });
    // The bits of i vary mono and stereo, looping and holding, and the offsets make each call of a
    // round touch a different slot. The modulo keeps every index within 0 to 30.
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
