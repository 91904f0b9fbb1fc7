// Game 2's mixer: gains, the 22,050 Hz mix, resampling and channel layouts,
// voices that end or loop, clipping, the attenuation table, the music level
// ramp, and a render path that allocates nothing once warmed up.
#include "quelvara2_engine/sound/voices.h"

#include "allocation_meter.h"
#include "quelvara_base/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace sound_voices_test {

using namespace quelvara2_engine::sound;

namespace {

// The samples are interleaved, so the vector holds frames times channels. They sit behind a shared
// pointer, so copies of the Pcm share one vector, and tests can read its use count to see whether
// a voice still holds the sound.
Pcm pcm_of(std::vector<std::int16_t> samples, std::uint32_t rate = kMixRate, std::uint16_t channels = 1)
{
    return { std::make_shared<std::vector<std::int16_t>>(std::move(samples)), rate, channels };
}

// A fill of `frames` frames at `rate` and `channels`.
std::vector<float> fill(Voices const& voices, std::size_t frames, std::uint32_t rate = kMixRate, std::uint16_t channels = 2)
{
    // NaN compares unequal to everything, itself included, so a sample that the mixer leaves
    // unwritten fails any equality check on the result.
    std::vector<float> out(frames * channels, std::numeric_limits<float>::quiet_NaN());
    voices.fill(out, rate, channels);
    return out;
}

// A ramp of 64 sample steps, in a few channels, for comparisons.
std::vector<std::int16_t> ramp(std::size_t frames, std::uint16_t channels)
{
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i < frames; ++i)
        for (std::uint16_t c = 0; c < channels; ++c)
            s.push_back(static_cast<std::int16_t>((int(i) * 997 + c * 5000) % 60000 - 30000));
    return s;
}

} // namespace

TEST(Q2Voices, Gains)
{
    EXPECT_EQ(voice_gains(0, 0).left, 1.0f);
    EXPECT_EQ(voice_gains(0, 0).right, 1.0f);
    // -10000 must give exact zero, not the tiny value the power formula would give, while one step
    // above it is still audible.
    EXPECT_EQ(voice_gains(-10000, 0).left, 0.0f);
    EXPECT_EQ(voice_gains(-10000, 0).right, 0.0f);
    EXPECT_GT(voice_gains(-9999, 0).left, 0.0f);
    // Attenuation counts in hundredths of a decibel, so the gain is 10 to the power of value /
    // 2000: -600 gives 10^-0.3, about 0.501.
    float const g = voice_gains(-600, 0).left;
    EXPECT_EQ(g, quelvara_base::pm::exp10f(-0.3f));
    EXPECT_NEAR(g, 0.501187f, 1e-6);
    // A positive pan lowers the left side and a negative one the right. The other side keeps the
    // plain volume gain, bit for bit.
    EXPECT_EQ(voice_gains(-600, 10000).left, 0.0f);
    EXPECT_EQ(voice_gains(-600, 10000).right, g);
    EXPECT_EQ(voice_gains(-600, -10000).right, 0.0f);
    EXPECT_EQ(voice_gains(-600, -10000).left, g);
    // Pan uses the same scale as volume: 2000 takes 20 dB off the left, a factor of 0.1.
    EXPECT_EQ(voice_gains(0, 2000).left, 0.1f);
    EXPECT_EQ(voice_gains(0, 2000).right, 1.0f);
}

