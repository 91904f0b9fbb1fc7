// HNM6 frame decoder: frame header, stream readers, block trees, key blocks
// and motion copies.
#include "quelvara_codecs/hnm6.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/try.h"
#include "quelvara_codecs/hnm6_kernels.h"
#include "quelvara_codecs/hnm6_lanes.h"
#include "quelvara_codecs/hnm6_tables.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__) && !defined(QUELVARA_VECTOR_GENERIC)
#include <emmintrin.h>
#endif
#include <cstring>
#include <utility>

namespace quelvara_codecs::hnm6 {

namespace {

using Result = std::expected<void, DecodeError>;

constexpr std::string_view kBitExhausted = "bit buffer exhausted";
constexpr std::string_view kMotionExhausted = "motion buffer exhausted";
constexpr std::string_view kShortExhausted = "short motion buffer exhausted";
constexpr std::string_view kCoeffExhausted = "coefficient buffer exhausted";
constexpr std::string_view kTooManyCoeffs = "too many coefficients in a block";
constexpr std::string_view kOutside = "motion source outside the frame";
constexpr std::string_view kUnknownCode = "unknown 8x8 interframe block code";

// Low 32 bits of a wider value, read as signed: the original's int arithmetic
// wraps, and right shifts must see the wrapped value.
constexpr std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v))); }

// ---- Stream readers ----------------------------------------------------------
// Every read returns its own error; there is no latched overrun flag.

// The bit stream: 32-bit little-endian words, most significant bit first.
struct BitBuffer {
    std::uint8_t const* bytes = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
    std::uint32_t word = 0;
    unsigned bits_left = 0;

    std::expected<unsigned, DecodeError> next()
    {
        if (bits_left == 0) {
            if (length - position < 4)
                return std::unexpected(DecodeError::bitstream(kBitExhausted));
            std::uint8_t const* p = bytes + position;
            word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
            position += 4;
            bits_left = 32;
        }
        unsigned bit = word >> 31;
        word <<= 1;
        --bits_left;
        return bit;
    }
};

// The motion stream: two bytes per motion block.
struct MotionBuffer {
    std::uint8_t const* bytes = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;

    std::expected<std::pair<unsigned, unsigned>, DecodeError> next()
    {
        if (length - position < 2)
            return std::unexpected(DecodeError::bitstream(kMotionExhausted));
        std::pair<unsigned, unsigned> out { bytes[position], bytes[position + 1] };
        position += 2;
        return out;
    }
};

// The short-motion stream: 12-bit values, two packed in three bytes.
struct ShortMotionBuffer {
    std::uint8_t const* bytes = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
    std::uint16_t pending = 0; // 0 = none, else 0x8000 + the value

    std::expected<std::uint32_t, DecodeError> next()
    {
        if (pending != 0) {
            std::uint32_t v = pending & 0x0FFF;
            pending = 0;
            return v;
        }
        std::size_t left = length - position;
        if (left < 2)
            return std::unexpected(DecodeError::bitstream(kShortExhausted));
        std::uint8_t const* p = bytes + position;
        std::uint32_t value = p[0] + (p[1] & 0x0F) * 256u;
        if (left == 2) {
            position += 2;
            return value;
        }
        pending = std::uint16_t(0x8000 + (p[1] >> 4) + p[2] * 16);
        position += 3;
        return value;
    }
};

// The coefficient stream: nibbles, low nibble of each byte first. Its bytes
// run on to the end of the frame buffer: one byte past its length may still
// be read (the byte after the frame, 0 past the buffer).
struct CoefficientBuffer {
    std::uint8_t const* bytes = nullptr; // the stream's start inside the frame buffer
    std::size_t available = 0;           // bytes from the start to the end of the frame buffer
    std::size_t length = 0;
    std::size_t position = 0;
    std::uint8_t pending = 0; // 0 = none, else 0x80 + the nibble

    std::expected<unsigned, DecodeError> nibble()
    {
        if (pending != 0) {
            unsigned n = pending & 0x0F;
            pending = 0;
            return n;
        }
        if (position > length)
            return std::unexpected(DecodeError::bitstream(kCoeffExhausted));
        unsigned byte = position < available ? bytes[position] : 0;
        ++position;
        pending = std::uint8_t(0x80 | (byte >> 4));
        return byte & 0x0F;
    }

    // True when the next `n` bytes lie inside both the stream and the
    // buffer, so that reads of that many bytes need no check.
    bool has_bytes(std::size_t n) const
    {
        return position <= length && length - position >= n && position <= available && available - position >= n;
    }

    // The place of the next nibble, counted in nibbles from the start (two
    // per byte, low first), for a reader that reads ahead without checks
    // after has_bytes made that safe.
    std::size_t nibble_index() const { return pending != 0 ? 2 * position - 1 : 2 * position; }

    // Takes up the place such a reader reached.
    void resume(std::size_t index)
    {
        position = (index + 1) >> 1;
        pending = (index & 1) ? std::uint8_t(0x80 | (bytes[position - 1] >> 4)) : 0;
    }
};

// The most nibbles one plane of a key block reads: the DC's two, then at
// most three for each of the 63 other coefficients.
constexpr std::size_t kMaxPlaneBytes = (2 + 3 * 63 + 1) / 2;

// ---- Copies between and within the planes --------------------------------------

template<class Pixel>
struct Planes {
    Pixel* pixels = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t n = 0; // pixels in one frame
    std::size_t current = 0;
    std::size_t previous = 0;
    bool direct_copies = true; // ordered copies without overlap skip the order table

    bool inside(std::int64_t index) const { return index >= 0 && index < n; }

    // One row of 2, 4 or 8 pixels, read whole before written (so an
    // overlapping row copies as through a temporary), with fixed-size
    // copies instead of a call.
    template<int W>
    static void copy_row_of(Pixel* to, Pixel const* from)
    {
        Pixel row[W];
        std::memcpy(row, from, sizeof row);
        std::memcpy(to, row, sizeof row);
    }

    static void copy_row(Pixel* to, Pixel const* from, int w)
    {
        switch (w) {
        case 2: copy_row_of<2>(to, from); break;
        case 4: copy_row_of<4>(to, from); break;
        case 8: copy_row_of<8>(to, from); break;
        default: std::memmove(to, from, std::size_t(w) * sizeof(Pixel)); break;
        }
    }

