// The dialogue camera's arithmetic and rules: focal angles as fields of view
// in the three precision modes, the staged cameras' view angle command, and
// the head's mood and scene camera.
#include "quelvara3_engine/dialog/camera.h"
#include "quelvara3_engine/dialog/heads.h"
#include "quelvara3_engine/dialog/playback.h"

#include "quelvara2_engine/camera/camera.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dialog_camera_test {

namespace {

using namespace quelvara3_engine::dialog;

TEST(Q3DialogFov, SeventySixDegreesAreTheGamesDefaultField)
{
    EXPECT_EQ(dialog_fov(0, 76.0f), 1.3264502f);
    // Comparing the bits demands the very same float as the engine's default, with no tolerance
    // for a last-place difference.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(dialog_fov(0, 76.0f)), std::bit_cast<std::uint32_t>(quelvara2_engine::camera::kDefaultFov));
}

// The expected bits come from exact rational arithmetic of each mode's steps
// (Python's fractions): mode 2 truncates where the others round.
TEST(Q3DialogFov, EachModeRoundsItsOwnWay)
{
    struct Case {
        float degrees;
        std::uint32_t mode0, mode1, mode2;
    };
    // Only the 40 and 1e-30 rows tell mode 2 from the others, each by one unit in the last place
    // (3f32b8c3 against 3f32b8c2). Modes 0 and 1 agree in every row. Because bits are compared,
    // the zero row also rules out a negative zero.
    for (auto const c : { Case { 76.0f, 0x3fa9c91f, 0x3fa9c91f, 0x3fa9c91f }, Case { 40.0f, 0x3f32b8c3, 0x3f32b8c3, 0x3f32b8c2 },
             Case { 50.0f, 0x3f5f66f3, 0x3f5f66f3, 0x3f5f66f3 }, Case { 180.0f, 0x40490fdb, 0x40490fdb, 0x40490fdb },
             Case { -30.0f, 0xbf060a92, 0xbf060a92, 0xbf060a92 }, Case { 0.0f, 0, 0, 0 }, Case { 1e-30f, 0x0ab53ed0, 0x0ab53ed0, 0x0ab53ecf } }) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(dialog_fov(0, c.degrees)), c.mode0) << c.degrees;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(dialog_fov(1, c.degrees)), c.mode1) << c.degrees;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(dialog_fov(2, c.degrees)), c.mode2) << c.degrees;
        // Any other mode computes as mode 2.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(dialog_fov(7, c.degrees)), c.mode2) << c.degrees;
    }
}

TEST(Q3DialogCamera, StagedSpeakersAreTheFourByteNamesExactly)
{
    // The match is on case and full length: a capital letter, one letter more or one fewer makes
    // the speaker an ordinary one.
    EXPECT_TRUE(is_staged("dame"));
    EXPECT_TRUE(is_staged("mons"));
    for (auto const* other : { "Dame", "MONS", "dames", "mon", "", "hero" })
        EXPECT_FALSE(is_staged(other)) << other;
}

TEST(Q3DialogCamera, ViewAngleCommandTruncatesAndReadsBack)
{
    EXPECT_EQ(angle_command(123.9f), "(AngleWarpXNow=123)");
    // Truncation goes toward zero, so -45.7 gives -45 where rounding down would give -46.
    EXPECT_EQ(angle_command(-45.7f), "(AngleWarpXNow=-45)");
    EXPECT_EQ(angle_command(0.0f), "(AngleWarpXNow=0)");
    struct Case {
        char const* command;
        std::optional<std::int32_t> degrees;
    };
    // The reader accepts one optional sign, then digits, then the closing bracket at once. An
    // empty number, a space, a second sign or a fraction gives no angle. Neither does a number
    // beyond 32 bits, which is refused and not clamped, and the command's name must match in case.
    for (auto const& c : { Case { "(AngleWarpXNow=123)", 123 }, Case { "(AngleWarpXNow=-45)", -45 }, Case { "(AngleWarpXNow=+7)", 7 },
             Case { "(AngleWarpXNow=)", {} }, Case { "(AngleWarpXNow=12", {} }, Case { "(AngleWarpXNow=1 2)", {} },
             Case { "(AngleWarpXNow=++1)", {} }, Case { "(AngleWarpXNow=99999999999)", {} }, Case { "(anglewarpxnow=5)", {} },
             Case { "(AngleWarpXNow=5.5)", {} } })
        EXPECT_EQ(angle_of_command(c.command), c.degrees) << c.command;
}

TEST(Q3DialogCamera, FieldOfViewTraceShowsTheFocalAnglesBits)
{
    // The trace prints the float's bits in hexadecimal, not its value. 76 is 1.1875 × 2^6, which
    // is stored as 42980000.
    EXPECT_EQ(set_fov_trace(76.0f), "SetFov(42980000)");
    EXPECT_EQ(set_fov_trace(0.5f), "SetFov(3f000000)");
}

TEST(Q3DialogHeads, TheHeroesMoodRisesByFourUnderHumeur)
{
    struct Case {
        std::int32_t mood;
        bool humeur;
        char const* speaker;
        std::int32_t shown;
    };
    // Both conditions must hold for the rise: the flag set and the speaker exactly "hero" in lower
    // case. Mood 2 then becomes 6; "Hero" and "vol" keep their mood even with the flag set.
    for (auto const& c : { Case { 2, true, "hero", 6 }, Case { 2, false, "hero", 2 }, Case { 2, true, "scarabee", 2 }, Case { 2, true, "Hero", 2 },
             Case { 0, true, "hero", 4 }, Case { 3, true, "vol", 3 } })
        EXPECT_EQ(head_mood(c.mood, c.humeur, c.speaker), c.shown) << c.speaker << " " << c.mood;
}

