// Game 3's sounds on folders written by tools/g3world: the volume law, the
// effect table's channels and timing, voices and music through the mixer,
// the place sounds of a view and the animation sounds, and what bad names
// and undecodable files give.
#include "quelvara3_engine/core/game.h"

#include "quelvara_base/portable_math.h"
#include "quelvara_codecs/apc.h"

#include "quelvara_test_support/g3_world.h"
#include "game_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace core_sounds_test {

namespace {

using namespace quelvara3_engine::core;
namespace fs = std::filesystem;
using quelvara_base::log::Level;

using test_world::World;

std::size_t count_logged(Game const& g, Level level, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count(g.events(), Logged { level, std::string(text) }));
}

std::size_t count_traced(Game const& g, std::string_view line)
{
    return g.trace() ? static_cast<std::size_t>(std::ranges::count(*g.trace(), std::string(line))) : 0u;
}

// The first sample of a sound file, decoded on its own.
float first_sample(World const& w, std::string_view path)
{
    auto decoded = quelvara_codecs::apc::decode_apc(quelvara_testing::read_file(w.datas(path)));
    EXPECT_TRUE(decoded && !decoded->samples.empty()) << path;
    return decoded && !decoded->samples.empty() ? float(decoded->samples[0]) : 0.0f;
}

// The next stereo output frame at 22,050 Hz, the rate of every fixture sound.
std::pair<float, float> next_frame(Game const& g)
{
    Audio audio = g.audio();
    std::array<float, 2> out {};
    audio.fill(out, 22050, 2);
    return { out[0], out[1] };
}

float gain_of(std::int32_t m) { return quelvara_base::pm::exp10f(float(m) / 2000.0f); }

void write_volumes(World const& w, int global, int sfx, int voices, int music)
{
    quelvara_testing::write_file(w.datas("Quelvara3.cfg"),
        fmt::format("GlobalVolume\t= {}\r\nSFXVolume\t\t= {}\r\nVoicesVolume\t= {}\r\nMusicVolume\t\t= {}\r\n", global, sfx, voices, music));
}

TEST(Sounds, VolumeLaw)
{
    struct Case {
        std::int32_t global, setting;
        std::int64_t level;
        std::optional<std::int32_t> attenuation; // none: silent
    };
    Case const cases[] = {
        { 99, 99, 98, -17 },
        { 99, 50, 49, -619 },
        { 100, 100, 99, -8 }, // 0.01 as a float makes 100 × 100 fall short of 100
        { 99, 10, 9, -2091 },
        { 20, 50, 9, -2091 },
        { 99, 150, 148, 0 }, // out of range: full gain
        { 99, 0, 0, std::nullopt },
        { 0, 99, 0, std::nullopt },
        { 99, -4, -3, std::nullopt },
        { 10, 10, 0, std::nullopt }, // 0.99999997...
        { 1, 100, 0, std::nullopt },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(volume_level(c.global, c.setting), c.level) << c.global << " " << c.setting;
        EXPECT_EQ(volume_gain(c.global, c.setting), c.attenuation ? gain_of(*c.attenuation) : 0.0f) << c.global << " " << c.setting;
    }
    EXPECT_EQ(volume_gain(99, 99), quelvara_base::pm::exp10f(-17.0f / 2000.0f));
}

TEST(Sounds, MusicTrackNames)
{
    struct Case {
        char const* text;
        char const* track;
    };
    Case const cases[] = { { "1", "1" }, { "(1)", "1" }, { " \t2,3;", "2" }, { ";;(", "" }, { "", "" }, { "..\\..\\x", "..\\..\\x" } };
    for (auto const& c : cases)
        EXPECT_EQ(music_track(c.text), c.track) << c.text;
    EXPECT_EQ(quelvara3_engine::place_anim::world_name(1), "hoggar");
    EXPECT_EQ(quelvara3_engine::place_anim::world_name(2), "ldm");
    EXPECT_EQ(quelvara3_engine::place_anim::world_name(3), "bagdad");
    EXPECT_EQ(quelvara3_engine::place_anim::world_name(4), "paleo");
    EXPECT_EQ(quelvara3_engine::place_anim::world_name(5), "inter");
    EXPECT_EQ(quelvara3_engine::place_anim::world_name(0), "");
    EXPECT_EQ(quelvara3_engine::place_anim::world_name(6), "");
}

