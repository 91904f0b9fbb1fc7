// Game 2's text font: the face, its pixel size and metrics, the advance
// widths of its hdmx record and the glyph of a character.
#include "quelvara2_engine/subtitle/font.h"

#include "quelvara2_data/files.h"
#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quelvara2_engine::subtitle {

namespace {

// Builds the font for a named text style and then answers for its glyphs, widths and bitmaps.
// Loading picks a font file, or a CJK face for the higher code pages, and turns the style's height
// into a pixel size in one of two ways: as the height of a whole character cell, or as a point
// size. Metrics come from the file's VDMX table where a row fits and are otherwise computed from
// its outline metrics. A face whose numbers cannot be used is replaced once by the built-in one.
// The finished font owns or shares its bytes and measures text by summing character widths.
constexpr std::string_view kFontLog = "quelvara2_engine::subtitle";
// Pixel sizes above this are no text size: a hostile height is refused
// before 256 bitmaps of that size are made.
constexpr std::int64_t kMaxPixelSize = 512;

using Bytes = std::span<const std::uint8_t>;

// These give none when the bytes are not there. Where a result is dereferenced at once, a size
// check just before it covers the bytes read.
std::optional<std::uint16_t> u16(Bytes b, std::size_t at) { return quelvara_base::read_u16be(b, at); }
std::optional<std::int16_t> i16(Bytes b, std::size_t at)
{
    auto v = quelvara_base::read_u16be(b, at);
    return v ? std::optional<std::int16_t>(static_cast<std::int16_t>(*v)) : std::nullopt;
}
std::optional<std::uint32_t> u32(Bytes b, std::size_t at) { return quelvara_base::read_u32be(b, at); }

// A table found through the file's own table directory (face 0).
std::optional<Bytes> table_in(Bytes font, char const (&tag)[5])
{
    auto const count = u16(font, 4);
    if (!count)
        return std::nullopt;
    for (std::size_t i = 0; i < *count; ++i) {
        std::size_t const record = 12 + 16 * i;
        if (record + 16 > font.size())
            break;
        if (std::equal(tag, tag + 4, font.begin() + static_cast<std::ptrdiff_t>(record))) {
            // Kept in 64 bits so that two 32-bit values from the file cannot wrap when added:
            // 0xFFFFFFF0 + 0x20 stays beyond the file's size instead of turning into 0x10.
            std::uint64_t const offset = *u32(font, record + 8);
            std::uint64_t const length = *u32(font, record + 12);
            if (offset + length > font.size())
                return std::nullopt;
            // A view into `font`, not a copy, so it must not outlive those bytes.
            return font.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        }
    }
    return std::nullopt;
}

// Halves go away from zero, so heights above and below the baseline round alike: 2.5 gives 3 and
// -2.5 gives -3.
std::int32_t round_half_away(float v) { return static_cast<std::int32_t>(std::round(v)); }

// One row of a VDMX group: the top and bottom of the cell, measured from the baseline, at one
// pixel size. `y_min` is normally negative, so a row of 13 and -3 is a cell 16 pixels high.
struct VdmxEntry {
    std::uint16_t size = 0;
    std::int16_t y_max = 0;
    std::int16_t y_min = 0;
};

// The groups of the ratio ranges that match 1:1, in order; reading stops at
// the first range or offset outside the table.
std::vector<std::size_t> one_to_one_groups(Bytes vdmx)
{
    std::vector<std::size_t> groups;
    if (vdmx.size() < 6)
        return groups;
    std::uint16_t const ratios = *u16(vdmx, 4);
    for (std::size_t i = 0; i < ratios; ++i) {
        std::size_t const at = 6 + 4 * i;
        if (at + 4 > vdmx.size())
            break;
        std::uint8_t const x = vdmx[at + 1];
        std::uint8_t const y0 = vdmx[at + 2];
        std::uint8_t const y1 = vdmx[at + 3];
        // A range is kept when its x ratio is 1 and 1 lies within y0..y1, or when all three are 0,
        // which stands for every ratio.
        if (!((x == 1 && y0 <= 1 && y1 >= 1) || (x == 0 && y0 == 0 && y1 == 0)))
            continue;
        // The offsets follow the whole list of ranges: with 2 ranges they begin at 6 + 8 = 14, and
        // the second range's offset is at 16. Each counts from the start of the table.
        auto const offset = u16(vdmx, 6 + 4 * std::size_t(ratios) + 2 * i);
        if (!offset)
            break;
        groups.push_back(*offset);
    }
    return groups;
}

// `group` is an offset from the start of the table, as `one_to_one_groups` gives it; the first two
// bytes there are the number of rows.
std::optional<std::uint16_t> group_count(Bytes vdmx, std::size_t group) { return u16(vdmx, group); }

std::optional<VdmxEntry> group_entry(Bytes vdmx, std::size_t group, std::size_t k)
{
    // Rows of 6 bytes follow a 4-byte group header: row 2 of a group at 100 starts at 100 + 4 + 12
    // = 116.
    std::size_t const at = group + 4 + 6 * k;
    if (at + 6 > vdmx.size())
        return std::nullopt;
    return VdmxEntry { *u16(vdmx, at), *i16(vdmx, at + 2), *i16(vdmx, at + 4) };
}

// The VDMX entry of a pixel size over every 1:1 range (the point-size mode).
std::optional<CellMetrics> vdmx_for_size(Bytes font, std::uint16_t size)
{
    auto vdmx = table_in(font, "VDMX");
    if (!vdmx || vdmx->size() < 6)
        return std::nullopt;
    // Goes through the groups until a row has exactly this size. A count or row outside the table
    // ends the whole search with none, without trying the next group.
    for (std::size_t group : one_to_one_groups(*vdmx)) {
        auto const count = group_count(*vdmx, group);
        if (!count)
            return std::nullopt;
        for (std::size_t k = 0; k < *count; ++k) {
            auto entry = group_entry(*vdmx, group, k);
            if (!entry)
                return std::nullopt;
            if (entry->size == size)
                return CellMetrics { entry->size, entry->y_max, entry->y_min };
        }
    }
    return std::nullopt;
}

// winAscent and winDescent of the OS/2 table, when both are there.
std::optional<std::pair<std::uint16_t, std::uint16_t>> win_metrics(Bytes os2)
{
    // 78 is the end of winDescent, two bytes at 76; a shorter table gives neither value.
    if (os2.size() < 78)
        return std::nullopt;
    return std::pair { *u16(os2, 74), *u16(os2, 76) };
}

// The first character of UTF-8 text, U+0000 for none.
char32_t first_char(std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    auto const b = static_cast<std::uint8_t>(utf8[0]);
    // The first byte alone decides the length: 0xE4 is below 0xF0, so three bytes. The bytes after
    // it are not checked, so the text has to be well-formed UTF-8.
    std::size_t const n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (n > utf8.size())
        return 0;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    // Each further byte adds six bits: E4 B8 AD starts as 0x4, becomes 0x138 and ends as U+4E2D.
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<std::uint8_t>(utf8[k]) & 0x3F);
    return c;
}

