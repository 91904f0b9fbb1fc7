// Game 2's glyph scan converter against a plain one that tests every pixel
// centre against every edge, over random outlines and the hinted glyphs of
// real faces, and the whole glyph tables of two faces pinned by digest: the
// fast converter must not change a single pixel.
#include "quelvara2_engine/subtitle/font.h"

#include "font_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <filesystem>

namespace subtitle_scan_test {

namespace {

using namespace quelvara2_engine::subtitle;

// ---- The plain converter ----

struct Edge {
    // The order of the ends carries the edge's direction, and with it the sign the edge adds to a
    // winding sum; swapping them would turn +1 into -1.
    Point from;
    Point to;
};

// Contours need not repeat their first point: the modulo joins the last point to the first, so of
// 4 points, point 3 pairs with point 0. A single point gives an edge of no length, which no
// half-open test below accepts; an empty contour gives no edge.
std::vector<Edge> edges_of(std::span<const Contour> contours)
{
    std::vector<Edge> edges;
    for (auto const& contour : contours) {
        for (std::size_t i = 0; i < contour.size(); ++i)
            edges.push_back({ contour[i], contour[(i + 1) % contour.size()] });
    }
    return edges;
}

// The stretches of one scan line that lie inside the outline by the non-zero rule. With `vertical`
// false the line is y = v and the pairs are x values; with it true the line is x = v and the pairs
// are y values. Below, a is the coordinate compared with v and b the one measured along the line.
std::vector<std::pair<double, double>> plain_runs(std::span<const Contour> contours, double v, bool vertical)
{
    struct Crossing {
        double at;
        int direction;
    };
    std::vector<Crossing> crossings;
    for (auto const& e : edges_of(contours)) {
        double const a0 = vertical ? e.from.x : e.from.y;
        double const a1 = vertical ? e.to.x : e.to.y;
        double const b0 = vertical ? e.from.y : e.from.x;
        double const b1 = vertical ? e.to.y : e.to.x;
        // Half-open: the lower end counts, the upper does not, so a vertex where two edges meet is
        // not counted twice by a contour passing through it. An edge with a0 equal to a1 never
        // passes, which keeps the division from meeting zero. From (0, 0) to (4, 4) at v = 1.5 the
        // crossing is 0 + 4 × 1.5 / 4 = 1.5, direction 1.
        if ((a0 <= v && v < a1) || (a1 <= v && v < a0))
            crossings.push_back({ b0 + (b1 - b0) * ((v - a0) / (a1 - a0)), a0 < a1 ? 1 : -1 });
    }
    // The order of ties shows in the result: with the sum at 1, -1 then +1 at one place gives two
    // touching spans, +1 then -1 only one. The stable sort leaves equal crossings in edge order,
    // and strong_order puts -0.0 ahead of +0.0, which a plain < would call equal.
    std::stable_sort(crossings.begin(), crossings.end(),
        [](Crossing const& a, Crossing const& b) { return std::strong_order(a.at, b.at) < 0; });
    std::vector<std::pair<double, double>> spans;
    int sum = 0;
    double open = 0;
    for (auto const& c : crossings) {
        // Only a change between zero and non-zero opens or closes a span. A square drawn twice
        // runs 1, 2, 1, 0 and gives one span, not two. Closed contours cross a line as often one
        // way as the other, so the sum ends at 0 and no span stays open.
        int const before = sum;
        sum += c.direction;
        if (before == 0 && sum != 0)
            open = c.at;
        else if (before != 0 && sum == 0)
            spans.emplace_back(open, c.at);
    }
    return spans;
}

// The bitmap as the converter's rules define it, tested the slow way; the
// same refusals of huge or non-finite outlines.
std::optional<GlyphBits> plain_scan(std::span<const Contour> contours)
{
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool any = false;
    std::int64_t points = 0;
    for (auto const& contour : contours) {
        for (auto const& p : contour) {
            // Refused before any rounding, since a NaN or an infinity has no pixel to be cast to.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return std::nullopt;
            // The first point replaces the starting zeros; otherwise an outline wholly to the
            // right of x = 5 would get a box reaching back to 0.
            min_x = any ? std::min(min_x, p.x) : p.x;
            max_x = any ? std::max(max_x, p.x) : p.x;
            min_y = any ? std::min(min_y, p.y) : p.y;
            max_y = any ? std::max(max_y, p.y) : p.y;
            any = true;
            ++points;
        }
    }
    if (!any)
        return std::nullopt;
    double const fx = std::floor(min_x);
    double const cx = std::ceil(max_x);
    double const fy = std::floor(min_y);
    double const cy = std::ceil(max_y);
    // The size includes the two margin pixels: a box from 0 to 2046 makes 2048 and passes, one to
    // 2047 is refused. The tests compare has_value() of both converters, so these limits must move
    // together with those of scan_glyph.
    if (cx - fx + 2 > 2048 || cy - fy + 2 > 2048 || fx < -2048 || cy > 2048)
        return std::nullopt;
    // One empty pixel is left on every side. Rows count downwards from `top` while y grows
    // upwards: for a box from y = 0 to 4, top is 5 and height 6, row 0 has its centre at 4.5, row
    // 1 at 3.5 and row 5 at -0.5.
    auto const left = static_cast<std::int32_t>(fx) - 1;
    auto const top = static_cast<std::int32_t>(cy) + 1;
    auto const width = static_cast<std::int64_t>(cx - fx) + 2;
    auto const height = static_cast<std::int64_t>(cy - fy) + 2;
    GlyphBits glyph;
    glyph.width = static_cast<std::size_t>(width);
    glyph.left = left;
    glyph.top = top;
    glyph.bits.assign(static_cast<std::size_t>(width * height), 0);
    // One byte per pixel, row after row from the top. It checks no bounds, so the span passes
    // below test their column or row first.
    auto bit = [&](std::int64_t c, std::int64_t r) -> std::uint8_t& { return glyph.bits[static_cast<std::size_t>(r * width + c)]; };
    auto const edges = edges_of(contours);
    for (std::int64_t r = 0; r < height; ++r) {
        double const py = static_cast<double>(top - r) - 0.5;
        for (std::int64_t c = 0; c < width; ++c) {
            double const px = static_cast<double>(left + c) + 0.5;
            int winding = 0;
            for (auto const& e : edges) {
                // The sign tells on which side of the edge the centre lies; together with the y
                // tests it counts the edges to the right of the centre. For the edge (4, 0) to (4,
                // 4) and the centre (2.5, 1.5), cross is 1.5 × 0 + 1.5 × 4 = 6, so winding goes
                // up. A centre exactly on an edge gives 0 and does not count that edge: a centre
                // on a shape's left side is in, on its right side out.
                double const cross = (py - e.from.y) * (e.to.x - e.from.x) - (px - e.from.x) * (e.to.y - e.from.y);
                if (e.from.y <= py) {
                    if (e.to.y > py && cross > 0)
                        ++winding;
                } else if (e.to.y <= py && cross < 0) {
                    --winding;
                }
            }
            if (winding != 0)
                bit(c, r) = 1;
        }
    }
    for (std::int64_t r = 0; r < height; ++r) {
        for (auto const& [a, b] : plain_runs(contours, static_cast<double>(top - r) - 0.5, false)) {
            double const a1 = a - left;
            double const b1 = b - left;
            // True when the span holds no pixel centre: the first centre at or after its start
            // comes later than the last one at or before its end. The pixel under the span's
            // middle is then set, so thin stems do not vanish. For a stem from 1.2 to 1.4 with
            // left = 0, ceil(0.7) = 1 exceeds floor(0.9) = 0, and floor(1.3) sets column 1.
            if (std::ceil(a1 - 0.5) > std::floor(b1 - 0.5)) {
                double const c = std::floor((a1 + b1) * 0.5);
                if (c >= 0 && c < static_cast<double>(width))
                    bit(static_cast<std::int64_t>(c), r) = 1;
            }
        }
    }
    // The same along the columns, for thin bars that no row of centres meets. Subtracting from
    // `top` flips the direction, so the span's upper end b becomes its start. A bar from 1.1 to
    // 1.3 has top = 3 and runs from 1.7 to 1.9 in rows; ceil(1.2) = 2 exceeds floor(1.4) = 1, so
    // row 1 is set.
    for (std::int64_t c = 0; c < width; ++c) {
        for (auto const& [a, b] : plain_runs(contours, static_cast<double>(left + c) + 0.5, true)) {
            double const a1 = top - b;
            double const b1 = top - a;
            if (std::ceil(a1 - 0.5) > std::floor(b1 - 0.5)) {
                double const r = std::floor((a1 + b1) * 0.5);
                if (r >= 0 && r < static_cast<double>(height))
                    bit(c, static_cast<std::int64_t>(r)) = 1;
            }
        }
    }
    return glyph;
}

// ---- Random outlines ----

// The games' generator, seeded per case so a failure names its outline.
struct Random {
    std::uint32_t state;
    std::uint32_t next()
    {
        // Unsigned arithmetic wraps, so the sequence is the same on every platform. The result is
        // 15 bits, 0 to 32767: state 1 becomes 2745024, which returns 41.
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    }
    // n must not be zero. Since next() stays under 32768, a larger n would never reach its upper
    // values.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// A coordinate that often sits exactly on a pixel centre, a pixel edge or a
// quarter, sometimes anywhere, sometimes a negative zero.
double coordinate(Random& random, double extent)
{
    // Draws 4 and 5 both fall to the default, so a third of the coordinates can land anywhere and
    // the rest sit on special positions.
    switch (random.below(6)) {
    case 0: return -0.0;
    case 1: return static_cast<double>(random.below(static_cast<std::uint32_t>(extent))) + 0.5;
    case 2: return static_cast<double>(random.below(static_cast<std::uint32_t>(extent)));
    // Quarter steps from -2 upwards: an extent of 14 gives -2 to 11.75, so outlines also reach
    // left of and below the origin.
    case 3: return static_cast<double>(random.below(static_cast<std::uint32_t>(extent) * 4)) * 0.25 - 2;
    default: return (static_cast<double>(random.next()) / 32768.0) * extent - 1.0;
    }
}

std::vector<Contour> random_outline(std::uint32_t seed)
{
    Random random { seed };
    // A whole number from 3 to 32; seed 1 draws 41, and 41 % 30 = 11 makes it 14.
    double const extent = 3 + random.below(30);
    // A braced list is evaluated left to right, so x takes its random numbers before y.
    auto point = [&] { return Point { coordinate(random, extent), coordinate(random, extent) }; };
    Flatten pen;
    std::uint32_t const contours = 1 + random.below(3);
    for (std::uint32_t k = 0; k < contours; ++k) {
        pen.move_to(point());
        // Zero steps are possible, leaving a contour with nothing but its move.
        std::uint32_t const steps = random.below(8);
        for (std::uint32_t s = 0; s < steps; ++s) {
            switch (random.below(5)) {
            case 0: pen.quad_to(point(), point()); break;
            case 1: pen.curve_to(point(), point(), point()); break;
            case 2: {
                // An edge along a row or a column of pixel centres.
                Point p = point();
                Point q = random.below(2) == 0 ? Point { p.x + 3, p.y } : Point { p.x, p.y + 3 };
                pen.line_to(p);
                pen.line_to(q);
                break;
            }
            default: pen.line_to(point()); break;
            }
        }
        // About half of the contours are left without a close(); edges_of joins their ends in any
        // case.
        if (random.below(2) == 0)
            pen.close();
    }
    return std::move(pen).finish();
}

TEST(SubtitleScan, RandomOutlinesMatchThePlainConverter)
{
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        auto const contours = random_outline(seed);
        auto const fast = scan_glyph(contours);
        auto const plain = plain_scan(contours);
        // Checked first and with ASSERT, because the pixel comparison dereferences both results.
        ASSERT_EQ(fast.has_value(), plain.has_value()) << "seed " << seed;
        if (fast) {
            ASSERT_EQ(*fast, *plain) << "seed " << seed;
        }
        // Lines at quarter positions from -0.25 to 19.25, where many of the generated points lie
        // exactly. Seed 1 tests a horizontal line at 0.25, seed 2 a vertical one at 0.75. The ends
        // of the spans must be equal as doubles, not merely close.
        double const v = static_cast<double>(seed % 40) * 0.5 - 0.25;
        ASSERT_EQ(runs(contours, v, seed % 2 == 0), plain_runs(contours, v, seed % 2 == 0)) << "seed " << seed;
    }
}

TEST(SubtitleScan, DegenerateOutlines)
{
    struct Case {
        std::vector<Contour> contours;
        std::string what;
    };
    // Several of these enclose no centre, or cancel, yet still draw. In the square and its reverse
    // the winding is 0 everywhere, but the tied crossings leave spans of no length at x = 0 and x
    // = 4, and the rule for spans without a centre sets a pixel for each.
    std::vector<Case> const cases = {
        { { { { 2, 2 } } }, "one point" },
        { { { { 2.5, 2.5 }, { 2.5, 2.5 } } }, "one point on a centre, twice" },
        { { { { 0, 1.5 }, { 6, 1.5 } } }, "a flat line along the centres" },
        { { { { 1.5, 0 }, { 1.5, 6 } } }, "an upright line through the centres" },
        { { { { 0, 0 }, { 4, 4 }, { 0, 4 }, { 4, 0 } } }, "a bow tie" },
        { { { { 0, 0 }, { 0, 4 }, { 4, 4 }, { 4, 0 } }, { { 0, 0 }, { 0, 4 }, { 4, 4 }, { 4, 0 } } }, "a square twice" },
        { { { { 0, 0 }, { 0, 4 }, { 4, 4 }, { 4, 0 } }, { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } } }, "a square and its reverse" },
        { { { { -0.0, -0.0 }, { -0.0, 3 }, { 3, 3 }, { 3, -0.0 } } }, "negative zeros" },
        { { { { 0.5, 0.5 }, { 0.5, 3.5 }, { 3.5, 3.5 }, { 3.5, 0.5 } } }, "corners on centres" },
        { { { { 1.2, 0 }, { 1.2, 5 }, { 1.4, 5 }, { 1.4, 0 } } }, "a stem between centres" },
        { { { { 0, 1.1 }, { 5, 1.1 }, { 5, 1.3 }, { 0, 1.3 } } }, "a bar between centres" },
        { { { { 1e-300, 0 }, { 0, 1e-300 }, { -1e-300, 0 } } }, "a speck" },
    };
    for (auto const& c : cases) {
        auto const fast = scan_glyph(c.contours);
        auto const plain = plain_scan(c.contours);
        ASSERT_EQ(fast.has_value(), plain.has_value()) << c.what;
        if (fast) {
            EXPECT_EQ(*fast, *plain) << c.what;
        }
    }
}

TEST(SubtitleScan, OutlinesOfEndlessWorkAreRefused)
{
    // A zigzag of 2,000 edges, each crossing every row of a 1,000-pixel-high
    // box: far more edge tests than any glyph needs.
    Contour zigzag;
    // The outline is 499.75 wide and 1000 high, well within the 2048 limit on size, so a refusal
    // here can come only from the amount of work. plain_scan has no such limit.
    for (int i = 0; i < 2000; ++i)
        zigzag.push_back({ i * 0.25, i % 2 == 0 ? 0.0 : 1000.0 });
    EXPECT_FALSE(scan_glyph(std::vector<Contour> { zigzag }));
    // A tenth of it is drawn, as the plain converter draws it.
    zigzag.resize(200);
    auto const fast = scan_glyph(std::vector<Contour> { zigzag });
    ASSERT_TRUE(fast);
    EXPECT_EQ(*fast, *plain_scan(std::vector<Contour> { zigzag }));
}

// ---- Real faces ----

constexpr char const* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Debian's fonts-dejavu-core puts the face here and the test set-up installs
// it; elsewhere (macOS keeps fonts in the user's folders) these cases skip.
#ifdef __linux__
#define QUELVARA_NEED_DEJAVU() \
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "install fonts-dejavu-core (tools/deps/q2engine.test.debian)"
#else
// Like the ASSERT form, the skip returns from the function it stands in, so the macro has to be
// used directly in a test's body and not in a helper.
#define QUELVARA_NEED_DEJAVU() \
    if (!std::filesystem::exists(kDejaVu))        \
    GTEST_SKIP() << "DejaVu Sans is not at " << kDejaVu
#endif

// Empty bytes give no face without reaching the parser, which then fails the caller's ASSERT_TRUE.
std::optional<FontReader> face_of(std::vector<std::uint8_t> const& bytes)
{
    return bytes.empty() ? std::nullopt : FontReader::parse(bytes, 0);
}

// FNV-1a over every entry of a glyph table: presence, placement and bits.
std::uint64_t digest(std::array<std::optional<GlyphBits>, 256> const& table)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    // Takes the low byte first by shifting, so the digest does not depend on the machine's byte
    // order: the value 0x0102 in 4 bytes goes in as 02, 01, 00, 00.
    auto eat = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    };
    for (auto const& entry : table) {
        // A missing entry still feeds a 0 byte, so a glyph that moves to another code changes the
        // digest even when its bitmap is the same.
        eat(entry.has_value(), 1);
        if (!entry)
            continue;
        eat(entry->width, 4);
        // Negative placements go in as two's complement: -1 becomes four 0xFF bytes.
        eat(static_cast<std::uint32_t>(entry->left), 4);
        eat(static_cast<std::uint32_t>(entry->top), 4);
        eat(entry->bits.size(), 4);
        for (std::uint8_t b : entry->bits)
            eat(b, 1);
    }
    return h;
}

