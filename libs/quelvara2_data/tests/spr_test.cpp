// Game 2's sprite banks: header errors, run codes and the pixel rules, over
// banks built here byte by byte.
#include "quelvara2_data/spr.h"

#include <gmock/gmock.h>

#include <string>

namespace spr_test {

namespace {

using namespace quelvara2_data::spr;

struct Sprite {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int16_t x_origin = 0;
    std::int16_t y_origin = 0;
    std::uint16_t hot_x = 0;
    std::uint16_t hot_y = 0;
    std::vector<std::vector<std::uint8_t>> rows;  // the run bytes of each row
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A bank: magic, flags, the palettes its flags ask for, the count, the
// offset table and the records. An empty sprite stands for offset 0.
// Palette entry i of the RGB555 palette is `pal555[i]` (0 past its end);
// of the 4-byte palette, blue = i, green = 2i, red = 255 - i.
std::vector<std::uint8_t> bank(std::uint32_t flags, std::vector<Sprite> const& sprites,
    std::vector<std::uint16_t> const& pal555 = {}, std::string magic = "SPRZELK ")
{
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    put32(out, flags);
    if (flags & 0x4)
        for (std::size_t i = 0; i < 256; ++i)
            put16(out, i < pal555.size() ? pal555[i] : 0);
    if (flags & 0x8)
        for (std::size_t i = 0; i < 256; ++i) {
            out.push_back(static_cast<std::uint8_t>(i));
            out.push_back(static_cast<std::uint8_t>(2 * i));
            out.push_back(static_cast<std::uint8_t>(255 - i));
            out.push_back(0xEE);
        }
    put32(out, static_cast<std::uint32_t>(sprites.size()));
    std::size_t const table = out.size();
    std::vector<std::uint8_t> records;
    std::vector<std::uint32_t> offsets;
    for (auto const& s : sprites) {
        if (s.rows.empty() && s.height == 0 && s.width == 0) {
            offsets.push_back(0);
            continue;
        }
        offsets.push_back(static_cast<std::uint32_t>(4 * sprites.size() + records.size()));
        if (flags & 0x800) {
            put16(records, s.hot_x);
            put16(records, s.hot_y);
        }
        put16(records, s.width);
        put16(records, s.height);
        put16(records, static_cast<std::uint16_t>(s.x_origin));
        put16(records, static_cast<std::uint16_t>(s.y_origin));
        std::uint32_t at = 0;
        for (auto const& r : s.rows) {
            put32(records, at);
            at += static_cast<std::uint32_t>(r.size());
        }
        for (auto const& r : s.rows)
            records.insert(records.end(), r.begin(), r.end());
    }
    (void)table;
    for (auto o : offsets)
        put32(out, o);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

// Palette: index 1 white, 2 pure red, 3 a mid grey, as RGB555.
std::vector<std::uint16_t> const kPal = { 0, 0x7FFF, 0x7C00, 0x4210 };
constexpr std::uint16_t kWhite = 0xFFDF;  // 0x7FFF in RGB565 (lowest green bit 0)
constexpr std::uint16_t kRed = 0xF800;
constexpr std::uint16_t kGrey = 0x8410;

struct Canvas {
    std::size_t width, height;
    std::vector<std::uint16_t> pixels;
    Canvas(std::size_t w, std::size_t h, std::uint16_t fill = 0) : width(w), height(h), pixels(w * h, fill) {}
    Surface surface() { return { pixels, width, { 0, std::int32_t(height), 0, std::int32_t(width) } }; }
    std::uint16_t at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

TEST(SprBank, HeaderErrors)
{
    auto good = bank(0x74, {}, kPal);
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        Error error;
    };
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
    std::vector<Case> cases = {
        { "empty", {}, Error::Truncated },
        { "magic only", cut(8), Error::Truncated },
        { "short magic", cut(7), Error::Truncated },
        { "short flags", cut(11), Error::Truncated },
        { "short palette", cut(12 + 511), Error::Truncated },
        { "no count", cut(12 + 512 + 3), Error::Truncated },
        { "magic 2", bank(0x74, {}, kPal, "SPRZELK2"), Error::NotSpriteBank },
        { "lower case", bank(0x74, {}, kPal, "sprzelk "), Error::NotSpriteBank },
        { "short 888 palette", bank(0x78, {}), Error::Truncated },
    };
    cases.back().bytes.resize(12 + 1000);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = SprBank::parse(c.bytes);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), c.error);
    }
    EXPECT_TRUE(SprBank::parse(good).has_value());
    EXPECT_TRUE(SprBank::parse(bank(0x74, {}, kPal, "SPRZELK1")).has_value());
    EXPECT_EQ(message(Error::NotSpriteBank), "not a sprite bank");
}

TEST(SprBank, Palettes)
{
    auto b555 = SprBank::parse(bank(0x74, {}, kPal));
    ASSERT_TRUE(b555);
    EXPECT_EQ(b555->palette()[1], kWhite);
    EXPECT_EQ(b555->palette()[2], kRed);
    EXPECT_EQ(b555->palette()[3], kGrey);
    // Both palettes: the 4-byte one replaces the other.
    auto both = SprBank::parse(bank(0x7C, {}, kPal));
    ASSERT_TRUE(both);
    // Entry 16: blue 16, green 32, red 239.
    EXPECT_EQ(both->palette()[16], (239 >> 3) << 11 | ((32 << 3) & 0x7C0) | (16 >> 3));
    EXPECT_EQ(both->palette()[16], 0xE902);
    auto none = SprBank::parse(bank(0x70, {}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->palette()[5], 0);
}

TEST(SprBank, InfoAndHostileOffsets)
{
    Sprite s { .width = 3, .height = 1, .x_origin = -2, .y_origin = 5, .rows = { { 0x00 } } };
    auto bytes = bank(0x74, { Sprite {}, s }, kPal);
    auto b = SprBank::parse(bytes);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->info(0));
    auto i = b->info(1);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->width, 3);
    EXPECT_EQ(i->height, 1);
    EXPECT_EQ(i->x_origin, -2);
    EXPECT_EQ(i->y_origin, 5);
    EXPECT_FALSE(i->hot_spot);
    EXPECT_FALSE(b->info(2));
    Canvas c(4, 4);
    EXPECT_FALSE(b->draw(c.surface(), true, 0, 0, 0));

