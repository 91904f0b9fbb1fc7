// Ray-casting the cube panorama and scene meshes into a frame.
#include "quelvara4_engine/draw/render.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/cpu_features.h"
#include "quelvara_base/parallelism.h"
#include "quelvara_codecs/bands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if !defined(QUELVARA_NO_VECTOR) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_PANORAMA_AVX2 1
#include <immintrin.h>
#endif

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

// std::floor without the library call that the baseline instruction set
// needs for it (the panorama takes four a pixel): exact for every value,
// the sign of zero kept; values of 2^52 and beyond are whole already.
double floor_of(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0))
        return v;
    double const t = double(quelvara_base::to_i64(v));
    if (t == v)
        return v;
    return t > v ? t - 1 : t;
}

// A floor that stays well inside 64 bits, whatever the value.
std::int64_t floor_index(double v)
{
    constexpr double kFar = double(std::int64_t(1) << 40);
    if (!(v > -kFar))
        return -(std::int64_t(1) << 40);
    if (!(v < kFar))
        return std::int64_t(1) << 40;
    return quelvara_base::to_i64(floor_of(v));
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
    double cx = std::clamp(floor_of(u13), 0.0, 12.0);
    double cy = std::clamp(floor_of(v13), 0.0, 12.0);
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

// One row of the panorama: the column terms of the rotation with the row's
// and the depth's terms (each sum in its order), then the pixel.
struct RowTerms {
    std::array<double, 9> const& m;
    std::array<double, 3> row;
    std::array<double, 3> depth;
};

void panorama_row(FaceViews const& faces, std::span<const double> columns, RowTerms const& t, std::uint32_t from,
    std::span<std::uint32_t> pixels)
{
    auto const& m = t.m;
    for (std::size_t c = from; c < pixels.size(); ++c) {
        double const vx = columns[c];
        Vec const d { m[0] * vx + t.row[0] + t.depth[0], m[3] * vx + t.row[1] + t.depth[1], m[6] * vx + t.row[2] + t.depth[2] };
        pixels[c] = panorama_pixel(faces, d);
    }
}

#ifdef QUELVARA_PANORAMA_AVX2

// The cube's face frames as doubles, one list a component, by face.
struct FaceLists {
    std::array<std::array<double, 6>, 9> lists {};
    FaceLists()
    {
        for (std::size_t f = 0; f < cube::kFaces; ++f) {
            auto const& frame = cube::kFaceFrames[f];
            for (std::size_t k = 0; k < 3; ++k) {
                lists[k][f] = double(frame.origin[k]);
                lists[3 + k][f] = double(frame.u[k]);
                lists[6 + k][f] = double(frame.v[k]);
            }
        }
    }
};

#define QUELVARA_PANORAMA_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

QUELVARA_PANORAMA_INLINE __m256d pick(__m256d otherwise, __m256d value, __m256d mask)
{
    return _mm256_blendv_pd(otherwise, value, mask);
}

QUELVARA_PANORAMA_INLINE __m256d finite(__m256d v)
{
    return _mm256_cmp_pd(_mm256_sub_pd(v, v), _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// std::clamp(v, lo, hi) lane by lane, equal values and zeros kept as it keeps them.
QUELVARA_PANORAMA_INLINE __m256d clamp(__m256d v, __m256d lo, __m256d hi)
{
    __m256d r = pick(v, hi, _mm256_cmp_pd(hi, v, _CMP_LT_OQ));
    return pick(r, lo, _mm256_cmp_pd(v, lo, _CMP_LT_OQ));
}

QUELVARA_PANORAMA_INLINE __m256d gather(std::array<double, 6> const& list, __m128i face)
{
    __m256d const all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), list.data(), face, all, 8);
}

// The nine frame numbers of each lane's face: loaded once when the four
// lanes share their face, as they mostly do, else gathered lane by lane.
struct LaneFrames {
    __m256d values[9];
};

// Whether the four lanes share their face.
QUELVARA_PANORAMA_INLINE bool one_face(__m128i face)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(face, _mm_shuffle_epi32(face, 0))) == 0xFFFF;
}

