// Game 1's plain lists that lack what the game asks of them: the names
// file, a chapter script, a place sprite list without its closing line and
// the episode list, each read whole but missing a line, a section or a row
// (as a copy cut just after a line's end does). With the file notices fixed the file is told once; with them off
// nothing is told; the game goes on alike both ways.
#include "engine_fixture.h"

#include "quelvara_base/file_notice.h"

namespace list_lacks_test {

using namespace engine_fixture;

namespace {

// The names file of a copy cut before "later", its last line.
constexpr char kCutNames[] = "zoom\r\nnewsound\r\nobjetenmain\r\nx\r\nseen\r\nnewwspranim\r\nstopwspranim\r\nwsprframe\r\n"
                             "departvue\r\narriveevue\r\nabortdepart\r\ngameover\r\nvue\r\n";

struct Case {
    char const* label;
    std::string chapter;       // the chapter script
    std::string set;           // a Set command run after the chapter loads; empty for none
    bool arrival;              // an arrival scan of place 1 after it
    std::string file;          // the file told
    std::string detail;        // what is wrong with it
    std::string variable;      // a variable whose value shows the game went on alike
    std::int32_t value;        // its value both ways
};

std::vector<Case> cases()
{
    return {
        { "a Set of a variable the names file lacks", "/INIT\r\n/Set(x=1)\r\n", "later=4", false, "scenar\\varias.con",
            "it has no line for the variable LATER, so it may be cut short; the scripts' tests and changes of that variable do nothing",
            "later", 0 },
        { "a condition on a variable the names file lacks", "/INIT\r\n/1\r\n/Sel (later=0)\r\n/Set(seen=1)\r\n", "", true,
            "scenar\\varias.con",
            "it has no line for the variable LATER, so it may be cut short; the scripts' tests and changes of that variable do nothing",
            "seen", 0 },
        { "an /INIT list that goes on to a section the script lacks", "/INIT\r\n/Set(x=1)\r\n/Go 7\r\n", "", false,
            "scenar\\chapi001.con",
            "it has no section 7 that its /INIT list goes on to, so it may be cut short; the chapter does not start as it should", "x",
            1 },
        { "a section that goes on to a section the script lacks", "/INIT\r\n/1\r\n/Sel\r\n/Set(seen=1)\r\n/Go 9\r\n", "", true,
            "scenar\\chapi001.con",
            "it has no section 9 that section 1 goes on to, so it may be cut short; the story does not go on there", "seen", 1 },
        { "an animation the place sprite list lacks", "/INIT\r\n", "newwspranim=5", false, "sprlist\\spr1.txt",
            "it has no sprite 5 for place 1, so it may be cut short; an animation of that place does not start", "newwspranim", 0 },
        { "a stop of an animation the place sprite list lacks", "/INIT\r\n", "stopwspranim=6", false, "sprlist\\spr1.txt",
            "it has no sprite 6 for place 1, so it may be cut short; an animation of that place does not stop", "stopwspranim", 0 },
    };
}

// The place sprite list of a copy cut before its closing "FIN" line.
constexpr char kCutSprites[] = "1 1 0 A.SPW\r\n2- 2 0 -7 -1 B.SPW\r\n";

struct LackFixture : Fixture {
    LackFixture(std::string const& chapter, bool tell, std::string const& sprites = kCutSprites)
        : Fixture(game_of(chapter, sprites))
    {
        sys->enhancements.fixes.set(BugFix::FileNotices, tell);
        drive(sys, [this]() -> Task<bool> {
            co_await engine.load_wam("QUELV1.WAM");
            co_await scripts.chapter_loaded(engine, 1, false);
            co_return true;
        }());
        engine.location().enter(0, 1);
    }
    static std::shared_ptr<GameData> game_of(std::string const& chapter, std::string const& sprites)
    {
        auto files = synthetic_files();
        files->insert("SCENAR/VARIAS.CON", bytes_of(kCutNames));
        files->insert("SPRLIST/SPR1.TXT", bytes_of(sprites));
        files->insert("SCENAR/CHAPI001.CON", bytes_of(chapter));
        return std::make_shared<LooseGame>(files, BuildFacts {});
    }
};

} // namespace

TEST(ListLacks, AListThatLacksWhatTheGameAsksIsToldWithTheFixOnly)
{
    for (auto const& c : cases()) {
        for (bool tell : { true, false }) {
            SCOPED_TRACE(fmt::format("{}, notices {}", c.label, tell ? "on" : "off"));
            quelvara_base::clear_notices();
            LackFixture f(c.chapter, tell);
            if (!c.set.empty()) {
                drive(f.sys, [&f, &c]() -> Task<bool> {
                    co_await f.scripts.exec_set(f.engine, std::nullopt, c.set);
                    co_return true;
                }());
            }
            if (c.arrival) {
                drive(f.sys, [&f]() -> Task<bool> {
                    co_await f.scripts.arrival_scan(f.engine, 1, 0);
                    co_return true;
                }());
            }
            EXPECT_EQ(f.engine.story().vars.get(c.variable), c.value);
            auto notice = quelvara_base::take_notice();
            if (!tell) {
                EXPECT_FALSE(notice) << notice->text();
                continue;
            }
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->file, c.file);
            EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
            EXPECT_EQ(notice->detail, c.detail);
            EXPECT_EQ(notice->remedy, quelvara_base::Remedy::CheckCopy);
            // Once for the file, however often the game asks again.
            if (!c.set.empty()) {
                drive(f.sys, [&f, &c]() -> Task<bool> {
                    co_await f.scripts.exec_set(f.engine, std::nullopt, c.set);
                    co_return true;
                }());
            }
            EXPECT_FALSE(quelvara_base::take_notice());
        }
    }
    quelvara_base::clear_notices();
}

