// The Set commands that move the story and play over several frames: the
// view, chapter and world commands, the music lists, the guests, and the
// scripts' state a chapter change writes into its checkpoint.
#include "engine_fixture.h"

#include "quelvara_base/file_notice.h"

#include "quelvara_engine/game1/music_lists.h"

namespace set_view_commands_test {

using namespace engine_fixture;

namespace {

// "chapter" is the fifth name: the checkpoint's value 4.
constexpr char kNames[] = "zoom\r\nnewsound\r\nobjetenmain\r\nclicperso\r\nchapter\r\nvue\r\nchangewam\r\ndepartvue\r\n"
                          "arriveevue\r\naddguest\r\nsubguest\r\nloadmusik\r\ndelmusik\r\ncinema\r\ngameover\r\nmark\r\n"
                          "later\r\narcmagique\r\n";

std::shared_ptr<GameData> story_game(BuildFacts build = {}, std::function<void(quelvara_data::MemFiles&)> const& change = {})
{
    auto files = synthetic_files();
    if (change)
        change(*files);
    files->insert("SCENAR/VARIAS.CON", bytes_of(kNames));
    files->insert("SCENAR/CHAPI001.CON", bytes_of("/INIT\r\n/Set(mark=1)\r\n"));
    files->insert("SCENAR/CHAPI002.CON", bytes_of("/INIT\r\n/Set(mark=2)\r\n/Set(chapter=3)\r\n"));
    files->insert("SCENAR/CHAPI003.CON", bytes_of("/INIT\r\n/Set(later=3)\r\n"));
    files->insert("WAM/QUELV2.WAM", two_place_wam());
    return std::make_shared<LooseGame>(files, std::move(build));
}

struct StoryFixture : Fixture {
    explicit StoryFixture(BuildFacts build = {}, std::function<void(quelvara_data::MemFiles&)> const& change = {})
        : Fixture(story_game(std::move(build), change))
    {
        engine.load_players();
        drive(sys, [this]() -> Task<bool> {
            co_await engine.load_wam("QUELV1.WAM");
            co_await scripts.chapter_loaded(engine, 1, false);
            co_return true;
        }());
        engine.location().enter(0, 1);
        events->clear();
    }
    void set(std::string text, int frames = 200)
    {
        drive(sys, [this, text]() -> Task<bool> {
            co_await scripts.exec_set(engine, std::nullopt, text);
            co_return true;
        }(), frames);
    }
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (auto const& t : texts(*events))
            out.push_back(t.substr(0, t.find_first_of(" (")));
        return out;
    }
};

} // namespace

TEST(VueCommand, OutOfRangeChangesNothing)
{
    StoryFixture f;
    f.set("vue=70000");
    EXPECT_FALSE(f.engine.location().last_requested_view);
    EXPECT_EQ(f.engine.location().number, std::optional<std::uint16_t>(1));
    EXPECT_EQ(f.kinds(), (std::vector<std::string> { "Set" }));
}

TEST(VueCommand, MovesThePlayerAndAsksForTheArrival)
{
    StoryFixture f;
    f.set("vue=2");
    auto const& where = f.engine.location();
    EXPECT_EQ(where.number, std::optional<std::uint16_t>(2));
    EXPECT_EQ(where.last_requested_view, std::optional<std::uint16_t>(2));
    EXPECT_EQ(where.departure_view, 1);
    EXPECT_TRUE(where.arrival_request);
    EXPECT_EQ(where.arrival_from_view, 1);
    EXPECT_EQ(f.engine.story().vars.get("departvue"), 2);
    EXPECT_EQ(f.engine.story().vars.get("arriveevue"), 1);
    EXPECT_EQ(texts(*f.events).back(), R"(PlaceEntered { wam: "QUELV1.WAM", place: 2 })");

    // The current view again: the place is entered again.
    f.events->clear();
    f.set("vue=2");
    EXPECT_EQ(texts(*f.events).back(), R"(PlaceEntered { wam: "QUELV1.WAM", place: 2 })");
    EXPECT_EQ(f.engine.story().vars.get("departvue"), 2);
    EXPECT_EQ(f.engine.story().vars.get("arriveevue"), 2);
}

