// The renderer's parts that need no context: the version refusal, the
// shader texts, the cube geometry, the matrices and the content key.
#include "quelvara4_gl/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace renderer_parts_test {

namespace {

using namespace quelvara4_gl;

// A table whose only entry point tells an old version.
std::uint8_t const* old_version(gl::Enum name)
{
    static char const version[] = "2.1 Mesa 22.3.6";
    static char const other[] = "test";
    return reinterpret_cast<std::uint8_t const*>(name == gl::kVersion ? version : other);
}

std::uint8_t const* es_two(gl::Enum name)
{
    // The ES form puts words before the number, so the version can't be read from the first
    // character as in the desktop form above.
    static char const version[] = "OpenGL ES 2.0 Mesa";
    return reinterpret_cast<std::uint8_t const*>(name == gl::kVersion ? version : "");
}

TEST(Q4GlRenderer, ContextBelowThreeIsRefused)
{
    for (auto [lookup, text] : { std::pair { &old_version, "version 2.1 under 3" }, std::pair { &es_two, "version 2.0 under 3" } }) {
        gl::Functions f;
        // GetString is the only entry point filled in, so create has to read the version and
        // refuse before it calls another one.
        f.GetString = lookup;
        auto r = Renderer::create(f);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().error, Error::Version);
        EXPECT_EQ(r.error().text(), text);
        EXPECT_EQ(r.error().display(), std::string("OpenGL: ") + text);
    }
}

TEST(Q4GlRenderer, MissingEntryPointIsNamed)
{
    // Each name but one gets the same non-null dummy pointer. One null result is enough to fail
    // the whole load, and the error is the bare name of that entry point.
    auto const f = gl::load([](char const* name) -> void* {
        return std::strcmp(name, "glBlitFramebuffer") == 0 ? nullptr : reinterpret_cast<void*>(&old_version);
    });
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), "glBlitFramebuffer");
}

TEST(Q4GlRenderer, ShaderTextsDifferOnlyInTheVersionLine)
{
    for (auto text : { &vertex_shader_text, &fragment_shader_text }) {
        auto const core = text(false), es = text(true);
        ASSERT_TRUE(core.starts_with("#version 330 core\n"));
        ASSERT_TRUE(es.starts_with("#version 300 es\n"));
        // 18 and 16 are the lengths of the two version lines with their newline. The asserts above
        // stop the test first if a text doesn't start with its line.
        EXPECT_EQ(core.substr(18), es.substr(16));
    }
    // GLSL ES gives floats in a fragment shader no default precision, so the ES text must state
    // one. As the rest of the texts is equal, the core text carries the same line.
    EXPECT_TRUE(fragment_shader_text(true).substr(16).starts_with("precision highp float;\n"));
    EXPECT_NE(vertex_shader_text(false).find("gl_Position = u_mvp * vec4(a_pos, 1.0);"), std::string::npos);
}

TEST(Q4GlRenderer, CubeHasThirteenByThirteenCellsAFace)
{
    auto const v = cube_vertices();
    // 6 faces of 13 x 13 cells with two triangles each: 6 * 169 * 6 = 6084 vertices, so a face
    // takes 1014. An assert, since the indices below depend on the size.
    ASSERT_EQ(v.size(), 6084u);
    // Face 0, cell (0, 0): C(0,0), C(1,0), C(1,1) with the slot's inset coordinates.
    EXPECT_EQ(v[0].pos, (std::array<float, 3> { -500, 500, -500 }));
    EXPECT_FLOAT_EQ(v[1].pos[0], -500 + 1000.0f / 13);
    EXPECT_FLOAT_EQ(v[2].pos[2], -500 + 1000.0f / 13);
    EXPECT_FLOAT_EQ(v[0].uv[0], 2.0f / 832);
    // The slots are 64 wide in a square of 13 * 64 = 832, inset by 2 on each side. The second
    // coordinate runs against the cells: cell row 0 lies in slot row 12, going from 830/832 at its
    // start down to 770/832 at its end.
    EXPECT_FLOAT_EQ(v[0].uv[1], (64.0f * 12 + 62) / 832);
    EXPECT_FLOAT_EQ(v[2].uv[0], 62.0f / 832);
    EXPECT_FLOAT_EQ(v[2].uv[1], (64.0f * 12 + 2) / 832);
    EXPECT_EQ(v[5].pos, (std::array<float, 3> { -500, 500, -500 + 1000.0f / 13 }));
    // Face 5 starts at its origin; every vertex is opaque white.
    EXPECT_EQ(v[1014 * 5].pos, (std::array<float, 3> { 500, -500, -500 }));
    for (auto const& vertex : v)
        ASSERT_EQ(vertex.col, (std::array<std::uint8_t, 4> { 255, 255, 255, 255 }));
}