TEST(Q2Voices, TheMixAt22050ReachesTheOutputUnchanged)
{
    Voices voices;
    voices.play(3, pcm_of({ 0, 16384, -16384, 32767, -32768 }), false, 0, 0);
    auto out = fill(voices, 6);
    // Samples are divided by 32768, so -32768 gives exactly -1 and 32767 falls just short of 1.
    // The mono value goes to both sides, and the sixth frame, past the end of the sound, is
    // silent.
    std::vector<float> const expected = { 0, 0, 0.5f, 0.5f, -0.5f, -0.5f, 32767 / 32768.0f, 32767 / 32768.0f, -1, -1, 0, 0 };
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(voices.is_playing(3));

    // Stereo sounds keep their sides; channels past the second are not heard.
    voices.play(0, pcm_of({ 1000, -2000, 5, 3000, 4000, 6 }, kMixRate, 3), true, 0, 0);
    // Six samples in three channels are two frames. The third output frame is therefore the first
    // one again, and the 5 and the 6 must not appear.
    out = fill(voices, 3);
    EXPECT_EQ(out, (std::vector<float> { 1000 / 32768.0f, -2000 / 32768.0f, 3000 / 32768.0f, 4000 / 32768.0f,
                       1000 / 32768.0f, -2000 / 32768.0f }));
}

// 44100 is twice the mix rate, so even output frames equal mix frames and odd ones lie midway
// between neighbours. A second mixer, filled at the mix rate, supplies the sequence to compare
// with.
TEST(Q2Voices, ResamplingTo44100FromAFreshMixer)
{
    auto const sound = ramp(400, 2);
    Voices reference;
    reference.play(5, pcm_of(sound, kMixRate, 2), true, -300, 500);
    auto const seq = fill(reference, 200);

    Voices voices;
    voices.play(5, pcm_of(sound, kMixRate, 2), true, -300, 500);
    auto const a = fill(voices, 100, 44100);
    // The split falls inside a pair: output frame 99 is midway between mix frames 49 and 50, and
    // frame 100 is mix frame 50 itself. The mixer must therefore carry its last mix frame and its
    // fraction from one call to the next.
    auto const b = fill(voices, 101, 44100);
    std::vector<float> out = a;
    out.insert(out.end(), b.begin(), b.end());
    for (std::size_t k = 0; k + 1 < 100; ++k) {
        for (std::size_t side = 0; side < 2; ++side) {
            float const s0 = seq[2 * k + side], s1 = seq[2 * (k + 1) + side];
            EXPECT_EQ(out[4 * k + side], s0) << k;
            // The comparison is exact, so the expected value is computed in this very order; an
            // equivalent formula could round differently.
            EXPECT_EQ(out[4 * k + 2 + side], (s1 - s0) * 0.5f + s0) << k;
        }
    }
}

TEST(Q2Voices, OtherRatesFollowTheSequenceLinearly)
{
    // 48 kHz: output frame i lies at 22050 / 48000 x i in the sequence.
    auto const sound = ramp(3000, 1);
    Voices reference;
    reference.play(1, pcm_of(sound), true, 0, 0);
    auto const seq = fill(reference, 1200);
    Voices voices;
    voices.play(1, pcm_of(sound), true, 0, 0);
    std::vector<float> out;
    // Uneven sizes, among them a single frame and none at all, must join into one unbroken stream.
    // An empty fill may not move the position.
    for (std::size_t n : { 511, 512, 1, 0, 777 }) {
        auto part = fill(voices, n, 48000, 1);
        out.insert(out.end(), part.begin(), part.end());
    }
    double const e = 22050.0 / 48000.0;
    for (std::size_t i = 0; i < out.size(); i += 7) {
        // Across calls the fraction carried over rounds a little: compare loosely.
        double const d = e * double(i);
        auto const m = static_cast<std::size_t>(d);
        float const t = float(d - double(m));
        // Output sample 7 lies at 7 x 0.459375 = 3.2156, so it is mix frame 3 plus 0.2156 of the
        // way to frame 4. Each side is interpolated first, and mono is the mean of the two.
        float const l = (seq[2 * (m + 1)] - seq[2 * m]) * t + seq[2 * m];
        float const r = (seq[2 * (m + 1) + 1] - seq[2 * m + 1]) * t + seq[2 * m + 1];
        EXPECT_NEAR(out[i], (l + r) * 0.5f, 1e-4) << i;
    }
}

