// The generated game's story variant played through the engine: a whole
// headless run from the new game to the second chapter in another world,
// with the checkpoint the chapter change writes, and the player picking up
// the key and opening the inventory bar.
#include "g1_world.h"

#include <algorithm>
#include <fmt/format.h>

namespace story_test {

using namespace engine_fixture;
using namespace g1_world;

namespace {

bool has(std::vector<std::string> const& v, std::string const& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The story world's game step, stepped frame by frame after a new game.
struct Story {
    Fixture f { open_world("story") };
    std::optional<sys::Runner> runner;
    std::uint64_t now = 0;

    Story()
    {
        f.engine.load_players();
        EXPECT_TRUE(drive(f.sys, [this]() -> Task<bool> {
            co_await bar::load_bar_banks(f.engine);
            bool started = co_await f.engine.new_game(f.scripts, false);
            co_return started;
        }()));
        now = f.sys->time;
        f.engine.flow().state = kNoExit;
        runner.emplace(f.sys, f.engine.game_step(f.scripts));
        for (int i = 0; i < 10; ++i)
            step();
    }
    bool step()
    {
        now += 16;
        return runner->step(now);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }
    void press(std::uint8_t button)
    {
        f.sys->push_input(sys::Input::press(button, 320, 320));
        f.sys->push_input(sys::Input::release(button, 320, 320));
    }
};

} // namespace

TEST(Story, HeadlessRunReachesTheSecondChapterInAnotherWorld)
{
    auto sys = sys::Sys::create(audio::Mixer());
    auto events = std::make_shared<std::vector<Event>>();
    auto store = std::make_shared<MemStore>();
    Options options = headless_options(events, Start::Mode::NewGame);
    options.save_store = store;
    sys::Runner runner(sys, engine::run(open_world("story"), std::move(options), sys));
    for (int i = 0; i < 900 && runner.step(static_cast<std::uint64_t>(i) * 16); ++i) { }
    auto t = texts(*events);
    for (char const* e : { R"(Set("addguest=7"))", R"(CheckpointWritten("pa2.gam"))", "ChapterLoaded(2)",
             R"(Video { name: "CINEM001.HNM", frames: 5, sprites: 0 })", R"(WamLoaded("QUELV2.WAM"))",
             R"(PlaceEntered { wam: "QUELV2.WAM", place: 2 })" })
        EXPECT_TRUE(has(t, e)) << e;

    // The checkpoint of the chapter change: chapter 2, the inventory with
    // each entry's icon (object 3 is third in the program's object-icon
    // table, 257 is not in it), the guest with its sprite from the
    // program's guest table, and "chapter" (second name) holding 1.
    auto bytes = store->read("pa2.gam");
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), saves::kCheckpointSize);
    auto c = saves::Checkpoint::parse(*bytes);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->chapter, 2);
    ASSERT_EQ(c->inventory.size(), 2u);
    EXPECT_EQ(c->inventory[0].object, 257u);
    EXPECT_EQ(c->inventory[0].icon, 0);
    EXPECT_EQ(c->inventory[1].object, 3u);
    EXPECT_EQ(c->inventory[1].icon, 2);
    EXPECT_EQ((*bytes)[291 + 9], 2); // the second record's icon byte
    EXPECT_EQ(c->guest_count, 1);
    EXPECT_EQ(c->guests[0].id, 7);
    EXPECT_EQ(c->guests[0].sprite, 0);
    EXPECT_EQ(c->values[1], 1);
    EXPECT_EQ(c->current_place, 1u);
}

TEST(Story, TheKeyIsPickedUpAndTheBarOpensAndCloses)
{
    Story s;
    auto& e = s.f.engine;
    // The key lies at column 300 .. 360 of place 1.
    e.set_view(5.27f, 0.0f);
    s.steps(2);
    ASSERT_EQ(e.pointer_targets().second, 300u);
    s.press(0);
    // The click section runs, the key is hidden and the bar slides in.
    s.steps(20);
    EXPECT_EQ(s.f.engine.story().vars.get("trouve"), 1);
    EXPECT_TRUE(e.bar().bar_open);
    EXPECT_EQ(e.bar().inventory.back(), 300);
    EXPECT_EQ(e.bar().icon_overrides.back(), std::optional<std::uint8_t>(5));
    EXPECT_EQ(e.bar().bar_state.last_pickup, std::optional<std::size_t>(2));
    // A left press puts the key in the bar; the bar slides out.
    s.press(0);
    s.steps(30);
    EXPECT_FALSE(e.bar().bar_open);
    EXPECT_EQ(e.story().vars.get("objetenmain"), 0);
    EXPECT_EQ(e.bar().bar_state.positions[0], bar::kSlideOutEnd);
    EXPECT_EQ(e.bar().hidden_characters, (std::vector<std::int32_t> { 300 }));
    EXPECT_EQ(e.pointer_targets().second, 0u);

    // A right press opens the bar: it slides in and the guests rise with it.
    std::int32_t const guest_y = e.bar().guest_row_y;
    s.press(1);
    s.steps(15);
    EXPECT_TRUE(e.bar().bar_open);
    EXPECT_EQ(e.bar().bar_state.positions[0], bar::kBarRest);
    EXPECT_EQ(e.bar().guest_row_y, guest_y - 56);
    // The bar's background and the icon of slot 1 (object 3, icon 2) show.
    auto px = [&](int x, int y) { return s.f.sys->frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)]; };
    EXPECT_NE(px(5, 470), px(5, 300));
    EXPECT_NE(px(70 + 42 + 5, 443 + 5), px(5, 470));
    // Another right press closes it.
    s.press(1);
    s.steps(30);
    EXPECT_FALSE(e.bar().bar_open);
    EXPECT_EQ(e.bar().guest_row_y, guest_y);
    EXPECT_EQ(e.bar().bar_state.positions[0], bar::kSlideOutEnd);
}

} // namespace story_test
