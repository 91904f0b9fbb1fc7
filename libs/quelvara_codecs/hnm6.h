// HNM6 frame decoder: turns one video chunk of a film, panorama or cube face
// into pixels. Used by the film player of games 1 to 3 and game 2's
// panorama reader.
#pragma once

#include "quelvara_codecs/decode_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quelvara_codecs::hnm6 {

// Limits that the file header must keep before anything is sized from it:
// films are at most 640×480, cube faces 512×512 and panoramas 2048×768, so
// these leave room for every picture of the games while refusing a header
// that asks for far more (a 65,535² frame, or planes of a hundred
// megabytes behind a dialogue's body film).
inline constexpr std::uint32_t kMaxSide = 4096;
inline constexpr std::uint64_t kMaxPixels = 2048ull * 1024ull;
// The largest video chunk the decoder will buffer: at most four bytes a
// pixel of the picture (a coded frame is smaller than the picture's 16-bit
// pixels), at least 1 MiB, and never more than this.
inline constexpr std::uint32_t kMaxFrameBytes = 8u * 1024u * 1024u;
inline constexpr std::uint32_t kMinFrameCap = 1024u * 1024u;

// Size of a frame header: quality and five offsets.
inline constexpr std::size_t kFrameHeaderSize = 24;

// True when a picture of this size and a frame buffer of this many bytes may
// be allocated: sides non-zero multiples of 8 within the limits above, and a
// largest frame of at least one header and within the cap above.
bool sizes_allowed(std::uint32_t width, std::uint32_t height, std::uint32_t largest_frame);

// The two quantisation tables of a frame, indexed by zigzag position, with
// the inverse DCT's scale factors already multiplied in.
struct QuantTables {
    std::array<std::int32_t, 64> luma {};
    std::array<std::int32_t, 64> chroma {};
};
QuantTables quant_tables(std::int32_t quality);

// The quantiser step before the inverse-DCT scaling (8 … 255) of a natural
// index for a quality value; `quant_tables` multiplies it by the scale factor.
std::int32_t quant_step(std::int32_t quality, bool chroma, std::size_t natural_index);

// The integer inverse DCT of an 8×8 block in natural order, in place. The
// written-position mask has bit c of its low byte for a value in column c and
// bit r of its high byte for a value in row r; it chooses which pass runs first.
void aan_idct(std::array<std::int32_t, 64>& block, std::uint16_t mask);
// The same transform written out pass by pass, and on four lines at once;
// aan_idct runs the second unless the build turns vector code off. The two
// give the same values, which the tests check.
void aan_idct_plain(std::array<std::int32_t, 64>& block, std::uint16_t mask);
void aan_idct_vector(std::array<std::int32_t, 64>& block, std::uint16_t mask);

// One pass of the transform over the lines of `line_set`: rows with element
// step 1 and line step 8, columns with element step 8 and line step 1.
void aan_stride(std::int32_t* block, int element_step, int line_step, std::uint8_t line_set);

// One transformed plane of a key block, natural order.
using Plane = std::array<std::int32_t, 64>;

// The 8 × 8 pixels of a key block from its luma and chroma planes, written
// to lines `stride` pixels apart; plainly, and eight pixels at a time (the
// decoder's choice unless the build turns vector code off). The two give
// the same pixels, which the tests check.
template<class Pixel>
void keyblock_pixels_plain(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride);
template<class Pixel>
void keyblock_pixels_vector(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride);

// The ordered-copy operations for a block size (8, 4 or 2 per side, not 2×8
// or 8×2) and an orientation 0 … 7; empty for another size.
std::span<const std::uint8_t> motion_order(unsigned orientation, unsigned w, unsigned h);

// The short-motion spiral: the vector (dx, dy) of a 12-bit value.
struct Vector {
    int dx;
    int dy;
};
Vector short_motion_vector(std::uint32_t value);

// The kernel sets of the fast decoder: the portable one (four-lane vectors,
// or plain code when the build turns vector code off) and, on x86-64
// processors that have it, AVX2. All give the same pixels.
enum class Kernels : std::uint8_t { Portable, Avx2 };
// The sets this processor and build run, the portable one first and the
// widest last; decode_frame takes the widest.
std::span<const Kernels> available_kernels();

// The frame decoder of one open video, for RGB565 (`std::uint16_t`) or
// XRGB (`std::uint32_t`) pixels.
template<class Pixel>
class Hnm6Decoder {
public:
    // Refuses sizes that `sizes_allowed` does not accept with
    // `InvalidFileHeader`. `planes` is grown with zero pixels to hold two
    // frames (keep-previous, a film) or one (a warp) and never shortened.
    // `frame_buffer` is memory an earlier decoder gave back (possibly empty);
    // it is sized and cleared to the largest frame.
    static std::expected<Hnm6Decoder, DecodeError> create(std::uint32_t width, std::uint32_t height,
        std::uint32_t largest_frame, bool keep_previous, std::vector<Pixel> planes,
        std::vector<std::uint8_t> frame_buffer = {});

    // Decodes one "IX" (warp false) or "IW" (warp true) chunk payload into
    // the current frame. A film exchanges its two frames first, also when the
    // frame is then refused.
    std::expected<void, DecodeError> decode_frame(std::span<const std::uint8_t> payload, bool warp);
    // decode_frame through a chosen kernel set, one of available_kernels().
    std::expected<void, DecodeError> decode_frame_with(Kernels kernels, std::span<const std::uint8_t> payload, bool warp);
    // The same decoding through the simplest form of every step: no
    // shortcuts and no vector code. Gives the same pixels and results as
    // decode_frame, which the tests check.
    std::expected<void, DecodeError> decode_frame_reference(std::span<const std::uint8_t> payload, bool warp);

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    bool keeps_previous() const { return m_keep_previous != 0; }
    std::size_t current_offset() const { return m_current; }
    std::size_t previous_offset() const { return m_previous; }

    std::span<const Pixel> current_frame() const;
    std::span<Pixel> current_frame_mut();
    // The previous picture of a film; empty for a warp.
    std::span<Pixel> previous_frame_mut();

    std::vector<Pixel> const& planes() const { return m_planes; }
    std::vector<Pixel>& planes_mut() { return m_planes; }
    std::vector<Pixel> take_planes() { return std::move(m_planes); }
    // Gives the frame buffer's memory back for a later decoder.
    std::vector<std::uint8_t> take_frame_buffer() { return std::move(m_frame_buffer); }

private:
    Hnm6Decoder() = default;
    template<bool Fast>
    std::expected<void, DecodeError> decode_frame_as(std::span<const std::uint8_t> payload, bool warp, Kernels kernels);

    std::vector<std::uint8_t> m_frame_buffer; // largest frame size; each frame is copied to its start
    std::vector<Pixel> m_planes;              // current frame and, for a film, the previous one
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_largest_frame = 0;
    std::size_t m_current = 0;   // pixel index where the current frame begins
    std::size_t m_previous = 0;  // pixel index where the previous frame begins
    std::uint8_t m_keep_previous = 0;
};

extern template class Hnm6Decoder<std::uint16_t>;
extern template class Hnm6Decoder<std::uint32_t>;

} // namespace quelvara_codecs::hnm6
