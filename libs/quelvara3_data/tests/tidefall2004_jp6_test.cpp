// JP6 cube containers: header checks, face order, blocks and their bounds.
#include "quelvara3_data/tidefall2004_jp6.h"

#include "quelvara_test_support/q3_cube_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace tidefall2004_jp6_test {

namespace {

using namespace quelvara3_data::tidefall2004_jp6;
namespace cube = quelvara_test_support::q3cube;

std::vector<std::uint8_t> bytes(std::initializer_list<int> v)
{
    std::vector<std::uint8_t> out;
    for (int b : v)
        out.push_back(std::uint8_t(b));
    return out;
}

TEST(Jp6, HeaderRefusals)
{
    struct Case {
        char const* what;
        std::vector<std::uint8_t> file;
        Jp6ErrorKind kind;
        std::uint32_t version;
    };
    auto short_v2 = bytes({ 'J', 'P', '6', 0, 2, 0, 2, 0 }); // 0x20002, far shorter than a header
    auto header_cut = cube::jp6_file(0x20000, 8, 8, {});
    header_cut.resize(109);
    std::vector<Case> const cases = {
        { "two bytes", bytes({ 'J', 'P' }), Jp6ErrorKind::NotJp6, 0 },
        { "JP7", bytes({ 'J', 'P', '7', 0, 0, 0, 2, 0 }), Jp6ErrorKind::NotJp6, 0 },
        { "magic and four bytes", bytes({ 'J', 'P', '6', 0, 0, 0, 2 }), Jp6ErrorKind::Truncated, 0 },
        { "version 0x20002", short_v2, Jp6ErrorKind::Version, 0x20002 },
        { "109-byte header", header_cut, Jp6ErrorKind::Truncated, 0 },
    };
    for (auto const& c : cases) {
        auto parsed = Jp6::parse(c.file);
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_EQ(parsed.error().kind, c.kind) << c.what;
        EXPECT_EQ(parsed.error().version, c.version) << c.what;
    }
    EXPECT_EQ(debug_text({ Jp6ErrorKind::Version, 0x20002 }), "Version(131074)");
    EXPECT_EQ(debug_text({ Jp6ErrorKind::NotJp6 }), "NotJp6");
    EXPECT_EQ(debug_text({ Jp6ErrorKind::Truncated }), "Truncated");
}

TEST(Jp6, PlainVersionHasNoBlocksAndAnyFourthByte)
{
    std::array<std::vector<cube::Jp6Block>, 6> faces;
    faces[0] = { { cube::kJpgTag, { 1, 2 }, std::nullopt } }; // ignored by version 0x20000
    auto file = cube::jp6_file(0x20000, 768, 767, faces);
    file[3] = 0xEE;
    auto parsed = Jp6::parse(file);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->width, 768);
    EXPECT_EQ(parsed->height, 767);
    EXPECT_EQ(parsed->extra, 7);
    ASSERT_EQ(parsed->faces.size(), 6u);
    for (auto const& face : parsed->faces) {
        EXPECT_TRUE(face.blocks.empty());
        EXPECT_FALSE(face.jpeg());
    }
}

TEST(Jp6, FacesInEngineOrderWithTheirBlocks)
{
    std::array<std::vector<cube::Jp6Block>, 6> faces;
    for (std::size_t i = 0; i < 6; ++i)
        faces[i] = { { 0x11, { 9 }, std::nullopt }, { cube::kJpgTag, { std::uint8_t(i), 1 }, std::nullopt },
            { cube::kJpgTag, { 0xEE }, std::nullopt } };
    faces[3] = {}; // size 0: no blocks
    faces[4] = { { cube::kJpgTag, {}, 0u }, { cube::kJpgTag, { 5 }, std::nullopt } }; // length 0 ends the list
    // A length of 2: the next block starts 6 bytes after this one, over the
    // top of its length field (tag 0x00330000, length 6, payload "xy").
    faces[5] = { { 0x22, { 0x33, 0x00, 6, 0, 0, 0, 'x', 'y' }, 2u } };
    // The faces point into the file's bytes: they must outlive the parse.
    auto const file = cube::jp6_file(0x20001, 8, 8, faces);
    auto parsed = Jp6::parse(file);
    ASSERT_TRUE(parsed);
    // Position 0 from table entry 2, 1 from 0, 2 from 5, 3 from 1, 4 from 3, 5 from 4.
    std::array<std::uint32_t, 6> const entries = { 2, 0, 5, 1, 3, 4 };
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(parsed->faces[k].tag_a, entries[k]);
        EXPECT_EQ(parsed->faces[k].tag_b, 100 + entries[k]);
    }
    auto jpeg0 = parsed->faces[0].jpeg(); // entry 2: the first of its two JPG blocks
    ASSERT_TRUE(jpeg0);
    EXPECT_EQ(std::vector<std::uint8_t>(jpeg0->begin(), jpeg0->end()), bytes({ 2, 1 }));
    EXPECT_TRUE(parsed->faces[4].blocks.empty()); // entry 3
    ASSERT_EQ(parsed->faces[5].blocks.size(), 1u); // entry 4: a block of length 0
    EXPECT_TRUE(parsed->faces[5].blocks[0].data.empty());
    auto const& e5 = parsed->faces[2].blocks;
    ASSERT_EQ(e5.size(), 2u);
    EXPECT_EQ(e5[0].tag, 0x22u);
    EXPECT_TRUE(e5[0].data.empty());
    EXPECT_EQ(e5[1].tag, 0x00330000u);
    EXPECT_EQ(std::vector<std::uint8_t>(e5[1].data.begin(), e5[1].data.end()), bytes({ 'x', 'y' }));
    EXPECT_FALSE(parsed->faces[2].jpeg());
}

TEST(Jp6, BlockPastTheEndFailsTheWholeParse)
{
    std::array<std::vector<cube::Jp6Block>, 6> faces;
    faces[1] = { { cube::kJpgTag, { 1, 2, 3 }, std::nullopt } };
    auto file = cube::jp6_file(0x20001, 8, 8, faces);
    EXPECT_TRUE(Jp6::parse(file));
    faces[1][0].length = 8; // one byte past the file
    auto cut = Jp6::parse(cube::jp6_file(0x20001, 8, 8, faces));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, Jp6ErrorKind::Truncated);
    faces[1][0].length = 0xFFFFFFFF;
    EXPECT_EQ(Jp6::parse(cube::jp6_file(0x20001, 8, 8, faces)).error().kind, Jp6ErrorKind::Truncated);
}

} // namespace

} // namespace tidefall2004_jp6_test
