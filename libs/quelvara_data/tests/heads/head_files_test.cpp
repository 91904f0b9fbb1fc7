// The talking-head file readers over files written by the test head writer,
// and the exact error each damaged file gives.
#include "quelvara_data/heads/head_files.h"

#include "quelvara_test_support/head_writer.h"

#include <gtest/gtest.h>

namespace heads_head_files_test {

namespace {

namespace head = quelvara_data::head;
namespace hw = head_writer;

// Two nodes (a parent with one textured quad, a child with one flat
// triangle) and two materials.
hw::Model two_nodes()
{
    hw::Model m;
    hw::Node root;
    // Links are indices into the node list at the end: the root names node 1 as its child, and the
    // child names node 0 as its parent.
    root.child = 1;
    root.vertices = { { 0, 0, 0 }, { 100, 0, 0 }, { 100, 100, 0 }, { 0, 100, 0 } };
    // One non-zero entry is enough for the reader to report a flag as seen on this node; the child
    // sets none and must report none.
    root.vertex_flags = { 0, 0x80, 0, 0 };
    root.normals = { { 0, 0, -32768 }, { 0, 0, 32768 } };
    hw::Group skin { "SKIN\xE9", 2, {} };
    // The trailing triples are edge keys. Key 3 closes this face and opens the next, which makes
    // it the diagonal shared by the quad's two triangles.
    skin.faces.push_back({ 0, 1, 2, { { { 0, 0 }, { 65536, 0 }, { 65536, 65536 } } }, 1, -7, 0, { 1, 2, 3 } });
    skin.faces.push_back({ 0, 2, 3, { { { 0, 0 }, { 65536, 65536 }, { 0, 65536 } } }, 1, -7, 8, { 3, 4, 5 } });
    // The group without faces comes first on purpose for the checks: the skin faces must then
    // report group 1, which a reader that skipped empty groups would number 0.
    root.groups = { hw::Group { "EMPTY", 5, {} }, skin };
    hw::Node child;
    child.parent = 0;
    child.flags = 0x10;
    child.position = { 1, 2, 3 };
    child.vertices = { { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 } };
    child.normals = { { 32768, 0, 0 } };
    hw::Group eye { "EYE", 1, {} };
    eye.faces.push_back({ 2, 1, 0, {}, 0, 5, 0, { 6, 7, 8 } });
    child.groups = { eye };
    m.nodes = { root, child };
    m.materials = { { "SKIN\xE9", "SKINTEX", 1 }, { "EYE", "", 0x1234 }, { "A_NAME_OF_20_BYTES__", "", 2 } };
    return m;
}

TEST(HeadModel, ReadsNodesFacesAndMaterials)
{
    auto model = head::F3dc::parse(hw::model_file(two_nodes()));
    ASSERT_TRUE(model) << head::message(model.error());
    ASSERT_EQ(model->nodes.size(), 2u);
    auto const& root = model->nodes[0];
    EXPECT_EQ(root.first_child, 1u);
    EXPECT_FALSE(root.parent);
    EXPECT_FALSE(root.next_sibling);
    EXPECT_EQ(model->nodes[1].parent, 0u);
    EXPECT_TRUE(root.vertex_flag_seen);
    EXPECT_FALSE(model->nodes[1].vertex_flag_seen);
    EXPECT_EQ(model->nodes[1].flags, 0x10u);
    EXPECT_EQ(model->nodes[1].position, (head::Vec3 { 1, 2, 3 }));
    ASSERT_EQ(root.groups.size(), 2u);
    EXPECT_EQ(root.groups[0].kind, 5u);
    EXPECT_EQ(root.groups[1].name, "SKIN\xE9");
    // A node's faces form one flat list across its groups, each carrying the index of its group.
    ASSERT_EQ(root.faces.size(), 2u);
    auto const& f1 = root.faces[1];
    EXPECT_EQ(f1.a, 0u);
    EXPECT_EQ(f1.b, 2u);
    EXPECT_EQ(f1.c, 3u);
    EXPECT_EQ(f1.group, 1u);
    EXPECT_EQ(f1.flags, 8u);
    EXPECT_EQ(f1.normal, 1u);
    EXPECT_EQ(f1.plane_d, -7);
    EXPECT_EQ(f1.uv[1][0], 65536);
    EXPECT_EQ(f1.uv[2][1], 65536);
    // The shared edge (key 3) has one identity in both faces.
    EXPECT_EQ(root.faces[0].edges[2], f1.edges[0]);
    EXPECT_NE(root.faces[0].edges[0], root.faces[0].edges[1]);
    auto const& eye = model->nodes[1].faces.at(0);
    EXPECT_EQ(eye.a, 2u);
    EXPECT_EQ(eye.uv[0][0], 0); // flat faces carry no uv
    ASSERT_EQ(model->materials.size(), 3u);
    EXPECT_EQ(model->materials[0].texture, "SKINTEX");
    EXPECT_EQ(model->materials[1].value, 0x1234u);
    EXPECT_EQ(model->materials[2].name, "A_NAME_OF_20_BYT"); // cut at 16 bytes
}

TEST(HeadModel, FirstSectionDecidesThePointerBase)
{
    // Moving the first section shifts what the stored pointers are counted from. A reader with a
    // fixed base would miss the child link and the faces checked below.
    hw::Model m = two_nodes();
    m.first_section = 300;
    auto model = head::F3dc::parse(hw::model_file(m));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->nodes[0].first_child, 1u);
    EXPECT_EQ(model->nodes[0].faces.size(), 2u);
}

TEST(HeadModel, DamagedFacesGiveTheirError)
{
    // Filled by the writer with the file offset of each face record, in node order: the two skin
    // faces, then the eye. The patches below are placed relative to these.
    std::vector<std::size_t> faces;
    auto const good = hw::model_file(two_nodes(), &faces);
    ASSERT_EQ(faces.size(), 3u);
    struct Case {
        char const* what;
        std::size_t at;
        std::int32_t delta;
        // Empty means that the file must still be read. Vertex pointers have to hit the start of a
        // record, whereas a normal pointer inside a record is rounded down: the face uses normal
        // 1, and 8 bytes less falls within record 0.
        std::optional<head::Error> error;
    };
    Case const cases[] = {
        { "vertex pointer not on a record", faces[0] + 8, 4, head::Error::BadVertexIndex },
        { "vertex pointer past the list", faces[0] + 32, 40 * 4, head::Error::BadVertexIndex },
        { "normal pointer past the list", faces[0] + 44, 32, head::Error::BadNormalIndex },
        { "normal pointer inside a record", faces[0] + 44, -8, std::nullopt },
    };
    for (auto const& c : cases) {
        auto bytes = good;
        // The top byte is widened to unsigned before the shift, so a value of 0x80 or more does
        // not run into the sign bit of an int.
        std::uint32_t v = bytes[c.at] | bytes[c.at + 1] << 8 | bytes[c.at + 2] << 16 | std::uint32_t(bytes[c.at + 3]) << 24;
        // A negative delta works through unsigned wrap-around: adding -8 as a 32-bit value
        // subtracts 8.
        hw::set_u32(bytes, c.at, v + std::uint32_t(c.delta));
        auto model = head::F3dc::parse(bytes);
        if (c.error) {
            ASSERT_FALSE(model) << c.what;
            EXPECT_EQ(model.error(), *c.error) << c.what;
        } else {
            ASSERT_TRUE(model) << c.what;
            EXPECT_EQ(model->nodes[0].faces[0].normal, 0u) << c.what; // 8 bytes into record 1 -> record 0
        }
    }
}

TEST(HeadModel, HostileChainsAndCountsAreRefused)
{
    std::vector<std::size_t> faces;
    auto const good = hw::model_file(two_nodes(), &faces);
    // Each call patches one 32-bit word in a fresh copy, so the faults do not add up.
    auto with = [&](std::size_t at, std::uint32_t v) {
        auto b = good;
        hw::set_u32(b, at, v);
        return head::F3dc::parse(b);
    };
    // The second face's next pointer names the first face: a loop.
    std::uint32_t const base = 32 + 4 * 2 + 4 + 44 * 3;
    // The base comes to 32 + 8 + 4 + 132 = 176 for two nodes and three materials. A stored pointer
    // is the distance from it plus one, hence the + 1.
    auto loop = with(faces[1] + 4, std::uint32_t(faces[0] - base + 1));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error(), head::Error::ChainLoop);
    // Claims 268435456 vertices, far more than the file could hold. The expected error is
    // BadCount, so the count itself must be judged and not merely the read that would run off the
    // end.
    auto lying = with(base + 124, 0x10000000); // vertex count of node 0
    ASSERT_FALSE(lying);
    EXPECT_EQ(lying.error(), head::Error::BadCount);
    auto far = with(faces[2] + 4, 0x7FFFFFF0); // next face far past the end
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error(), head::Error::Truncated);
    auto cut = good;
    // Only failure is required, since which error comes first depends on what the cut falls into.
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(head::F3dc::parse(cut));
    EXPECT_FALSE(head::F3dc::parse(std::vector<std::uint8_t>(31, 0)));
}

