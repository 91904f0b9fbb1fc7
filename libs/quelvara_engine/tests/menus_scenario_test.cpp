// A plain start of the generated game 1 played with injected input: the
// player screen makes a new player and enters the game; Escape opens the
// in-game menu, whose quit asks for confirmation and plays the credits.
#include "g1_world.h"

#include "quelvara_engine/services/settings.h"

#include <algorithm>

namespace menus_scenario_test {

using namespace engine_fixture;
using namespace g1_world;

namespace {

// Steps the engine as the host does and lets the test act between frames.
class Player {
public:
    explicit Player(std::shared_ptr<GameData> game, std::shared_ptr<MemStore> store = std::make_shared<MemStore>())
        : m_store(std::move(store))
        , m_runner(m_sys, engine::run(game, options(), m_sys))
    {
    }

    Options options()
    {
        auto o = headless_options(m_events, Start::Mode::None);
        o.save_store = m_store;
        return o;
    }

    // Steps until `done` holds (true) or `limit` frames went by (false).
    template<class F>
    bool step_until(F done, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            if (!step())
                return done();
        }
        return false;
    }
    bool step()
    {
        m_alive = m_runner.step(m_time);
        m_time += 16;
        return m_alive;
    }
    void frames(int n)
    {
        for (int i = 0; i < n && step(); ++i) { }
    }
    void click(std::int32_t x, std::int32_t y)
    {
        m_sys->push_input(sys::Input::pointer(x, y));
        frames(2);
        m_sys->push_input(sys::Input::press(0, x, y));
        m_sys->push_input(sys::Input::release(0, x, y));
        frames(2);
    }
    void key(sys::Key k)
    {
        m_sys->push_input(sys::Input::key_down(k));
        m_sys->push_input(sys::Input::key_up(k));
        frames(1);
    }
    void type(std::string_view text)
    {
        for (char c : text)
            key(sys::Key::character(static_cast<char32_t>(c)));
    }
    bool saw(std::string_view text) const
    {
        auto all = texts(*m_events);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    std::size_t count_of(std::uint16_t colour, std::size_t first_row = 0, std::size_t end_row = 480) const
    {
        auto from = m_sys->frame.begin() + static_cast<std::ptrdiff_t>(first_row * 640);
        auto to = m_sys->frame.begin() + static_cast<std::ptrdiff_t>(end_row * 640);
        return std::size_t(std::count(from, to, colour));
    }

    sys::SharedSys m_sys = sys::Sys::create(audio::Mixer());
    EventSink m_events = std::make_shared<std::vector<Event>>();
    std::shared_ptr<MemStore> m_store;
    sys::Runner m_runner;
    std::uint64_t m_time = 0;
    bool m_alive = true;
};

constexpr std::uint16_t kWhite = 0xFFDF; // the fonts' white after the RGB555 conversion
constexpr std::uint16_t kYellow = 0xFFC0;

} // namespace

TEST(MenusScenario, PlayerScreenNewPlayerGameMenuQuitCredits)
{
    Player p(open_world("normal"));
    ASSERT_TRUE(p.step_until([&] { return p.m_sys->player_screen_polled_at.has_value(); }));
    p.frames(2);
    EXPECT_TRUE(p.saw("Menu(\"SELEMENU.TXT\")"));
    EXPECT_GT(p.count_of(kWhite), 1000u); // the title and the placeholder row
    EXPECT_TRUE(p.m_alive);

    // Choose the new-player row, type a name and accept it with Enter.
    p.click(200, 258);
    p.type("anna");
    p.frames(1);
    EXPECT_GT(p.count_of(kYellow), 250u); // the entry buffer's letters, highlighted
    p.key(sys::Key::of(sys::Key::Tag::Enter));
    ASSERT_TRUE(p.step_until([&] { return p.saw("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }"); }));
    auto stored = p.m_store->read(saves::kPlayersEntry);
    ASSERT_TRUE(stored);
    auto players = saves::Players::read_rows(*stored, std::string(16, '.'), false);
    ASSERT_TRUE(players);
    EXPECT_EQ(players->name(0), "anna");
    EXPECT_TRUE(players->is_new_row(1));

    // Escape opens the in-game menu over the dimmed view; quit, confirm.
    p.frames(30);
    p.key(sys::Key::of(sys::Key::Tag::Escape));
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"MAINMENU.TXT\")"); }, 60));
    p.frames(3);
    p.click(320, 240);
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"SUREMENU.TXT\")"); }, 60));
    p.frames(3);
    p.click(210, 290);
    // The credits run; Escape ends them and the game ends.
    p.frames(100);
    EXPECT_TRUE(p.m_alive);
    EXPECT_GT(p.count_of(kWhite), 100u); // credit letters on the first page
    p.key(sys::Key::of(sys::Key::Tag::Escape));
    EXPECT_TRUE(p.step_until([&] { return !p.m_alive; }, 200)) << ::testing::PrintToString(texts(*p.m_events));
}

