// Sprite banks of games 3 to 5: parsing, lookups, opacity, the pixel
// arithmetic and drawing of every kind at both depths, on writer-made banks.
#include "quelvara3_data/spr.h"

#include "quelvara_test_support/q3_spr_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace spr_test {

namespace {

namespace spr = quelvara3_data::spr;
namespace w = quelvara_test_support::q3spr;
using spr::SprError;

// Builds a bare bank file: the magic, four flag bytes and zeros up to the given size. It writes no
// palette, count or table of its own, so a test must patch in any of those it needs.
std::vector<std::uint8_t> raw(std::string const& magic, std::uint32_t flags, std::size_t size)
{
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    // The flag word is stored low byte first, so 0x878 becomes 78 08 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(flags >> (8 * i)));
    // The resize works both ways. A larger size pads with zeros; a smaller one cuts what was
    // written, so a size of 10 keeps the eight magic bytes and only two of the four flag bytes.
    out.resize(size, 0);
    return out;
}

// ---- Parsing ---------------------------------------------------------------

TEST(SprParse, RefusesShortFilesAndOtherMagics)
{
    struct Case {
        char const* what;
        std::vector<std::uint8_t> bytes;
        SprError error;
    };
    // Each truncated size stops just short of a field. The RGB555 palette takes 512 bytes and the
    // other 1024, so 511 and 1023 miss one byte. With both, the count starts 4 + 512 + 1024 = 1540
    // bytes after the magic and gets three of its four bytes. The bad magic comes in a file long
    // enough for flags and count, so only the magic can refuse it.
    std::vector<Case> const cases = {
        { "seven bytes", { 'S', 'P', 'R', 'Z', 'E', 'L', 'K' }, SprError::Truncated },
        { "no room for the count", raw("SPRZELK ", 0, 12), SprError::Truncated },
        { "magic and two flag bytes", raw("SPRZELK1", 0, 10), SprError::Truncated },
        { "SPWZELK with a digit", raw("SPWZELK1", 0, 16), SprError::BadMagic },
        { "cut 555 palette", raw("SPRZELK1", 0x4, 12 + 511), SprError::Truncated },
        { "cut 4-byte palette", raw("SPRZELK1", 0x8, 12 + 1023), SprError::Truncated },
        { "both palettes, no count", raw("SPRZELK1", 0xC, 8 + 1540 + 3), SprError::Truncated },
    };
    for (auto const& c : cases) {
        auto bank = spr::Bank::parse(c.bytes, false);
        // This has to stop the test on a parsed bank, because the next check reads an error that
        // exists only after a failed parse.
        ASSERT_FALSE(bank.has_value()) << c.what;
        EXPECT_EQ(bank.error(), c.error) << c.what;
    }
    EXPECT_EQ(spr::message(SprError::BadMagic), "not an SPRZELK or SPWZELK sprite bank");
    EXPECT_EQ(spr::message(SprError::Truncated), "truncated sprite bank");
}

TEST(SprParse, CountFollowsThePalettesTheFlagsName)
{
    struct Case {
        std::uint32_t flags;
        // Counted from the end of the magic, as the bank counts its own offsets. Four flag bytes
        // come first, then 512 bytes if 0x4 is set and 1024 if 0x8 is set, which gives 4, 516,
        // 1028 and 1540.
        std::size_t count_at;
    };
    for (auto const c : { Case { 0, 4 }, Case { 0x4, 516 }, Case { 0x8, 1028 }, Case { 0xC, 1540 } }) {
        for (std::string magic : { "SPRZELK1", "SPRZELK ", "SPWZELK " }) {
            // The file ends right after the count, so a bank that promises seven entries still
            // parses without a table. Entries are looked at when they are asked for, not here.
            auto bytes = raw(magic, c.flags, 8 + c.count_at + 4);
            bytes[8 + c.count_at] = 7;
            auto bank = spr::Bank::parse(bytes, true);
            ASSERT_TRUE(bank.has_value()) << c.flags << magic;
            EXPECT_EQ(bank->count(), 7u);
            EXPECT_EQ(bank->table_start(), c.count_at + 4);
            EXPECT_EQ(bank->flags(), c.flags);
        }
    }
}

TEST(SprParse, PalettesInTheOutputForm)
{
    w::BankSpec spec;
    spec.flags = 0xC;
    spec.palette555[1] = 0x7FFF;
    // Bits 10, 5 and 0 put a 1 in each channel, so a channel shifted to the wrong place would show
    // in the result.
    spec.palette555[2] = 0x8421; // bit 15 dropped
    spec.palette32[3] = 0x551080FF; // blue 0xFF, green 0x80, red 0x10
    auto bytes = w::write_bank(spec);
    auto b16 = spr::Bank::parse(bytes, false);
    auto b32 = spr::Bank::parse(bytes, true);
    ASSERT_TRUE(b16 && b32);
    // Eight bits per channel are cut to 5, 6 and 5: 0x10 >> 3 = 2, 0x80 >> 2 = 32 and 0xFF >> 3 =
    // 31, together 0x141F.
    std::uint32_t const rgb565 = (2u << 11) | (32u << 5) | 31u;
    // At 16 bits an entry holds the pixel twice, once in each half, so the whole value is
    // 0x141F141F. Code that wants one pixel has to narrow it.
    EXPECT_EQ(b16->palette()[3], rgb565 | rgb565 << 16);
    EXPECT_EQ(b32->palette()[3], 0x551080FFu);
    // The 4-byte palette replaces the RGB555 one: entries it leaves zero are zero.
    EXPECT_EQ(b16->palette()[1], 0u);

    spec.flags = 0x4;
    auto only555 = spr::Bank::parse(w::write_bank(spec), true);
    ASSERT_TRUE(only555);
    // An RGB555 palette is turned into RGB565 even when the bank is parsed for 32-bit output. Red
    // and green move up one bit and the lowest green bit stays 0, so 0x7FFF gives 0xFFDF and
    // 0x0421 gives 0x0841.
    EXPECT_EQ(only555->palette()[1], 0xFFDFu);
    EXPECT_EQ(only555->palette()[2], 0x0841u);
}

// ---- State-coded runs ------------------------------------------------------

TEST(SprRuns, EveryTransitionOfTheWriterDecodes)
{
    using K = spr::RunKind;
    // Every code is built as the writer forms it, the length less one shifted above the fixed low
    // bits, and read back after the run kind it may follow. Lengths go on until the code no longer
    // fits in a byte; with a shift of 2 that is 64 pixels.
    for (auto const& t : w::detail::kTransitions) {
        for (std::uint32_t length = 1; ((length - 1) << t.shift | t.value) < 256; ++length) {
            auto const code = std::uint8_t(((length - 1) << t.shift) | t.value);
            spr::Run const run = spr::next_run(K(t.previous), code);
            EXPECT_EQ(int(run.kind), t.kind) << t.previous << " " << int(code);
            // Kind 5 ends the row and covers no pixels. It has a single code, so the loop leaves
            // after one pass instead of trying longer lengths.
            EXPECT_EQ(run.length, t.kind == 5 ? 0u : length) << t.previous << " " << int(code);
            if (t.kind == 5)
                break;
        }
    }
    // After an end of row the codes read as at the row start.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(spr::next_run(K::End, std::uint8_t(code)), spr::next_run(K::Start, std::uint8_t(code)));
    // The meaning of a code depends on the run before it: 0x0C at the start of a row and 0x08
    // after a transparent run both mean two colour pixels. A reader that loses track of the
    // previous kind misreads the rest of the row.
    EXPECT_EQ(spr::next_run(K::Start, 0x0C), (spr::Run { K::Colour, 2 }));
    EXPECT_EQ(spr::next_run(K::Transparent, 0x08), (spr::Run { K::Colour, 2 }));
    EXPECT_EQ(spr::next_run(K::Blended, 0x06), (spr::Run { K::End, 0 }));
}

// ---- Pixel arithmetic ------------------------------------------------------

TEST(SprPixel, WorkedValues)
{
    using P16 = spr::Pixel<std::uint16_t>;
    using P32 = spr::Pixel<std::uint32_t>;
    // Level 0 is not the identity. It scales by 31/32, so white drops to 30 in red and blue and to
    // 60 in green, which is 0xF79E. Level 31 leaves nothing.
    EXPECT_EQ(P16::shade(0xFFFF, 0), 0xF79E);
    EXPECT_EQ(P16::shade(0xFFFF, 31), 0);
    EXPECT_EQ(P16::trs_shade(0x1234, 7), P16::shade(0x1234, 7));
    // 16-bit sums wrap; 32-bit ones saturate per byte.
    EXPECT_EQ(P16::add_shaded(0xF000, 0xF000, 0), std::uint16_t((0xF000 + P16::scaled(0xF000, 31)) & 0xFFFF));
    // A saturating sum could not fall below its first operand, so a smaller result shows that the
    // carry out of bit 15 was dropped.
    EXPECT_LT(P16::add_shaded(0xF000, 0xF000, 0), 0xF000);
    // The added colour is scaled first, 0x80 * 31 >> 5 = 0x7C, and 0xF0 + 0x7C passes 255 in each
    // colour byte. Each byte stops at 0xFF without carrying into the next, and the top byte stays
    // 0.
    EXPECT_EQ(P32::add_shaded(0x00F0F0F0, 0x00808080, 0), 0x00FFFFFFu);
    // The top byte is scaled like the three colour bytes: 0x40 * 31 >> 5 = 0x3E.
    EXPECT_EQ(P32::shade(0x40FF8020, 0), std::uint32_t((0x40 * 31 >> 5) << 24 | (0xFF * 31 >> 5) << 16 | (0x80 * 31 >> 5) << 8 | (0x20 * 31 >> 5)));
    // Level bytes beyond 31: k = L xor 31, products saturate at 255.
    EXPECT_EQ(P32::shade(0x000000FF, 0x40), 0x000000FFu);
    // At 32 bits the last argument is the weight of the source out of 32. A weight of 16 moves 100
    // halfway: to 50 with a source of 0, and to 150 with a source of 200. A weight of 0 leaves the
    // 100 as it was.
    EXPECT_EQ(P32::trs(0x00000000, 0x00000064, 0, 16), 0x00000032u);
    EXPECT_EQ(P32::trs(0x00FFFFFF, 0x00000064, 0, 0), 0x00000064u);
    EXPECT_EQ(P32::trs(0x000000C8, 0x00000064, 9, 16), 0x00000096u);
    // The 16-bit blend mixes source weight a and destination weight 31 - b.
    EXPECT_EQ(P16::trs(0xFFFF, 0x0000, 31, 31), P16::scaled(0xFFFF, 31));
    // Even with the source weight at 0 the destination gets only 31/32, so this blend darkens
    // white to 0xF79E where the 32-bit one would leave it alone.
    EXPECT_EQ(P16::trs(0x0000, 0xFFFF, 0, 0), 0xF79E);
    // Each channel is halved within its own bits, 31 to 15 and 63 to 31. A plain shift of the
    // whole pixel would give 0x7FFF, with bits spilling into the neighbouring channel.
    EXPECT_EQ(P16::half(0xFFFF), 0x7BEF);
    // Halving clears the top byte, unlike shade, which scales it.
    EXPECT_EQ(P32::half(0xFFFFFFFF), 0x007F7F7Fu);
}

// ---- Lookups ---------------------------------------------------------------

w::Sprite small_sprite(std::uint16_t width, std::vector<std::vector<w::Run>> rows, std::int16_t hot_x = 0, std::int16_t hot_y = 0)
{
    // Sets no height, since the number of rows gives it, and no stored position. A test whose bank
    // has the 0x800 flag sets the origin on the result.
    w::Sprite s;
    s.width = width;
    s.rows = std::move(rows);
    s.hot_x = hot_x;
    s.hot_y = hot_y;
    return s;
}

TEST(SprLookup, StoredPositionsAndFaces)
{
    w::BankSpec spec;
    // 0x878 is 0x78, the kind 120, with 0x800 added for the positions.
    spec.flags = 0x878; // kind 120 with stored positions
    auto s = small_sprite(2, { { w::colour({ 1, 2 }) } }, 1, 0);
    s.origin = { -5, 9 };
    spec.sprites = { s, std::nullopt };
    auto bank = spr::Bank::parse(w::write_bank(spec), true);
    ASSERT_TRUE(bank);
    // Reads only the low two bytes of the four-byte table entry, which is enough for a bank this
    // small.
    std::uint32_t const entry = bank->bytes()[bank->table_start()] | bank->bytes()[bank->table_start() + 1] << 8;
    // A table entry counts from the start of the table. The two 16-bit coordinates lie in front of
    // the sprite header, so the header is 4 bytes further on, and sprite_at answers the header's
    // offset.
    EXPECT_EQ(bank->sprite_at(0), bank->table_start() + entry + 4);
    auto info = bank->info(0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->origin, (std::array<std::int16_t, 2> { -5, 9 }));
    EXPECT_EQ(info->width, 2);
    EXPECT_EQ(info->height, 1);
    EXPECT_EQ(info->hot_x, 1);
    // The lookup by offset must find the same origin as the one by index, so it has to read the
    // coordinates just before the offset it is given.
    EXPECT_EQ(bank->info_at(*bank->sprite_at(0)), info);
    EXPECT_FALSE(bank->sprite_at(1)); // zero entry
    EXPECT_FALSE(bank->sprite_at(2)); // past the count
    EXPECT_FALSE(bank->info(1));
    EXPECT_FALSE(bank->face_info(0, 0)); // not a face bank

    w::BankSpec faces;
    // Bit 0 makes this a face bank. The 0x800 bit is still set, yet the faces must come back
    // without an origin, so the two flags have to be looked at together.
    faces.flags = 0x879; // face bank: no stored positions on faces
    faces.faces.resize(1);
    faces.faces[0][2] = small_sprite(3, { { w::colour({ 4, 4, 4 }) } }, 7, 8);
    auto fb = spr::Bank::parse(w::write_bank(faces), true);
    ASSERT_TRUE(fb);
    // The two families of lookups do not mix: a face bank answers nothing by sprite index, just as
    // the plain bank above answers nothing by face.
    EXPECT_FALSE(fb->info(0));
    EXPECT_FALSE(fb->face_at(0, 0));
    EXPECT_FALSE(fb->face_at(0, 6));
    auto at = fb->face_at(0, 2);
    ASSERT_TRUE(at);
    auto fi = fb->face_info(0, 2);
    ASSERT_TRUE(fi);
    EXPECT_EQ(fi->width, 3);
    EXPECT_EQ(fi->hot_y, 8);
    EXPECT_FALSE(fi->origin);
    EXPECT_FALSE(fb->info_at(*at)->origin);
    // The hot spot is taken off the drawing position, so with (7, 8) the face's top left pixel
    // lies at (-7, -8), and one column further left is outside it.
    EXPECT_TRUE(fb->face_opaque_at(0, 2, -7, -8));
    EXPECT_FALSE(fb->face_opaque_at(0, 2, -8, -8));
    EXPECT_FALSE(bank->face_opaque_at(0, 2, 0, 0));
}

TEST(SprLookup, CutRecordsAnswerNothing)
{
    w::BankSpec spec;
    spec.flags = 0x878;
    spec.sprites = { small_sprite(2, { { w::colour({ 1, 2 }) } }) };
    auto bytes = w::write_bank(spec);
    auto const whole = spr::Bank::parse(bytes, true);
    ASSERT_TRUE(whole);
    // The bank counts offsets from after the eight magic bytes, so 8 is added to get a position in
    // the file.
    std::size_t const header = *whole->sprite_at(0) + 8; // file offset
    // Keeps seven bytes of the sprite header. The table before it stays whole, so sprite_at still
    // finds the sprite, while whatever has to read the header must answer no instead of running
    // past the end.
    bytes.resize(header + 7);
    auto cut = spr::Bank::parse(bytes, true);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->sprite_at(0));
    EXPECT_FALSE(cut->info(0));
    std::vector<std::uint32_t> px(16);
    EXPECT_FALSE(cut->draw_with(spr::BlitTarget<std::uint32_t> { px, 4, 0, 4, 0, 4 }, true, 0, 0, 0));
    EXPECT_FALSE(cut->opaque_at(0, true, 0, 0, 0, 0));
}

