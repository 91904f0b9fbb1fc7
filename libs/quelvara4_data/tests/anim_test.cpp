// anim.anim: the outer header, the bounded inflate, the records and the
// counts checked before anything is reserved.
#include "quelvara4_data/anim.h"
#include "quelvara4_data/wpa.h"

#include "quelvara_test_support/g4_world.h"

#include <zlib.h>

namespace anim_test {

namespace {

using quelvara4_data::anim::Anim;
using quelvara4_data::anim::AnimError;
using Kind = AnimError::Kind;
using Bytes = std::vector<std::uint8_t>;

// Builds animation files byte by byte and checks what the parser makes of them. This helper writes
// numbers low byte first, so 9 becomes 09 00 00 00; inner lays out a small valid animation, and
// outer compresses it and puts the header in front. The error cases each damage one part of such a
// file. Two tests call inflate_exact and parse_raw directly, and the last reads an animation out
// of a package in a generated world.
void u32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes compress(Bytes const& raw)
{
    // compressBound gives the largest size the stream can need. compress2 then overwrites size
    // with the real one, and the resize drops the unused tail, so packed.size() is the exact
    // stream length.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// The outer file around `raw`, declaring `declared` inflated bytes.
Bytes outer(Bytes const& raw, std::uint32_t declared)
{
    Bytes packed = compress(raw);
    // The header takes nine bytes: the version, the packed length and the declared inflated
    // length.
    Bytes out { 1 };
    u32(out, static_cast<std::uint32_t>(packed.size()));
    u32(out, declared);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// An inner animation with one tile "t" of one range and one pick mesh.
Bytes inner()
{
    // Each list is preceded by its count, and the name by its length. The whole comes to 70 bytes.
    Bytes b { 1 };
    u32(b, 9);  // head value
    u32(b, 1);  // tiles
    u32(b, 1);
    b.push_back('t');
    u32(b, 1);  // ranges
    u32(b, 5);  // value
    u32(b, 1);  // points
    for (int i = 0; i < 3; ++i)
        u32(b, 0x3F800000); // 1.0f
    u32(b, 0);  // coords
    u32(b, 2);  // indices
    u32(b, 0);
    u32(b, 1);
    u32(b, 1);  // picks
    u32(b, 3);  // value
    u32(b, 0);  // points
    u32(b, 0);  // indices
    return b;
}

TEST(Q4Anim, ReadsTilesAndPicks)
{
    auto a = Anim::parse(outer(inner(), static_cast<std::uint32_t>(inner().size())));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->head_value, 9u);
    ASSERT_EQ(a->tiles.size(), 1u);
    EXPECT_EQ(a->tiles[0].name, "t");
    ASSERT_EQ(a->tiles[0].ranges.size(), 1u);
    EXPECT_EQ(a->tiles[0].ranges[0].value, 5u);
    EXPECT_EQ(a->tiles[0].ranges[0].points.at(0), (quelvara4_data::anim::Vec3 { 1, 1, 1 }));
    EXPECT_EQ(a->tiles[0].ranges[0].indices, (std::vector<std::uint32_t> { 0, 1 }));
    ASSERT_EQ(a->picks.size(), 1u);
    EXPECT_EQ(a->picks[0].value, 3u);
}

TEST(Q4Anim, Errors)
{
    Bytes raw = inner();
    // The true inflated length; the cases declare it, or one more or less, to agree or disagree
    // with the stream.
    auto const n = static_cast<std::uint32_t>(raw.size());
    Bytes empty_anim { 1 };
    u32(empty_anim, 0);
    u32(empty_anim, 0);
    u32(empty_anim, 0);
    Bytes thousand_tiles { 1 };
    u32(thousand_tiles, 0);
    u32(thousand_tiles, 1000);
    // Nine bytes are written so far and the resize adds eleven zeros, far too few for the 1000
    // tiles announced.
    thousand_tiles.resize(20);
    Bytes trailing = raw;
    trailing.push_back(0);
    Bytes outer_v2 = outer(raw, n);
    // The outer version lies outside the stream and can be changed in the finished file. The inner
    // version is compressed with the rest, so it must be changed before outer is called.
    outer_v2[0] = 2;
    Bytes inner_v3 = raw;
    inner_v3[0] = 3;
    Bytes cut = outer(raw, n);
    // The header still promises the full packed length, so the missing last byte shows as
    // Truncated and not as a broken stream.
    cut.resize(cut.size() - 1);

    struct Case {
        char const* what;
        Bytes bytes;
        AnimError error;
        char const* text;
    };
    // The number in each error is the version found or the count of bytes left over, and 0 for the
    // other kinds. The trailing case declares n + 1, so inflating succeeds and the extra byte is
    // found only after the animation is read.
    Case const cases[] = {
        { "declared R + 1", outer(raw, n + 1), { Kind::ZlibBroken, 0 }, "animation's zlib stream broken" },
        { "declared R - 1", outer(raw, n - 1), { Kind::ZlibBroken, 0 }, "animation's zlib stream broken" },
        { "a lying length of 4 GiB", outer(raw, 0xFFFFFFFF), { Kind::ZlibBroken, 0 }, "animation's zlib stream broken" },
        { "stream cut", cut, { Kind::Truncated, 0 }, "animation truncated" },
        { "empty", {}, { Kind::Truncated, 0 }, "animation truncated" },
        { "outer version", outer_v2, { Kind::OuterVersion, 2 }, "zlib stream version 2, only 1 is read" },
        { "inner version", outer(inner_v3, n), { Kind::InnerVersion, 3 }, "animation version 3, only 1 is read" },
        { "1000 tiles in 20 bytes", outer(thousand_tiles, 20), { Kind::Truncated, 0 }, "animation truncated" },
        { "a trailing byte", outer(trailing, n + 1), { Kind::TrailingBytes, 1 }, "1 bytes after the animation" },
    };
    for (Case const& c : cases) {
        auto a = Anim::parse(c.bytes);
        ASSERT_FALSE(a) << c.what;
        EXPECT_EQ(a.error(), c.error) << c.what;
        EXPECT_EQ(quelvara4_data::anim::message(a.error()), c.text) << c.what;
    }
    // T = K = 0: thirteen inflated bytes and empty lists.
    ASSERT_EQ(empty_anim.size(), 13u);
    auto a = Anim::parse(outer(empty_anim, 13));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->tiles.empty());
    EXPECT_TRUE(a->picks.empty());
}

TEST(Q4Anim, InflateNeverPassesTheDeclaredLength)
{
    Bytes zeros(1 << 20, 0);
    Bytes packed = compress(zeros);
    // The stream holds a full mebibyte, so a limit of 4096 must make the call fail and not return
    // a shortened result.
    EXPECT_FALSE(quelvara4_data::anim::inflate_exact(packed, 4096));
    auto whole = quelvara4_data::anim::inflate_exact(packed, 1 << 20);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), std::size_t(1) << 20);
}

