// Chapter loading, the start section, groups, jumps, command texts and
// suspension, checked against the host calls they make.
#include "fixture.h"

#include "quelvara_formats/chapter_cut.h"

namespace quelvara2_engine::script::testing {
namespace {

// Loads short made-up chapters and checks, mainly through the order of new_sound lines, which
// commands the interpreter runs, skips, postpones or refuses. This helper picks those lines out of
// a full log, so a test can leave the host's filter empty and still compare sounds alone. The
// usual path is load, then init_walk for the part between /INIT and /FININIT, or ctrl_scenar_in
// for the blocks after it. A command that has to wait suspends the section, and the tests then
// resume it by hand.
std::vector<std::string> sounds(RecordingHost const& host)
{
    std::vector<std::string> out;
    for (auto const& l : host.log)
        if (l.starts_with("new_sound"))
            out.push_back(l);
    return out;
}

TEST(Chapters, SizeLimitAndTail)
{
    RecordingHost host;
    auto s = make_q2();
    host.chapters[1] = std::vector<std::uint8_t>(64000, 'a');
    // One byte over the limit. The refusal must come before anything is copied, since chapter 1's
    // bytes are expected to be still in place afterwards.
    host.chapters[2] = std::vector<std::uint8_t>(64001, 'b');
    host.chapters[3] = fx::bytes_of("xyz");
    EXPECT_TRUE(s.load_chapter(host, 1));
    EXPECT_FALSE(s.load_chapter(host, 2));
    EXPECT_EQ(*s.error, "LoadCurrentChap: chapter of 64001 bytes (64000 at most)");
    EXPECT_EQ(s.chapter[10], 'a');
    EXPECT_TRUE(s.load_chapter(host, 3));
    EXPECT_EQ(s.chapter_len, 3u);
    // Loading three bytes overwrites just those three; the previous chapter's text stays behind
    // them. Code that reads the buffer therefore has to stop at chapter_len.
    EXPECT_EQ(s.chapter[3], 'a');
    EXPECT_FALSE(s.load_chapter(host, 4));
}

// A chapter cut at each kind of place, as game 2 reads it: inside its start
// section, between a CR and its LF, inside a command's brackets; and the
// cuts that read as a whole shorter chapter (after a line's end, inside a
// comment or a label). The made-up game's first chapter and every test
// chapter here read whole.
TEST(Chapters, ACutChapterIsToldFromItsText)
{
    using quelvara_formats::chapter::Cut;
    std::string const whole = "# chapter\r\n/INIT\r\n/set (VUE=1)\r\n/FININIT\r\n/1\r\n/con (CLICZONE=PORTE)\r\n/set (VISITE++)\r\n";
    // Keeps everything up to and including the first place where end occurs, so end must be found
    // in whole. upto("/INIT") stops at the opening label, because in /FININIT no slash stands
    // right before INIT.
    auto upto = [&](std::string_view end) { return whole.substr(0, whole.find(end) + end.size()); };
    struct Case {
        char const* label;
        std::string text;
        std::optional<Cut> cut;
    } const cases[] = {
        { "whole", whole, std::nullopt },
        { "without its last line end", whole.substr(0, whole.size() - 2), std::nullopt },
        { "no start section at all", "/1\r\n/set (A=1)\r\n", std::nullopt },
        { "a start section ended in lower case", "/INIT\r\n/fininit\r\n", std::nullopt },
        { "empty", "", std::nullopt },
        { "after a line's end", upto("/1\r\n"), std::nullopt },
        { "inside a label", upto("/FININIT\r\n/"), std::nullopt },
        { "inside the first comment", "# chap", std::nullopt },
        { "inside the start section", upto("/set (VU"), Cut::NoFinInit },
        { "inside /FININIT", upto("/FINI"), Cut::NoFinInit },
        { "just after /INIT", upto("/INIT"), Cut::NoFinInit },
        { "between a CR and its LF", upto("/set (VISITE++)\r"), Cut::LineEnd },
        { "inside a condition", upto("/con (CLICZ"), Cut::OpenLine },
        { "inside a command", upto("/set (VISITE+"), Cut::OpenLine },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // The start section is judged first: a cut at "/set (VU" leaves a bracket open as well,
        // yet the answer is NoFinInit, because /INIT was not closed. OpenLine is expected once
        // /FININIT has been read. A missing last line end counts as whole, but a lone CR at the
        // end is LineEnd.
        EXPECT_EQ(quelvara_formats::chapter::cut_short(fx::bytes_of(c.text), quelvara_formats::chapter::kGame2Reading), c.cut);
    }
}

TEST(Chapters, BootLoadsTheSavedChapter)
{
    RecordingHost host;
    auto s = make_q2();
    s.saved_chapter = 2;
    EXPECT_FALSE(s.boot(host));
    EXPECT_EQ(*s.error, "chapitre 2 introuvable");
    auto t = make_q2();
    t.saved_chapter = 2;
    // One byte of text without /INIT is enough for boot to succeed, though init_walk reports an
    // error for such a text. The variables checked below thus get their values from boot, not from
    // the chapter.
    host.chapters[2] = fx::bytes_of("x");
    EXPECT_TRUE(t.boot(host));
    EXPECT_EQ(var_of(t, "CHAPTER"), 2);
    EXPECT_EQ(var_of(t, "LIMITEANGLEWARPY"), 70);
    EXPECT_EQ(var_of(t, "NEARW77"), 6);
}

TEST(Sections, StartSectionWalk)
{
    RecordingHost host;
    auto s = make_q2();
    // Block 2 needs both of its /con lines to hold. Block 3's guard holds too, but it stands after
    // /FININIT, where the walk has stopped, so sound 5 stays silent.
    load(s, host,
        { "# chapter one", "/INIT", "/set (NEWSOUND=1)", "# a comment /set (NEWSOUND=2)", "", "/1",
            "/con (MYVAR=1)", "/set (NEWSOUND=3)", "/2", "/con (MYVAR=0)", "/con (VUE=0)", "/set (NEWSOUND=4)",
            "/FININIT", "/3", "/con (VUE=0)", "/set (NEWSOUND=5)" });
    EXPECT_TRUE(s.init_walk(host));
    EXPECT_FALSE(s.error);
    // The walk skips comment lines and block 1 (its guard fails); block 2's
    // group runs.
    EXPECT_EQ(sounds(host), (std::vector<std::string> { "new_sound(sound001.apc)", "new_sound(sound004.apc)" }));
}

TEST(Sections, StartSectionErrors)
{
    RecordingHost host;
    auto s = make_q2();
    load(s, host, { "/set (NEWSOUND=1)" });
    EXPECT_FALSE(s.init_walk(host));
    EXPECT_EQ(*s.error, "RunInit: no /INIT");

    auto t = make_q2();
    // Without /FININIT the walk has no end mark, and reaching the end of the text counts as an
    // error rather than as a finished start section.
    load(t, host, { "/INIT", "/set (NEWSOUND=1)" });
    EXPECT_FALSE(t.init_walk(host));
    EXPECT_EQ(*t.error, "RunInit: no /FININIT");

    auto u = make_q2();
    load(u, host, { "/INIT", "/set (NOSUCH=1)", "/FININIT" });
    EXPECT_FALSE(u.init_walk(host));
    // Just the prefix is compared, so the rest of the message may change. An unknown variable name
    // stops the walk instead of being passed over.
    EXPECT_TRUE(u.error->starts_with("SetVariables: "));
}

TEST(Sections, TrueGroupAfterFininitAndSubjectScan)
{
    RecordingHost host;
    auto s = make_q2();
    load(s, host,
        { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (NEWSOUND=1)", "/set (NEWSOUND=2)", "/2",
            "/con (VUE=0)", "/set (NEWSOUND=3)", "/con (MYVAR=0)", "/set (NEWSOUND=4)" });
    EXPECT_EQ(Script::after_fininit(s.chapter, s.chapter_len), 16u);
    // The first block with a true guard runs and the search ends there, so block 2 is not reached
    // although its guard holds as well; label keeps the number of the block that ran.
    s.ctrl_scenar_in(host);
    EXPECT_EQ(sounds(host), (std::vector<std::string> { "new_sound(sound001.apc)", "new_sound(sound002.apc)" }));
    EXPECT_EQ(s.label, 1);
    host.log.clear();
    // Unlike ctrl_scenar_in, this scan goes on to the next block after a true one. Within block 2
    // the group ends at the second /con, so sound 4 is not played even though MYVAR is 0.
    s.subject_scan(host);
    EXPECT_EQ(sounds(host), (std::vector<std::string> { "new_sound(sound001.apc)", "new_sound(sound002.apc)",
                                "new_sound(sound003.apc)" }));
}

TEST(Sections, GoJumpsToTheLabel)
{
    RecordingHost host;
    auto s = make_q2();
    load(s, host,
        { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (NEWSOUND=1)", "/go 12", "/set (NEWSOUND=2)", "/5",
            "/set (NEWSOUND=5)", "/12", "/set (NEWSOUND=12)", "/set (NEWSOUND=13)", "/13", "/set (NEWSOUND=14)" });
    s.ctrl_scenar_in(host);
    // The jump goes by the label's number, not to the next label: sound 2 and block 5 are passed
    // over. Block 12 has no guard and runs until /13, which ends the group without being entered.
    EXPECT_EQ(sounds(host), (std::vector<std::string> { "new_sound(sound001.apc)", "new_sound(sound012.apc)",
                                "new_sound(sound013.apc)" }));
    EXPECT_EQ(s.label, 12);
}

TEST(Sections, GoCycleEndsWithAnError)
{
    RecordingHost host;
    auto s = make_q2();
    load(s, host, { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (OTHER=1)", "/go 2", "/2", "/set (MYVAR++)", "/go 2" });
    s.ctrl_scenar_in(host);
    ASSERT_TRUE(s.error);
    // Block 2 jumps to itself for ever, and MYVAR counts the passes. The interpreter has to give
    // up by itself, but not before more than 1000 passes, so long honest loops still work.
    EXPECT_GT(var_of(s, "MYVAR"), 1000);
}

TEST(Sections, CommentCarriesALaterSet)
{
    RecordingHost host;
    auto s = make_q2();
    // Inside a group that is running, a /set found in a comment line is carried out. The start
    // section differs: there init_walk skips such a line.
    load(s, host, { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/con (VUE=0)", "# x /set (NEWSOUND=7)", "no set here", "/2" });
    s.ctrl_scenar_in(host);
    EXPECT_EQ(sounds(host), (std::vector<std::string> { "new_sound(sound007.apc)" }));
}

TEST(Sections, SuspensionAndResume)
{
    RecordingHost host;
    // Set before the section runs, because the answer to play_video decides whether CINEMA
    // suspends it.
    host.video_starts = true;
    auto s = make_q2();
    load(s, host,
        { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (CINEMA=12,40)", "/set (NEWSOUND=1)", "/2" });
    host.only = { "cinema_sound", "play_video", "new_sound" };
    s.ctrl_scenar_in(host);
    EXPECT_TRUE(s.suspended);
    EXPECT_EQ(host.log, (std::vector<std::string> { "cinema_sound(cine012.apc)", "play_video(cine012.hnm,true,40)" }));
    host.log.clear();
    // Goes on right after the CINEMA command: the guard and the film are not run a second time, so
    // the log holds just the remaining sound.
    s.resume_if_pending(host);
    EXPECT_FALSE(s.suspended);
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound001.apc)" }));
}

TEST(Sections, Game3QueuesWhileSuspended)
{
    RecordingHost host;
    auto s = make_q3();
    s.q3_state.world = 1;
    load(s, host,
        { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (WAITFORFLAG=9)", "/set (PLAYSOUND=1)", "/2" });
    host.only = { "new_sound" };
    s.ctrl_scenar_in(host);
    ASSERT_TRUE(s.suspended);
    EXPECT_FALSE(s.check_waits(host));
    // While the section waits, a command from outside is put in the queue and false is returned;
    // sound 5 is heard when check_waits finds flag 9 set.
    EXPECT_FALSE(s.run_command(host, "(PLAYSOUND=5)"));
    EXPECT_EQ(s.q3_state.queue.size(), 1u);
    s.flags[9] = 1;
    EXPECT_TRUE(s.check_waits(host));
    // The queued command ran; the waiting section was dropped.
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound005.apc)" }));
    EXPECT_FALSE(s.suspended);

    // Without a queued command the section goes on after the wait.
    auto t = make_q3();
    t.q3_state.world = 1;
    // load starts with an empty log, so the sound005 line from the first half is not in the
    // comparison below. HERO,5 reaches the host as anim_ended(1,1,5), which answers true by
    // default.
    load(t, host,
        { "/INIT", "/FININIT", "/1", "/con (VUE=0)", "/set (WAITFORFINANIMP=HERO,5)", "/set (PLAYSOUND=1)", "/2" });
    host.only = { "new_sound", "anim_ended" };
    t.ctrl_scenar_in(host);
    ASSERT_TRUE(t.suspended);
    EXPECT_TRUE(t.check_waits(host));
    EXPECT_EQ(host.log, (std::vector<std::string> { "anim_ended(1,1,5)", "new_sound(sound001.apc)" }));
}

TEST(Sections, LongCommandIsCut)
{
    RecordingHost host;
    auto s = make_q2();
    // Ten characters of command and 290 spaces make 300. Running it gives a warning but still sets
    // MYVAR, as the command itself lies well before the cut; queue_command keeps 253 characters of
    // the same text.
    std::string text = "(MYVAR=12)" + std::string(290, ' ');
    EXPECT_TRUE(s.run_command(host, text));
    EXPECT_EQ(var_of(s, "MYVAR"), 12);
    EXPECT_EQ(s.warnings, (std::vector<std::string> { "RunOneCommand(%s) : commande overflow" }));
    s.queue_command(text);
    EXPECT_EQ(s.after_display->size(), 253u);
}

TEST(Sections, WamCommandsKeepTheRunningText)
{
    RecordingHost host;
    host.wams = { "jardin.wam" };
    // The order shows in the result: MYVAR is set to 1 by the first command and raised to 2 by the
    // third, so running them in another order, or stopping after one, gives a different value.
    host.wam_answer = { "(MYVAR=1)", "(OTHER=2)", "(MYVAR++)" };
    auto s = make_q3();
    s.q3_state.world = 2;
    EXPECT_TRUE(s.run_command(host, "(CHANGEWAM=jardin.wam)"));
    EXPECT_EQ(var_of(s, "MYVAR"), 2);
    EXPECT_EQ(var_of(s, "OTHER"), 2);
    EXPECT_EQ(s.flags[1012], 6);
    EXPECT_EQ(s.wam_name, "jardin.wam");
}

} // namespace
} // namespace quelvara2_engine::script::testing