// ---- Opacity ---------------------------------------------------------------

TEST(SprOpacity, RunsDecideInclusively)
{
    // The sprite is placed at (10, 20) rather than at the origin, so an answer that forgot to take
    // off the position would be wrong.
    w::BankSpec spec;
    spec.flags = 0x78; // kind 120
    // Columns: 0-1 transparent, 2-3 colour, 4-6 transparent, 7 shade.
    spec.sprites = { small_sprite(8, { { w::transparent(2), w::colour({ 5, 5 }), w::transparent(3), w::shade(1, 3) } }) };
    auto bank = spr::Bank::parse(w::write_bank(spec), true);
    ASSERT_TRUE(bank);
    struct Case {
        std::int32_t px;
        bool opaque;
    };
    // The column just after a run belongs to it: 2 is still the transparent
    // run, 4 still the colour run.
    for (auto c : { Case { 0, false }, Case { 2, false }, Case { 3, true }, Case { 4, true }, Case { 5, false },
             Case { 7, false }, Case { 8, false }, Case { -1, false } })
        EXPECT_EQ(bank->opaque_at(0, true, 10, 20, 10 + c.px, 20), c.opaque) << c.px;
    // The column is 3, which is opaque in row 0, so only the row can make this answer false.
    EXPECT_FALSE(bank->opaque_at(0, true, 10, 20, 13, 21)); // below the sprite
    EXPECT_FALSE(bank->opaque_at(0, false, 10, 20, 13, 20)); // no stored position
    EXPECT_FALSE(bank->opaque_at(1, true, 10, 20, 13, 20));

    // The same bytes are parsed at both depths below, and only the 16-bit bank finds the colour
    // run, so the answer depends on the output depth as well as on the file.
    spec.flags = 0x74; // kind 116: never opaque at 32 bits
    auto b116 = spr::Bank::parse(w::write_bank(spec), true);
    ASSERT_TRUE(b116);
    EXPECT_FALSE(b116->opaque_at(0, true, 10, 20, 13, 20));
    auto b116_16 = spr::Bank::parse(w::write_bank(spec), false);
    EXPECT_TRUE(b116_16->opaque_at(0, true, 10, 20, 13, 20));
}

