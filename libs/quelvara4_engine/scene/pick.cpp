// Picking the objects and exits of a 3D-edition scene.
#include "quelvara4_engine/scene/pick.h"

#include <cmath>
#include <limits>

namespace quelvara4_engine::pick {

namespace {

// The exits' block grid when the scene names none.
constexpr std::uint32_t kDefaultBlockGrid = 16;

// Not normalised: the length of the result carries into the dot products, so callers must not read
// it as a unit direction.
Corner minus(Corner const& a, Corner const& b) { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }

// Products summed in double precision and rounded once.
float dot(Corner const& a, Corner const& b)
{
    return float(double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]);
}

Corner cross(Corner const& u, Corner const& v)
{
    return {
        float(double(u[1]) * v[2] - double(u[2]) * v[1]),
        float(double(u[2]) * v[0] - double(u[0]) * v[2]),
        float(double(u[0]) * v[1] - double(u[1]) * v[0]),
    };
}

// (p − q) / den with the rounding error of the subtraction carried along.
double difference_over(double p, double q, double den)
{
    // h is the rounded difference and e is what the rounding lost, so h + e is exactly p − q
    // unless something overflows. With p = 1 and q = 2⁻⁶⁰, h is 1, z is 0 and e is −2⁻⁶⁰. The
    // order of operations matters: rearranged as ordinary algebra, e would be 0.
    double h = p - q;
    double z = h - p;
    double e = (p - (h - z)) + (-q - z);
    return h / den + e / den;
}

} // namespace

ExitMesh ExitMesh::from_exit(quelvara4_data::scene::Exit const& exit)
{
    ExitMesh mesh;
    mesh.name = exit.linked_warp;
    std::uint32_t n = exit.nb_warp_block == 0 ? kDefaultBlockGrid : exit.nb_warp_block;
    for (auto const& block : exit.blocks) {
        if (block.face >= cube::kFaces)
            continue;
        auto pair = cube::block_triangles(block.face, block.offset_x, block.offset_y, n);
        mesh.triangles.insert(mesh.triangles.end(), pair.begin(), pair.end());
    }
    return mesh;
}

Hit ray_triangle(Corner const& origin, Corner const& direction, Triangle const& triangle)
{
    Corner u = minus(triangle[1], triangle[0]);
    Corner v = minus(triangle[2], triangle[0]);
    Corner n = cross(u, v);
    // A triangle with no area has no plane, so it leaves before its normal is used.
    if (n[0] == 0 && n[1] == 0 && n[2] == 0)
        return { Hit::Kind::Degenerate, 0 };
    float a = dot(n, minus(origin, triangle[0]));
    float b = dot(n, direction);
    // The ray runs along the plane. It lies in it only when the origin does, which is a == 0. This
    // also keeps b away from zero in the division below.
    if (std::fabs(double(b)) < 1e-9)
        return { a == 0 ? Hit::Kind::InPlane : Hit::Kind::Miss, 0 };
    float t = -a / b;
    // The plane lies behind the origin. A t of exactly 0 passes.
    if (t < 0)
        return { Hit::Kind::Miss, 0 };
    Corner at { origin[0] + t * direction[0], origin[1] + t * direction[1], origin[2] + t * direction[2] };
    Corner w = minus(at, triangle[0]);
    float uu = dot(u, u);
    float uv = dot(u, v);
    float vv = dot(v, v);
    float wu = dot(w, u);
    float wv = dot(w, v);
    // Solves w = s·u + r·v from the dot products. For corners (0,0,0), (1,0,0), (0,1,0) and w =
    // (0.25, 0.5, 0), den is −1, s is 0.25 and r is 0.5; their sum 0.75 is a hit. Points on an
    // edge count too, since the tests only reject values beyond 0 and 1.
    float den = float(double(uv) * uv - double(uu) * vv);
    float s = float(difference_over(double(uv) * wv, double(vv) * wu, den));
    if (s < 0 || s > 1)
        return { Hit::Kind::Miss, 0 };
    float r = float(difference_over(double(uv) * wu, double(uu) * wv, den));
    if (r < 0)
        return { Hit::Kind::Miss, 0 };
    if (double(s) + double(r) > 1)
        return { Hit::Kind::Miss, 0 };
    return { Hit::Kind::Hit, t };
}

Pick click(camera::Camera const& camera, std::int32_t x, std::int32_t y, std::span<const AnimPick> picks,
    std::span<const ExitMesh> exits)
{
    Corner origin { 0, 0, 0 };
    // The camera's rays count y from the bottom: height 320 and y 20 give 300.
    auto from_bottom = static_cast<std::int32_t>(static_cast<std::int64_t>(camera.height) - y);
    Corner direction = camera.ray(x, from_bottom);
    for (auto it = picks.rbegin(); it != picks.rend(); ++it) {
        // Skipped entries do not block the ray, so whatever lies below them can still be hit.
        if (it->name == "background" || !it->pickable)
            continue;
        for (auto const& triangle : it->triangles) {
            if (ray_triangle(origin, direction, triangle).kind == Hit::Kind::Hit)
                return { Pick::Kind::ObjectHit, it->name };
        }
    }
    // Reached only when no animation was hit, even if an exit is nearer.
    for (auto it = exits.rbegin(); it != exits.rend(); ++it) {
        for (auto const& triangle : it->triangles) {
            auto hit = ray_triangle(origin, direction, triangle);
            // The bounds turn away an infinite or NaN t, which the `t < 0` test in ray_triangle
            // lets through.
            if (hit.kind == Hit::Kind::Hit && hit.t >= 0 && hit.t < std::numeric_limits<float>::max())
                return { Pick::Kind::ExitHit, it->name };
        }
    }
    return { Pick::Kind::Nothing, {} };
}

} // namespace quelvara4_engine::pick
