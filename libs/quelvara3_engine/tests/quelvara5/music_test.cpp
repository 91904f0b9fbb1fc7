// Game 5's music: track decoders against oggdec and the WAVE bytes, the
// playlists' orders (in order, loop, rnd), repeat counts, fades in both
// switch states, pending playlists, ducking and the warnings.
#include "g5world_fixture.h"

#include "quelvara_test_support/vorbis_oracle.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace quelvara5_music_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
using quelvara3_engine::core::Audio;

// The path lies inside the generated game's folder, so a test that reads from it first asserts
// that generated().ok holds.
std::filesystem::path music_dir() { return g5world::generated().folder / "datas" / "sounds" / "music"; }

SharedBytes file_bytes(std::string const& name)
{
    return std::make_shared<const std::vector<std::uint8_t>>(quelvara_testing::read_file(music_dir() / name));
}

// Collects a whole track as interleaved samples. It relies on read() appending to the vector and
// returning the number of frames added, with 0 at the end, so a mono track gives one sample a
// frame and a three-channel one gives three.
std::vector<std::int16_t> decode_all(TrackDecoder& decoder)
{
    std::vector<std::int16_t> out;
    while (decoder.read(out, 1000) > 0) {
    }
    return out;
}

bool have_tools() { return quelvara_testing::have_tool("oggdec"); }

// ---------------------------------------------------------------------------
// Track decoders

TEST(Q5MusicTrack, OggMatchesOggdec)
{
    // Only this comparison needs the external tool, so a machine without oggdec skips it while the
    // other decoder tests still run.
    if (!have_tools())
        GTEST_SKIP() << "oggdec is not installed";
    ASSERT_TRUE(g5world::generated().ok) << g5world::generated().output;
    for (std::string name : { "tone_a.ogg", "tone_b.ogg" }) {
        auto decoder = TrackDecoder::open(file_bytes(name));
        ASSERT_TRUE(decoder) << name;
        EXPECT_EQ(decoder->rate(), 22050u);
        // oggdec works on files, so the same bytes the decoder got are written to a scratch
        // folder. Each track has its own folder, which keeps the outputs apart.
        quelvara_testing::TempDir dir;
        quelvara_testing::write_file(dir / name, *file_bytes(name));
        auto const expected = vorbis_oracle::oggdec(dir, name);
        ASSERT_FALSE(expected.empty());
        auto const got = decode_all(*decoder);
        // The sizes must agree before the loop below, which indexes both vectors by got's length.
        ASSERT_EQ(got.size(), expected.size()) << name;
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
        // Vorbis is decoded in floating point, so two decoders may round a sample differently. One
        // step of the 16-bit range is allowed, and keeping only the largest difference gives one
        // message a track instead of one a sample.
        EXPECT_LE(worst, 1) << name;
    }
}

TEST(Q5MusicTrack, WavSamplesAsStored)
{
    ASSERT_TRUE(g5world::generated().ok) << g5world::generated().output;
    auto const bytes16 = file_bytes("tone_c.wav");
    auto d16 = TrackDecoder::open(bytes16);
    ASSERT_TRUE(d16);
    EXPECT_EQ(d16->channels(), 1);
    auto const s16 = decode_all(*d16);
    // The data starts at byte 44: 12 bytes of RIFF header, 24 of the "fmt " chunk and 8 of the
    // "data" chunk's header. Two bytes make one mono sample.
    ASSERT_EQ(s16.size(), (bytes16->size() - 44) / 2);
    // Samples are stored low byte first and are signed: the bytes 34 12 give 0x1234, and FF FF
    // gives -1.
    for (std::size_t i = 0; i < s16.size(); ++i)
        ASSERT_EQ(s16[i], std::int16_t((*bytes16)[44 + 2 * i] | ((*bytes16)[45 + 2 * i] << 8))) << i;

    auto const bytes8 = file_bytes("tone_8.wav");
    auto d8 = TrackDecoder::open(bytes8);
    ASSERT_TRUE(d8);
    auto const s8 = decode_all(*d8);
    ASSERT_EQ(s8.size(), bytes8->size() - 44);
    // 8-bit WAVE samples are unsigned with silence at 0x80. Moving the byte up and flipping the
    // top bit recentres it: 0x80 becomes 0, 0x00 becomes -32768 and 0xFF becomes 0x7F00, which is
    // 32512.
    for (std::size_t i = 0; i < s8.size(); ++i)
        ASSERT_EQ(s8[i], std::int16_t(std::uint16_t(((*bytes8)[44 + i] << 8) ^ 0x8000))) << i;
}

