// The 2004 sound effects over a made-up sfx folder: which file a name
// loads, RIFF PCM and Ogg decoding, mono mixing, the effect channel and
// its end time, the four animation records, stop-all and the purge.
#include "quelvara3_engine/tidefall2004/sfx2004.h"

#include "quelvara_data/files.h"
#include "quelvara_test_support/vorbis_oracle.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace tidefall2004_sfx2004_test {

namespace {

using namespace quelvara3_engine::sfx2004;
using quelvara3_engine::core::Audio;

std::vector<std::uint8_t> wav16(std::uint16_t channels, std::uint32_t rate, std::vector<std::int16_t> const& samples)
{
    std::vector<std::uint8_t> out;
    auto put = [&](std::string_view s) { out.insert(out.end(), s.begin(), s.end()); };
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { out.push_back(std::uint8_t(v)); out.push_back(std::uint8_t(v >> 8)); };
    put("RIFF");
    u32(std::uint32_t(36 + samples.size() * 2));
    put("WAVEfmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(std::uint16_t(channels * 2));
    u16(16);
    put("data");
    u32(std::uint32_t(samples.size() * 2));
    for (auto s : samples)
        u16(std::uint16_t(s));
    return out;
}

// An sfx folder: "porte.wav" a RIFF PCM file (the mend: read as PCM, not
// dropped as a failed Ogg), "cloche.ogg" a stereo Ogg, "casse.ogg" junk,
// "mouette_vo.ogg" and "chat.ogg" animation sounds (stereo).
class SfxFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!quelvara_testing::have_tool("oggenc"))
            GTEST_SKIP() << "oggenc is not installed";
        auto sfx = m_dir / "Datas" / "sfx";
        std::filesystem::create_directories(sfx);
        quelvara_testing::write_file(sfx / "porte.wav", wav16(2, 11025, {100, 300, -7, -8, 5, 6}));
        auto pcm = vorbis_oracle::make_pcm(2, 22050, 0.5, 1);
        ASSERT_TRUE(vorbis_oracle::encode(m_dir, "cloche.ogg", pcm, 2, 22050, 1));
        std::filesystem::copy_file(m_dir / "cloche.ogg", sfx / "cloche.ogg");
        std::filesystem::copy_file(m_dir / "cloche.ogg", sfx / "mouette_vo.ogg");
        std::filesystem::copy_file(m_dir / "cloche.ogg", sfx / "chat.ogg");
        quelvara_testing::write_file(sfx / "casse.ogg", std::string_view("not a sound at all"));
        m_cloche_frames = vorbis_oracle::oggdec(m_dir, "cloche.ogg").size() / 2;
        m_files.emplace(std::make_shared<quelvara_data::StdDir>(m_dir.path()));
    }

    Context at(double clock) { return Context {*m_files, m_audio, clock, 99, 99, &m_trace}; }

    quelvara_testing::TempDir m_dir;
    std::optional<quelvara3_data::Q3Files> m_files;
    Audio m_audio;
    Sfx2004 m_sfx;
    std::vector<std::string> m_trace;
    std::size_t m_cloche_frames = 0;
};

TEST_F(SfxFolder, LoadChoosesOggThenWav)
{
    auto c = at(0);
    // "porte.wav" has no ogg: the wav is read as RIFF PCM.
    EXPECT_TRUE(m_sfx.load(c, "sfx\\porte.wav", 0, false));
    auto const& porte = m_sfx.samples().at("sfx\\porte.wav");
    EXPECT_EQ(porte.pcm.channels, 2u);
    EXPECT_EQ(porte.pcm.rate, 11025u);
    EXPECT_EQ(*porte.pcm.samples, (std::vector<std::int16_t>{100, 300, -7, -8, 5, 6}));
    // A name ending in .wav whose ogg exists loads the ogg.
    EXPECT_TRUE(m_sfx.load(c, "sfx\\CLOCHE.wav", 0, false));
    EXPECT_EQ(m_sfx.samples().at("sfx\\CLOCHE.wav").pcm.samples->size(), 2 * m_cloche_frames);
    // Neither file: false, nothing stored.
    EXPECT_FALSE(m_sfx.load(c, "sfx\\absent.wav", 0, false));
    EXPECT_FALSE(m_sfx.samples().contains("sfx\\absent.wav"));
    EXPECT_FALSE(m_sfx.load(c, "", 0, false));
    EXPECT_EQ(m_trace.front(), "sfx load sfx\\porte.wav 0 0");
}

TEST_F(SfxFolder, UndecodableFileAnswersFalseAndStaysSilent)
{
    auto c = at(0);
    EXPECT_FALSE(m_sfx.load(c, "sfx\\casse.ogg", 0, false));
    ASSERT_TRUE(m_sfx.samples().contains("sfx\\casse.ogg"));
    EXPECT_EQ(m_sfx.samples().at("sfx\\casse.ogg").pcm.samples, nullptr);
    EXPECT_FALSE(m_sfx.load(c, "sfx\\casse.ogg", 0, false)); // loaded again: still silent
    m_sfx.play(c, "sfx\\casse.ogg");
    EXPECT_FALSE(m_audio.is_playing(kEffectChannel));
    EXPECT_FALSE(m_sfx.effect_end().has_value());
}