// A place whose picture is damaged, or missing while the previous place's
// picture is on screen, ends (with the file-notice fix off, as the original
// does) in the error box of missing data over a blank frame and goes back
// to the player screen: the previous place is never left on screen while
// the game has moved on.
TEST(VueCommand, APlaceWhosePictureCannotBeReadEndsInTheErrorBox)
{
    for (bool damaged : { true, false }) {
        SCOPED_TRACE(damaged ? "damaged picture" : "missing picture");
        StoryFixture f({}, [damaged](quelvara_data::MemFiles& files) {
            if (damaged)
                files.insert("CYCLO/PLACE2.HNM", bytes_of("HNM6 cut short"));
        });
        f.sys->enhancements.fixes.set(BugFix::FileNotices, false);
        if (!damaged) {
            // The previous place's picture on screen.
            f.engine.place_view().install(std::vector<std::uint16_t>(2048 * 8, 0xFFFF), 8);
        }
        std::fill(f.sys->frame.begin(), f.sys->frame.end(), std::uint16_t { 0xFFFF });
        bool done = false;
        sys::Runner run(f.sys, [](StoryFixture& fx, bool& finished) -> Task<void> {
            co_await fx.scripts.exec_set(fx.engine, std::nullopt, "vue=2");
            finished = true;
        }(f, done));
        for (int i = 0; i < 5; ++i)
            run.step(f.sys->time + 16);
        EXPECT_FALSE(done);
        EXPECT_EQ(texts(*f.events).back(), R"(ErrorBox("Fichier introuvable : cyclo\\place2.hnm"))");
        // The corners lie outside the box: no picture is left there.
        EXPECT_EQ(f.sys->frame.front(), 0);
        EXPECT_EQ(f.sys->frame.back(), 0);
        f.sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Enter)));
        for (int i = 0; i < 20 && !done; ++i)
            run.step(f.sys->time + 16);
        EXPECT_TRUE(done);
        EXPECT_EQ(f.engine.flow().state, kBackToPlayers);
        for (auto const& t : texts(*f.events))
            EXPECT_EQ(t.find("PlaceEntered"), std::string::npos) << t;
    }
}

// With the fix on, the same picture is told in the program's notice: the
// file, what is wrong with it (a picture cut short or not a picture at
// all, an empty file, a file missing), and no French box; the game goes
// back to the player screen all the same.
TEST(VueCommand, APlaceWhosePictureCannotBeReadIsToldInTheNoticeWithTheFixOn)
{
    struct Case {
        char const* label;
        std::optional<std::string> bytes; // none: no file of that name
        quelvara_base::Trouble trouble;
    };
    Case const cases[] = {
        { "cut short", std::string("HNM6 cut short"), quelvara_base::Trouble::Cut },
        { "not a picture", std::string(4096, 'x'), quelvara_base::Trouble::NotValid },
        { "empty", std::string(), quelvara_base::Trouble::Empty },
        { "missing", std::nullopt, quelvara_base::Trouble::NotFound },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        quelvara_base::clear_notices();
        StoryFixture f({}, [&c](quelvara_data::MemFiles& files) {
            if (c.bytes)
                files.insert("CYCLO/PLACE2.HNM", bytes_of(*c.bytes));
        });
        ASSERT_TRUE(f.sys->enhancements.fix(BugFix::FileNotices));
        // The previous place's picture on screen, so that a missing one is
        // not passed over either.
        f.engine.place_view().install(std::vector<std::uint16_t>(2048 * 8, 0xFFFF), 8);
        bool done = false;
        sys::Runner run(f.sys, [](StoryFixture& fx, bool& finished) -> Task<void> {
            co_await fx.scripts.exec_set(fx.engine, std::nullopt, "vue=2");
            finished = true;
        }(f, done));
        for (int i = 0; i < 20 && !done; ++i)
            run.step(f.sys->time + 16);
        EXPECT_TRUE(done);
        EXPECT_EQ(f.engine.flow().state, kBackToPlayers);
        for (auto const& t : texts(*f.events))
            EXPECT_EQ(t.find("ErrorBox"), std::string::npos) << t;
        auto notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "cyclo\\place2.hnm");
        EXPECT_EQ(notice->trouble, c.trouble);
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::CheckCopy);
        EXPECT_FALSE(quelvara_base::take_notice());
    }
    quelvara_base::clear_notices();
}

TEST(VueCommand, AMissingViewShowsTheOriginalCrashOrIsPassedOver)
{
    {
        StoryFixture f;
        f.sys->enhancements.fixes.bits &= ~(1u << static_cast<unsigned>(BugFix::AnyDisc));
        // The box waits for the player: Enter closes it.
        bool done = false;
        sys::Runner run(f.sys, [](StoryFixture& fx, bool& finished) -> Task<void> {
            co_await fx.scripts.exec_set(fx.engine, std::nullopt, "vue=9");
            finished = true;
        }(f, done));
        for (int i = 0; i < 5; ++i)
            run.step(f.sys->time + 16);
        EXPECT_FALSE(done);
        f.sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Enter)));
        for (int i = 0; i < 20 && !done; ++i)
            run.step(f.sys->time + 16);
        EXPECT_TRUE(done);
        EXPECT_EQ(f.engine.flow().state, kBackToPlayers);
        EXPECT_EQ(texts(*f.events).back(), R"(ErrorBox("Quelvara crashes here (0x0044a453): no view 9"))");
        EXPECT_EQ(f.engine.location().number, std::optional<std::uint16_t>(1));
    }
    {
        StoryFixture f;
        f.set("vue=9");
        EXPECT_EQ(f.engine.flow().state, kNoExit);
        EXPECT_EQ(f.engine.location().number, std::optional<std::uint16_t>(1));
        EXPECT_EQ(f.engine.location().view_override, std::optional<std::int32_t>(9));
    }
}