// The advance widths of the hdmx record of the pixel size. An error when the
// records are too small to hold their own size byte.
struct Hdmx {
    // False makes the caller refuse the face. True with no `widths` is the ordinary case of a size
    // without a record, and advances are then scaled from the outlines.
    bool usable = true;
    std::optional<std::vector<std::uint8_t>> widths;
};

Hdmx hdmx_widths(Bytes font, std::uint16_t pixel_size)
{
    Hdmx out;
    auto hdmx = table_in(font, "hdmx");
    if (!hdmx || hdmx->size() < 8)
        return out;
    // The count is signed in the file; a negative one is taken as no records.
    std::int16_t const records = std::max<std::int16_t>(*i16(*hdmx, 2), 0);
    std::uint32_t const size = *u32(*hdmx, 4);
    // Also keeps `size - 2` below from wrapping.
    if (records > 0 && size < 2) {
        out.usable = false;
        return out;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(records); ++i) {
        // A 64-bit product, because the record size is any 32-bit value the file gives.
        std::uint64_t const at = 8 + std::uint64_t(size) * i;
        if (at + size > hdmx->size())
            break;
        // A record names its size in one byte, so just the low eight bits of the pixel size are
        // compared.
        if ((*hdmx)[static_cast<std::size_t>(at)] == (pixel_size & 0xFF)) {
            // The widths start after the record's two leading bytes and are indexed by glyph. The
            // copy runs to the record's end, so it includes whatever padding the record has.
            auto const first = hdmx->begin() + static_cast<std::ptrdiff_t>(at + 2);
            out.widths = std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(size - 2));
            return out;
        }
    }
    return out;
}

