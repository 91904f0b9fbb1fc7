// The game-2 engine as the script's host: script commands of each family run
// through the engine, and the state they leave — world loads, view entries
// and their per-view reset, camera turns and zooms, click-zone switches, the
// animation commands and their errors, worlds and discs, and file names
// from scripts that try to leave their folder.
#include "quelvara2_engine/engine/engine.h"

#include "../fixture.h"
#include "engine_fixture.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace engine_host_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;
namespace host = quelvara2_engine::script::host;

// A quarter turn in radians, handed as the first of the two angles to the view entries called
// directly below. No check here reads the resulting direction, so the value only has to be a
// plausible heading.
constexpr float kAhead = std::numbers::pi_v<float> / 2.0f;

// Character ids: HERO 1. Object ids: TORCH 2, CHEVAL 5.
constexpr std::int32_t kHero = 1;
constexpr std::int32_t kTorch = 2;
// The number follows from CHEVAL being appended after the definitions' own objects in Game: one
// more object in that shared list would shift it, and the horse's entity and slot would no longer
// answer to the name.
constexpr std::int32_t kHorse = 5;

// A chapter whose start loads "chine.wam" and enters view 1; view 1 holds
// two click zones with id 2 and one with id 1, view 2 one with id 2.
struct Game : Installation {
    // Everything is put in place before a test calls started(), which runs the chapter's opening
    // commands on it. Each test therefore begins in world chine.wam, view 1.
    Game()
    {
        auto defs = quelvara2_engine::script::testing::definitions(false);
        defs.objects.emplace_back("CHEVAL");
        install["scenar/defnames.con"] = defs.bytes();
        install["scenar/chapi000.con"] = fx::chapter_script({ "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT", "/1" });
        install["spr/pic.spr"] = fx::spr_bank_bytes({ fx::BankSprite {} });
        // The subject bank that MONDE=5 looks for. Its companion objtibet.spr is left out on
        // purpose, so that one bank loads and the other does not.
        install["spr/sujtibet.spr"] = fx::spr_bank_bytes({ fx::BankSprite {} });
        world.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 2, "", {} }, fx::WamZone { 3, 1, "", {} }, fx::WamZone { 3, 2, "", {} } } });
        world.views.push_back({ "v2.hnm", 2, {}, { fx::WamZone { 3, 2, "", {} } } });
        // The horse's single state carries 3 and 4 in words 8 and 9. add_slots gives the horse's
        // slot the same pair, so a command that clears them can be checked in both places.
        world.entities.push_back(fx::WamEntity { "cheval", "chev", kHorse, 2, { { 0, 1, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0 } } });
        // Only disc 1 has a marker, which makes it the one disc that change_cd finds present.
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film();
        disc["datas_q2/warp/v2.hnm"] = fx::warp_film();
    }
};

// Runs `f` with the engine as the lent script's host.
template<class F>
void as_host(Engine& e, F&& f)
{
    // A failed ASSERT leaves this helper, not the test that called it, so the caller goes on even
    // when no script could be lent. Callers that wait for an answer start it at a value the check
    // would reject.
    ASSERT_TRUE(e.with_script([&](quelvara2_engine::script::Script&, host::Host& h) { f(h); }).has_value());
}

// ---- Worlds and views ----

TEST(Q2EngineHost, WorldFilesLoadOnlyFromTheWorldTable)
{
    struct Case {
        std::string_view name;
        bool loads;
    };
    Case const cases[] = {
        { "CHINE.WAM", true },
        { "chine.wam", true },
        { "nowhere.wam", false },
        { "../wam/chine.wam", false },
        { "chine.wam\\..\\x", false },
        { "a_long_name_.wam", false }, // 16 bytes
    };
    for (auto const& c : cases) {
        Game g;
        auto e = g.started();
        // The opening script has already loaded chine.wam. Its events are dropped here so that the
        // count below covers this one call.
        e->take_events();
        // Starts at the opposite of the expected answer, so a lambda that never ran fails the case
        // instead of passing it.
        bool answer = !c.loads;
        as_host(*e, [&](host::Host& h) { answer = h.load_wam(c.name); });
        EXPECT_EQ(answer, c.loads) << c.name;
        EXPECT_EQ(events_of<event::WorldLoaded>(*e).size(), c.loads ? 1u : 0u) << c.name;
        // Holds for both outcomes: CHINE.WAM is stored under its lower-case name, and a refused
        // name leaves the world loaded at the start.
        EXPECT_EQ(e->world().world_name, "chine.wam") << c.name;
        // A refused world leaves the player where he stood.
        EXPECT_EQ(e->world().view, 1u) << c.name;
    }
}