TEST(Sounds, EffectChannelsAndTiming)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    g.step(1.0);
    auto const fx = [](int n) { return fmt::format("sfx\\fx{}.apc", n); };
    for (int n = 1; n <= 7; ++n)
        ASSERT_TRUE(g.sfx_load(fx(n), 0, 1));
    // Six one-second effects take 16 to 21; a seventh cuts channel 16.
    for (int n = 1; n <= 7; ++n)
        g.sfx_play(fx(n));
    for (int n = 1; n <= 7; ++n) {
        auto const* e = g.sounds().effect(fx(n));
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->has_channel && e->playing && e->loaded);
        EXPECT_EQ(e->channel, n == 7 ? 16u : 15u + std::size_t(n)) << n;
        EXPECT_EQ(e->duration, 1.0);
        EXPECT_EQ(e->started, 1.0);
    }
    for (std::size_t ch = 16; ch <= 21; ++ch)
        EXPECT_TRUE(g.audio().is_playing(ch)) << ch;
    // By time, the cut effect still sounds.
    EXPECT_TRUE(g.sfx_playing(fx(1)));
    // Played again, an effect keeps its channel when no other sounds there.
    g.sfx_play(fx(3));
    EXPECT_EQ(g.sounds().effect(fx(3))->channel, 18u);
    // Names compare without regard to case; the table keeps one entry.
    g.sfx_play("SFX\\FX4.APC");
    EXPECT_EQ(g.sounds().effect(fx(4))->channel, 19u);
    EXPECT_EQ(g.sounds().effects.size(), 7u);

    // The half-second "sound001.apc" of the script's PLAYSOUND, timed by the clock alone.
    g.step(2.0);
    g.run_command("(PLAYSOUND=1)");
    auto const* s = g.sounds().effect("sfx\\sound001.apc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->duration, 0.5);
    EXPECT_EQ(s->kind, 1);
    EXPECT_EQ(s->channel, 16u); // every one-second effect ended at 2.0
    g.step(2.4999);
    EXPECT_TRUE(g.sfx_playing("sfx\\sound001.apc"));
    g.step(2.5);
    EXPECT_FALSE(g.sfx_playing("sfx\\sound001.apc"));
    EXPECT_TRUE(g.audio().is_playing(16)); // the mixer is not asked

    // Stopping clears the flag and the channel.
    g.step(3.0);
    g.sfx_play(fx(2));
    EXPECT_EQ(g.sounds().effect(fx(2))->channel, 17u);
    g.sfx_stop(fx(2));
    EXPECT_FALSE(g.sounds().effect(fx(2))->playing);
    EXPECT_FALSE(g.audio().is_playing(17));
    EXPECT_FALSE(g.sfx_playing(fx(2)));
}

TEST(Sounds, GainsThroughTheMixer)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    write_volumes(w, 99, 50, 10, 99);
    auto g = w.game();
    g.step(1.0);
    struct Case {
        char const* name;
        std::int32_t kind;
        std::int32_t attenuation;
    };
    // An effect follows SFXVolume, a voice VoicesVolume.
    Case const cases[] = { { "sfx\\fx1.apc", 1, -619 }, { "sfx\\fx2.apc", 2, -2091 }, { "sfx\\fx3.apc", 0, -619 } };
    for (auto const& c : cases) {
        g.sfx_stop_all();
        ASSERT_TRUE(g.sfx_load(c.name, 0, c.kind));
        g.sfx_play(c.name);
        std::string path = c.name;
        std::ranges::replace(path, '\\', '/');
        float const expected = first_sample(w, path) * 0x1p-15f * gain_of(c.attenuation);
        auto const [left, right] = next_frame(g);
        EXPECT_EQ(left, expected) << c.name;
        EXPECT_EQ(right, expected) << c.name;
    }
    // Music: channel 2, looping, at MusicVolume.
    g.sfx_stop_all();
    for (std::size_t ch = 16; ch <= 21; ++ch)
        EXPECT_FALSE(g.audio().is_playing(ch));
    g.start_music("1");
    ASSERT_TRUE(g.audio().is_playing(2));
    EXPECT_EQ(g.sounds().music_path, "music/hoggar/Muzik01.apc");
    auto decoded = quelvara_codecs::apc::decode_apc(quelvara_testing::read_file(w.datas("music/hoggar/Muzik01.apc")));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->channels, 2);
    auto const [left, right] = next_frame(g);
    EXPECT_EQ(left, float(decoded->samples[0]) * 0x1p-15f * gain_of(-17));
    EXPECT_EQ(right, gain_of(-17) * (float(decoded->samples[1]) * 0x1p-15f));
}