std::vector<std::uint8_t> const& built_in_bytes()
{
    static std::vector<std::uint8_t> const empty;
    FontFace const face = FontFace::bundled(0);
    return face.bytes ? *face.bytes : empty;
}

} // namespace

// ---- Characters ----

std::vector<Char> chars(std::span<const std::uint8_t> bytes, TextCodePage page)
{
    std::vector<Char> out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint8_t const c = bytes[i];
        // A lead byte that ends the text has no partner and is kept as a single character. The
        // second byte is taken as it is, with no check that it can follow this lead.
        if (quelvara_data::text::is_lead_byte(page, c) && i + 1 < bytes.size()) {
            out.push_back({ true, c, bytes[i + 1] });
            i += 2;
        } else {
            out.push_back({ false, c, 0 });
            ++i;
        }
    }
    return out;
}

// ---- Metrics ----

std::optional<CellMetrics> below_vdmx(std::span<const std::uint8_t> font, std::int32_t height, std::uint16_t first_entry_size)
{
    auto os2 = table_in(font, "OS/2");
    auto head = table_in(font, "head");
    if (!os2 || !head || head->size() < 20 || height < 1)
        return std::nullopt;
    auto win = win_metrics(*os2);
    if (!win)
        return std::nullopt;
    std::uint64_t const h = static_cast<std::uint64_t>(height);
    std::uint64_t const l = std::uint64_t(win->first) + win->second;
    if (l == 0)
        return std::nullopt;
    std::uint64_t const upem = *u16(*head, 18);
    // Adding half of `l` makes the integer division round to nearest. With winAscent 1854,
    // winDescent 434, 2048 units per em and height 6, `l` is 2288, the ascent 12268 / 2288 = 5 and
    // the size 13432 / 2288 = 5.
    std::uint64_t const ascent = (win->first * h + l / 2) / l;
    std::uint64_t size = (upem * h + l / 2) / l;
    // Stays under the smallest size the table lists: a first entry of 8 allows 7 at most. The test
    // for 0 keeps the subtraction from wrapping, and the next line lifts a result of 0 to 1.
    size = std::min<std::uint64_t>(size, first_entry_size == 0 ? 0 : first_entry_size - 1u);
    size = std::max<std::uint64_t>(size, 1);
    // The bottom is derived from the ascent, not rounded by itself, so the cell is exactly
    // `height` high: 5 - 6 = -1 in the example above.
    return CellMetrics { static_cast<std::uint16_t>(size), static_cast<std::int32_t>(ascent),
        static_cast<std::int32_t>(static_cast<std::int64_t>(ascent) - static_cast<std::int64_t>(h)) };
}

std::optional<CellMetrics> vdmx_for_height(std::span<const std::uint8_t> font, std::int32_t height)
{
    auto vdmx = table_in(font, "VDMX");
    if (!vdmx || vdmx->size() < 6)
        return std::nullopt;
    auto const groups = one_to_one_groups(*vdmx);
    if (groups.empty())
        return std::nullopt;
    // Just the first matching group is searched here, unlike in `vdmx_for_size`.
    std::size_t const group = groups.front();
    auto const count = group_count(*vdmx, group);
    if (!count)
        return std::nullopt;
    std::optional<VdmxEntry> previous;
    std::uint16_t first_size = 0;
    for (std::size_t k = 0; k < *count; ++k) {
        auto entry = group_entry(*vdmx, group, k);
        if (!entry)
            return std::nullopt;
        if (k == 0)
            first_size = entry->size;
        // An exact fit wins, otherwise the last row before the first one that is too tall. With
        // cells of 14, 16 and 19 pixels, a height of 17 takes the 16-pixel row. This relies on
        // rows in rising order of height.
        std::int32_t const h = entry->y_max - entry->y_min;
        if (h == height)
            return CellMetrics { entry->size, entry->y_max, entry->y_min };
        if (h > height) {
            // Even the first row is too tall, so the size is computed instead and held below that
            // row's.
            if (!previous)
                return below_vdmx(font, height, first_size);
            return CellMetrics { previous->size, previous->y_max, previous->y_min };
        }
        previous = entry;
    }
    // All rows are shorter than the height, or there are none; `bitmap_font` then works from the
    // outline metrics.
    return std::nullopt;
}

