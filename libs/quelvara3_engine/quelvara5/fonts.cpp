// Game 5's fonts: faces, synthesised GDI metrics, line breaking and drawing.
#include "quelvara3_engine/quelvara5/fonts.h"
#include "quelvara3_engine/quelvara5/game_files.h"

#include "quelvara_engine/hd/font_reader.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_data/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvara3_engine::quelvara5_fonts {

namespace {

// Turns the font definitions of `font.txt` into measured and drawn text. `from_defs` fills the
// face slots and `gdi` derives per-byte metrics from a face, keeping them in a cache. Text runs
// through `encode` to windows-1252 bytes, `partition` to break it and `placed` to give each line
// its position; `draw` then blends those lines into a picture. Layout and drawing both take their
// metrics from `gdi`, so a change there moves line breaks and pixels together.
constexpr std::string_view kFontsLog = "quelvara3_engine::quelvara5_fonts";

using quelvara_base::ascii_lower;
using quelvara_engine::hd::FontReader;

bool same_ascii(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Where a face is looked for, best first: its own file, then stand-ins.
constexpr std::string_view kFiles[kFaces] = { "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
    "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "l_10646.ttf", "lucon.ttf" };
// Tried in this order for any of the first four faces that is absent or cannot be parsed.
constexpr std::string_view kStandIns[] = { "LiberationSans-Regular.ttf", "DejaVuSans.ttf" };

// The character of a windows-1252 byte; the five bytes the page leaves
// unassigned stand for themselves.
char32_t char_of_byte(std::uint8_t b)
{
    char32_t const c = quelvara_data::text::char_of(quelvara_data::TextCodePage::Windows1252, b);
    // A 0 from the code page means unassigned, except for byte 0 itself, which stays 0.
    return c == 0 && b != 0 ? char32_t(b) : c;
}

// Rounded to the nearest integer, halves away from zero.
std::int32_t round_away(float v) { return quelvara_base::to_i32(std::round(v)); }

std::int32_t sum(std::span<const std::int32_t> values)
{
    // Added up in 64 bits and clamped, so a very long line cannot wrap round to a negative width.
    std::int64_t total = 0;
    for (auto v : values)
        total += v;
    return std::int32_t(std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t advance_of(GdiFont const& font, std::uint8_t byte)
{
    // The three parts together are the pen's whole step. Synthetic bold widens the middle part by
    // 1 in `gdi`, so its advances grow by a pixel here too.
    auto const& abc = font.abc[byte];
    return abc.a + abc.b + abc.c;
}

} // namespace

struct Fonts::Loaded {
    std::vector<std::uint8_t> bytes;
    // Parsed from `bytes`, which must stay alive and unchanged as long as the reader is used.
    std::optional<FontReader> reader; // over `bytes`
};

// The numbers are indexes into `kFiles`. A result says only which slot the name belongs to;
// whether that face was installed is asked separately with `has_face`.
std::optional<std::uint8_t> system_face(std::string_view face_name)
{
    if (same_ascii(face_name, "lucida sans unicode"))
        return std::uint8_t(4);
    if (same_ascii(face_name, "lucida console"))
        return std::uint8_t(5);
    return std::nullopt;
}

bool has_twin(std::string_view face_name) { return same_ascii(face_name, "arial") || same_ascii(face_name, "courier new"); }

std::string_view face_file(std::uint8_t face) { return face < kFaces ? kFiles[face] : std::string_view(); }

std::vector<std::uint8_t> encode(std::string_view utf8)
{
    // Reverse table for bytes 0x80 to 0xFF, built on the first call. Lower characters are passed
    // through without it.
    static auto const table = [] {
        std::map<char32_t, std::uint8_t> t;
        for (int b = 0x80; b < 0x100; ++b)
            t.emplace(char_of_byte(std::uint8_t(b)), std::uint8_t(b));
        return t;
    }();
    std::vector<std::uint8_t> out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto const lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
        // stray continuation byte.
        std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        char32_t c = 0;
        // A sequence cut off by the end of the text becomes a single '?', and the step past the
        // end finishes the loop.
        bool valid = length != 0 && i + length <= utf8.size();
        if (valid) {
            // Keeps the lead byte's payload bits; the loop adds six for each further byte. C3 A9
            // gives (3 << 6) | 0x29 = 0xE9, and E2 82 AC gives 0x20AC, which the table turns into
            // byte 0x80.
            c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
            for (std::size_t k = 1; k < length; ++k) {
                auto const next = static_cast<unsigned char>(utf8[i + k]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                    // Skips only the bytes read so far, so the one that broke the sequence is read
                    // again as a lead: C3 41 gives "?A".
                    length = k;
                    break;
                }
                c = (c << 6) | (next & 0x3F);
            }
        }
        if (!valid) {
            out.push_back('?');
            i += length == 0 ? 1 : length;
            continue;
        }
        i += length;
        // Dropped so that "\r\n" counts as one line break.
        if (c == '\r')
            continue;
        if (c < 0x80) {
            out.push_back(std::uint8_t(c));
            continue;
        }
        auto found = table.find(c);
        // Characters that windows-1252 lacks also become '?', so each still takes up one byte of
        // the line.
        out.push_back(found != table.end() ? found->second : std::uint8_t('?'));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Loading

Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;
Fonts::~Fonts() = default;

Fonts Fonts::load_with(quelvara_data::FileSource const& files, std::string_view language, Finder const& finder)
{
    quelvara3_data::font_txt::FontTxt defs;
    std::string const path = fmt::format("datas/fonts/{}/font.txt", language);
    // Without its definitions every text is drawn in the default face and
    // size: a file that is there but cannot be used is told.
    constexpr std::string_view kOutcome = "the texts are drawn in the default font";
    // The definitions are used even when one of the complaints below is made, so a file cut in its
    // last block still gives the fonts parsed before the cut.
    if (auto bytes = quelvara5_play::read_told(files, path, kOutcome)) {
        defs = quelvara3_data::font_txt::FontTxt::parse_quelvara5(*bytes);
        using quelvara_base::Trouble;
        if (bytes->empty())
            quelvara5_play::tell_unusable(path, Trouble::Empty, {}, kOutcome);
        else if (defs.ends_in_block)
            quelvara5_play::tell_unusable(path, Trouble::Cut, "its last font has no [EndFont]", kOutcome);
        else if (defs.fonts.empty())
            quelvara5_play::tell_unusable(path, Trouble::NotValid, "no [Font] block", kOutcome);
    }
    return from_defs(std::move(defs), finder);
}

Fonts Fonts::from_defs(quelvara3_data::font_txt::FontTxt defs, Finder const& finder)
{
    Fonts fonts;
    fonts.m_defs = std::move(defs);
    auto find = [&](std::string_view file) -> std::optional<std::vector<std::uint8_t>> {
        if (!finder)
            return std::nullopt;
        return finder(file);
    };
    // Fills a slot only after both the reader and the glyphs were made, so `m_faces` and
    // `m_glyphs` are set together or not at all. `gdi` tests the one and `draw` the other.
    auto install = [&](std::uint8_t index, std::vector<std::uint8_t> bytes) {
        auto loaded = std::make_shared<Loaded>();
        // Moved into place before parsing, because the reader works over this copy.
        loaded->bytes = std::move(bytes);
        loaded->reader = FontReader::parse(loaded->bytes, 0);
        if (!loaded->reader)
            return false;
        auto glyphs = Glyphs::make(loaded->bytes);
        if (!glyphs)
            return false;
        fonts.m_glyphs[index] = std::move(glyphs);
        fonts.m_faces[index] = std::move(loaded);
        return true;
    };
    // The four Liberation faces stand for Arial and Courier New; a missing
    // one is replaced by the first stand-in found.
    for (std::uint8_t k = 0; k < 4; ++k) {
        if (auto bytes = find(kFiles[k]); bytes && install(k, std::move(*bytes)))
            continue;
        bool replaced = false;
        for (auto stand_in : kStandIns) {
            if (stand_in == kFiles[k])
                continue;
            if (auto bytes = find(stand_in); bytes && install(k, std::move(*bytes))) {
                quelvara_base::log::warn(kFontsLog, "{} is not installed: {} stands in", kFiles[k], stand_in);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            quelvara_base::log::warn(kFontsLog, "{} is not installed: its texts are not drawn", kFiles[k]);
    }
    // The two Lucida files are looked for only when a definition names them. If that fails the
    // slot stays empty, and `face` falls back to one of the first four.
    auto asks_for = [&](std::string_view face_name) {
        return std::any_of(fonts.m_defs.fonts.begin(), fonts.m_defs.fonts.end(),
            [&](auto const& d) { return same_ascii(d.face, face_name); });
    };
    if (asks_for("lucida sans unicode"))
        if (auto bytes = find(kFiles[4]))
            install(4, std::move(*bytes));
    if (asks_for("lucida console"))
        if (auto bytes = find(kFiles[5]))
            install(5, std::move(*bytes));
    // Has to follow the installs, since `has_face` decides which message is true. Arial and
    // Courier New need none: slots 0 to 3 are theirs.
    for (auto const& d : fonts.m_defs.fonts) {
        if (has_twin(d.face))
            continue;
        auto system = system_face(d.face);
        std::string message = system && fonts.has_face(*system)
            ? fmt::format("font.txt: {} asks for \"{}\": the system's {}", d.name, d.face, kFiles[*system])
            : fmt::format("font.txt: {} asks for \"{}\", which has no shipped twin and is not installed: Liberation Sans stands in",
                d.name, d.face);
        quelvara_base::log::info(kFontsLog, "{}", message);
        fonts.m_messages.push_back(std::move(message));
    }
    return fonts;
}

// ---------------------------------------------------------------------------
// Faces and metrics

quelvara3_data::font_txt::FontDef const* Fonts::def(std::string_view font) const { return m_defs.font(font); }

std::uint8_t Fonts::face(std::string_view font) const
{
    auto const* d = def(font);
    if (!d)
        return 0;
    // An installed Lucida face wins before weight is looked at; its bold is made by
    // `synthetic_bold`.
    if (auto system = system_face(d->face); system && has_face(*system))
        return *system;
    bool const bold = d->weight() > 550;
    // Relies on the order of `kFiles`: bold adds 1 and Courier New adds 2, so Courier New at
    // weight 700 is slot 3. Any other name gets slot 0 or 1.
    return std::uint8_t((bold ? 1 : 0) + (same_ascii(d->face, "courier new") ? 2 : 0));
}

bool Fonts::synthetic_bold(std::string_view font) const
{
    auto const* d = def(font);
    if (!d)
        return false;
    std::uint8_t const f = face(font);
    // Slots 0 to 3 have bold files of their own, so thickening them as well would embolden them
    // twice.
    return (f == 4 || f == 5) && d->weight() > 550;
}

std::optional<GdiFont> Fonts::gdi(std::string_view font) const
{
    auto const* d = def(font);
    if (!d)
        return std::nullopt;
    std::uint8_t const f = face(font);
    bool const bold = synthetic_bold(font);
    std::int32_t const h = d->height;
    if (!m_faces[f])
        return std::nullopt;
    // Fonts that agree in face, height and boldness share one entry. The cache is filled from this
    // const method, so a new input to the metrics must join the key.
    auto const key = std::make_tuple(f, h, bold);
    if (auto hit = m_cache.find(key); hit != m_cache.end())
        return hit->second;

    FontReader const& reader = *m_faces[f]->reader;
    std::int32_t const asc = reader.ascender();
    std::int32_t const desc = reader.descender();
    std::int32_t const extent = asc - desc;
    // Scales the face so that ascender to descender spans the font's height. With 1500 and -500
    // units and height 20 the scale is 0.01, so an advance of 1130 units becomes 11 pixels.
    float const s = extent != 0 ? float(h) / float(extent) : 0.0f;
    GdiFont out;
    std::int64_t letters = 0;
    std::int32_t counted = 0;
    for (int v = 0; v < 256; ++v) {
        std::uint32_t const glyph = reader.glyph_id(char_of_byte(std::uint8_t(v)));
        std::int32_t units = reader.advance(glyph);
        // An advance outside this range is treated as none.
        if (units < 0 || units > 65535)
            units = 0;
        std::int32_t const advance = round_away(s * float(units));
        std::int32_t a = 0;
        std::int32_t b = 0;
        auto const outline = reader.outline(glyph);
        // A glyph without an outline, such as a space, keeps a = b = 0, so its whole advance lands
        // in c.
        if (!outline.empty()) {
            float x_min = std::numeric_limits<float>::max();
            float x_max = std::numeric_limits<float>::lowest();
            for (auto const& curve : outline) {
                std::size_t const points = curve.kind == quelvara_engine::hd::Curve::Kind::Line ? 2
                    : curve.kind == quelvara_engine::hd::Curve::Kind::Quad                     ? 3
                                                                                               : 4;
                for (std::size_t p = 0; p < points; ++p) {
                    // The x values sit at the even indexes. Control points count as well, so the
                    // extent may be wider than the curve but not narrower.
                    x_min = std::min(x_min, curve.points[2 * p]);
                    x_max = std::max(x_max, curve.points[2 * p]);
                }
            }
            // Rounds outwards so the box covers the outline: from 0.6 to 9.2 pixels gives a = 0
            // and b = 10, and an advance of 11 leaves c = 1. Both a and c can be negative when a
            // glyph overhangs.
            a = quelvara_base::to_i32(std::floor(s * x_min));
            b = quelvara_base::to_i32(std::ceil(s * x_max)) - a;
        }
        std::int32_t const c = advance - a - b;
        // c was worked out from the plain b, so the extra bold pixel lengthens the total advance
        // instead of being taken back from c.
        out.abc[std::size_t(v)] = { a, bold ? b + 1 : b, c };
        if ((v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z')) {
            letters += advance;
            ++counted;
        }
    }
    out.height = h;
    out.line_height = h;
    // The average covers the unaccented Latin letters only, and their advances were added without
    // the bold pixel, so it is put on here.
    out.average_width = counted > 0 ? std::int32_t(letters / counted) + (bold ? 1 : 0) : h / 2;
    out.ascent = extent != 0 ? round_away(float(h) * float(asc) / float(extent)) : 0;
    out.charset = 0;
    m_cache.emplace(key, out);
    return out;
}

// ---------------------------------------------------------------------------
// Lines

std::pair<bool, std::vector<std::uint8_t>> Fonts::partition(GdiFont const& font, std::vector<std::uint8_t> bytes, std::int32_t width)
{
    std::size_t const n = bytes.size();
    std::size_t line_start = 0;
    std::size_t word_start = 0;
    bool accepted = false; // a word is on the current line
    // Fills lines greedily, turning spaces into newlines in place, so the byte count does not
    // change. With every byte 10 wide and a width of 65, "ab cd " measures 60 and fits; adding
    // "ef" makes 80, so the space before it becomes the break: "ab cd\nef".
    while (word_start < n) {
        std::size_t word_end = word_start;
        while (word_end < n && bytes[word_end] != ' ' && bytes[word_end] != '\n')
            ++word_end;
        bool const separated = word_end < n;
        if (separated)
            ++word_end; // the separator belongs to the word
        // Measured from the start of the line, with the word's own separator included, so a
        // trailing space can push a word to the next line.
        std::int64_t total = 0;
        for (std::size_t i = line_start; i < word_end; ++i)
            total += advance_of(font, bytes[i]);
        // A line exactly as wide as the limit does not fit.
        if (total < width) {
            accepted = true;
            word_start = word_end;
            if (separated && bytes[word_end - 1] == '\n') {
                line_start = word_end;
                accepted = false;
            }
            continue;
        }
        // The word is alone on its line, so no break can help. The bytes go back with the breaks
        // made so far, and what follows is left unbroken.
        if (!accepted)
            return { true, std::move(bytes) };
        // The separator before the word breaks the line.
        bytes[word_start - 1] = '\n';
        // The same word is measured again as the first of its new line. With `accepted` false, a
        // second failure ends the search instead of looping.
        line_start = word_start;
        accepted = false;
        if (!separated)
            break; // a last word goes on its own line unmeasured
    }
    return { false, std::move(bytes) };
}

std::vector<Line> Fonts::placed(GdiFont const& font, std::span<const std::uint8_t> broken, std::int32_t width, TextBox const& box)
{
    std::vector<Line> out;
    std::size_t start = 0;
    std::int32_t k = 0;
    // Gives at least one line, even for empty text, and an empty last line after a final newline.
    // That matches the 1 + breaks counted by `text_height`.
    while (true) {
        std::size_t end = start;
        while (end < broken.size() && broken[end] != '\n')
            ++end;
        Line line;
        line.text.assign(broken.begin() + std::ptrdiff_t(start), broken.begin() + std::ptrdiff_t(end));
        for (auto b : line.text)
            line.advances.push_back(advance_of(font, b));
        std::int32_t const w = sum(line.advances);
        std::int32_t const right = width - box.right;
        // With width 200, margins 10 and 20 and a line of 50, the right edge is 180: right-aligned
        // text starts at 130, centred text at 10 + (180 - 50 - 10) / 2 = 70, and other text at 10.
        line.x = box.horizontal == 1 ? right - w : box.horizontal == 2 ? box.left + (right - w - box.left) / 2 : box.left;
        line.y = box.top + k * font.line_height;
        out.push_back(std::move(line));
        if (end >= broken.size())
            break;
        start = end + 1;
        ++k;
    }
    return out;
}

std::vector<Line> Fonts::lines(std::string_view font, std::string_view text, std::int32_t width, std::int32_t, TextBox const& box) const
{
    auto metrics = gdi(font);
    if (!metrics)
        return {};
    // Breaking uses the width inside the margins, but `placed` gets the full width because it
    // takes the margins off itself.
    std::int32_t const w = width - box.left - box.right;
    auto [too_wide, broken] = partition(*metrics, encode(text), w);
    if (too_wide)
        quelvara_base::log::warn(kFontsLog, "{}: a word of \"{}\" is wider than {}: the text is broken up to it (@ 0x00461e80)", font,
            text, w);
    return placed(*metrics, broken, width, box);
}

std::vector<Line> Fonts::lines_partitioned(std::string_view font, std::string_view text, std::int32_t width, TextBox const& box) const
{
    auto metrics = gdi(font);
    if (!metrics)
        return {};
    std::int32_t const w = width - box.left - box.right;
    auto [too_wide, broken] = partition(*metrics, encode(text), w);
    // Unlike `lines`, one word that is too wide drops the whole text here.
    if (too_wide) {
        quelvara_base::log::warn(kFontsLog, "{}: a word of \"{}\" is wider than {}: the text is not drawn (@ 0x00461bf0)", font, text, w);
        return {};
    }
    return placed(*metrics, broken, width, box);
}

std::int32_t Fonts::text_height(std::string_view font, std::string_view text, std::int32_t width) const
{
    auto metrics = gdi(font);
    if (!metrics)
        return 0;
    // Takes no margins, so text laid out in a box with margins must be measured with the width
    // already reduced, or the breaks may differ from those of `lines`.
    auto [too_wide, broken] = partition(*metrics, encode(text), width);
    if (too_wide)
        quelvara_base::log::warn(kFontsLog, "{}: a word of \"{}\" is wider than {}: its height counts the breaks before it (@ 0x00461800)",
            font, text, width);
    auto const breaks = std::count(broken.begin(), broken.end(), std::uint8_t('\n'));
    return metrics->line_height * std::int32_t(1 + breaks);
}

std::int32_t Fonts::text_height_raw(std::string_view font, std::string_view text) const
{
    auto metrics = gdi(font);
    if (!metrics)
        return 0;
    // Counts only the newlines written in the text, with no wrapping; empty text is still one line
    // high.
    return metrics->line_height * std::int32_t(1 + std::count(text.begin(), text.end(), '\n'));
}

// ---------------------------------------------------------------------------
// Drawing

void Fonts::draw(std::string_view font, std::span<const Line> lines, std::uint32_t colour, std::span<std::uint32_t> target,
    std::int32_t width, std::int32_t height, std::int32_t origin_x, std::int32_t origin_y) const
{
    auto const* d = def(font);
    if (!d)
        return;
    std::uint8_t const f = face(font);
    if (!m_glyphs[f])
        return;
    auto metrics = gdi(font);
    if (!metrics)
        return;
    bool const antialias = d->antialias;
    // Works on a copy, since the caller's lines are read-only and may be drawn again at another
    // origin, as the film subtitles are.
    std::vector<Line> moved(lines.begin(), lines.end());
    for (auto& l : moved) {
        l.x += origin_x;
        l.y += origin_y;
    }
    if (synthetic_bold(font)) {
        // The count is taken before the loop because the vector grows inside it. Each line gets a
        // twin one pixel to the right, which thickens the strokes.
        std::size_t const n = moved.size();
        for (std::size_t i = 0; i < n; ++i) {
            Line copy = moved[i];
            copy.x += 1;
            moved.push_back(std::move(copy));
        }
    }
    Glyphs const& glyphs = *m_glyphs[f];
    auto box = glyphs.bounds(*metrics, moved);
    // The target must hold width * height pixels, row after row; a smaller one is left untouched.
    if (!box || width <= 0 || height <= 0 || target.size() < std::size_t(width) * std::size_t(height))
        return;
    std::int32_t const x0 = std::max(box->x0, 0);
    std::int32_t const y0 = std::max(box->y0, 0);
    std::int32_t const x1 = std::min(box->x1, width);
    std::int32_t const y1 = std::min(box->y1, height);
    if (x0 >= x1 || y0 >= y1)
        return;
    // From here on the work is limited to the text's bounds cut to the picture, so the scratch
    // buffer is no larger than the part that can change. The lines are moved to match its corner.
    std::int32_t const cw = x1 - x0;
    std::int32_t const ch = y1 - y0;
    for (auto& l : moved) {
        l.x -= x0;
        l.y -= y0;
    }
    std::vector<std::uint32_t> coverage(std::size_t(cw) * std::size_t(ch), 0);
    // Drawn in white on zeros, so one colour byte can be read back as the glyph's coverage from 0
    // to 255, whatever the text colour is.
    glyphs.draw_in(*metrics, moved, 0xFFFFFF, coverage, cw, ch);
    for (std::int32_t y = 0; y < ch; ++y)
        for (std::int32_t x = 0; x < cw; ++x) {
            std::uint32_t const c = (coverage[std::size_t(y) * std::size_t(cw) + std::size_t(x)] >> 16) & 0xFF;
            std::uint32_t& p = target[std::size_t(y + y0) * std::size_t(width) + std::size_t(x + x0)];
            if (antialias) {
                if (c == 0)
                    continue;
                std::uint32_t out = p & 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    std::uint32_t const col = (colour >> shift) & 0xFF;
                    std::uint32_t const tgt = (p >> shift) & 0xFF;
                    // Coverage weighs the text colour against what is there: coverage 51 with
                    // colour 255 over 100 gives (51 * 255 + 204 * 100) / 255 = 131. The target's
                    // top byte is kept.
                    out |= ((c * col + (255 - c) * tgt) / 255) << shift;
                }
                // Without antialiasing, a pixel covered by at least half takes the full colour and
                // the others stay as they were.
                p = out;
            } else if (c >= 128) {
                p = (p & 0xFF000000u) | (colour & 0xFFFFFFu);
            }
        }
}

} // namespace quelvara3_engine::quelvara5_fonts
