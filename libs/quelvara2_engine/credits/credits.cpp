// Game 2's credits roll: the file's pages, their layout, and the slide show
// with its cross-fades timed in the camera's precision modes.
#include "quelvara2_engine/credits/credits.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <utility>

namespace quelvara2_engine::credits {

namespace {

// Turns the credits text into pages, lays the pages out, and shows them one after another over
// background pictures with timed fades. Restart prepares the text pixels and the first page, and
// the roll then holds two composed pictures, the shown one and the incoming one. Each update
// advances the clock, switches pages when a fade has ended and stores the alpha that drawing uses,
// so it must run before a frame is drawn. The HD path blends the plain pictures separately and
// hands over the text as its own layers.
constexpr std::string_view kCreditsLog = "quelvara2_engine::credits";
// Also the left border of the area in which lines starting with '#' are centred.
constexpr std::int32_t kTextLeft = 405;

// Case, length and blanks all count, so a marker with a trailing blank is not recognised.
bool is(Line const& line, std::string_view text) { return std::equal(line.begin(), line.end(), text.begin(), text.end()); }

std::vector<Line> lines_of(std::span<const std::uint8_t> bytes)
{
    std::vector<Line> lines;
    Line current;
    // Tells whether bytes have arrived since the last line end. Without it, a file ending in a
    // newline would gain an extra empty line; empty input gives no lines.
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t const b = bytes[i];
        open = true;
        if (b == 0x0A) {
            lines.push_back(std::move(current));
            current.clear();
            open = false;
        } else if (b == 0x0D) {
            if (i + 1 == bytes.size()) {
                // A return as the very last byte becomes a zero in the line, and layout cuts the
                // text there.
                current.push_back(0);
            } else if (bytes[i + 1] == 0x0A) {
                lines.push_back(std::move(current));
                current.clear();
                open = false;
                ++i;
            }
            // A return before another byte is dropped; that byte follows.
        } else {
            current.push_back(b);
        }
    }
    if (open)
        lines.push_back(std::move(current));
    return lines;
}

} // namespace

std::vector<Page> parse(std::span<const std::uint8_t> bytes)
{
    std::vector<Page> pages;
    bool inside = false;
    for (auto& line : lines_of(bytes)) {
        // Tested before the filter for blanks and ';', so inside a page such lines are kept as
        // content. Blank ones matter because layout takes the height from the line's index.
        if (inside) {
            if (is(line, "[EndPage]"))
                inside = false;
            else
                pages.back().push_back(std::move(line));
            continue;
        }
        if (line.empty() || line.front() == ';')
            continue;
        if (is(line, "[BeginPage]")) {
            pages.emplace_back();
            inside = true;
            continue;
        }
        std::string_view const raw(reinterpret_cast<char const*>(line.data()), line.size());
        quelvara_base::log::warn(kCreditsLog, "Credits.txt: {:?} outside a page", quelvara_base::utf8_lossy(raw));
    }
    // The unclosed page is still returned with the lines read so far.
    if (inside)
        quelvara_base::log::warn(kCreditsLog, "Credits.txt: a page is not closed");
    return pages;
}

std::vector<std::vector<TextOut>> layout(std::span<const Page> pages, std::int32_t line_height, std::int32_t width,
    subtitle::SubtitleFont const* font)
{
    std::vector<std::vector<TextOut>> out;
    out.reserve(pages.size());
    for (auto const& page : pages) {
        std::vector<TextOut> lines;
        for (std::size_t e = 0; e < page.size(); ++e) {
            Line const& line = page[e];
            if (line.empty())
                continue;
            auto const end = std::find(line.begin(), line.end(), std::uint8_t(0));
            std::string text(line.begin(), end);
            std::int32_t x = kTextLeft;
            if (!text.empty() && text.front() == '#') {
                // The marker becomes a space that is measured and drawn with the rest, so it
                // counts towards the centring.
                text.front() = ' ';
                std::int32_t const w = font ? font->extent(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size())).first : 0;
                // For width 640 and a text 100 wide: -50 + 235 / 2 + 405 = 472, with the half
                // rounded down to 117. Without a font the text width counts as 0 and the line
                // starts at the middle.
                x = static_cast<std::int32_t>(-(w / 2) + (std::int64_t(width) - kTextLeft) / 2 + kTextLeft);
            }
            // Multiplied as unsigned, where an overflow wraps instead of being undefined. The
            // index includes skipped blank lines: at line height 20, index 2 lands on 40 even if
            // index 1 was empty.
            auto const y = static_cast<std::int32_t>(static_cast<std::uint32_t>(e) * static_cast<std::uint32_t>(line_height));
            // The black copy, one pixel right and down, must come first so that the white text
            // covers it and leaves only a shadow.
            lines.push_back({ text, x + 1, y + 1, 0x000000 });
            lines.push_back({ std::move(text), x, y, 0xFFFFFF });
        }
        out.push_back(std::move(lines));
    }
    return out;
}