class FaceGlyphs : public q2font_test::ProgramFonts { };

TEST_F(FaceGlyphs, HintedGlyphsMatchThePlainConverter)
{
    QUELVARA_NEED_DEJAVU();
    // This vector owns the bytes for the whole test, so they outlive every reader made from them.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> const faces = {
        { "Liberation Sans", *FontFace::bundled(0).bytes },
        { "DejaVu Sans", quelvara_testing::read_file(kDejaVu) },
        { "made-up", q2font_test::make_font() },
    };
    for (auto const& [name, bytes] : faces) {
        auto face = face_of(bytes);
        ASSERT_TRUE(face) << name;
        for (std::uint16_t size : { 9, 16, 27, 40 }) {
            // The size belongs to the reader and is set once, before the outlines of its 256 codes
            // are asked for.
            ASSERT_TRUE(face->set_hinting(size));
            for (int b = 0; b < 256; ++b) {
                auto const glyph = face->glyph_id(quelvara_data::text::char_of(TextCodePage::Windows1252, static_cast<std::uint8_t>(b)));
                auto const contours = hinted_contours(*face, glyph);
                ASSERT_TRUE(contours) << name << " " << size << " byte " << b;
                auto const fast = scan_glyph(*contours);
                auto const plain = plain_scan(*contours);
                // A blank glyph such as the space has contours without points; both converters
                // then return nothing and there are no pixels to compare.
                ASSERT_EQ(fast.has_value(), plain.has_value()) << name << " " << size << " byte " << b;
                if (fast) {
                    ASSERT_EQ(*fast, *plain) << name << " " << size << " byte " << b;
                }
            }
        }
    }
}

