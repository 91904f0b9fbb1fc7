// Reading game 3's "font.txt" layout.
#include "quelvara3_data/font_txt.h"

#include "quelvara_base/text.h"

#include <limits>

namespace quelvara3_data::font_txt {

namespace {

// Word separators of the game's text files: TAB, LF, CR, space, '(', ')',
// ',' and ';'.
constexpr bool is_separator(std::uint8_t b)
{
    return b == 9 || b == 10 || b == 13 || b == 32 || b == '(' || b == ')' || b == ',' || b == ';';
}

// Game bytes as text, one byte to one character.
std::string text_of(std::span<const std::uint8_t> bytes) { return quelvara_base::latin1_to_utf8(quelvara_base::as_text(bytes)); }

// C `atoi` of one word: leading blanks, a sign, digits; saturates.
std::int32_t atoi_word(std::span<const std::uint8_t> word)
{
    std::size_t i = 0;
    while (i < word.size() && (word[i] == ' ' || (word[i] >= 9 && word[i] <= 13)))
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    std::int64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        value = value * 10 + (word[i] - '0');
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            value = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

} // namespace

FontTxt FontTxt::parse(std::span<const std::uint8_t> bytes)
{
    FontTxt out;
    std::size_t pos = 0;
    while (true) {
        while (pos < bytes.size() && is_separator(bytes[pos]))
            ++pos;
        if (pos >= bytes.size())
            break;
        std::size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        auto line = bytes.subspan(pos, end - pos);
        pos = end;
        std::vector<std::span<const std::uint8_t>> words;
        for (std::size_t i = 0; i < line.size() && words.size() < 7;) {
            while (i < line.size() && is_separator(line[i]))
                ++i;
            std::size_t start = i;
            while (i < line.size() && !is_separator(line[i]))
                ++i;
            if (i > start)
                words.push_back(line.subspan(start, i - start));
        }
        words.resize(7);
        FontDef font;
        font.name = text_of(words[0]);
        font.face = text_of(words[1]);
        font.height = atoi_word(words[2]);
        font.width = atoi_word(words[3]);
        font.weight_name = text_of(words[4]);
        font.italic = quelvara_base::ascii_lowercase(text_of(words[5])) == "true";
        font.charset_name = text_of(words[6]);
        out.fonts.push_back(std::move(font));
    }
    return out;
}

} // namespace quelvara3_data::font_txt
