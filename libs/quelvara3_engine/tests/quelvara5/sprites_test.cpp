// Game 5's sprites: play modes at 15 frames a second, priorities, random
// idle animations (and a failing one that no longer stalls the others),
// paths, and the hit test at the centre of the view.
#include "g5world_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quelvara5_sprites_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
namespace engine = quelvara5_script::engine;

// The frames a sprite of an animation shows at the middle of each
// fifteenth of a second, until it is removed.
std::vector<std::uint32_t> frames_shown(PlayMode mode, char const* animation, int steps)
{
    auto stage = g5world::stage();
    // EXPECT stands here because the ASSERT macros return without a value, which only a void
    // function allows.
    EXPECT_TRUE(stage->load_view("village", 0));
    EXPECT_TRUE(stage->add_sprite("guard", animation, mode, 0, false));
    std::vector<std::uint32_t> out;
    for (int n = 0; n < steps; ++n) {
        // After step n the clock reads (n + 0.5) / 15, so n = 2 samples 0.167 s, halfway through
        // frame 2. Rounding can't tip a sample taken there into the next frame.
        stage->sprites_step(n == 0 ? 0.5 / 15.0 : 1.0 / 15.0);
        if (stage->sprites().empty())
            break;
        out.push_back(stage->sprites()[0].frame);
    }
    return out;
}

TEST(Q5Sprites, PlayModesFrameByFrame)
{
    struct Case {
        PlayMode mode;
        char const* animation;
        // Its length is also the number of steps, so a sprite removed too early gives a shorter
        // list and fails.
        std::vector<std::uint32_t> frames;
    };
    // "Stand" has 4 frames and "Tick1" has 3. A rebound over 4 frames lasts 2 * 4 - 1 = 7, since
    // the turning frame 3 shows once. Looped, the round is still 7 long, so frame 0 shows twice
    // running where two rounds meet.
    Case const cases[] = {
        // 10 frames: the last shows from 0.6 s; removed once past 10/15 s.
        { PlayMode::Stop, "z1", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { PlayMode::Rebound, "Stand", { 0, 1, 2, 3, 2, 1, 0 } },
        { PlayMode::ReboundLoop, "Stand", { 0, 1, 2, 3, 2, 1, 0, 0, 1, 2, 3, 2 } },
        { PlayMode::Loop, "Tick1", { 0, 1, 2, 0, 1, 2, 0, 1 } },
        { PlayMode::Stay, "Tick1", { 0, 1, 2, 2, 2, 2 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(frames_shown(c.mode, c.animation, int(c.frames.size())), c.frames) << int(c.mode);
    // The ones that end are gone right after their last frame.
    EXPECT_EQ(frames_shown(PlayMode::Stop, "z1", 20).size(), 10u);
    // Asking for 20 steps lets the removal show; the table stops at the expected length and can't
    // see it.
    EXPECT_EQ(frames_shown(PlayMode::Rebound, "Stand", 20).size(), 7u);
}

TEST(Q5Sprites, StopSpriteEndsJustPastItsLength)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    ASSERT_TRUE(stage->add_sprite("guard", "z1", PlayMode::Stop, 0, false));
    stage->sprites_step(0.6);
    ASSERT_EQ(stage->sprites().size(), 1u);
    EXPECT_EQ(stage->sprites()[0].frame, 9u);
    // This brings the clock to 10/15 s itself. The sprite must survive it: removal needs a clock
    // beyond the length, not equal to it.
    stage->sprites_step(10.0 / 15.0 - 0.6);
    EXPECT_EQ(stage->sprites().size(), 1u);
    stage->sprites_step(0.001);
    EXPECT_TRUE(stage->sprites().empty());
}

TEST(Q5Sprites, StaySpriteBeforeItsStartShowsTheLastFrame)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    ASSERT_TRUE(stage->add_sprite("guard", "Stand", PlayMode::Stay, 0, false));
    // A negative clock neither wraps nor shows frame 0: Stay gives the last frame on this side of
    // the animation too.
    stage->sprites_step(-0.5);
    ASSERT_EQ(stage->sprites().size(), 1u);
    EXPECT_EQ(stage->sprites()[0].frame, 3u);
}

TEST(Q5Sprites, PriorityOrdersTheListAndLowerIsInFront)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    // Parses a bank straight from its file, so that insert_sprite can give a sprite a name other
    // than its file's object: "older" and "newer" share one guard animation.
    auto bank = [&](char const* object, char const* animation) {
        auto bytes = std::make_shared<quelvara_data::StdDir>(g5world::generated().folder)
                         ->read(std::string("datas/sprites3d/(village)_(000)_(") + object + ")_(" + animation + ").spw");
        EXPECT_TRUE(bytes);
        return *quelvara3_data::spr::Bank::parse(*bytes, true);
    };
    stage->insert_sprite("older", "z1", bank("guard", "z1"), PlayMode::Stay, 5, false);
    stage->insert_sprite("newer", "z1", bank("guard", "z1"), PlayMode::Stay, 5, false);
    stage->insert_sprite("front", "open", bank("door", "open"), PlayMode::Stay, 2, false);
    ASSERT_EQ(stage->sprites().size(), 3u);
    // Higher priorities come first in the list, and among equals the later insertion goes ahead of
    // the earlier. The last entry is the one in front.
    EXPECT_EQ(stage->sprites()[0].name, "newer");
    EXPECT_EQ(stage->sprites()[1].name, "older");
    EXPECT_EQ(stage->sprites()[2].name, "front");
    auto hit = stage->sprite_at_centre();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, "front");
    EXPECT_EQ(hit->second, "open");
    // Drawn in front: the centre of the picture takes the door's frame colour.
    stage->sprites_step(1.5 / 15.0);
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    stage->render_with(pixels, false);
    // The index is the middle row times the width plus the middle column, and the mask leaves the
    // 24 colour bits. At 1.5/15 s the door is on frame 1, hence kFrameColours[1].
    EXPECT_EQ(pixels[(kHeight / 2) * kWidth + kWidth / 2] & 0xFFFFFF, g5world::kFrameColours[1]);
    // Turned away, nothing is under the centre.
    stage->call(engine::calls::CameraLookAt { 0.0f, 90.0f, false });
    EXPECT_FALSE(stage->sprite_at_centre());
}

