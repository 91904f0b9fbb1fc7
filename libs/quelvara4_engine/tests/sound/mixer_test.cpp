// The 3D edition's mixer: rate steps, interpolation, mono gain, gain glides,
// the tail behind a buffer, the output's floor and clamp, and the core's
// output queue.
#include "quelvara4_engine/sound/audio_core.h"
#include "quelvara4_engine/sound/oalmix.h"

#include "quelvara_base/toward_zero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace sound_mixer_test {

namespace {

namespace oalmix = quelvara4_engine::oalmix;
using oalmix::Mixer;
using oalmix::SourceState;

std::shared_ptr<const std::vector<std::int16_t>> samples(std::vector<std::int16_t> v)
{
    return std::make_shared<const std::vector<std::int16_t>>(std::move(v));
}

// A playing source over the given buffers whose gains already sit at `gain`
// (the glide has nothing to do).
oalmix::Source& steady_source(Mixer& mixer, oalmix::SourceId id, std::vector<oalmix::BufferId> queue, float gain)
{
    auto& source = mixer.add_source(id);
    source.queue = std::move(queue);
    source.target_gain = 1.0f;
    source.gain_left = gain;
    source.gain_right = gain;
    source.start();
    return source;
}

std::vector<std::int16_t> mix(Mixer& mixer, std::size_t frames)
{
    std::vector<std::int16_t> out;
    mixer.mix(frames, out);
    return out;
}

struct StepCase {
    std::uint32_t rate;
    std::int64_t step;
};

class Q4MixerRateStep : public testing::TestWithParam<StepCase> { };

TEST_P(Q4MixerRateStep, FloorOfTheRateRatioWithinLimits) { EXPECT_EQ(oalmix::rate_step(GetParam().rate), GetParam().step); }

INSTANTIATE_TEST_SUITE_P(Q4MixerRates, Q4MixerRateStep,
    testing::Values(StepCase { 22050, 8192 }, StepCase { 44100, 16384 }, StepCase { 11025, 4096 }, StepCase { 48000, 17832 },
        StepCase { 10, 16 }, StepCase { 0, 16 }, StepCase { 176400, 65536 }, StepCase { 1000000, 65536 },
        StepCase { 4294967295u, 65536 }));

TEST(Q4MixerSample, EveryValueIsTheTruncatedSumWithTheTinyBias)
{
    for (std::int32_t v = -32768; v <= 32767; ++v) {
        float const expected = quelvara_base::f32tz::add(static_cast<float>(v), 1e-26f);
        ASSERT_EQ(oalmix::sample_value(static_cast<std::int16_t>(v)), expected) << v;
    }
    EXPECT_EQ(oalmix::sample_value(-5), -4.9999995f);
    EXPECT_EQ(oalmix::sample_value(5), 5.0f);
    EXPECT_EQ(static_cast<double>(oalmix::sample_value(0)), 9.999999887266023e-27);
}

TEST(Q4MixerResample, HalfRateUsesEachFrameTwiceTheSecondTimeHalfWay)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples({ 100, 1000, 300, 3000, 500, 5000, 700, 7000 }), 2, 22050));
    steady_source(mixer, 7, { 1 }, 1.0f);
    auto out = mix(mixer, 6);
    std::vector<std::int16_t> expected { 100, 1000, 200, 2000, 300, 3000, 400, 4000, 500, 5000, 600, 6000 };
    EXPECT_EQ(out, expected);
    EXPECT_EQ(mixer.source(7)->position, 3u);
    EXPECT_EQ(mixer.source(7)->fraction, 0u);
}

TEST(Q4MixerResample, FullRateCopiesSamplesThroughTheGain)
{
    Mixer mixer;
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
    EXPECT_EQ(mixer.source(1)->position * 16384 + mixer.source(1)->fraction, 16000u);
}