TEST(Sounds, SilentVolumesStillTime)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    write_volumes(w, 99, 0, 99, 99);
    auto g = w.game();
    g.step(1.0);
    g.sfx_load("sfx\\fx1.apc", 0, 1);
    g.sfx_play("sfx\\fx1.apc");
    EXPECT_TRUE(g.audio().is_playing(16));
    EXPECT_TRUE(g.sfx_playing("sfx\\fx1.apc"));
    EXPECT_EQ(next_frame(g), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(g.audio().played(16), 1u);
}

TEST(Sounds, MusicStartsOnceAndAgainAfterStop)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    g.run_command("(STARTMUSIK=1)");
    ASSERT_TRUE(g.audio().is_playing(2));
    Audio audio = g.audio();
    std::vector<float> out(2 * 30000);
    audio.fill(out, 22050, 2); // beyond the one-second track: it loops
    EXPECT_TRUE(g.audio().is_playing(2));
    EXPECT_EQ(g.audio().played(2), 30000u);
    // The same track while it plays is not restarted.
    g.start_music("(1)");
    EXPECT_EQ(g.audio().played(2), 30000u);
    // Stopped, it starts again from the beginning.
    g.run_command("(STOPMUSIK=1)");
    EXPECT_FALSE(g.audio().is_playing(2));
    g.start_music("1");
    EXPECT_EQ(g.audio().played(2), 0u);
    // A track that does not decode leaves the music as it was.
    audio.fill(out, 22050, 2);
    g.start_music("9");
    EXPECT_EQ(count_logged(g, Level::Warn, "music/hoggar/Muzik09.apc: not found or not APC"), 1u);
    EXPECT_EQ(g.sounds().music_path, "music/hoggar/Muzik01.apc");
    EXPECT_EQ(g.audio().played(2), 30000u);
    // Another track replaces it.
    g.start_music("2");
    EXPECT_EQ(g.sounds().music_path, "music/hoggar/Muzik02.apc");
    EXPECT_EQ(g.audio().played(2), 0u);
}

// Enters a view as the script does, the camera looking a quarter round from
// the first axis, level.
void enter(Game& g, std::int32_t view) { g.enter_view(view, float(std::numbers::pi / 2), 0.0f); }

TEST(Sounds, StopAllStopsEffectsAndPlaceSounds)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    g.start_trace();
    ASSERT_TRUE(g.load_wam("sonore.wam"));
    enter(g, 2);
    g.place_sounds();
    for (int n = 1; n <= 2; ++n) {
        g.sfx_load(fmt::format("sfx\\fx{}.apc", n), 0, 1);
        g.sfx_play(fmt::format("sfx\\fx{}.apc", n));
    }
    g.start_music("1");
    EXPECT_TRUE(g.audio().is_playing(3) && g.audio().is_playing(4) && g.audio().is_playing(16) && g.audio().is_playing(17));
    g.sfx_stop_all();
    for (std::size_t ch = 3; ch <= 21; ++ch)
        EXPECT_FALSE(g.audio().is_playing(ch)) << ch;
    EXPECT_TRUE(g.audio().is_playing(2)); // music goes on
    EXPECT_TRUE(std::ranges::none_of(g.sounds().effects, [](SfxObject const& e) { return e.playing; }));
    EXPECT_EQ(count_traced(g, "snd stopall"), 1u);
}