TEST(Q5Sprites, HitTestSkipsTransparentPixels)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    ASSERT_TRUE(stage->add_sprite("guard", "Stand", PlayMode::Stay, 0, false));
    EXPECT_TRUE(stage->sprite_at_centre());
}

TEST(Q5Sprites, SpriteFilesAreNamedBySceneViewObjectAndAnimation)
{
    auto stage = g5world::stage();
    // With no scene and view there is no file name to build, so the call fails without a warning.
    EXPECT_FALSE(stage->add_sprite("guard", "Stand", PlayMode::Stay, 0, false)); // no view
    EXPECT_TRUE(stage->warnings().empty());
    ASSERT_TRUE(stage->load_view("village", 1));
    // View 1 has no such file. Its number is padded to three digits in the name, giving (001).
    EXPECT_FALSE(stage->add_sprite("guard", "Stand", PlayMode::Stay, 0, false));
    EXPECT_EQ(stage->warnings().back(), "datas/sprites3d/(village)_(001)_(guard)_(Stand).spw: not found");
    ASSERT_TRUE(stage->load_view("village", 0));
    // The object's name goes into the path as given, and the path is refused with its own message
    // instead of "not found".
    EXPECT_FALSE(stage->add_sprite("../../x", "Stand", PlayMode::Stay, 0, false));
    EXPECT_EQ(stage->warnings().back(), "datas/sprites3d/(village)_(000)_(../../x)_(Stand).spw: leaves the game folder");
}

// The seed whose next draw gives r in [low, high).
std::uint32_t seed_for(double low, double high)
{
    // The loop ends only on a match, so [low, high) must hold a value the draw can reach.
    for (std::uint32_t seed = 1;; ++seed) {
        std::uint32_t const next = seed * 214013u + 2531011u;
        // Bits 16 to 30 give 0 to 32767, scaled to between 0 and just under 100. Seed 1 makes next
        // 2745024, whose bits give 41 and r = 0.125. This has to stay the same arithmetic as the
        // stage's own draw, or the seeds pick other cases.
        double const r = double((next >> 16) & 0x7FFF) * 0.0030518509447574615;
        if (r >= low && r < high)
            return seed;
    }
}

TEST(Q5Sprites, RandomIdleChoiceByTheDraw)
{
    struct Case {
        double low, high;
        char const* animation; // none: the change failed
    };
    Case const cases[] = {
        { 10.0, 40.0, "Tick1" },
        { 40.0, 100.0, "Stand" },
        { 0.0, 10.0, nullptr }, // "Tick2" has no file
    };
    for (auto const& c : cases) {
        auto stage = g5world::stage();
        ASSERT_TRUE(stage->load_view("village", 0));
        ASSERT_TRUE(stage->add_sprite("guard", "z1", PlayMode::Stop, 0, false));
        // The two numbers are percentages for "Tick1" and "Tick2", but "Tick2" takes the low end:
        // below 10 it is chosen, from 10 to 10 + 30 = 40 "Tick1", and above that "Stand".
        stage->call(engine::calls::SpriteRandomize { "guard", 30.0f, 10.0f });
        stage->seed() = seed_for(c.low, c.high);
        // One second runs past the 10/15 s of "z1", and reaching the end is what causes the draw.
        bool const changed = stage->sprites_step(1.0);
        ASSERT_EQ(stage->sprites().size(), 1u);
        if (c.animation) {
            EXPECT_TRUE(changed);
            EXPECT_EQ(stage->sprites()[0].animation, c.animation);
            EXPECT_EQ(stage->sprites()[0].mode, PlayMode::Stop);
            // A different animation starts from zero; the third of a second left over is dropped.
            EXPECT_EQ(stage->sprites()[0].clock, 0.0);
        } else {
            EXPECT_FALSE(changed);
            // The cancelled change leaves the sprite on its old animation, although a Stop sprite
            // past its end would otherwise be removed.
            EXPECT_EQ(stage->sprites()[0].animation, "z1");
            EXPECT_EQ(stage->warnings().back(),
                "datas/sprites3d/(village)_(000)_(guard)_(Tick2).spw: not found, the sprite's change cancelled");
        }
    }
}

