// The 3D edition's mixer: rate steps, interpolation, mono gain, gain glides,
// the tail behind a buffer, the output's floor and clamp, the core's output
// queue, and the AVX2 accumulation against the plain one.
#include "quelvara4_engine/sound/audio_core.h"
#include "quelvara4_engine/sound/oalmix.h"

#include "quelvara_base/toward_zero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace sound_mixer_test {

namespace {

namespace oalmix = quelvara4_engine::oalmix;
using oalmix::Mixer;
using oalmix::SourceState;

std::shared_ptr<const std::vector<std::int16_t>> samples(std::vector<std::int16_t> v)
{
    // The moves hand on the vector's own storage instead of copying it;
    // TheLastFrameOfABufferLeansOnTheTail relies on that for the values it leaves behind the
    // samples.
    return std::make_shared<const std::vector<std::int16_t>>(std::move(v));
}

// A playing source over the given buffers whose gains already sit at `gain`
// (the glide has nothing to do).
oalmix::Source& steady_source(Mixer& mixer, oalmix::SourceId id, std::vector<oalmix::BufferId> queue, float gain)
{
    auto& source = mixer.add_source(id);
    source.queue = std::move(queue);
    source.target_gain = 1.0f;
    // A fresh source has both gains at 0 and would be silent for its first 31 frames, so they are
    // set by hand here.
    source.gain_left = gain;
    source.gain_right = gain;
    source.start();
    return source;
}

// Mixes into a new vector, since the mixer appends to the one it is given. Samples are
// interleaved: frame f has its left at 2 * f and its right at 2 * f + 1.
std::vector<std::int16_t> mix(Mixer& mixer, std::size_t frames)
{
    std::vector<std::int16_t> out;
    mixer.mix(frames, out);
    return out;
}

// A step is how far a source moves for each output frame, in 1/16384 of a source frame; 16384 is
// one whole frame, at 44100 Hz.
struct StepCase {
    std::uint32_t rate;
    std::int64_t step;
};

class Q4MixerRateStep : public testing::TestWithParam<StepCase> { };

// The step is rate * 16384 / 44100 rounded down, then held within 16 and 65536. 48000 gives
// 17832.93 and so 17832, where rounding to nearest would give 17833; 10 gives 3 and is raised to
// 16; 1000000 gives 371519 and is cut to 65536.
TEST_P(Q4MixerRateStep, FloorOfTheRateRatioWithinLimits) { EXPECT_EQ(oalmix::rate_step(GetParam().rate), GetParam().step); }

INSTANTIATE_TEST_SUITE_P(Q4MixerRates, Q4MixerRateStep,
    testing::Values(StepCase { 22050, 8192 }, StepCase { 44100, 16384 }, StepCase { 11025, 4096 }, StepCase { 48000, 17832 },
        StepCase { 10, 16 }, StepCase { 0, 16 }, StepCase { 176400, 65536 }, StepCase { 1000000, 65536 },
        StepCase { 4294967295u, 65536 }));

TEST(Q4MixerSample, EveryValueIsTheTruncatedSumWithTheTinyBias)
{
    // The counter is wider than a sample because a 16-bit one could never pass 32767, and the loop
    // would not end.
    for (std::int32_t v = -32768; v <= 32767; ++v) {
        float const expected = quelvara_base::f32tz::add(static_cast<float>(v), 1e-26f);
        ASSERT_EQ(oalmix::sample_value(static_cast<std::int16_t>(v)), expected) << v;
    }
    // The exact sum lies a hair above -5, and cutting toward zero gives the next float up. For 5
    // the same cut drops the bias altogether, and for 0 the bias is all that remains.
    EXPECT_EQ(oalmix::sample_value(-5), -4.9999995f);
    EXPECT_EQ(oalmix::sample_value(5), 5.0f);
    EXPECT_EQ(static_cast<double>(oalmix::sample_value(0)), 9.999999887266023e-27);
}

TEST(Q4MixerResample, HalfRateUsesEachFrameTwiceTheSecondTimeHalfWay)
{
    Mixer mixer;
    // Four stereo frames at half the output rate, so the step is 8192. Output frame 1 lies midway
    // between source frames 0 and 1: (100 + 300) / 2 = 200 on the left, (1000 + 3000) / 2 = 2000
    // on the right.
    ASSERT_TRUE(mixer.buffer_data(1, samples({ 100, 1000, 300, 3000, 500, 5000, 700, 7000 }), 2, 22050));
    steady_source(mixer, 7, { 1 }, 1.0f);
    auto out = mix(mixer, 6);
    std::vector<std::int16_t> expected { 100, 1000, 200, 2000, 300, 3000, 400, 4000, 500, 5000, 600, 6000 };
    EXPECT_EQ(out, expected);
    // Six steps of 8192 make 49152, which is exactly three source frames with no fraction left.
    EXPECT_EQ(mixer.source(7)->position, 3u);
    EXPECT_EQ(mixer.source(7)->fraction, 0u);
}

TEST(Q4MixerResample, FullRateCopiesSamplesThroughTheGain)
{
    Mixer mixer;
    // At 44100 Hz the fraction stays 0, so no sample is blended with its neighbour. Both ends of
    // the sample range must pass unchanged.
    ASSERT_TRUE(mixer.buffer_data(1, samples({ 12, -12, 32767, -32768, 0, 1 }), 2, 44100));
    steady_source(mixer, 1, { 1 }, 1.0f);
    auto out = mix(mixer, 3);
    // A negative sample lies just above itself after the bias, and the
    // floor takes it back down.
    std::vector<std::int16_t> expected { 12, -12, 32767, -32768, 0, 1 };
    EXPECT_EQ(out, expected);
}

TEST(Q4MixerResample, TenHertzStillAdvancesSixteenAFrame)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples(std::vector<std::int16_t>(4, 1000)), 1, 10));
    steady_source(mixer, 1, { 1 }, 1.0f);
    (void)mix(mixer, 1000);
    // Position and fraction are joined into one distance in 1/16384 of a frame: 1000 frames at the
    // lowest step of 16 give 16000, still inside the first source frame. The unraised step of 3
    // would give 3000.
    EXPECT_EQ(mixer.source(1)->position * 16384 + mixer.source(1)->fraction, 16000u);
}

