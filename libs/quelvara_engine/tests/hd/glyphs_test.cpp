// Tests of the glyph scan converter (fill, box, crossings, dropouts) and of
// the glyphs of a real face in both modes.
#include "quelvara_engine/hd/glyphs.h"

#include "font_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace hd_glyphs_test {

using namespace quelvara_engine::hd;

namespace {

// A closed rectangle from (x0, y0) to (x1, y1), y down, drawn clockwise on
// the screen.
void rect(std::vector<Segment>& s, float x0, float y0, float x1, float y1)
{
    s.push_back({ x0, y0, x1, y0 });
    s.push_back({ x1, y0, x1, y1 });
    s.push_back({ x1, y1, x0, y1 });
    s.push_back({ x0, y1, x0, y0 });
}

std::string picture(GlyphBits const& g)
{
    std::string out;
    for (std::int32_t r = 0; r < g.height; ++r) {
        for (std::int32_t c = 0; c < g.width; ++c)
            out += g.at(c, r) ? '#' : '.';
        out += '\n';
    }
    return out;
}

} // namespace

TEST(GlyphScan, Pictures)
{
    struct Case {
        char const* what;
        std::vector<Segment> segments;
        std::int32_t left, top;
        char const* picture;
    };
    std::vector<Case> cases;
    {
        std::vector<Segment> s;
        rect(s, 0, 0, 2, 2);
        cases.push_back({ "a square: the box has one column and row more", s, 0, 0, "##.\n##.\n...\n" });
    }
    {
        std::vector<Segment> s;
        rect(s, 0, 1.6f, 4, 1.9f);
        cases.push_back({ "a thin stroke between pixel centres shows one row", s, 0, 1, "####.\n.....\n" });
    }
    {
        std::vector<Segment> s;
        rect(s, 0, 1.6f, 4, 1.9f);
        rect(s, 0, 2.0f, 4, 3.0f);
        cases.push_back({ "ink next to the gap adds no dropout", s, 0, 1, ".....\n####.\n.....\n" });
    }
    {
        std::vector<Segment> s;
        s.push_back({ 1.2f, 0, 1.2f, 2 });
        s.push_back({ 1.2f, 2, 1.2f, 0 });
        cases.push_back({ "a span of zero width still calls for a dropout", s, 1, 0, "#.\n#.\n..\n" });
    }
    {
        std::vector<Segment> s;
        rect(s, -1.5f, -3, 1.5f, -1);
        cases.push_back({ "negative coordinates floor the box", s, -2, -3, "####.\n####.\n.....\n" });
    }
    for (auto const& c : cases) {
        auto g = GlyphBits::scan_converted(c.segments, 7);
        EXPECT_EQ(g.advance, 7) << c.what;
        EXPECT_EQ(g.left, c.left) << c.what;
        EXPECT_EQ(g.top, c.top) << c.what;
        EXPECT_EQ(picture(g), c.picture) << c.what;
    }
    auto empty = GlyphBits::scan_converted({}, 5);
    EXPECT_EQ(empty.advance, 5);
    EXPECT_TRUE(empty.bits.empty());
    EXPECT_EQ(empty.width, 0);
}

TEST(GlyphScan, CrossingRule)
{
    std::vector<Segment> s;
    rect(s, 0, 0, 2, 1);
    // The larger y of the sides equals 1: no crossing there; the smaller does.
    EXPECT_TRUE(scan_line_spans(s, 1.0f, false).empty());
    auto spans = scan_line_spans(s, 0.0f, false);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 0.0f);
    EXPECT_EQ(spans[0].end, 2.0f);
    // Opposite windings of two contours at the same place cancel to a span of
    // zero width, kept in segment order.
    std::vector<Segment> two { { 1, 0, 1, 2 }, { 1, 2, 1, 0 } };
    auto zero = scan_line_spans(two, 1.0f, false);
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].start, 1.0f);
    EXPECT_EQ(zero[0].end, 1.0f);
    // Vertical lines exchange x and y.
    auto vertical = scan_line_spans(s, 0.5f, true);
    ASSERT_EQ(vertical.size(), 1u);
    EXPECT_EQ(vertical[0].start, 0.0f);
    EXPECT_EQ(vertical[0].end, 1.0f);
}

TEST(GlyphScan, FlattenedCurvesHaveSixteenPieces)
{
    std::vector<Curve> curves { { Curve::Kind::Line, { 0, 0, 10, 0 } }, { Curve::Kind::Quad, { 10, 0, 20, 10, 30, 0 } },
        { Curve::Kind::Cubic, { 30, 0, 30, 10, 0, 10, 0, 0 } } };
    auto s = flatten(curves, 0.5f, 0.25f);
    ASSERT_EQ(s.size(), 33u);
    EXPECT_EQ(s[0].x1, 5.0f);
    EXPECT_EQ(s[1].x0, 5.0f);   // the quadratic starts where the line ended
    EXPECT_EQ(s[16].x1, 15.0f); // and ends at its last point
    EXPECT_EQ(s[8].y1, -1.25f); // its top, y down: -(10 / 2) * 0.25
}

class GlyphFace : public hd_test::TestFonts { };

TEST_F(GlyphFace, BothModesOfALetter)
{
    auto face = FontFace::bundled(0);
    auto reader = FontReader::parse(*face.bytes, face.index);
    ASSERT_TRUE(reader);
    float const scale = 13.0f * 2288.0f / 2048.0f;
    auto coverage = GlyphBits::of(*reader, U'H', false, scale, scale);
    auto scanned = GlyphBits::of(*reader, U'H', true, scale, scale);
    EXPECT_EQ(coverage.advance, 9);
    EXPECT_EQ(scanned.advance, 9);
    // The H stands on the baseline with its top near the cap height.
    EXPECT_LE(coverage.top + coverage.height, 1);
    EXPECT_LE(coverage.top, -8);
    EXPECT_GE(coverage.top, -11);
    // The scan-converted box is one column and one row larger than the outline's.
    EXPECT_GE(scanned.width, coverage.width);
    int ink = 0;
    for (auto b : scanned.bits)
        ink += b;
    EXPECT_GT(ink, 20);
    // A space has an advance and no outline; control characters and
    // characters the face lacks have nothing.
    for (bool mode : { false, true }) {
        auto space = GlyphBits::of(*reader, U' ', mode, scale, scale);
        EXPECT_EQ(space.advance, 4);
        EXPECT_TRUE(space.bits.empty());
        EXPECT_EQ(GlyphBits::of(*reader, U'\n', mode, scale, scale).advance, 0);
        EXPECT_EQ(GlyphBits::of(*reader, U'\u4E2D', mode, scale, scale).advance, 0);
    }
}

} // namespace hd_glyphs_test
