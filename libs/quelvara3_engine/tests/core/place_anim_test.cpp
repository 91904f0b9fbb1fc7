// The place animation slots on worlds and banks made in memory: loading a
// view's states, game 3's clock, loops, pauses and weighted hand-over, the
// 2004 edition's speeds, successors and choice, drawing into the cube faces,
// hit tests, frame tables, the script's commands and banks that lie.
#include "quelvara3_engine/place_anim/slots.h"

#include "quelvara3_engine/place_anim/face_layer.h"

#include "quelvara2_engine/game_random.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_data/files.h"

#include "quelvara_test_support/q3_spr_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>

namespace core_place_anim_test {

namespace {

namespace pa = quelvara3_engine::place_anim;
namespace wam = quelvara2_data::wam;
namespace w = quelvara_test_support::q3spr;
using quelvara_base::log::Level;

constexpr std::uint32_t kFaceKind = 120 | 0x1; // state-coded runs, 4-byte palette, faces

// Index 0 gives 0, the value the drawing tests clear their faces to, so sprites here take indices
// from 1 up and a drawn texel can be told from an untouched one. Index 2 gives 0x00020406: red 2,
// green 4, blue 6. Above index 85 the low byte carries into the next.
std::uint32_t palette_colour(std::uint32_t i) { return 0x00010203u * i; }

// A face bank's header: its magic, flags and palette.
w::BankSpec face_spec(std::uint32_t flags)
{
    w::BankSpec spec;
    spec.magic = "SPWZELK ";
    spec.flags = flags;
    for (std::uint32_t i = 0; i < 256; ++i)
        spec.palette32[i] = palette_colour(i);
    return spec;
}

// A face bank of `frames` entries: entry k has on face 0 (and on face
// `also`, when given) a 4 × 2 sprite whose first column is transparent and
// whose three others take palette index k + 1, its top left corner at
// texel (10, 20) (hot spot -10, -20).
std::vector<std::uint8_t> face_bank(std::size_t frames, std::optional<std::size_t> also = std::nullopt, std::uint32_t flags = kFaceKind)
{
    w::BankSpec spec = face_spec(flags);
    for (std::size_t k = 0; k < frames; ++k) {
        w::Sprite s;
        s.width = 4;
        s.hot_x = -10;
        s.hot_y = -20;
        // Counting from k + 1 gives an entry a colour of its own, so a texel's value tells which
        // frame was drawn: entry 1 shows palette_colour(2).
        auto const c = std::uint32_t(k + 1);
        s.rows = { { w::transparent(1), w::colour({ c, c, c }), w::end_of_row() },
            { w::transparent(1), w::colour({ c, c, c }), w::end_of_row() } };
        std::array<std::optional<w::Sprite>, 6> six;
        // Three opaque columns over two rows make six texels on a face. The tests that count
        // cleared texels expect the face's size less 6 for this reason.
        six[0] = s;
        if (also)
            six[*also] = s;
        spec.faces.push_back(six);
    }
    return w::write_bank(spec);
}

// State values: letter 'A', number, view, 0, then values 4 to 11.
std::array<std::int32_t, 12> values(std::int32_t number, std::int32_t view, std::array<std::int32_t, 8> rest)
{
    // With the entity's code, the first four values make the bank's name: code GUID with 'A', 1,
    // 1, 0 gives GUIDA1001000, the view and the last value being written with three digits.
    std::array<std::int32_t, 12> v { 'A', number, view, 0 };
    for (std::size_t i = 0; i < 8; ++i)
        v[4 + i] = rest[i];
    return v;
}

// Values 4..11 of a state: weight, pause range, click kind, 2004 speed and
// successor, first frame, end, shown, playing.
struct Rest {
    // The defaults describe a state that is shown and plays its whole bank: game 3 reads weight 0
    // as 100, end 0 as the bank's count of frames and pause 0 as no pause.
    std::int32_t weight = 0, pause = 0, click = 0, v7 = 0, first = 0, end = 0, shown = 1, playing = 1;
    std::array<std::int32_t, 8> array() const { return { weight, pause, click, v7, first, end, shown, playing }; }
};

// A world made in memory with the banks of its states.
struct Scene {
    // Shared because load hands the same files to a new Q3Files at every call; a bank put in after
    // one load is there for the next.
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    wam::Wam world;
    // Lives as long as the scene and not as one load, so a second load finds the banks and the
    // absent marks of the first.
    pa::SpwCache cache;
    std::deque<std::int32_t> queued; // the script's random values
    std::vector<std::int32_t> drawn; // those handed out
    // Keyed by owner id, then kind, the order in which the visibility callback gets them.
    std::map<std::pair<std::int32_t, std::int32_t>, bool> records;
    // Also read by path_of, so a test has to set it before it adds states or banks; a bank stored
    // earlier would lie under the other edition's path.
    bool edition_2004 = false;
    bool out32 = true;

    void entity(std::string code, std::int32_t id, std::int32_t kind)
    {
        wam::Entity e;
        // The name is copied before the code is moved away on the next line; the other way round
        // it would be read from a moved-from string.
        e.name = code;
        e.code = std::move(code);
        e.id = id;
        e.kind = kind;
        world.entities.push_back(std::move(e));
    }

    std::string path_of(std::string const& name) const
    {
        // Cache keys and notes name the same path without the leading Datas/. The folder spw512
        // and the world hoggar have to match what load passes on, or no bank would be found.
        return edition_2004 ? "Datas/spw/" + name : "Datas/spw/spw512/hoggar/" + name;
    }

    // A state of the last entity, with a bank of `frames` entries (none
    // when absent).
    void state(std::array<std::int32_t, 12> const& v, std::optional<std::size_t> frames = 4, std::optional<std::size_t> also = std::nullopt)
    {
        // Needs an entity added before, since back() of an empty list is undefined.
        auto& e = world.entities.back();
        std::vector<std::uint32_t> raw;
        for (auto x : v)
            raw.push_back(static_cast<std::uint32_t>(x));
        // Pushed before the bank's name is asked for: state_records().back() has to be the state
        // just added, as the bank is stored under that state's name.
        e.states.push_back(raw);
        if (frames)
            put(e.spw_name(e.state_records().back()), face_bank(*frames, also));
    }

    void put(std::string const& name, std::vector<std::uint8_t> bytes) { mem->insert(path_of(name), std::move(bytes)); }