std::pair<std::int32_t, std::int32_t> face_extent(FontReader const& face)
{
    auto os2 = face.table("OS/2");
    auto hhea = face.table("hhea");
    // A missing table becomes an empty span, whose reads give none, so the fallbacks below need no
    // separate test for it.
    Bytes const o = os2 ? Bytes(*os2) : Bytes();
    auto const version = u16(o, 0);
    auto const selection = u16(o, 62);
    auto const typo_ascender = i16(o, 68);
    auto const typo_descender = i16(o, 70);
    // Bit 7 of the selection flags asks for the typographic metrics; it is heeded from table
    // version 4 on.
    if (version && *version >= 4 && selection && (*selection & 0x80) != 0 && typo_ascender && typo_descender)
        return { *typo_ascender, *typo_descender };
    Bytes const h = hhea ? Bytes(*hhea) : Bytes();
    std::int32_t ascender = i16(h, 4).value_or(0);
    std::int32_t descender = i16(h, 6).value_or(0);
    // Ascender and descender fall back separately, from hhea to the typographic value to the win
    // value, so the two may come from different tables. Both are in font units.
    if (ascender == 0)
        ascender = typo_ascender.value_or(0) != 0 ? *typo_ascender : u16(o, 74).value_or(0);
    // winDescent counts downwards as a positive number, hence the minus sign.
    if (descender == 0)
        descender = typo_descender.value_or(0) != 0 ? *typo_descender : -std::int32_t(u16(o, 76).value_or(0));
    return { ascender, descender };
}

// ---- Glyph bitmaps ----

std::optional<std::array<std::optional<GlyphBits>, 256>> gdi_glyphs(FontReader& face, std::uint16_t pixel_size, TextCodePage page)
{
    // The size has to be set before any glyph is drawn. If it cannot be, there is no table at all,
    // as opposed to a table with empty entries.
    if (!face.set_hinting(pixel_size))
        return std::nullopt;
    std::array<std::optional<GlyphBits>, 256> table;
    for (int b = 0; b < 256; ++b) {
        // The table is indexed by the byte of the text, not by glyph, so bytes that lead to the
        // same glyph each hold a bitmap.
        char32_t const c = quelvara_data::text::char_of(page, static_cast<std::uint8_t>(b));
        std::uint32_t const glyph = face.glyph_id(c);
        table[static_cast<std::size_t>(b)] = gdi_glyph(face, glyph);
    }
    return table;
}

// ---- The font ----

std::optional<SubtitleFont> SubtitleFont::named_in(std::span<const std::uint8_t> bytes, FontTxt const& fonts, std::string_view name,
    bool cell_height, TextCodePage page)
{
    // False marks the first attempt, which may still switch to the built-in face.
    return bitmap_font(bytes, fonts, name, cell_height, page, false);
}