TEST(HeadTracks, ReadsKeysPerSection)
{
    // The second track stays at its defaults, which checks that a section without keys is read as
    // empty and not dropped.
    std::vector<hw::Track> tracks(2);
    tracks[0].length = 40;
    tracks[0].rotation = { { 0, { 0, 0, 0, 32767 } }, { 10, { 1, 2, 3, 4 } } };
    tracks[0].position = { { 5, { 7, 8, 9, 0 } } };
    auto parsed = head::parse_head_tracks(hw::tracks_file(tracks));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].length, 40u);
    ASSERT_EQ((*parsed)[0].rotation_keys.size(), 2u);
    EXPECT_EQ((*parsed)[0].rotation_keys[1].time, 10);
    EXPECT_EQ((*parsed)[0].rotation_keys[1].value, (std::array<std::int32_t, 4> { 1, 2, 3, 4 }));
    EXPECT_EQ((*parsed)[0].position_keys[0].value, (std::array<std::int32_t, 4> { 7, 8, 9, 0 }));
    EXPECT_TRUE((*parsed)[1].rotation_keys.empty());
}

TEST(HeadShapes, ShapeLengthZeroGivesOneTriple)
{
    auto bytes = hw::shapes_file({ { { 1, 2, 3 }, { 4, 5, 6 } }, { { 7, 8, 9 }, { 1, 1, 1 } } });
    // The length argument is the last index, not a count: 0 gives one triple per shape and 1 gives
    // two. There are still two shapes at length 0, although the file holds four triples, so their
    // number is not worked out from the file size.
    auto zero = head::parse_mouth_shapes(bytes, 0);
    ASSERT_TRUE(zero);
    ASSERT_EQ(zero->size(), 2u);
    EXPECT_EQ((*zero)[1].size(), 1u);
    auto one = head::parse_mouth_shapes(bytes, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ((*one)[0][1], (head::Vec3 { 4, 5, 6 }));
    // One more than this length wraps to 0 in 32 bits, so the reader must refuse it before such a
    // sum can pass for a small count.
    auto huge = head::parse_mouth_shapes(bytes, 0xFFFFFFFF);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), head::Error::BadCount);
}

