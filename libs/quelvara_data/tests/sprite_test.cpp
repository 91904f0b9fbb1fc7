// Tests of the SPR, SPW and 15-bit TGA decoders.
#include "quelvara_data/sprite.h"

#include "allocation_meter.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

// Bank tests measure the bytes a decode holds.
QUELVARA_DEFINE_ALLOCATION_METER()

namespace sprite_test {

using namespace quelvara_data::sprite;

namespace {

using ByteVec = std::vector<std::uint8_t>;

void put16(ByteVec& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(ByteVec& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void set32(ByteVec& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

// One sprite of an SPR builder: header values and one run-code string per row.
struct SprSpec {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int16_t hot_x = 0;
    std::int16_t hot_y = 0;
    std::vector<ByteVec> rows;
};

// Layout: flags u16, [palette 512 when flags & 4], [512 skipped when
// flags & 8], count u16, count u32 offsets from the table start, then each
// sprite: header 8 bytes, height u32 row offsets from the end of that
// table, the rows' codes.
struct SprBuilder {
    std::uint16_t flags = 4;
    std::vector<std::uint16_t> palette = std::vector<std::uint16_t>(256, 0);
    std::optional<std::uint16_t> count; // default: the number of sprites
    std::vector<SprSpec> sprites;

    ByteVec build() const
    {
        ByteVec b;
        put16(b, flags);
        if (flags & 4)
            for (auto c : palette)
                put16(b, c);
        if (flags & 8)
            b.insert(b.end(), 512, 0xAA);
        put16(b, count.value_or(std::uint16_t(sprites.size())));
        std::size_t table = b.size();
        b.resize(b.size() + 4 * sprites.size());
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            auto const& s = sprites[i];
            set32(b, table + 4 * i, std::uint32_t(b.size() - table));
            put16(b, s.width);
            put16(b, s.height);
            put16(b, std::uint16_t(s.hot_x));
            put16(b, std::uint16_t(s.hot_y));
            std::size_t rows_at = b.size();
            b.resize(b.size() + 4 * s.rows.size());
            std::size_t base = b.size();
            for (std::size_t r = 0; r < s.rows.size(); ++r) {
                set32(b, rows_at + 4 * r, std::uint32_t(b.size() - base));
                b.insert(b.end(), s.rows[r].begin(), s.rows[r].end());
            }
        }
        return b;
    }
};

constexpr std::uint16_t T = 0xFFFF; // marks a transparent expected pixel

SprBuilder three_by_two()
{
    SprBuilder s;
    s.palette[1] = 0x7FFF; // white 555 -> 0xFFDF
    s.palette[2] = 0x001F; // blue
    s.palette[3] = 0x03E0; // green 555 -> 0x07C0
    s.palette[4] = 0x7C00; // red 555 -> 0xF800
    // Row 0: skip 1, literal [1, 2]. Row 1: shaded (shade 5, index 3), skip 2.
    s.sprites.push_back({ 3, 2, 1, -2, { { 0x01, 0x42, 1, 2 }, { 0x81, 5, 3, 0x02 } } });
    return s;
}

} // namespace

TEST(Spr, Rgb555ToRgb565)
{
    EXPECT_EQ(rgb555_to_565(0x7FFF), 0xFFDF);
    EXPECT_EQ(rgb555_to_565(0x7C00), 0xF800);
    EXPECT_EQ(rgb555_to_565(0x03E0), 0x07C0);
    EXPECT_EQ(rgb555_to_565(0x001F), 0x001F);
    EXPECT_EQ(rgb555_to_565(0x8000), 0x0000); // the top bit is dropped
}

TEST(Spr, DecodesRunsWithPaletteAndMask)
{
    auto bank = read_spr_file(three_by_two().build(), 640, 480);
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->size(), 1u);
    auto const& s = (*bank)[0];
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.hot_x, 1);
    EXPECT_EQ(s.hot_y, -2);
    ASSERT_TRUE(s.image);
    EXPECT_EQ(s.image->pixels, (std::vector<std::uint16_t> { 0, 0xFFDF, 0x001F, 0x07C0, 0, 0 }));
    EXPECT_EQ(s.image->mask, (std::vector<std::uint8_t> { 0xFE, 0xFF, 0xFF, 5, 0xFE, 0xFE }));
}

TEST(Spr, FlagsGovernPaletteAndSkippedBlock)
{
    // Bit 3 skips 512 bytes before the count.
    auto b = three_by_two();
    b.flags = 4 | 8;
    auto bank = read_spr_file(b.build(), 640, 480);
    ASSERT_TRUE(bank);
    EXPECT_EQ((*bank)[0].image->pixels[1], 0xFFDF);
    // Without bit 2 every palette entry is 0.
    b.flags = 0;
    bank = read_spr_file(b.build(), 640, 480);
    ASSERT_TRUE(bank);
    EXPECT_EQ((*bank)[0].image->pixels, (std::vector<std::uint16_t>(6, 0)));
    EXPECT_EQ((*bank)[0].image->mask[1], 0xFF);
}

TEST(Spr, CountLimits)
{
    struct Case {
        std::uint16_t count;
        bool accepted;
    } cases[] = { { 0, false }, { 1, true }, { 256, true }, { 257, false }, { 0xFFFF, false } };
    for (auto c : cases) {
        SprBuilder b;
        b.count = c.count;
        for (int i = 0; i < std::min<int>(c.count, 256); ++i)
            b.sprites.push_back({ 1, 1, 0, 0, { { 0x41, 7 } } });
        auto bank = read_spr_file(b.build(), 640, 480);
        EXPECT_EQ(bank.has_value(), c.accepted) << c.count;
        if (bank) {
            EXPECT_EQ(bank->size(), c.count);
        } else {
            EXPECT_EQ(bank.error(), Error::BadSpriteCount) << c.count;
        }
    }
}

TEST(Spr, HostileBanksSayWhatIsWrong)
{
    SprBuilder one;
    one.sprites.push_back({ 1, 1, 0, 0, { { 0x41, 7 } } });
    auto whole = one.build();
    SprBuilder none;
    none.count = 0;
    SprBuilder many = one;
    many.count = 257;
    struct Case {
        char const* name;
        ByteVec bytes;
        Error error;
    } cases[] = {
        { "empty", {}, Error::TruncatedHeader },
        { "flags only", ByteVec(whole.begin(), whole.begin() + 2), Error::TruncatedHeader },
        { "inside the palette", ByteVec(whole.begin(), whole.begin() + 300), Error::TruncatedHeader },
        { "before the count", ByteVec(whole.begin(), whole.begin() + 2 + 512), Error::TruncatedHeader },
        { "no sprites", none.build(), Error::BadSpriteCount },
        { "257 sprites", many.build(), Error::BadSpriteCount },
    };
    for (auto const& c : cases) {
        auto bank = read_spr_file(c.bytes, 640, 480);
        ASSERT_FALSE(bank) << c.name;
        EXPECT_EQ(bank.error(), c.error) << c.name;
        EXPECT_TRUE(message(bank.error()).starts_with("Sprite: ")) << c.name;
    }
}

TEST(Spr, SizeChecksKeepSlotAndHeader)
{
    struct Case {
        std::uint16_t width, height;
        bool decoded;
    } cases[] = {
        { 64, 64, true }, { 65, 1, false }, { 1, 65, false }, { 0, 1, false }, { 1, 0, false }, { 64, 1, true },
    };
    for (auto c : cases) {
        SprBuilder b;
        b.sprites.push_back({ c.width, c.height, 3, 4, std::vector<ByteVec>(c.height, ByteVec { 0x41, 1 }) });
        b.sprites.push_back({ 1, 1, 0, 0, { { 0x41, 1 } } });
        auto bank = read_spr_file(b.build(), 64, 64);
        ASSERT_TRUE(bank);
        ASSERT_EQ(bank->size(), 2u);
        auto const& s = (*bank)[0];
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.hot_x, 3);
        EXPECT_EQ(s.hot_y, 4);
        EXPECT_EQ(s.image != nullptr, c.decoded) << c.width << "x" << c.height;
        if (s.image) {
            EXPECT_EQ(s.image->mask.size(), s.image->pixels.size());
        }
        EXPECT_EQ((*bank)[1].image->pixels.size(), 1u); // the next index is unaffected
        std::vector<std::uint16_t> frame(16, 9);
        s.draw(frame, 4, 4, 0, 0);
        if (!c.decoded) {
            EXPECT_EQ(frame, std::vector<std::uint16_t>(16, 9));
        }
    }
}

