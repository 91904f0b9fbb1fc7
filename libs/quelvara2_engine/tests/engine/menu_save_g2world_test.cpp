// The menu's save of the generated game-2 world (tools/g2world) when the
// save cannot be written: told by the file's notice, the view comes back
// as it was; told before in the run, the menu's disk-error notice shows
// over the dimmed view, and the view comes back undimmed once it is closed.
#include "quelvara2_engine/engine/engine.h"

#include "../failing_store.h"
#include "../g2world_files.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace engine_menu_save_g2world_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::menu::PageKind;
namespace state = quelvara2_engine::menu::state;

// Points of the panorama away from its animations, sprites and the centre cross.
constexpr std::array<std::pair<std::size_t, std::size_t>, 6> kProbes { {
    { 320, 60 }, { 500, 120 }, { 200, 400 }, { 560, 420 }, { 40, 40 }, { 420, 300 } } };

constexpr std::uint16_t dimmed(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 1) & 0x7BEF); }

struct Played {
    std::unique_ptr<Engine> engine;
    double clock = 0.0;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(640 * 480, 0);

    void pass(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            clock += 1.0 / 60.0;
            engine->set_clock(clock);
            engine->pass(frame);
        }
    }

    void click_at(std::int32_t x, std::int32_t y)
    {
        engine->pointer(x, y);
        engine->click(clock);
        pass();
        engine->release();
        pass();
    }

    std::uint16_t at(std::pair<std::size_t, std::size_t> point) const { return frame[point.second * 640 + point.first]; }

    // Escape, the disc drawer, its save button and the question's yes.
    void save_through_the_menu()
    {
        engine->escape();
        pass(5);
        ASSERT_EQ(engine->menu_page(), PageKind::Main);
        click_at(100, 280);
        pass(40);
        ASSERT_EQ(engine->menus().menu->run_state(), state::DrawerOpen);
        click_at(120, 370);
        ASSERT_EQ(engine->menus().menu->run_state(), state::SaveQuestion);
        quelvara_testing::warnings_while([&] { click_at(290, 230); });
    }
};

struct Case {
    char const* name;
    bool told_before; // a failed save of the same slot earlier in the run
    // How the menu's disk-error notice is closed (with told_before): a click
    // on it, or Escape.
    bool escape = false;
};

TEST(Q2MenuSaveOnG2World, AFailedSaveGivesTheViewBackUndimmed)
{
    Case const cases[] = {
        { "told now", false },
        { "told before, the notice clicked", true },
        { "told before, Escape", true, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        quelvara_base::clear_notices();
        auto booted = Engine::boot(g2_world::open(g2_world::generated("normal")), 0, 640, 480);
        ASSERT_TRUE(booted) << message(booted.error());
        Played p { std::move(*booted) };
        ASSERT_TRUE(p.engine->start_new_game());
        p.engine->set_store(std::make_shared<quelvara2_engine::fakes::FailingStore>());
        p.pass(30);
        ASSERT_EQ(p.engine->mode(), LoopType::Warp);
        auto const before = p.frame;
        if (c.told_before) {
            p.save_through_the_menu();
            ASSERT_FALSE(p.engine->menu_page());
            p.pass(5);
        }
        p.save_through_the_menu();
        if (HasFatalFailure())
            return;
        auto notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "save/QVL00_00.SAV");
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotWritten);
        EXPECT_FALSE(quelvara_base::take_notice());
        if (c.told_before) {
            // The menu's own notice, over the view dimmed.
            ASSERT_EQ(p.engine->menu_page(), PageKind::DiskError);
            p.pass(5);
            for (auto point : kProbes)
                EXPECT_EQ(p.at(point), dimmed(before[point.second * 640 + point.first])) << point.first << "," << point.second;
            if (c.escape) {
                p.engine->escape();
                p.pass();
            } else {
                p.click_at(320, 240);
            }
        }
        EXPECT_FALSE(p.engine->menu_page());
        EXPECT_EQ(p.engine->mode(), LoopType::Warp);
        p.pass(10);
        for (auto point : kProbes)
            EXPECT_EQ(p.at(point), before[point.second * 640 + point.first]) << point.first << "," << point.second;
        // Nowhere dimmed: only the place's animations and the pointer differ.
        std::size_t same = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
            same += p.frame[i] == before[i];
        EXPECT_GT(same, before.size() * 97 / 100);
    }
    quelvara_base::clear_notices();
}

} // namespace

} // namespace engine_menu_save_g2world_test
