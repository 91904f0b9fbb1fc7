// The script hooks and Set commands over small in-memory scripts: parsing a
// Set command, what each command changes, the scans and the section runner.
#include "g1_world.h"

#include "quelvara_engine/game1/place.h"

namespace scripts_test {

using namespace engine_fixture;

namespace {

// The variable list that the game loads, one name per line. The order matters: a shortened name in
// a Set command takes the first match, so a new name starting with "objet" placed before
// "objetenmain" would change the parsing test.
constexpr char kNames[] = "zoom\r\nnewsound\r\nobjetenmain\r\nchapter\r\ntime1\r\ntime2\r\nchangecd\r\nshowguest\r\n"
                          "hideguest\r\nincperso\r\ndisable\r\nanglewarpx\r\nanglewarpy\r\nnewwspranim\r\nstopwspranim\r\n"
                          "wsprframe\r\nenablesuj\r\ndisablesuj\r\ndepartvue\r\narriveevue\r\nabortdepart\r\ngameover\r\n"
                          "clicperso\r\ncliczone\r\ntesttime1\r\nstartmusik\r\nvue\r\nflagvue1\r\nseen\r\nlater\r\n";

// Builds a game from two files in memory, the variable names and chapter 1. The chapter number is
// part of the file name in three digits, so a test that needs chapter 2 adds CHAPI002.CON itself.
std::shared_ptr<GameData> script_game(std::string const& chapter)
{
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("SCENAR/VARIAS.CON", bytes_of(kNames));
    files->insert("SCENAR/CHAPI001.CON", bytes_of(chapter));
    return std::make_shared<LooseGame>(files, BuildFacts {});
}

// Loads chapter 1 on construction, so a test starts with its script ready. The default chapter has
// an empty /INIT and no sections, which leaves the Set commands as the sole source of changes.
struct ScriptFixture : Fixture {
    explicit ScriptFixture(std::string const& chapter = "/INIT\r\n")
        : Fixture(script_game(chapter))
    {
        // The lambda is a coroutine, and its captures live in the lambda object, not in the
        // coroutine. That temporary lasts until the end of this statement, so the task has to be
        // finished when drive returns.
        drive(sys, [this]() -> Task<bool> {
            co_await scripts.chapter_loaded(engine, 1, false);
            co_return true;
        }());
        // Drops what loading the chapter reported, so the tests can compare the whole event list
        // with what they caused themselves.
        events->clear();
    }
    // Runs one command, given without the "/Set(" and ")" around it, to its end.
    void set(std::string text)
    {
        drive(sys, [this, text]() -> Task<bool> {
            co_await scripts.exec_set(engine, std::nullopt, text);
            co_return true;
        }());
    }
};

} // namespace

TEST(SetCommand, Parsing)
{
    auto names = con_script::ConVariableNames::load(kNames);
    struct Case {
        char const* text;
        bool parsed;
        std::string name;
        std::int32_t value;
        bool invent;
        std::int32_t object;
    };
    // The number is read from its first digit on, so the sign in "=-5" is skipped and 5 remains.
    // Too large a number wraps at 32 bits: 99999999999 less 23 times 4294967296 is 1215752191. An
    // INVENT command carries its object number in the name.
    Case const cases[] = {
        { "/Set(objetenmain=-5)", true, "objetenmain", 5, false, 0 },
        { "/Set(objet=3)", true, "objetenmain", 3, false, 0 }, // abbreviated: the first listed name
        { "/set(ZOOM>12)", true, "zoom", 12, false, 0 },
        { "/Set(INVENT12=1)", true, "", 0, true, 12 },
        { "/Set(INVENT7=0)", true, "", 0, true, 7 },
        { "/Set(nosuchname=1)", false, "", 0, false, 0 },
        { "/Set(zoom=)", false, "", 0, false, 0 },            // no digit
        { "/Set(zoom", false, "", 0, false, 0 },              // no operator
        { "/Set(", false, "", 0, false, 0 },
        { "no parenthesis", false, "", 0, false, 0 },
        { "/Set(zoom=               7)", false, "", 0, false, 0 }, // the digit lies past 15 bytes
        { "/Set(zoom=99999999999)", true, "zoom", static_cast<std::int32_t>(1215752191u), false, 0 }, // wraps
    };
    for (auto const& c : cases) {
        auto set = con_script::parse_con_set(names, c.text, 0);
        ASSERT_EQ(set.has_value(), c.parsed) << c.text;
        // A refused command has no fields to compare.
        if (!set)
            continue;
        EXPECT_EQ(set->name, c.name) << c.text;
        EXPECT_EQ(set->is_invent, c.invent) << c.text;
        // For INVENT rows the table's value is a filler and is not checked.
        if (c.invent)
            EXPECT_EQ(set->object, c.object) << c.text;
        else
            EXPECT_EQ(set->value, c.value) << c.text;
    }
}

TEST(SetCommand, CommandsFinishedWithinTheFrame)
{
    struct Case {
        char const* what;
        std::vector<std::string> commands;
        std::function<void(ScriptFixture&)> check;
    };
    // Each row runs its commands in order on a new fixture. Values are treated differently by
    // command: showguest and incperso ignore theirs, apart from the 99 that resets, while INVENT
    // adds for 1 and removes a single copy for 0, so 5, 5, 6 less one 5 leaves 5, 6.
    Case const cases[] = {
        { "a plain variable is never negative", { "objetenmain=-5" },
            [](ScriptFixture& f) { EXPECT_EQ(f.engine.story().vars.get("objetenmain"), 5); } },
        { "changecd 0 asks for disc 4", { "changecd=0" }, [](ScriptFixture& f) {
             // The disc number is cut to a byte, so 258 asks for disc 2, and 0 stands for disc 4.
             // The request goes to the world state and leaves no variable behind.
             EXPECT_EQ(f.engine.world().requested_disc, 4);
             EXPECT_FALSE(f.engine.story().vars.contains("changecd"));
         } },
        { "changecd 258 asks for disc 2", { "changecd=258" }, [](ScriptFixture& f) { EXPECT_EQ(f.engine.world().requested_disc, 2); } },
        { "showguest whatever the value", { "hideguest=3", "showguest=0" },
            [](ScriptFixture& f) { EXPECT_TRUE(f.engine.bar().guests_shown); } },
        { "hideguest", { "hideguest=0" }, [](ScriptFixture& f) { EXPECT_FALSE(f.engine.bar().guests_shown); } },
        { "incperso counts and 99 resets", { "incperso=1", "incperso=1", "incperso=99" }, [](ScriptFixture& f) {
             // The 99 sets the counter back to zero instead of counting a third time, and the
             // variable reads 0 afterwards.
             EXPECT_EQ(f.scripts.perso_counter(), 0u);
             EXPECT_EQ(f.engine.story().vars.get("incperso"), 0);
         } },
        { "incperso twice", { "incperso=1", "incperso=5" }, [](ScriptFixture& f) { EXPECT_EQ(f.scripts.perso_counter(), 2u); } },
        { "an object carried twice, then once", { "INVENT5=1", "INVENT5=1", "INVENT6=1", "INVENT5=0" },
            [](ScriptFixture& f) { EXPECT_EQ(f.engine.bar().inventory, (std::vector<std::int32_t> { 5, 6 })); } },
        { "an object not carried is not removed", { "INVENT9=0" }, [](ScriptFixture& f) { EXPECT_TRUE(f.engine.bar().inventory.empty()); } },
        { "disable counts a play", { "disable=4", "disable=4" }, [](ScriptFixture& f) { EXPECT_EQ(f.scripts.play_counter(4), 2); } },
        { "disable out of range only warns", { "disable=5000" }, [](ScriptFixture& f) { EXPECT_FALSE(f.engine.story().vars.contains("disable")); } },
        { "anglewarpx sets the yaw in degrees", { "anglewarpx=90" }, [](ScriptFixture& f) {
             // The constant is pi rounded to a float and widened to a double. The comparison is
             // exact, so the product must be formed in double and narrowed once at the end, as
             // here.
             EXPECT_EQ(f.engine.view().warp.yaw, static_cast<float>(90.0 * 3.1415927410125732 / 180.0));
             EXPECT_EQ(f.engine.story().vars.get("anglewarpx"), 90);
         } },
        { "a sprite animation without a place", { "newwspranim=77", "stopwspranim=3" }, [](ScriptFixture& f) {
             // No place is loaded in this fixture, so both commands must cope without a sprite to
             // animate, and their variables still read 0.
             EXPECT_EQ(f.engine.story().vars.get("newwspranim"), 0);
             EXPECT_EQ(f.engine.story().vars.get("stopwspranim"), 0);
         } },
        { "subjects for a character", { "enablesuj=512,3,4" },
            [](ScriptFixture& f) { EXPECT_EQ(f.scripts.subjects().of(512), (std::vector<std::uint8_t> { 3, 4 })); } },
        { "time1 and time2 are clocks, not variables", { "time2=7" }, [](ScriptFixture& f) {
             // The command starts a clock; update_con_clocks copies its reading into the variable.
             // No time has passed, so it still shows 7.
             f.engine.update_con_clocks();
             EXPECT_EQ(f.engine.story().vars.get("time2"), 7);
         } },
    };
    for (auto const& c : cases) {
        ScriptFixture f;
        for (auto const& command : c.commands)
            f.set(command);
        c.check(f);
        // Commands that change nothing, such as removing an object not carried or disabling
        // section 5000, are reported as well.
        EXPECT_EQ(f.events->size(), c.commands.size()) << c.what; // one Set event each
    }
}

TEST(SetCommand, InventoryHoldsThirtyObjects)
{
    ScriptFixture f;
    // Objects 1 to 35 are all different, so the limit applies to the list itself. The five beyond
    // it are dropped without ending the run.
    for (int i = 0; i < 35; ++i)
        f.set("INVENT" + std::to_string(i + 1) + "=1");
    EXPECT_EQ(f.engine.bar().inventory.size(), scripts::kInventoryMax);
}

TEST(SetCommand, Time1ReadsItsValueAtOnceAndCountsOn)
{
    ScriptFixture f;
    // The clock measures from the time of the Set command, so the system time is fixed first.
    // Another 1000 ms then count as one second, from 30 to 31.
    f.sys->time = 10000;
    f.set("time1=30");
    f.engine.update_con_clocks();
    EXPECT_EQ(f.engine.story().vars.get("time1"), 30);
    f.sys->time += 1000;
    f.engine.update_con_clocks();
    EXPECT_EQ(f.engine.story().vars.get("time1"), 31);
}

TEST(SetCommand, UnknownNamesRunNothing)
{
    ScriptFixture f;
    f.set("nosuchname=1");
    f.set("zoom=");
    // Both commands fail to parse, and so they are not reported, unlike a command that parses but
    // has no effect.
    EXPECT_TRUE(f.events->empty());
}

TEST(Scripts, ScansPlayTheFirstSectionWhoseConditionHolds)
{
    // Section 3 has no condition line and is reached through the /Go in section 2. Section 5 has a
    // condition that holds as long as no game over is set, so it catches the scans that no earlier
    // section answers.
    ScriptFixture f("/INIT\r\n/Set(seen=0)\r\n"
                    "/1\r\n/Sel (departvue=3)\r\n/Set(abortdepart=1)\r\n"
                    "/2\r\n/Sel (arriveevue=4)\r\n/Set(seen=2)\r\n/Go 3\r\n"
                    "/3\r\n/Set(later=3)\r\n"
                    "/4\r\n/Con (cliczone=12)\r\n[AGAT] Hello\r\n[AGAT] Again\r\n/Set(seen=4)\r\n"
                    "/5\r\n/Sel (gameover=0)\r\n/Set(seen=5)\r\n");
    // Takes a function that makes the task instead of the task itself, so each scan is created
    // inside the coroutine that waits for it.
    auto run = [&](auto make) {
        drive(f.sys, [&]() -> Task<bool> {
            co_await make();
            co_return true;
        }());
    };
    // A departure the script refuses.
    hooks::Departure d = hooks::Departure::Leave;
    drive(f.sys, [&]() -> Task<bool> {
        d = co_await f.scripts.departure_scan(f.engine, 3);
        co_return true;
    }());
    // d began as Leave, so this shows that the scan gave an answer. Section 1 matches view 3 and
    // its abortdepart turns the departure down; both variables are back at 0 afterwards, or the
    // next departure would be refused too.
    EXPECT_EQ(d, hooks::Departure::Stay);
    EXPECT_EQ(f.engine.story().vars.get("departvue"), 0);
    EXPECT_EQ(f.engine.story().vars.get("abortdepart"), 0);
    // A departure elsewhere leaves (section 5 runs: no condition stops it).
    drive(f.sys, [&]() -> Task<bool> {
        d = co_await f.scripts.departure_scan(f.engine, 2);
        co_return true;
    }());
    EXPECT_EQ(d, hooks::Departure::Leave);
    // An arrival that jumps on with /Go.
    f.events->clear();
    // The 4 is what section 2 tests as arriveevue. The section reached by /Go is reported with the
    // kind "go", not with that of the scan.
    run([&] { return f.scripts.arrival_scan(f.engine, 7, 4); });
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Section { chapter: 1, id: 2, kind: \"sel\" }", "Set(\"seen=2\")",
                                    "Section { chapter: 1, id: 3, kind: \"go\" }", "Set(\"later=3\")" }));
    // A zone click: two lines lettered A and B (without voices: each is
    // skipped and reported), then the Set; the click variables are cleared
    // afterwards.
    f.events->clear();
    // The scan reads the clicked zone from this variable, so the test sets it as a click would. It
    // has to be set again for the second click, because the first one cleared it.
    f.engine.story().vars.set("cliczone", 12);
    run([&] { return f.scripts.zone_click(f.engine); });
    EXPECT_EQ(texts(*f.events),
        (std::vector<std::string> { "Section { chapter: 1, id: 4, kind: \"con\" }", "Line { section: 4, letter: 'A', speaker: \"AGAT\" }",
            "LinePlayed { section: 4, letter: 'A', video: None, frames: 0, voice: false, subtitles: 1 }",
            "Line { section: 4, letter: 'B', speaker: \"AGAT\" }",
            "LinePlayed { section: 4, letter: 'B', video: None, frames: 0, voice: false, subtitles: 1 }", "Set(\"seen=4\")" }));
    EXPECT_EQ(f.engine.story().vars.get("cliczone"), 0);
    EXPECT_EQ(f.scripts.play_counter(4), 1);
    // Its play limit is one: a second click plays nothing.
    f.events->clear();
    f.engine.story().vars.set("cliczone", 12);
    run([&] { return f.scripts.zone_click(f.engine); });
    EXPECT_TRUE(f.events->empty());
    // Nothing clicked: no scan at all.
    run([&] { return f.scripts.zone_click(f.engine); });
    EXPECT_TRUE(f.events->empty());
}

