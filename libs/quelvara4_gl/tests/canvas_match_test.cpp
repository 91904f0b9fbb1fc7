// Every canvas operation drawn by the card on an EGL context, in both
// profiles, against the processor's canvas under the GPU check's tolerance;
// the renderer's frame rules (size, clip, eviction, read-back).
#include "egl_context.h"

#include "quelvara4_gl/check.h"
#include "quelvara4_gl/renderer.h"

#include "quelvara4_engine/gui/markup.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace canvas_match_test {

namespace {

using namespace quelvara4_engine;
using q4gl_test::EglContext;
using q4gl_test::Profile;
using quelvara4_gl::Renderer;

// The processor's canvas is fixed at this size and the card's frames take it by default, so the
// two pixel lists can be compared index by index.
constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;

// A w × h picture from a function of (x, y) giving RGBA (R in the low byte).
package::Picture make_picture(std::uint32_t w, std::uint32_t h, std::function<std::uint32_t(std::uint32_t, std::uint32_t)> at)
{
    package::Picture p;
    p.width = w;
    p.height = h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t const v = at(x, y);
            // Splits the value from its low byte up, so texels hold R, G, B, A in that order:
            // 0xFF2080F0 becomes F0, 80, 20, FF.
            for (int k = 0; k < 4; ++k)
                p.texels.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        }
    return p;
}

// A smooth picture: red across, green down, blue fixed, alpha `alpha`.
package::Picture gradient(std::uint32_t w, std::uint32_t h, std::uint8_t alpha)
{
    return make_picture(w, h, [=](std::uint32_t x, std::uint32_t y) {
        // Dividing by the last index makes the far edge reach 255 exactly, so no channel spills
        // into the next. The max keeps a one-pixel side from dividing by zero.
        return (x * 255 / std::max(w - 1, 1u)) | (y * 255 / std::max(h - 1, 1u)) << 8 | 0x60u << 16 | std::uint32_t(alpha) << 24;
    });
}

// A font of box glyphs, 6 × 8 pixels, in a 64 × 32 atlas.
gui::text::Font box_font()
{
    // Only A to Z and the space are given values below, so text drawn in this font should keep to
    // those characters.
    std::vector<quelvara4_data::font::Glyph> glyphs(256);
    constexpr std::uint32_t kAw = 64, kAh = 32;
    std::vector<std::uint8_t> alpha(kAw * kAh, 0);
    for (std::uint32_t c = 'A'; c <= 'Z'; ++c) {
        auto& g = glyphs[c];
        // Letters fill the atlas eight to a row in 8 × 8 cells. Z is slot 25, which is column 1 of
        // row 3, the last row that fits in 32 pixels.
        std::uint32_t const slot = c - 'A';
        g.width = 6;
        g.height = 8;
        g.bearing_y = 8;
        g.advance = 8;
        g.atlas_x = float((slot % 8) * 8);
        g.atlas_y = float((slot / 8) * 8);
        // `atlas_y` counts up from the atlas's last row while `alpha` is indexed from its first:
        // slot 0 has `atlas_y` 0 but occupies rows 24 to 31.
        std::uint32_t const top = kAh - (slot / 8) * 8 - 8;
        // A solid outline with diagonal stripes inside. The stripes shift with the slot, so
        // neighbouring letters differ and a wrong atlas column shows up in the comparison.
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 6; ++x)
                if (y == 0 || y == 7 || x == 0 || x == 5 || (x + y + slot) % 3 == 0)
                    alpha[(top + y) * kAw + (slot % 8) * 8 + x] = 255;
    }
    // The space has no box, only an advance, so it moves the pen without drawing.
    glyphs[' '].advance = 4;
    return gui::text::Font::from_parts(std::move(glyphs), gui::kernmap::KernTable(), std::move(alpha), kAw, kAh, 8, 2, 10);
}

// Six smooth cube faces.
struct Cube {
    std::array<std::vector<std::uint32_t>, 6> pixels;
    canvas::Faces views;
    Cube()
    {
        // Red follows x, green follows y and blue is the face number times 40, at most 200, so a
        // swapped, turned or mirrored face changes the colours. Red sits in bits 16 to 23 here,
        // unlike the pictures above, which keep it in the low byte.
        for (std::size_t f = 0; f < 6; ++f) {
            pixels[f].resize(832 * 832);
            for (std::uint32_t y = 0; y < 832; ++y)
                for (std::uint32_t x = 0; x < 832; ++x)
                    pixels[f][y * 832 + x] = (x * 255 / 831) << 16 | (y * 255 / 831) << 8 | std::uint32_t(f * 40);
            views[f] = pixels[f];
        }
    }
};

