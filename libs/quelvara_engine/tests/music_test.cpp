// Tests of game 1's music: the ring's decoding, refills and restarts, its
// stream's 5 ms ticks and holders, the fade and duck tables, the timer, and
// the engine's track and new-sound operations.
#include "quelvara_engine/game1/music.h"

#include "media_fixture.h"

#include "quelvara_codecs/apc.h"

#include <gtest/gtest.h>

namespace music_test {

using namespace quelvara_engine;
using namespace quelvara_engine::music;
using namespace media_fixture;

namespace {

// The bytes are taken by value, so a test that passes a named vector keeps its own copy to decode
// or compare with later.
TrackBytes shared(ByteVec b) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(b)); }

// Steps the fade until it is idle again; gives (ticks taken, level steps).
std::pair<std::uint32_t, int> run_fade(MusicFade& f)
{
    int steps = 0;
    std::uint8_t level = f.music_level;
    std::uint32_t start = f.ticks;
    // The limit on the loop makes a fade that never becomes idle fail the caller's checks instead
    // of hanging the run. Steps counts the ticks on which the level changed, not how far it moved.
    for (int i = 0; i < 100000 && f.music_state != MusicFade::kIdle; ++i) {
        f.tick();
        if (f.music_level != level)
            ++steps;
        level = f.music_level;
    }
    return { f.ticks - start, steps };
}

} // namespace

TEST(MusicFade, DuckAndRiseTable)
{
    // For a duck the target is full less full * percent / 100 rounded down: 127 * 80 / 100 is 101,
    // leaving 26. A rise stops at the restore level, so the case with 110 ends there although the
    // full level is 127.
    struct Case {
        std::uint8_t state, level, full, percent;
        std::int32_t restore;
        std::uint8_t end_level;
        int steps;
    };
    // Ducking from 127 at 80 % ends at 26 after 101 steps; rising from 0 to
    // 127 takes 127; a duck whose target is not below the level ends at once.
    for (auto c : { Case { 2, 127, 127, 80, 0, 26, 101 }, Case { 2, 110, 110, 50, 0, 55, 55 },
             Case { 2, 127, 127, 99, 0, 2, 125 }, Case { 1, 0, 127, 80, 127, 127, 127 },
             Case { 1, 100, 127, 80, 110, 110, 10 }, Case { 2, 20, 127, 50, 0, 20, 0 } }) {
        MusicFade f;
        f.music_state = c.state;
        f.music_level = c.level;
        f.full_level = c.full;
        f.duck_percent = c.percent;
        f.restore_level = c.restore;
        auto [ticks, steps] = run_fade(f);
        EXPECT_EQ(f.music_level, c.end_level) << int(c.state) << " " << int(c.level);
        EXPECT_EQ(steps, c.steps) << int(c.state) << " " << int(c.level);
        // Whichever way the fade went, the target is back at -1 once it is idle, so the next duck
        // works out a new one.
        EXPECT_EQ(f.duck_target, -1);
        if (c.steps > 0) {
            // The 101 steps of the first case thus take 505 ticks, a little over two and a half
            // seconds.
            EXPECT_EQ(ticks, std::uint32_t(5 * c.steps)); // a level moves every fifth tick (25 ms)
        }
    }
}

TEST(MusicFade, NewSoundFadeOutTable)
{
    // This fade goes down by 2 at a time and stops at 0, so an odd level ends with a step of 1:
    // 127 takes 64 changes. A level already at 0 changes nothing but must still report that the
    // sound has ended.
    for (auto [level, steps] : { std::pair { 110, 55 }, std::pair { 127, 64 }, std::pair { 1, 1 }, std::pair { 0, 0 } }) {
        MusicFade f;
        f.new_sound_level = f.new_sound_start_level = level;
        f.new_sound_state = 2;
        int changes = 0;
        for (int i = 0; i < 1000 && f.new_sound_state == 2; ++i) {
            f.tick();
            // The flag stays set until someone clears it, so it is taken and reset after each
            // tick; otherwise one change would be counted again on later ticks.
            changes += std::exchange(f.new_sound_changed, false);
        }
        EXPECT_EQ(changes, steps) << level;
        EXPECT_TRUE(f.new_sound_ended) << level;
        EXPECT_EQ(f.new_sound_level, 0);
    }
}

