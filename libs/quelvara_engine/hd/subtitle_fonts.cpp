// Subtitle fonts: face choice, the vector font's one-bit glyph table and
// cache, drawing at game and window resolution, and the 8x8 bitmap font.
#include "quelvara_engine/hd/subtitle_fonts.h"

#include "quelvara_data/bitmap_font.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <array>
#include <cmath>

namespace quelvara_engine::hd {

namespace {

constexpr char kSubtitleFontsLog[] = "quelvara_engine::subtitles";

using quelvara_base::to_i32;
namespace text = quelvara_data::text;

// ---------------------------------------------------------------- font files

std::mutex g_faces_lock;
// Guarded by `g_faces_lock`, as is `g_bundled`. While it is empty, `find_font` asks the system's
// font folders.
quelvara_data::system_fonts::FontFinder g_finder;
// An empty slot means that the search has not run yet. A failed search is stored as well, as a
// face without bytes, so it is not repeated for later texts. Slots 1 and 2 stay empty because
// `bundled` sends indexes 0 to 2 to slot 0.
std::array<std::optional<FontFace>, 6> g_bundled;

std::optional<FontBytes> find_font(std::string_view name)
{
    // The finder is copied under the lock and called after the lock is released. A slow finder
    // then blocks nobody, and one that comes back into this module for a face does not deadlock on
    // the mutex.
    quelvara_data::system_fonts::FontFinder finder;
    {
        std::lock_guard lock(g_faces_lock);
        finder = g_finder;
    }
    if (finder)
        return finder(name);
    return quelvara_data::system_fonts::system_font_file(name);
}

struct Candidate {
    std::string_view file;
    std::string_view family; // empty: the file's first face
};

// Where the program's faces are looked for, best first.
std::span<const Candidate> candidates(std::uint8_t index)
{
    static constexpr Candidate kLatin[] = { { "LiberationSans-Regular.ttf", "" }, { "DejaVuSans.ttf", "" } };
    static constexpr Candidate kTraditional[] = { { "NotoSerifCJK-Regular.ttc", "Noto Serif CJK TC" },
        { "NotoSansCJK-Regular.ttc", "Noto Sans CJK TC" }, { "DroidSansFallbackFull.ttf", "" } };
    static constexpr Candidate kSimplified[] = { { "NotoSerifCJK-Regular.ttc", "Noto Serif CJK SC" },
        { "NotoSansCJK-Regular.ttc", "Noto Sans CJK SC" }, { "DroidSansFallbackFull.ttf", "" } };
    static constexpr Candidate kJapanese[] = { { "NotoSansCJK-Regular.ttc", "Noto Sans CJK JP" },
        { "NotoSerifCJK-Regular.ttc", "Noto Serif CJK JP" }, { "DroidSansFallbackFull.ttf", "" } };
    // The numbers are the slots of `g_bundled`, which for 3 to 5 are also the code page values
    // used in `for_release`. The three CJK lists name the same collection files and differ in the
    // family to pick from them and in the order.
    switch (index) {
    case 3:
        return kTraditional;
    case 4:
        return kSimplified;
    case 5:
        return kJapanese;
    default:
        return kLatin;
    }
}

FontFace find_bundled(std::uint8_t index)
{
    for (auto const& c : candidates(index)) {
        auto bytes = find_font(c.file);
        if (!bytes)
            continue;
        // `pick_face` falls back to the first face that parses, so a candidate file is passed over
        // only when none of its faces parses, not when the family is absent.
        auto picked = pick_face(*bytes, c.family);
        if (!picked)
            continue;
        return FontFace { FontFace::Source::Embedded, std::make_shared<const FontBytes>(std::move(*bytes)), *picked };
    }
    if (index >= 3) {
        quelvara_base::log::warn(kSubtitleFontsLog, "no Chinese or Japanese face found (looked for {}): those texts are drawn blank",
            candidates(index).front().file);
        // This takes `g_faces_lock` again through `bundled`, so `find_bundled` must be called with
        // the lock released. The recursion ends there, as slot 0 never reaches this branch. The
        // Latin face is then stored in the CJK slot too, so the warning is not repeated for each
        // text.
        return FontFace::bundled(0);
    }
    quelvara_base::log::warn(kSubtitleFontsLog, "no Latin text face found (looked for {}): texts are not drawn", candidates(index).front().file);
    return FontFace {};
}

// ---------------------------------------------------------------- helpers

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }

// Reads four bytes without a bounds check, so callers test the size first. The bytes are widened
// to unsigned before shifting, because a top byte of 0x80 or more would otherwise land in the sign
// bit of an int.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Folds A to Z only and compares other bytes exactly, so the result does not depend on the locale.
bool same_ascii_letters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The OS/2 ascent metric of a face: usWinAscent for a player's file,
// sTypoAscender for the program's own faces; 0 when the table is too short.
std::optional<std::int32_t> os2_ascent(FontReader const& reader, FontFace::Source source)
{
    // A missing table and a short one are told apart: on none, `build` keeps the ascent it took
    // from the reader, while a short table gives an ascent of 0.
    auto os2 = reader.table("OS/2");
    if (!os2)
        return std::nullopt;
    // Each size test covers the last byte of its field: two bytes at 74 need 76, two at 68 need
    // 70. The first metric is unsigned and the second signed, hence the extra cast through int16.
    if (source == FontFace::Source::Loaded)
        return os2->size() >= 76 ? std::int32_t(be16(*os2, 74)) : 0;
    return os2->size() >= 70 ? std::int32_t(static_cast<std::int16_t>(be16(*os2, 68))) : 0;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t round_i(float v) { return to_i32(std::round(v)); }

// The lead byte alone decides the length, and each later byte adds six bits. E4 B8 AD has length 3
// and starts at 4, then becomes 0x138 and finally 0x4E2D. A sequence cut off by the end of the
// text is dropped.
std::u32string utf8_to_u32(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto const b = static_cast<std::uint8_t>(s[i]);
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        if (i + n > s.size())
            break;
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
        // The replacement character and surrogate values become 0. The character keeps its place
        // in the layout, but `draw_hd` skips it as a control character.
        out.push_back(c == 0xFFFD || (c >= 0xD800 && c < 0xE000) ? 0 : c);
        i += n;
    }
    return out;
}

// The span borrows from the face, so the face must outlive it and every reader parsed from it. A
// face without bytes gives an empty span instead of a null dereference.
std::span<const std::uint8_t> bytes_of(FontFace const& face)
{
    return face.bytes ? std::span<const std::uint8_t>(*face.bytes) : std::span<const std::uint8_t>();
}

// Mixes `a` 256ths of the colour into the old pixel, with `a` from 0 to 256: 0 keeps the old pixel
// and 256 gives the colour exactly. Red and blue share one multiplication because each weighted
// sum is at most 255 * 256 = 65280, which fits its 16 bits, so blue cannot carry into red. Results
// truncate: 255 over 0 at a = 128 gives 127.
std::uint32_t blend(std::uint32_t old, std::uint32_t colour, std::uint32_t a)
{
    std::uint32_t const na = 256 - a;
    std::uint32_t const rb = (((old & 0x00FF00FFu) * na + (colour & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
    std::uint32_t const g = (((old & 0x0000FF00u) * na + (colour & 0x0000FF00u) * a) >> 8) & 0x0000FF00u;
    std::uint32_t const top = (((old >> 24) * na + (colour >> 24) * a) >> 8) << 24;
    return rb | g | top;
}

} // namespace

void set_font_finder(quelvara_data::system_fonts::FontFinder finder)
{
    std::lock_guard lock(g_faces_lock);
    g_finder = std::move(finder);
    // Cleared under the same lock that swaps the finder, so the next `bundled` call searches
    // again. Faces already handed out stay valid, since they share ownership of their bytes.
    g_bundled = {};
}

// ---------------------------------------------------------------- faces

FontFace FontFace::bundled(std::uint8_t index)
{
    // Clamping keeps larger indexes inside the six slots; they get the Japanese face.
    index = std::min<std::uint8_t>(index, 5);
    std::uint8_t const slot = index <= 2 ? 0 : index; // one Latin copy for three indexes
    {
        std::lock_guard lock(g_faces_lock);
        if (g_bundled[slot])
            return *g_bundled[slot];
    }
    // The search runs unlocked because `find_font` and the Latin fallback lock the same
    // non-recursive mutex. Two threads may therefore search at once; the first to store wins and
    // both return the stored face. That matters to `FontFace::same_as`, which compares the bytes
    // by pointer and not by content.
    FontFace face = find_bundled(slot);
    std::lock_guard lock(g_faces_lock);
    if (!g_bundled[slot])
        g_bundled[slot] = face;
    return *g_bundled[slot];
}

std::optional<std::uint32_t> pick_face(std::span<const std::uint8_t> bytes, std::string_view family)
{
    // A plain font file counts as a collection of one face. With the "ttcf" tag the face count is
    // the big-endian number at bytes 8 to 11, which is why more than 11 bytes are required.
    std::uint32_t count = 1;
    if (bytes.size() > 11 && bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f')
        count = be32(bytes, 8);
    std::optional<std::uint32_t> first;
    // A collection cannot hold more faces than its header has room for.
    count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() / 4, 0xFFFF)));
    for (std::uint32_t i = 0; i < count; ++i) {
        auto reader = FontReader::parse(bytes, i);
        if (!reader)
            continue;
        // Remembered as the fallback while the loop goes on looking for the family. Faces that do
        // not parse are skipped, so this need not be index 0.
        if (!first)
            first = i;
        // Name 1 is the family name in the font's name table. A face can carry several, for
        // instance one per language, and a match on one of them is enough.
        for (auto const& name : reader->names(1))
            if (same_ascii_letters(name, family))
                return i;
    }
    return first;
}

std::optional<FontFace> FontFace::player_family(FontBytes file, std::string_view family)
{
    auto index = pick_face(file, family);
    if (!index)
        return std::nullopt;
    auto reader = FontReader::parse(file, *index);
    if (!reader)
        return std::nullopt;
    auto const names = reader->names(1);
    std::string const name = names.empty() ? std::string() : names.front();
    double version = 0.0;
    // The revision in "head" is a 16.16 fixed-point number: 0x00050000 is 5.0 and 0x00078000 is
    // 7.5. Without a usable table the version stays 0.0, so a MingLiU whose version cannot be read
    // is refused below.
    if (auto head = reader->table("head"); head && head->size() >= 8)
        version = static_cast<double>(static_cast<std::int32_t>(be32(*head, 4))) / 65536.0;
    if ((same_ascii_letters(name, "mingliu") || same_ascii_letters(name, "pmingliu")) && version < 7.0) {
        quelvara_base::log::warn(kSubtitleFontsLog, "{} {:.2f}: its glyphs need its hinting; not used", name, version);
        return std::nullopt;
    }
    reader.reset(); // the reader borrows the bytes that move into the face
    return FontFace { Source::Loaded, std::make_shared<const FontBytes>(std::move(file)), *index };
}

FontFace FontFace::for_release(TextCodePage page, std::optional<FontBytes> file)
{
    auto const cp = static_cast<std::uint8_t>(page);
    if (!text::is_double_byte(page))
        return bundled(cp);
    static constexpr std::string_view kFiles[] = { "mingliu.ttc", "simsun.ttc", "msgothic.ttc" };
    static constexpr std::string_view kFamilies[] = { "MingLiU", "SimSun", "MS PGothic" };
    // Indexing by `cp - 3` relies on the double-byte pages being numbered 3, 4 and 5 in the order
    // of both arrays. A new double-byte page needs an entry in each, and a slot in `g_bundled`.
    std::string_view const file_name = kFiles[cp - 3];
    if (!file) {
        quelvara_base::log::info(kSubtitleFontsLog, "no {} beside the game's files", file_name);
        return bundled(cp);
    }
    // The bytes are moved in and are gone even when the face is refused; the fallback below does
    // not need them.
    if (auto face = player_family(std::move(*file), kFamilies[cp - 3])) {
        quelvara_base::log::info(kSubtitleFontsLog, "subtitles: the player's {} (face {})", file_name, face->index);
        return *face;
    }
    quelvara_base::log::warn(kSubtitleFontsLog, "{}: not a font the port can use", file_name);
    return bundled(cp);
}

std::optional<std::int32_t> FontFace::cjk_ascent(FontFace const& face, float size)
{
    auto reader = FontReader::parse(bytes_of(face), face.index);
    if (!reader)
        return std::nullopt;
    auto metric = os2_ascent(*reader, face.source);
    if (!metric)
        return std::nullopt;
    // Font units become pixels through the em: size 13 with a metric of 880 in a 1000-unit em
    // gives 11.44, rounded to 11. `build` uses the same formula for double-byte pages.
    return round_i(size * static_cast<float>(*metric) / static_cast<float>(reader->units_per_em()));
}

std::optional<FontBytes> system_font(TextCodePage page)
{
    if (page != TextCodePage::ShiftJis)
        return std::nullopt;
    // Goes through `find_font`, so a finder set with `set_font_finder` applies here as well.
    return find_font("msgothic.ttc");
}

// ---------------------------------------------------------------- vector font

SubtitleFont::SubtitleFont(SubtitleFont&&) noexcept = default;
SubtitleFont& SubtitleFont::operator=(SubtitleFont&&) noexcept = default;
SubtitleFont::~SubtitleFont() = default;

SubtitleFont SubtitleFont::with_size(float size) { return build(FontFace::bundled(0), TextCodePage::Windows1252, size); }

// Prepares everything that does not depend on the text. Single-byte pages get their whole glyph
// table here, while double-byte pages start with an empty cache that `walk` fills. A face that
// does not parse still yields a font object, with `usable()` false.
SubtitleFont SubtitleFont::build(FontFace face, TextCodePage page, float size)
{
    SubtitleFont font;
    font.m_face = std::move(face);
    font.m_code_page = page;
    font.m_size = size;
    // Held by pointer because a mutex cannot be moved and the font must be. A moved-from font has
    // no lock left, so it must not lay out double-byte text.
    font.m_cache_lock = std::make_unique<std::mutex>();
    // Sized before the parse, so `walk` can index it with any byte value even when the face fails;
    // the glyphs are then empty with advance 0.
    font.m_table.resize(text::is_double_byte(page) ? 0 : 256);
    auto reader = FontReader::parse(bytes_of(font.m_face), font.m_face.index);
    if (!reader) {
        if (font.m_face.bytes)
            quelvara_base::log::error(kSubtitleFontsLog, "subtitle font: the face does not parse; texts are not drawn");
        return font;
    }
    font.m_usable = true;
    float const em = static_cast<float>(reader->ascender() - reader->descender());
    // `size` is pixels per em, but `GlyphBits::of` expects the pixel height of ascender minus
    // descender. With ascender 900, descender -300, a 1000-unit em and size 13, the scale is 13 *
    // 1200 / 1000 = 15.6, and the ascent below is 11.7, rounded up to 12.
    font.m_scale = size * em / static_cast<float>(reader->units_per_em());
    font.m_ascent = to_i32(std::ceil(font.m_scale / em * static_cast<float>(reader->ascender())));
    if (text::is_double_byte(page)) {
        // Double-byte pages replace the ascent computed above with the OS/2 one, which is rounded
        // to nearest and not up. Without that table the first value stands.
        if (auto metric = os2_ascent(*reader, font.m_face.source))
            font.m_ascent = round_i(size * static_cast<float>(*metric) / static_cast<float>(reader->units_per_em()));
        return font;
    }
    // Filling the table up front lets single-byte texts be drawn without the lock and lets
    // `glyph_of_byte` hand out a reference.
    for (std::size_t b = 0; b < 256; ++b)
        font.m_table[b] = GlyphBits::of(*reader, text::char_of(page, static_cast<std::uint8_t>(b)), false, font.m_scale, font.m_scale);
    return font;
}

// The one layout routine behind `draw`, `width` and `draw_hd`, which is what keeps their positions
// in agreement. For double-byte pages `each` runs with the cache lock held, so it must not call
// `walk` on the same font.
template<typename Each>
void SubtitleFont::walk(std::string_view text, std::int32_t x, std::int32_t limit, Each&& each) const
{
    std::int64_t pen = x;
    auto step = [&](GlyphBits const& g, char32_t c) {
        // Tests the first column past the glyph's ink, not the advance. With x = 5 and max_width =
        // 630 the limit is 636, so a glyph whose last column is 635 still fits. The first glyph
        // that fails ends the text, even if a narrower one follows.
        if (pen + g.left + g.width > limit)
            return false;
        each(g, c, static_cast<std::int32_t>(pen));
        pen += g.advance;
        return true;
    };
    if (!text::is_double_byte(m_code_page)) {
        for (char ch : text) {
            auto const b = static_cast<std::uint8_t>(ch);
            if (!step(m_table[b], text::char_of(m_code_page, b)))
                return;
        }
        return;
    }
    // Held for the whole text, because const calls from several threads may insert into the cache.
    std::lock_guard lock(*m_cache_lock);
    std::optional<FontReader> reader;
    for (char32_t c : utf8_to_u32(text::decode(m_code_page, text))) {
        auto it = m_cache.find(c);
        if (it == m_cache.end()) {
            // Parsed at the first cache miss, so a text made of cached characters does not parse
            // the font at all.
            if (!reader)
                reader = FontReader::parse(bytes_of(m_face), m_face.index);
            GlyphBits g = reader ? GlyphBits::of(*reader, c, true, m_scale, m_scale) : GlyphBits {};
            // A missing ideograph still takes a full em.
            if (c >= 0x80 && (!reader || reader->glyph_id(c) == 0))
                g.advance = round_i(m_size);
            // The character alone can be the key because face, scale and size are fixed once
            // `build` has returned.
            it = m_cache.emplace(c, std::move(g)).first;
        }
        if (!step(it->second, c))
            return;
    }
}

void SubtitleFont::draw(std::span<std::uint16_t> frame, std::size_t stride, std::size_t height, std::string_view text,
    std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint16_t colour) const
{
    std::int64_t const limit = std::int64_t(x) + max_width + 1;
    std::int64_t const baseline = std::int64_t(y) + m_ascent;
    // Rows are limited both by the height and by what the buffer really holds. A stride of 0 gives
    // no rows and avoids the division.
    std::size_t const rows = std::min(height, stride == 0 ? 0 : frame.size() / stride);
    walk(text, x, static_cast<std::int32_t>(std::clamp<std::int64_t>(limit, INT32_MIN, INT32_MAX)), [&](GlyphBits const& g, char32_t, std::int32_t pen) {
        for (std::int32_t i = 0; i < g.height; ++i) {
            std::int64_t const fy = baseline + g.top + i;
            if (fy < 0 || fy >= static_cast<std::int64_t>(rows))
                continue;
            for (std::int32_t j = 0; j < g.width; ++j) {
                std::int64_t const fx = std::int64_t(pen) + g.left + j;
                if (fx < 0 || fx >= static_cast<std::int64_t>(stride) || !g.at(j, i))
                    continue;
                frame[static_cast<std::size_t>(fy) * stride + static_cast<std::size_t>(fx)] = colour;
            }
        }
    });
}

std::int32_t SubtitleFont::width(std::string_view text) const
{
    std::int64_t sum = 0;
    // The largest limit keeps the stop rule from cutting an ordinary text short. The sum counts
    // advances, so blank space after the last glyph's ink is included.
    walk(text, 0, INT32_MAX, [&](GlyphBits const& g, char32_t, std::int32_t) { sum += g.advance; });
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

void SubtitleFont::draw_hd(std::span<std::uint32_t> out, std::size_t stride, PictureRect rect, std::string_view text,
    std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint32_t colour, std::size_t first_row) const
{
    if (!m_usable || stride == 0 || rect.w <= 0 || rect.h <= 0)
        return;
    // Layout is done first, in game pixels, and drawing after it. Characters therefore start where
    // `draw` puts them and the text is cut at the same glyph, and the cache lock is free again
    // before the slower rasterising starts.
    std::vector<Placed> placed;
    std::int64_t const limit = std::int64_t(x) + max_width + 1;
    walk(text, x, static_cast<std::int32_t>(std::clamp<std::int64_t>(limit, INT32_MIN, INT32_MAX)),
        [&](GlyphBits const&, char32_t c, std::int32_t pen) { placed.push_back({ c, pen }); });
    auto reader = FontReader::parse(bytes_of(m_face), m_face.index);
    if (!reader)
        return;
    // A 1280x960 picture gives 2 for both factors: pen 100 goes to column 200 of the picture, and
    // a 13 pixel em becomes 26.
    float const fx = static_cast<float>(rect.w) / 640.0f;
    float const fy = static_cast<float>(rect.h) / 480.0f;
    float const em = static_cast<float>(reader->ascender() - reader->descender());
    // Glyphs take the vertical factor in both directions, so a picture that is not 4:3 changes the
    // spacing of the letters but not their shapes.
    float const scale = fy * m_size * em / static_cast<float>(reader->units_per_em());
    float const baseline = fy * static_cast<float>(y + m_ascent) + static_cast<float>(rect.y);
    std::int64_t const rows = static_cast<std::int64_t>(out.size() / stride);
    std::int64_t const x_end = std::min<std::int64_t>(std::int64_t(rect.x) + rect.w, static_cast<std::int64_t>(stride));
    std::int64_t const y_end = std::min<std::int64_t>(std::int64_t(rect.y) + rect.h, rows);
    for (auto const& p : placed) {
        if (p.c < 0x20)
            continue;
        std::uint32_t const glyph = reader->glyph_id(p.c);
        // Glyph 0 is the font's missing-glyph shape. Nothing is drawn for it, but the space it
        // took in the layout remains.
        if (glyph == 0)
            continue;
        auto cov = reader->coverage(glyph, scale, scale, fx * static_cast<float>(p.pen) + static_cast<float>(rect.x), baseline);
        if (!cov)
            continue;
        for (std::int32_t i = 0; i < cov->height; ++i) {
            std::int64_t const py = std::int64_t(cov->top) + i;
            // Clips to the picture, the buffer and `first_row` together. Blending is not
            // repeatable, so a row drawn twice would come out heavier at its soft edges.
            if (py < std::max(rect.y, 0) || py < static_cast<std::int64_t>(first_row) || py >= y_end)
                continue;
            for (std::int32_t j = 0; j < cov->width; ++j) {
                std::int64_t const px = std::int64_t(cov->left) + j;
                if (px < std::max(rect.x, 0) || px >= x_end)
                    continue;
                std::uint32_t const v = cov->values[static_cast<std::size_t>(i) * static_cast<std::size_t>(cov->width) + static_cast<std::size_t>(j)];
                // Coverage v / 255 in 256ths, truncated: full coverage is 256.
                std::uint32_t const a = v * 256 / 255;
                if (a == 0)
                    continue;
                auto& pixel = out[static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px)];
                pixel = blend(pixel, colour, a);
            }
        }
    }
}

// ---------------------------------------------------------------- bitmap font

std::optional<BitmapFont> BitmapFont::from_bytes(std::span<const std::uint8_t> bytes)
{
    auto glyphs = quelvara_data::bitmap_font::read(bytes);
    if (!glyphs)
        return std::nullopt;
    BitmapFont font;
    // The glyph data is copied, so the input bytes need not outlive the font.
    font.m_glyphs.assign(glyphs->bytes().begin(), glyphs->bytes().end());
    return font;
}

void BitmapFont::draw(std::span<std::uint16_t> frame, std::size_t stride, std::string_view text, std::int32_t x,
    std::int32_t y, std::uint16_t colour) const
{
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Going through uint8 keeps bytes from 0x80 up at 128 to 255; a signed char would give a
        // huge index into the glyph data.
        std::size_t const c = static_cast<std::uint8_t>(text[k]);
        for (std::int64_t r = 0; r < 8; ++r) {
            for (std::int64_t j = 0; j < 8; ++j) {
                if (m_glyphs[c * 64 + static_cast<std::size_t>(r * 8 + j)] == 0)
                    continue;
                std::int64_t const index = (std::int64_t(y) + r) * static_cast<std::int64_t>(stride) + x + 8 * static_cast<std::int64_t>(k) + j;
                if (index >= 0 && index < static_cast<std::int64_t>(frame.size()))
                    frame[static_cast<std::size_t>(index)] = colour;
            }
        }
    }
}