TEST(Q3DialogHeads, CameraZeroDrawsWithSceneCameraOne)
{
    // Scene cameras count from 1, so zero and negative numbers both fall back to 1, while higher
    // numbers pass through unchanged.
    EXPECT_EQ(head_scene_camera(0), 1u);
    EXPECT_EQ(head_scene_camera(-3), 1u);
    EXPECT_EQ(head_scene_camera(1), 1u);
    EXPECT_EQ(head_scene_camera(4), 4u);
}

TEST(Q3DialogHeads, TheCacheEmptiesOnlyWhenThePictureSizeChanges)
{
    HeadCache cache;
    // The first call already reports a change, since a new cache does not yet have this size.
    EXPECT_TRUE(cache.resize(640, 480));
    // An entry without a head still counts as cached, so a head that could not be built is
    // remembered too. It must survive a resize to the same size and go with a real change.
    cache.heads[{ "scar", 1 }] = std::nullopt;
    EXPECT_FALSE(cache.resize(640, 480));
    EXPECT_EQ(cache.heads.size(), 1u);
    EXPECT_TRUE(cache.resize(800, 600));
    EXPECT_TRUE(cache.heads.empty());
    EXPECT_EQ(head_texture_path(2, "scaryd"), "map/Stand2/scaryd.tga");
}

TEST(Q3DialogPlayback, PictureSizeAndVoiceLength)
{
    EXPECT_EQ(dialog_size(1024), (std::pair { 800u, 600u }));
    EXPECT_EQ(dialog_size(512), (std::pair { 640u, 480u }));
    // The length is the first argument divided by the product of the other two: 44100 / (2 ×
    // 22050) = 1 second. The next check shows a zero in the middle counted as one, which avoids a
    // division by zero.
    EXPECT_EQ(voice_seconds(44100, 2, 22050), 1.0);
    EXPECT_EQ(voice_seconds(22050, 0, 22050), 1.0);
    EXPECT_EQ(voice_seconds(300, 1, 1), 300.0);
    EXPECT_EQ(voice_seconds(0, 1, 22050), 0.0);
}

TEST(Q3DialogPlayback, NearestNeighbourScalingPicksRowsAndColumnsByIntegerDivision)
{
    // 4 × 2 source, pixel = 10 × row + column, onto 3 × 3.
    std::vector<std::uint16_t> source = { 0, 1, 2, 3, 10, 11, 12, 13 };
    std::vector<std::uint16_t> target(9, 0xFFFF);
    // Target row i reads source row 2i / 3, giving 0, 0, 1, and column j reads 4j / 3, giving 0,
    // 1, 2. The first source row therefore appears twice and the source's column 3 is not used.
    scale_nearest<std::uint16_t>(source, 4, 2, target, 3, 3);
    EXPECT_EQ(target, (std::vector<std::uint16_t> { 0, 1, 2, 0, 1, 2, 10, 11, 12 }));
    // A source smaller than its size writes nothing.
    std::vector<std::uint16_t> untouched(9, 7);
    // Seven pixels are one short of the 4 × 2 stated. The whole call must be refused, not just the
    // last pixel, so the target keeps its 7s.
    scale_nearest<std::uint16_t>(std::span<const std::uint16_t>(source).first(7), 4, 2, untouched, 3, 3);
    EXPECT_EQ(untouched, std::vector<std::uint16_t>(9, 7));
}

TEST(Q3DialogPlayback, NearestNeighbourScalingAgreesWithTheDivisionAtEverySize)
{
    // The division a pixel that the carried column replaces.
    auto const divided = [](std::vector<std::uint32_t> const& source, std::uint64_t sw, std::uint64_t sh, std::uint64_t tw, std::uint64_t th) {
        std::vector<std::uint32_t> out(tw * th);
        // The row is divided out before it is multiplied by the source width, so the index lands
        // on the start of a row. Multiplying first would let the fraction of a row shift the
        // column.
        for (std::uint64_t i = 0; i < th; ++i)
            for (std::uint64_t j = 0; j < tw; ++j)
                out[i * tw + j] = source[(sh * i) / th * sw + (sw * j) / tw];
        return out;
    };
    struct Case {
        std::uint64_t sw, sh, tw, th;
    };
    // Same size, down, up, odd and prime ratios, one column or row.
    for (auto const [sw, sh, tw, th] : { Case { 800, 600, 800, 600 }, Case { 800, 600, 640, 480 }, Case { 640, 480, 1024, 768 },
             Case { 7, 5, 3, 11 }, Case { 3, 11, 7, 5 }, Case { 13, 1, 17, 2 }, Case { 1, 9, 5, 4 }, Case { 17, 3, 1, 1 },
             Case { 800, 600, 799, 601 } }) {
        std::vector<std::uint32_t> source(sw * sh);
        // Multiplying by an odd constant modulo 2^32 gives every source pixel a different value,
        // so reading the wrong one cannot go unnoticed.
        for (std::size_t k = 0; k < source.size(); ++k)
            source[k] = std::uint32_t(k * 2654435761u);
        // The target starts with a fill value instead of zeros, since zero is the true value of
        // source pixel 0 and could hide a pixel that was not written.
        std::vector<std::uint32_t> target(tw * th, 0xDEADBEEF);
        scale_nearest<std::uint32_t>(source, sw, sh, target, tw, th);
        EXPECT_EQ(target, divided(source, sw, sh, tw, th)) << sw << "x" << sh << " onto " << tw << "x" << th;
    }
}

} // namespace

} // namespace dialog_camera_test
