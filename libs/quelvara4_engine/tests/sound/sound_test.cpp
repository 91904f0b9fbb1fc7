// The 3D edition's sound channels: the decoder's chunks and refusals (with
// oggdec as the second opinion on Vorbis), paths and numbers, and streams
// run on the game's clock with their events.
#include "quelvara4_engine/sound/sound.h"

#include "sound_builders.h"
#include "quelvara_test_support/vorbis_oracle.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sound_sound_test {

namespace {

using namespace quelvara4_engine::sound;
namespace oalmix = quelvara4_engine::oalmix;
using q4sound::folder;
using q4sound::tone;
using q4sound::wav;
using q4sound::WavFields;

// ---------------------------------------------------------------------------
// Decoder

struct RefusalCase {
    // Printed with a failing expectation, so it names the case whose refusal went wrong.
    char const* what;
    std::string path; // opened; the bytes are stored under it, or under "stored.wav" for a missing file
    std::vector<std::uint8_t> bytes;
    DecoderError error;
};

// Runs once for each entry of refusal_cases().
class Q4SoundDecoderRefuses : public testing::TestWithParam<RefusalCase> { };

TEST_P(Q4SoundDecoderRefuses, WithItsError)
{
    auto const& c = GetParam();
    // Files whose case expects Unreadable go in under "stored.wav", so opening c.path ("b.wav")
    // finds no such entry. The other cases store and open the same name.
    auto files = folder({ { c.error == DecoderError::Unreadable ? "stored.wav" : c.path, c.bytes } });
    auto decoder = Decoder::open(files, c.path);
    // Has to stop the test on failure: the next line reads error(), which has a meaning just for a
    // refused open.
    ASSERT_FALSE(decoder) << c.what;
    EXPECT_EQ(decoder.error(), c.error) << c.what << ": " << message(decoder.error());
}

// Each case spoils one property of an otherwise plain file, so the expected error can come from
// that property alone. Its bytes are built when the suite is instantiated below, before any test
// body runs.
std::vector<RefusalCase> refusal_cases()
{
    // 100 mono samples are 200 data bytes, so the declared sizes 4000 and 0xFFFFFFFF both reach
    // past the end of the file.
    auto const samples = tone(100);
    auto with = [&](WavFields f) { return wav(samples, f); };
    // The "a.OGG" case holds a valid WAVE file and still expects NotVorbis: the extension picks
    // the format, whatever its case, and the content is not tried as the other one. The reverse
    // case puts an Ogg signature under a .wav name and expects NotWave.
    return {
        { "three channels", "a.wav", with({ .channels = 3 }), DecoderError::Channels },
        { "no channel", "a.wav", with({ .channels = 0 }), DecoderError::Channels },
        { "8 bits", "a.wav", with({ .bits = 8 }), DecoderError::NotPcm16 },
        { "float format", "a.wav", with({ .format = 3, .bits = 32 }), DecoderError::NotPcm16 },
        { "0 Hz", "a.wav", with({ .rate = 0 }), DecoderError::Rate },
        { "500 kHz", "a.wav", with({ .rate = 500000 }), DecoderError::Rate },
        { "data longer than the file", "a.wav", with({ .declared = 4000 }), DecoderError::NotWave },
        { "a huge declared size", "a.wav", with({ .declared = 0xFFFFFFFF }), DecoderError::NotWave },
        { "not RIFF", "a.wav", { 'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0 }, DecoderError::NotWave },
        { "a WAVE file named .ogg", "a.OGG", with({}), DecoderError::NotVorbis },
        { "a missing file", "b.wav", with({}), DecoderError::Unreadable },
    };
}

INSTANTIATE_TEST_SUITE_P(Q4SoundFiles, Q4SoundDecoderRefuses, testing::ValuesIn(refusal_cases()));

// A quarter second at 22050 Hz is 5512.5 frames, cut to 5512. Of the 6000 stereo frames the first
// chunk takes 5512 (11024 samples) and the second the remaining 488 (976 samples).
TEST(Q4SoundDecoder, WaveChunksAreAQuarterSecondOfWholeFrames)
{
    auto const samples = tone(6000, 2);
    auto bytes = wav(samples, { .channels = 2, .rate = 22050 });
    auto files = folder({ { "s.wav", bytes } });
    auto decoder = Decoder::open(files, "s.wav");
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->channels(), 2);
    EXPECT_EQ(decoder->rate(), 22050u);
    auto first = decoder->chunk();
    // Sizes count samples, not frames, hence the factor 2 for stereo. The assertion also guards
    // the std::equal below against a chunk longer than expected.
    ASSERT_EQ(first.size(), 5512u * 2);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), samples.begin()));
    auto second = decoder->chunk();
    ASSERT_EQ(second.size(), (6000u - 5512u) * 2);
    // The second chunk has to go on exactly where the first ended, with no frame lost or repeated
    // at the seam.
    EXPECT_TRUE(std::equal(second.begin(), second.end(), samples.begin() + 5512 * 2));
    // Asked twice because the end must hold: a further call after the first empty chunk may not
    // start the file again.
    EXPECT_TRUE(decoder->chunk().empty());
    EXPECT_TRUE(decoder->chunk().empty());
}

