// The talking head: loading from written files, its camera, lip sync and
// head movement, and the scanline renderer compared pixel for pixel with a
// slow reference render derived from the same geometry.
#include "quelvara_engine/game1/head_model.h"

#include "quelvara_test_support/head_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace head_test {

namespace {

namespace hw = head_writer;
using quelvara_engine::head::DialogHead;
using quelvara_engine::head::TrigTables;

// Builds a minimal head in memory, loads it through DialogHead and checks the results against
// numbers worked out by hand or by a second, slower renderer. head_files returns the files as a
// map from path to bytes, which a test may damage or replace before load serves them through a
// lookup callback. On the loaded head, lipsync and head_anim change the node's vertices and
// position; transform comes next, and render then draws into a 16-bit picture.
constexpr std::int32_t kHalf = 200;
constexpr std::uint16_t kEyeValue = 0x4000;

// The shade sits above bit 10 and the index below it, so a wrong shade and a wrong texel both
// change the colour. Shade 15 with index 3 gives 0x7803.
std::uint16_t texel_colour(std::uint32_t shade, std::uint32_t p) { return std::uint16_t(shade << 11 | p); }
// The index steps every 8 columns and every 4 rows, so drift in either texture coordinate can show
// as a wrong pixel. At x = 16, y = 8 it is 4.
std::uint32_t texel_index(std::uint32_t x, std::uint32_t y) { return (x / 8 + y / 4) & 0xFF; }

// A square of two triangles facing the camera: the upper right one flat
// (material EYE), the lower left one textured (SKIN); one scene node, one
// camera 800 units in front, a two-key track and two mouth shapes.
std::map<std::string, std::vector<std::uint8_t>> head_files(std::vector<std::pair<std::int32_t, std::int32_t>> sync
    = { { 0, 3 }, { 100, 5 }, { 200, 26 } })
{
    hw::Model m;
    hw::Node n;
    n.vertices = { { -kHalf, -kHalf, 0 }, { kHalf, -kHalf, 0 }, { kHalf, kHalf, 0 }, { -kHalf, kHalf, 0 } };
    n.normals = { { 0, 0, -32768 } };
    n.radius = 2 * kHalf;
    hw::Group eye { "EYE", 1, {} };
    // Corners 0, 2, 1 are upper left, lower right and upper right. The other face uses 0, 3, 2, so
    // the two share the diagonal from 0 to 2.
    eye.faces.push_back({ 0, 2, 1, {}, 0, -32768, 0, { 1, 2, 3 } });
    hw::Group skin { "SKIN", 2, {} };
    // Texture coordinates are 16.16 in corner order: (0, 0) upper left, (0, 255) lower left, (255,
    // 255) lower right. The reference render relies on u growing to the right and v downwards.
    skin.faces.push_back({ 0, 3, 2, { { { 0, 0 }, { 0, 255 << 16 }, { 255 << 16, 255 << 16 } } }, 0, -32768, 0, { 4, 5, 6 } });
    n.groups = { eye, skin };
    m.nodes = { n };
    m.materials = { { "SKIN", "face", 0 }, { "EYE", "", kEyeValue } };

    std::vector<hw::Track> tracks(1);
    tracks[0].length = 40;
    // Both keys hold the identity quaternion, so the track moves the position alone: z goes from 0
    // to 400 over 40 frames.
    tracks[0].rotation = { { 0, { 0, 0, 0, 32767 } }, { 40, { 0, 0, 0, 32767 } } };
    tracks[0].position = { { 0, { 0, 0, 0, 0 } }, { 40, { 0, 0, 400, 0 } } };

    // Only the lower corners take grow, so blending the two shapes shows in model vertices 2 and 3
    // alone.
    auto shape = [](std::int32_t grow) {
        return std::vector<hw::Vec3> { { 0, 0, 0 }, { -kHalf, -kHalf, 0 }, { kHalf, -kHalf, 0 }, { kHalf, kHalf + grow, 0 },
            { -kHalf, kHalf + grow, 0 } };
    };
    hw::Scene s;
    s.nodes = { 0 };
    s.rows = { { 0, 1 } };
    s.cameras = { { 0, 0, 0, 0, 0, -800, 1.0, 60.0 } };
    // The visemes share one record except 5, which leads with shape 1, so a blend from 3 to 5
    // lowers the bottom corners.
    for (auto& v : s.visemes)
        v = { 0, 0, 1, 0, 0xFFFFFFFF, 0 };
    s.visemes[5] = { 1, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0 };

    // Lookup is by exact match, so these keys must be spelled as DialogHead asks for them: upper
    // case with backslashes, although load passes lower-case names.
    return {
        { "DIALOG\\PERSO\\MODEL.3DC", hw::model_file(m) },
        { "DIALOG\\PERSO\\MOVE.3DA", hw::tracks_file(tracks) },
        { "DIALOG\\PERSO\\MOUTH.3DA", hw::shapes_file({ shape(0), shape(40) }) },
        { "DIALOG\\PERSO\\SCENE.S3D", hw::scene_file(s) },
        { "WAV\\QVA0004A.SYC", hw::syc_file(sync) },
        { "DIALOG\\MAPS\\FACE.3DM", hw::texture_file(texel_colour, texel_index) },
    };
}

// Camera number 2 selects the scene's single camera; 1 and 3 are refused.
std::optional<DialogHead> load(std::map<std::string, std::vector<std::uint8_t>> const& files, std::int32_t camera = 2)
{
    auto get = [&](std::string const& path) -> std::optional<std::vector<std::uint8_t>> {
        auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    };
    return DialogHead::load(get, { "model", "move", "mouth", "scene" }, "qva0004a.syc", camera);
}

TEST(HeadTables, HoldTheGamesValues)
{
    // A full turn is 4096 steps and 1.0 is 32767, so sin[1] is 32767 * sin(2 pi / 4096), cut to
    // 50. The acos index runs from -1 at 0 through 0 at 2048, giving a half turn (2048) and a
    // quarter turn (1024).
    auto const& t = TrigTables::get();
    EXPECT_EQ(t.sin[0], 0);
    EXPECT_EQ(t.sin[1], 50);
    EXPECT_EQ(t.sin[1024], 32767);
    EXPECT_EQ(t.sin[3072], -32767);
    EXPECT_EQ(t.acos[0], 2048);
    EXPECT_EQ(t.acos[2048], 1024);
    EXPECT_EQ(t.acos[4095], 20);
}

TEST(HeadPaths, UpperCaseOnlyAsciiLetters)
{
    // The scene name is the first argument but the fourth path. Byte 0xE9 is outside ASCII and
    // must pass through unchanged.
    auto p = quelvara_engine::head::head_paths("scene", "mod\xE9l", "t", "u", "qva0001a.syc");
    EXPECT_EQ(p[0], "DIALOG\\PERSO\\MOD\xE9L.3DC");
    EXPECT_EQ(p[1], "DIALOG\\PERSO\\T.3DA");
    EXPECT_EQ(p[3], "DIALOG\\PERSO\\SCENE.S3D");
    EXPECT_EQ(p[4], "WAV\\QVA0001A.SYC");
}

TEST(HeadLoad, BuildsEdgesTexturesAndCamera)
{
    auto head = load(head_files());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->edges.size(), 6u + 6u);
    EXPECT_EQ(head->textures.size(), 1u);
    EXPECT_EQ(head->texture_of.at("SKIN"), 0);
    // Frames 0 to 40 both count, hence one more than the track length.
    EXPECT_EQ(head->anim_frames, 41);
    EXPECT_EQ(head->focal[0], 554); // 320 / tan(30 degrees)
    EXPECT_EQ(head->centre, (std::array<std::int32_t, 2> { 320, 240 }));
    EXPECT_EQ(head->view_rotation, (quelvara_engine::head::Matrix { 32768, 0, 0, 0, 32768, 0, 0, 0, 32768 }));
    EXPECT_EQ(head->view_translation, (hw::Vec3 { 0, 0, 800 }));
    // This is 320 / 554 with 32768 as 1.0, negated: -18927 after truncation toward zero.
    EXPECT_EQ(head->slope[0], (640 << 15) / -1108);