std::optional<SubtitleFont> SubtitleFont::bitmap_font(std::span<const std::uint8_t> bytes, FontTxt const& fonts, std::string_view name,
    bool cell_height, TextCodePage page, bool fallback)
{
    auto const* definition = fonts.font(name);
    if (!definition)
        return std::nullopt;
    // A face the game's arithmetic would divide by zero with is not used:
    // the built-in face takes its place.
    auto refuse = [&](std::string_view why) -> std::optional<SubtitleFont> {
        // Set on the second attempt: when the built-in face is refused as well, this ends the
        // recursion.
        if (fallback)
            return std::nullopt;
        quelvara_base::log::warn(kFontLog, "font of {}: {}, using the built-in font", name, why);
        auto const& built_in = built_in_bytes();
        if (built_in.empty())
            return std::nullopt;
        // Starts again with the same style name, so the built-in face is fitted to the same
        // height.
        return bitmap_font(built_in, fonts, name, cell_height, page, true);
    };
    SubtitleFont font;
    // The font keeps its own copy, so the caller's bytes may go once this returns. `file` views
    // that copy, which stays where it is when the font is moved.
    font.m_bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    Bytes const file = *font.m_bytes;
    auto head = table_in(file, "head");
    // Tested ahead of parsing because units per em is a divisor in the metrics below.
    if (head && head->size() >= 20 && *u16(*head, 18) == 0)
        return refuse("no units per em");
    auto reader = FontReader::parse(file, 0);
    if (!reader)
        return std::nullopt;
    std::int64_t const upem = reader->units_per_em();
    auto const [ascender, descender] = face_extent(*reader);
    std::int64_t const h = definition->height;
    CellMetrics metrics;
    if (cell_height) {
        auto found = vdmx_for_height(file, definition->height);
        if (found) {
            metrics = *found;
        } else {
            auto os2 = table_in(file, "OS/2");
            auto win = os2 ? win_metrics(*os2) : std::nullopt;
            std::int64_t j = 0;
            std::int64_t k = 0;
            // One of the two may be 0; just when both are, or the table is too short, does the
            // extent from `face_extent` take over. `k` is a depth, positive downwards.
            if (win && (win->first != 0 || win->second != 0)) {
                j = win->first;
                k = win->second;
            } else {
                j = round_half_away(static_cast<float>(ascender));
                k = round_half_away(-static_cast<float>(descender));
            }
            std::int64_t const l = j + k;
            if (l == 0 || upem == 0)
                return refuse("no vertical extent");
            // Picks the em size whose cell comes out `h` high. With 2048 units per em, `j` 1854,
            // `k` 434 and height 20: (40960 + 1144) / 2288 = 18.
            std::int64_t const size = std::max<std::int64_t>((upem * h + l / 2) / l, 1);
            if (size > kMaxPixelSize)
                return refuse("height out of range");
            metrics.pixel_size = static_cast<std::uint16_t>(size);
            // Scales in 64ths of a pixel, rounds, then rounds again to whole pixels. Continuing
            // the example at size 18: 1854 gives 1043 sixty-fourths, so an ascent of 16, and 434
            // gives 244, so a `y_min` of -4. Doing it in one rounding could differ by a pixel.
            metrics.ascent = static_cast<std::int32_t>(((upem / 2 + j * size * 64) / upem + 32) >> 6);
            metrics.y_min = -static_cast<std::int32_t>(((upem / 2 + k * size * 64) / upem + 32) >> 6);
        }
        font.m_line_height = metrics.ascent - metrics.y_min + 1;
        font.m_double_byte = fonts.charset == quelvara2_data::dialog::kCharsetMultiByte;
    } else {
        // Here the height is in points, at 96 pixels to 72 points, rounded by the 36: 12 points
        // give 1188 / 72 = 16. A height of 0 or less becomes 1.
        std::int64_t const size = std::max<std::int64_t>((h * 96 + 36) / 72, 1);
        if (size > kMaxPixelSize)
            return refuse("height out of range");
        if (auto found = vdmx_for_size(file, static_cast<std::uint16_t>(size))) {
            metrics = *found;
        } else {
            // Top and bottom are scaled and rounded separately, so their distance need not equal
            // the style's height.
            float const s = static_cast<float>(size) / static_cast<float>(upem);
            metrics.ascent = round_half_away(s * static_cast<float>(ascender));
            metrics.y_min = round_half_away(s * static_cast<float>(descender));
        }
        metrics.pixel_size = static_cast<std::uint16_t>(size);
        // In this mode lines are spaced by the style's height as written, whatever the cell
        // measures.
        font.m_line_height = definition->height;
        font.m_double_byte = true;
    }
    // A size taken from a VDMX row by height comes straight from the file and has not met these
    // limits yet.
    if (metrics.pixel_size == 0 || metrics.pixel_size > kMaxPixelSize)
        return refuse("height out of range");
    Hdmx hdmx = hdmx_widths(file, metrics.pixel_size);
    if (!hdmx.usable)
        return refuse("hdmx records too short");
    font.m_ascent = metrics.ascent;
    font.m_cell_height = metrics.ascent - metrics.y_min;
    font.m_pixel_size = metrics.pixel_size;
    font.m_advance_widths = std::move(hdmx.widths);
    font.m_partition_codes = fonts.partition_codes;
    font.m_code_page = page;
    font.m_ascender = ascender;
    font.m_descender = descender;
    font.m_units_per_em = static_cast<std::int32_t>(upem);
    // Has to happen while `reader` is still here, before it is moved into the font. When it fails,
    // `m_bitmaps` stays null and the font is still returned.
    if (auto table = gdi_glyphs(*reader, metrics.pixel_size, page))
        font.m_bitmaps = std::make_unique<std::array<std::optional<GlyphBits>, 256>>(std::move(*table));
    font.m_face = std::make_unique<FontReader>(std::move(*reader));
    return font;
}

