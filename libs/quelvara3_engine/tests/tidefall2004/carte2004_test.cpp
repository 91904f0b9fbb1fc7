// The 2004 map device on its own: the hit test and the lit controls of the
// generated "spr/gameboy.spr", the clips (centred, held five frames before
// their end, refused when no Bink film) and
// both blends recomputed plainly here, with the game-as-sold band of the
// 32-bit one.
#include "quelvara3_engine/tidefall2004/carte2004.h"

#include "quelvara3_engine/core/fixes.h"

#include "quelvara3_engine/tests/tidefall2004/game2004_fixture.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <random>

namespace tidefall2004_carte2004_test {

namespace {

using namespace quelvara3_engine::carte2004;
namespace spr = quelvara3_data::spr;

struct Q3E2004MapBank : testing::Test {
    static void SetUpTestSuite() { generated = std::make_unique<g3_edition2004::Generated>(); }
    static void TearDownTestSuite() { generated.reset(); }
    static inline std::unique_ptr<g3_edition2004::Generated> generated;

    static spr::Bank bank(bool deep)
    {
        auto const data = quelvara_testing::read_file(generated->folder / "cd0" / "datas" / "spr" / "gameboy.spr");
        auto parsed = spr::Bank::parse(data, deep);
        EXPECT_TRUE(parsed);
        return std::move(*parsed);
    }
};

TEST_F(Q3E2004MapBank, ClickHitAndLitControls)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const b = bank(false);
    struct Case {
        std::int32_t x, y;
        std::optional<Hit> hit;
        std::array<std::uint32_t, 6> drawn;
    };
    using K = Hit::Kind;
    std::vector<Case> const cases {
        { 225, 405, Hit { K::Button, 1 }, { 2, 5, 9, 11, 3, 7 } },
        { 265, 405, Hit { K::Button, 2 }, { 1, 5, 9, 11, 4, 7 } },
        { 305, 419, Hit { K::Button, 3 }, { 1, 6, 9, 11, 3, 7 } },
        { 345, 405, Hit { K::Button, 4 }, { 1, 5, 10, 11, 3, 7 } },
        { 409, 400, Hit { K::Button, 5 }, { 1, 5, 9, 12, 3, 7 } },
        { 565, 165, Hit { K::Close, 0 }, { 1, 5, 9, 11, 3, 8 } },
        { 410, 400, std::nullopt, { 1, 5, 9, 11, 3, 7 } }, // just past button 5
        { 300, 300, std::nullopt, { 1, 5, 9, 11, 3, 7 } }, // the device itself is no control
    };
    for (auto const& c : cases) {
        EXPECT_EQ(click_hit(&b, c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(drawn_controls(b, c.x, c.y), c.drawn) << c.x << "," << c.y;
    }
    EXPECT_EQ(click_hit(nullptr, 225, 405), std::nullopt);
}

// ---- Blends ----

std::vector<std::uint32_t> random_argb(std::size_t n, std::uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<std::uint32_t> v(n);
    for (auto& p : v)
        p = r();
    // Some fully transparent and some opaque pixels.
    for (std::size_t i = 0; i < n; i += 7)
        v[i] &= 0x00FFFFFF;
    for (std::size_t i = 3; i < n; i += 11)
        v[i] |= 0xFF000000;
    return v;
}

std::uint32_t plain_8888(std::uint32_t t, std::uint32_t c)
{
    std::uint32_t const a = c >> 24;
    std::uint32_t const b = ((c & 0xFF) * a + (t & 0xFF) * (256 - a)) >> 8;
    std::uint32_t const g = (((c >> 8) & 0xFF) * a + ((t >> 8) & 0xFF) * (256 - a)) >> 8;
    std::uint32_t const r = (((c >> 16) & 0xFF) * a + ((t >> 16) & 0xFF) * (256 - a)) >> 8;
    return ((a * a / 256) << 24) | (r << 16) | (g << 8) | b;
}

std::uint16_t plain_565(std::uint16_t t, std::uint32_t c)
{
    std::uint32_t const a = c >> 24;
    if (a == 0)
        return t;
    std::uint32_t const n = 255 - a;
    std::uint32_t const red = ((((t >> 11) & 31u) * n) * 8 + ((c >> 16) & 255u) * a) & 0xF800;
    std::uint32_t const green = ((((t >> 5) & 63u) * n) / 8 + (((c >> 8) & 255u) * a) / 32) & 0x7E0;
    std::uint32_t const blue = (((t & 31u) * n) / 256 + ((c & 255u) * a) / 2048) & 0x1F;
    return static_cast<std::uint16_t>(red | green | blue);
}

TEST(Q3E2004Map, Blend32OverTheRectangleOrTheOldBand)
{
    auto const clip = random_argb(kPixels, 1);
    auto const target = random_argb(kPixels, 2);
    // Mended: rows 145 to 459, columns 100 to 489, as on a 16-bit map.
    auto out = target;
    blend_clip_8888(out, clip, kWidth, kHeight, false);
    std::size_t changed = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::size_t const i = std::size_t(y) * kWidth + x;
            bool const inside = y >= 145 && y <= 459 && x >= 100 && x <= 489;
            ASSERT_EQ(out[i], inside ? plain_8888(target[i], clip[i]) : target[i]) << x << "," << y;
            changed += inside;
        }
    }
    EXPECT_EQ(changed, 315u * 390u);
    // As sold: (600 − 245) × (800 − 100) pixels in index order from row 145, column 100.
    out = target;
    blend_clip_8888(out, clip, kWidth, kHeight, true);
    std::size_t const start = 145 * 800 + 100;
    std::size_t const end = start + 355 * 700;
    for (std::size_t i = 0; i < kPixels; ++i)
        ASSERT_EQ(out[i], i >= start && i < end ? plain_8888(target[i], clip[i]) : target[i]) << i;
    // The walk keeps to the buffers it is given.
    std::vector<std::uint32_t> small(start + 10, 0);
    blend_clip_8888(small, clip, kWidth, kHeight, true);
    EXPECT_EQ(small[start + 9], plain_8888(0, clip[start + 9]));
    // A map too small for the rectangle is left alone.
    out = target;
    blend_clip_8888(out, clip, 410, 600, false);
    EXPECT_EQ(out, target);
}

TEST(Q3E2004Map, Blend16OverTheRectangle)
{
    auto const clip = random_argb(kPixels, 3);
    auto const wide = random_argb(kPixels, 4);
    std::vector<std::uint16_t> target(kPixels);
    for (std::size_t i = 0; i < kPixels; ++i)
        target[i] = static_cast<std::uint16_t>(wide[i]);
    auto out = target;
    blend_clip_565(out, clip, kWidth, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::size_t const i = std::size_t(y) * kWidth + x;
            bool const inside = y >= 145 && y <= 459 && x >= 100 && x <= 489;
            ASSERT_EQ(out[i], inside ? plain_565(target[i], clip[i]) : target[i]) << x << "," << y;
        }
    }
    for (auto [w, h] : { std::pair { 410u, 600u }, std::pair { 800u, 285u } }) {
        std::vector<std::uint16_t> again(target.begin(), target.end());
        blend_clip_565(again, clip, w, h);
        EXPECT_EQ(again, target) << w << "x" << h;
    }
}