TEST(Q4SoundDecoder, DataOfPartFramesGivesOnlyWholeOnes)
{
    // A declared size of 7 bytes of a stereo file: one whole frame (4 bytes).
    auto bytes = wav(tone(4, 2), { .channels = 2, .declared = 7 });
    // 7 / 4 gives one frame and leaves 3 bytes, which are dropped although the file really holds
    // four frames.
    auto files = folder({ { "s.wav", bytes } });
    auto decoder = Decoder::open(files, "s.wav");
    ASSERT_TRUE(decoder);
    // Two samples, left and right, make the one whole frame.
    EXPECT_EQ(decoder->chunk().size(), 2u);
    EXPECT_TRUE(decoder->chunk().empty());
}

// The expected frames are per channel, so the channel count must not change them.
struct FramesCase {
    std::uint16_t channels;
    std::uint32_t rate;
    std::size_t frames;
};

class Q4SoundChunkFrames : public testing::TestWithParam<FramesCase> { };

// The division is in whole numbers: 22051 / 4 is 5512.75 and gives 5512, and 3 / 4 gives 0. A
// result of 0 means such a file never yields a sample, which the looping test further down relies
// on.
TEST_P(Q4SoundChunkFrames, AreTheRateOverFour)
{
    auto const& c = GetParam();
    EXPECT_EQ(chunk_frames(c.channels, c.rate), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Q4SoundRates, Q4SoundChunkFrames,
    testing::Values(FramesCase { 1, 22050, 5512 }, FramesCase { 2, 44100, 11025 }, FramesCase { 2, 22051, 5512 },
        FramesCase { 1, 3, 0 }, FramesCase { 2, 384000, 96000 }));

// Decodes the same Vorbis file twice, through the engine and through oggdec, and compares sample
// by sample. It is skipped where the tools are not installed.
TEST(Q4SoundDecoder, VorbisChunksMatchOggdec)
{
    if (!quelvara_testing::have_tool("oggenc") || !quelvara_testing::have_tool("oggdec"))
        GTEST_SKIP() << "oggenc or oggdec missing";
    quelvara_testing::TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "m.ogg", vorbis_oracle::make_pcm(2, 44100, 1.3, 5), 2, 44100, 3));
    auto const reference = vorbis_oracle::oggdec(dir, "m.ogg");
    // An empty reference would let an empty decode pass the size check and then divide 0 by 0 in
    // the share of equal samples.
    ASSERT_FALSE(reference.empty());
    auto files = folder({ { "Music/M.ogg", quelvara_testing::read_file(dir / "m.ogg") } });
    auto decoder = Decoder::open(files, "Music/M.ogg");
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->channels(), 2);
    EXPECT_EQ(decoder->rate(), 44100u);
    std::vector<std::int16_t> all;
    std::size_t chunks = 0;
    // The empty chunk is the end signal. A decoder that never gave one would keep this loop
    // running.
    while (true) {
        auto chunk = decoder->chunk();
        if (chunk.empty())
            break;
        ++chunks;
        // At most 11025 frames of two samples each. The last chunk may be shorter.
        EXPECT_LE(chunk.size(), 11025u * 2);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    // 1.3 s is 57330 frames: five full chunks of 11025 make 55125, and the sixth carries the last
    // 2205.
    EXPECT_EQ(chunks, 6u); // 1.3 s in quarter seconds
    // Must stop the test on a mismatch, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(all.size(), reference.size());
    std::size_t same = 0;
    int largest = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        int const d = std::abs(int(all[i]) - int(reference[i]));
        // The comparison adds 1 for an equal sample and 0 otherwise.
        same += d == 0;
        largest = std::max(largest, d);
    }
    // The two round the decoder's floats alike but for a few last bits.
    EXPECT_GE(double(same) / double(all.size()), 0.99);
    // A wrong sample could hide within the one percent allowed above, so the largest single
    // difference is bounded too.
    EXPECT_LE(largest, 2);
}