// What the lists hold is never told: every name, section and row the game
// asks for is there.
TEST(ListLacks, WholeListsAreNotTold)
{
    quelvara_base::clear_notices();
    LackFixture f("/INIT\r\n/Set(x=1)\r\n/Go 3\r\n/3 /Set(seen=3)\r\n/1\r\n/Sel (x=1)\r\n/Set(seen=1)\r\n/Go 3\r\n", true);
    EXPECT_EQ(f.engine.story().vars.get("x"), 1);
    EXPECT_EQ(f.engine.story().vars.get("seen"), 3);
    drive(f.sys, [&f]() -> Task<bool> {
        co_await f.scripts.arrival_scan(f.engine, 1, 0);
        co_await f.scripts.exec_set(f.engine, std::nullopt, "newwspranim=1");
        co_await f.scripts.exec_set(f.engine, std::nullopt, "stopwspranim=1");
        co_return true;
    }());
    EXPECT_EQ(f.engine.story().vars.get("seen"), 3);
    auto notice = quelvara_base::take_notice();
    EXPECT_FALSE(notice) << notice->text();
    quelvara_base::clear_notices();
}

// A place sprite list closed by its "FIN" line is whole: a script that
// names a row it does not have is the game's own, and is not told.
TEST(ListLacks, ASpriteListClosedByItsEndLineIsNotTold)
{
    quelvara_base::clear_notices();
    LackFixture f("/INIT\r\n", true, "1 1 0 A.SPW\r\nFIN\r\n");
    drive(f.sys, [&f]() -> Task<bool> {
        co_await f.scripts.exec_set(f.engine, std::nullopt, "newwspranim=5");
        co_await f.scripts.exec_set(f.engine, std::nullopt, "stopwspranim=6");
        co_return true;
    }());
    auto notice = quelvara_base::take_notice();
    EXPECT_FALSE(notice) << notice->text();
    quelvara_base::clear_notices();
}

// The load list asks the episode list for each chapter's name: a list read
// with lines that has none for a chapter is told, and the name shows empty.
TEST(ListLacks, AnEpisodeListWithoutAChaptersLineIsToldWithTheFixOnly)
{
    for (bool tell : { true, false }) {
        SCOPED_TRACE(tell ? "notices on" : "notices off");
        quelvara_base::clear_notices();
        Fixture f;
        f.sys->enhancements.fixes.set(BugFix::FileNotices, tell);
        EXPECT_EQ(f.engine.episode_name(3), "");
        f.engine.ui().episode_list = bytes_of("");
        EXPECT_EQ(f.engine.episode_name(3), "");
        EXPECT_FALSE(quelvara_base::take_notice());
        f.engine.ui().episode_list = bytes_of("Title\r\nThe harbour\r\nThe tower\r\n");
        EXPECT_EQ(f.engine.episode_name(1), "");
        EXPECT_EQ(f.engine.episode_name(3), "The tower");
        EXPECT_FALSE(quelvara_base::take_notice());
        EXPECT_EQ(f.engine.episode_name(4), "");
        auto notice = quelvara_base::take_notice();
        ASSERT_EQ(notice.has_value(), tell);
        if (!tell)
            continue;
        EXPECT_EQ(notice->file, "sprlist\\epi.txt");
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
        EXPECT_EQ(notice->detail, "it has no line 4, so it may be cut short; the load list shows no name for chapter 4");
        EXPECT_EQ(f.engine.episode_name(5), "");
        EXPECT_FALSE(quelvara_base::take_notice());
    }
    quelvara_base::clear_notices();
}

} // namespace list_lacks_test
