// The canoe puzzle's trajectory text, its rounding modes and warnings, and
// the depth tiles' names and contents.
#include "quelvara2_data/canoe.h"

#include "quelvara_base/log.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace canoe_test {

namespace {

using namespace quelvara2_data::canoe;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return { s.begin(), s.end() }; }

// The log records written while `body` runs.
template<class F>
std::string logged(F&& body)
{
    static quelvara_testing::TempDir dir;
    auto const path = dir.path() / "log.txt";
    quelvara_testing::write_file(path, std::string_view {});
    EXPECT_TRUE(quelvara_base::log::install_file(path));
    body();
    return quelvara_testing::read_text(path);
}

TEST(Canoe, OneWaypoint)
{
    auto points = parse_trajectory(bytes("$Mesh:ROCK1 [1.5, -2, 3]\n"), false);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].name_str(), "ROCK1");
    EXPECT_EQ(points[0].x, 1.5f);
    EXPECT_EQ(points[0].y, -2.0f);
    EXPECT_EQ(points[0].z, 3.0f);
    EXPECT_EQ(points[0].tag, 0u);
    // A blank after the bracket makes the second read find the first number again.
    points = parse_trajectory(bytes("$Mesh:ROCK1 [ 1.5, -2, 3]\n"), false);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 1.5f);
    EXPECT_EQ(points[0].y, 1.5f);
    EXPECT_EQ(points[0].z, -2.0f);
}

TEST(Canoe, NamesKeepEightBytes)
{
    auto points = parse_trajectory(bytes("junk $Mesh:ABCDEFGHIJ [1,2,3] more $Mesh:\xe9t\xe9 x [4;5;6]"), false);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].name_str(), "ABCDEFGH");
    EXPECT_EQ(points[1].name_str(), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(points[1].x, 4.0f);
    EXPECT_EQ(points[1].z, 6.0f);
}

TEST(Canoe, ShortAndEmptyTexts)
{
    EXPECT_TRUE(parse_trajectory(bytes("$Mesh"), false).empty());
    EXPECT_TRUE(parse_trajectory(bytes(""), false).empty());
    EXPECT_TRUE(parse_trajectory(bytes("no markers at all"), false).empty());
    // The marker at the very end: an empty name and no bracket.
    std::string log = logged([] { EXPECT_TRUE(parse_trajectory(bytes("$Mesh:"), false).empty()); });
    EXPECT_NE(log.find("read_coord_traj() : err [ Point 0"), std::string::npos) << log;
}

TEST(Canoe, MissingBracketKeepsEarlierPoints)
{
    std::string log = logged([] {
        auto points = parse_trajectory(bytes("$Mesh:A [1,2,3] end\n$Mesh:B [4,5,6] end\n$Mesh:C 7,8,9\n"), false);
        EXPECT_EQ(points.size(), 2u);
    });
    EXPECT_NE(log.find("quelvara2_data::canoe"), std::string::npos) << log;
    EXPECT_NE(log.find("read_coord_traj() : err [ Point 2"), std::string::npos) << log;
}

TEST(Canoe, AtMost400Waypoints)
{
    std::string text;
    for (int i = 0; i < 401; ++i)
        text += "$Mesh:P" + std::to_string(i) + " [" + std::to_string(i) + ", 0, 0] end\n";
    std::vector<Waypoint> points;
    std::string log = logged([&] { points = parse_trajectory(bytes(text), false); });
    ASSERT_EQ(points.size(), 400u);
    EXPECT_EQ(points[399].x, 399.0f);
    EXPECT_NE(log.find("read_coord_traj() : MAX_COORD_TRAJET"), std::string::npos) << log;
    // Exactly 400: no warning.
    text.resize(text.rfind("$Mesh:"));
    log = logged([&] { points = parse_trajectory(bytes(text), false); });
    EXPECT_EQ(points.size(), 400u);
    EXPECT_EQ(log.find("MAX_COORD_TRAJET"), std::string::npos) << log;
}

// The skip after the third number runs over every character that is not a
// letter, digit, '-' or '.', a '$' included: a marker that follows only such
// characters is passed over, as the game's own reader passes it over.
TEST(Canoe, MarkerRightAfterTheNumbersIsPassedOver)
{
    auto points = parse_trajectory(bytes("$Mesh:A [1,2,3]\n$Mesh:B [4,5,6] x\n$Mesh:C [7,8,9]"), false);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].name_str(), "A");
    EXPECT_EQ(points[1].name_str(), "C");
}

TEST(Canoe, RoundingTowardZero)
{
    auto nearest = parse_trajectory(bytes("$Mesh:R [0.1, -0.1, 0.5]"), false);
    auto toward = parse_trajectory(bytes("$Mesh:R [0.1, -0.1, 0.5]"), true);
    ASSERT_EQ(nearest.size(), 1u);
    ASSERT_EQ(toward.size(), 1u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(nearest[0].x), 0x3DCCCCCDu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(toward[0].x), 0x3DCCCCCCu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(toward[0].y), 0xBDCCCCCCu);
    EXPECT_EQ(toward[0].z, 0.5f);
    // 0.7 rounds down to nearest already: nothing changes.
    auto down = parse_trajectory(bytes("$Mesh:R [0.7, 0, 1e300]"), true);
    EXPECT_EQ(down[0].x, 0.7f);
    EXPECT_EQ(down[0].y, 0.0f);
    EXPECT_TRUE(std::isinf(down[0].z));
}

TEST(Canoe, DepthTileNames)
{
    EXPECT_EQ(depth_tile_name(0), "pz_pirog\\zbf\\pzA10001.zb");
    EXPECT_EQ(depth_tile_name(13), "pz_pirog\\zbf\\pzB40001.zb");
    EXPECT_EQ(depth_tile_name(32), "pz_pirog\\zbf\\pzA90001.zb");
}

TEST(Canoe, DepthTiles)
{
    Bytes file(6, 0);
    float const first = 2.5f;
    std::memcpy(file.data(), &first, 4);
    EXPECT_EQ(depth_tile(file, 2, 1), (std::vector<float> { 2.5f, 0.0f }));
    // A long file's surplus is ignored.
    Bytes longer(16, 0);
    std::memcpy(longer.data() + 4, &first, 4);
    EXPECT_EQ(depth_tile(longer, 1, 2), (std::vector<float> { 0.0f, 2.5f }));
    EXPECT_TRUE(depth_tile(file, 0, 9).empty());
    // A tile size no sprite of the game has is refused before allocation.
    EXPECT_TRUE(depth_tile(file, 0xFFFF, 0xFFFF).empty());
}

} // namespace

} // namespace canoe_test
