// Eight-lane AVX2 forms of the film colour conversion's rows, built into
// every x86-64 binary and chosen at run time on processors that have AVX2;
// they give the bytes of the plain forms.
#include "quelvara4_data/video_kernels.h"

#ifdef QUELVARA_VIDEO_AVX2

#include <algorithm>
#include <cstring>
#include <span>

#include <immintrin.h>

namespace quelvara4_data::video::kernels {

namespace {

#define QUELVARA_VIDEO_AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

// Eight samples widened to 32-bit lanes.
QUELVARA_VIDEO_AVX2_INLINE __m256i load8(std::uint8_t const* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(p)));
}

// Four chroma samples, each twice (for pixels 2k and 2k + 1), in 32-bit lanes.
QUELVARA_VIDEO_AVX2_INLINE __m256i load4_twice(std::uint8_t const* p)
{
    std::uint32_t four = 0;
    std::memcpy(&four, p, 4);
    __m128i const twice = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1));
    return _mm256_cvtepu8_epi32(twice);
}

// The plain form's saturation of the summed fields, taken only where a
// guard bit is set, then R from bits 0-7, G from 22-29, B from 11-18 and a
// zero byte.
QUELVARA_VIDEO_AVX2_INLINE __m256i to_pixels(__m256i s)
{
    __m256i const guards = _mm256_set1_epi32(0x40080100);
    __m256i const low = _mm256_set1_epi32(0x00400801);
    __m256i const g = _mm256_and_si256(s, guards);
    __m256i const m = _mm256_or_si256(_mm256_sub_epi32(g, _mm256_srli_epi32(g, 8)), s);
    __m256i const saturated = _mm256_add_epi32(_mm256_andnot_si256(_mm256_srli_epi32(m, 9), low), m);
    s = _mm256_blendv_epi8(saturated, s, _mm256_cmpeq_epi32(g, _mm256_setzero_si256()));
    return _mm256_or_si256(_mm256_and_si256(s, _mm256_set1_epi32(0xFF)),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(s, 14), _mm256_set1_epi32(0xFF00)),
            _mm256_and_si256(_mm256_slli_epi32(s, 5), _mm256_set1_epi32(0xFF0000))));
}

// Eight alpha values in 32-bit lanes: the alpha film's luma as is in full
// range, otherwise with its Cr (each sample for two pixels) through the
// video-range formula, clamped to a byte.
QUELVARA_VIDEO_AVX2_INLINE __m256i alpha8(std::uint8_t const* luma, std::uint8_t const* cr, bool full_range)
{
    __m256i a = load8(luma);
    if (full_range)
        return a;
    __m256i const y = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(298)), _mm256_set1_epi32(4640)), 8);
    __m256i const c = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(load4_twice(cr), _mm256_set1_epi32(409)), _mm256_set1_epi32(52352)), 8);
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y, c), _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Sixteen pixels of a row from their luma and the chroma sums of their
// first eight and last eight.
QUELVARA_VIDEO_AVX2_INLINE void sixteen(int const* t, std::uint8_t const* luma, __m256i c0, __m256i c1, std::uint8_t* dst)
{
    __m256i const s0 = _mm256_add_epi32(_mm256_i32gather_epi32(t, load8(luma), 4), c0);
    __m256i const s1 = _mm256_add_epi32(_mm256_i32gather_epi32(t, load8(luma + 8), 4), c1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), to_pixels(s0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), to_pixels(s1));
}

// The chroma sums of sixteen pixels of a pair of rows (chroma samples k to
// k + 7): Cb's entry plus Cr's (the sum wraps as the plain form's
// three-term sum does, in any order), each for the two pixels of either row
// above it; `c0` for the first eight pixels, `c1` for the last eight.
QUELVARA_VIDEO_AVX2_INLINE void chroma_sums(int const* t, std::uint8_t const* cb, std::uint8_t const* cr, __m256i& c0, __m256i& c1)
{
    __m256i const c = _mm256_add_epi32(_mm256_i32gather_epi32(t + 256, load8(cb), 4), _mm256_i32gather_epi32(t + 512, load8(cr), 4));
    c0 = _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    c1 = _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
}