TEST_F(SfxFolder, MonoMixTruncatesTowardZero)
{
    auto c = at(0);
    EXPECT_TRUE(m_sfx.load(c, "sfx\\porte.wav", 0, true));
    auto const& s = m_sfx.samples().at("sfx\\porte.wav");
    EXPECT_EQ(s.pcm.channels, 1u);
    EXPECT_EQ(*s.pcm.samples, (std::vector<std::int16_t>{200, -7, 5}));
}

TEST_F(SfxFolder, EffectChannelAndItsEnd)
{
    auto c = at(10.0);
    ASSERT_TRUE(m_sfx.load(c, "sfx\\cloche.ogg", 0, false));
    ASSERT_TRUE(m_sfx.load(c, "sfx\\porte.wav", 0, false));
    m_sfx.play(c, "sfx\\cloche.ogg");
    EXPECT_TRUE(m_audio.is_playing(kEffectChannel));
    ASSERT_TRUE(m_sfx.effect_end().has_value());
    EXPECT_DOUBLE_EQ(*m_sfx.effect_end(), 10.0 + double(m_cloche_frames) / 22050.0);
    // Any kind-0 sound reads as playing while the effect end lies ahead.
    EXPECT_TRUE(m_sfx.playing(at(10.1), "sfx\\porte.wav"));
    EXPECT_FALSE(m_sfx.playing(at(11.0), "sfx\\cloche.ogg"));
    m_sfx.stop(c, "sfx\\porte.wav");
    EXPECT_FALSE(m_audio.is_playing(kEffectChannel));
    EXPECT_FALSE(m_sfx.effect_end().has_value());
    m_sfx.play(c, "sfx\\unknown.ogg"); // warned, nothing
    EXPECT_FALSE(m_audio.is_playing(kEffectChannel));
}

struct GainCase {
    std::int32_t global, sfx;
    float effect, anim;
};

TEST_F(SfxFolder, Gains)
{
    // t1 = trunc(g × 0.01f × v) in doubles (50 × 0.01f × 40 is 19.99…, 10 ×
    // 0.01f × 10 is 0.99…); effects: trunc(t1 × 2.55f) / 255; animation
    // sounds: t1 / 255.
    std::vector<GainCase> const cases = {
        {99, 99, 249.0f / 255.0f, 98.0f / 255.0f}, {50, 40, 48.0f / 255.0f, 19.0f / 255.0f}, {0, 99, 0.0f, 0.0f}, {10, 10, 0.0f, 0.0f},
    };
    for (auto const& g : cases) {
        Audio audio;
        Sfx2004 sfx;
        Context c {*m_files, audio, 0.0, g.global, g.sfx, nullptr};
        ASSERT_TRUE(sfx.load(c, "sfx\\porte.wav", 0, false));
        sfx.play(c, "sfx\\porte.wav");
        sfx.anim_sounds(c, std::vector<quelvara3_engine::core::AnimSoundInput>{{"chat", 0}}, false);
        std::vector<float> effect(2);
        audio.fill(effect, 11025, 2);
        EXPECT_FLOAT_EQ(effect[0], 100.0f / 32768.0f * g.effect + sfx.samples().at("sfx\\chat.ogg").pcm.samples->at(0) / 32768.0f * g.anim)
            << g.global << " " << g.sfx;
    }
}

TEST_F(SfxFolder, AnimationSoundsTakeFreeRecords)
{
    auto c = at(0.0);
    std::vector<quelvara3_engine::core::AnimSoundInput> const shown = {{"mouette_vol", 0}, {"chat_dort", 0}, {"pas_de_son", 0}, {"chat", 3}};
    m_sfx.anim_sounds(c, shown, false);
    // "mouette_vo.ogg" is found under its ten-byte name and stays stereo;
    // "chat_dort" falls back on "chat.ogg", mixed down to mono.
    EXPECT_EQ(m_sfx.samples().at("sfx\\mouette_vo.ogg").pcm.channels, 2u);
    EXPECT_EQ(m_sfx.samples().at("sfx\\chat.ogg").pcm.channels, 1u);
    EXPECT_EQ(m_sfx.anim_sound_list(), (std::vector<std::string>{"sfx\\mouette_vo.ogg", "sfx\\chat.ogg"}));
    EXPECT_TRUE(m_audio.is_playing(27));
    EXPECT_TRUE(m_audio.is_playing(28));
    EXPECT_EQ(m_sfx.samples().at("sfx\\chat.ogg").slot, 1u);
    // Back at frame 0 while playing: stopped and started again in the first free record.
    m_sfx.anim_sounds(at(0.1), std::vector<quelvara3_engine::core::AnimSoundInput>{{"chat_dort", 0}}, false);
    EXPECT_EQ(m_sfx.samples().at("sfx\\chat.ogg").slot, 1u);
    EXPECT_EQ(m_trace.back(), "sfx play3d sfx\\chat.ogg");
    // A dialogue stops the playing ones and starts nothing.
    m_sfx.anim_sounds(at(0.2), shown, true);
    EXPECT_FALSE(m_audio.is_playing(27));
    EXPECT_FALSE(m_audio.is_playing(28));
    EXPECT_FALSE(m_sfx.anim_records()[0].has_value());
}

