// Inner kernels of HNM6 key blocks: the inverse transform of a decoded plane
// kept in registers, with the shortcuts that sparse planes allow.
#include "quelvara_codecs/hnm6_kernels.h"
#include "quelvara_codecs/hnm6_lanes.h"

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

bool plane_idct_plain(std::int32_t* coefficients, std::uint16_t mask, Plane& out)
{
    std::memcpy(out.data(), coefficients, sizeof out);
    clear64(coefficients);
    aan_idct_plain(out, mask);
    std::uint32_t spread = 0;
    for (std::int32_t v : out)
        spread |= std::uint32_t(v) + 16384u;
    return spread < 32768;
}

#ifndef QUELVARA_NO_VECTOR
namespace {

using namespace lanes;

// Inlined everywhere: the transform variants rely on constant folding of
// the lines known to be zero.
#define QUELVARA_INLINE inline __attribute__((always_inline))

// Whether all four lanes of an OR of (value + 16384) show values within
// −16384 … 16383: no lane reaches bit 15.
QUELVARA_INLINE bool fits16(u32x4 spread)
{
    spread |= __builtin_shufflevector(spread, spread, 2, 3, 0, 1);
    spread |= __builtin_shufflevector(spread, spread, 1, 0, 3, 2);
    return spread[0] < 32768u;
}

// The transform along columns of the half (4 columns) `h`.
QUELVARA_INLINE void columns_of_half(u32x4* v, int h) { aan_lanes(v + h, 2); }

// The two passes over the block loaded into v, in the order given. Rows
// 4 … 7 (LowRows) or columns 4 … 7 (LowColumns) known to be zero are set
// as constant zeros rather than loaded, so that the compiler drops the
// arithmetic and shuffles on them. Lines outside the first pass's set are
// zero and stay zero, so every pass may transform all its lines.
template<bool RowsFirst, bool LowRows, bool LowColumns>
QUELVARA_INLINE void transform(std::int32_t* coefficients, u32x4* v)
{
    for (int r = 0; r < 8; ++r) {
        v[2 * r] = (LowRows && r >= 4) ? u32x4 {} : load4(coefficients + 8 * r);
        v[2 * r + 1] = (LowRows && r >= 4) || LowColumns ? u32x4 {} : load4(coefficients + 8 * r + 4);
    }
    clear64(coefficients);
    if constexpr (RowsFirst) {
        // Rows first, as columns of the transposed block, then columns.
        transpose8(v);
        columns_of_half(v, 0);
        if constexpr (!LowRows)
            columns_of_half(v, 1);
        if constexpr (LowRows) {
            // The rows past 3 are still zero after the transform.
            for (int k = 0; k < 8; ++k)
                v[2 * k + 1] = u32x4 {};
        }
        transpose8(v);
        columns_of_half(v, 0);
        columns_of_half(v, 1);
    } else {
        columns_of_half(v, 0);
        if constexpr (!LowColumns)
            columns_of_half(v, 1);
        if constexpr (LowColumns) {
            for (int r = 0; r < 8; ++r)
                v[2 * r + 1] = u32x4 {};
        }
        transpose8(v);
        columns_of_half(v, 0);
        columns_of_half(v, 1);
        transpose8(v);
    }
}

} // namespace

bool plane_idct_vector(std::int32_t* coefficients, std::uint16_t mask, Plane& out)
{
    std::int32_t* o = out.data();
    if (mask == 0x0101) {
        u32x4 dc = u32x4 {} + std::uint32_t(coefficients[0]);
        bool fits = std::uint32_t(coefficients[0]) + 16384u < 32768u;
        coefficients[0] = 0;
        for (int i = 0; i < 64; i += 4)
            store4(o + i, dc);
        return fits;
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
        return fits16((left + 16384u) | (right + 16384u));
    }
    u32x4 v[16];
    bool low_rows = rows < 0x10, low_columns = columns < 0x10;
    if (std::int8_t(rows) < std::int8_t(columns)) {
        if (low_rows)
            low_columns ? transform<true, true, true>(coefficients, v) : transform<true, true, false>(coefficients, v);
        else
            low_columns ? transform<true, false, true>(coefficients, v) : transform<true, false, false>(coefficients, v);
    } else if (columns == 0x01) {
        // Only column 0 holds values: after its transform each row holds
        // one value, which the row pass copies along the row.
        for (int r = 0; r < 8; ++r)
            v[2 * r] = load4(coefficients + 8 * r);
        clear64(coefficients);
        columns_of_half(v, 0);
        for (int r = 0; r < 8; ++r)
            v[2 * r] = v[2 * r + 1] = __builtin_shufflevector(v[2 * r], v[2 * r], 0, 0, 0, 0);
    } else {
        if (low_rows)
            low_columns ? transform<false, true, true>(coefficients, v) : transform<false, true, false>(coefficients, v);
        else
            low_columns ? transform<false, false, true>(coefficients, v) : transform<false, false, false>(coefficients, v);
    }
    u32x4 spread = {};
    for (int r = 0; r < 8; ++r) {
        store4(o + 8 * r, v[2 * r]);
        store4(o + 8 * r + 4, v[2 * r + 1]);
        spread |= (v[2 * r] + 16384u) | (v[2 * r + 1] + 16384u);
    }
    return fits16(spread);
}
#undef QUELVARA_INLINE
#else
bool plane_idct_vector(std::int32_t* coefficients, std::uint16_t mask, Plane& out) { return plane_idct_plain(coefficients, mask, out); }
#endif

} // namespace quelvara_codecs::hnm6
