// Fonts from .tef files, line breaking, glyph quads and software text drawing.
#include "quelvara4_engine/gui/text.h"

#include "quelvara4_engine/draw/picture.h"

#include "quelvara4_data/files.h"
#include "quelvara4_data/image.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quelvara4_engine::gui::text {

namespace {

// Loads fonts, breaks marked-up text into lines and blends the glyphs into a pixel buffer.
// FontCache::get() hands out parsed fonts, build() measures the text and fixes each line's byte
// range, width and baseline, line_quads() turns one line into coloured glyph boxes, and draw()
// samples the font's alpha atlas into them. Text is handled as single bytes throughout, each one
// indexing the font's 256 glyph records. Line positions stay floating point until line_quads()
// puts the glyph edges on whole pixels.
constexpr char kLogTarget[] = "quelvara4_engine::gui::text";

// Where a text position goes to a neighbouring line; beyond this the text is
// off every frame anyway.
constexpr std::int64_t kFarOffset = std::int64_t(1) << 40;

bool is_white(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The cast keeps bytes above 127 positive: where char is signed, 0xE9 would otherwise be -23 and
// could not index a glyph.
std::uint8_t byte_at(std::string const& text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

std::int32_t ceil_i32(float v) { return quelvara_base::to_i32(std::ceil(v)); }
std::int32_t floor_i32(float v) { return quelvara_base::to_i32(std::floor(v)); }

} // namespace

// ----------------------------------------------------------------------------
// Fonts

std::optional<Font> Font::parse(std::span<const std::uint8_t> bytes)
{
    // Gives nothing when the font records or the PNG atlas cannot be read, or when the pixels fall
    // short of the atlas size.
    auto file = quelvara4_data::font::Font::parse(bytes);
    if (!file)
        return std::nullopt;
    auto atlas = quelvara4_data::image::decode_png(file->atlas(bytes));
    if (!atlas)
        return std::nullopt;
    std::size_t const texels = static_cast<std::size_t>(atlas->width) * atlas->height;
    std::vector<std::uint8_t> alpha(texels, 255);
    // With 2 or 4 channels the last one is alpha, and only that is kept. An atlas with another
    // channel count has no alpha and stays at 255, fully opaque.
    if (atlas->channels == 2 || atlas->channels == 4) {
        if (atlas->pixels.size() < texels * atlas->channels)
            return std::nullopt;
        for (std::size_t i = 0; i < texels; ++i)
            alpha[i] = atlas->pixels[i * atlas->channels + atlas->channels - 1];
    }
    kernmap::KernTable kerning(kernmap::KernMap::from_pairs(file->kerning));
    return from_parts(std::move(file->glyphs), std::move(kerning), std::move(alpha), atlas->width, atlas->height,
        file->ascent, file->descent, file->line_height);
}

Font Font::from_parts(std::vector<quelvara4_data::font::Glyph> glyphs, kernmap::KernTable kerning,
    std::vector<std::uint8_t> alpha, std::uint32_t atlas_width, std::uint32_t atlas_height, float ascent, float descent,
    float line_height)
{
    Font font;
    // Bytes index the records directly: 256 of them, absent ones all zero.
    glyphs.resize(256);
    font.m_glyphs = std::move(glyphs);
    font.m_kerning = std::move(kerning);
    // The size is tested before alpha is moved away. A font left with a 0 by 0 atlas can still
    // measure text, and draw() returns early for it.
    if (alpha.size() < static_cast<std::size_t>(atlas_width) * atlas_height)
        atlas_width = atlas_height = 0; // an atlas short of its size draws nothing
    font.m_alpha = std::move(alpha);
    font.m_atlas_width = atlas_width;
    font.m_atlas_height = atlas_height;
    font.m_ascent = ascent;
    font.m_descent = descent;
    font.m_line_height = line_height;
    return font;
}

// A failed load is stored too, as a null pointer, so a bad path is read and warned about once and
// later calls return null at once. Callers must be ready for null.
std::shared_ptr<const Font> FontCache::get(quelvara4_data::files::Q4Files const& files, std::string const& path)
{
    if (auto found = m_fonts.find(path); found != m_fonts.end())
        return found->second;
    std::shared_ptr<const Font> font;
    if (auto bytes = files.read(path)) {
        if (auto parsed = Font::parse(*bytes))
            font = std::make_shared<const Font>(std::move(*parsed));
    }
    if (!font)
        quelvara_base::log::warn(kLogTarget, "TeFont2::load: can't load {}", path);
    m_fonts.emplace(path, font);
    return font;
}

// ----------------------------------------------------------------------------
// Line breaking

TextLayout build(Font const& font, Markup markup, LayoutParams const& params)
{
    // Walks the text byte by byte and closes a line at a break tag, at the wrap width or at the
    // text's end. For each line, end is where drawing stops and next is where the following line
    // takes up. With params.single_line only the tags break.
    TextLayout layout;
    layout.markup = std::move(markup);
    layout.wrap_width = params.wrap_width;
    std::string const& text = layout.markup.text;
    std::size_t const n = text.size();
    float const spacing = params.inter_line;
    // Empty text has no lines but keeps the height of one: spacing 2, ascent 14.5 and descent 4
    // make 20.5, rounded up to 21.
    if (n == 0) {
        layout.height = ceil_i32(spacing + font.ascent() + font.descent());
        return layout;
    }

    // How many break tags stand at each position (0 .. n).
    std::vector<std::uint32_t> breaks(n + 1, 0);
    for (std::size_t at : layout.markup.line_breaks)
        if (at <= n)
            ++breaks[at];

    auto const& kerning = font.kerning();
    auto glyph = [&](std::size_t i) -> quelvara4_data::font::Glyph const& { return font.glyph(byte_at(text, i)); };
    // The byte before i, also across a line start; 0 at the text's start.
    auto before = [&](std::size_t i) -> std::uint8_t { return i > 0 ? byte_at(text, i - 1) : 0; };
    auto kern = [&](std::size_t i) { return kerning.at(before(i), byte_at(text, i)).dx; };
    auto bearing_before = [&](std::size_t i) { return font.glyph(before(i)).bearing_x; };
    float const wrap = static_cast<float>(params.wrap_width);
    float const line_height = font.line_height() + spacing;

    std::size_t start = 0;
    while (start < n) {
        std::size_t p = start;
        float pen = 0;
        float width = 0;
        float tallest = 0;
        std::size_t word_end = start;
        std::size_t end = n, next = n;
        std::uint32_t advance = 1;
        while (true) {
            // A tag at the line's own start was already counted by the line before, hence p !=
            // start. Several tags at one place make one line end with a larger advance: two of
            // them leave one blank line.
            if (p != start && breaks[p] > 0) {
                end = next = p;
                width = pen - bearing_before(p);
                advance = breaks[p];
                break;
            }
            auto const& g = glyph(p);
            // The test uses the right edge of the glyph's box, not its advance. With wrap 100, pen
            // 92, no kerning, bearing 1 and width 8, the edge is at 101 and the line wraps.
            if (!params.single_line && p > 0 && breaks[p] == 0 && wrap < pen + kern(p) + g.bearing_x + g.width) {
                if (word_end == start) {
                    // No word ended on this line: the long word stays whole.
                    std::size_t q = p;
                    // The word runs on past the wrap width to the next white space, tag or end of
                    // text, and the line's width grows with it, so a line may be wider than wrap.
                    while (q < n && breaks[q] == 0 && !is_white(text[q])) {
                        pen += glyph(q).advance;
                        width = pen - bearing_before(q);
                        ++q;
                    }
                    word_end = q;
                }
                // The width is not set again here: it is the one noted at word_end. White space
                // after the word is stepped over so that a following word starts the next line.
                std::size_t s = word_end;
                while (s < n && is_white(text[s]))
                    ++s;
                next = s < n ? s : n - 1;
                end = word_end;
                advance = 1;
                break;
            }
            // Notes the last place where the line could be cut, with the width up to it, for a
            // wrap that may come several bytes later.
            if (is_white(text[p])) {
                word_end = p;
                width = pen - bearing_before(p);
            }
            pen += kern(p) + g.advance;
            tallest = std::max(tallest, g.height);
            ++p;
            // The text's end must be caught here, before the loop comes round and reads a glyph at
            // n.
            if (p == n) {
                end = next = n;
                advance = 1;
                width = pen - bearing_before(n);
                break;
            }
        }
        // The first baseline lies one ascent below the top; later ones go down by the previous
        // line's advance. With ascent 14 and line height 20, a line ended by two tags puts the
        // next baseline at 14 + 2 * 20 = 54.
        float baseline = layout.lines.empty()
            ? font.ascent()
            : layout.lines.back().baseline + static_cast<float>(layout.lines.back().advance) * line_height;
        layout.lines.push_back({ start, end, next, tallest, line_height, width, advance, baseline });
        // Moves on by at least one byte even when next did not pass start, so the loop ends for
        // any wrap width, however small.
        start = next > start ? next : start + 1;
    }

    // Reading front() and back() is allowed because the text is not empty here and the loop above
    // has added at least one line.
    float widest = layout.lines.front().width;
    for (auto const& line : layout.lines)
        widest = std::max(widest, line.width);
    layout.width = ceil_i32(widest);
    layout.height = ceil_i32(spacing + layout.lines.back().baseline + font.descent());
    return layout;
}

// ----------------------------------------------------------------------------
// Glyph quads

std::vector<Quad> line_quads(Font const& font, TextLayout const& layout, TextLine const& line)
{
    std::vector<Quad> quads;
    std::string const& text = layout.markup.text;
    // Limits the range to the text, so a line whose end lies past it does not read beyond the
    // string.
    std::size_t const end = std::min(line.end, text.size());
    float x = 0;
    // The offset is what is left of the wrap width: for a wrap of 200 and a line of 150, Right
    // starts at 50 and Center at 25. A line wider than the wrap gets a negative offset. Justify is
    // set like Left.
    switch (layout.markup.alignment) {
    case Alignment::Left:
    case Alignment::Justify:
        break;
    case Alignment::Right:
        x = static_cast<float>(layout.wrap_width) - line.width;
        break;
    case Alignment::Center:
        x = static_cast<float>((static_cast<double>(layout.wrap_width) - static_cast<double>(line.width)) * 0.5);
        break;
    }
    // Leading white space is passed over without moving x, so the first visible glyph starts at
    // the aligned edge.
    std::size_t i = line.first;
    while (i < end && is_white(text[i]))
        ++i;

    // The search needs the changes sorted by position. The colour in force is the one before
    // colour_at: with changes at 0 and 5, byte 5 already has the second.
    auto const& colours = layout.markup.colours;
    // The first colour change after position i.
    auto colour_at = std::upper_bound(colours.begin(), colours.end(), i,
        [](std::size_t at, ColourChange const& change) { return at < change.position; });
    float b = line.baseline;
    std::uint8_t previous = 0;
    for (; i < end; ++i) {
        std::uint8_t const c = byte_at(text, i);
        while (colour_at != colours.end() && colour_at->position <= i)
            ++colour_at;
        // Opaque black, until the first colour change. Colours are packed with red in the lowest
        // byte and alpha in the highest.
        std::uint32_t colour = 0xFF000000;
        if (colour_at != colours.begin()) {
            auto const& change = *std::prev(colour_at);
            colour = static_cast<std::uint32_t>(change.r) | static_cast<std::uint32_t>(change.g) << 8
                | static_cast<std::uint32_t>(change.b) << 16 | static_cast<std::uint32_t>(change.a) << 24;
        }
        auto const k = font.kerning().at(previous, c);
        auto const& g = font.glyph(c);
        // The vertical kerning adds up: a shift at one pair moves the baseline for the rest of the
        // line too.
        b += k.dy;
        float const left = x + k.dx + g.bearing_x;
        float const top = b - g.bearing_y;
        // Each edge is rounded down by itself, so a glyph's box can vary by a pixel with its
        // place: a width of 8.5 from 10.6 covers 10 to 19, nine pixels, but from 10.2 only 10 to
        // 18. draw() scales the glyph to the box.
        quads.push_back({ g.atlas_x, g.atlas_y, g.width, g.height, floor_i32(left), floor_i32(top),
            floor_i32(left + g.width), floor_i32(top + g.height), colour, c });
        x += k.dx + g.advance;
        previous = c;
    }
    return quads;
}

// ----------------------------------------------------------------------------
// Software drawing

void draw(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, Font const& font,
    TextLayout const& layout, std::int64_t x, std::int64_t y, std::optional<PixelBox> const& clip, std::uint32_t colour)
{
    // An empty atlas would make the clamping in texel() meaningless, and a buffer smaller than
    // width times height would be written past its end, so neither is drawn.
    std::uint32_t const aw = font.atlas_width();
    std::uint32_t const ah = font.atlas_height();
    if (aw == 0 || ah == 0 || pixels.size() < static_cast<std::uint64_t>(width) * height)
        return;
    // The limit of 2 to the 40th keeps the sums with 32-bit quad edges below far from 64-bit
    // overflow.
    x = std::clamp(x, -kFarOffset, kFarOffset);
    y = std::clamp(y, -kFarOffset, kFarOffset);
    PixelBox const bounds = clip.value_or(PixelBox { 0, width, 0, height });
    auto const alpha = font.alpha();
    // Blending reads a neighbour to the right and below, which may lie outside the atlas; clamping
    // repeats the border texel there.
    auto texel = [&](double column, double row) {
        auto cx = static_cast<std::size_t>(std::clamp<std::int64_t>(quelvara_base::to_i64(column), 0, aw - 1));
        auto cy = static_cast<std::size_t>(std::clamp<std::int64_t>(quelvara_base::to_i64(row), 0, ah - 1));
        return static_cast<double>(alpha[cy * aw + cx]);
    };

    for (auto const& line : layout.lines) {
        for (auto const& quad : line_quads(font, layout, line)) {
            std::int64_t const qw = std::int64_t(quad.right) - quad.left;
            std::int64_t const qh = std::int64_t(quad.bottom) - quad.top;
            if (qw <= 0 || qh <= 0)
                continue;
            // The box is cut to the clip and to the buffer as well, so a clip reaching outside the
            // buffer cannot cause writes beyond it.
            std::int64_t const row0 = std::max({ quad.top + y, bounds.top, std::int64_t(0) });
            std::int64_t const row1 = std::min({ quad.bottom + y, bounds.bottom, std::int64_t(height) });
            std::int64_t const col0 = std::max({ quad.left + x, bounds.left, std::int64_t(0) });
            std::int64_t const col1 = std::min({ quad.right + x, bounds.right, std::int64_t(width) });
            if (row0 >= row1 || col0 >= col1)
                continue;
            std::uint32_t const c = modulate(colour, quad.colour);
            double const ca = static_cast<double>(c >> 24);
            // Atlas texels per screen pixel: a glyph 8.5 wide in a box of nine pixels steps about
            // 0.94 texels at a time.
            double const scale_u = static_cast<double>(quad.glyph_width) / static_cast<double>(qw);
            double const scale_v = static_cast<double>(quad.glyph_height) / static_cast<double>(qh);
            // atlas_y counts up from the atlas's bottom edge while rows are stored from the top.
            // With an atlas 256 high, atlas_y 200 and a glyph 20 high, the glyph's top row is 256
            // - 220 = 36.
            double const v_base = static_cast<double>(ah) - (static_cast<double>(quad.glyph_height) + quad.atlas_y);
            for (std::int64_t py = row0; py < row1; ++py) {
                // Adding a half takes the pixel's centre and subtracting one goes back to texel
                // indices. At scale 1 and a whole atlas position, each pixel thus reads exactly
                // one texel, without blur.
                double const v = v_base + scale_v * (static_cast<double>(py - y - quad.top) + 0.5) - 0.5;
                double const v0 = std::floor(v);
                double const fv = v - v0;
                std::uint32_t* row = pixels.data() + static_cast<std::size_t>(py) * width;
                for (std::int64_t px = col0; px < col1; ++px) {
                    double const u = scale_u * (static_cast<double>(px - x - quad.left) + 0.5) + quad.atlas_x - 0.5;
                    double const u0 = std::floor(u);
                    double const fu = u - u0;
                    // The four weights add up to 1: with fu 0.25 and fv 0.5 they are 0.375, 0.125,
                    // 0.375 and 0.125.
                    double const mix = (1 - fu) * (1 - fv) * texel(u0, v0) + fu * (1 - fv) * texel(u0 + 1, v0)
                        + (1 - fu) * fv * texel(u0, v0 + 1) + fu * fv * texel(u0 + 1, v0 + 1);
                    double const coverage = std::max(std::floor(mix + 0.5), 0.0);
                    // Coverage is scaled by the text's alpha and rounded to a byte: 128 under an
                    // alpha of 128 gives 64. A result of 0 leaves the pixel untouched.
                    double const a_byte = std::floor(std::min(coverage, 255.0) * ca / 255.0 + 0.5);
                    if (a_byte == 0)
                        continue;
                    double const a = a_byte / 255.0;
                    std::uint32_t& pixel = row[px];
                    std::uint32_t out = 0;
                    for (int k = 0; k < 3; ++k) {
                        double const source = static_cast<double>((c >> (8 * k)) & 0xFF);
                        // The source colour has red in its low byte, the buffer has it at bit 16,
                        // so the channels swap ends here. A source of 200 over 100 at a_byte 128
                        // gives 150. The pixel's top byte is written as 0.
                        int const shift = 16 - 8 * k;
                        double const dest = static_cast<double>((pixel >> shift) & 0xFF);
                        double const v_out = std::floor(a * source + (1 - a) * dest + 0.5);
                        out |= static_cast<std::uint32_t>(std::clamp(quelvara_base::to_i32(v_out), 0, 255)) << shift;
                    }
                    pixel = out;
                }
            }
        }
    }
}

} // namespace quelvara4_engine::gui::text