TEST(SprOpacity, DirectKindsWalkTheirCodes)
{
    // Here the colours and levels lie between the codes, so the walk must skip the right number of
    // bytes for each run: 0xB0 is kind 176 with 16-bit colours, 0x130 is kind 304 with 32-bit
    // ones. Blended pixels count as opaque and shaded ones do not.
    for (auto [flags, out32] : { std::pair { 0xB0u, false }, std::pair { 0x130u, true } }) {
        w::BankSpec spec;
        spec.flags = flags;
        spec.sprites = { small_sprite(6, { { w::blended({ 1, 2 }, { 3, 4 }), w::shade(2, 9), w::colour({ 7, 8 }) } }) };
        auto bank = spr::Bank::parse(w::write_bank(spec), out32);
        ASSERT_TRUE(bank);
        EXPECT_TRUE(bank->opaque_at(0, true, 0, 0, 1, 0));
        EXPECT_FALSE(bank->opaque_at(0, true, 0, 0, 3, 0));
        EXPECT_TRUE(bank->opaque_at(0, true, 0, 0, 5, 0));
    }
}

// ---- Drawing ---------------------------------------------------------------

// A picture for a target of width × height pixels of one value.
template<class P>
struct Picture {
    // The picture owns the pixels and a target only refers to them, so the picture must outlive
    // every target taken from it.
    std::vector<P> pixels;
    std::size_t width;
    // Inside this constructor the parameter w hides the namespace alias w. The fill needs round
    // brackets as well, because braces could make a list of two pixels out of the size and the
    // value.
    explicit Picture(std::size_t w, std::size_t h, P fill)
        : pixels(w * h, fill)
        , width(w)
    {
    }
    // The clip is the whole picture, given as top, bottom, left, right. The height is worked out
    // from the pixel count, 48 / 12 = 4, so the width must not be 0. Tests narrow the clip on the
    // returned copy.
    spr::BlitTarget<P> target() { return { pixels, width, 0, std::int32_t(pixels.size() / width), 0, std::int32_t(width) }; }
    P at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

// What a kind does at a depth: 'd' drawn, 'r' refused, 'i' ignored.
struct KindCase {
    // Refused and ignored both leave the picture alone; they differ in the answer. A refused kind
    // returns false, an ignored one returns true.
    std::uint32_t kind;
    char at16;
    char at32;
};

TEST(SprDraw, KindTableAtBothDepths)
{
    std::vector<KindCase> const cases = {
        { 36, 'r', 'i' }, { 40, 'd', 'd' }, { 104, 'd', 'd' }, { 116, 'd', 'i' }, { 120, 'd', 'd' }, { 160, 'd', 'i' },
        { 176, 'd', 'i' }, { 288, 'i', 'r' }, { 304, 'i', 'd' }, { 628, 'd', 'i' }, { 632, 'd', 'd' }, { 640, 'r', 'i' },
        { 768, 'i', 'r' }, { 48, 'i', 'i' },
    };
    for (auto const& c : cases) {
        bool const state = c.kind & 0x10;
        w::BankSpec spec;
        spec.flags = c.kind;
        std::vector<w::Run> row = state ? std::vector<w::Run> { w::transparent(1), w::colour({ 3 }) }
                                        : std::vector<w::Run> { w::transparent(1), w::colour({ 3 }) };
        spec.sprites = { small_sprite(2, { row }) };
        // Both palettes hold red at index 3, so a kind draws a visible pixel whichever palette it
        // names. Kinds that name neither take the 3 itself as the colour, and that too differs
        // from the 0x11 fill.
        spec.palette555[3] = 0x7C00;
        spec.palette32[3] = 0x00FF0000;
        auto bytes = w::write_bank(spec);
        for (bool out32 : { false, true }) {
            char const expected = out32 ? c.at32 : c.at16;
            auto bank = spr::Bank::parse(bytes, out32);
            ASSERT_TRUE(bank) << c.kind;
            bool drawn_result = false;
            bool changed = false;
            if (out32) {
                Picture<std::uint32_t> pic(4, 2, 0x11);
                drawn_result = bank->draw_with(pic.target(), true, 0, 0, 0);
                // Column 1 holds the sprite's only colour pixel; column 0 is transparent and would
                // look unchanged for every kind.
                changed = pic.at(1, 0) != 0x11;
            } else {
                Picture<std::uint16_t> pic(4, 2, 0x11);
                drawn_result = bank->draw_with(pic.target(), true, 0, 0, 0);
                changed = pic.at(1, 0) != 0x11;
            }
            EXPECT_EQ(drawn_result, expected != 'r') << c.kind << " at " << (out32 ? 32 : 16);
            EXPECT_EQ(changed, expected == 'd') << c.kind << " at " << (out32 ? 32 : 16);
        }
    }
}

// A row of every run kind; its expected pixels over a background, for a
// palette or direct colour `c` of index/value 3 and 4.
std::vector<w::Run> every_run(bool half)
{
    // The runs cover columns 0 to 6 (1 + 2 + 1 + 2 + 1). The sprites made from it are 8 wide, so
    // the end code leaves column 7 for the background. A shade without a level is the halving
    // form.
    return { w::transparent(1), w::colour({ 3, 4 }), w::blended({ 4 }, { 8 }), w::shade(2, half ? std::nullopt : std::optional<std::uint8_t>(16)),
        w::colour({ 3 }), w::end_of_row() };
}

template<class P>
void expect_every_run(Picture<P> const& pic, std::size_t x0, std::size_t y, P background, P c3, P c4, bool half)
{
    using Px = spr::Pixel<P>;
    EXPECT_EQ(pic.at(x0 + 0, y), background);
    EXPECT_EQ(pic.at(x0 + 1, y), c3);
    EXPECT_EQ(pic.at(x0 + 2, y), c4);
    // A blended pixel is its own colour at full strength plus the background scaled by the level;
    // it does not replace the background.
    EXPECT_EQ(pic.at(x0 + 3, y), Px::add_shaded(c4, background, 8));
    P const shaded = half ? Px::half(background) : Px::shade(background, 16);
    EXPECT_EQ(pic.at(x0 + 4, y), shaded);
    EXPECT_EQ(pic.at(x0 + 5, y), shaded);
    EXPECT_EQ(pic.at(x0 + 6, y), c3);
    EXPECT_EQ(pic.at(x0 + 7, y), background);
}

TEST(SprDraw, StateCodedKindsAtEveryDepth)
{
    struct Case {
        std::uint32_t kind;
        bool out32;
    };
    std::uint16_t const bg16 = 0xA5A5;
    std::uint32_t const bg32 = 0x00C08040;
    for (auto c : { Case { 116, false }, Case { 120, false }, Case { 628, false }, Case { 632, false }, Case { 176, false },
             Case { 120, true }, Case { 632, true }, Case { 304, true } }) {
        // Bit 0x200 turns the shade runs into halving ones (628 and 632). Bits 0x80 and 0x100 mark
        // the kinds whose colours lie in the rows (176 and 304).
        bool const half = c.kind & 0x200;
        bool const direct = c.kind & 0x180;
        w::BankSpec spec;
        spec.flags = c.kind;
        spec.palette555[3] = 0x7C00;           // red
        // The palettes are chosen to agree at 16 bits: 0x03E1 and 0x0000F808 both become 0x07C1,
        // and both reds become 0xF800. One set of expected values then serves every 16-bit kind.
        spec.palette555[4] = 0x03E1;           // green, blue 1
        spec.palette32[3] = 0x00FF0000;
        spec.palette32[4] = 0x0000F808;
        auto rows = every_run(half);
        if (direct) {
            // Colours in the file: RGB555 for 176, XRGB for 304.
            for (auto& run : rows)
                for (auto& v : run.colours)
                    v = c.out32 ? (v == 3 ? 0x00FF0000u : 0x0000F808u) : (v == 3 ? 0x7C00u : 0x03E1u);
        }
        spec.sprites = { small_sprite(8, { rows, rows }, 2, 1) };
        auto bank = spr::Bank::parse(w::write_bank(spec), c.out32);
        ASSERT_TRUE(bank) << c.kind;
        if (c.out32) {
            Picture<std::uint32_t> pic(12, 4, bg32);
            // With the hot spot at (2, 1), drawing at (4, 2) puts the top left pixel at (2, 1).
            // The two sprite rows land on rows 1 and 2, and rows 0 and 3 must stay background.
            EXPECT_TRUE(bank->draw_with(pic.target(), true, 4, 2, 0));
            for (std::size_t y : { 1u, 2u })
                expect_every_run<std::uint32_t>(pic, 2, y, bg32, 0x00FF0000u, 0x0000F808u, half);
            EXPECT_EQ(pic.at(3, 0), bg32);
            EXPECT_EQ(pic.at(3, 3), bg32);
        } else {
            Picture<std::uint16_t> pic(12, 4, bg16);
            EXPECT_TRUE(bank->draw_with(pic.target(), true, 4, 2, 0));
            std::uint16_t const red = 0xF800, green = 0x07C1;
            for (std::size_t y : { 1u, 2u })
                expect_every_run<std::uint16_t>(pic, 2, y, bg16, red, green, half);
        }
    }
}

// Long colour and blended runs of the direct kinds, each pixel with its own
// colour and level, whole and cut by the clip on both sides: every pixel
// takes its own colour and level.
TEST(SprDraw, DirectRunsTakeEachPixelsColourAndLevel)
{
    struct Case {
        std::uint32_t kind;
        bool out32;
        std::int32_t left; // clip columns [left, right)
        std::int32_t right;
    };
    // The narrow clips begin inside the colour run (columns 1 to 7) and end inside the blended run
    // (columns 8 to 14). Cutting the left side must skip as many colours as pixels, or every later
    // pixel would take its neighbour's.
    for (auto c : { Case { 304, true, 0, 16 }, Case { 304, true, 3, 11 }, Case { 176, false, 0, 16 }, Case { 176, false, 2, 13 } }) {
        std::vector<std::uint32_t> colours;
        std::vector<std::uint8_t> levels;
        for (std::uint32_t i = 0; i < 7; ++i) {
            // The factors 1 to 7 keep each channel in its field: 0x0421 * 7 = 0x1CE7 has 7 in all
            // three. The levels run from 2 to 20, so no two pixels share a colour or a level.
            colours.push_back(c.out32 ? 0x00102030u * (i + 1) : 0x0421u * (i + 1));
            levels.push_back(std::uint8_t(3 * i + 2));
        }
        w::BankSpec spec;
        spec.flags = c.kind;
        spec.sprites = { small_sprite(15, { { w::transparent(1), w::colour(colours), w::blended(colours, levels), w::end_of_row() } }) };
        auto bank = spr::Bank::parse(w::write_bank(spec), c.out32);
        ASSERT_TRUE(bank) << c.kind;
        // The pixel type follows from the type of the background passed in, so the casts at the
        // two calls below decide which depth is checked.
        auto check = [&]<class P>(P background) {
            using Px = spr::Pixel<P>;
            Picture<P> pic(16, 1, background);
            auto target = pic.target();
            target.left = c.left;
            target.right = c.right;
            EXPECT_TRUE(bank->draw_with(target, true, 0, 0, 0));
            for (std::int32_t x = 0; x < 16; ++x) {
                P want = background;
                // The file's colours, RGB565 once loaded at 16 bits.
                auto const colour = [&](std::size_t i) {
                    // At 16 bits red and green move up one bit to make room for the sixth green
                    // bit, so 0x0421 is expected as 0x0841. At 32 bits the value is used as it
                    // stands.
                    std::uint32_t const v = colours[i];
                    return P(c.out32 ? v : ((v & 0x7FE0) << 1) | (v & 0x1F));
                };
                if (x >= c.left && x < c.right && x >= 1 && x < 8)
                    want = colour(std::size_t(x - 1));
                if (x >= c.left && x < c.right && x >= 8 && x < 15)
                    want = Px::add_shaded(colour(std::size_t(x - 8)), background, levels[std::size_t(x - 8)]);
                EXPECT_EQ(pic.at(std::size_t(x), 0), want) << c.kind << " clip " << c.left << " column " << x;
            }
        };
        if (c.out32)
            check(std::uint32_t(0x00C08040));
        else
            check(std::uint16_t(0xA5A5));
    }
}

TEST(SprDraw, ControlByteKinds)
{
    for (auto [kind, out32] : { std::pair { 40u, false }, std::pair { 104u, true }, std::pair { 160u, false } }) {
        w::BankSpec spec;
        spec.flags = kind;
        spec.palette32[7] = 0x00123456;
        bool const direct = kind == 160;
        // Kind 160 holds the colour itself in the row; the other two hold an index into the
        // palette.
        std::uint32_t const c = direct ? 0x7FFFu : 7u;
        // Row 0 ends with a transparent run at the width; row 1 starts with
        // an end code; row 2 has copy, transparent, copy, end.
        spec.sprites = { small_sprite(5, { { w::colour({ c, c }), w::transparent(3) }, { w::end_of_row() },
            { w::colour({ c }), w::transparent(2), w::colour({ c }), w::end_of_row() } }) };
        auto bank = spr::Bank::parse(w::write_bank(spec), out32);
        ASSERT_TRUE(bank) << kind;
        auto check = [&](auto& pic, auto bg, auto colour) {
            EXPECT_TRUE(bank->draw_with(pic.target(), true, 0, 0, 0));
            std::vector<int> const row0 = { 1, 1, 0, 0, 0 }, row2 = { 1, 0, 0, 1, 0 };
            for (std::size_t x = 0; x < 5; ++x) {
                EXPECT_EQ(pic.at(x, 0), row0[x] ? colour : bg) << kind << " " << x;
                // This row is nothing but an end code. It must leave its line untouched and still
                // let row 2 begin at its own first code.
                EXPECT_EQ(pic.at(x, 1), bg) << kind;
                EXPECT_EQ(pic.at(x, 2), row2[x] ? colour : bg) << kind << " " << x;
            }
        };
        if (out32) {
            Picture<std::uint32_t> pic(6, 3, 0x99u);
            check(pic, 0x99u, 0x00123456u);
        } else {
            Picture<std::uint16_t> pic(6, 3, std::uint16_t(0x99));
            // The two routes treat green differently. RGB555 has only five bits to give, so white
            // ends as 0xFFDF, while the 32-bit palette entry keeps six: 0x34 >> 2 = 13, and the
            // pixel is 0x11AA.
            std::uint16_t const want = direct ? 0xFFDF : std::uint16_t((0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3));
            check(pic, std::uint16_t(0x99), want);
        }
    }
}

TEST(SprDraw, ClipAndSixteenBitWrap)
{
    w::BankSpec spec;
    spec.flags = 0x78;
    spec.palette32[1] = 0x0000FF00;
    spec.sprites = { small_sprite(6, { { w::colour({ 1, 1, 1, 1, 1, 1 }) }, { w::colour({ 1, 1, 1, 1, 1, 1 }) } }) };
    auto bank = spr::Bank::parse(w::write_bank(spec), true);
    ASSERT_TRUE(bank);
    // Starting left of the clip gives the same pixels, restricted to it.
    Picture<std::uint32_t> whole(8, 3, 0), clipped(8, 3, 0);
    // At column -2 the first two sprite columns fall off the left edge, so the six pixels fill
    // columns 0 to 3 and column 4 stays empty.
    EXPECT_TRUE(bank->draw_with(whole.target(), true, -2, 0, 0));
    auto t = clipped.target();
    t.left = 1;
    t.right = 3;
    t.top = 1;
    EXPECT_TRUE(bank->draw_with(t, true, -2, 0, 0));
    // The sprite covers rows 0 and 1, and the clip starts at row 1 and spans columns 1 and 2, so
    // just two pixels may be set.
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 8; ++x)
            EXPECT_EQ(clipped.at(x, y), (y == 1 && x >= 1 && x < 3) ? whole.at(x, y) : 0u) << x << "," << y;
    EXPECT_EQ(whole.at(3, 0), 0x0000FF00u);
    EXPECT_EQ(whole.at(4, 0), 0u);
    // 40,000 wraps to -25,536: nothing lands in the picture.
    Picture<std::uint32_t> far(8, 3, 0);
    auto ft = far.target();
    ft.right = 100000; // a clip past the slice is kept to it
    EXPECT_TRUE(bank->draw_with(ft, true, 40000, 0, 0));
    EXPECT_EQ(far.pixels, std::vector<std::uint32_t>(24, 0));
    // The same sprite drawn at 65,536 + 1 lands at column 1.
    EXPECT_TRUE(bank->draw_with(far.target(), true, 65537, 0, 0));
    EXPECT_EQ(far.at(1, 0), 0x0000FF00u);
    EXPECT_EQ(far.at(0, 0), 0u);
}