TEST(Q4MixerGain, MonoSourceGivesBothSidesTheMonoGain)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples(std::vector<std::int16_t>(64, 30000)), 1, 44100));
    // The gains start at kMonoGain although target_gain is 1.0; the last check asks that the eight
    // frames leave the left one exactly there.
    steady_source(mixer, 1, { 1 }, oalmix::kMonoGain);
    auto out = mix(mixer, 8);
    // 30000 × 0.70711f = 21213.30..., floored.
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], 21213) << i;
    EXPECT_EQ(mixer.source(1)->gain_left, 0.70711f);
}

TEST(Q4MixerGain, GlideReachesTheTargetAt512FramesAndKeepsTheOldGainFor31)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples(std::vector<std::int16_t>(4096, 10000)), 2, 44100));
    // Built by hand rather than by steady_source, because the glide has to start from the fresh
    // source's gain of 0.
    auto& source = mixer.add_source(3);
    source.queue = { 1 };
    source.target_gain = 1.0f;
    source.start();
    auto out = mix(mixer, 1024);
    struct Expect {
        std::size_t frame;
        std::int16_t value;
    };
    // The gain rises by a sixteenth at the last frame of each run of 32, so at frame f it is (f +
    // 1) / 32, rounded down, times 1/16. Frame 62 gives 1/16 and 625, frame 510 gives 15/16 and
    // 9375, and frame 511 completes the sixteenth step.
    for (auto [frame, value] : { Expect { 0, 0 }, Expect { 30, 0 }, Expect { 31, 625 }, Expect { 62, 625 }, Expect { 63, 1250 },
             Expect { 510, 9375 }, Expect { 511, 10000 }, Expect { 1023, 10000 } }) {
        EXPECT_EQ(out[2 * frame], value) << frame;
        EXPECT_EQ(out[2 * frame + 1], value) << frame;
    }
    EXPECT_EQ(mixer.source(3)->gain_left, 1.0f);
}

