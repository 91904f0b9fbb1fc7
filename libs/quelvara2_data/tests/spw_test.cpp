// Game 2's animated sprites: header errors, the colour conversion, the blend
// tables and face drawing, over files built here byte by byte.
#include "quelvara2_data/spw.h"

#include <gmock/gmock.h>

#include <array>
#include <map>

namespace spw_test {

namespace {

using namespace quelvara2_data::spw;
using quelvara2_data::spr::Clip;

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

struct Face {
    std::uint16_t width = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};

// One frame: faces by number (absent = offset 0).
using Frame = std::map<std::uint32_t, Face>;

// Layout: u16 flags, [1024 skipped], [512 palette], i16 count, u32 frame
// offsets from the table start; a frame is six u32 face offsets from the
// frame's start followed by its faces. Palette entry i is pal[i] (0 past its end).
std::vector<std::uint8_t> spw_file(std::uint16_t flags, std::vector<Frame> const& frames,
    std::vector<std::uint16_t> const& pal = {})
{
    std::vector<std::uint8_t> out;
    put16(out, flags);
    if (flags & 0x8)
        out.insert(out.end(), 1024, 0xAB);
    if (flags & 0x4)
        for (std::size_t i = 0; i < 256; ++i)
            put16(out, i < pal.size() ? pal[i] : 0);
    put16(out, static_cast<std::uint16_t>(frames.size()));
    std::vector<std::uint8_t> body;
    std::vector<std::uint32_t> frame_offsets;
    for (auto const& frame : frames) {
        frame_offsets.push_back(static_cast<std::uint32_t>(4 * frames.size() + body.size()));
        std::vector<std::uint8_t> faces;
        std::array<std::uint32_t, 6> face_offsets {};
        for (auto const& [number, face] : frame) {
            face_offsets[number] = static_cast<std::uint32_t>(24 + faces.size());
            put16(faces, face.width);
            put16(faces, static_cast<std::uint16_t>(face.rows.size()));
            put16(faces, face.x);
            put16(faces, face.y);
            std::uint32_t at = 0;
            for (auto const& r : face.rows) {
                put32(faces, at);
                at += static_cast<std::uint32_t>(r.size());
            }
            for (auto const& r : face.rows)
                faces.insert(faces.end(), r.begin(), r.end());
        }
        for (auto o : face_offsets)
            put32(body, o);
        body.insert(body.end(), faces.begin(), faces.end());
    }
    for (auto o : frame_offsets)
        put32(out, o);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Blend const& tables()
{
    static Blend const blend = Blend::rgb565();
    return blend;
}

constexpr Clip kAll { 0, 512, 0, 512 };

TEST(Spw, HeaderErrors)
{
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::optional<Error> error;
    };
    auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
        v.resize(n);
        return v;
    };
    std::vector<std::uint8_t> const magic = { 'S', 'P', 'W', 'Z', 'E', 'L', 'K', 0, 0, 0 };
    std::vector<Case> cases = {
        { "empty", {}, Error::Truncated },
        { "one byte", { 0x10 }, Error::Truncated },
        { "no count", { 0x10, 0x00 }, Error::Truncated },
        { "count cut", { 0x10, 0x00, 0x00 }, Error::Truncated },
        { "palette cut", cut(spw_file(0x14, {}), 2 + 511), Error::Truncated },
        { "skipped block cut", cut(spw_file(0x18, {}), 2 + 1024 + 1), Error::Truncated },
        { "magic", magic, Error::WrongMagic },
        { "magic of 7 bytes", cut(magic, 7), Error::WrongMagic },
        { "magic of 6 bytes", cut(magic, 6), std::nullopt },
        { "no frames", spw_file(0x10, {}), std::nullopt },
        { "both blocks", spw_file(0x1C, {}), std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = Spw::parse(c.bytes);
        if (c.error) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), *c.error);
        } else {
            EXPECT_TRUE(parsed);
        }
    }
    EXPECT_EQ(message(Error::Truncated), "truncated animated sprite");
}