    // A count far past the data and an offset past it give none.
    auto hostile = bytes;
    std::size_t const count_at = 8 + 4 + 512;
    hostile[count_at + 3] = 0xFF;
    auto h = SprBank::parse(hostile);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->info(0x10000000));
    EXPECT_TRUE(h->info(1));
    hostile[count_at + 4 + 4 + 3] = 0xFF;  // offset of sprite 1
    h = SprBank::parse(hostile);
    EXPECT_FALSE(h->info(1));
    // A record header cut by the end of the data.
    auto cut = std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 6);
    auto ch = SprBank::parse(cut);
    ASSERT_TRUE(ch);
    EXPECT_FALSE(ch->info(1));
}

TEST(SprBank, DrawableFlags)
{
    Sprite s { .width = 1, .height = 1, .rows = { { 0x04, 0x01, 0x00 } } };
    struct Case {
        std::uint32_t flags;
        bool draws;
    };
    Case const cases[] = {
        { 0x74, true }, { 0x75, true }, { 0x78, true }, { 0x274, true }, { 0x70, false }, { 0x7C, false },
        { 0x278, false }, { 0x76, false }, { 0xF4, false }, { 0x174, false }, { 0x64, false }, { 0x1074, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.flags);
        auto b = SprBank::parse(bank(c.flags, { s }, kPal));
        ASSERT_TRUE(b);
        Canvas canvas(2, 2);
        EXPECT_EQ(b->draw(canvas.surface(), true, 0, 0, 0), c.draws);
        EXPECT_EQ(canvas.at(0, 0) != 0, c.draws);
    }
}

