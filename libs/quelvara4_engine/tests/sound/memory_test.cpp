// The 3D edition's sound and memory: mixing and the core's pulls ask for no
// memory at all (the audio thread's work), a mix of more frames than one
// pass holds is the same as passes mixed in turn, and a sound that the
// system refuses memory for at any of its steps is left out with a logged
// line while the game goes on.
#include "quelvara4_engine/sound/audio_core.h"
#include "quelvara4_engine/sound/oalmix.h"
#include "quelvara4_engine/sound/sound.h"

#include "allocations.h"

#include "quelvara_base/testing/quelvara_testing.h"
#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sound_memory_test {

namespace {

namespace oalmix = quelvara4_engine::oalmix;
namespace sound = quelvara4_engine::sound;

std::shared_ptr<const std::vector<std::int16_t>> ramp(std::size_t samples, int slope)
{
    auto v = std::make_shared<std::vector<std::int16_t>>(samples);
    for (std::size_t i = 0; i < samples; ++i)
        (*v)[i] = static_cast<std::int16_t>((static_cast<int>(i) * slope) % 30000);
    return v;
}

// Four playing sources of both widths and three rates, two of them over a
// queue of two buffers, gains gliding.
void fill_mixer(oalmix::Mixer& mixer)
{
    ASSERT_TRUE(mixer.buffer_data(1, ramp(40000, 3), 2, 44100));
    ASSERT_TRUE(mixer.buffer_data(2, ramp(9000, -7), 1, 22050));
    ASSERT_TRUE(mixer.buffer_data(3, ramp(30000, 11), 2, 48000));
    ASSERT_TRUE(mixer.buffer_data(4, ramp(5000, 5), 1, 11025));
    struct Start {
        oalmix::SourceId id;
        std::vector<oalmix::BufferId> queue;
        float gain;
    };
    for (auto const& s : { Start { 10, { 1 }, 0.5f }, Start { 11, { 2, 4 }, 0.9f }, Start { 12, { 3, 1 }, 1.0f }, Start { 13, { 4 }, 0.25f } }) {
        auto& source = mixer.add_source(s.id);
        source.queue = s.queue;
        source.target_gain = s.gain;
        source.start();
    }
}

TEST(Q4SoundMemory, MixingAndPullingAskForNoMemory)
{
    sound::AudioCore core;
    fill_mixer(core.mixer());
    if (HasFatalFailure())
        return;
    std::vector<std::int16_t> out(2 * 12000);
    std::vector<std::int16_t> wide(2 * (oalmix::kPassFrames + 900));
    std::size_t const asked = q4_allocations::g_asked.load();
    quelvara_testing::allocation_meter::PeakScope scope;
    for (std::size_t samples : { 2u, 1u, 2204u, 3000u, 24000u, 441u })
        core.pull(std::span(out).first(samples));
    core.skip_block();
    core.skip_block();
    core.mixer().mix(std::span(wide));
    core.pull(std::span(out).first(5000));
    EXPECT_EQ(q4_allocations::g_asked.load(), asked);
    EXPECT_EQ(scope.peak_above_start(), 0u);
    // The sources did play: the output is not silence.
    EXPECT_TRUE(std::any_of(out.begin(), out.begin() + 5000, [](std::int16_t s) { return s != 0; }));
}

struct PassCase {
    char const* name;
    std::size_t frames;
    std::vector<std::size_t> passes; // the calls of the vector mix it equals
};

class Q4SoundMemoryPasses : public testing::TestWithParam<PassCase> { };

TEST_P(Q4SoundMemoryPasses, ASpanMixIsTheSameAsItsPassesMixedInTurn)
{
    auto const& c = GetParam();
    oalmix::Mixer in_place;
    oalmix::Mixer appended;
    fill_mixer(in_place);
    fill_mixer(appended);
    if (HasFatalFailure())
        return;
    // Twice over, so that the second call starts from gliding gains and
    // positions past the first buffers.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::int16_t> mixed(2 * c.frames, 1234);
        in_place.mix(std::span(mixed));
        std::vector<std::int16_t> expected;
        for (std::size_t pass : c.passes)
            appended.mix(pass, expected);
        ASSERT_EQ(mixed, expected) << round;
    }
    for (oalmix::SourceId id : { 10u, 11u, 12u, 13u }) {
        EXPECT_EQ(in_place.source(id)->position, appended.source(id)->position) << id;
        EXPECT_EQ(in_place.source(id)->queue_index, appended.source(id)->queue_index) << id;
        EXPECT_EQ(in_place.source(id)->gain_left, appended.source(id)->gain_left) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Q4SoundMemory, Q4SoundMemoryPasses,
    testing::Values(PassCase { "Nothing", 0, { 0 } }, PassCase { "OneFrame", 1, { 1 } }, PassCase { "ABlock", 1102, { 1102 } },
        PassCase { "APass", oalmix::kPassFrames, { oalmix::kPassFrames } },
        PassCase { "APassAndOne", oalmix::kPassFrames + 1, { oalmix::kPassFrames, 1 } },
        PassCase { "TwoPassesAndMore", 2 * oalmix::kPassFrames + 700, { oalmix::kPassFrames, oalmix::kPassFrames, 700 } }),
    [](auto const& info) { return std::string(info.param.name); });

// One way the game starts a sound, over the generated game's files.
struct StartCase {
    char const* name;
    std::function<void(sound::Sounds&, sound::Q4Files const&)> start;
    char const* told; // the sound as the line names it
};

class Q4SoundMemoryRefused : public testing::TestWithParam<StartCase> { };

// Each allocation of the start refused in turn, the first, the second, ...
// until the start needs no more: none escapes, the line names the sound,
// and the sounds go on (the mixer keeps no source of a sound left out,
// the next updates mix, the same sound starts once memory is given).
TEST_P(Q4SoundMemoryRefused, TheSoundIsLeftOutAndTheGameGoesOn)
{
    G4_WORLD_OR_SKIP();
    auto const& c = GetParam();
    auto opened = sound::Q4Files::open_dir(world.folder, world.table());
    ASSERT_TRUE(opened);
    auto const& files = opened->first;
    std::size_t refused = 0;
    std::size_t told = 0;
    for (std::size_t n = 1; n < 10000; ++n) {
        sound::Sounds sounds(files.language());
        bool came = false;
        std::string logged;
        logged = quelvara_testing::warnings_while([&] {
            q4_allocations::RefuseOne refusal(n);
            c.start(sounds, files);
            came = refusal.refused();
        });
        if (!came)
            break;
        ++refused;
        SCOPED_TRACE(n);
        // A refusal that a reader tells in its own words (a file that
        // could not be read) needs no line of its own.
        if (logged.find("not enough memory for the sound") != std::string::npos) {
            ++told;
            EXPECT_NE(logged.find(c.told), std::string::npos) << logged;
            EXPECT_NE(logged.find("\": it is left out"), std::string::npos) << logged;
        }
        for (double now = 0; now <= 500; now += 50)
            sounds.update(files, now);
        std::vector<std::int16_t> out(4410);
        sounds.core()->lock()->pull(out);
        // Started again with memory given, it plays.
        c.start(sounds, files);
        auto core = sounds.core()->lock();
        EXPECT_GE(core->mixer().source_count(), 1u);
    }
    EXPECT_GT(refused, 3u);
    EXPECT_GT(told, 0u);
}

INSTANTIATE_TEST_SUITE_P(Q4SoundMemory, Q4SoundMemoryRefused,
    testing::Values(StartCase { "Music", [](sound::Sounds& s, sound::Q4Files const& f) { s.play_music(f, "Music/Theme.ogg"); }, "Music/Theme.ogg" },
        StartCase { "FreeSound", [](sound::Sounds& s, sound::Q4Files const& f) { s.play_free_sound(f, "Sounds/Click.wav", 0.5f); },
            "Sounds/Click.wav" },
        StartCase { "PlayedSound", [](sound::Sounds& s, sound::Q4Files const& f) { s.play_sound(f, "click", "Sounds/Click.wav", 1); },
            "Sounds/Click.wav" },
        StartCase { "Voice", [](sound::Sounds& s, sound::Q4Files const& f) { s.play_voice(f, "Dlg01.ogg"); }, "Dlg01.ogg" }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace

} // namespace sound_memory_test