// ---------------------------------------------------------------------------
// The linear form: 16-bit lanes in the order pixels 0-3, 8-11 | 4-7, 12-15,
// which 32-bit lanes of pixels 0-7 and 8-15 packed give, and which the
// interleaving into RGBA undoes.

// One correction's run and amount in every lane (16-bit lanes for luma,
// 32-bit for chroma), the run as the samples above `before` and not above
// `last`.
struct RunLanes {
    __m256i before, last, amount;
    __m256i before16, last16, amount16; // for chroma in 16-bit lanes
};

// The forms below compute the chroma lines of one of LinearTable's chroma
// sets (bit 3 * (plane - 1) + channel); every other chroma line of the
// table is flat, a constant the lines of its channel take in their offset
// (or, with none computed for the channel, added as it is).
constexpr unsigned kAllChroma = LinearTable::kAllChroma;
constexpr unsigned kVideoChroma = LinearTable::kVideoChroma;
constexpr unsigned kSeparateChroma = LinearTable::kSeparateChroma;

// The form's slopes, offsets and corrections in every lane.
struct Lines {
    __m256i slope[3][3];
    __m256i offset[3][3];
    __m256i flat[3]; // per channel, the flat chroma lines no computed line took
    __m256i multiplier[3][3], addend[3][3]; // the 16-bit forms, when there are
    __m128i shift[3][3];
    RunLanes luma_runs[3][LinearTable::kMaxCorrections];
    RunLanes any_luma_runs[LinearTable::kMaxCorrections]; // those of every channel
    std::size_t any_luma_run_count = 0;
    RunLanes chroma_runs[2][3][LinearTable::kMaxCorrections];
    std::size_t luma_run_count[3] {}, chroma_run_count[2][3] {};
};

template<unsigned Chroma>
QUELVARA_VIDEO_AVX2_INLINE Lines lines_of(LinearTable const& form)
{
    Lines l;
    std::array<std::array<std::int32_t, 3>, 3> offset = form.offset;
    for (std::size_t c = 0; c < 3; ++c) {
        std::int32_t flat = 0;
        for (std::size_t p = 1; p < 3; ++p)
            if (!(Chroma >> (3 * (p - 1) + c) & 1))
                flat += offset[p][c] >> 16;
        std::size_t const taker = Chroma >> c & 1 ? 1 : Chroma >> (3 + c) & 1 ? 2 : 0;
        if (taker != 0)
            offset[taker][c] += flat * 65536;
        l.flat[c] = _mm256_set1_epi16(std::int16_t(taker != 0 ? 0 : flat));
    }
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            l.slope[p][c] = _mm256_set1_epi32(form.slope[p][c]);
            l.offset[p][c] = _mm256_set1_epi32(offset[p][c]);
        }
    }
    for (std::size_t k = 0; k < form.correction_count; ++k) {
        auto const& run = form.corrections[k];
        if (run.plane == 0)
            l.any_luma_runs[l.any_luma_run_count++] = l.luma_runs[run.channel][l.luma_run_count[run.channel]++] = { _mm256_set1_epi16(std::int16_t(run.first - 1)),
                _mm256_set1_epi16(std::int16_t(run.last)), _mm256_set1_epi16(run.amount), _mm256_setzero_si256(), _mm256_setzero_si256(),
                _mm256_setzero_si256() };
        else
            l.chroma_runs[run.plane - 1][run.channel][l.chroma_run_count[run.plane - 1][run.channel]++]
                = { _mm256_set1_epi32(run.first - 1), _mm256_set1_epi32(run.last), _mm256_set1_epi32(run.amount),
                      _mm256_set1_epi16(std::int16_t(run.first - 1)), _mm256_set1_epi16(std::int16_t(run.last)), _mm256_set1_epi16(run.amount) };
    }
    if (form.short_lines) {
        for (std::size_t p = 0; p < 3; ++p) {
            for (std::size_t c = 0; c < 3; ++c) {
                auto const& s = (*form.short_lines)[p][c];
                l.multiplier[p][c] = _mm256_set1_epi16(s.multiplier);
                l.addend[p][c] = _mm256_set1_epi16(s.addend);
                l.shift[p][c] = _mm_cvtsi32_si128(s.shift);
            }
        }
    }
    return l;
}

