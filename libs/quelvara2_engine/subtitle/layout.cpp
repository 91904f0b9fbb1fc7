// Game 2's subtitle layout and drawing: the game's line breaker over its
// fixed buffers, one-bit drawing from bitmaps or outlines, and the smooth
// drawing of top-of-screen texts at window resolution.
#include "quelvara2_engine/subtitle/font.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quelvara2_engine::subtitle {

namespace {

// The buffer is zero-filled and larger than the text limit, so the kept text always has a zero
// byte after it to stop the breaker, even when a two-byte step passes its last byte.
constexpr std::size_t kInputBytes = 1026;
constexpr std::size_t kTextLimit = 1023;
// Lines lie one after another in the output, each closed by a zero byte, so it can outgrow the
// input: 1023 lines of one byte each would take 2046 bytes.
constexpr std::size_t kOutputBytes = 2048;
constexpr std::int32_t kMargin = 20;

// How many of the first bytes to keep so that a double-byte pair is never
// cut in two.
std::size_t whole_characters(std::span<const std::uint8_t> text, std::size_t limit, TextCodePage page)
{
    if (text.size() <= limit || !quelvara_data::text::is_double_byte(page))
        return std::min(text.size(), limit);
    // Walks from the start because whether a byte leads a pair depends on the bytes before it.
    // With a limit of 1023 and a lead byte at index 1022, the pair would end at 1024, so 1022 is
    // returned.
    std::size_t i = 0;
    while (i < limit) {
        std::size_t const n = quelvara_data::text::is_lead_byte(page, text[i]) && i + 1 < text.size() ? 2 : 1;
        if (i + n > limit)
            break;
        i += n;
    }
    return i;
}

} // namespace