TEST_F(FaceGlyphs, LargeSizesKeepEveryGlyph)
{
    // The per-mille sign and the at sign are big outlines of many curve
    // points: at 56 pixels and more they used to be refused as too much work.
    QUELVARA_NEED_DEJAVU();
    auto const bytes = quelvara_testing::read_file(kDejaVu);
    auto face = face_of(bytes);
    ASSERT_TRUE(face);
    for (std::uint16_t size : { 64, 200, 512 }) {
        ASSERT_TRUE(face->set_hinting(size));
        for (int b = 0; b < 256; ++b) {
            auto const glyph = face->glyph_id(quelvara_data::text::char_of(TextCodePage::Windows1252, static_cast<std::uint8_t>(b)));
            auto const contours = hinted_contours(*face, glyph);
            ASSERT_TRUE(contours);
            // Points are the only reason for a bitmap here: an outline that has some must be drawn
            // at each of these sizes, and one without must give nothing.
            bool const has_points = std::any_of(contours->begin(), contours->end(), [](Contour const& c) { return !c.empty(); });
            auto const fast = scan_glyph(*contours);
            EXPECT_EQ(fast.has_value(), has_points) << size << " byte " << b;
            // The plain converter tests every pixel against every edge, so its cost grows with the
            // area as well as the outline; only the two heavy glyphs (0x89 is the per-mille sign
            // in Windows-1252) are compared, at the smallest size.
            if (fast && size == 64 && (b == 0x89 || b == '@')) {
                EXPECT_EQ(*fast, *plain_scan(*contours)) << size << " byte " << b;
            }
        }
    }
}

