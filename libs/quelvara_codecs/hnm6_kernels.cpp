// Inner kernels of HNM6 key blocks: the inverse transform of a decoded plane
// kept in registers, with the shortcuts that sparse planes allow.
#include "quelvara_codecs/hnm6_kernels.h"

#include <cstring>

namespace quelvara_codecs::hnm6 {

namespace {

// Zeroes the 64 coefficients with 16-byte stores (a fill of the array
// compiles to a string instruction whose start-up costs more than these).
inline void clear64(std::int32_t* p)
{
    using Lanes = std::int32_t __attribute__((vector_size(16)));
    Lanes const zero = {};
    std::memcpy(p + 0, &zero, 16), std::memcpy(p + 4, &zero, 16), std::memcpy(p + 8, &zero, 16), std::memcpy(p + 12, &zero, 16);
    std::memcpy(p + 16, &zero, 16), std::memcpy(p + 20, &zero, 16), std::memcpy(p + 24, &zero, 16), std::memcpy(p + 28, &zero, 16);
    std::memcpy(p + 32, &zero, 16), std::memcpy(p + 36, &zero, 16), std::memcpy(p + 40, &zero, 16), std::memcpy(p + 44, &zero, 16);
    std::memcpy(p + 48, &zero, 16), std::memcpy(p + 52, &zero, 16), std::memcpy(p + 56, &zero, 16), std::memcpy(p + 60, &zero, 16);
}

} // namespace

void plane_idct_plain(std::int32_t* coefficients, std::uint16_t mask, Plane& out)
{
    std::memcpy(out.data(), coefficients, sizeof out);
    clear64(coefficients);
    aan_idct_plain(out, mask);
}

#ifndef QUELVARA_NO_VECTOR
namespace {

// Four 32-bit lanes (GCC/Clang vector extensions: SSE2 on x86-64, NEON on
// arm64). Sums wrap as unsigned; shifts read the wrapped value as signed.
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));

inline u32x4 load4(std::int32_t const* p)
{
    u32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(std::int32_t* p, u32x4 v) { std::memcpy(p, &v, sizeof v); }

inline u32x4 sar(u32x4 v, int n) { return u32x4(i32x4(v) >> n); }

// The one-dimensional transform on four lines at once: e0 … e7 are the
// vectors at `v`, `step` apart, element k of each line in v[k × step].
// The constant products are shifts and sums (equal modulo 2^32).
inline void aan_lanes(u32x4* v, int step)
{
    u32x4 e0 = v[0], e1 = v[step], e2 = v[2 * step], e3 = v[3 * step];
    u32x4 e4 = v[4 * step], e5 = v[5 * step], e6 = v[6 * step], e7 = v[7 * step];
    u32x4 a = e1 + e7 + e3 + e5;
    u32x4 b = e0 + e4;
    u32x4 c = e2 + e6;
    u32x4 d26 = e2 - e6;
    u32x4 t = sar(d26 + (d26 << 1), 1) - c;
    u32x4 d = t + e0 - e4;
    u32x4 d17 = e1 - e7, d35 = e3 - e5;
    u32x4 e = sar((d17 << 5) - (d17 << 1) + (d35 << 3) + (d35 << 1), 4);
    u32x4 s = (e1 + e7) - (e3 + e5);
    u32x4 g = sar(s + (s << 1), 1);
    u32x4 d71 = e7 - e1;
    u32x4 f = g + sar((d71 << 3) + (d71 << 2) + d71 + (d35 << 5) - (d35 << 1), 4);
    u32x4 dd = e - a;
    u32x4 e04 = e0 - e4 - t;
    v[0] = a + b + c;
    v[step] = d + e - a;
    v[2 * step] = g + e04 - dd;
    v[3 * step] = b - c - f + dd;
    v[4 * step] = f + b - c - dd;
    v[5 * step] = e04 - g + dd;
    v[6 * step] = a + d - e;
    v[7 * step] = b + c - a;
}

inline void transpose4(u32x4& a, u32x4& b, u32x4& c, u32x4& d)
{
    u32x4 ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    u32x4 cd_lo = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd_hi = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7);
}

