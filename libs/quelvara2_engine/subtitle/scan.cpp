// Game 2's glyph bitmaps: the outline pen that flattens hinted curves into
// 64 points each, and the scan converter with pixel-centre sampling and
// dropout control, all in 64-bit floating point.
#include "quelvara2_engine/subtitle/font.h"

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::subtitle {

namespace {

constexpr int kCurvePoints = 64;
// Bitmaps larger than any text the game shows are not made: a hostile
// outline cannot make us allocate or test without end.
constexpr std::int64_t kMaxSide = 2048;
constexpr std::int64_t kMaxWork = std::int64_t(1) << 23;

struct Edge {
    Point from;
    Point to;
};

// Every edge of every contour, each contour closed from its last point to
// its first.
template<typename Each>
void for_each_edge(std::span<const Contour> contours, Each&& each)
{
    for (auto const& contour : contours) {
        for (std::size_t i = 0; i < contour.size(); ++i)
            each(Edge { contour[i], contour[(i + 1) % contour.size()] });
    }
}

} // namespace

// ---- The pen ----

Point Flatten::last() const { return m_current.empty() ? Point {} : m_current.back(); }

void Flatten::move_to(Point p)
{
    if (!m_current.empty())
        m_done.push_back(std::move(m_current));
    m_current = { p };
}

void Flatten::line_to(Point p) { m_current.push_back(p); }

void Flatten::quad_to(Point control, Point p)
{
    Point const p0 = last();
    for (int i = 1; i <= kCurvePoints; ++i) {
        double const t = static_cast<double>(i) / kCurvePoints;
        double const u = 1.0 - t;
        double const a = u * u;
        double const b = t * (2.0 * u);
        double const c = t * t;
        m_current.push_back({ (p0.x * a + control.x * b) + p.x * c, (p0.y * a + control.y * b) + p.y * c });
    }
}

void Flatten::curve_to(Point c0, Point c1, Point p)
{
    Point const p0 = last();
    for (int i = 1; i <= kCurvePoints; ++i) {
        double const t = static_cast<double>(i) * 0.015625;
        double const u = 1.0 - t;
        double const t3 = t * t * t;
        double const u3 = u * u * u;
        double const a = t * (t * (3.0 * u));
        double const b = t * (u * (3.0 * u));
        m_current.push_back({ t3 * p.x + (a * c1.x + (u3 * p0.x + b * c0.x)), t3 * p.y + (a * c1.y + (u3 * p0.y + b * c0.y)) });
    }
}

void Flatten::close()
{
    if (!m_current.empty())
        m_done.push_back(std::move(m_current));
    m_current.clear();
}

std::vector<Contour> Flatten::finish() &&
{
    if (!m_current.empty())
        m_done.push_back(std::move(m_current));
    return std::move(m_done);
}

// ---- Spans and bitmaps ----

std::vector<std::pair<double, double>> runs(std::span<const Contour> contours, double v, bool vertical)
{
    struct Crossing {
        double at;
        int direction;
    };
    std::vector<Crossing> crossings;
    for_each_edge(contours, [&](Edge const& e) {
        // Along a vertical line the axes change roles.
        double const a0 = vertical ? e.from.x : e.from.y;
        double const a1 = vertical ? e.to.x : e.to.y;
        double const b0 = vertical ? e.from.y : e.from.x;
        double const b1 = vertical ? e.to.y : e.to.x;
        if ((a0 <= v && v < a1) || (a1 <= v && v < a0))
            crossings.push_back({ b0 + (b1 - b0) * ((v - a0) / (a1 - a0)), a0 < a1 ? 1 : -1 });
    });
    std::stable_sort(crossings.begin(), crossings.end(),
        [](Crossing const& a, Crossing const& b) { return std::strong_order(a.at, b.at) < 0; });
    std::vector<std::pair<double, double>> spans;
    int sum = 0;
    double open = 0;
    for (auto const& c : crossings) {
        int const before = sum;
        sum += c.direction;
        if (before == 0 && sum != 0)
            open = c.at;
        else if (before != 0 && sum == 0)
            spans.emplace_back(open, c.at);
    }
    return spans;
}

std::optional<GlyphBits> scan_glyph(std::span<const Contour> contours)
{
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool any = false;
    std::size_t points = 0;
    for (auto const& contour : contours) {
        for (auto const& p : contour) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return std::nullopt;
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
    if (cx - fx + 2 > kMaxSide || cy - fy + 2 > kMaxSide || fx < -kMaxSide || cy > kMaxSide)
        return std::nullopt;
    auto const left = static_cast<std::int32_t>(fx) - 1;
    auto const top = static_cast<std::int32_t>(cy) + 1;
    auto const width = static_cast<std::int64_t>(cx - fx) + 2;
    auto const height = static_cast<std::int64_t>(cy - fy) + 2;
    if (width * height * static_cast<std::int64_t>(points) > kMaxWork)
        return std::nullopt;
    GlyphBits glyph;
    glyph.width = static_cast<std::size_t>(width);
    glyph.left = left;
    glyph.top = top;
    glyph.bits.assign(static_cast<std::size_t>(width * height), 0);
    auto bit = [&](std::int64_t c, std::int64_t r) -> std::uint8_t& {
        return glyph.bits[static_cast<std::size_t>(r * width + c)];
    };
    // Pixel centres by the non-zero winding rule.
    for (std::int64_t r = 0; r < height; ++r) {
        double const py = static_cast<double>(top - r) - 0.5;
        for (std::int64_t c = 0; c < width; ++c) {
            double const px = static_cast<double>(left + c) + 0.5;
            int winding = 0;
            for_each_edge(contours, [&](Edge const& e) {
                double const cross = (py - e.from.y) * (e.to.x - e.from.x) - (px - e.from.x) * (e.to.y - e.from.y);
                if (e.from.y <= py) {
                    if (e.to.y > py && cross > 0)
                        ++winding;
                } else if (e.to.y <= py && cross < 0) {
                    --winding;
                }
            });
            if (winding != 0)
                bit(c, r) = 1;
        }
    }
    // Dropout along rows: a span between two centres still gets its pixel.
    for (std::int64_t r = 0; r < height; ++r) {
        double const y = static_cast<double>(top - r) - 0.5;
        for (auto const& [a, b] : runs(contours, y, false)) {
            double const a1 = a - left;
            double const b1 = b - left;
            if (std::ceil(a1 - 0.5) > std::floor(b1 - 0.5)) {
                double const c = std::floor((a1 + b1) * 0.5);
                if (c >= 0 && c < static_cast<double>(width))
                    bit(static_cast<std::int64_t>(c), r) = 1;
            }
        }
    }
    // Dropout along columns.
    for (std::int64_t c = 0; c < width; ++c) {
        double const x = static_cast<double>(left + c) + 0.5;
        for (auto const& [a, b] : runs(contours, x, true)) {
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

std::optional<std::vector<Contour>> hinted_contours(FontReader const& face, std::uint32_t glyph)
{
    auto steps = face.hinted_outline(glyph);
    if (!steps)
        return std::nullopt;
    using Kind = quelvara_engine::hd::PenStep::Kind;
    Flatten pen;
    for (auto const& step : *steps) {
        auto point = [&](std::size_t i) { return Point { step.points[2 * i], step.points[2 * i + 1] }; };
        switch (step.kind) {
        case Kind::Move: pen.move_to(point(0)); break;
        case Kind::Line: pen.line_to(point(0)); break;
        case Kind::Quad: pen.quad_to(point(0), point(1)); break;
        case Kind::Cubic: pen.curve_to(point(0), point(1), point(2)); break;
        case Kind::Close: pen.close(); break;
        }
    }
    return std::move(pen).finish();
}

std::optional<GlyphBits> gdi_glyph(FontReader const& face, std::uint32_t glyph)
{
    auto const contours = hinted_contours(face, glyph);
    if (!contours)
        return std::nullopt;
    return scan_glyph(*contours);
}

} // namespace quelvara2_engine::subtitle
