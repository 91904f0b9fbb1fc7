// .tef fonts: the header, the kerning table, the glyph records and the
// PNG atlas behind them.
#include "quelvara4_data/font.h"
#include "quelvara4_data/image.h"

#include "quelvara_test_support/g4_world.h"

namespace tef_test {

namespace {

using quelvara4_data::font::Font;
using quelvara4_data::font::FontError;
using Bytes = std::vector<std::uint8_t>;

// The eight-byte PNG signature. It is enough to stand for the atlas where only Font::parse is
// tested, as that does not need a whole picture.
Bytes const kPng = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

// Lowest byte first: 0x41400000 becomes 00 00 40 41.
void u32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A header of `glyphs` glyphs with the kerning flag, then what follows.
Bytes font(std::uint32_t glyphs, std::uint8_t flag)
{
    // The header is 4 + 6 * 4 + 1 = 29 bytes long, with the flag as its last byte.
    Bytes b { 'T', 'E', 'S', 'F' };
    u32(b, glyphs);
    u32(b, 0);
    u32(b, 0);
    u32(b, 0x41400000); // 12.0
    u32(b, 0x40400000); // 3.0
    u32(b, 0x41800000); // 16.0
    b.push_back(flag);
    return b;
}

TEST(Q4Tef, Failures)
{
    Bytes exactly_28 = font(0, 0);
    exactly_28.pop_back();
    Bytes jpeg_after = font(0, 0);
    // Eight bytes, as long as the PNG signature, so it is the content and not the length that
    // fails.
    jpeg_after.insert(jpeg_after.end(), { 0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0 });
    Bytes short_after = font(0, 0);
    // An incomplete signature counts as no picture, not as a truncated font.
    short_after.insert(short_after.end(), kPng.begin(), kPng.begin() + 7);
    Bytes glyph_cut = font(1, 0);
    // 43 bytes are too few for the one glyph the header promises.
    glyph_cut.resize(glyph_cut.size() + 43);
    Bytes kerning_cut = font(0, 1);
    // Two entries of 16 bytes are announced but 20 bytes follow, so the second entry is cut.
    u32(kerning_cut, 2);
    kerning_cut.resize(kerning_cut.size() + 20);
    struct Case {
        char const* what;
        Bytes bytes;
        FontError error;
    };
    // Three correct letters are still a bad magic; only with all four does a short file count as
    // truncated.
    Case const cases[] = {
        { "bad magic", { 'T', 'E', 'S', 'G', 0, 0, 0, 0 }, FontError::BadMagic },
        { "three bytes", { 'T', 'E', 'S' }, FontError::BadMagic },
        { "magic only", { 'T', 'E', 'S', 'F' }, FontError::Truncated },
        { "28 bytes", exactly_28, FontError::Truncated },
        { "a JPEG after the glyphs", jpeg_after, FontError::NoPicture },
        { "seven bytes after the glyphs", short_after, FontError::NoPicture },
        { "a glyph cut", glyph_cut, FontError::Truncated },
        { "kerning cut", kerning_cut, FontError::Truncated },
    };
    for (Case const& c : cases) {
        auto f = Font::parse(c.bytes);
        ASSERT_FALSE(f) << c.what;
        EXPECT_EQ(f.error(), c.error) << c.what;
    }
}

TEST(Q4Tef, NoGlyphsAndKerningFlags)
{
    Bytes plain = font(0, 0);
    plain.insert(plain.end(), kPng.begin(), kPng.end());
    auto f = Font::parse(plain);
    ASSERT_TRUE(f);
    // Without glyphs or kerning the atlas starts right after the 29-byte header.
    EXPECT_EQ(f->atlas_offset, 29u);
    EXPECT_EQ(f->ascent, 12.0f);
    EXPECT_EQ(f->line_height, 16.0f);
    auto atlas = f->atlas(plain);
    ASSERT_EQ(atlas.size(), 8u);
    EXPECT_TRUE(std::equal(atlas.begin(), atlas.end(), kPng.begin()));

    // Flag 2 brings in a kerning table just as flag 1 does above.
    Bytes kerned = font(0, 2);
    u32(kerned, 1);
    u32(kerned, 'A');
    u32(kerned, 'V');
    u32(kerned, 0xBFC00000); // -1.5
    u32(kerned, 0);
    kerned.insert(kerned.end(), kPng.begin(), kPng.end());
    auto k = Font::parse(kerned);
    ASSERT_TRUE(k);
    ASSERT_EQ(k->kerning.size(), 1u);
    EXPECT_EQ(k->kerning[0], (quelvara4_data::font::Kerning { 'A', 'V', -1.5f, 0 }));
    // 29 header bytes, 4 for the count and 16 for the single entry make 49.
    EXPECT_EQ(k->atlas_offset, 49u);
}

TEST(Q4Tef, GeneratedFont)
{
    G4_WORLD_OR_SKIP();
    auto bytes = world.read("Fonts/Small.tef");
    auto f = Font::parse(bytes);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->glyphs.size(), 128u);
    // 'C' is 67, so the width is 67 % 8 + 1 = 4 and atlas_x below is (67 % 16) * 8 = 24.
    EXPECT_EQ(f->glyphs['C'].width, float('C' % 8 + 1));
    EXPECT_EQ(f->glyphs['C'].atlas_x, float(('C' % 16) * 8));
    EXPECT_EQ(f->kerning.size(), 1u);
    // Here the atlas must be a real PNG that decodes; its width fits the 16 columns of 8 pixels.
    auto atlas = quelvara4_data::image::decode_png(f->atlas(bytes));
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->width, 128u);
    EXPECT_EQ(atlas->height, 96u);
}

} // namespace

} // namespace tef_test