TEST(Sounds, TraceLines)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    g.start_trace();
    EXPECT_FALSE(g.sfx_load("", 3, 1));
    EXPECT_TRUE(g.sfx_load("sfx\\fx1.apc", 5, 2));
    EXPECT_EQ(g.sfx_loaded("sfx\\fx1.apc"), 1u);
    EXPECT_FALSE(g.sfx_test("sfx\\fx1.apc"));
    g.sfx_play("sfx\\fx1.apc");
    EXPECT_TRUE(g.sfx_test("sfx\\fx1.apc"));
    g.sfx_stop("sfx\\fx1.apc");
    g.voice_stop_named("sfx\\fx1.apc");
    g.play_voice_c(1, 2, 3, 4, 5);
    EXPECT_EQ(*g.trace(), (std::vector<std::string> { "snd load - 3 1", "snd load sfx\\fx1.apc 5 2", "snd loaded sfx\\fx1.apc",
                              "snd test sfx\\fx1.apc -> 0", "snd play sfx\\fx1.apc", "snd test sfx\\fx1.apc -> 1",
                              "snd stop sfx\\fx1.apc", "voicestop sfx\\fx1.apc", "voice 1 2 3 4 5", "snd load - 0 2" }));
}

TEST(Sounds, VoiceSlots)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    // Three slots take three lines; a fourth is neither recorded nor played.
    for (int line = 1; line <= 4; ++line)
        g.play_voice_c(1, line, 10 * line, 20, 30);
    auto const& voices = g.sounds().voices;
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(voices[k].active);
        EXPECT_EQ(voices[k].colour, (std::array<std::int32_t, 3> { 10 * std::int32_t(k + 1), 20, 30 }));
    }
    // The subtitles come from dial.txt, which has lines 1 and 2.
    EXPECT_EQ(voices[0].text, "Welcome to the desert.");
    EXPECT_EQ(voices[1].text, "The door is to your right.");
    EXPECT_EQ(voices[2].text, "");
    // Of dialogue 1 only line 1 has a com.txt row, so only its voice is
    // loaded; its file is absent, so it does not sound.
    ASSERT_EQ(g.sounds().effects.size(), 1u);
    EXPECT_EQ(g.sounds().effects[0].name, "loc\\voix\\eng\\hoggar\\Bonjour.apc");
    EXPECT_FALSE(g.sounds().effects[0].loaded);
    g.voices_clear();
    for (auto const& v : voices) {
        EXPECT_FALSE(v.active);
        EXPECT_EQ(v.colour, (std::array<std::int32_t, 3> { 255, 255, 255 }));
    }
    g.play_voice(std::array<std::int32_t, 5> { 1, 1, 1, 2, 3 });
    EXPECT_TRUE(voices[0].active);
    EXPECT_EQ(voices[0].colour, (std::array<std::int32_t, 3> { 1, 2, 3 }));
    g.voice_stop_named("LOC\\VOIX\\ENG\\HOGGAR\\bonjour.apc");
    EXPECT_FALSE(voices[0].active);
}

