// The cube panorama renderer: corners, near-plane clipping, projection, and
// the exact-perspective fill of each face polygon.
#include "quelvara2_engine/warp/renderer.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/warp/pii.h"
#include "quelvara2_engine/warp/toward_zero.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quelvara2_engine::warp {

namespace {

using camera::Fpu;

constexpr double kL = 1.0 / 512.0;
constexpr double kH = 511.0 / 512.0;

constexpr std::array<std::array<double, 3>, 8> kCorners { {
    { -10, 10, 10 },
    { 10, 10, 10 },
    { 10, -10, 10 },
    { -10, -10, 10 },
    { -10, 10, -10 },
    { 10, 10, -10 },
    { 10, -10, -10 },
    { -10, -10, -10 },
} };

struct FaceCorners {
    std::array<std::size_t, 4> corner;
    std::array<std::array<double, 2>, 4> uv;
};

constexpr std::array<FaceCorners, 6> kCube { {
    { { 0, 1, 2, 3 }, { { { kL, kH }, { kH, kH }, { kH, kL }, { kL, kL } } } },
    { { 7, 6, 5, 4 }, { { { kH, kL }, { kL, kL }, { kL, kH }, { kH, kH } } } },
    { { 3, 2, 6, 7 }, { { { kL, kH }, { kH, kH }, { kH, kL }, { kL, kL } } } },
    { { 4, 5, 1, 0 }, { { { kL, kH }, { kH, kH }, { kH, kL }, { kL, kL } } } },
    { { 3, 7, 4, 0 }, { { { kH, kL }, { kL, kL }, { kL, kH }, { kH, kH } } } },
    { { 6, 2, 1, 5 }, { { { kH, kL }, { kL, kL }, { kL, kH }, { kH, kH } } } },
} };

double n(Fpu const& f, double v) { return static_cast<double>(f.narrow(v)); }

// Truncation to 32 bits with NaN and out-of-range values giving 0.
std::int32_t trunc32_or_zero(double v)
{
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<std::int32_t>(v);
    return 0;
}

struct Triangle {
    std::array<WarpEdge, 3> slots {};
    std::int32_t first_end = 0;
    int left1 = 0, right1 = 0;
    bool second = false;
    int left2 = 0, right2 = 0;
};

// One face's fill: the texels, their addressing, and the output.
template<class Format>
class Filler {
public:
    using Pixel = typename Format::Pixel;

    Filler(Renderer const& r, std::span<const Pixel> texels, std::size_t face, std::span<Pixel> out)
        : m_r(r)
        , m_texels(texels)
        , m_face(face)
        , m_out(out)
    {
    }

    void polygon(std::vector<WarpVertex> vertices)
    {
        double scale = m_r.sampling == Sampling::Wrap512 ? 2147483648.0 : static_cast<double>(m_face) * 2097152.0;
        std::vector<std::int32_t> rows(vertices.size());
        rows[0] = pii::prepare(vertices[0], scale);
        rows[1] = pii::prepare(vertices[1], scale);
        for (std::size_t i = 2; i < vertices.size(); ++i) {
            rows[i] = pii::prepare(vertices[i], scale);
            if (auto t = classify(vertices[0], vertices[i - 1], vertices[i], rows[0], rows[i - 1], rows[i]))
                fill(*t);
        }
    }

private:
    std::optional<Triangle> classify(WarpVertex const& a, WarpVertex const& b, WarpVertex const& c, std::int32_t ra, std::int32_t rb, std::int32_t rc)
    {
        if (ra < rb && rb < rc)
            return strict(a, b, c, ra, rb, rc);
        if (ra < rb && rb == rc)
            return flat_bottom(a, b, c, ra, rb);
        if (ra < rc && rc < rb)
            return strict(a, c, b, ra, rc, rb);
        if (ra == rc && rc < rb)
            return flat_top(c, a, b, ra, rb);
        if (rc < ra && ra < rb)
            return strict(c, a, b, rc, ra, rb);
        if (rb == ra && ra < rc)
            return flat_top(b, a, c, ra, rc);
        if (ra == rb && rb == rc)
            return std::nullopt;
        if (rc < rb && rb == ra)
            return flat_bottom(c, b, a, rc, rb);
        if (rb < ra && ra < rc)
            return strict(b, a, c, rb, ra, rc);
        if (rb < ra && ra == rc)
            return flat_bottom(b, a, c, rb, ra);
        if (rb < rc && rc < ra)
            return strict(b, c, a, rb, rc, ra);
        if (rc == rb && rb < ra)
            return flat_top(c, b, a, rc, ra);
        if (rc < rb && rb < ra)
            return strict(c, b, a, rc, rb, ra);
        return std::nullopt;
    }