TEST(Scripts, GameOverSetEndsTheWalkAndAsksForTheCheckpoint)
{
    // With fix_gameover_puzzle on, "gameover" is cleared as soon as the
    // game-over screen ends, so the departure itself reads as a leave; the
    // pending exit still stops the move.
    struct Case {
        bool cleared_at_once;
        hooks::Departure departure;
        std::int32_t gameover_after;
    };
    // Both rows end in the game-over state; they differ in what the departure reports and in
    // whether the variable keeps its 3.
    Case const cases[] = { { true, hooks::Departure::Leave, 0 }, { false, hooks::Departure::GameOver, 3 } };
    for (auto const& c : cases) {
        ScriptFixture f("/INIT\r\n/1\r\n/Sel (departvue=3)\r\n/Set(gameover=3)\r\n/Set(seen=1)\r\n");
        // Setting every bit turns all fixes on, this one among them; zero turns them all off.
        f.sys->enhancements.fixes.bits = c.cleared_at_once ? ~0u : 0u;
        hooks::Departure d = hooks::Departure::Stay;
        drive(f.sys, [&]() -> Task<bool> {
            d = co_await f.scripts.departure_scan(f.engine, 3);
            co_return true;
        }());
        EXPECT_EQ(d, c.departure);
        EXPECT_EQ(f.engine.flow().state, kGameOver);
        EXPECT_EQ(f.engine.story().vars.get("gameover"), c.gameover_after);
        // The section stops at the game over, so the Set behind it never runs and is missing from
        // the events as well.
        EXPECT_FALSE(f.engine.story().vars.contains("seen"));
        EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Section { chapter: 1, id: 1, kind: \"sel\" }",
                                        "Set(\"gameover=3\")", "GameOver(3)" }));
    }
}