TEST(MusicPlayer, DuckKeepsARunningFade)
{
    auto sys = sys::Sys::create(audio::Mixer());
    Music m(*sys);
    m.fade_mut().music_state = MusicFade::kRising;
    // With true as the first argument, a fade that is already running is left alone and only the
    // percentage is stored. With false, the duck takes over from the running fade.
    m.duck(true, 50);
    EXPECT_EQ(m.fade().music_state, MusicFade::kRising);
    EXPECT_EQ(m.fade().duck_percent, 50);
    m.duck(false, std::nullopt);
    EXPECT_EQ(m.fade().music_state, MusicFade::kDucking);
    m.unduck(30);
    EXPECT_EQ(m.fade().music_state, MusicFade::kRising);
    EXPECT_EQ(m.fade().duck_percent, 30);
}

TEST(MusicPlayer, TimerCatchesUpAtMost400Ticks)
{
    auto sys = sys::Sys::create(audio::Mixer());
    Music m(*sys);
    SoundTimer& t = m.timer();
    // The first call only sets the starting time, so a clock that begins at a large value does not
    // bring a burst of ticks.
    t.run(1000);
    EXPECT_EQ(t.fade.ticks, 0u);
    t.run(1004);
    EXPECT_EQ(t.fade.ticks, 0u); // under 5 ms: no tick
    t.run(1012);
    EXPECT_EQ(t.fade.ticks, 2u);
    // Only whole ticks are booked: 12 ms give two ticks and the time moves to 1010, not 1012, so
    // the 2 ms left over count towards the next one.
    EXPECT_EQ(t.last_tick, 1010u);
    t.run(500); // an earlier time changes nothing
    EXPECT_EQ(t.fade.ticks, 2u);
    t.run(1010 + 10000);
    // The 10,000 ms would be 2000 ticks, but only 400 are run. The time still moves to the end, so
    // the rest is dropped and not made up for in later calls.
    EXPECT_EQ(t.fade.ticks, 402u);
    EXPECT_EQ(t.last_tick, 11010u);
}

TEST(MusicPlayer, TimerSetsTheVoicesAndEndsAFadedNewSound)
{
    auto sys = sys::Sys::create(audio::Mixer());
    Music m(*sys);
    auto pcm = apc_pcm(mono_sound(100000));
    ASSERT_TRUE(pcm);
    // The asked volume of 200 is brought down to 127, the highest level.
    auto id = m.start_new_sound(*pcm, 200);
    EXPECT_EQ(sys->mixer.voice_volume(id)->first, 127);
    m.fade_out_new_sound(10);
    // Level 10 in steps of 2: 5 steps of 25 ms.
    for (std::uint64_t t = 0; t <= 200; t += 5)
        m.timer().run(t);
    EXPECT_FALSE(sys->mixer.is_playing(id));
    // Asking takes the notice away, so a stopped new sound is reported once.
    EXPECT_TRUE(m.take_new_sound_stopped());
    EXPECT_FALSE(m.take_new_sound_stopped());
}

TEST(MusicRing, StartDecodesTheTracksBeginningThenSilence)
{
    ByteVec bytes = stereo_track(140000);
    auto ring = MusicRing::wine(shared(bytes));
    ASSERT_TRUE(ring.start());
    EXPECT_EQ(ring.rate(), 22050u);
    // Starting fills all eight segments with 0x4000 bytes of the track each, and a marker of 1
    // means filled.
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(ring.marker(k), 1u) << k;
    EXPECT_EQ(ring.consumed(), 8u * 0x4000);
    auto reference = quelvara_codecs::apc::decode_apc(bytes);
    ASSERT_TRUE(reference);
    std::size_t mismatches = 0;
    // The eight blocks hold 131,072 bytes, 32 of them the header. A stereo frame takes one byte,
    // two 4-bit samples, which leaves 131,040 frames of sound. The ring is 32 frames longer than
    // that, and those are the silence read below.
    for (std::uint32_t f = 0; f < 131040; ++f) {
        auto [l, r] = ring.next_frame();
        mismatches += l != reference->samples[2 * f] || r != reference->samples[2 * f + 1];
    }
    EXPECT_EQ(mismatches, 0u);
    for (std::uint32_t f = 0; f < 32; ++f)
        EXPECT_EQ(ring.next_frame(), (std::pair<std::int16_t, std::int16_t> { 0, 0 })) << f;
}