    std::int32_t height() const { return static_cast<std::int32_t>(m_r.height); }

    std::optional<Triangle> strict(WarpVertex const& top, WarpVertex const& middle, WarpVertex const& bottom, std::int32_t t, std::int32_t m,
        std::int32_t e)
    {
        if (t >= height() || e <= 0)
            return std::nullopt;
        std::int32_t first = std::max(t, 0);
        std::int32_t end = std::min(e, height());
        std::int32_t mid = std::min(m, height());
        Triangle tri;
        tri.slots[0] = pii::edge(top, bottom, first, end, false);
        if (mid < 1) {
            tri.slots[1] = pii::edge(middle, bottom, 0, end, false);
            bool one_left = tri.slots[0].dx < tri.slots[1].dx;
            tri.left1 = one_left ? 1 : 0;
            tri.right1 = one_left ? 0 : 1;
            tri.first_end = end;
            return tri;
        }
        tri.slots[1] = pii::edge(top, middle, first, mid, false);
        bool long_left = tri.slots[0].dx < tri.slots[1].dx;
        tri.left1 = long_left ? 0 : 1;
        tri.right1 = long_left ? 1 : 0;
        tri.first_end = mid;
        if (m < height()) {
            tri.slots[2] = pii::edge(middle, bottom, mid, end, long_left);
            tri.second = true;
            tri.left2 = long_left ? 0 : 2;
            tri.right2 = long_left ? 2 : 0;
        }
        return tri;
    }

    std::optional<Triangle> flat_top(WarpVertex const& p, WarpVertex const& q, WarpVertex const& bottom, std::int32_t t, std::int32_t e)
    {
        if (t >= height() || e <= 0)
            return std::nullopt;
        std::int32_t first = std::max(t, 0);
        std::int32_t end = std::min(e, height());
        Triangle tri;
        tri.slots[0] = pii::edge(p, bottom, first, end, false);
        tri.slots[1] = pii::edge(q, bottom, first, end, false);
        bool q_left = m_r.sampling == Sampling::Wrap512 ? p.x >= q.x : !(tri.slots[1].x > tri.slots[0].x);
        tri.left1 = q_left ? 1 : 0;
        tri.right1 = q_left ? 0 : 1;
        tri.first_end = end;
        return tri;
    }

    std::optional<Triangle> flat_bottom(WarpVertex const& top, WarpVertex const& p, WarpVertex const& q, std::int32_t t, std::int32_t e)
    {
        if (t >= height() || e <= 0)
            return std::nullopt;
        std::int32_t first = std::max(t, 0);
        std::int32_t end = std::min(e, height());
        bool q_left = !(p.x < q.x);
        Triangle tri;
        tri.slots[0] = pii::edge(top, q_left ? q : p, first, end, false);
        tri.slots[1] = pii::edge(top, q_left ? p : q, first, end, false);
        tri.left1 = 0;
        tri.right1 = 1;
        tri.first_end = end;
        return tri;
    }

    struct Gradients {
        double dw, duw, dvw, dw32, duw32, dvw32;
    };

    void fill(Triangle& tri)
    {
        WarpEdge const& l = tri.slots[tri.left1];
        WarpEdge const& r = tri.slots[tri.right1];
        double inv = tz::div(1.0, tz::sub(r.dx, l.dx));
        double gw = tz::mul(inv, tz::sub(r.dw, l.dw));
        double gu = tz::mul(inv, tz::sub(r.duw, l.duw));
        double gv = tz::mul(inv, tz::sub(r.dvw, l.dvw));
        Gradients g { tz::narrow(gw), tz::narrow(gu), tz::narrow(gv), tz::narrow(tz::mul(32.0, gw)), tz::narrow(tz::mul(32.0, gu)), tz::narrow(tz::mul(32.0, gv)) };

        std::int32_t row = tri.slots[tri.left1].first;
        for (; row < tri.first_end; ++row) {
            span(row, tri.slots[tri.left1], tri.slots[tri.right1], g);
            pii::step_right(tri.slots[tri.right1]);
            if (row + 1 < tri.first_end)
                pii::step_left(tri.slots[tri.left1]);
        }
        if (!tri.second)
            return;
        if (tri.left2 == tri.left1)
            pii::step_left(tri.slots[tri.left1]);
        std::int32_t end = tri.slots[tri.right2].end;
        for (; row < end; ++row) {
            span(row, tri.slots[tri.left2], tri.slots[tri.right2], g);
            pii::step_right(tri.slots[tri.right2]);
            if (row + 1 < end)
                pii::step_left(tri.slots[tri.left2]);
        }
    }

