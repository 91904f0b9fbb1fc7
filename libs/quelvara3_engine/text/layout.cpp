// Text layout and line breaking of game 3 and the 2004 edition.
#include "quelvara3_engine/text/layout.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quelvara3_engine::text {

namespace {

// Positions are computed in 64 bits so that extreme boxes cannot overflow; this brings them back
// to 32 bits by clamping instead of wrapping.
constexpr std::int32_t saturate(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool is_blank(std::uint8_t b) { return b == ' ' || b == '\t'; }
bool is_closing_ascii(std::uint8_t b) { return b == '!' || b == ')' || b == ',' || b == '.' || b == ':' || b == ';' || b == '?' || b == ']' || b == '}'; }

// The second bytes, after lead byte 0xA1, of Big5's full-width opening
// brackets and quotes; each closing one is the next byte up.
constexpr std::array<std::uint8_t, 23> kBig5Opening { 0x5D, 0x5F, 0x61, 0x63, 0x65, 0x67, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73,
    0x75, 0x77, 0x79, 0x7B, 0x7D, 0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xAB };

bool in(std::span<const std::uint8_t> set, std::uint8_t b) { return std::find(set.begin(), set.end(), b) != set.end(); }

struct Character {
    std::uint8_t first = 0;
    std::optional<std::uint8_t> second;
};

// Reads `offsets[i + 1]`, so `i` must be below the number of characters; the closing offset that
// `chars` appends serves the last one.
Character character(Bytes segment, std::span<const std::size_t> offsets, std::size_t i)
{
    Character c { segment[offsets[i]], std::nullopt };
    if (offsets[i + 1] - offsets[i] == 2)
        c.second = segment[offsets[i] + 1];
    return c;
}

// True for a bracket that must stay with the character after it, so that no line ends on it: '('
// or the pair A1 5D, for example.
bool opens(Character c)
{
    if (c.second)
        return c.first == 0xA1 && in(kBig5Opening, *c.second);
    return c.first == '(' || c.first == '[' || c.first == '{';
}

// True for a character that must stay with the one before it. A closing bracket is recognised
// through its opening partner: for A1 5E, 5E - 1 = 5D is in the opening table.
bool may_not_start(Character c)
{
    if (c.second) {
        if (c.first != 0xA1)
            return false;
        std::uint8_t const s = *c.second;
        return (s >= 0x41 && s <= 0x5C) || in(kBig5Opening, static_cast<std::uint8_t>(s - 1)); // or a closing bracket
    }
    return is_closing_ascii(c.first);
}

// The first guess of how many characters a line holds.
std::int64_t guess(std::int32_t average_width, std::int64_t available)
{
    // Avoids a division by zero; the search then starts from an empty line and grows it.
    if (average_width < 1)
        return 0;
    return std::max<std::int64_t>(available / average_width, 0);
}

// Single-byte breaking of one segment into byte ranges.
void single_byte_lines(GdiFont const& font, Bytes s, std::int64_t left, std::int64_t limit, std::int64_t available,
    std::vector<std::pair<std::size_t, std::size_t>>& out)
{
    // With running sums, measuring a range takes one subtraction instead of a walk over its bytes,
    // which counts because the loops below measure again for each byte they add or drop.
    std::size_t const n = s.size();
    // Width of s[p..e] as `GdiFont::dx` sums it, from the sums of a + b + c.
    std::vector<std::int64_t> sum(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        Abc const& w = font.abc[s[i]];
        sum[i + 1] = sum[i] + std::int64_t(w.a) + w.b + w.c;
    }
    auto fits = [&](std::size_t p, std::size_t e) {
        std::int64_t width = 0;
        if (e > p) {
            Abc const& first = font.abc[s[p]];
            Abc const& last = font.abc[s[e - 1]];
            // Takes off what `dx` leaves out. For a single byte with a = 2, b = 5, c = -1 the sum
            // is 6, and 6 - 2 + 1 = 5 agrees with `dx`.
            width = sum[e] - sum[p] - (first.a >= 0 ? first.a : 0) - (last.c < 0 ? last.c : 0);
        }
        return left + width <= limit;
    };
    std::int64_t const g = guess(font.average_width, available);
    std::size_t p = 0;
    for (;;) {
        // The guess is only a starting point, capped at the bytes left; the loops below then
        // lengthen or shorten the range. An empty segment passes straight through as the range (0,
        // 0), so an empty line of text still takes up a line.
        std::size_t e = p + static_cast<std::size_t>(std::min<std::int64_t>(g, static_cast<std::int64_t>(n - p)));
        if (fits(p, e)) {
            while (e < n && fits(p, e + 1))
                ++e;
            if (e == n) {
                out.emplace_back(p, n);
                return;
            }
        } else {
            while (e > p && !fits(p, e))
                --e;
        }
        // Here k is below n, which `blank_below` relies on when it reads `s[k]`: the first branch
        // returned at n, and the second dropped at least one byte, since an empty range fits
        // whenever `left` is within the limit.
        std::size_t const k = e; // the first byte that does not fit
        std::size_t j = k;
        while (j < n && is_blank(s[j]))
            ++j;
        bool punctuation = j < n && (s[j] == '!' || s[j] == ':' || s[j] == '?');
        // The nearest blank at or below `from` and the start of its run.
        auto blank_below = [&](std::size_t from) -> std::optional<std::pair<std::size_t, std::size_t>> {
            // Tests `b` before decrementing it, so the unsigned index runs from `from` down to 0
            // inclusive without wrapping.
            for (std::size_t b = from + 1; b-- > 0;) {
                if (is_blank(s[b])) {
                    std::size_t r = b;
                    while (r > 0 && is_blank(s[r - 1]))
                        --r;
                    return std::pair { b, r };
                }
            }
            return std::nullopt;
        };
        auto found = blank_below(k);
        if (found && punctuation) {
            // Keep the punctuation with the word before it.
            punctuation = false;
            // In "Il va bien !" with k = 10, the blank before "!" is found first; the search goes
            // on from 9 to the blank at 5, giving "Il va" and "bien !". A run that starts at 0 has
            // nothing before it, and the test keeps 0 - 1 from wrapping.
            found = found->second == 0 ? std::nullopt : blank_below(found->second - 1);
        }
        // The search for a blank may run back past the start of this line, and such a blank is no
        // use. The line is then cut inside the word, with at least one byte taken so that the loop
        // advances even when nothing fits.
        if (!found || found->second <= p) {
            std::size_t const c = std::max(k, p + 1);
            out.emplace_back(p, c);
            p = c;
            continue;
        }
        // The line ends where the run of blanks begins, so trailing blanks are not measured. For
        // "aa   bb" with k = 2 the line is "aa" and the next one starts at 5, after the remaining
        // spaces.
        out.emplace_back(p, found->second);
        p = found->first + 1;
        while (p < n && s[p] == ' ')
            ++p;
    }
}

} // namespace

std::vector<std::size_t> chars(Bytes text, TextCodePage page)
{
    std::vector<std::size_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        out.push_back(i);
        // A lead byte at the very end has no partner and counts as a character of its own.
        i += quelvara_data::text::is_lead_byte(page, text[i]) && i + 1 < text.size() ? 2 : 1;
    }
    out.push_back(text.size());
    return out;
}

