// The 3D edition's film colour conversion a row at a time (the packed colour
// table into RGBA, the alpha film into byte 3) in a plain and an AVX2 form
// that give the same bytes; the conversion takes the AVX2 form on processors
// that have it, the tests compare the two.
#pragma once

#include "quelvara_base/cpu_features.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quelvara4_data::video::kernels {

// A colour table computed instead of looked up: sample i of plane p (Y, Cb,
// Cr) adds (slope * i + offset) >> 16 to channel c (R, G, B), every entry
// reproduced to the bit, and every sum of three contributions stays where
// the table's saturation is a clamp of the sum less 512 to a byte (the Cb
// offsets have that 512 taken off already). Vector code then needs no
// gathers: the lookups were most of the conversion's time.
//
// A table a few entries off its lines keeps them as corrections: runs of
// samples whose contribution to one channel differs from the line by one
// amount, added where the sample lies in the run.
struct LinearTable {
    struct Correction {
        std::uint8_t plane = 0, channel = 0; // Y, Cb, Cr; R, G, B
        std::uint8_t first = 0, last = 0;    // the samples of the run
        std::int16_t amount = 0;
        friend bool operator==(Correction const&, Correction const&) = default;
    };
    static constexpr std::size_t kMaxCorrections = 8;

    std::array<std::array<std::int32_t, 3>, 3> slope {};  // [plane][R, G, B]
    std::array<std::array<std::int32_t, 3>, 3> offset {}; // [plane][R, G, B], in 1/65536
    bool same_luma = false;                                // the three luma channels are one line
    std::array<Correction, kMaxCorrections> corrections {};
    std::size_t correction_count = 0;

    // The chroma lines the conversion computes: bit 3 * (plane - 1) +
    // channel. The others are flat, constants taken into the offset of a
    // computed line of their channel (or added as they are when the channel
    // has none).
    static constexpr unsigned kAllChroma = 0x3F;
    static constexpr unsigned kVideoChroma = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4; // Cb to G and B, Cr to R and G
    static constexpr unsigned kSeparateChroma = 1u << 2 | 1u << 3;                  // Cb to B, Cr to R
    unsigned chroma_lines = kAllChroma;
    // The same lines in 16-bit lanes when every one the conversion computes
    // has such a form: (sample * multiplier + addend) >> shift, which never
    // leaves 16 bits, equal to the line (the flat lines it takes included)
    // for every sample.
    struct ShortLine {
        std::int16_t multiplier = 0, addend = 0;
        std::uint8_t shift = 0;
    };
    std::optional<std::array<std::array<ShortLine, 3>, 3>> short_lines; // [plane][R, G, B]
};

// The linear form of a table when it has one (none for a table whose
// entries follow no line in some field, even with kMaxCorrections runs
// corrected, or whose sums can leave the range where saturating is
// clamping).
std::optional<LinearTable> linear_form(std::uint32_t const* table);

// One row of `width` pixels: luma, and chroma at half resolution across
// (pixel x takes chroma sample x / 2), through the 768 packed table entries
// (luma, Cb, Cr) into R, G, B and a zero byte per pixel.
void rgba_row_plain(std::uint32_t const* table, std::uint8_t const* luma, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst,
    std::size_t width);

// Two rows that share a chroma row (picture rows 2k and 2k + 1): the bytes
// of rgba_row_plain on each.
void rgba_row_pair_plain(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1, std::uint8_t const* cb,
    std::uint8_t const* cr, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width);

// rgba_row_pair_plain, then alpha_row_plain on each of the two rows from
// the alpha film's rows `alpha0` and `alpha1` and its Cr row `alpha_cr`.
void rgba_alpha_row_pair_plain(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1, std::uint8_t const* cb,
    std::uint8_t const* cr, std::uint8_t const* alpha0, std::uint8_t const* alpha1, std::uint8_t const* alpha_cr, bool full_range,
    std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width);

// Byte 3 of `width` RGBA pixels from a row of the alpha film: its luma as
// is when the film is full range, otherwise luma and Cr (at half resolution
// across) through the video-range formula, clamped to a byte.
void alpha_row_plain(std::uint8_t const* luma, std::uint8_t const* cr, bool full_range, std::uint8_t* dst, std::size_t width);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_VIDEO_AVX2 1
using quelvara_base::has_avx2;
// Two rows that share a chroma row (picture rows 2k and 2k + 1): each chroma
// sample's two table entries are added once for its four pixels. Sixteen
// pixels of each row at a time, the rest by the plain form.
[[gnu::target("avx2")]] void rgba_row_pair_avx2(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1,
    std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width);
// The pair with its alpha bytes, each pixel stored once.
[[gnu::target("avx2")]] void rgba_alpha_row_pair_avx2(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1,
    std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t const* alpha0, std::uint8_t const* alpha1, std::uint8_t const* alpha_cr,
    bool full_range, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width);
// Eight pixels at a time, the rest by the plain forms.
[[gnu::target("avx2")]] void rgba_row_avx2(std::uint32_t const* table, std::uint8_t const* luma, std::uint8_t const* cb, std::uint8_t const* cr,
    std::uint8_t* dst, std::size_t width);
// The pair forms above for a table with a linear form: the same bytes.
[[gnu::target("avx2")]] void rgba_row_pair_linear_avx2(LinearTable const& form, std::uint32_t const* table, std::uint8_t const* luma0,
    std::uint8_t const* luma1, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width);
[[gnu::target("avx2")]] void rgba_alpha_row_pair_linear_avx2(LinearTable const& form, std::uint32_t const* table, std::uint8_t const* luma0,
    std::uint8_t const* luma1, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t const* alpha0, std::uint8_t const* alpha1,
    std::uint8_t const* alpha_cr, bool full_range, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width);
[[gnu::target("avx2")]] void alpha_row_avx2(std::uint8_t const* luma, std::uint8_t const* cr, bool full_range, std::uint8_t* dst, std::size_t width);
#endif

} // namespace quelvara4_data::video::kernels