// A line's 16-bit form on 16 samples.
QUELVARA_VIDEO_AVX2_INLINE __m256i short_line(Lines const& l, std::size_t p, std::size_t c, __m256i samples)
{
    return _mm256_sra_epi16(_mm256_add_epi16(_mm256_mullo_epi16(samples, l.multiplier[p][c]), l.addend[p][c]), l.shift[p][c]);
}

// The amount of a run where the sample lies in it, zero elsewhere.
QUELVARA_VIDEO_AVX2_INLINE __m256i run_amount16(RunLanes const& run, __m256i samples)
{
    __m256i const in = _mm256_andnot_si256(_mm256_cmpgt_epi16(samples, run.last), _mm256_cmpgt_epi16(samples, run.before));
    return _mm256_and_si256(in, run.amount);
}

QUELVARA_VIDEO_AVX2_INLINE __m256i chroma_run_amount16(RunLanes const& run, __m256i samples)
{
    __m256i const in = _mm256_andnot_si256(_mm256_cmpgt_epi16(samples, run.last16), _mm256_cmpgt_epi16(samples, run.before16));
    return _mm256_and_si256(in, run.amount16);
}

QUELVARA_VIDEO_AVX2_INLINE __m256i run_amount32(RunLanes const& run, __m256i samples)
{
    __m256i const in = _mm256_andnot_si256(_mm256_cmpgt_epi32(samples, run.last), _mm256_cmpgt_epi32(samples, run.before));
    return _mm256_and_si256(in, run.amount);
}

// (slope * i + offset) >> 16 in 32-bit lanes.
QUELVARA_VIDEO_AVX2_INLINE __m256i line(__m256i i, __m256i slope, __m256i offset)
{
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(i, slope), offset), 16);
}

// Channel c's luma contributions with its runs corrected.
QUELVARA_VIDEO_AVX2_INLINE __m256i corrected_luma(Lines const& l, std::size_t c, __m256i samples, __m256i v)
{
    for (std::size_t k = 0; k < l.luma_run_count[c]; ++k)
        v = _mm256_add_epi16(v, run_amount16(l.luma_runs[c][k], samples));
    return v;
}

// The three channels' luma contributions corrected, the runs of each
// channel looked at only when some sample lies in a run: a few entries off
// their lines are seldom met.
QUELVARA_VIDEO_AVX2_INLINE void correct_luma(Lines const& l, __m256i samples, __m256i (&out)[3])
{
    __m256i in = _mm256_setzero_si256();
    for (std::size_t k = 0; k < l.any_luma_run_count; ++k) {
        RunLanes const& run = l.any_luma_runs[k];
        in = _mm256_or_si256(in, _mm256_andnot_si256(_mm256_cmpgt_epi16(samples, run.last), _mm256_cmpgt_epi16(samples, run.before)));
    }
    if (_mm256_testz_si256(in, in))
        return;
    // Channel by channel, so that the sums stay in registers.
    out[0] = corrected_luma(l, 0, samples, out[0]);
    out[1] = corrected_luma(l, 1, samples, out[1]);
    out[2] = corrected_luma(l, 2, samples, out[2]);
}

// The three luma contributions (R, G, B) of sixteen pixels, in 16-bit
// lanes from the first: each of the two copies of the sixteen samples
// spread to the pixels of its half.
template<bool SameLuma, bool Corrected>
QUELVARA_VIDEO_AVX2_INLINE void short_luma_lines(Lines const& l, std::uint8_t const* luma, __m256i (&out)[3])
{
    __m256i const order = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1,
        14, -1, 15, -1);
    __m256i const samples = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<__m128i const*>(luma))), order);
    for (std::size_t c = 0; c < (SameLuma ? 1 : 3); ++c)
        out[c] = short_line(l, 0, c, samples);
    if (SameLuma)
        out[1] = out[2] = out[0];
    if (Corrected)
        correct_luma(l, samples, out);
}