TEST(Sounds, BadNamesAndFiles)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant hostile");
    // What names that leave the data folder would reach.
    auto const escape = quelvara_testing::read_file(w.datas("sfx/fx1.apc"));
    quelvara_testing::write_file(w.folder / "escape.apc", escape);
    quelvara_testing::write_file(w.dir / "escape.apc", escape);
    quelvara_testing::write_file(w.folder / "Muzik0.apc", escape);
    auto g = w.game();
    g.step(1.0);
    struct Case {
        char const* name;
        char const* path; // as warned
    };
    Case const cases[] = {
        { "sfx\\missing.apc", "sfx/missing.apc" },
        { "sfx\\bad1.apc", "sfx/bad1.apc" },
        { "sfx\\..\\escape.apc", "sfx/../escape.apc" },
        { "..\\..\\escape.apc", "../../escape.apc" },
        { "sfx\\..\\..\\..\\escape.apc", "sfx/../../../escape.apc" },
    };
    for (auto const& c : cases) {
        // Loaded twice, warned once: the failure is kept.
        EXPECT_TRUE(g.sfx_load(c.name, 0, 1));
        EXPECT_TRUE(g.sfx_load(c.name, 0, 1));
        EXPECT_EQ(count_logged(g, Level::Warn, fmt::format("{}: not found or not APC", c.path)), 1u) << c.name;
        EXPECT_EQ(g.sfx_loaded(c.name), 0u) << c.name;
        g.sfx_play(c.name);
        auto const* e = g.sounds().effect(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->playing && e->has_channel) << c.name; // marked, yet silent
        EXPECT_EQ(e->duration, 0.0);
        EXPECT_FALSE(g.audio().is_playing(e->channel)) << c.name;
        EXPECT_FALSE(g.sfx_playing(c.name)) << c.name;
    }
    // Unknown names change nothing.
    g.sfx_play("sfx\\never.apc");
    g.sfx_stop("sfx\\never.apc");
    EXPECT_FALSE(g.sfx_playing("sfx\\never.apc"));
    EXPECT_EQ(g.sfx_loaded("sfx\\never.apc"), 0u);
    EXPECT_EQ(g.sounds().effect("sfx\\never.apc"), nullptr);
    // Music names that climb out, or name nothing.
    for (auto const* text : { "/../../escape", "..", "" })
        g.start_music(text);
    EXPECT_FALSE(g.audio().is_playing(2));
    EXPECT_FALSE(g.sounds().music_path);
    // The hostile volumes are read as 99 (SFXVolume 150) and 0 (MusicVolume -4).
    g.sfx_load("sfx\\fx1.apc", 0, 1);
    g.sfx_play("sfx\\fx1.apc");
    EXPECT_EQ(next_frame(g).first, first_sample(w, "sfx/fx1.apc") * 0x1p-15f * gain_of(-17));
    g.sfx_stop_all();
    g.start_music("1");
    EXPECT_TRUE(g.audio().is_playing(2));
    EXPECT_EQ(next_frame(g), std::make_pair(0.0f, 0.0f));
}

// The gains of a point by the formula, with the camera's angles.
Gains expected_gains(Game const& g, float x, float y)
{
    namespace pm = quelvara_base::pm;
    auto const [yaw, pitch] = g.camera().angles();
    float gain = volume_gain(99, 99);
    double const dx = double(x) - double(g.views().listener[0]), dy = double(y) - double(g.views().listener[1]);
    double const d = std::hypot(dx, dy);
    if (d > 100.0)
        gain *= float(100.0 / d);
    double p = 0.0;
    if (d > 0.0) {
        double const sy = pm::sin(yaw), cy = pm::cos(yaw), sp = pm::sin(pitch), cp = pm::cos(pitch);
        p = ((cp * -(cp * sy) - sp * (sp * sy)) * dx + (sp * (sp * cy) + cp * (cp * cy)) * dy) / d;
    }
    return { gain * float(std::min(1.0 - p, 1.0)), gain * float(std::min(p + 1.0, 1.0)) };
}

TEST(Sounds, PlaceGains)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    ASSERT_TRUE(g.load_wam("sonore.wam"));
    enter(g, 1);
    EXPECT_EQ(g.views().listener, (std::array<float, 3> { 10.0f, 20.0f, 5.0f }));
    enter(g, 2); // listener at (0, 0)
    float const full = volume_gain(99, 99);
    // The camera starts looking a quarter round from the first axis.
    auto const [yaw, pitch] = g.camera().angles();
    ASSERT_EQ(yaw, float(std::numbers::pi / 2));
    ASSERT_NEAR(pitch, 0.0f, 1e-6f); // the entry's rotations leave a rounding step
    // On the listener: no pan, no distance.
    EXPECT_EQ(g.place_gains(0.0f, 0.0f).left, full);
    EXPECT_EQ(g.place_gains(0.0f, 0.0f).right, full);
    // Straight to one side or the other: one ear only.
    struct Side {
        float x;
        bool left;
    };
    for (auto const& c : { Side { -100.0f, false }, Side { 100.0f, true }, Side { -40.0f, false } }) {
        auto const gains = g.place_gains(c.x, 0.0f);
        EXPECT_EQ(c.left ? gains.left : gains.right, full) << c.x;
        EXPECT_LT(c.left ? gains.right : gains.left, full * 1e-6f) << c.x;
    }
    // Twice as far, half the gain in both ears.
    for (auto const& [x, y] : { std::pair { 60.0f, 80.0f }, std::pair { -100.0f, 0.0f }, std::pair { 0.0f, 100.0f }, std::pair { 70.7f, -70.8f } }) {
        auto const near = g.place_gains(x, y);
        auto const far = g.place_gains(2.0f * x, 2.0f * y);
        EXPECT_EQ(far.left, near.left * 0.5f) << x << " " << y;
        EXPECT_EQ(far.right, near.right * 0.5f) << x << " " << y;
    }
    // Every point by the formula, in its order.
    for (auto const& [x, y] : { std::pair { 0.0f, 50.0f }, std::pair { 30.0f, 40.0f }, std::pair { -400.0f, 12.5f }, std::pair { 1e6f, -3.0f } }) {
        auto const mine = g.place_gains(x, y);
        auto const expected = expected_gains(g, x, y);
        EXPECT_EQ(mine.left, expected.left) << x << " " << y;
        EXPECT_EQ(mine.right, expected.right) << x << " " << y;
    }
    // Turned, the side source comes ahead: both ears nearly full.
    g.turn_now(0, float(std::numbers::pi / 2));
    auto const turned = g.place_gains(-100.0f, 0.0f);
    EXPECT_EQ(turned.left, expected_gains(g, -100.0f, 0.0f).left);
    EXPECT_NEAR(turned.left, full, 1e-6f);
    EXPECT_NEAR(turned.right, full, 1e-6f);
}

