// The embedded GDI metric tables and the metrics of double-byte fonts.
#include "quelvara3_engine/text/gdi_font.h"

#include "quelvara3_engine/text/layout.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/text.h"
#include "quelvara_engine/hd/font_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>

namespace quelvara3_engine::text {

namespace tables {
// The two tables' text, embedded by the build from text/gdi_abc_*.txt.
std::span<const std::uint8_t> charset_0();
std::span<const std::uint8_t> charset_238();
} // namespace tables

namespace {

using quelvara_engine::hd::FontReader;

// ---------------------------------------------------------------- table text

// The words of a table line, between runs of white space.
std::vector<std::string_view> words_of(std::string_view line) { return quelvara_base::split_words_if(line, quelvara_base::is_ascii_space); }

// An optionally signed decimal that fits in 32 bits; anything else is 0.
std::int32_t number(std::string_view word)
{
    // std::from_chars accepts a minus sign but no plus, so a leading '+' is taken off first: "+7"
    // reads as 7.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    std::int32_t value = 0;
    auto const [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check turns down trailing characters, so "12px" gives 0 rather than 12; a value past
    // 32 bits arrives as an error and gives 0 too.
    if (word.empty() || error != std::errc() || end != word.data() + word.size())
        return 0;
    return value;
}

// A line with too few words reads the missing ones as 0 instead of indexing past the end, so the
// callers need no length checks.
std::int32_t word_at(std::vector<std::string_view> const& words, std::size_t i) { return i < words.size() ? number(words[i]) : 0; }

// Starts a font from the words of a "FONT" line: the height is word 2, the metrics stand at fixed
// distances after the word "tm". The widths stay 0 until the ABC lines that follow fill them.
GdiFont open_font(std::vector<std::string_view> const& words)
{
    GdiFont font;
    font.height = word_at(words, 2);
    std::size_t t = 0;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == "tm") {
            t = i;
            break;
        }
    font.line_height = word_at(words, t + 1);
    font.ascent = word_at(words, t + 2);
    font.average_width = word_at(words, t + 6);
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == "charset") {
            std::int32_t const cs = word_at(words, i + 1);
            // A number outside the byte range becomes 0 instead of being cut to eight bits, where
            // 494 would turn into 238 and select the other code page.
            font.charset = cs >= 0 && cs <= 255 ? static_cast<std::uint8_t>(cs) : 0;
            break;
        }
    return font;
}

// Both tables are parsed on the first call, whichever charset is asked for; the language makes
// this initialisation thread-safe. The maps are const afterwards, so the pointers `arial_charset`
// hands out into them stay valid.
std::map<std::int32_t, GdiFont> const& table_of(std::uint8_t charset)
{
    static auto const western = parse_table(tables::charset_0());
    static auto const central = parse_table(tables::charset_238());
    return charset == 238 ? central : western;
}

// ---------------------------------------------------------------- faces

std::span<const std::uint8_t> bytes_of(FontFace const& face)
{
    return face.bytes ? std::span<const std::uint8_t>(*face.bytes) : std::span<const std::uint8_t>();
}

// Reads a big-endian signed value, as font tables store them: the bytes FF 38 give -200. Nothing
// is checked here, so the caller must make sure that the table holds at least `at + 2` bytes.
std::int16_t s16(std::vector<std::uint8_t> const& table, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(table[at] << 8 | table[at + 1]));
}

std::int32_t round_half_away(float v) { return quelvara_base::to_i32(std::round(v)); }

// The first character of UTF-8 text; U+0000 when empty or malformed.
char32_t first_char(std::string_view s)
{
    if (s.empty())
        return 0;
    auto const b = static_cast<std::uint8_t>(s[0]);
    std::size_t const n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || s.size() < n)
        return 0;
    // The lead byte keeps its payload bits and each further byte adds six: C3 A9 starts as 3, and
    // 3 << 6 | 0x29 gives U+00E9.
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t i = 1; i < n; ++i)
        c = c << 6 | (static_cast<std::uint8_t>(s[i]) & 0x3Fu);
    return c;
}

using CacheKey = std::tuple<FontFace::Source, std::size_t, std::uint32_t, std::int32_t, TextCodePage, std::uint8_t>;

// A double-byte face parsed once, and each character looked up in it so
// far, keyed by (code page, the character's bytes packed as the byte or
// 0x10000 | lead << 8 | trail): without them each layout and each drawing
// parsed the face and decoded every character through iconv again.
struct KnownFace {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes; // keeps the key's address from being reused
    std::shared_ptr<const FontReader> reader;               // null when the face does not parse
    std::map<std::pair<TextCodePage, std::uint32_t>, DbcsGlyph> glyphs;
};