    // The scale is in sixteenths, so 24 enlarges by 1.5 and the focal length 554 becomes 831.
    auto big = head->scaled(24);
    EXPECT_EQ(big.width, 960);
    EXPECT_EQ(big.height, 720);
    EXPECT_EQ(big.focal[0], 554 * 24 / 16);
    EXPECT_EQ(big.centre, (std::array<std::int32_t, 2> { 480, 360 }));
}

TEST(HeadLoad, RefusesWhatItCannotBuild)
{
    EXPECT_FALSE(load(head_files(), 1));
    EXPECT_FALSE(load(head_files(), 3)); // one camera only
    auto files = head_files();
    files.erase("DIALOG\\MAPS\\FACE.3DM");
    EXPECT_FALSE(load(files));
    files = head_files();
    files["DIALOG\\MAPS\\FACE.3DM"].resize(1000);
    EXPECT_FALSE(load(files));
    files = head_files();
    // The model has only node 0, so a scene naming node 3 cannot be built.
    hw::Scene bad;
    bad.nodes = { 3 };
    bad.rows = { { 0 } };
    bad.cameras = { { 0, 0, 0, 0, 0, -800, 1.0, 60.0 } };
    files["DIALOG\\PERSO\\SCENE.S3D"] = hw::scene_file(bad);
    EXPECT_FALSE(load(files));
}