TEST(SprDraw, RefusalsAndPositions)
{
    w::BankSpec spec;
    spec.flags = 0x878;
    spec.palette32[1] = 0x00FFFFFF;
    auto s = small_sprite(1, { { w::colour({ 1 }) } });
    s.origin = { 3, 1 };
    spec.sprites = { s };
    auto bytes = w::write_bank(spec);
    auto b16 = spr::Bank::parse(bytes, false);
    ASSERT_TRUE(b16);
    Picture<std::uint32_t> pic(5, 3, 0);
    // A bank draws only on targets of the depth it was parsed for. The refusal has to come before
    // the first write, which the untouched picture confirms.
    EXPECT_FALSE(b16->draw_with(pic.target(), true, 0, 0, 0));
    EXPECT_EQ(pic.pixels, std::vector<std::uint32_t>(15, 0));
    EXPECT_FALSE(b16->draw_trs(pic.target(), true, 0, 0, 0, 31));
    auto b32 = b16->as_drawn_at(true);
    EXPECT_TRUE(b32.out32());
    // Switching the depth does not convert the palette again. White keeps its 16-bit form, the
    // pixel in both halves, so the draw below is only checked for leaving something other than 0.
    EXPECT_EQ(b32.palette(), b16->palette());
    // With the flag false the coordinates given are passed over for the stored (3, 1).
    EXPECT_TRUE(b32.draw_with(pic.target(), false, 0, 0, 0)); // at the stored position
    EXPECT_NE(pic.at(3, 1), 0u);
    EXPECT_FALSE(b32.draw_with(pic.target(), true, 0, 0, 1));

    spec.flags = 0x78; // no stored positions: column 0, the given row
    auto plain = spr::Bank::parse(w::write_bank(spec), true);
    Picture<std::uint32_t> p2(5, 3, 0);
    EXPECT_TRUE(plain->draw_with(p2.target(), false, 4, 2, 0));
    EXPECT_EQ(p2.at(0, 2), 0x00FFFFFFu);
}