std::optional<std::size_t> big5_break(Bytes segment, std::span<const std::size_t> offsets, std::size_t k)
{
    if (k == 0 || k >= offsets.size())
        return std::nullopt;
    // Returning k puts the break after the mark, so the line may be wider than the limit by that
    // one character.
    if (is_closing_ascii(segment[offsets[k - 1]]))
        return k; // an ASCII closing mark hangs past the limit
    if (k == 1)
        return std::nullopt;
    // Works backwards from the first character that does not fit. If character 4 is the full-width
    // mark A1 41 and character 3 an ordinary one, the result is 3: both move down together, and
    // the line keeps characters 0 to 2.
    std::size_t i = k - 1; // the character after the opening brackets passed over
    while (i > 0 && opens(character(segment, offsets, i - 1)))
        --i;
    if (i == 0)
        return std::nullopt;
    while (may_not_start(character(segment, offsets, i))) {
        if (i == 0)
            return std::nullopt;
        --i;
    }
    return i;
}

std::vector<std::pair<std::size_t, std::size_t>> big5_lines_cut(Bytes segment, std::span<const std::int32_t> advances,
    std::int32_t average_width, std::int32_t available, std::int32_t limit, std::int32_t left, std::uint8_t break_byte)
{
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (left > limit)
        return out; // a box narrower than its margins holds no line
    auto const offsets = chars(segment, TextCodePage::Big5);
    std::size_t const m = offsets.size() - 1;
    std::vector<std::int64_t> sum(m + 1, 0);
    // A character without an advance counts as 0 wide, so a short `advances` is not read past its
    // end.
    for (std::size_t i = 0; i < m; ++i)
        sum[i + 1] = sum[i] + (i < advances.size() ? advances[i] : 0);
    auto fits = [&](std::size_t j, std::size_t e) { return std::int64_t(left) + sum[e] - sum[j] <= limit; };
    std::int64_t const g = guess(average_width, available);
    std::size_t j = 0;
    for (;;) {
        std::size_t h = j + static_cast<std::size_t>(std::min<std::int64_t>(g, static_cast<std::int64_t>(m - j)));
        std::size_t k = 0;
        if (fits(j, h)) {
            while (h < m && fits(j, h + 1))
                ++h;
            if (h == m) {
                out.emplace_back(offsets[j], offsets[m]);
                return out;
            }
            // h characters fit, so character h is the first that does not; `big5_break` expects
            // that index plus one.
            k = h + 1;
        } else {
            while (h > j && !fits(j, h))
                --h;
            k = h + 1;
        }
        auto const cut = big5_break(segment, offsets, k);
        // A break at or before the line's start would make no progress, so it is dropped in favour
        // of a plain cut before the first character that does not fit. With j = 4 and nothing
        // fitting, k is 5 and the end is max(4, 5) = 5: one character is taken regardless.
        std::size_t const end = cut && *cut > j ? *cut : std::max(k - 1, j + 1);
        out.emplace_back(offsets[j], offsets[end]);
        j = end;
        while (j < m && segment[offsets[j]] == break_byte)
            ++j;
    }
}