TEST(MenusScenario, DeletingAPlayerAsksFirst)
{
    auto store = std::make_shared<MemStore>();
    auto players = saves::Players::fresh(std::string(16, '.'));
    players.store_in_last_row("BOB");
    ASSERT_TRUE(store->write(saves::kPlayersEntry, players.to_bytes()));
    ASSERT_TRUE(store->write("pa1.gam", std::vector<std::uint8_t> { 1 }));
    ASSERT_TRUE(store->write("pb1.gam", std::vector<std::uint8_t> { 1 }));

    Player p(open_world("normal"), store);
    ASSERT_TRUE(p.step_until([&] { return p.m_sys->player_screen_polled_at.has_value(); }));
    p.click(200, 258);   // BOB
    p.click(420, 430);   // delete
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"SUREMENU.TXT\")"); }, 60));
    p.frames(2);
    p.click(390, 290);   // no
    EXPECT_TRUE(store->read("pa1.gam").has_value());
    p.click(420, 430);   // delete again
    p.frames(3);
    p.click(210, 290);   // yes
    p.frames(2);
    auto stored = store->read(saves::kPlayersEntry);
    ASSERT_TRUE(stored);
    auto left = saves::Players::read_rows(*stored, std::string(16, '.'), false);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->is_new_row(0));
    EXPECT_FALSE(store->read("pa1.gam").has_value());
    EXPECT_TRUE(store->read("pb1.gam").has_value()); // another player's checkpoint stays
    EXPECT_TRUE(p.m_alive);
}

TEST(MenusScenario, OptionsAndSoundSettingsAreSaved)
{
    Player p(open_world("normal"));
    ASSERT_TRUE(p.step_until([&] { return p.m_sys->player_screen_polled_at.has_value(); }));
    p.click(200, 258);
    p.type("CLARA");
    p.key(sys::Key::of(sys::Key::Tag::Enter));
    ASSERT_TRUE(p.step_until([&] { return p.saw("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }"); }));
    p.frames(10);
    p.key(sys::Key::of(sys::Key::Tag::Escape));
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"MAINMENU.TXT\")"); }, 60));
    p.frames(2);
    p.click(320, 190); // options
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"OPTMENU.TXT\")"); }, 60));
    p.frames(2);
    p.click(320, 210); // the subtitles switch
    p.click(320, 130); // sound
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"SONMENU.TXT\")"); }, 60));
    p.frames(2);
    // Drag the master knob to x 320, then apply.
    p.m_sys->push_input(sys::Input::pointer(310, 110));
    p.frames(2);
    p.m_sys->push_input(sys::Input::press(0, 310, 110));
    p.frames(2);
    p.m_sys->push_input(sys::Input::pointer(330, 110));
    p.frames(2);
    p.m_sys->push_input(sys::Input::release(0, 330, 110));
    p.frames(2);
    p.click(100, 440); // apply
    p.click(320, 350); // back
    p.click(50, 50);   // outside every record: play resumes
    p.frames(5);
    EXPECT_TRUE(p.m_alive);
    auto settings = Settings::load(*p.m_store);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->subtitles);
    EXPECT_EQ(settings->volume(Volume::Master), 8);  // knob at 320
    EXPECT_EQ(settings->volume(Volume::Music), 68);  // knob at 420, as the menu file placed it
}