TEST(Scripts, GoCycleEndsWithALoggedError)
{
    // Sections 1 and 2 jump to each other without end, and /Sel without a condition always holds.
    // Only the limit on the chain of jumps lets the scan return.
    ScriptFixture f("/INIT\r\n/1\r\n/Sel\r\n/Set(seen=1)\r\n/Go 2\r\n/2\r\n/Set(later=1)\r\n/Go 1\r\n");
    drive(f.sys, [&]() -> Task<bool> {
        co_await f.scripts.sel_scan(f.engine);
        co_return true;
    }());
    // The first run and kMaxGoChain jumps, each with its Section and Set events.
    EXPECT_EQ(f.events->size(), 2 * (1 + scripts::kMaxGoChain));
    EXPECT_EQ(f.engine.story().vars.get("later"), 1);
}

TEST(Place, CycloNames)
{
    // The function tells cyclo_path whether a name is there. A name that is found is used as it
    // stands; otherwise the extension becomes .hnm, unless it already is that in any mix of case.
    auto none = [](std::string_view) { return false; };
    auto all = [](std::string_view) { return true; };
    EXPECT_EQ(place::cyclo_path("PLACE1", none), "CYCLO\\PLACE1.hnm");
    EXPECT_EQ(place::cyclo_path("PLACE1", all), "CYCLO\\PLACE1");
    EXPECT_EQ(place::cyclo_path("P.TGA", none), "CYCLO\\P.hnm");
    EXPECT_EQ(place::cyclo_path("P.HnM", none), "CYCLO\\P.HnM");
    // Only the part after the last dot is replaced.
    EXPECT_EQ(place::with_ext("A.B.C", "hnm"), "A.B.hnm");
}

