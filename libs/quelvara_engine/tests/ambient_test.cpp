// Tests of game 1's ambient sounds: the pan table, the gains of the two
// ears, variant draws and waits, place entries, film glides, the mixer
// output, and the engine's ambient steps.
#include "quelvara_engine/game1/ambient.h"

#include "media_fixture.h"

#include "quelvara_base/file_notice.h"

#include <gtest/gtest.h>

namespace ambient_test {

using namespace quelvara_engine;
using namespace quelvara_engine::ambient;
using namespace media_fixture;

namespace {

// An output that records what it is told and answers a chosen status.
class RecordingOutput final : public AmbientSampleOutput {
public:
    std::uint8_t status(std::size_t slot) override { return statuses[slot]; }
    void start(std::size_t slot, std::size_t object, std::uint8_t variant, bool loop) override
    {
        calls.push_back(fmt::format("start {} {} {} {}", slot, object, variant, loop));
        statuses[slot] = kStarted;
    }
    void restart(std::size_t slot, std::size_t object, std::uint8_t variant) override
    {
        calls.push_back(fmt::format("restart {} {} {}", slot, object, variant));
        statuses[slot] = kStarted;
    }
    void set_loop_once(std::size_t slot) override { calls.push_back(fmt::format("once {}", slot)); }
    void stop(std::size_t slot) override { calls.push_back(fmt::format("stop {}", slot)); }
    void set_pan(std::size_t slot, std::uint8_t pan) override { pans[slot] = pan; }
    void set_volume(std::size_t slot, std::uint8_t volume) override { volumes[slot] = volume; }
    void release(std::size_t object) override { calls.push_back(fmt::format("release {}", object)); }