    Pixel fetch(std::uint32_t su, std::uint32_t sv) const
    {
        auto size = m_face * m_face;
        auto at = [&](std::size_t i) -> Pixel { return i < size ? m_texels[i] : Pixel(0); };
        switch (m_r.sampling) {
        case Sampling::Wrap512:
            return m_texels[(sv >> 7) * 512 + (su >> 7)];
        case Sampling::Nearest:
            return at(((sv >> 6) & 1023) * m_face + ((su >> 6) & 1023));
        case Sampling::Bilinear: {
            std::size_t i = ((sv >> 6) & 1023) * m_face + ((su >> 6) & 1023);
            std::size_t down = Format::kClampLastRow && i >= (m_face - 1) * m_face ? 0 : m_face;
            return Format::blend(at(i), at(i + 1), at(i + down), at(i + down + 1), su & 63, sv & 63);
        }
        }
        return 0;
    }

    void span(std::int32_t y, WarpEdge const& left, WarpEdge const& right, Gradients const& g)
    {
        std::int32_t x0 = std::isnan(left.x) ? INT32_MIN : pii::trunc32(std::max(left.x, 0.0));
        std::int32_t x1 = std::min(pii::trunc32(right.x), static_cast<std::int32_t>(m_r.width));
        if (!(0 <= x0 && x0 < x1) || y < 0 || y >= height())
            return;
        std::int32_t count = x1 - x0;
        std::array<std::array<std::int32_t, 2>, 136> points; // entries 0 .. blocks are written below
        std::int32_t blocks = 0;
        std::int32_t tail = count;
        if (count > 32) {
            blocks = count >> 5;
            tail = count & 31;
            if (tail == 0) {
                --blocks;
                tail = 32;
            }
        }
        double p = tz::sub(static_cast<double>(x0) + 1.0, left.x);
        double W = tz::add(left.w, tz::mul(p, g.dw));
        double VW = tz::add(left.vw, tz::mul(p, g.dvw));
        double UW = tz::add(left.uw, tz::mul(p, g.duw));
        // Every block start is truncated into the table; the last one's
        // texture position also starts the tail, so it is kept exactly.
        for (std::int32_t j = 0; j < blocks; ++j) {
            points[j] = pii::truncated_block_point(W, UW, VW);
            W = tz::add(W, g.dw32);
            VW = tz::add(VW, g.dvw32);
            UW = tz::add(UW, g.duw32);
        }
        double const Z = tz::div(1.0, W);
        double const u = tz::mul(Z, UW), v = tz::mul(Z, VW);
        points[blocks] = { pii::trunc32(u), pii::trunc32(v) };
        // The last block's start, as single precision, begins the tail.
        double const uf = tz::narrow(u);
        double const vf = tz::narrow(v);
        double k1 = static_cast<double>(tail - 1);
        double w_end = tz::add(W, tz::mul(g.dw, k1));
        double uw_end = tz::add(UW, tz::mul(g.duw, k1));
        double vw_end = tz::add(VW, tz::mul(g.dvw, k1));
        double z_end = tz::div(1.0, w_end);
        double u_end = tz::mul(z_end, uw_end);
        double v_end = tz::mul(z_end, vw_end);
        double q = tail < 2 ? 0.0 : static_cast<double>(1.0f / static_cast<float>(tail - 1));
        // As with the block starts, the nearest product truncates alike unless it is whole.
        auto tail_step = [q](double d) {
            double const nearest = q * d;
            std::int32_t const t = trunc32_or_zero(nearest != std::trunc(nearest) ? nearest : tz::mul(q, d));
            return static_cast<std::uint32_t>(t >> 15) & 0xFFFF;
        };
        auto su_step = tail_step(tz::sub(u_end, uf));
        auto sv_step = tail_step(tz::sub(v_end, vf));

        Pixel* out = m_out.data() + static_cast<std::size_t>(y) * m_r.width + static_cast<std::size_t>(x0);
        // The texel addressing is chosen once a span, not once a pixel.
        switch (m_r.sampling) {
        case Sampling::Wrap512: {
            Pixel const* texels = m_texels.data();
            run_indexed(out, points, blocks, tail, su_step, sv_step, texels);
            break;
        }
        case Sampling::Nearest: {
            Pixel const* texels = m_texels.data();
            std::size_t const face = m_face, size = m_face * m_face;
            run(out, points, blocks, tail, su_step, sv_step, [texels, face, size](std::uint32_t su, std::uint32_t sv) {
                std::size_t i = ((sv >> 6) & 1023) * face + ((su >> 6) & 1023);
                return i < size ? texels[i] : Pixel(0);
            });
            break;
        }
        case Sampling::Bilinear:
            run(out, points, blocks, tail, su_step, sv_step, [this](std::uint32_t su, std::uint32_t sv) { return fetch(su, sv); });
            break;
        }
    }

