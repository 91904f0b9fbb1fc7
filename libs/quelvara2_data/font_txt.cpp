// Reads game 2's "Font.txt" as Latin-1 text, line by line.
#include "quelvara2_data/font_txt.h"

#include "quelvara_base/text.h"

#include <limits>

namespace quelvara2_data::dialog {

namespace {

// White space of the Latin-1 characters (Unicode White_Space below U+0100).
constexpr bool is_space(std::uint8_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
}

using ByteView = std::span<const std::uint8_t>;

std::vector<ByteView> split_words(ByteView line)
{
    std::vector<ByteView> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i]))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !is_space(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.subspan(start, i - start));
    }
    return words;
}

bool equals(ByteView word, std::string_view text)
{
    return word.size() == text.size() && std::equal(word.begin(), word.end(), text.begin(),
        [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

std::string latin1_to_utf8(ByteView bytes)
{
    std::string out;
    for (std::uint8_t b : bytes)
        quelvara_base::append_utf8(out, static_cast<char32_t>(b));
    return out;
}

// An optional sign and decimal digits, inside 32 bits.
std::optional<std::int32_t> parse_i32(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t limit = negative ? std::int64_t { 1 } << 31 : (std::int64_t { 1 } << 31) - 1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// An optional '+' and hexadecimal digits, inside 16 bits.
std::optional<std::uint16_t> parse_hex_u16(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

void read_partition_codes(std::span<const ByteView> words, std::vector<std::uint16_t>& codes)
{
    for (ByteView word : words) {
        std::string text(word.begin(), word.end());
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            if (comma == std::string::npos)
                comma = text.size();
            std::string_view piece = std::string_view(text).substr(start, comma - start);
            start = comma + 1;
            if (piece.empty())
                continue;
            while (piece.starts_with("0x"))
                piece.remove_prefix(2);
            while (piece.starts_with("0X"))
                piece.remove_prefix(2);
            if (auto code = parse_hex_u16(piece))
                codes.push_back(*code);
        }
    }
}

} // namespace

FontTxt FontTxt::parse(std::span<const std::uint8_t> bytes)
{
    FontTxt result;
    std::optional<FontEntry> open;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        ByteView line = bytes.subspan(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line = line.first(line.size() - 1);
        while (!line.empty() && is_space(line.front()))
            line = line.subspan(1);
        while (!line.empty() && is_space(line.back()))
            line = line.first(line.size() - 1);
        if (line.empty() || line.front() == ';')
            continue;

        auto words = split_words(line);
        ByteView key = words.front();
        if (equals(key, "[Font]")) {
            open = FontEntry {};
        } else if (equals(key, "[EndFont]")) {
            if (open) {
                result.fonts.push_back(std::move(*open));
                open.reset();
            }
        } else if (equals(key, "[CharacterSet]")) {
            if (words.size() > 1 && equals(words[1], "SBCS"))
                result.charset = kCharsetSingleByte;
            else if (words.size() > 1 && equals(words[1], "MBCS"))
                result.charset = kCharsetMultiByte;
        } else if (equals(key, "[PartitionCode]")) {
            read_partition_codes(std::span(words).subspan(1), result.partition_codes);
        } else if (open) {
            std::string value;
            for (std::size_t i = 1; i < words.size(); ++i) {
                if (i > 1)
                    value += ' ';
                value += latin1_to_utf8(words[i]);
            }
            if (equals(key, "NameID"))
                open->name_id = std::move(value);
            else if (equals(key, "Name"))
                open->name = std::move(value);
            else if (equals(key, "Type"))
                open->type_name = std::move(value);
            else if (equals(key, "Height"))
                open->height = parse_i32(value).value_or(0);
            else if (equals(key, "Width"))
                open->width = parse_i32(value).value_or(0);
        }
    }
    return result;
}

FontEntry const* FontTxt::font(FontTxt const& fonts, std::string_view id)
{
    for (auto const& entry : fonts.fonts)
        if (entry.name_id == id)
            return &entry;
    for (auto const& entry : fonts.fonts)
        if (entry.name_id == "QvlFT_Default")
            return &entry;
    return nullptr;
}

} // namespace quelvara2_data::dialog