void BitmapFont::draw_hd(std::span<std::uint32_t> out, std::size_t stride, PictureRect rect, std::string_view text,
    std::int32_t x, std::int32_t y, std::uint32_t colour, std::size_t first_row) const
{
    if (stride == 0)
        return;
    std::int64_t const rows = static_cast<std::int64_t>(out.size() / stride);
    // Clamped while still unsigned, so a huge `first_row` cannot turn negative in the cast. A
    // value past the buffer draws nothing.
    auto const top = static_cast<std::int64_t>(std::min<std::size_t>(first_row, out.size() / stride));
    for (std::size_t k = 0; k < text.size(); ++k) {
        std::size_t const c = static_cast<std::uint8_t>(text[k]);
        for (std::int64_t r = 0; r < 8; ++r) {
            for (std::int64_t j = 0; j < 8; ++j) {
                if (m_glyphs[c * 64 + static_cast<std::size_t>(r * 8 + j)] == 0)
                    continue;
                // The same linear index that `draw` forms for a frame of stride 640, so a text
                // crossing the right edge continues one row lower in both. With x = 636, y = 10
                // and column j = 5 of the first character, g is 7041, which is column 1 of row 11.
                std::int64_t const g = (std::int64_t(y) * 640 + x) + 8 * static_cast<std::int64_t>(k) + r * 640 + j;
                if (g < 0 || g >= 307'200)
                    continue;
                std::int64_t const gx = g % 640;
                std::int64_t const gy = g / 640;
                // Each frame pixel becomes a block whose end is computed exactly like the start of
                // the next, so blocks neither overlap nor leave gaps. At a picture width of 1000,
                // column 0 covers 0 to 1 and column 1 covers 1 to 3, ends excluded. In a picture
                // smaller than the frame some blocks are empty.
                std::int64_t const x0 = rect.x + gx * rect.w / 640;
                std::int64_t const x1 = rect.x + (gx + 1) * rect.w / 640;
                std::int64_t const y0 = rect.y + gy * rect.h / 480;
                std::int64_t const y1 = rect.y + (gy + 1) * rect.h / 480;
                for (std::int64_t py = y0; py < y1; ++py) {
                    if (py < top || py >= rows)
                        continue;
                    // Columns are clipped to the buffer's row here; without it a block past the
                    // edge would write into a neighbouring row.
                    for (std::int64_t px = std::max<std::int64_t>(x0, 0); px < std::min<std::int64_t>(x1, static_cast<std::int64_t>(stride)); ++px)
                        out[static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px)] = colour;
                }
            }
        }
    }
}

} // namespace quelvara_engine::hd