TEST_F(FaceGlyphs, WholeTablesKeepTheirDigests)
{
    QUELVARA_NEED_DEJAVU();
    struct Case {
        std::string face;
        TextCodePage page;
        std::uint16_t size;
        std::uint64_t digest;
    };
    // The digests hold for these exact font files as well as for the code: another release of a
    // face at the same path can change them with no change to the converter. The two other code
    // pages map the same bytes to different characters.
    std::vector<Case> const cases = {
        { "Liberation Sans", TextCodePage::Windows1252, 8, 0x283e22260bbb1756ull },
        { "Liberation Sans", TextCodePage::Windows1252, 10, 0x3ae92f93424c1da8ull },
        { "Liberation Sans", TextCodePage::Windows1252, 12, 0x367a690fff847952ull },
        { "Liberation Sans", TextCodePage::Windows1252, 14, 0x4b5f741681495150ull },
        { "Liberation Sans", TextCodePage::Windows1252, 16, 0x08d99ea23b0876d4ull },
        { "Liberation Sans", TextCodePage::Windows1252, 20, 0xaa1bf1eb322ed233ull },
        { "Liberation Sans", TextCodePage::Windows1252, 24, 0x108027c62f61ef3aull },
        { "Liberation Sans", TextCodePage::Windows1252, 32, 0xda234366e0ea4439ull },
        { "Liberation Sans", TextCodePage::Windows1252, 40, 0xcb5a9ac0e3303700ull },
        { "Liberation Sans", TextCodePage::Windows1250, 17, 0x0504f6f26ed2d436ull },
        { "Liberation Sans", TextCodePage::Cp850, 17, 0xdb6a18864828b0ecull },
        { "DejaVu Sans", TextCodePage::Windows1252, 8, 0x77c086b1786a9ff1ull },
        { "DejaVu Sans", TextCodePage::Windows1252, 10, 0xd393b263bc51d986ull },
        { "DejaVu Sans", TextCodePage::Windows1252, 12, 0x05da8c1151b99cfeull },
        { "DejaVu Sans", TextCodePage::Windows1252, 14, 0x57e05a8974788d2dull },
        { "DejaVu Sans", TextCodePage::Windows1252, 16, 0xf0d5573dc6c2b817ull },
        { "DejaVu Sans", TextCodePage::Windows1252, 20, 0x1dc24ae2a74e638bull },
        { "DejaVu Sans", TextCodePage::Windows1252, 24, 0x11d81d8c2dcf4c41ull },
        { "DejaVu Sans", TextCodePage::Windows1252, 32, 0x75b4059e93047f42ull },
        { "DejaVu Sans", TextCodePage::Windows1252, 40, 0xdd042b6ebfbe22deull },
        { "DejaVu Sans", TextCodePage::Windows1250, 17, 0x7733c126abd56c8full },
        { "DejaVu Sans", TextCodePage::Cp850, 17, 0x265c764e1f7b1cbdull },
    };
    auto const liberation = *FontFace::bundled(0).bytes;
    auto const dejavu = quelvara_testing::read_file(kDejaVu);
    for (auto const& c : cases) {
        // A new reader for each case, so no size set by an earlier one carries over.
        auto face = face_of(c.face == "Liberation Sans" ? liberation : dejavu);
        ASSERT_TRUE(face) << c.face;
        auto const table = gdi_glyphs(*face, c.size, c.page);
        ASSERT_TRUE(table) << c.face << " " << c.size;
        // EXPECT goes on after a mismatch, so one run shows every face, size and page that
        // changed.
        EXPECT_EQ(digest(*table), c.digest) << c.face << " " << c.size << " page " << int(c.page);
    }
}

} // namespace

} // namespace subtitle_scan_test