// The three luma contributions (R, G, B) of sixteen pixels.
template<bool SameLuma, bool Corrected>
QUELVARA_VIDEO_AVX2_INLINE void luma_lines(Lines const& l, std::uint8_t const* luma, __m256i (&out)[3])
{
    __m256i const i0 = load8(luma), i1 = load8(luma + 8);
    for (std::size_t c = 0; c < (SameLuma ? 1 : 3); ++c)
        out[c] = _mm256_packs_epi32(line(i0, l.slope[0][c], l.offset[0][c]), line(i1, l.slope[0][c], l.offset[0][c]));
    if (SameLuma)
        out[1] = out[2] = out[0];
    if (Corrected)
        correct_luma(l, _mm256_packs_epi32(i0, i1), out);
}

// The chroma contribution to channel C (Cb's plus Cr's, the bias taken
// off) of chroma samples k to k + 7, each for the two pixels under it.
template<unsigned Chroma, bool Corrected, std::size_t C>
QUELVARA_VIDEO_AVX2_INLINE __m256i chroma_line(Lines const& l, __m256i const (&samples)[2])
{
    constexpr bool from_cb = Chroma >> C & 1, from_cr = Chroma >> (3 + C) & 1;
    if (!from_cb && !from_cr && (!Corrected || (l.chroma_run_count[0][C] == 0 && l.chroma_run_count[1][C] == 0)))
        return l.flat[C];
    __m256i sum = _mm256_setzero_si256();
    if (from_cb)
        sum = line(samples[0], l.slope[1][C], l.offset[1][C]);
    if (from_cr)
        sum = from_cb ? _mm256_add_epi32(sum, line(samples[1], l.slope[2][C], l.offset[2][C])) : line(samples[1], l.slope[2][C], l.offset[2][C]);
    if (Corrected) {
        for (std::size_t k = 0; k < l.chroma_run_count[0][C]; ++k)
            sum = _mm256_add_epi32(sum, run_amount32(l.chroma_runs[0][C][k], samples[0]));
        for (std::size_t k = 0; k < l.chroma_run_count[1][C]; ++k)
            sum = _mm256_add_epi32(sum, run_amount32(l.chroma_runs[1][C][k], samples[1]));
    }
    __m256i const packed = _mm256_packs_epi32(sum, sum);
    __m256i const doubled = _mm256_unpacklo_epi16(packed, packed);
    return from_cb || from_cr ? doubled : _mm256_add_epi16(doubled, l.flat[C]);
}

// chroma_line in 16-bit lanes from the samples each doubled in place.
template<unsigned Chroma, bool Corrected, std::size_t C>
QUELVARA_VIDEO_AVX2_INLINE __m256i short_chroma_line(Lines const& l, __m256i const (&samples)[2])
{
    constexpr bool from_cb = Chroma >> C & 1, from_cr = Chroma >> (3 + C) & 1;
    __m256i sum = l.flat[C];
    if (from_cb)
        sum = short_line(l, 1, C, samples[0]);
    if (from_cr)
        sum = from_cb ? _mm256_add_epi16(sum, short_line(l, 2, C, samples[1])) : short_line(l, 2, C, samples[1]);
    if (Corrected) {
        for (std::size_t k = 0; k < l.chroma_run_count[0][C]; ++k)
            sum = _mm256_add_epi16(sum, chroma_run_amount16(l.chroma_runs[0][C][k], samples[0]));
        for (std::size_t k = 0; k < l.chroma_run_count[1][C]; ++k)
            sum = _mm256_add_epi16(sum, chroma_run_amount16(l.chroma_runs[1][C][k], samples[1]));
    }
    return sum;
}

