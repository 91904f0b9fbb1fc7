// Bink video coefficients: the bit-plane coding of DCT coefficients and
// residues, dequantisation, and the integer 8×8 inverse DCT.
#pragma once

#include "quelvara3_data/bink/bits.h"

#include <array>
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

} // namespace quelvara3_data::bink