TEST(Q4MixerGain, TargetChangeGlidesWithinTheNextCall)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples(std::vector<std::int16_t>(8192, 8000)), 2, 44100));
    steady_source(mixer, 1, { 1 }, 1.0f);
    (void)mix(mixer, 100);
    // The glide is counted from the start of the next call, not from the 100 frames already mixed:
    // frame 30 of that call still has the old gain, and frame 31 has 15/16 of it, 7500.
    mixer.source(1)->target_gain = 0.0f;
    auto out = mix(mixer, 600);
    EXPECT_EQ(out[2 * 30], 8000);
    EXPECT_EQ(out[2 * 31], 7500);
    EXPECT_EQ(out[2 * 511], 0);
    EXPECT_EQ(out[2 * 599], 0);
}

TEST(Q4MixerOutput, AccumulationIsFlooredAndClamped)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples({ 20000, -1, 20000, -1 }), 2, 44100));
    steady_source(mixer, 1, { 1 }, 1.0f);
    // A second source adds 20000 × 1.000035 on the left (40,000.7 in all)
    // and half of -1 on the right (-0.49999997).
    auto& second = steady_source(mixer, 2, { 2 }, 1.000035f);
    second.gain_right = 0.5f;
    // The second source was queued before its buffer had data. The queue holds ids, so the data
    // need only be there when mix runs.
    ASSERT_TRUE(mixer.buffer_data(2, samples({ 20000, -1, 20000, -1 }), 2, 44100));
    mixer.source(1)->gain_right = 0.0f; // leaves the right side to the second source
    // A single frame keeps the gains set by hand in force, as a glide toward 1.0 changes nothing
    // before frame 31.
    auto out = mix(mixer, 1);
    EXPECT_EQ(out[0], 32767);
    // Rounding down takes -0.49999997 to -1; cutting toward zero would give 0.
    EXPECT_EQ(out[1], -1);
}

TEST(Q4MixerOutput, NegativeAccumulationClampsToTheLowestSample)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples({ -32768, -32768 }), 2, 44100));
    steady_source(mixer, 1, { 1 }, 1.0f);
    // Both sources play the same buffer, each from its own position. Their sum is close to -65536,
    // which would wrap to about 0 if it were narrowed to 16 bits without the clamp.
    steady_source(mixer, 2, { 1 }, 1.0f);
    auto out = mix(mixer, 1);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], -32768);
}

TEST(Q4MixerQueue, OneBufferRunsFourFramesIntoItsSilentTailAndStops)
{
    Mixer mixer;
    std::vector<std::int16_t> ramp;
    for (int i = 1; i <= 10; ++i)
        ramp.push_back(static_cast<std::int16_t>(i * 100));
    ASSERT_TRUE(mixer.buffer_data(1, samples(ramp), 1, 44100));
    steady_source(mixer, 1, { 1 }, 1.0f);
    // Twenty frames stay within the 31 for which the starting gain holds, so the ramp comes out at
    // its own values.
    auto out = mix(mixer, 20);
    for (std::size_t f = 0; f < 10; ++f)
        EXPECT_EQ(out[2 * f], ramp[f]) << f;
    for (std::size_t f = 10; f < 20; ++f)
        EXPECT_EQ(out[2 * f], 0) << f;
    EXPECT_EQ(mixer.source(1)->state, SourceState::Stopped);
    // Index 1 is one past the only queue entry: a source that has run out points behind its queue.
    EXPECT_EQ(mixer.source(1)->queue_index, 1u);
}

TEST(Q4MixerQueue, TheNextBufferPlaysFromTheTailOnWithoutAGap)
{
    Mixer mixer;
    std::vector<std::int16_t> a;
    std::vector<std::int16_t> b;
    for (int i = 0; i < 10; ++i)
        a.push_back(static_cast<std::int16_t>(100 + i));
    for (int i = 0; i < 30; ++i)
        b.push_back(static_cast<std::int16_t>(200 + i));
    ASSERT_TRUE(mixer.buffer_data(1, samples(a), 1, 44100));
    ASSERT_TRUE(mixer.buffer_data(2, samples(b), 1, 44100));
    steady_source(mixer, 1, { 1, 2 }, 1.0f);
    // Ten frames of the first buffer, then ten of the second. Frame 14 must give 204: if the
    // frames played from the tail were not counted as part of the second buffer, its opening
    // values would be heard twice.
    auto out = mix(mixer, 20);
    for (std::size_t f = 0; f < 20; ++f)
        EXPECT_EQ(out[2 * f], f < 10 ? a[f] : b[f - 10]) << f;
    EXPECT_EQ(mixer.source(1)->queue_index, 1u);
    // The second buffer has 20 of its 30 frames left, so the source is still on entry 1 and
    // playing.
    EXPECT_EQ(mixer.source(1)->state, SourceState::Playing);
}