    template<class Fetch>
    static void run(Pixel* out, std::array<std::array<std::int32_t, 2>, 136> const& points, std::int32_t blocks, std::int32_t tail, std::uint32_t su_step,
        std::uint32_t sv_step, Fetch const& fetch)
    {
        auto low16 = [](std::int32_t v) { return (static_cast<std::uint32_t>(v) >> 15) & 0xFFFF; };
        auto increment = [](std::int32_t from, std::int32_t to) {
            std::uint32_t diff = static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from);
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(diff << 1) >> 21) & 0xFFFF;
        };
        for (std::int32_t j = 0; j < blocks; ++j) {
            std::uint32_t su = low16(points[j][0]);
            std::uint32_t sv = low16(points[j][1]);
            std::uint32_t du = increment(points[j][0], points[j + 1][0]);
            std::uint32_t dv = increment(points[j][1], points[j + 1][1]);
            // The block's coordinates in closed form (16-bit wrapping, so
            // the compiler computes them side by side), then the fetches.
            std::array<std::uint16_t, 32> bu, bv;
            for (std::uint32_t i = 0; i < 32; ++i) {
                bu[i] = static_cast<std::uint16_t>(su + i * du);
                bv[i] = static_cast<std::uint16_t>(sv + i * dv);
            }
            for (int i = 0; i < 32; ++i)
                *out++ = fetch(bu[i], bv[i]);
        }
        std::uint32_t su = low16(points[blocks][0]);
        std::uint32_t sv = low16(points[blocks][1]);
        for (std::int32_t i = 0; i < tail; ++i) {
            *out++ = fetch(su, sv);
            su = (su + su_step) & 0xFFFF;
            sv = (sv + sv_step) & 0xFFFF;
        }
    }

    // `run` for wrapping 512-texel faces: a block's 32 texel indices are
    // computed side by side from the 16-bit coordinates, then read.
    static void run_indexed(Pixel* out, std::array<std::array<std::int32_t, 2>, 136> const& points, std::int32_t blocks, std::int32_t tail,
        std::uint32_t su_step, std::uint32_t sv_step, Pixel const* texels)
    {
        auto low16 = [](std::int32_t v) { return (static_cast<std::uint32_t>(v) >> 15) & 0xFFFF; };
        auto increment = [](std::int32_t from, std::int32_t to) {
            std::uint32_t diff = static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from);
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(diff << 1) >> 21) & 0xFFFF;
        };
        for (std::int32_t j = 0; j < blocks; ++j) {
            auto const su = static_cast<std::uint16_t>(low16(points[j][0]));
            auto const sv = static_cast<std::uint16_t>(low16(points[j][1]));
            auto const du = static_cast<std::uint16_t>(increment(points[j][0], points[j + 1][0]));
            auto const dv = static_cast<std::uint16_t>(increment(points[j][1], points[j + 1][1]));
            std::array<std::uint32_t, 32> at;
            for (std::uint32_t i = 0; i < 32; ++i) {
                auto const u = static_cast<std::uint16_t>(su + static_cast<std::uint16_t>(i * du));
                auto const v = static_cast<std::uint16_t>(sv + static_cast<std::uint16_t>(i * dv));
                at[i] = static_cast<std::uint32_t>(v >> 7) << 9 | static_cast<std::uint32_t>(u >> 7);
            }
            for (std::size_t i = 0; i < 32; ++i)
                out[i] = texels[at[i]];
            out += 32;
        }
        std::uint32_t su = low16(points[blocks][0]);
        std::uint32_t sv = low16(points[blocks][1]);
        for (std::int32_t i = 0; i < tail; ++i) {
            *out++ = texels[(sv >> 7) * 512 + (su >> 7)];
            su = (su + su_step) & 0xFFFF;
            sv = (sv + sv_step) & 0xFFFF;
        }
    }

    Renderer const& m_r;
    std::span<const Pixel> m_texels;
    std::size_t m_face;
    std::span<Pixel> m_out;
};

} // namespace