TEST(Place, OnlyPanoramasOf2048ColumnsAreInstalled)
{
    auto files = synthetic_files();
    // The file has the right first bytes but no picture data, so it must fail while being read and
    // not for lack of a file. The second call covers the missing one.
    files->insert("CYCLO/NARROW.HNM", bytes_of("HNM6 but nothing else"));
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    EXPECT_FALSE(drive(f.sys, f.engine.load_cyclo_with("NARROW.HNM", true)));
    EXPECT_FALSE(drive(f.sys, f.engine.load_cyclo_with("MISSING", true)));
    // Neither failure may leave a half-installed place behind. The calls below then have to return
    // without touching a panorama.
    EXPECT_FALSE(f.engine.place_view().loaded());
    // Nothing to draw or animate without a panorama.
    f.engine.render_view();
    f.engine.animate_sprites();
    EXPECT_EQ(f.engine.pointer_targets(), (std::pair<std::uint32_t, std::uint32_t> { 0, 0 }));
}

namespace {

// A presenter that keeps every game-over request and plays nothing.
class GameOverRecorder final : public scripts::DialogPresenter {
public:
    // Keeps a reference to the test's vector, because the Scripts object takes ownership of the
    // presenter and the test could not reach it any more. The vector has to outlive that object,
    // so the tests declare it first.
    explicit GameOverRecorder(std::vector<scripts::GameOverRequest>& seen) : m_seen(seen) { }
    // Returns an empty result at once. The line still counts as played, which is why the letters
    // of later lines move on.
    Task<scripts::LineResult> play_line(Engine&, scripts::LineRequest) override { co_return scripts::LineResult {}; }
    Task<std::optional<std::int32_t>> subject_menu(Engine&, std::int32_t, std::vector<std::uint8_t>) override
    {
        co_return std::nullopt;
    }
    Task<void> game_over(Engine&, scripts::GameOverRequest request) override
    {
        m_seen.push_back(std::move(request));
        co_return;
    }

private:
    std::vector<scripts::GameOverRequest>& m_seen;
};

} // namespace