QUELVARA_PANORAMA_INLINE LaneFrames lane_frames(FaceLists const& table, __m128i face, bool shared)
{
    LaneFrames out;
    if (shared) {
        auto const f = static_cast<std::size_t>(_mm_cvtsi128_si32(face));
        for (std::size_t k = 0; k < 9; ++k)
            out.values[k] = _mm256_set1_pd(table.lists[k][f]);
    } else {
        for (std::size_t k = 0; k < 9; ++k)
            out.values[k] = gather(table.lists[k], face);
    }
    return out;
}

// cube::face_uv's dot product with an edge (numbers first .. first + 2),
// over the edge's squared length.
QUELVARA_PANORAMA_INLINE __m256d along_edge(LaneFrames const& frames, std::size_t first, __m256d px, __m256d py, __m256d pz)
{
    __m256d sum = _mm256_mul_pd(px, frames.values[first]);
    sum = _mm256_add_pd(sum, _mm256_mul_pd(py, frames.values[first + 1]));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(pz, frames.values[first + 2]));
    return _mm256_div_pd(sum, _mm256_set1_pd(1000000.0));
}

QUELVARA_PANORAMA_INLINE __m128i texel_index(__m128i i)
{
    return _mm_min_epi32(_mm_max_epi32(i, _mm_setzero_si128()), _mm_set1_epi32(std::int32_t(cube::kFacePixels) - 1));
}

// Byte `byte` of each lane's texel, as a double.
QUELVARA_PANORAMA_INLINE __m256d channel_of(__m128i texel, __m128i pick_byte)
{
    return _mm256_cvtepi32_pd(_mm_shuffle_epi8(texel, pick_byte));
}

// The shuffle that moves byte `byte` of each 32-bit lane to its low byte
// and clears the others.
QUELVARA_PANORAMA_INLINE __m128i byte_picker(int byte)
{
    char const b = char(byte), z = char(-128);
    return _mm_setr_epi8(b, z, z, z, char(b + 4), z, z, z, char(b + 8), z, z, z, char(b + 12), z, z, z);
}

// The row's numbers every group of four pixels shares.
struct RowVectors {
    __m256d m0, m3, m6, r0, r1, r2, d0, d1, d2;
};

