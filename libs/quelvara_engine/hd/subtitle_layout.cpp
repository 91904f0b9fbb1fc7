// The row rules of the subtitles and their drawing and text items.
#include "quelvara_engine/hd/subtitle_layout.h"

#include "quelvara_engine/services/box_font.h"

#include "quelvara_data/text.h"

#include <algorithm>
#include <cstdint>

namespace quelvara_engine::hd {

namespace {

// Cuts one dialogue line into rows by one of four byte-counting rules, then places the rows at the
// bottom of the picture, either drawn into a 16-bit frame or as text items. A Subtitler carries
// the choice: a bitmap font selects the buffer rule, mode 2 the word rule, and the other modes the
// rules keyed by language. draw_subtitles and items both take the rows that split returns and
// repeat the same position arithmetic, so the two have to change together.
constexpr std::uint16_t kBlack = 0x0000;
constexpr std::uint16_t kWhite = 0xFFFF;

std::string_view trim_end(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string with_space(std::string_view text)
{
    std::string b = " ";
    b.append(text);
    return b;
}

// Clamping end first and then begin to end keeps substr from throwing and the subtraction from
// wrapping; a range past the buffer gives an empty string.
std::string cut(std::string_view b, std::size_t begin, std::size_t end)
{
    end = std::min(end, b.size());
    begin = std::min(begin, end);
    return std::string(b.substr(begin, end - begin));
}

} // namespace

// r counts the bytes from s to the end of b. Each pass takes 100 of them and gives back j, the
// distance from s + 100 back to the nearest space. With n = 151 and that space at 97, j is 3, the
// first row is [0, 97), r becomes 54 and the last row is [97, 151).
Rows split_subtitle(std::string_view text)
{
    std::string const b = with_space(text);
    std::size_t const n = b.size();
    if (text.size() < 100)
        return { b };
    Rows rows;
    std::size_t s = 0;
    std::int64_t r = static_cast<std::int64_t>(n);
    while (r >= 101) {
        std::size_t j = 0;
        bool found = false;
        // The search ends at s + 1 and leaves out s: a later row can start with the space it was
        // cut before, and finding that one again would give an empty row and no progress.
        for (std::size_t back = 0; back < 100; ++back) {
            std::size_t const p = s + 100 - back;
            if (p < n && b[p] == ' ') {
                j = back;
                found = true;
                break;
            }
        }
        // A word that fills the whole row is cut hard at 100 bytes.
        if (!found)
            j = 0;
        std::size_t const c = s + 100 - j;
        rows.push_back(cut(b, s, c));
        r = r + static_cast<std::int64_t>(j) - 100;
        s = c;
    }
    if (r >= 1)
        rows.push_back(cut(b, s, n));
    return rows;
}

// s is the row's start, e = s + 75 its limit and r the bytes left up to L. b is the way back from
// e to a break and f the way on to the next one; a Swedish split looks only back. With L = 80 and
// spaces at 60 and 78, b is 15 and f is 3, so the first row is [0, 78); the Swedish split makes it
// [0, 60).
Rows split_bitmap_buffer(std::span<const std::uint8_t, 1024> buffer, bool swedish)
{
    std::size_t L = 1024;
    for (std::size_t i = 0; i < 1024; ++i)
        if (buffer[i] == 0) {
            L = i;
            break;
        }
    auto row = [&](std::int64_t begin, std::int64_t end) {
        auto const clamp = [&](std::int64_t v) { return static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, static_cast<std::int64_t>(L))); };
        std::size_t const e = clamp(end);
        std::size_t const b = std::min(clamp(begin), e);
        return std::string(reinterpret_cast<char const*>(buffer.data()) + b, e - b);
    };
    if (L < 76)
        return { row(0, static_cast<std::int64_t>(L)) };
    Rows rows;
    std::int64_t s = 0, e = 75, r = static_cast<std::int64_t>(L);
    while (r >= 76) {
        std::int64_t b = 0;
        bool hit = false;
        // The search runs down to the buffer's start, not to s, so b can reach 75 or more. Such a
        // break lies at or before the row's start, and the tests of 75 - b below rule it out.
        for (std::int64_t pos = e; pos >= 0; --pos) {
            if (pos > 1023) {
                ++b;
                continue;
            }
            std::uint8_t const c = buffer[static_cast<std::size_t>(pos)];
            if (c == ' ') {
                hit = true;
                break;
            }
            if (c == '\r') {
                ++b;
                hit = true;
                break;
            }
            ++b;
        }
        if (!hit)
            b = e + 1;
        std::int64_t f = 0;
        if (!swedish) {
            for (std::int64_t pos = e;; ++pos) {
                if (pos > 1023) {
                    // Larger than any offset in the buffer: if this cut is taken, row() clamps its
                    // end to L and r drops below zero, which ends the split.
                    f = 65536;
                    break;
                }
                std::uint8_t const c = buffer[static_cast<std::size_t>(pos)];
                if (c == ' ')
                    break;
                if (c == '\r') {
                    ++f;
                    break;
                }
                ++f;
            }
        }
        // The nearer break wins and a tie goes back. This branch also takes the rows with no
        // usable break behind them, so the hard cut at 75 bytes in the last branch is reached by
        // Swedish splits only.
        if (!swedish && (f < b || 75 - b < 1)) {
            rows.push_back(row(s, s + 75 + f));
            s = e + f;
            e = e + f + 75;
            r -= f + 75;
        } else if (75 - b >= 1) {
            rows.push_back(row(s, s + 75 - b));
            s = e - b;
            e = s + 75;
            r -= 75 - b;
        } else {
            rows.push_back(row(s, s + 75));
            s = e;
            e += 75;
            r -= 75;
        }
        s = std::clamp<std::int64_t>(s, 0, static_cast<std::int64_t>(L));
        if (r <= 0)
            return rows;
    }
    if (r >= 1)
        rows.push_back(row(s, static_cast<std::int64_t>(L)));
    return rows;
}

