// Game 2's place sounds: sources from ambient records, listeners from the
// program, the ear gains, volume and pan in the precision modes, and the
// fade factor of film transitions.
#include "quelvara2_engine/sound/place_sound.h"

#include "quelvara_base/portable_math.h"
#include "quelvara_test_support/pe_programs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace sound_place_sound_test {

namespace {

using namespace quelvara2_engine::place_sound;

// ---- Sources ----

std::vector<std::uint8_t> ambient_record(std::size_t size, std::vector<std::string> const& names)
{
    std::vector<std::uint8_t> r(size, 0);
    auto put_f32 = [&](std::size_t at, float v) {
        auto const bits = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            r[at + std::size_t(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    };
    put_f32(20, 1.5f);
    put_f32(24, -2.0f);
    put_f32(28, 3.25f);
    put_f32(32, 80.0f);
    r[56] = 50;
    r[57] = 0xFF;
    r[58] = 25;
    r[59] = 0;
    // Names sit in 16-byte fields from offset 60. The copy stops at 16 characters, so a
    // full-length name leaves no zero byte behind it. Callers must give a size that covers the
    // fields they fill.
    for (std::size_t i = 0; i < names.size(); ++i)
        std::memcpy(r.data() + 60 + 16 * i, names[i].data(), std::min<std::size_t>(names[i].size(), 16));
    return r;
}

quelvara2_data::wam::Wam world_of(std::vector<std::vector<std::uint8_t>> records)
{
    quelvara2_data::wam::Wam world;
    // Numbers follow the position in the input, so a record that sources() leaves out still uses
    // one up: the test finds 100, 102 and 104, with 101 and 103 gone.
    std::int32_t number = 100;
    for (auto& r : records)
        world.ambient_objects.push_back({ number++, "obj", std::move(r) });
    return world;
}

TEST(PlaceSources, RecordsAndTheirNames)
{
    auto const world = world_of({
        ambient_record(124, { "vent.apc", "pluie.apc", "\xE9t\xE9.apc" }), // three names, fourth empty
        ambient_record(80, { "a.apc" }),                                   // a name but not the next field
        ambient_record(80, {}),                                            // no name: a source without names
        ambient_record(75, {}),                                            // too short
        ambient_record(124, { "", "b.apc" }),                              // the empty first name ends the list
        ambient_record(140, { "1234567890123456", "b", "c", "d" }),        // a full 16-byte name
    });
    // A record needs 76 bytes to hold the first name field, so 75 is dropped. A name that is
    // present also needs the field after it, which would run to byte 92 of a record of 80. The
    // record of 140 bytes has room for such a field after its fourth name.
    auto got = sources(world);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].names, (std::vector<std::string> { "vent.apc", "pluie.apc", "\xC3\xA9t\xC3\xA9.apc" }));
    EXPECT_EQ(got[0].number, 100);
    EXPECT_EQ(got[0].position, (Vec3 { 1.5f, -2.0f, 3.25f }));
    EXPECT_EQ(got[0].level, 80.0f);
    EXPECT_EQ(got[0].chances, (std::array<std::int8_t, 4> { 50, -1, 25, 0 }));
    EXPECT_EQ(got[1].number, 102);
    EXPECT_TRUE(got[1].names.empty());
    EXPECT_EQ(got[2].number, 104);
    EXPECT_TRUE(got[2].names.empty());
    EXPECT_EQ(got[3].names, (std::vector<std::string> { "1234567890123456", "b", "c", "d" }));
}

// ---- Listeners ----

std::vector<std::uint8_t> listener_record(std::int32_t place, std::int32_t view, Vec3 p)
{
    std::vector<std::uint8_t> r;
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(static_cast<std::uint32_t>(place));
    put(static_cast<std::uint32_t>(view));
    for (float f : p)
        put(std::bit_cast<std::uint32_t>(f));
    return r;
}

std::vector<std::uint8_t> name_field(std::string_view name)
{
    std::vector<std::uint8_t> f(16, 0);
    std::memcpy(f.data(), name.data(), std::min<std::size_t>(name.size(), 16));
    return f;
}

TEST(PlaceListeners, ReadFromTheProgramAtTheRowsAddresses)
{
    pe_programs::Program program;
    std::vector<std::uint8_t> names;
    for (auto n : { "Foret", "TOUR", "foret" }) {
        auto f = name_field(n);
        names.insert(names.end(), f.begin(), f.end());
    }
    std::vector<std::uint8_t> records;
    for (int i = 0; i < 3; ++i) {
        auto r = listener_record(i, 10 + i, { float(i), 2.0f, -1.0f });
        records.insert(records.end(), r.begin(), r.end());
    }
    program.puts = { { 0x1000, names }, { 0x1100, records } };
    auto const exe = pe_programs::build(program);
    auto listeners = Listeners::from_exe(exe, 0x401000, 0x401100, 0x401100 + 60);
    EXPECT_EQ(listeners.names, (std::vector<std::string> { "Foret", "TOUR", "foret" }));
    ASSERT_EQ(listeners.spots.size(), 3u);
    EXPECT_EQ(listeners.spots[2], (Listener { 2, 12, { 2.0f, 2.0f, -1.0f } }));
    // A record is read while its address + 4 lies below the end.
    EXPECT_EQ(Listeners::from_exe(exe, 0x401000, 0x401100, 0x401100 + 45).spots.size(), 3u);
    // The third record starts at +40, and 40 + 4 = 44 lies below 45 but not below 44. A record may
    // therefore be read in full although the given end falls inside it.
    EXPECT_EQ(Listeners::from_exe(exe, 0x401000, 0x401100, 0x401100 + 44).spots.size(), 2u);
    // Addresses outside the program read nothing; an end far away stops at
    // the section's end.
    auto outside = Listeners::from_exe(exe, 0x100, 0x200, 0x300);
    EXPECT_TRUE(outside.names.empty());
    EXPECT_TRUE(outside.spots.empty());
    auto far = Listeners::from_exe(exe, 0x401000, 0x401100, 0x7FFFFFFF);
    // Bytes after the three records written above are read as further spots, so the count exceeds
    // 3, yet it stays below 4096 / 20 = 204.
    EXPECT_GT(far.spots.size(), 3u);
    EXPECT_LT(far.spots.size(), 4096u / 20u);
    EXPECT_TRUE(Listeners::from_exe({}, 0x401000, 0x401100, 0x401200).names.empty());
}

TEST(PlaceListeners, PlaceIgnoresAsciiCaseAndTakesTheLastName)
{
    Listeners listeners { { "Foret", "TOUR", "foret", "\xC3\xA9t\xC3\xA9" }, {} };
    // Both "Foret" at 0 and "foret" at 2 match, and the later index wins.
    EXPECT_EQ(listeners.place("FORET"), 2u);
    EXPECT_EQ(listeners.place("tour"), 1u);
    EXPECT_EQ(listeners.place("\xC3\xA9T\xC3\xA9"), 3u);
    EXPECT_EQ(listeners.place("\xC3\x89t\xC3\xA9"), std::nullopt); // not an ASCII letter
    EXPECT_EQ(listeners.place("fore"), std::nullopt);
}

TEST(PlaceSoundsState, InitialStateAndSharedSlots)
{
    auto state = PlaceSounds::make(Listeners { { "a" }, {} });
    for (auto const& v : state.place_voices) {
        EXPECT_EQ(v.active, 0u);
        EXPECT_EQ(v.slots, (std::array<std::int32_t, 4> { -1, -1, -1, -1 }));
        EXPECT_EQ(v.variant, -1);
        EXPECT_FALSE(v.playing);
    }
    EXPECT_EQ(state.listeners.names.size(), 1u);
    EXPECT_TRUE(std::none_of(state.sound_table.begin(), state.sound_table.end(), [](auto const& e) { return e.has_value(); }));
    // A slot is shared when some voice other than the one asked about lists it. Voice 2 alone has
    // 7, so the answer is no for voice 2 and yes for voice 0; 9 is in voices 2 and 5, so each
    // finds it in the other.
    state.place_voices[2].slots = { 7, 9, -1, -1 };
    state.place_voices[5].slots = { 9, -1, -1, -1 };
    EXPECT_FALSE(state.shared(2, 7)); // only voice 2 lists 7
    EXPECT_TRUE(state.shared(2, 9));
    EXPECT_TRUE(state.shared(5, 9));
    EXPECT_TRUE(state.shared(0, 7));
    EXPECT_FALSE(state.shared(0, 3));
}

// ---- Gains ----

ViewSound view(float omni, float gain) { return { omni, gain, 0 }; }

TEST(PlaceGains, DistanceZeroIsOneTenth)
{
    // e = 0.5 on both sides; (0.5 × 10) / 0.1f = 49.99… gives 49, not 50.
    for (std::uint8_t mode : { 0, 2 }) {
        // With source and listener at one point the direction has length zero, so yaw and pitch
        // cannot matter, and the distance is taken as 0.1f, which is slightly more than 0.1. That
        // excess pulls the result just under 50 before the gain is truncated.
        auto g = gains(mode, { 1, 2, 3 }, { 1, 2, 3 }, view(0, 1), 10, 0.3f, 0.2f);
        EXPECT_EQ(g, (Gains { 49, 49, 0 })) << int(mode);
    }
    // In single precision 5 / 0.1f rounds to 50.
    EXPECT_EQ(gains(1, { 1, 2, 3 }, { 1, 2, 3 }, view(0, 1), 10, 0.3f, 0.2f), (Gains { 50, 50, 0 }));
}

TEST(PlaceGains, OmniOneIgnoresTheDirection)
{
    // level 100 × gain 2 / distance 5.
    for (std::uint8_t mode : { 0, 1, 2 }) {
        for (float yaw : { 0.0f, 1.0f, -2.5f, 3.0f }) {
            for (float pitch : { 0.0f, 0.4f, -0.7f }) {
                // With omni 1 the blend e × (1 − omni) + omni is 1 whatever e is, and the distance
                // of (3, 4, 0) is 5, so 100 × 2 / 5 = 40.
                auto g = gains(mode, { 3, 4, 0 }, { 0, 0, 0 }, view(1, 2), 100, yaw, pitch);
                EXPECT_EQ(g.first, 40) << int(mode) << " " << yaw << " " << pitch;
                EXPECT_EQ(g.first, g.second);
            }
        }
    }
}

TEST(PlaceGains, DirectionDecidesBetweenTheEars)
{
    // Pitch 0, yaw 0: sources along x are heard equally, others not.
    auto ahead = gains(0, { 5, 0, 0 }, { 0, 0, 0 }, view(0, 1), 200, 0, 0);
    auto behind = gains(0, { -5, 0, 0 }, { 0, 0, 0 }, view(0, 1), 200, 0, 0);
    auto side = gains(0, { 0, 5, 0 }, { 0, 0, 0 }, view(0, 1), 200, 0, 0);
    auto other = gains(0, { 0, -5, 0 }, { 0, 0, 0 }, view(0, 1), 200, 0, 0);
    EXPECT_EQ(ahead.first, ahead.second);
    EXPECT_EQ(behind.first, behind.second);
    EXPECT_NE(side.first, side.second);
    // Mirroring the source across the x axis swaps the ears. By the formula in single_reference, e
    // is about 0.854 and 0.146 for a source at y = 5, and 200 / 5 = 40 times these truncates to 34
    // and 5.
    EXPECT_EQ(side.first, other.second);
    EXPECT_EQ(side.second, other.first);
}

TEST(PlaceGains, ZeroAndCappedGains)
{
    EXPECT_EQ(gains(0, { 3, 4, 0 }, { 0, 0, 0 }, view(1, 0), 100, 0, 0), (Gains { 0, 0, 0 }));
    EXPECT_EQ(gains(0, { 3, 4, 0 }, { 0, 0, 0 }, view(1, 1), 0, 0, 0), (Gains { 0, 0, 0 }));
    EXPECT_EQ(gains(0, { 3, 4, 0 }, { 0, 0, 0 }, view(1, 1), 1e6f, 0, 0), (Gains { 255, 255, 0 }));
    // No lower limit; a NaN level gives 0.
    EXPECT_EQ(gains(0, { 3, 4, 0 }, { 0, 0, 0 }, view(1, 1), -1000, 0, 0).first, -200);
    EXPECT_EQ(gains(0, { 3, 4, 0 }, { 0, 0, 0 }, view(1, 1), std::nanf(""), 0, 0).first, 0);
    // The fourth value is handed back truncated.
    EXPECT_EQ(gains(0, { 3, 4, 0 }, { 0, 0, 0 }, { 1, 1, std::bit_cast<std::uint32_t>(-7.9f) }, 10, 0, 0).extra, -7);
}

// The mode-1 sequence written out in single precision.
std::pair<std::int32_t, std::int32_t> single_reference(Vec3 s, Vec3 l, float omni, float vg, float level, float yaw, float pitch)
{
    float const a = yaw + 3.1415927410125732f;
    float const dx = static_cast<float>(double(s[0]) - double(l[0]));
    float const dy = static_cast<float>(double(s[1]) - double(l[1]));
    float const dz = static_cast<float>(double(s[2]) - double(l[2]));
    // The grouping of the sum is part of the reference: float addition rounds at each step, so
    // another order could change the last bit and with it a truncated gain.
    float const sum = dx * dx + (dy * dy + dz * dz);
    float const d = sum == 0 ? 0.1f : std::sqrt(sum);
    float const sp = static_cast<float>(quelvara_base::pm::sin(double(pitch)));
    float const cp = static_cast<float>(quelvara_base::pm::cos(double(pitch)));
    float const k = cp * static_cast<float>(quelvara_base::pm::cos(double(a)));
    float const i = static_cast<float>(quelvara_base::pm::sin(double(a))) * cp;
    float const j = -sp;
    // sp × j is minus the squared sine, so the root is taken of the squared cosine of the pitch
    // and c undoes the factor cp inside i and k. For a pitch between −90 and 90 degrees, g is then
    // about sin a and aa about cos a.
    float const c = 1.0f / std::sqrt(sp * j + 1.0f);
    float const g = i * c;
    float const w = -g;
    float const aa = c * k;
    float const m = 0.7071067690849304f;
    float const n = m * i, p = aa * m, q = m * k, ll = w * m, r = (m * j) * dz;
    // Dividing by twice the distance turns a cosine from −1 to 1 into −0.5 to 0.5, and adding 0.5
    // brings e into 0 to 1.
    float const u = d + d;
    // The two ears differ in the signs of p and ll alone: each looks 45 degrees to one side of the
    // direction (k, i, j).
    float const e1 = (((n - p) * dy + (q - ll) * dx) + r) / u + 0.5f;
    float const e2 = (((n + p) * dy + (q + ll) * dx) + r) / u + 0.5f;
    float const b = level * vg;
    float const y = 1.0f - omni;
    auto gain = [&](float e) { return static_cast<std::int32_t>(std::min(std::trunc(((e * y + omni) * b) / d), 255.0f)); };
    return { gain(e1), gain(e2) };
}

TEST(PlaceGains, SinglePrecisionStepByStep)
{
    struct Case {
        Vec3 source;
        Vec3 listener;
        float omni;
        float level;
        float yaw;
        float pitch;
    };
    // level × 1.25 / distance is about 100, 75 and 171 for the three cases, so the cap of 255
    // never hides a difference. omni stays below 1, so yaw and pitch count in each.
    std::vector<Case> const cases = {
        { { 10.3f, -4.1f, 2.2f }, { 0.5f, 0.25f, -1.0f }, 0.3f, 900.0f, 0.7f, 0.1f },
        { { -7.0f, 3.3f, 0.0f }, { 1.0f, 1.0f, 1.0f }, 0.0f, 500.0f, -2.2f, -0.4f },
        { { 0.2f, 0.1f, 9.0f }, { 0.0f, 0.0f, 0.0f }, 0.6f, 1234.5f, 3.0f, 0.9f },
    };
    for (auto const& c : cases) {
        auto const expected = single_reference(c.source, c.listener, c.omni, 1.25f, c.level, c.yaw, c.pitch);
        auto const got = gains(1, c.source, c.listener, view(c.omni, 1.25f), c.level, c.yaw, c.pitch);
        EXPECT_EQ(got.first, expected.first) << c.yaw;
        EXPECT_EQ(got.second, expected.second) << c.yaw;
    }
}

// ---- Volume and pan ----

std::array<std::int32_t, 128> table()
{
    std::array<std::int32_t, 128> t {};
    // Each index has its own value, from −993 at 1 up to −111 at 127, so an attenuation tells
    // which index was used.
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = i == 0 ? -10000 : -1000 + std::int32_t(i) * 7;
    return t;
}

TEST(PlacePan, ZeroGainsAreSilentAndPannedRight)
{
    // The share B / (B + w) has no value when both gains are 0. The expected result is the one for
    // D = 0, which puts the pan at 10000 − 0.
    auto const t = table();
    for (std::uint8_t mode : { 0, 1, 2 })
        EXPECT_EQ(pan_volume(mode, t, 256, 127, 0, 0, false, false, 1.0), (PanVolume { -10000, 10000 })) << int(mode);
}

TEST(PlacePan, EqualGainsAreCentred)
{
    auto const t = table();
    // B = w = 100: D = 10000, pan 0; F = 50, index 50.
    EXPECT_EQ(pan_volume(0, t, 256, 127, 100, 100, true, false, 1.0), (PanVolume { t[50], 0 }));
    EXPECT_EQ(pan_volume(0, t, 256, 127, 100, 100, false, false, 1.0), (PanVolume { t[50], 0 }));
    // The scale halves the index.
    EXPECT_EQ(pan_volume(0, t, 128, 127, 100, 100, true, false, 1.0).attenuation, t[25]);
}

TEST(PlacePan, LouderEarMovesThePan)
{
    auto const t = table();
    // The index comes from the louder gain, 200 / 2 = 100, whichever ear it belongs to; the pan
    // comes from the share of the second gain.
    auto const right = pan_volume(0, t, 256, 127, 200, 50, true, false, 1.0);
    auto const left = pan_volume(0, t, 256, 127, 50, 200, true, false, 1.0);
    // D = B / (B + w) × 20000 = 50 / 250 × 20000.
    EXPECT_EQ(right.pan, 10000 - 4000);
    EXPECT_EQ(left.pan, 10000 - 16000);
    EXPECT_EQ(right.attenuation, t[100]);
    // Halving as an integer: trunc(199.99…) / 2 = 99 against trunc(99.99…) = 99;
    // 201 gives 100 both ways.
    EXPECT_EQ(pan_volume(0, t, 256, 127, 201, 0, false, true, 1.0).attenuation, t[100]);
    EXPECT_EQ(pan_volume(0, t, 256, 127, 255, 0, false, true, 1.0).attenuation, t[127]);
}

TEST(PlacePan, FactorBelowOneFades)
{
    auto const t = table();
    // Applied only with the flag and only below 1.
    EXPECT_EQ(pan_volume(0, t, 256, 127, 100, 100, true, false, 0.5).attenuation, t[25]);
    EXPECT_EQ(pan_volume(0, t, 256, 127, 100, 100, false, false, 0.5).attenuation, t[50]);
    EXPECT_EQ(pan_volume(0, t, 256, 127, 100, 100, true, false, 1.5).attenuation, t[50]);
    // A negative scale below −255 gives index 0.
    EXPECT_EQ(pan_volume(0, t, -256, 127, 100, 100, true, false, 1.0).attenuation, t[0]);
}

TEST(PlaceFade, TransitionFactor)
{
    for (std::uint8_t mode : { 0, 1, 2 }) {
        EXPECT_EQ(transition_factor(mode, 30, 30), 0.0) << int(mode);
        // 1 / 0.66 is about 1.52, above 1, so pan_volume leaves the volume alone at first. With 30
        // as the length, (30 − n) / 19.8 drops below 1 once n passes 10.2 and reaches 0 at n = 30.
        EXPECT_NEAR(transition_factor(mode, 30, 0), 1.0 / 0.66, 1e-6) << int(mode);
    }
    // The long constant is 0.66f widened to double; in mode 0 the rest is done in double, so the
    // results can be compared exactly.
    EXPECT_EQ(transition_factor(0, 10, 0), 10.0 / (10.0 * 0.6600000262260437));
    EXPECT_EQ(transition_factor(1, 10, 4), static_cast<double>(6.0f / (10.0f * 0.66f)));
    // An upper bound alone: mode 2 may lie below mode 0, but not above it by 1e-15 or more.
    EXPECT_LT(transition_factor(2, 10, 0), transition_factor(0, 10, 0) + 1e-15);
}

} // namespace

} // namespace sound_place_sound_test