// Groups of four pixels from column c on, `N` groups side by side: every
// step is taken for each group before the next step, so that the long chain
// of one group's operations (two divisions, roundings, the texel loads)
// overlaps the other's. Each step is the scalar pixel's operation on four
// lanes, so every pixel comes out bit for bit as panorama_pixel gives it.
template<int N>
QUELVARA_PANORAMA_INLINE void panorama_groups(FaceViews const& faces, FaceLists const& table, double const* columns,
    RowVectors const& k, std::uint32_t* pixels)
{
    __m256d const zero = _mm256_setzero_pd();
    __m256d const sign = _mm256_set1_pd(-0.0);
    __m256d const one = _mm256_set1_pd(1.0);
    __m256d const twelve = _mm256_set1_pd(12.0);
    __m256d x[N], y[N], z[N], s[N], u[N], v[N], valid[N], fx[N], fy[N];
    __m128i f[N], j00[N], j10[N], j01[N], j11[N];
    bool shared[N], paired[N];
    LaneFrames frames[N];
    for (int g = 0; g < N; ++g) {
        __m256d const vx = _mm256_loadu_pd(columns + 4 * g);
        x[g] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.m0, vx), k.r0), k.d0);
        y[g] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.m3, vx), k.r1), k.d1);
        z[g] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.m6, vx), k.r2), k.d2);
    }
    // cube::face_point: the face the direction meets.
    for (int g = 0; g < N; ++g) {
        __m256d const ax = _mm256_andnot_pd(sign, x[g]), ay = _mm256_andnot_pd(sign, y[g]), az = _mm256_andnot_pd(sign, z[g]);
        __m256d const on_y = _mm256_and_pd(_mm256_cmp_pd(ay, ax, _CMP_GE_OQ), _mm256_cmp_pd(ay, az, _CMP_GE_OQ));
        __m256d const on_z = _mm256_cmp_pd(az, ax, _CMP_GE_OQ);
        __m256d const face_y = pick(one, zero, _mm256_cmp_pd(y[g], zero, _CMP_GT_OQ));
        __m256d const face_z = pick(_mm256_set1_pd(3.0), _mm256_set1_pd(2.0), _mm256_cmp_pd(z[g], zero, _CMP_LT_OQ));
        __m256d const face_x = pick(_mm256_set1_pd(5.0), _mm256_set1_pd(4.0), _mm256_cmp_pd(x[g], zero, _CMP_LT_OQ));
        __m256d const face = pick(pick(face_x, face_z, on_z), face_y, on_y);
        __m256d const along = pick(pick(ax, az, on_z), ay, on_y);
        s[g] = _mm256_div_pd(_mm256_set1_pd(500.0), along);
        f[g] = _mm256_cvttpd_epi32(face);
        shared[g] = one_face(f[g]);
    }
    // cube::face_uv.
    for (int g = 0; g < N; ++g)
        frames[g] = lane_frames(table, f[g], shared[g]);
    for (int g = 0; g < N; ++g) {
        __m256d const px = _mm256_sub_pd(_mm256_mul_pd(s[g], x[g]), frames[g].values[0]);
        __m256d const py = _mm256_sub_pd(_mm256_mul_pd(s[g], y[g]), frames[g].values[1]);
        __m256d const pz = _mm256_sub_pd(_mm256_mul_pd(s[g], z[g]), frames[g].values[2]);
        u[g] = along_edge(frames[g], 3, px, py, pz);
        v[g] = along_edge(frames[g], 6, px, py, pz);
    }
    for (int g = 0; g < N; ++g) {
        // Lanes without a point are black; their numbers are made harmless.
        valid[g] = _mm256_and_pd(finite(s[g]), _mm256_and_pd(finite(u[g]), finite(v[g])));
        u[g] = _mm256_and_pd(u[g], valid[g]);
        v[g] = _mm256_and_pd(v[g], valid[g]);
    }
    // The texel position in the face picture.
    for (int g = 0; g < N; ++g) {
        __m256d const u13 = _mm256_mul_pd(u[g], _mm256_set1_pd(double(cube::kGrid)));
        __m256d const v13 = _mm256_mul_pd(v[g], _mm256_set1_pd(double(cube::kGrid)));
        __m256d const cx = clamp(_mm256_round_pd(u13, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), zero, twelve);
        __m256d const cy = clamp(_mm256_round_pd(v13, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), zero, twelve);
        __m256d const sixty_four = _mm256_set1_pd(64.0), one_half = _mm256_set1_pd(1.5), sixty = _mm256_set1_pd(60.0);
        __m256d const tx = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(sixty_four, cx), one_half),
            _mm256_mul_pd(_mm256_sub_pd(u13, cx), sixty));
        __m256d const ty = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(sixty_four, _mm256_sub_pd(twelve, cy)), one_half),
            _mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(cy, v13), one), sixty));
        __m256d const fx0 = _mm256_round_pd(tx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        __m256d const fy0 = _mm256_round_pd(ty, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        fx[g] = _mm256_sub_pd(tx, fx0);
        fy[g] = _mm256_sub_pd(ty, fy0);
        __m128i const x0 = _mm256_cvttpd_epi32(fx0);
        __m128i const y0 = _mm256_cvttpd_epi32(fy0);
        __m128i const xa = texel_index(x0), xb = texel_index(_mm_add_epi32(x0, _mm_set1_epi32(1)));
        __m128i const ya = texel_index(y0), yb = texel_index(_mm_add_epi32(y0, _mm_set1_epi32(1)));
        __m128i const stride = _mm_set1_epi32(std::int32_t(cube::kFacePixels));
        __m128i const rowa = _mm_mullo_epi32(ya, stride), rowb = _mm_mullo_epi32(yb, stride);
        // Whether each lane's right texel is the next one in memory (none
        // clamped at the picture's right edge).
        paired[g] = _mm_movemask_epi8(_mm_cmpeq_epi32(xb, _mm_add_epi32(xa, _mm_set1_epi32(1)))) == 0xFFFF;
        j00[g] = _mm_add_epi32(rowa, xa);
        j10[g] = _mm_add_epi32(rowa, xb);
        j01[g] = _mm_add_epi32(rowb, xa);
        j11[g] = _mm_add_epi32(rowb, xb);
    }
    __m128i a00[N], a10[N], a01[N], a11[N];
    for (int g = 0; g < N; ++g) {
        if (shared[g] && paired[g]) {
            // One face and no clamped right texel (the usual case): one
            // 8-byte read gives a lane's left and right texels of a row.
            std::uint32_t const* texels = faces[std::size_t(_mm_cvtsi128_si32(f[g]))].data();
            alignas(16) std::int32_t at[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), j00[g]);
            _mm_store_si128(reinterpret_cast<__m128i*>(at + 4), j01[g]);
            auto const pair = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<__m128i const*>(texels + at[k])); };
            // Lanes l and l + 1 of a row: (left, right, left, right), then
            // the lefts and the rights of all four lanes apart.
            auto const row = [&](int k, __m128i& left, __m128i& right) {
                __m128 const low = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(k), pair(k + 1)));
                __m128 const high = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(k + 2), pair(k + 3)));
                left = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
                right = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
            };
            row(0, a00[g], a10[g]);
            row(4, a01[g], a11[g]);
        } else if (shared[g]) {
            // One face: each corner's four texels read one by one, which
            // some processors do faster than a gather.
            std::uint32_t const* texels = faces[std::size_t(_mm_cvtsi128_si32(f[g]))].data();
            alignas(16) std::int32_t at[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), j00[g]);
            _mm_store_si128(reinterpret_cast<__m128i*>(at + 4), j10[g]);
            _mm_store_si128(reinterpret_cast<__m128i*>(at + 8), j01[g]);
            _mm_store_si128(reinterpret_cast<__m128i*>(at + 12), j11[g]);
            auto const four = [&](int k) {
                return _mm_setr_epi32(std::int32_t(texels[at[k]]), std::int32_t(texels[at[k + 1]]), std::int32_t(texels[at[k + 2]]),
                    std::int32_t(texels[at[k + 3]]));
            };
            a00[g] = four(0);
            a10[g] = four(4);
            a01[g] = four(8);
            a11[g] = four(12);
        } else {
            alignas(16) std::int32_t i00[4], i10[4], i01[4], i11[4], lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(i00), j00[g]);
            _mm_store_si128(reinterpret_cast<__m128i*>(i10), j10[g]);
            _mm_store_si128(reinterpret_cast<__m128i*>(i01), j01[g]);
            _mm_store_si128(reinterpret_cast<__m128i*>(i11), j11[g]);
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), f[g]);
            alignas(16) std::uint32_t t00[4], t10[4], t01[4], t11[4];
            for (int l = 0; l < 4; ++l) {
                std::uint32_t const* texels = faces[std::size_t(lanes[l])].data();
                t00[l] = texels[i00[l]];
                t10[l] = texels[i10[l]];
                t01[l] = texels[i01[l]];
                t11[l] = texels[i11[l]];
            }
            a00[g] = _mm_load_si128(reinterpret_cast<__m128i const*>(t00));
            a10[g] = _mm_load_si128(reinterpret_cast<__m128i const*>(t10));
            a01[g] = _mm_load_si128(reinterpret_cast<__m128i const*>(t01));
            a11[g] = _mm_load_si128(reinterpret_cast<__m128i const*>(t11));
        }
    }
    __m128i const byte = _mm_set1_epi32(0xFF);
    for (int g = 0; g < N; ++g) {
        __m256d const gx = _mm256_sub_pd(one, fx[g]), gy = _mm256_sub_pd(one, fy[g]);
        __m256d const w00 = _mm256_mul_pd(gx, gy), w10 = _mm256_mul_pd(fx[g], gy);
        __m256d const w01 = _mm256_mul_pd(gx, fy[g]), w11 = _mm256_mul_pd(fx[g], fy[g]);
        __m128i out = _mm_setzero_si128();
        for (int shift : { 16, 8, 0 }) {
            __m128i const count = _mm_cvtsi32_si128(shift);
            __m128i const picker = byte_picker(shift / 8);
            __m256d sum = _mm256_mul_pd(w00, channel_of(a00[g], picker));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(w10, channel_of(a10[g], picker)));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(w01, channel_of(a01[g], picker)));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(w11, channel_of(a11[g], picker)));
            // The sum lies in 0 .. 255 and a little: truncation then the cap,
            // as channel() does it.
            __m128i const rounded = _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(sum, _mm256_set1_pd(0.5))), byte);
            out = _mm_or_si128(out, _mm_sll_epi32(rounded, count));
        }
        out = _mm_and_si128(out, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(valid[g]),
                                      _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4 * g), out);
    }
}