// A WAVE file of one format, rate 22,050 and the given data bytes.
std::vector<std::uint8_t> wave(std::uint16_t format, std::uint16_t channels, std::uint16_t bits, std::vector<std::uint8_t> data)
{
    // Appends the lowest n bytes of v, low byte first: 22050 is 0x5622, so four bytes come out as
    // 22 56 00 00.
    auto le = [](std::vector<std::uint8_t>& out, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    std::vector<std::uint8_t> out { 'R', 'I', 'F', 'F' };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the "fmt " chunk and 8
    // for the data header make 36, plus the data.
    le(out, std::uint32_t(36 + data.size()), 4);
    for (char c : std::string_view("WAVEfmt "))
        out.push_back(std::uint8_t(c));
    le(out, 16, 4);
    le(out, format, 2);
    le(out, channels, 2);
    le(out, 22050, 4);
    // Bytes a second, then bytes a frame. Three channels of 16 bits give 132,300 and 6; no
    // channels give 0 for both.
    le(out, 22050u * channels * bits / 8, 4);
    le(out, std::uint32_t(channels * bits / 8), 2);
    le(out, bits, 2);
    for (char c : std::string_view("data"))
        out.push_back(std::uint8_t(c));
    le(out, std::uint32_t(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(Q5MusicTrack, RefusedFiles)
{
    struct Case {
        char const* what;
        std::vector<std::uint8_t> bytes;
    };
    // The first three are not complete WAVE files. The last three have a well-formed header with
    // one unsupported field each, so they show that the format, the sample width and the channel
    // count are each checked. With no channels a frame has 0 bytes, by which the data size cannot
    // be divided.
    std::vector<Case> const cases {
        { "empty", {} },
        { "text", std::vector<std::uint8_t>(40, 'x') },
        { "RIFF alone", { 'R', 'I', 'F', 'F' } },
        { "float samples", wave(3, 1, 32, std::vector<std::uint8_t>(8, 0)) },
        { "24-bit samples", wave(1, 1, 24, std::vector<std::uint8_t>(9, 0)) },
        { "no channels", wave(1, 0, 16, std::vector<std::uint8_t>(8, 0)) },
    };
    for (auto const& c : cases)
        EXPECT_FALSE(TrackDecoder::open(std::make_shared<const std::vector<std::uint8_t>>(c.bytes))) << c.what;
}

TEST(Q5MusicTrack, WavCutToWholeFrames)
{
    // Three channels, 16 bits: 6 bytes a frame; 14 data bytes hold two frames.
    std::vector<std::uint8_t> data(14);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i);
    auto decoder = TrackDecoder::open(std::make_shared<const std::vector<std::uint8_t>>(wave(1, 3, 16, data)));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->channels(), 3);
    std::vector<std::int16_t> out;
    // 100 frames are asked for but 14 / 6 leaves only 2 whole ones, so read() returns the frames
    // it delivered, not the samples.
    EXPECT_EQ(decoder->read(out, 100), 2u);
    EXPECT_EQ(out.size(), 6u);
    // The sixth sample is made of data bytes 10 and 11, 0x0A and 0x0B, low byte first.
    EXPECT_EQ(out[5], std::int16_t(0x0B0A));
    // Bytes 12 and 13 are left over and must not come out as a partial frame, which would shift
    // the channels.
    EXPECT_EQ(decoder->read(out, 100), 0u);
}

// ---------------------------------------------------------------------------
// Channels over the mixer

// A stage with a mixer whose output is pulled like the audio thread's.
struct Player {
    std::unique_ptr<Stage> stage = g5world::stage();
    Audio audio;

    // The default Fixes {} has the mended behaviour switched on; tests of the other state pass
    // Fixes::original().
    explicit Player(Fixes fixes = {})
    {
        stage->set_audio(audio);
        stage->set_fixes(fixes);
    }
    // One frame of 1/60 s: the stage's update, then the mixer plays it.
    void frame()
    {
        // The update comes first because it is what hands samples to the mixer; filling first
        // would play a frame before the track's first samples arrive.
        stage->music_update(1.0 / 60.0);
        // 22050 / 60 is 367.5 frames, rounded up to 368, times two output channels. The mixer
        // therefore runs slightly ahead of the stage's clock: 60 calls take 22,080 frames, not
        // 22,050.
        std::vector<float> out(368 * 2);
        audio.fill(out, 22050, 2);
    }
    MusicChannel const& channel(std::size_t k) const { return stage->music().channels[k]; }
};

// The tracks a channel plays, one entry each time a new track starts (a
// track starts with nothing pushed; the first frame pushes it all).
std::vector<std::size_t> track_order(Player& p, std::size_t frames)
{
    std::vector<std::size_t> order;
    auto note = [&] {
        auto const& c = p.channel(0);
        if (c.stream && c.stream->pushed == 0)
            order.push_back(c.track);
    };
    // music_play has already opened the first track, so it is noted before any frame pushes its
    // samples and hides it from the test for 0.
    note();
    for (std::size_t i = 0; i < frames; ++i) {
        p.frame();
        note();
    }
    return order;
}

TEST(Q5MusicPlay, InOrderThenStops)
{
    Player p;
    p.stage->music_play(0, "plain");
    ASSERT_TRUE(p.channel(0).stream);
    EXPECT_EQ(p.channel(0).name, "plain");
    EXPECT_FLOAT_EQ(p.channel(0).gain, 0.8f);
    EXPECT_EQ(p.channel(0).fade, FadeState::None);
    // 120 frames are 2 s, long enough for both tracks to play out and for the channel to clear
    // itself, which the checks below look at.
    auto const order = track_order(p, 120);
    EXPECT_EQ(order, (std::vector<std::size_t> { 0, 1 }));
    EXPECT_FALSE(p.channel(0).stream);
    EXPECT_TRUE(p.channel(0).name.empty());
    EXPECT_FALSE(p.audio.is_playing(kMusicSlot));
}

TEST(Q5MusicPlay, LoopStartsAgainAfterTheLast)
{
    Player p;
    p.stage->music_play(0, "loop");
    auto const order = track_order(p, 150); // 2.5 s of 0.2 s tracks
    // At 0.2 s a track, 2.5 s hold about twelve starts. Asking for eight leaves room for frames
    // lost between one track's end and the next one's start.
    ASSERT_GE(order.size(), 8u);
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i % 2) << i;
    EXPECT_EQ(p.channel(0).name, "loop");
}

TEST(Q5MusicPlay, RndDrawsEveryTrack)
{
    Player p;
    p.stage->music_play(0, "rnd");
    auto const order = track_order(p, 150);
    // The stage's generator from seed 1: the first draw picks the start,
    // every track end draws again.
    std::uint32_t seed = 1;
    // Repeats the stage's generator step by step; the 32-bit product wraps on purpose. From seed 1
    // the draws are 41, 18467, 6334 and 26500, so modulo 3 the tracks are 2, 2, 1, 1: the same
    // track may come twice in a row.
    auto draw = [&] {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFFu;
    };
    ASSERT_GE(order.size(), 4u);
    // One draw is taken for each track started, so any other draw from the stage's generator
    // during play would shift the whole sequence and fail here.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], draw() % 3) << i;
}

TEST(Q5MusicPlay, RepeatCounts)
{
    {
        Player p;
        p.stage->music_play(0, "forever");
        // -1 stands for endless repeats and is not counted down, as the same check after 4 s
        // shows.
        EXPECT_EQ(p.channel(0).loops_left, -1);
        for (int i = 0; i < 240; ++i) // 4 s of a 0.2 s track
            p.frame();
        ASSERT_TRUE(p.channel(0).stream);
        EXPECT_FALSE(p.channel(0).stream->ended);
        // The 240 frames take 88,320 frames from the mixer, so a stream that keeps up has pushed
        // more than 88,200. The count runs on over some twenty passes of the track, since a repeat
        // goes on in the same stream.
        EXPECT_GT(p.channel(0).stream->pushed, 4u * 22050u);
        EXPECT_EQ(p.channel(0).loops_left, -1);
    }
    {
        Player p;
        p.stage->music_play(0, "thrice");
        EXPECT_EQ(p.channel(0).loops_left, 3);
        for (int i = 0; i < 120; ++i)
            p.frame();
        EXPECT_FALSE(p.channel(0).stream); // played out, the list ended
        EXPECT_GE(p.audio.played(kMusicSlot).value_or(0), 0u);
    }
    {
        // Three plays of 4,410 frames reach the mixer, no more.
        Player p;
        p.stage->music_play(0, "thrice");
        p.frame();
        ASSERT_TRUE(p.channel(0).stream);
        // The stream is ended once its last samples are pushed, yet it stays until the mixer has
        // played them. Here one update pushes the whole 0.6 s ahead.
        EXPECT_TRUE(p.channel(0).stream->ended);
        EXPECT_EQ(p.channel(0).stream->pushed, 3u * 4410u);
        // The count is the total number of plays, and only restarts lower it: 3 falls to 2 and
        // then 1, and the third play is the last.
        EXPECT_EQ(p.channel(0).loops_left, 1);
    }
}

TEST(Q5MusicPlay, EmptyTrackForeverEndsAfterOneRestart)
{
    Player p;
    p.stage->music_play(0, "empty999");
    ASSERT_TRUE(p.channel(0).stream);
    // One frame must be enough. A track without samples never fills the mixer, so restarting it
    // without a limit would keep the update from returning.
    p.frame();
    EXPECT_FALSE(p.channel(0).stream); // ended, drained, the list ended
}

TEST(Q5MusicPlay, WithoutMixerNothingIsDecoded)
{
    auto stage = g5world::stage();
    stage->music_play(0, "plain");
    for (int i = 0; i < 120; ++i)
        stage->music_update(1.0 / 60.0);
    ASSERT_TRUE(stage->music().channels[0].stream);
    // Time alone does not move a playlist on: the same 120 updates that finish "plain" with a
    // mixer leave it here on its first track with nothing pushed.
    EXPECT_EQ(stage->music().channels[0].stream->pushed, 0u);
    EXPECT_EQ(stage->music().channels[0].track, 0u);
}

TEST(Q5MusicPlay, Warnings)
{
    struct Case {
        std::uint32_t channel;
        char const* name;
        char const* warning; // empty: none
    };
    // The channel is unsigned in the call but signed in the warning, so 0xFFFFFFFF reads as -1.
    // Paths in warnings are relative to the game folder, and a name that climbs out of the music
    // folder is refused by its path.
    Case const cases[] = {
        { 7, "plain", "music channel 7" },
        { 0xFFFFFFFFu, "plain", "music channel -1" },
        { 0, "nope", "datas/sounds/music/nope.mls: not found" },
        { 0, "../x", "datas/sounds/music/../x.mls: leaves the game folder" },
        { 0, "missing", "datas/sounds/music/gone.ogg: not found" },
        { 0, "bad", "datas/sounds/music/bad.ogg: neither Ogg Vorbis nor PCM WAVE" },
        { 0, "none", "" },
    };
    for (auto const& c : cases) {
        auto stage = g5world::stage();
        stage->music_play(c.channel, c.name);
        if (*c.warning)
            EXPECT_EQ(stage->warnings(), std::vector<std::string> { c.warning }) << c.name;
        else
            EXPECT_TRUE(stage->warnings().empty()) << c.name;
        // Channel 0 is checked for the bad channel numbers too: they must not land on the first
        // channel.
        EXPECT_FALSE(stage->music().channels[0].stream) << c.name;
    }
    // A track that cannot be read leaves the playlist in place.
    auto stage = g5world::stage();
    stage->music_play(0, "missing");
    EXPECT_EQ(stage->music().channels[0].name, "missing");
    EXPECT_TRUE(stage->music().channels[0].playlist);
    // A playlist without tracks changes nothing.
    stage->music_play(1, "none");
    EXPECT_TRUE(stage->music().channels[1].name.empty());
}

// ---------------------------------------------------------------------------
// Fades

// Frames of 1/60 s until the channel's fade has ended.
int frames_to_fade_end(Stage& stage, std::size_t channel)
{
    int frames = 0;
    // The limit of 1000 frames turns a fade that never ends into a failed count instead of a hang.
    // No mixer is needed, since fades advance with the time given to music_update.
    while (stage.music().channels[channel].fade != FadeState::None && frames < 1000) {
        stage.music_update(1.0 / 60.0);
        ++frames;
    }
    return frames;
}

TEST(Q5MusicFade, TwoSecondsTakeAQuarterInTheOriginal)
{
    struct Case {
        Fixes fixes;
        int frames; // 1/60 s each
    };
    // The call asks for 2 s. Fixes::original() ends it after 30 frames, 0.5 s; the mended state
    // takes the full 120.
    Case const cases[] = { { Fixes::original(), 30 }, { Fixes {}, 120 } };
    for (auto const& c : cases) {
        auto stage = g5world::stage();
        stage->set_fixes(c.fixes);
        stage->music_play(0, "forever"); // full volume, no fade-in
        ASSERT_FLOAT_EQ(stage->music().channels[0].gain, 1.0f);
        stage->call(engine::calls::MusicFade { 0, 0.2f, 2.0f });
        EXPECT_EQ(stage->music().channels[0].fade, FadeState::Falling);
        int const frames = frames_to_fade_end(*stage, 0);
        EXPECT_GE(frames, c.frames);
        // One frame more is allowed because 1/60 s has no exact binary value, so the summed time
        // may fall just short of the end.
        EXPECT_LE(frames, c.frames + 1);
        EXPECT_FLOAT_EQ(stage->music().channels[0].gain, 0.2f);
        EXPECT_TRUE(stage->music().channels[0].stream); // a fade to 0.2 stops nothing
    }
}

TEST(Q5MusicFade, FadeInOfTheTrack)
{
    for (auto fixes : { Fixes::original(), Fixes {} }) {
        auto stage = g5world::stage();
        stage->set_fixes(fixes);
        stage->music_play(0, "faded"); // vol 50, tpsfi 2000
        // A reference into the live channel, so the gain read after the fade is the new one.
        auto const& c = stage->music().channels[0];
        EXPECT_EQ(c.fade, FadeState::Rising);
        EXPECT_EQ(c.gain, 0.0f);
        int const frames = frames_to_fade_end(*stage, 0);
        int const expected = fixes.music_fades ? 120 : 30;
        EXPECT_GE(frames, expected);
        EXPECT_LE(frames, expected + 1);
        // The fade rises to the track's own volume, 50 out of 100, not to full level.
        EXPECT_FLOAT_EQ(c.gain, 0.5f);
    }
}

TEST(Q5MusicFade, StopWithFadeStartsThePending)
{
    for (auto fixes : { Fixes::original(), Fixes {} }) {
        auto stage = g5world::stage();
        stage->set_fixes(fixes);
        stage->music_play(0, "forever");
        stage->music_play(0, "forever"); // the same name: nothing
        EXPECT_TRUE(stage->music().channels[0].pending.empty());
        // A different name does not interrupt the playing list; it waits as the pending one until
        // the channel stops.
        stage->music_play(0, "thrice");
        EXPECT_EQ(stage->music().channels[0].pending, "thrice");
        EXPECT_EQ(stage->music().channels[0].name, "forever");
        stage->call(engine::calls::MusicStop { 0, 0.5f });
        EXPECT_EQ(stage->music().channels[0].fade, FadeState::FallingThenStop);
        // Called only to let the time pass; both switch states must end with the pending list
        // playing, so the number of frames does not matter here.
        frames_to_fade_end(*stage, 0);
        EXPECT_EQ(stage->music().channels[0].name, "thrice");
        EXPECT_TRUE(stage->music().channels[0].pending.empty());
        EXPECT_TRUE(stage->music().channels[0].stream);
    }
}

TEST(Q5MusicFade, StopWithoutFadeKeepsThePendingWhenMended)
{
    struct Case {
        Fixes fixes;
        char const* name;    // the channel's playlist afterwards
        char const* pending; // and its pending one
    };
    // With no fade time, Fixes::original() empties the channel and leaves "thrice" waiting. The
    // mended state starts it within the same call, so nothing is pending any more.
    Case const cases[] = { { Fixes::original(), "", "thrice" }, { Fixes {}, "thrice", "" } };
    for (auto const& c : cases) {
        auto stage = g5world::stage();
        stage->set_fixes(c.fixes);
        stage->music_play(0, "forever");
        stage->music_play(0, "thrice");
        stage->call(engine::calls::MusicStop { 0, 0.0f });
        EXPECT_EQ(stage->music().channels[0].name, c.name);
        EXPECT_EQ(stage->music().channels[0].pending, c.pending);
        // A stream is expected exactly where the table gives a playlist name.
        EXPECT_EQ(bool(stage->music().channels[0].stream), *c.name != 0);
    }
}

TEST(Q5MusicFade, FadeToZeroStopsAndStopAllStopsEveryChannel)
{
    auto stage = g5world::stage();
    stage->music_play(0, "forever");
    stage->music_play(1, "thrice");
    // A fade of no time sets the gain and stops nothing.
    stage->call(engine::calls::MusicFade { 0, 0.0f, 0.0f });
    // An update is run so that a stop put off to the next frame would show as well.
    stage->music_update(1.0 / 60.0);
    EXPECT_TRUE(stage->music().channels[0].stream);
    // Brings the gain back to 1 so that the next fade really falls; the channel is still playing
    // at gain 0.
    stage->call(engine::calls::MusicFade { 0, 1.0f, 0.0f });
    stage->music_update(1.0 / 60.0);
    // A fade down to 0 stops the channel.
    stage->call(engine::calls::MusicFade { 0, 0.0f, 0.1f });
    frames_to_fade_end(*stage, 0);
    EXPECT_FALSE(stage->music().channels[0].stream);
    EXPECT_TRUE(stage->music().channels[1].stream);
    stage->call(engine::calls::MusicStopAll { 0.0f });
    // No update lies between the call and this check: a stop without fade takes effect at once.
    EXPECT_FALSE(stage->music().channels[1].stream);
    stage->call(engine::calls::MusicStop { -1, 0.0f }); // ignored
    // MusicStop passes over channel -1 silently, whereas music_play warns about it.
    EXPECT_TRUE(stage->warnings().empty());
}

TEST(Q5MusicFade, DuckingHalvesTheLevelOverASecond)
{
    Player p;
    p.stage->music_play(0, "forever");
    p.stage->duck();
    // Ducks are counted, not multiplied: the second one must not take the level below 0.5.
    p.stage->duck();
    for (int i = 0; i < 30; ++i)
        p.frame();
    // Half of the second has passed, so the level is halfway from 1 to 0.5. A frame moves it by
    // about 0.008, so the tolerance covers some two frames.
    EXPECT_NEAR(p.stage->music().level.level, 0.75f, 0.02f);
    for (int i = 0; i < 40; ++i)
        p.frame();
    EXPECT_FLOAT_EQ(p.stage->music().level.level, 0.5f);
    p.stage->unduck();
    // One duck is still held, so the level stays at 0.5 and no fade starts; only the last unduck
    // lets it rise again.
    EXPECT_EQ(p.stage->music().level.ducks, 1u);
    EXPECT_FALSE(p.stage->music().level.fading);
    p.stage->unduck();
    for (int i = 0; i < 70; ++i)
        p.frame();
    EXPECT_FLOAT_EQ(p.stage->music().level.level, 1.0f);
    // A new music volume sets the level at once.
    p.stage->options().music_vol = 0.3f;
    p.frame();
    EXPECT_FLOAT_EQ(p.stage->music().level.level, 0.3f);
    // The end of the game stops every channel.
    p.stage->end_game();
    EXPECT_FALSE(p.channel(0).stream);
    EXPECT_FALSE(p.audio.is_playing(kMusicSlot));
}

} // namespace

namespace {

TEST(Q5MusicPlay, HeldWhileAMenuIsOpenExceptChannelFour)
{
    Player p;
    p.stage->music_play(0, "forever");
    p.stage->music_play(4, "forever");
    p.frame();
    auto const played0 = p.audio.played(kMusicSlot).value_or(0);
    // Channel k plays in mixer slot kMusicSlot + k, so channel 4's progress is read four slots on.
    auto const played4 = p.audio.played(kMusicSlot + 4).value_or(0);
    // Without this, the check that channel 0 stands still would also pass if it had never played
    // at all.
    ASSERT_GT(played0, 0u);
    p.stage->hold_sound(true);
    p.frame();
    EXPECT_EQ(p.audio.played(kMusicSlot).value_or(0), played0);
    EXPECT_GT(p.audio.played(kMusicSlot + 4).value_or(0), played4);
    p.stage->hold_sound(false);
    p.frame();
    // The stream was paused, not dropped: after the release the count goes on from where it stood.
    EXPECT_GT(p.audio.played(kMusicSlot).value_or(0), played0);
}

} // namespace

} // namespace quelvara5_music_test
