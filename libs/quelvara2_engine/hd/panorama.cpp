// The HD panorama: padding the faces with their apron, the plain 32-bit
// preparation, and the bilinear cube drawing in row chunks.
#include "quelvara2_engine/hd/panorama.h"

#include "quelvara2_engine/hd/face_prep.h"
#include "quelvara2_engine/hd/workers.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quelvara2_engine::hd {

namespace {

std::uint32_t widen(std::uint16_t p)
{
    std::uint32_t const r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The three channels of 0x00RRGGBB spread to bits 0, 21 and 42 of one word,
// so that a weighted sum of four pixels with weights out of 4096 never
// carries from one channel into the next.
std::uint64_t spread(std::uint32_t p)
{
    return static_cast<std::uint64_t>(p & 0xFF) | static_cast<std::uint64_t>(p >> 8 & 0xFF) << 21 | static_cast<std::uint64_t>(p >> 16 & 0xFF) << 42;
}

std::uint32_t gather(std::uint64_t sum)
{
    return static_cast<std::uint32_t>(sum >> 12 & 0xFF) | static_cast<std::uint32_t>(sum >> 33 & 0xFF) << 8 | static_cast<std::uint32_t>(sum >> 54 & 0xFF) << 16;
}

// The face a direction meets and its coordinates there, each from −1 to 1;
// false when they are not finite.
inline bool face_coordinates(double x, double y, double z, std::uint8_t& face, double& u, double& v)
{
    double const ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (az >= ay && az >= ax) {
        face = z > 0 ? 0 : 1;
        u = (z > 0 ? x : -x) / az;
        v = y / az;
    } else if (ay >= ax) {
        face = y < 0 ? 2 : 3;
        u = x / ay;
        v = (y < 0 ? z : -z) / ay;
    } else {
        face = x < 0 ? 4 : 5;
        u = (x < 0 ? z : -z) / ax;
        v = y / ax;
    }
    return std::isfinite(u) && std::isfinite(v);
}

// What the drawing of one call needs, shared read-only by the workers.
struct Drawing {
    HdView const& view;
    std::span<const std::uint32_t> faces;
    std::size_t width;
    std::size_t stride;   // s: pixels per prepared row, rows per prepared face
    double step;          // k: one texel in 1/64 units
    double column_origin; // oc
    double size;          // face coordinates span 1 .. size + 1
    std::vector<double> slopes;

    std::array<double, 6> row_origins; // of: each face's first prepared row, in 1/64 texels

    // The sampling of cube_point_with's plain mapping (offset 1), written
    // out here for the inner loop.
    std::uint32_t sample(double x, double y, double z) const
    {
        std::uint8_t face;
        double u, v;
        if (!face_coordinates(x, y, z, face, u, v))
            return 0;
        double const column = (u + 1.0) * size * 0.5 + 1.0;
        double const row = (v + 1.0) * size * 0.5 + 1.0;
        // Truncated to unsigned with negative values giving 0; the positions
        // lie far below 2^63, so the signed conversion serves.
        auto const c = static_cast<std::uint64_t>(std::max<std::int64_t>(quelvara_base::to_i64(column * step + column_origin), 0));
        auto const r = static_cast<std::uint64_t>(std::max<std::int64_t>(quelvara_base::to_i64(row * step + row_origins[face]), 0));
        std::size_t const t = static_cast<std::size_t>(r / 64) * stride + static_cast<std::size_t>(c / 64);
        std::uint64_t const fx = c % 64, fy = r % 64;
        std::uint64_t const top = spread(faces[t]) * (64 - fx) + spread(faces[t + 1]) * fx;
        std::uint64_t const bottom = spread(faces[t + stride]) * (64 - fx) + spread(faces[t + stride + 1]) * fx;
        return gather(top * (64 - fy) + bottom * fy);
    }

    // Rows first_row .. end_row − 1, in blocks of 64 columns.
    void rows(std::size_t first_row, std::size_t end_row, std::span<std::uint32_t> target) const
    {
        auto const& m = view.m;
        for (std::size_t block = 0; block < width; block += 64) {
            std::size_t const block_end = std::min(block + 64, width);
            for (std::size_t r = first_row; r < end_row; ++r) {
                double const sy = ((static_cast<double>(r) + 0.5) / view.scale - view.cy) / view.fy;
                double const bx = m[2] + sy * m[1], by = m[5] + sy * m[4], bz = m[8] + sy * m[7];
                std::uint32_t* out = target.data() + r * width;
                for (std::size_t i = block; i < block_end; ++i) {
                    double const sx = slopes[i];
                    out[i] = sample(bx + sx * m[0], by + sx * m[3], bz + sx * m[6]);
                }
            }
        }
    }
};

} // namespace

std::string message(HdError error)
{
    switch (error) {
    case HdError::FaceSize: return "HD panorama: a face does not hold face_size × face_size pixels";
    case HdError::TargetTooSmall: return "HD panorama: the target holds fewer than width × height pixels";
    }
    return "HD panorama: unknown error";
}

bool WidenPrep::update(std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t, std::uint8_t bicubic)
{
    if (m_done && m_side == side && m_bicubic == bicubic && std::ranges::equal(padded, m_source))
        return false;
    m_source.assign(padded.begin(), padded.end());
    m_side = side;
    m_bicubic = bicubic;
    m_done = true;
    std::size_t const rows = side == 0 ? 0 : padded.size() / side;
    std::size_t const g = bicubic ? 2 : 1;
    m_out.assign(padded.size() * g * g, 0);
    std::size_t const out_width = side * g;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            std::uint32_t const p = widen(padded[y * side + x]);
            for (std::size_t dy = 0; dy < g; ++dy)
                for (std::size_t dx = 0; dx < g; ++dx)
                    m_out[(y * g + dy) * out_width + x * g + dx] = p;
        }
    }
    return true;
}