TEST(Spw, BlendTables)
{
    auto const& b = tables();
    ASSERT_EQ(b.blue.size(), 32u * 256);
    // Level 0 keeps a white background's components: 31, 63 << 5, 31 << 11.
    EXPECT_EQ(b.blue[0 * 256 + 0xFF], 31u);
    EXPECT_EQ(b.green[0 * 256 + 0xFF], 63u << 5);
    EXPECT_EQ(b.red[0 * 256 + 0xFF], 31u << 11);
    // Level 16 halves them: 15, 31 << 5, 15 << 11.
    EXPECT_EQ(b.blue[16 * 256 + 0x1F], 15u);
    EXPECT_EQ(b.green[16 * 256 + 0x3F], 31u << 5);
    EXPECT_EQ(b.red[16 * 256 + 0xF8], 15u << 11);
    // Level 31 keeps 1/32: 0 for blue, 1 << 5 for green 63, 0 for red 31.
    EXPECT_EQ(b.blue[31 * 256 + 0x1F], 0u);
    EXPECT_EQ(b.green[31 * 256 + 0x3F], 1u << 5);
    EXPECT_EQ(b.red[31 * 256 + 0xFF], 0u);
}

TEST(Spw, DirectColoursAreConverted)
{
    Face face { .width = 3, .x = 0, .y = 0, .rows = { { 0x42, 0xFF, 0x7F, 0x00, 0x7C, 0x81, 0x00, 0x1F, 0x00 } } };
    auto bytes = spw_file(0x10, { Frame { { 2, face } } });
    auto s = Spw::parse(bytes);
    ASSERT_TRUE(s);
    std::vector<std::uint16_t> target(kFacePixels, 0);
    EXPECT_TRUE(s->draw(0, 2, target, kAll, tables()));
    EXPECT_EQ(target[0], 0xFFDF);  // 0x7FFF
    EXPECT_EQ(target[1], 0xF800);  // 0x7C00
    // Translucent with level 0 over black: the converted colour 0x001F.
    EXPECT_EQ(target[2], 0x001F);
    // With flags 0x50 the face bytes stay as they are.
    auto raw = spw_file(0x50, { Frame { { 2, face } } });
    auto r = Spw::parse(raw);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::ranges::equal(r->data(), raw));
    // A face shared by two frames is converted once.
    auto shared = spw_file(0x20, { Frame { { 0, face } } });
    // Frame 1 reuses frame 0's offset: count 2, table doubled.
    std::vector<std::uint8_t> two(shared.begin(), shared.begin() + 2);
    put16(two, 2);
    put32(two, 8);
    put32(two, 8);
    two.insert(two.end(), shared.begin() + 8, shared.end());
    auto t = Spw::parse(two);
    ASSERT_TRUE(t);
    std::vector<std::uint16_t> out(kFacePixels, 0);
    EXPECT_TRUE(t->draw(1, 0, out, kAll, tables()));
    EXPECT_EQ(out[0], 0xFFDF);
}

TEST(Spw, DrawsIndexedFaces)
{
    std::vector<std::uint16_t> const pal = { 0, 0x7FFF, 0x001F };
    // Row 0: skip 2, plain 2 (indexes 1, 2); row 1: translucent 1 (level 16, index 1), then
    // an index past the palette's entries is still an entry (the palette has 256).
    Face face { .width = 5, .x = 510, .y = 3,
        .rows = { { 0x02, 0x42, 1, 2 }, { 0x81, 16, 1, 0x41, 2, 0x00 } } };
    auto s = Spw::parse(spw_file(0x54, { Frame { { 5, face } } }, pal));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->frame_count(), 1);
    auto box = s->face_box(0, 5);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->width, 5);
    EXPECT_EQ(box->rows, 2);
    EXPECT_EQ(box->x, 510);
    EXPECT_EQ(box->y, 3);
    std::vector<std::uint16_t> target(kFacePixels, 0xFFFF);
    EXPECT_TRUE(s->draw(0, 5, target, kAll, tables()));
    // Columns 512 and 513 are off the face: only 510 and 511 are written.
    EXPECT_EQ(target[3 * 512 + 510], 0xFFFF);
    EXPECT_EQ(target[3 * 512 + 511], 0xFFFF);
    EXPECT_EQ(target[4 * 512 + 0], 0xFFFF);
    // Row 1 (face row 4): column 510 translucent white at level 16 over white:
    // 0xFFDF + (15 | 31 << 5 | 15 << 11) wraps in 16 bits.
    std::uint16_t const expected = static_cast<std::uint16_t>(0xFFDF + (15 | 31 << 5 | 15 << 11));
    EXPECT_EQ(target[4 * 512 + 510], expected);
    EXPECT_EQ(target[4 * 512 + 511], 0x001F);

    // Drawn at x 0 with a clip of the second column only.
    Face left = face;
    left.x = 0;
    auto l = Spw::parse(spw_file(0x54, { Frame { { 5, left } } }, pal));
    std::vector<std::uint16_t> clipped(kFacePixels, 0);
    EXPECT_TRUE(l->draw(0, 5, clipped, Clip { 3, 4, 3, 4 }, tables()));
    EXPECT_EQ(clipped[3 * 512 + 3], 0x001F);
    EXPECT_EQ(std::count(clipped.begin(), clipped.end(), 0), static_cast<std::ptrdiff_t>(kFacePixels - 1));
}