// The inputs shared by the operation cases. One const instance serves both canvases in a test, so
// any difference comes from the drawing and not from the data.
struct Scene {
    package::Picture opaque = gradient(24, 16, 255);
    package::Picture half = gradient(20, 12, 128);
    package::Picture cut = make_picture(16, 16, [](std::uint32_t x, std::uint32_t y) {
        return (x + y) % 2 ? 0xFF2080F0u : 0x80F08020u;
    });
    // The lists match the picture `half`, with 12 entries for its rows and 20 for its columns.
    // Changing that picture's size means changing these too.
    std::vector<std::uint32_t> rows = std::vector<std::uint32_t>(12, 0xFF0000FFu);
    std::vector<std::uint32_t> columns = std::vector<std::uint32_t>(20, 0xFF00FF00u);
    gui::text::Font font = box_font();
    Cube cube;
    camera::Camera camera = camera::Camera::frame(20, 5, kWidth, kHeight, 1.2f);
    // A flat 60 × 40 rectangle across the view's axis, split along one diagonal. The two triangles
    // share an edge but do not overlap, which matters because the canvases treat overlapping
    // triangles differently.
    std::vector<quelvara4_data::anim::Vec3> positions { { -30, -20, -100 }, { 30, -20, -100 }, { 30, 20, -100 },
        { -30, 20, -100 } };
    std::vector<quelvara4_data::anim::Vec2> coords { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    std::vector<std::uint32_t> indices { 0, 1, 2, 0, 2, 3 };
    camera::Camera straight = camera::Camera::frame(0, 0, kWidth, kHeight, 1.2f);
};

// One named operation. It draws through the abstract canvas, so the very same call runs on the
// card and on the processor.
struct OpCase {
    char const* name;
    std::function<void(canvas::Canvas&, Scene const&)> draw;
};

// Each case paints over a grey frame so that blending shows.
std::vector<OpCase> const& op_cases()
{
    // Built on the first call and kept, so an index into the list means the same case for the
    // parameter list, the test names and the test body.
    static std::vector<OpCase> const cases {
        { "clear", [](canvas::Canvas& c, Scene const&) { c.clear(); } },
        { "fill", [](canvas::Canvas& c, Scene const&) {
             // Rectangles are x, y, width, height. This one runs from 10.25 to 60.75 and from
             // 20.75 to 50.75, so all four edges fall inside pixels; the next lies on whole
             // pixels.
             c.fill({ 10.25, 20.75, 50.5, 30.0 }, 0x00C04020);
             c.fill({ 100, 5, 30, 100 }, 0x00123456);
         } },
        { "background", [](canvas::Canvas& c, Scene const& s) { c.background(s.camera, s.cube.views, 7); } },
        { "mesh", [](canvas::Canvas& c, Scene const& s) {
             c.mesh(s.straight, { s.positions, s.coords, s.indices }, s.half);
         } },
        { "sprite", [](canvas::Canvas& c, Scene const& s) {
             // First an inner part of the picture at a whole-pixel place, then a whole
             // half-transparent picture at a fractional one, which brings in filtering as well as
             // blending.
             c.sprite(s.opaque, { 2, 3, 18, 11 }, 20, 30);
             c.sprite(s.half, { 0, 0, 20, 12 }, 70.5, 40.25);
         } },
        { "picture", [](canvas::Canvas& c, Scene const& s) {
             c.picture(s.opaque, { 10, 10, 70, 50 }, std::nullopt, 0xFFFFFFFFu);
             // The clip is left, right, top, bottom. The picture covers x 60 to 140 and y 40 to
             // 100, so this box trims 10 pixels from each side.
             c.picture(s.half, { 60, 40, 80, 60 }, PixelBox { 70, 130, 50, 90 }, 0xC080FFFFu);
         } },
        { "rotated", [](canvas::Canvas& c, Scene const& s) {
             // The two calls turn in opposite directions, so a wrong sign of the angle cannot
             // pass.
             c.rotated(s.opaque, { 30, 20, 80, 50 }, 0xFFFFFFFFu, 30.0f);
             c.rotated(s.half, { 90, 60, 40, 40 }, 0xFF80FFFFu, -75.0f);
         } },
        { "stretched clamp opaque", [](canvas::Canvas& c, Scene const& s) {
             c.stretched(s.opaque, { 10, 10, 120, 80 }, canvas::Blend::Opaque, canvas::around::Clamp {}, std::nullopt);
         } },
        { "stretched clear blended", [](canvas::Canvas& c, Scene const& s) {
             // Same picture, rectangle and blend as the next case, so only what surrounds the
             // picture differs between the two.
             c.stretched(s.half, { 15, 12, 110, 90 }, canvas::Blend::Blended, canvas::around::Clear {}, std::nullopt);
         } },
        { "stretched colours blended", [](canvas::Canvas& c, Scene const& s) {
             c.stretched(s.half, { 15, 12, 110, 90 }, canvas::Blend::Blended,
                 canvas::around::Colours { s.rows, s.columns }, std::nullopt);
         } },
        { "text", [](canvas::Canvas& c, Scene const& s) {
             auto layout = gui::text::build(s.font, gui::text::parse_markup("QUELVARA BRISEL"), { 0, true, 0 });
             c.text(s.font, layout, 8, 30, std::nullopt, 0xFFFFFFFFu);
             // Only x 20 to 89 and y 72 to 75 may change: four rows, half the glyph height, so the
             // clip has to cut through letters instead of dropping whole ones.
             c.text(s.font, layout, 12, 70, PixelBox { 20, 90, 72, 76 }, 0xC04080FFu);
         } },
    };
    return cases;
}

// `op` is an index into `op_cases()`.
struct Param {
    Profile profile;
    std::size_t op;
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
// "stretched clamp opaque" becomes "stretched_clamp_opaque" after the profile's name, so two cases
// must not differ in punctuation alone.
std::string param_name(testing::TestParamInfo<Param> const& info)
{
    std::string name = std::string(q4gl_test::name_of(info.param.profile)) + "_" + op_cases()[info.param.op].name;
    for (auto& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// A current context of the profile and a renderer over it; skipped only
// when no EGL display can be made.
class GlFixture {
public:
    // The skip and assert macros return from this function only, not from the test that called it.
    // A caller outside `SetUp` must check for a skip or fatal failure before it touches the
    // renderer.
    void open(Profile profile)
    {
        if (auto why = EglContext::display_failure())
            GTEST_SKIP() << "no EGL display (" << *why << "): install libegl-mesa0 and run with EGL_PLATFORM=surfaceless";
        // From here on a problem fails the test instead of skipping it, so a display that cannot
        // give the wanted profile is reported. The order is fixed: the context first, then its
        // entry points, then the renderer made from them.
        auto failure = m_context.open(profile);
        ASSERT_FALSE(failure) << *failure;
        auto functions = m_context.functions();
        ASSERT_TRUE(functions) << "missing " << functions.error();
        auto renderer = Renderer::create(*functions);
        ASSERT_TRUE(renderer) << renderer.error().display();
        m_renderer.emplace(std::move(*renderer));
    }
    ~GlFixture()
    {
        // The renderer's GL objects have to go while their context still exists. Left to the
        // implicit order, `m_context`, declared last, would be destroyed first. After a skipped or
        // failed `open` the optional is empty and the reset does nothing.
        m_renderer.reset();
        m_context.close();
    }

    // The renderer's picture of `draw` over a grey frame.
    std::vector<std::uint32_t> card(std::function<void(canvas::Canvas&)> const& draw, std::uint32_t w = kWidth,
        std::uint32_t h = kHeight)
    {
        // The fill covers the whole frame, so nothing of an earlier frame shows through.
        // `read_pixels` returns the last frame, so it has to come after `finish` and before
        // another `begin`.
        auto frame = m_renderer->begin(w, h);
        frame.fill({ 0, 0, double(w), double(h) }, 0x00505050);
        draw(frame);
        frame.finish();
        return m_renderer->read_pixels();
    }

    // Optional because a renderer can only come from `create`; it stays empty until `open`
    // succeeds.
    std::optional<Renderer> m_renderer;

private:
    EglContext m_context;
};

// The processor's picture of the same.
std::vector<std::uint32_t> processor(std::function<void(canvas::Canvas&)> const& draw)
{
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    // A new cache for each call, so no case depends on what an earlier one left behind.
    canvas::CpuCache cache;
    auto cpu = canvas::CpuCanvas::create(pixels, kWidth, kHeight, cache);
    cpu->fill({ 0, 0, double(kWidth), double(kHeight) }, 0x00505050);
    draw(*cpu);
    return pixels;
}

class Q4GlCanvasMatch : public testing::TestWithParam<Param> { };

TEST_P(Q4GlCanvasMatch, CardDrawsWhatTheProcessorDraws)
{
    GlFixture gl;
    gl.open(GetParam().profile);
    // `open` cannot end this test by itself. Returning here also avoids building the scene's six
    // large faces for nothing.
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;
    Scene const scene;
    auto const& op = op_cases()[GetParam().op];
    auto draw = [&](canvas::Canvas& c) { op.draw(c, scene); };
    auto const cpu = processor(draw);
    auto const card = gl.card(draw);
    // Fatal, because the comparison below pairs the two lists pixel by pixel.
    ASSERT_EQ(card.size(), cpu.size());
    // The case must draw: not all grey on the processor.
    bool drawn = std::any_of(cpu.begin(), cpu.end(), [](std::uint32_t p) { return p != 0x00505050; });
    // If both canvases drew nothing they would agree perfectly, so this guards against a case that
    // passes without testing anything.
    EXPECT_TRUE(drawn);
    auto const diff = quelvara4_gl::check::compare(cpu, card, kWidth);
    EXPECT_TRUE(diff.within_tolerance()) << quelvara4_gl::check::log_line(kWidth, kHeight, diff);
    // All 19,200 pixels must have been compared, so a tolerance met over part of the frame does
    // not count.
    EXPECT_EQ(diff.count, std::uint64_t(kWidth) * kHeight);
    // Puts the measured difference into the test report even when the case passes.
    RecordProperty("gpu_check", quelvara4_gl::check::log_line(kWidth, kHeight, diff));
}

// Every case under both profiles, 22 tests for the 11 cases. A case added to `op_cases()` is
// picked up here without further change.
std::vector<Param> all_params()
{
    std::vector<Param> out;
    for (Profile p : { Profile::Core33, Profile::Es30 })
        for (std::size_t i = 0; i < op_cases().size(); ++i)
            out.push_back({ p, i });
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, Q4GlCanvasMatch, testing::ValuesIn(all_params()), param_name);

// ----------------------------------------------------------------------------
// Frame rules, in both profiles

class Q4GlFrame : public testing::TestWithParam<Profile> {
protected:
    // GoogleTest does not run the body after a skip or fatal failure in `SetUp`, so the tests
    // below use `m_renderer` unchecked. Each test gets its own renderer, and so starts with no
    // cached textures.
    void SetUp() override { gl.open(GetParam()); }
    GlFixture gl;
};

TEST_P(Q4GlFrame, ProfileIsTheOneAskedFor)
{
    EXPECT_EQ(gl.m_renderer->es(), GetParam() == Profile::Es30) << gl.m_renderer->description();
    EXPECT_NE(gl.m_renderer->description().find(" / "), std::string::npos);
}

TEST_P(Q4GlFrame, EmptySizeGivesOnePixelFrame)
{
    // A zero side is raised to 1, and the frame reports the raised size, not the one asked for.
    auto frame = gl.m_renderer->begin(0, 0);
    EXPECT_EQ(frame.size(), (std::pair<std::uint32_t, std::uint32_t> { 1, 1 }));
    frame.fill({ 0, 0, 1, 1 }, 0x00ABCDEF);
    frame.finish();
    EXPECT_EQ(gl.m_renderer->read_pixels(), std::vector<std::uint32_t> { 0x00ABCDEF });
}

TEST_P(Q4GlFrame, ReadAfterClearIsZeros)
{
    auto frame = gl.m_renderer->begin(33, 17);
    // White first, so the zeros read back must come from `clear` and not from an untouched buffer.
    frame.fill({ 0, 0, 33, 17 }, 0x00FFFFFF);
    frame.clear();
    frame.finish();
    auto const pixels = gl.m_renderer->read_pixels();
    ASSERT_EQ(pixels.size(), 33u * 17u);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; }));
}

TEST_P(Q4GlFrame, ClipOfWidthZeroDrawsNothing)
{
    auto const picture = gradient(8, 8, 255);
    auto const before = gl.card([](canvas::Canvas&) { }, 40, 30);
    // In turn: no width, no height, wholly right of the 40-pixel frame, and a right edge left of
    // the left one, which gives a width of -15.
    for (PixelBox clip : { PixelBox { 10, 10, 0, 30 }, PixelBox { 0, 40, 12, 12 }, PixelBox { 50, 60, 0, 30 },
             PixelBox { 20, 5, 0, 30 } }) {
        auto const after = gl.card([&](canvas::Canvas& c) { c.picture(picture, { 0, 0, 40, 30 }, clip, 0xFFFFFFFFu); }, 40, 30);
        EXPECT_EQ(after, before) << clip.left << " " << clip.right << " " << clip.top << " " << clip.bottom;
    }
    // The empty clip left no scissor behind: the next unclipped fill covers the frame.
    auto const filled = gl.card([&](canvas::Canvas& c) {
        c.picture(picture, { 0, 0, 40, 30 }, PixelBox { 5, 5, 0, 30 }, 0xFFFFFFFFu);
        c.fill({ 0, 0, 40, 30 }, 0x00010203);
    }, 40, 30);
    EXPECT_TRUE(std::all_of(filled.begin(), filled.end(), [](std::uint32_t p) { return p == 0x00010203; }));
}

TEST_P(Q4GlFrame, ClipKeepsDrawingInsideTheBox)
{
    auto const pixels = gl.card([](canvas::Canvas& c) {
        c.picture(gradient(4, 4, 255), { 0, 0, 40, 30 }, PixelBox { 10, 20, 5, 15 }, 0xFFFFFFFFu);
    }, 40, 30);
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            // Left and top belong to the box, right and bottom do not. The picture's blue is 0x60
            // throughout against the grey's 0x50, so every painted pixel differs from the
            // background.
            bool const inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            EXPECT_EQ(pixels[y * 40 + x] != 0x00505050, inside) << x << "," << y;
        }
}

