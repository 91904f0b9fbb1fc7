// Scans on clicks, departures, arrivals, pick-ups, subjects and dialogue
// ends; timers, special events, the frame step and the script clock.
#include "fixture.h"

namespace quelvara2_engine::script::testing {
namespace {

// Feeds events to a game 2 script and checks which block of a small chapter answers. Five of the
// six blocks play a sound with their own number, so the log names the block that ran; block 2
// aborts a departure instead. The fixture loads this chapter afresh for each test, which then
// calls a scan directly, or sets state and lets gere_frame pick it up. After an event is handled
// its variable must be back at its rest value, or the same block could fire again. The last test
// does the same for game 3 without a chapter.
std::initializer_list<std::string_view> const kChapter {
    "/INIT", "/FININIT",
    "/1", "/con (CLICPERSO=HERO)", "/set (NEWSOUND=1)",
    "/2", "/con (DEPARTVUE=4)", "/set (ABORTDEPART=1)",
    "/3", "/con (ARRIVEEVUE=7)", "/set (NEWSOUND=3)",
    "/4", "/con (SUJET=SUBJ_B)", "/set (NEWSOUND=4)",
    "/5", "/con (CLICOBJET=TORCH)", "/set (NEWSOUND=5)",
    "/6", "/tim1 (TIME1>2)", "/set (NEWSOUND=6)", "/set (TIME1=0)",
};

struct Scans : ::testing::Test {
    RecordingHost host;
    Script s = make_q2();
    void SetUp() override
    {
        load(s, host, kChapter);
        // The bracket in "anim(" matters: without it the anim_frame, anim_ended and anim_cut lines
        // would pass the filter as well and could upset the exact comparisons.
        host.only = { "new_sound", "abort_departure", "anim(", "show_table", "bag_layout" };
    }
};

TEST_F(Scans, ClickOnCharacter)
{
    s.click_pending = true;
    // HERO has id 1, so this click meets the guard of block 1. The scan uses up click_pending,
    // which is why the identical call further down does nothing.
    s.click_scan(host, true, 1);
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound001.apc)" }));
    EXPECT_EQ(var_of(s, "CLICPERSO"), 0);
    EXPECT_EQ(var_of(s, "SUJET"), -2);
    EXPECT_FALSE(s.click_pending);
    host.log.clear();
    s.click_scan(host, true, 1); // no click pending: nothing
    EXPECT_TRUE(host.log.empty());
}

TEST_F(Scans, DepartureAbortedByTheScript)
{
    s.click_pending = true;
    // Leaving for view 4 meets block 2, whose ABORTDEPART=1 turns the answer to false. By the end
    // of the next frame the log holds one abort_departure() and the variable is 0 again.
    EXPECT_FALSE(s.departure_scan(host, true, 4));
    EXPECT_EQ(var_of(s, "DEPARTVUE"), 0);
    s.gere_frame(host, 0.0f, 0.0f);
    EXPECT_EQ(host.log, (std::vector<std::string> { "abort_departure()" }));
    EXPECT_EQ(var_of(s, "ABORTDEPART"), 0);
    EXPECT_FALSE(s.click_pending);

    s.click_pending = true;
    // No block waits for view 9, so the departure is allowed.
    EXPECT_TRUE(s.departure_scan(host, true, 9));
}

TEST_F(Scans, ArrivalRunsOnTheNextFrame)
{
    s.set_var("MYVAR", 1);
    s.arrive(7);
    EXPECT_EQ(var_of(s, "VUE"), 7);
    EXPECT_TRUE(host.log.empty());
    s.gere_frame(host, -0.1f, 0.5f);
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound003.apc)" }));
    EXPECT_EQ(var_of(s, "ARRIVEEVUE"), 0);
    // The numbers fit radians turned into degrees and cut toward zero: -0.1 is about -5.7, cut to
    // -5 and wrapped to 355; 0.5 is about 28.6, cut to 28.
    EXPECT_EQ(var_of(s, "ANGLEWARPX"), 355);
    EXPECT_EQ(var_of(s, "ANGLEWARPY"), 28);
    EXPECT_EQ(var_of(s, "LIMITEANGLEWARPY"), 70);
    EXPECT_EQ(s.reset_view, 7);
}