TEST(Spw, IndexPastAnEmptyPaletteIsNotRead)
{
    Face face { .width = 2, .rows = { { 0x42, 7, 9 } } };
    auto s = Spw::parse(spw_file(0x50, { Frame { { 0, face } } }));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->palette().empty());
    std::vector<std::uint16_t> target(kFacePixels, 0x1234);
    EXPECT_TRUE(s->draw(0, 0, target, kAll, tables()));
    EXPECT_EQ(target[0], 0x1234);
}

TEST(Spw, RefusedDraws)
{
    Face face { .width = 1, .rows = { { 0x41, 0xFF, 0x7F } } };
    auto good = Spw::parse(spw_file(0x10, { Frame { { 1, face } } }));
    ASSERT_TRUE(good);
    std::vector<std::uint16_t> target(kFacePixels, 0);
    std::vector<std::uint16_t> small(kFacePixels - 1, 0);
    EXPECT_FALSE(good->draw(0, 1, small, kAll, tables()));
    EXPECT_FALSE(good->draw(1, 1, target, kAll, tables()));
    EXPECT_FALSE(good->face_box(1, 1));
    EXPECT_FALSE(good->draw(-1, 1, target, kAll, tables()));
    EXPECT_FALSE(good->draw(0, 6, target, kAll, tables()));
    EXPECT_FALSE(good->draw(0, 0, target, kAll, tables()));  // face offset 0
    EXPECT_EQ(std::count(target.begin(), target.end(), 0), static_cast<std::ptrdiff_t>(kFacePixels));
    EXPECT_TRUE(good->draw(0, 1, target, kAll, tables()));
    EXPECT_EQ(target[0], 0xFFDF);

    auto hidden = Spw::parse(spw_file(0x210, { Frame { { 1, face } } }));
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->draw(0, 1, target, kAll, tables()));
    // A face with no rows draws.
    auto empty = Spw::parse(spw_file(0x10, { Frame { { 1, Face { .width = 4, .rows = {} } } } }));
    EXPECT_TRUE(empty->draw(0, 1, target, kAll, tables()));
}

TEST(Spw, CutAndHostileFilesAreSafe)
{
    Face face { .width = 4, .y = 1, .rows = { { 0x81, 3, 0xFF, 0x7F, 0x02, 0x41, 0x00, 0x7C }, { 0x44, 1, 2 } } };
    auto bytes = spw_file(0x10, { Frame { { 0, face }, { 4, face } } });
    std::vector<std::uint16_t> target(kFacePixels, 0);
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        auto s = Spw::parse(cut);
        if (!s)
            continue;
        for (std::int32_t frame = 0; frame < 2; ++frame)
            for (std::uint32_t f = 0; f < 6; ++f)
                s->draw(frame, f, target, kAll, tables());
    }
    // A frame count of 32767 with every frame pointing to one face whose
    // 65535 rows all share one long row: parsing ends quickly.
    std::vector<std::uint8_t> hostile;
    put16(hostile, 0x10);
    put16(hostile, 0x7FFF);
    for (int i = 0; i < 0x7FFF; ++i)
        put32(hostile, 4 * 0x7FFF);
    for (int i = 0; i < 6; ++i)
        put32(hostile, 24);
    put16(hostile, 0xFFFF);
    put16(hostile, 0xFFFF);
    put16(hostile, 0);
    put16(hostile, 0);
    for (int i = 0; i < 0xFFFF; ++i)
        put32(hostile, 0);
    for (int i = 0; i < 2000; ++i)
        hostile.push_back(0x3F);
    auto h = Spw::parse(hostile);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->frame_count(), 0x7FFF);
    EXPECT_TRUE(h->draw(0x7FFE, 3, target, kAll, tables()));
    // A negative frame count: no frames.
    std::vector<std::uint8_t> negative = { 0x10, 0x00, 0xFF, 0xFF };
    auto n = Spw::parse(negative);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->frame_count(), -1);
    EXPECT_FALSE(n->face_box(0, 0));
}