// Half a frame in, the last frame of a buffer weighs the next buffer's first
// frame, which the tail holds. The buffer's storage goes on past its
// samples with other values, so a read past its end would show.
TEST(Q4MixerQueue, TheLastFrameOfABufferLeansOnTheTail)
{
    // Mono and stereo step through the samples differently, so the read at the end of the buffer
    // is checked for both widths.
    for (std::uint16_t channels : { 1, 2 }) {
        Mixer mixer;
        std::vector<std::int16_t> first;
        std::vector<std::int16_t> next;
        for (std::int16_t f = 1; f <= 4; ++f) {
            first.push_back(static_cast<std::int16_t>(100 * f));
            next.push_back(static_cast<std::int16_t>(100 * (f + 4)));
            if (channels == 2) {
                first.push_back(static_cast<std::int16_t>(1000 * f));
                next.push_back(static_cast<std::int16_t>(1000 * (f + 4)));
            }
        }
        std::size_t const size = first.size();
        // Growing and then shrinking leaves 9999 in the storage just behind the samples, since
        // shrinking a vector does not reallocate it.
        first.resize(2 * size, 9999);
        first.resize(size);
        ASSERT_TRUE(mixer.buffer_data(1, samples(std::move(first)), channels, 44100));
        ASSERT_TRUE(mixer.buffer_data(2, samples(std::move(next)), channels, 44100));
        // 8192 is half of 16384, so each output frame is the mean of two neighbouring source
        // frames.
        steady_source(mixer, 1, { 1, 2 }, 1.0f).fraction = 8192;
        auto out = mix(mixer, 4);
        // The last pair is the one under test: (400 + 500) / 2 = 450, with 500 from the next
        // buffer. A silent tail would give 200, and the 9999 behind the samples would give 5199.
        std::vector<std::int16_t> expected { 150, 150, 250, 250, 350, 350, 450, 450 };
        if (channels == 2)
            expected = { 150, 1500, 250, 2500, 350, 3500, 450, 4500 };
        EXPECT_EQ(out, expected) << channels << " channels";
    }
}

TEST(Q4MixerQueue, MissingBufferOrEmptyQueueStopsTheSource)
{
    Mixer mixer;
    // No buffer 99 was ever given, and the second source has nothing queued; neither may keep the
    // mixer from writing all four frames as silence.
    steady_source(mixer, 1, { 99 }, 1.0f);
    steady_source(mixer, 2, {}, 1.0f);
    auto out = mix(mixer, 4);
    EXPECT_EQ(out, std::vector<std::int16_t>(8, 0));
    EXPECT_EQ(mixer.source(1)->state, SourceState::Stopped);
    EXPECT_EQ(mixer.source(2)->state, SourceState::Stopped);
}

TEST(Q4MixerQueue, EmptyBuffersAreStepsOverNotLoops)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples({}), 2, 44100));
    // One stereo frame at the lowest step of 16 lasts 1024 output frames, so the 100000 mixed
    // below run far past it and through the empty buffers on both sides of it.
    ASSERT_TRUE(mixer.buffer_data(2, samples({ 5, 5 }), 2, 10));
    steady_source(mixer, 1, { 1, 1, 1, 2, 1 }, 1.0f);
    (void)mix(mixer, 100000);
    EXPECT_EQ(mixer.source(1)->state, SourceState::Stopped);
}