// An entry resets the look limits and the pending input whether or not the view exists. Only the
// view number depends on success: VUE=2 moves to 2, while 9 and -1 stay at 1.
TEST(Q2EngineHost, ViewEntriesResetTheViewState)
{
    struct Case {
        std::string_view command;
        std::uint32_t view;
    };
    Case const cases[] = {
        { "(VUE=2)", 2 },
        // No such view: the entry fails, the reset happens all the same (the
        // script itself refuses VUE=9, so the host is called directly).
        { "enter_view(9)", 1 },
        { "enter_view(-1)", 1 },
    };
    for (auto const& c : cases) {
        Game g;
        auto e = g.started();
        // Both limits are moved away from the values expected after the entry, -1 and 70;
        // otherwise a missing reset would go unnoticed.
        e->look().yaw_limit = 30;
        e->look().pitch_limit = 10;
        if (c.command.starts_with("(")) {
            e->run_command(c.command);
        } else {
            // The command text is only a label in these cases and is never run: a label ending in
            // "(9)" enters view 9, the other one view -1.
            as_host(*e, [&](host::Host& h) { h.enter_view(c.command.ends_with("(9)") ? 9 : -1, kAhead, 0.0f); });
        }
        EXPECT_EQ(e->world().view, c.view) << c.command;
        // The script's copy must follow the view really held, not the one asked for: after
        // enter_view(9) it reads 1.
        EXPECT_EQ(e->copies().vue, static_cast<std::int32_t>(c.view)) << c.command;
        // The previous view is 1 in all cases, since each game starts there, failed entries
        // included.
        EXPECT_EQ(e->copies().lastvue, 1) << c.command;
        EXPECT_EQ(e->look().yaw_limit, -1) << c.command;
        EXPECT_EQ(e->look().pitch_limit, 70) << c.command;
        EXPECT_FALSE(e->input().click_pending) << c.command;
        EXPECT_FALSE(e->interface().hand.shown) << c.command;
        EXPECT_FALSE(e->quit_requested()) << c.command;
        // The script keeps running after the entry.
        ASSERT_TRUE(e->has_script());
        EXPECT_FALSE(e->script()->error.has_value()) << c.command;
    }
}

TEST(Q2EngineHost, ViewEntryWithVariablesGivesThemBack)
{
    Game g;
    auto e = g.started();
    std::vector<std::int32_t> vars { 4, 5, 6 };
    // The variables are lent for the length of the entry. The vector must come back with the same
    // values in the same order, since the caller goes on using it.
    as_host(*e, [&](host::Host& h) { h.enter_view_with_vars(2, vars, kAhead, 0.0f); });
    EXPECT_EQ(vars, (std::vector<std::int32_t> { 4, 5, 6 }));
    EXPECT_EQ(e->world().view, 2u);
    // No lent copy outlives the entry.
    EXPECT_FALSE(e->script_var_or_lent("MYVAR").has_value() && !e->has_script());
}

// ---- Camera ----