TEST(Q2Voices, ChannelLayouts)
{
    // The mix rate needs no interpolation and 32000 does. Each side of the sound is constant, so
    // both rates must give the same values.
    for (std::uint32_t rate : { kMixRate, 32000u }) {
        Voices voices;
        voices.play(2, pcm_of({ 8000, -4000, 8000, -4000, 8000, -4000, 8000, -4000 }, kMixRate, 2), true, 0, 0);
        auto mono = fill(voices, 3, rate, 1);
        for (float v : mono)
            EXPECT_FLOAT_EQ(v, (8000 - 4000) / 32768.0f * 0.5f) << rate;

        // Six channels: left and right first, the others silent; seven
        // samples hold one whole frame and a trailing sample left at 0.
        std::vector<float> six(13, std::numeric_limits<float>::quiet_NaN());
        voices.fill(six, rate, 6);
        for (std::size_t f = 0; f < 2; ++f) {
            EXPECT_FLOAT_EQ(six[6 * f], 8000 / 32768.0f);
            EXPECT_FLOAT_EQ(six[6 * f + 1], -4000 / 32768.0f);
            for (std::size_t c = 2; c < 6; ++c)
                EXPECT_EQ(six[6 * f + c], 0.0f);
        }
        // Thirteen samples hold two frames of six; index 12 is the one left over, and it must be
        // written as 0 instead of keeping its NaN.
        EXPECT_EQ(six[12], 0.0f);

        // A rate or channel count of 0 leaves the buffer silent.
        std::vector<float> none(8, 1.0f);
        // The buffer starts at 1, so zeros show that the mixer cleared it even though it could not
        // mix into it.
        voices.fill(none, 0, 2);
        EXPECT_EQ(none, std::vector<float>(8, 0.0f));
        none.assign(8, 1.0f);
        voices.fill(none, rate, 0);
        EXPECT_EQ(none, std::vector<float>(8, 0.0f));
    }
}

TEST(Q2Voices, ANonLoopingVoiceEndsAtItsFrameCount)
{
    Voices voices;
    voices.play(4, pcm_of({ 100, 200, 300, 400 }), false, 0, 0);
    auto out = fill(voices, 3);
    EXPECT_TRUE(voices.is_playing(4));
    // The voice ends in the same fill that plays its last frame; no further fill is needed to
    // notice the end.
    out = fill(voices, 1);
    EXPECT_EQ(out[0], 400 / 32768.0f);
    EXPECT_FALSE(voices.is_playing(4)); // position 4 reached: the voice ends

    // The last frame is held for the interpolation of a slower sound.
    voices.play(4, pcm_of({ 0, 32000 }, 11025), false, 0, 0);
    out = fill(voices, 5);
    // At 11025 Hz the position moves 0.5 a frame: 0, 0.5, 1, 1.5, 2. At 1.5 there is no next frame
    // to blend with, so 32000 is repeated, and at 2 the voice is over.
    EXPECT_EQ(out, (std::vector<float> { 0, 0, 16000 / 32768.0f, 16000 / 32768.0f, 32000 / 32768.0f,
                       32000 / 32768.0f, 32000 / 32768.0f, 32000 / 32768.0f, 0, 0 }));
    EXPECT_FALSE(voices.is_playing(4));

    // An empty sound ends at once; a looping one loops.
    voices.play(6, pcm_of({}), true, 0, 0);
    // With no frames there is nothing to wrap around, so the loop flag must not keep the voice
    // alive. It is the fill that ends it.
    fill(voices, 1);
    EXPECT_FALSE(voices.is_playing(6));
    voices.play(6, pcm_of({ 1000, 2000 }), true, 0, 0);
    out = fill(voices, 5);
    // Index 8 is the left side of output frame 4, which in a loop of two is frame 0 again.
    EXPECT_EQ(out[8], 1000 / 32768.0f);
    EXPECT_TRUE(voices.is_playing(6));
}