    pa::Slots load(std::int32_t view, double clock = 0.0)
    {
        quelvara3_data::Q3Files files(mem);
        pa::Loader const loader {
            .files = files,
            .cache = cache,
            .world_name = "hoggar",
            .random = [this] {
                // An empty queue gives 0, and that draw is recorded as well, so an empty `drawn`
                // shows that loading asked for no random value.
                std::int32_t r = 0;
                if (!queued.empty()) {
                    r = queued.front();
                    queued.pop_front();
                }
                drawn.push_back(r);
                return r;
            },
            .visibility = [this](std::int32_t id, std::int32_t kind) -> std::optional<bool> {
                auto const it = records.find({ id, kind });
                // No record and a record of false are different answers: nullopt leaves the choice
                // to the state's value 10, while false hides the owner's animations.
                if (it == records.end())
                    return std::nullopt;
                return it->second;
            },
            .clock = clock,
        };
        return pa::Slots::load_depth(loader, world, view, edition_2004, out32, "spw512");
    }
};

// ---- Loading -----------------------------------------------------------------

TEST(PlaceAnimLoad, TheViewsStatesBecomeSlotsInWorldOrder)
{
    // The banks of view 1 have 5, 6 and 7 entries, so a count or limit taken from the wrong bank
    // would show.
    Scene s;
    s.entity("GUID", 1, pa::kCharacter);
    s.state(values(1, 1, Rest { .click = 4, .first = 2, .end = 3 }.array()), 5);
    s.state(values(2, 2, Rest {}.array()), 5);            // another view
    s.state(values(3, 1, Rest { .shown = 0, .playing = 2 }.array()), 6);
    s.entity("LAMP", 2, pa::kObject);
    s.state(values(1, 1, Rest { .weight = 40 }.array()), 7);

    auto slots = s.load(1, 2.5);
    ASSERT_EQ(slots.slots().size(), 3u);
    auto const& a = slots.slots()[0];
    EXPECT_EQ(a.name, "GUIDA1001000");
    EXPECT_EQ(a.entity, 0u);
    EXPECT_EQ(a.state_index, 0u);
    EXPECT_EQ(a.owner_kind, 1);
    EXPECT_EQ(a.owner_id, 1);
    EXPECT_EQ(a.sprite_count, 5);
    EXPECT_EQ(a.limit, 2); // value 9 - 1
    EXPECT_EQ(a.frame, 2);
    EXPECT_EQ(a.first_frame, 2);
    EXPECT_EQ(a.clickable, 4);
    EXPECT_EQ(a.playing, 1);
    EXPECT_EQ(a.weight, 100); // value 4 of 0
    EXPECT_EQ(a.fps, 15);
    EXPECT_EQ(a.start, 2.5);
    EXPECT_TRUE(a.visible && a.animate && a.restarted);
    EXPECT_FALSE(a.successor);
    EXPECT_TRUE(a.listed_frames().empty());

    auto const& b = slots.slots()[1];
    // The index counts the entity's states of every view: the state of view 2 makes no slot but
    // keeps its number, so the second slot points at state 2 and not at 1.
    EXPECT_EQ(b.state_index, 2u);
    EXPECT_EQ(b.limit, 6); // value 9 of 0: the bank's count
    EXPECT_FALSE(b.visible);
    EXPECT_EQ(b.playing, 2);

    auto const& c = slots.slots()[2];
    EXPECT_EQ(c.entity, 1u);
    EXPECT_EQ(c.weight, 40);
    EXPECT_EQ(c.owner_kind, 2);

    EXPECT_TRUE(s.drawn.empty()) << "no pause range: no random value";
    EXPECT_TRUE(slots.take_notes().empty());
    // One bank per key, 32-bit keys marked.
    EXPECT_EQ(s.cache.size(), 3u);
    EXPECT_TRUE(s.cache.contains("spw/spw512/hoggar/GUIDA1001000.SPW#x888"));
    ASSERT_TRUE(a.bank);
    EXPECT_TRUE(a.bank->out32());
}

TEST(PlaceAnimLoad, ScriptRecordsDecideVisibilityOnePerOwner)
{
    struct Case {
        char const* what;
        std::optional<bool> record;
        std::array<bool, 3> visible;
    };
    Case const cases[] = {
        { "no record: value 10", std::nullopt, { true, false, true } },
        { "shown: the first only", true, { true, false, false } },
        { "hidden", false, { false, false, false } },
    };
    // State 2 has value 10 at 0, so without a record it stays hidden between two shown ones. With
    // a record of true the third is hidden too, as the owner then shows one animation at a time.
    for (auto const& c : cases) {
        Scene s;
        s.entity("GUID", 1, pa::kCharacter);
        s.state(values(1, 1, Rest {}.array()));
        s.state(values(2, 1, Rest { .shown = 0 }.array()));
        s.state(values(3, 1, Rest {}.array()));
        if (c.record)
            s.records[{ 1, 1 }] = *c.record;
        s.records[{ 1, 2 }] = false; // another kind's record changes nothing
        auto slots = s.load(1);
        ASSERT_EQ(slots.slots().size(), 3u) << c.what;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(slots.slots()[i].visible, c.visible[i]) << c.what << " slot " << i;
    }
}

TEST(PlaceAnimLoad, PauseRangeDrawsFromTheScriptsRandomSource)
{
    Scene s;
    s.queued = { 38, 7719 };
    s.entity("GUID", 1, pa::kCharacter);
    s.state(values(1, 1, Rest { .pause = 3 }.array()));
    s.state(values(2, 1, Rest { .pause = -100 }.array()));
    auto slots = s.load(1);
    // 38 mod 3 is 2, which gives a pause of 12 frames; 7719 mod 100 is 19, which gives 29. The 10
    // is added in both cases, so a drawn pause never falls below it.
    EXPECT_EQ(slots.slots()[0].pause, 38 % 3 + 10);
    EXPECT_EQ(slots.slots()[1].pause, 7719 % 100 + 10); // the range's size
    EXPECT_EQ(s.drawn, (std::vector<std::int32_t> { 38, 7719 }));
}

TEST(PlaceAnimLoad, MissingBanksWarnAndStayAbsent)
{
    Scene s;
    s.entity("GUID", 1, pa::kCharacter);
    s.state(values(1, 1, Rest {}.array()), std::nullopt);
    s.state(values(2, 1, Rest {}.array()));
    // A file that is there but is no bank fares like a missing one: the same warning and no slot.
    s.put("GUIDA3001000.SPW", { 'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k' });
    s.state(values(3, 1, Rest {}.array()), std::nullopt);

    auto slots = s.load(1);
    ASSERT_EQ(slots.slots().size(), 1u);
    EXPECT_EQ(slots.slots()[0].name, "GUIDA2001000");
    EXPECT_EQ(slots.take_notes(), (std::vector<pa::Note> { { Level::Warn, "Can't load SPW spw/spw512/hoggar/GUIDA1001000.SPW" },
                                      { Level::Warn, "Can't load SPW spw/spw512/hoggar/GUIDA3001000.SPW" } }));
    ASSERT_TRUE(s.cache.contains("spw/spw512/hoggar/GUIDA1001000.SPW#x888"));
    // The null entry is the mark of a bank that could not be loaded. It has to be told from a key
    // that is not in the cache at all, hence the check with contains first.
    EXPECT_EQ(s.cache.at("spw/spw512/hoggar/GUIDA1001000.SPW#x888"), nullptr);

    // Entered again with the bank now present: the absent mark holds, and
    // the good bank is the very same one.
    auto const first_bank = slots.slots()[0].bank;
    s.put("GUIDA1001000.SPW", face_bank(2));
    auto again = s.load(1);
    ASSERT_EQ(again.slots().size(), 1u);
    EXPECT_EQ(again.slots()[0].bank, first_bank);
    // An absent mark warns again at every load, although the first of the two files is there by
    // now.
    EXPECT_EQ(again.take_notes().size(), 2u);
    EXPECT_EQ(s.cache.size(), 3u);
}

TEST(PlaceAnimLoad, SixtyFourthStateStopsTheLoading)
{
    Scene s;
    s.entity("MANY", 1, pa::kCharacter);
    // Numbered 0 to 63: the states 0 to 62 become the 63 slots allowed, and the state numbered 63
    // logs the error and ends the loading.
    for (std::int32_t k = 0; k < 64; ++k)
        s.state(values(k, 1, Rest {}.array()), 1);
    s.entity("LATE", 2, pa::kObject);
    s.state(values(1, 1, Rest {}.array()), std::nullopt); // never looked at
    auto slots = s.load(1);
    EXPECT_EQ(slots.slots().size(), pa::kMaxSlots);
    EXPECT_EQ(slots.slots().back().state[1], 62);
    // No warning about LATE's missing bank stands beside the error, which shows that the loading
    // stops for the entities that follow as well.
    EXPECT_EQ(slots.take_notes(), (std::vector<pa::Note> { { Level::Error, "QvlSpw_load : n>MAX_SPW_VISIBLE" } }));
}

TEST(PlaceAnimLoad, BankPathsAndKeysByEditionAndDepth)
{
    struct Case {
        bool edition_2004;
        bool out32;
        char const* key;
    };
    // The mark #x888 keeps the two depths of one file apart in a cache. The 2004 edition's paths
    // have neither the depth folder nor the world's.
    Case const cases[] = {
        { false, true, "spw/spw512/hoggar/GUIDA1001000.SPW#x888" },
        { false, false, "spw/spw512/hoggar/GUIDA1001000.SPW" },
        { true, true, "spw/GUIDA1001000.SPW#x888" },
        { true, false, "spw/GUIDA1001000.SPW" },
    };
    for (auto const& c : cases) {
        Scene s;
        s.edition_2004 = c.edition_2004;
        s.out32 = c.out32;
        s.entity("GUID", 1, pa::kCharacter);
        // First frame 1 keeps the 2004 cases out of the end rule, which a visible slot with first
        // frame 0 goes through during loading.
        s.state(values(1, 1, Rest { .first = 1 }.array()));
        auto slots = s.load(1);
        ASSERT_EQ(slots.slots().size(), 1u) << c.key;
        EXPECT_TRUE(s.cache.contains(c.key)) << c.key;
        EXPECT_EQ(slots.slots()[0].bank->out32(), c.out32);
    }
    EXPECT_EQ(pa::bank_folder(1024), "SPW1024");
    EXPECT_EQ(pa::bank_folder(512), "spw512");
    EXPECT_EQ(pa::world_name(3), "bagdad");
    EXPECT_EQ(pa::world_name(6), "");
}

// ---- Game 3's step -----------------------------------------------------------

// One slot of `frames` frames with the given values, stepped at the clock
// values given (times between two frame boundaries).
struct Stepped {
    Scene scene;
    pa::Slots slots;
    std::uint32_t seed = 0;