template<unsigned Chroma, bool Corrected>
QUELVARA_VIDEO_AVX2_INLINE void short_chroma_lines(Lines const& l, std::uint8_t const* cb, std::uint8_t const* cr, __m256i (&out)[3])
{
    // Samples 0, 0, 1, 1, 4, 4, 5, 5 | 2, 2, 3, 3, 6, 6, 7, 7: those of the
    // pixels in their lane order.
    __m256i const order = _mm256_setr_epi8(0, -1, 0, -1, 1, -1, 1, -1, 4, -1, 4, -1, 5, -1, 5, -1, 2, -1, 2, -1, 3, -1, 3, -1, 6, -1, 6, -1, 7,
        -1, 7, -1);
    __m256i const samples[2] = {
        _mm256_shuffle_epi8(_mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(cb))), order),
        _mm256_shuffle_epi8(_mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(cr))), order),
    };
    out[0] = short_chroma_line<Chroma, Corrected, 0>(l, samples);
    out[1] = short_chroma_line<Chroma, Corrected, 1>(l, samples);
    out[2] = short_chroma_line<Chroma, Corrected, 2>(l, samples);
}

// The three chroma contributions (R, G, B) of chroma samples k to k + 7.
template<unsigned Chroma, bool Corrected>
QUELVARA_VIDEO_AVX2_INLINE void chroma_lines(Lines const& l, std::uint8_t const* cb, std::uint8_t const* cr, __m256i (&out)[3])
{
    // Samples 0, 1, 4, 5 | 2, 3, 6, 7, so that packing and doubling them
    // gives the lane order of the pixels.
    __m128i const order = _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i const samples[2] = { _mm256_cvtepu8_epi32(_mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(cb)), order)),
        _mm256_cvtepu8_epi32(_mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(cr)), order)) };
    out[0] = chroma_line<Chroma, Corrected, 0>(l, samples);
    out[1] = chroma_line<Chroma, Corrected, 1>(l, samples);
    out[2] = chroma_line<Chroma, Corrected, 2>(l, samples);
}

// Sixteen RGBA pixels from their channel sums (less the bias) and alpha,
// in the lane order above; the sums clamp to bytes as they pack.
QUELVARA_VIDEO_AVX2_INLINE void store_linear(__m256i r, __m256i g, __m256i b, __m256i a, std::uint8_t* dst)
{
    __m256i const rb = _mm256_packus_epi16(r, b);
    __m256i const ga = _mm256_packus_epi16(g, a);
    __m256i const rg = _mm256_unpacklo_epi8(rb, ga);
    __m256i const ba = _mm256_unpackhi_epi8(rb, ga);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_unpacklo_epi16(rg, ba));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_unpackhi_epi16(rg, ba));
}

// Sixteen alpha values in the lane order above.
QUELVARA_VIDEO_AVX2_INLINE __m256i alpha16(std::uint8_t const* luma, std::uint8_t const* cr, bool full_range)
{
    return _mm256_packs_epi32(alpha8(luma, cr, full_range), alpha8(luma + 8, cr + 4, full_range));
}

// Sixteen pixels of one row of a pair from their chroma contributions.
template<bool SameLuma, bool Alpha, bool Corrected, bool Short>
QUELVARA_VIDEO_AVX2_INLINE void linear_row(Lines const& l, __m256i const (&c)[3], std::uint8_t const* luma, std::uint8_t const* alpha,
    std::uint8_t const* alpha_cr, bool full_range, std::uint8_t* dst)
{
    __m256i y[3];
    if (Short)
        short_luma_lines<SameLuma, Corrected>(l, luma, y);
    else
        luma_lines<SameLuma, Corrected>(l, luma, y);
    __m256i const a = Alpha ? alpha16(alpha, alpha_cr, full_range) : _mm256_setzero_si256();
    store_linear(_mm256_add_epi16(y[0], c[0]), _mm256_add_epi16(y[1], c[1]), _mm256_add_epi16(y[2], c[2]), a, dst);
}