// The row four pixels at a time, two groups of four side by side while
// eight remain; the faces must be whole. Gives the first column it left to
// the caller.
[[gnu::target("avx2")]] std::uint32_t panorama_row_avx2(FaceViews const& faces, std::span<const double> columns,
    RowTerms const& t, std::span<std::uint32_t> pixels)
{
    static FaceLists const table;
    auto const& m = t.m;
    RowVectors const k { _mm256_set1_pd(m[0]), _mm256_set1_pd(m[3]), _mm256_set1_pd(m[6]), _mm256_set1_pd(t.row[0]),
        _mm256_set1_pd(t.row[1]), _mm256_set1_pd(t.row[2]), _mm256_set1_pd(t.depth[0]), _mm256_set1_pd(t.depth[1]),
        _mm256_set1_pd(t.depth[2]) };
    std::uint32_t const width = static_cast<std::uint32_t>(pixels.size());
    std::uint32_t c = 0;
    for (; c + 16 <= width; c += 16)
        panorama_groups<4>(faces, table, columns.data() + c, k, pixels.data() + c);
    for (; c + 8 <= width; c += 8)
        panorama_groups<2>(faces, table, columns.data() + c, k, pixels.data() + c);
    for (; c + 4 <= width; c += 4)
        panorama_groups<1>(faces, table, columns.data() + c, k, pixels.data() + c);
    return c;
}

