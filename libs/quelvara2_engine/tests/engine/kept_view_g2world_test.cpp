// The still view of the generated game-2 world (tools/g2world), whose place
// animations change the picture now and then: each change is drawn by the
// cube renderer once, the passes between put the kept drawing back.
#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"

#include <gtest/gtest.h>

namespace engine_kept_view_g2world_test {

namespace {

using namespace quelvara2_engine::engine;

TEST(Q2KeptViewOnG2World, AnimationsOfAStillViewAreDrawnOnceAChange)
{
    auto booted = Engine::boot(g2_world::open(g2_world::generated("normal")), 0, 640, 480);
    ASSERT_TRUE(booted) << message(booted.error());
    auto& e = **booted;
    ASSERT_TRUE(e.start_new_game());
    double clock = 0.0;
    std::vector<std::uint16_t> frame(640 * 480, 0);
    auto pass = [&] {
        clock += 1.0 / 60.0;
        e.set_clock(clock);
        e.pass(frame);
    };
    for (int i = 0; i < 10; ++i)
        pass();
    auto const drawings = e.cube_drawings();
    int changes = 0;
    for (int i = 0; i < 240; ++i) {
        auto const before = frame;
        pass();
        changes += frame != before;
    }
    EXPECT_GT(changes, 0);
    EXPECT_LE(e.cube_drawings() - drawings, static_cast<std::uint64_t>(changes));
}

} // namespace

} // namespace engine_kept_view_g2world_test