// ---------------------------------------------------------------------------
// Paths and numbers

TEST(Q4SoundResolve, PathThenLanguageFolderThenEnglishNotFound)
{
    // The files are empty on purpose: resolving looks at names, not at content.
    auto files = folder({ { "Sounds/a.wav", {} }, { "Sounds/fr/b.wav", {} }, { "c.wav", {} }, { "de/d.wav", {} } });
    struct Case {
        std::string_view path;
        std::string_view language;
        std::string resolved;
        bool found;
    };
    // The path as given wins if it exists, even with a language set. Otherwise the language folder
    // goes in just before the file name: "Sounds/b.wav" with "fr" becomes "Sounds/fr/b.wav", and
    // "d.wav" with "de" becomes "de/d.wav". When that fails too, the answer is the path in the
    // "en" folder, marked as not found.
    for (auto const& c : { Case { "Sounds/a.wav", "fr", "Sounds/a.wav", true }, Case { "Sounds/b.wav", "fr", "Sounds/fr/b.wav", true },
             Case { "Sounds/b.wav", "de", "Sounds/en/b.wav", false }, Case { "c.wav", "de", "c.wav", true },
             Case { "d.wav", "de", "de/d.wav", true }, Case { "e.wav", "de", "en/e.wav", false } }) {
        auto [resolved, found] = resolve(files, c.language, c.path);
        EXPECT_EQ(resolved, c.resolved) << c.path;
        EXPECT_EQ(found, c.found) << c.path;
    }
}

// Leading blanks are skipped, and reading stops at the first character that no longer fits. Text
// without any digits gives 0 instead of an error.
TEST(Q4SoundAtof, ReadsTheLeadingDecimalNumber)
{
    struct Case {
        std::string_view text;
        float value;
    };
    // "1e" keeps its 1 because an exponent without digits is ignored, while "e5" has no number
    // before the exponent and gives 0. The comparison is exact, so "0.8" must give the very float
    // that 0.8f is.
    for (auto const& c : { Case { "  -1.5e2x", -150.0f }, Case { "+.5", 0.5f }, Case { "e5", 0.0f }, Case { "7.", 7.0f },
             Case { "", 0.0f }, Case { "0.8", 0.8f }, Case { "1e", 1.0f }, Case { "-", 0.0f } })
        EXPECT_EQ(atof(c.text), c.value) << c.text;
}

// ---------------------------------------------------------------------------
// Streams on the game's clock

// Runs the game's update in 60 Hz steps up to `until` ms, collecting events
// with the time of the update that raised them.
struct Clock {
    // Keeps references, so the Sounds and the files must outlive the clock.
    Clock(Sounds& s, Q4Files const& f) : sounds(s), files(f) { }

    Sounds& sounds;
    Q4Files const& files;
    // Carries over between calls of run_to: run_to(290) and then run_to(2000) is one continuous
    // run, and a time already passed does nothing.
    double now = 0.0;
    std::vector<std::pair<double, SoundEvent>> events;

    void run_to(double until)
    {
        // The last step is cut short so that `now` ends exactly on `until`. Events are taken after
        // each update, so their recorded time is that of the step which raised them, up to one
        // step (about 16.7 ms) after the real end.
        while (now < until) {
            now = std::min(until, now + 1000.0 / 60.0);
            sounds.update(files, now);
            for (auto& e : sounds.take_events())
                events.emplace_back(now, std::move(e));
        }
    }
};

