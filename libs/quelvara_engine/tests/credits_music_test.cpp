// The credits' music: track 26 as a mixer voice of the credits' own (the
// music ring, or the whole track with the loop fix), heard at the music
// volume from its first sample, stopped at the credits' end, with the
// game's music player left halted and its track untouched.
#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/music.h"

#include "engine_fixture.h"

#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace credits_music_test {

namespace {

using namespace engine_fixture;

// A stereo APC track whose nibbles change from byte to byte.
ByteVec stereo_track(std::uint32_t frames)
{
    auto out = hnm6_writer::apc_header(frames, 22050, 0, 0, true);
    for (std::uint32_t i = 0; i < frames; ++i)
        out.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    return out;
}

// The synthetic game with one credits page and, when asked, track 26.
std::shared_ptr<GameData> credits_game(std::optional<ByteVec> track)
{
    auto files = synthetic_files();
    files->insert("SPRLIST/CREDITS.TXT", bytes_of("abcX$2."));
    if (track)
        files->insert("WAV/CREDITS.APC", *track);
    BuildFacts build;
    build.music_names.assign(26, "OTHER.APC");
    build.music_names[25] = "CREDITS.APC";
    return std::make_shared<LooseGame>(files, std::move(build));
}

struct CreditsRun {
    Fixture& f;
    bool done = false;
    sys::Runner runner;

    explicit CreditsRun(Fixture& fixture) : f(fixture), runner(fixture.sys, wrap(fixture.engine.play_credits(std::nullopt))) { }
    Task<void> wrap(Task<void> inner)
    {
        co_await std::move(inner);
        done = true;
    }
    void run(int frames)
    {
        for (int i = 0; i < frames && !done; ++i)
            runner.step(f.sys->time + 16);
    }
};

TEST(CreditsMusic, TrackTwentySixIsTheCreditsOwnVoiceUntilTheirEnd)
{
    ByteVec const track = stereo_track(40000);
    for (bool ring : { true, false }) {
        Fixture f(credits_game(track));
        f.sys->enhancements.fixes.set(quelvara_engine::BugFix::MusicLoop, !ring);
        f.engine.settings().music_full_level = 100;
        CreditsRun credits(f);
        credits.run(2);
        ASSERT_FALSE(credits.done);
        // One voice, the credits' own: the music player plays nothing and
        // keeps its track.
        EXPECT_EQ(f.sys->mixer.voice_count(), 1u) << ring;
        EXPECT_FALSE(f.engine.music().playing) << ring;
        EXPECT_EQ(f.engine.music().track, 0) << ring;
        for (auto const& e : texts(*f.events))
            EXPECT_FALSE(e.starts_with("Music")) << e;
        // The mixer hears the track at the music volume from its first
        // sample (no fade-in), as a mixer playing it alone does.
        audio::Mixer reference;
        reference.set_master(f.sys->mixer.master());
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(track);
        if (ring) {
            auto r = music::MusicRing::wine(bytes);
            ASSERT_TRUE(r.start());
            reference.play_source(std::make_unique<music::MusicRingSource>(std::move(r)), 100, 0);
        } else {
            auto pcm = music::apc_pcm(track);
            ASSERT_TRUE(pcm);
            reference.play(std::move(*pcm), true, 100, 0);
        }
        std::vector<float> got(2 * 2048), want(2 * 2048);
        f.sys->mixer.fill(got, 22050, 2);
        reference.fill(want, 22050, 2);
        EXPECT_EQ(got, want) << ring;
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](float v) { return v != 0.0f; })) << ring;
        // The credits end (one page of 6.83 s): their voice stops with them.
        credits.run(1000);
        EXPECT_TRUE(credits.done);
        EXPECT_EQ(f.sys->mixer.voice_count(), 0u) << ring;
        EXPECT_FALSE(f.engine.music().playing) << ring;
        EXPECT_EQ(f.engine.music().track, 0) << ring;
    }
}

TEST(CreditsMusic, MissingOrBrokenTrackLeavesTheCreditsSilent)
{
    for (std::optional<ByteVec> track : { std::optional<ByteVec>(), std::optional<ByteVec>(bytes_of("not a sound")) }) {
        Fixture f(credits_game(track));
        CreditsRun credits(f);
        credits.run(2);
        ASSERT_FALSE(credits.done);
        EXPECT_EQ(f.sys->mixer.voice_count(), 0u);
        credits.run(1000);
        EXPECT_TRUE(credits.done);
    }
}

} // namespace

} // namespace credits_music_test
