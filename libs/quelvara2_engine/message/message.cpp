// The script's messages: id, lookup and layout.
#include "quelvara2_engine/message/message.h"

#include <algorithm>
#include <cstdlib>

namespace quelvara2_engine::message {

namespace {

// Plain ASCII ranges, so the answer does not depend on the locale. Bytes of 0x80 and above, the
// space and "=" all end an identifier.
bool identifier_byte(std::uint8_t b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// Counts identifier bytes from the start: "MSG_01=Hi" gives 6, and a text that starts with any
// other byte, or is empty, gives 0.
std::size_t key_length(std::span<const std::uint8_t> bytes)
{
    auto const end = std::find_if_not(bytes.begin(), bytes.end(), identifier_byte);
    return static_cast<std::size_t>(end - bytes.begin());
}

bool line_break(std::uint8_t b) { return b == '\r' || b == '\n'; }

std::string as_string(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TextOut placed(std::span<const std::uint8_t> bytes, Measure const& measure, std::int32_t width, std::int32_t height, std::int32_t shift)
{
    // Both halves are cut to whole pixels on their own: a text 101 wide on a drawing of 640 starts
    // at 320 − 50 = 270. A text wider than the drawing gets a negative x and runs over both sides.
    auto const [w, h] = measure.extent(bytes);
    return TextOut { as_string(bytes), width / 2 - w / 2, height / 2 - h / 2 + shift, kWhite };
}

// The longest start of `text` (at a character boundary, at least one
// character) no wider than `room`.
std::size_t fitting_prefix(std::span<const std::uint8_t> text, Measure const& measure, std::int32_t room)
{
    std::size_t best = 0;
    std::size_t at = 0;
    for (auto const& c : subtitle::chars(text, measure.page)) {
        // The min keeps `at` within the text when a two-byte step would pass its end, since
        // first(at) must not go beyond the size.
        at = std::min(at + (c.double_byte ? 2 : 1), text.size());
        // While `best` is 0 the width is not looked at, so the first character is taken even when
        // it is wider than the room. wrapped_lines needs this to move on.
        if (best != 0 && measure.extent(text.first(at)).first > room)
            break;
        best = at;
    }
    return best;
}

// The text broken at spaces into lines no wider than `room`.
std::vector<std::span<const std::uint8_t>> wrapped_lines(std::span<const std::uint8_t> text, Measure const& measure, std::int32_t room)
{
    std::vector<std::span<const std::uint8_t>> lines;
    auto is_space = [](std::uint8_t b) { return b == ' '; };
    std::size_t p = 0;
    while (p < text.size()) {
        // The spaces at a break are dropped here and do not indent the next line. A text of
        // nothing but spaces gives no line.
        while (p < text.size() && is_space(text[p]))
            ++p;
        if (p == text.size())
            break;
        // Words are added while the line fits; spaces never fall inside a
        // double-byte character (its second byte is 0x40 or above).
        std::size_t end = p;
        std::size_t fitting = 0;
        while (end < text.size()) {
            // One step takes the spaces before a word together with the word, so inner spaces are
            // kept and count towards the width.
            std::size_t word_end = end;
            while (word_end < text.size() && is_space(text[word_end]))
                ++word_end;
            while (word_end < text.size() && !is_space(text[word_end]))
                ++word_end;
            // The line is measured as a whole from `p`, not summed word by word. A word that does
            // not fit leaves `end` and `fitting` at the last word that did.
            if (measure.extent(text.subspan(p, word_end - p)).first > room)
                break;
            fitting = word_end - p;
            end = word_end;
        }
        if (fitting == 0) // one word wider than the line: cut where it fills it
            fitting = fitting_prefix(text.subspan(p), measure, room);
        lines.push_back(text.subspan(p, fitting));
        // `fitting` has to be above 0 here, or the outer loop would not end.
        p += fitting;
    }
    return lines;
}

} // namespace

Bytes id_of(std::span<const std::uint8_t> argument)
{
    auto const end = std::find_if(argument.begin(), argument.end(), line_break);
    // The cut counts bytes, so a longer id loses its tail before any lookup.
    auto const n = std::min<std::size_t>(static_cast<std::size_t>(end - argument.begin()), kMaxId);
    return Bytes(argument.begin(), argument.begin() + static_cast<std::ptrdiff_t>(n));
}

std::span<const std::uint8_t> key_of(std::span<const std::uint8_t> id) { return id.first(key_length(id)); }

// A scan from the top, so the first of several lines with the same key wins. Only the keys are
// compared: what follows the identifier in `id` plays no part in the match.
Found lookup(std::span<const std::uint8_t> texts, std::span<const std::uint8_t> id)
{
    auto const key = key_of(id);
    std::size_t p = 0;
    while (p < texts.size()) {
        std::size_t end = p;
        while (end < texts.size() && !line_break(texts[end]))
            ++end;
        auto const line = texts.subspan(p, end - p);
        auto const line_key = line.first(key_length(line));
        if (std::ranges::equal(line_key, key)) {
            Found out { true, {} };
            auto const rest = line.subspan(line_key.size());
            auto const equals = std::ranges::find(rest, std::uint8_t('='));
            // Bytes between the key and the "=" are skipped, those after it are kept: "KEY = a=b"
            // gives " a=b". A matching line without "=" counts as found, with an empty text.
            if (equals != rest.end()) {
                auto const from = std::next(equals);
                // A zero byte inside the line ends the text early, before the limit of kMaxText is
                // applied.
                auto const to = std::find(from, rest.end(), std::uint8_t(0));
                auto const n = std::min<std::size_t>(static_cast<std::size_t>(to - from), kMaxText);
                out.text.assign(from, from + static_cast<std::ptrdiff_t>(n));
            }
            return out;
        }
        // CR LF is one break.
        p = end + 1;
        if (end < texts.size() && texts[end] == '\r' && p < texts.size() && texts[p] == '\n')
            ++p;
    }
    Found out { false, Bytes(kUnknown.begin(), kUnknown.end()) };
    // The whole id is added, not just its key. layout counts on kUnknown standing first when
    // `found` is false, as it splits at that length.
    out.text.insert(out.text.end(), id.begin(), id.end());
    return out;
}

std::vector<TextOut> layout(std::span<const std::uint8_t> text, bool found, Measure const& measure, std::int32_t width,
    std::int32_t height, Wrap wrap)
{
    // Everything from the first zero byte on is dropped before measuring, so neither the widths
    // nor the split see it.
    text = text.first(static_cast<std::size_t>(std::ranges::find(text, std::uint8_t(0)) - text.begin()));
    auto const n = text.size();
    // The limit is the fixed kOneLineWidth, whatever `width` is. A text of exactly 640 pixels
    // stays on one line.
    if (measure.extent(text).first <= kOneLineWidth)
        return { placed(text, measure, width, height, 0) };
    if (wrap == Wrap::Words && found) {
        // The max keeps the room at 1 or more on a drawing of 32 pixels or less, where each line
        // then holds a single character.
        auto const lines = wrapped_lines(text, measure, std::max(width - 2 * kWrapMargin, 1));
        std::vector<TextOut> out;
        // Signed, because the shifts below go negative: three lines get (0 − 2) × 20 = −40, then 0
        // and 40, and two lines get −20 and 20.
        auto const count = static_cast<std::int32_t>(lines.size());
        for (std::int32_t i = 0; i < count; ++i)
            out.push_back(placed(lines[static_cast<std::size_t>(i)], measure, width, height, (2 * i - (count - 1)) * kLineShift));
        return out;
    }
    // As the original: at the middle byte, even inside a double-byte
    // character (its halves are drawn as two single bytes, each a glyph of
    // the font or none). The wrap fix breaks between characters instead.
    std::size_t const split = found ? n / 2 : std::min<std::size_t>(n, kUnknown.size());
    // With `found`, 81 bytes are split into 40 and 41. Otherwise the first line is the 20 bytes of
    // kUnknown and the second the id.
    return { placed(text.first(split), measure, width, height, -kLineShift), placed(text.subspan(split), measure, width, height, kLineShift) };
}

std::vector<TextOut> layout(std::span<const std::uint8_t> text, bool found, subtitle::SubtitleFont const& font, std::int32_t width,
    std::int32_t height, Wrap wrap)
{
    // The lambda holds `font` by reference, which is enough as the Measure is used only during
    // this call.
    Measure const measure { [&](std::span<const std::uint8_t> bytes) { return font.extent(bytes); }, font.code_page() };
    return layout(text, found, measure, width, height, wrap);
}

} // namespace quelvara2_engine::message