// Index k of the text is k + 1 in the buffer with the added space, hence the offsets. "ab cd"
// gives [1, 3) and [4, 6), without the spaces. Two spaces in a row give an empty range, and an
// empty text gives [1, 1).
std::vector<ByteRange> japanese_rows(std::string_view text)
{
    std::size_t t = text.size();
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0' || text[i] == '\r') {
            t = i;
            break;
        }
    std::vector<ByteRange> out;
    std::size_t begin = 1;
    for (std::size_t k = 0; k < t; ++k)
        if (text[k] == ' ') {
            out.push_back({ begin, k + 1 });
            begin = k + 2;
        }
    out.push_back({ begin, t + 1 });
    return out;
}

// Looks back from e for a break and, when there is none, cuts after the last whole character that
// fits. Only languages 1 and 2 have breaks here; any other value takes the whole-character cut
// each time.
std::vector<ByteRange> cjk_subtitle_rows(std::string_view text, std::uint32_t params)
{
    auto const mode = static_cast<std::uint8_t>(params & 0xFF);
    auto const language = static_cast<std::uint8_t>((params >> 8) & 0xFF);
    auto const page = static_cast<TextCodePage>((params >> 16) & 0xFF);
    std::string const b = with_space(text);
    std::int64_t const n = static_cast<std::int64_t>(b.size());
    // A short text keeps the added space in its range, while a longer one starts at 1, after it.
    if (text.size() < 75)
        return { { 0, b.size() } };
    // Positions outside the buffer read as 0, which matches no break, so the search may look past
    // either end.
    auto at = [&](std::int64_t p) -> std::uint8_t { return p >= 0 && p < n ? static_cast<std::uint8_t>(b[static_cast<std::size_t>(p)]) : 0; };
    auto lead = [&](std::int64_t p) { return quelvara_data::text::is_lead_byte(page, at(p)); };
    auto clamp_n = [&](std::int64_t v) { return static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, n)); };
    static constexpr std::uint8_t kBig5Seconds[] = { 0x41, 0x43, 0x46, 0x48, 0x49, 0x4B };
    auto big5_second = [](std::uint8_t d) { return std::find(std::begin(kBig5Seconds), std::end(kBig5Seconds), d) != std::end(kBig5Seconds); };
    auto gbk_punctuation = [](std::uint8_t c, std::uint8_t d) {
        return (c == 0xA1 && d == 0xA3) || (c == 0xA3 && (d == 0xA1 || d == 0xAC || d == 0xBF));
    };
    std::vector<ByteRange> out;
    std::int64_t s = 1, e = 75, r = n;
    do {
        std::int64_t k = 0;
        bool found = false;
        for (std::int64_t kk = 1; kk <= 75 && !found; ++kk) {
            std::int64_t const p = e - kk;
            std::uint8_t const c = at(p), d = at(p + 1);
            bool pass = false;
            if (language == 1)
                pass = c == 0x0D || (c == 0xA1 && big5_second(d));
            else if (language == 2)
                pass = c == 0x0D || (c == 0xA1 && d == 0xA1) || gbk_punctuation(c, d);
            // A pair can also match across two characters, on the second byte of one and the first
            // of the next. Walking from s in whole characters accepts p only where a character
            // starts: with two-byte characters at 1 and 3, q steps from 1 to 3 and p = 2 is
            // refused.
            if (pass && language == 2 && mode == 1) {
                std::int64_t q = s;
                while (q < p)
                    q += lead(q) ? 2 : 1;
                pass = q == p;
            }
            if (pass) {
                k = kk;
                found = true;
            }
        }
        std::int64_t g = 2;
        if (found) {
            std::uint8_t const c = at(e - k), d = at(e - k + 1);
            std::int64_t a = 0;
            if (language == 1) {
                a = big5_second(d) ? 1 : 0;
            } else if (language == 2) {
                if (c == 0xA1 && d == 0xA1) {
                    a = -1;
                    g = mode == 0 ? 1 : 2;
                } else if (gbk_punctuation(c, d)) {
                    a = 1;
                }
            }
            // a shifts the row's end, g the next row's start. In the first row a break at byte 60
            // has k = 15 and the row ends at 61 + a: at 62 with a punctuation pair kept, at 60
            // with the pair 0xA1 0xA1 left out. With g = 2 the next row starts at 62.
            std::int64_t const length = 75 - k + a;
            std::size_t const begin = clamp_n(s);
            out.push_back({ begin, std::max(begin, clamp_n(s + std::max<std::int64_t>(length, 0))) });
        } else {
            // Takes whole characters while they fit in 75 bytes, so that no two-byte character is
            // split. From s = 1, 37 pairs end at q = 75; one more would make 76 bytes.
            std::int64_t q = s;
            for (;;) {
                std::int64_t const next = q + (lead(q) ? 2 : 1);
                if (next - s > 75 || next > n)
                    break;
                q = next;
            }
            std::size_t const begin = clamp_n(s);
            out.push_back({ begin, std::max(begin, clamp_n(q)) });
            // Makes the shared step below, e - k + g with g still 2, give exactly q as the next
            // start.
            k = e - q + 2;
        }
        r = r + k - 76;
        s = e - k + g;
        e = e - k + 75;
        if (r < 1)
            return out;
        // Caps the loop at n + 1 ranges, whatever the cuts do to s.
        if (static_cast<std::int64_t>(out.size()) > n)
            return out;
    } while (r >= 76);
    std::size_t const begin = clamp_n(s);
    out.push_back({ begin, std::max(begin, static_cast<std::size_t>(n)) });
    return out;
}