TEST(Q2EngineHost, TurnsAndZooms)
{
    struct Case {
        std::vector<std::string_view> commands;
        quelvara2_engine::turn::Zoom zoom;
    };
    // The rate is a hundredth of the number in the command: 1.5 gives 0.015 and 3 gives 0.03.
    // ZoomStart aims at 35, while ZoomPsychoStart takes its target from its second argument, 50
    // here, and also sets a roll speed.
    Case const cases[] = {
        { { "(ZoomStart=1.5)" }, { 76.0f, 35.0f, 0.015f, 0.0f, 0.0f } },
        // A zoom under way keeps its course and takes the new rate.
        { { "(ZoomStart=1.5)", "(ZoomStart=3)" }, { 76.0f, 35.0f, 0.03f, 0.0f, 0.0f } },
        { { "(ZoomPsychoStart=2,50)" }, { 76.0f, 50.0f, 0.02f, 0.0f, -0.16f } },
        // A second one while the first runs does nothing at all.
        { { "(ZoomPsychoStart=2,50)", "(ZoomPsychoStart=5,20)" }, { 76.0f, 50.0f, 0.02f, 0.0f, -0.16f } },
    };
    for (auto const& c : cases) {
        Game g;
        auto e = g.started();
        for (auto cmd : c.commands)
            e->run_command(cmd);
        // No pass runs between the commands and this reading, so the current value is still 76 and
        // the roll still 0: the checks see what the commands set, not a step of the zoom.
        auto const& z = e->zoom();
        std::string const what(c.commands.back());
        EXPECT_EQ(z.current, c.zoom.current) << what;
        EXPECT_EQ(z.target, c.zoom.target) << what;
        EXPECT_FLOAT_EQ(z.rate, c.zoom.rate) << what;
        EXPECT_EQ(z.roll, c.zoom.roll) << what;
        EXPECT_EQ(z.roll_speed, c.zoom.roll_speed) << what;
    }

    Game g;
    auto e = g.started();
    e->run_command("(AngleWarpXNow=0)");
    // The yaw is measured after a turn to 0 rather than assumed, because only the difference
    // between two turns is checked, not where the engine puts its zero.
    float const yaw0 = e->angles_deg().first;
    EXPECT_NEAR(e->angles_deg().second, 0.0f, 1e-3f);
    e->run_command("(AngleWarpXNow=90)");
    float const turned = std::fmod(std::fabs(e->angles_deg().first - yaw0), 360.0f);
    // The absolute difference hides both the direction and a wrap: a quarter turn from 350 to 80
    // reads as 270. Both values therefore count as 90 degrees.
    EXPECT_TRUE(std::fabs(turned - 90.0f) < 1e-2f || std::fabs(turned - 270.0f) < 1e-2f) << turned;
    EXPECT_NEAR(e->angles_deg().second, 0.0f, 1e-3f);
    e->run_command("(AngleWarpYNow=-30)");
    // Only the size of the pitch is checked; its sign is left open.
    EXPECT_NEAR(std::fabs(e->angles_deg().second), 30.0f, 1e-2f);
}

// ---- Click zones ----

TEST(Q2EngineHost, ZoneSwitchesAddAndRemoveTheDisabledMark)
{
    struct Case {
        std::vector<std::string_view> commands;
        std::array<std::int32_t, 3> view1;
        std::int32_t view2;
    };
    // Disabling adds 88888 to the kind, so 3 becomes 88891. A second disabling must not add it
    // again (177779), and enabling a zone without the mark must not subtract it. The first
    // argument is the view and the second the zone: view 1 with id 2 reaches the first and third
    // zones and skips the middle one. View 7 and id 5 do not exist and change nothing.
    Case const cases[] = {
        { { "(DisableZoneClicNWNZ=1,2)" }, { 88891, 3, 88891 }, 3 },
        { { "(DisableZoneClicNWNZ=1,2)", "(DisableZoneClicNWNZ=1,2)" }, { 88891, 3, 88891 }, 3 },
        { { "(DisableZoneClicNWNZ=1,2)", "(EnableZoneClicNWNZ=1,2)" }, { 3, 3, 3 }, 3 },
        { { "(EnableZoneClicNWNZ=1,2)" }, { 3, 3, 3 }, 3 },
        { { "(DisableZoneClicNWNameZ=2,WINDOW)" }, { 3, 3, 3 }, 88891 },
        { { "(DisableZoneClicNWNZ=7,2)" }, { 3, 3, 3 }, 3 },
        { { "(DisableZoneClicNWNZ=1,5)" }, { 3, 3, 3 }, 3 },
    };
    for (auto const& c : cases) {
        Game g;
        auto e = g.started();
        for (auto cmd : c.commands)
            e->run_command(cmd);
        // Indexed by position, not by view number: views.at(0) is view 1 and views.at(1) is view
        // 2, in the order Game added them.
        auto const& views = e->world().wam.places.at(0).views;
        std::string const what(c.commands.back());
        for (std::size_t z = 0; z < 3; ++z)
            EXPECT_EQ(views.at(0).zones.at(z).kind, c.view1[z]) << what << " zone " << z;
        EXPECT_EQ(views.at(1).zones.at(0).kind, c.view2) << what;
    }
}