TEST(ChangewamCommand, LoadsTheWorldWithoutEnteringAPlace)
{
    StoryFixture f;
    f.set("changewam=QUELV2.WAM");
    EXPECT_EQ(f.engine.world().wam_name, "QUELV2.WAM");
    EXPECT_EQ(f.engine.wam_path(), "wam\\QUELV2.WAM");
    EXPECT_FALSE(f.engine.location().index);
    EXPECT_EQ(f.engine.location().number, std::optional<std::uint16_t>(1));
    EXPECT_FALSE(f.engine.story().vars.contains("changewam"));
    for (auto const& t : texts(*f.events))
        EXPECT_EQ(t.find("PlaceEntered"), std::string::npos) << t;
}

TEST(ChapterCommand, NoChangeOnlyStoresTheVariable)
{
    for (char const* text : { "chapter=0", "chapter=1" }) {
        StoryFixture f;
        f.set(text);
        EXPECT_EQ(f.engine.story().vars.get("chapter"), text[8] - '0');
        EXPECT_EQ(f.scripts.chapter(), 1u);
        EXPECT_EQ(f.kinds(), (std::vector<std::string> { "Set" }));
    }
}

TEST(ChapterCommand, WritesACheckpointWithTheOldChapterAndLoadsTheNewOne)
{
    StoryFixture f;
    f.engine.story().vars.set("chapter", 1);
    f.engine.location().departure_view = 1;
    f.set("chapter=2");
    EXPECT_EQ(f.scripts.chapter(), 3u); // chapter 2's /INIT moved on to chapter 3
    EXPECT_EQ(f.scripts.previous_chapter(), 2);
    EXPECT_EQ(f.engine.story().chapter, 3u);
    EXPECT_EQ(f.engine.story().vars.get("mark"), 2);
    EXPECT_EQ(f.engine.story().vars.get("later"), 3);

    auto events = texts(*f.events);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], R"(CheckpointWritten("pa2.gam"))");
    auto bytes = f.engine.save_store().read("pa2.gam");
    ASSERT_TRUE(bytes);
    auto c = saves::Checkpoint::parse(*bytes);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->chapter, 2);
    // Value 4 is named "chapter": it holds the chapter left.
    EXPECT_EQ(c->values[4], 1);
    EXPECT_EQ(c->values[2], f.engine.story().vars.get("objetenmain"));
    // A nested change reloads the script without another checkpoint.
    EXPECT_NE(std::find(events.begin(), events.end(), R"(ConTextReloaded("SCENAR\\CHAPI003.CON"))"),
        events.end());
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [](std::string const& e) { return e.starts_with("CheckpointWritten"); }),
        1);
    EXPECT_TRUE(f.engine.location().arrival_request);
}

TEST(ChapterCommand, WithoutAPlaceLoadsTheScriptOnly)
{
    StoryFixture f;
    f.engine.location().number.reset();
    f.engine.location().index.reset();
    auto runs = f.scripts.init_runs();
    f.set("chapter=3");
    EXPECT_EQ(f.scripts.chapter(), 3u);
    EXPECT_EQ(f.engine.story().vars.get("later"), 3);
    EXPECT_EQ(f.scripts.init_runs(), runs + 1); // the load's own /INIT only
}

TEST(ScriptState, ValuesNamedByTheNamesFile)
{
    StoryFixture f;
    f.engine.story().vars.set("chapter", 7);
    f.engine.story().vars.set("objetenmain", 12);
    f.scripts.bump_counter(4);
    auto s = f.scripts.script_state(f.engine, 12);
    EXPECT_EQ(s.values[4], 12); // "chapter", whatever the variable holds
    EXPECT_EQ(s.values[2], 12);
    EXPECT_EQ(s.values[0], 0);
    EXPECT_EQ(s.counters.size(), 1500u);
    EXPECT_EQ(s.counters[4], 1);
}