// The gain the mixer holds for a source, or -1 when it has no such source; the tests expect
// positive gains, so a missing source cannot match by chance.
float target_gain(Sounds& sounds, oalmix::SourceId id)
{
    // The lock is held until the function returns, so the source pointer is read while the mixer
    // is still locked.
    auto core = sounds.core()->lock();
    auto const* source = core->mixer().source(id);
    return source ? source->target_gain : -1.0f;
}

// 6615 samples split into buffers of 5512 and 1103. Both are queued as soon as the sound starts,
// before any update.
TEST(Q4SoundEvents, OneShotSoundReportsOnceAfterItsLastBuffer)
{
    // 0.3 s at 22,050 Hz: a quarter-second buffer and a shorter one.
    auto files = folder({ { "Sounds/Bell.wav", wav(tone(6615)) } });
    Sounds sounds("en");
    ASSERT_TRUE(sounds.clocked());
    sounds.play_sound(files, "bell", "Sounds/Bell.wav", 1);
    ASSERT_EQ(sounds.played().size(), 1u);
    // Played sounds are numbered from 1, so the first one is stream 1.
    auto const* stream = sounds.stream(Kind::Played, 1);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->playing);
    EXPECT_EQ(stream->queued, 2u);
    Clock clock(sounds, files);
    // Just short of the 300 ms the sound lasts: the end may not be reported while the second
    // buffer is still playing.
    clock.run_to(290);
    EXPECT_TRUE(clock.events.empty());
    clock.run_to(2000);
    ASSERT_EQ(clock.events.size(), 1u);
    EXPECT_GE(clock.events[0].first, 300.0);
    // The upper bound leaves room for a few 60 Hz steps between the end of the samples and the
    // update that notices it.
    EXPECT_LE(clock.events[0].first, 360.0);
    EXPECT_EQ(clock.events[0].second, SoundEvent::sound_stopped("bell"));
    EXPECT_EQ(kOnSoundStopped, "OnSoundStopped");
    // The played sound stays listed (the script stops it by name) without
    // its source.
    EXPECT_FALSE(sounds.stream(Kind::Played, 1)->has_source);
    // Ending must free the stream's place among the active ones and its mixer source, even though
    // the sound is still listed.
    EXPECT_TRUE(sounds.active().empty());
    EXPECT_EQ(sounds.core()->lock()->mixer().source_count(), 0u);
}

// 3000 samples at 22050 Hz last about 136 ms, so the run covers more than twenty passes. None of
// the restarts may count as an end.
TEST(Q4SoundEvents, LoopingSoundNeverReportsAndKeepsPlaying)
{
    auto files = folder({ { "Sounds/Sea.wav", wav(tone(3000)) } });
    Sounds sounds("en");
    sounds.play_sound(files, "sea", "Sounds/Sea.wav", -1);
    Clock clock(sounds, files);
    clock.run_to(3000);
    EXPECT_TRUE(clock.events.empty());
    EXPECT_TRUE(sounds.stream(Kind::Played, 1)->playing);
    // Stopping a looping sound by name removes it without an event, unlike a sound played once,
    // which reports when it is stopped.
    sounds.stop_sound("sea");
    EXPECT_TRUE(sounds.played().empty());
    EXPECT_TRUE(sounds.take_events().empty());
}

// A count of 1 plays once and -1 loops. These other counts are not rounded to either: nothing is
// listed or started.
TEST(Q4SoundEvents, OtherLoopCountsPlayNothing)
{
    auto files = folder({ { "Sounds/Sea.wav", wav(tone(3000)) } });
    Sounds sounds("en");
    for (int loops : { 0, 2, -2 })
        sounds.play_sound(files, "sea", "Sounds/Sea.wav", loops);
    EXPECT_TRUE(sounds.played().empty());
    EXPECT_TRUE(sounds.active().empty());
}