// Runs: 0 without corrections, 1 with luma runs only, 2 with chroma runs too.
template<unsigned Chroma, bool SameLuma, bool Alpha, int Runs, bool Short>
[[gnu::target("avx2")]] void linear_pairs(LinearTable const& form, std::uint8_t const* luma0, std::uint8_t const* luma1,
    std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t const* alpha0, std::uint8_t const* alpha1, std::uint8_t const* alpha_cr,
    bool full_range, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    Lines const l = lines_of<Chroma>(form);
    for (std::size_t x = 0; x + 16 <= width; x += 16) {
        __m256i c[3];
        if (Short)
            short_chroma_lines<Chroma, Runs == 2>(l, cb + x / 2, cr + x / 2, c);
        else
            chroma_lines<Chroma, Runs == 2>(l, cb + x / 2, cr + x / 2, c);
        linear_row<SameLuma, Alpha, Runs != 0, Short>(l, c, luma0 + x, Alpha ? alpha0 + x : nullptr, alpha_cr + x / 2, full_range,
            dst0 + 4 * x);
        linear_row<SameLuma, Alpha, Runs != 0, Short>(l, c, luma1 + x, Alpha ? alpha1 + x : nullptr, alpha_cr + x / 2, full_range,
            dst1 + 4 * x);
    }
}

using LinearPairs = void (*)(LinearTable const&, std::uint8_t const*, std::uint8_t const*, std::uint8_t const*, std::uint8_t const*,
    std::uint8_t const*, std::uint8_t const*, std::uint8_t const*, bool, std::uint8_t*, std::uint8_t*, std::size_t);

template<unsigned Chroma, bool Alpha, bool Short, int Runs>
LinearPairs linear_pairs_for(LinearTable const& form)
{
    return form.same_luma ? linear_pairs<Chroma, true, Alpha, Runs, Short> : linear_pairs<Chroma, false, Alpha, Runs, Short>;
}

template<unsigned Chroma, bool Alpha, bool Short>
LinearPairs linear_pairs_for(LinearTable const& form)
{
    auto const runs = std::span(form.corrections).first(form.correction_count);
    if (runs.empty())
        return linear_pairs_for<Chroma, Alpha, Short, 0>(form);
    if (std::all_of(runs.begin(), runs.end(), [](auto const& run) { return run.plane == 0; }))
        return linear_pairs_for<Chroma, Alpha, Short, 1>(form);
    return linear_pairs_for<Chroma, Alpha, Short, 2>(form);
}

template<unsigned Chroma, bool Alpha>
LinearPairs linear_pairs_for(LinearTable const& form)
{
    return form.short_lines ? linear_pairs_for<Chroma, Alpha, true>(form) : linear_pairs_for<Chroma, Alpha, false>(form);
}

// The pairs form for this table's chroma lines.
template<bool Alpha>
LinearPairs linear_pairs_for(LinearTable const& form)
{
    if (form.chroma_lines == kSeparateChroma)
        return linear_pairs_for<kSeparateChroma, Alpha>(form);
    if (form.chroma_lines == kVideoChroma)
        return linear_pairs_for<kVideoChroma, Alpha>(form);
    return linear_pairs_for<kAllChroma, Alpha>(form);
}

} // namespace

void rgba_row_pair_linear_avx2(LinearTable const& form, std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1,
    std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    linear_pairs_for<false>(form)(form, luma0, luma1, cb, cr, nullptr, nullptr, nullptr, false, dst0, dst1, width);
    std::size_t const x = width / 16 * 16;
    rgba_row_pair_plain(table, luma0 + x, luma1 + x, cb + x / 2, cr + x / 2, dst0 + 4 * x, dst1 + 4 * x, width - x);
}

void rgba_alpha_row_pair_linear_avx2(LinearTable const& form, std::uint32_t const* table, std::uint8_t const* luma0,
    std::uint8_t const* luma1, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t const* alpha0, std::uint8_t const* alpha1,
    std::uint8_t const* alpha_cr, bool full_range, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    linear_pairs_for<true>(form)(form, luma0, luma1, cb, cr, alpha0, alpha1, alpha_cr, full_range, dst0, dst1, width);
    std::size_t const x = width / 16 * 16;
    rgba_alpha_row_pair_plain(table, luma0 + x, luma1 + x, cb + x / 2, cr + x / 2, alpha0 + x, alpha1 + x, alpha_cr + x / 2, full_range,
        dst0 + 4 * x, dst1 + 4 * x, width - x);
}