// The ranges count from the added space, so they have to be cut from b and not from text.
Rows split_subtitle_cjk(std::string_view text, std::uint32_t params)
{
    std::string const b = with_space(text);
    auto const language = static_cast<std::uint8_t>((params >> 8) & 0xFF);
    auto const ranges = language == 3 ? japanese_rows(text) : cjk_subtitle_rows(text, params);
    Rows rows;
    for (auto const& range : ranges)
        rows.push_back(cut(b, range.begin, range.end));
    return rows;
}

// The last row's top stays two pitches above y + 462 and further rows grow upwards: with y = 0 and
// a pitch of 20, two rows have their tops at 402 and 422, three at 382, 402 and 422.
std::vector<TextItem> gdi_items(Rows const& rows, std::int32_t x, std::int32_t y, std::uint8_t code_page,
    std::optional<FontFace> face, std::int32_t row_pitch, std::int32_t max_width)
{
    std::vector<TextItem> items;
    auto const n = static_cast<std::int32_t>(rows.size());
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t const top = y + 462 - row_pitch * (n + 1 - i);
        for (int pass = 0; pass < 2; ++pass) {
            TextItem item;
            item.face = face;
            item.text = rows[static_cast<std::size_t>(i)];
            item.x = x + (pass == 0 ? 6 : 5);
            item.y = pass == 0 ? top + 1 : top;
            item.max_width = max_width;
            item.colour = pass == 0 ? kBlack : kWhite;
            item.code_page = code_page;
            items.push_back(std::move(item));
        }
    }
    return items;
}

Subtitler Subtitler::vector(std::uint8_t mode, std::uint8_t language, TextCodePage page, std::shared_ptr<SubtitleFont> font)
{
    Subtitler s;
    s.m_mode = mode;
    s.m_language = language;
    s.m_code_page = page;
    s.m_font = std::move(font);
    return s;
}