TEST_P(Q4GlFrame, TextureLastDrawnInFrameNGoesAtTheEndOfFrameNPlus3)
{
    auto& r = *gl.m_renderer;
    auto const kept = gradient(8, 8, 255);
    auto const dropped = gradient(9, 9, 255);
    // The count is taken after `finish`, since that is where old textures are let go. A frame with
    // no pictures still advances the frame number and so ages them.
    auto frame_with = [&](std::vector<package::Picture const*> pictures) {
        auto frame = r.begin(16, 16);
        for (auto const* p : pictures)
            frame.picture(*p, { 0, 0, 16, 16 }, std::nullopt, 0xFFFFFFFFu);
        frame.finish();
        return r.cached_textures();
    };
    EXPECT_EQ(frame_with({ &kept, &dropped }), 2u); // frame n
    EXPECT_EQ(frame_with({}), 2u);                  // n + 1
    EXPECT_EQ(frame_with({ &kept }), 2u);           // n + 2: both still held
    // The limit is more than 2 frames: at n + 2 the age is 2 and the texture stays, at n + 3 it is
    // 3 and it goes. `kept` was used again at n + 2, so its count starts over there.
    EXPECT_EQ(frame_with({}), 1u);                  // n + 3: the one of frame n goes
    EXPECT_EQ(frame_with({}), 1u);                  // n + 4
    EXPECT_EQ(frame_with({}), 0u);                  // n + 5: the one of n + 2 goes
}