std::optional<SubtitleFont> SubtitleFont::named_cjk(FontFace const& face, FontTxt const& fonts, std::string_view name, bool cell_height,
    TextCodePage page)
{
    auto const* definition = fonts.font(name);
    if (!definition || !face.bytes)
        return std::nullopt;
    SubtitleFont font;
    // Shares the face's bytes instead of copying them, as `bitmap_font` does.
    font.m_bytes = face.bytes;
    auto reader = FontReader::parse(*font.m_bytes, face.index);
    if (!reader)
        return std::nullopt;
    std::int64_t const h = definition->height;
    std::int64_t size = 0;
    if (cell_height) {
        // The height is the pixel size itself. Neither VDMX nor hdmx is consulted and no bitmaps
        // are made, so these fonts have advances scaled from the outlines and `bitmap` gives null.
        size = std::max<std::int64_t>(h, 1);
        // Limited before the 1 is added so the result fits 32 bits; a size over the limit is
        // refused further down in any case.
        font.m_line_height = static_cast<std::int32_t>(std::min<std::int64_t>(size, kMaxPixelSize) + 1);
        font.m_double_byte = fonts.charset == quelvara2_data::dialog::kCharsetMultiByte;
    } else {
        size = std::max<std::int64_t>((h * 96 + 36) / 72, 1);
        font.m_line_height = definition->height;
        font.m_double_byte = true;
    }
    if (size > kMaxPixelSize) {
        quelvara_base::log::warn(kFontLog, "font of {}: height {} out of range", name, definition->height);
        return std::nullopt;
    }
    font.m_pixel_size = static_cast<std::uint16_t>(size);
    auto ascent = FontFace::cjk_ascent(face, static_cast<float>(size));
    // Without an ascent from the face, 0.88 of the size stands in: 20 pixels give 17.6, so 18.
    font.m_ascent = ascent ? *ascent : round_half_away(static_cast<float>(size) * 0.88f);
    font.m_cell_height = static_cast<std::int32_t>(size);
    font.m_partition_codes = fonts.partition_codes;
    font.m_code_page = page;
    auto const [ascender, descender] = face_extent(*reader);
    font.m_ascender = ascender;
    font.m_descender = descender;
    font.m_units_per_em = reader->units_per_em();
    font.m_face = std::make_unique<FontReader>(std::move(*reader));
    return font;
}

