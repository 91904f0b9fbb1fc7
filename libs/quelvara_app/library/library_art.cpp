// The library screen's software art: background, panels, ornaments and texts
// in the two library fonts, on the RGB565 picture or the window.
#include "quelvara_app/library/library_art.h"

#include "quelvara_app/scalars.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

namespace quelvara_app::launcher_art {

namespace {

// Paints the library screen's pictures in two ways: a procedural RGB565 background computed pixel
// by pixel, and items (text, stars, flourishes) that are turned into coverage and blended onto a
// canvas. Both canvases, the 480-row RGB565 frame and the 32-bit window, take a colour with red in
// its low byte and do their own clipping, so the drawing code works in unclipped pixel positions.
// Text goes through the same steps for measuring and drawing: shown picks the characters, layout
// places them, and rasterise makes the glyphs. The FreeType faces, their advance caches and the
// font finder are global state under one recursive lock, loaded on first use and dropped when the
// finder changes.
constexpr char kLibraryArtLog[] = "quelvara_app::launcher_art";

using quelvara_base::to_i32;

// ---------------------------------------------------------------- pixels

std::uint8_t channel(float v)
{
    // Rounding comes before the clamp, so 254.6 gives 255 and a value that overshoots stays at the
    // end of the range instead of wrapping in the 8-bit cast.
    float r = std::round(v);
    return static_cast<std::uint8_t>(std::clamp(to_i32(r), 0, 255));
}

// Linear step from c to target: alpha 0 keeps c, 1 gives target, and mix(100, 200, 0.25) gives
// 125.
std::uint8_t mix(std::uint8_t c, std::uint8_t target, float alpha)
{
    return channel(float(c) + alpha * (float(target) - float(c)));
}

std::uint16_t blend565(std::uint16_t p, std::uint32_t colour, float alpha)
{
    // The 5- and 6-bit channels are widened so that their top values reach full scale: 31 * 8 + 31
    // / 4 = 255 and 63 * 4 + 63 / 16 = 255. A plain shift would leave white at 248 and 252.
    std::uint8_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    std::uint8_t r = mix(std::uint8_t(r5 * 8 + r5 / 4), std::uint8_t(colour), alpha);
    std::uint8_t g = mix(std::uint8_t(g6 * 4 + g6 / 16), std::uint8_t(colour >> 8), alpha);
    std::uint8_t b = mix(std::uint8_t(b5 * 8 + b5 / 4), std::uint8_t(colour >> 16), alpha);
    // The low bits are cut off again, so a faint blend can leave the pixel as it was: red 16
    // widens to 132, a 0.02 step toward 255 gives 134, and 134 >> 3 is 16 again.
    return std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Swaps red and blue, turning 0xRRGGBB into the order the blend methods read, with red in the low
// byte: 0x112233 becomes 0x332211.
std::uint32_t packed(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

} // namespace

void Frame565::blend(std::int32_t x, std::int32_t y, std::uint32_t colour, float alpha)
{
    // The negated test also turns away a NaN alpha. The checks on x and y come before the casts to
    // unsigned, where a negative value would become a huge index.
    if (!(alpha > 0) || x < 0 || y < 0 || std::uint32_t(x) >= m_width || y > 479)
        return;
    std::size_t at = std::size_t(y) * m_width + std::size_t(x);
    // The row limit is fixed at 480 whatever the span's length, so a shorter span needs this
    // second check.
    if (at >= m_pixels.size())
        return;
    m_pixels[at] = blend565(m_pixels[at], colour, std::min(alpha, 1.0f));
}

void Window::blend(std::int32_t x, std::int32_t y, std::uint32_t colour, float alpha)
{
    // Positions are window pixels, not picture units; callers have already applied view().
    // Anything outside the picture's rectangle is dropped, so drawing cannot spill into the
    // borders around it.
    if (!(alpha > 0) || x < 0 || y < 0)
        return;
    auto ux = std::uint64_t(x), uy = std::uint64_t(y);
    if (ux < m_left || ux >= m_left + m_width || uy < m_top || uy >= m_top + m_height)
        return;
    // Rows are m_stride pixels apart, which can be more than the picture's width.
    std::uint64_t at = uy * m_stride + ux;
    if (at >= m_pixels.size())
        return;
    alpha = std::min(alpha, 1.0f);
    std::uint32_t p = m_pixels[at];
    // The window's pixels hold red in bits 16 to 23 and blue in the low byte, the reverse of the
    // colour argument, so the two are unpacked with different shifts.
    std::uint8_t r = mix(std::uint8_t(p >> 16), std::uint8_t(colour), alpha);
    std::uint8_t g = mix(std::uint8_t(p >> 8), std::uint8_t(colour >> 8), alpha);
    std::uint8_t b = mix(std::uint8_t(p), std::uint8_t(colour >> 16), alpha);
    // The top byte of the stored pixel becomes zero, whatever it held before.
    m_pixels[at] = (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

View Window::view() const
{
    View v;
    v.left = double(m_left);
    v.top = double(m_top);
    // A picture width of 0 counts as 1 to keep the division finite. The vertical scale is taken
    // against 480 rows, so a picture area 1440 pixels high gives 3. The two scales are independent
    // and may differ.
    v.sx = double(m_width) / double(std::max<std::uint32_t>(m_picture_width, 1));
    v.sy = double(m_height) / 480.0;
    return v;
}

// Here rgb is 0xRRGGBB and is repacked once before the loop. The rectangle may reach past the
// frame, as blend drops the pixels outside it; an empty or negative size draws nothing.
void shade(std::span<std::uint16_t> frame, std::uint32_t width, Rect rect, std::uint32_t rgb, float alpha)
{
    if (rect.w <= 0 || rect.h <= 0 || !(alpha > 0))
        return;
    Frame565 canvas(frame, width);
    std::uint32_t colour = packed(rgb);
    for (std::int32_t y = rect.y; y < rect.y + rect.h; ++y)
        for (std::int32_t x = rect.x; x < rect.x + rect.w; ++x)
            canvas.blend(x, y, colour, alpha);
}

// ---------------------------------------------------------------- background

namespace {

// Integer hash of a grid point, the same on every run, so the background needs no stored random
// table. The arithmetic is unsigned and wraps by design; folding the upper half onto the lower
// leaves 16 bits, 0 to 65535.
std::uint32_t lattice(std::uint32_t i, std::uint32_t j)
{
    std::uint32_t h = (i * 0x27D4EB2Fu) ^ (j * 0x165667B1u);
    h ^= h >> 13;
    std::uint32_t m = h * 0x4BF19F61u;
    return (m & 0xFFFF) ^ (m >> 16);
}

// Both ends are reachable, 0 and 1. Negative coordinates are fine, since the cast to unsigned
// wraps in a defined way.
float hash01(std::int32_t i, std::int32_t j) { return float(lattice(std::uint32_t(i), std::uint32_t(j))) / 65535.0f; }

// Eases 0 to 1 with zero slope at both ends, so neighbouring noise cells meet without a visible
// crease; 0.25 becomes 0.15625 and 0.5 stays 0.5.
float smooth(float f) { return f * f * (3.0f - 2.0f * f); }

// Value noise: the hashes at the four corners of the cell around (x, y) are interpolated along x,
// then along y. The result stays within 0 to 1 because it is a weighted mean of the corners.
float noise(float x, float y)
{
    float fx = std::floor(x), fy = std::floor(y);
    std::int32_t ix = to_i32(fx), iy = to_i32(fy);
    float tx = smooth(x - fx), ty = smooth(y - fy);
    // The row is the first argument of hash01, here and for the grain below; swapping the order
    // would give a different picture.
    float top = hash01(iy, ix) + (hash01(iy, ix + 1) - hash01(iy, ix)) * tx;
    float bottom = hash01(iy + 1, ix) + (hash01(iy + 1, ix + 1) - hash01(iy + 1, ix)) * tx;
    return top + (bottom - top) * ty;
}

float toward(float c, float target, float w) { return c + (target - c) * w; }

// Ordered-dither ranks, each of 0 to 15 once. Divided by 16 they become the thresholds that
// dithered adds before it rounds down.
constexpr std::array<std::array<std::uint8_t, 4>, 4> kBayer { { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 },
    { 15, 7, 13, 5 } } };

// Atomic because backgrounds of different widths can be painted on several threads at once.
std::atomic<std::uint64_t> g_painted { 0 };

// Rounds c down to a multiple of step after adding the threshold d, so an in-between value is
// spread over neighbouring pixels. With c = 12 and step 8, 1.5 + d gives 8 for d below 0.5 and 16
// from there on, half the pixels each.
std::int32_t dithered(float c, float step, float d)
{
    std::int32_t v = to_i32(std::floor(c / step + d)) * to_i32(step);
    // Without the clamp, 255 at step 8 could reach 256, whose five-bit value 32 would spill out of
    // its field when the pixel is packed.
    return std::clamp(v, 0, 255);
}

} // namespace

std::vector<std::uint16_t> paint_background(std::uint32_t width)
{
    g_painted.fetch_add(1);
    // A width of 0 is painted as one column, so the result is not empty and float(w) can be
    // divided by.
    std::uint32_t const w = std::max<std::uint32_t>(width, 1);
    std::vector<std::uint16_t> out(std::size_t(w) * 480);
    // Horizontal positions are in units of 640 pixels, so a wider picture shows more texture
    // instead of stretching it. wr is the right edge in those units: at width 1280 it is 2, and
    // the glow at 0.7 * wr is centred on column 896.
    float const wr = float(w) / 640.0f;
    for (std::uint32_t y = 0; y < 480; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            float u = float(x) / 640.0f, v = float(y) / 480.0f;
            float r, g, b;
            // Two vertical ramps that meet at v = 0.55 with the same colour, 11, 31, 74, so no
            // seam shows. Changing an end of one means changing the start of the other.
            if (v < 0.55f) {
                float t = v / 0.55f;
                r = 3 + 8 * t, g = 8 + 23 * t, b = 23 + 51 * t;
            } else {
                float t = (v - 0.55f) / 0.45f;
                r = 11 + 5 * t, g = 31 + 33 * t, b = 74 + 32 * t;
            }
            // A faint blue glow in the upper part, strongest at its centre and zero from a
            // distance of 0.5 on.
            float a = 0.22f * std::max(1.0f - 2.0f * std::hypot(u - 0.7f * wr, (v - 0.18f) * 0.75f), 0.0f);
            r = toward(r, 120, a), g = toward(g, 160, a), b = toward(b, 255, a);
            // A second glow centred below the bottom edge, at v = 1.2, so just its upper part is
            // seen.
            float lb = 0.55f * std::max(1.0f - std::hypot(u - 0.5f * wr, (v - 1.2f) * 0.9f) / 0.8f, 0.0f);
            r = toward(r, 40, lb), g = toward(g, 120, lb), b = toward(b, 190, lb);

            float na = 0;
            for (int k = 0; k < 5; ++k) {
                float f = float(1 << k);
                // Each octave doubles the frequency and halves the weight: 1/2, 1/4 and on to
                // 1/32. The weights add up to 0.96875, and dividing by that below brings the sum
                // back to 0 to 1.
                na += noise(u * 3.2f * f, v * 2.4f * f) / float(2 << k);
            }
            float grain = 0.1f * (hash01(std::int32_t(y), std::int32_t(x)) - 0.5f);
            // The brightness factor lies between 0.675 and 1.325: up to 0.275 either way from the
            // noise and 0.05 from the per-pixel grain.
            float m = 1 + 0.55f * (na / 0.96875f - 0.5f) + grain;
            r *= m, g *= m, b *= m;

            float nb = 0;
            for (int k = 0; k < 4; ++k) {
                float f = float(1 << k);
                nb += noise((2 * u + 11) * f, (1.6f * v + 5) * f) / float(2 << k);
            }
            // Four octaves add up to 0.9375 at most. Just the noise above 0.55 counts, and the
            // effect is full from 0.8 on, which leaves separate patches rather than an even tint.
            float c = std::clamp((nb / 0.9375f - 0.55f) * 4, 0.0f, 1.0f);
            float mw = 0.35f * c;
            // The patches turn warmer: red is raised most, green slightly, and blue is cut to 0.7.
            r = toward(r, 1.25f * r + 8, mw), g = toward(g, 1.05f * g + 4, mw), b = toward(b, 0.7f * b, mw);

            // The vignette measures x against the real width, unlike the texture, so it darkens
            // both sides equally at any width. It starts at a distance of 0.324 and is full, at
            // 0.78, from 0.72 on.
            float d = std::hypot(float(x) / float(w) - 0.5f, v - 0.45f);
            float e = std::clamp((d / 0.72f - 0.45f) / 0.55f, 0.0f, 1.0f);
            float vig = 0.78f * e * e * (3 - 2 * e);
            r = toward(r, r * 20 / 255, vig), g = toward(g, g * 10 / 255, vig), b = toward(b, b * 8 / 255, vig);

            float dd = float(kBayer[y % 4][x % 4]) / 16.0f;
            // Dithering comes last, once all colour steps are done in floating point. Red and blue
            // use steps of 8 and green 4, the spacing of the 5- and 6-bit channels.
            std::int32_t R = dithered(r, 8, dd), G = dithered(g, 4, dd), B = dithered(b, 8, dd);
            out[std::size_t(y) * w + x] = std::uint16_t(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
        }
    }
    return out;
}

// Counts calls of paint_background, including direct ones that bypass the cache; a request served
// from the cache does not raise it.
std::uint64_t backgrounds_painted() { return g_painted.load(); }

Background background_for(std::uint32_t width)
{
    if (width == 640) {
        // The 640-wide picture is painted once, on first use, and kept until the program ends; the
        // language makes this initialisation thread-safe without the lock below.
        static Background const standard = std::make_shared<const std::vector<std::uint16_t>>(paint_background(640));
        return standard;
    }
    // Other widths share one slot, so alternating between two of them repaints each time. Painting
    // happens under the lock, and a second thread asking for the same width waits and then reuses
    // the result.
    static std::mutex lock;
    static std::uint32_t kept_width = 0;
    static Background kept;
    std::lock_guard guard(lock);
    // The null test is needed as well as the width: a first request for width 0 equals the
    // starting kept_width.
    if (!kept || kept_width != width) {
        kept = std::make_shared<const std::vector<std::uint16_t>>(paint_background(width));
        kept_width = width;
    }
    // The pixels are shared, not copied; a picture handed out earlier stays valid after the slot
    // moves on to another width.
    return kept;
}

// ---------------------------------------------------------------- fonts

namespace {

// One parsed face with its metrics and a cache of advances.
struct Face {
    // FreeType reads from this buffer for as long as the face is open, so it must neither be
    // changed nor freed before the face is closed.
    std::vector<std::uint8_t> bytes;
    FT_Face face = nullptr;
    float units = 1000, ascender = 726, descender = -274;
    // Keyed by glyph index and held in font units, so one entry serves every text size.
    std::map<std::uint32_t, float> advances;
};

// Owns the FreeType handles. They are closed here and not in a destructor of Face, because a
// moved-from Face still holds the same raw pointer and would close it a second time.
struct Fonts {
    FT_Library library = nullptr;
    std::array<std::optional<Face>, 2> faces;
    ~Fonts()
    {
        // Faces go before the library, since closing the library also destroys the faces it owns.
        // This body runs before the members are destroyed, so the font bytes are still there.
        for (auto& f : faces)
            if (f && f->face)
                FT_Done_Face(f->face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// FreeType faces are not safe to share between threads: every use of the
// fonts holds this lock.
std::recursive_mutex g_fonts_lock;
// When set, it replaces the system search entirely: a name it does not find is not looked up
// elsewhere.
quelvara_data::system_fonts::FontFinder g_finder;
std::unique_ptr<Fonts> g_fonts;

// The first index is the face, 0 upright and 1 italic, as face_for uses it. The names within a row
// are tried in order and the first that opens is used.
constexpr std::array<std::array<std::string_view, 2>, 2> kFontFiles { {
    { "P052-Roman.otf", "LiberationSerif-Regular.ttf" },
    { "P052-Italic.otf", "LiberationSerif-Italic.ttf" },
} };

std::optional<std::vector<std::uint8_t>> find_file(std::string_view name)
{
    if (g_finder)
        return g_finder(name);
    return quelvara_data::system_fonts::system_font_file(name);
}

// Loads the fonts on first use; the caller must hold g_fonts_lock. The object is stored before
// anything can fail, so a failure is remembered and its warning logged once, not at every text
// drawn, until set_font_finder clears it.
Fonts& fonts()
{
    if (g_fonts)
        return *g_fonts;
    g_fonts = std::make_unique<Fonts>();
    if (FT_Init_FreeType(&g_fonts->library) != 0) {
        g_fonts->library = nullptr;
        quelvara_base::log::warn(kLibraryArtLog, "the font reader does not start: the library's texts are not drawn");
        return *g_fonts;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        for (auto name : kFontFiles[i]) {
            auto bytes = find_file(name);
            if (!bytes)
                continue;
            Face face;
            face.bytes = std::move(*bytes);
            // A file that is found but cannot be parsed falls through to the next name, just like
            // a missing one.
            if (FT_New_Memory_Face(g_fonts->library, face.bytes.data(), FT_Long(face.bytes.size()), 0, &face.face) != 0) {
                face.face = nullptr;
                continue;
            }
            // A face may report 0 units per em, and every advance and scale is divided by this.
            face.units = float(face.face->units_per_EM ? face.face->units_per_EM : 1000);
            face.ascender = float(face.face->ascender);
            face.descender = float(face.face->descender);
            // Guards the division by ascender minus descender in draw_text, using the proportions
            // of Face's defaults: 0.726 up and 0.274 down.
            if (face.ascender - face.descender <= 0)
                face.ascender = 0.726f * face.units, face.descender = -0.274f * face.units;
            g_fonts->faces[i] = std::move(face);
            // The bytes moved with the face: FreeType keeps pointing at them
            // because a vector's move keeps its buffer.
            break;
        }
        if (!g_fonts->faces[i])
            quelvara_base::log::warn(kLibraryArtLog, "{} not found: the library's texts in that face are not drawn", kFontFiles[i][0]);
    }
    return *g_fonts;
}

// The pointer leads into g_fonts and ends with it, so it may be used just while the lock is held.
// Null means that this face could not be loaded; the other may still be there.
Face* face_for(bool italic)
{
    auto& f = fonts();
    auto& face = f.faces[italic ? 1 : 0];
    return face ? &*face : nullptr;
}

// Gives 0 when the face has no glyph for the character; shown and advance_of rely on that.
std::uint32_t glyph_of(Face const& face, char32_t c) { return FT_Get_Char_Index(face.face, FT_ULong(c)); }

// The advance is in font units, read unscaled and unhinted. A glyph that fails to load is cached
// with 0 and not tried again. Loading overwrites the face's glyph slot, so earlier slot contents
// must not be relied on after this call.
float advance_of(Face& face, std::uint32_t glyph)
{
    if (glyph == 0)
        return 0;
    auto it = face.advances.find(glyph);
    if (it != face.advances.end())
        return it->second;
    float advance = 0;
    if (FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
        advance = float(face.face->glyph->metrics.horiAdvance);
    face.advances.emplace(glyph, advance);
    return advance;
}

// Upper case for the letters the library's texts use: ASCII and Latin-1.
void append_upper(std::u32string& out, char32_t c)
{
    // Upper case sits 32 below lower case in both ranges, as é 0xE9 and É 0xC9 show. The division
    // sign 0xF7 lies among the letters and is left alone, ÿ has its capital outside Latin-1, and ß
    // becomes two letters, so the result can be longer than the text.
    if (c >= U'a' && c <= U'z')
        out.push_back(c - 32);
    else if (c == U'ß')
        out.append(U"SS");
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        out.push_back(c - 32);
    else if (c == 0xFF)
        out.push_back(0x178);
    else
        out.push_back(c);
}

} // namespace

void set_font_finder(quelvara_data::system_fonts::FontFinder finder)
{
    std::lock_guard guard(g_fonts_lock);
    g_finder = std::move(finder);
    // Closes the faces and forgets their advances and any failed load; the next use loads again
    // through the new finder.
    g_fonts.reset();
}

bool fonts_available()
{
    std::lock_guard guard(g_fonts_lock);
    // Asking this loads the fonts if they are not loaded yet. One missing face is enough for
    // false.
    return face_for(false) && face_for(true);
}

// Gives the characters as they are drawn, which layout expects: capitals applied first, then every
// character without a glyph turned into '?'. With no face at all the whole text becomes question
// marks, yet draw_text draws nothing.
std::u32string shown(TextStyle const& style, std::string_view text)
{
    std::lock_guard guard(g_fonts_lock);
    std::u32string chars;
    for (char32_t c : decode_scalars(text)) {
        if (style.capitals)
            append_upper(chars, c);
        else
            chars.push_back(c);
    }
    Face* face = face_for(style.italic);
    for (auto& c : chars)
        if (!face || glyph_of(*face, c) == 0)
            c = U'?';
    return chars;
}

// Gives the pen position of each character and the total width, in picture units before any canvas
// scaling. Without a face the advances are 0, leaving just the tracking.
Layout layout(TextStyle const& style, std::u32string_view characters)
{
    std::lock_guard guard(g_fonts_lock);
    Layout out;
    Face* face = face_for(style.italic);
    float pen = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        out.positions.push_back(pen);
        float advance = face ? advance_of(*face, glyph_of(*face, characters[i])) : 0;
        pen += style.size * advance / (face ? face->units : 1000.0f);
        // Tracking is a fraction of the size and goes between characters, not after the last. Two
        // glyphs with advance 500 of 1000 units, at size 20 and tracking 0.1, sit at 0 and 12 and
        // are 22 wide.
        if (i + 1 < characters.size())
            pen += style.size * style.tracking;
    }
    out.width = pen;
    return out;
}

float width(TextStyle const& style, std::string_view text) { return layout(style, shown(style, text)).width; }

// Keeps the start of the text and tries ever shorter cuts, so the first that fits is the longest.
// The cut is made in the original text, not in the capitals it is measured with. The last try is
// the ellipsis alone; if that is too wide, the result is empty.
std::string fit_right(TextStyle const& style, std::string_view text, float max_width)
{
    if (width(style, text) <= max_width)
        return std::string(text);
    auto chars = decode_scalars(text);
    for (std::size_t k = chars.size(); k-- > 0;) {
        std::u32string candidate = chars.substr(0, k);
        // Spaces before the cut go, so "My Game" cut after three characters reads "My…" and not
        // "My …".
        while (!candidate.empty() && (candidate.back() == U' ' || candidate.back() == U'\t'))
            candidate.pop_back();
        candidate.push_back(U'…');
        auto s = encode_scalars(candidate);
        if (width(style, s) <= max_width)
            return s;
    }
    return {};
}

// Keeps the end of the text, dropping one more character from the front at each step. At least one
// character must remain after the ellipsis, so unlike fit_right it gives an empty string rather
// than a lone ellipsis.
std::string fit_left(TextStyle const& style, std::string_view text, float max_width)
{
    if (width(style, text) <= max_width)
        return std::string(text);
    auto chars = decode_scalars(text);
    for (std::size_t k = 1; k < chars.size(); ++k) {
        std::u32string candidate = U"…";
        candidate += chars.substr(k);
        auto s = encode_scalars(candidate);
        if (width(style, s) <= max_width)
            return s;
    }
    return {};
}

// ---------------------------------------------------------------- items

bool same_item(Item const& a, Item const& b)
{
    // The kinds must match first, as std::get on b below throws when b holds another kind.
    if (a.index() != b.index())
        return false;
    if (auto const* t = std::get_if<TextItem>(&a)) {
        auto const& u = std::get<TextItem>(b);
        auto const &s = t->style, &o = u.style;
        // The ink's colour counts just for solid ink; gold and silver draw from fixed gradients,
        // so a difference in r, g or b there changes nothing on screen.
        bool ink = s.ink.tag == o.ink.tag
            && (s.ink.tag != Ink::Tag::Solid || (s.ink.r == o.ink.r && s.ink.g == o.ink.g && s.ink.b == o.ink.b));
        return t->x == u.x && t->y == u.y && s.size == o.size && s.capitals == o.capitals && s.tracking == o.tracking
            && s.italic == o.italic && ink && t->text == u.text;
    }
    if (auto const* s = std::get_if<StarItem>(&a)) {
        auto const& o = std::get<StarItem>(b);
        return s->x == o.x && s->y == o.y && s->size == o.size;
    }
    auto const& f = std::get<FlourishItem>(a);
    auto const& o = std::get<FlourishItem>(b);
    return f.x == o.x && f.y == o.y && f.length == o.length && f.mirrored == o.mirrored;
}

// Compares in order, since items drawn later cover earlier ones; the same items in another order
// count as different.
bool same_items(std::span<const Item> a, std::span<const Item> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_item(a[i], b[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------- gradients

namespace {

// Each stop is a position followed by red, green and blue. The tables must stay sorted by
// position, which gradient relies on to find the right pair.
constexpr Stop kGold[] = { { 0.0f, 0xFF, 0xE2, 0xA0 }, { 0.38f, 0xFF, 0xBF, 0x55 }, { 0.55f, 0xE3, 0x9A, 0x3A },
    { 1.0f, 0x7A, 0x3F, 0x0C } };
constexpr Stop kSilver[] = { { 0.0f, 0xFF, 0xFF, 0xFF }, { 0.45f, 0xE6, 0xEE, 0xFF }, { 0.7f, 0x9F, 0xB4, 0xDC },
    { 1.0f, 0xF4, 0xF8, 0xFF } };
constexpr Stop kOrnament[] = { { 0.0f, 0xFF, 0xE9, 0xB0 }, { 0.45f, 0xE8, 0xA5, 0x48 }, { 1.0f, 0x6E, 0x38, 0x0A } };

} // namespace

std::span<const Stop> gold_stops() { return kGold; }
std::span<const Stop> silver_stops() { return kSilver; }
std::span<const Stop> ornament_stops() { return kOrnament; }

// Gives the colour with red in the low byte, ready for blend. In kGold, t = 0.095 is a quarter of
// the way to the stop at 0.38 and gives 255, 217, 141, packed as 0x8DD9FF. No stops give 0; a
// single stop gives its own colour.
std::uint32_t gradient(std::span<const Stop> stops, float t)
{
    if (stops.empty())
        return 0;
    t = std::clamp(t, 0.0f, 1.0f);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        auto const &lo = stops[i - 1], &hi = stops[i];
        if (t <= hi.position) {
            // The lower bound keeps two stops at the same position from dividing by zero.
            float f = (t - lo.position) / std::max(hi.position - lo.position, 0.000001f);
            auto c = [&](std::uint8_t a, std::uint8_t b) { return std::uint32_t(channel(float(a) + f * (float(b) - float(a)))); };
            return c(lo.r, hi.r) | (c(lo.g, hi.g) << 8) | (c(lo.b, hi.b) << 16);
        }
    }
    auto const& last = stops.back();
    return std::uint32_t(last.r) | (std::uint32_t(last.g) << 8) | (std::uint32_t(last.b) << 16);
}

// Blurs along one direction in time that does not depend on the radius. The two buffers must not
// overlap: samples behind the current one are read after their places in the destination are
// written. Buffers that are too small leave the destination untouched.
void box_blur(std::span<const float> source, std::span<float> destination, std::size_t width, std::size_t height,
    std::size_t radius, bool horizontal)
{
    if (source.size() < width * height || destination.size() < width * height)
        return;
    std::size_t lines = horizontal ? height : width;
    std::size_t length = horizontal ? width : height;
    float const window = float(2 * radius + 1);
    for (std::size_t line = 0; line < lines; ++line) {
        auto at = [&](std::size_t i) { return horizontal ? line * width + i : i * width + line; };
        // Running sum over [i - radius, i + radius], outside samples 0.
        float sum = 0;
        for (std::size_t i = 0; i <= radius && i < length; ++i)
            sum += source[at(i)];
        for (std::size_t i = 0; i < length; ++i) {
            destination[at(i)] = sum / window;
            if (i + radius + 1 < length)
                sum += source[at(i + radius + 1)];
            if (i >= radius)
                sum -= source[at(i - radius)];
        }
    }
}

// ---------------------------------------------------------------- drawing

namespace {

// One rasterised glyph: coverage of the pixels of its bounds.
struct Coverage {
    // The top left pixel on the canvas and the size; values holds w * h coverages from 0 to 1, row
    // by row.
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> values;
};

// Carries the glyph's origin pixel into FreeType's callback and gathers the spans in canvas
// coordinates.
struct SpanSink {
    std::int32_t ox, oy;
    std::vector<std::array<std::int32_t, 4>> spans; // x, y, len, coverage
};

void collect(int y, int count, FT_Span const* spans, void* user)
{
    auto* sink = static_cast<SpanSink*>(user);
    // FreeType's rows count upwards from the baseline and the canvas counts down, so row 0, just
    // above the baseline, lands on canvas row oy - 1.
    for (int i = 0; i < count; ++i)
        sink->spans.push_back({ sink->ox + spans[i].x, sink->oy - 1 - y, spans[i].len, spans[i].coverage });
}

// The glyph outlined at `scale` pixels per em with its origin at canvas
// position (px, baseline), without rounding.
std::optional<Coverage> rasterise(Face& face, std::uint32_t glyph, double scale, double px, double baseline)
{
    if (FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return std::nullopt;
    FT_GlyphSlot slot = face.face->glyph;
    // Bitmap glyphs and outlines without points, such as a space, have nothing to render.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
        return std::nullopt;
    // Works on a copy because the points are scaled in place, and the slot's outline belongs to
    // the face.
    FT_Outline outline;
    if (FT_Outline_New(g_fonts->library, FT_UInt(slot->outline.n_points), slot->outline.n_contours, &outline) != 0)
        return std::nullopt;
    FT_Outline_Copy(&slot->outline, &outline);
    // The whole pixels go into the sink and just the fraction is added to the outline, so a glyph
    // keeps its subpixel position: px = 10.25 renders at 0.25 and is shifted by 10. The vertical
    // fraction is subtracted because the outline's y points up.
    double ox = std::floor(px), oy = std::floor(baseline);
    double fx = px - ox, fy = baseline - oy;
    double k = scale / double(face.units);
    for (int i = 0; i < outline.n_points; ++i) {
        double x = double(outline.points[i].x) * k + fx;
        double y = double(outline.points[i].y) * k - fy;
        // FreeType outlines count in 1/64 pixel, so 1.5 becomes 96.
        outline.points[i].x = FT_Pos(quelvara_base::to_i64(std::round(x * 64)));
        outline.points[i].y = FT_Pos(quelvara_base::to_i64(std::round(y * 64)));
    }
    SpanSink sink { to_i32(ox), to_i32(oy), {} };
    FT_Raster_Params params {};
    params.source = &outline;
    // Direct mode hands the spans to the callback instead of filling a bitmap, so no target is
    // set.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
    params.gray_spans = collect;
    params.user = &sink;
    FT_Outline_Render(g_fonts->library, &outline, &params);
    FT_Outline_Done(g_fonts->library, &outline);
    if (sink.spans.empty())
        return std::nullopt;
    // The ends x1 and y1 are exclusive. The extreme starting values are replaced for certain, as
    // there is at least one span here.
    std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (auto const& s : sink.spans) {
        x0 = std::min(x0, s[0]), x1 = std::max(x1, s[0] + s[2]);
        y0 = std::min(y0, s[1]), y1 = std::max(y1, s[1] + 1);
    }
    Coverage c { x0, y0, x1 - x0, y1 - y0, {} };
    c.values.assign(std::size_t(c.w) * std::size_t(c.h), 0.0f);
    for (auto const& s : sink.spans)
        for (std::int32_t i = 0; i < s[2]; ++i)
            c.values[std::size_t(s[1] - y0) * std::size_t(c.w) + std::size_t(s[0] - x0 + i)] = float(s[3]) / 255.0f;
    return c;
}

// Calls each with the canvas position and coverage of every covered pixel, leaving out the zeros
// in the bounding box.
template<typename Each>
void each_pixel(Coverage const& c, Each&& each)
{
    for (std::int32_t y = 0; y < c.h; ++y)
        for (std::int32_t x = 0; x < c.w; ++x) {
            float v = c.values[std::size_t(y) * std::size_t(c.w) + std::size_t(x)];
            if (v > 0)
                each(c.x0 + x, c.y0 + y, v);
        }
}

void draw_text(Canvas& canvas, TextItem const& item)
{
    // shown and layout take this lock again, which is why it is recursive. Holding it throughout
    // also keeps the face pointer valid until the last glyph.
    std::lock_guard guard(g_fonts_lock);
    auto chars = shown(item.style, item.text);
    if (chars.empty())
        return;
    Face* face = face_for(item.style.italic);
    if (!face)
        return;
    View v = canvas.view();
    auto placed = layout(item.style, chars);
    // Pixels per em: the size is applied to ascender minus descender. With 726 and -274 of 1000
    // units, size 20 at a vertical scale of 1 gives 20. The outlines use this scale both ways,
    // while their positions follow the horizontal scale.
    double scale = v.sy * item.style.size * (face->ascender - face->descender) / face->units;
    double baseline = v.top + double(item.y) * v.sy;
    // All glyphs are made before any is drawn, so a shadow or glow lies under the whole text and
    // not over the letter before it.
    std::vector<Coverage> glyphs;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Spaces and control characters draw nothing, but layout has already moved the pen past
        // them.
        if (chars[i] <= 32)
            continue;
        double px = v.left + (double(item.x) + double(placed.positions[i])) * v.sx;
        if (auto c = rasterise(*face, glyph_of(*face, chars[i]), scale, px, baseline))
            glyphs.push_back(std::move(*c));
    }
    auto const& ink = item.style.ink;
    if (ink.tag == Ink::Tag::Solid) {
        std::uint32_t colour = std::uint32_t(ink.r) | (std::uint32_t(ink.g) << 8) | (std::uint32_t(ink.b) << 16);
        for (auto const& g : glyphs)
            each_pixel(g, [&](std::int32_t x, std::int32_t y, float a) { canvas.blend(x, y, colour, a); });
        return;
    }
    if (ink.tag == Ink::Tag::Gold) {
        // The gold gradient runs over 0.69 of the size above the baseline; parts below the
        // baseline take the last, darkest stop because gradient clamps.
        double h = 0.69 * item.style.size * v.sy;
        double top = baseline - h;
        // The shadow moves right and down by at least one pixel, so it does not vanish under the
        // text on a small canvas; at scale 2.25 it moves by 2.
        std::int32_t o = std::max(to_i32(std::round(0.9 * v.sy)), 1);
        for (auto const& g : glyphs)
            each_pixel(g, [&](std::int32_t x, std::int32_t y, float a) { canvas.blend(x + o, y + o, 0x00122A, 0.9f * a); });
        for (auto const& g : glyphs)
            each_pixel(g, [&](std::int32_t x, std::int32_t y, float a) {
                canvas.blend(x, y, gradient(kGold, float((double(y) - top) / h)), a);
            });
        return;
    }
    // Silver: a blurred blue glow under the glyphs first.
    double ascent_px = scale * face->ascender / (face->ascender - face->descender);
    double h = 0.8 * ascent_px;
    double top = baseline - h;
    if (!glyphs.empty()) {
        std::int32_t r = std::max(to_i32(std::round(10 * v.sy)), 2);
        std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (auto const& g : glyphs) {
            x0 = std::min(x0, g.x0), y0 = std::min(y0, g.y0);
            x1 = std::max(x1, g.x0 + g.w - 1), y1 = std::max(y1, g.y0 + g.h - 1);
        }
        // The buffer has a margin of 2 * r on each side. Three blur passes of radius r / 2 spread
        // at most 1.5 * r, so the glow is not cut off: at scale 1, r is 10, the spread 15 and the
        // margin 20.
        std::size_t bw = std::size_t(x1 - x0 + 4 * r + 1), bh = std::size_t(y1 - y0 + 4 * r + 1);
        std::int32_t bx = x0 - 2 * r, by = y0 - 2 * r;
        std::vector<float> buffer(bw * bh, 0.0f), scratch(bw * bh, 0.0f);
        for (auto const& g : glyphs)
            each_pixel(g, [&](std::int32_t x, std::int32_t y, float a) {
                float& s = buffer[std::size_t(y - by) * bw + std::size_t(x - bx)];
                // Overlapping glyphs add up but stop at 1, so the glow is not brighter where
                // letters touch.
                s = std::min(s + a, 1.0f);
            });
        std::size_t radius = std::size_t(std::max(r / 2, 1));
        // Repeated box blurs come close to a smooth Gaussian. Each pass goes across into scratch
        // and back down into buffer, so the result ends in buffer, where the loop below reads it.
        for (int pass = 0; pass < 3; ++pass) {
            box_blur(buffer, scratch, bw, bh, radius, true);
            box_blur(scratch, buffer, bw, bh, radius, false);
        }
        for (std::size_t y = 0; y < bh; ++y)
            for (std::size_t x = 0; x < bw; ++x) {
                float g = buffer[y * bw + x];
                // Leaves out traces too faint to matter; the strength reaches its cap of 0.8 at a
                // blurred coverage of 0.5.
                if (g > 0.003f)
                    canvas.blend(bx + std::int32_t(x), by + std::int32_t(y), 0xFFBE96, std::min(1.6f * g, 0.8f));
            }
    }
    for (auto const& g : glyphs)
        each_pixel(g, [&](std::int32_t x, std::int32_t y, float a) {
            canvas.blend(x, y, gradient(kSilver, float((double(y) - top) / h)), a);
        });
}

// ---------------------------------------------------------------- ornaments

struct P {
    // A point in an ornament's own design units, where v runs from 0 at the top to 40 at the
    // bottom.
    float u, v;
};

// The point is inside when it is not on opposite sides of two edges. That works for either winding
// of the corners, and a point on an edge counts as inside.
bool in_triangle(P p, P a, P b, P c)
{
    auto side = [](P p, P a, P b) { return (b.u - a.u) * (p.v - a.v) - (b.v - a.v) * (p.u - a.u); };
    float d1 = side(p, a, b), d2 = side(p, b, c), d3 = side(p, c, a);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

bool in_circle(P p, P c, float r) { return (p.u - c.u) * (p.u - c.u) + (p.v - c.v) * (p.v - c.v) <= r * r; }

// The star in a 40 by 40 design: a disc in the middle, four long points along the axes and four
// short ones on the diagonals, whose bases reach into the disc so no gaps show.
bool in_star(P p)
{
    static constexpr std::array<std::array<P, 3>, 8> kPoints { {
        { { { 20, 1 }, { 17.6f, 9 }, { 22.4f, 9 } } },
        { { { 20, 39 }, { 17.6f, 31 }, { 22.4f, 31 } } },
        { { { 1, 20 }, { 9, 17.6f }, { 9, 22.4f } } },
        { { { 39, 20 }, { 31, 17.6f }, { 31, 22.4f } } },
        { { { 6.6f, 6.6f }, { 13.6f, 11 }, { 11, 13.6f } } },
        { { { 33.4f, 6.6f }, { 29, 13.6f }, { 26.4f, 11 } } },
        { { { 33.4f, 33.4f }, { 29, 26.4f }, { 26.4f, 29 } } },
        { { { 6.6f, 33.4f }, { 11, 26.4f }, { 13.6f, 29 } } },
    } };
    if (in_circle(p, { 20, 20 }, 8.5f))
        return true;
    for (auto const& t : kPoints)
        if (in_triangle(p, t[0], t[1], t[2]))
            return true;
    return false;
}

// The flourish in a design 120 wide and 40 high, with its arrow tip at the left and the crescent
// at the right.
bool in_flourish(P p)
{
    // A crescent: the disc less a smaller one shifted right. The cut applies to this shape alone,
    // so the bar tested below still runs through the hollow up to 104.
    if (in_circle(p, { 100, 20 }, 16) && !in_circle(p, { 106, 20 }, 13.5f))
        return true;
    if (in_triangle(p, { 0, 20 }, { 12, 14 }, { 12, 26 }))
        return true;
    if (p.u >= 8 && p.u <= 104 && p.v >= 18.6f && p.v <= 21.4f)
        return true;
    struct Tick {
        float u0, u1, v0, v1;
    };
    // Four ticks across the bar, each shorter than the last toward the crescent: 12, 10, 8 and 7
    // high.
    static constexpr Tick kTicks[] = { { 70, 72, 14, 26 }, { 76, 78, 15, 25 }, { 82, 84, 16, 24 }, { 88, 90, 16.5f, 23.5f } };
    for (auto const& t : kTicks)
        if (p.u >= t.u0 && p.u <= t.u1 && p.v >= t.v0 && p.v <= t.v1)
            return true;
    return false;
}

// Asks the shape at 16 points per pixel, mapped back into the design, so edges are smooth at any
// scale. The shape must lie within design_w by 40, as pixels beyond the given box are not visited.
template<typename Inside>
void draw_ornament(Canvas& canvas, double left, double top, double right, double bottom, float design_w, bool mirrored,
    Inside&& inside)
{
    constexpr float kOffsets[] = { 0.125f, 0.375f, 0.625f, 0.875f };
    std::int32_t x0 = to_i32(std::floor(left)), x1 = to_i32(std::ceil(right));
    std::int32_t y0 = to_i32(std::floor(top)), y1 = to_i32(std::ceil(bottom));
    double w = right - left, h = bottom - top;
    // An empty or NaN box ends here, before w and h are divided by.
    if (!(w > 0) || !(h > 0))
        return;
    for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x) {
            int n = 0;
            float sum_v = 0;
            for (float oy : kOffsets)
                for (float ox : kOffsets) {
                    float u = float((double(x) + ox - left) / w * design_w);
                    float v = float((double(y) + oy - top) / h * 40.0);
                    // Flips the sample, not the pixel, so the mirrored ornament fills the same
                    // box.
                    if (mirrored)
                        u = design_w - u;
                    if (inside(P { u, v })) {
                        ++n;
                        sum_v += v;
                    }
                }
            if (n > 0)
                canvas.blend(x, y, gradient(kOrnament, sum_v / float(n) / 40.0f), float(n) / 16.0f);
        }
}

} // namespace

void draw(Canvas& canvas, Item const& item)
{
    View v = canvas.view();
    if (auto const* text = std::get_if<TextItem>(&item)) {
        draw_text(canvas, *text);
    } else if (auto const* star = std::get_if<StarItem>(&item)) {
        // A star's x and y are its centre and size is half its width, so the box is twice the size
        // each way.
        draw_ornament(canvas, v.left + double(star->x - star->size) * v.sx, v.top + double(star->y - star->size) * v.sy,
            v.left + double(star->x + star->size) * v.sx, v.top + double(star->y + star->size) * v.sy, 40, false, in_star);
    } else {
        auto const& f = std::get<FlourishItem>(item);
        // A flourish is placed by its top left corner. Its height is a third of its length,
        // matching the 120 by 40 design, so the crescent keeps its shape when both scales are
        // equal.
        draw_ornament(canvas, v.left + double(f.x) * v.sx, v.top + double(f.y) * v.sy, v.left + double(f.x + f.length) * v.sx,
            v.top + double(f.y + f.length / 3) * v.sy, 120, f.mirrored, in_flourish);
    }
}

} // namespace quelvara_app::launcher_art