    // Copies a w × h block in natural order: orientations 0 and 2 a whole row
    // at a time (read before written), the others pixel by pixel.
    Result motion(unsigned t, int w, int h, std::size_t source, std::int64_t sx, std::int64_t sy, std::int64_t dx, std::int64_t dy)
    {
        Pixel* dst = pixels + current;
        Pixel const* src = pixels + source;
        if (t == 0 || t == 2) {
            for (int i = 0; i < h; ++i) {
                std::int64_t row = t == 0 ? sy + i : sy + h - 1 - i;
                std::int64_t s = row * width + sx;
                std::int64_t d = (dy + i) * width + dx;
                if (!inside(s) || !inside(s + w - 1) || !inside(d) || !inside(d + w - 1))
                    return std::unexpected(DecodeError::bitstream(kOutside));
                copy_row(dst + d, src + s, w);
            }
            return {};
        }
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                int k, l;
                switch (t) {
                case 1: k = w - 1 - j; l = i; break;
                case 3: k = w - 1 - j; l = h - 1 - i; break;
                case 4: k = h - 1 - i; l = w - 1 - j; break;
                case 5: k = i; l = w - 1 - j; break;
                case 6: k = h - 1 - i; l = j; break;
                default: k = i; l = j; break; // 7
                }
                std::int64_t s = (sx + k) + width * (sy + l);
                std::int64_t d = (dx + j) + width * (dy + i);
                if (!inside(s) || !inside(d))
                    return std::unexpected(DecodeError::bitstream(kOutside));
                dst[d] = src[s];
            }
        }
        return {};
    }

    // Where the value written at row r, column c of the destination was
    // read into the scratch square, for orientation t.
    static int scratch_index(unsigned t, int w, int h, int r, int c)
    {
        switch (t) {
        case 0: return r * 8 + c;
        case 1: return r * 8 + (w - 1 - c);
        case 2: return (h - 1 - r) * 8 + c;
        case 3: return (h - 1 - r) * 8 + (w - 1 - c);
        case 4: return (w - 1 - c) * 8 + (h - 1 - r);
        case 5: return (w - 1 - c) * 8 + r;
        case 6: return c * 8 + (h - 1 - r);
        default: return c * 8 + r; // 7
        }
    }

    // True when the source pixels of a w × h block with orientation t,
    // starting at linear index `from`, may share a pixel with its
    // destination starting at `to` (both in the same frame). Exact for
    // pictures at least 16 wide; narrower ones always count as overlapping.
    bool overlaps(unsigned t, int w, int h, std::int64_t from, std::int64_t to) const
    {
        if (width < 16)
            return true;
        std::int64_t sw = t < 4 ? w : h, sh = t < 4 ? h : w;
        // A shared pixel means to − from = dc + width × dr with dc in
        // −(w − 1) … sw − 1 and dr in −(h − 1) … sh − 1; the column span is
        // below the width, so at most one dr fits.
        std::int64_t u = to - from + (w - 1);
        std::int64_t dr = u >= 0 ? u / width : -((-u + width - 1) / width);
        std::int64_t dc = u - width * dr - (w - 1);
        return dc <= sw - 1 && dr >= -(h - 1) && dr <= sh - 1;
    }

    // The block copied with its orientation, the source read at (K, L) of
    // the orientation table for each destination pixel (j, i). The width is
    // a constant so that each row compiles to a few vector moves (mirrored
    // rows included) rather than a call or a loop of single pixels.
    template<unsigned T, int W>
    static void oriented_copy_as(int h, std::int64_t width, Pixel const* from, Pixel* to)
    {
        for (int i = 0; i < h; ++i) {
            Pixel* row = to + width * i;
            Pixel out[W];
            if constexpr (T == 0 || T == 2) {
                std::memcpy(out, from + width * (T == 0 ? i : h - 1 - i), sizeof out);
            } else if constexpr (T == 1 || T == 3) {
                Pixel in[W];
                std::memcpy(in, from + width * (T == 1 ? i : h - 1 - i), sizeof in);
                for (int j = 0; j < W; ++j)
                    out[j] = in[W - 1 - j];
            } else {
                for (int j = 0; j < W; ++j) {
                    int k, l;
                    if constexpr (T == 4) { k = h - 1 - i; l = W - 1 - j; }
                    else if constexpr (T == 5) { k = i; l = W - 1 - j; }
                    else if constexpr (T == 6) { k = h - 1 - i; l = j; }
                    else { k = i; l = j; }
                    out[j] = from[k + width * l];
                }
            }
            std::memcpy(row, out, sizeof out);
        }
    }

    template<int W>
    void oriented_copy_of(unsigned t, int h, Pixel const* from, Pixel* to) const
    {
        switch (t) {
        case 0: oriented_copy_as<0, W>(h, width, from, to); break;
        case 1: oriented_copy_as<1, W>(h, width, from, to); break;
        case 2: oriented_copy_as<2, W>(h, width, from, to); break;
        case 3: oriented_copy_as<3, W>(h, width, from, to); break;
        case 4: oriented_copy_as<4, W>(h, width, from, to); break;
        case 5: oriented_copy_as<5, W>(h, width, from, to); break;
        case 6: oriented_copy_as<6, W>(h, width, from, to); break;
        default: oriented_copy_as<7, W>(h, width, from, to); break;
        }
    }

    // Block widths are 8, 4 or 2.
    void oriented_copy(unsigned t, int w, int h, Pixel const* from, Pixel* to) const
    {
        switch (w) {
        case 8: oriented_copy_of<8>(t, h, from, to); break;
        case 4: oriented_copy_of<4>(t, h, from, to); break;
        default: oriented_copy_of<2>(t, h, from, to); break;
        }
    }

    // Copies a block through a scratch buffer following the order table of
    // its size and orientation.
    Result motion_ordered(unsigned t, int w, int h, std::size_t source, std::int64_t sx, std::int64_t sy, std::int64_t dx, std::int64_t dy)
    {
        Pixel* dst = pixels + current;
        Pixel const* src = pixels + source;
        auto order = motion_order(t, unsigned(w), unsigned(h));
        // Every operation lies within the 8 × 8 square at the source and at
        // the destination; when both squares' first and last indices are
        // inside, so is every index, and the copy needs no check each.
        if (inside(sx + width * sy) && inside(sx + 7 + width * (sy + 7)) && inside(dx + width * dy)
            && inside(dx + 7 + width * (dy + 7))) {
            // When no source pixel is also a destination pixel, every read
            // sees the old picture whatever the order, and the block is a
            // plain oriented copy.
            if (direct_copies && (source != current || !overlaps(t, w, h, sx + width * sy, dx + width * dy))) {
                oriented_copy(t, w, h, src + (sx + width * sy), dst + (dx + width * dy));
                return {};
            }
            Pixel scratch[64] = {};
            Pixel const* from = src + (sx + width * sy);
            Pixel* to = dst + (dx + width * dy);
            for (std::uint8_t op : order) {
                int r = (op >> 3) & 7;
                int c = op & 7;
                if (!(op & 0x80)) {
                    scratch[r * 8 + c] = from[c + width * r];
                    continue;
                }
                to[c + width * r] = scratch[scratch_index(t, w, h, r, c)];
            }
            return {};
        }
        Pixel scratch[64] = {};
        for (std::uint8_t op : order) {
            int r = (op >> 3) & 7;
            int c = op & 7;
            if (!(op & 0x80)) {
                std::int64_t s = (sx + c) + width * (sy + r);
                if (!inside(s))
                    return std::unexpected(DecodeError::bitstream(kOutside));
                scratch[r * 8 + c] = src[s];
                continue;
            }
            int e = scratch_index(t, w, h, r, c);
            std::int64_t d = (dx + c) + width * (dy + r);
            if (!inside(d))
                return std::unexpected(DecodeError::bitstream(kOutside));
            dst[d] = scratch[e];
        }
        return {};
    }
};

// Zeroes a block with 16-byte stores: a fill of the array compiles to a
// string instruction whose start-up costs more than the stores.
inline void clear(std::array<std::int32_t, 64>& block)
{
    using Lanes = std::int32_t __attribute__((vector_size(16)));
    Lanes const zero = {};
    for (std::size_t i = 0; i < 64; i += 4)
        std::memcpy(block.data() + i, &zero, sizeof zero);
}

// ---- Per-frame state ------------------------------------------------------------

template<class Pixel>
Pixel pack_pixel(std::int32_t r, std::int32_t g, std::int32_t b);

template<>
std::uint16_t pack_pixel<std::uint16_t>(std::int32_t r, std::int32_t g, std::int32_t b)
{
    return std::uint16_t((r >> 3) * 2048 + (g >> 2) * 32 + (b >> 3));
}

template<>
std::uint32_t pack_pixel<std::uint32_t>(std::int32_t r, std::int32_t g, std::int32_t b)
{
    return std::uint32_t(r) * 65536u + std::uint32_t(g) * 256u + std::uint32_t(b);
}

// Green is clamped lower in RGB565 so that its field never exceeds 62.
template<class Pixel>
constexpr std::int32_t kGreenMax = sizeof(Pixel) == 2 ? 251 : 255;

// One pixel of a key block from its three transformed planes. 32 bits hold
// every step: |yv| < 2^27 + 129 and |rv| < 2^28, so no sum reaches 2^31.
template<class Pixel>
Pixel keyblock_pixel(std::int32_t luma, std::int32_t cb, std::int32_t cr)
{
    std::int32_t yv = (luma >> 4) + 128;
    std::int32_t rv = ((cr & ~std::int32_t(15)) | 8) / 10;
    std::int32_t r = std::clamp<std::int32_t>(yv + rv, 0, 255);
    std::int32_t g = std::clamp<std::int32_t>(yv - ((cb >> 4) / 3) - (rv >> 1), 0, kGreenMax<Pixel>);
    std::int32_t b = std::clamp<std::int32_t>(yv + (cb >> 3), 0, 255);
    return pack_pixel<Pixel>(r, g, b);
}

} // namespace

template<class Pixel>
void keyblock_pixels_plain(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride)
{
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            int i = row * 8 + col;
            dst[col] = keyblock_pixel<Pixel>(luma[i], cb[i], cr[i]);
        }
        dst += stride;
    }
}