std::vector<Line> layout(GdiFont const& font, Bytes text, std::int32_t width, std::int32_t height, TextBox const& box)
{
    // With a width of 640 and margins of 20, the limit is 619 and the room 599 pixels.
    std::int64_t const limit = std::int64_t(width) - box.right - 1;
    std::int64_t const available = limit - box.left;
    if (available < 0)
        return {};
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // A double-byte line's advances, taken from its segment's (the face is
    // parsed once a segment rather than once a line).
    std::vector<std::vector<std::int32_t>> double_byte_advances;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        // Searching by byte is sound in double-byte text too, because the second byte of a Big5 or
        // GBK pair is 0x40 or higher and cannot be an LF.
        while (end < text.size() && text[end] != '\n')
            ++end;
        Bytes const segment = text.subspan(start, end - start);
        std::size_t const before = ranges.size();
        if (font.dbcs) {
            auto const advances = font.dbcs->advances(segment);
            auto const offsets = chars(segment, font.dbcs->code_page);
            for (auto [a, b] : big5_lines_cut(segment, advances, font.average_width, saturate(available), saturate(limit), box.left,
                     font.dbcs->break_byte)) {
                ranges.emplace_back(start + a, start + b);
                auto const first = std::lower_bound(offsets.begin(), offsets.end(), a) - offsets.begin();
                auto const last = std::lower_bound(offsets.begin(), offsets.end(), b) - offsets.begin();
                // Must add one entry per range, in the same order, since the placing loop below
                // uses one index for both lists.
                double_byte_advances.emplace_back(advances.begin() + first, advances.begin() + last);
            }
        } else {
            single_byte_lines(font, segment, box.left, limit, available, ranges);
            // The breaker counts from the segment's start; only the ranges just added are shifted
            // to offsets in the whole text.
            for (std::size_t i = before; i < ranges.size(); ++i)
                ranges[i] = { start + ranges[i].first, start + ranges[i].second };
        }
        if (end == text.size())
            break;
        start = end + 1;
    }
    std::int64_t const h = font.line_height;
    std::int64_t const lines = static_cast<std::int64_t>(ranges.size());
    // The height left over. For height 100, margins of 10 and two lines of 20 it is 39: bottom
    // alignment starts at 49 and ends at 89, the bottom limit, and middle starts at 10 + 19 = 29.
    // Too many lines make it negative, which moves the first ones above the box.
    std::int64_t const slack = std::int64_t(height) - box.bottom - 1 - box.top - h * lines;
    std::int64_t const y0 = box.vertical == TextBox::Middle ? slack / 2 : box.vertical == TextBox::Bottom ? slack : 0;
    std::int64_t const bottom_limit = std::int64_t(height) - box.bottom - 1;
    bool const right_to_left = font.charset == 177 || font.charset == 178;
    std::vector<Line> out;
    for (std::int64_t i = 0; i < lines; ++i) {
        std::int64_t const y = box.top + y0 + i * h;
        // Only the top of a line is tested, so one that starts above the limit is kept even if it
        // reaches past it.
        if (y >= bottom_limit)
            break;
        auto const [a, b] = ranges[static_cast<std::size_t>(i)];
        Line line;
        line.text.assign(text.begin() + static_cast<std::ptrdiff_t>(a), text.begin() + static_cast<std::ptrdiff_t>(b));
        line.advances = font.dbcs ? std::move(double_byte_advances[static_cast<std::size_t>(i)]) : font.dx(line.text);
        std::int64_t w = 0;
        for (auto v : line.advances)
            w += v;
        std::int64_t x = box.left;
        if (box.horizontal == TextBox::Right || (box.horizontal == TextBox::Leading && right_to_left))
            x = box.left + available - w;
        else if (box.horizontal == TextBox::Centre)
            x = box.left + (available - w) / 2;
        line.x = saturate(x);
        line.y = saturate(y);
        out.push_back(std::move(line));
    }
    return out;
}

Line at_advances(GdiFont const& font, Line const& line)
{
    Line out;
    out.text = line.text;
    out.x = line.x;
    out.y = line.y;
    auto const starts = chars(line.text, font.code_page());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        std::int32_t sum = 0;
        // Byte widths 7, 8, 6 with the first two bytes forming a pair become 15 and 6. A character
        // whose bytes reach past the advances gets 0, so there is still one entry per character.
        if (starts[i + 1] <= line.advances.size())
            for (std::size_t b = starts[i]; b < starts[i + 1]; ++b)
                sum += line.advances[b];
        out.advances.push_back(sum);
    }
    return out;
}

} // namespace quelvara3_engine::text