// An object held across a move goes back into the hand on arrival; an
// object whose first parameter is negative ("ROPE,-1") gives the hand no
// sprite.
TEST_F(Scans, HandOnArrivalTakesTheObjectsSprite)
{
    struct Case {
        std::string_view object;
        std::int32_t id;
        std::int32_t sprite;
    };
    for (auto const& c : { Case { "TORCH", 2, 7 }, Case { "ROPE", 3, 0 }, Case { "GOLD_COIN", 4, 9 } }) {
        auto t = make_q2();
        load(t, host, { "/INIT", "/FININIT" });
        t.set_var("Objetenmain_NextWarp", c.id);
        // None of the cases expects -5, so a hand sprite that arrival failed to set would show up,
        // including for ROPE, whose expected value is 0.
        t.hand_sprite = -5;
        t.arrive(7);
        t.gere_frame(host, 0.0f, 0.0f);
        EXPECT_EQ(var_of(t, "OBJETENMAIN"), c.id) << c.object;
        EXPECT_EQ(t.hand_sprite, c.sprite) << c.object;
        EXPECT_TRUE(t.hand_changed) << c.object;
        EXPECT_EQ(var_of(t, "Objetenmain_NextWarp"), 0) << c.object;
    }
}

TEST_F(Scans, PickUpAndSubjects)
{
    s.take_object(host, 2, 7);
    EXPECT_EQ(host.log, (std::vector<std::string> { "anim(0,0,2,2,0)", "show_table(2,false,2)", "bag_layout(1)" }));
    EXPECT_EQ(var_of(s, "OBJETENMAIN"), 2);
    EXPECT_EQ(s.hand_sprite, 7);
    host.log.clear();
    s.click_pending = true;
    // No character is clicked here; block 5 fires because the torch, object 2, is still in hand
    // from take_object.
    s.click_scan(host, false, 0);
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound005.apc)" }));

    host.log.clear();
    s.subject_chosen(host, true, 12);
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound004.apc)" }));
    // With false as the second argument the subject is not kept, and SUJET ends at -2, the value
    // it also has after a click scan or a finished dialogue.
    s.subject_chosen(host, false, 12);
    EXPECT_EQ(var_of(s, "SUJET"), -2);
}

TEST_F(Scans, DialogueEndResumes)
{
    // Set before load, and still 1 when the new chapter's guard is tested: loading a chapter does
    // not reset the variables.
    s.set_var("CLICPERSO", 1);
    load(s, host, { "/INIT", "/FININIT", "/1", "/con (CLICPERSO=HERO)", "/set (DIAL=3)", "/set (NEWSOUND=8)", "/2" });
    s.ctrl_scenar_in(host);
    EXPECT_TRUE(s.suspended);
    // DIAL=3 has suspended the section, so NEWSOUND=8, which follows it, must wait for
    // dialog_ended. The dial_start call itself is hidden by the filter.
    EXPECT_TRUE(host.log.empty());
    s.dialog_ended(host);
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound008.apc)" }));
    EXPECT_EQ(var_of(s, "SUJET"), -2);
}