std::vector<TextPixel> text_pixels(subtitle::SubtitleFont const& font, std::span<const TextOut> lines)
{
    std::vector<TextPixel> pixels;
    font.draw_with(lines, [&](std::int32_t x, std::int32_t y, std::uint32_t colour) {
        // Drops what falls outside the screen, so a negative or too large coordinate cannot turn
        // into an index in another row or past the picture.
        if (x < 0 || y < 0 || x >= std::int32_t(kWidth) || y >= std::int32_t(kHeight))
            return;
        pixels.push_back({ static_cast<std::uint32_t>(y) * std::uint32_t(kWidth) + static_cast<std::uint32_t>(x),
            { static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour) } });
    });
    return pixels;
}

// ---- Timing ----

double counter_seconds(std::uint8_t mode, std::uint64_t milliseconds, double divisor)
{
    // Each operation goes through Fpu, so the result follows the rounding of the given mode. With
    // 12500 milliseconds and a divisor of 1000 the high half is 0 and the result is 12.5.
    camera::Fpu const fpu(mode);
    auto const high = static_cast<std::int32_t>(static_cast<std::uint32_t>(milliseconds >> 32));
    auto const low = static_cast<std::uint32_t>(milliseconds);
    double const product = fpu.mul(static_cast<double>(high), 4294967295.0);
    double const sum = fpu.add(product, static_cast<double>(low));
    return fpu.div(sum, divisor);
}

// Gives the fade's strength and whether it has ended: 0 for the first five seconds after the
// switch, then a rise over two seconds, then 255. At 6 seconds the product is 127.5, half of the
// full 255.
std::pair<std::uint8_t, bool> alpha(std::uint8_t mode, double now, double switch_time)
{
    camera::Fpu const fpu(mode);
    double const t = fpu.sub(now, switch_time);
    if (t < 5.0)
        return { 0, false };
    // Written as a negation so that a time that is not a number also ends the fade and does not
    // reach the integer cast.
    if (!(t < 7.0))
        return { 255, true };
    double const g = fpu.mul(fpu.sub(t, 5.0), 127.5);
    auto const whole = quelvara_base::checked_cast<std::int64_t>(g).value_or(0);
    return { static_cast<std::uint8_t>(whole & 0xFF), false };
}

void blend(std::span<const std::uint8_t> from, std::span<const std::uint8_t> to, std::uint8_t alpha, std::span<std::uint16_t> frame)
{
    // Stops at the shortest of the three buffers; input is three bytes per pixel, output one
    // 16-bit value.
    std::size_t const n = std::min({ from.size() / 3, to.size() / 3, frame.size() });
    std::uint32_t const a = alpha;
    std::uint32_t const rest = 255u - alpha;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v[3];
        // The weights add up to 255 but the shift divides by 256, so results come out slightly
        // low: 200 blended with 200 at alpha 128 gives 99 + 100 = 199.
        for (std::size_t k = 0; k < 3; ++k)
            v[k] = ((from[3 * i + k] * rest) >> 8) + ((to[3 * i + k] * a) >> 8);
        // Five bits are kept of each channel, with the third byte on top. The middle channel has
        // room for six, and its lowest bit stays 0, so full white becomes 0xFFDF.
        frame[i] = static_cast<std::uint16_t>(((v[2] & 0xF8) << 8) | ((v[1] & 0xF8) << 3) | (v[0] >> 3));
    }
}

// ---- The roll ----

Credits Credits::make(std::vector<Picture> pictures, std::vector<std::vector<TextOut>> pages, subtitle::SubtitleFont const* font)
{
    Credits roll;
    roll.restart(std::move(pictures), std::move(pages), font);
    return roll;
}

