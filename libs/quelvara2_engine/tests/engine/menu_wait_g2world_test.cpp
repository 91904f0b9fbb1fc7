// The generated game-2 world (tools/g2world) played side by side by an
// engine passed every frame and one whose frames over its own menu page,
// while the page waits for the player, are only moved on (`still_frame`):
// the frames, the sound drained from their voices, the clock and its ticks,
// the script's variables and the events are the same at every frame, over
// the page and in the view after it.
#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace engine_menu_wait_g2world_test {

namespace {

using namespace quelvara2_engine::engine;

struct Played {
    std::unique_ptr<Engine> e;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(640 * 480, 0);
    std::vector<float> sound;
    std::size_t passes = 0;
};

Played started()
{
    Played p;
    auto booted = Engine::boot(g2_world::open(g2_world::generated("normal")), 0, 640, 480);
    EXPECT_TRUE(booted) << (booted ? "" : message(booted.error()));
    p.e = std::move(*booted);
    p.e->keep_frame(true);
    EXPECT_TRUE(p.e->start_new_game());
    return p;
}

std::vector<std::string> event_lines(Engine const& e)
{
    std::vector<std::string> lines;
    for (auto const& event : e.events())
        lines.push_back(debug_text(event));
    return lines;
}

TEST(Q2MenuWaitOnG2World, AWaitingPageMovesOnAsAPassedOneAndLeavesTheSameGame)
{
    auto passed = started();
    auto waited = started();
    ASSERT_TRUE(passed.e && waited.e);
    // The voices are drained by the clock as a host without an output does:
    // 22050 frames a second, in stereo.
    constexpr double kRate = 22050.0;
    double clock = 0.0;
    std::size_t frame = 0;
    std::size_t waits = 0;
    std::size_t sounding = 0; // frames whose drained sound was not silence
    auto frames = [&](std::size_t count, auto&& input) {
        for (std::size_t k = 0; k < count; ++k, ++frame) {
            clock += 1.0 / 60.0;
            auto const drained_before = static_cast<std::size_t>(static_cast<double>(frame) * kRate / 60.0);
            auto const drained_after = static_cast<std::size_t>(static_cast<double>(frame + 1) * kRate / 60.0);
            for (auto* p : { &passed, &waited }) {
                bool const given = input(*p->e);
                // The waiting engine is passed when the player did something
                // or its last pass did not leave a waiting page.
                bool const waits_now = p == &waited && !given && p->e->waits_for_input();
                p->e->set_clock(clock);
                p->sound.assign(2 * (drained_after - drained_before), 0.0f);
                p->e->voices().fill(p->sound, static_cast<std::uint32_t>(kRate), 2);
                if (waits_now) {
                    p->e->still_frame();
                } else {
                    p->e->pass(std::span<std::uint16_t>(p->frame));
                    ++p->passes;
                }
                waits += waits_now;
            }
            ASSERT_EQ(passed.frame, waited.frame) << "frame " << frame;
            ASSERT_EQ(passed.sound, waited.sound) << "frame " << frame;
            sounding += std::ranges::any_of(passed.sound, [](float s) { return s != 0.0f; });
            auto const& a = passed.e->clock();
            auto const& b = waited.e->clock();
            ASSERT_EQ(a.tick_count, b.tick_count) << "frame " << frame;
            ASSERT_EQ(a.next_tick, b.next_tick) << "frame " << frame;
            ASSERT_EQ(a.last_tick_clock, b.last_tick_clock) << "frame " << frame;
            ASSERT_EQ(a.tick_due, b.tick_due) << "frame " << frame;
            ASSERT_TRUE(passed.e->script() && waited.e->script());
            ASSERT_EQ(passed.e->script()->vars, waited.e->script()->vars) << "frame " << frame;
            ASSERT_EQ(passed.e->script()->clock, waited.e->script()->clock) << "frame " << frame;
            ASSERT_EQ(event_lines(*passed.e), event_lines(*waited.e)) << "frame " << frame;
        }
    };
    auto const nothing = [](Engine&) { return false; };
    auto const escape = [](Engine& e) {
        e.escape();
        return true;
    };
    frames(60, nothing);
    ASSERT_FALSE(waited.e->waits_for_input()) << "the view never waits";
    frames(1, escape);
    ASSERT_EQ(waited.e->mode(), LoopType::Menu);
    // The page waits within a second (a hover label's delay), and then its
    // frames are only moved on, for fifteen seconds of the script's time:
    // longer than the music's ring (12 s of the mono track), which goes on
    // being fed.
    auto const passes_before = waited.passes;
    frames(900, nothing);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(waited.e->waits_for_input());
    // A frame only moved on tells no row changed.
    auto const rows = waited.e->frame_rows();
    ASSERT_TRUE(rows);
    EXPECT_EQ(std::ranges::count(*rows, 0), 480);
    EXPECT_LE(waited.passes - passes_before, 60u);
    EXPECT_GE(waits, 840u);
    // A tick every fifth frame: the clock passes its 1/15 s in the fifth.
    EXPECT_GE(waited.e->clock().tick_count, 190u);
    // The pointer moved over the page wakes it at every move; it waits
    // again once the pointer rests.
    frames(30, [&frame](Engine& e) {
        e.pointer(static_cast<std::int32_t>(60 + 17 * (frame % 30)), 300);
        return true;
    });
    frames(300, nothing);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(waited.e->waits_for_input());
    // Back to the view, whose animations go on by the same ticks.
    frames(1, escape);
    ASSERT_NE(waited.e->mode(), LoopType::Menu);
    frames(180, nothing);
    EXPECT_FALSE(waited.e->waits_for_input());
    EXPECT_GT(sounding, 900u) << "the music plays throughout";
}

} // namespace

} // namespace engine_menu_wait_g2world_test