TEST(Q4SoundEvents, LoopingFileWithoutSamplesCountsAsFinished)
{
    // Both an empty data chunk and a file too slow for a sample in a chunk
    // give no samples from the start: the loop must not reopen them for
    // ever.
    auto files = folder({ { "Music/Empty.wav", wav({}) }, { "Sounds/Slow.wav", wav(tone(10), { .rate = 3 }) } });
    Sounds sounds("en");
    sounds.play_music(files, "Music/Empty.wav");
    sounds.play_sound(files, "slow", "Sounds/Slow.wav", -1);
    // Checked before any update: both streams must already have given up inside the play calls.
    // The rate of 3 Hz gives 3 / 4 = 0 frames a chunk.
    EXPECT_FALSE(sounds.stream(Kind::Music)->active);
    EXPECT_FALSE(sounds.stream(Kind::Played, 1)->active);
    Clock clock(sounds, files);
    clock.run_to(500);
    EXPECT_TRUE(clock.events.empty());
    EXPECT_FALSE(sounds.stream(Kind::Music)->playing);
}

// The theme lasts about 907 ms, so at 200 ms it is still playing when it is asked for again. An
// unchanged source id shows that the stream was left alone and not restarted.
TEST(Q4SoundEvents, SameMusicAgainChangesNothing)
{
    auto files = folder({ { "Music/Theme.wav", wav(tone(40000), { .rate = 44100 }) } });
    Sounds sounds("en");
    sounds.play_music(files, "Music/Theme.wav");
    auto const source = sounds.stream(Kind::Music)->source;
    Clock clock(sounds, files);
    clock.run_to(200);
    sounds.play_music(files, "Music/Theme.wav");
    EXPECT_EQ(sounds.stream(Kind::Music)->source, source);
    EXPECT_TRUE(sounds.stream(Kind::Music)->playing);
    EXPECT_TRUE(sounds.take_events().empty());
    // Music has a single stream, listed under number 0, and the second request must not add
    // another entry.
    EXPECT_EQ(sounds.active(), (std::vector<Active> { { Kind::Music, 0 } }));
}

// The theme lasts 100 ms, so 2000 ms takes it round about twenty times.
TEST(Q4SoundEvents, MusicLoopsPastItsEnd)
{
    auto files = folder({ { "Music/Theme.wav", wav(tone(4410), { .rate = 44100 }) } });
    Sounds sounds("en");
    sounds.play_music(files, "Music/Theme.wav");
    Clock clock(sounds, files);
    clock.run_to(2000);
    EXPECT_TRUE(sounds.stream(Kind::Music)->playing);
    auto core = sounds.core()->lock();
    // The mixer's own state is checked as well as the stream's flag, since a source that ran out
    // of buffers would be silent while the flag still said playing.
    EXPECT_EQ(core->mixer().source(sounds.stream(Kind::Music)->source)->state, oalmix::SourceState::Playing);
}

// Starting a film ends the music whether or not the film has a sound of its own. Without one, the
// video stream stays idle.
TEST(Q4SoundEvents, FilmStopsTheMusicWithoutAnEvent)
{
    auto files = folder({ { "Music/Theme.wav", wav(tone(40000), { .rate = 44100 }) }, { "Videos/Intro.wav", wav(tone(2000)) } });
    for (bool with_sound : { false, true }) {
        Sounds sounds("en");
        sounds.play_music(files, "Music/Theme.wav");
        sounds.start_movie(files, with_sound ? std::optional<std::string_view>("Videos/Intro.wav") : std::nullopt);
        EXPECT_FALSE(sounds.stream(Kind::Music)->playing) << with_sound;
        EXPECT_FALSE(sounds.stream(Kind::Music)->has_source) << with_sound;
        EXPECT_EQ(sounds.stream(Kind::Video)->playing, with_sound);
        EXPECT_TRUE(sounds.take_events().empty());
    }
}

