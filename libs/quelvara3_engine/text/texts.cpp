// Loading a language's texts and fonts, choosing the metric font of a kind,
// and drawing laid-out lines by glyph coverage into 16-bit and 32-bit frames.
#include "quelvara3_engine/text/texts.h"
#include "quelvara3_engine/text/rera.h"

#include "quelvara3_data/dialog.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_engine/hd/font_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelvara3_engine::text {

namespace {

using quelvara_engine::hd::Coverage;
using quelvara_engine::hd::FontReader;

constexpr std::string_view kTextsLog = "quelvara3_engine::text";

constexpr std::array<std::string_view, 5> kKindNames { "QvlFont_Default", "QvlFont_Bulle", "QvlFont_Special", "QvlFont_Titre",
    "QvlFont_Credit" };

std::uint32_t mix(std::uint32_t colour, std::uint32_t target, float c)
{
    float const v = c * static_cast<float>(colour) + (1.0f - c) * static_cast<float>(target);
    return std::min<std::uint32_t>(quelvara_base::to_u32(v), 255);
}

// The face the single-byte metric tables were measured on (their header
// names it): a folder without the game's own face draws its texts with the
// system's copy, at the widths the layout already uses.
constexpr std::string_view kMeasuredFace = "LiberationSans-Regular.ttf";

FontFace player_face(quelvara3_data::Q3Files const& files, std::string_view file, std::string_view family, std::uint8_t fallback)
{
    if (auto bytes = files.source()->read(file)) {
        if (auto face = FontFace::player_family(std::move(*bytes), family)) {
            quelvara_base::log::info(kTextsLog, "text font: the player's {} ({})", file, family);
            return *face;
        }
        quelvara_base::log::warn(kTextsLog, "{}: not a font the port can use", file);
    }
    return FontFace::bundled(fallback);
}

// Blends one glyph's coverage into the target; pixels of coverage 0 and
// pixels outside the W x H target are left alone. Each row is clipped once
// and blended whole.
template<class Pixel>
void paint(Coverage const& cov, std::int64_t dx, std::int64_t dy, std::span<Pixel> target, std::int32_t width, std::int32_t height,
    std::uint32_t colour)
{
    std::int64_t const x0 = dx + cov.left;
    std::int64_t const first = std::max<std::int64_t>(0, -x0);
    std::int64_t const size = static_cast<std::int64_t>(target.size());
    for (std::int32_t r = 0; r < cov.height; ++r) {
        std::int64_t const y = dy + cov.top + r;
        if (y < 0 || y >= height)
            continue;
        // The row ends at the frame's right edge or at the end of a short target.
        std::int64_t const row = y * width;
        std::int64_t const last = std::min<std::int64_t>({ cov.width, std::int64_t(width) - x0, size - row - x0 });
        if (last <= first)
            continue;
        std::size_t const count = static_cast<std::size_t>(last - first);
        blend_row(target.subspan(static_cast<std::size_t>(row + x0 + first), count),
            std::span(cov.values).subspan(static_cast<std::size_t>(r) * static_cast<std::size_t>(cov.width) + static_cast<std::size_t>(first), count),
            colour);
    }
}

} // namespace

// ---------------------------------------------------------------- blending

std::uint32_t blend32(std::uint32_t target, std::uint32_t colour, float c)
{
    return mix(colour >> 16 & 255, target >> 16 & 255, c) << 16 | mix(colour >> 8 & 255, target >> 8 & 255, c) << 8
        | mix(colour & 255, target & 255, c);
}