TEST(Q4MixerBuffers, ChannelsAreOneOrTwo)
{
    Mixer mixer;
    // A channel count of 0 is taken as mono, so three samples make three frames.
    ASSERT_TRUE(mixer.buffer_data(1, samples({ 1, 2, 3 }), 0, 44100));
    EXPECT_EQ(mixer.buffer(1)->channels, 1);
    EXPECT_EQ(mixer.buffer(1)->frames, 3u);
    ASSERT_TRUE(mixer.buffer_data(2, samples({ 1, 2, 3 }), 2, 44100));
    // Three samples hold one whole stereo frame; the odd one left over does not count.
    EXPECT_EQ(mixer.buffer(2)->frames, 1u);
    auto refused = mixer.buffer_data(3, samples({ 1, 2, 3, 4, 5, 6 }), 3, 44100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), oalmix::Error::TooManyChannels);
    // A refused call leaves no entry behind under its id.
    EXPECT_EQ(mixer.buffer(3), nullptr);
    // Giving data to an id already in use replaces its buffer.
    ASSERT_TRUE(mixer.buffer_data(1, samples({ 9 }), 1, 8000));
    EXPECT_EQ(mixer.buffer(1)->rate, 8000u);
    mixer.delete_buffer(1);
    // Deleting an id that is already gone does nothing.
    mixer.delete_buffer(1);
    EXPECT_EQ(mixer.buffer(1), nullptr);
}

TEST(Q4MixerSources, DeleteRemovesEveryOneOfTheIdKeepingTheOrder)
{
    Mixer mixer;
    // Adding an id again makes a further source instead of replacing the first, so three of these
    // five carry id 1 and one delete has to remove them all.
    for (oalmix::SourceId id : { 1u, 2u, 1u, 3u, 1u })
        mixer.add_source(id);
    mixer.delete_source(1);
    ASSERT_EQ(mixer.source_count(), 2u);
    EXPECT_NE(mixer.source(2), nullptr);
    EXPECT_NE(mixer.source(3), nullptr);
    EXPECT_EQ(mixer.source(1), nullptr);
    // These starting values are what the glide tests build on: silent gains, a full target, and no
    // playing until start is called.
    auto const& fresh = mixer.add_source(4);
    EXPECT_EQ(fresh.target_gain, 1.0f);
    EXPECT_EQ(fresh.gain_left, 0.0f);
    EXPECT_EQ(fresh.state, SourceState::Initial);
}

TEST(Q4MixerCore, PullMixesBlocksOnDemandAndKeepsTheRest)
{
    quelvara4_engine::sound::AudioCore core;
    ASSERT_TRUE(core.mixer().buffer_data(1, samples(std::vector<std::int16_t>(10000, 7)), 2, 44100));
    steady_source(core.mixer(), 1, { 1 }, 1.0f);
    std::vector<std::int16_t> out(3000);
    // pull counts samples and frames_mixed counts frames. 3000 samples are 1500 frames, which
    // takes two blocks of 1102; 4408 samples are mixed and 1408 stay queued.
    core.pull(out);
    EXPECT_EQ(core.frames_mixed(), 2204u);
    EXPECT_EQ(core.queued(), 4408u - 3000u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2999], 7);
    std::vector<std::int16_t> more(1408);
    // Exactly what was left over, so the queue runs empty without another block being mixed.
    core.pull(more);
    EXPECT_EQ(core.frames_mixed(), 2204u);
    EXPECT_EQ(core.queued(), 0u);
    // One more block is mixed, so the sources move on by 1102 frames, but its samples are not
    // queued.
    core.skip_block();
    EXPECT_EQ(core.frames_mixed(), 3306u);
    EXPECT_EQ(core.queued(), 0u);
    EXPECT_EQ(core.next_id(), 1u);
    EXPECT_EQ(core.next_id(), 2u);
}