// ---- Animations ----

// Slots: HERO's animations 1 (shown) and 2, the torch, the horse.
void add_slots(Engine& e)
{
    auto slot = [](std::int32_t kind, std::int32_t id, std::int32_t number, std::int32_t count, std::int32_t end, bool visible) {
        AnimSlot s;
        s.kind = kind;
        s.id = id;
        s.params[1] = number;
        s.count = count;
        s.end = end;
        s.visible = visible;
        return s;
    };
    auto& slots = e.anims_mut().slots;
    // Slots left by the start are removed, so that the indices 0 to 3 used by the checks, and the
    // links between slots, are fixed by the order below.
    slots.clear();
    slots.push_back(slot(1, kHero, 1, 10, 3, true));
    slots.push_back(slot(1, kHero, 2, 8, 8, false));
    // This slot gets a frame, a chained mark and a cycle end that differ from a rewound slot's, so
    // that PLAYANIMP and STOPANIM leave a visible change.
    slots.back().params[9] = 5;
    slots.back().frame = 3;
    slots.back().chained = true;
    slots.push_back(slot(2, kTorch, 1, 6, 6, true));
    slots.push_back(slot(2, kHorse, 1, 12, 4, true));
    slots.back().params[8] = 3;
    slots.back().params[9] = 4;
    // Ties the slot to state 0 of entity 0, the horse's record in the world, where the
    // ADDFRAMEOBJET check looks for the cleared words.
    slots.back().origin = RecordRef { 0, 0 };
}