void rgba_row_pair_avx2(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1, std::uint8_t const* cb,
    std::uint8_t const* cr, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    auto const* t = reinterpret_cast<int const*>(table);
    std::size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i c0, c1;
        chroma_sums(t, cb + x / 2, cr + x / 2, c0, c1);
        sixteen(t, luma0 + x, c0, c1, dst0 + 4 * x);
        sixteen(t, luma1 + x, c0, c1, dst1 + 4 * x);
    }
    rgba_row_plain(table, luma0 + x, cb + x / 2, cr + x / 2, dst0 + 4 * x, width - x);
    rgba_row_plain(table, luma1 + x, cb + x / 2, cr + x / 2, dst1 + 4 * x, width - x);
}

void rgba_alpha_row_pair_avx2(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1, std::uint8_t const* cb,
    std::uint8_t const* cr, std::uint8_t const* alpha0, std::uint8_t const* alpha1, std::uint8_t const* alpha_cr, bool full_range,
    std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    auto const* t = reinterpret_cast<int const*>(table);
    std::size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i c0, c1;
        chroma_sums(t, cb + x / 2, cr + x / 2, c0, c1);
        std::uint8_t const* const lumas[2] = { luma0 + x, luma1 + x };
        std::uint8_t const* const alphas[2] = { alpha0 + x, alpha1 + x };
        std::uint8_t* const dsts[2] = { dst0 + 4 * x, dst1 + 4 * x };
        for (int r = 0; r < 2; ++r) {
            __m256i const s0 = _mm256_add_epi32(_mm256_i32gather_epi32(t, load8(lumas[r]), 4), c0);
            __m256i const s1 = _mm256_add_epi32(_mm256_i32gather_epi32(t, load8(lumas[r] + 8), 4), c1);
            __m256i const a0 = _mm256_slli_epi32(alpha8(alphas[r], alpha_cr + x / 2, full_range), 24);
            __m256i const a1 = _mm256_slli_epi32(alpha8(alphas[r] + 8, alpha_cr + x / 2 + 4, full_range), 24);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dsts[r]), _mm256_or_si256(to_pixels(s0), a0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dsts[r] + 32), _mm256_or_si256(to_pixels(s1), a1));
        }
    }
    rgba_alpha_row_pair_plain(table, luma0 + x, luma1 + x, cb + x / 2, cr + x / 2, alpha0 + x, alpha1 + x, alpha_cr + x / 2, full_range,
        dst0 + 4 * x, dst1 + 4 * x, width - x);
}

void rgba_row_avx2(std::uint32_t const* table, std::uint8_t const* luma, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst,
    std::size_t width)
{
    auto const* t = reinterpret_cast<int const*>(table);
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i s = _mm256_i32gather_epi32(t, load8(luma + x), 4);
        s = _mm256_add_epi32(s, _mm256_i32gather_epi32(t + 256, load4_twice(cb + x / 2), 4));
        s = _mm256_add_epi32(s, _mm256_i32gather_epi32(t + 512, load4_twice(cr + x / 2), 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), to_pixels(s));
    }
    // An odd chroma start is never left: x is a multiple of 8 here.
    rgba_row_plain(table, luma + x, cb + x / 2, cr + x / 2, dst + 4 * x, width - x);
}

void alpha_row_avx2(std::uint8_t const* luma, std::uint8_t const* cr, bool full_range, std::uint8_t* dst, std::size_t width)
{
    __m256i const keep = _mm256_set1_epi32(0x00FFFFFF);
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i const a = alpha8(luma + x, cr + x / 2, full_range);
        auto* at = reinterpret_cast<__m256i*>(dst + 4 * x);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), keep), _mm256_slli_epi32(a, 24)));
    }
    alpha_row_plain(luma + x, cr + x / 2, full_range, dst + 4 * x, width - x);
}

} // namespace quelvara4_data::video::kernels

#endif