#endif

} // namespace

std::size_t rows_of(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, std::uint64_t work,
    quelvara_base::FunctionRef<void(std::uint32_t, std::span<std::uint32_t>)> row)
{
    if (width == 0 || height == 0 || pixels.size() < std::uint64_t(width) * height)
        return 0;
    rows_of(width, height, work, [&](std::uint32_t r) { row(r, pixels.subspan(std::size_t(r) * width, width)); });
    return plan_bands(width, height, work, quelvara_base::available_parallelism()).bands;
}

namespace {

// Whether a corner lies clearly behind the eye: its depth along the view
// has the other sign than every pixel's ray (whose depth is `rays_z`).
bool behind_eye(Rotation const& rotate, double rays_z, camera::Vec3 const& p)
{
    double const x = p[0], y = p[1], z = p[2];
    double const depth = rotate.m[2] * x + rotate.m[5] * y + rotate.m[8] * z;
    return rays_z * depth < -1e-9 * std::fabs(rays_z) * (std::fabs(x) + std::fabs(y) + std::fabs(z));
}

// The depth of every pixel's ray along the view, as `Rays` gives it.
double rays_depth(camera::Camera const& camera)
{
    auto const& p = camera.projection;
    double const k = double(p[10]) / double(p[11]) - 1;
    return 1 / double(p[11]) / k;
}

} // namespace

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

bool triangle_shows(camera::Camera const& camera, std::array<camera::Vec3, 3> const& corners)
{
    Rotation const rotate(camera.orientation);
    double const z = rays_depth(camera);
    if (behind_eye(rotate, z, corners[0]) && behind_eye(rotate, z, corners[1]) && behind_eye(rotate, z, corners[2]))
        return false;
    return triangle_box(camera, corners).has_value();
}

