// The music stream's ring over the mixer's slot 0: cursor in bytes, moves,
// writes that copy shared samples first and drop what passes the end.
#include "quelvara2_engine/sound/music_ring.h"

#include <gtest/gtest.h>

namespace sound_music_ring_test {

namespace {

using namespace quelvara2_engine;

sound::Pcm ring_pcm(std::uint16_t channels)
{
    return { std::make_shared<std::vector<std::int16_t>>(music::kRingBytes / 2, 0), sound::kMixRate, channels };
}

TEST(MusicRing, EmptySlotHasNoCursorAndTakesNothing)
{
    sound::Voices voices;
    sound::MusicRing ring(voices);
    EXPECT_EQ(ring.cursor(), std::nullopt);
    ring.set_cursor(100);
    std::int16_t const data[] = { 1, 2 };
    ring.write(0, data);
    EXPECT_FALSE(voices.is_playing(0));
}

TEST(MusicRing, CursorAndMovesInBytesOfFrames)
{
    sound::Voices voices;
    voices.play(0, ring_pcm(2), true, 0, 0);
    sound::MusicRing ring(voices);
    EXPECT_EQ(ring.cursor(), 0);
    ring.set_cursor(442368);
    EXPECT_EQ(ring.cursor(), 442368);
    // Offsets inside a stereo frame fall back to its start.
    ring.set_cursor(1003);
    EXPECT_EQ(ring.cursor(), 1000);
    // Mixing moves the voice on: 100 frames of 4 bytes.
    std::vector<float> out(200);
    voices.fill(out, sound::kMixRate, 2);
    EXPECT_EQ(ring.cursor(), 1400);
    sound::Voices mono;
    mono.play(0, ring_pcm(1), true, 0, 0);
    sound::MusicRing mono_ring(mono);
    mono_ring.set_cursor(1001);
    EXPECT_EQ(mono_ring.cursor(), 1000);
}

TEST(MusicRing, WritesCopySharedSamplesAndStopAtTheEnd)
{
    sound::Voices voices;
    auto pcm = ring_pcm(2);
    voices.play(0, pcm, true, 0, 0);
    sound::MusicRing ring(voices);
    std::vector<std::int16_t> const chunk(8, 77);
    ring.write(10, chunk);
    // The engine's copy keeps its zeros: the voice's samples were copied first.
    EXPECT_EQ((*pcm.samples)[5], 0);
    auto const mine = voices.with_mixer([](sound::Mixer& m) { return m.voice(0)->samples; });
    EXPECT_EQ((*mine)[4], 0);
    EXPECT_EQ((*mine)[5], 77);
    EXPECT_EQ((*mine)[12], 77);
    EXPECT_EQ((*mine)[13], 0);
    // Past the end: what fits is written, the rest dropped; negative offsets
    // write from 0.
    ring.write(music::kRingBytes - 4, chunk);
    ring.write(-50, std::vector<std::int16_t>(2, 9));
    voices.with_mixer([](sound::Mixer& m) {
        auto const& s = *m.voice(0)->samples;
        EXPECT_EQ(s.size(), std::size_t(music::kRingBytes / 2));
        EXPECT_EQ(s[s.size() - 1], 77);
        EXPECT_EQ(s[0], 9);
        EXPECT_EQ(s[1], 9);
    });
}

} // namespace

} // namespace sound_music_ring_test