TEST(Scripts, GameOverTakesTheNarratorsLineAfterTheItem)
{
    // One line is played before the game over, so the narrator's voice is
    // letter B; the alternation (restored content) takes the second
    // narrator's line every other time.
    constexpr char kChapter[] = "/INIT\r\n/1\r\n/Sel (departvue=3)\r\n[Bob] Careful.\r\n/Set(gameover=3)\r\n"
                                "[Narrateur] You fell.  \r\n[Narrateur] You fell again.\r\n"
                                "/2\r\n/Sel (departvue=4)\r\n/Set(gameover=5)\r\n[Bob] Not a narrator.\r\n";
    struct Case {
        char const* what;
        bool restored;
        std::uint16_t target;
        int runs;
        std::vector<std::string> texts; // "" for none
        std::string letters;
    };
    // Bob's line takes A, so the narrator's first line is B and the second C; alternating over
    // three runs gives B, C, B. For target 4 no line comes before the item, hence A, and the line
    // after it is Bob's, so there is no text. Trailing spaces in a line are kept.
    Case const cases[] = {
        { "the first narrator's line each time", false, 3, 3, { "You fell.  ", "You fell.  ", "You fell.  " }, "BBB" },
        { "alternating narrator lines", true, 3, 3, { "You fell.  ", "You fell again.", "You fell.  " }, "BCB" },
        { "no narrator after the item", false, 4, 1, { "" }, "A" },
    };
    for (auto const& c : cases) {
        Fixture f(script_game(kChapter));
        f.sys->enhancements.restored_content = c.restored;
        std::vector<scripts::GameOverRequest> seen;
        // A separate Scripts object is used in place of the fixture's own, because the presenter
        // is fixed when it is constructed. It therefore has to load the chapter itself.
        scripts::Scripts s(std::make_unique<GameOverRecorder>(seen));
        drive(f.sys, [&]() -> Task<bool> {
            co_await s.chapter_loaded(f.engine, 1, false);
            for (int i = 0; i < c.runs; ++i) {
                // Each run ends in a game over. The variable and the pending exit are cleared so
                // that the next departure starts from the same state; the object is kept, because
                // the alternation has to remember the previous run.
                f.engine.story().vars.set("gameover", 0);
                f.engine.flow().state = kNoExit;
                co_await s.departure_scan(f.engine, c.target);
            }
            co_return true;
        }());
        // Stops here on a wrong count, since the loop uses the index on the expected texts and
        // letters as well.
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.runs)) << c.what;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].text.value_or(""), c.texts[i]) << c.what << " run " << i;
            EXPECT_EQ(seen[i].letter, c.letters[i]) << c.what << " run " << i;
            EXPECT_EQ(seen[i].value, c.target == 3 ? 3 : 5) << c.what;
            EXPECT_EQ(seen[i].section, c.target == 3 ? 1 : 2) << c.what;
        }
        if (c.target == 3) {
            // The narrator's text also becomes the current subtitle, and that of the last run must
            // have replaced the earlier ones.
            EXPECT_EQ(f.engine.story().subtitle_text(), seen.back().text.value_or("")) << c.what;
        }
    }
}

