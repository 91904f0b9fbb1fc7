// Scene databases: generated scenes of each file and record version, and
// hostile ones (short data, counts that lie, bad versions).
#include "quelvara2_data/db.h"
#include "quelvara_test_support/q2_script_fixtures.h"

#include <gtest/gtest.h>

namespace db_test {

namespace {

using namespace quelvara2_data::db;
namespace fx = quelvara_test_support::q2;
using K = DbError::Kind;

// The view borrows the characters of `s`, so it is good only while they live; the tests pass
// string literals, which last for the whole run.
std::span<const std::uint8_t> name(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

TEST(SceneDb, GeneratedSceneParses)
{
    auto bytes = fx::scene::small_scene(9);
    bytes.push_back(0xEE); // trailing bytes are ignored
    auto parsed = Scene::parse_len_as(bytes, false);
    ASSERT_TRUE(parsed.has_value()) << debug_string(parsed.error());
    // The bindings refer into `parsed`, so the mesh pointer compared below points into the scene's
    // own vector. `end` counts the bytes read: one less than the size, because the 0xEE stays
    // unread.
    auto const& [s, end] = *parsed;
    EXPECT_EQ(end, bytes.size() - 1);
    EXPECT_EQ(s.version, 9u);
    ASSERT_EQ(s.string_pairs.size(), 1u);
    EXPECT_EQ(s.string_pairs[0].second, "value");
    ASSERT_EQ(s.meshes.size(), 1u);
    auto const& m = s.meshes[0];
    EXPECT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.faces, (std::vector<std::uint16_t> { 0, 1, 2 }));
    EXPECT_EQ(m.face_normals4.size(), 1u);
    EXPECT_TRUE(m.face_normals.empty());
    EXPECT_EQ(m.skin_nodes, (std::vector<std::string> { "BONE" }));
    EXPECT_EQ(s.object(name("CHILD"))->parent, "ROOT");
    EXPECT_EQ(s.object(name("ROOT"))->extra_word, 0xABCDu);
    EXPECT_EQ(s.mesh(name("TRI")), &s.meshes[0]);
    EXPECT_EQ(s.mesh(name("tri")), nullptr);
    EXPECT_EQ(s.materials[0].texture(), "web.tga");
    EXPECT_EQ(s.materials[0].factor, 0.5f);
    EXPECT_EQ(s.materials[1].texture(), std::nullopt);
    EXPECT_EQ(s.materials[1].factor, 1.0f);
    auto const* n = s.node(name("morphing"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->node_word, 77u);
    EXPECT_EQ(n->rotation_keys[0].time, 10u);
    EXPECT_EQ(n->scalar_keys[0].value, 2.5f);
    EXPECT_EQ(n->position_keys[0].value, (Vec3 { 1, 2, 3 }));
    EXPECT_EQ(n->morph_targets[0].first, "smile");
    EXPECT_EQ(n->text_keys[0].value, "text");
    EXPECT_EQ(s.cameras[0].fov, 0.8f);
    EXPECT_EQ(s.lights[0].tail.size(), 10u);
}

TEST(SceneDb, VersionsAndRecordLayouts)
{
    // The two version numbers act separately: cameras exist from file version 2 on, while skin
    // nodes start at mesh version 4, and mesh version 6 moves the face normals from `face_normals`
    // to `face_normals4`.
    for (std::uint32_t version : { 0u, 1u, 2u, 5u, 8u, 11u })
        for (std::uint32_t mesh_version : { 3u, 4u, 5u, 6u, 8u }) {
            auto parsed = Scene::parse(fx::scene::small_scene(version, mesh_version));
            ASSERT_TRUE(parsed.has_value()) << version << " " << mesh_version << " " << debug_string(parsed.error());
            EXPECT_EQ(parsed->cameras.size(), version >= 2 ? 1u : 0u);
            auto const& m = parsed->meshes[0];
            EXPECT_EQ(m.skin_nodes.size(), mesh_version >= 4 ? 1u : 0u);
            EXPECT_EQ(m.face_normals.size(), mesh_version < 6 ? 1u : 0u);
            EXPECT_EQ(m.face_normals4.size(), mesh_version >= 6 ? 1u : 0u);
        }
    // Game 3's lights carry nine words: read the wrong way, the file fails
    // or differs.
    auto g3 = fx::scene::small_scene(9, 6, true);
    ASSERT_TRUE(Scene::parse_len_as(g3, true).has_value());
    EXPECT_FALSE(Scene::parse_len_as(g3, false).has_value());
}

TEST(SceneDb, HostileInput)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        DbError error;
    };
    // The second word is the file version and the third the number of string pairs. Two pairs hold
    // four strings, each with a four-byte length, so even empty ones need 16 bytes; with 15 left,
    // the count 2 is refused.
    fx::LeWriter lying_pairs;
    lying_pairs.u32(0).u32(1).u32(2).zeros(15);
    fx::LeWriter long_string;
    long_string.u32(0).u32(1).u32(1).u32(1000).zeros(8);
    // No string pairs, then a mesh count with nothing behind it. The error carries the count
    // itself instead of reporting a truncation.
    fx::LeWriter huge_meshes;
    huge_meshes.u32(0).u32(1).u32(0).u32(0xFFFFFFFF);
    auto cut = fx::scene::small_scene(9);
    cut.resize(cut.size() - 3);
    // Version 11 passes the version check and fails on the two bytes left where a four-byte count
    // belongs, while 12 is refused by its number.
    std::vector<Case> cases {
        { std::vector<std::uint8_t>(7, 0), { K::Truncated, 0 } },
        { fx::LeWriter().u32(0).u32(12).out, { K::Version, 12 } },
        { fx::LeWriter().u32(0).u32(11).u16(0).out, { K::Truncated, 0 } },
        { lying_pairs.out, { K::Count, 2 } },
        { long_string.out, { K::Count, 1000 } },
        { huge_meshes.out, { K::Count, 0xFFFFFFFF } },
        { cut, { K::Truncated, 0 } },
    };
    for (auto const& c : cases) {
        auto parsed = Scene::parse(c.bytes);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), c.error) << debug_string(parsed.error());
    }
    EXPECT_EQ(debug_string({ K::Count, 2 }), "Count(2)");
    EXPECT_EQ(debug_string({ K::Truncated, 0 }), "Truncated");
}

TEST(SceneDb, StringsEndAtNul)
{
    // The length 6 is consumed in full although the text stops at the NUL: 4 bytes of length and 6
    // of text put the reader at 10, where the next length starts.
    fx::LeWriter w;
    w.u32(6);
    for (std::uint8_t b : std::initializer_list<std::uint8_t> { 'a', 'b', 0, 'x', 'y', 'z' })
        w.u8(b);
    w.u32(2).u8(0xE9).u8('e');
    Reader r(w.out);
    EXPECT_EQ(r.string().value(), "ab");
    EXPECT_EQ(r.position(), 10u);
    // The byte 0xE9 comes out as two UTF-8 bytes. The literal is in two pieces because `e` is a
    // hex digit and would otherwise join the `\xA9` escape.
    EXPECT_EQ(r.string().value(), "\xC3\xA9"
                                  "e");
}

} // namespace

} // namespace db_test
