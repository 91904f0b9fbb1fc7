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

} // namespace