std::string message(RenderError error)
{
    switch (error) {
    case RenderError::OutputTooSmall: return "assertion failed: out.len() >= self.width * self.height";
    case RenderError::FaceSize: return "assertion failed: faces.iter().all(|f| f.len() == face * face)";
    case RenderError::TooWide: return fmt::format("warpPII draws at most {} pixels across", kMaxWidth);
    }
    return "unknown render error";
}

std::array<double, 3> transform(std::uint8_t fpu, std::array<double, 9> const& m, std::array<double, 3> const& c)
{
    Fpu f(fpu);
    double x = c[0], y = c[1], z = c[2];
    return {
        n(f, f.add(f.add(f.mul(z, m[6]), f.mul(y, m[3])), f.mul(x, m[0]))),
        n(f, f.add(f.add(f.mul(x, m[1]), f.mul(z, m[7])), f.mul(y, m[4]))),
        n(f, f.add(f.add(f.mul(x, m[2]), f.mul(z, m[8])), f.mul(y, m[5]))),
    };
}

Rgb565::Pixel Rgb565::blend(Pixel p00, Pixel p10, Pixel p01, Pixel p11, unsigned fx, unsigned fy)
{
    unsigned w00 = (64 - fx) * (64 - fy), w10 = fx * (64 - fy), w01 = (64 - fx) * fy, w11 = fx * fy;
    auto channel = [&](int shift, unsigned mask) {
        unsigned sum = w00 * ((p00 >> shift) & mask) + w10 * ((p10 >> shift) & mask) + w01 * ((p01 >> shift) & mask) + w11 * ((p11 >> shift) & mask);
        return (sum >> 12) << shift;
    };
    return static_cast<Pixel>(channel(11, 31) | channel(5, 63) | channel(0, 31));
}