// ---- Clips ----

std::vector<std::uint32_t> frame_argb(std::vector<std::uint8_t> const& film, std::uint32_t n)
{
    auto video = quelvara3_data::bink::BinkVideo::open(std::make_shared<const std::vector<std::uint8_t>>(film));
    EXPECT_TRUE(video);
    std::vector<std::uint32_t> out(std::size_t(video->width()) * video->height());
    for (std::uint32_t i = 0; i <= n; ++i) {
        auto f = video->next_frame();
        EXPECT_TRUE(f && *f);
        if (i == n)
            (*f)->to_argb8888(out);
    }
    return out;
}

TEST(Q3E2004Map, ClipCentredAndHeldFiveFramesBeforeItsEnd)
{
    auto const film = game2004::make_film(64, 48, 10, 25);
    auto clip = Clip::open(1, film, 2.0);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->next_time(), 2.0);
    EXPECT_TRUE(std::ranges::all_of(clip->pixels(), [](auto p) { return p == 0; }));
    EXPECT_FALSE(clip->advance(1.99)); // not due yet
    EXPECT_EQ(clip->frame(), 0);
    EXPECT_TRUE(clip->advance(2.0));
    EXPECT_EQ(clip->frame(), 1);
    EXPECT_DOUBLE_EQ(clip->next_time(), 2.04);
    // The frame lies at ((800 − 64) / 2, (600 − 48) / 2); the rest stays zero.
    auto const first = frame_argb(film, 0);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(clip->pixels()[std::size_t(276 + y) * 800 + 368 + x], first[std::size_t(y) * 64 + x]);
    EXPECT_EQ(clip->pixels()[std::size_t(275) * 800 + 368], 0u);
    EXPECT_EQ(clip->pixels()[std::size_t(276) * 800 + 367], 0u);
    // A late clock: the next frame is due at once, then from the clock on.
    EXPECT_TRUE(clip->advance(3.0));
    EXPECT_DOUBLE_EQ(clip->next_time(), 3.0);
    for (double t = 3.0; clip->frame() < 5; t += 0.04)
        clip->advance(t);
    EXPECT_TRUE(clip->held());
    EXPECT_EQ(clip->frame(), 5);
    // Held: every frame counts as copied, none is decoded.
    EXPECT_TRUE(clip->advance(100.0));
    EXPECT_EQ(clip->frame(), 5);
    auto const fifth = frame_argb(film, 4);
    EXPECT_EQ(clip->pixels()[std::size_t(276) * 800 + 368], fifth[0]);
}