TEST(SprBank, HotSpotsPlaceTheSprite)
{
    Sprite s { .width = 1, .height = 1, .x_origin = 1, .y_origin = 1, .hot_x = 3, .hot_y = 2,
        .rows = { { 0x04, 0x01 } } };
    auto b = SprBank::parse(bank(0x875, { s }, kPal));
    ASSERT_TRUE(b);
    auto i = b->info(0);
    ASSERT_TRUE(i && i->hot_spot);
    EXPECT_EQ((*i->hot_spot)[0], 3);
    EXPECT_EQ((*i->hot_spot)[1], 2);
    Canvas c(5, 5);
    EXPECT_TRUE(b->draw(c.surface(), false, 0, 4, 0));
    EXPECT_EQ(c.at(2, 1), kWhite);
    Canvas d(5, 5);
    EXPECT_TRUE(b->draw(d.surface(), true, 4, 4, 0));
    EXPECT_EQ(d.at(3, 3), kWhite);

    // Without hot spots and without use_position, x is 0 and y the given one.
    Sprite t { .width = 1, .height = 1, .rows = { { 0x04, 0x02 } } };
    auto n = SprBank::parse(bank(0x74, { t }, kPal));
    Canvas e(5, 5);
    EXPECT_TRUE(n->draw(e.surface(), false, 4, 3, 0));
    EXPECT_EQ(e.at(0, 3), kRed);
}

// Row codes: draws one row and gives the row's pixels.
std::vector<std::uint16_t> draw_row(std::vector<std::uint8_t> row, std::uint16_t width, std::uint16_t background,
    bool translucent = false, bool solid = true, std::uint32_t flags = 0x74)
{
    Sprite s { .width = width, .height = 1, .rows = { std::move(row) } };
    auto b = SprBank::parse(bank(flags, { s }, kPal));
    Canvas c(width + 2, 1, background);
    EXPECT_TRUE(b->draw_with(c.surface(), true, 0, 0, 0, translucent, solid));
    return c.pixels;
}

TEST(SprBank, RunCodes)
{
    using ::testing::ElementsAre;
    constexpr std::uint16_t B = 0x1234;
    // 0x07 at the start: skip 4; then 0x07 after a skip: blend 4 (level 31 = the colour itself).
    EXPECT_THAT(draw_row({ 0x07, 0x07, 31, 1, 31, 2, 31, 3, 31, 1 }, 8, B),
        ElementsAre(B, B, B, B, kWhite, kRed, kGrey, kWhite, B, B));
    // Literal 2 (0x0C), then 0x00 ends the row before the width.
    EXPECT_THAT(draw_row({ 0x0C, 1, 2, 0x00, 0x0C, 1, 1 }, 6, B), ElementsAre(kWhite, kRed, B, B, B, B, B, B));
    // After a literal, 0x0E is another literal of 2 and 0x0C a skip of 2;
    // after a skip, 0x00 is a literal of 1.
    EXPECT_THAT(draw_row({ 0x04, 1, 0x0E, 2, 3, 0x0C, 0x00, 3 }, 6, B),
        ElementsAre(kWhite, kRed, kGrey, B, B, kGrey, B, B));
    // The row ends when the column reaches the width: the bytes after are not codes.
    EXPECT_THAT(draw_row({ 0x04, 1, 0x04, 2 }, 1, B), ElementsAre(kWhite, B, B));
    // Data that ends inside a run stops the drawing, keeping what was drawn.
    EXPECT_THAT(draw_row({ 0x0C, 1 }, 4, B), ElementsAre(kWhite, B, B, B, B, B));
}

