// Sprite banks of games 3 to 5 ("SPRZELK1", "SPRZELK ", "SPWZELK "): the
// parsed bank, its lookups and opacity tests, and the drawing of its
// run-length coded sprites into RGB565 and XRGB pixel buffers.
#pragma once

#include "quelvara_base/file_notice.h"
#include "quelvara_formats/spr_runs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quelvara3_data::spr {

enum class SprError {
    Truncated, // no room for the flags, a palette or the count
    BadMagic,  // another 8-byte magic
};
std::string_view message(SprError error);

// Where a bank cut short first needs bytes past its end. `parse` reads only
// the header and finds each sprite when it is drawn, so a cut bank parses;
// the games that tell a damaged file check the whole table once.
enum class CutPart : std::uint8_t {
    Table,    // the offset table of `count` entries
    Faces,    // an entry's table of six face offsets
    Header,   // a sprite's header (and its stored position)
    RowTable, // a sprite's table of row offsets
    Rows,     // the codes of a sprite's row, or the bytes or colours its runs take
};
struct Cut {
    CutPart part = CutPart::Table;
    std::uint32_t entry = 0; // the entry of the sprite (or of the face table)
    std::uint32_t count = 0; // the bank's count of entries
    friend bool operator==(Cut const&, Cut const&) = default;
};
// "sprite 3 of 12: its header lies past the end of the bank", and the like.
std::string message(Cut const& cut);

// Bits of a bank's flags.
inline constexpr std::uint32_t kFlagFaces = 0x001;        // each entry names six cube-face sprites
inline constexpr std::uint32_t kFlagPalette555 = 0x004;   // 256 RGB555 colours follow the flags
inline constexpr std::uint32_t kFlagPalette32 = 0x008;    // 256 four-byte colours follow
inline constexpr std::uint32_t kFlagStateRuns = 0x010;    // rows use state-coded runs
inline constexpr std::uint32_t kFlagDrawable = 0x020;     // set in every drawable kind
inline constexpr std::uint32_t kFlagDirect16 = 0x080;     // RGB555 colours in the rows
inline constexpr std::uint32_t kFlagDirect32 = 0x100;     // 32-bit colours in the rows
inline constexpr std::uint32_t kFlagHalfShadows = 0x200;  // shade runs halve, with no level byte
inline constexpr std::uint32_t kFlagOrigins = 0x800;      // a stored position precedes each sprite
inline constexpr std::uint32_t kKindMask = 0x3FE;

// The pixel kind of a bank's flags.
constexpr std::uint32_t kind_of(std::uint32_t flags) { return flags & kKindMask; }

// ---- State-coded runs ------------------------------------------------------

using quelvara_formats::spr_runs::next_run;
using quelvara_formats::spr_runs::Run;
using quelvara_formats::spr_runs::RunKind;

// ---- Drawing targets and pixel arithmetic ----------------------------------

// Where a sprite is drawn: RGB565 (`std::uint16_t`) or XRGB (`std::uint32_t`)
// pixels, row (pixel) stride, and a half-open clip rectangle. Pixel (row,
// column) is element row × stride + column. The drawing also keeps to the
// slice when the clip reaches past it.
template<class P>
struct BlitTarget {
    std::span<P> pixels;
    std::uint64_t stride = 0;
    std::int32_t top = 0;    // first row drawn
    std::int32_t bottom = 0; // row after the last
    std::int32_t left = 0;   // first column drawn
    std::int32_t right = 0;  // column after the last
};

template<class P>
struct Pixel;

// RGB565 arithmetic: channels scaled by k/32, green split in two parts.
template<>
struct Pixel<std::uint16_t> {
    static constexpr std::uint32_t scaled(std::uint32_t p, std::uint32_t k)
    {
        std::uint32_t const m = ((p >> 5) & 0x38) * k;
        return ((((p & 0x1F) * k) >> 5) | ((((p >> 5) & 7) * k) & 0xE0) | ((((p >> 5) & 0x7C0) * k) & 0xF800))
            + ((m + ((m << 1) & 0x20)) & 0xFE0);
    }
    static constexpr std::uint16_t shade(std::uint16_t d, std::uint8_t level)
    {
        return static_cast<std::uint16_t>(scaled(d, 31u - (level & 31u)));
    }
    static constexpr std::uint16_t add_shaded(std::uint16_t s, std::uint16_t d, std::uint8_t level)
    {
        return static_cast<std::uint16_t>(s + scaled(d, 31u - (level & 31u)));
    }
    static constexpr std::uint16_t trs(std::uint16_t s, std::uint16_t d, std::uint8_t a, std::uint8_t b)
    {
        return static_cast<std::uint16_t>(scaled(s, a & 31u) + scaled(d, 31u - (b & 31u)));
    }
    static constexpr std::uint16_t trs_shade(std::uint16_t d, std::uint8_t level) { return shade(d, level); }
    static constexpr std::uint16_t half(std::uint16_t d) { return static_cast<std::uint16_t>((d >> 1) & 0x7BEF); }
    // The pixel of a palette entry.
    static constexpr std::uint16_t from_palette(std::uint32_t entry) { return static_cast<std::uint16_t>(entry); }
};

