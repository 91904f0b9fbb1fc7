// Game 2's glyph bitmaps: the outline pen that flattens hinted curves into
// 64 points each, and the scan converter with pixel-centre sampling and
// dropout control, all in 64-bit floating point.
#include "quelvara2_engine/subtitle/font.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::subtitle {

namespace {

constexpr int kCurvePoints = 64;
// Bitmaps larger than any text the game shows are not made, nor those of
// outlines whose edges reach far more lines than a glyph's do (the edge
// tests of both passes are counted): a hostile outline cannot make us
// allocate or test without end.
constexpr std::int64_t kMaxSide = 2048;
constexpr std::int64_t kMaxWork = std::int64_t(1) << 19;

struct Edge {
    Point from;
    Point to;
};

// Every edge of every contour in order, each contour closed from its last
// point to its first.
std::vector<Edge> edges_of(std::span<const Contour> contours)
{
    std::size_t count = 0;
    for (auto const& contour : contours)
        count += contour.size();
    std::vector<Edge> edges;
    edges.reserve(count);
    for (auto const& contour : contours) {
        for (std::size_t i = 0; i < contour.size(); ++i)
            edges.push_back(Edge { contour[i], contour[(i + 1) % contour.size()] });
    }
    return edges;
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

namespace {

struct Crossing {
    double at;
    int direction;
};

// Where the line at v crosses the edge (y = v, or x = v when `vertical`),
// with +1 when the edge runs up the other axis; none when the edge does not
// cross it (lines through an end count at the lower end only, and edges
// along the line never cross).
std::optional<Crossing> crossing(Edge const& e, double v, bool vertical)
{
    // Along a vertical line the axes change roles.
    double const a0 = vertical ? e.from.x : e.from.y;
    double const a1 = vertical ? e.to.x : e.to.y;
    if (!((a0 <= v && v < a1) || (a1 <= v && v < a0)))
        return std::nullopt;
    double const b0 = vertical ? e.from.y : e.from.x;
    double const b1 = vertical ? e.to.y : e.to.x;
    return Crossing { b0 + (b1 - b0) * ((v - a0) / (a1 - a0)), a0 < a1 ? 1 : -1 };
}

// The spans inside the outline by the non-zero rule from a line's crossings
// in edge order: sorted stably by position, a span opens where the running
// sum of directions leaves 0 and closes where it comes back.
void spans_of(std::vector<Crossing>& crossings, std::vector<std::pair<double, double>>& spans)
{
    auto const sorts_before = [](Crossing const& a, Crossing const& b) { return std::strong_order(a.at, b.at) < 0; };
    // A line crosses a few edges: sorted in place by insertion, which moves
    // a crossing only past earlier ones that sort after it, so equal
    // positions keep their order.
    if (crossings.size() <= 32) {
        for (std::size_t i = 1; i < crossings.size(); ++i) {
            Crossing const c = crossings[i];
            std::size_t j = i;
            for (; j > 0 && sorts_before(c, crossings[j - 1]); --j)
                crossings[j] = crossings[j - 1];
            crossings[j] = c;
        }
    } else {
        std::stable_sort(crossings.begin(), crossings.end(), sorts_before);
    }
    spans.clear();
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
}

// The edges that may cross each line of samples, in edge order: line i lies
// at origin + step × i (step ±1). An edge is listed on the lines from the
// floor to the ceiling of its ends' places in line numbers; rounding is
// monotonic and line numbers are exact, so no line it crosses is missed, and
// the exact test of `crossing` decides. A flattened curve is many short
// edges in a row that reach the same lines, so consecutive edges are listed
// together while each reaches the first's lines but at most one (edges
// along the lines reach none).
class LineIndex {
public:
    // Edges [begin, end) of the edge list.
    struct Run {
        std::uint32_t begin;
        std::uint32_t end;
    };

    // The index, taking its edge tests from the budget; none when they
    // exceed it.
    static std::optional<LineIndex> make(std::span<const Edge> edges, std::int64_t lines, double origin, double step, bool vertical,
        std::int64_t& budget)
    {
        struct Listed {
            Run edges;
            std::uint32_t first;
            std::uint32_t last;
        };
        std::vector<Listed> listed;
        for (std::size_t k = 0; k < edges.size(); ++k) {
            Edge const& e = edges[k];
            double const a0 = vertical ? e.from.x : e.from.y;
            double const a1 = vertical ? e.to.x : e.to.y;
            std::int64_t first = 1;
            std::int64_t last = 0;
            if (a0 != a1) {
                double const p = (a0 - origin) * step;
                double const q = (a1 - origin) * step;
                first = std::max<std::int64_t>(quelvara_base::to_i64(std::floor(std::min(p, q))), 0);
                last = std::min(quelvara_base::to_i64(std::ceil(std::max(p, q))), lines - 1);
            }
            auto const at = static_cast<std::uint32_t>(k);
            if (first > last) {
                if (!listed.empty() && listed.back().edges.end == at)
                    ++listed.back().edges.end;
                continue;
            }
            if (!listed.empty() && listed.back().edges.end == at && first >= listed.back().first && last <= listed.back().last
                && listed.back().last - listed.back().first <= last - first + 1) {
                ++listed.back().edges.end;
                continue;
            }
            listed.push_back({ { at, at + 1 }, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last) });
        }
        std::int64_t work = 0;
        for (auto const& l : listed)
            work += std::int64_t(l.last - l.first + 1) * (l.edges.end - l.edges.begin);
        if (work > budget)
            return std::nullopt;
        budget -= work;
        LineIndex index;
        index.m_start.assign(static_cast<std::size_t>(lines) + 1, 0);
        for (auto const& l : listed) {
            for (std::uint32_t i = l.first; i <= l.last; ++i)
                ++index.m_start[i + 1];
        }
        for (std::size_t i = 1; i < index.m_start.size(); ++i)
            index.m_start[i] += index.m_start[i - 1];
        index.m_runs.resize(index.m_start.back());
        std::vector<std::uint32_t> fill(index.m_start.begin(), index.m_start.end() - 1);
        for (auto const& l : listed) {
            for (std::uint32_t i = l.first; i <= l.last; ++i)
                index.m_runs[fill[i]++] = l.edges;
        }
        return index;
    }

    // Calls `each` with the index of every edge listed on line i, in order.
    template<typename Each>
    void for_each_on(std::int64_t i, Each&& each) const
    {
        auto const at = static_cast<std::size_t>(i);
        for (std::size_t n = m_start[at]; n < m_start[at + 1]; ++n) {
            for (std::uint32_t k = m_runs[n].begin; k < m_runs[n].end; ++k)
                each(k);
        }
    }

private:
    LineIndex() = default;

    std::vector<std::uint32_t> m_start;
    std::vector<Run> m_runs;
};

} // namespace

std::vector<std::pair<double, double>> runs(std::span<const Contour> contours, double v, bool vertical)
{
    std::vector<Crossing> crossings;
    for (auto const& e : edges_of(contours)) {
        if (auto c = crossing(e, v, vertical))
            crossings.push_back(*c);
    }
    std::vector<std::pair<double, double>> spans;
    spans_of(crossings, spans);
    return spans;
}

std::optional<GlyphBits> scan_glyph(std::span<const Contour> contours)
{
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool any = false;
    for (auto const& contour : contours) {
        for (auto const& p : contour) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return std::nullopt;
            min_x = any ? std::min(min_x, p.x) : p.x;
            max_x = any ? std::max(max_x, p.x) : p.x;
            min_y = any ? std::min(min_y, p.y) : p.y;
            max_y = any ? std::max(max_y, p.y) : p.y;
            any = true;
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
    auto const left = quelvara_base::to_i32(fx) - 1;
    auto const top = quelvara_base::to_i32(cy) + 1;
    auto const width = quelvara_base::to_i64(cx - fx) + 2;
    auto const height = quelvara_base::to_i64(cy - fy) + 2;
    std::vector<Edge> const edges = edges_of(contours);
    std::int64_t budget = kMaxWork;
    auto const rows = LineIndex::make(edges, height, static_cast<double>(top) - 0.5, -1.0, false, budget);
    auto const columns = rows ? LineIndex::make(edges, width, static_cast<double>(left) + 0.5, 1.0, true, budget) : std::nullopt;
    if (!columns)
        return std::nullopt;
    GlyphBits glyph;
    glyph.width = static_cast<std::size_t>(width);
    glyph.left = left;
    glyph.top = top;
    glyph.bits.assign(static_cast<std::size_t>(width * height), 0);
    auto bit = [&](std::int64_t c, std::int64_t r) -> std::uint8_t& {
        return glyph.bits[static_cast<std::size_t>(r * width + c)];
    };
    std::vector<Crossing> crossings;
    std::vector<std::pair<double, double>> spans;

    // Rows: the pixel centres by the non-zero winding rule, then the dropout
    // of spans between two centres. An edge crossing the row adds its
    // direction to the winding of every centre on the side the sign test
    // picks; that test is monotonic along the row (each operation rounds
    // monotonically), so those centres are the ones before the first that
    // fails it, found by bisection, and the winding of a row is a running
    // sum of the edges' steps.
    std::vector<int> steps(static_cast<std::size_t>(width) + 1);
    for (std::int64_t r = 0; r < height; ++r) {
        double const py = static_cast<double>(top - r) - 0.5;
        std::fill(steps.begin(), steps.end(), 0);
        crossings.clear();
        rows->for_each_on(r, [&](std::uint32_t k) {
            Edge const& e = edges[k];
            auto const c = crossing(e, py, false);
            if (!c)
                return;
            crossings.push_back(*c);
            double const lhs = (py - e.from.y) * (e.to.x - e.from.x);
            double const dy = e.to.y - e.from.y;
            auto counts = [&](std::int64_t column) {
                double const px = static_cast<double>(left + column) + 0.5;
                double const cross = lhs - (px - e.from.x) * dy;
                return c->direction > 0 ? cross > 0 : cross < 0;
            };
            std::int64_t lo = 0;
            std::int64_t hi = width;
            while (lo < hi) {
                std::int64_t const mid = lo + (hi - lo) / 2;
                if (counts(mid))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            steps[0] += c->direction;
            steps[static_cast<std::size_t>(lo)] -= c->direction;
        });
        int winding = 0;
        for (std::int64_t c = 0; c < width; ++c) {
            winding += steps[static_cast<std::size_t>(c)];
            if (winding != 0)
                bit(c, r) = 1;
        }
        // Dropout along the row: a span between two centres still gets its
        // pixel.
        spans_of(crossings, spans);
        for (auto const& [a, b] : spans) {
            double const a1 = a - left;
            double const b1 = b - left;
            if (std::ceil(a1 - 0.5) > std::floor(b1 - 0.5)) {
                double const c = std::floor((a1 + b1) * 0.5);
                if (c >= 0 && c < static_cast<double>(width))
                    bit(quelvara_base::to_i64(c), r) = 1;
            }
        }
    }
    // Dropout along columns.
    for (std::int64_t c = 0; c < width; ++c) {
        double const x = static_cast<double>(left + c) + 0.5;
        crossings.clear();
        columns->for_each_on(c, [&](std::uint32_t k) {
            if (auto hit = crossing(edges[k], x, true))
                crossings.push_back(*hit);
        });
        spans_of(crossings, spans);
        for (auto const& [a, b] : spans) {
            double const a1 = top - b;
            double const b1 = top - a;
            if (std::ceil(a1 - 0.5) > std::floor(b1 - 0.5)) {
                double const r = std::floor((a1 + b1) * 0.5);
                if (r >= 0 && r < static_cast<double>(height))
                    bit(c, quelvara_base::to_i64(r)) = 1;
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