TEST(Q3E2004Map, ClipsThatAreRefused)
{
    // The Bink reader refuses a frame rate of 0; bytes that are no film.
    EXPECT_FALSE(Clip::open(4, game2004::make_film(16, 16, 3, 0), 1.0));
    EXPECT_FALSE(Clip::open(2, std::vector<std::uint8_t>(100, 7), 0.0));
    EXPECT_FALSE(Clip::open(2, {}, 0.0));
    // A clip of fewer frames than the five held back is never held; at its
    // end nothing more is decoded.
    auto clip = Clip::open(3, game2004::make_film(16, 16, 3, 15), 1.0);
    ASSERT_TRUE(clip);
    for (double t = 1.0; t < 3.0; t += 0.1)
        clip->advance(t);
    EXPECT_FALSE(clip->held());
    EXPECT_EQ(clip->frame(), 3);
}

TEST(Q3E2004Map, ClipWiderThanTheMapShowsItsLeftPart)
{
    auto const film = game2004::make_film(832, 16, 1, 25);
    auto clip = Clip::open(5, film, 0.0);
    ASSERT_TRUE(clip);
    clip->advance(0.0);
    auto const first = frame_argb(film, 0);
    std::size_t const top = (600 - 16) / 2;
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 800; ++x)
            ASSERT_EQ(clip->pixels()[(top + y) * 800 + x], first[std::size_t(y) * 832 + x]);
}

TEST(Q3E2004Map, ClipBlendSwitchFromSettings)
{
    using quelvara3_engine::core::Fixes;
    EXPECT_EQ(Fixes {}.clip_blend_2004, 1);
    EXPECT_EQ(Fixes::parse("fix_clip_blend_2004 = 0\n").clip_blend_2004, 0);
    EXPECT_EQ(Fixes::parse("FIX_CLIP_BLEND_2004 = off\r\nfix_32bits = 0\n").clip_blend_2004, 0);
    EXPECT_NE(Fixes {}.to_text().find("fix_clip_blend_2004 = 1\n"), std::string::npos);
    // The packed form has no byte for it: it stays on.
    EXPECT_EQ(Fixes::unpack(0).clip_blend_2004, 1);
}

} // namespace

} // namespace tidefall2004_carte2004_test