TEST(Sounds, TwelvePlaceChannels)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    auto twin = w.game();
    ASSERT_TRUE(g.load_wam("sonore.wam"));
    enter(g, 1);
    auto const& sounds = g.sounds();
    EXPECT_EQ(g.views().listener, (std::array<float, 3> { 10.0f, 20.0f, 5.0f }));
    // Thirteen sources; the repeated one and the id without a record are left out.
    ASSERT_EQ(g.views().place_sounds.size(), 13u);
    EXPECT_EQ(g.views().place_sounds.begin()->first, "amb01");
    EXPECT_EQ(g.views().place_sounds.begin()->second.names, std::vector<std::string> { "place01.apc" });

    g.place_sounds();
    for (std::size_t k = 0; k < 12; ++k) {
        ASSERT_TRUE(sounds.places[k]) << k;
        EXPECT_EQ(sounds.places[k]->name, fmt::format("place{:02}.apc", k + 1));
        EXPECT_EQ(sounds.places[k]->position, (std::array<float, 3> { float(k + 1), 0.0f, 0.0f }));
        EXPECT_TRUE(g.audio().is_playing(3 + k));
    }
    EXPECT_FALSE(g.audio().is_playing(15));
    EXPECT_EQ(count_logged(g, Level::Debug, "no free place channel for place13.apc"), 1u);
    // Each frame tries the thirteenth again, drawing from the seed each time,
    // but says so once.
    g.place_sounds();
    EXPECT_EQ(count_logged(g, Level::Debug, "no free place channel for place13.apc"), 1u);
    for (int n = 0; n < 14; ++n)
        twin.script_rand();
    EXPECT_EQ(g.script_rand(), twin.script_rand());

    // The sounds end: their entries are freed and the sources start again,
    // the thirteenth still without a channel.
    Audio audio = g.audio();
    std::vector<float> out(2 * 4096);
    audio.fill(out, 22050, 2);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_FALSE(g.audio().is_playing(3 + k));
    g.place_sounds();
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_TRUE(g.audio().is_playing(3 + k)) << k;
    EXPECT_EQ(sounds.places[0]->name, "place01.apc");

    // A view without sounds leaves the playing ones to end.
    enter(g, 3);
    EXPECT_TRUE(g.views().place_sounds.empty());
    EXPECT_EQ(g.views().listener, (std::array<float, 3> {}));
    g.place_sounds();
    EXPECT_TRUE(sounds.places[11]);
    audio.fill(out, 22050, 2);
    g.place_sounds();
    EXPECT_TRUE(std::ranges::none_of(sounds.places, [](auto const& p) { return p.has_value(); }));
    // A view the world does not have: no sources, the listener at its origin.
    enter(g, 7);
    EXPECT_TRUE(g.views().place_sounds.empty());
}

