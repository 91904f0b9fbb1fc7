// The sound channels over the generated game folder of tools/g4world: its
// Vorbis music loops and its WAVE click plays once, read from the folder.
#include "quelvara4_engine/sound/sound.h"

#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

namespace sound_world_sound_test {

namespace {

using namespace quelvara4_engine::sound;

TEST(Q4SoundWorld, MusicLoopsAndClickEndsOnTheClock)
{
    G4_WORLD_OR_SKIP();
    auto opened = Q4Files::open_dir(world.folder, world.table());
    ASSERT_TRUE(opened);
    auto const& files = opened->first;
    Sounds sounds(files.language());
    sounds.play_music(files, "Music/Theme.ogg");
    sounds.play_free_sound(files, "Sounds/Click.wav", 0.5f);
    ASSERT_TRUE(sounds.stream(Kind::Music)->playing);
    ASSERT_EQ(sounds.free_sounds().size(), 1u);
    // The click is a tenth of a second; the music one second, looping.
    for (double now = 0; now <= 3000; now += 1000.0 / 60.0)
        sounds.update(files, now);
    EXPECT_TRUE(sounds.free_sounds().empty());
    EXPECT_TRUE(sounds.stream(Kind::Music)->playing);
    EXPECT_TRUE(sounds.take_events().empty());
    // What the core mixes now is the music, not silence.
    std::vector<std::int16_t> out(4410);
    sounds.core()->lock()->pull(out);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::int16_t s) { return s != 0; }));
}

} // namespace

} // namespace sound_world_sound_test