TEST_F(Scans, TimersAndClock)
{
    s.set_var("TESTTIME1", 1);
    int seconds = 0;
    double now = 0;
    // Sixty steps of 1/15 s make four seconds. Block 6 needs TIME1 above 2 and then sets it to 0,
    // so it fires at the third second and cannot reach 3 again before the loop ends: one sound in
    // the log. The count below asks for at least 3, as rounding may push the last second past the
    // end.
    for (int i = 0; i < 15 * 4; ++i) {
        double previous = now;
        now += 1.0 / 15.0;
        if (s.tick(now, previous))
            ++seconds;
        s.gere_frame(host, 0, 0);
    }
    EXPECT_GE(seconds, 3);
    EXPECT_EQ(host.log, (std::vector<std::string> { "new_sound(sound006.apc)" }));
    EXPECT_EQ(var_of(s, "RANDOM"), var_of(s, "RANDOM") % 256);

    auto t = make_q2();
    // A jump of 12 seconds is thrown away whole: no second is counted and the clock stays at 0.
    EXPECT_FALSE(t.tick(12.0, 0.0));
    EXPECT_EQ(t.clock, 0.0f);
    // A step of 2.5 seconds counts as one second and leaves 1.5 on the clock, so the timers go up
    // by 1, not by 2.
    EXPECT_TRUE(t.tick(2.5, 0.0));
    EXPECT_EQ(t.clock, 1.5f);
    EXPECT_EQ(var_of(t, "TIME1"), 1);
    EXPECT_EQ(var_of(t, "TIME2"), 1);
    EXPECT_EQ(var_of(t, "RANDOM"), 2);
    for (std::uint8_t mode : { 0, 1, 2 }) {
        auto u = make_q2();
        u.precision = mode;
        int counted = 0;
        double clock_now = 0;
        // Fifteen steps of 0.0667 make 1.0005 s, just over a second, and the sixteenth gives
        // 1.0672, so one second must be counted under each of the three precision values.
        for (int i = 0; i < 16; ++i) {
            double prev = clock_now;
            clock_now += 0.0667;
            counted += u.tick(clock_now, prev) ? 1 : 0;
        }
        EXPECT_EQ(counted, 1) << int(mode);
    }
}

TEST_F(Scans, SpecialEvents)
{
    // Event 3 outside its view completes at once.
    host.only = { "run", "view_id", "slot_frame", "slot_rewind", "new_sound" };
    s.set_var("TestSpecialEvent", 3);
    s.gere_frame(host, 0, 0);
    EXPECT_EQ(var_of(s, "SpecialEventDone"), 1);
    EXPECT_EQ(var_of(s, "TestSpecialEvent"), 0);

    // Event 1 in view 25 waits for the demon's last frame.
    auto t = make_q2();
    load(t, host, { "/INIT", "/FININIT" });
    host.current_view_id = 25;
    // At 51 the frame asks for the slot twice with sound203.apc in between and the event stays
    // open; at 60 it is done.
    host.slot = 51;
    t.set_var("TestSpecialEvent", 1);
    t.gere_frame(host, 0, 0);
    EXPECT_EQ(var_of(t, "SpecialEventDone"), 0);
    EXPECT_EQ(host.log, (std::vector<std::string> { "view_id()", "slot_frame(2,0)", "new_sound(sound203.apc)", "slot_frame(2,0)" }));
    host.slot = 60;
    host.log.clear();
    t.gere_frame(host, 0, 0);
    EXPECT_EQ(var_of(t, "SpecialEventDone"), 1);

    host.slot = std::nullopt;
    auto u = make_q2();
    u.set_var("TestSpecialEvent", 2);
    // The 12 in the expected message is this view number, taken from the host.
    host.current_view_id = 12;
    u.gere_frame(host, 0, 0);
    EXPECT_EQ(*u.error, "QvlSpw_find_index(): vue 12 ! QvlSpw_find_index(5) introuvable");
}

TEST(ScansGame3, GameOverAndExit)
{
    RecordingHost host;
    auto s = make_q3();
    host.only = { "game_over" };
    s.set_var("GAMEOVER", 1);
    // GAMEOVER is not used up by a frame: two frames with it set give two game_over lines.
    s.gere_frame(host, 0, 0);
    s.gere_frame(host, 0, 0);
    EXPECT_EQ(host.log.size(), 2u);
    s.set_var("EXIT", 1);
    s.gere_frame(host, 0, 0);
    EXPECT_TRUE(s.quit);
}

} // namespace
} // namespace quelvara2_engine::script::testing