TEST(Sounds, PlaceSoundsRunInTheViewFrame)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    ASSERT_TRUE(g.new_game());
    ASSERT_EQ(g.mode(), Mode::Warp);
    ASSERT_TRUE(g.load_wam("sonore.wam"));
    enter(g, 2);
    g.step(0.1);
    ASSERT_TRUE(g.sounds().places[0] && g.sounds().places[1]);
    // In name order: "far" at (200, 0), then "near" at (0, 50).
    EXPECT_EQ(g.sounds().places[0]->name, "far.apc");
    EXPECT_EQ(g.sounds().places[1]->name, "near.apc");
    EXPECT_TRUE(g.audio().is_playing(3) && g.audio().is_playing(4));
    // "far" to the side at (200, 0) is heard on one side at half gain, "near"
    // ahead at (0, 50) on both.
    auto const far_gains = g.place_gains(200.0f, 0.0f);
    auto const near_gains = g.place_gains(0.0f, 50.0f);
    EXPECT_EQ(far_gains.left, volume_gain(99, 99) * 0.5f);
    float const far = first_sample(w, "sfx/far.apc") * 0x1p-15f;
    float const near = first_sample(w, "sfx/near.apc") * 0x1p-15f;
    auto const [left, right] = next_frame(g);
    EXPECT_EQ(left, far * far_gains.left + near * near_gains.left);
    EXPECT_EQ(right, far_gains.right * far + near_gains.right * near);
}

TEST(Sounds, AnimationSounds)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    ASSERT_TRUE(g.coords());
    ASSERT_TRUE(g.script());
    g.step(1.0);
    float const full = volume_gain(99, 99);
    struct Case {
        char const* sprite;
        char const* effect;
        bool positional;
        std::array<float, 3> position;
    };
    Case const cases[] = {
        // Near the view (warp 1 at the origin): shifted by 2 × (300, 0, 100).
        { "pdb1xxxx", "sfx\\pdb1.apc", true, { 600.0f, 0.0f, 200.0f } },
        // The character "guide" ("gu" + "ide" at positions 8 to 10).
        { "guabcdeide", "sfx\\guab.apc", true, { 1.5f, -2.25f, 300.0f } },
        // A character missing from the table plays unplaced.
        { "scxyzzzqqq", "sfx\\scxy.apc", false, {} },
    };
    for (auto const& c : cases) {
        g.sfx_stop_all();
        AnimSoundInput const shown[] = { { c.sprite, 0 } };
        g.anim_sounds(shown, false);
        auto const* e = g.sounds().effect(c.effect);
        ASSERT_NE(e, nullptr) << c.sprite;
        EXPECT_TRUE(e->playing && e->loaded && e->has_channel) << c.sprite;
        EXPECT_EQ(e->channel, 16u);
        EXPECT_EQ(e->positional, c.positional) << c.sprite;
        if (c.positional) {
            EXPECT_EQ(e->position, c.position) << c.sprite;
        }
        // Placed sounds carry their positional gains on the mixer.
        Gains const gains = c.positional ? g.place_gains(c.position[0], c.position[1]) : Gains { full, full };
        std::string path = c.effect;
        std::ranges::replace(path, '\\', '/');
        float const s = first_sample(w, path) * 0x1p-15f;
        EXPECT_EQ(next_frame(g), std::make_pair(s * gains.left, gains.right * s)) << c.sprite;
    }
    // The game entered view 1 (listener at the origin) at the script's
    // angles; looking a quarter round from the first axis, a source far on
    // that axis is heard in the left ear at 100 / distance.
    enter(g, 1);
    EXPECT_EQ(g.place_gains(600.0f, 0.0f).left, full * float(100.0 / 600.0));

    // Frames other than the first start nothing; missing and undecodable
    // files are left out.
    g.sfx_stop_all();
    AnimSoundInput const quiet[] = { { "pdb1xxxx", 3 }, { "nofile", 0 }, { "bad1yyyy", 0 } };
    g.anim_sounds(quiet, false);
    EXPECT_EQ(g.sounds().effect("sfx\\nofi.apc"), nullptr);
    ASSERT_NE(g.sounds().effect("sfx\\bad1.apc"), nullptr);
    EXPECT_FALSE(g.sounds().effect("sfx\\bad1.apc")->playing);
    EXPECT_FALSE(g.sounds().effect("sfx\\pdb1.apc")->playing);

    // A running dialogue stops what still sounds, whatever the frame.
    AnimSoundInput const first[] = { { "pdb1xxxx", 0 } };
    g.anim_sounds(first, false);
    ASSERT_TRUE(g.sfx_playing("sfx\\pdb1.apc"));
    AnimSoundInput const later[] = { { "pdb1xxxx", 2 } };
    g.anim_sounds(later, true);
    EXPECT_FALSE(g.sfx_playing("sfx\\pdb1.apc"));
    EXPECT_FALSE(g.audio().is_playing(16));
    // ... and starts nothing on a first frame.
    g.anim_sounds(first, true);
    EXPECT_FALSE(g.sfx_playing("sfx\\pdb1.apc"));

    // In view 2 (warp 2 at (120.5, 0, -64)) the place shifts with it.
    g.run_command("/set (VUE=2)");
    ASSERT_EQ(g.script()->key_value(quelvara2_engine::script::key::Vue), 2);
    g.anim_sounds(first, false);
    EXPECT_EQ(g.sounds().effect("sfx\\pdb1.apc")->position, (std::array<float, 3> { 720.5f, 0.0f, 136.0f }));
    // A view missing from the warp list places it around the origin.
    ASSERT_TRUE(g.load_wam("sonore.wam"));
    g.run_command("/set (VUE=3)");
    ASSERT_EQ(g.script()->key_value(quelvara2_engine::script::key::Vue), 3);
    g.anim_sounds(first, false);
    EXPECT_EQ(g.sounds().effect("sfx\\pdb1.apc")->position, (std::array<float, 3> { 600.0f, 0.0f, 200.0f }));
}