TEST(HeadLipSync, FollowsTheTimingRecords)
{
    auto head = load(head_files());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->lipsync(0), 0);
    EXPECT_EQ(head->sync_cursor, 1u);
    EXPECT_EQ(head->blend, 0);
    EXPECT_EQ(head->lipsync(50), 0);
    // Time 50 lies halfway between the records at 0 and 100, so the blend is 50 * 255 / 100, cut
    // to 127.
    EXPECT_EQ(head->source_viseme, 3);
    EXPECT_EQ(head->target_viseme, 5);
    EXPECT_EQ(head->blend, 127);
    // Viseme 5 opens the mouth (shape 1) at half weight: the lower corners
    // move 40 * 127 / 256 units down from the shape-0 position.
    EXPECT_EQ(head->nodes[0].model.vertices[2][1], (kHalf * (256 - 127) + (kHalf + 40) * 127) >> 8);
    // Here the record ahead is 26, which gives no target viseme. The call returns -1 and leaves
    // the cursor and the blend as the previous call set them.
    EXPECT_EQ(head->lipsync(150), -1);
    EXPECT_EQ(head->sync_cursor, 1u);
    EXPECT_EQ(head->target_viseme, -1);
    EXPECT_EQ(head->blend, 127);
}

TEST(HeadLipSync, VisemesOutOfRangeKeepThePreviousOne)
{
    // Neither 27 nor -5 is accepted, and a fresh head has no earlier viseme, so both ends stay -1
    // while the call still succeeds.
    auto head = load(head_files({ { 0, 27 }, { 100, -5 }, { 200, 26 } }));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->lipsync(50), 0);
    EXPECT_EQ(head->source_viseme, -1);
    EXPECT_EQ(head->target_viseme, -1);
}

TEST(HeadMovement, PositionKeysInterpolateAndHold)
{
    auto head = load(head_files());
    ASSERT_TRUE(head);
    // Weights are in 256ths: frame 10 of 40 is 64, which puts z at 100.
    head->anim_frame = 10;
    head->head_anim();
    EXPECT_EQ(head->nodes[0].model.position[2], (400 * 64) >> 8);
    EXPECT_EQ(head->nodes[0].model.rotation[0], 32768 - 0); // identity kept
    head->anim_frame = 40;
    head->head_anim();
    EXPECT_EQ(head->nodes[0].model.position[2], 400);
    head->anim_frame = 41; // past the track: nothing moves
    // 7 is neither key's value, so a write by head_anim would show.
    head->nodes[0].model.position[2] = 7;
    head->head_anim();
    EXPECT_EQ(head->nodes[0].model.position[2], 7);
}

// ---------------------------------------------------------------- rendering

struct Corner {
    std::int32_t x, y;
};

// Screen position of a model point on the plane z = 0, by the pinhole
// camera the scene describes: 800 units away, focal 320 / tan(30 deg).
Corner project(std::int32_t x, std::int32_t y, std::int32_t focal)
{
    // Division truncates toward zero, which keeps the square symmetric: 554 * 200 / 800 gives 138,
    // so x runs from 182 to 458 and y from 102 to 378.
    return { 320 + focal * x / 800, 240 + focal * y / 800 };
}