void render(camera::Camera const& camera, std::array<cube::FacePicture, cube::kFaces> const& faces, std::span<std::uint32_t> out)
{
    FaceViews views;
    for (std::size_t f = 0; f < cube::kFaces; ++f)
        views[f] = faces[f];
    render(camera, views, out);
}

namespace {

// The panorama into `out`, each row copied into `copy` as well when that
// holds as many pixels; only the rows first .. first + count - 1 when a
// count is given.
void panorama(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out, bool may_vector,
    std::span<std::uint32_t> copy = {}, std::uint32_t first = 0, std::optional<std::uint32_t> count = std::nullopt)
{
    std::size_t const area = std::size_t(camera.width) * camera.height;
    bool const copied = copy.size() >= area;
    if (out.size() < area || first >= camera.height)
        return;
    std::uint32_t const rows = std::min(count.value_or(camera.height), camera.height - first);
    auto const band = out.subspan(std::size_t(first) * camera.width, std::size_t(rows) * camera.width);
    Rays rays(camera);
    Rotation rotate(camera.orientation);
#ifdef QUELVARA_PANORAMA_AVX2
    // Four pixels at a time where the processor can and every face is whole.
    bool const vector = may_vector && quelvara_base::has_avx2()
        && std::all_of(faces.begin(), faces.end(), [](std::span<const std::uint32_t> face) {
               return face.size() >= std::size_t(cube::kFacePixels) * cube::kFacePixels;
           });
#else
    (void)may_vector;
#endif
    rows_of(band, camera.width, rows, std::uint64_t(camera.width) * rows,
        [&](std::uint32_t band_row, std::span<std::uint32_t> pixels) {
            std::uint32_t const r = first + band_row;
            // The row's and the depth's terms of the rotation are the same
            // for the whole row; each sum keeps its order.
            double const vy = rays.row(camera, r);
            auto const& m = rotate.m;
            RowTerms const terms { m, { m[1] * vy, m[4] * vy, m[7] * vy }, { m[2] * rays.z, m[5] * rays.z, m[8] * rays.z } };
            std::uint32_t from = 0;
#ifdef QUELVARA_PANORAMA_AVX2
            if (vector)
                from = panorama_row_avx2(faces, rays.columns, terms, pixels);
#endif
            panorama_row(faces, rays.columns, terms, from, pixels);
            if (copied)
                std::copy(pixels.begin(), pixels.end(), copy.begin() + std::ptrdiff_t(r) * camera.width);
        });
}

} // namespace

void render(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out)
{
    panorama(camera, faces, out, true);
}

void render(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out, std::span<std::uint32_t> copy)
{
    panorama(camera, faces, out, true, copy);
}

void render_rows(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out, std::uint32_t first,
    std::uint32_t count)
{
    panorama(camera, faces, out, true, {}, first, count);
}