TEST(Sounds, OneAnimationStartInFiveIsLeftOut)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    auto twin = w.game();
    g.start_trace();
    AnimSoundInput const shown[] = { { "pda1abcd", 0 } };
    int skipped = 0;
    for (int n = 0; n < 40; ++n) {
        bool const skip = twin.script_rand() % 100 < 20;
        skipped += skip;
        std::size_t const before = count_traced(g, "snd play sfx\\pda1.apc");
        g.anim_sounds(shown, false);
        EXPECT_EQ(count_traced(g, "snd play sfx\\pda1.apc") - before, skip ? 0u : 1u) << n;
    }
    EXPECT_GT(skipped, 0);
    EXPECT_LT(skipped, 40);
    // Only "pda1" draws: the seeds still agree.
    AnimSoundInput const other[] = { { "pdb1abcd", 0 }, { "pda2abcd", 0 } };
    g.anim_sounds(other, false);
    EXPECT_EQ(g.script_rand(), twin.script_rand());
}

} // namespace

TEST(Sounds, AnimationSoundNamesCountCharacters)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    // Names read one byte a character: a Latin-1 letter is one character.
    quelvara_testing::write_file(w.datas("sfx/pd\xC3\xA9" "1.apc"), quelvara_testing::read_file(w.datas("sfx/fx1.apc")));
    quelvara_testing::write_file(w.datas("scenar/Coordhoggar.txt"),
        std::string_view("[PersoList]\r\nPerso1 gu\xE9xy 7 8 9\r\n[EndPersoList]\r\n[WarpList]\r\nWarp1 0 0 0\r\n[EndWarpList]\r\n"));
    auto g = w.game();
    ASSERT_TRUE(g.coords());
    AnimSoundInput const shown[] = { { "pd\xC3\xA9" "1abcd", 0 }, { "guabcde\xC3\xA9xy", 0 } };
    g.anim_sounds(shown, false);
    auto const* place = g.sounds().effect("sfx\\pd\xC3\xA9" "1.apc");
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->loaded && place->playing);
    EXPECT_EQ(place->position, (std::array<float, 3> {})); // no shift for a third character that is no letter a to d
    auto const* character = g.sounds().effect("sfx\\guab.apc");
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->positional);
    EXPECT_EQ(character->position, (std::array<float, 3> { 7.0f, 8.0f, 9.0f }));
}

} // namespace core_sounds_test