// A null font leaves a mode 2 layout without any font: split then uses the word rule,
// draw_subtitles draws nothing and items returns none.
Subtitler Subtitler::bitmap(bool swedish_split, std::shared_ptr<const BitmapFont> font)
{
    Subtitler s;
    s.m_swedish = swedish_split;
    s.m_bitmap = std::move(font);
    return s;
}

Rows Subtitler::split(std::string_view text) const
{
    if (m_bitmap) {
        std::string const b = with_space(trim_end(text));
        std::array<std::uint8_t, 1024> buffer {};
        // At most 1,023 bytes are copied, so the zero-filled buffer keeps a zero at its end; a
        // longer text loses its tail here.
        std::copy_n(b.begin(), std::min<std::size_t>(b.size(), 1023), buffer.begin());
        return split_bitmap_buffer(buffer, m_swedish);
    }
    if (m_mode == 2)
        return split_subtitle(trim_end(text));
    // Trailing blanks stay in the text here, unlike in the two rules above.
    return split_subtitle_cjk(text, cjk_params(m_mode, m_language, m_code_page));
}

// Each shadow is drawn before its own row, so that the white pixels cover it where the two
// overlap.
void Subtitler::draw_subtitles(std::span<std::uint16_t> frame, std::size_t stride, std::size_t height, Rows const& rows, std::int32_t offset) const
{
    auto const n = static_cast<std::int32_t>(rows.size());
    if (m_bitmap) {
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t const y = offset + 452 - 10 * (n - i);
            m_bitmap->draw(frame, stride, rows[static_cast<std::size_t>(i)], 6, y + 1, kBlack);
            m_bitmap->draw(frame, stride, rows[static_cast<std::size_t>(i)], 5, y, kWhite);
        }
        return;
    }
    if (!m_font)
        return;
    std::int32_t const base = offset + 462 + (m_language == 3 && m_mode != 2 ? 36 : 0);
    if (!m_font->usable()) {
        // No face to draw with: the built-in face takes the same places.
        static options_menu::BoxFont const box;
        auto const width = static_cast<std::int32_t>(std::min<std::size_t>(stride, 0x7FFFFFFF));
        // Takes the smaller of the given height and the rows the frame really holds; a stride of 0
        // gives no rows instead of a division by zero.
        auto const rows_in = static_cast<std::int32_t>(std::min({ height, stride ? frame.size() / stride : 0, std::size_t(0x7FFFFFFF) }));
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t const y = base - m_font->row_pitch * (n + 1 - i);
            box.draw(frame, width, rows_in, rows[static_cast<std::size_t>(i)], 6, y + 1, m_font->max_width, kBlack);
            box.draw(frame, width, rows_in, rows[static_cast<std::size_t>(i)], 5, y, m_font->max_width, kWhite);
        }
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t const y = base - m_font->row_pitch * (n + 1 - i);
        m_font->draw(frame, stride, height, rows[static_cast<std::size_t>(i)], 6, y + 1, m_font->max_width, kBlack);
        m_font->draw(frame, stride, height, rows[static_cast<std::size_t>(i)], 5, y, m_font->max_width, kWhite);
    }
}

std::vector<TextItem> Subtitler::items(Rows const& rows, std::int32_t x, std::int32_t y) const
{
    if (m_bitmap) {
        std::vector<TextItem> items;
        auto const n = static_cast<std::int32_t>(rows.size());
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t const top = y + 452 - 10 * (n - i);
            for (int pass = 0; pass < 2; ++pass) {
                TextItem item;
                item.text = rows[static_cast<std::size_t>(i)];
                item.bitmap = m_bitmap;
                item.x = x + (pass == 0 ? 6 : 5);
                item.y = pass == 0 ? top + 1 : top;
                item.max_width = 2147483647;
                item.colour = pass == 0 ? kBlack : kWhite;
                items.push_back(std::move(item));
            }
        }
        return items;
    }
    // The bitmap case has returned already, so passing this test means m_font is set and usable,
    // which the dereferences below rely on.
    if (!sharp())
        return {};
    // The same shift as in the base of draw_subtitles; if they differed, the items would not lie
    // over the drawn rows.
    std::int32_t const extra = m_language == 3 && m_mode != 2 ? 36 : 0;
    return gdi_items(rows, x, y + extra, static_cast<std::uint8_t>(m_font->code_page()), m_font->face(), m_font->row_pitch, m_font->max_width);
}

} // namespace quelvara_engine::hd