TEST(Q2Voices, ShortLoopsStayInsideTheSound)
{
    Voices voices;
    // Three frames at 96 kHz step 4.35 frames a mix frame.
    voices.play(7, pcm_of({ 1000, 2000, 3000 }, 96000), true, 0, 0);
    auto out = fill(voices, 50);
    // Interpolated values cannot leave the range of the samples, so a value outside it would come
    // from reading past the sound or from a gap of silence.
    for (float v : out) {
        EXPECT_GE(v, 1000 / 32768.0f);
        EXPECT_LE(v, 3000 / 32768.0f);
    }
    // One step is longer than the whole loop. Taking off a single length per step would let the
    // position drift by 1.35 a frame, about 68 over the 50 frames, far beyond the bound below.
    double position = voices.with_mixer([](Mixer& m) { return m.voice(7)->position; });
    EXPECT_GE(position, 0.0);
    EXPECT_LT(position, 3.0 + 96000 / 22050.0);
}

TEST(Q2Voices, AMonoSoundAt11025AdvancesHalfAFrame)
{
    Voices voices;
    voices.play(0, pcm_of({ 0, 16384, 0, -16384 }, 11025), true, 0, 0);
    auto out = fill(voices, 8);
    // The last value, -0.25, lies between frame 3 at -0.5 and frame 0 at 0: a looping voice blends
    // its end into its start.
    std::vector<float> const expected = { 0, 0.25f, 0.5f, 0.25f, 0, -0.25f, -0.5f, -0.25f };
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(out[2 * i], expected[i]) << i;
        EXPECT_EQ(out[2 * i + 1], expected[i]) << i;
    }
}

TEST(Q2Voices, ClippingComesAfterTheSum)
{
    Voices voices;
    voices.play(0, pcm_of({ 30000, -30000 }), true, 0, 0);
    voices.play(1, pcm_of({ 30000, -30000 }), true, 0, 0);
    voices.play(2, pcm_of({ -30000, 30000 }), true, 0, 0);
    // Clipping after each voice would turn 30000 + 30000 into 1 before the third voice is taken
    // off, leaving about 0.08 instead of 0.92. Two frames are one full loop, so the next fill
    // starts at frame 0 again.
    auto out = fill(voices, 2);
    // Two in phase and one against: the sum is one voice, not a clipped pair.
    EXPECT_EQ(out[0], 30000 / 32768.0f);
    voices.stop(2);
    out = fill(voices, 2);
    // Without the opposing voice the sum is about 1.83 either way, and it is clipped to 1 and -1.
    EXPECT_EQ(out, (std::vector<float> { 1, 1, -1, -1 }));
}

TEST(Q2Voices, SlotsOutOfRangeAndEmptySlotsAreIgnored)
{
    Voices voices;
    auto pcm = pcm_of({ 1, 2, 3 });
    voices.play(12, pcm, true, 0, 0);
    EXPECT_EQ(pcm.samples.use_count(), 1); // the reference was released
    EXPECT_FALSE(voices.is_playing(12));
    voices.stop(40);
    // Changing an empty slot must not start a voice there, which the check on slot 3 shows.
    voices.set_attenuation(3, -100);
    voices.set_pan(99, 100);
    EXPECT_FALSE(voices.is_playing(3));
    voices.play(3, pcm, true, 0, 0);
    EXPECT_EQ(pcm.samples.use_count(), 2);
    // Full attenuation silences the voice but does not end it: it holds the sound until it is
    // stopped.
    voices.set_attenuation(3, -10000);
    EXPECT_EQ(fill(voices, 2), std::vector<float>(4, 0.0f));
    voices.stop(3);
    EXPECT_EQ(pcm.samples.use_count(), 1);

    Voices clone = voices;
    // Copies of Voices share one state, so attaching through the clone shows in the original.
    clone.attach_output();
    EXPECT_TRUE(voices.attached());
}