TEST(Q4GlRenderer, WarpMatrixProjectsAsTheCamera)
{
    auto const camera = quelvara4_engine::camera::Camera::frame(37, -12, 640, 480, 1.1f);
    auto const m = warp_matrix(camera);
    for (auto point : { std::array<float, 3> { 10, 20, -300 }, std::array<float, 3> { -200, 50, 100 },
             std::array<float, 3> { 400, -30, -500 } }) {
        double clip[4] {};
        // Multiplies by hand with the matrix stored column by column, as OpenGL expects: m[12] to
        // m[14] hold the translation.
        for (int row = 0; row < 4; ++row)
            clip[row] = m[12 + row] + m[row] * point[0] + m[4 + row] * point[1] + m[8 + row] * point[2];
        auto const expected = camera.project(point);
        if (expected[2] > 1)
            continue; // behind the viewer
        // After the division by w, -1 to 1 maps to 0 to 640 by adding 1 and multiplying by half
        // the width; the height works likewise with 240. Neither axis is flipped here.
        EXPECT_NEAR((clip[0] / clip[3] + 1) * 320, expected[0], 1e-3);
        EXPECT_NEAR((clip[1] / clip[3] + 1) * 240, expected[1], 1e-3);
    }
}

TEST(Q4GlRenderer, FrameMatrixPutsPixelZeroTopLeft)
{
    auto const m = frame_matrix(200, 100);
    // Only the scale and translation of each axis are used. For 200 x 100 that makes x * 0.01 - 1
    // and 1 - y * 0.02, so y is turned over.
    auto ndc = [&](float x, float y) { return std::pair { m[0] * x + m[12], m[5] * y + m[13] }; };
    EXPECT_EQ(ndc(0, 0), (std::pair { -1.0f, 1.0f }));
    EXPECT_EQ(ndc(200, 100), (std::pair { 1.0f, -1.0f }));
}

TEST(Q4GlRenderer, ContentKeyFollowsKindSizeBytesAndLists)
{
    std::vector<std::uint8_t> bytes(4 * 3 * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 7);
    auto const base = content_key(Kind::Plain, 3, 2, bytes);
    EXPECT_EQ(base, content_key(Kind::Plain, 3, 2, bytes));
    EXPECT_NE(base, content_key(Kind::ClearEdged, 3, 2, bytes));
    // The same bytes and the same pixel count, with the sides swapped: the key must take in width
    // and height separately, not their product.
    EXPECT_NE(base, content_key(Kind::Plain, 2, 3, bytes));
    auto changed = bytes;
    changed.back() ^= 1; // in the tail word
    EXPECT_NE(base, content_key(Kind::Plain, 3, 2, changed));
    // The length goes into the tail: trailing zero bytes change the key.
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_NE(base, content_key(Kind::Plain, 3, 2, longer));
    std::vector<std::uint32_t> const rows { 1, 2, 3 }, columns { 4 };
    auto const edged = content_key(Kind::ColourEdged, 3, 2, bytes, rows, columns);
    // Swapping the lists must change the key, so rows and columns have distinct places in it; the
    // next check adds a zero to the rows, which must count as well.
    EXPECT_NE(edged, content_key(Kind::ColourEdged, 3, 2, bytes, columns, rows));
    EXPECT_NE(edged, content_key(Kind::ColourEdged, 3, 2, bytes, std::vector<std::uint32_t> { 1, 2, 3, 0 }, columns));
    // Lists count for the colour-edged kind only.
    EXPECT_EQ(base, content_key(Kind::Plain, 3, 2, bytes, rows, columns));
}

TEST(Q4GlRenderer, ContentKeyOfEmptyBytesIsTheFinishedSeed)
{
    // Worked by hand from the key's rule: seed, one tail word of length 0, finish.
    constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull, kMix1 = 0xff51afd7ed558ccdull, kMix2 = 0xc4ceb9fe1a85ec53ull;
    // Pins the exact value, where the test above only compares keys with each other. A changed
    // constant, rotation or order of steps in content_key fails here even if its keys still differ
    // from one another.
    std::uint64_t h = std::rotl((0 ^ kGolden ^ 0) * kMix1, 29);
    h = std::rotl((h ^ 0) * kMix1, 29);
    h ^= h >> 33;
    h *= kMix2;
    h ^= h >> 33;
    EXPECT_EQ(content_key(Kind::Plain, 0, 0, {}), h);
}

} // namespace

} // namespace renderer_parts_test