TEST(Q4SoundEvents, MissingVoicePlaysTheSilentOneAndReportsItsEnd)
{
    if (!quelvara_testing::have_tool("oggenc"))
        GTEST_SKIP() << "oggenc missing";
    quelvara_testing::TempDir dir;
    // 11025 samples at 22050 Hz are half a second of silence, whatever the file's name says. The
    // times checked below (nothing at 400 ms, an end from 500 ms) follow from this.
    ASSERT_TRUE(vorbis_oracle::encode(dir, "s.ogg", std::vector<std::int16_t>(11025, 0), 1, 22050, 1));
    auto files = folder({ { "Sounds/Dialogs/silence5s.ogg", quelvara_testing::read_file(dir / "s.ogg") },
        { "Sounds/Dialogs/fr/Quay02.wav", wav(tone(2205)) } });
    Sounds sounds("fr");
    // No file of this name exists in any folder, so the silent one stands in. The script still
    // gets its end event, after the silence has played.
    sounds.play_voice(files, "Quay01.ogg");
    EXPECT_EQ(sounds.stream(Kind::Dialog)->path, "Sounds/Dialogs/silence5s.ogg");
    EXPECT_TRUE(sounds.stream(Kind::Dialog)->playing);
    EXPECT_TRUE(sounds.take_events().empty()); // the first voice replaces nothing
    Clock clock(sounds, files);
    clock.run_to(400);
    EXPECT_TRUE(clock.events.empty());
    clock.run_to(800);
    ASSERT_EQ(clock.events.size(), 1u);
    EXPECT_EQ(clock.events[0].second, SoundEvent::voice_stopped());
    EXPECT_GE(clock.events[0].first, 500.0);

    // A voice in the language's folder is found there.
    sounds.play_voice(files, "Quay02.wav");
    EXPECT_EQ(sounds.stream(Kind::Dialog)->path, "Sounds/Dialogs/fr/Quay02.wav");
    EXPECT_TRUE(sounds.stream(Kind::Dialog)->playing);
}

// Both voices last one second and the clock never runs, so the first is surely still playing when
// the second starts. The event comes from play_voice itself, not from an update.
TEST(Q4SoundEvents, NewVoiceReplacingAPlayingOneReportsIt)
{
    auto files = folder({ { "Sounds/Dialogs/a.wav", wav(tone(22050)) }, { "Sounds/Dialogs/b.wav", wav(tone(22050)) } });
    Sounds sounds("en");
    sounds.play_voice(files, "a.wav");
    EXPECT_TRUE(sounds.take_events().empty());
    sounds.play_voice(files, "b.wav");
    EXPECT_EQ(sounds.take_events(), std::vector<SoundEvent> { SoundEvent::voice_stopped() });
    EXPECT_TRUE(sounds.stream(Kind::Dialog)->playing);
}

// The three-channel file exists but the decoder refuses it. The sound is still listed, without
// playing, and so never ends by itself: its event comes when it is stopped by name.
TEST(Q4SoundEvents, UnopenableSoundWarnsPlaysNothingAndReportsWhenStopped)
{
    auto files = folder({ { "Sounds/Odd.wav", wav(tone(100), { .channels = 3 }) } });
    Sounds sounds("en");
    auto warnings = quelvara_testing::warnings_while([&] { sounds.play_sound(files, "odd", "Sounds/Odd.wav", 1); });
    EXPECT_NE(warnings.find("TeMusic:play: can't open file \"Sounds/Odd.wav\""), std::string::npos) << warnings;
    EXPECT_FALSE(sounds.stream(Kind::Played, 1)->playing);
    Clock clock(sounds, files);
    clock.run_to(500);
    EXPECT_TRUE(clock.events.empty());
    sounds.stop_sound("odd");
    EXPECT_EQ(sounds.take_events(), std::vector<SoundEvent> { SoundEvent::sound_stopped("odd") });
    EXPECT_EQ(sounds.core()->lock()->mixer().source_count(), 0u);
}

// The channel volume replaces each sound's own volume and does not scale it: the sound started at
// 0.25 ends at 0.5, not at 0.125.
TEST(Q4SoundVolumes, SfxChannelVolumeSetsEveryFreeSound)
{
    auto files = folder({ { "Sounds/Click.wav", wav(tone(22050)) } });
    Sounds sounds("en");
    sounds.play_free_sound(files, "Sounds/Click.wav", 0.25f);
    sounds.play_free_sound(files, "Sounds/Click.wav", 1.0f);
    ASSERT_EQ(sounds.free_sounds().size(), 2u);
    EXPECT_EQ(target_gain(sounds, sounds.free_sounds()[0].source), 0.25f);
    // Pins the order in which ids are handed out: the buffer gets its number directly before its
    // source.
    EXPECT_EQ(sounds.free_sounds()[0].buffer + 1, sounds.free_sounds()[0].source);
    sounds.set_channel_volume("sfx", 0.5f);
    for (auto const& sfx : sounds.free_sounds())
        EXPECT_EQ(target_gain(sounds, sfx.source), 0.5f);
    EXPECT_EQ(sounds.channel_volume("sfx"), 0.5f);
    EXPECT_EQ(sounds.channel_volume("music"), 1.0f);
}