// XRGB arithmetic: each of the four bytes on its own, saturating at 255.
template<>
struct Pixel<std::uint32_t> {
    template<class F>
    static constexpr std::uint32_t per_byte(F f)
    {
        std::uint32_t out = 0;
        for (unsigned shift = 0; shift < 32; shift += 8)
            out |= std::uint32_t(f(shift)) << shift;
        return out;
    }
    static constexpr std::uint32_t byte(std::uint32_t v, unsigned shift) { return (v >> shift) & 0xFF; }
    static constexpr std::uint32_t at_most_255(std::uint32_t v) { return v < 255 ? v : 255; }

    static constexpr std::uint32_t shade(std::uint32_t d, std::uint8_t level)
    {
        std::uint32_t const k = (level ^ 31u) & 0xFF;
        return per_byte([&](unsigned s) { return at_most_255((byte(d, s) * k) >> 5); });
    }
    static constexpr std::uint32_t add_shaded(std::uint32_t src, std::uint32_t d, std::uint8_t level)
    {
        std::uint32_t const k = (level ^ 31u) & 0xFF;
        return per_byte([&](unsigned s) { return at_most_255(byte(src, s) + ((byte(d, s) * k) >> 5)); });
    }
    // `a` is not used by the 32-bit blend; `b` is the weight of the source.
    static constexpr std::uint32_t trs(std::uint32_t src, std::uint32_t d, std::uint8_t, std::uint8_t b)
    {
        std::int32_t const w = b;
        return per_byte([&](unsigned s) {
            std::int32_t const dc = std::int32_t(byte(d, s));
            std::int32_t const diff = (std::int32_t(byte(src, s)) - dc) * w;
            // An arithmetic shift: the floor, toward minus infinity.
            std::uint32_t const t = std::uint32_t(dc + (diff >> 5)) & 0x7FF;
            return at_most_255(t);
        });
    }
    static constexpr std::uint32_t trs_shade(std::uint32_t d, std::uint8_t level) { return shade(d, level); }
    static constexpr std::uint32_t half(std::uint32_t d) { return (d >> 1) & 0x7F7F7F; }
    static constexpr std::uint32_t from_palette(std::uint32_t entry) { return entry; }
};

// ---- Banks -----------------------------------------------------------------

// What a sprite lookup gives.
struct SprInfo {
    std::optional<std::array<std::int16_t, 2>> origin; // stored position x, y (banks with flag 0x800)
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int16_t hot_x = 0;
    std::int16_t hot_y = 0;
    friend bool operator==(SprInfo const&, SprInfo const&) = default;
};

// A parsed bank, for 16-bit (RGB565) or 32-bit (XRGB) output. It never
// changes after parsing; users share it by reference count.
class Bank {
public:
    static std::expected<Bank, SprError> parse(std::span<const std::uint8_t> bytes, bool out32);

    // The first part of the bank that lies past the end of its bytes: its
    // table, or an entry's face table, header, row table or a row (its
    // codes, up to its width or end code, with the bytes and colours its
    // runs take, for the kinds whose rows are runs); none for a whole bank.
    // Entries of offset 0 hold no sprite. A row that ends where its bytes
    // end cannot be told from a whole one: that is all the file's end.
    std::optional<Cut> cut() const;

    // Header position of plain sprite n (after its stored position).
    std::optional<std::size_t> sprite_at(std::uint32_t n) const;
    // Header position of face `face` (0 to 5) of entry n.
    std::optional<std::size_t> face_at(std::uint32_t n, std::uint32_t face) const;
    std::optional<SprInfo> info(std::uint32_t n) const;
    std::optional<SprInfo> info_at(std::size_t position) const;
    std::optional<SprInfo> face_info(std::uint32_t n, std::uint32_t face) const;