TEST(Spr, OffsetsCountFromTheirTables)
{
    // Sprite offsets count from the offset table, row offsets from the end of
    // the row table: put junk before a row and point past it.
    ByteVec b;
    put16(b, 4);
    for (int i = 0; i < 256; ++i)
        put16(b, i == 9 ? 0x001F : 0);
    put16(b, 1);
    put32(b, 4 + 3); // three junk bytes after the table
    b.insert(b.end(), { 0xEE, 0xEE, 0xEE });
    put16(b, 2);
    put16(b, 1);
    put16(b, 0);
    put16(b, 0);
    put32(b, 2); // two junk bytes after the row table
    b.insert(b.end(), { 0x41, 0x41, 0x42, 9, 9 });
    auto bank = read_spr_file(b, 640, 480);
    ASSERT_TRUE(bank);
    EXPECT_EQ((*bank)[0].image->pixels, (std::vector<std::uint16_t> { 0x001F, 0x001F }));
}

TEST(Spr, RunsStopAtTheRowEndAndTruncationLeavesTransparent)
{
    SprBuilder b;
    b.palette[1] = 0x001F;
    // A literal of 5 in a row of 2: the rest is not consumed and not drawn.
    b.sprites.push_back({ 2, 1, 0, 0, { { 0x45, 1, 1, 1, 1, 1 } } });
    // A literal of 3 with one data byte at the very end of the file.
    b.sprites.push_back({ 3, 1, 0, 0, { { 0x43, 1 } } });
    auto bank = read_spr_file(b.build(), 640, 480);
    ASSERT_TRUE(bank);
    EXPECT_EQ((*bank)[0].image->mask, (std::vector<std::uint8_t> { 0xFF, 0xFF }));
    EXPECT_EQ((*bank)[1].image->mask, (std::vector<std::uint8_t> { 0xFF, 0xFE, 0xFE }));
    EXPECT_EQ((*bank)[1].image->pixels, (std::vector<std::uint16_t> { 0x001F, 0, 0 }));
}

TEST(Spr, ABankCutShortIsReadAndMarkedCut)
{
    // Two sprites of two rows; the bank is cut at each byte from its
    // count's second byte on (a count's low byte alone is the count).
    SprBuilder b;
    b.palette[1] = 0x001F;
    b.sprites.push_back({ 2, 2, 0, 0, { { 0x42, 1, 1 }, { 0x42, 1, 1 } } });
    b.sprites.push_back({ 2, 2, 0, 0, { { 0x02 }, { 0x42, 1, 1 } } });
    ByteVec const whole = b.build();
    auto const read = read_spr_bank(whole, 640, 480);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->cut);
    EXPECT_EQ(read->sprites.size(), 2u);
    std::size_t const count_end = 2 + 512 + 2;
    for (std::size_t n = count_end - 1; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        auto const cut = read_spr_bank(std::span(whole).first(n), 640, 480);
        ASSERT_TRUE(cut);
        EXPECT_TRUE(cut->cut);
        // The forgiving reader gives the same sprites.
        auto const forgiving = read_spr_file(std::span(whole).first(n), 640, 480);
        ASSERT_TRUE(forgiving);
        EXPECT_EQ(forgiving->size(), cut->sprites.size());
    }
    // Cut before its count: refused, as before.
    auto const header = read_spr_bank(std::span(whole).first(count_end - 2), 640, 480);
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error(), Error::TruncatedHeader);
    // A sprite too large to decode is not read, so bytes it would need are not missed.
    SprBuilder large;
    large.sprites.push_back({ 2, 1, 0, 0, { { 0x42, 1, 1 } } });
    large.sprites.push_back({ 700, 1, 0, 0, { {} } });
    auto const skipped = read_spr_bank(large.build(), 640, 480);
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(skipped->cut);
}