// ---- Translucent drawing ---------------------------------------------------

TEST(SprTranslucent, OpacityRules)
{
    using P16 = spr::Pixel<std::uint16_t>;
    using P32 = spr::Pixel<std::uint32_t>;
    for (bool half : { false, true }) {
        w::BankSpec spec;
        spec.flags = half ? 632 : 120;
        spec.palette32[2] = 0x00000000;
        spec.palette32[5] = 0x00FFFFFF;
        // Column 0 is black, column 1 is white at blend level 20, and columns 2 and 3 are shaded.
        // The shade level 40 lies above 31, so its masking to 8 is tested too.
        spec.sprites = { small_sprite(4, { { w::colour({ 2 }), w::blended({ 5 }, { 20 }), w::shade(2, half ? std::nullopt : std::optional<std::uint8_t>(40)) } }) };
        auto bytes = w::write_bank(spec);
        auto b32 = spr::Bank::parse(bytes, true);
        auto b16 = spr::Bank::parse(bytes, false);
        ASSERT_TRUE(b32 && b16);
        std::uint32_t const bg32 = 0x00646464;
        std::uint16_t const bg16 = 0xFFFF;
        for (std::uint32_t opacity : { 0u, 16u, 31u, 32u, 47u }) {
            // Only the low five bits of the opacity count, so 32 acts as 0 and 47 as 15.
            std::uint32_t const j = opacity & 31;
            Picture<std::uint32_t> p32(4, 1, bg32);
            EXPECT_TRUE(b32->draw_trs(p32.target(), true, 0, 0, 0, opacity));
            // The sprite's own level is scaled by the opacity and rounded down: at opacity 16 the
            // blend level 20 becomes 320 / 31 = 10.
            std::uint8_t const v = std::uint8_t((20 & 31) * j / 31);
            // A halving run has no level in the file and is faded as level 15: at opacity 16 that
            // gives 15 * 16 / 31 = 7, where the masked level 8 gives 4.
            std::uint32_t const level = half ? 15 : (40 & 31);
            std::uint8_t const eff = std::uint8_t(level * j / 31);
            EXPECT_EQ(p32.at(0, 0), P32::trs(0, bg32, 0, std::uint8_t(j))) << opacity;
            EXPECT_EQ(p32.at(1, 0), P32::trs(0x00FFFFFF, bg32, 0, v)) << opacity;
            EXPECT_EQ(p32.at(2, 0), P32::shade(bg32, eff)) << opacity;
            EXPECT_EQ(p32.at(3, 0), P32::shade(bg32, eff)) << opacity;
            Picture<std::uint16_t> p16(4, 1, bg16);
            EXPECT_TRUE(b16->draw_trs(p16.target(), true, 0, 0, 0, opacity));
            EXPECT_EQ(p16.at(0, 0), P16::trs(0, bg16, std::uint8_t(j), std::uint8_t(j))) << opacity;
            EXPECT_EQ(p16.at(1, 0), P16::trs(0xFFFF, bg16, std::uint8_t(j), v)) << opacity;
            EXPECT_EQ(p16.at(2, 0), P16::trs_shade(bg16, eff)) << opacity;
        }
        // Opacity 32 works as 0: at 32 bits the colour run leaves the picture
        // alone, at 16 bits it scales it by 31/32.
        Picture<std::uint32_t> p32(4, 1, bg32);
        b32->draw_trs(p32.target(), true, 0, 0, 0, 32);
        EXPECT_EQ(p32.at(0, 0), bg32);
        Picture<std::uint16_t> p16(4, 1, bg16);
        b16->draw_trs(p16.target(), true, 0, 0, 0, 32);
        EXPECT_EQ(p16.at(0, 0), 0xF79E);
        // Opacity 31 gives the 16-bit destination weight 0.
        b16->draw_trs(p16.target(), true, 0, 0, 0, 31);
        // The picture was not refilled, so the pixel still held 0xF79E from the draw before. A
        // black source over a destination of weight 0 must erase it completely.
        EXPECT_EQ(p16.at(0, 0), 0);
    }
}