    // Random values needed during a step come from `seed`, which moves on with every draw, and not
    // from the scene's queue. From seed 0 the first two draws are 38 and 7719, the numbers the
    // hand-over tests work with.
    void step(double clock) { slots.step_in(seed, clock); }
};

Stepped one_slot(Rest rest, std::size_t frames)
{
    Stepped s;
    s.scene.entity("GUID", 1, pa::kCharacter);
    s.scene.state(values(1, 1, rest.array()), frames);
    // Loaded at clock 0, so in the first run a step's clock times 15 frames a second is the frame:
    // 0.07 gives 1.05, frame 1.
    s.slots = s.scene.load(1);
    return s;
}

TEST(PlaceAnimStep, FramesFollowTheClockAndLoopAtValueNine)
{
    // Value 9 = 3: the first run shows 0 and 1 (limit 2), later runs 0 to 2.
    auto s = one_slot(Rest { .end = 3 }, 5);
    // The frame is worked out from the time since the run's start. After the restart at 0.14, the
    // step at 0.31 gives 0.17 × 15 = 2.55, frame 2, and the one at 0.37 gives 3.45, which reaches
    // the new limit 3 and restarts again.
    std::vector<std::int32_t> seen;
    for (double t : { 0.01, 0.07, 0.14, 0.17, 0.24, 0.31, 0.37, 0.41 }) {
        s.step(t);
        seen.push_back(s.slots.slots()[0].frame);
    }
    // 0.14: frame 2 reaches the limit, the run restarts from 0 at 0.14.
    EXPECT_EQ(seen, (std::vector<std::int32_t> { 0, 1, 0, 0, 1, 2, 0, 0 }));
    EXPECT_EQ(s.slots.slots()[0].limit, 3);
    EXPECT_TRUE(s.slots.slots()[0].ended);
    EXPECT_TRUE(s.slots.slots()[0].visible);
}

TEST(PlaceAnimStep, EndEqualToFirstFrameHidesAtTheFirstLoop)
{
    // The limit starts at 3 - 1 = 2 and becomes 3 at the loop. Value 8 sets the frame before the
    // first step and again at the end; in between the clock counts from 0.
    auto s = one_slot(Rest { .first = 3, .end = 3 }, 5);
    s.step(0.01); // frame 0 (the clock decides), limit 2
    EXPECT_EQ(s.slots.slots()[0].frame, 0);
    s.step(0.14); // frame 2 reaches the limit
    EXPECT_FALSE(s.slots.slots()[0].visible);
    EXPECT_EQ(s.slots.slots()[0].limit, 3);
    EXPECT_EQ(s.slots.slots()[0].frame, 3);
}

TEST(PlaceAnimStep, EndMinusOnePlaysOnceThenHides)
{
    auto s = one_slot(Rest { .end = -1 }, 3);
    s.step(0.01);
    EXPECT_TRUE(s.slots.slots()[0].visible);
    EXPECT_EQ(s.slots.slots()[0].frame, 0);
    // The clock stands at frame 1 here (0.1 × 15 = 1.5), and with value 9 at -1 that already ends
    // the run.
    s.step(0.1);
    EXPECT_FALSE(s.slots.slots()[0].visible);
    EXPECT_TRUE(s.slots.slots()[0].ended);
}

TEST(PlaceAnimStep, HiddenPausedOrStillSlotsKeepTheirFrame)
{
    auto s = one_slot(Rest {}, 5);
    s.slots.set_animate(1, false);
    s.step(0.2);
    EXPECT_EQ(s.slots.slots()[0].frame, 0);
    s.slots.set_animate(1, true);
    // The clock ran on while the slot stood still: at the same 0.2 it goes straight to frame 3
    // (0.2 × 15), not to the frame after the one it was left on.
    s.step(0.2);
    EXPECT_EQ(s.slots.slots()[0].frame, 3);
    s.slots.hide(1, 1, 0.2);
    // 0.1 s after the hiding, the clock would give frame 1 (0.1 × 15 = 1.5) to a slot that plays;
    // the hidden one stays at 0.
    s.step(0.3);
    EXPECT_EQ(s.slots.slots()[0].frame, 0);
    EXPECT_FALSE(s.slots.slots()[0].visible);
}

TEST(PlaceAnimStep, RandomPauseCountsDrawnFramesThenDrawsAnother)
{
    Stepped s;
    // Serves the loading only. The pause drawn later in the test comes from the seed.
    s.scene.queued = { 1 };
    s.scene.entity("GUID", 1, pa::kCharacter);
    s.scene.state(values(1, 1, Rest { .pause = 4 }.array()), 2);
    s.slots = s.scene.load(1);
    // A reference, so the checks below read the slot as the steps leave it.
    auto const& slot = s.slots.slots()[0];
    EXPECT_EQ(slot.pause, 1 % 4 + 10);

    s.step(0.01);
    s.step(0.14); // the run ends: waiting, 11 frames to go
    EXPECT_TRUE(slot.waiting);
    // The step that ends the run counts as the first frame of the pause, so 11 is already 10 here.
    EXPECT_EQ(slot.pause, 10);
    for (int i = 0; i < 10; ++i)
        s.step(5.0 + i); // the clock does not count, drawn frames do
    EXPECT_TRUE(slot.waiting);
    EXPECT_EQ(slot.pause, 0);
    // A copy moved on by hand to foretell the draw. That it equals s.seed at the end shows that
    // the step took one random value and no more.
    std::uint32_t seed = s.seed;
    auto const r = std::int32_t(quelvara2_engine::next_random(seed));
    s.step(20.0);
    EXPECT_FALSE(slot.waiting);
    EXPECT_EQ(slot.pause, r % 4 + 10);
    EXPECT_EQ(slot.frame, 0);
    EXPECT_EQ(s.seed, seed);
}

TEST(PlaceAnimStep, WeightedHandOverBetweenAnOwnersAnimations)
{
    Stepped s;
    s.scene.entity("GUID", 1, pa::kCharacter);
    // Value 9 is 0 in both states, so their limits are the banks' own counts and a finished run
    // hands over at once. A run cut short by value 9 first plays once more, as the next test
    // shows.
    s.scene.state(values(1, 1, Rest { .weight = 30 }.array()), 2);
    s.scene.state(values(2, 1, Rest { .weight = 70, .shown = 0 }.array()), 3);
    s.slots = s.scene.load(1);
    auto const& a = s.slots.slots()[0];
    auto const& b = s.slots.slots()[1];

    s.step(0.01);
    // The seed 0 gives 38: 38 mod 100 = 38 passes A (30) and falls in B.
    s.step(0.14);
    EXPECT_EQ(s.seed, 2531011u);
    EXPECT_FALSE(a.visible);
    EXPECT_TRUE(a.chained);
    EXPECT_EQ(a.successor, 1u);
    // The slot that gives way gains 10 for later choices, and one that is taken returns to its
    // state's own weight: A goes 30, 40, 30 and B 70, 70, 80. The second draw is therefore taken
    // modulo 40 + 70 = 110.
    EXPECT_EQ(a.weight, 40);
    EXPECT_TRUE(b.visible);
    EXPECT_FALSE(b.restarted) << "B comes later in the same end pass";
    EXPECT_EQ(b.frame, 0);
    EXPECT_EQ(b.weight, 70);
    EXPECT_EQ(b.start, 0.14);
    EXPECT_EQ(b.limit, 3);

    // B ends: 7719 mod 110 = 19 falls in A (40).
    s.step(0.15);
    // 0.2 s after B took over at 0.14 the clock gives frame 3, which is B's limit.
    s.step(0.34);
    EXPECT_TRUE(a.visible);
    EXPECT_FALSE(b.visible);
    EXPECT_EQ(b.successor, 0u);
    EXPECT_FALSE(a.chained);
    EXPECT_FALSE(a.successor);
    EXPECT_EQ(a.weight, 30);
    EXPECT_EQ(b.weight, 80);
}

TEST(PlaceAnimStep, ChoiceOfAShortenedRunFirstPlaysToTheBanksEnd)
{
    Stepped s;
    s.scene.entity("GUID", 1, pa::kCharacter);
    // Value 9 puts the first limit at 2 while the bank has 4 frames. The choice made at that limit
    // is only noted in the slot, and the hand-over waits for a second run, which goes to the
    // bank's end.
    s.scene.state(values(1, 1, Rest { .weight = 1, .end = 3 }.array()), 4);
    s.scene.state(values(2, 1, Rest { .weight = 99, .shown = 0 }.array()), 3);
    s.slots = s.scene.load(1);
    s.step(0.01);
    s.step(0.14); // limit 2 reached; 38 mod 100 chooses the other
    auto const& a = s.slots.slots()[0];
    EXPECT_TRUE(a.visible);
    EXPECT_EQ(a.frame, 2);
    EXPECT_EQ(a.limit, 4);
    EXPECT_TRUE(a.chained);
    EXPECT_FALSE(s.slots.slots()[1].visible);
    s.step(0.17); // by the clock again from 0.14
    EXPECT_EQ(a.frame, 0);
    // Half a frame past the boundary, so that rounding of the clock cannot decide the result: 4.5
    // frames are clearly past the limit of 4.
    s.step(0.14 + 4.5 / 15.0); // the run from 0 to 3 ends: hand-over
    EXPECT_FALSE(a.visible);
    EXPECT_TRUE(s.slots.slots()[1].visible);
}

// ---- Drawing and hit tests ---------------------------------------------------

template<class P>
std::array<std::vector<P>, 6> faces_of(std::size_t edge)
{
    // Rows follow one another in a face, so texel (x, y) lies at y × edge + x; the checks index
    // the faces that way.
    std::array<std::vector<P>, 6> out;
    for (auto& f : out)
        f.assign(edge * edge, P(0));
    return out;
}

TEST(PlaceAnimDraw, VisibleSlotsDrawTheirFramesIntoTheFaces)
{
    for (bool deep : { true, false }) {
        Scene s;
        s.out32 = deep;
        s.entity("GUID", 1, pa::kCharacter);
        // The slot stands on frame 1 without any step, so its texels take palette index 2. Its
        // sprite lies on faces 0 and 4 and leaves the others clear.
        s.state(values(1, 1, Rest { .first = 1 }.array()), 3, 4);
        // Hidden, but with its sprite over the same texels and later in the order: were it drawn,
        // its frame 0 would replace the expected colour with that of index 1.
        s.state(values(2, 1, Rest { .shown = 0 }.array()), 3);
        auto slots = s.load(1);
        pa::Slots const& view = slots;
        std::uint32_t const c2 = palette_colour(2);
        // The 16-bit faces hold 5, 6 and 5 bits of red, green and blue. 0x00020406 becomes 0x0020:
        // green 4 leaves 1 in six bits, while red 2 and blue 6 leave 0. The result still differs
        // from a clear texel.
        std::uint32_t const want = deep ? c2 : (((c2 >> 19) & 31) << 11) | (((c2 >> 10) & 63) << 5) | ((c2 >> 3) & 31);
        auto check = [&](auto faces) {
            using P = typename decltype(faces)::value_type::value_type;
            // The faces move into the variant that draw takes and are read back below by their
            // exact type; std::get throws if the variant holds the other depth.
            quelvara3_engine::core::px::Faces all(std::move(faces));
            view.draw(all);
            auto const& f = std::get<std::array<std::vector<P>, 6>>(all);
            EXPECT_EQ(f[0][20 * 64 + 10], 0u) << "transparent first column";
            EXPECT_EQ(f[0][20 * 64 + 11], want) << deep;
            EXPECT_EQ(f[0][21 * 64 + 13], want) << deep;
            EXPECT_EQ(f[0][22 * 64 + 11], 0u);
            EXPECT_EQ(f[4][20 * 64 + 12], want) << "face 4";
            // 6 is the one sprite's opaque texels, so the count also catches texels drawn in
            // places the checks above do not look at.
            EXPECT_EQ(std::ranges::count(f[0], P(0)), 64 * 64 - 6);
            EXPECT_EQ(std::ranges::count(f[1], P(0)), 64 * 64);
        };
        if (deep)
            check(faces_of<std::uint32_t>(64));
        else
            check(faces_of<std::uint16_t>(64));

        // Faces of the other depth are left alone.
        quelvara3_engine::core::px::Faces other = deep ? quelvara3_engine::core::px::Faces(faces_of<std::uint16_t>(64))
                                                       : quelvara3_engine::core::px::Faces(faces_of<std::uint32_t>(64));
        view.draw(other);
        std::visit([](auto const& f) { EXPECT_EQ(std::ranges::count(f[0], 0u), 64 * 64); }, other);
    }
}

TEST(PlaceAnimDraw, FrameTableSlotsDrawEveryListedFrame)
{
    Scene s;
    s.entity("LAMP", 2, pa::kObject);
    s.state(values(1, 1, Rest { .playing = 0 }.array()), 3);
    auto slots = s.load(1);
    EXPECT_TRUE(slots.add_frame(2, -1));
    EXPECT_TRUE(slots.add_frame(2, 2));
    EXPECT_TRUE(slots.add_frame(2, 7)); // beyond the bank: nothing
    // The list leaves out -1 but keeps 7, although the bank has 3 entries: a frame beyond the bank
    // is passed over only when it is drawn.
    EXPECT_EQ(slots.slots()[0].drawn_frames(), (std::vector<std::int32_t> { 2, 7 }));
    quelvara3_engine::core::px::Faces faces = faces_of<std::uint32_t>(32);
    slots.draw(faces);
    // Alternative 1 of the variant is the 32-bit one, and the edge is 32 here instead of 64. Index
    // 3 is the colour of frame 2.
    EXPECT_EQ(std::get<1>(faces)[0][21 * 32 + 12], palette_colour(3));
    EXPECT_EQ(std::ranges::count(std::get<1>(faces)[0], 0u), 32 * 32 - 6);
}

// A face bank of `frames` entries whose sprites lie at rows and faces of
// their own, with holes, shaded and blended runs (so that the order of the
// drawing shows): entry k on face k mod 3 and on face 5, its top left
// corner at texel (3k mod 40, 7k mod 50).
std::vector<std::uint8_t> spread_bank(std::size_t frames, std::uint32_t colour)
{
    w::BankSpec spec = face_spec(kFaceKind);
    for (std::size_t k = 0; k < frames; ++k) {
        w::Sprite s;
        s.width = 9;
        // The remainder becomes an int before its sign changes, because k is unsigned. Entry 8
        // lands at column 24 and row 6 (56 mod 50). With twelve entries the lowest start is row
        // 49, so six rows still fit a face with an edge of 64.
        s.hot_x = static_cast<std::int16_t>(-static_cast<int>(3 * k % 40));
        s.hot_y = static_cast<std::int16_t>(-static_cast<int>(7 * k % 50));
        auto const c = std::uint32_t(colour + k);
        for (int row = 0; row < 6; ++row)
            s.rows.push_back({ w::transparent(1), w::colour({ c, c }), w::shade(2, 9), w::blended({ c, c }, { 5, 20 }), w::colour({ c }),
                w::end_of_row() });
        std::array<std::optional<w::Sprite>, 6> six;
        // k mod 3 is never 5, so an entry has sprites on two different faces. Faces 3 and 4 get
        // none, whatever the frame.
        six[k % 3] = s;
        six[5] = s;
        spec.faces.push_back(six);
    }
    return w::write_bank(spec);
}

// The layer, frame after frame of slots changing their frames, visibility
// and frame tables at random, holds the faces copied with every sprite drawn
// in; a frame that changes nothing draws no row again.
TEST(PlaceAnimDraw, TheFaceLayerHoldsTheFacesWithEverySpriteDrawnIn)
{
    for (bool deep : { true, false }) {
        SCOPED_TRACE(deep ? "xrgb" : "rgb565");
        Scene s;
        s.out32 = deep;
        for (std::int32_t id = 1; id <= 5; ++id) {
            s.entity("OB" + std::to_string(id), id, pa::kObject);
            auto& e = s.world.entities.back();
            // Pushed by hand because Scene::state would store a plain face_bank. The last two
            // values make the slot shown and playing.
            e.states.push_back({ 'A', 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1 });
            // The palette indices start at 30, 50, 70, 90 and 110 and run over twelve entries, so
            // no two objects share a colour and a wrong order of drawing is visible.
            s.put(e.spw_name(e.state_records().back()), spread_bank(12, 10 + 20 * static_cast<std::uint32_t>(id)));
        }
        auto slots = s.load(1);
        ASSERT_EQ(slots.slots().size(), 5u);
        std::uint32_t seed = 7;
        auto next = [&seed](std::uint32_t n) {
            // A generator with a fixed seed makes the same changes in every run, so a failure can
            // be repeated. The upper bits are used because the low bits of such a generator repeat
            // after short periods.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        auto run = [&](auto base) {
            using P = typename decltype(base)::value_type::value_type;
            // Noise under the sprites makes the shaded and blended texels depend on what lies
            // below them, so a row drawn over itself without being restored first would differ.
            // The factor 0x10001 repeats the 16 bits in both halves of a 32-bit texel.
            for (auto& face : base)
                for (auto& p : face)
                    p = static_cast<P>(next(0xFFFF) * 0x10001u);
            quelvara3_engine::core::px::Faces const faces(base);
            pa::FaceLayer layer;
            int partial = 0;
            for (int frame = 0; frame < 200; ++frame) {
                for (auto& slot : slots.slots()) {
                    switch (next(6)) {
                    case 0:
                        slot.frame = static_cast<std::int32_t>(next(12));
                        break;
                    case 1:
                        slot.visible = next(4) != 0;
                        break;
                    case 2:
                        // Switches the slot between its own frame and its frame table as the
                        // source of what is drawn, as the frame table test shows for value 0.
                        slot.playing = slot.playing == 1 ? 0 : 1;
                        break;
                    case 3:
                        slot.frames[next(3)] = next(3) == 0 ? pa::kFreeFrame : static_cast<std::int32_t>(next(12)) - 1;
                        // Free entries may come to lie before used ones, and -1 is among the
                        // frames; the layer has to treat both as draw does. The right side of an
                        // assignment is evaluated before the left, so the order of the random
                        // values is fixed.
                        break;
                    default:
                        break;
                    }
                }
                // Changes nothing but the order of drawing, which the blended runs make visible
                // where sprites overlap. The layer has to notice this too, although no slot's own
                // values have changed.
                if (next(10) == 0)
                    std::swap(slots.slots()[0], slots.slots()[1 + next(4)]);
                // The number stands for the contents of the source faces: it stays 1 while they
                // stay the same, and the call after the loop passes 2 because a texel has changed.
                layer.update(faces, 1, slots);
                // The expected result starts from the untouched base at every frame, so a row the
                // layer failed to restore or redraw cannot agree with it by carrying the same
                // leftovers.
                quelvara3_engine::core::px::Faces want(base);
                slots.draw(want);
                // When nothing is animated the layer's own faces are not compared. What has to
                // hold then is that drawing the slots would leave the source faces as they are.
                if (!layer.animated()) {
                    EXPECT_EQ(want, faces) << frame;
                    continue;
                }
                ASSERT_EQ(layer.faces(), want) << frame;
                // Counts the frames that redrew some of the 6 × 64 = 384 rows but not all of them.
                partial += layer.rows_redrawn() > 0 && layer.rows_redrawn() < 6 * 64;
                auto const generation = layer.generation();
                layer.update(faces, 1, slots);
                EXPECT_EQ(layer.generation(), generation);
            }
            // Without this a layer that redrew everything at every change would pass as well; the
            // comparisons have to have covered partial redraws.
            EXPECT_GT(partial, 20);
            // Other faces: copied again.
            base[2][0] ^= 1;
            layer.update(quelvara3_engine::core::px::Faces(base), 2, slots);
            quelvara3_engine::core::px::Faces want(base);
            slots.draw(want);
            if (layer.animated()) {
                EXPECT_EQ(layer.faces(), want);
            }
        };
        if (deep)
            run(faces_of<std::uint32_t>(64));
        else
            run(faces_of<std::uint16_t>(64));
    }
}

TEST(PlaceAnimHit, TopmostClickableOpaqueSlotWins)
{
    Scene s;
    s.entity("GUID", 1, pa::kCharacter);
    s.state(values(1, 1, Rest { .click = 5 }.array()), 2);
    s.entity("LAMP", 2, pa::kObject);
    s.state(values(1, 1, Rest { .click = 1 }.array()), 2);
    s.entity("DOOR", 3, pa::kClickZone);
    // The zone's sprite lies over the other two, being last in the order, but its click value of 0
    // lets the hit through to the object below.
    s.state(values(1, 1, Rest { .click = 0 }.array()), 2);
    auto slots = s.load(1);

    // The sprites cover columns 10 to 13 and rows 20 to 21, with column 10 transparent. On row 21
    // columns 12 and 13 hit; column 11, though drawn, does not, and neither does row 20. A Hit
    // holds the slot's index, then a code for what was hit.
    struct Case {
        std::uint32_t face;
        std::int32_t x, y;
        std::optional<pa::Hit> hit;
    };
    Case const cases[] = {
        { 0, 12, 21, pa::Hit { 1, 1 } }, // the object over the character
        { 0, 13, 21, pa::Hit { 1, 1 } },
        { 0, 13, 20, std::nullopt },     // the first row lies outside the hit range
        { 0, 11, 21, std::nullopt },     // the transparent column (and the next)
        { 0, 14, 21, std::nullopt },
        { 0, 12, 22, std::nullopt },
        { 0, 12, 19, std::nullopt },
        { 1, 12, 21, std::nullopt },     // nothing on face 1
        { 6, 12, 21, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(slots.hit(c.face, c.x, c.y), c.hit) << c.face << " " << c.x << "," << c.y;

    slots.hide(2, 2, 0.0);
    EXPECT_EQ(slots.hit(0, 12, 21), (pa::Hit { 0, 2 })) << "a character gives code 2";
    slots.hide(1, 1, 0.0);
    EXPECT_EQ(slots.hit(0, 12, 21), std::nullopt) << "the zone is not clickable";
}

// ---- Frame tables ------------------------------------------------------------

TEST(PlaceAnimFrames, AddSubHasAndClear)
{
    Scene s;
    s.entity("LAMP", 2, pa::kObject);
    s.state(values(1, 1, Rest {}.array()), 2);
    s.state(values(2, 1, Rest {}.array()), 2);
    s.entity("GUID", 2, pa::kCharacter); // same id, not an object
    s.state(values(1, 1, Rest {}.array()), 2);
    auto slots = s.load(1);

    // An add goes to both slots of object 2 and keeps duplicates, while the character with the
    // same id gets nothing.
    for (std::int32_t f : { 4, 5, 4, 6 })
        EXPECT_TRUE(slots.add_frame(2, f));
    EXPECT_EQ(std::vector<std::int32_t>(slots.slots()[1].listed_frames().begin(), slots.slots()[1].listed_frames().end()),
        (std::vector<std::int32_t> { 4, 5, 4, 6 }));
    EXPECT_TRUE(slots.slots()[2].listed_frames().empty());
    // The last 4 is replaced by the last entry.
    EXPECT_TRUE(slots.sub_frame(2, 4));
    auto const listed = slots.slots()[0].listed_frames();
    EXPECT_EQ(std::vector<std::int32_t>(listed.begin(), listed.end()), (std::vector<std::int32_t> { 4, 5, 6 }));
    EXPECT_EQ(slots.slots()[1].listed_frames().size(), 4u) << "only the first slot loses it";
    // 4 was listed twice, so one is left after the removal.
    EXPECT_TRUE(slots.has_frame(2, 4));
    EXPECT_FALSE(slots.has_frame(2, 9));
    EXPECT_TRUE(slots.take_notes().empty());

    // The two calls fail differently: a frame that is not listed makes sub_frame return false with
    // a warning, but an object without slots makes it return true and say nothing. For such an
    // object add_frame returns false and warns.
    EXPECT_FALSE(slots.sub_frame(2, 9));
    EXPECT_TRUE(slots.sub_frame(8, 1)) << "no object slot";
    EXPECT_FALSE(slots.add_frame(8, 1));
    EXPECT_EQ(slots.take_notes(), (std::vector<pa::Note> { { Level::Warn, "SubSpwToFrameTab impossible !! for :2 9" },
                                      { Level::Warn, "AddSpwToFrameTab impossible for - non trouvé - : 8" } }));

    slots.clear_frames(2);
    EXPECT_TRUE(slots.slots()[0].listed_frames().empty());
    EXPECT_FALSE(slots.has_frame(2, 4));
}

TEST(PlaceAnimFrames, FullTableRefusesAddAndStillLosesEntries)
{
    Scene s;
    s.entity("LAMP", 2, pa::kObject);
    s.state(values(1, 1, Rest {}.array()), 2);
    auto slots = s.load(1);
    // The table holds 256 entries and a repeated frame takes a new one, so seven different numbers
    // are enough to fill it.
    for (std::int32_t f = 0; f < 256; ++f)
        ASSERT_TRUE(slots.add_frame(2, f % 7));
    EXPECT_FALSE(slots.add_frame(2, 1));
    EXPECT_EQ(slots.take_notes(), (std::vector<pa::Note> { { Level::Warn, "AddSpwToFrameTab impossible - Trop d'entrée - for 2" } }));
    // 3 sits last at 255 - 3 = 252 (252 mod 7 = 0 ... 3 at 248): its last
    // occurrence takes the value of entry 255, which becomes free.
    EXPECT_TRUE(slots.sub_frame(2, 3));
    auto const& frames = slots.slots()[0].frames;
    EXPECT_EQ(frames[255], pa::kFreeFrame);
    // 248 and 255 both leave 3 when divided by 7, so the full table ended in a 3: entry 255 goes
    // free and entry 248 still reads 3.
    EXPECT_EQ(frames[248], 255 % 7);
    EXPECT_EQ(slots.slots()[0].listed_frames().size(), 255u);
    EXPECT_TRUE(slots.add_frame(2, 3));
    EXPECT_EQ(frames[255], 3);
}

// ---- Commands ----------------------------------------------------------------

TEST(PlaceAnimCommands, HideShowPlayStopAndGoTo)
{
    Scene s;
    s.entity("GUID", 1, pa::kCharacter);
    s.state(values(1, 1, Rest {}.array()), 4);
    // Value 9 of 3 gives a limit of 2 in a bank of 5 frames, so the limit tells the commands
    // apart: 2 after play and 5 after play_to_end.
    s.state(values(2, 1, Rest { .end = 3, .shown = 0 }.array()), 5);
    auto slots = s.load(1);
    auto const& a = slots.slots()[0];
    auto const& b = slots.slots()[1];

    EXPECT_FALSE(slots.play(1, 1, 9)) << "no such animation";
    // play lines B up behind A: A is to run to its bank's end (limit 4) with B as its successor,
    // and B is made ready at frame 0.
    EXPECT_TRUE(slots.play(1, 1, 2));
    EXPECT_EQ(a.limit, 4);
    EXPECT_TRUE(a.chained);
    EXPECT_EQ(a.successor, 1u);
    EXPECT_EQ(b.frame, 0);
    EXPECT_EQ(b.limit, 2);
    EXPECT_FALSE(b.chained);

    slots.hide(1, 1, 3.0);
    EXPECT_FALSE(a.visible || b.visible);
    EXPECT_EQ(a.start, 3.0);
    EXPECT_FALSE(slots.show(1, 1, 7, 4.0));
    EXPECT_TRUE(slots.show(1, 1, 2, 4.0));
    EXPECT_TRUE(b.visible && b.restarted);
    EXPECT_FALSE(b.ended);
    EXPECT_EQ(b.start, 4.0);
    // Looks at the visible slot and gives its state's number, here B's, unlike go_to_frame below,
    // which takes the owner's first slot even when it is hidden.
    EXPECT_EQ(slots.visible_number(1), 2);
    EXPECT_EQ(slots.visible_frame(1), 0);

    slots.play_to_end(1);
    EXPECT_EQ(b.limit, 5);
    slots.go_to_frame(1, 1, 3, 5.0);
    EXPECT_EQ(a.frame, 3) << "the first slot, visible or not";
    EXPECT_EQ(a.offset, 0.0) << "game 3 keeps no offset";
    slots.stop(1, 2);
    EXPECT_FALSE(b.visible);
    EXPECT_EQ(slots.playing(), std::vector<pa::Playing> {});
    // No state here has the number 0, and show takes the owner's first slot for it. That slot
    // still has the frame 3 it was given while hidden.
    EXPECT_TRUE(slots.show(1, 1, 0, 6.0));
    EXPECT_EQ(slots.playing(), (std::vector<pa::Playing> { { "GUIDA1001000", 3 } }));
}

// ---- The 2004 edition --------------------------------------------------------

Scene scene_2004()
{
    Scene s;
    s.edition_2004 = true;
    // The id 4 differs from the character kind 1, so a call that mixed up kind and id would not
    // find this owner.
    s.entity("PIRA", 4, pa::kCharacter);
    return s;
}

TEST(PlaceAnim2004, SpeedFirstFrameAndOffsetAtCreation)
{
    struct Case {
        std::int32_t v7, v8;
        std::int32_t fps, frame;
        double offset;
    };
    // The low half of value 7 is the speed, with 15 in place of 0 or a negative one. The offset is
    // the number of whole seconds in the first frame, negated: 25 frames at 10 a second give -2.0,
    // 5 at 15 give 0. First frame 0 becomes frame -1.
    Case const cases[] = {
        { 0, 0, 15, -1, 0.0 },
        { -3, 5, 15, 5, 0.0 },
        { 10, 25, 10, 25, -2.0 },
        { 0x7FFF0000 | 12, 30, 12, 30, -2.0 }, // the high half is the successor
    };
    for (auto const& c : cases) {
        auto s = scene_2004();
        // Value 4 is packed as well: the high half, 2, is the repeat mark and the low half, 40,
        // the weight. The slot is hidden so that frame -1 can be seen; a visible one would go
        // through the end rule during loading.
        s.state(values(1, 1, Rest { .weight = (2 << 16) | 40, .v7 = c.v7, .first = c.v8, .shown = 0 }.array()), 40);
        auto slots = s.load(1);
        auto const& slot = slots.slots()[0];
        EXPECT_EQ(slot.fps, c.fps) << c.v7;
        EXPECT_EQ(slot.base_fps, c.fps);
        EXPECT_EQ(slot.frame, c.frame);
        EXPECT_EQ(slot.first_frame, 0);
        EXPECT_EQ(slot.offset, c.offset);
        EXPECT_EQ(slot.weight, 40);
        EXPECT_EQ(slot.repeat_mark, 2);
    }
}

TEST(PlaceAnim2004, NextAnimReadsTheTextAcrossValues)
{
    // The number's text starts in the top byte of value 7 and goes on through value 8 from its
    // lowest byte. The second member tells an empty text from one that merely reads as 0.
    std::array<std::int32_t, 12> v {};
    EXPECT_EQ(quelvara3_engine::tide_state::next_anim(v), (quelvara3_engine::tide_state::NextAnim { 0, true }));
    // "12" then a zero byte: '1' in value 7's top byte, '2' in value 8.
    v[7] = std::int32_t(0x31u << 24);
    v[8] = '2';
    EXPECT_EQ(quelvara3_engine::tide_state::next_anim(v), (quelvara3_engine::tide_state::NextAnim { 12, false }));
    v[7] = std::int32_t(0x2Du << 24); // "-7x"
    // The low byte is read first, so the text is "-7x" and the number ends at the letter.
    v[8] = '7' | ('x' << 8);
    EXPECT_EQ(quelvara3_engine::tide_state::next_anim(v), (quelvara3_engine::tide_state::NextAnim { -7, false }));
    v[7] = std::int32_t(0x41u << 24); // a letter: 0, not empty
    EXPECT_EQ(quelvara3_engine::tide_state::next_anim(v), (quelvara3_engine::tide_state::NextAnim { 0, false }));
}

// Value 7 naming successor letter `letter` and number text `digit` (one
// character, or none).
std::int32_t successor_v7(char letter, std::optional<char> digit, std::int32_t fps = 15)
{
    // The number's character goes into the top byte, the letter into the one below and the speed
    // into the low half: 'A' and '3' at 15 frames a second give 0x3341000F. The speed has to fit
    // 16 bits, or it would change the letter.
    return std::int32_t((std::uint32_t(digit ? std::uint8_t(*digit) : 0) << 24) | (std::uint32_t(std::uint8_t(letter)) << 16) | std::uint32_t(fps));
}

TEST(PlaceAnim2004, NamedSuccessorsResolveAfterLoading)
{
    auto s = scene_2004();
    // The first frame also takes part in the name, since the number's text runs on into value 8.
    // Its byte 2 is no digit and ends the number; a first frame of 48 to 57 would be read as one
    // more digit.
    s.state(values(1, 1, Rest { .v7 = successor_v7('A', '3'), .first = 2, .shown = 1 }.array()), 4); // -> A3
    s.state(values(2, 1, Rest { .v7 = successor_v7('A', '2'), .first = 2 }.array()), 4);           // itself
    s.state(values(3, 1, Rest { .v7 = successor_v7('A', std::nullopt), .first = 2 }.array()), 4);  // empty: A1
    s.state(values(4, 1, Rest { .v7 = successor_v7('Z', '1'), .first = 2 }.array()), 4);           // no such state
    s.state(values(5, 2, Rest { .v7 = successor_v7('A', '1'), .first = 2 }.array()), 4);           // A1 of view 2 only
    auto slots = s.load(1);
    ASSERT_EQ(slots.slots().size(), 4u);
    auto const& v = slots.slots();
    EXPECT_EQ(v[0].successor, 2u);
    EXPECT_TRUE(v[0].chained && v[0].keeps_successor);
    EXPECT_EQ(v[1].successor, 1u);
    EXPECT_EQ(v[2].successor, 0u);
    // A name that matches no slot of this view leaves no successor and no chain, and nothing
    // pending, but keeps_successor stays set, as the state did name one.
    EXPECT_FALSE(v[3].successor);
    EXPECT_FALSE(v[3].chained);
    EXPECT_FALSE(v[3].pending_successor);
    EXPECT_TRUE(v[3].keeps_successor);
}

TEST(PlaceAnim2004, ASlotStartingEndedGoesThroughTheEndRuleAtLoading)
{
    auto s = scene_2004();
    // First frame 0 puts the slot at frame -1, which counts as ended, so loading itself hands over
    // to A2 at the clock of 7.0. A2 then starts at frame 0 although its value 8 is 1.
    s.state(values(1, 1, Rest { .v7 = successor_v7('A', '2'), .first = 0 }.array()), 4);
    s.state(values(2, 1, Rest { .first = 1, .shown = 0 }.array()), 4);
    auto slots = s.load(1, 7.0);
    auto const& a = slots.slots()[0];
    auto const& b = slots.slots()[1];
    EXPECT_FALSE(a.visible);
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.frame, 0) << "its first frame";
    EXPECT_EQ(b.start, 7.0);
    EXPECT_TRUE(s.drawn.empty()) << "a named successor draws nothing";
}

TEST(PlaceAnim2004, FirstChoiceMarksTheHeaviestFree)
{
    auto s = scene_2004();
    s.state(values(1, 1, Rest { .weight = 60, .first = 3, .end = 0 }.array()), 4);
    s.state(values(2, 1, Rest { .weight = 40, .first = 1, .shown = 0 }.array()), 4);
    s.queued = { 10 }; // 10 < 60: the first stays
    auto slots = s.load(1);
    // Both states come with mark 0, and the first choice hands out the marks: -1 to the weight of
    // 60, 1 to that of 40. Staying under -1 leaves `repeats` at 0, while a mark of 1 counts it, as
    // the next test shows.
    slots.tide_end(0, [] { return 10; }, 1.0);
    EXPECT_EQ(slots.slots()[0].repeat_mark, -1);
    EXPECT_EQ(slots.slots()[1].repeat_mark, 1);
    EXPECT_EQ(slots.slots()[0].repeats, 0);
    EXPECT_TRUE(slots.slots()[0].visible);
    EXPECT_EQ(slots.slots()[0].frame, 0);
}

TEST(PlaceAnim2004, AMarkOfOneStaysOnceThenIsPassedOver)
{
    auto s = scene_2004();
    // The high half sets the mark to 1 from the start, so this test does not rest on the marks
    // that a first choice would hand out.
    s.state(values(1, 1, Rest { .weight = (1 << 16) | 50, .first = 3 }.array()), 4);
    s.state(values(2, 1, Rest { .weight = (1 << 16) | 50, .first = 1, .shown = 0 }.array()), 4);
    auto slots = s.load(1);
    auto const& a = slots.slots()[0];
    auto const& b = slots.slots()[1];
    pa::Random const draw10 = [] { return 10; };
    slots.tide_end(0, draw10, 1.0);
    EXPECT_TRUE(a.visible);
    EXPECT_EQ(a.repeats, 1);
    // Drawn again: passed over (g 10 - 50 < 50), the second is taken.
    slots.tide_end(0, draw10, 2.0);
    EXPECT_EQ(a.repeats, 0);
    EXPECT_FALSE(a.visible);
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.repeats, 1);
    EXPECT_EQ(b.start, 2.0);
    EXPECT_EQ(a.successor, 1u);
}

TEST(PlaceAnim2004, UndrawnLightWeightsPauseAndThenResume)
{
    auto s = scene_2004();
    s.state(values(1, 1, Rest { .weight = 30, .v7 = 10, .first = 2 }.array()), 4);
    auto slots = s.load(1);
    auto const& a = slots.slots()[0];
    std::uint32_t seed = 0;
    // 0.45 s at 10 frames a second: frame 4 ends the run. The seed's 38
    // passes the only candidate (30): the slot pauses for its limit.
    slots.step_in(seed, 0.45);
    EXPECT_TRUE(a.waiting);
    EXPECT_EQ(a.playing, 0);
    EXPECT_EQ(a.pause, 4);
    EXPECT_EQ(a.repeat_mark, 1);
    EXPECT_TRUE(a.visible);

    slots.step_in(seed, 0.70); // counted down: 2.5 frames gone
    EXPECT_EQ(a.pause, 2);
    EXPECT_TRUE(a.waiting);
    // 0.45 s after the pause began, 4.5 frames have gone and the count of four is used up. The
    // slot still waits here; it is the following step that lets it play.
    slots.step_in(seed, 0.90);
    EXPECT_EQ(a.pause, 0);
    EXPECT_TRUE(a.waiting);
    // Plays again; 7719 mod 100 = 19 keeps it (once, by its mark).
    slots.step_in(seed, 0.95);
    EXPECT_FALSE(a.waiting);
    EXPECT_EQ(a.playing, 1);
    EXPECT_EQ(a.start, 0.95);
    EXPECT_EQ(a.frame, 0);
    EXPECT_EQ(a.repeats, 1);
    // Half a frame after the new start at 0.95, so still frame 0; the step at 1.16 is 2.1 frames
    // on.
    slots.step_in(seed, 1.0);
    EXPECT_EQ(a.frame, 0);
    slots.step_in(seed, 1.16);
    EXPECT_EQ(a.frame, 2);
}

TEST(PlaceAnim2004, PausedSlotsStayPausedWithoutTheMend)
{
    auto s = scene_2004();
    s.state(values(1, 1, Rest { .weight = 30, .v7 = 10, .first = 2 }.array()), 4);
    auto slots = s.load(1);
    // With the switch off the pause is never counted down: it stays at 4 through steps up to 8.55
    // s after it began. The test before this one leaves the switch alone and sees the pause end,
    // so it is on by default.
    slots.set_resume_pauses(false);
    std::uint32_t seed = 0;
    for (double t : { 0.45, 2.0, 3.0, 9.0 })
        slots.step_in(seed, t);
    EXPECT_TRUE(slots.slots()[0].waiting);
    EXPECT_EQ(slots.slots()[0].pause, 4);
    EXPECT_EQ(slots.slots()[0].frame, -1);
}

TEST(PlaceAnim2004, HeavyWeightsUndrawnTakeTheFirstOther)
{
    auto s = scene_2004();
    // B comes first; A (the running one) may stay once in a row.
    s.state(values(1, 1, Rest { .weight = (1 << 16) | 40, .v7 = successor_v7('A', '1'), .first = 1, .shown = 0 }.array()), 4);
    s.state(values(2, 1, Rest { .weight = (1 << 16) | 60, .first = 3 }.array()), 4);
    auto slots = s.load(1);
    auto const& b = slots.slots()[0];
    auto const& a = slots.slots()[1];
    EXPECT_TRUE(b.chained) << "B names itself as its successor";
    slots.slots()[0].chained = false; // only its mark and weight take part here
    slots.slots()[0].successor.reset();
    slots.tide_end(1, [] { return 70; }, 1.0); // 70: B passed, 30 < 60: A stays
    EXPECT_EQ(a.repeats, 1);
    EXPECT_TRUE(a.visible);
    // A value the rule would not give by itself, put in so that the check below can tell whether
    // being taken this way resets it.
    slots.slots()[0].playing = 7;
    slots.tide_end(1, [] { return 50; }, 2.0); // 50: B passed, 10 < 60 but A may not stay
    // The weights add up to 100 here, and with the draw falling to nobody the first other slot is
    // taken. In UndrawnLightWeightsPauseAndThenResume a lone weight of 30 leads to a pause
    // instead.
    EXPECT_FALSE(a.visible);
    EXPECT_EQ(a.successor, 0u);
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.repeats, 1);
    EXPECT_EQ(b.playing, 7) << "taken last, it keeps its playing value";
    EXPECT_FALSE(b.successor) << "and loses its named successor";
    EXPECT_EQ(a.repeat_mark, 1);
}

TEST(PlaceAnim2004, ShortenedRunShowsItsLimitThenRunsToTheBanksEnd)
{
    auto s = scene_2004();
    s.state(values(1, 1, Rest { .weight = 30, .first = 1, .end = 3 }.array()), 6);
    s.state(values(2, 1, Rest { .weight = 70, .first = 1, .shown = 0 }.array()), 4);
    auto slots = s.load(1);
    auto const& a = slots.slots()[0];
    EXPECT_EQ(a.limit, 2);
    std::uint32_t seed = 0;
    slots.step_in(seed, 0.2); // frame 3 >= 2: ended; 38 falls in the second
    EXPECT_TRUE(a.visible);
    // The step that ends the run shows the limit's frame 2 and not the 3 the clock gives. The
    // chosen successor waits while the slot runs again from 0.2, now up to the bank's 6 frames.
    EXPECT_EQ(a.frame, 2);
    EXPECT_EQ(a.limit, 6);
    EXPECT_TRUE(a.chained);
    slots.step_in(seed, 0.25); // by the clock again from 0.2
    EXPECT_EQ(a.frame, 0);
    // 6.5 frames after the second run began, clearly past its limit of 6.
    slots.step_in(seed, 0.2 + 6.5 / 15.0);
    EXPECT_FALSE(a.visible);
    EXPECT_TRUE(slots.slots()[1].visible);
}

TEST(PlaceAnim2004, SeventeenCandidatesLogOneErrorEach)
{
    auto s = scene_2004();
    for (std::int32_t k = 1; k <= 18; ++k)
        s.state(values(k, 1, Rest { .weight = 5, .first = 1, .shown = k == 1 ? 1 : 0 }.array()), 2);
    auto slots = s.load(1);
    // Eighteen states give two errors: sixteen are taken without one, and both that come after add
    // a note of their own.
    slots.tide_end(0, [] { return 0; }, 1.0);
    EXPECT_EQ(slots.take_notes(),
        (std::vector<pa::Note> { { Level::Error, "!!! Erreur !!! MAX_ANIM" }, { Level::Error, "!!! Erreur !!! MAX_ANIM" } }));
}

TEST(PlaceAnim2004, GoToFrameKeepsTheClockOfACharacter)
{
    auto s = scene_2004();
    s.state(values(1, 1, Rest { .v7 = 10, .first = 1 }.array()), 40);
    auto slots = s.load(1, 2.0);
    // The arguments are the owner's kind, then its id, the frame and the clock.
    slots.go_to_frame(1, 4, 25, 5.0);
    EXPECT_EQ(slots.slots()[0].frame, 25);
    // A frame comes from the clock less start less offset. Frame 25 at 10 a second holds two whole
    // seconds, so the offset is 5 - 2 - 2 = 1. At 5.05 that leaves 2.05 s, frame 20: the five
    // frames beyond the whole seconds are dropped by the next step.
    EXPECT_EQ(slots.slots()[0].offset, 5.0 - 2.0 - 2.0);
    std::uint32_t seed = 0;
    slots.step_in(seed, 5.05);
    EXPECT_EQ(slots.slots()[0].frame, 20) << "whole seconds of frames kept";
}

// ---- Banks that lie ----------------------------------------------------------

TEST(PlaceAnimHostile, LyingCountsCutBanksAndWildFrames)
{
    Scene s;
    s.entity("LIAR", 2, pa::kObject);
    s.state(values(1, 1, Rest { .playing = 0 }.array()), std::nullopt);
    auto liar = face_bank(1);
    // Past the magic (8 bytes), the flags (4) and the palette of 256 four-byte colours. The four
    // bytes there are the count of entries, which reads as 4294967295 once they are all 0xFF.
    std::size_t const count_at = 8 + 4 + 1024;
    liar[count_at] = 0xFF;
    liar[count_at + 1] = 0xFF;
    liar[count_at + 2] = 0xFF;
    liar[count_at + 3] = 0xFF;
    s.put("LIARA1001000.SPW", liar);
    s.entity("CUT", 1, pa::kCharacter);
    s.state(values(1, 1, Rest { .click = 1 }.array()), std::nullopt);
    auto cut = face_bank(2);
    // Ends the bank inside its first sprite, so the count and the start of the tables can be read
    // but the rows of sprite 0 cannot.
    cut.resize(count_at + 4 + 8 + 24 + 12);
    s.put("CUTA1001000.SPW", cut);

    // Notices outlive the test that caused them, so those left by earlier tests have to go before
    // the list is compared.
    quelvara_base::clear_notices();
    auto slots = s.load(1);
    ASSERT_EQ(slots.slots().size(), 2u);
    // Both are told as cut short, and still played as far as they go.
    std::vector<std::string> told;
    while (auto notice = quelvara_base::take_notice())
        told.push_back(notice->file + ": " + notice->detail);
    EXPECT_EQ(told, (std::vector<std::string> {
                        "Datas/spw/spw512/hoggar/LIARA1001000.SPW: the table of sprites (4294967295 entries) runs past the end of the bank; "
                        "only its whole frames are shown",
                        "Datas/spw/spw512/hoggar/CUTA1001000.SPW: sprite 0 of 2: its table of rows lies past the end of the bank; only its "
                        "whole frames are shown" }));
    // The count does not fit a signed 32-bit value and is held at the largest one. Frames such as
    // 5 or 1 << 20 lie below it, so drawing has to find out from the bank's bytes that these
    // entries do not exist.
    EXPECT_EQ(slots.slots()[0].sprite_count, 0x7FFFFFFF);
    for (std::int32_t f : { 0, 5, 1 << 20, 0x7FFFFFFF, -3 })
        EXPECT_TRUE(slots.add_frame(2, f));
    quelvara3_engine::core::px::Faces faces = faces_of<std::uint32_t>(64);
    slots.draw(faces);
    EXPECT_EQ(std::ranges::count(std::get<1>(faces)[0], 0u), 64 * 64 - 6) << "frame 0 only";
    // The object has click value 0, and the cut bank has no rows that could be tested, so no
    // column gives a hit.
    for (std::int32_t x = 0; x < 40; ++x)
        EXPECT_EQ(slots.hit(0, x, 21), std::nullopt) << x;
    std::uint32_t seed = 0;
    for (int i = 0; i < 100; ++i)
        slots.step_in(seed, i * 0.07);
    // No owner here has the id 3, so the wild frame reaches no slot. The steps before it and the
    // draw after it have no expected values: they only have to come back.
    slots.go_to_frame(1, 3, -100, 1.0);
    slots.draw(faces);
}

} // namespace