Xrgb::Pixel Xrgb::blend(Pixel p00, Pixel p10, Pixel p01, Pixel p11, unsigned fx, unsigned fy)
{
    unsigned w00 = (64 - fx) * (64 - fy), w10 = fx * (64 - fy), w01 = (64 - fx) * fy, w11 = fx * fy;
    auto channel = [&](int shift) {
        std::uint32_t sum = w00 * ((p00 >> shift) & 255) + w10 * ((p10 >> shift) & 255) + w01 * ((p01 >> shift) & 255) + w11 * ((p11 >> shift) & 255);
        return (sum >> 12) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

template<class Format>
std::expected<void, RenderError> Renderer::render(std::array<std::span<const typename Format::Pixel>, 6> const& faces, camera::Mat3 const& m,
    float fx, float fy, float cx, float cy, std::span<typename Format::Pixel> out)
{
    if (out.size() < width * height)
        return std::unexpected(RenderError::OutputTooSmall);
    std::size_t const side = sampling == Sampling::Wrap512 ? 512 : face;
    for (auto const& f : faces) {
        if (f.size() != side * side)
            return std::unexpected(RenderError::FaceSize);
    }
    if (width > kMaxWidth)
        return std::unexpected(RenderError::TooWide);

    std::array<double, 9> wide;
    for (std::size_t i = 0; i < 9; ++i)
        wide[i] = m[i];
    std::array<std::array<double, 3>, 8> corners;
    std::array<bool, 8> behind;
    for (std::size_t i = 0; i < 8; ++i) {
        corners[i] = transform(fpu, wide, kCorners[i]);
        behind[i] = corners[i][2] < 2.0;
    }
    std::array<std::optional<std::array<double, 3>>, 8> projected;
    double const dfx = fx, dfy = fy, dcx = cx, dcy = cy;
    auto project = [&](Fpu const& f, std::size_t i) {
        if (!projected[i]) {
            auto const& c = corners[i];
            double w = n(f, f.div(1.0, c[2]));
            projected[i] = std::array<double, 3> { n(f, f.add(dcx, f.mul(f.mul(dfx, c[0]), w))), n(f, f.add(dcy, f.mul(f.mul(dfy, c[1]), w))), w };
        }
        return *projected[i];
    };

    // With `shared_clip_points`, where the near plane cuts a cube edge, the
    // view position of the cut is computed once, by the first face that
    // clips that edge, and the other face reuses it.
    std::array<std::optional<std::array<double, 2>>, 64> cuts;

    for (std::size_t face_index = 0; face_index < 6; ++face_index) {
        Fpu const f(fpu);
        auto const& fc = kCube[face_index];
        int count_behind = 0;
        for (auto c : fc.corner)
            count_behind += behind[c];
        if (count_behind == 4)
            continue;
        std::vector<WarpVertex> polygon;
        polygon.reserve(8);
        auto corner_vertex = [&](int k) {
            auto p = project(f, fc.corner[k]);
            return WarpVertex { p[0], p[1], p[2], fc.uv[k][0], fc.uv[k][1] };
        };
        auto intersection = [&](int front, int back) {
            auto const& a = corners[fc.corner[front]];
            auto const& b = corners[fc.corner[back]];
            double t = f.div(f.sub(2.0, a[2]), f.sub(b[2], a[2]));
            double X = f.add(a[0], f.mul(t, f.sub(b[0], a[0])));
            double Y = n(f, f.add(a[1], f.mul(t, f.sub(b[1], a[1]))));
            double ua = fc.uv[front][0], ub = fc.uv[back][0], va = fc.uv[front][1], vb = fc.uv[back][1];
            std::array<double, 2> at { n(f, f.add(f.mul(f.mul(X, dfx), 0.5), dcx)), n(f, f.add(f.mul(f.mul(Y, dfy), 0.5), dcy)) };
            if (shared_clip_points) {
                auto& cut = cuts[static_cast<std::size_t>(fc.corner[front]) * 8 + static_cast<std::size_t>(fc.corner[back])];
                if (cut)
                    at = *cut;
                else
                    cut = at;
            }
            return WarpVertex {
                at[0],
                at[1],
                0.5,
                n(f, f.add(ua, n(f, f.mul(t, f.sub(ub, ua))))),
                n(f, f.add(va, f.mul(t, n(f, f.sub(vb, va))))),
            };
        };
        if (count_behind == 0) {
            for (int k = 0; k < 4; ++k)
                polygon.push_back(corner_vertex(k));
        } else {
            for (int k = 0; k < 4; ++k) {
                int prev = (k + 3) % 4;
                bool cur_front = !behind[fc.corner[k]];
                bool prev_front = !behind[fc.corner[prev]];
                if (cur_front && prev_front) {
                    polygon.push_back(corner_vertex(k));
                } else if (cur_front) {
                    polygon.push_back(intersection(k, prev));
                    polygon.push_back(corner_vertex(k));
                } else if (prev_front) {
                    polygon.push_back(intersection(prev, k));
                }
            }
        }
        if (polygon.size() < 3)
            continue;
        fpu = camera::kFpuTowardZero;
        Filler<Format>(*this, faces[face_index], side, out).polygon(std::move(polygon));
    }
    return {};
}

template std::expected<void, RenderError> Renderer::render<Rgb565>(std::array<std::span<const std::uint16_t>, 6> const&, camera::Mat3 const&,
    float, float, float, float, std::span<std::uint16_t>);
template std::expected<void, RenderError> Renderer::render<Xrgb>(std::array<std::span<const std::uint32_t>, 6> const&, camera::Mat3 const&,
    float, float, float, float, std::span<std::uint32_t>);

} // namespace quelvara2_engine::warp