TEST(Q2Voices, RenderThreadAndMainThreadShareTheMixer)
{
    Voices voices;
    Voices render = voices;
    auto pcm = pcm_of(ramp(2000, 2), 44100, 2);
    // The thread's copy works on the same mixer, so fills run against play, pan and stop calls.
    // The output depends on timing and is not compared; what counts is that the run ends and no
    // sound stays held.
    std::thread thread([render] {
        std::vector<float> buffer(1024);
        for (int i = 0; i < 200; ++i)
            render.fill(buffer, 48000, 2);
    });
    for (int i = 0; i < 200; ++i) {
        voices.play(std::size_t(i % 12), pcm, i % 2 == 0, -i, i * 10 - 1000);
        voices.set_pan(std::size_t((i + 5) % 12), -i);
        if (i % 3 == 0)
            voices.stop(std::size_t((i + 7) % 12));
    }
    // Half of the voices loop and would hold the sound for good, so every slot is stopped once the
    // thread is done. Only then must the local Pcm be the sole owner.
    thread.join();
    for (std::size_t slot = 0; slot < kVoiceSlots; ++slot)
        voices.stop(slot);
    EXPECT_EQ(pcm.samples.use_count(), 1);
}

TEST(Q2Voices, TheRenderPathAllocatesNothingOnceWarm)
{
    Voices voices;
    auto const pcm = pcm_of(ramp(5000, 2), 22050, 2);
    for (std::size_t slot = 0; slot < kVoiceSlots; ++slot)
        voices.play(slot, pcm, true, -int(slot) * 100, int(slot) * 300 - 1500);
    std::vector<float> buffer(1024);
    // These two fills let the mixer grow its working buffers, once for resampling and once for the
    // direct path. The meter starts after them, so that growth is not counted.
    voices.fill(buffer, 48000, 2);
    voices.fill(buffer, 22050, 2);
    quelvara_testing::allocation_meter::PeakScope scope;
    for (int i = 0; i < 50; ++i) {
        voices.fill(buffer, 48000, 2);
        voices.fill(std::span(buffer).first(1000), 48000, 2);
        // In mono, 600 samples are 600 frames, more than the 512 stereo frames of the warm-up, and
        // this too must allocate nothing.
        voices.fill(std::span(buffer).first(600), 22050, 1);
    }
    EXPECT_EQ(scope.peak_above_start(), 0u);
}

TEST(Q2AttenuationTable, TellingEntries)
{
    auto const& t = attenuation_table();
    // Entry 0 is a case of its own: the formula checked further down would give about -5682 for
    // it, not -10000.
    EXPECT_EQ(t[0], -10000);
    EXPECT_EQ(t[1], -5279);
    EXPECT_EQ(t[2], -4905);
    EXPECT_EQ(t[16], -1752);
    EXPECT_EQ(t[32], -540);
    EXPECT_EQ(t[64], -51);
    EXPECT_EQ(t[100], -3);
    EXPECT_EQ(t[117], -1);
    for (std::size_t i = 118; i < 128; ++i)
        EXPECT_EQ(t[i], 0) << i;
    // The platform's exp2 as a second opinion on every entry.
    for (int i = 1; i < 128; ++i) {
        // Entry 64 as an example: 63 x 0.0735 x 1.4427 is about 6.68, 2 to that power is about
        // 102.8, and half of it, negated, is -51.4, cut to -51. From entry 118 on the result lies
        // above -1 and is cut to 0.
        double const x = std::exp2((double(127 - i) * 0.07352941176470588) * 1.4426950408889634) * -0.5;
        EXPECT_EQ(t[std::size_t(i)], std::max(-10000, static_cast<int>(x))) << i;
    }
}

