// The JPEG decoder's inner loops (inverse DCT, upsampling, colour conversion)
// in a plain and a vector form that give the same bytes; the decoder uses the
// vector form unless the build turns it off, the tests compare the two.
#pragma once

#include "quelvara4_data/jpeg.h"
#include "quelvara_base/cpu_features.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quelvara4_data::jpeg::kernels {

// Whether this build's decoder runs the vector kernels (the CMake option
// QUELVARA_VECTOR, on by default).
#ifdef QUELVARA_NO_VECTOR
inline constexpr bool kVectorBuild = false;
#else
inline constexpr bool kVectorBuild = true;
#endif

using Block = std::array<std::int16_t, 64>;       // coefficients, natural order
using QuantTable = std::array<std::uint16_t, 64>; // natural order

// The accurate integer inverse DCT of one dequantised block into 8 lines of
// 8 samples, with the 16-bit wrap and saturation points of libjpeg-turbo's
// vector transform, so that both decoders give the same bytes.
void idct_plain(Block const& c, QuantTable const& q, std::uint8_t* out, std::size_t stride);
void idct_vector(Block const& c, QuantTable const& q, std::uint8_t* out, std::size_t stride);

// Horizontal 2:1 triangle filter of one line of cw > 2 samples into 2 × cw.
void upsample_h2v1_plain(std::uint8_t const* s, std::size_t cw, std::uint8_t* out);
void upsample_h2v1_vector(std::uint8_t const* s, std::size_t cw, std::uint8_t* out);

// 2:1 both ways from the near and the far line of cw > 2 samples into 2 × cw.
void upsample_h2v2_plain(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out);
void upsample_h2v2_vector(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out);
// The edges and samples from..cw − 2 of the same, which the vector forms
// leave to it.
void upsample_h2v2_rest(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out, std::size_t from);

// One line of YCbCr to interleaved RGB.
void ycc_to_rgb_plain(std::uint8_t const* y, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst,
    std::size_t width);
void ycc_to_rgb_vector(std::uint8_t const* y, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst,
    std::size_t width);

#if !defined(QUELVARA_NO_VECTOR) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_JPEG_AVX2 1
// The AVX2 forms of upsample_h2v2 and ycc_to_rgb, for processors where
// has_avx2() is true; the decoder takes them there.
using quelvara_base::has_avx2;
[[gnu::target("avx2")]] void upsample_h2v2_avx2(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out);
[[gnu::target("avx2")]] void ycc_to_rgb_avx2(std::uint8_t const* y, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst,
    std::size_t width);
#endif

// The whole decoder with the plain kernels, whatever the build chose.
std::expected<Decoded, JpegError> decode_plain(std::span<const std::uint8_t> file);

} // namespace quelvara4_data::jpeg::kernels