TEST(Q4MixerGain, MonoSourceGivesBothSidesTheMonoGain)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples(std::vector<std::int16_t>(64, 30000)), 1, 44100));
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
    auto& source = mixer.add_source(3);
    source.queue = { 1 };
    source.target_gain = 1.0f;
    source.start();
    auto out = mix(mixer, 1024);
    struct Expect {
        std::size_t frame;
        std::int16_t value;
    };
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
    ASSERT_TRUE(mixer.buffer_data(2, samples({ 20000, -1, 20000, -1 }), 2, 44100));
    mixer.source(1)->gain_right = 0.0f; // leaves the right side to the second source
    auto out = mix(mixer, 1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -1);
}

TEST(Q4MixerOutput, NegativeAccumulationClampsToTheLowestSample)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples({ -32768, -32768 }), 2, 44100));
    steady_source(mixer, 1, { 1 }, 1.0f);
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
    auto out = mix(mixer, 20);
    for (std::size_t f = 0; f < 10; ++f)
        EXPECT_EQ(out[2 * f], ramp[f]) << f;
    for (std::size_t f = 10; f < 20; ++f)
        EXPECT_EQ(out[2 * f], 0) << f;
    EXPECT_EQ(mixer.source(1)->state, SourceState::Stopped);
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
    auto out = mix(mixer, 20);
    for (std::size_t f = 0; f < 20; ++f)
        EXPECT_EQ(out[2 * f], f < 10 ? a[f] : b[f - 10]) << f;
    EXPECT_EQ(mixer.source(1)->queue_index, 1u);
    EXPECT_EQ(mixer.source(1)->state, SourceState::Playing);
}

TEST(Q4MixerQueue, MissingBufferOrEmptyQueueStopsTheSource)
{
    Mixer mixer;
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
    ASSERT_TRUE(mixer.buffer_data(2, samples({ 5, 5 }), 2, 10));
    steady_source(mixer, 1, { 1, 1, 1, 2, 1 }, 1.0f);
    (void)mix(mixer, 100000);
    EXPECT_EQ(mixer.source(1)->state, SourceState::Stopped);
}

TEST(Q4MixerBuffers, ChannelsAreOneOrTwo)
{
    Mixer mixer;
    ASSERT_TRUE(mixer.buffer_data(1, samples({ 1, 2, 3 }), 0, 44100));
    EXPECT_EQ(mixer.buffer(1)->channels, 1);
    EXPECT_EQ(mixer.buffer(1)->frames, 3u);
    ASSERT_TRUE(mixer.buffer_data(2, samples({ 1, 2, 3 }), 2, 44100));
    EXPECT_EQ(mixer.buffer(2)->frames, 1u);
    auto refused = mixer.buffer_data(3, samples({ 1, 2, 3, 4, 5, 6 }), 3, 44100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), oalmix::Error::TooManyChannels);
    EXPECT_EQ(mixer.buffer(3), nullptr);
    ASSERT_TRUE(mixer.buffer_data(1, samples({ 9 }), 1, 8000));
    EXPECT_EQ(mixer.buffer(1)->rate, 8000u);
    mixer.delete_buffer(1);
    mixer.delete_buffer(1);
    EXPECT_EQ(mixer.buffer(1), nullptr);
}

TEST(Q4MixerSources, DeleteRemovesEveryOneOfTheIdKeepingTheOrder)
{
    Mixer mixer;
    for (oalmix::SourceId id : { 1u, 2u, 1u, 3u, 1u })
        mixer.add_source(id);
    mixer.delete_source(1);
    ASSERT_EQ(mixer.source_count(), 2u);
    EXPECT_NE(mixer.source(2), nullptr);
    EXPECT_NE(mixer.source(3), nullptr);
    EXPECT_EQ(mixer.source(1), nullptr);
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
    core.pull(out);
    EXPECT_EQ(core.frames_mixed(), 2204u);
    EXPECT_EQ(core.queued(), 4408u - 3000u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2999], 7);
    std::vector<std::int16_t> more(1408);
    core.pull(more);
    EXPECT_EQ(core.frames_mixed(), 2204u);
    EXPECT_EQ(core.queued(), 0u);
    core.skip_block();
    EXPECT_EQ(core.frames_mixed(), 3306u);
    EXPECT_EQ(core.queued(), 0u);
    EXPECT_EQ(core.next_id(), 1u);
    EXPECT_EQ(core.next_id(), 2u);
}

} // namespace

} // namespace sound_mixer_test