// Copies units from input to output, measures the line after each one, and on overflow goes back
// to the last break and starts the next line there. The lines are placed only afterwards, since
// their heights on screen depend on how many there are. Empty text still gives one empty line with
// its shadow.
std::vector<TextOut> SubtitleFont::layout(std::span<const std::uint8_t> bytes, std::int32_t w, std::int32_t h) const
{
    bool const pairs = quelvara_data::text::is_double_byte(m_code_page);
    std::array<std::uint8_t, kInputBytes> input {};
    std::array<std::uint8_t, kOutputBytes> output {};
    auto const end = std::find(bytes.begin(), bytes.end(), std::uint8_t(0));
    std::span<const std::uint8_t> const text(bytes.begin(), end);
    // The game kept 1023 bytes; a pair across that limit is dropped whole.
    std::size_t const kept = whole_characters(text, kTextLimit, m_code_page);
    std::copy_n(text.begin(), kept, input.begin());

    // Tells whether the unit at input offset o allows a line break after it. In a double-byte font
    // a pair is compared as one code, 0x81 0x41 as 0x8141, and only with codes from 0x8000 up,
    // while single bytes are compared with the low byte of the smaller codes.
    auto is_break = [&](std::uint8_t a, std::size_t o) {
        if (m_double_byte && a >= 0x80) {
            std::uint16_t const v = o + 1 < kInputBytes ? input[o + 1] : 0;
            std::uint16_t const code = static_cast<std::uint16_t>(a << 8 | v);
            return std::any_of(m_partition_codes.begin(), m_partition_codes.end(), [&](std::uint16_t p) { return p >= 0x8000 && p == code; });
        }
        if (m_double_byte)
            return std::any_of(m_partition_codes.begin(), m_partition_codes.end(), [&](std::uint16_t p) { return p < 0x8000 && (p & 0xFF) == a; });
        return std::any_of(m_partition_codes.begin(), m_partition_codes.end(), [&](std::uint16_t p) { return (p & 0xFF) == a; });
    };

    // Output offsets where the lines begin. Within the loop, o is the read offset in the input and
    // s the length of the current line; resume (input) and cut (output) both mark the place just
    // after the last break.
    std::vector<std::size_t> starts = { 0 };
    std::size_t o = 0;
    std::size_t s = 0;
    std::size_t resume = 0;
    std::size_t cut = 0;
    bool seen = false;
    // The game's registers: the box less its margin wraps, as does the limit.
    auto const inner_width = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) - std::uint32_t(kMargin));
    // For h = 480 and a cell height of 20 this gives 460 / 20 = 23 lines. A height under 20 wraps
    // to a huge number, so in that case the limit does not stop the text.
    std::uint32_t const limit = m_cell_height >= 1 ? (static_cast<std::uint32_t>(h) - std::uint32_t(kMargin)) / static_cast<std::uint32_t>(m_cell_height) : 0;
    while (true) {
        std::size_t const start = starts.back();
        std::size_t const p = start + s;
        // Room for two bytes is required before the unit's size is known, so a pair can be stored
        // without another check.
        if (o >= kInputBytes || p + 2 > kOutputBytes) {
            if (p < kOutputBytes)
                output[p] = 0;
            break;
        }
        std::uint8_t const a = input[o];
        if (a == 0) {
            output[p] = 0;
            break;
        }
        bool const is = is_break(a, o);
        output[p] = a;
        std::size_t n = 1;
        // The same high-bit test as in is_break, so the unit copied is the one that was compared;
        // the two must change together.
        if (m_double_byte && a >= 0x80) {
            output[p + 1] = o + 1 < kInputBytes ? input[o + 1] : 0;
            n = 2;
        }
        s += n;
        o += n;
        // Recorded after the unit is copied, so the break character stays at the end of its line
        // and the next line starts with what follows it.
        if (is) {
            resume = o;
            cut = start + s;
        }
        seen = seen || is;
        std::int32_t width = 0;
        // The whole line is measured again after each unit, because chars() pairs the bytes from
        // the start of the line.
        for (Char c : chars(std::span<const std::uint8_t>(output).subspan(start, s), m_code_page))
            width = static_cast<std::int32_t>(static_cast<std::uint32_t>(width) + advance(c));
        // A line exactly as wide as the inner width already counts as too wide: in a box of 640,
        // 619 pixels fit and 620 do not.
        if (width < inner_width)
            continue;
        // Without a break on this line there is nowhere to cut, so the layout ends here and the
        // rest of the text is not shown.
        if (!seen) {
            // The unit that did not fit is removed; the game took one byte
            // only, which left half of a double-byte pair.
            std::size_t const drop = pairs ? n : 1;
            output[start + s - drop] = 0;
            output[start + s] = 0;
            break;
        }
        // If "AB CD" overflows at D and the space is a break, cut and resume are both 3: the zero
        // replaces C in the output, the next line starts at 4, and C is read again from the input.
        output[cut] = 0;
        starts.push_back(cut + 1);
        // The new line is already counted here, so once a break is taken there are at least two
        // lines, even with a limit of 0 or 1.
        if (m_cell_height >= 1 && starts.size() >= limit) {
            // The last line shows what followed the break, up to the unit
            // that did not fit (the game left it with its first byte
            // overwritten by the end mark).
            std::size_t const from = resume;
            std::size_t const to = o - n;
            std::size_t at = cut + 1;
            for (std::size_t i = from; i < to && at + 1 < kOutputBytes; ++i)
                output[at++] = input[i];
            output[at] = 0;
            break;
        }
        s = 0;
        seen = false;
        o = resume;
    }

    std::vector<TextOut> lines;
    auto const count = static_cast<std::int32_t>(starts.size());
    for (std::int32_t i = 0; i < count; ++i) {
        std::size_t const start = starts[static_cast<std::size_t>(i)];
        std::size_t stop = start;
        while (stop < kOutputBytes && output[stop] != 0)
            ++stop;
        if (stop == kOutputBytes)
            stop = start;
        std::string const line(output.begin() + static_cast<std::ptrdiff_t>(start), output.begin() + static_cast<std::ptrdiff_t>(stop));
        // With h = 480, a line height of 20 and two lines, y is 440 and 460, so the white texts
        // have their tops at 430 and 450. The shadow is pushed first because later lines are drawn
        // over earlier ones.
        std::int32_t const y = static_cast<std::int32_t>(static_cast<std::uint32_t>(h) + static_cast<std::uint32_t>(m_line_height) * static_cast<std::uint32_t>(i - count));
        lines.push_back({ line, 11, y - 9, 0x000000 });
        lines.push_back({ line, 10, y - 10, 0xFFFFFF });
    }
    return lines;
}

void SubtitleFont::draw_with(std::span<const TextOut> lines, PixelSink const& sink) const
{
    // The extent cancels out, leaving pixel size over units per em. At 16 pixels and 2048 units
    // the scale is 0.0078125, and a reader extent of 2400 units makes the reader scale 18.75.
    float const extent = static_cast<float>(m_ascender - m_descender);
    float const scale = extent * static_cast<float>(m_pixel_size) / static_cast<float>(m_units_per_em) / extent;
    // The reader scales by its own ascender minus descender.
    float const reader_scale = scale * static_cast<float>(m_face->ascender() - m_face->descender());
    for (auto const& line : lines) {
        std::int32_t pen = line.x;
        std::int32_t const baseline = line.y + m_ascent;
        auto const bytes = std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(line.bytes.data()), line.bytes.size());
        for (Char c : chars(bytes, m_code_page)) {
            // Double-byte characters take the outline path even when bitmaps exist. A single byte
            // without a bitmap draws nothing, but the pen still advances.
            if (m_bitmaps && !c.double_byte) {
                if (GlyphBits const* g = bitmap(c.first)) {
                    std::size_t const height = g->height();
                    for (std::size_t r = 0; r < height; ++r) {
                        for (std::size_t col = 0; col < g->width; ++col) {
                            if (g->bits[r * g->width + col])
                                sink(pen + g->left + static_cast<std::int32_t>(col), baseline - g->top + static_cast<std::int32_t>(r), line.colour);
                        }
                    }
                }
            } else if (auto cover = m_face->coverage(glyph_of(c), reader_scale, reader_scale, static_cast<float>(pen), static_cast<float>(baseline))) {
                for (std::int32_t r = 0; r < cover->height; ++r) {
                    for (std::int32_t col = 0; col < cover->width; ++col) {
                        // Smooth coverage becomes one-bit here: a pixel is set from about half
                        // coverage up.
                        if (cover->values[static_cast<std::size_t>(r * cover->width + col)] >= 128)
                            sink(cover->left + col, cover->top + r, line.colour);
                    }
                }
            }
            pen = static_cast<std::int32_t>(static_cast<std::uint32_t>(pen) + advance(c));
        }
    }
}