// Seven sources of both widths at five rates over short buffers (tails and
// queue changes inside a block), gains gliding from differing left and
// right values, blocks of odd sizes: the output and the sources' state keep
// the digest that the per-frame mixer gave (FNV-1a over the samples, then
// each source's position, fraction, queue index and gain bits).
TEST(Q4MixerOutput, GlidingSourcesOverBlocksKeepTheirDigest)
{
    Mixer mixer;
    struct BufferCase {
        oalmix::BufferId id;
        std::uint16_t channels;
        std::uint32_t rate;
        std::size_t frames;
    };
    for (auto [id, channels, rate, frames] : { BufferCase { 1, 1, 22050, 3000 }, BufferCase { 2, 2, 44100, 1500 },
             BufferCase { 3, 2, 48000, 700 }, BufferCase { 4, 1, 11025, 37 }, BufferCase { 5, 2, 30000, 2000 }, BufferCase { 6, 1, 44100, 5000 } }) {
        std::vector<std::int16_t> v(frames * channels);
        // The remainder is made signed before 32768 is taken off, as the unsigned value would wrap
        // below zero. For buffer 1 the first sample is 131 - 32768 = -32637.
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::int16_t>(static_cast<std::int32_t>((i * 7919 + id * 131) % 65536) - 32768);
        ASSERT_TRUE(mixer.buffer_data(id, samples(std::move(v)), channels, rate));
    }
    struct SourceCase {
        std::vector<oalmix::BufferId> queue;
        float gain;
        float target;
    };
    // Repeated ids put many buffer changes close together. Buffer 4 has 37 frames at a quarter of
    // the output rate and lasts 148 output frames, so its six turns in the fourth source end after
    // 888, inside the first block of 1102.
    std::vector<SourceCase> const sources { { { 1, 1, 4 }, 0.0f, 0.3f }, { { 2, 3, 2 }, 0.25f, 0.25f }, { { 3, 3, 3, 3 }, 0.4f, 0.05f },
        { { 4, 4, 4, 4, 4, 4, 6 }, 0.2f, 0.2f }, { { 5, 2 }, 0.1f, 0.35f }, { { 6 }, 0.3f, 0.0f }, { { 2, 6, 1 }, 0.15f, 0.15f } };
    oalmix::SourceId id = 1;
    for (auto const& c : sources) {
        // Ids run from 1 to 7 and id ends at 8, which is the bound of the state loop below.
        auto& source = mixer.add_source(id++);
        source.queue = c.queue;
        source.gain_left = c.gain;
        // The sides start apart, so each has its own distance to glide to the shared target.
        source.gain_right = c.gain * 0.5f;
        source.target_gain = c.target;
        source.start();
    }
    std::uint64_t digest = 14695981039346656037ull;
    // Each value goes in whole as one 64-bit word, not byte by byte, and the order of the calls
    // matters: adding, dropping or moving one changes the digest.
    auto const mix_in = [&digest](std::uint64_t v) { digest = (digest ^ v) * 1099511628211ull; };
    std::uint32_t block = 0;
    for (std::size_t frames : { 1102, 1102, 37, 513, 1102, 2000, 1, 700 }) {
        // Going through an unsigned 16-bit value keeps a negative sample from filling the upper
        // bits of the word with ones.
        for (auto v : mix(mixer, frames))
            mix_in(static_cast<std::uint16_t>(v));
        for (oalmix::SourceId s = 1; s < id; ++s) {
            // Some queues run out before the last block, the third source's after roughly 2570 of
            // the 6557 frames. A stopped source must still be found by its id, as its state goes
            // on being added.
            auto* source = mixer.source(s);
            mix_in(source->position);
            mix_in(source->fraction);
            mix_in(source->queue_index);
            // The bits are added rather than a rounded value, so a gain that is off in its last
            // place shows.
            mix_in(std::bit_cast<std::uint32_t>(source->gain_left));
            mix_in(std::bit_cast<std::uint32_t>(source->gain_right));
            // New targets every other block: the next one glides.
            if (block % 2 == 1)
                source->target_gain = 0.4f - source->target_gain;
        }
        // Counting from 0, the targets change after the second, fourth, sixth and eighth blocks. A
        // target of 0.3 becomes about 0.1 and later goes back.
        ++block;
    }
    EXPECT_EQ(digest, 0xb37ef633336b19bcull);
}