TEST(SprTranslucent, OtherKindsAnswerTrueWithoutDrawing)
{
    w::BankSpec spec;
    spec.flags = 0x130; // 304: drawn by blit, not translucently
    spec.sprites = { small_sprite(1, { { w::colour({ 0x00FFFFFF }) } }) };
    auto bank = spr::Bank::parse(w::write_bank(spec), true);
    Picture<std::uint32_t> pic(2, 1, 0);
    EXPECT_TRUE(bank->draw_trs(pic.target(), true, 0, 0, 0, 31));
    EXPECT_EQ(pic.at(0, 0), 0u);
    spec.flags = 0x78;
    // The width is 0 although the row holds a colour pixel. The draw must go by the width and
    // still answer true.
    spec.sprites = { small_sprite(0, { { w::colour({ 1 }) } }) };
    auto empty = spr::Bank::parse(w::write_bank(spec), true);
    EXPECT_TRUE(empty->draw_trs(pic.target(), true, 0, 0, 0, 31));
    EXPECT_EQ(pic.at(0, 0), 0u);
}

// ---- Colour conversion -----------------------------------------------------

TEST(SprConvert, SharedSpriteConvertedOnce)
{
    for (bool state : { true, false }) {
        w::BankSpec spec;
        spec.flags = state ? 176 : 160;
        spec.sprites = { small_sprite(2, { { w::colour({ 0x7FFF, 0x001F }) } }) };
        spec.shared = { 0, 0 }; // two more entries name the same sprite
        auto bank = spr::Bank::parse(w::write_bank(spec), false);
        ASSERT_TRUE(bank);
        for (std::uint32_t n : { 0u, 1u, 2u }) {
            Picture<std::uint16_t> pic(2, 1, 0);
            EXPECT_TRUE(bank->draw_with(pic.target(), true, 0, 0, n));
            // A second conversion would turn 0xFFDF into 0xFF9F, so this fails if the sprite is
            // converted once for each entry that names it. The blue pixel cannot show that, as it
            // keeps its value either way.
            EXPECT_EQ(pic.at(0, 0), 0xFFDF) << n;
            EXPECT_EQ(pic.at(1, 0), 0x001F) << n;
        }
    }
}