TEST_P(Q4GlFrame, SamePictureIsOneTextureAndChangedContentAnother)
{
    auto& r = *gl.m_renderer;
    auto picture = gradient(8, 8, 255);
    auto copy = picture;
    auto frame = r.begin(16, 16);
    auto a = r.texture(picture, quelvara4_gl::Kind::Plain);
    // A different object with equal bytes finds the same texture, because the key comes from
    // content and not from the address.
    auto b = r.texture(copy, quelvara4_gl::Kind::Plain);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name, b->name);
    // The kind is part of the key, so the same picture gets a second texture. The clear column and
    // row make 8 × 8 into 9 × 9, and the picture starts one row down, below the clear row.
    auto c = r.texture(picture, quelvara4_gl::Kind::ClearEdged);
    ASSERT_TRUE(c);
    EXPECT_NE(c->name, a->name);
    EXPECT_EQ(c->width, 9u);
    EXPECT_EQ(c->height, 9u);
    EXPECT_EQ(c->origin_y, 1u);
    frame.finish();
    // A picture is hashed once a frame: changed content shows in the next.
    frame = r.begin(16, 16);
    // One bit of one channel is enough to change the key. The new frame has to begin first,
    // because this object was already hashed in the last one.
    copy.texels[5] ^= 1;
    auto d = r.texture(copy, quelvara4_gl::Kind::Plain);
    ASSERT_TRUE(d);
    EXPECT_NE(d->name, a->name);
    // Empty and short pictures get no texture.
    package::Picture empty;
    EXPECT_FALSE(r.texture(empty, quelvara4_gl::Kind::Plain));
    // An 8 × 8 picture needs 256 bytes. This object had a texture earlier in the same frame, and
    // must be refused all the same.
    copy.texels.resize(10);
    EXPECT_FALSE(r.texture(copy, quelvara4_gl::Kind::Plain));
    frame.finish();
}