void render_plain(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out)
{
    panorama(camera, faces, out, false);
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

namespace {

// A row's rays from column `left` on, one list a component.
struct RowRays {
    double const* x;
    double const* y;
    double const* z;
    std::int64_t left;
};

// Paints pixel c of the row with the triangle's weights there.
using MeshPaint = quelvara_base::FunctionRef<void(std::int64_t, double, double, double)>;

#ifdef QUELVARA_PANORAMA_AVX2

// The triangle's ray test for four pixels at a time from column `from` on,
// pixels already stamped left out; each lane takes the scalar test's
// operations in its order (a NaN passes where the scalar test lets it), so
// a lane passes exactly where the pixel does, with the same weights. Gives
// the first column it left to the caller.
[[gnu::target("avx2")]] std::int64_t mesh_lanes_avx2(Tri const& tri, RowRays const& rays, std::int64_t from, std::int64_t to,
    std::uint32_t const* stamps, std::uint32_t stamp, MeshPaint paint)
{
    __m256d const n0 = _mm256_set1_pd(tri.normal[0]), n1 = _mm256_set1_pd(tri.normal[1]), n2 = _mm256_set1_pd(tri.normal[2]);
    __m256d const p0 = _mm256_set1_pd(tri.p0[0]), p1 = _mm256_set1_pd(tri.p0[1]), p2 = _mm256_set1_pd(tri.p0[2]);
    __m256d const a0 = _mm256_set1_pd(tri.e1[0]), a1 = _mm256_set1_pd(tri.e1[1]), a2 = _mm256_set1_pd(tri.e1[2]);
    __m256d const b0 = _mm256_set1_pd(tri.e2[0]), b1 = _mm256_set1_pd(tri.e2[1]), b2 = _mm256_set1_pd(tri.e2[2]);
    __m256d const plane = _mm256_set1_pd(tri.plane), d00 = _mm256_set1_pd(tri.d00), d01 = _mm256_set1_pd(tri.d01);
    __m256d const d11 = _mm256_set1_pd(tri.d11), denominator = _mm256_set1_pd(tri.denominator);
    __m256d const zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    __m128i const stamped = _mm_set1_epi32(std::int32_t(stamp));
    std::int64_t c = from;
    for (; c + 4 <= to; c += 4) {
        std::int64_t const i = c - rays.left;
        __m256d const dx = _mm256_loadu_pd(rays.x + i), dy = _mm256_loadu_pd(rays.y + i), dz = _mm256_loadu_pd(rays.z + i);
        __m256d const g = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(n0, dx), _mm256_mul_pd(n1, dy)), _mm256_mul_pd(n2, dz));
        __m256d const t = _mm256_div_pd(plane, g);
        __m256d const qx = _mm256_sub_pd(_mm256_mul_pd(t, dx), p0);
        __m256d const qy = _mm256_sub_pd(_mm256_mul_pd(t, dy), p1);
        __m256d const qz = _mm256_sub_pd(_mm256_mul_pd(t, dz), p2);
        __m256d const a = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(qx, a0), _mm256_mul_pd(qy, a1)), _mm256_mul_pd(qz, a2));
        __m256d const b = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(qx, b0), _mm256_mul_pd(qy, b1)), _mm256_mul_pd(qz, b2));
        __m256d const w2 = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(d00, b), _mm256_mul_pd(d01, a)), denominator);
        __m256d const w1 = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(d11, a), _mm256_mul_pd(d01, b)), denominator);
        __m256d const w0 = _mm256_sub_pd(_mm256_sub_pd(one, w1), w2);
        // The scalar test's `continue`s, negated: not g == 0, not t <= 0,
        // not w < 0.
        __m256d pass = _mm256_cmp_pd(g, zero, _CMP_NEQ_UQ);
        pass = _mm256_and_pd(pass, _mm256_cmp_pd(t, zero, _CMP_NLE_UQ));
        pass = _mm256_and_pd(pass, _mm256_cmp_pd(w2, zero, _CMP_NLT_UQ));
        pass = _mm256_and_pd(pass, _mm256_cmp_pd(w1, zero, _CMP_NLT_UQ));
        pass = _mm256_and_pd(pass, _mm256_cmp_pd(w0, zero, _CMP_NLT_UQ));
        int bits = _mm256_movemask_pd(pass);
        if (bits == 0)
            continue;
        __m128i const seen = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(stamps + c)), stamped);
        bits &= ~_mm_movemask_ps(_mm_castsi128_ps(seen));
        if (bits == 0)
            continue;
        alignas(32) double v0[4], v1[4], v2[4];
        _mm256_store_pd(v0, w0);
        _mm256_store_pd(v1, w1);
        _mm256_store_pd(v2, w2);
        for (int l = 0; l < 4; ++l)
            if (bits & (1 << l))
                paint(c + l, v0[l], v1[l], v2[l]);
    }
    return c;
}

#endif