HdView hd_view(camera::Camera const& camera, double scale, double x_offset)
{
    HdView view;
    auto const m = camera.matrix();
    std::ranges::copy(m, view.m.begin());
    view.fx = camera.fx;
    view.fy = camera.fy;
    view.cx = camera.cx;
    view.cy = camera.cy;
    view.scale = scale;
    view.x_offset = x_offset;
    return view;
}

std::optional<CubePoint> cube_point_with(std::array<double, 3> const& d, double offset, double size)
{
    CubePoint point;
    double u, v;
    if (!face_coordinates(d[0], d[1], d[2], point.face, u, v))
        return std::nullopt;
    point.column = (u + 1.0) * size * 0.5 + offset;
    point.row = (v + 1.0) * size * 0.5 + offset;
    return point;
}

ScreenPoint window_to_screen(std::int64_t x, std::int64_t y, WindowRect const& rect)
{
    auto euclid = [](std::int64_t a, std::int64_t b) -> std::int64_t {
        if (b == 0)
            return 0;
        std::int64_t q = a / b;
        if (a % b < 0)
            q += b > 0 ? -1 : 1;
        return q;
    };
    return { euclid((x - rect.left) * 640, rect.width), euclid((y - rect.top) * 480, rect.height) };
}

HdPanorama::HdPanorama(std::size_t face_size, std::unique_ptr<FacePrep> prep)
    : m_prep(prep ? std::move(prep) : std::make_unique<PanoramaFacePrep>())
    , m_face_size(std::max<std::size_t>(face_size, 3))
{
}

std::expected<bool, HdError> HdPanorama::update(std::array<std::span<const std::uint16_t>, 6> const& faces, std::array<std::uint8_t, 6> const& options)
{
    std::size_t const b = m_face_size, p = b + 2 * kApron, needed = 6 * p * p;
    for (auto const& face : faces) {
        if (face.size() != b * b)
            return std::unexpected(HdError::FaceSize);
    }
    bool const compare = m_padded.size() == needed;
    if (m_padded.size() < needed)
        m_padded.resize(needed, 0);
    for (std::size_t k = 0; k < 6; ++k) {
        for (std::size_t row = 0; row < p; ++row) {
            std::size_t const source_row = row < kApron ? 0 : std::min(row - kApron, b - 1);
            std::span<const std::uint16_t> source = faces[k].subspan(source_row * b, b);
            std::uint16_t* padded = m_padded.data() + (k * p + row) * p;
            if (compare && std::ranges::equal(source, std::span<const std::uint16_t>(padded + kApron, b)))
                continue;
            std::fill_n(padded, kApron, source.front());
            std::ranges::copy(source, padded + kApron);
            std::fill_n(padded + kApron + b, kApron, source.back());
        }
    }
    m_doubled = options[0];
    return m_prep->update(std::span<const std::uint16_t>(m_padded).first(needed), p, options[1], options[0]);
}

std::expected<void, HdError> HdPanorama::render(HdView const& view, std::size_t width, std::size_t height, std::span<std::uint32_t> target) const
{
    std::size_t const n = width * height;
    if (target.size() < n)
        return std::unexpected(HdError::TargetTooSmall);
    if (n == 0)
        return {};
    std::size_t const g = m_doubled ? 2 : 1;
    std::size_t const p = m_face_size + 2 * kApron;
    std::size_t const s = p * g;
    auto const faces = m_prep->out();
    if (faces.size() < 6 * s * s) {
        std::fill_n(target.begin(), n, 0u);
        return {};
    }
    Drawing drawing { view, faces, width, s, 64.0 * static_cast<double>(g), (4.0 * static_cast<double>(g) - 0.5) * 64.0,
        static_cast<double>(m_face_size - 2), {}, {} };
    for (std::uint8_t f = 0; f < 6; ++f)
        drawing.row_origins[f] = ((static_cast<double>(f) * static_cast<double>(p) + 4.0) * static_cast<double>(g) - 0.5) * 64.0;
    drawing.slopes.resize(width);
    for (std::size_t i = 0; i < width; ++i)
        drawing.slopes[i] = (((static_cast<double>(i) - view.x_offset) + 0.5) / view.scale - view.cx) / view.fx;

    ChunkPlan const plan = plan_chunks(width, height, available_parallelism());
    std::size_t const chunks = (height + plan.rows - 1) / plan.rows;
    run_chunks(chunks, plan.workers, [&](std::size_t j) { drawing.rows(j * plan.rows, std::min((j + 1) * plan.rows, height), target); });
    return {};
}

} // namespace quelvara2_engine::hd
