// Tests of game 1's software mixer: gain law, pan, resampling, streams, clamping.
#include "quelvara_engine/game1/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace audio_test {

using namespace quelvara_engine::audio;

namespace {

Pcm pcm_of(std::vector<std::int16_t> samples, std::uint32_t rate = 22050, std::uint16_t channels = 1)
{
    return Pcm { std::make_shared<const std::vector<std::int16_t>>(std::move(samples)), rate, channels };
}

// A source that counts its frames: frame k holds the value k in every channel.
class CountingSource final : public Source {
public:
    CountingSource(std::uint64_t frames, std::uint16_t channels, std::uint32_t rate)
        : m_frames(frames), m_channels(channels), m_rate(rate) { }
    std::uint32_t rate() override { return m_rate; }
    std::uint16_t channels() override { return m_channels; }
    std::size_t read(std::span<std::int16_t> out) override
    {
        std::size_t n = 0;
        while ((n + 1) * m_channels <= out.size() && m_next < m_frames) {
            for (std::size_t c = 0; c < m_channels; ++c)
                out[n * m_channels + c] = static_cast<std::int16_t>(m_next % 30000);
            ++m_next;
            ++n;
        }
        return n;
    }

private:
    std::uint64_t m_frames;
    std::uint16_t m_channels;
    std::uint32_t m_rate;
    std::uint64_t m_next = 0;
};

} // namespace

TEST(MixerGain, DecibelLawTable)
{
    struct Case {
        int volume;
        double att;
        float gain;
    };
    Case const cases[] = {
        { 127, 0, 1.0f }, { 120, -49, 0.94515f }, { 110, -124, 0.86696f }, { 100, -207, 0.78795f },
        { 64, -595, 0.50408f }, { 32, -1197, 0.25206f }, { 1, -4207, 0.00788f }, { 0, -10000, 0.00001f },
    };
    for (auto const& c : cases) {
        auto v = static_cast<std::uint8_t>(c.volume);
        EXPECT_EQ(attenuation(v), c.att) << c.volume;
        EXPECT_NEAR(gain_of(v), c.gain, 0.000006) << c.volume;
        EXPECT_EQ(gain_of(v), static_cast<float>(std::pow(10.0, c.att / 2000.0))) << c.volume;
    }
}

TEST(MixerGain, EffectiveVolumeAndPan)
{
    EXPECT_EQ(effective_volume(200, 127), 127);
    EXPECT_EQ(effective_volume(100, 64), 50); // 100 * 64 / 127 = 50.39
    EXPECT_EQ(effective_volume(127, 0), 0);
    float g = gain_of(110);
    auto right = gains(110, 127, 64);
    EXPECT_EQ(right.left, g * 63.0f / 127.0f);
    EXPECT_EQ(right.right, g);
    auto left = gains(110, 127, -127);
    EXPECT_EQ(left.left, g);
    EXPECT_EQ(left.right, 0.0f);
}

TEST(Mixer, IdsGrowAndNeverComeBack)
{
    Mixer m;
    auto a = m.play(pcm_of({ 1, 2 }), true, 127, 0);
    EXPECT_EQ(a, 1u);
    m.stop(a);
    auto b = m.play(pcm_of({ 1, 2 }), true, 127, 0);
    EXPECT_EQ(b, 2u);
    EXPECT_FALSE(m.is_playing(a));
    EXPECT_TRUE(m.is_playing(b));
    m.set_volume(b, 50, -3);
    EXPECT_EQ(m.voice_volume(b), (std::pair<std::uint8_t, std::int8_t>(50, -3)));
    EXPECT_FALSE(m.voice_volume(99));
    m.stop(99);
    EXPECT_EQ(m.voice_count(), 1u);
}

TEST(Mixer, ResamplingStepsTable)
{
    // A ramp voice read at several device rates: the second device frame
    // lies `step` source frames in, interpolated linearly.
    struct Case {
        std::uint32_t source_rate, device_rate;
    };
    for (auto c : { Case { 22050, 48000 }, Case { 22050, 22050 }, Case { 44100, 22050 }, Case { 11025, 44100 } }) {
        Mixer m;
        std::vector<std::int16_t> ramp;
        for (int i = 0; i < 64; ++i)
            ramp.push_back(static_cast<std::int16_t>(i * 256));
        m.play(pcm_of(ramp, c.source_rate), false, 127, 0);
        std::vector<float> out(8);
        m.fill(out, c.device_rate, 2);
        double step = double(c.source_rate) / double(c.device_rate);
        for (int frame = 0; frame < 4; ++frame) {
            double pos = step * frame;
            auto i = static_cast<int>(pos);
            float frac = static_cast<float>(pos - i);
            float expect = (1.0f - frac) * float(i * 256) / 32768.0f + frac * float((i + 1) * 256) / 32768.0f;
            EXPECT_FLOAT_EQ(out[frame * 2], expect) << c.source_rate << "/" << c.device_rate << " frame " << frame;
            EXPECT_FLOAT_EQ(out[frame * 2 + 1], expect);
        }
    }
}