TEST(SprConvert, StopsAtCutDataAndSkipsOtherFlags)
{
    w::BankSpec spec;
    spec.flags = 176;
    spec.sprites = { small_sprite(2, { { w::colour({ 0x7FFF, 0x7FFF }) }, { w::colour({ 0x7FFF, 0x7FFF }) } }) };
    auto bytes = w::write_bank(spec);
    // The conversion works in place on the bytes after the magic, so the flag word must come
    // first.
    std::vector<std::uint8_t> body(bytes.begin() + 8, bytes.end());
    auto converted = body;
    spr::conv_spr32_64(converted);
    EXPECT_NE(converted, body);
    // A cut file converts what lies before the cut and stops.
    auto cut = std::vector<std::uint8_t>(body.begin(), body.end() - 1);
    // One byte is missing at the very end. Row 0 is complete and gets converted, which is why the
    // result must differ from the cut bytes it started from.
    spr::conv_spr32_64(cut);
    EXPECT_NE(cut, std::vector<std::uint8_t>(body.begin(), body.end() - 1));
    // Without flag 0x020 nothing changes.
    auto plain = body;
    // 0x90 is 0xB0 with only the 0x20 bit cleared.
    plain[0] = 0x90;
    auto before = plain;
    spr::conv_spr32_64(plain);
    EXPECT_EQ(plain, before);
    // Five bytes hold the flags but not a whole count, so there is nothing to walk even though the
    // flag asks for conversion.
    std::vector<std::uint8_t> tiny = { 0xB0, 0, 0, 0, 1 };
    spr::conv_spr32_64(tiny);
    EXPECT_EQ(tiny, (std::vector<std::uint8_t> { 0xB0, 0, 0, 0, 1 }));
}