TEST(Scripts, GameOverAfterAChapterChangeHasNoText)
{
    // The chapter command loads chapter 2, whose /INIT sets "gameover": the
    // game over that follows has no narrator's text, not the line that
    // follows in the old chapter's section.
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("SCENAR/VARIAS.CON", bytes_of(kNames));
    // The narrator's line directly behind the chapter command is the trap: a search that carried
    // on in the old section would find it.
    files->insert("SCENAR/CHAPI001.CON",
        bytes_of("/INIT\r\n/1\r\n/Sel (departvue=3)\r\n[Bob] Careful.\r\n/Set(chapter=2)\r\n[Narrateur] Not this one.\r\n"));
    files->insert("SCENAR/CHAPI002.CON", bytes_of("/INIT\r\n/Set(gameover=4)\r\n"));
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    std::vector<scripts::GameOverRequest> seen;
    scripts::Scripts s(std::make_unique<GameOverRecorder>(seen));
    drive(f.sys, [&]() -> Task<bool> {
        co_await s.chapter_loaded(f.engine, 1, false);
        // Loading the chapter may not leave an exit pending, or the departure would not start from
        // a clear state.
        f.engine.flow().state = kNoExit;
        co_await s.departure_scan(f.engine, 3);
        co_return true;
    }());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, std::nullopt);
    EXPECT_EQ(seen[0].value, 4);
    // The request still names section 1, where the chapter command stood, although chapter 2 is
    // loaded by then.
    EXPECT_EQ(seen[0].section, 1);
    EXPECT_EQ(seen[0].letter, 'B'); // one line was played before
    EXPECT_EQ(f.engine.story().chapter, 2u);
    EXPECT_EQ(f.engine.flow().state, kGameOver);
}