TEST(Mixer, ChannelLayoutsTable)
{
    // Stereo PCM, left 16384 and right -16384, pan centre.
    for (std::size_t channels : { 1u, 2u, 6u }) {
        Mixer m;
        m.play(pcm_of({ 16384, -16384, 16384, -16384 }, 22050, 2), true, 127, 0);
        std::vector<float> out(channels * 2);
        m.fill(out, 22050, channels);
        if (channels == 1) {
            EXPECT_FLOAT_EQ(out[0], 0.0f); // (0.5 + -0.5) / 2
        } else {
            EXPECT_FLOAT_EQ(out[0], 0.5f);
            EXPECT_FLOAT_EQ(out[1], -0.5f);
            for (std::size_t k = 2; k < channels; ++k)
                EXPECT_EQ(out[k], 0.0f);
        }
    }
}

TEST(Mixer, ClampsSums)
{
    Mixer m;
    for (int i = 0; i < 3; ++i)
        m.play(pcm_of({ 30000 }), true, 127, 0);
    m.play(pcm_of({ -32768, -32768 }, 22050, 2), true, 127, 0);
    std::vector<float> out(4);
    m.fill(out, 22050, 2);
    EXPECT_EQ(out[0], 1.0f);
    Mixer n;
    for (int i = 0; i < 3; ++i)
        n.play(pcm_of({ -30000 }), true, 127, 0);
    n.fill(out, 22050, 2);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[3], -1.0f);
}

TEST(Mixer, PcmEndsAndLoops)
{
    Mixer m;
    auto once = m.play(pcm_of({ 1000, 2000, 3000 }), false, 127, 0);
    auto loop = m.play(pcm_of({ 8192 }), true, 127, 0);
    std::vector<float> out(2 * 3);
    m.fill(out, 22050, 2);
    EXPECT_TRUE(m.is_playing(once)); // position 3 reached only after this fill
    m.fill(out, 22050, 2);
    EXPECT_FALSE(m.is_playing(once));
    EXPECT_TRUE(m.is_playing(loop));
    EXPECT_FLOAT_EQ(out[4], 0.25f);
    // A PCM shorter than one frame ends silently at its first mix.
    auto bad = m.play(pcm_of({ 5 }, 22050, 2), false, 127, 0);
    m.fill(out, 22050, 2);
    EXPECT_FALSE(m.is_playing(bad));
}

TEST(Mixer, LoopingFasterThanDeviceStaysInRange)
{
    Mixer m;
    auto id = m.play(pcm_of({ 100, 200 }), true, 127, 0);
    std::vector<float> out(64);
    m.fill(out, 1000, 2); // steps of 22.05 frames over a 2-frame loop
    EXPECT_TRUE(m.is_playing(id));
    // Every output frame lies between the loop's two samples: the position
    // was folded back into the loop instead of reading past it.
    float const low = 100.0f / 32768.0f;
    float const high = 200.0f / 32768.0f;
    EXPECT_FLOAT_EQ(out[0], low);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_GE(out[i], low - 1e-7f) << i;
        EXPECT_LE(out[i], high + 1e-7f) << i;
    }
    EXPECT_EQ(out[0], out[1]); // centred: both channels alike
}

TEST(Mixer, PausedIsSilentAndResumes)
{
    Mixer m;
    m.play(pcm_of({ 0, 16384 }), false, 127, 0);
    m.set_paused(true);
    std::vector<float> out(2, 7.0f);
    m.fill(out, 22050, 2);
    EXPECT_EQ(out[0], 0.0f);
    m.set_paused(false);
    m.fill(out, 22050, 2);
    EXPECT_EQ(out[0], 0.0f); // still the first frame
    m.fill(out, 22050, 2);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST(Mixer, VolumeZeroIsNotSilence)
{
    Mixer m;
    m.play(pcm_of({ 32767 }), true, 0, 0);
    std::vector<float> out(2);
    m.fill(out, 22050, 2);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_LT(out[0], 0.0001f);
}

TEST(Mixer, StreamPlaysPast4096AndEnds)
{
    Mixer m;
    auto id = m.play_source(std::make_unique<CountingSource>(5000, 2, 22050), 127, 0);
    std::vector<float> out(2 * 4500);
    m.fill(out, 22050, 2);
    EXPECT_FLOAT_EQ(out[2 * 4400], 4400.0f / 32768.0f);
    EXPECT_TRUE(m.is_playing(id));
    m.fill(out, 22050, 2);
    EXPECT_FALSE(m.is_playing(id));
    EXPECT_FLOAT_EQ(out[2 * 499], 4999.0f / 32768.0f);
    EXPECT_EQ(out[2 * 500], 0.0f);
}

TEST(Mixer, DegenerateDevice)
{
    Mixer m;
    m.play(pcm_of({ 100 }), true, 127, 0);
    std::vector<float> out(3, 1.0f);
    m.fill(out, 22050, 0);
    m.fill(out, 0, 2);
    EXPECT_EQ(out[0], 0.0f);
    // An odd-length buffer on a stereo device mixes a last, shorter frame.
    m.fill(out, 22050, 2);
    EXPECT_GT(out[2], 0.0f);
}

} // namespace audio_test