TEST_P(Q4GlFrame, OverlappingMeshTrianglesAreAllBlended)
{
    // Two copies of the same triangle with a half-transparent white: the
    // card blends both (the processor paints the first only).
    auto const white = make_picture(4, 4, [](std::uint32_t, std::uint32_t) { return 0x80FFFFFFu; });
    std::vector<quelvara4_data::anim::Vec3> positions { { -30, -20, -100 }, { 30, -20, -100 }, { 0, 30, -100 } };
    std::vector<quelvara4_data::anim::Vec2> coords { { 0, 0 }, { 1, 0 }, { 0.5f, 1 } };
    std::vector<std::uint32_t> once { 0, 1, 2 };
    std::vector<std::uint32_t> twice { 0, 1, 2, 0, 1, 2 };
    auto const camera = camera::Camera::frame(0, 0, kWidth, kHeight, 1.2f);
    // Pixel (80, 60), index 9,680, which the triangle covers.
    auto const centre = std::size_t(kHeight / 2) * kWidth + kWidth / 2;
    auto const one = gl.card([&](canvas::Canvas& c) { c.mesh(camera, { positions, coords, once }, white); })[centre];
    auto const two = gl.card([&](canvas::Canvas& c) { c.mesh(camera, { positions, coords, twice }, white); })[centre];
    EXPECT_GT(one & 0xFF, 0x50u);
    // Over grey 80, one half-transparent white layer gives about 168 and a second about 212. A
    // gain of 20 is therefore well clear of rounding, yet impossible if the second triangle were
    // dropped.
    EXPECT_GT(two & 0xFF, (one & 0xFF) + 20);
}