TEST(Spr, HostileOffsetsReadZeros)
{
    // A sprite offset far past the end: its header reads as zeros, so it is
    // empty; a row offset past the end leaves the row transparent.
    SprBuilder b;
    b.sprites.push_back({ 2, 2, 0, 0, { { 0x42, 1, 1 }, { 0x42, 1, 1 } } });
    auto bytes = b.build();
    auto hostile = bytes;
    set32(hostile, 2 + 512 + 2, 0xFFFFFFF0u);
    auto bank = read_spr_file(hostile, 640, 480);
    ASSERT_TRUE(bank);
    EXPECT_EQ((*bank)[0].width, 0);
    EXPECT_FALSE((*bank)[0].image);

    hostile = bytes;
    std::size_t header = 2 + 512 + 2 + 4;
    set32(hostile, header + 8 + 4, 0xFFFFFFFFu); // row 1
    bank = read_spr_file(hostile, 640, 480);
    ASSERT_TRUE(bank);
    EXPECT_EQ((*bank)[0].image->mask, (std::vector<std::uint8_t> { 0xFF, 0xFF, 0xFE, 0xFE }));

    // Every truncation of a valid bank decodes without reading past it.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        (void)read_spr_file(std::span(bytes).first(n), 640, 480);
}

namespace {

SprSprite two_by_two(std::int16_t hot_x = 0, std::int16_t hot_y = 0)
{
    SprSprite s;
    s.width = 2;
    s.height = 2;
    s.hot_x = hot_x;
    s.hot_y = hot_y;
    s.image = std::make_shared<SprImage>(SprImage { { 1, 2, 3, 4 }, { 0xFF, 0xFF, 0xFF, 0xFF } });
    return s;
}

} // namespace

TEST(SprDraw, ClipsAtEveryEdge)
{
    // Target 4 x 3 of zeros; the sprite's four pixels 1 2 / 3 4.
    struct Case {
        std::int32_t x, y;
        std::vector<std::uint16_t> expected;
    } cases[] = {
        { 1, 1, { 0, 0, 0, 0, /**/ 0, 1, 2, 0, /**/ 0, 3, 4, 0 } },
        { -1, 0, { 2, 0, 0, 0, /**/ 4, 0, 0, 0, /**/ 0, 0, 0, 0 } },   // left
        { 3, 0, { 0, 0, 0, 1, /**/ 0, 0, 0, 3, /**/ 0, 0, 0, 0 } },    // right
        { 0, -1, { 3, 4, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0 } },   // top
        { 0, 2, { 0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 1, 2, 0, 0 } },    // bottom
        { -1, -1, { 4, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0 } },  // corner
        { 3, 2, { 0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 1 } },    // corner
        { -2, 0, std::vector<std::uint16_t>(12, 0) },
        { 4, 0, std::vector<std::uint16_t>(12, 0) },
        { 0, 3, std::vector<std::uint16_t>(12, 0) },
        { 0, -2, std::vector<std::uint16_t>(12, 0) },
        { INT32_MIN, INT32_MAX, std::vector<std::uint16_t>(12, 0) },
        { INT32_MAX, INT32_MIN, std::vector<std::uint16_t>(12, 0) },
    };
    for (auto const& c : cases) {
        // The frame sits inside a larger buffer so that stray writes show.
        std::vector<std::uint16_t> buffer(12 + 4, 0);
        two_by_two().draw(std::span(buffer).first(12), 4, 3, c.x, c.y);
        EXPECT_EQ(std::vector<std::uint16_t>(buffer.begin(), buffer.begin() + 12), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(std::vector<std::uint16_t>(buffer.begin() + 12, buffer.end()), std::vector<std::uint16_t>(4, 0));
    }
}

TEST(SprDraw, HotSpotIsSubtracted)
{
    std::vector<std::uint16_t> frame(12, 0);
    two_by_two(1, 1).draw(frame, 4, 3, 2, 2);
    EXPECT_EQ(frame, (std::vector<std::uint16_t> { 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0 }));
}

TEST(SprDraw, ShortFrameSpanIsNotOverrun)
{
    // The stated height exceeds what the span holds: indices past it are skipped.
    std::vector<std::uint16_t> buffer(8, 0);
    two_by_two().draw(std::span(buffer).first(6), 4, 3, 1, 1);
    EXPECT_EQ(buffer, (std::vector<std::uint16_t> { 0, 0, 0, 0, 0, 1, 0, 0 }));
}

TEST(SprDraw, MaskBlends)
{
    SprSprite s;
    s.width = 4;
    s.height = 1;
    s.image = std::make_shared<SprImage>(SprImage { { 0x1111, 0x0021, 0x0001, 0xFFFF }, { 0xFE, 0xFF, 0, 16 } });
    // t = 0xFFFF: red 31, green 63, blue 31.
    std::vector<std::uint16_t> frame(4, 0xFFFF);
    s.draw(frame, 4, 1, 0, 0);
    EXPECT_EQ(frame[0], 0xFFFF);              // transparent
    EXPECT_EQ(frame[1], 0x0021);              // opaque
    EXPECT_EQ(frame[2], 0x0000);              // shade 0: 0xFFFF + 1 wraps
    // Shade 16: v = 16: red 15, green 31, blue 15 = 0x7BEF; + 0xFFFF wraps to 0x7BEE.
    EXPECT_EQ(frame[3], 0x7BEE);
    s.image = std::make_shared<SprImage>(SprImage { { 0x1111, 0x0021, 0x1234, 0xFFFF }, { 0xFE, 0xFE, 0x3F, 0xFE } });
    frame.assign(4, 0xFFFF);
    s.draw(frame, 4, 1, 0, 0);
    // Shade 31 (the mask's high bits ignored): v = 1 keeps green 63 >> 5 = 1.
    EXPECT_EQ(frame[2], 0x1234 + 0x0020);
}

TEST(SprDraw, EmptySpriteDrawsNothing)
{
    std::vector<std::uint16_t> frame(4, 7);
    SprSprite s;
    s.width = 2;
    s.height = 2;
    s.draw(frame, 2, 2, 0, 0);
    EXPECT_EQ(frame, std::vector<std::uint16_t>(4, 7));
}

// ---- TGA

namespace {

// Layout: id length, colour map type, image type, 9 bytes, width, height,
// depth, descriptor, the id, then bottom row first RGB555 pixels.
ByteVec tga(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint8_t depth,
    std::vector<std::uint16_t> const& stored, std::uint8_t id_length = 0)
{
    ByteVec b { id_length, 0, type };
    b.resize(12, 0);
    put16(b, width);
    put16(b, height);
    b.push_back(depth);
    b.push_back(0x20);
    b.insert(b.end(), id_length, 'x');
    for (auto p : stored)
        put16(b, p);
    return b;
}

} // namespace

TEST(Tga15, ReadsBottomUpRows)
{
    auto t = read_tga15(tga(2, 2, 2, 15, { 0x7C00, 0x03E0, 0x001F, 0x7FFF }, 3));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->height, 2);
    EXPECT_EQ(t->pixels, (std::vector<std::uint16_t> { 0x001F, 0xFFDF, 0xF800, 0x07C0 }));
}