    // Whether plain sprite n drawn at (x, y) (or at its stored position when
    // `use_given` is false) covers the point (px, py) with a drawn pixel.
    bool opaque_at(std::uint32_t n, bool use_given, std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py) const;
    bool opaque_in(std::size_t position, SprInfo const& info, std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py) const;
    // The test for a face sprite with its hot spot at the origin.
    bool face_opaque_at(std::uint32_t n, std::uint32_t face, std::int32_t px, std::int32_t py) const;

    // A copy that draws at the other depth, palette and pixels unchanged.
    Bank as_drawn_at(bool out32) const;

    // The rows [first, end) of a target that `blit` of the sprite with its
    // hot spot at row y may write, before the target's clipping.
    static std::pair<std::int64_t, std::int64_t> rows_of(SprInfo const& info, std::int32_t y);
    // Draws the sprite whose header is at `position` with its hot spot at
    // (x, y). False for the kinds this depth refuses, else true.
    template<class P>
    bool blit(BlitTarget<P> const& target, std::size_t position, SprInfo const& info, std::int32_t x, std::int32_t y) const;
    // Draws plain sprite n; false when the bank is for the other depth, is a
    // face bank or lacks the sprite, else `blit`'s answer.
    template<class P>
    bool draw_with(BlitTarget<P> const& target, bool use_given, std::int32_t x, std::int32_t y, std::uint32_t n) const;
    // Whether `draw_with` of the same arguments writes every pixel of the
    // target's clip with a colour of the sprite alone, so that what the
    // target holds after it does not depend on what it held before: known
    // for the state-coded palette kinds (false for the others).
    template<class P>
    bool fills(BlitTarget<P> const& target, bool use_given, std::int32_t x, std::int32_t y, std::uint32_t n) const;
    // Draws plain sprite n translucently, opacity modulo 32 (31 the highest).
    template<class P>
    bool draw_trs(BlitTarget<P> const& target, bool use_given, std::int32_t x, std::int32_t y, std::uint32_t n,
        std::uint32_t opacity) const;

    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    std::array<std::uint32_t, 256> const& palette() const { return m_palette; }
    std::size_t table_start() const { return m_table_start; }
    std::uint32_t flags() const { return m_flags; }
    std::uint32_t count() const { return m_count; }
    bool out32() const { return m_out32; }

private:
    // The sprite to draw and where, by the draw rules of plain sprites.
    struct Placed {
        std::size_t position;
        SprInfo info;
        std::int32_t x;
        std::int32_t y;
    };
    std::optional<Placed> placed(bool use_given, std::int32_t x, std::int32_t y, std::uint32_t n) const;

    std::vector<std::uint8_t> m_bytes; // the file after its magic
    std::array<std::uint32_t, 256> m_palette {};
    std::size_t m_table_start = 0;
    std::uint32_t m_flags = 0;
    std::uint32_t m_count = 0;
    bool m_out32 = false;
};

// Why a game that tells a damaged file refuses a bank: emptied, cut short
// (its header or a part `Bank::cut` finds) or not a sprite bank.
struct Refusal {
    quelvara_base::Trouble trouble = quelvara_base::Trouble::NotValid;
    std::string detail; // the reader's words
};
// The bank parsed and checked whole, for games 3 and 2004.
std::expected<Bank, Refusal> parse_whole(std::span<const std::uint8_t> bytes, bool out32);
// A bank that parses, and the first part of it that lies past its end, if
// any: for the games that keep a bank cut past its header (its sprites
// shown as far as they go) and tell it.
struct KeptBank {
    Bank bank;
    std::optional<Cut> cut;
};
std::expected<KeptBank, Refusal> parse_keeping_cut(std::span<const std::uint8_t> bytes, bool out32);

extern template bool Bank::blit(BlitTarget<std::uint16_t> const&, std::size_t, SprInfo const&, std::int32_t, std::int32_t) const;
extern template bool Bank::blit(BlitTarget<std::uint32_t> const&, std::size_t, SprInfo const&, std::int32_t, std::int32_t) const;
extern template bool Bank::draw_with(BlitTarget<std::uint16_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t) const;
extern template bool Bank::draw_with(BlitTarget<std::uint32_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t) const;
extern template bool Bank::fills(BlitTarget<std::uint16_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t) const;
extern template bool Bank::fills(BlitTarget<std::uint32_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t) const;
extern template bool Bank::draw_trs(BlitTarget<std::uint16_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) const;
extern template bool Bank::draw_trs(BlitTarget<std::uint32_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) const;

// Turns the RGB555 colours of the direct 16-bit kinds into RGB565 in place
// (`bytes` is the file after its magic). A sprite that several entries share
// is converted once.
void conv_spr32_64(std::span<std::uint8_t> bytes);

} // namespace quelvara3_data::spr