// A volume set before anything plays is kept for the stream started later, and a change reaches
// the stream already playing. "sfx" also governs sounds started by play_sound, not just the free
// ones.
TEST(Q4SoundVolumes, ChannelVolumeReachesStreamsAndLaterSounds)
{
    auto files = folder({ { "Music/Theme.wav", wav(tone(40000)) }, { "Sounds/Bell.wav", wav(tone(4000)) } });
    Sounds sounds("en");
    sounds.set_channel_volume("music", 0.75f);
    sounds.play_music(files, "Music/Theme.wav");
    EXPECT_EQ(target_gain(sounds, sounds.stream(Kind::Music)->source), 0.75f);
    sounds.set_channel_volume("music", 0.25f);
    EXPECT_EQ(target_gain(sounds, sounds.stream(Kind::Music)->source), 0.25f);
    sounds.set_channel_volume("sfx", 0.5f);
    sounds.play_sound(files, "bell", "Sounds/Bell.wav", 1);
    EXPECT_EQ(target_gain(sounds, sounds.stream(Kind::Played, 1)->source), 0.5f);
}

// A free sound that cannot be found leaves no entry behind. One that plays to its end (300 ms
// here) is dropped by an update together with its source, with no call to stop it.
TEST(Q4SoundFree, MissingFileIsNotPlayedAndEndedOnesAreReleased)
{
    auto files = folder({ { "Sounds/Click.wav", wav(tone(6615)) } });
    Sounds sounds("en");
    sounds.play_free_sound(files, "Sounds/None.wav", 1.0f);
    EXPECT_TRUE(sounds.free_sounds().empty());
    sounds.play_free_sound(files, "Sounds/Click.wav", 1.0f);
    ASSERT_EQ(sounds.free_sounds().size(), 1u);
    Clock clock(sounds, files);
    clock.run_to(100);
    EXPECT_EQ(sounds.free_sounds().size(), 1u);
    clock.run_to(400);
    EXPECT_TRUE(sounds.free_sounds().empty());
    EXPECT_EQ(sounds.core()->lock()->mixer().source_count(), 0u);
}

// Free sounds have no name of their own, so stop_sound matches them by path and removes every
// match: both clicks go and the bag stays.
TEST(Q4SoundFree, StopSoundRemovesFreeSoundsOfThePath)
{
    auto files = folder({ { "Sounds/Click.wav", wav(tone(22050)) }, { "Sounds/Bag.wav", wav(tone(22050)) } });
    Sounds sounds("en");
    sounds.play_free_sound(files, "Sounds/Click.wav", 1.0f);
    sounds.play_free_sound(files, "Sounds/Bag.wav", 1.0f);
    sounds.play_free_sound(files, "Sounds/Click.wav", 1.0f);
    sounds.stop_sound("Sounds/Click.wav");
    ASSERT_EQ(sounds.free_sounds().size(), 1u);
    EXPECT_EQ(sounds.free_sounds()[0].path, "Sounds/Bag.wav");
    EXPECT_EQ(sounds.core()->lock()->mixer().source_count(), 1u);
}

// One second of game time is 44100 frames of mixing. The mixer may run past it, but by less than
// 1102 frames, about 25 ms.
TEST(Q4SoundClock, UpdateAdvancesTheMixerOnlyWhenClocked)
{
    auto files = folder({});
    Sounds sounds("en");
    sounds.update(files, 1000.0);
    auto const mixed = sounds.core()->lock()->frames_mixed();
    EXPECT_GE(mixed, 44100u);
    EXPECT_LT(mixed, 44100u + 1102u);
    sounds.update(files, -50.0); // the clock never runs back
    EXPECT_EQ(sounds.core()->lock()->frames_mixed(), mixed);
    // Without the clock the update must leave the frame count alone, even for a jump of several
    // seconds.
    sounds.set_clocked(false);
    sounds.update(files, 5000.0);
    EXPECT_EQ(sounds.core()->lock()->frames_mixed(), mixed);
}