std::uint16_t blend16(std::uint16_t target, std::uint32_t colour, float c)
{
    // The text's own widening of RGB565: shifts, the low bits left empty.
    std::uint32_t const r = mix(colour >> 16 & 255, std::uint32_t(target >> 11) << 3, c);
    std::uint32_t const g = mix(colour >> 8 & 255, std::uint32_t((target >> 5) & 63) << 2, c);
    std::uint32_t const b = mix(colour & 255, std::uint32_t(target & 31) << 3, c);
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// FreeType's coverage v (0 to 255, where 255 also stands for a full 256)
// covers c = v / 256 of a pixel, or 1 for 255. Every product and the sum of
// the float blend c * colour + (1 - c) * target are then exact in single
// precision (numerators below 2^16 over 256), and its truncation is
// floor((w * colour + (256 - w) * target) / 256) with w = v, or 256 for 255.
// Red and blue share one multiply: neither sum reaches 2^16.
std::uint32_t blend32_coverage(std::uint32_t target, std::uint32_t colour, std::uint8_t v)
{
    std::uint32_t const w = v == 255 ? 256 : v;
    std::uint32_t const rb = ((colour & 0xFF00FFu) * w + (target & 0xFF00FFu) * (256 - w)) >> 8 & 0xFF00FFu;
    std::uint32_t const g = ((colour & 0xFF00u) * w + (target & 0xFF00u) * (256 - w)) >> 8 & 0xFF00u;
    return rb | g;
}

std::uint16_t blend16_coverage(std::uint16_t target, std::uint32_t colour, std::uint8_t v)
{
    std::uint32_t const w = v == 255 ? 256 : v;
    auto mix = [w](std::uint32_t c, std::uint32_t t) { return (c * w + t * (256 - w)) >> 8; };
    // The text's own widening of RGB565: shifts, the low bits left empty.
    std::uint32_t const r = mix(colour >> 16 & 255, std::uint32_t(target >> 11) << 3);
    std::uint32_t const g = mix(colour >> 8 & 255, std::uint32_t((target >> 5) & 63) << 2);
    std::uint32_t const b = mix(colour & 255, std::uint32_t(target & 31) << 3);
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

namespace {

// The plain loop: the tail of a row after the vector steps.
void blend_row32_from(std::uint32_t* pixels, std::uint8_t const* coverage, std::size_t from, std::size_t count, std::uint32_t colour)
{
    for (std::size_t i = from; i < count; ++i)
        if (std::uint8_t const v = coverage[i]; v != 0)
            pixels[i] = blend32_coverage(pixels[i], colour, v);
}

#if defined(__SSE2__)
// Four pixels a step, each channel in a 16-bit lane: w * colour and
// (256 - w) * target both stay below 2^16, so `mullo` keeps them whole.
// Returns the pixels done, a multiple of four.
std::size_t blend_row32_sse2(std::uint32_t* pixels, std::uint8_t const* coverage, std::size_t count, std::uint32_t colour)
{
    __m128i const zero = _mm_setzero_si128();
    __m128i const full = _mm_set1_epi16(255);
    __m128i const whole = _mm_set1_epi16(256);
    __m128i const rgb = _mm_set1_epi32(0x00FFFFFF);
    // Blue, green, red and an empty top channel for two pixels.
    __m128i const paint = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0xFFFFFFu)), zero);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::int32_t four = 0;
        std::memcpy(&four, coverage + i, 4);
        if (four == 0)
            continue; // paper: the pixels stay
        __m128i const v8 = _mm_cvtsi32_si128(four);
        __m128i const v16 = _mm_unpacklo_epi8(v8, zero);
        __m128i const w16 = _mm_sub_epi16(v16, _mm_cmpeq_epi16(v16, full)); // 255 weighs 256
        __m128i const w2 = _mm_unpacklo_epi16(w16, w16);                    // w0 w0 w1 w1 w2 w2 w3 w3
        __m128i const w_lo = _mm_unpacklo_epi32(w2, w2);                    // pixels 0 and 1, a lane a channel
        __m128i const w_hi = _mm_unpackhi_epi32(w2, w2);                    // pixels 2 and 3
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        __m128i const was = _mm_loadu_si128(at);
        __m128i const t_lo = _mm_unpacklo_epi8(was, zero);
        __m128i const t_hi = _mm_unpackhi_epi8(was, zero);
        __m128i const lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(paint, w_lo), _mm_mullo_epi16(t_lo, _mm_sub_epi16(whole, w_lo))), 8);
        __m128i const hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(paint, w_hi), _mm_mullo_epi16(t_hi, _mm_sub_epi16(whole, w_hi))), 8);
        __m128i const blended = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
        __m128i const paper = _mm_cmpeq_epi32(_mm_unpacklo_epi16(v16, zero), zero);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(paper, was), _mm_andnot_si128(paper, blended)));
    }
    return i;
}
#endif

} // namespace