void SubtitleFont::draw(std::span<std::uint16_t> frame, std::int32_t w, std::int32_t h, std::span<const TextOut> lines) const
{
    // A frame too small for w × h is left untouched, so the sink below only has to check the
    // coordinates.
    if (w <= 0 || h <= 0 || frame.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        return;
    draw_with(lines, [&](std::int32_t x, std::int32_t y, std::uint32_t colour) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = hd::rgb565_of(colour);
    });
}

// The line keeps its position in the 640 × 480 picture and is scaled into the rectangle. Glyphs
// are sized by the vertical scale in both directions, while pen positions use the horizontal one,
// so in a rectangle of another shape the spacing stretches but the letters do not.
void SubtitleFont::draw_hd_top(std::span<std::uint32_t> out, std::size_t stride, PictureRect rect, TextOut const& line, std::uint8_t opacity,
    std::uint8_t alpha) const
{
    if (opacity == 0 || rect.w <= 0 || rect.h <= 0 || rect.x < 0 || rect.y < 0)
        return;
    float const sx = static_cast<float>(rect.w) / 640.0f;
    float const sy = static_cast<float>(rect.h) / 480.0f;
    float const extent = static_cast<float>(m_ascender - m_descender);
    float const k = sy * static_cast<float>(m_pixel_size) * extent / static_cast<float>(m_units_per_em) / extent;
    float const reader_scale = k * static_cast<float>(m_face->ascender() - m_face->descender());
    float const baseline = sy * static_cast<float>(line.y + m_ascent) + static_cast<float>(rect.y);
    // Swaps red and blue from 0x00BBGGRR to 0xAARRGGBB: 0x000000FF with alpha 255 becomes
    // 0xFFFF0000.
    std::uint32_t const colour = std::uint32_t(alpha) << 24 | (line.colour & 0xFF) << 16 | (line.colour >> 8 & 0xFF) << 8 | (line.colour >> 16 & 0xFF);
    std::int64_t const x0 = static_cast<std::int64_t>(rect.x);
    std::int64_t const y0 = static_cast<std::int64_t>(rect.y);
    std::int64_t const x1 = x0 + static_cast<std::int64_t>(rect.w);
    std::int64_t const y1 = y0 + static_cast<std::int64_t>(rect.h);
    // The pen stays in game pixels and is scaled anew for each glyph, so the spacing follows the
    // advances used by the layout and rounding does not build up along the line.
    std::int32_t pen = line.x;
    auto const bytes = std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(line.bytes.data()), line.bytes.size());
    for (Char c : chars(bytes, m_code_page)) {
        float const px = sx * static_cast<float>(pen) + static_cast<float>(rect.x);
        if (auto cover = m_face->coverage(glyph_of(c), reader_scale, reader_scale, px, baseline)) {
            for (std::int32_t r = 0; r < cover->height; ++r) {
                std::int64_t const y = std::int64_t(cover->top) + r;
                if (y < y0 || y >= y1)
                    continue;
                for (std::int32_t col = 0; col < cover->width; ++col) {
                    std::int64_t const x = std::int64_t(cover->left) + col;
                    if (x < x0 || x >= x1)
                        continue;
                    std::size_t const at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
                    if (at >= out.size())
                        continue;
                    std::uint32_t const value = cover->values[static_cast<std::size_t>(r * cover->width + col)];
                    // Coverage 255 counts as a whole pixel.
                    std::uint32_t const a = (value >= 255 ? 256u : value * 256u / 255u) * opacity;
                    // Below 255 the weight would be 0, leaving the pixel as it was.
                    if (a < 255)
                        continue;
                    // The weight runs from 1 to 256, and 256 replaces the pixel exactly. Full
                    // coverage at opacity 128 gives 256 × 128 / 255 = 128, an even mix.
                    std::uint32_t const f = std::min<std::uint32_t>(a / 255, 256);
                    std::uint32_t const d = out[at];
                    std::uint32_t blended = 0;
                    // The fourth step mixes the alpha byte with the same weight as the colours.
                    for (int shift = 0; shift < 32; shift += 8) {
                        std::uint32_t const dc = d >> shift & 0xFF;
                        std::uint32_t const cc = colour >> shift & 0xFF;
                        blended |= ((dc * (256 - f) + cc * f) >> 8) << shift;
                    }
                    out[at] = blended;
                }
            }
        }
        pen = static_cast<std::int32_t>(static_cast<std::uint32_t>(pen) + advance(c));
    }
}

} // namespace quelvara2_engine::subtitle