// Files whose every byte the faces need: each row ends where the face's
// width or its end code says.
std::vector<std::vector<std::uint8_t>> whole_files()
{
    std::vector<std::uint16_t> const pal = { 0, 0x7FFF, 0x001F };
    Face indexed { .width = 4, .rows = { { 0x02, 0x42, 1, 2 }, { 0x81, 16, 1, 0x00 } } };
    Face direct { .width = 3, .rows = { { 0x43, 1, 2, 3, 4, 5, 6 }, { 0x81, 9, 0xFF, 0x7F, 0x02 } } };
    return {
        spw_file(0x54, { Frame { { 5, indexed } }, Frame { { 0, indexed }, { 2, indexed } } }, pal),
        spw_file(0x10, { Frame { { 1, direct } }, Frame {} }),
    };
}

TEST(Spw, CheckWholeRefusesEveryCutOfAFile)
{
    for (auto const& bytes : whole_files()) {
        SCOPED_TRACE(bytes.size());
        auto const whole = Spw::parse(bytes);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(whole->check_whole());
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            std::vector<std::uint8_t> const cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            auto const parsed = Spw::parse(cut);
            if (!parsed) {
                EXPECT_EQ(parsed.error(), Error::Truncated) << n;
                continue;
            }
            auto const checked = parsed->check_whole();
            ASSERT_FALSE(checked) << n;
            EXPECT_EQ(checked.error(), Error::FramesCut) << n;
        }
    }
    EXPECT_EQ(message(Error::FramesCut), "its frames run past the end of the file");
}

TEST(Spw, CheckWholeOfHostileFiles)
{
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool whole;
    };
    auto with_count = [](std::int16_t count) {
        auto b = spw_file(0x54, {});
        b.resize(b.size() - 2);
        put16(b, static_cast<std::uint16_t>(count));
        return b;
    };
    // Every row of a tall face shares one long row of skips: the walk stops
    // at its budget and takes the file as whole.
    Face shared { .width = 0xFFFF, .rows = {} };
    shared.rows.assign(60000, {});
    shared.rows.back().insert(shared.rows.back().end(), 1100, 0x3F);
    Face const small { .width = 1, .rows = { { 0x41, 1 } } };
    auto far_face = spw_file(0x54, { Frame { { 0, small } } });
    far_face[2 + 512 + 2 + 4] = 0xF0; // face 0's offset
    Case const cases[] = {
        { "no frame", spw_file(0x54, {}), true },
        { "a negative count", with_count(-5), true },
        { "a count of 32767 with no table", with_count(32767), false },
        { "shared rows", spw_file(0x54, { Frame { { 0, shared } } }), true },
        { "a face past the data", far_face, false },
        // The rows of a file that is never drawn are not read.
        { "never drawn", spw_file(0x254, { Frame { { 0, Face { .width = 1, .rows = { { 0x41 } } } } } }), true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const parsed = Spw::parse(c.bytes);
        ASSERT_TRUE(parsed);
        auto const whole = parsed->check_whole();
        EXPECT_EQ(whole.has_value(), c.whole);
        if (!whole) {
            EXPECT_EQ(whole.error(), Error::FramesCut);
        }
    }
}

} // namespace

} // namespace spw_test