TEST(SprBank, PixelRules)
{
    // A translucent white literal over black.
    EXPECT_EQ(draw_row({ 0x04, 1 }, 1, 0, true)[0], 0x7BEF);
    // Blend, level 0: colour plus the background scaled by 31/32.
    // Background white 0xFFFF: blue 31*31>>5 = 30, red 30; green is scaled in
    // two parts, its top three bits (56*31 = 0x6C8, kept to 0x6C0) and its
    // low three (7*31 = 217, kept to 0xC0): 0x780, that is 60 and not 61.
    std::uint16_t const scaled_white = (30 << 11) | (60 << 5) | 30;
    EXPECT_EQ(draw_row({ 0x00 | 0x02, 0, 0 }, 1, 0xFFFF)[0], scaled_white);  // index 0 is black
    EXPECT_EQ(draw_row({ 0x02, 0, 3 }, 1, 0x0000)[0], kGrey);
    // Blend level 31 gives the palette colour; translucent halves the level and the colour.
    EXPECT_EQ(draw_row({ 0x02, 31, 2 }, 1, 0xFFFF)[0], kRed);
    // Translucent, level 31 -> O = 31 - 15 = 16: half red + background * 16/32.
    std::uint16_t const half_grey_bg = (15 << 11) | (31 << 5) | 15;  // white scaled by 16/32
    EXPECT_EQ(draw_row({ 0x02, 31, 0 }, 1, 0xFFFF, true)[0], half_grey_bg);
    // Shadow (0x06 at the start: shadow of 1), level 16 -> M = 15: white * 15/32.
    std::uint16_t const shadow15 = ((31 * 15 >> 5) << 11) | ((63 * 15 >> 5) << 5) | (31 * 15 >> 5);
    EXPECT_EQ(draw_row({ 0x06, 16 }, 1, 0xFFFF)[0], shadow15);
    // Translucent non-solid shadows halve the level: 16 >> 1 = 8 -> M = 23.
    std::uint16_t const shadow23 = ((31 * 23 >> 5) << 11) | ((63 * 23 >> 5) << 5) | (31 * 23 >> 5);
    EXPECT_EQ(draw_row({ 0x06, 16 }, 1, 0xFFFF, true, false)[0], shadow23);
    EXPECT_EQ(draw_row({ 0x06, 16 }, 1, 0xFFFF, true, true)[0], shadow15);
    // One level byte serves the whole shadow run: 0x0E = shadow of 2, then literal 1 after a shadow (0x00).
    EXPECT_THAT(draw_row({ 0x0E, 0, 0x00, 1 }, 3, 0xFFFF),
        ::testing::ElementsAre(scaled_white, scaled_white, kWhite, 0xFFFF, 0xFFFF));
    // Flag 0x200: no level byte; half the background, or three quarters when translucent and not solid.
    EXPECT_THAT(draw_row({ 0x0E, 0x00, 1 }, 3, 0xFFFF, false, true, 0x274),
        ::testing::ElementsAre(0x7BEF, 0x7BEF, kWhite, 0xFFFF, 0xFFFF));
    EXPECT_EQ(draw_row({ 0x06 }, 1, 0xFFFF, true, false, 0x274)[0], 0x7BEF + 0x39E7);
}

TEST(SprBank, ClipAndRows)
{
    Sprite s { .width = 3, .height = 3, .x_origin = 1, .y_origin = 1,
        .rows = { { 0x14, 1, 1, 1 }, { 0x14, 2, 2, 2 }, { 0x14, 3, 3, 3 } } };
    auto b = SprBank::parse(bank(0x74, { s }, kPal));
    Canvas c(4, 4);
    auto surface = c.surface();
    surface.clip = { 1, 2, 1, 3 };
    EXPECT_TRUE(b->draw(surface, true, 1, 1, 0));
    std::vector<std::uint16_t> want(16, 0);
    want[1 * 4 + 1] = kRed;
    want[1 * 4 + 2] = kRed;
    EXPECT_EQ(c.pixels, want);
    // A clip reaching outside the buffer is cut to it; the sprite hangs off every edge.
    Canvas d(2, 2);
    auto wide = d.surface();
    wide.clip = { -100, 100, -100, 100 };
    EXPECT_TRUE(b->draw(wide, true, 0, 0, 0));
    EXPECT_THAT(d.pixels, ::testing::ElementsAre(kRed, kRed, kGrey, kGrey));
    // Far away, nothing is written.
    Canvas e(2, 2);
    EXPECT_TRUE(b->draw(e.surface(), true, -70000, 1 << 30, 0));
    EXPECT_THAT(e.pixels, ::testing::Each(0));
}

TEST(SprBank, CutDataStopsDrawing)
{
    Sprite s { .width = 2, .height = 2, .rows = { { 0x0C, 1, 1 }, { 0x0C, 2, 2 } } };
    auto bytes = bank(0x74, { s }, kPal);
    // Every cut of the file either fails to parse or draws without reading past it.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        auto b = SprBank::parse(cut);
        if (!b)
            continue;
        Canvas c(2, 2);
        b->draw_with(c.surface(), true, 0, 0, 0, true, false);
    }
    // Height of 0 draws nothing and reports drawn.
    Sprite flat { .width = 2, .height = 0, .rows = {} };
    flat.width = 2;
    auto f = SprBank::parse(bank(0x74, { flat }, kPal));
    Canvas c(2, 2);
    EXPECT_TRUE(f->draw(c.surface(), true, 0, 0, 0));
    // A row offset table far past the data, with a huge height.
    Sprite tall { .width = 1, .height = 0xFFFF, .rows = { { 0x04, 1 } } };
    auto t = SprBank::parse(bank(0x74, { tall }, kPal));
    Canvas d(1, 4);
    EXPECT_TRUE(t->draw(d.surface(), true, 0, 0, 0));
}

