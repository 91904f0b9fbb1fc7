// The command sets: for each command, the host calls it makes, and the
// variables, flags, inventory and subjects it changes.
#include "fixture.h"

#include "quelvara2_engine/script/precision.h"

namespace quelvara2_engine::script::testing {
namespace {

// Picks the command set a case runs against. The same text can give different calls in each:
// CHANGECD=2 logs change_cd(1) in Game2, nothing in Game3 and change_cd_2004(2) in Edition2004.
enum class Mode { Game2, Game3, Edition2004 };

struct CommandCase {
    Mode mode;
    std::string_view text;
    // The complete log expected, in call order. An empty list is a real expectation: the command
    // must reach the host with no call at all.
    std::vector<std::string> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. A failing case is then shown by its command text instead of a dump of bytes.
void PrintTo(CommandCase const& c, std::ostream* os) { *os << c.text; }

// Game3 and Edition2004 share make_q3 and differ only in its flag, which is true for Edition2004.
Script make(Mode mode)
{
    auto s = mode == Mode::Game2 ? make_q2() : make_q3(mode == Mode::Edition2004);
    s.q3_state.world = 1;
    return s;
}

class Commands : public ::testing::TestWithParam<CommandCase> { };

// Host and script are built anew for each case, so no case sees variables, bag entries or log
// lines left by another.
TEST_P(Commands, HostCalls)
{
    RecordingHost host;
    // View 5 is the only one listed here, so the VUE=5 cases go on from has_view to
    // enter_view_with_script. The NEXTVUE=3 case expects the query alone.
    host.views = { 5 };
    auto s = make(GetParam().mode);
    s.run_command(host, GetParam().text);
    // Compares the whole log, so an extra call, a lost one or a swapped pair fails as much as a
    // wrong argument.
    EXPECT_EQ(host.log, GetParam().calls);
    // The streamed part is evaluated only when the assertion fails, that is when an error is
    // present, so the dereference never meets an empty value.
    EXPECT_FALSE(s.error) << *s.error;
}

using V = std::vector<std::string>;
// Arguments are checked after conversion. 90 degrees arrives as 1.5707964 radians, and CINEMA=7 is
// padded to three digits as cine007, with its sound started before the video and the bar closed
// last. The last case holds two bracketed groups in one text and expects no sound call from the
// second. MONDE=7 is likewise expected to be silent, while MONDE=2 reaches the host.
INSTANTIATE_TEST_SUITE_P(Game2, Commands,
    ::testing::Values(CommandCase { Mode::Game2, "(VUE=5)", V { "has_view(5)", "enter_view_with_script(5,-0.1570809,0.45378926)" } },
        CommandCase { Mode::Game2, "(NEXTVUE=3)", V { "has_view(3)" } },
        CommandCase { Mode::Game2, "(AngleWarpXNow=90)", V { "turn_now(1,1.5707964)" } },
        CommandCase { Mode::Game2, "(AngleWarpYNow=-90)", V { "turn_now(0,-1.5707964)" } },
        CommandCase { Mode::Game2, "(ZoomStart=1.5)", V { "zoom_start(1.5,35)" } },
        CommandCase { Mode::Game2, "(ZoomPsychoStart=2,0.5)", V { "zoom_psycho_start(2,0.5)" } },
        CommandCase { Mode::Game2, "(CINEMA=?)", V {} },
        CommandCase { Mode::Game2, "(CINEMA=7)",
            V { "music_volume(20)", "music_step()", "cinema_sound(cine007.apc)", "music_step()",
                "play_video(cine007.hnm,false,0)", "close_bar()" } },
        CommandCase { Mode::Game2, "(TrajSound=abc)", V { "traj_sound(abc.apc)" } },
        CommandCase { Mode::Game2, "(NEWSOUND=5)", V { "new_sound(sound005.apc)" } },
        CommandCase { Mode::Game2, "(STOPMUSIK=1)", V { "stop_music()" } },
        CommandCase { Mode::Game2, "(LOADMUSIK=m1)", V { "load_music(m1))" } },
        CommandCase { Mode::Game2, "(STARTMUSIK=m2)", V { "start_music(m2))" } },
        CommandCase { Mode::Game2, "(DELMUSIK=x)", V { "delete_music(x))" } },
        CommandCase { Mode::Game2, "(HIDEPERSO=HERO)", V { "anim(0,0,1,1,0)", "show_table(1,false,1)", "hideperso_hides_object()" } },
        CommandCase { Mode::Game2, "(HIDEOBJET=TORCH,)", V { "show_table(2,false,2)" } },
        CommandCase { Mode::Game2, "(SHOWPERSO=HERO,4)", V { "anim(1,0,1,1,4)", "show_table(1,true,1)" } },
        CommandCase { Mode::Game2, "(SHOWOBJET=KEY)", V { "anim(1,0,2,1,0)", "show_table(1,true,2)" } },
        CommandCase { Mode::Game2, "(PLAYANIMP=HERO,3)", V { "anim(2,0,1,1,3)", "take_fatal()" } },
        CommandCase { Mode::Game2, "(PLAYANIMO=TORCH,3)", V { "anim(2,0,2,2,3)", "take_fatal()" } },
        CommandCase { Mode::Game2, "(CONTINUEANIM=TORCH)", V { "anim(3,0,0,2,0)" } },
        CommandCase { Mode::Game2, "(STOPANIM=HERO,2)", V { "anim(4,0,1,2,0)", "take_fatal()" } },
        CommandCase { Mode::Game2, "(GOTOFRAMEOBJET=TORCH,8)", V { "anim(5,0,2,2,8)", "take_fatal()" } },
        CommandCase { Mode::Game2, "(ANIM_THE_FRAME=KEY,1)", V { "anim(6,1,0,1,0)", "take_fatal()" } },
        CommandCase { Mode::Game2, "(ADDFRAMEPERSO=HERO,2)", V { "anim(7,0,1,1,2)", "take_fatal()" } },
        CommandCase { Mode::Game2, "(ChangeAnimGotoPerso=HERO,3,4)", V { "anim(9,0,1,3,4)", "take_fatal()" } },
        CommandCase { Mode::Game2, "(DisableZoneClicNWNZ=4,2)", V { "enable_zone(4,2,false)" } },
        CommandCase { Mode::Game2, "(EnableZoneClicNWNameZ=4,WINDOW)", V { "enable_zone(4,2,true)" } },
        CommandCase { Mode::Game2, "(MESSAGE_CLIC=hello)", V { "message_clic(hello))" } },
        CommandCase { Mode::Game2, "(ViewBigSpr=pic)", V { "view_big_sprite(pic))" } },
        CommandCase { Mode::Game2, "(CREDITS=1)", V { "credits()" } },
        CommandCase { Mode::Game2, "(SACADOS=TORCH)", V { "bag_layout(1)" } },
        CommandCase { Mode::Game2, "(CHANGECD=2)", V { "change_cd(1)" } },
        CommandCase { Mode::Game2, "(DIAL=3)", V { "dialog_running()", "dial_start(3)", "music_volume(16)" } },
        CommandCase { Mode::Game2, "(MONDE=2)", V { "set_monde(2)" } },
        CommandCase { Mode::Game2, "(MONDE=7)", V {} },
        CommandCase { Mode::Game2, "(CHANGEWAM=foo.wam)", V { "load_wam(foo.wam)" } },
        CommandCase { Mode::Game2, "(MYVAR=3) (NEWSOUND=1)", V {} }));

// CINEMA=12 without a rate passes 15, while "fps=25" passes 25. PLAYCUTANIMO has the longest
// sequence: the cut comes first, then the object is hidden, and only then is it shown again with
// frame 3, so the order of the five calls matters.
INSTANTIATE_TEST_SUITE_P(Game3, Commands,
    ::testing::Values(CommandCase { Mode::Game3, "(PLAYSOUND=4)", V { "new_sound(sound004.apc)" } },
        CommandCase { Mode::Game3, "(PLAYVOICE=1,2,3,4,5)", V { "play_voice(1,2,3,4,5)" } },
        CommandCase { Mode::Game3, "(CINEMA=12 fps=25)", V { "play_cinema(12,25)" } },
        CommandCase { Mode::Game3, "(CINEMA=12)", V { "play_cinema(12,15)" } },
        CommandCase { Mode::Game3, "(DIAL=5 voixoff)", V { "dial_start_q3(5,true)" } },
        CommandCase { Mode::Game3, "(STARTMUSIK=m)", V { "start_music(m))" } },
        CommandCase { Mode::Game3, "(STOPMUSIK=m)", V { "stop_music()" } },
        CommandCase { Mode::Game3, "(INITRECALAGE=1)", V { "init_recalage(0,0)" } },
        CommandCase { Mode::Game3, "(DISPLAY=1)", V { "display()" } },
        CommandCase { Mode::Game3, "(PLAYCUTANIMO=TORCH,3)",
            V { "anim_cut(2,2,3)", "anim(0,0,2,2,0)", "show_table(2,false,2)", "anim(1,0,2,2,3)", "show_table(2,true,2)" } },
        CommandCase { Mode::Game3, "(SUPFRAMEPERSO=HERO,4)", V { "anim(8,0,1,1,4)" } },
        CommandCase { Mode::Game3, "(SAVE=2)", V { "quick_save(2)" } },
        CommandCase { Mode::Game3, "(LOAD=3)", V { "quick_load(3)" } },
        CommandCase { Mode::Game3, "(EXIT=1)", V { "exit_credits()" } },
        CommandCase { Mode::Game3, "(CHANGECD=2)", V {} },
        CommandCase { Mode::Game3, "(MONDE=2)", V { "set_monde(2)" } },
        CommandCase { Mode::Game3, "(UNANIMATE=1)", V {} },
        CommandCase { Mode::Game3, "(VUE=5)", V { "has_view(5)", "enter_view_with_script(5,-0.1570809,0.45378926)" } }));

// Many arguments here reach the host as text instead of numbers. Spaces around the SPRPLEINECRAN
// name are dropped, its value 0 becomes none, and ADDSUIVEUR and PLAYERNAME cut the name at the
// semicolon, so "bob;x" gives bob. VUEANGLES turns view_turn_2004 off before entering the view and
// on again after it.
INSTANTIATE_TEST_SUITE_P(Edition2004, Commands,
    ::testing::Values(CommandCase { Mode::Edition2004, "(CINEMA=3,abc)", V { "play_cinema_2004(=3,abc))" } },
        CommandCase { Mode::Edition2004, "(STARTPUZZLE=web)", V { "puzzle_2004_with_script(Start,web)" } },
        CommandCase { Mode::Edition2004, "(ENABLEZONE=DOOR)", V { "zone_by_name_2004(DOOR,true)" } },
        CommandCase { Mode::Edition2004, "(SPRPLEINECRAN= pic )", V { "spr_plein_ecran_2004(pic)" } },
        CommandCase { Mode::Edition2004, "(SPRPLEINECRAN=0)", V { "spr_plein_ecran_2004(none)" } },
        CommandCase { Mode::Edition2004, "(VUEANGLES=5)",
            V { "view_turn_2004(false)", "has_view(5)", "enter_view_with_script(5,-0.1570809,0.45378926)", "view_turn_2004(true)" } },
        CommandCase { Mode::Edition2004, "(CHANGETYPEOBJET=KEY,3)", V { "change_click_kind_2004(1,2,3)" } },
        CommandCase { Mode::Edition2004, "(DISABLEWARP=1)", V { "disable_warp_2004(true)" } },
        CommandCase { Mode::Edition2004, "(CLEARSUIVEURS=1)", V { "followers_2004(Clear,)" } },
        CommandCase { Mode::Edition2004, "(ADDSUIVEUR=bob;x)", V { "followers_2004(Add,bob)" } },
        CommandCase { Mode::Edition2004, "(PLAYSOUND=drip)", V { "play_sound_2004(drip)" } },
        CommandCase { Mode::Edition2004, "(STOPSOUND=drip)", V { "stop_sound_2004(drip)" } },
        CommandCase { Mode::Edition2004, "(FADEMUSIK=m)", V { "fade_music_2004(m))" } },
        CommandCase { Mode::Edition2004, "(TANGAGEWARP=1,2,3,4,5,6,7)", V { "tangage_warp_2004(1,2,3,4,5,6,7)" } },
        CommandCase { Mode::Edition2004, "(PLAYERNAME=Bob;)", V { "player_name_2004(Bob)" } },
        CommandCase { Mode::Edition2004, "(DIAL=d12)", V { "dial_2004(d12))" } },
        CommandCase { Mode::Edition2004, "(CREDITS=1)", V { "credits()" } },
        CommandCase { Mode::Edition2004, "(CHANGECD=2)", V { "change_cd_2004(2)" } },
        CommandCase { Mode::Edition2004, "(PLAYVOICE=1,2,3,4,5)", V { "play_voice_2004(1,2,3,4,5)" } },
        CommandCase { Mode::Edition2004, "(MYVAR+=NUMFRAMEPERSO(HERO))", V { "perso_frame_2004(1)" } }));

// One script carries through the whole test, so later expectations build on the commands before
// them.
TEST(CommandEffects, Game2Variables)
{
    RecordingHost host;
    auto s = make_q2();
    // A limit of 999 is not stored as given; the variable reads -1 afterwards.
    s.run_command(host, "(LIMITEANGLEWARPX=999)");
    EXPECT_EQ(var_of(s, "LIMITEANGLEWARPX"), -1);
    // Lower-case myvar sets the same variable as MYVAR: 7 here, then 8 after the increment.
    s.run_command(host, "(myvar=7)");
    s.run_command(host, "(MYVAR++)");
    EXPECT_EQ(var_of(s, "MYVAR"), 8);
    s.run_command(host, "(NEWSOUND++)");
    EXPECT_EQ(var_of(s, "NEWSOUND"), 1);
    s.run_command(host, "(FLAG12=5)");
    EXPECT_EQ(s.flags[12], 5);
    // An index outside the flag table leaves a warning, not an error, as does a second take of the
    // same object in the bag test.
    s.run_command(host, "(FLAG2000=1)");
    EXPECT_EQ(s.warnings.back(), "SetVariables: flag hors table");
    // The text argument goes to the host as a file name, and the variable itself still reads 0.
    s.run_command(host, "(TrajSound=abc)");
    EXPECT_EQ(var_of(s, "TrajSound"), 0);
    s.run_command(host, "(INCPERSO=1)");
    s.run_command(host, "(INCPERSO=1)");
    EXPECT_EQ(s.guest_count, 2);
    s.run_command(host, "(HIDEGUEST=1)");
    EXPECT_FALSE(s.guests_shown);
    s.run_command(host, "(EXIT=1)");
    EXPECT_TRUE(s.quit);
    EXPECT_FALSE(s.error);
    // An unknown name is an error, not a warning. It stands last because the check just above
    // needs the error to be empty.
    s.run_command(host, "(NOSUCH=1)");
    EXPECT_EQ(*s.error, "SetVariables: #VARIABLES#: unknown name NOSUCH");
}

TEST(CommandEffects, InventoryAndHand)
{
    RecordingHost host;
    auto s = make_q2();
    s.run_command(host, "(SACADOS=KEY)");
    s.run_command(host, "(SACADOS=TORCH)");
    // Taking KEY a second time only warns; the bag keeps its two entries.
    s.run_command(host, "(SACADOS=KEY)");
    EXPECT_EQ(s.warnings.back(), "PrendObj(%s) : deja pris!!");
    ASSERT_EQ(s.bag.size(), 2u);
    EXPECT_EQ(s.bag[0], (BagEntry { 1, 0, 5 }));
    // The Not_ prefix takes the object out of the bag. The entries behind it move up, so TORCH,
    // object 2, is now at index 0.
    s.run_command(host, "(SACADOS=Not_KEY)");
    ASSERT_EQ(s.bag.size(), 1u);
    EXPECT_EQ(s.bag[0].object, 2);
    s.run_command(host, "(OBJETENMAIN=TORCH)");
    EXPECT_EQ(var_of(s, "OBJETENMAIN"), 2);
    EXPECT_EQ(s.hand_sprite, 7);
    EXPECT_TRUE(s.hand_changed);
    // 0 empties the hand. The slot becomes -1, since 0 is a valid bag index.
    s.run_command(host, "(OBJETENMAIN=0)");
    EXPECT_EQ(var_of(s, "OBJETENMAIN"), 0);
    EXPECT_EQ(s.hand_slot, -1);
    s.run_command(host, "(ChangeObjectWorld=TORCH,6)");
    EXPECT_EQ(s.bag[0].world, 2);
    // Ids from 100 up do not repeat and differ from TORCH, so each call adds a new object rather
    // than meeting the duplicate warning. 100 rounds are more than the 90 named in the message,
    // and the loop stops at the first error.
    for (int i = 0; i < 100 && !s.error; ++i)
        s.bag_add(host, 100 + i, 1);
    EXPECT_EQ(*s.error, "Inventaire: 90 objets");
}

TEST(CommandEffects, Subjects)
{
    RecordingHost host;
    auto s = make_q2();
    // One command enables several subjects for a person. HERO is list 1, and the three entries get
    // positions 0, 1 and 2 in the order written, each with enabled at 1.
    s.run_command(host, "(ENABLESUJ=HERO,SUBJ_A,SUBJ_B,SUBJ_C)");
    EXPECT_EQ(s.subjects.list(1), (std::vector<subjects::Subject> { { 11, 0, 1 }, { 12, 1, 1 }, { 13, 2, 1 } }));
    // Disabling keeps the entry and only clears its enabled field, unlike KILLSUJ below, which
    // removes it.
    s.run_command(host, "(DISABLESUJ=HERO,SUBJ_B)");
    EXPECT_EQ(s.subjects.entry(1, 1).enabled, 0);
    s.run_command(host, "(KILLSUJ=HERO,SUBJ_A)");
    // The remaining entries keep positions 1 and 2 after the first is removed; they are not
    // renumbered from 0. SUBJ_B also stays disabled.
    EXPECT_EQ(s.subjects.list(1), (std::vector<subjects::Subject> { { 12, 1, 0 }, { 13, 2, 1 } }));
    s.run_command(host, "(CLEARSUJ=DUMMY)");
    EXPECT_EQ(s.warnings.back(), "SetVariables() : CLEARSUJ(%s) : perso DUMMY");
    s.run_command(host, "(CLEARSUJ=HERO)");
    EXPECT_TRUE(s.subjects.list(1).empty());
}

TEST(CommandEffects, AnglesAndViewLimits)
{
    RecordingHost host;
    auto s = make_q2();
    s.run_command(host, "(ANGLEWARPX=90)");
    s.run_command(host, "(ANGLEWARPY=10)");
    // Expected values come from the precision helpers instead of literals, because the comparison
    // is exact and a differently rounded conversion would fail. Each command sets two limits: X
    // fills 0 and 2, Y fills 1 and 3.
    EXPECT_EQ(s.view_limits[0], precision::deg_to_rad(0, 90));
    EXPECT_EQ(s.view_limits[1], precision::deg_to_rad(0, 10));
    EXPECT_EQ(s.view_limits[2], s.view_limits[0]);
    EXPECT_EQ(s.view_limits[3], s.view_limits[1]);

    // The same command runs with the 2004 flag on and off: 520 becomes -20 with it and stays 520
    // without it.
    auto e = make_q3(true);
    e.run_command(host, "(ANGLEWARPY=520)");
    EXPECT_EQ(e.view_limits[1], precision::deg_to_rad_q3(0, -20));
    auto g = make_q3(false);
    g.run_command(host, "(ANGLEWARPY=520)");
    EXPECT_EQ(g.view_limits[1], precision::deg_to_rad_q3(0, 520));
}

TEST(CommandEffects, ChapterChangeRunsTheNewStartSection)
{
    RecordingHost host;
    auto s = make_q2();
    // The chapter has to be registered before the command, which loads it and runs its INIT
    // section at once; MYVAR=33 proves that it ran. Chapter 4 is not registered, so changing to it
    // gives the error with the padded file name.
    host.chapters[3] = fx::chapter_script({ "/INIT", "/set (MYVAR=33)", "/FININIT", "/1", "/con (VUE=0)" });
    s.run_command(host, "(CHAPTER=3)");
    EXPECT_EQ(var_of(s, "MYVAR"), 33);
    EXPECT_EQ(var_of(s, "CHAPTER"), 3);
    EXPECT_EQ(s.saved_chapter, 3);
    s.run_command(host, "(CHAPTER=4)");
    EXPECT_EQ(*s.error, "SetVariables() : chapitre introuvable : scenar\\chapi004.con");
}

TEST(CommandEffects, CommandTextsNeverWait)
{
    RecordingHost host;
    // Makes the host report that a video starts, the case in which CINEMA could leave the script
    // waiting. Text given to run_command must still return with the script not suspended.
    host.video_starts = true;
    auto s = make_q2();
    s.run_command(host, "(CINEMA=1)");
    s.run_command(host, "(DIAL=1)");
    s.run_command(host, "(CREDITS=1)");
    EXPECT_FALSE(s.suspended);
}

TEST(CommandEffects, Game3WorldTables)
{
    RecordingHost host;
    auto s = make_q3();
    // Sets the state field directly and leaves the MONDE variable alone, so the two differ when
    // the object is added.
    s.q3_state.world = 2;
    s.bag_add(host, 3, 44);
    EXPECT_EQ(s.flags[1103], 0); // MONDE is 0 when taken
    // For object n, flag 1100+n holds the world and flag 1500+n the last field of its bag entry.
    // Flags 1101=2 and 1501=5 thus give { 1, 2, 5 }, and 1104 with 1504 gives { 4, 2, 6 }.
    s.flags[1101] = 2;
    s.flags[1501] = 5;
    s.flags[1104] = 2;
    s.flags[1504] = 6;
    // Entering world 2 rebuilds the bag from the flags. Object 3, added above, drops out because
    // its flag 1103 is 0.
    s.run_command(host, "(MONDE=2)");
    EXPECT_EQ(s.bag, (std::vector<BagEntry> { { 1, 2, 5 }, { 4, 2, 6 } }));
    EXPECT_EQ(s.q3_state.world, 2u);
    host.views = { 8 };
    s.run_command(host, "(VUE=8)");
    // The view entered is recorded per world at 1000 plus the world number, here 1002 for world 2.
    EXPECT_EQ(s.flags[1002], 8);
    s.run_command(host, "(SACADOS=not_KEY)");
    // Removing KEY, object 1, also clears its world flag, so a later rebuild would not bring it
    // back.
    EXPECT_EQ(s.flags[1101], 0);
    EXPECT_FALSE(s.error);
}

TEST(CommandEffects, Flags2004)
{
    RecordingHost host;
    auto s = make_q3(true);
    // FLAG5 goes 3, 4, 14, 12. The non-numeric value that follows is ignored and leaves 12 instead
    // of resetting the flag to 0.
    s.run_command(host, "(FLAG5=3)");
    s.run_command(host, "(FLAG5++)");
    s.run_command(host, "(FLAG5+=10)");
    s.run_command(host, "(FLAG5-=2)");
    EXPECT_EQ(s.flags[5], 12);
    s.run_command(host, "(FLAG5=x)");
    EXPECT_EQ(s.flags[5], 12);
    s.run_command(host, "(FLAG4000=1)");
    EXPECT_EQ(s.warnings.back(), "SetVariables: flag hors table");
    s.run_command(host, "(MYVAR+=5)");
    // The frame number of HERO is read from the host and added. From 0 the sum is 5 + 9 - 1 = 13,
    // so the host has to answer 9.
    s.run_command(host, "(MYVAR+=NUMFRAMEPERSO(HERO))");
    s.run_command(host, "(MYVAR-=1)");
    EXPECT_EQ(var_of(s, "MYVAR"), 13);
    s.run_command(host, "(PLAYERNAME=Bob;)");
    EXPECT_EQ(var_of(s, "PLAYERNAME"), 42);
    // In this set one limit is split into a symmetric pair, -30 and 30, held in separate MIN and
    // MAX variables.
    s.run_command(host, "(LIMITEANGLEWARPX=30)");
    EXPECT_EQ(var_of(s, "LIMITEANGLEWARPXMIN"), -30);
    EXPECT_EQ(var_of(s, "LIMITEANGLEWARPXMAX"), 30);
}

} // namespace
} // namespace quelvara2_engine::script::testing
