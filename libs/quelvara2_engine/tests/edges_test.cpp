// Corner cases of the chapter buffer, the start walk and the hiding of a
// character's object of the same name.
#include "fixture.h"

namespace quelvara2_engine::script::testing {
namespace {

// The first guard fails, and the next label is the /7 behind /FININIT. The walk resumes there, so
// sounds 1 and 2 are skipped and sound 3 plays. With /FININIT already passed, the walk reaches the
// end without finding it and reports the error.
TEST(Edges, FalseGuardWithoutLabelSkipsPastTheStartSection)
{
    RecordingHost host;
    auto s = make_q2();
    load(s, host,
        { "/INIT", "/con (MYVAR=1)", "/con (VUE=0)", "/set (NEWSOUND=1)", "/FININIT", "/set (NEWSOUND=2)", "/7",
            "/set (NEWSOUND=3)" });
    host.only = { "new_sound" };
    EXPECT_FALSE(s.init_walk(host));
    EXPECT_EQ(*s.error, "RunInit: no /FININIT");
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound003.apc)" }));
}

TEST(Edges, Game2SectionRunsIntoAnEarlierChaptersTail)
{
    RecordingHost host;
    auto s = make_q2();
    // The order of the loads matters: the shorter chapter 2 overwrites the start of chapter 1 and
    // ends within the filler, which leaves the NEWSOUND line behind it whole. Section 1 has no
    // label after it, so the walk runs on into that line.
    load(s, host, { "/INIT", "/FININIT", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "/set (NEWSOUND=9)" }, 1);
    load(s, host, { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (MYVAR=1)" }, 2);
    host.only = { "new_sound" };
    s.ctrl_scenar_in(host);
    EXPECT_EQ(var_of(s, "MYVAR"), 1);
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound009.apc)" }));

    // Game 3 stops at the new text's end.
    auto t = make_q3();
    load(t, host, { "/INIT", "/FININIT", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "/set (PLAYSOUND=9)" }, 1);
    load(t, host, { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (MYVAR=1)" }, 2);
    // The zero at chapter_len ends the text ahead of what is left of chapter 1.
    t.chapter[t.chapter_len] = 0;
    t.ctrl_scenar_in(host);
    EXPECT_EQ(var_of(t, "MYVAR"), 1);
    EXPECT_TRUE(host.log.empty());
}

TEST(Edges, HidingACharacterCanHideItsObject)
{
    RecordingHost host;
    host.hides_object = true;
    auto s = make_q2();
    s.run_command(host, "(HIDEPERSO=KEY,)");
    // The character's entry in table 4 is hidden before the host is asked about the object; its
    // yes then hides the entry in table 1.
    EXPECT_EQ(host.log, (std::vector<std::string> { "show_table(4,false,1)", "hideperso_hides_object()", "show_table(1,false,2)" }));
    EXPECT_EQ(s.shown, (std::vector<Shown> { { 4, 1, 0 }, { 1, 2, 0 } }));
}

TEST(Edges, ChangeCdWaitsForTheDisc)
{
    RecordingHost host;
    host.disc_present = false;
    auto s = make_q2();
    load(s, host, { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (CHANGECD=3)", "/set (MYVAR=5)", "/2" });
    s.ctrl_scenar_in(host);
    EXPECT_TRUE(s.suspended);
    // The assignment after CHANGECD must not run while the script is suspended, so MYVAR keeps its
    // 0.
    EXPECT_EQ(var_of(s, "MYVAR"), 0);
}

TEST(Edges, FatalEngineErrorStopsTheScript)
{
    RecordingHost host;
    host.fatal = "sprite bank missing";
    auto s = make_q2();
    s.run_command(host, "(PLAYANIMP=HERO,1)");
    EXPECT_EQ(*s.error, "sprite bank missing");
    // Emptied so that the last check sees just the calls made after the error. The two entry
    // points then leave a single line between them.
    host.log.clear();
    s.ctrl_scenar_in(host);
    s.gere_frame(host, 0, 0);
    EXPECT_EQ(host.log, (std::vector<std::string> { "scenar_in_called()" }));
}

} // namespace
} // namespace quelvara2_engine::script::testing