// x (16.16) of an edge from upper corner a to lower corner b on row y, as
// sampled at row centres with the edge's per-row step.
std::int32_t edge_x(Corner a, std::int32_t y, double slope)
{
    std::int32_t const dx = std::int32_t(slope * 65536.0);
    // Starting half a step back and adding one step for the first row samples it at its centre.
    // With slope 1 from x = 182, the first row gives 182.5 and the next 183.5.
    std::int32_t const x = std::int32_t(double(a.x << 16) - dx / 2.0);
    return x + (y - a.y + 1) * dx;
}

TEST(HeadRender, MatchesTheReferenceRender)
{
    auto head = load(head_files());
    ASSERT_TRUE(head);
    head->transform();
    ASSERT_EQ(head->main_node, 0u);
    std::vector<std::uint16_t> picture(640 * 480, 0x1234);
    head->render(picture, 640);

    std::int32_t const f = head->focal[0];
    Corner const tl = project(-kHalf, -kHalf, f), tr = project(kHalf, -kHalf, f);
    Corner const br = project(kHalf, kHalf, f), bl = project(-kHalf, kHalf, f);
    std::vector<std::uint16_t> expected(640 * 480, 0x1234);
    std::uint16_t const flat = static_cast<std::uint16_t>(kEyeValue + 5000);
    // The textured face's gradient along x and its left edge's steps.
    std::int32_t const w = br.x - bl.x;
    std::int32_t const h = bl.y - tl.y;
    // The mix of float and double is part of the expected result: different rounding changes the
    // per-pixel step, and over a long row that can select another texel.
    float const rho = 1.0f / float(-(w * h));
    std::int32_t const dudx = std::int32_t(float(double(rho) * (-(double(h) * double(float(255 << 16))))));
    float const g = float(1.0 / double(h));
    std::int32_t const dv = std::int32_t(double(g) * double(float(255 << 16)));
    std::int32_t const v0 = std::int32_t(0 - dv / 2.0);
    double const diagonal = double(br.x - tl.x) / double(br.y - tl.y);
    for (std::int32_t y = tl.y; y < br.y; ++y) {
        std::int32_t const split = edge_x(tl, y, diagonal) >> 16;
        std::int32_t const left = edge_x(tl, y, 0.0) >> 16;
        std::int32_t const right = edge_x(tr, y, 0.0) >> 16;
        std::int32_t u = 0;
        std::int32_t const v = v0 + (y - tl.y + 1) * dv;
        for (std::int32_t x = left; x < split; ++x) {
            // Both coordinates are 16.16. Shifting v by 8 and clearing the low byte leaves its
            // whole part times 256, so v = 3.5 and u = 7.2 give 3 * 256 + 7 = 775.
            std::int32_t const i = ((v >> 8) & ~0xFF) + (u >> 16);
            std::uint32_t const index = i >= 0 && i < 65536 ? texel_index(std::uint32_t(i) & 0xFF, std::uint32_t(i) >> 8) : 0;
            expected[std::size_t(y) * 640 + std::size_t(x)] = texel_colour(15, index);
            u += dudx;
        }
        for (std::int32_t x = split; x < right; ++x)
            expected[std::size_t(y) * 640 + std::size_t(x)] = flat;
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < picture.size(); ++i)
        differing += picture[i] != expected[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(picture[std::size_t(tl.y + 10) * 640 + std::size_t(tr.x - 2)], flat);
    EXPECT_EQ(picture[std::size_t(tl.y - 1) * 640 + 320], 0x1234);
}

TEST(HeadRender, MaskCoversExactlyTheDrawnPixels)
{
    auto head = load(head_files());
    ASSERT_TRUE(head);
    head->transform();
    std::vector<std::uint16_t> picture(640 * 480, 0x1234);
    std::vector<std::uint8_t> mask(640 * 480, 0);
    // rasterise draws from the lists made here, so build_lists must come first, after transform.
    // The comparison below works because no drawn colour equals 0x1234: the flat one is 0x5388 and
    // the textured ones start at 0x7800.
    head->build_lists();
    head->rasterise(picture, 640, mask);
    for (std::size_t i = 0; i < picture.size(); ++i)
        ASSERT_EQ(mask[i] == 1, picture[i] != 0x1234) << i;
}

TEST(HeadRender, ScaledCopyDrawsTheSameHeadLarger)
{
    auto head = load(head_files());
    ASSERT_TRUE(head);
    auto big = head->scaled(32);
    big.transform();
    std::vector<std::uint16_t> picture(1280 * 960, 0);
    big.render(picture, 1280);
    std::size_t drawn = 0;
    for (auto p : picture)
        drawn += p != 0;
    // Focal length 1108 gives 277 pixels each way, a side of 554. The tolerance allows about one
    // pixel along each of the four edges.
    std::int32_t const side = 2 * (big.focal[0] * kHalf / 800);
    EXPECT_NEAR(double(drawn), double(side) * side, 4.0 * side);
    // The diagonal crosses row 480 at the centre, x = 640, so 100 pixels to the right lies in the
    // flat triangle.
    EXPECT_EQ(picture[480 * 1280 + 640 + 100], static_cast<std::uint16_t>(kEyeValue + 5000));
}

TEST(HeadRender, FacingAwayOrBehindDrawsNothing)
{
    auto files = head_files();
    hw::Scene s;
    s.nodes = { 0 };
    s.rows = { { 0, 1 } };
    s.cameras = { { 0, 0, 0, 0, 0, 800, 1.0, 60.0 } }; // from behind
    files["DIALOG\\PERSO\\SCENE.S3D"] = hw::scene_file(s);
    auto head = load(files);
    ASSERT_TRUE(head);
    head->transform();
    std::vector<std::uint16_t> picture(640 * 480, 0);
    head->render(picture, 640);
    for (auto p : picture)
        ASSERT_EQ(p, 0);
}

TEST(HeadHostile, CyclesWildUvsAndUnorderedTimingStayBounded)
{
    auto files = head_files({ { 500, 3 }, { 100, 5 }, { 50, 99 }, { 300, 26 } });
    hw::Model m;
    hw::Node n;
    // Following child or sibling leads back to node 0, so loading and drawing must not walk these
    // links without end.
    n.child = 0; // the node is its own child
    n.sibling = 0;
    n.vertices = { { -kHalf, -kHalf, 0 }, { kHalf, -kHalf, 0 }, { kHalf, kHalf, 0 }, { -kHalf, kHalf, 0 } };
    n.normals = { { 0, 0, -32768 } };
    n.radius = 2 * kHalf;
    hw::Group wild { "SKIN", 2, {} };
    wild.faces.push_back({ 0, 3, 2, { { { -65536, -65536 }, { 0x7FFFFFFF, 5 << 16 }, { INT32_MIN, 0x7FFFFFFF } } }, 0, -32768, 0,
        { 1, 2, 3 } });
    hw::Group persp { "SKIN", 9, {} };
    persp.faces.push_back({ 0, 2, 1, { { { 0, 0 }, { 900 << 16, -(700 << 16) }, { 65536, 65536 } } }, 0, -32768, 0, { 3, 4, 5 } });
    n.groups = { wild, persp };
    m.nodes = { n };
    m.materials = { { "SKIN", "face", 0 } };
    files["DIALOG\\PERSO\\MODEL.3DC"] = hw::model_file(m);
    auto head = load(files);
    ASSERT_TRUE(head);
    std::vector<std::uint16_t> picture(640 * 480, 0);
    // Times step backwards as well as forwards, so the cursor cannot count on rising input.
    for (std::int32_t t : { 0, 60, 40, 200, 299, 300 }) {
        if (head->lipsync(t) < 0)
            head->neutral();
        EXPECT_LE(head->blend, 255);
        EXPECT_GE(head->blend, 0);
        head->transform();
        head->render(picture, 640);
    }
    // The picture is not cleared between the six renders, so this counts pixels that any of them
    // left non-zero.
    std::size_t drawn = 0;
    for (auto p : picture)
        drawn += p != 0;
    EXPECT_GT(drawn, 1000u);
    // A picture too small for the head's size draws only what fits.
    std::vector<std::uint16_t> tiny(640 * 10, 0);
    head->transform();
    head->render(tiny, 640);
}

} // namespace

} // namespace head_test