// Faces are few (the Big5 one, the Simplified-Chinese substitution's); a
// cache that grows past this is emptied.
constexpr std::size_t kKnownFaces = 16;

// The one lock guards the map of faces and also the glyph map inside each entry, so a `KnownFace`
// reference may be used only while it is held.
struct KnownFaces {
    std::mutex lock;
    std::map<std::pair<void const*, std::uint32_t>, KnownFace> faces; // by (face bytes, face index)
};

KnownFaces& known_faces()
{
    static KnownFaces known;
    return known;
}


} // namespace

// `open` holds the block being read until the next FONT line or the end of the text stores it. ABC
// lines before the first FONT line have no font to go to and are passed over.
std::map<std::int32_t, GdiFont> parse_table(Bytes text)
{
    std::map<std::int32_t, GdiFont> out;
    std::optional<GdiFont> open;
    auto close = [&] {
        if (open)
            out.insert_or_assign(open->height, std::move(*open));
        open.reset();
    };
    std::string_view const all(reinterpret_cast<char const*>(text.data()), text.size());
    for (std::string_view const line : quelvara_base::split_lines(all)) {
        auto const words = words_of(line);
        if (words.empty())
            continue;
        if (words[0] == "FONT") {
            close();
            open = open_font(words);
        } else if (words[0] == "ABC" && open) {
            std::int32_t const byte = word_at(words, 1);
            // Keeps the index inside the 256 entries of `abc`; a line for byte 300 is skipped and
            // the block goes on.
            if (byte < 0 || byte > 255)
                continue;
            open->abc[static_cast<std::size_t>(byte)] = Abc { word_at(words, 2), word_at(words, 3), word_at(words, 4) };
        }
    }
    // No FONT line follows the last block, so without this call the final font would be lost.
    close();
    return out;
}

GdiFont const* GdiFont::arial_charset(std::int32_t height, std::uint8_t charset)
{
    auto const& table = table_of(charset);
    auto it = table.find(height);
    return it == table.end() ? nullptr : &it->second;
}

GdiFont GdiFont::double_byte(FontFace face, std::int32_t height, TextCodePage code_page, std::uint8_t charset)
{
    // A height of 0 or below is computed as 1 pixel, while `font.height` keeps the number asked
    // for.
    std::int32_t const f = std::max(height, 1);
    float em = static_cast<float>(f);
    std::optional<std::int32_t> average;
    if (auto reader = FontReader::parse(bytes_of(face), face.index)) {
        std::int64_t const units = reader->units_per_em();
        auto os2 = reader->table("OS/2");
        // A loaded face is scaled so that its ascent plus descent fills the height. With height
        // 24, 1024 units per em, ascent 880 and descent 320, the em is (24 * 1024 + 600) / 1200 =
        // 20 pixels; the added half divisor rounds to nearest. Without usable numbers the em stays
        // the pixel height.
        if (face.source == FontFace::Source::Loaded && os2 && os2->size() >= 76) {
            std::int64_t const a = s16(*os2, 74);
            std::int64_t t = 0;
            if (os2->size() >= 78) {
                std::int64_t const sum = a + std::abs(static_cast<std::int64_t>(s16(*os2, 76)));
                t = sum > 0 ? sum : 0;
            } else if (a >= 1) {
                t = a;
            }
            // GDI's cell height (ascent plus descent) turned into an em size.
            if (t > 0)
                em = static_cast<float>(std::clamp<std::int64_t>((f * units + t / 2) / t, 1, INT32_MAX));
        }
        if (os2 && os2->size() >= 4)
            average = round_half_away(em * static_cast<float>(s16(*os2, 2)) / static_cast<float>(units));
    }
    GdiFont font;
    // Half the height stands in when the face gives no average. The minimum of 1 matters to
    // `guess` in layout.cpp, which divides by this width.
    font.average_width = std::max(average.value_or(f / 2), 1);
    font.ascent = FontFace::cjk_ascent(face, em).value_or(round_half_away(em * 0.88f));
    font.height = height;
    font.line_height = f;
    font.charset = charset;
    // The face is moved last because the parsing and `cjk_ascent` above still read it.
    font.dbcs = std::make_shared<const Dbcs>(Dbcs { std::move(face), em, code_page, 32 });
    return font;
}

GdiFont const& GdiFont::double_byte_cached(FontFace const& face, std::int32_t height, TextCodePage code_page, std::uint8_t charset)
{
    static std::mutex lock;
    static std::deque<std::pair<CacheKey, GdiFont>> cache; // a deque keeps what it hands out in place
    CacheKey const key { face.source, face.bytes ? face.bytes->size() : 0, face.index, height, code_page, charset };
    // Held while a missing font is built, so two threads asking for the same one do not both build
    // it. Entries are not removed, so the returned reference outlives the lock.
    std::lock_guard guard(lock);
    for (auto const& [k, font] : cache)
        if (k == key)
            return font;
    return cache.emplace_back(key, double_byte(face, height, code_page, charset)).second;
}

