// Ray-casting the cube panorama and scene meshes into a frame.
#include "quelvara4_engine/draw/render.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/parallelism.h"
#include "quelvara_codecs/bands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvara4_engine::render {

namespace {

using Vec = std::array<double, 3>;

double dot(Vec const& a, Vec const& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec minus(Vec const& a, Vec const& b) { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }
Vec cross(Vec const& a, Vec const& b)
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}
Vec widen(camera::Vec3 const& v) { return { v[0], v[1], v[2] }; }

// The view-space ray components of a frame: one a column, one a row.
struct Rays {
    std::vector<double> columns;
    double k = 0;
    double z = 0;

    explicit Rays(camera::Camera const& camera)
    {
        auto const& p = camera.projection;
        k = double(p[10]) / double(p[11]) - 1;
        z = 1 / double(p[11]) / k;
        columns.resize(camera.width);
        for (std::uint32_t c = 0; c < camera.width; ++c)
            columns[c] = ((double(c) + 0.5) / camera.width * 2 - 1) / double(p[0]) / k;
    }

    double row(camera::Camera const& camera, std::uint32_t r) const
    {
        return (1 - (double(r) + 0.5) / camera.height * 2) / double(camera.projection[5]) / k;
    }
};

// The world direction through a pixel (not normalised).
struct Rotation {
    std::array<double, 9> m;
    explicit Rotation(camera::Quat const& q)
    {
        double x = q[0], y = q[1], z = q[2], w = q[3];
        m = { 1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 2 * (x * y + z * w), 1 - 2 * (x * x + z * z),
            2 * (y * z - x * w), 2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y) };
    }
    Vec operator()(double vx, double vy, double vz) const
    {
        return { m[0] * vx + m[1] * vy + m[2] * vz, m[3] * vx + m[4] * vy + m[5] * vz, m[6] * vx + m[7] * vy + m[8] * vz };
    }
};

// A channel of a weighted sum, rounded and capped.
std::uint32_t channel(double sum) { return std::min<std::uint32_t>(quelvara_base::to_u32(sum + 0.5), 255); }

// A floor that stays well inside 64 bits, whatever the value.
std::int64_t floor_index(double v)
{
    constexpr double kFar = double(std::int64_t(1) << 40);
    if (!(v > -kFar))
        return -(std::int64_t(1) << 40);
    if (!(v < kFar))
        return std::int64_t(1) << 40;
    return std::int64_t(std::floor(v));
}

std::uint32_t face_texel(std::span<const std::uint32_t> face, std::int64_t x, std::int64_t y)
{
    constexpr std::int64_t kLast = cube::kFacePixels - 1;
    x = std::clamp<std::int64_t>(x, 0, kLast);
    y = std::clamp<std::int64_t>(y, 0, kLast);
    return face[std::size_t(y) * cube::kFacePixels + std::size_t(x)];
}

std::uint32_t panorama_pixel(FaceViews const& faces, Vec const& d)
{
    auto point = cube::face_point(d[0], d[1], d[2]);
    if (!point)
        return 0;
    auto const& face = faces[point->face];
    if (face.size() < std::size_t(cube::kFacePixels) * cube::kFacePixels)
        return 0;
    double u13 = point->u * cube::kGrid;
    double v13 = point->v * cube::kGrid;
    double cx = std::clamp(std::floor(u13), 0.0, 12.0);
    double cy = std::clamp(std::floor(v13), 0.0, 12.0);
    double x = 64 * cx + 1.5 + (u13 - cx) * 60;
    double y = 64 * (12 - cy) + 1.5 + (cy - v13 + 1) * 60;
    std::int64_t x0 = floor_index(x);
    std::int64_t y0 = floor_index(y);
    double fx = x - double(x0);
    double fy = y - double(y0);
    std::uint32_t t00 = face_texel(face, x0, y0);
    std::uint32_t t10 = face_texel(face, x0 + 1, y0);
    std::uint32_t t01 = face_texel(face, x0, y0 + 1);
    std::uint32_t t11 = face_texel(face, x0 + 1, y0 + 1);
    double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    std::uint32_t out = 0;
    for (int shift : { 16, 8, 0 }) {
        double sum = w00 * ((t00 >> shift) & 0xFF) + w10 * ((t10 >> shift) & 0xFF) + w01 * ((t01 >> shift) & 0xFF)
            + w11 * ((t11 >> shift) & 0xFF);
        out |= channel(sum) << shift;
    }
    return out;
}

