// The compositor's row kernels: the 2x2 bilinear sample of a span of one
// picture row in a plain and a vector form that give the same bytes. The
// compositor uses the vector form unless the build turns it off; the tests
// compare the two.
#pragma once

#include "quelvara_base/cpu_features.h"
#include "quelvara_codecs/panorama_prep.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelvara_engine::hd::kernels {

// Whether this build runs the vector form (the CMake option QUELVARA_VECTOR,
// on by default; the plain form on machines without a known vector unit).
#if !defined(QUELVARA_NO_VECTOR) && (defined(__SSE2__) || defined(__ARM_NEON))
inline constexpr bool kVectorBuild = true;
#else
inline constexpr bool kVectorBuild = false;
#endif

// Two 0x00RRGGBB pixels mixed with weight a (0 .. 255) of the second, in
// 8-bit fixed point; the top byte of the result is 0.
inline std::uint32_t mix(std::uint32_t p0, std::uint32_t p1, std::uint32_t a)
{
    std::uint32_t const na = 256 - a;
    std::uint32_t const rb = (((p0 & 0xFF00FFu) * na + (p1 & 0xFF00FFu) * a) >> 8) & 0xFF00FFu;
    std::uint32_t const g = (((p0 & 0xFF00u) * na + (p1 & 0xFF00u) * a) >> 8) & 0xFF00u;
    return rb | g;
}

// The column taps of one axis laid out for the row kernels: first and second
// source column and weight per destination column (the weight repeated four
// times, once per byte of a pixel), and how many leading columns take their
// second source column right after the first (those load both as a pair).
struct BilinearColumns {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    std::vector<std::uint16_t> weights; // 4 per column
    std::size_t paired = 0;
    // The largest source column any tap reads, and whether the first source
    // columns never go back: eight destination columns whose first sources
    // lie within eight then take their pixels from two runs of the row.
    std::uint32_t last = 0;
    bool ordered = true;

    static BilinearColumns from(std::vector<quelvara_codecs::Tap> const& taps);
    // The same into `out`, keeping its buffers.
    static void assign(std::vector<quelvara_codecs::Tap> const& taps, BilinearColumns& out);
};

// RGB565 pixels widened as the replicated table widens them (each
// channel's top bits repeated below them), worked out with shifts (eight
// pixels at a time on AVX2 lanes where the processor has them) instead of
// looked up.
void widen_rgb565(std::uint16_t const* in, std::size_t n, std::uint32_t* out);

// out[j] = the bilinear sample of the rows `upper` and `lower` (mixed with
// row weight `fy`) at column tap j, for j in begin .. end - 1.
void bilinear_span_plain(std::uint32_t const* upper, std::uint32_t const* lower, BilinearColumns const& columns,
    std::uint32_t fy, std::size_t begin, std::size_t end, std::uint32_t* out);
void bilinear_span_vector(std::uint32_t const* upper, std::uint32_t const* lower, BilinearColumns const& columns,
    std::uint32_t fy, std::size_t begin, std::size_t end, std::uint32_t* out);

inline void bilinear_span(std::uint32_t const* upper, std::uint32_t const* lower, BilinearColumns const& columns,
    std::uint32_t fy, std::size_t begin, std::size_t end, std::uint32_t* out)
{
    if constexpr (kVectorBuild)
        bilinear_span_vector(upper, lower, columns, fy, begin, end, out);
    else
        bilinear_span_plain(upper, lower, columns, fy, begin, end, out);
}

// The two steps of the same sample apart, so that a row mixed across once
// serves every destination row that reads it: out[j] = the mix of row[first]
// and row[second] at column tap j, for j in begin .. end - 1 ...
void horizontal_span_plain(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin, std::size_t end,
    std::uint32_t* out);
void horizontal_span_vector(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin, std::size_t end,
    std::uint32_t* out);
// ... and out[k] = the mix of upper[k] and lower[k] with weight fy, k < n.
void vertical_span_plain(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n, std::uint32_t* out);
void vertical_span_vector(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n, std::uint32_t* out);

// The vector form with 32-byte vectors where the processor offers AVX2
// (x86-64 builds with the vector form only); the same bytes again.
#if !defined(QUELVARA_NO_VECTOR) && defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
inline constexpr bool kWideBuild = true;
void horizontal_span_avx2(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin, std::size_t end,
    std::uint32_t* out);
void vertical_span_avx2(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n, std::uint32_t* out);
// And with 64-byte vectors, sixteen pixels at a time, where the processor
// offers AVX-512 with byte and word lanes; the same bytes again.
bool has_avx512();
void horizontal_span_avx512(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin, std::size_t end,
    std::uint32_t* out);
void vertical_span_avx512(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n, std::uint32_t* out);
#else
inline bool has_avx512() { return false; }
inline void horizontal_span_avx512(std::uint32_t const*, BilinearColumns const&, std::size_t, std::size_t, std::uint32_t*) { }
inline void vertical_span_avx512(std::uint32_t const*, std::uint32_t const*, std::uint32_t, std::size_t, std::uint32_t*) { }
inline constexpr bool kWideBuild = false;
inline void horizontal_span_avx2(std::uint32_t const*, BilinearColumns const&, std::size_t, std::size_t, std::uint32_t*) { }
inline void vertical_span_avx2(std::uint32_t const*, std::uint32_t const*, std::uint32_t, std::size_t, std::uint32_t*) { }
#endif

inline void horizontal_span(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin, std::size_t end,
    std::uint32_t* out)
{
    if constexpr (kWideBuild) {
        if (has_avx512()) {
            horizontal_span_avx512(row, columns, begin, end, out);
            return;
        }
        if (quelvara_base::has_avx2()) {
            horizontal_span_avx2(row, columns, begin, end, out);
            return;
        }
    }
    if constexpr (kVectorBuild)
        horizontal_span_vector(row, columns, begin, end, out);
    else
        horizontal_span_plain(row, columns, begin, end, out);
}

inline void vertical_span(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n, std::uint32_t* out)
{
    if constexpr (kWideBuild) {
        if (has_avx512()) {
            vertical_span_avx512(upper, lower, fy, n, out);
            return;
        }
        if (quelvara_base::has_avx2()) {
            vertical_span_avx2(upper, lower, fy, n, out);
            return;
        }
    }
    if constexpr (kVectorBuild)
        vertical_span_vector(upper, lower, fy, n, out);
    else
        vertical_span_plain(upper, lower, fy, n, out);
}

} // namespace quelvara_engine::hd::kernels