TEST(Q4SoundClock, FarJumpsCatchUpAMinuteAndStrangeClocksNothing)
{
    auto files = folder({ { "Music/Theme.wav", wav(tone(4410), { .rate = 44100 }) } });
    Sounds sounds("en");
    sounds.play_music(files, "Music/Theme.wav");
    sounds.update(files, 1e15); // years of game time: a minute is mixed
    // 1e15 ms are 1e12 s, times 44100 frames. The count covers the time jumped over too, so it
    // stays in step with the clock although most of those frames were never produced.
    EXPECT_GE(sounds.core()->lock()->frames_mixed(), 44100000000000000u);
    EXPECT_DOUBLE_EQ(sounds.stream(Kind::Music)->clock, 1e15);
    EXPECT_TRUE(sounds.stream(Kind::Music)->playing);
    auto const mixed = sounds.core()->lock()->frames_mixed();
    // Neither value is a usable time. Both must leave the frame count and the clock as they were,
    // or no later update could bring them back into order.
    for (double strange : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        sounds.update(files, strange);
    EXPECT_EQ(sounds.core()->lock()->frames_mixed(), mixed);
    EXPECT_EQ(sounds.now(), 1e15);
}

// Mixing is driven by updates alone: with none between the two readings, the frame count stands
// still. When updates go on from 100 ms, the bell plays out its 300 ms and reports once.
TEST(Q4SoundClock, AGameThatStopsUpdatingStopsItsSounds)
{
    auto files = folder({ { "Sounds/Bell.wav", wav(tone(6615)) } });
    Sounds sounds("en");
    sounds.play_sound(files, "bell", "Sounds/Bell.wav", 1);
    Clock clock(sounds, files);
    clock.run_to(100);
    auto const mixed = sounds.core()->lock()->frames_mixed();
    EXPECT_TRUE(sounds.stream(Kind::Played, 1)->playing);
    EXPECT_EQ(sounds.core()->lock()->frames_mixed(), mixed);
    clock.run_to(1000);
    EXPECT_EQ(clock.events.size(), 1u);
}

// Leaving a node stops the played sounds but keeps the free ones. The bell, played once, reports
// its stop, while the looping "sea" does not.
TEST(Q4SoundLeave, NodeStopsPlayedSoundsAndGameDiscardsEvents)
{
    auto files = folder({ { "Sounds/Bell.wav", wav(tone(22050)) }, { "Music/Theme.wav", wav(tone(40000)) },
        { "Sounds/Dialogs/a.wav", wav(tone(22050)) }, { "Sounds/Click.wav", wav(tone(22050)) } });
    Sounds sounds("en");
    sounds.play_sound(files, "bell", "Sounds/Bell.wav", 1);
    sounds.play_sound(files, "sea", "Sounds/Bell.wav", -1);
    sounds.play_free_sound(files, "Sounds/Click.wav", 1.0f);
    sounds.leave_node();
    EXPECT_TRUE(sounds.played().empty());
    EXPECT_EQ(sounds.free_sounds().size(), 1u);
    EXPECT_EQ(sounds.take_events(), std::vector<SoundEvent> { SoundEvent::sound_stopped("bell") });

    sounds.play_music(files, "Music/Theme.wav");
    sounds.play_voice(files, "a.wav");
    sounds.play_sound(files, "bell", "Sounds/Bell.wav", 1);
    // Stopping the voice and the bell would each raise an event, as the tests above show. Leaving
    // the game has to drop these, so that no later script receives them.
    sounds.leave_game();
    EXPECT_TRUE(sounds.take_events().empty());
    EXPECT_TRUE(sounds.active().empty());
    EXPECT_FALSE(sounds.stream(Kind::Music)->has_source);
    EXPECT_FALSE(sounds.stream(Kind::Dialog)->has_source);
}

} // namespace

} // namespace sound_sound_test