namespace {

TEST(PlaceAnimHostile, ExtremeStateValuesWrapAsTheGamesArithmeticDoes)
{
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    for (bool edition_2004 : { false, true }) {
        Scene s;
        s.edition_2004 = edition_2004;
        s.queued = { 32767, 32767 };
        s.entity("WILD", 1, pa::kCharacter);
        // Neither kMin - 1 for the limit nor the size of a pause range of kMin fits a signed
        // 32-bit value. Signed overflow is undefined in C++, so the slots have to do such sums in
        // a way that wraps.
        s.state(values(1, 1, Rest { .weight = kMax, .pause = kMin, .click = 1, .v7 = kMin, .first = kMax, .end = kMin }.array()), 2);
        s.state(values(2, 1, Rest { .weight = kMax, .pause = kMax, .click = 1, .v7 = kMax, .first = kMin, .end = kMax }.array()), 2);
        auto slots = s.load(1);
        ASSERT_EQ(slots.slots().size(), 2u);
        EXPECT_EQ(slots.slots()[0].limit, kMax) << "the minimum less one wraps";
        std::uint32_t seed = 0;
        for (int i = 0; i < 200; ++i) {
            slots.step_in(seed, i * 0.5);
            (void)slots.hit(0, 12, 21);
        }
        slots.go_to_frame(1, 1, kMin, 1.0);
        EXPECT_TRUE(slots.play(1, 1, 2));
        // At 15 frames a second 1e18 s is 1.5e19 frames, more than a signed 64-bit integer holds,
        // and converting such a double straight to an integer would be undefined. The second call
        // also takes the clock far behind the slots' start.
        slots.step_in(seed, 1e18);
        slots.step_in(seed, -1e18);
        EXPECT_EQ(slots.slots().size(), 2u);
    }
}

} // namespace

} // namespace core_place_anim_test