TEST(Q5Sprites, SameChoiceGoesOnFromTheSecondFrame)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    ASSERT_TRUE(stage->add_sprite("guard", "Stand", PlayMode::Stop, 0, false));
    stage->call(engine::calls::SpriteRandomize { "guard", 30.0f, 10.0f });
    stage->seed() = seed_for(40.0, 100.0);
    stage->sprites_step(4.5 / 15.0);
    ASSERT_EQ(stage->sprites().size(), 1u);
    EXPECT_EQ(stage->sprites()[0].animation, "Stand");
    // "Stand" lasts 4/15 s, so 0.5/15 is left over. It is added to 1/15, the start of frame 1, and
    // the clock reads 1.5/15.
    EXPECT_NEAR(stage->sprites()[0].clock, 1.5 / 15.0, 1e-12);
}

TEST(Q5Sprites, FailedRandomChangeWarnsOnceAndStepsTheOthers)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    ASSERT_TRUE(stage->add_sprite("door", "open", PlayMode::Loop, 0, false));
    ASSERT_TRUE(stage->add_sprite("guard", "z1", PlayMode::Stop, 5, false)); // first in the list
    stage->call(engine::calls::SpriteRandomize { "guard", 0.0f, 100.0f }); // always "Tick2", which is missing
    std::size_t const before = stage->warnings().size();
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(stage->sprites_step(1.0));
    // Five failed steps add a single warning, so a missing file can't flood the list.
    EXPECT_EQ(stage->warnings().size(), before + 1);
    ASSERT_EQ(stage->sprites().size(), 2u);
    EXPECT_EQ(stage->sprites()[1].name, "door");
    // The door comes after the failing guard and still gets all five seconds. A looping sprite's
    // clock runs on and isn't wound back at the end of a round.
    EXPECT_DOUBLE_EQ(stage->sprites()[1].clock, 5.0);
    // Stopping the sprite ends its randomization too.
    stage->call(engine::calls::SpriteStop { "guard" });
    EXPECT_TRUE(stage->randomized().empty());
    // With the guard gone the same step returns true. The result was false before although the
    // door moved, so it doesn't simply tell whether something moved.
    EXPECT_TRUE(stage->sprites_step(1.0));
}

TEST(Q5Sprites, PersistentCallsAndFrameQuery)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    stage->call(engine::calls::PersistantSpritePlay { "guard", 1 });
    // The repeat finds the entry of the first call and adds neither a second entry nor a second
    // sprite.
    stage->call(engine::calls::PersistantSpritePlay { "guard", 1 });
    EXPECT_EQ(stage->persistent().size(), 1u);
    EXPECT_EQ(stage->sprites().size(), 1u);
    stage->sprites_step(2.5 / 15.0);
    auto frame = stage->call(engine::calls::SpriteGetFrame { "guard", "z1" });
    ASSERT_EQ(frame.kind, engine::Answer::Kind::Numbers);
    EXPECT_EQ(frame.numbers, std::vector<double> { 2.0 });
    // The query matches name and animation together: the guard is on stage, but not with "Stand".
    EXPECT_EQ(stage->call(engine::calls::SpriteGetFrame { "guard", "Stand" }).kind, engine::Answer::Kind::Nothing);
    EXPECT_EQ(stage->warnings().back(), "Qvl_Sprite_GetFrame: no sprite guard Stand");
    // The "z1" animation ends and takes its entry along.
    stage->sprites_step(1.0);
    EXPECT_TRUE(stage->sprites().empty());
    EXPECT_TRUE(stage->persistent().empty());
    stage->call(engine::calls::PersistantSpritePlay { "guard", 1 });
    stage->call(engine::calls::SpritePlay { "door", "open", engine::PlayType::Loop, 0 });
    stage->call(engine::calls::PersistantSpriteStopAll {});
    EXPECT_TRUE(stage->persistent().empty());
    // The door was started by an ordinary SpritePlay and has no persistent entry, so stopping them
    // all passes it by.
    ASSERT_EQ(stage->sprites().size(), 1u);
    EXPECT_EQ(stage->sprites()[0].name, "door");
}

} // namespace

} // namespace quelvara5_sprites_test
