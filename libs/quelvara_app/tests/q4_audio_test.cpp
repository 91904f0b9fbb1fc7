// The 3D edition's audio output: the fill function at the core's rate, at
// 48 kHz, on mono and 6-channel devices and through a 16-bit device, and
// the stream started on SDL's dummy and disk drivers.
#include "quelvara_app/game4/audio.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace q4_audio_test {

namespace {

using quelvara_app::q4::AudioFill;
namespace sound = quelvara4_engine::sound;

// A core playing one stereo 44,100 Hz source at full gain whose left sample
// of frame f is left(f) and right sample right(f).
template<class L, class R>
sound::CorePtr core_playing(std::size_t frames, L left, R right)
{
    auto shared = std::make_shared<sound::SharedCore>();
    auto core = shared->lock();
    std::vector<std::int16_t> samples;
    for (std::size_t f = 0; f < frames; ++f) {
        samples.push_back(left(f));
        samples.push_back(right(f));
    }
    (void)core->mixer().buffer_data(1, std::make_shared<const std::vector<std::int16_t>>(std::move(samples)), 2, 44100);
    auto& source = core->mixer().add_source(2);
    source.queue = { 1 };
    source.gain_left = 1.0f;
    source.gain_right = 1.0f;
    source.start();
    return shared;
}

sound::CorePtr steady_core(std::int16_t left, std::int16_t right)
{
    return core_playing(200000, [left](std::size_t) { return left; }, [right](std::size_t) { return right; });
}

TEST(Q4AudioFill, CoreRateIsScaledAndSpreadOverTheDeviceChannels)
{
    struct Case {
        std::uint16_t channels;
        std::vector<float> frame;
    };
    for (auto const& c : { Case { 2, { 0.5f, -0.25f } }, Case { 1, { 0.125f } }, Case { 6, { 0.5f, -0.25f, 0, 0, 0, 0 } } }) {
        AudioFill fill(steady_core(16384, -8192));
        std::vector<float> out(256 * c.channels, 9.0f);
        fill(out.data(), out.size(), 44100, c.channels);
        for (std::size_t f = 0; f < 256; ++f)
            for (std::size_t ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(out[f * c.channels + ch], c.frame[ch]) << c.channels << " channels, frame " << f << " channel " << ch;
    }
}

TEST(Q4AudioFill, CoreRateReusesItsScratchBuffer)
{
    AudioFill fill(steady_core(100, 100));
    std::vector<float> out(1024);
    fill(out.data(), out.size(), 44100, 2);
    auto const capacity = fill.scratch_capacity();
    EXPECT_GE(capacity, 1024u);
    for (std::size_t n : { 1024u, 512u, 1024u, 64u }) {
        fill(out.data(), n, 44100, 2);
        EXPECT_EQ(fill.scratch_capacity(), capacity) << n;
    }
}

// Whatever a device asks, at whatever rate, the fill's storage stays what
// it held before the device started (the audio thread asks for no memory),
// and what it writes goes on from call to call.
TEST(Q4AudioFill, DevicesOfAnySizeAndRateNeverGrowTheStorage)
{
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels;
        std::size_t frames;
    };
    for (auto const& c : { Case { 44100, 2, 20000 }, Case { 44100, 6, 5000 }, Case { 48000, 2, 16384 }, Case { 96000, 2, 9000 },
             Case { 11025, 1, 7000 }, Case { 8000, 2, 8000 }, Case { 3000, 2, 3000 }, Case { 1, 2, 64 } }) {
        SCOPED_TRACE(c.rate);
        AudioFill fill(steady_core(16384, -8192));
        auto const scratch = fill.scratch_capacity();
        auto const resample = fill.resample_capacity();
        EXPECT_GE(scratch, 2 * quelvara_app::q4::kFillFrames);
        EXPECT_GE(resample, 2 * quelvara_app::q4::kResampleFrames);
        std::vector<float> out(c.frames * c.channels, 9.0f);
        for (int call = 0; call < 3; ++call) {
            fill(out.data(), out.size(), c.rate, c.channels);
            EXPECT_EQ(fill.scratch_capacity(), scratch) << call;
            EXPECT_EQ(fill.resample_capacity(), resample) << call;
            EXPECT_LT(fill.read_position(), 1.0) << call;
        }
        // A steady source: every frame is the same, up to the mixer's floor
        // and the interpolation's rounding; a rate far below any real one
        // is silence.
        float const left = c.rate < 100 ? 0.0f : 0.5f;
        for (std::size_t f = 0; f < c.frames; f += 97) {
            if (c.channels == 1)
                ASSERT_NEAR(out[f], c.rate < 100 ? 0.0f : 0.125f, 1e-4) << f;
            else
                ASSERT_NEAR(out[f * c.channels], left, 1e-4) << f;
        }
    }
}

TEST(Q4AudioFill, FortyEightKilohertzInterpolatesAndKeepsOnlyTheFramesNotPassed)
{
    // Left rises by 8 a frame, right falls by 8.
    auto core = core_playing(100000, [](std::size_t f) { return static_cast<std::int16_t>(8 * f); },
        [](std::size_t f) { return static_cast<std::int16_t>(-8 * static_cast<int>(f)); });
    AudioFill fill(core);
    std::vector<float> out(480 * 2);
    fill(out.data(), out.size(), 48000, 2);
    // 480 frames of 0.91875 source frames advance about 441 (the sum of the
    // steps falls a hair short, so 440 are dropped and the position keeps
    // the rest); two blocks of 256 frames were pulled.
    auto const kept_frames = fill.buffered_samples() / 2;
    EXPECT_NEAR(fill.read_position() + double(512 - kept_frames), 441.0, 1e-9);
    EXPECT_LT(fill.read_position(), 1.0);
    EXPECT_LE(kept_frames, 512u - 440u);
    for (std::size_t f = 0; f < 480; ++f) {
        double const p = 0.91875 * double(f);
        // The mixer floors the negative side one step lower than its sample.
        ASSERT_NEAR(out[2 * f], 8.0 * p / 32768.0, 1e-6) << f;
        ASSERT_NEAR(out[2 * f + 1], -8.0 * p / 32768.0, 1.0 / 32768.0 + 1e-6) << f;
    }
    // The next call goes on from where this one stopped.
    fill(out.data(), out.size(), 48000, 2);
    EXPECT_NEAR(out[0], 8.0 * 441.0 / 32768.0, 1e-6);
    EXPECT_LT(fill.read_position(), 1.0);
}

TEST(Q4AudioFill, ResampledMonoAndSixChannelDevices)
{
    for (std::uint16_t channels : { 1, 6 }) {
        AudioFill fill(steady_core(16384, 8192));
        std::vector<float> out(100 * channels, 9.0f);
        fill(out.data(), out.size(), 22050, channels);
        for (std::size_t f = 0; f < 100; ++f) {
            if (channels == 1) {
                ASSERT_EQ(out[f], 0.375f) << f;
                continue;
            }
            ASSERT_EQ(out[f * 6], 0.5f) << f;
            ASSERT_EQ(out[f * 6 + 1], 0.25f) << f;
            for (std::size_t ch = 2; ch < 6; ++ch)
                ASSERT_EQ(out[f * 6 + ch], 0.0f) << f;
        }
    }
}

TEST(Q4AudioFill, SixteenBitDeviceGetsTruncatedSamples)
{
    AudioFill fill(steady_core(-32768, 16384));
    quelvara_app::audio_out::Fill f = [&](float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels) {
        fill(out, samples, rate, channels);
    };
    std::vector<float> scratch;
    std::vector<std::int16_t> device(64);
    quelvara_app::audio_out::render_i16(f, scratch, device, 44100, 2);
    for (std::size_t i = 0; i < device.size(); i += 2) {
        EXPECT_EQ(device[i], -32767);
        EXPECT_EQ(device[i + 1], 16383);
    }
}

// ---------------------------------------------------------------------------
// The stream on SDL's drivers that need no sound card

// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    ScopedEnv(char const* name, std::string const& value) : m_name(name)
    {
        if (char const* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

TEST(Q4AudioOutput, DummyDriverGivesAStreamAtTheCoreRate)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto stream = quelvara_app::q4::start_sound(steady_core(0, 0));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->rate(), 44100u);
    EXPECT_GE(stream->channels(), 1);
}

TEST(Q4AudioOutput, RunningOutputTakesTheSoundsOffTheGameClock)
{
    quelvara4_engine::sound::Sounds sounds("en");
    ASSERT_TRUE(sounds.clocked());
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        EXPECT_EQ(quelvara_app::q4::start_sound(sounds), nullptr);
        EXPECT_TRUE(sounds.clocked());
    }
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto stream = quelvara_app::q4::start_sound(sounds);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(sounds.clocked());
}