TEST(Tga15, HeaderChecks)
{
    struct Case {
        std::uint8_t type;
        std::uint16_t width, height;
        std::uint8_t depth;
        Error error;
    } cases[] = {
        { 10, 1, 1, 15, Error::NotTrueColour },
        { 1, 1, 1, 15, Error::NotTrueColour },
        { 2, 1, 1, 16, Error::Not15Bit },
        { 2, 0, 1, 15, Error::EmptyPicture },
        { 2, 1, 0, 15, Error::EmptyPicture },
        { 2, 1, 1, 24, Error::Not15Bit },
        { 2, 0xFFFF, 0xFFFF, 15, Error::TooLarge },
    };
    for (auto c : cases) {
        auto t = read_tga15(tga(c.type, c.width, c.height, c.depth, { 0 }));
        ASSERT_FALSE(t) << int(c.type) << " " << c.width << "x" << c.height << " " << int(c.depth);
        EXPECT_EQ(t.error(), c.error) << int(c.type) << " " << c.width << "x" << c.height << " " << int(c.depth);
    }
    for (std::size_t n : { std::size_t(0), std::size_t(2), std::size_t(16) }) {
        auto t = read_tga15(ByteVec(n, 0));
        ASSERT_FALSE(t) << n;
        EXPECT_EQ(t.error(), Error::TruncatedHeader) << n;
    }
}

TEST(SpriteError, EveryErrorHasItsOwnMessage)
{
    Error const all[] = { Error::TruncatedHeader, Error::BadSpriteCount, Error::NotTrueColour, Error::EmptyPicture,
        Error::Not15Bit, Error::TooLarge };
    std::set<std::string_view> seen;
    for (auto e : all) {
        EXPECT_TRUE(message(e).starts_with("Sprite: ")) << message(e);
        EXPECT_TRUE(seen.insert(message(e)).second) << message(e);
    }
}

TEST(Tga15, AgreesWithImageMagick)
{
    // ImageMagick reads the same picture marked as 16 bits per pixel (the
    // top bit unused) with its origin at the bottom left, as the game stores
    // it; its 8-bit channels scaled back to 5 bits must equal ours.
    QUELVARA_REQUIRE_TOOL("convert");
    constexpr std::uint16_t w = 5, h = 3;
    std::vector<std::uint16_t> stored;
    for (std::uint32_t i = 0; i < w * h; ++i)
        stored.push_back(static_cast<std::uint16_t>((i * 0x1357u + 0x0421u * (i % 3)) & 0x7FFF));
    auto ours_bytes = tga(2, w, h, 15, stored, 2);
    ours_bytes[17] = 0;
    auto theirs = ours_bytes;
    theirs[16] = 16;
    quelvara_testing::TempDir dir;
    quelvara_testing::write_file(dir.path() / "p.tga", theirs);
    auto result = quelvara_testing::run("convert " + quelvara_testing::shell_quote((dir.path() / "p.tga").string())
        + " -auto-orient -depth 8 " + quelvara_testing::shell_quote("rgb:" + (dir.path() / "p.rgb").string()));
    ASSERT_EQ(result.exit_code, 0);
    auto rgb = quelvara_testing::read_file(dir.path() / "p.rgb");
    ASSERT_EQ(rgb.size(), std::size_t(w) * h * 3);
    auto ours = read_tga15(ours_bytes);
    ASSERT_TRUE(ours);
    for (std::size_t i = 0; i < ours->pixels.size(); ++i) {
        std::uint16_t p = ours->pixels[i];
        EXPECT_EQ(p & 0x20, 0) << i; // the new lowest green bit
        auto five = [&](std::size_t c) { return static_cast<int>(std::lround(rgb[3 * i + c] * 31.0 / 255.0)); };
        EXPECT_EQ(p >> 11, five(0)) << i;
        EXPECT_EQ((p >> 6) & 0x1F, five(1)) << i;
        EXPECT_EQ(p & 0x1F, five(2)) << i;
    }
}