TEST(Scripts, PuzzleZoneTakesUpThePointerThePuzzleLeft)
{
    struct Case {
        char const* what;
        std::optional<std::pair<std::int32_t, std::int32_t>> left;
        Point seen; // the pointer seen last frame afterwards
    };
    Case const cases[] = {
        { "the puzzle's pointer", std::pair { 100, 200 }, Point { 100, 200 } },
        { "none kept: the window's pointer", std::nullopt, Point { 321, 123 } },
    };
    for (auto const& c : cases) {
        Fixture f(g1_world::open_world("normal"));
        drive(f.sys, [&]() -> Task<bool> {
            // A new game sets the first place and the place change loads it. Both are needed
            // before the puzzle zone, which returns to a loaded place.
            bool started = co_await f.engine.new_game(f.scripts, false);
            co_await f.engine.do_place_change();
            co_return started;
        }());
        ASSERT_TRUE(f.engine.place_view().loaded()) << c.what;
        // The window's pointer differs from the one the puzzle leaves, so the result shows which
        // of the two was taken.
        f.sys->pointer_x = 321;
        f.sys->pointer_y = 123;
        // Puzzle 17 does not exist: the runner ends it at once, and the
        // pointer stays as a puzzle would have left it.
        f.engine.flow().puzzles.pointer_after = c.left;
        f.engine.story().vars.set("startpuzzle", 17);
        EXPECT_TRUE(drive(f.sys, f.scripts.puzzle_zone(f.engine, 17))) << c.what;
        EXPECT_EQ(f.engine.view().pointer.last_seen, c.seen) << c.what;
        // The kept pointer is used up by the return; left in place, it would also be applied after
        // a later puzzle that kept none.
        EXPECT_EQ(f.engine.flow().puzzles.pointer_after, std::nullopt) << c.what;
        EXPECT_EQ(f.engine.story().vars.get("startpuzzle"), 0) << c.what;
    }
}

} // namespace scripts_test