TEST_F(SfxFolder, FifthAnimationSoundIsRefused)
{
    for (char const* name : {"aaaa", "bbbb", "cccc", "dddd", "eeee"})
        std::filesystem::copy_file(m_dir / "cloche.ogg", m_dir / "Datas" / "sfx" / (std::string(name) + ".ogg"));
    m_sfx.anim_sounds(at(0.0), std::vector<quelvara3_engine::core::AnimSoundInput>{{"aaaa", 0}, {"bbbb", 0}, {"cccc", 0}, {"dddd", 0}}, false);
    // Long after their end, the four records are still set: none was tested.
    m_sfx.anim_sounds(at(100.0), std::vector<quelvara3_engine::core::AnimSoundInput>{{"eeee", 0}}, false);
    for (auto const& r : m_sfx.anim_records())
        EXPECT_TRUE(r.has_value());
    EXPECT_FALSE(m_sfx.samples().at("sfx\\eeee.ogg").slot.has_value());
    EXPECT_EQ(m_sfx.anim_sound_list().back(), "sfx\\eeee.ogg");
    EXPECT_EQ(m_sfx.samples().at("sfx\\dddd.ogg").slot, 3u);
}

TEST_F(SfxFolder, StopAllOnlyWithTheMusicPlayerEnabled)
{
    auto c = at(0.0);
    ASSERT_TRUE(m_sfx.load(c, "sfx\\cloche.ogg", 0, false));
    m_sfx.play(c, "sfx\\cloche.ogg");
    m_sfx.anim_sounds(c, std::vector<quelvara3_engine::core::AnimSoundInput>{{"chat", 0}}, false);
    m_sfx.stop_all(c, false);
    EXPECT_TRUE(m_audio.is_playing(kEffectChannel));
    EXPECT_TRUE(m_audio.is_playing(27));
    m_sfx.stop_all(c, true);
    EXPECT_FALSE(m_audio.is_playing(kEffectChannel));
    EXPECT_FALSE(m_audio.is_playing(27));
    EXPECT_FALSE(m_sfx.samples().at("sfx\\chat.ogg").slot.has_value());
}

TEST_F(SfxFolder, PurgeAndRemove)
{
    auto c = at(0.0);
    ASSERT_TRUE(m_sfx.load(c, "sfx\\cloche.ogg", 0, false));
    ASSERT_TRUE(m_sfx.load(c, "sfx\\porte.wav", 0, false));
    m_sfx.purge(c); // nothing plays: both go
    EXPECT_TRUE(m_sfx.samples().empty());
    ASSERT_TRUE(m_sfx.load(c, "sfx\\cloche.ogg", 0, false));
    m_sfx.play(c, "sfx\\cloche.ogg");
    m_sfx.purge(at(0.1));
    EXPECT_TRUE(m_sfx.samples().contains("sfx\\cloche.ogg"));
    m_sfx.remove(c, "sfx\\cloche.ogg");
    EXPECT_TRUE(m_sfx.samples().empty());
    EXPECT_FALSE(m_audio.is_playing(kEffectChannel));
    EXPECT_EQ(m_trace.back(), "sfx remove sfx\\cloche.ogg");
}

TEST_F(SfxFolder, FilmStartStopsTheAnimationSounds)
{
    m_sfx.anim_sounds(at(0.0), std::vector<quelvara3_engine::core::AnimSoundInput>{{"chat", 0}}, false);
    ASSERT_TRUE(m_audio.is_playing(27));
    m_sfx.film_start(at(0.1));
    EXPECT_TRUE(m_sfx.anim_sound_list().empty());
    EXPECT_FALSE(m_audio.is_playing(27));
}

TEST(SfxDecode, RiffElseOgg)
{
    EXPECT_TRUE(decode_sound(wav16(1, 8000, {1, 2})).has_value());
    EXPECT_FALSE(decode_sound(std::vector<std::uint8_t>(40, 'x')).has_value());
    auto bad_riff = wav16(1, 8000, {1});
    bad_riff[20] = 3; // float format
    EXPECT_FALSE(decode_sound(bad_riff).has_value());
}

} // namespace

} // namespace tidefall2004_sfx2004_test