TEST(Q4AudioOutput, DiskDriverWritesTheMixedSound)
{
    quelvara_testing::TempDir dir;
    auto const file = dir / "out.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv path("SDL_DISKAUDIOFILE", file.string());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    auto stream = quelvara_app::q4::start_sound(steady_core(16384, -8192));
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->rate(), 44100u);
    auto const channels = stream->channels();
    // Waits for half a second of sound to reach the file.
    std::size_t const wanted = 22050 * channels * sizeof(float);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        if (!ec && size >= wanted)
            break;
        std::this_thread::yield();
    }
    stream.reset();
    auto bytes = quelvara_testing::read_file(file);
    ASSERT_GE(bytes.size(), wanted);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    // The device writes silence while it is paused, before the first fill
    // and after the last: the mixed sound lies between.
    std::size_t const frames = samples.size() / channels;
    auto silent = [&](std::size_t f) {
        return std::all_of(samples.begin() + f * channels, samples.begin() + (f + 1) * channels,
            [](float v) { return v == 0.0f; });
    };
    std::size_t first = 0;
    while (first < frames && silent(first))
        ++first;
    std::size_t end = frames;
    while (end > first && silent(end - 1))
        --end;
    ASSERT_GE(end - first, 4410u / 2);
    for (std::size_t f = first; f < end; ++f) {
        if (channels == 1) {
            ASSERT_EQ(samples[f], 0.125f) << f;
        } else {
            ASSERT_EQ(samples[f * channels], 0.5f) << f;
            ASSERT_EQ(samples[f * channels + 1], -0.25f) << f;
        }
    }
}

} // namespace

} // namespace q4_audio_test