// The block as 16 vectors, v[2r + h] holding row r, columns 4h … 4h + 3;
// transposed in place.
inline void transpose8(u32x4* v)
{
    transpose4(v[0], v[2], v[4], v[6]);
    transpose4(v[1], v[3], v[5], v[7]);
    transpose4(v[8], v[10], v[12], v[14]);
    transpose4(v[9], v[11], v[13], v[15]);
    for (int r = 0; r < 4; ++r) {
        u32x4 t = v[2 * r + 1];
        v[2 * r + 1] = v[8 + 2 * r];
        v[8 + 2 * r] = t;
    }
}

// The transform along columns of the half (4 columns) `h`.
inline void columns_of_half(u32x4* v, int h) { aan_lanes(v + h, 2); }

} // namespace

void plane_idct_vector(std::int32_t* coefficients, std::uint16_t mask, Plane& out)
{
    std::int32_t* o = out.data();
    if (mask == 0x0101) {
        u32x4 dc = u32x4 {} + std::uint32_t(coefficients[0]);
        coefficients[0] = 0;
        for (int i = 0; i < 64; i += 4)
            store4(o + i, dc);
        return;
    }
    auto rows = std::uint8_t(mask >> 8);
    auto columns = std::uint8_t(mask & 0xFF);
    if (rows == 0x01 && std::int8_t(columns) > 1) {
        // Only row 0 holds values and goes first: after its transform each
        // column holds one value, which the column pass copies down.
        std::memcpy(o, coefficients, 8 * sizeof(std::int32_t));
        std::memset(coefficients, 0, 8 * sizeof(std::int32_t));
        aan_stride(o, 1, 8, 0x01);
        u32x4 left = load4(o), right = load4(o + 4);
        for (int r = 1; r < 8; ++r) {
            store4(o + 8 * r, left);
            store4(o + 8 * r + 4, right);
        }
        return;
    }
    u32x4 v[16];
    for (int r = 0; r < 8; ++r) {
        v[2 * r] = load4(coefficients + 8 * r);
        v[2 * r + 1] = load4(coefficients + 8 * r + 4);
    }
    clear64(coefficients);
    // The first pass transforms only the lines of its set; lines outside it
    // are zero and stay zero, so whole halves outside it are skipped.
    if (std::int8_t(rows) < std::int8_t(columns)) {
        // Rows first (as columns of the transposed block), then columns.
        transpose8(v);
        if (rows & 0x0F)
            columns_of_half(v, 0);
        if (rows & 0xF0)
            columns_of_half(v, 1);
        transpose8(v);
        columns_of_half(v, 0);
        columns_of_half(v, 1);
    } else if (columns == 0x01) {
        // Only column 0 holds values: after its transform each row holds
        // one value, which the row pass copies along the row.
        columns_of_half(v, 0);
        for (int r = 0; r < 8; ++r)
            v[2 * r] = v[2 * r + 1] = __builtin_shufflevector(v[2 * r], v[2 * r], 0, 0, 0, 0);
    } else {
        if (columns & 0x0F)
            columns_of_half(v, 0);
        if (columns & 0xF0)
            columns_of_half(v, 1);
        transpose8(v);
        columns_of_half(v, 0);
        columns_of_half(v, 1);
        transpose8(v);
    }
    for (int r = 0; r < 8; ++r) {
        store4(o + 8 * r, v[2 * r]);
        store4(o + 8 * r + 4, v[2 * r + 1]);
    }
}
#else
void plane_idct_vector(std::int32_t* coefficients, std::uint16_t mask, Plane& out) { plane_idct_plain(coefficients, mask, out); }
#endif

} // namespace quelvara_codecs::hnm6