TEST(Q4Anim, LatinNames)
{
    // parse_raw takes the inner bytes as they are, so there is no outer header or compression
    // here.
    Bytes b { 1 };
    u32(b, 0);
    u32(b, 1);
    u32(b, 2);
    b.push_back(0xE9);
    b.push_back(0xFF);
    u32(b, 0);
    u32(b, 0);
    auto a = Anim::parse_raw(b);
    ASSERT_TRUE(a);
    // Each name byte is read as a Latin-1 character and stored as UTF-8: E9 becomes C3 A9 and FF
    // becomes C3 BF.
    EXPECT_EQ(a->tiles.at(0).name, "\xC3\xA9\xC3\xBF");
}

TEST(Q4Anim, GeneratedSceneAnimation)
{
    G4_WORLD_OR_SKIP();
    quelvara_data::StdDir dir(world.folder);
    std::string path = "3D/Harbour/Quay/PC-MacOSX/background.wpa";
    auto package = quelvara4_data::wpa::Package::open(dir, path);
    // Opening can fail, or succeed and hold no package, so both levels are checked before the
    // double dereference below.
    ASSERT_TRUE(package && *package);
    auto const* entry = (*package)->entry("anim.anim");
    ASSERT_TRUE(entry);
    auto bytes = (*package)->read(dir, path, *entry);
    ASSERT_TRUE(bytes);
    auto a = Anim::parse(*bytes);
    ASSERT_TRUE(a) << quelvara4_data::anim::message(a.error());
    EXPECT_EQ(a->head_value, 7u);
    ASSERT_EQ(a->tiles.size(), 3u);
    EXPECT_EQ(a->tiles[0].name, "tile.jpg");
    EXPECT_EQ(a->tiles[0].ranges.at(0).coords.at(2), (quelvara4_data::anim::Vec2 { 1, 1 }));
    EXPECT_EQ(a->tiles[1].ranges.at(0).coords.at(0), (quelvara4_data::anim::Vec2 { 0.5f, 0.5f }));
    EXPECT_EQ(a->picks.at(0).value, 3u);
    // Each tile name must lead to an image source in the package the animation came from.
    for (auto const& tile : a->tiles)
        EXPECT_TRUE(quelvara4_data::wpa::TileSource::resolve(**package, tile.name)) << tile.name;
}

} // namespace

} // namespace anim_test