// The bilinear filter of a picture at (s, t), texels clamped to its edges;
// all four channels, RGBA with R in the low byte.
std::uint32_t picture_sample(package::Picture const& picture, double s, double t)
{
    std::int64_t x0 = floor_index(s);
    std::int64_t y0 = floor_index(t);
    double fx = s - double(x0);
    double fy = t - double(y0);
    std::uint32_t t00 = picture.texel_clamped(x0, y0);
    std::uint32_t t10 = picture.texel_clamped(x0 + 1, y0);
    std::uint32_t t01 = picture.texel_clamped(x0, y0 + 1);
    std::uint32_t t11 = picture.texel_clamped(x0 + 1, y0 + 1);
    double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    std::uint32_t out = 0;
    for (int shift : { 0, 8, 16, 24 }) {
        double sum = w00 * ((t00 >> shift) & 0xFF) + w10 * ((t10 >> shift) & 0xFF) + w01 * ((t01 >> shift) & 0xFF)
            + w11 * ((t11 >> shift) & 0xFF);
        out |= channel(sum) << shift;
    }
    return out;
}

} // namespace

std::size_t rows_of(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, std::uint64_t work,
    quelvara_base::FunctionRef<void(std::uint32_t, std::span<std::uint32_t>)> row)
{
    if (width == 0 || height == 0 || pixels.size() < std::uint64_t(width) * height)
        return 0;
    rows_of(width, height, work, [&](std::uint32_t r) { row(r, pixels.subspan(std::size_t(r) * width, width)); });
    return plan_bands(width, height, work, quelvara_base::available_parallelism()).bands;
}

std::optional<PixelBox> triangle_box(camera::Camera const& camera, std::array<camera::Vec3, 3> const& corners)
{
    std::int64_t w = camera.width;
    std::int64_t h = camera.height;
    double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
    double min_row = min_x, max_row = -min_x;
    for (auto const& corner : corners) {
        auto s = camera.project(corner);
        if (s[2] > 1.0f || !std::isfinite(s[0]) || !std::isfinite(s[1]) || !std::isfinite(s[2]))
            return PixelBox { 0, w, 0, h };
        double row = double(h) - double(s[1]);
        min_x = std::min(min_x, double(s[0]));
        max_x = std::max(max_x, double(s[0]));
        min_row = std::min(min_row, row);
        max_row = std::max(max_row, row);
    }
    PixelBox box { std::max<std::int64_t>(floor_index(min_x) - 1, 0), std::min<std::int64_t>(std::int64_t(std::ceil(std::clamp(max_x, -1e12, 1e12))) + 1, w),
        std::max<std::int64_t>(floor_index(min_row) - 1, 0), std::min<std::int64_t>(std::int64_t(std::ceil(std::clamp(max_row, -1e12, 1e12))) + 1, h) };
    if (box.left >= box.right || box.top >= box.bottom)
        return std::nullopt;
    return box;
}

void render(camera::Camera const& camera, std::array<cube::FacePicture, cube::kFaces> const& faces, std::span<std::uint32_t> out)
{
    FaceViews views;
    for (std::size_t f = 0; f < cube::kFaces; ++f)
        views[f] = faces[f];
    render(camera, views, out);
}

void render(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out)
{
    Rays rays(camera);
    Rotation rotate(camera.orientation);
    rows_of(out, camera.width, camera.height, std::uint64_t(camera.width) * camera.height,
        [&](std::uint32_t r, std::span<std::uint32_t> pixels) {
            double vy = rays.row(camera, r);
            for (std::uint32_t c = 0; c < camera.width; ++c)
                pixels[c] = panorama_pixel(faces, rotate(rays.columns[c], vy, rays.z));
        });
}

std::uint32_t blend(std::uint32_t rgba, std::uint32_t pixel)
{
    double a = double(rgba >> 24) / 255.0;
    std::uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        double source = double((rgba >> (8 * k)) & 0xFF);
        double destination = double((pixel >> (16 - 8 * k)) & 0xFF);
        out |= channel(a * source + (1 - a) * destination) << (16 - 8 * k);
    }
    return out;
}