void blend_row(std::span<std::uint32_t> pixels, std::span<const std::uint8_t> coverage, std::uint32_t colour)
{
    std::size_t const count = std::min(pixels.size(), coverage.size());
    std::size_t done = 0;
#if defined(__SSE2__)
    done = blend_row32_sse2(pixels.data(), coverage.data(), count, colour);
#endif
    blend_row32_from(pixels.data(), coverage.data(), done, count, colour);
}

void blend_row(std::span<std::uint16_t> pixels, std::span<const std::uint8_t> coverage, std::uint32_t colour)
{
    std::size_t const count = std::min(pixels.size(), coverage.size());
    for (std::size_t i = 0; i < count; ++i)
        if (std::uint8_t const v = coverage[i]; v != 0)
            pixels[i] = blend16_coverage(pixels[i], colour, v);
}

// ---------------------------------------------------------------- glyphs

namespace {

// (face bytes, face index, glyph, scale's bits).
using CoverageKey = std::tuple<void const*, std::uint32_t, std::uint32_t, std::uint32_t>;

struct CachedCoverage {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes; // keeps the key's address from being reused
    std::optional<Coverage> coverage;                       // at pen 0 and baseline 0
};

// Texts use a few hundred glyphs; a cache that grows past this is emptied.
constexpr std::size_t kCachedGlyphs = 4096;

} // namespace

struct Glyphs::CoverageCache {
    std::mutex lock;
    std::map<CoverageKey, CachedCoverage> glyphs;
};

std::optional<Glyphs> Glyphs::make(std::vector<std::uint8_t> bytes)
{
    Glyphs out;
    out.m_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    auto face = FontReader::parse(*out.m_bytes, 0);
    if (!face)
        return std::nullopt;
    out.m_face = std::make_shared<const FontReader>(std::move(*face));
    out.m_cache = std::make_shared<CoverageCache>();
    return out;
}

// The coverage of a glyph at a pen position and baseline, handed to
// visit(coverage, dx, dy) with the offset to add to its pixels. At a whole
// pen position (always, with whole advances) the glyph is rasterised once
// at the origin and kept; `scale` is the pixels of the face's ascender
// minus descender.
template<class Visit>
void Glyphs::coverage_at(FontReader const& face, std::shared_ptr<const std::vector<std::uint8_t>> const& bytes, std::uint32_t index,
    std::uint32_t glyph, float scale, float pen, std::int64_t baseline, Visit&& visit) const
{
    if (pen != std::floor(pen) || std::abs(pen) > 1.0e6f) {
        if (auto cov = face.coverage(glyph, scale, scale, pen, static_cast<float>(baseline)))
            visit(*cov, 0, 0);
        return;
    }
    CoverageKey const key { bytes.get(), index, glyph, std::bit_cast<std::uint32_t>(scale) };
    std::lock_guard guard(m_cache->lock);
    auto it = m_cache->glyphs.find(key);
    if (it == m_cache->glyphs.end()) {
        if (m_cache->glyphs.size() >= kCachedGlyphs)
            m_cache->glyphs.clear();
        it = m_cache->glyphs.emplace(key, CachedCoverage { bytes, face.coverage(glyph, scale, scale, 0.0f, 0.0f) }).first;
    }
    if (it->second.coverage)
        visit(*it->second.coverage, static_cast<std::int64_t>(pen), baseline);
}

// Calls visit(coverage, dx, dy) for every character drawn.
template<class Visit>
void Glyphs::walk(GdiFont const& font, std::span<const Line> lines, Visit&& visit) const
{
    if (font.dbcs) {
        Dbcs const& dbcs = *font.dbcs;
        auto const face = dbcs.reader();
        if (!face)
            return;
        float const scale = dbcs.em / static_cast<float>(face->units_per_em()) * static_cast<float>(face->ascender() - face->descender());
        for (Line const& line : lines) {
            auto const glyphs = dbcs.glyphs(line.text);
            std::size_t const count = std::min(glyphs.size(), line.advances.size());
            float pen = static_cast<float>(line.x);
            std::int64_t const baseline = std::int64_t(line.y) + font.ascent;
            for (std::size_t i = 0; i < count; ++i) {
                // Refused characters (0), spaces and controls draw nothing.
                if (glyphs[i].c >= 33)
                    coverage_at(*face, dbcs.face.bytes, dbcs.face.index, glyphs[i].glyph, scale, pen, baseline, visit);
                pen += static_cast<float>(line.advances[i]);
            }
        }
        return;
    }
    TextCodePage const page = font.code_page();
    for (Line const& line : lines) {
        std::size_t const count = std::min(line.text.size(), line.advances.size());
        float pen = static_cast<float>(line.x);
        std::int64_t const baseline = std::int64_t(line.y) + font.ascent;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t const byte = line.text[i];
            // A byte the code page leaves undefined is the control character of its number.
            char32_t c = quelvara_data::text::char_of(page, byte);
            if (c == 0)
                c = byte;
            coverage_at(*m_face, m_bytes, 0, m_face->glyph_id(c), static_cast<float>(font.line_height), pen, baseline, visit);
            pen += static_cast<float>(line.advances[i]);
        }
    }
}