    std::array<std::uint8_t, 6> statuses { 2, 2, 2, 2, 2, 2 };
    std::array<std::uint8_t, 6> pans {};
    std::array<std::uint8_t, 6> volumes {};
    std::vector<std::string> calls;
};

AmbientObject object(std::uint8_t id, std::vector<std::string> sounds, std::array<std::uint8_t, 4> chances,
    std::array<float, 4> values = { 0, -10, 0, 100 })
{
    AmbientObject o;
    o.id = id;
    for (std::size_t i = 0; i < sounds.size() && i < 4; ++i)
        o.sounds[i] = sounds[i];
    for (std::size_t i = 0; i < 4; ++i) {
        o.bytes[i] = chances[i];
        o.values[i] = values[i];
    }
    return o;
}

Place place_with(std::uint16_t number, std::vector<std::uint8_t> ids)
{
    Place p;
    p.number = number;
    for (auto id : ids)
        p.ambient_refs.push_back(AmbientRef { id, 0.0f, 1.0f, 0.0f });
    return p;
}

// A reader over the media fixture's files.
VariantReader reader_of(std::shared_ptr<quelvara_data::MemFiles> files)
{
    return [files](std::string path) -> Task<std::optional<ByteVec>> {
        for (auto& c : path)
            if (c == '\\')
                c = '/';
        co_return files->read(path);
    };
}

// A clock that gives the listed values, then keeps giving the last.
std::function<std::uint32_t()> clock_of(std::vector<std::uint32_t> values)
{
    auto i = std::make_shared<std::size_t>(0);
    return [values, i] { return values[std::min(values.size() - 1, (*i)++)]; };
}

bool enter(AmbientSounds& a, AmbientSampleOutput& out, Place const& p, std::vector<AmbientObject> const& objects)
{
    auto sys = sys::Sys::create(audio::Mixer());
    return drive(sys, a.enter_place(out, p, objects, reader_of(media_files())));
}

} // namespace

TEST(Ambient, PanTable)
{
    struct Row {
        std::uint8_t pan;
        std::int8_t mixer;
    };
    for (auto r : { Row { 0, -127 }, Row { 16, -95 }, Row { 32, -62 }, Row { 48, -30 }, Row { 62, -2 }, Row { 63, 0 },
             Row { 64, 0 }, Row { 65, 2 }, Row { 80, 32 }, Row { 96, 64 }, Row { 112, 97 }, Row { 127, 127 },
             Row { 128, 0 }, Row { 255, 0 } })
        EXPECT_EQ(mixer_pan(r.pan), r.mixer) << int(r.pan);
}

TEST(Ambient, GainsTable)
{
    struct Row {
        CentrePos object;
        float yaw;
        float blend;
        std::int32_t first, second;
        std::uint8_t pan, volume;
    };
    AmbientRef ref { 1, 0.0f, 1.0f, 0.0f };
    // Ahead, to the left (+y), to the right, behind, and with a full blend
    // (no direction at all).
    for (auto r : { Row { { 10, 0, 0 }, 0.0f, 0.0f, 8, 8, 63, 4 }, Row { { 0, 10, 0 }, 0.0f, 0.0f, 1, 8, 14, 4 },
             Row { { 0, -10, 0 }, 0.0f, 0.0f, 8, 1, 112, 4 }, Row { { -10, 0, 0 }, 0.0f, 0.0f, 1, 1, 63, 0 },
             Row { { 0, 10, 0 }, 0.0f, 1.0f, 10, 10, 63, 5 }, Row { { 2, 0, 0 }, 0.0f, 0.0f, 44, 44, 63, 22 } }) {
        ref.x = r.blend;
        auto g = ambient_gains(r.object, {}, ref, 100.0f, r.yaw, 0.0f, kEarSpread);
        EXPECT_EQ(g.first, r.first) << r.object.x << "," << r.object.y;
        EXPECT_EQ(g.second, r.second) << r.object.x << "," << r.object.y;
        EXPECT_EQ(g.pan, r.pan) << r.object.x << "," << r.object.y;
        EXPECT_EQ(g.volume, r.volume) << r.object.x << "," << r.object.y;
    }
    // Turning the view a quarter left brings the +y object ahead.
    ref.x = 0.0f;
    auto turned = ambient_gains({ 0, 10, 0 }, {}, ref, 100.0f, 1.5707964f, 0.0f, kEarSpread);
    EXPECT_EQ(turned.pan, 63);
    // At the listener's own position, levels that come out negative: no
    // division by zero, never a wrap.
    auto here = ambient_gains({ 0, 0, 0 }, {}, ref, 100.0f, 0.0f, 0.0f, kEarSpread);
    EXPECT_EQ(here.volume, 50);
    AmbientRef negative { 1, 0.0f, -1.0f, 0.0f };
    auto below = ambient_gains({ 10, 0, 0 }, {}, negative, 100.0f, 0.0f, 0.0f, kEarSpread);
    EXPECT_EQ(below.first + below.second, 0);
    EXPECT_EQ(below.pan, 0);
    EXPECT_EQ(below.volume, 0);
}

TEST(Ambient, VariantDrawTable)
{
    struct Row {
        std::uint32_t clock;
        std::optional<std::uint8_t> picked;
        bool loop;
    };
    auto o = object(1, { "A", "B", "C" }, { 30, 150, 10, 0 });
    // Chances 30, 50 (150 loops) and 10; draws above 100 are drawn again.
    for (auto r : { Row { 0, 0, false }, Row { 29, 0, false }, Row { 30, 1, true }, Row { 79, 1, true }, Row { 80, 2, true },
             Row { 89, 2, true }, Row { 90, std::nullopt, true }, Row { 100, std::nullopt, true }, Row { 128 + 5, 0, false } }) {
        AmbientSounds a;
        a.set_clock(clock_of({ r.clock }));
        EXPECT_EQ(a.pick_variant(o, 3), r.picked) << r.clock;
        EXPECT_EQ(a.loop_next(), r.loop) << r.clock;
    }
    AmbientSounds a;
    a.set_clock(clock_of({ 120, 101, 85 }));
    EXPECT_EQ(a.pick_variant(o, 2), std::nullopt); // 85, and variant 2 is not among the first two
    AmbientSounds stuck;
    stuck.set_clock([] { return 127u; }); // a clock that never gives 0..100 still ends the draw
    EXPECT_EQ(stuck.pick_variant(o, 3), 0);
}

TEST(Ambient, EnterPlaceStartsWaitsAndStops)
{
    std::vector<AmbientObject> objects = { object(1, { "FIRE.APC", "WIND.APC" }, { 40, 20, 0, 0 }),
        object(2, { "WIND.APC" }, { 100, 0, 0, 0 }), object(3, {}, { 0, 0, 0, 0 }) };
    AmbientSounds a;
    RecordingOutput out;
    std::uint32_t now = 1000;
    a.set_clock([&] { return now++; });
    std::string logged;
    bool ok = false;
    logged = warnings_while([&] { ok = enter(a, out, place_with(5, { 1, 9, 2, 3 }), objects); });
    EXPECT_TRUE(ok);
    EXPECT_NE(logged.find("ambient: reference 1 of place 5 names no object"), std::string::npos) << logged;
    EXPECT_EQ(a.count(), 3u);
    EXPECT_EQ(a.slot(0).wait_delay, 10u); // (100 - 60) / 4
    EXPECT_EQ(a.slot(1).wait_delay, 0u);
    EXPECT_EQ(a.slot(2).wait_delay, 25u); // no sounds
    EXPECT_EQ(a.loaded.size(), 3u);
    EXPECT_TRUE(a.active());
    // The same objects in another place play on; a place without references
    // stops everything.
    out.calls.clear();
    EXPECT_TRUE(enter(a, out, place_with(6, { 2, 1 }), objects));
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(out.calls, (std::vector<std::string> { "once 2", "stop 2", "release 2" }));
    out.calls.clear();
    EXPECT_TRUE(enter(a, out, place_with(7, {}), objects));
    EXPECT_FALSE(a.active());
    EXPECT_EQ(out.calls, (std::vector<std::string> { "once 0", "stop 0", "release 0", "once 1", "stop 1", "release 1" }));
    EXPECT_EQ(out.volumes[0], 110); // the effects volume
}

TEST(Ambient, DroppedSlotsRestartWhereTheyMoved)
{
    std::vector<AmbientObject> objects = { object(1, { "FIRE.APC" }, { 100, 0, 0, 0 }), object(2, { "WIND.APC" }, { 100, 0, 0, 0 }) };
    AmbientSounds a;
    RecordingOutput out;
    EXPECT_TRUE(enter(a, out, place_with(1, { 1, 2 }), objects));
    out.calls.clear();
    EXPECT_TRUE(enter(a, out, place_with(2, { 2 }), objects));
    // Slot 0 goes; slot 1 moves down and its old output slot is stopped too,
    // so no voice is left where no slot follows it.
    EXPECT_EQ(out.calls, (std::vector<std::string> { "once 0", "stop 0", "release 0", "once 1", "stop 1" }));
    EXPECT_EQ(a.count(), 1u);
    EXPECT_EQ(a.slot(0).object, 1u);
}

TEST(Ambient, MissingSoundFailsTheEntry)
{
    std::vector<AmbientObject> objects = { object(1, { "NOPE.APC" }, { 100, 0, 0, 0 }) };
    AmbientSounds a;
    RecordingOutput out;
    bool ok = true;
    auto logged = warnings_while([&] { ok = enter(a, out, place_with(1, { 1 }), objects); });
    EXPECT_FALSE(ok);
    EXPECT_NE(logged.find("cannot load the ambient sound WAV\\NOPE.APC"), std::string::npos) << logged;
    EXPECT_EQ(a.count(), 0u);
}

TEST(Ambient, FramesStartVariantsWaitAndSendGains)
{
    std::vector<AmbientObject> objects = { object(1, { "FIRE.APC" }, { 60, 0, 0, 0 }) };
    AmbientSounds a;
    RecordingOutput out;
    std::vector<std::uint32_t> draws;
    std::uint32_t next = 0;
    a.set_clock([&] { return draws.empty() ? next : draws[std::min<std::size_t>(next++, draws.size() - 1)]; });
    draws = { 0 };
    next = 0;
    Place p = place_with(1, { 1 });
    ASSERT_TRUE(enter(a, out, p, objects));
    out.calls.clear();
    // A finished slot draws 70: no variant, so it waits from "chaptertime" 3.
    draws = { 70 };
    next = 0;
    a.frame(out, p, objects, {}, 3, 0.0f, 0.0f);
    EXPECT_EQ(out.calls, (std::vector<std::string> { "stop 0" }));
    EXPECT_EQ(a.slot(0).wait_start, 3u);
    // (100 - 60) / 4 = 10: still waiting at 13, a variant at 14.
    out.calls.clear();
    draws = { 90, 90, 10 };
    next = 0;
    a.frame(out, p, objects, {}, 13, 0.0f, 0.0f);
    EXPECT_TRUE(out.calls.empty());
    a.frame(out, p, objects, {}, 14, 0.0f, 0.0f);
    EXPECT_EQ(out.calls, (std::vector<std::string> { "stop 0", "start 0 0 0 false" }));
    EXPECT_EQ(a.slot(0).wait_start, 0u);
    // Playing: only the gains. The object stands at (0, -10) in the world,
    // that is straight ahead of the listener.
    out.calls.clear();
    out.statuses[0] = kStarted;
    a.frame(out, p, objects, {}, 15, 0.0f, 0.0f);
    EXPECT_TRUE(out.calls.empty());
    EXPECT_EQ(out.pans[0], 63);
    EXPECT_EQ(out.volumes[0], 4);
}

TEST(Ambient, GlideStepsAndVideoFrames)
{
    std::vector<AmbientObject> objects = { object(1, { "FIRE.APC" }, { 100, 0, 0, 0 }) };
    AmbientSounds a;
    RecordingOutput out;
    Place p = place_with(1, { 1 });
    ASSERT_TRUE(enter(a, out, p, objects));
    out.statuses[0] = kStarted;
    a.frame(out, p, objects, {}, 1, 0.0f, 0.0f); // pan 63, volume 4
    // The target view turns the object to the left ear: pan 14.
    a.prepare_glide(p, objects, {}, 7, -1.5707964f, 0.0f);
    EXPECT_FLOAT_EQ(a.pan_step(0), (14.0f - 63.0f) / 7.0f);
    EXPECT_FLOAT_EQ(a.volume_step(0), 0.0f);
    for (int i = 0; i < 7; ++i)
        a.video_frame(out, p, objects, 2);
    EXPECT_EQ(out.pans[0], 14);
    EXPECT_EQ(out.volumes[0], 4);
    a.prepare_glide(p, objects, {}, 0, 0.0f, 0.0f); // no frames: nothing changes
    EXPECT_FLOAT_EQ(a.pan_step(0), (14.0f - 63.0f) / 7.0f);
}

TEST(Ambient, MixerOutputSlots)
{
    audio::Mixer mixer;
    {
        MixerAmbientOutput out(mixer);
        EXPECT_TRUE(out.load(3, 1, mono_sound(100)));
        EXPECT_FALSE(out.load(3, 2, bytes_of("junk")));
        EXPECT_FALSE(out.holds(3, 2));
        out.set_volume(0, 200);
        out.set_pan(0, 16);
        out.start(0, 3, 1, false);
        ASSERT_TRUE(out.voice(0));
        EXPECT_EQ(mixer.voice_volume(*out.voice(0)), std::pair(std::uint8_t(127), std::int8_t(-95)));
        EXPECT_EQ(out.status(0), kStarted);
        out.stop(0);
        EXPECT_EQ(out.status(0), kStoppedPlaying);
        out.start(1, 3, 0, true); // nothing decoded for it: plays nothing
        EXPECT_FALSE(out.voice(1));
        EXPECT_EQ(out.status(1), kFinished);
        out.start(2, 3, 1, false);
        std::vector<float> buffer(2 * 704);
        mixer.fill(buffer, 22050, 2); // 100 samples: over
        EXPECT_EQ(out.status(2), kFinished);
        out.release(3);
        EXPECT_FALSE(out.holds(3, 1));
        out.start(3, 0, 0, false);
        out.start(7, 0, 0, false); // no such slot
        out.start_pcm(4, *music::apc_pcm(mono_sound(5000)), 64, 90);
        EXPECT_TRUE(mixer.is_playing(*out.voice(4)));
    }
    EXPECT_EQ(mixer.voice_count(), 0u); // dropping the output stops its voices
}

TEST(Ambient, EngineEntersThePlaceAndSteps)
{
    Fixture f { media_game() };
    f.engine.world().wam.places = { place_with(1, { 4 }) };
    f.engine.world().wam.ambient_objects = { object(4, { "FIRE.APC" }, { 100, 0, 0, 0 }) };
    f.engine.location().index = 0;
    EXPECT_TRUE(drive(f.sys, f.engine.ambient_enter_place()));
    EXPECT_TRUE(f.engine.ambient().active());
    EXPECT_TRUE(f.engine.ambient_output().holds(0, 0));
    f.engine.ambient_frame();
    ASSERT_TRUE(f.engine.ambient_output().voice(0));
    EXPECT_TRUE(f.sys->mixer.is_playing(*f.engine.ambient_output().voice(0)));
    f.engine.ambient_prepare_glide(1, 10);
    f.engine.ambient_video_frame();
    f.engine.stop_ambient();
    EXPECT_FALSE(f.engine.ambient().active());
    EXPECT_FALSE(f.engine.ambient_output().voice(0));
    // No place: nothing to start, nothing fails.
    f.engine.location().index.reset();
    EXPECT_TRUE(drive(f.sys, f.engine.ambient_enter_place()));
    f.engine.ambient_frame();
}

// A place whose sounds stand around the listener and that the world's
// centre list has no centre for is told with the file notices fixed (the
// sounds play from the origin as before); a place it has is not.
TEST(Ambient, APlaceTheCentreListLacksIsToldWithTheFixOnly)
{
    for (bool tell : { true, false }) {
        SCOPED_TRACE(tell ? "notices on" : "notices off");
        quelvara_base::clear_notices();
        Fixture f { media_game() };
        f.sys->enhancements.fixes.set(BugFix::FileNotices, tell);
        f.engine.world().wam.places = { place_with(1, { 4 }), place_with(2, { 4 }), place_with(3, {}) };
        f.engine.world().wam.ambient_objects = { object(4, { "FIRE.APC" }, { 100, 0, 0, 0 }) };
        f.engine.world().ambient_centres[1] = quelvara_data::wam::CentrePos { 1, 2, 3 };
        f.engine.world().centre_list = "SPRLIST\\CENTREQ1.TXT";
        for (std::size_t index : { 0u, 2u }) {
            f.engine.location().index = index;
            EXPECT_TRUE(drive(f.sys, f.engine.ambient_enter_place()));
            f.engine.ambient_frame();
        }
        EXPECT_FALSE(quelvara_base::take_notice());
        f.engine.location().index = 1;
        EXPECT_TRUE(drive(f.sys, f.engine.ambient_enter_place()));
        EXPECT_TRUE(f.engine.ambient().active());
        f.engine.ambient_frame();
        f.engine.ambient_frame();
        auto notice = quelvara_base::take_notice();
        ASSERT_EQ(notice.has_value(), tell);
        EXPECT_FALSE(quelvara_base::take_notice());
        if (!tell)
            continue;
        EXPECT_EQ(notice->file, "sprlist\\centreq1.txt");
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
        EXPECT_EQ(notice->detail,
            "it has no centre for place 2, so it may be cut short; the place's sounds are not heard from where the player stands");
    }
    quelvara_base::clear_notices();
}

} // namespace ambient_test