TEST(Tga15, TruncatedPixelsReadBlack)
{
    auto t = read_tga15(tga(2, 2, 1, 15, { 0x001F }));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pixels, (std::vector<std::uint16_t> { 0x001F, 0 }));
}

// ---- SPW

namespace {

struct SpwFrameSpec {
    std::vector<std::uint16_t> palette;
    ByteVec codes; // code words and their data, as stored
    std::uint32_t entry_low_bits = 0;
    std::optional<std::uint32_t> header_length; // default 24 + 2 x palette
};

// Layout: 4 bytes, frame count u32, 12 bytes, one u32 entry per frame from
// offset 20 (offset | low bits), then each frame: left i16, 2 bytes, bottom
// u32, right u32, top i16, 6 bytes, header length u32, palette, codes.
ByteVec spw(std::vector<SpwFrameSpec> const& frames, std::optional<std::uint32_t> count = std::nullopt)
{
    ByteVec b(20, 0);
    set32(b, 4, count.value_or(std::uint32_t(frames.size())));
    b.resize(20 + 4 * frames.size(), 0);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        auto const& f = frames[k];
        b.resize((b.size() + 3) & ~std::size_t(3), 0);
        set32(b, 20 + 4 * k, std::uint32_t(b.size()) | f.entry_low_bits);
        std::size_t at = b.size();
        b.resize(at + 24, 0);
        set32(b, at + 20, f.header_length.value_or(std::uint32_t(24 + 2 * f.palette.size())));
        for (auto c : f.palette)
            put16(b, c);
        b.insert(b.end(), f.codes.begin(), f.codes.end());
    }
    return b;
}

ByteVec words(std::initializer_list<std::uint16_t> ws)
{
    ByteVec b;
    for (auto w : ws)
        put16(b, w);
    return b;
}

ByteVec operator+(ByteVec a, ByteVec const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Spw, FrameCount)
{
    EXPECT_EQ(spw_frame_count(spw({ {}, {}, {} })), 3u);
    EXPECT_EQ(spw_frame_count(ByteVec(7, 0xFF)), 0u);
}

TEST(Spw, DecodesLiteralsSkipsAndEnd)
{
    // 4 x 2 target of 9s: literal [0, 1], skip 3 (crossing the row end),
    // literal [2] (index 2 is beyond the palette: black), end, then codes
    // that must not run.
    SpwFrameSpec f;
    f.palette = { 0x1234, 0xABCD };
    f.codes = words({ 2 }) + ByteVec { 0, 1 } + words({ 0x8003, 1 }) + ByteVec { 2 } + words({ 0x8000, 1 })
        + ByteVec { 0 };
    std::vector<std::uint16_t> out(8, 9);
    decode_spw_pixels(spw({ f }), out, 4, 2, 0);
    EXPECT_EQ(out, (std::vector<std::uint16_t> { 0x1234, 0xABCD, 9, 9, 9, 0, 9, 9 }));
}

TEST(Spw, ShadedPixelsUseTheirOwnGreenMask)
{
    SpwFrameSpec f;
    f.palette = { 0x0001 };
    // Two shaded pixels: (index 0, shade 0) over 0xFFFF, (index 0, shade 16) over 0xFFFF.
    f.codes = words({ 0x4002 }) + ByteVec { 0, 0, 0, 16 };
    std::vector<std::uint16_t> out(2, 0xFFFF);
    decode_spw_pixels(spw({ f }), out, 2, 1, 0);
    // v = 32: blue 31, red (31*32)<<6 & F800 = F800, green 63*32 = 7E0 & FC0 = 7C0
    // -> 0xFFDF (the lowest green bit lost), + 1 = 0xFFE0.
    EXPECT_EQ(out[0], 0xFFE0);
    // v = 16: blue 15, red (31*16)<<6 = 0x7C00 & F800 = 0x7800, green 63*16 = 0x3F0 & FC0 = 0x3C0
    // -> 0x7BCF + 1 = 0x7BD0.
    EXPECT_EQ(out[1], 0x7BD0);
}

TEST(Spw, LongSkipAndLimits)
{
    SpwFrameSpec f;
    f.palette = { 5 };
    // Long skip of 0 x 65536 + 2, then a literal of 3 running past the end of
    // a 2 x 2 picture: only the in-range pixels are written.
    f.codes = words({ 0xC000, 2, 3 }) + ByteVec { 0, 0, 0 };
    std::vector<std::uint16_t> buffer(6, 9);
    decode_spw_pixels(spw({ f }), std::span(buffer).first(4), 2, 2, 0);
    EXPECT_EQ(buffer, (std::vector<std::uint16_t> { 9, 9, 5, 5, 9, 9 }));
    // The out span shorter than width x height limits too.
    buffer.assign(6, 9);
    decode_spw_pixels(spw({ f }), std::span(buffer).first(3), 2, 2, 0);
    EXPECT_EQ(buffer, (std::vector<std::uint16_t> { 9, 9, 5, 9, 9, 9 }));
    // A skip beyond the picture ends the frame before the literal.
    f.codes = words({ 0x8004, 1 }) + ByteVec { 0 };
    buffer.assign(4, 9);
    decode_spw_pixels(spw({ f }), buffer, 2, 2, 0);
    EXPECT_EQ(buffer, std::vector<std::uint16_t>(4, 9));
    f.codes = words({ 0xFFFF, 0xFFFF, 1 }) + ByteVec { 0 };
    decode_spw_pixels(spw({ f }), buffer, 2, 2, 0);
    EXPECT_EQ(buffer, std::vector<std::uint16_t>(4, 9));
}