#ifndef QUELVARA_NO_VECTOR
namespace {

// Eight 16-bit lanes (GCC/Clang vector extensions), with SSE2's unsigned
// multiply-high where the generic form would widen.
using i16x8 = std::int16_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using u32x8 = std::uint32_t __attribute__((vector_size(32)));
using i32x8 = std::int32_t __attribute__((vector_size(32)));

inline u16x8 mulhi(u16x8 a, std::uint16_t k)
{
#if defined(__SSE2__) && !defined(QUELVARA_VECTOR_GENERIC)
    return u16x8(_mm_mulhi_epu16(__m128i(a), _mm_set1_epi16(std::int16_t(k))));
#else
    return __builtin_convertvector((__builtin_convertvector(a, u32x8) * k) >> 16, u16x8);
#endif
}

// Truncating division of lanes within ±32767 by 10 and by 3: the quotient of
// the magnitude by multiply-high (exact below 2^16), then the sign again.
inline i16x8 div10(i16x8 x)
{
    i16x8 negative = x >> 15;
    u16x8 magnitude = u16x8((x ^ negative) - negative);
    i16x8 q = i16x8(mulhi(magnitude, 52429) >> 3);
    return (q ^ negative) - negative;
}

inline i16x8 div3(i16x8 x)
{
    i16x8 negative = x >> 15;
    u16x8 magnitude = u16x8((x ^ negative) - negative);
    i16x8 q = i16x8(mulhi(magnitude, 43691) >> 1);
    return (q ^ negative) - negative;
}

// Eight 32-bit lanes within ±2^15 as 16-bit lanes (a saturating pack on
// SSE2, where it is one instruction; no lane saturates in that range). The
// 32-byte lanes come by reference: passed by value they would need AVX's
// calling convention, which an unoptimised build without AVX warns of.
inline i16x8 narrow(i32x8 const& v)
{
#if defined(__SSE2__) && !defined(QUELVARA_VECTOR_GENERIC)
    using i32x4 = std::int32_t __attribute__((vector_size(16)));
    i32x4 low = __builtin_shufflevector(v, v, 0, 1, 2, 3), high = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    return i16x8(_mm_packs_epi32(__m128i(low), __m128i(high)));
#else
    return __builtin_convertvector(v, i16x8);
#endif
}

inline i16x8 clamp16(i16x8 v, std::int16_t high)
{
    i16x8 zero = {};
    i16x8 top = zero + high;
    v = v < zero ? zero : v;
    return v > top ? top : v;
}

} // namespace

template<class Pixel>
void keyblock_pixels_narrow(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride);

template<class Pixel>
void keyblock_pixels_vector(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride)
{
    // Lanes of 16 bits hold every step while the planes stay within ±2^14
    // (films always do); a block beyond that takes the plain path.
    std::uint32_t spread = 0;
    for (int i = 0; i < 64; ++i) {
        auto k = std::size_t(i);
        spread |= (std::uint32_t(luma[k]) + 16384u) | (std::uint32_t(cb[k]) + 16384u) | (std::uint32_t(cr[k]) + 16384u);
    }
    if (spread >= 32768) {
        keyblock_pixels_plain(luma, cb, cr, dst, stride);
        return;
    }
    keyblock_pixels_narrow(luma, cb, cr, dst, stride);
}

template<class Pixel>
void keyblock_pixels_narrow(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride)
{
    for (int row = 0; row < 8; ++row) {
        i32x8 l, b, r;
        std::memcpy(&l, luma.data() + 8 * row, sizeof l);
        std::memcpy(&b, cb.data() + 8 * row, sizeof b);
        std::memcpy(&r, cr.data() + 8 * row, sizeof r);
        i16x8 yv = narrow(l >> 4) + 128;
        i16x8 c = narrow(b);
        i16x8 rv = div10(narrow((r & ~15) | 8));
        i16x8 red = clamp16(yv + rv, 255);
        i16x8 green = clamp16(yv - div3(c >> 4) - (rv >> 1), std::int16_t(kGreenMax<Pixel>));
        i16x8 blue = clamp16(yv + (c >> 3), 255);
        if constexpr (sizeof(Pixel) == 2) {
            u16x8 px = (u16x8(red >> 3) << 11) + (u16x8(green >> 2) << 5) + u16x8(blue >> 3);
            std::memcpy(dst, &px, sizeof px);
        } else {
            u32x8 px = (__builtin_convertvector(u16x8(red), u32x8) << 16) | (__builtin_convertvector(u16x8(green), u32x8) << 8)
                | __builtin_convertvector(u16x8(blue), u32x8);
            std::memcpy(dst, &px, sizeof px);
        }
        dst += stride;
    }
}
#else
template<class Pixel>
void keyblock_pixels_vector(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride)
{
    keyblock_pixels_plain(luma, cb, cr, dst, stride);
}
#endif

template void keyblock_pixels_plain(Plane const&, Plane const&, Plane const&, std::uint16_t*, std::size_t);
template void keyblock_pixels_plain(Plane const&, Plane const&, Plane const&, std::uint32_t*, std::size_t);
template void keyblock_pixels_vector(Plane const&, Plane const&, Plane const&, std::uint16_t*, std::size_t);
template void keyblock_pixels_vector(Plane const&, Plane const&, Plane const&, std::uint32_t*, std::size_t);
#ifndef QUELVARA_NO_VECTOR
template void keyblock_pixels_narrow(Plane const&, Plane const&, Plane const&, std::uint16_t*, std::size_t);
template void keyblock_pixels_narrow(Plane const&, Plane const&, Plane const&, std::uint32_t*, std::size_t);
#endif

