// Game 1's overlay pictures: SPR sprite banks, SPW run-coded frame files and
// 15-bit TGA pictures, decoded into RGB565.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara_data::sprite {

using Bytes = std::span<const std::uint8_t>;

// Why an SPR bank or a TGA picture was refused.
enum class Error {
    TruncatedHeader, // the file ends before its header does
    BadSpriteCount,  // an SPR bank of no sprites or more than 256
    NotTrueColour,   // a TGA picture that is not uncompressed true colour
    EmptyPicture,    // a TGA picture of zero width or height
    Not15Bit,        // a TGA picture of another depth than 15 bits
    TooLarge,        // a TGA picture of more than kMaxTgaPixels pixels
};

// The message of an error, beginning "Sprite: ".
std::string_view message(Error error);

// Coverage bytes of a decoded SPR sprite; values 0..31 are shade levels.
inline constexpr std::uint8_t kTransparent = 0xFE;
inline constexpr std::uint8_t kOpaque = 0xFF;

// A stored RGB555 colour as an RGB565 pixel (the new lowest green bit is 0).
constexpr std::uint16_t rgb555_to_565(std::uint16_t v)
{
    return static_cast<std::uint16_t>(((v >> 5) << 6) | (v & 0x1F));
}

// The decoded pixels of one sprite record. Slots of a bank that name the
// same record share one image, so a bank costs its distinct records only.
struct SprImage {
    std::vector<std::uint16_t> pixels; // width x height RGB565, row by row
    std::vector<std::uint8_t> mask;    // same layout: kTransparent, kOpaque or a shade 0..31
};

// One sprite of an SPR bank, decoded into plain pixels and a coverage mask.
struct SprSprite {
    std::shared_ptr<const SprImage> image; // none when rejected
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int16_t hot_x = 0; // subtracted from the draw position
    std::int16_t hot_y = 0;

    // Draws the sprite with its hot spot at (x, y) into an RGB565 picture of
    // `stride` columns and `height` rows; pixels outside it are clipped.
    void draw(std::span<std::uint16_t> frame, std::size_t stride, std::size_t height, std::int32_t x,
        std::int32_t y) const;
};

// The most pixels the distinct records of one bank decode to (24 MiB of
// pixels and mask); the game's own banks hold far fewer.
inline constexpr std::uint64_t kMaxBankPixels = std::uint64_t(1) << 23;

// Reads an SPR bank: an error unless it holds 1 to 256 sprites. Sprites wider
// than `max_width`, taller than `max_height` or of zero size keep their slot
// and header but stay empty, and so do records past the bank's pixel budget.
// Slots naming one record share its image, which counts once.
std::expected<std::vector<SprSprite>, Error> read_spr_file(Bytes bytes, std::uint16_t max_width, std::uint16_t max_height);

// An SPR bank as `read_spr_file` reads it, and whether what it read ran past
// the end of the bytes (an offset table, a sprite's header or its rows):
// a bank cut short, whose missing bytes read as zeros.
struct SprBank {
    std::vector<SprSprite> sprites;
    bool cut = false;
};
std::expected<SprBank, Error> read_spr_bank(Bytes bytes, std::uint16_t max_width, std::uint16_t max_height);

// A 15-bit TGA picture as RGB565, top row first.
struct Tga15 {
    std::vector<std::uint16_t> pixels;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Pictures beyond this many pixels are refused before anything is
// allocated; the game's own are at most 640 x 480.
inline constexpr std::uint64_t kMaxTgaPixels = 4096 * 4096;

// An error when the header is not that of an uncompressed 15-bit true-colour
// picture of non-zero size (or the picture is larger than kMaxTgaPixels).
// Missing pixel data reads as black.
std::expected<Tga15, Error> read_tga15(Bytes bytes);

// The frame count stored in an SPW file (0 when the file is too short).
std::uint32_t spw_frame_count(Bytes spw);

// True when an SPW file holds less than its frame table says: it ends
// before its frame count, its table of frame entries runs past its end, a
// frame's header or palette does, or a run of the frame that begins last
// (the one a cut inside the codes falls in) needs pixels or a long skip
// past the end. A frame whose codes stop at or inside a code word is not
// told (a frame may end at its picture's last pixel without an end code,
// and a copy may pad it). The decoders read such a file as far as it goes.
bool spw_cut(Bytes spw);

// Decodes frame `frame` of an SPW file over `out`, taken as a width x height
// picture; writes stop at min(width x height, out.size()).
void decode_spw_pixels(Bytes spw, std::span<std::uint16_t> out, std::size_t width, std::size_t height,
    std::uint32_t frame);

// The same writing only the picture rows from `row_first` to before
// `row_end`: the pixels there come out as a whole decoding gives them.
void decode_spw_rows(Bytes spw, std::span<std::uint16_t> out, std::size_t width, std::size_t height, std::uint32_t frame,
    std::size_t row_first, std::size_t row_end);

// The rectangle of picture pixels a frame writes: rows and columns, each
// from first to before end; empty (row_first == row_end) when it writes
// none. `out_size` is the size of the picture it would be decoded over.
struct SpwExtent {
    std::uint64_t row_first = 0, row_end = 0;
    std::uint64_t column_first = 0, column_end = 0;
    friend bool operator==(SpwExtent const&, SpwExtent const&) = default;
};
SpwExtent spw_frame_extent(Bytes spw, std::size_t out_size, std::size_t width, std::size_t height, std::uint32_t frame);

// `decode_spw_pixels` for sprites drawn over films: nothing happens unless
// the file has at least 5 bytes and `frame` is below the low byte of its
// frame count.
void composite_spf_frame(Bytes spw, std::uint32_t frame, std::span<std::uint16_t> out, std::size_t width,
    std::size_t height);

} // namespace quelvara_data::sprite