TEST(Q2AttenuationTable, LevelsScaleFirst)
{
    auto const& t = attenuation_table();
    // The index is the product of both levels over 256, held to 0..127: 128 x 100 / 256 = 50,
    // while 512 x 100 / 256 = 200 becomes 127.
    EXPECT_EQ(attenuation_for(t, 256, 100), t[100]);
    EXPECT_EQ(attenuation_for(t, 128, 100), t[50]);
    EXPECT_EQ(attenuation_for(t, 512, 100), t[127]);
    EXPECT_EQ(attenuation_for(t, 256, -1), t[0]); // -256 / 256 = -1
    EXPECT_EQ(attenuation_for(t, 1, -255), t[0]); // truncates to 0
    // 3 x 255 / 256 = 2.99 is cut to 2, not rounded to 3.
    EXPECT_EQ(attenuation_for(t, 3, 255), t[2]);
}

TEST(Q2MusicVolume, ARampMoves127LevelsASecond)
{
    for (std::uint8_t mode : { 0, 1, 2 }) {
        MusicVolume m;
        m.precision = mode;
        m.target = 127;
        m.then = 4;
        // Arming fixes the ramp from the current level, here 0, to the target. The 127 levels
        // between them take 127 / 127 = 1 second.
        m.arm();
        EXPECT_EQ(m.state, 3);
        EXPECT_EQ(m.ramp_length, 1.0f);
        EXPECT_FALSE(m.step(10.0)); // the first step only starts the clock
        // Half a second in, the level is 63.5, cut to 63. A step gives back the table entry for
        // the new level, or nothing when there is no change to apply.
        EXPECT_EQ(m.step(10.5), m.table[63]);
        EXPECT_EQ(m.level, 63);
        EXPECT_EQ(m.step(11.0), m.table[127]);
        EXPECT_EQ(m.level, 127);
        // The ramp reaches its end at 11.0, but the state named in "then" is taken on by the
        // following step.
        EXPECT_FALSE(m.step(11.1));
        EXPECT_EQ(m.state, 4) << int(mode);
        EXPECT_FALSE(m.step(11.2)); // no longer ramping
    }
}

TEST(Q2MusicVolume, DownToSilenceAndIntoAnOpeningState)
{
    MusicVolume m;
    m.level = 100;
    m.target = 0;
    m.then = 1;
    m.next_target = 90;
    m.arm();
    EXPECT_FLOAT_EQ(m.ramp_length, 100.0f / 127.0f);
    m.step(4.0);
    EXPECT_EQ(m.step(4.0 + 50.0 / 127.0), m.table[50]);
    // The extra microsecond keeps rounding from placing this time just before the end of the ramp.
    EXPECT_EQ(m.step(4.0 + 100.0 / 127.0 + 1e-6), m.table[0]);
    EXPECT_EQ(m.level, 0);
    EXPECT_FALSE(m.step(4.9));
    // Once the ramp is over, state 1 also brings in next_target, so the 0 that the ramp aimed at
    // gives way to 90.
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.target, 90);
}

TEST(Q2MusicVolume, AStepMoreThanTwoSecondsLateRearms)
{
    MusicVolume m;
    m.level = 20;
    m.target = 120;
    m.arm();
    m.step(1.0);
    m.target = 30; // changed after arming: the ramp aims at 120 still
    // The step comes 2.5 seconds after the clock started. Though the ramp of 100 / 127 seconds
    // would be long over, the level does not jump to 120: the ramp is armed afresh from 20, now to
    // the new target 30.
    EXPECT_FALSE(m.step(3.5));
    EXPECT_EQ(m.level, 20);
    EXPECT_EQ(m.ramp_start, 20);
    EXPECT_EQ(m.ramp_end, 30);
    // -1 marks a clock not yet started, so the step at 4.0 starts it and gives nothing. Five
    // levels later the ramp stands at 25.
    EXPECT_EQ(m.start_time, -1.0f);
    EXPECT_FALSE(m.step(4.0));
    EXPECT_EQ(m.step(4.0 + 5.0 / 127.0 + 1e-6), m.table[25]);
}

} // namespace sound_voices_test