namespace {

template<class Pixel>
void keyblock_pixels(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride)
{
#ifdef QUELVARA_NO_VECTOR
    keyblock_pixels_plain(luma, cb, cr, dst, stride);
#else
    keyblock_pixels_vector(luma, cb, cr, dst, stride);
#endif
}

// ---- Tables of the fast coefficient reader ------------------------------------
// Positions run past 63 in these tables so that a code's value slots can be
// stored without a branch: slots past the block land in a spare entry.

constexpr std::size_t kSpare = 64;          // the coefficient entry that takes writes past the block
constexpr std::size_t kExtendedPositions = 136; // the largest position reached is 63 + 64 + 2

constexpr std::array<std::uint8_t, kExtendedPositions> kZigzagExtended = [] {
    std::array<std::uint8_t, kExtendedPositions> t {};
    for (std::size_t p = 0; p < t.size(); ++p)
        t[p] = p < 64 ? kZigzag[p] : std::uint8_t(kSpare);
    return t;
}();

// The row and column bits of the written-position mask for a position.
constexpr std::array<std::uint16_t, kExtendedPositions> kMaskBits = [] {
    std::array<std::uint16_t, kExtendedPositions> t {};
    for (std::size_t p = 0; p < 64; ++p)
        t[p] = std::uint16_t((1u << (kZigzag[p] & 7)) | (1u << (8 + (kZigzag[p] >> 3))));
    return t;
}();

// The mask bits of `values` consecutive positions from a position (0 to 3
// values), so that a code's slots update the mask with one lookup.
constexpr std::array<std::array<std::uint16_t, kExtendedPositions>, 4> kSpanMaskBits = [] {
    std::array<std::array<std::uint16_t, kExtendedPositions>, 4> t {};
    for (std::size_t n = 1; n < 4; ++n)
        for (std::size_t p = 0; p < kExtendedPositions; ++p)
            for (std::size_t i = 0; i < n && p + i < kExtendedPositions; ++i)
                t[n][p] = std::uint16_t(t[n][p] | kMaskBits[p + i]);
    return t;
}();

// What a code nibble does, for the codes read without a branch (all but
// 8 and 9): zeros skipped, values written at the positions after them, and
// nibbles read in all. Code 0 (end of block) skips 64 positions.
struct CodeStep {
    std::uint8_t zeros;
    std::uint8_t values;
    std::uint8_t nibbles;
};
constexpr std::array<CodeStep, 16> kCodeSteps = { {
    { 64, 0, 1 }, { 5, 0, 1 }, { 1, 1, 1 }, { 1, 1, 1 }, { 2, 1, 1 }, { 2, 1, 1 }, { 3, 1, 1 }, { 3, 1, 1 },
    { 0, 0, 0 }, { 0, 0, 0 }, { 0, 2, 2 }, { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 4 }, { 1, 0, 1 }, { 0, 1, 3 },
} };

// The nibbles read by each code of kCodeSteps, four bits per code.
constexpr std::uint64_t kCodeNibbles = [] {
    std::uint64_t packed = 0;
    for (unsigned code = 0; code < 16; ++code)
        packed |= std::uint64_t(kCodeSteps[code].nibbles) << (4 * code);
    return packed;
}();

// The first two values of a code from its first three nibbles (code, then
// n1, n2 in bits 4 … 11 of the index); 0 for a slot the code does not use.
struct TwoValues {
    std::int8_t first;
    std::int8_t second;
};
constexpr std::array<TwoValues, 4096> kFirstValues = [] {
    std::array<TwoValues, 4096> t {};
    for (unsigned i = 0; i < 4096; ++i) {
        unsigned c = i & 15, n1 = (i >> 4) & 15, n2 = i >> 8;
        TwoValues v { 0, 0 };
        if (c >= 2 && c <= 7)
            v.first = (c & 1) ? -1 : 1;
        else if (c == 10)
            v = { kPairValues[n1 >> 2], kPairValues[n1 & 3] };
        else if (c >= 11 && c <= 13)
            v = { kSingleValues[n1], c >= 12 ? kSingleValues[n2] : std::int8_t(0) };
        else if (c == 15)
            v.first = std::int8_t(std::uint8_t(n1 * 16 + n2));
        t[i] = v;
    }
    return t;
}();

// The third value (code 13 only) from the code and its fourth nibble n3.
constexpr std::array<std::int8_t, 256> kThirdValues = [] {
    std::array<std::int8_t, 256> t {};
    for (unsigned n3 = 0; n3 < 16; ++n3)
        t[13 + 16 * n3] = kSingleValues[n3];
    return t;
}();

// Eight bytes little-endian.
inline std::uint64_t load_le64(std::uint8_t const* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

// `Fast` takes the shortcuts and kernels; the other form is the simplest
// reading of every step, kept for the tests to compare against.
template<class Pixel, bool Fast>
class FrameDecoder {
public:
    Planes<Pixel> planes;
    BitBuffer bits;
    MotionBuffer motion;
    ShortMotionBuffer shorts;
    CoefficientBuffer coeffs;
    std::array<std::array<std::int32_t, 64>, 3> workspace {};
    QuantTables quant;
    // The fast reader's quantisation tables, zero past position 63, and
    // its coefficient block (zero between planes) with the spare entry.
    std::array<std::int32_t, kExtendedPositions> luma_extended {};
    std::array<std::int32_t, kExtendedPositions> chroma_extended {};
    alignas(32) std::array<std::int32_t, 3 * kCoefficientStride> coefficients {};
    // Whether the planes of the key block being decoded are all within the
    // colour conversion's 16-bit lanes, as the transforms report.
    bool narrow = false;
#ifdef QUELVARA_HNM6_AVX2
    bool avx2 = false; // the key-block kernels run on AVX2
#endif

    void set_quality(std::int32_t quality)
    {
        quant = quant_tables(quality);
        std::copy(quant.luma.begin(), quant.luma.end(), luma_extended.begin());
        std::copy(quant.chroma.begin(), quant.chroma.end(), chroma_extended.begin());
    }

    enum class Tree { WarpKey, FilmKey, FilmInter };

    Result blocks(Tree tree)
    {
        for (std::int64_t y = 0; y < planes.height; y += 8) {
            for (std::int64_t x = 0; x < planes.width; x += 8) {
                switch (tree) {
                case Tree::WarpKey: QUELVARA_TRY(decode_iw_kf88(int(x), int(y))); break;
                case Tree::FilmKey: QUELVARA_TRY(decode_ix_kf88(int(x), int(y))); break;
                case Tree::FilmInter: QUELVARA_TRY(decode_ix_if88(int(x), int(y))); break;
                }
            }
        }
        return {};
    }

private:
    std::expected<unsigned, DecodeError> bit() { return bits.next(); }

    // ---- Code trees of warp key frames ----

    Result decode_iw_kf88(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(a, bit());
        if (a == 0) {
            QUELVARA_TRY(decode_iw_kf44(x, y));
            QUELVARA_TRY(decode_iw_kf44(x + 4, y));
            QUELVARA_TRY(decode_iw_kf44(x, y + 4));
            return decode_iw_kf44(x + 4, y + 4);
        }
        QUELVARA_TRY_ASSIGN(b, bit());
        if (b == 0)
            return render_iw_motion(8, x, y);
        return render_keyblock(x, y);
    }

    Result decode_iw_kf44(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(a, bit());
        if (a == 0)
            return render_iw_motion(4, x, y);
        QUELVARA_TRY(render_iw_shortmo(x, y));
        QUELVARA_TRY(render_iw_shortmo(x + 2, y));
        QUELVARA_TRY(render_iw_shortmo(x, y + 2));
        return render_iw_shortmo(x + 2, y + 2);
    }

    // ---- Code trees of film key frames ----

    Result decode_ix_kf88(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(b1, bit());
        QUELVARA_TRY_ASSIGN(b2, bit());
        if (b1 == 1 && b2 == 0) {
            QUELVARA_TRY(decode_ix_kf44(x, y));
            QUELVARA_TRY(decode_ix_kf44(x + 4, y));
            QUELVARA_TRY(decode_ix_kf44(x, y + 4));
            return decode_ix_kf44(x + 4, y + 4);
        }
        if (b1 == 1) {
            QUELVARA_TRY_ASSIGN(b3, bit());
            if (b3 == 0)
                return render_keyblock(x, y);
            return render_ix_kf_motion(8, 8, false, x, y);
        }
        if (b2 == 1) {
            // Left and right halves of 4×8.
            for (int half = 0; half < 2; ++half) {
                int hx = x + 4 * half;
                QUELVARA_TRY_ASSIGN(v, bit());
                if (v == 1) {
                    QUELVARA_TRY(render_ix_kf_motion(4, 8, false, hx, y));
                } else {
                    QUELVARA_TRY(decode_ix_kf44(hx, y));
                    QUELVARA_TRY(decode_ix_kf44(hx, y + 4));
                }
            }
            return {};
        }
        // Top and bottom halves of 8×4.
        for (int half = 0; half < 2; ++half) {
            int hy = y + 4 * half;
            QUELVARA_TRY_ASSIGN(v, bit());
            if (v == 1) {
                QUELVARA_TRY(render_ix_kf_motion(8, 4, false, x, hy));
            } else {
                QUELVARA_TRY(decode_ix_kf44(x, hy));
                QUELVARA_TRY(decode_ix_kf44(x + 4, hy));
            }
        }
        return {};
    }

    Result decode_ix_kf44(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(b1, bit());
        QUELVARA_TRY_ASSIGN(b2, bit());
        switch (b1 * 2 + b2) {
        case 0:
            return render_ix_kf_motion(4, 4, false, x, y);
        case 1:
            QUELVARA_TRY(decode_ix_kf42(x, y));
            return decode_ix_kf42(x, y + 2);
        case 2:
            QUELVARA_TRY(decode_ix_kf24(x, y));
            return decode_ix_kf24(x + 2, y);
        default:
            QUELVARA_TRY(render_ix_kf_motion(2, 2, true, x, y));
            QUELVARA_TRY(render_ix_kf_motion(2, 2, true, x + 2, y));
            QUELVARA_TRY(render_ix_kf_motion(2, 2, true, x, y + 2));
            return render_ix_kf_motion(2, 2, true, x + 2, y + 2);
        }
    }

    Result decode_ix_kf24(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(a, bit());
        if (a == 0)
            return render_ix_kf_motion(2, 4, true, x, y);
        QUELVARA_TRY(render_ix_kf_motion(2, 2, true, x, y));
        return render_ix_kf_motion(2, 2, true, x, y + 2);
    }

    Result decode_ix_kf42(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(a, bit());
        if (a == 0)
            return render_ix_kf_motion(4, 2, true, x, y);
        QUELVARA_TRY(render_ix_kf_motion(2, 2, true, x, y));
        return render_ix_kf_motion(2, 2, true, x + 2, y);
    }

    // ---- Code trees of film interframes ----

    Result decode_ix_if88(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(a, bit());
        if (a == 0) {
            QUELVARA_TRY_ASSIGN(b, bit());
            if (b == 0)
                return render_ix_if_shortmo(8, 8, x, y);
            QUELVARA_TRY_ASSIGN(c, bit());
            if (c == 0)
                return render_ix_if_motion(8, 8, false, x, y);
            return render_keyblock(x, y);
        }
        QUELVARA_TRY_ASSIGN(b, bit());
        if (b == 0) {
            QUELVARA_TRY_ASSIGN(v, bit());
            if (v == 1) {
                QUELVARA_TRY(decode_ix_if_half(4, 8, x, y));
                return decode_ix_if_half(4, 8, x + 4, y);
            }
            QUELVARA_TRY(decode_ix_if_half(8, 4, x, y));
            return decode_ix_if_half(8, 4, x, y + 4);
        }
        QUELVARA_TRY_ASSIGN(c, bit());
        if (c == 0)
            return copy_block(8, 8, x, y);
        QUELVARA_TRY_ASSIGN(d, bit());
        if (d == 1)
            return std::unexpected(DecodeError::bitstream(kUnknownCode));
        QUELVARA_TRY(decode_ix_if44(x, y));
        QUELVARA_TRY(decode_ix_if44(x + 4, y));
        QUELVARA_TRY(decode_ix_if44(x, y + 4));
        return decode_ix_if44(x + 4, y + 4);
    }

    Result decode_ix_if_half(int w, int h, int x, int y)
    {
        QUELVARA_TRY_ASSIGN(b1, bit());
        QUELVARA_TRY_ASSIGN(b2, bit());
        switch (b1 * 2 + b2) {
        case 0:
            return render_ix_if_shortmo(w, h, x, y);
        case 1:
            return render_ix_if_motion(w, h, false, x, y);
        case 2:
            QUELVARA_TRY(decode_ix_if44(x, y));
            return w == 8 ? decode_ix_if44(x + 4, y) : decode_ix_if44(x, y + 4);
        default:
            return copy_block(w, h, x, y);
        }
    }

    Result decode_ix_if44(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(b1, bit());
        QUELVARA_TRY_ASSIGN(b2, bit());
        if (b1 == 0)
            return b2 == 0 ? render_ix_if_shortmo(4, 4, x, y) : render_ix_if_motion(4, 4, false, x, y);
        QUELVARA_TRY_ASSIGN(b3, bit());
        switch (b2 * 2 + b3) {
        case 0:
            return copy_block(4, 4, x, y);
        case 1:
            QUELVARA_TRY(decode_ix_if_small_half(4, 2, x, y));
            return decode_ix_if_small_half(4, 2, x, y + 2);
        case 2:
            QUELVARA_TRY(decode_ix_if_small_half(2, 4, x, y));
            return decode_ix_if_small_half(2, 4, x + 2, y);
        default:
            QUELVARA_TRY(decode_ix_if22(x, y));
            QUELVARA_TRY(decode_ix_if22(x + 2, y));
            QUELVARA_TRY(decode_ix_if22(x, y + 2));
            return decode_ix_if22(x + 2, y + 2);
        }
    }

    Result decode_ix_if_small_half(int w, int h, int x, int y)
    {
        QUELVARA_TRY_ASSIGN(a, bit());
        if (a == 0)
            return render_ix_if_shortmo(w, h, x, y);
        QUELVARA_TRY_ASSIGN(b, bit());
        if (b == 0)
            return render_ix_if_motion(w, h, true, x, y);
        QUELVARA_TRY_ASSIGN(c, bit());
        if (c == 0)
            return copy_block(w, h, x, y);
        QUELVARA_TRY(decode_ix_if22(x, y));
        return w == 4 ? decode_ix_if22(x + 2, y) : decode_ix_if22(x, y + 2);
    }

    Result decode_ix_if22(int x, int y)
    {
        QUELVARA_TRY_ASSIGN(a, bit());
        if (a == 0)
            return render_ix_if_shortmo(2, 2, x, y);
        QUELVARA_TRY_ASSIGN(b, bit());
        if (b == 0)
            return render_ix_if_motion(2, 2, true, x, y);
        return copy_block(2, 2, x, y);
    }

    // ---- Motion leaves ----

    // Adds or subtracts the width once so that a source may cross the left
    // or right edge of the picture.
    std::int64_t wrapped(std::int64_t sx) const
    {
        if (sx < 0)
            return sx + planes.width;
        if (sx >= planes.width)
            return sx - planes.width;
        return sx;
    }

    Result render_iw_motion(int size, int x, int y)
    {
        auto m = motion.next();
        if (!m)
            return std::unexpected(m.error());
        auto [b0, b1] = *m;
        QUELVARA_TRY_ASSIGN(a, bit());
        QUELVARA_TRY_ASSIGN(b, bit());
        unsigned t = 4 * a + 2 * b + (b1 >> 7);
        unsigned word = b0 + 256 * b1;
        int x8 = x & ~7, y8 = y & ~7;
        std::int64_t sx = wrapped(x8 + 128 - std::int64_t((word >> 7) & 0xFF));
        std::int64_t sy = y8 + (size == 4 ? 4 : 0) - std::int64_t(b0 & 0x7F);
        return planes.motion(t, size, size, planes.current, sx, sy, x, y);
    }

    Result render_iw_shortmo(int x, int y)
    {
        auto vr = shorts.next();
        if (!vr)
            return std::unexpected(vr.error());
        std::uint32_t v = *vr;
        unsigned t = (v >> 1) & 7;
        std::int64_t h = (v & 0xF0) + (v >> 8);
        std::int64_t l = h + 256 * (v & 1);
        std::int64_t dx, dy;
        if (l < 96) {
            dx = -2 - (h % 12);
            dy = 6 - (h / 12);
        } else {
            dx = 19 - (l & 31);
            dy = -2 - ((l - 96) >> 5);
            if (l > 287)
                dy -= 1;
        }
        int x8 = x & ~7, y8 = y & ~7;
        return planes.motion(t, 2, 2, planes.current, x8 + dx, y8 + dy, x, y);
    }

    Result render_ix_kf_motion(int w, int h, bool short_form, int x, int y)
    {
        auto m = motion.next();
        if (!m)
            return std::unexpected(m.error());
        auto [b0, b1] = *m;
        unsigned word = b0 + 256 * b1;
        int x8 = x & ~7, y8 = y & ~7;
        unsigned t;
        std::int64_t sx, sy;
        if (short_form) {
            t = (b1 >> 4) & 7;
            sx = x8 + 63 - std::int64_t(b0 & 0x7F);
            sy = y8 + 6 - std::int64_t((word >> 7) & 0x1F);
        } else {
            QUELVARA_TRY_ASSIGN(a, bit());
            QUELVARA_TRY_ASSIGN(b, bit());
            t = 4 * a + 2 * b + (b1 >> 7);
            sx = wrapped(x8 + 128 - std::int64_t((word >> 7) & 0xFF));
            sy = y8 + (w == 8 && h == 8 ? 0 : 4) - std::int64_t(b0 & 0x7F);
        }
        return planes.motion_ordered(t, w, h, planes.current, sx, sy, x, y);
    }

    Result render_ix_if_motion(int w, int h, bool short_form, int x, int y)
    {
        auto m = motion.next();
        if (!m)
            return std::unexpected(m.error());
        auto [b0, b1] = *m;
        unsigned word = b0 + 256 * b1;
        bool from_current = (b1 & 0x80) != 0;
        int x8 = x & ~7, y8 = y & ~7;
        unsigned t;
        std::int64_t sx, sy;
        if (short_form) {
            t = (b1 >> 4) & 7;
            if (from_current) {
                sx = x8 + 63 - std::int64_t(b0 & 0x7F);
                sy = y8 + 6 - std::int64_t((word >> 7) & 0x1F);
            } else {
                sx = x8 + 31 - std::int64_t(b0 & 0x3F);
                sy = y8 + 31 - std::int64_t((word >> 6) & 0x3F);
            }
        } else {
            QUELVARA_TRY_ASSIGN(a, bit());
            QUELVARA_TRY_ASSIGN(b, bit());
            QUELVARA_TRY_ASSIGN(c, bit());
            t = 4 * a + 2 * b + c;
            sx = wrapped(x8 + 128 - std::int64_t((word >> 7) & 0xFF));
            if (from_current)
                sy = y8 + (w == 8 && h == 8 ? 0 : 4) - std::int64_t(b0 & 0x7F);
            else
                sy = y8 + 64 - std::int64_t(b0 & 0x7F);
        }
        return planes.motion_ordered(t, w, h, from_current ? planes.current : planes.previous, sx, sy, x, y);
    }

    Result render_ix_if_shortmo(int w, int h, int x, int y)
    {
        auto vr = shorts.next();
        if (!vr)
            return std::unexpected(vr.error());
        Vector v = short_motion_vector(*vr);
        return planes.motion(0, w, h, planes.previous, std::int64_t(x) + v.dx, std::int64_t(y) + v.dy, x, y);
    }

    Result copy_block(int w, int h, int x, int y)
    {
        return planes.motion(0, w, h, planes.previous, x, y, x, y);
    }

    // ---- Key blocks ----

    // The inverse transform of the plane in `coefficients` by the chosen
    // kernels; true when the result fits the colour conversion's 16-bit lanes.
    bool transform_plane(std::uint16_t mask, Plane& out)
    {
#ifdef QUELVARA_HNM6_AVX2
        if (avx2)
            return plane_idct_avx2(coefficients.data(), mask, out);
#endif
        return plane_idct(coefficients.data(), mask, out);
    }

    // A plane whose longest possible coding lies inside the stream reads
    // its nibbles without a check each; the results are the same.
    Result decode_plane(std::array<std::int32_t, 64>& block, std::array<std::int32_t, 64> const& q,
        std::array<std::int32_t, kExtendedPositions> const& q_extended)
    {
        if constexpr (Fast) {
            // The fast reader loads eight bytes at a time at most one
            // plane's bytes ahead.
            if (coeffs.has_bytes(kMaxPlaneBytes + 16)) {
                std::size_t index = coeffs.nibble_index();
                std::uint32_t mask = decode_plane_fast(q_extended, index, coefficients.data());
                if (mask == 0)
                    return std::unexpected(DecodeError::bitstream(kTooManyCoeffs));
                coeffs.resume(index);
                narrow &= transform_plane(std::uint16_t(mask), block);
                return {};
            }
        }
        narrow = false;
        return decode_plane_checked(block, q);
    }

    // One plane's coefficients into `coefficients`, for a plane whose
    // longest coding lies inside the stream: each code is looked up from
    // the nibbles ahead of it, and its value slots stored without a branch
    // (unused slots store 0 at positions not yet written, or into the spare
    // entry past the block). `block` is one of the zeroed blocks of
    // `coefficients`. Codes 8 and 9, with their varying lengths, take
    // a branch of their own. `index` counts nibbles from the stream's
    // start and is advanced past the plane. Returns the written-position
    // mask, or 0 when a value falls past position 63.
    [[gnu::always_inline]] std::uint32_t decode_plane_fast(std::array<std::int32_t, kExtendedPositions> const& q, std::size_t& index,
        std::int32_t* block)
    {
        std::uint8_t const* bytes = coeffs.bytes;
        auto ahead = [&] { return load_le64(bytes + (index >> 1)) >> ((index & 1) * 4); };
        std::uint64_t w = ahead();
        block[0] = std::int32_t(std::int8_t(std::uint8_t((w & 15) << 4 | ((w >> 4) & 15)))) * q[0];
        index += 2;
        std::uint32_t mask = 0x0101;
        unsigned k = 1;
        auto put = [&](unsigned pos, std::int32_t value) -> bool {
            if (pos > 63)
                return false;
            block[kZigzag[pos]] = value * q[pos];
            mask |= kMaskBits[pos];
            return true;
        };
        while (k < 64) {
            w = ahead();
            // A run of code 14 (one zero each) ahead of the next code is
            // taken at once: the nibbles equal to 14 are the zero nibbles
            // of w ^ 0xEE…E, so the lowest set bit lies in the first other
            // nibble (at most the sixteenth).
            std::uint64_t x = w ^ 0xEEEEEEEEEEEEEEEEull;
            unsigned run_bits = unsigned(std::countr_zero(x | (1ull << 60))) & ~3u;
            unsigned run = run_bits >> 2;
            if (k + run >= 64) {
                index += 64 - k;
                break;
            }
            k += run;
            index += run;
            w >>= run_bits;
            // The codes below read at most six nibbles.
            if (run > 9)
                w = ahead();
            unsigned code = unsigned(w & 15);
            if ((0x300u >> code) & 1) {
                unsigned p = unsigned(w >> 4) & 15;
                k += ((p >> 2) & 3) + 1;
                if (code == 8) {
                    unsigned v = unsigned(w >> 8) & 15;
                    unsigned used = 3;
                    bool ok = put(k, kPairValues[v >> 2]) && put(k + 1, kPairValues[v & 3]);
                    k += 2;
                    if (ok && (p & 2)) {
                        unsigned v2 = unsigned(w >> (4 * used++)) & 15;
                        ok = put(k, kPairValues[v2 >> 2]) && put(k + 1, kPairValues[v2 & 3]);
                        k += 2;
                    }
                    if (ok && (p & 1)) {
                        unsigned v3 = unsigned(w >> (4 * used++)) & 15;
                        ok = put(k, kPairValues[v3 >> 2]);
                        k += 1;
                    }
                    if (!ok)
                        return 0;
                    index += used;
                } else {
                    unsigned count = (p & 3) + 1;
                    for (unsigned i = 0; i < count; ++i, ++k) {
                        if (!put(k, kSingleValues[unsigned(w >> (8 + 4 * i)) & 15]))
                            return 0;
                    }
                    index += 2 + count;
                }
                continue;
            }
            CodeStep step = kCodeSteps[code];
            // The nibble count again from a constant rather than the table,
            // which keeps a load off the chain from one code to the next.
            unsigned nibbles = unsigned(kCodeNibbles >> (4 * code)) & 15;
            unsigned pos = k + step.zeros;
            // Codes without values may pass 64 (they end the block); a
            // value past 63 is an error. One test, with no branch on the code.
            if (((pos + step.values) & (0u - unsigned(step.values != 0))) > 64)
                return 0;
            TwoValues two = kFirstValues[w & 0xFFF];
            std::int32_t third = kThirdValues[code | (unsigned(w >> 8) & 0xF0)];
            block[kZigzagExtended[pos]] = two.first * q[pos];
            block[kZigzagExtended[pos + 1]] = two.second * q[pos + 1];
            block[kZigzagExtended[pos + 2]] = third * q[pos + 2];
            mask |= kSpanMaskBits[step.values][pos];
            k = pos + step.values;
            index += nibbles;
        }
        return mask;
    }

    // One plane read nibble by nibble, each read checked, and transformed.
    Result decode_plane_checked(std::array<std::int32_t, 64>& block, std::array<std::int32_t, 64> const& q)
    {
        clear(block);
        std::uint16_t mask = 0x0101;
        auto put = [&](unsigned pos, std::int32_t value) -> Result {
            if (pos > 63)
                return std::unexpected(DecodeError::bitstream(kTooManyCoeffs));
            unsigned n = kZigzag[pos];
            block[n] = wrap32(std::int64_t(value) * q[pos]);
            mask |= std::uint16_t((1u << (n & 7)) | (1u << (8 + (n >> 3))));
            return {};
        };
        QUELVARA_TRY_ASSIGN(dh, coeffs.nibble());
        QUELVARA_TRY_ASSIGN(dl, coeffs.nibble());
        block[0] = wrap32(std::int64_t(std::int8_t(std::uint8_t(dh * 16 + dl))) * q[0]);
        unsigned k = 1;
        while (k < 64) {
            QUELVARA_TRY_ASSIGN(code, coeffs.nibble());
            switch (code) {
            case 0:
                k = 64;
                break;
            case 1:
                k += 5;
                break;
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
            case 7: {
                unsigned zeros = (code - 2) / 2 + 1;
                QUELVARA_TRY(put(k + zeros, (code & 1) ? -1 : 1));
                k += zeros + 1;
                break;
            }
            case 8: {
                QUELVARA_TRY_ASSIGN(p, coeffs.nibble());
                k += ((p >> 2) & 3) + 1;
                QUELVARA_TRY_ASSIGN(v, coeffs.nibble());
                QUELVARA_TRY(put(k, kPairValues[v >> 2]));
                QUELVARA_TRY(put(k + 1, kPairValues[v & 3]));
                k += 2;
                if (p & 2) {
                    QUELVARA_TRY_ASSIGN(v2, coeffs.nibble());
                    QUELVARA_TRY(put(k, kPairValues[v2 >> 2]));
                    QUELVARA_TRY(put(k + 1, kPairValues[v2 & 3]));
                    k += 2;
                }
                if (p & 1) {
                    QUELVARA_TRY_ASSIGN(v3, coeffs.nibble());
                    QUELVARA_TRY(put(k, kPairValues[v3 >> 2]));
                    k += 1;
                }
                break;
            }
            case 9: {
                QUELVARA_TRY_ASSIGN(p, coeffs.nibble());
                k += ((p >> 2) & 3) + 1;
                unsigned count = (p & 3) + 1;
                for (unsigned i = 0; i < count; ++i) {
                    QUELVARA_TRY_ASSIGN(v, coeffs.nibble());
                    QUELVARA_TRY(put(k, kSingleValues[v]));
                    ++k;
                }
                break;
            }
            case 10: {
                QUELVARA_TRY_ASSIGN(v, coeffs.nibble());
                QUELVARA_TRY(put(k, kPairValues[v >> 2]));
                QUELVARA_TRY(put(k + 1, kPairValues[v & 3]));
                k += 2;
                break;
            }
            case 11:
            case 12:
            case 13: {
                unsigned count = code - 10;
                for (unsigned i = 0; i < count; ++i) {
                    QUELVARA_TRY_ASSIGN(v, coeffs.nibble());
                    QUELVARA_TRY(put(k, kSingleValues[v]));
                    ++k;
                }
                break;
            }
            case 14:
                k += 1;
                break;
            default: { // 15
                QUELVARA_TRY_ASSIGN(h, coeffs.nibble());
                QUELVARA_TRY_ASSIGN(l, coeffs.nibble());
                QUELVARA_TRY(put(k, std::int8_t(std::uint8_t(h * 16 + l))));
                k += 1;
                break;
            }
            }
        }
        if constexpr (Fast)
            aan_idct(block, mask);
        else
            aan_idct_plain(block, mask);
        return {};
    }

    Result render_keyblock(int bx, int by)
    {
        if constexpr (Fast) {
            // All three planes at once when the stream holds the longest
            // coding of all three, the place kept in a register.
            if (coeffs.has_bytes(3 * kMaxPlaneBytes + 16)) {
                std::size_t index = coeffs.nibble_index();
#ifdef QUELVARA_HNM6_AVX2
                if (avx2) {
                    // The three planes read first, then transformed and
                    // converted in one call.
                    std::uint16_t masks[3];
                    for (std::size_t plane = 0; plane < 3; ++plane) {
                        std::uint32_t mask = decode_plane_fast(plane == 0 ? luma_extended : chroma_extended, index,
                            coefficients.data() + kCoefficientStride * plane);
                        if (mask == 0)
                            return std::unexpected(DecodeError::bitstream(kTooManyCoeffs));
                        masks[plane] = std::uint16_t(mask);
                    }
                    coeffs.resume(index);
                    Pixel* dst = block_pixels(bx, by);
                    if (!keyblock_avx2(coefficients.data(), masks, workspace.data(), dst, std::size_t(planes.width)))
                        keyblock_pixels_plain(workspace[0], workspace[1], workspace[2], dst, std::size_t(planes.width));
                    return {};
                }
#endif
                bool fits = true;
                for (std::size_t plane = 0; plane < 3; ++plane) {
                    std::uint32_t mask = decode_plane_fast(plane == 0 ? luma_extended : chroma_extended, index, coefficients.data());
                    if (mask == 0)
                        return std::unexpected(DecodeError::bitstream(kTooManyCoeffs));
                    fits &= transform_plane(std::uint16_t(mask), workspace[plane]);
                }
                coeffs.resume(index);
                write_keyblock(bx, by, fits);
                return {};
            }
        }
        narrow = true;
        QUELVARA_TRY(decode_plane(workspace[0], quant.luma, luma_extended));
        QUELVARA_TRY(decode_plane(workspace[1], quant.chroma, chroma_extended));
        QUELVARA_TRY(decode_plane(workspace[2], quant.chroma, chroma_extended));
        write_keyblock(bx, by, narrow);
        return {};
    }

    // The top-left pixel of the block at (bx, by) in the current frame.
    Pixel* block_pixels(int bx, int by) const
    {
        return planes.pixels + planes.current + std::size_t(by) * std::size_t(planes.width) + std::size_t(bx);
    }

    // The pixels of the key block from the workspace; `fits` when the
    // transforms told that every value fits the 16-bit lanes.
    void write_keyblock(int bx, int by, [[maybe_unused]] bool fits)
    {
        Pixel* dst = block_pixels(bx, by);
        if constexpr (Fast) {
#ifndef QUELVARA_NO_VECTOR
            if (fits) {
#ifdef QUELVARA_HNM6_AVX2
                if (avx2) {
                    keyblock_pixels_narrow_avx2(workspace[0], workspace[1], workspace[2], dst, std::size_t(planes.width));
                    return;
                }
#endif
                keyblock_pixels_narrow(workspace[0], workspace[1], workspace[2], dst, std::size_t(planes.width));
                return;
            }
#endif
            keyblock_pixels(workspace[0], workspace[1], workspace[2], dst, std::size_t(planes.width));
        } else {
            keyblock_pixels_plain(workspace[0], workspace[1], workspace[2], dst, std::size_t(planes.width));
        }
    }
};

// The short-motion spiral, computed once.
struct SpiralTable {
    std::array<Vector, 4096> vectors {};
    SpiralTable()
    {
        vectors[0] = { 1, 0 };
        for (std::uint32_t v = 1; v < 4096; ++v) {
            int n = int(v) - 1;
            int k = 0;
            while (n >= 8 * (k + 1)) {
                n -= 8 * (k + 1);
                ++k;
            }
            int side = 2 * (k + 1);
            int q = n / side, r = n % side;
            switch (q) {
            case 0: vectors[v] = { -k, -k + r }; break;
            case 1: vectors[v] = { 1 - k + r, k + 1 }; break;
            case 2: vectors[v] = { k + 2, k - r }; break;
            default: vectors[v] = { k + 1 - r, -k - 1 }; break;
            }
        }
    }
};

} // namespace

// ---- Free functions ------------------------------------------------------------

bool sizes_allowed(std::uint32_t width, std::uint32_t height, std::uint32_t largest_frame)
{
    if (width == 0 || height == 0 || width % 8 != 0 || height % 8 != 0)
        return false;
    if (width > kMaxSide || height > kMaxSide || std::uint64_t(width) * height > kMaxPixels)
        return false;
    std::uint64_t const cap = std::min<std::uint64_t>(kMaxFrameBytes, std::max<std::uint64_t>(kMinFrameCap, 4 * std::uint64_t(width) * height));
    return largest_frame >= kFrameHeaderSize && largest_frame <= cap;
}

std::int32_t quant_step(std::int32_t quality, bool chroma, std::size_t natural_index)
{
    std::uint32_t s = quality < 0 ? 0u - std::uint32_t(quality) : std::uint32_t(quality);
    s = std::min<std::uint32_t>(s, 100);
    if (quality == 0)
        s = 1;
    std::uint32_t scale = s < 50 ? 5000 / s : 200 - 2 * s;
    std::uint32_t base = chroma ? kBaseChroma[natural_index] : kBaseLuma[natural_index];
    std::uint32_t c = (base * scale + 50) / 100;
    c = std::clamp<std::uint32_t>(c, 8, 255);
    return std::int32_t(c);
}

QuantTables quant_tables(std::int32_t quality)
{
    QuantTables t;
    for (std::size_t i = 0; i < 64; ++i) {
        std::size_t n = kZigzag[i];
        t.luma[i] = (quant_step(quality, false, n) * kAanScales[n]) >> 13;
        t.chroma[i] = (quant_step(quality, true, n) * kAanScales[n]) >> 13;
    }
    return t;
}

void aan_stride(std::int32_t* block, int element_step, int line_step, std::uint8_t line_set)
{
    for (int line = 0; line < 8; ++line) {
        if (!(line_set & (1u << line)))
            continue;
        std::int32_t* p = block + line * line_step;
        std::int64_t e0 = p[0], e1 = p[element_step], e2 = p[2 * element_step], e3 = p[3 * element_step];
        std::int64_t e4 = p[4 * element_step], e5 = p[5 * element_step], e6 = p[6 * element_step], e7 = p[7 * element_step];
        std::int64_t a = e1 + e7 + e3 + e5;
        std::int64_t b = e0 + e4;
        std::int64_t c = e2 + e6;
        std::int64_t t = std::int64_t(wrap32(3 * (e2 - e6)) >> 1) - c;
        std::int64_t d = t + e0 - e4;
        std::int64_t e = wrap32(30 * (e1 - e7) + 10 * (e3 - e5)) >> 4;
        std::int64_t g = wrap32(3 * ((e1 + e7) - (e3 + e5))) >> 1;
        std::int64_t f = g + (wrap32(13 * (e7 - e1) + 30 * (e3 - e5)) >> 4);
        std::int64_t dd = e - a;
        p[0] = wrap32(a + b + c);
        p[element_step] = wrap32(d + e - a);
        p[2 * element_step] = wrap32(g + e0 - e4 - t - dd);
        p[3 * element_step] = wrap32(b - c - f + dd);
        p[4 * element_step] = wrap32(f + b - c - dd);
        p[5 * element_step] = wrap32(e0 - e4 - t - g + dd);
        p[6 * element_step] = wrap32(a + d - e);
        p[7 * element_step] = wrap32(b + c - a);
    }
}

void aan_idct_plain(std::array<std::int32_t, 64>& block, std::uint16_t mask)
{
    if (mask == 0x0101) {
        block.fill(block[0]);
        return;
    }
    auto rows = std::uint8_t(mask >> 8);
    auto columns = std::uint8_t(mask & 0xFF);
    // The pass order follows the sets read as signed bytes: a value in row 7
    // makes the row set negative. The shifts drop bits, so order matters.
    if (std::int8_t(rows) < std::int8_t(columns)) {
        aan_stride(block.data(), 1, 8, rows);
        aan_stride(block.data(), 8, 1, 0xFF);
    } else {
        aan_stride(block.data(), 8, 1, columns);
        aan_stride(block.data(), 1, 8, 0xFF);
    }
}

#ifndef QUELVARA_NO_VECTOR
namespace {

using namespace lanes;

// Lanes whose line is in the set take the transformed value.
inline u32x4 lane_mask(std::uint8_t line_set, int first)
{
    return u32x4 { 0u - ((line_set >> first) & 1u), 0u - ((line_set >> (first + 1)) & 1u),
        0u - ((line_set >> (first + 2)) & 1u), 0u - ((line_set >> (first + 3)) & 1u) };
}

// The column pass (element step 8, line step 1) over the lines of the set.
void aan_columns(std::int32_t* block, std::uint8_t line_set)
{
    for (int half = 0; half < 8; half += 4) {
        // Four lines outside the set are left as they are.
        if (((line_set >> half) & 15) == 0)
            continue;
        u32x4 e[8], keep[8];
        for (int k = 0; k < 8; ++k)
            e[k] = keep[k] = load4(block + 8 * k + half);
        aan_lanes(e, 1);
        u32x4 m = lane_mask(line_set, half);
        for (int k = 0; k < 8; ++k)
            store4(block + 8 * k + half, (e[k] & m) | (keep[k] & ~m));
    }
}

// 8 × 8 transpose in place.
void transpose(std::int32_t* block)
{
    u32x4 v[16];
    for (int r = 0; r < 8; ++r) {
        v[2 * r] = load4(block + 8 * r);
        v[2 * r + 1] = load4(block + 8 * r + 4);
    }
    transpose8(v);
    for (int r = 0; r < 8; ++r) {
        store4(block + 8 * r, v[2 * r]);
        store4(block + 8 * r + 4, v[2 * r + 1]);
    }
}

} // namespace

void aan_idct_vector(std::array<std::int32_t, 64>& block, std::uint16_t mask)
{
    if (mask == 0x0101) {
        block.fill(block[0]);
        return;
    }
    auto rows = std::uint8_t(mask >> 8);
    auto columns = std::uint8_t(mask & 0xFF);
    // The row pass runs as the column pass of the transposed block.
    if (std::int8_t(rows) < std::int8_t(columns)) {
        transpose(block.data());
        aan_columns(block.data(), rows);
        transpose(block.data());
        aan_columns(block.data(), 0xFF);
    } else {
        aan_columns(block.data(), columns);
        transpose(block.data());
        aan_columns(block.data(), 0xFF);
        transpose(block.data());
    }
}
#else
void aan_idct_vector(std::array<std::int32_t, 64>& block, std::uint16_t mask) { aan_idct_plain(block, mask); }
#endif

void aan_idct(std::array<std::int32_t, 64>& block, std::uint16_t mask)
{
#ifdef QUELVARA_NO_VECTOR
    aan_idct_plain(block, mask);
#else
    aan_idct_vector(block, mask);
#endif
}

std::span<const std::uint8_t> motion_order(unsigned orientation, unsigned w, unsigned h)
{
    orientation &= 7;
    if (w == 8 && h == 8) return kOrder8x8[orientation];
    if (w == 8 && h == 4) return kOrder8x4[orientation];
    if (w == 4 && h == 8) return kOrder4x8[orientation];
    if (w == 4 && h == 4) return kOrder4x4[orientation];
    if (w == 4 && h == 2) return kOrder4x2[orientation];
    if (w == 2 && h == 4) return kOrder2x4[orientation];
    if (w == 2 && h == 2) return kOrder2x2[orientation];
    return {};
}

Vector short_motion_vector(std::uint32_t value)
{
    static SpiralTable const table;
    return table.vectors[value & 0x0FFF];
}

std::span<const Kernels> available_kernels()
{
    static constexpr Kernels kAll[] = { Kernels::Portable, Kernels::Avx2 };
#ifdef QUELVARA_HNM6_AVX2
    if (has_avx2())
        return kAll;
#endif
    return std::span(kAll, 1);
}

// ---- Hnm6Decoder ---------------------------------------------------------------

template<class Pixel>
std::expected<Hnm6Decoder<Pixel>, DecodeError> Hnm6Decoder<Pixel>::create(std::uint32_t width, std::uint32_t height,
    std::uint32_t largest_frame, bool keep_previous, std::vector<Pixel> planes, std::vector<std::uint8_t> frame_buffer)
{
    if (!sizes_allowed(width, height, largest_frame))
        return std::unexpected(DecodeError(DecodeErrorKind::InvalidFileHeader));
    Hnm6Decoder d;
    d.m_width = width;
    d.m_height = height;
    d.m_largest_frame = largest_frame;
    d.m_keep_previous = keep_previous ? 1 : 0;
    std::size_t frame = std::size_t(width) * height;
    std::size_t need = keep_previous ? 2 * frame : frame;
    if (planes.size() < need)
        planes.resize(need, Pixel(0));
    d.m_planes = std::move(planes);
    d.m_frame_buffer = std::move(frame_buffer);
    d.m_frame_buffer.assign(largest_frame, 0);
    d.m_current = 0;
    d.m_previous = keep_previous ? frame : 0;
    return d;
}

template<class Pixel>
std::span<const Pixel> Hnm6Decoder<Pixel>::current_frame() const
{
    return std::span<const Pixel>(m_planes).subspan(m_current, std::size_t(m_width) * m_height);
}

template<class Pixel>
std::span<Pixel> Hnm6Decoder<Pixel>::current_frame_mut()
{
    return std::span<Pixel>(m_planes).subspan(m_current, std::size_t(m_width) * m_height);
}

template<class Pixel>
std::span<Pixel> Hnm6Decoder<Pixel>::previous_frame_mut()
{
    if (!m_keep_previous)
        return {};
    return std::span<Pixel>(m_planes).subspan(m_previous, std::size_t(m_width) * m_height);
}

template<class Pixel>
std::expected<void, DecodeError> Hnm6Decoder<Pixel>::decode_frame(std::span<const std::uint8_t> payload, bool warp)
{
    return decode_frame_as<true>(payload, warp, available_kernels().back());
}

template<class Pixel>
std::expected<void, DecodeError> Hnm6Decoder<Pixel>::decode_frame_with(Kernels kernels, std::span<const std::uint8_t> payload, bool warp)
{
    return decode_frame_as<true>(payload, warp, kernels);
}

template<class Pixel>
std::expected<void, DecodeError> Hnm6Decoder<Pixel>::decode_frame_reference(std::span<const std::uint8_t> payload, bool warp)
{
    return decode_frame_as<false>(payload, warp, Kernels::Portable);
}

template<class Pixel>
template<bool Fast>
std::expected<void, DecodeError> Hnm6Decoder<Pixel>::decode_frame_as(std::span<const std::uint8_t> payload, bool warp, [[maybe_unused]] Kernels kernels)
{
    using quelvara_base::read_u32le;
    if (m_keep_previous & 1)
        std::swap(m_current, m_previous);
    if (payload.size() < kFrameHeaderSize)
        return std::unexpected(DecodeError(DecodeErrorKind::InvalidFrameHeader));
    auto quality = std::int32_t(*read_u32le(payload, 0));
    std::uint32_t offsets[4];
    for (int i = 0; i < 4; ++i)
        offsets[i] = *read_u32le(payload, 4 + 4 * std::size_t(i));
    std::uint32_t frame_length = *read_u32le(payload, 20);
    for (std::uint32_t o : offsets) {
        if (o > frame_length)
            return std::unexpected(DecodeError(DecodeErrorKind::InvalidFrameHeader));
    }
    if (frame_length < kFrameHeaderSize || frame_length > m_largest_frame)
        return std::unexpected(DecodeError(DecodeErrorKind::InvalidFrameHeader));
    if (payload.size() < frame_length)
        return std::unexpected(DecodeError(DecodeErrorKind::Truncated));
    if (offsets[0] > offsets[1] || offsets[1] > offsets[2] || offsets[2] > offsets[3])
        return std::unexpected(DecodeError(DecodeErrorKind::InvalidFrameHeader));
    if (warp && quality <= 0)
        return std::unexpected(DecodeError(DecodeErrorKind::InvalidFrameHeader));
    if (std::uint8_t(warp ? 1 : 0) == m_keep_previous)
        return std::unexpected(DecodeError::bitstream(warp ? "IW frame in a video file" : "IX frame in a warp file"));

    std::memcpy(m_frame_buffer.data(), payload.data(), frame_length);
    // The per-frame state (stream readers, tables, block workspace) lives
    // for this call only; it holds fixed-size arrays and allocates nothing.
    FrameDecoder<Pixel, Fast> fd;
    fd.set_quality(quality);
    std::uint8_t const* base = m_frame_buffer.data();
    fd.bits = { base + offsets[0], offsets[1] - offsets[0] };
    fd.motion = { base + offsets[1], offsets[2] - offsets[1] };
    fd.shorts = { base + offsets[2], offsets[3] - offsets[2] };
    fd.coeffs = { base + offsets[3], m_frame_buffer.size() - offsets[3], frame_length - offsets[3] };
    fd.planes.pixels = m_planes.data();
    fd.planes.width = m_width;
    fd.planes.height = m_height;
    fd.planes.n = std::int64_t(m_width) * m_height;
    fd.planes.current = m_current;
    fd.planes.previous = m_previous;
    fd.planes.direct_copies = Fast;
#ifdef QUELVARA_HNM6_AVX2
    // A set the processor lacks falls back to the portable one.
    fd.avx2 = Fast && kernels == Kernels::Avx2 && has_avx2();
#endif
    using Tree = typename FrameDecoder<Pixel, Fast>::Tree;
    Tree tree = warp ? Tree::WarpKey : (quality < 0 ? Tree::FilmKey : Tree::FilmInter);
    return fd.blocks(tree);
}

template class Hnm6Decoder<std::uint16_t>;
template class Hnm6Decoder<std::uint32_t>;

} // namespace quelvara_codecs::hnm6