TEST_P(Q4GlFrame, PresentCopiesTheFrameOntoAnotherFramebuffer)
{
    auto& r = *gl.m_renderer;
    auto frame = r.begin(20, 10);
    frame.fill({ 0, 0, 10, 10 }, 0x00FF0000);
    frame.fill({ 10, 0, 10, 10 }, 0x000000FF);
    frame.finish();
    // Presenting to the default framebuffer of a surfaceless context is a
    // no-op the context accepts; the frame stays readable afterwards.
    r.present(0, 20, 10);
    auto const pixels = r.read_pixels();
    // Both pixels are in the top row at opposite ends, so a mirrored frame or one emptied by
    // presenting would show.
    EXPECT_EQ(pixels[0], 0x00FF0000u);
    EXPECT_EQ(pixels[19], 0x000000FFu);
}

TEST_P(Q4GlFrame, PictureFadesPastRightAndTopAndRepeatsPastLeftAndBottom)
{
    // A white 4 × 4 picture stretched ten times over black: the outer
    // pixels of its right column and top row read half the transparent edge.
    auto const white = make_picture(4, 4, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; });
    auto const stretched = gl.card([&](canvas::Canvas& c) {
        // Replaces the fixture's grey with black, so a faded white pixel can be read directly as a
        // smaller value.
        c.clear();
        c.picture(white, { 20, 10, 40, 40 }, std::nullopt, 0xFFFFFFFFu);
    }, 80, 60);
    auto at = [](std::vector<std::uint32_t> const& pixels, std::uint32_t x, std::uint32_t y) { return pixels[y * 80 + x] & 0xFF; };
    EXPECT_EQ(at(stretched, 40, 30), 0xFFu) << "inside";
    // Pixel 59 has its centre at 59.5, which is 3.95 texels into the picture. The last texel's
    // centre is at 3.5, so 0.45 of the reading comes from the clear column.
    EXPECT_LT(at(stretched, 59, 30), 0xFFu) << "right column fades";
    EXPECT_LT(at(stretched, 40, 10), 0xFFu) << "top row fades";
    EXPECT_EQ(at(stretched, 20, 30), 0xFFu) << "left column repeats";
    EXPECT_EQ(at(stretched, 40, 49), 0xFFu) << "bottom row repeats";

    // At 1:1, a quarter pixel off: the outermost pixel centres lie a quarter
    // texel past the picture's last texel centre.
    auto const sprites = gl.card([&](canvas::Canvas& c) {
        c.clear();
        // Pixel 24 has its centre at 24.5, or 3.75 texels in, a quarter past the last centre at
        // 3.5; the top row is the same distance out. The second sprite swaps the fractions to test
        // the left and bottom edges.
        c.sprite(white, { 0, 0, 4, 4 }, 20.75, 10.25);
        c.sprite(white, { 0, 0, 4, 4 }, 40.25, 30.75);
    }, 80, 60);
    EXPECT_EQ(at(sprites, 22, 12), 0xFFu) << "inside";
    for (auto [x, y, what] : { std::tuple { 24u, 12u, "right" }, std::tuple { 22u, 10u, "top" } }) {
        // A quarter of the reading is transparent, which leaves about 0xBF if only alpha fades and
        // about 0x8F if colour fades with it. Reading the nearest texel alone would give 0xFF or 0
        // and fail.
        EXPECT_GT(at(sprites, x, y), 0x80u) << what;
        EXPECT_LT(at(sprites, x, y), 0xF0u) << what;
    }
    EXPECT_EQ(at(sprites, 40, 32), 0xFFu) << "left edge repeats";
    EXPECT_EQ(at(sprites, 42, 34), 0xFFu) << "bottom edge repeats";
}