void draw_mesh(camera::Camera const& camera, std::span<const camera::Vec3> positions,
    std::span<const std::array<float, 2>> coords, std::span<const std::uint32_t> indices, package::Picture const& picture,
    std::span<std::uint32_t> pixels, MeshCache& cache)
{
    std::size_t area = std::size_t(camera.width) * camera.height;
    if (pixels.size() < area)
        return;
    if (cache.stamps.size() == area) {
        if (cache.stamp == std::numeric_limits<std::uint32_t>::max()) {
            std::fill(cache.stamps.begin(), cache.stamps.end(), 0);
            cache.stamp = 1;
        } else {
            ++cache.stamp;
        }
    } else {
        cache.stamps.assign(area, 0);
        cache.stamp = 1;
    }
    if (indices.size() < 3)
        return;

    std::vector<Tri> tris;
    std::int64_t top = std::numeric_limits<std::int64_t>::max();
    std::int64_t bottom = 0;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::array<camera::Vec3, 3> corners {};
        Tri tri;
        for (std::size_t k = 0; k < 3; ++k) {
            auto index = indices[i + k];
            if (index < positions.size())
                corners[k] = positions[index];
            if (index < coords.size())
                tri.uv[k] = { coords[index][0], coords[index][1] };
        }
        auto box = triangle_box(camera, corners);
        if (!box)
            continue;
        tri.box = *box;
        tri.p0 = widen(corners[0]);
        tri.e1 = minus(widen(corners[1]), tri.p0);
        tri.e2 = minus(widen(corners[2]), tri.p0);
        tri.normal = cross(tri.e1, tri.e2);
        tri.plane = dot(tri.normal, tri.p0);
        tri.d00 = dot(tri.e1, tri.e1);
        tri.d01 = dot(tri.e1, tri.e2);
        tri.d11 = dot(tri.e2, tri.e2);
        tri.denominator = tri.d00 * tri.d11 - tri.d01 * tri.d01;
        if (tri.denominator == 0)
            continue;
        top = std::min(top, tri.box.top);
        bottom = std::max(bottom, tri.box.bottom);
        tris.push_back(tri);
    }
    if (tris.empty() || top >= bottom)
        return;

    Rays rays(camera);
    Rotation rotate(camera.orientation);
    double pw = picture.width;
    double ph = picture.height;
    auto rows = std::uint32_t(bottom - top);
    auto first = std::uint32_t(top);
    auto band = pixels.subspan(std::size_t(first) * camera.width, std::size_t(rows) * camera.width);
    rows_of(band, camera.width, rows, std::uint64_t(rows) * camera.width, [&](std::uint32_t job, std::span<std::uint32_t> line) {
        std::uint32_t r = first + job;
        double vy = rays.row(camera, r);
        auto* stamps = cache.stamps.data() + std::size_t(r) * camera.width;
        for (auto const& tri : tris) {
            if (r < tri.box.top || r >= tri.box.bottom)
                continue;
            for (auto c = tri.box.left; c < tri.box.right; ++c) {
                if (stamps[c] == cache.stamp)
                    continue;
                Vec d = rotate(rays.columns[std::size_t(c)], vy, rays.z);
                double g = dot(tri.normal, d);
                if (g == 0)
                    continue;
                double t = tri.plane / g;
                if (t <= 0)
                    continue;
                Vec q { t * d[0] - tri.p0[0], t * d[1] - tri.p0[1], t * d[2] - tri.p0[2] };
                double a = dot(q, tri.e1);
                double b = dot(q, tri.e2);
                double w2 = (tri.d00 * b - tri.d01 * a) / tri.denominator;
                if (w2 < 0)
                    continue;
                double w1 = (tri.d11 * a - tri.d01 * b) / tri.denominator;
                if (w1 < 0)
                    continue;
                double w0 = 1 - w1 - w2;
                if (w0 < 0)
                    continue;
                stamps[c] = cache.stamp;
                double s = (w0 * tri.uv[0][0] + w1 * tri.uv[1][0] + w2 * tri.uv[2][0]) * pw - 0.5;
                double tv = (1 - (w0 * tri.uv[0][1] + w1 * tri.uv[1][1] + w2 * tri.uv[2][1])) * ph - 0.5;
                line[std::size_t(c)] = blend(picture_sample(picture, s, tv), line[std::size_t(c)]);
            }
        }
    });
}

} // namespace quelvara4_engine::render
