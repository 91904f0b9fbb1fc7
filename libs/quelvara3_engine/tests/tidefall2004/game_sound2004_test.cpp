// The game's 2004 sound operations over a generated installation with
// made-up playlists, tracks and effects: STARTMUSIK through the game's own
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
        auto pcm = vorbis_oracle::make_pcm(2, 22050, 0.6, 4);
        ASSERT_TRUE(vorbis_oracle::encode(m_world.dir, "t.ogg", pcm, 2, 22050, 1));
        std::filesystem::create_directories(m_world.datas("music"));
        std::filesystem::create_directories(m_world.datas("sfx"));
        std::filesystem::copy_file(m_world.dir / "t.ogg", m_world.datas("music/mer.ogg"));
        std::filesystem::copy_file(m_world.dir / "t.ogg", m_world.datas("music/vent.ogg"));
        std::filesystem::copy_file(m_world.dir / "t.ogg", m_world.datas("sfx/porte.ogg"));
        quelvara_testing::write_file(m_world.datas("music/port.mls"), std::string_view("mer.ogg vol=80 tpsfi=0 tpsfo=0\r\nvent.ogg tpsfi=0\r\n"));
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
    std::uint64_t const frames = quelvara3_engine::music2004::ogg_frames(quelvara_testing::read_file(m_world.dir / "t.ogg"));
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
    // STOPMUSIK fades the second track out over its default 2,000 ms: 30 ticks.
    g.stop_music_2004("couche2");
    EXPECT_EQ(sound.music.slot(1).fade, 3);
    int ticks = 0;
    while (sound.music.slot(1).open && ticks < 100) {
        g.tick_music_2004();
        ++ticks;
    }
    EXPECT_EQ(ticks, 30);
    EXPECT_FALSE(audio.played(23).has_value());
}

TEST_F(GameSound2004, PlaySoundGoesThroughTheSonsTable)
{
    auto g = m_world.game();
    std::string_view const defnames = "#SONS#\r\nPorte, porte.wav\r\n";
    g.load_tables_2004(quelvara3_data::tokens::bytes_of(defnames));
    EXPECT_EQ(g.sons_path("porte"), std::optional<std::string>("sfx\\porte.wav"));
    EXPECT_EQ(g.sons_path("PORTE(1)"), std::optional<std::string>("sfx\\porte.wav"));
    EXPECT_FALSE(g.sons_path("fenetre").has_value());
    g.start_trace();
    g.play_sound_2004("porte");
    EXPECT_TRUE(g.audio().is_playing(1));
    EXPECT_TRUE(g.sfx_playing_2004("sfx\\porte.wav"));
    g.stop_sound_2004("PORTE");
    EXPECT_FALSE(g.audio().is_playing(1));
    EXPECT_TRUE(g.sound_2004().sfx.samples().empty());
    EXPECT_EQ(*g.trace(), (std::vector<std::string>{"sfx load sfx\\porte.wav 0 0", "sfx play sfx\\porte.wav", "sfx remove sfx\\porte.wav"}));
    g.play_sound_2004("fenetre"); // unknown: nothing
    EXPECT_FALSE(g.audio().is_playing(1));
}

} // namespace