TEST(MusicLists, ReadingTheList)
{
    struct Case {
        std::string text;
        std::vector<std::uint8_t> list;
    };
    Case const cases[] = {
        { "loadmusik=3,5,7)", { 2, 4, 6 } },
        { "loadmusik=10,5)", { 9 } },   // the advance counts the index's digits
        { "loadmusik=0,5)", {} },
        { "loadmusik=2", { 1 } },       // up to the text's end
        // 257 reads as 1 (8 bits); the short advance then reads "7" and "2".
        { "loadmusik=257,2)", { 0, 6, 1 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(scripts::con_music_list(c.text, 10), c.list) << c.text;
}

// The build that offers fix_loadmusik (French, May 1997) takes a load list
// whole or not at all, and the switch decides: a list whose first track is
// on disk copies nothing as sold, its other tracks with the fix.
TEST(MusicLists, TheBuildOfferingFixLoadmusikFollowsIt)
{
    for (auto const& row : quelvara_data::BuildTable::shipped().rows())
        EXPECT_EQ(facts_of(row).music_all_or_nothing, row.setting(15) != 0) << row.id;
    auto const* row = quelvara_data::BuildTable::shipped().find("quelvara-cd-fr-688640");
    ASSERT_NE(row, nullptr);
    for (bool fix : { false, true }) {
        SCOPED_TRACE(fix ? "fix_loadmusik on" : "fix_loadmusik off");
        BuildFacts build;
        build.music_all_or_nothing = facts_of(*row).music_all_or_nothing;
        StoryFixture f(build);
        f.sys->enhancements.fixes.set(BugFix::Loadmusik, fix);
        f.engine.music().music_on_disk = 1u << 2;
        f.set("loadmusik=3,5,7)");
        EXPECT_EQ(f.engine.music().music_on_disk, fix ? (1u << 2) | (1u << 4) | (1u << 6) : 1u << 2);
    }
}

TEST(MusicLists, ApplyAndAllOrNothing)
{
    std::uint32_t m = 1u << 2;
    // Apply: the marked first track is passed over, the others copied.
    EXPECT_EQ(scripts::con_music_apply(true, { 2, 4, 6 }, 0, m, false), (std::vector<std::uint8_t> { 4, 6 }));
    EXPECT_EQ(m, (1u << 2) | (1u << 4) | (1u << 6));
    // All or nothing: a marked first track copies nothing.
    m = 1u << 2;
    EXPECT_TRUE(scripts::con_music_load_all_or_nothing({ 2, 4, 6 }, 0, m).empty());
    EXPECT_EQ(m, 1u << 2);
    m = 0;
    EXPECT_EQ(scripts::con_music_load_all_or_nothing({ 2, 4, 40 }, 5, m), (std::vector<std::uint8_t> { 2 }));
    EXPECT_EQ(m, (1u << 2) | (1u << 4)); // the playing track is marked, not copied
    // Skip playing: a list led by the playing track changes nothing.
    m = 0;
    EXPECT_TRUE(scripts::con_music_apply(true, { 4, 6 }, 5, m, true).empty());
    EXPECT_EQ(m, 0u);
    // Deleting clears the bits and copies nothing.
    m = 0xFF;
    EXPECT_TRUE(scripts::con_music_apply(false, { 1, 3, 40 }, 0, m, false).empty());
    EXPECT_EQ(m, 0xF5u);
    EXPECT_TRUE(scripts::con_music_apply(true, { 40 }, 0, m, false).empty());
}

TEST(GuestCommands, AddAndSubtract)
{
    BuildFacts build;
    build.guest_sprites = { 0, 600, 601, 600 };
    StoryFixture f(build);
    f.set("addguest=600");
    f.set("addguest=700");
    f.set("addguest=601");
    EXPECT_EQ(f.engine.bar().guests.count, 3);
    EXPECT_EQ(f.engine.bar().guests.ids[0], 600);
    EXPECT_EQ(f.engine.bar().guests.sprites[0], 1); // the first position
    EXPECT_EQ(f.engine.bar().guests.sprites[1], bar::kNoSprite); // not in the table
    EXPECT_EQ(f.engine.bar().guests.sprites[2], 2);
    EXPECT_EQ(f.engine.story().vars.get("addguest"), 0);

    f.set("subguest=700");
    EXPECT_EQ(f.engine.bar().guests.count, 2);
    EXPECT_EQ(f.engine.bar().guests.ids[1], 601);
    EXPECT_EQ(f.engine.bar().guests.sprites[1], 2);
    f.set("subguest=999");
    EXPECT_EQ(f.engine.bar().guests.count, 2);

    for (int i = 0; i < 12; ++i)
        f.set("addguest=600");
    EXPECT_EQ(f.engine.bar().guests.count, 12);
}

} // namespace set_view_commands_test