TEST(Q2EngineHost, AnimationCommands)
{
    using Check = std::function<void(Engine const&, std::vector<AnimSlot> const&)>;
    struct Case {
        std::string_view command;
        Check check;
        std::optional<std::string_view> fatal;
    };
    Case const cases[] = {
        { "(HIDEPERSO=HERO)", [](auto const&, auto const& s) { EXPECT_FALSE(s[0].visible); EXPECT_EQ(s[0].frame, 0); }, std::nullopt },
        { "(SHOWPERSO=HERO,2)", [](auto const&, auto const& s) { EXPECT_TRUE(s[1].visible); }, std::nullopt },
        { "(PLAYANIMP=HERO,2)",
            [](auto const&, auto const& s) {
                // The shown animation plays out to its count, 10, instead of stopping at 3, then
                // links to slot 1. That slot is rewound, and its end becomes 4, one below the 5 in
                // its params[9].
                EXPECT_EQ(s[0].end, 10);
                EXPECT_TRUE(s[0].chained);
                EXPECT_EQ(s[0].link, 1);
                EXPECT_FALSE(s[1].chained);
                EXPECT_EQ(s[1].frame, 0);
                EXPECT_EQ(s[1].end, 4);
            }, std::nullopt },
        { "(CONTINUEANIM=HERO)", [](auto const&, auto const& s) { EXPECT_EQ(s[0].end, 10); }, std::nullopt },
        { "(STOPANIM=HERO,2)", [](auto const&, auto const& s) { EXPECT_FALSE(s[1].visible); EXPECT_EQ(s[1].frame, 0); EXPECT_TRUE(s[0].visible); }, std::nullopt },
        { "(GOTOFRAMEOBJET=TORCH,5)", [](auto const&, auto const& s) { EXPECT_EQ(s[2].frame, 5); }, std::nullopt },
        // A character's frame may lie beyond its count; an object's may not.
        { "(GOTOFRAMEPERSO=HERO,50)", [](auto const&, auto const& s) { EXPECT_EQ(s[0].frame, 50); }, std::nullopt },
        { "(GOTOFRAMEOBJET=TORCH,9)", [](auto const&, auto const& s) { EXPECT_EQ(s[2].frame, 0); }, "SetVariables(): GOTOFRAMEOBJET! 9>6" },
        { "(ANIM_THE_FRAME=HERO,0)", [](auto const&, auto const& s) { EXPECT_FALSE(s[0].running); }, std::nullopt },
        { "(ADDFRAMEOBJET=TORCH,9)", [](auto const&, auto const& s) { EXPECT_EQ(s[2].frame, 6); }, std::nullopt },
        { "(ADDFRAMEOBJET=CHEVAL,5)",
            [](auto const& e, auto const& s) {
                // Frame 0 plus 5 goes past the cycle end of 4, so the cycle is given up: the end
                // opens to the count, 12, and params 8 and 9 are cleared. With 2 added, the frame
                // stays inside and the cycle is kept.
                EXPECT_EQ(s[3].frame, 5);
                EXPECT_EQ(s[3].end, 12);
                EXPECT_EQ(s[3].params[8], 0);
                EXPECT_EQ(s[3].params[9], 0);
                // Clearing the slot alone is not enough: the world's own record must lose the
                // cycle too.
                auto const& words = e.world().wam.entities.at(0).states.at(0);
                ASSERT_GE(words.size(), 10u);
                EXPECT_EQ(words[8], 0u);
                EXPECT_EQ(words[9], 0u);
            }, std::nullopt },
        { "(ADDFRAMEOBJET=CHEVAL,2)", [](auto const&, auto const& s) { EXPECT_EQ(s[3].frame, 2); EXPECT_EQ(s[3].params[9], 4); }, std::nullopt },
        { "(ChangeAnimGotoPerso=HERO,1,2)", [](auto const&, auto const& s) { EXPECT_EQ(s[0].link, 1); }, std::nullopt },
        { "(ChangeAnimGotoPerso=HERO,1,7)", [](auto const&, auto const& s) { EXPECT_EQ(s[0].link, -1); }, "QvlSpw_find_index_anum(1, 1, 7)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        Game g;
        auto e = g.started();
        add_slots(*e);
        e->run_command(c.command);
        c.check(*e, e->anims().slots);
        // Events are not drained after the start, so this also requires that the opening script
        // raised no Fatal.
        auto fatal = events_of<event::Fatal>(*e);
        if (c.fatal) {
            ASSERT_EQ(fatal.size(), 1u);
            EXPECT_EQ(fatal[0].text, *c.fatal);
        } else {
            EXPECT_TRUE(fatal.empty());
        }
    }
}

// HIDEPERSO hides the object that bears the character's name only while
// fix_wooden_girl is on: KEY is character 4 and object 1 of the definitions.
TEST(Q2EngineHost, HidepersoHidesTheObjectOfTheSameNameOnlyWithTheWoodenGirlSwitch)
{
    constexpr std::int32_t kKeyCharacter = 4;
    constexpr std::int32_t kKeyObject = 1;
    struct Case {
        bool fix;
        // Each entry holds the id first and 1 for a character or 2 for an object last, the same
        // kinds as in the slots. The comparison also fixes the order, character before object.
        std::vector<ShowState> states;
    };
    Case const cases[] = {
        { true, { { kKeyCharacter, 0, 1 }, { kKeyObject, 0, 2 } } },
        { false, { { kKeyCharacter, 0, 1 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fix);
        Game g;
        auto e = g.started();
        auto switches = e->enhancements();
        switches.fixes.wooden_girl = c.fix;
        e->set_enhancements(switches);
        // States recorded during the start are dropped, since the whole list is compared.
        e->anims_mut().show_states.clear();
        e->run_command("(HIDEPERSO=KEY)");
        EXPECT_EQ(e->anims().show_states, c.states);
        EXPECT_TRUE(events_of<event::Fatal>(*e).empty());
    }
}

TEST(Q2EngineHost, TheFirstAnimationErrorStaysPending)
{
    Game g;
    auto e = g.started();
    add_slots(*e);
    std::vector<std::optional<std::string>> taken;
    // Both failing operations go straight to the host so that the second comes before the first
    // error is taken. The goto error must not replace the frame error, and taking the error
    // empties it, so the second take gives nothing.
    as_host(*e, [&](host::Host& h) {
        h.anim(host::AnimOp { host::kAnimGotoFrame, 0, 2, kTorch, 9 });
        h.anim(host::AnimOp { host::kAnimChangeGoto, 0, kHero, 1, 7 });
        taken.push_back(h.take_fatal());
        taken.push_back(h.take_fatal());
    });
    EXPECT_EQ(taken, (std::vector<std::optional<std::string>> { "SetVariables(): GOTOFRAMEOBJET! 9>6", std::nullopt }));
}

TEST(Q2EngineHost, SlotFramesAndRewinds)
{
    Game g;
    auto e = g.started();
    add_slots(*e);
    // The second HERO slot is hidden and stands at frame 7, yet anim_frame must answer 0, the
    // frame of the shown one. An id without a slot, 42, gives no value rather than 0.
    e->anims_mut().slots[1].frame = 7;
    std::vector<std::optional<std::int32_t>> frames;
    as_host(*e, [&](host::Host& h) {
        frames.push_back(h.anim_frame(kHero));
        frames.push_back(h.anim_frame(42));
        frames.push_back(h.slot_frame(kTorch, 0));
        h.slot_rewind(kHero); // cycle end 0: the end becomes 0
        // The horse's cycle end is 4, which is also its current end, so the rewind leaves it at 4,
        // whereas HERO's end drops from 3 to 0.
        h.slot_rewind(kHorse);
        h.abort_departure();
        h.close_bar();
    });
    EXPECT_EQ(frames, (std::vector<std::optional<std::int32_t>> { 0, std::nullopt, 0 }));
    EXPECT_EQ(e->anims().slots[0].end, 0);
    EXPECT_EQ(e->anims().slots[3].end, 4);
    EXPECT_FALSE(e->input().clicked_sprite.has_value());
    EXPECT_FALSE(e->input().bag_open);
}

// ---- Worlds and discs ----

TEST(Q2EngineHost, WorldsAndDiscs)
{
    Game g;
    auto e = g.started();
    e->run_command("(MONDE=5)");
    EXPECT_EQ(e->monde(), 5);
    EXPECT_TRUE(e->has_subject_bank());
    EXPECT_FALSE(e->has_objects_bank()); // objtibet.spr is not installed

    // Only disc 1 is present: any other is asked for.
    struct Case {
        std::int32_t disc;
        std::uint8_t current;
        bool present;
    };
    // The cases share one engine and run in order, so disc 1 is found again after 3 was asked for.
    // Numbers that do not fit a byte become 0 instead of wrapping: 300 would otherwise read as 44
    // and -4 as 252.
    Case const cases[] = { { 3, 3, false }, { 1, 1, true }, { 0, 0, false }, { 300, 0, false }, { -4, 0, false } };
    for (auto const& c : cases) {
        bool answer = false;
        // The request flag is cleared before each call, or one raised by an earlier case would be
        // taken for this one's.
        e->audio_mut().media.disc_asked = false;
        as_host(*e, [&](host::Host& h) { answer = h.change_cd(c.disc); });
        EXPECT_EQ(answer, c.present) << c.disc;
        EXPECT_EQ(e->audio().media.disc_asked, !c.present) << c.disc;
        if (!c.present) {
            EXPECT_EQ(e->audio().media.asked_disc, c.current) << c.disc;
        }
        EXPECT_EQ(e->files().current_disc(), c.current) << c.disc;
    }
}

// ---- Names from scripts ----

TEST(Q2EngineHost, NamesThatLeaveTheirFolderReachNoFile)
{
    Game g;
    // The sources would serve these paths: only the engine keeps them out.
    g.install["spr/../spr/pic.spr"] = fx::spr_bank_bytes({ fx::BankSprite {} });
    auto sound = hnm6_writer::apc_header(64, 22050, 0, 0, false);
    sound.resize(sound.size() + 32, 0x11);
    g.disc["datas_q2/apc/../sound001.apc"] = sound;
    g.disc["datas_q2/apc/sound001.apc"] = sound;
    auto e = g.started();
    // Proves that the file sources do answer these paths. Without it, the refusals below could
    // come from a missing file and would say nothing about the engine's check on names.
    ASSERT_TRUE(e->files().read(quelvara2_data::Folder::Spr, "../spr/pic.spr").has_value());
    ASSERT_TRUE(e->files().read_current(quelvara2_data::Folder::Apc, "../sound001.apc").has_value());

    // Pictures.
    e->run_command("(ViewBigSpr=../spr/pic.spr)");
    EXPECT_FALSE(e->big_sprite().has_value());
    e->run_command("(ViewBigSpr=pic.spr)");
    EXPECT_TRUE(e->big_sprite().has_value());
    e->run_command("(ViewBigSpr=..\\spr\\pic.spr)");
    EXPECT_FALSE(e->big_sprite().has_value()); // the old bank is dropped all the same

    // Transition sounds.
    e->run_command("(TrajSound=abc)");
    EXPECT_EQ(e->transition_sound(), "abc.apc");
    e->run_command("(TrajSound=..\\abc)");
    // A refused name does not keep the earlier sound: abc.apc is gone, just as a refused picture
    // drops the old bank.
    EXPECT_FALSE(e->transition_sound().has_value());

    // Script and film sounds.
    e->take_events();
    as_host(*e, [&](host::Host& h) {
        h.new_sound("../sound001.apc");
        h.cinema_sound("../sound001.apc");
    });
    EXPECT_TRUE(events_of<event::Sound>(*e).empty());
    EXPECT_FALSE(e->film().film_sound_on);
    as_host(*e, [&](host::Host& h) {
        h.new_sound("sound001.apc");
        h.cinema_sound("sound001.apc");
    });
    // Two accepted calls leave a single Sound event; the film's sound is seen through
    // film_sound_on instead.
    auto played = events_of<event::Sound>(*e);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, "sound001.apc");
    EXPECT_EQ(played[0].voice, 2);
    EXPECT_TRUE(e->film().film_sound_on);
}

TEST(Q2EngineHost, PictureNamesEndAtAParenthesisAndAfter63Bytes)
{
    Game g;
    std::string const long_name = std::string(63, 'p');
    // Stored under exactly 63 bytes, without an extension, so that only a name cut at that length
    // finds it.
    g.install["spr/" + long_name] = fx::spr_bank_bytes({ fx::BankSprite {} });
    auto e = g.started();
    as_host(*e, [&](host::Host& h) { h.view_big_sprite("pic.spr) and more"); });
    EXPECT_TRUE(e->big_sprite().has_value());
    // 63 plus 7 bytes make 70; the last seven must be ignored for the file to be found.
    as_host(*e, [&](host::Host& h) { h.view_big_sprite(long_name + "qqqqqqq"); });
    EXPECT_TRUE(e->big_sprite().has_value());
    // The length is given because a plain literal would end at the zero byte. The name stops there
    // as well, so "nothing" is looked up, no such file exists, and the picture shown before is
    // dropped.
    as_host(*e, [&](host::Host& h) { h.view_big_sprite(std::string_view("nothing\0pic.spr", 15)); });
    EXPECT_FALSE(e->big_sprite().has_value());
}

} // namespace

} // namespace engine_host_test
