// The canoe puzzle over the data set of the generated game-2 world's canoe
// variant, read through the game's file access: it loads, and the river of
// the start layout runs to the end.
#include "canoe_fixture.h"

#include "../g2world_files.h"

#include <gtest/gtest.h>

namespace {

using namespace canoe_fixture;
namespace q2 = quelvara2_data;

struct WorldFiles : CanoeFiles {
    q2::Q2Files files;
    explicit WorldFiles(q2::Q2Files f)
        : files(std::move(f))
    {
    }
    std::optional<std::vector<std::uint8_t>> three_d(std::string_view name) override
    {
        auto bytes = files.read(q2::Folder::ThreeD, name);
        if (!bytes)
            return std::nullopt;
        return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    }
    std::optional<SprBank> bank(std::string_view name) override
    {
        auto bytes = files.read(q2::Folder::Spr, name);
        if (!bytes)
            return std::nullopt;
        auto parsed = SprBank::parse(*bytes);
        return parsed ? std::optional(std::move(*parsed)) : std::nullopt;
    }
};

TEST(CanoeWorld, GeneratedSetLoadsAndRuns)
{
    WorldFiles files(g2_world::open(g2_world::generated("canoe")));
    RecordingHost host;
    auto canoe = Canoe::load(0, true, files, host);
    ASSERT_TRUE(canoe.has_value()) << debug_string(canoe.error());
    EXPECT_EQ(host.music_steps, 47);
    // ImageMagick's background came through the TGA reader.
    EXPECT_EQ(canoe->background[0], canoe->background[kPixels - 1]);
    EXPECT_NE(canoe->background[0], 0);
    Player player { *canoe, host };
    player.unshuffle();
    player.left(8);
    player.run(2000);
    EXPECT_TRUE(canoe->finished);
    EXPECT_EQ(host.vars["finpirogue"], 1);
}

// The river of "B" and "A" segments: W5B200 (x 125) switches the canoe to
// scene 1, the check point W9A279 (x 140) back to scene 0, and the path
// ends at W9E (x 145). With the scene fix the new scene's root takes the
// canoe's place, so the canoe paddles on through the B segment and
// finishes at the path's end; as sold scene 1's root waits at the origin,
// from where every later waypoint counts as reached, and the run finishes
// in the frame of the switch, with the canoe still at the switch.
TEST(CanoeWorld, AfterASceneChangeTheRunGoesOnFromWhereTheCanoeIs)
{
    WorldFiles files(g2_world::open(g2_world::generated("canoe-river")));
    for (bool const keep : { true, false }) {
        SCOPED_TRACE(keep ? "fixed" : "as sold");
        RecordingHost host;
        auto canoe = Canoe::load(0, true, files, host);
        ASSERT_TRUE(canoe.has_value()) << debug_string(canoe.error());
        canoe->scene_change_keeps_place = keep;
        Player player { *canoe, host };
        player.unshuffle();
        player.left(8);
        auto x_of = [&](std::size_t scene) { return canoe->tree.nodes[canoe->scenes[scene].root].position[0]; };
        int frames = 0, in_b = 0;
        double b_first = -1, b_last = -1;
        while (frames < 2000 && player.frame({ 20, 460 })) {
            ++frames;
            if (canoe->scene == 1) {
                ++in_b;
                if (b_first < 0)
                    b_first = x_of(1);
                b_last = x_of(1);
            }
        }
        ASSERT_TRUE(canoe->finished);
        EXPECT_EQ(host.vars["finpirogue"], 1);
        EXPECT_EQ(canoe->path_pos + 1, canoe->path.size());
        if (keep) {
            // Scene 1 starts where the canoe reached W5B200 and paddles on
            // to the check point; scene 0 then takes the last few units.
            EXPECT_NEAR(b_first, 125.0, 1.5);
            EXPECT_GT(b_last, 138.0);
            EXPECT_GE(in_b, 5 + 8);
            EXPECT_GT(x_of(0), 145.0 - 1.5);
            EXPECT_LE(x_of(0), 145.0);
        } else {
            // No frame ends in scene 1: the run ends in the switch's frame,
            // scene 1's pause untouched, its root at the origin, and the
            // canoe of scene 0 still at the switch.
            EXPECT_EQ(in_b, 0);
            EXPECT_EQ(canoe->scenes[1].delay, 5u);
            EXPECT_EQ(x_of(1), 0.0);
            EXPECT_LT(x_of(0), 126.0);
        }
    }
}

} // namespace