TEST_P(Q4GlFrame, HostCheckRunsAtMostOnceASecond)
{
    auto& r = *gl.m_renderer;
    // One checker for all the calls, since it has to remember when it last ran.
    quelvara4_gl::check::Checker checker;
    canvas::CpuCache cache;
    auto const picture = gradient(12, 9, 200);
    auto paint = [&](canvas::Canvas& c) {
        // `paint` sets every pixel itself, so both canvases reach the same picture whatever they
        // held before.
        c.clear();
        c.fill({ 4, 4, 30, 20 }, 0x00336699);
        c.picture(picture, { 10, 8, 40, 30 }, std::nullopt, 0xFFFFFFFFu);
    };
    auto frame_at = [&](std::uint64_t now_us) {
        auto frame = r.begin(64, 48);
        paint(frame);
        frame.finish();
        return checker.after_frame(r, now_us, 64, 48, cache, paint);
    };
    auto const first = frame_at(5'000'000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->count, 64u * 48u);
    EXPECT_TRUE(first->within_tolerance()) << first->to_string();
    // 999,999 microseconds after the first check is still too early; exactly 1,000,000, just
    // below, is enough.
    EXPECT_FALSE(frame_at(5'999'999));
    auto const again = frame_at(6'000'000);
    ASSERT_TRUE(again);
    // The same painting gives the same number of differing pixels, so neither the renderer's
    // textures nor the reused processor cache changes the outcome.
    EXPECT_EQ(again->differing, first->differing);
}

// These names are used without replacing characters, so `name_of` must return only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(BothProfiles, Q4GlFrame, testing::Values(Profile::Core33, Profile::Es30),
    [](testing::TestParamInfo<Profile> const& info) { return std::string(q4gl_test::name_of(info.param)); });

} // namespace

} // namespace canvas_match_test