TEST(HeadScene, ReadsNodesRowsCamerasAndVisemes)
{
    hw::Scene s;
    s.nodes = { 0, 1 };
    s.rows = { { 3, 4, 5 }, { 6, 7, 8 } };
    s.cameras = { { 1, 2, 3, 4, 5, 6, 1.5, 40 } };
    s.visemes[26] = { 1, 0, 2, 100, 0xFFFFFFFF, 0 };
    auto scene = head::S3d::parse(hw::scene_file(s));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->nodes, s.nodes);
    EXPECT_EQ(scene->shape_rows, s.rows);
    ASSERT_EQ(scene->cameras.size(), 1u);
    EXPECT_EQ(scene->cameras[0][7], 40.0);
    EXPECT_EQ(scene->visemes[26][3], 100u);
    // The two sizes pin the lower limit: a zero-filled file of 1004 bytes is a valid scene with
    // nothing in it, and one byte less is refused.
    EXPECT_FALSE(head::S3d::parse(std::vector<std::uint8_t>(1003, 0)));
    EXPECT_TRUE(head::S3d::parse(std::vector<std::uint8_t>(1004, 0)));
}

TEST(HeadSync, CountOfTwoIsTheSmallest)
{
    auto two = head::parse_syc(hw::syc_file({ { 0, 3 }, { 100, 26 } }));
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[1].time, 100);
    EXPECT_EQ((*two)[0].viseme, 3);
    auto one = head::parse_syc(hw::syc_file({ { 0, 3 } }));
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error(), head::Error::BadCount);
    auto cut = hw::syc_file({ { 0, 3 }, { 100, 26 } });
    cut.pop_back();
    EXPECT_EQ(head::parse_syc(cut).error(), head::Error::Truncated);
    // A zero-filled file holds no valid count either, yet Truncated is expected, so the length is
    // checked before the count.
    EXPECT_EQ(head::parse_syc(std::vector<std::uint8_t>(143, 0)).error(), head::Error::Truncated);
}

TEST(HeadTexture, ReadsShadesAndPixels)
{
    auto bytes = hw::texture_file([](std::uint32_t s, std::uint32_t p) { return s * 1000 + p; },
        [](std::uint32_t x, std::uint32_t y) { return x ^ y; });
    auto texture = head::HeadTexture::parse(bytes);
    ASSERT_TRUE(texture);
    // Shade 15 and position 7 give 15 * 1000 + 7 = 15007.
    EXPECT_EQ(texture->colour(15, 7), 15007);
    // Pixels are stored in rows of 256, so this is column 5 of row 3, and 5 ^ 3 is 6.
    EXPECT_EQ(texture->pixels[3 * 256 + 5], 6);
    // Losing a single byte must already be an error, so the reader has to ask for the full length
    // of the pixel data.
    bytes.pop_back();
    EXPECT_EQ(head::HeadTexture::parse(bytes).error(), head::Error::Truncated);
}

} // namespace

} // namespace heads_head_files_test