// The AVX2 accumulation gives the plain one's float bits: every sample
// value (zero, negatives, both ends), runs of odd and even frame counts,
// gains from zero and subnormal to infinite and NaN (both sides of the
// range where products stay normal f32 magnitudes), accumulators from tiny
// (where the sum's remainder decides the truncation) to huge. Where a NaN
// meets a NaN either may come out, so there only NaN is asked for.
TEST(Q4MixerKernels, Avx2AccumulationGivesThePlainFloats)
{
#ifdef QUELVARA_OALMIX_AVX2
    // Asked before any call to the AVX2 form, whose instructions would crash on a processor
    // without them.
    if (!oalmix::kernels::has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    // A fixed seed makes a failure come back on the next run of the same build.
    std::mt19937 random(5);
    std::vector<std::int16_t> values(65536);
    // Each of the 65536 sample values occurs exactly once, from -32768 at index 0 to 32767 at the
    // end; the shuffle then mixes signs and sizes within even a short run.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(i) - 32768);
    std::shuffle(values.begin(), values.end(), random);
    // Quiet samples (-1, 0, 1): zeros weigh in with their 1e-26.
    std::vector<std::int16_t> quiet(4096);
    for (auto& v : quiet)
        v = static_cast<std::int16_t>(static_cast<std::int32_t>(random() % 3) - 1);
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> const gains { 1.0f, oalmix::kMonoGain, 0.25f, 0.0f, -0.0f, -0.5f, 1e-30f, std::numeric_limits<float>::denorm_min(),
        1e20f, std::numeric_limits<float>::max(), inf, nan, 0.33333334f, 0x1p-39f, -0x1.fffffep-40f, 0x1.fffffep111f, 0x1p112f,
        0x1p114f, -0x1.8p113f, 0x1.2p-41f };
    auto accumulator_value = [&random, inf](std::size_t i, float gain) {
        switch (i % 6) {
        case 0: return 0.0f;
        // Ordinary mix levels, between -37000 and 37000.
        case 1: return static_cast<float>(static_cast<std::int32_t>(random() % 200000) - 100000) * 0.37f;
        // Near the weighed 1e-26 of a zero sample, either sign.
        case 2: return static_cast<float>(1e-26 * static_cast<double>(gain) * (static_cast<double>(random() % 4096) / 1024.0 - 2.0));
        // Close to the lowest finite float, so that adding a large product can overflow.
        case 3: return -3e38f;
        // Now and then minus infinity, first at sample 4; otherwise 1 to 1000 scaled down by up to
        // 149 powers of two, which reaches the subnormals.
        case 4: return i % 60 == 4 ? -inf : std::ldexp(static_cast<float>(random() % 1000 + 1), -static_cast<int>(random() % 150));
        // Any bit pattern at all, NaNs and infinities among them.
        default: return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        }
    };
    std::size_t compared = 0;
    for (float left : gains) {
        for (float right : gains) {
            // Zero frames must leave the accumulator as it was, and the odd counts leave a
            // remainder that does not fill a vector.
            for (std::size_t frames : { 0, 1, 2, 3, 7, 31, 256, 1101 }) {
                std::vector<float> plain(2 * frames);
                for (std::size_t i = 0; i < plain.size(); ++i)
                    plain[i] = accumulator_value(i, i % 2 == 0 ? left : right);
                // Both forms add in place, so each needs its own copy of the same starting values.
                auto avx2 = plain;
                // The draw happens only for runs of up to 256 frames, so a change to this
                // condition shifts the random values of everything after it.
                bool const from_quiet = frames <= 256 && random() % 2 == 0;
                auto const& source = from_quiet ? quiet : values;
                // The run starts on a whole frame and ends inside the source: with 256 frames in
                // the quiet samples the start is at most 3582, and 3582 + 512 = 4094 of 4096.
                std::int16_t const* run = source.data() + 2 * (random() % ((source.size() - 2 * frames) / 2));
                oalmix::kernels::accumulate_plain(plain.data(), run, frames, left, right);
                oalmix::kernels::accumulate_avx2(avx2.data(), run, frames, left, right);
                for (std::size_t i = 0; i < plain.size(); ++i) {
                    // Skipped only when both are NaN; a NaN on one side alone goes on to the
                    // comparison and fails it.
                    if (std::isnan(plain[i]) && std::isnan(avx2[i]))
                        continue;
                    // Comparing bits also tells 0.0 from -0.0, which compare equal as floats.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(avx2[i]), std::bit_cast<std::uint32_t>(plain[i]))
                        << "gains " << left << ", " << right << ", " << frames << " frames, sample " << i << ": " << avx2[i] << " vs " << plain[i];
                    ++compared;
                }
            }
        }
    }
    // Guards against the NaN skip emptying the test: 400 gain pairs times 2802 samples give
    // 1120800 comparisons at most, and a good part of them must really have been made.
    EXPECT_GT(compared, 300'000u);
#else
    GTEST_SKIP() << "no AVX2 form in this build";
#endif
}

} // namespace

} // namespace sound_mixer_test