FontFace system_cjk_face(quelvara2_data::Q2Files const& files, TextCodePage page)
{
    auto const index = static_cast<std::uint8_t>(page);
    if (index < 3)
        return FontFace::bundled(index);
    static constexpr std::pair<std::string_view, std::string_view> kFiles[] = {
        { "mingliu.ttc", "PMingLiU" },
        { "simsun.ttc", "SimSun" },
        { "msgothic.ttc", "MS PGothic" },
    };
    // The index is at least 3 here, so the subtraction cannot wrap: 3 takes the first entry, 4 the
    // second, and 5 or more the last.
    auto const [file, family] = kFiles[std::min<std::size_t>(index - 3u, 2)];
    auto bytes = files.install_source().read(file);
    if (!bytes)
        return FontFace::bundled(index);
    // The shared picker falls back to a file's first face; only the family
    // itself is taken here.
    auto has_family = [&, family = family](FontFace const& face) {
        auto reader = FontReader::parse(*face.bytes, face.index);
        if (!reader)
            return false;
        for (auto const& name : reader->names(1)) {
            // The lengths are compared first because `std::equal` is given no end for `family` and
            // would read past it for a longer name.
            if (name.size() == family.size()
                && std::equal(name.begin(), name.end(), family.begin(), [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
                return true;
        }
        return false;
    };
    // The bytes are moved away here, so every later way out uses a bundled face.
    if (auto face = FontFace::player_family(std::move(*bytes), family); face && has_family(*face)) {
        quelvara_base::log::info(kFontLog, "text font: the player's {} ({})", file, family);
        return *face;
    }
    quelvara_base::log::warn(kFontLog, "{}: not a font the port can use", file);
    return FontFace::bundled(index);
}

std::optional<SubtitleFont> SubtitleFont::load(quelvara2_data::Q2Files const& files, FontTxt const& fonts, std::string_view name)
{
    bool const cell_height = files.build().flag_a != 0;
    TextCodePage const page = files.text_code_page();
    // Decided before the style's own font file is looked at: for these pages that file is never
    // read.
    if (static_cast<std::uint8_t>(page) > 2)
        return named_cjk(system_cjk_face(files, page), fonts, name, cell_height, page);
    auto const* definition = fonts.font(name);
    if (!definition)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes;
    // An empty file name skips the read and ends with the built-in font, warning included.
    if (!definition->name.empty())
        bytes = files.read(quelvara2_data::Folder::Loc, definition->name);
    if (!bytes) {
        if (cell_height)
            quelvara_base::log::warn(kFontLog, "Font {} not found, using system font", definition->name);
        else
            quelvara_base::log::warn(kFontLog, "add_font() ERREUR: {} ({}): system font", definition->name, name);
        bytes = built_in_bytes();
        if (bytes->empty())
            return std::nullopt;
    }
    return named_in(*bytes, fonts, name, cell_height, page);
}

// ---- Glyphs and advances ----

std::uint16_t SubtitleFont::glyph_of(Char c) const
{
    char32_t code = 0;
    if (!c.double_byte) {
        code = quelvara_data::text::char_of(m_code_page, c.first);
    } else {
        // In these Big5 ranges the pair is not decoded: `code` stays 0 and the glyph is whatever
        // the face gives for U+0000. Lead byte 0xC6 is split by its second byte, so C6 A1 falls in
        // the range and C6 7E is decoded.
        bool const user_defined = m_code_page == TextCodePage::Big5
            && ((c.first >= 0x81 && c.first <= 0xA0) || (c.first == 0xC6 && c.second > 0xA0) || c.first == 0xC7 || c.first == 0xC8
                || (c.first >= 0xFA && c.first <= 0xFE));
        if (!user_defined) {
            std::uint8_t const pair[2] = { c.first, c.second };
            code = first_char(quelvara_data::text::decode(m_code_page, Bytes(pair, 2)));
        }
    }
    return static_cast<std::uint16_t>(m_face->glyph_id(code));
}

std::uint32_t SubtitleFont::advance(Char c) const
{
    std::uint16_t const glyph = glyph_of(c);
    // Widths recorded for this pixel size win over the outlines. A glyph beyond the record has
    // width 0 and does not fall back to scaling.
    if (m_advance_widths)
        return glyph < m_advance_widths->size() ? (*m_advance_widths)[glyph] : 0;
    std::int32_t const a = m_face->advance(glyph);
    // For a glyph 1139 units wide at 18 pixels and 2048 units per em, this gives 10.01, so an
    // advance of 10.
    float const scale = static_cast<float>(m_pixel_size) / static_cast<float>(m_units_per_em);
    return static_cast<std::uint32_t>(round_half_away(scale * static_cast<float>(a)));
}

std::pair<std::int32_t, std::int32_t> SubtitleFont::extent(std::span<const std::uint8_t> bytes) const
{
    std::uint32_t width = 0;
    // A plain sum of advances with no kerning, and line breaks get no special treatment. Empty
    // text is 0 wide but still one cell high.
    for (Char c : chars(bytes, m_code_page))
        width += advance(c);
    return { static_cast<std::int32_t>(width), m_cell_height };
}

GlyphBits const* SubtitleFont::bitmap(std::uint8_t byte) const
{
    // Null covers a font made without bitmaps as well as a byte whose glyph gave none.
    if (!m_bitmaps)
        return nullptr;
    auto const& entry = (*m_bitmaps)[byte];
    // Points into the table the font owns, so it is good as long as the font keeps that table.
    return entry ? &*entry : nullptr;
}

std::optional<std::span<const std::uint8_t>> SubtitleFont::advance_widths() const
{
    if (!m_advance_widths)
        return std::nullopt;
    // A view of the font's own widths, indexed by glyph and not by character; it must not outlive
    // the font.
    return std::span<const std::uint8_t>(*m_advance_widths);
}

} // namespace quelvara2_engine::subtitle