void mesh(camera::Camera const& camera, std::span<const camera::Vec3> positions,
    std::span<const std::array<float, 2>> coords, std::span<const std::uint32_t> indices, package::Picture const& picture,
    std::span<std::uint32_t> pixels, MeshCache& cache, bool may_vector)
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

    Rays rays(camera);
    Rotation rotate(camera.orientation);
    // Whether a corner lies behind the eye, clearly: every pixel's ray runs
    // forward (its depth along the view is `rays.z`), so a triangle whose
    // corners all lie behind meets no ray, though its box (a corner behind
    // gives the whole frame) would have every pixel tried.
    auto const behind = [&](camera::Vec3 const& p) { return behind_eye(rotate, rays.z, p); };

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
        if (behind(corners[0]) && behind(corners[1]) && behind(corners[2]))
            continue;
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

    double pw = picture.width;
    double ph = picture.height;
    auto rows = std::uint32_t(bottom - top);
    auto first = std::uint32_t(top);
    auto band = pixels.subspan(std::size_t(first) * camera.width, std::size_t(rows) * camera.width);
#ifdef QUELVARA_PANORAMA_AVX2
    bool const vector = may_vector && quelvara_base::has_avx2();
#else
    (void)may_vector;
#endif
    rows_of(band, camera.width, rows, std::uint64_t(rows) * camera.width, [&](std::uint32_t job, std::span<std::uint32_t> line) {
        std::uint32_t r = first + job;
        double vy = rays.row(camera, r);
        auto* stamps = cache.stamps.data() + std::size_t(r) * camera.width;
        // The row's rays, made once for all the triangles that cross it.
        std::int64_t left = camera.width, right = 0;
        for (auto const& tri : tris) {
            if (r >= tri.box.top && r < tri.box.bottom) {
                left = std::min(left, tri.box.left);
                right = std::max(right, tri.box.right);
            }
        }
        if (left >= right)
            return;
        std::size_t const n = std::size_t(right - left);
        thread_local std::vector<double> kept;
        kept.resize(3 * n);
        RowRays const row { kept.data(), kept.data() + n, kept.data() + 2 * n, left };
        for (std::size_t i = 0; i < n; ++i) {
            Vec const d = rotate(rays.columns[std::size_t(left) + i], vy, rays.z);
            kept[i] = d[0];
            kept[n + i] = d[1];
            kept[2 * n + i] = d[2];
        }
        for (auto const& tri : tris) {
            if (r < tri.box.top || r >= tri.box.bottom)
                continue;
            auto const paint = [&](std::int64_t c, double w0, double w1, double w2) {
                stamps[c] = cache.stamp;
                double s = (w0 * tri.uv[0][0] + w1 * tri.uv[1][0] + w2 * tri.uv[2][0]) * pw - 0.5;
                double tv = (1 - (w0 * tri.uv[0][1] + w1 * tri.uv[1][1] + w2 * tri.uv[2][1])) * ph - 0.5;
                line[std::size_t(c)] = blend(picture_sample(picture, s, tv), line[std::size_t(c)]);
            };
            auto c = tri.box.left;
#ifdef QUELVARA_PANORAMA_AVX2
            if (vector)
                c = mesh_lanes_avx2(tri, row, c, tri.box.right, stamps, cache.stamp, paint);
#endif
            for (; c < tri.box.right; ++c) {
                if (stamps[c] == cache.stamp)
                    continue;
                std::size_t const i = std::size_t(c - left);
                Vec const d { row.x[i], row.y[i], row.z[i] };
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
                paint(c, w0, w1, w2);
            }
        }
    });
}

} // namespace

void draw_mesh(camera::Camera const& camera, std::span<const camera::Vec3> positions,
    std::span<const std::array<float, 2>> coords, std::span<const std::uint32_t> indices, package::Picture const& picture,
    std::span<std::uint32_t> pixels, MeshCache& cache)
{
    mesh(camera, positions, coords, indices, picture, pixels, cache, true);
}

void draw_mesh_plain(camera::Camera const& camera, std::span<const camera::Vec3> positions,
    std::span<const std::array<float, 2>> coords, std::span<const std::uint32_t> indices, package::Picture const& picture,
    std::span<std::uint32_t> pixels, MeshCache& cache)
{
    mesh(camera, positions, coords, indices, picture, pixels, cache, false);
}

} // namespace quelvara4_engine::render