TEST(MusicRing, RefusesTracksItCannotPlay)
{
    // In order: no bytes at all, another file format, a mono track, and the right signature with
    // no header after it.
    std::vector<ByteVec> cases = { {}, bytes_of("RIFF0000WAVEfmt "), mono_sound(1000), bytes_of("ZELK_APC") };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto ring = MusicRing::wine(shared(cases[i]));
        EXPECT_FALSE(ring.start()) << i;
        EXPECT_FALSE(ring.playing()) << i;
        ring.timer(); // a ring that did not start does nothing
        EXPECT_EQ(ring.fill_index(), 0) << i;
    }
    auto none = MusicRing(nullptr, 0x8000, 0);
    EXPECT_FALSE(none.start());
}

TEST(MusicRingSource, TicksEvery5MsAndRefillsAfterRelease)
{
    MusicRingSource source(MusicRing::wine(shared(stereo_track(300000))));
    // The source owns the ring and hands it out as const, and it does not start it by itself here,
    // so the ring has to be started through the source before the first read.
    ASSERT_TRUE(const_cast<MusicRing&>(source.ring()).start());
    std::vector<std::int16_t> out(2 * 22050);
    // The buffer holds two samples per frame, while read counts in frames.
    EXPECT_EQ(source.read(out), 22050u);
    // A tick is 22050 * 5 / 1000 = 110.25 frames long, so the fraction has to be carried along.
    // Ticks of 110 frames would come out too early and drift.
    EXPECT_EQ(source.ticks(), 200u); // 200 ticks cover exactly one second
    // One second is 88,200 bytes: the release (0x8000 ahead, 26,000 behind)
    // has freed one segment and the next tick refilled it.
    EXPECT_EQ(source.ring().release_index(), 1);
    EXPECT_EQ(source.ring().fill_index(), 1);
    EXPECT_EQ(source.ring().consumed(), 9u * 0x4000);
}

TEST(MusicRingSource, HoldersStopRefillsAndTheRingReplays)
{
    // The source watches this flag and does not copy its value, since clearing it later has an
    // effect. It is declared before the source so that it is destroyed after it.
    std::atomic<bool> held { true };
    MusicRingSource source(MusicRing::wine(shared(stereo_track(300000))));
    source.held_by(held);
    ASSERT_TRUE(const_cast<MusicRing&>(source.ring()).start());
    std::vector<std::int16_t> first(2 * 1000);
    source.read(first);
    // 1000 + 130,072 frames make exactly one turn of the ring, so the next read begins at the
    // frame where the first one did.
    std::vector<std::int16_t> skip(2 * 130072);
    source.read(skip);
    // A whole ring later (131,072 frames) the same sound plays again.
    std::vector<std::int16_t> again(2 * 1000);
    source.read(again);
    EXPECT_EQ(first, again);
    // Held ticks still release segments but read nothing more of the track, so the count stays at
    // the eight blocks of the start.
    EXPECT_EQ(source.ring().consumed(), 8u * 0x4000);
    EXPECT_EQ(source.ring().release_index(), 0); // every segment released, around the ring
    held = false;
    // 111 frames are just more than the 110.25 of one tick, so at least one tick falls within this
    // read and can refill.
    std::vector<std::int16_t> more(2 * 111);
    source.read(more);
    EXPECT_GT(source.ring().consumed(), 8u * 0x4000);
}

TEST(MusicRing, TrackEndRestartsFromTheHeader)
{
    // 9 blocks of data: the first refill reads the last, short, block and
    // starts the track again within the same tick.
    ByteVec bytes = stereo_track(9 * 0x4000 - 100);
    auto ring = MusicRing::wine(shared(bytes));
    ASSERT_TRUE(ring.start());
    // Plays about 5 ms at a time and releases without calling the timer, so segment 0 becomes free
    // but stays empty. The single tick after the loop then has to do the whole refill.
    while (ring.marker(0) != 0) {
        for (int i = 0; i < 110; ++i)
            ring.next_frame();
        ring.release();
    }
    ring.timer();
    EXPECT_EQ(ring.marker(0), 1u);
    EXPECT_EQ(ring.fill_index(), 1);
    // The count starts again with the track: 32 bytes of header, then one full block. At the first
    // start the header was part of the first block instead.
    EXPECT_EQ(ring.consumed(), 32u + 0x4000);
}

// ---------------------------------------------------------------- engine

class EngineMusic : public ::testing::Test {
protected:
    Fixture f { media_game() };
};

TEST_F(EngineMusic, TrackNames)
{
    EXPECT_EQ(f.engine.music_track_name(1), "TRACK1.APC");
    EXPECT_EQ(f.engine.music_track_name(3), "MONO.APC");
    EXPECT_FALSE(f.engine.music_track_name(0));
    EXPECT_FALSE(f.engine.music_track_name(4));
    EXPECT_FALSE(f.engine.music_track_name(-1));
}

