// Bink video coefficients: the bit-plane coding of DCT coefficients and
// residues, dequantisation, and the integer 8×8 inverse DCT.
#pragma once

#include "quelvara3_data/bink/bits.h"

#include "quelvara_base/cpu_features.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quelvara3_data::bink {

// Coded index → natural position y × 8 + x.
extern const std::array<std::uint8_t, 64> kCoefficientScan;

// Reads the coded coefficients and the quantiser index of one block and
// dequantises it in place. `block` is in natural order with the DC already
// in entry 0 and every other entry 0.
void read_dct_coeffs(BitReader& reader, std::array<std::int32_t, 64>& block, bool intra);

// Reads a residue of at most mask_count + 1 changes into `block` (natural
// order, cleared first).
void read_residue(BitReader& reader, std::array<std::int16_t, 64>& block, int mask_count);

// The column pass of the inverse DCT alone.
void idct_cols(std::array<std::int32_t, 64>& out, std::array<std::int32_t, 64> const& in);

// The whole inverse DCT with its final rounding, in place; results are not clamped.
void idct(std::array<std::int32_t, 64>& block);

// The inverse DCT of `block` (which it may change) into the 8×8 pixels at
// `dst`: put stores the low byte of each value, add adds it to the pixel
// (wrapping). These take the processor's fastest form.
void idct_put(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride);
void idct_add(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride);

namespace kernels {

// The plain forms of idct_put and idct_add.
void idct_put_plain(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride);
void idct_add_plain(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_BINK_AVX2 1
using quelvara_base::has_avx2;
// The same bytes with the eight columns, then the eight rows, side by side.
[[gnu::target("avx2")]] void idct_put_avx2(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride);
[[gnu::target("avx2")]] void idct_add_avx2(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride);
#endif

} // namespace kernels

} // namespace quelvara3_data::bink