void Glyphs::draw_in(GdiFont const& font, std::span<const Line> lines, std::uint32_t colour, std::span<std::uint32_t> target,
    std::int32_t width, std::int32_t height) const
{
    walk(font, lines, [&](Coverage const& cov, std::int64_t dx, std::int64_t dy) {
        paint(cov, dx, dy, target, width, height, colour);
    });
}

void Glyphs::draw_in(GdiFont const& font, std::span<const Line> lines, std::uint32_t colour, std::span<std::uint16_t> target,
    std::int32_t width, std::int32_t height) const
{
    walk(font, lines, [&](Coverage const& cov, std::int64_t dx, std::int64_t dy) {
        paint(cov, dx, dy, target, width, height, colour);
    });
}

std::optional<PixelBox> Glyphs::bounds(GdiFont const& font, std::span<const Line> lines) const
{
    std::optional<PixelBox> out;
    walk(font, lines, [&](Coverage const& cov, std::int64_t dx, std::int64_t dy) {
        auto const x0 = static_cast<std::int32_t>(dx + cov.left), y0 = static_cast<std::int32_t>(dy + cov.top);
        PixelBox const box { x0, y0, x0 + cov.width + 1, y0 + cov.height + 1 };
        if (!out) {
            out = box;
            return;
        }
        out = PixelBox { std::min(out->x0, box.x0), std::min(out->y0, box.y0), std::max(out->x1, box.x1), std::max(out->y1, box.y1) };
    });
    return out;
}

// ---------------------------------------------------------------- texts

Texts Texts::load(quelvara3_data::Q3Files const& files, std::string_view language)
{
    using namespace quelvara3_data;
    bool const is2004 = files.tidefall_source() != nullptr;
    std::string const face_path = is2004 ? fmt::format("loc/text/{}/Quelvara.ttf", language) : "font/Quelvara.ttf";
    std::string const fonts_path = is2004 ? fmt::format("loc/text/{}/font.txt", language) : "font/font.txt";
    std::optional<Glyphs> glyphs;
    if (auto bytes = files.read(face_path))
        glyphs = Glyphs::make(std::move(*bytes));
    if (!glyphs) {
        // The program's Latin face is the system's Liberation Sans, the face
        // the metric tables were measured on, when it is installed.
        if (auto const face = FontFace::bundled(0); face.bytes)
            glyphs = Glyphs::make(*face.bytes);
        if (glyphs)
            quelvara_base::log::warn(kTextsLog, "font\\Quelvara.ttf missing: texts drawn with the system's Latin face ({}, the face their widths were measured on, when installed)",
                kMeasuredFace);
        else
            quelvara_base::log::warn(kTextsLog, "font\\Quelvara.ttf missing: no text drawn");
    }
    font_txt::FontTxt fonts;
    if (auto bytes = files.read(fonts_path))
        fonts = is2004 ? font_txt::FontTxt::parse_2004(*bytes) : font_txt::FontTxt::parse(*bytes);
    bool central = false;
    if (is2004)
        if (auto const& build = files.tidefall_source()->build())
            central = build->tch_east_european;
    std::optional<FontFace> big5;
    for (auto name : kKindNames) {
        if (auto const* def = fonts.font(name); def && def->charset_in(language, central) == 136) {
            big5 = big5_face(files);
            break;
        }
    }
    Texts out = from_parts(std::move(glyphs), std::move(fonts), std::string(language), std::move(big5), central);
    std::string const dial = dialog::dial_path(language).substr(std::string_view("Datas/").size());
    if (auto bytes = files.read(dial)) {
        if (!bytes->empty())
            out.m_dial_file = files.shown(dial);
        for (auto& line : is2004 ? dialog::parse_dial_2004(*bytes) : dialog::parse_dial(*bytes))
            out.set_dial(line.group, line.line, std::move(line.text));
    }
    if (auto table = rera::ReraTable::load(*files.source()))
        out.set_rera(std::make_shared<const Rera>(std::move(*table), gb_face(files)));
    return out;
}