TEST_F(EngineMusic, StartsFadesInAndReports)
{
    for (bool ring : { false, true }) {
        Fixture g { media_game() };
        // With no fix bits set the music goes through the ring, and with all of these set it does
        // not. A new fixture for each pass keeps one way's music and events out of the other's.
        g.sys->enhancements.fixes.bits = ring ? 0u : 0x1FFFFFu;
        EXPECT_EQ(g.engine.music_through_ring(), ring);
        // The captures live in the lambda and not in the coroutine it starts. The lambda lasts
        // until the end of this statement, so the task has to be finished inside drive and must
        // not be kept for later.
        drive(g.sys, [&]() -> Task<int> { co_await g.engine.music_start(1, 5); co_return 0; }());
        ASSERT_TRUE(g.engine.music().playing) << ring;
        EXPECT_TRUE(g.engine.music().started);
        EXPECT_EQ(g.engine.music().script_value, 5);
        EXPECT_EQ(g.engine.music().track, 1);
        EXPECT_EQ(texts(*g.events), (std::vector<std::string> { "Music(1)" }));
        EXPECT_EQ(g.engine.music().fade().music_state, MusicFade::kRising);
        // The timer raises the voice one level every 25 ms.
        auto voice = *g.engine.music().timer().music_voice;
        sys::Runner runner(g.sys, ready());
        for (std::uint64_t t = 0; t <= 1000; t += 16)
            runner.hold(t);
        std::uint8_t level = g.engine.music().fade().music_level;
        // About 1000 ms at 25 ms a level give some 40 levels; the bounds leave room for where the
        // first tick falls.
        EXPECT_GT(level, 30) << ring;
        EXPECT_LT(level, 50) << ring;
        EXPECT_EQ(g.sys->mixer.voice_volume(voice)->first, level);
        std::vector<float> out(2 * 704);
        g.sys->mixer.fill(out, 22050, 2);
        EXPECT_TRUE(g.sys->mixer.is_playing(voice)) << ring;
    }
}

TEST_F(EngineMusic, BadTracksAreLoggedAndSkipped)
{
    f.sys->enhancements.fixes.bits = 0; // through the ring, with its fallback
    // Numbers 0 and 4 have no track name, while 2 has one whose file cannot be played. All three
    // leave the music off and report no event.
    for (std::int32_t n : { 0, 2, 4 }) {
        auto logged = warnings_while([&] {
            drive(f.sys, [&]() -> Task<int> { co_await f.engine.music_start(n, 1); co_return 0; }());
        });
        EXPECT_FALSE(f.engine.music().playing) << n;
        EXPECT_TRUE(f.events->empty()) << n;
        if (n == 2) {
            EXPECT_NE(logged.find("music: track 2 'EMPTY.APC' is not an APC file"), std::string::npos) << logged;
        }
    }
    // A mono track cannot go through the ring; it plays whole instead.
    drive(f.sys, [&]() -> Task<int> { co_await f.engine.music_start(3, 1); co_return 0; }());
    EXPECT_TRUE(f.engine.music().playing);
}

TEST_F(EngineMusic, FadeOutAndHalt)
{
    drive(f.sys, [&]() -> Task<int> { co_await f.engine.music_start(1, 1); co_return 0; }());
    // Puts the music at full level with no fade running, so the fade-in begun by the start does
    // not affect the result.
    f.engine.music().fade_mut().music_level = 127;
    f.engine.music().fade_mut().music_state = MusicFade::kIdle;
    drive(f.sys, [&]() -> Task<int> {
        co_await f.engine.music_fade_out_and_halt();
        co_return 0;
    }(), 1000);
    EXPECT_FALSE(f.engine.music().playing);
    EXPECT_FALSE(f.engine.music().timer().music_voice);
    // The fade ends at 2 and not at 0, the same end as a duck of 99 % from 127: 127 - 125 = 2.
    EXPECT_EQ(f.engine.music().fade().music_level, 2);
}

TEST_F(EngineMusic, NewSoundTable)
{
    struct Case {
        std::int32_t value;
        std::int32_t after;
        std::vector<std::string> events;
    };
    // Only number 1 gives a sound, and its variable keeps the value while the sound plays. The
    // other numbers are set back to 0 without an event, so a bad one is not tried again on the
    // next poll.
    for (auto const& c : { Case { 1, 1, { "NewSound(1, \"BELL.APC\")" } }, Case { -1, 0, {} }, Case { 4, 0, {} },
             Case { 2, 0, {} }, Case { 3, 0, {} }, Case { 0, 0, {} } }) {
        Fixture g { media_game() };
        g.engine.story().vars.set("newsound", c.value);
        drive(g.sys, [&]() -> Task<int> { co_await g.engine.poll_new_sound(); co_return 0; }());
        EXPECT_EQ(g.engine.story().vars.get("newsound"), c.after) << c.value;
        EXPECT_EQ(texts(*g.events), c.events) << c.value;
    }
}