void Credits::restart(std::vector<Picture> pictures, std::vector<std::vector<TextOut>> pages, subtitle::SubtitleFont const* font)
{
    m_black.assign(kPictureBytes, 0);
    // A picture of another size, or none, stays empty and shows as the one
    // black picture: no copy of it per slot.
    for (auto& picture : pictures) {
        if (picture.size() != kPictureBytes)
            picture.clear();
    }
    // Exactly kPictures slots, with surplus pictures dropped and absent ones empty, so a page
    // number modulo kPictures is a valid slot.
    pictures.resize(kPictures);
    m_pictures = std::move(pictures);
    m_page_pixels.clear();
    for (auto const& page : pages)
        m_page_pixels.push_back(font ? text_pixels(*font, page) : std::vector<TextPixel> {});
    // Without a font both lists still have one empty entry per page, so the pictures run through
    // the same number of switches.
    if (font)
        m_page_lines = std::move(pages);
    else
        m_page_lines.assign(m_page_pixels.size(), {});
    m_shown.assign(m_black.begin(), m_black.end());
    m_next.assign(m_black.begin(), m_black.end());
    m_counter = 0;
    m_switch_time = 0;
    // Makes the first update switch at once, which moves page 0 from incoming to shown.
    m_switch_pending = true;
    m_finished = false;
    m_alpha = 0;
    if (!m_page_pixels.empty())
        load(0);
}

void Credits::load(std::size_t page)
{
    if (page >= m_page_pixels.size())
        return;
    // Pictures repeat when there are more pages than slots. The text goes onto a copy, so the
    // stored picture can serve a later page.
    auto const picture = slot_picture(page % kPictures);
    m_next.assign(picture.begin(), picture.end());
    for (auto const& pixel : m_page_pixels[page])
        std::copy(pixel.bgr.begin(), pixel.bgr.end(), m_next.begin() + static_cast<std::ptrdiff_t>(3 * std::size_t(pixel.index)));
}

// With two pages, the first call shows page 0 with page 1 incoming. After that fade the next call
// shows page 1 with black incoming, and the one after the second fade shows black and sets
// m_finished.
std::pair<std::uint8_t, bool> Credits::update(std::uint8_t mode, std::uint64_t milliseconds)
{
    double const now = counter_seconds(mode, milliseconds, 1000.0);
    if (m_switch_pending) {
        ++m_counter;
        // The incoming picture becomes the shown one; when a new one is
        // made in its place the two only swap.
        if (m_counter < m_page_pixels.size()) {
            std::swap(m_shown, m_next);
            load(m_counter);
        } else if (m_counter == m_page_pixels.size()) {
            std::swap(m_shown, m_next);
            m_next = m_black;
        } else {
            m_shown = m_next;
            m_finished = true;
        }
        m_switch_pending = false;
        // The clock restarts at the moment of the switch, so this call already returns alpha 0.
        // The picture that had fully faded in is now the shown one, and the image does not jump.
        m_switch_time = now;
    }
    auto const result = credits::alpha(mode, now, m_switch_time);
    m_alpha = result.first;
    // The switch waits for the next call, so the fully faded picture can still be drawn once.
    if (result.second)
        m_switch_pending = true;
    return result;
}

std::span<const std::uint8_t> Credits::picture_or_black(std::size_t page) const
{
    // A page past the end gives black, matching the last fade in update.
    return page < m_page_pixels.size() ? slot_picture(page % kPictures) : std::span<const std::uint8_t>(m_black);
}

// The span points into the roll's own buffers, so it must not be kept across a restart.
std::span<const std::uint8_t> Credits::slot_picture(std::size_t slot) const
{
    auto const& picture = m_pictures[slot];
    return picture.empty() ? std::span<const std::uint8_t>(m_black) : std::span<const std::uint8_t>(picture);
}

void Credits::draw_hd(std::span<std::uint16_t> frame, hd::HdTexts& texts) const
{
    blend(m_shown, m_next, m_alpha, frame);
    // The blended frame above already contains the text and is the result when HD text is off or
    // the frame has another size.
    if (frame.size() != hd::kTextPixels || !texts.on())
        return;
    // Rebuilds the same fade from pictures without text, because the shown and incoming buffers
    // have the text painted in. The shown page is m_counter - 1, and before the first update there
    // is none.
    auto const from = m_counter >= 1 ? picture_or_black(m_counter - 1) : std::span<const std::uint8_t>(m_black);
    auto const to = picture_or_black(m_counter);
    std::vector<std::uint16_t> background(hd::kTextPixels, 0);
    blend(from, to, m_alpha, background);
    texts.take_layers(background, frame);
    // The two pages get opposite strengths, so one fades out as the other fades in: at alpha 51
    // the old one has 204. The bounds checks cover the start, where no page is shown yet, and the
    // end, where none follows.
    if (m_counter >= 1 && m_counter - 1 < m_page_lines.size())
        texts.push(m_page_lines[m_counter - 1], hd::kFontInterface, static_cast<std::uint8_t>(255 - m_alpha));
    if (m_counter < m_page_lines.size())
        texts.push(m_page_lines[m_counter], hd::kFontInterface, m_alpha);
}

} // namespace quelvara2_engine::credits