Texts Texts::from_parts(std::optional<Glyphs> glyphs, quelvara3_data::font_txt::FontTxt fonts, std::string language,
    std::optional<FontFace> big5, bool central_european)
{
    Texts out;
    out.m_glyphs = std::move(glyphs);
    out.m_fonts = std::move(fonts);
    out.m_language = std::move(language);
    out.m_big5 = std::move(big5);
    out.m_central_european = central_european;
    return out;
}

FontFace Texts::big5_face(quelvara3_data::Q3Files const& files) { return player_face(files, "mingliu.ttc", "PMingLiU", 3); }
FontFace Texts::gb_face(quelvara3_data::Q3Files const& files) { return player_face(files, "simsun.ttc", "SimSun", 4); }

GdiFont const* Texts::gdi(std::uint8_t kind, std::int32_t width) const
{
    if (kind >= kKindNames.size())
        return nullptr;
    auto const* def = m_fonts.font(kKindNames[kind]);
    if (!def)
        return nullptr;
    double scale = 0.0;
    if (width == 640)
        scale = static_cast<double>(0.9f);
    else if (width == 800)
        scale = 1.0;
    else if (width == 1024)
        scale = static_cast<double>(1.1f);
    else
        return nullptr;
    std::int32_t const h = quelvara_base::to_i32(static_cast<double>(def->height) * scale);
    std::uint8_t const cs = def->charset_in(m_language, m_central_european);
    if (cs != 136)
        return GdiFont::arial_charset(h, cs);
    if (!m_big5)
        return nullptr;
    return &GdiFont::double_byte_cached(*m_big5, h, TextCodePage::Big5, 136);
}

std::vector<std::uint8_t> const* Texts::dial(std::int32_t group, std::int32_t line) const
{
    auto it = m_dial.find({ group, line });
    return it == m_dial.end() ? nullptr : &it->second;
}

std::vector<std::uint8_t> const* Texts::dial_asked(std::int32_t group, std::int32_t line) const
{
    if (auto const* found = dial(group, line))
        return found;
    // The lines are listed in order, so a copy cut between two of them
    // lacks those after the last it holds.
    if (!m_dial_file.empty() && (m_dial.empty() || std::pair { group, line } > m_dial.rbegin()->first))
        quelvara_base::post_notice(
            quelvara3_data::lacking_notice(m_dial_file, fmt::format("line {} {}", group, line), "the words of that line are not shown"));
    return nullptr;
}

void Texts::set_dial(std::int32_t group, std::int32_t line, std::vector<std::uint8_t> text) { m_dial.insert_or_assign({ group, line }, std::move(text)); }

template<class Pixel>
void Texts::print_into(std::span<Pixel> target, std::int32_t width, std::int32_t height, std::uint8_t kind, Bytes text,
    TextBox const& box, std::uint32_t colour) const
{
    GdiFont const* font = gdi(kind, width);
    if (!font || !m_glyphs)
        return;
    std::optional<std::vector<std::uint8_t>> const tag = m_rera ? m_rera->tag(text) : std::nullopt;
    auto const lines = layout(*font, tag ? Bytes(*tag) : text, width, height, box);
    if (!m_rera) {
        m_glyphs->draw_in(*font, lines, colour, target, width, height);
        return;
    }
    for (auto const& run : m_rera->substitute(*font, lines, width))
        m_glyphs->draw_in(*run.font, run.lines, colour, target, width, height);
}

void Texts::print(std::span<std::uint32_t> target, std::int32_t width, std::int32_t height, std::uint8_t kind, Bytes text,
    TextBox const& box, std::uint32_t colour) const
{
    print_into(target, width, height, kind, text, box, colour);
}

void Texts::print(std::span<std::uint16_t> target, std::int32_t width, std::int32_t height, std::uint8_t kind, Bytes text,
    TextBox const& box, std::uint32_t colour) const
{
    print_into(target, width, height, kind, text, box, colour);
}

} // namespace quelvara3_engine::text