TEST(Spw, ACutFileIsToldFromItsFrameTable)
{
    SpwFrameSpec a;
    a.palette = { 1, 2 };
    a.codes = words({ 1 }) + ByteVec { 0 } + words({ 0x8000 });
    ByteVec const whole = spw({ a, a, a });
    EXPECT_FALSE(spw_cut(whole));
    EXPECT_FALSE(spw_cut(spw({})));
    std::size_t const last = whole.size() - (24 + 4 + 2 + 1 + 2); // where the last frame starts, aligned
    struct Case {
        std::size_t size;
        bool cut;
    };
    Case const cases[] = {
        { 0, true },               // no frame count
        { 7, true },               // inside the frame count
        { 8, true },               // the frame table runs past the end
        { 20 + 4 * 3 - 1, true },  // inside the table's last entry
        { last, true },            // the last frame starts at the end
        { last + 23, true },       // inside its header length
        { last + 24 + 3, true },   // inside its palette
        { last + 24 + 4, false },  // its codes stop early: not looked for
        { whole.size(), false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(spw_cut(std::span(whole).first(c.size)), c.cut) << c.size;
    // Empty frames and headers below 24 need nothing past their header.
    SpwFrameSpec empty;
    empty.header_length = 23;
    EXPECT_FALSE(spw_cut(spw({ empty })));
    auto zero = whole;
    set32(zero, 20, 0);
    EXPECT_FALSE(spw_cut(zero));
    // A count far larger than the file: cut, found without walking it.
    EXPECT_TRUE(spw_cut(spw({ a }, 0xFFFFFFFFu)));
}

TEST(Spw, ACutInsideTheLastFramesCodesIsToldWhereARunNeedsBytesPastTheEnd)
{
    // One frame: a literal run of 3, a shaded run of 2, a long skip, the end
    // code. Cut inside a run's pixels or the long skip's second word, the
    // file is cut; cut at or inside a code word, it reads as a frame that
    // ends there without its end code, which a whole file may be.
    SpwFrameSpec f;
    f.palette = { 1, 2 };
    f.codes = words({ 3 }) + ByteVec { 0, 1, 0 } + words({ 0x4002 }) + ByteVec { 0, 5, 1, 9 } + words({ 0xC000, 5, 0x8000 });
    for (std::size_t frames : { 1u, 2u }) {
        SCOPED_TRACE(frames);
        ByteVec const whole = spw(std::vector<SpwFrameSpec>(frames, f));
        EXPECT_FALSE(spw_cut(whole));
        std::size_t const codes = whole.size() - f.codes.size();
        bool const told[] = {
            false, false,             // the literal run's code word
            true, true, true,         // its three pixels
            false, false,             // the shaded run's code word
            true, true, true, true,   // its two pixels
            false, false,             // the long skip's first word
            true, true,               // its second word
            false, false,             // the end code
        };
        static_assert(std::size(told) == 17);
        ASSERT_EQ(f.codes.size(), std::size(told));
        for (std::size_t n = 0; n < std::size(told); ++n)
            EXPECT_EQ(spw_cut(std::span(whole).first(codes + n)), told[n]) << n;
    }
    // The frame that begins last is the one walked, whatever its entry.
    SpwFrameSpec other = f;
    other.palette = { 7 };
    ByteVec reordered = spw({ f, other });
    std::uint32_t const first = std::uint32_t(reordered[20] | reordered[21] << 8 | reordered[22] << 16 | reordered[23] << 24);
    std::uint32_t const second = std::uint32_t(reordered[24] | reordered[25] << 8 | reordered[26] << 16 | reordered[27] << 24);
    set32(reordered, 20, second);
    set32(reordered, 24, first);
    EXPECT_FALSE(spw_cut(reordered));
    EXPECT_TRUE(spw_cut(std::span(reordered).first(reordered.size() - 3)));
    // A frame padded after a code word boundary with zeros (empty literal
    // runs) reads whole; a run of no pixels needs nothing.
    SpwFrameSpec padded = f;
    padded.codes = words({ 3 }) + ByteVec { 0, 1, 0 } + ByteVec { 0, 0, 0 };
    EXPECT_FALSE(spw_cut(spw({ padded })));
    // A table that names one long frame many times walks it once, and a
    // run cut at its end is found there.
    constexpr std::size_t kEntries = 50000;
    ByteVec many(20 + 4 * kEntries, 0);
    set32(many, 4, kEntries);
    std::uint32_t const at = std::uint32_t(many.size());
    for (std::size_t k = 0; k < kEntries; ++k)
        set32(many, 20 + 4 * k, at);
    many.resize(at + 24, 0);
    set32(many, at + 20, 24);
    for (int i = 0; i < 20000; ++i)
        put16(many, 0x8001);
    EXPECT_FALSE(spw_cut(many));
    put16(many, 2);
    many.push_back(0);
    EXPECT_TRUE(spw_cut(many));
}

TEST(Spw, EntriesAndHeaders)
{
    SpwFrameSpec a;
    a.palette = { 1 };
    a.codes = words({ 1 }) + ByteVec { 0 };
    SpwFrameSpec b = a;
    b.palette = { 2 };
    b.entry_low_bits = 3; // cleared before use
    auto file = spw({ a, b });
    std::vector<std::uint16_t> out(1, 9);
    decode_spw_pixels(file, out, 1, 1, 1);
    EXPECT_EQ(out[0], 2);
    // A frame past the entries, an entry of 0, a header below 24: nothing.
    out[0] = 9;
    decode_spw_pixels(file, out, 1, 1, 7);
    decode_spw_pixels(file, out, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(out[0], 9);
    auto zero = file;
    set32(zero, 20, 3);
    decode_spw_pixels(zero, out, 1, 1, 0);
    EXPECT_EQ(out[0], 9);
    SpwFrameSpec c = a;
    c.header_length = 23;
    decode_spw_pixels(spw({ c }), out, 1, 1, 0);
    EXPECT_EQ(out[0], 9);
    // A huge header length puts the codes past the end: nothing, no overrun.
    c.header_length = 0xFFFFFFFFu;
    decode_spw_pixels(spw({ c }), out, 1, 1, 0);
    EXPECT_EQ(out[0], 9);
}

TEST(Spw, TruncatedFramesEndAtTheLastWholeCode)
{
    SpwFrameSpec f;
    f.palette = { 7, 8 };
    f.codes = words({ 3 }) + ByteVec { 0, 1, 0 } + words({ 0x4001 }) + ByteVec { 1, 0 };
    auto file = spw({ f });
    for (std::size_t n = 0; n <= file.size(); ++n) {
        std::vector<std::uint16_t> buffer(6, 9);
        decode_spw_pixels(std::span(file).first(n), std::span(buffer).first(4), 4, 1, 0);
        EXPECT_EQ(buffer[4], 9);
        EXPECT_EQ(buffer[5], 9);
    }
    std::vector<std::uint16_t> out(4, 9);
    decode_spw_pixels(std::span(file).first(file.size() - 1), out, 4, 1, 0);
    EXPECT_EQ(out, (std::vector<std::uint16_t> { 7, 8, 7, 9 }));
}

TEST(Spw, CompositeGuard)
{
    SpwFrameSpec f;
    f.palette = { 4 };
    f.codes = words({ 1 }) + ByteVec { 0 };
    std::vector<SpwFrameSpec> frames(256, f);
    // A count of 256: its low byte is 0, so no frame composites.
    auto file = spw(frames, 256);
    std::vector<std::uint16_t> out(1, 9);
    composite_spf_frame(file, 255, out, 1, 1);
    composite_spf_frame(file, 0, out, 1, 1);
    EXPECT_EQ(out[0], 9);
    file = spw(frames, 2);
    composite_spf_frame(file, 2, out, 1, 1);
    EXPECT_EQ(out[0], 9);
    composite_spf_frame(file, 1, out, 1, 1);
    EXPECT_EQ(out[0], 4);
    composite_spf_frame(ByteVec { 0, 0, 0, 0 }, 0, out, 1, 1);
}

// A frame's extent is the box of the pixels its decoding writes, and its
// decoding clipped to some rows writes those rows as the whole decoding
// does and nothing else; frames of literals within a row and across rows,
// shaded runs, long skips and pictures that cut the frame short.
TEST(Spw, ExtentAndRowsAgreeWithTheWholeDecoding)
{
    struct Case {
        char const* what;
        ByteVec codes;
        std::size_t width, height, out_size;
    };
    Case const cases[] = {
        { "a literal inside a row", words({ 0x8009 }) + words({ 3 }) + ByteVec { 0, 1, 0 }, 8, 4, 32 },
        { "a literal across rows", words({ 0x8006 }) + words({ 4 }) + ByteVec { 1, 1, 0, 1 }, 8, 4, 32 },
        { "two runs apart", words({ 0x8002, 1 }) + ByteVec { 0 } + words({ 0x8011, 2 }) + ByteVec { 1, 0 }, 8, 4, 32 },
        { "a shaded run", words({ 0x800A, 0x4003 }) + ByteVec { 0, 0, 1, 16, 0, 31 }, 8, 4, 32 },
        { "a long skip", words({ 0xC000, 20, 2 }) + ByteVec { 1, 0 }, 8, 4, 32 },
        { "cut by the picture's rows", words({ 0x801C, 6 }) + ByteVec { 0, 1, 0, 1, 0, 1 }, 8, 4, 32 },
        { "cut by a shorter output", words({ 0x800E, 6 }) + ByteVec { 0, 1, 0, 1, 0, 1 }, 8, 4, 18 },
        { "nothing written", words({ 0x8000 }), 8, 4, 32 },
        { "no width", words({ 2 }) + ByteVec { 0, 1 }, 0, 4, 32 },
    };
    for (auto const& c : cases) {
        SpwFrameSpec f;
        f.palette = { 0x1234, 0x0F0F };
        f.codes = c.codes;
        auto const file = spw({ f });
        // The pixels written: those that differ from one of two backgrounds.
        std::vector<std::uint16_t> over_a(c.out_size, 0x5555), over_b(c.out_size, 0xAAAA);
        decode_spw_pixels(file, over_a, c.width, c.height, 0);
        decode_spw_pixels(file, over_b, c.width, c.height, 0);
        SpwExtent box;
        for (std::size_t i = 0; i < c.out_size; ++i) {
            if (over_a[i] == 0x5555 && over_b[i] == 0xAAAA)
                continue;
            std::uint64_t const row = i / c.width, column = i % c.width;
            if (box.row_first == box.row_end) {
                box = { row, row + 1, column, column + 1 };
                continue;
            }
            box = { std::min(box.row_first, row), std::max(box.row_end, row + 1), std::min(box.column_first, column),
                std::max(box.column_end, column + 1) };
        }
        EXPECT_EQ(spw_frame_extent(file, c.out_size, c.width, c.height, 0), box) << c.what;
        for (std::size_t first = 0; first <= c.height; ++first) {
            for (std::size_t end = first; end <= c.height + 1; ++end) {
                std::vector<std::uint16_t> rows(c.out_size, 0x5555);
                decode_spw_rows(file, rows, c.width, c.height, 0, first, end);
                for (std::size_t i = 0; i < c.out_size; ++i) {
                    std::size_t const row = c.width == 0 ? 0 : i / c.width;
                    std::uint16_t const expected = row >= first && row < end ? over_a[i] : 0x5555;
                    ASSERT_EQ(rows[i], expected) << c.what << ", rows " << first << " to " << end << ", pixel " << i;
                }
            }
        }
    }
}

// ---- hostile inputs

TEST(SpriteHostile, EveryByteMutatedDecodesWithinBounds)
{
    // Each byte of a valid bank and frame file set to values that make
    // offsets, counts and run lengths extreme; the decoders must stay inside
    // their inputs and outputs (the surrounding guard cells stay untouched).
    auto bank_bytes = three_by_two().build();
    SpwFrameSpec f;
    f.palette = { 1, 2, 3 };
    f.codes = words({ 2 }) + ByteVec { 0, 1 } + words({ 0x4001 }) + ByteVec { 2, 3 } + words({ 0x8002, 0xC000, 1, 0x8000 });
    auto frame_bytes = spw({ f, f });
    for (std::uint8_t value : { 0x00, 0x3F, 0x80, 0xFF }) {
        for (std::size_t i = 0; i < bank_bytes.size(); ++i) {
            auto b = bank_bytes;
            b[i] = value;
            auto bank = read_spr_file(b, 64, 64);
            std::vector<std::uint16_t> buffer(4 * 4 + 4, 0);
            if (bank) {
                for (auto const& s : *bank)
                    s.draw(std::span(buffer).first(16), 4, 4, 1, 1);
            }
            EXPECT_EQ(buffer[16] | buffer[17] | buffer[18] | buffer[19], 0) << i;
        }
        for (std::size_t i = 0; i < frame_bytes.size(); ++i) {
            auto b = frame_bytes;
            b[i] = value;
            std::vector<std::uint16_t> buffer(6 + 4, 0);
            for (std::uint32_t k = 0; k < 3; ++k) {
                decode_spw_pixels(b, std::span(buffer).first(6), 3, 2, k);
                composite_spf_frame(b, k, std::span(buffer).first(6), 3, 2);
            }
            EXPECT_EQ(buffer[6] | buffer[7] | buffer[8] | buffer[9], 0) << i;
        }
    }
}

TEST(SpriteHostile, SlotsNamingOneRecordShareItsImage)
{
    // 256 offsets all naming one 64 x 64 sprite whose rows share one run:
    // the record is decoded once and every slot shares that image, so the
    // bank costs one sprite, not 256.
    ByteVec b;
    put16(b, 0);
    put16(b, 256);
    for (int i = 0; i < 256; ++i)
        put32(b, 4 * 256);
    put16(b, 64);
    put16(b, 64);
    put32(b, 0);
    for (int r = 0; r < 64; ++r)
        put32(b, 0);
    b.insert(b.end(), { 0x7F, 0x7F });
    auto bank = read_spr_file(b, 64, 64);
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->size(), 256u);
    ASSERT_TRUE((*bank)[0].image);
    EXPECT_EQ((*bank)[0].image->pixels.size(), 64u * 64u);
    for (auto const& s : *bank)
        EXPECT_EQ(s.image, (*bank)[0].image);
}

TEST(SpriteHostile, LargeSharedRecordsStayWithinTheBudget)
{
    // A bank of about 2 KB: 256 slots naming one 640 x 480 record whose rows
    // share one run, then 256 slots naming as many distinct such records.
    // Decoded slot by slot that is 236 MB; shared records count once and
    // distinct ones stop at the bank's budget, so the memory stays bounded.
    auto record = [](ByteVec& b) {
        put16(b, 640);
        put16(b, 480);
        put32(b, 0);
        for (int r = 0; r < 480; ++r)
            put32(b, 0);
        b.insert(b.end(), { 0x41, 0x01 });
    };
    {
        ByteVec b;
        put16(b, 0);
        put16(b, 256);
        for (int i = 0; i < 256; ++i)
            put32(b, 4 * 256);
        record(b);
        quelvara_testing::allocation_meter::PeakScope scope;
        auto bank = read_spr_file(b, 640, 480);
        ASSERT_TRUE(bank);
        EXPECT_LT(scope.peak_above_start(), std::size_t(4) << 20);
        for (auto const& s : *bank)
            EXPECT_EQ(s.image, (*bank)[0].image);
        ASSERT_TRUE((*bank)[0].image);
        EXPECT_EQ((*bank)[0].image->mask[0], kOpaque);
    }
    {
        ByteVec b;
        put16(b, 0);
        put16(b, 256);
        std::size_t const table = b.size();
        b.resize(table + 4 * 256);
        for (int i = 0; i < 256; ++i) {
            std::uint32_t at = static_cast<std::uint32_t>(b.size() - table);
            for (int k = 0; k < 4; ++k)
                b[table + 4 * i + k] = static_cast<std::uint8_t>(at >> (8 * k));
            record(b);
        }
        quelvara_testing::allocation_meter::PeakScope scope;
        auto bank = read_spr_file(b, 640, 480);
        ASSERT_TRUE(bank);
        EXPECT_LT(scope.peak_above_start(), std::size_t(64) << 20);
        std::size_t decoded = 0;
        for (auto const& s : *bank)
            decoded += s.image ? 1 : 0;
        // 8,388,608 / 307,200 pixels: 27 records fit the budget.
        EXPECT_EQ(decoded, kMaxBankPixels / (640 * 480));
        EXPECT_EQ((*bank)[255].width, 640); // a slot past the budget keeps its header
    }
}

} // namespace sprite_test