// Banks whose every byte the sprites need: each row ends where its width or
// its end code says, so that no byte past the end of the last row is spare.
std::vector<std::vector<std::uint8_t>> whole_banks()
{
    Sprite const literal { .width = 2, .height = 2, .rows = { { 0x0C, 1, 1 }, { 0x0C, 2, 2 } } };
    Sprite const none {};
    // A skip, a blended pixel and a literal one.
    Sprite const mixed { .width = 3, .height = 1, .rows = { { 0x01, 0x01, 31, 1, 0x03, 2 } } };
    // A shaded pixel with its level, then the end code.
    Sprite const shaded { .width = 4, .height = 1, .rows = { { 0x06, 10, 0x02 } } };
    // A literal pixel, then the end code before the width.
    Sprite const ended { .width = 2, .height = 1, .hot_x = 1, .hot_y = 1, .rows = { { 0x04, 1, 0x00 } } };
    return {
        bank(0x74, { literal, none, mixed, shaded, ended }, kPal),
        bank(0x875, { ended, literal }, kPal),
        bank(0x78, { mixed, literal }),
    };
}

TEST(SprBank, ParseWholeRefusesEveryCutOfABank)
{
    for (auto const& bytes : whole_banks()) {
        SCOPED_TRACE(bytes.size());
        auto const whole = SprBank::parse_whole(bytes);
        ASSERT_TRUE(whole) << message(whole.error());
        EXPECT_EQ(whole->count(), SprBank::parse(bytes)->count());
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            std::vector<std::uint8_t> const cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            auto const parsed = SprBank::parse_whole(cut);
            ASSERT_FALSE(parsed) << n;
            // The header's own fields, else the sprites that run past the end.
            bool const header = !SprBank::parse(cut);
            EXPECT_EQ(parsed.error(), header ? Error::Truncated : Error::SpritesCut) << n;
        }
    }
    EXPECT_EQ(message(Error::SpritesCut), "its sprites run past the end of the file");
}

TEST(SprBank, CheckWholeOfHostileBanks)
{
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool whole;
    };
    auto with_count = [](std::uint32_t count) {
        auto b = bank(0x74, {}, kPal);
        b.resize(b.size() - 4);
        put32(b, count);
        return b;
    };
    // Rows of one sprite that all share one long row of skips: the walk
    // stops at its budget and takes the bank as whole.
    Sprite shared { .width = 0xFFFF, .height = 60000, .rows = {} };
    shared.rows.assign(60000, {});
    shared.rows.back().push_back(0x01);
    shared.rows.back().insert(shared.rows.back().end(), 2048, 0xFC);
    // Sprites whose offset points past the data, or whose rows do.
    auto far = bank(0x74, { Sprite { .width = 1, .height = 1, .rows = { { 0x04, 1 } } } }, kPal);
    far[12 + 512 + 4] = 0xF0;
    auto far_row = bank(0x74, { Sprite { .width = 1, .height = 1, .rows = { { 0x04, 1 } } } }, kPal);
    far_row[12 + 512 + 4 + 4 + 8] = 0x40;
    Case const cases[] = {
        { "no sprite", bank(0x74, {}, kPal), true },
        { "a count of 2^32 - 1 with no table", with_count(0xFFFFFFFF), false },
        { "a count one past its table", with_count(1), false },
        { "shared rows", bank(0x74, { shared }, kPal), true },
        { "an offset past the data", far, false },
        { "a row past the data", far_row, false },
        // The rows of a bank that cannot be drawn are not read.
        { "undrawable", bank(0x70, { Sprite { .width = 1, .height = 1, .rows = { { 0x04 } } } }), true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const parsed = SprBank::parse(c.bytes);
        ASSERT_TRUE(parsed);
        auto const whole = parsed->check_whole();
        EXPECT_EQ(whole.has_value(), c.whole);
        if (!whole) {
            EXPECT_EQ(whole.error(), Error::SpritesCut);
        }
    }
}

} // namespace

} // namespace spr_test