std::vector<std::int32_t> GdiFont::dx(Bytes run) const
{
    std::vector<std::int32_t> out(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        Abc const& w = abc[run[i]];
        // A negative a is kept even on the first byte. For a run of one byte both rules apply: a =
        // 2, b = 5, c = -1 gives 0 + 5 + 0 = 5. `single_byte_lines` measures by the same rules, so
        // change them together.
        std::int32_t const a = i == 0 && w.a >= 0 ? 0 : w.a;
        std::int32_t const c = i + 1 == run.size() && w.c < 0 ? 0 : w.c;
        out[i] = a + w.b + c;
    }
    return out;
}

TextCodePage GdiFont::code_page() const
{
    if (dbcs)
        return dbcs->code_page;
    return charset == 238 ? TextCodePage::Windows1250 : TextCodePage::Windows1252;
}

char32_t Dbcs::char_of(Bytes character) const
{
    if (code_page == TextCodePage::Big5 && character.size() == 2) {
        std::uint8_t const lead = character[0];
        // The user-defined and reserved areas have no character.
        if ((lead >= 0x81 && lead <= 0xA0) || lead == 0xC7 || lead == 0xC8 || lead >= 0xFA || (lead == 0xC6 && character[1] > 0xA0))
            return 0;
    }
    return first_char(quelvara_data::text::decode(code_page, character));
}

std::vector<std::int32_t> Dbcs::advances(Bytes text) const
{
    // `glyphs` and `reader` each take the cache's lock and release it again; the mutex is not
    // recursive, so neither may be called with it held.
    auto const characters = glyphs(text);
    std::vector<std::int32_t> out(characters.size(), 0);
    auto const face_reader = reader();
    if (!face_reader)
        return out;
    float const scale = em / static_cast<float>(face_reader->units_per_em());
    // Rounding is done per character, so a line's width is a sum of whole pixels: three advances
    // of 14.4 make 42, not 43.
    for (std::size_t i = 0; i < characters.size(); ++i)
        out[i] = round_half_away(static_cast<float>(face_reader->advance(characters[i].glyph)) * scale);
    return out;
}

namespace {

// The face's entry, its face parsed when it is new; the caller holds the
// cache's lock.
KnownFace& known_face(FontFace const& face)
{
    auto& known = known_faces();
    // Emptying destroys the entries, so a reference from an earlier call must not be kept past its
    // lock. Readers already handed out live on through their shared pointers.
    if (known.faces.size() >= kKnownFaces)
        known.faces.clear();
    auto [it, added] = known.faces.try_emplace({ face.bytes.get(), face.index });
    if (added) {
        it->second.bytes = face.bytes;
        // A face that does not parse keeps its entry with a null reader, so it is not parsed again
        // while the entry lasts.
        if (auto parsed = FontReader::parse(bytes_of(face), face.index))
            it->second.reader = std::make_shared<const FontReader>(std::move(*parsed));
    }
    return it->second;
}

} // namespace

std::shared_ptr<const FontReader> Dbcs::reader() const
{
    std::lock_guard guard(known_faces().lock);
    return known_face(face).reader;
}

std::vector<DbcsGlyph> Dbcs::glyphs(Bytes text) const
{
    auto const starts = chars(text, code_page);
    std::vector<DbcsGlyph> out;
    // `chars` returns at least one offset even for an empty text, so the subtraction cannot wrap.
    out.reserve(starts.size() - 1);
    std::lock_guard guard(known_faces().lock);
    KnownFace& known = known_face(face);
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        Bytes const character = text.subspan(starts[i], starts[i + 1] - starts[i]);
        auto look_up = [&] {
            char32_t const c = char_of(character);
            return DbcsGlyph { c, c == 0 || !known.reader ? 0 : known.reader->glyph_id(c) };
        };
        if (character.size() > 2) {
            out.push_back(look_up());
            continue;
        }
        // Bit 16 marks a pair: A4 40 becomes 0x1A440, while the single byte 41 stays 0x41.
        std::uint32_t const code = character.size() == 1 ? character[0] : 0x10000u | std::uint32_t(character[0]) << 8 | character[1];
        // The code page is part of the key because the same two bytes can be different characters
        // in Big5 and GBK.
        auto [at, fresh] = known.glyphs.try_emplace({ code_page, code });
        if (fresh)
            at->second = look_up();
        out.push_back(at->second);
    }
    return out;
}

} // namespace quelvara3_engine::text
