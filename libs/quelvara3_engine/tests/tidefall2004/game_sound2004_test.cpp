// The game's 2004 sound operations over a generated installation with the
// generator's 2004 playlists, tracks and effects (g3e2004_media.py): STARTMUSIK through the game's own
// file access and mixer, the pump and tick, PLAYSOUND through #SONS#.
#include "../core/game_world.h"

#include "quelvara_test_support/vorbis_oracle.h"

#include <gtest/gtest.h>

namespace {

using quelvara3_engine::core::test_world::World;
using quelvara3_engine::core::Audio;

class GameSound2004 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!quelvara_testing::have_tool("oggenc"))
            GTEST_SKIP() << "oggenc is not installed";
        // The 2004 media of the generator, over a generated game-3 folder.
        auto tools = quelvara_testing::source_dir() / "tools" / "g3world";
        auto result = quelvara_testing::run("/usr/bin/python3 -c " +
            quelvara_testing::shell_quote("import sys; sys.path.insert(0, sys.argv[1]); import g3e2004_media; g3e2004_media.write(sys.argv[2])") +
            " " + quelvara_testing::shell_quote(tools.string()) + " " + quelvara_testing::shell_quote(m_world.datas("").string()) + " 2>&1");
        ASSERT_EQ(result.exit_code, 0) << result.out;
    }

    World m_world {""};
};

TEST_F(GameSound2004, MusicPlaysItsListThroughTheMixer)
{
    auto g = m_world.game();
    g.start_music_2004("couche2 port");
    auto const& sound = g.sound_2004();
    EXPECT_EQ(sound.opened, std::vector<std::string>{"music/mer.ogg"});
    EXPECT_TRUE(sound.music.slot(1).open);
    // Volume 80 at the configured volumes reaches channel 23's gains.
    Audio const& audio = g.audio();
    EXPECT_EQ(audio.played(23), 0u);
    g.pump_music_2004();
    std::uint64_t const frames = quelvara3_engine::music2004::ogg_frames(quelvara_testing::read_file(m_world.datas("music/mer.ogg")));
    // The track is shorter than the look-ahead and plays once: all of it is queued.
    ASSERT_NE(sound.streams.stream(1), nullptr);
    EXPECT_EQ(sound.streams.stream(1)->decoded, frames);
    EXPECT_TRUE(sound.streams.stream(1)->drained);
    // Played to its end-of-track point: the pump reports it and the tick
    // moves on to the next track.
    Audio mixer = audio; // a handle to the same mix
    for (std::uint64_t played = 0; played < frames; played += 1000) {
        std::vector<float> out(2000);
        mixer.fill(out, 22050, 2);
        g.pump_music_2004();
    }
    EXPECT_TRUE(sound.music.slot(1).ended);
    g.tick_music_2004();
    EXPECT_EQ(sound.opened, (std::vector<std::string>{"music/mer.ogg", "music/vent.ogg"}));
    // The second track fades in from silence over 2,000 ms; 10 ticks in,
    // STOPMUSIK fades it out over its 2,000 ms from there: 30 steps of a
    // thirtieth leave a rounding crumb above 0 (16.666668 in single
    // precision), so the slot closes at the 31st tick, as IEEE arithmetic
    // worked out apart from this code gives.
    EXPECT_EQ(sound.music.slot(1).fade, 1);
    for (int i = 0; i < 10; ++i)
        g.tick_music_2004();
    g.stop_music_2004("couche2");
    EXPECT_EQ(sound.music.slot(1).fade, 3);
    int ticks = 0;
    while (sound.music.slot(1).open && ticks < 100) {
        g.tick_music_2004();
        ++ticks;
    }
    EXPECT_EQ(ticks, 31);
    EXPECT_FALSE(audio.played(23).has_value());
}

TEST_F(GameSound2004, PlaySoundGoesThroughTheSonsTable)
{
    auto g = m_world.game();
    std::string_view const defnames = "#SONS#\r\nPorte, porte.wav\r\nCasse, casse.ogg\r\n";
    g.load_tables_2004(quelvara3_data::tokens::bytes_of(defnames));
    EXPECT_EQ(g.sons_path("porte"), std::optional<std::string>("sfx\\porte.wav"));
    EXPECT_EQ(g.sons_path("PORTE(1)"), std::optional<std::string>("sfx\\porte.wav"));
    EXPECT_FALSE(g.sons_path("fenetre").has_value());
    g.start_trace();
    // "porte.wav" has no Ogg beside it: it plays as the RIFF PCM it is.
    g.play_sound_2004("porte");
    EXPECT_TRUE(g.audio().is_playing(1));
    EXPECT_EQ(g.sound_2004().sfx.samples().at("sfx\\porte.wav").pcm.rate, 11025u);
    g.stop_sound_2004("PORTE");
    EXPECT_FALSE(g.audio().is_playing(1));
    EXPECT_TRUE(g.sound_2004().sfx.samples().empty());
    EXPECT_EQ(*g.trace(), (std::vector<std::string>{"sfx load sfx\\porte.wav 0 0", "sfx play sfx\\porte.wav", "sfx remove sfx\\porte.wav"}));
    g.play_sound_2004("fenetre"); // unknown: nothing
    EXPECT_FALSE(g.audio().is_playing(1));
    // An effect that is no sound: a silent entry, and loading it answers false.
    g.play_sound_2004("casse");
    EXPECT_FALSE(g.audio().is_playing(1));
    EXPECT_FALSE(g.load_sfx_2004("sfx\\casse.ogg", 0, false));
    EXPECT_TRUE(g.sound_2004().sfx.samples().contains("sfx\\casse.ogg"));
}

} // namespace