TEST(MenusScenario, ChosenPlayerLoadsACheckpointAndTheLoadListAnother)
{
    auto store = std::make_shared<MemStore>();
    auto players = saves::Players::fresh(std::string(16, '.'));
    players.store_in_last_row("ANNA");
    players.numbers[0] = 1;
    ASSERT_TRUE(store->write(saves::kPlayersEntry, players.to_bytes()));
    for (auto [chapter, place] : { std::pair { 1, 1 }, std::pair { 3, 3 } }) {
        saves::Checkpoint c;
        c.set_wam_path("WAM\\QUELV1.WAM");
        c.chapter = static_cast<std::uint8_t>(chapter);
        c.current_place = c.kept_place = static_cast<std::uint32_t>(place);
        ASSERT_TRUE(store->write(fmt::format("pa{}.gam", chapter), c.to_bytes()));
    }

    Player p(open_world("normal"), store);
    ASSERT_TRUE(p.step_until([&] { return p.m_sys->player_screen_polled_at.has_value(); }));
    p.click(200, 258); // ANNA
    p.click(170, 430); // OK
    ASSERT_TRUE(p.step_until([&] { return p.saw("CheckpointLoaded(\"pa1.gam\")"); }));
    ASSERT_TRUE(p.step_until([&] { return p.saw("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }"); }));
    p.frames(10);
    // F9 shows the debug lines in yellow over darkened rows at the top.
    EXPECT_EQ(p.count_of(0xFFE0, 0, 20), 0u);
    p.key(sys::Key::function(9));
    p.frames(2);
    EXPECT_GT(p.count_of(0xFFE0, 0, 20), 50u);
    p.key(sys::Key::function(9));
    p.frames(2);
    EXPECT_EQ(p.count_of(0xFFE0, 0, 20), 0u);
    p.key(sys::Key::of(sys::Key::Tag::Escape));
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"MAINMENU.TXT\")"); }, 60));
    p.frames(2);
    p.click(320, 140); // load a game
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"LOADMENU.TXT\")"); }, 60));
    p.frames(2);
    p.click(200, 140); // the second row: chapter 3
    p.click(270, 410); // load
    ASSERT_TRUE(p.step_until([&] { return p.saw("CheckpointLoaded(\"pa3.gam\")"); }, 200));
    EXPECT_TRUE(p.step_until([&] { return p.saw("PlaceEntered { wam: \"QUELV1.WAM\", place: 3 }"); }, 400));
}

// The pointer's moves over the in-game menu point at its buttons: back in
// the game, and in the game the menu loads, the view is the one the game
// had (the panorama's top rows, where nothing but the view is drawn, are
// the same).
TEST(MenusScenario, PointerMovesOverTheMenuLeaveTheView)
{
    Player p(open_world("normal"));
    ASSERT_TRUE(p.step_until([&] { return p.m_sys->player_screen_polled_at.has_value(); }));
    p.click(200, 258);
    p.type("anna");
    p.key(sys::Key::of(sys::Key::Tag::Enter));
    ASSERT_TRUE(p.step_until([&] { return p.saw("Section { chapter: 1, id: 5, kind: \"tim1\" }"); }));
    p.frames(30);
    auto top = [&] { return std::vector<std::uint16_t>(p.m_sys->frame.begin(), p.m_sys->frame.begin() + 80 * 640); };
    auto const view = top();
    auto menus = [&] {
        auto all = texts(*p.m_events);
        return std::count(all.begin(), all.end(), "Menu(\"MAINMENU.TXT\")");
    };
    auto travel = [&] {
        for (auto [x, y] : { std::pair(10, 10), std::pair(630, 20), std::pair(620, 470), std::pair(20, 460), std::pair(320, 470) }) {
            p.m_sys->push_input(sys::Input::pointer(x, y));
            p.frames(2);
        }
    };

    p.key(sys::Key::of(sys::Key::Tag::Escape));
    ASSERT_TRUE(p.step_until([&] { return menus() == 1; }, 60));
    p.frames(2);
    travel();
    p.click(320, 286); // back to the game
    p.frames(30);
    EXPECT_TRUE(top() == view) << "the view turned behind the menu";

    auto const entered = std::ranges::count(texts(*p.m_events), std::string("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }"));
    p.key(sys::Key::of(sys::Key::Tag::Escape));
    ASSERT_TRUE(p.step_until([&] { return menus() == 2; }, 60));
    p.frames(2);
    travel();
    p.click(320, 136); // load a game
    ASSERT_TRUE(p.step_until([&] { return p.saw("Menu(\"LOADMENU.TXT\")"); }, 60));
    p.frames(2);
    travel();
    p.click(100, 406); // the current chapter
    ASSERT_TRUE(p.step_until(
        [&] { return std::ranges::count(texts(*p.m_events), std::string("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }")) > entered; }, 400));
    p.frames(30);
    EXPECT_TRUE(top() == view) << "the loaded game's view turned toward the menu's pointer";
}

} // namespace menus_scenario_test
