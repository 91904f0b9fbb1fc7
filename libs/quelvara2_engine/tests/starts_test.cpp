// Starts of game 3 and the 2004 edition, their start walk, and the restores
// of saved games.
#include "fixture.h"

namespace quelvara2_engine::script::testing {
namespace {

TEST(Starts, BootAndNewGameOfGame3)
{
    RecordingHost host;
    auto s = make_q3();
    // The boot runs the script of the saved chapter, so MYVAR becomes 1 through script 1.
    s.saved_chapter = 1;
    host.chapters[1] = fx::chapter_script({ "/INIT", "/set (MYVAR=1)", "/FININIT" });
    // A script is looked up by the low byte of the chapter number: 600 - 512 = 88. The CHAPTER
    // variable and flag 1021 keep the full 600.
    host.chapters[88] = fx::chapter_script({ "/INIT", "/set (OTHER=600)", "/FININIT" }); // 600 & 0xff
    EXPECT_TRUE(s.boot_q3(host));
    EXPECT_EQ(var_of(s, "MYVAR"), 1);
    EXPECT_EQ(s.q3_state.world, 1u);
    EXPECT_EQ(s.subjects.entry(4, 0), (subjects::Subject { -1, -1, 1 }));
    // Leftovers from an earlier game, which the new game has to clear.
    s.flags[3] = 9;
    s.bag.push_back(BagEntry { 1, 1, 5 });
    EXPECT_TRUE(s.new_game_q3(host));
    EXPECT_EQ(var_of(s, "CHAPTER"), 600);
    EXPECT_EQ(var_of(s, "OTHER"), 600);
    EXPECT_EQ(s.flags[3], 0);
    EXPECT_TRUE(s.bag.empty());
    EXPECT_EQ(s.flags[1021], 600);
}

TEST(Starts, NewGameOf2004WalksItsStartSection)
{
    RecordingHost host;
    auto s = make_q3(true);
    // The new game must reset this to 0 before it walks the section. With the 5 left in place
    // neither condition would hold and no sound would play; with 0 the first holds and the second
    // does not.
    s.set_var("MYVAR", 5);
    host.chapters[2] = fx::chapter_script({ "# start", "/INIT", "/set (NEWSOUND=1)", "/set (OTHER=2)",
        "/con (MYVAR=0)", "/set (PLAYSOUND=snd)", "/con (MYVAR=1)", "/set (PLAYSOUND=no)", "/FININIT", "/1" });
    host.only = { "play_sound_2004" };
    EXPECT_TRUE(s.new_game_2004_at(host, 2));
    EXPECT_EQ(var_of(s, "LIMITEANGLEWARPY"), 50);
    EXPECT_EQ(var_of(s, "OTHER"), 2);
    EXPECT_EQ(var_of(s, "CHAPTER"), 2);
    EXPECT_EQ(host.log, (std::vector<std::string> { "play_sound_2004(snd)" }));
    EXPECT_FALSE(s.error);

    auto t = make_q3(true);
    // The host has no script for chapter 9, so the start fails and leaves its reason in the error.
    EXPECT_FALSE(t.new_game_2004_at(host, 9));
    EXPECT_EQ(*t.error, "Fichier scenar non trouve");
}

SaveGame sample_save()
{
    SaveGame save;
    save.current_cd = 2;
    save.wam = "jardin.wam";
    save.monde = 3;
    save.vue = 5;
    save.chapitre = 4;
    save.flags = { { 10, 7 }, { 5000, 1 } };
    // Names are matched loosely: "torch" finds TORCH, and "Gold Coéin" finds GOLD_COIN in spite of
    // its space and accented letter. The second TORCH and the unknown name add nothing to the bag.
    save.objects = { "torch", "Gold Coéin", "TORCH", "unknown" };
    save.dialogs = { PersoDialogs { 1, { { 11, 0, true }, { 12, 1, false } } } };
    save.quaternion = std::array<float, 4> { 0, 0, 0, 1 };
    return save;
}

TEST(Restore, Game3)
{
    RecordingHost host;
    host.wams = { "jardin.wam" };
    host.views = { 5 };
    host.chapters[4] = fx::chapter_script({ "/INIT", "/set (MYVAR=4)", "/FININIT" });
    host.wam_answer = { "(OTHER=77)" };
    auto s = make_q3();
    host.only = { "load_wam", "set_monde", "wam_commands", "set_camera", "read_chapter", "enter_view" };
    EXPECT_TRUE(s.load_q3(host, sample_save()));
    // The order counts as much as the calls: the world is loaded before its commands are asked
    // for, the saved camera is set after the view is entered, and the chapter is read last.
    EXPECT_EQ(host.log, (std::vector<std::string> { "load_wam(jardin.wam)", "set_monde(3)", "wam_commands(jardin.wam)",
                            "enter_view_with_script(5,-0.1570809,0.45378926)", "set_camera_quaternion(0,0,0,1)",
                            "read_chapter(4)" }));
    EXPECT_EQ(s.flags[10], 7);
    EXPECT_EQ(s.bag, (std::vector<BagEntry> { { 2, 3, 7 }, { 4, 3, 9 } }));
    // The repeated TORCH gives this warning, with its %d left as it is. The unknown name after it
    // adds no later one.
    EXPECT_EQ(s.warnings.back(), "Inventaire_PrendObj_id_nspr(%d) : deja pris!");
    EXPECT_EQ(s.subjects.list(1), (std::vector<subjects::Subject> { { 11, 0, 1 }, { 12, 1, 0 } }));
    EXPECT_EQ(var_of(s, "OTHER"), 77);
    EXPECT_EQ(var_of(s, "MYVAR"), 4);
    EXPECT_EQ(s.flags[1003], 5);
    EXPECT_EQ(s.flags[1023], 4);
    EXPECT_EQ(s.wam_name, "jardin.wam");

    auto t = make_q3();
    host.wams.clear();
    EXPECT_FALSE(t.load_q3(host, sample_save()));
    EXPECT_EQ(*t.error, "Load: jardin.wam introuvable");

    // A damaged save's place name: its bytes never reach the message as they are.
    auto damaged = sample_save();
    // The length is given so that the string takes exactly 13 bytes. In the message each
    // unprintable byte becomes a question mark and the name is cut to 40 characters: these 13 and
    // 27 of the 60 x's, then dots.
    damaged.wam = std::string("\x01\xFF\x1B[2Jjardin\n", 13) + std::string(60, 'x');
    auto u = make_q3();
    EXPECT_FALSE(u.load_q3(host, damaged));
    EXPECT_EQ(*u.error, "Load: ???[2Jjardin?" + std::string(27, 'x') + "... introuvable");
}

TEST(Restore, Edition2004)
{
    RecordingHost host;
    host.wams = { "jardin.wam" };
    host.views = { 5 };
    host.chapters[4] = fx::chapter_script({ "/INIT", "/set (MYVAR=4)", "/FININIT" });
    auto s = make_q3(true);
    std::vector<std::int32_t> vars(250, 3);
    host.only = { "wam_commands", "change_cd" };
    EXPECT_TRUE(s.load_2004(host, sample_save(), vars));
    // The log would also show wam_commands, so its absence means that this restore does not ask
    // for them.
    EXPECT_EQ(host.log, (std::vector<std::string> { "change_cd_2004(2)" }));
    // The 250 saved values fill variables 0 to 249, and the one after them stays 0.
    EXPECT_EQ(s.vars[249], 3);
    EXPECT_EQ(s.vars[250], 0);
    EXPECT_EQ(s.flags[10], 7);
    EXPECT_EQ(s.bag.size(), 2u);
    EXPECT_EQ(s.bag_names_2004(), (std::vector<std::string> { "TORCH", "GOLD_COIN" }));
}

} // namespace
} // namespace quelvara2_engine::script::testing