TEST_F(EngineMusic, NewSoundPlaysToItsEndThenClears)
{
    f.engine.story().vars.set("newsound", 1);
    // One poll stands for one look at the variable; the engine keeps what is playing between the
    // calls, which the steps below rely on.
    auto poll = [&] { drive(f.sys, [&]() -> Task<int> { co_await f.engine.poll_new_sound(); co_return 0; }()); };
    poll();
    ASSERT_TRUE(f.engine.music().new_sound_active());
    f.engine.story().vars.set("newsound", 0); // 0 does not stop it
    poll();
    EXPECT_TRUE(f.engine.music().new_sound_active());
    f.engine.story().vars.set("newsound", 1); // the same number: nothing new
    poll();
    EXPECT_EQ(f.events->size(), 1u);
    std::vector<float> out(2 * 704);
    // The sound is shorter than the 704 frames mixed, so it ends inside this call. The variable
    // and the flag are cleared only by the poll that follows.
    f.sys->mixer.fill(out, 22050, 2); // 400 samples: the sound ends
    poll();
    EXPECT_EQ(f.engine.story().vars.get("newsound"), 0);
    EXPECT_FALSE(f.engine.music().new_sound_on);
}

TEST_F(EngineMusic, FilmSoundIsNewSoundOne)
{
    drive(f.sys, [&]() -> Task<int> { co_await f.engine.cinema_new_sound("LOGO.HNM"); co_return 0; }());
    // The film's name is given the WAV folder and the APC extension. The event's text is quoted
    // and doubles the backslash, and this literal doubles it once more.
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "NewSound(1, \"WAV\\\\LOGO.APC\")" }));
    // Again while sound 1 is still marked on: with the fix it starts anew,
    // without it nothing happens.
    drive(f.sys, [&]() -> Task<int> { co_await f.engine.cinema_new_sound("LOGO.HNM"); co_return 0; }());
    EXPECT_EQ(f.events->size(), 2u);
    // Takes away just the fix that lets the sound start anew and keeps the others, so the count of
    // two events must not grow.
    f.sys->enhancements.fixes.bits &= ~2u;
    drive(f.sys, [&]() -> Task<int> { co_await f.engine.cinema_new_sound("LOGO.HNM"); co_return 0; }());
    EXPECT_EQ(f.events->size(), 2u);
    f.engine.stop_sound_command();
    EXPECT_FALSE(f.engine.music().new_sound_active());
    EXPECT_EQ(f.engine.story().vars.get("newsound"), 0);
}

TEST(MusicRingSource, ARateOfZeroStillMovesOn)
{
    // A header rate of 0 would give 5 ms ticks without frames; the stream
    // still plays and ticks once a frame instead of spinning.
    ByteVec bytes = stereo_track(20000);
    // These four header bytes hold the rate. The source reads them as they are and reports 0,
    // without putting another rate in their place.
    bytes[16] = bytes[17] = bytes[18] = bytes[19] = 0;
    MusicRingSource source(MusicRing::wine(shared(bytes)));
    ASSERT_TRUE(const_cast<MusicRing&>(source.ring()).start());
    EXPECT_EQ(source.rate(), 0u);
    std::vector<std::int16_t> out(2 * 1000);
    EXPECT_EQ(source.read(out), 1000u);
    EXPECT_EQ(source.ticks(), 1000u);
}

TEST(MusicRing, AHeaderCountOfZeroDecodesNothingAndNeverEnds)
{
    ByteVec bytes = stereo_track(50000);
    // These four header bytes hold the count of samples. The data after them is still there, but
    // with a count of 0 none of it is decoded, and the stream goes on giving full reads of
    // silence.
    bytes[12] = bytes[13] = bytes[14] = bytes[15] = 0;
    MusicRingSource source(MusicRing::wine(shared(bytes)));
    ASSERT_TRUE(const_cast<MusicRing&>(source.ring()).start());
    std::vector<std::int16_t> out(2 * 50000);
    EXPECT_EQ(source.read(out), 50000u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
}

} // namespace music_test