// Whether a sprite fills a target's clip with its own colours: every clip
// row reached, no hole, shade or blend in it, no row cut short.
TEST(SprFills, OnlyOpaqueCoverOfTheWholeClip)
{
    // Makes a 32-bit bank of one sprite whose rows are all alike. The written file is gone when
    // this returns, so the cases depend on a bank keeping its own bytes.
    auto bank_with = [](std::vector<w::Run> row, std::uint16_t width, std::uint16_t height, std::int16_t hot_x = 0, std::int16_t hot_y = 0) {
        w::BankSpec spec;
        spec.flags = 120;
        w::Sprite s;
        s.width = width;
        s.hot_x = hot_x;
        s.hot_y = hot_y;
        for (std::uint16_t y = 0; y < height; ++y)
            s.rows.push_back(row);
        spec.sprites.push_back(s);
        return *spr::Bank::parse(w::write_bank(spec), true);
    };
    // Two colour runs side by side, 5 + 3 = 8 pixels, so a cover made of several runs has to count
    // as unbroken.
    auto const solid = std::vector<w::Run> { w::colour(std::vector<std::uint32_t>(5, 3)), w::colour(std::vector<std::uint32_t>(3, 4)) };
    struct Case {
        char const* what;
        spr::Bank bank;
        std::int32_t x, y;
        bool fills;
    };
    // All are judged against a clip of 8 x 6. The 10 x 8 sprite at (-1, -1) reaches from column -1
    // to 8 and from row -1 to 6, so it covers with a border to spare. The hole at the left of the
    // other wide sprite lands on columns -2 and -1, outside the clip, and does not count.
    std::vector<Case> const cases = {
        { "8 x 6 over 8 x 6", bank_with(solid, 8, 6), 0, 0, true },
        { "wider and taller, placed over", bank_with(std::vector<w::Run> { w::colour(std::vector<std::uint32_t>(10, 3)) }, 10, 8), -1, -1, true },
        { "a row short", bank_with(solid, 8, 5), 0, 0, false },
        { "a column short", bank_with(std::vector<w::Run> { w::colour(std::vector<std::uint32_t>(7, 3)) }, 7, 6), 0, 0, false },
        { "moved right", bank_with(solid, 8, 6), 1, 0, false },
        { "a hole", bank_with(std::vector<w::Run> { w::colour({ 1, 2 }), w::transparent(1), w::colour({ 1, 2, 3, 4, 5 }) }, 8, 6), 0, 0, false },
        { "a hole left of the clip", bank_with(std::vector<w::Run> { w::transparent(2), w::colour(std::vector<std::uint32_t>(8, 1)) }, 10, 6), -2, 0,
            true },
        { "a shade", bank_with(std::vector<w::Run> { w::colour({ 1, 2, 3, 4, 5, 6 }), w::shade(2, 4) }, 8, 6), 0, 0, false },
        { "a blend", bank_with(std::vector<w::Run> { w::colour({ 1, 2, 3, 4, 5, 6 }), w::blended({ 1, 2 }, { 3, 3 }) }, 8, 6), 0, 0, false },
    };
    std::vector<std::uint32_t> pixels(8 * 6);
    // The target refers to the vector above, so refilling the vector changes what the next draw
    // starts from. The vector must not be resized while the target is in use.
    spr::BlitTarget<std::uint32_t> const target { pixels, 8, 0, 6, 0, 8 };
    for (auto const& c : cases) {
        EXPECT_EQ(c.bank.fills(target, true, c.x, c.y, 0), c.fills) << c.what;
        if (!c.fills)
            continue;
        // What it leaves does not depend on what the target held.
        std::ranges::fill(pixels, 0xABCDEFu);
        ASSERT_TRUE(c.bank.draw_with(target, true, c.x, c.y, 0));
        // Keeps the picture drawn over the first fill. The second draw starts from another value,
        // so a pixel the sprite missed or mixed with the background would differ between the two.
        auto const over_one = pixels;
        std::ranges::fill(pixels, 0x123456u);
        ASSERT_TRUE(c.bank.draw_with(target, true, c.x, c.y, 0));
        EXPECT_EQ(pixels, over_one) << c.what;
    }
    // Another depth, or no such sprite: no.
    EXPECT_FALSE(cases[0].bank.fills(target, true, 0, 0, 1));
    std::vector<std::uint16_t> pixels16(8 * 6);
    EXPECT_FALSE(cases[0].bank.fills(spr::BlitTarget<std::uint16_t> { pixels16, 8, 0, 6, 0, 8 }, true, 0, 0, 0));
}

} // namespace

} // namespace spr_test
