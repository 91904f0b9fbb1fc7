// Reads game 2's "Font.txt" as Latin-1 text, line by line.
#include "quelvara2_data/font_txt.h"

#include "quelvara_base/text.h"

#include <limits>

namespace quelvara2_data::dialog {

namespace {

using quelvara_base::is_latin1_space;
using quelvara_base::latin1_to_utf8;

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
    // The negative range reaches one further, so "-2147483648" reads while "2147483648" is
    // refused.
    std::int64_t limit = negative ? std::int64_t { 1 } << 31 : (std::int64_t { 1 } << 31) - 1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps the 64-bit value from overflowing, however long the
        // digit string is.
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
        // "FFFF" passes and "10000" stops at its fifth digit; leading zeros cost nothing, as the
        // value is limited and not the length.
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Splits each word again at commas, so "0x81,0x9F" and "0x81, 0x9F" both append 0x81 and 0x9F. A
// piece that does not parse is dropped and the rest are kept.
void read_partition_codes(std::span<const std::string_view> words, std::vector<std::uint16_t>& codes)
{
    for (std::string_view word : words) {
        std::string text(word);
        std::size_t start = 0;
        // A start equal to the size is still valid: "0x81," gives one last empty piece, which is
        // skipped, and then start passes the size and ends the loop.
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            if (comma == std::string::npos)
                comma = text.size();
            std::string_view piece = std::string_view(text).substr(start, comma - start);
            start = comma + 1;
            if (piece.empty())
                continue;
            // parse_hex_u16 takes no "0x", so the prefix has to go first.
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

// The open entry is the only state between lines: field lines count only while a block is open,
// and an entry reaches the result only at its "[EndFont]".
FontTxt FontTxt::parse(std::span<const std::uint8_t> bytes)
{
    FontTxt result;
    std::optional<FontEntry> open;
    for (std::string_view line : quelvara_base::split_lines(quelvara_base::as_text(bytes))) {
        line = quelvara_base::trim_if(line, is_latin1_space);
        if (line.empty() || line.front() == ';')
            continue;

        // The trimmed line is not empty and is split by the same space test, so there is a first
        // word to read.
        auto words = quelvara_base::split_words_if(line, is_latin1_space);
        std::string_view key = words.front();
        if (key == "[Font]") {
            // A block still open here is replaced and its fields are lost.
            open = FontEntry {};
        } else if (key == "[EndFont]") {
            if (open) {
                result.fonts.push_back(std::move(*open));
                // Moving the entry out leaves the optional engaged, so without the reset later
                // field lines would still count as inside a block.
                open.reset();
            }
        } else if (key == "[CharacterSet]") {
            if (words.size() > 1 && words[1] == "SBCS")
                result.charset = kCharsetSingleByte;
            else if (words.size() > 1 && words[1] == "MBCS")
                result.charset = kCharsetMultiByte;
        } else if (key == "[PartitionCode]") {
            read_partition_codes(std::span(words).subspan(1), result.partition_codes);
        } else if (open) {
            // Runs of spaces between words shrink to one, and a key alone gives an empty value.
            std::string value;
            for (std::size_t i = 1; i < words.size(); ++i) {
                if (i > 1)
                    value += ' ';
                value += latin1_to_utf8(words[i]);
            }
            // A repeated key overwrites the earlier value. Numbers must fill the whole value:
            // "Height 12" gives 12, "Height 12 px" gives 0.
            if (key == "NameID")
                open->name_id = std::move(value);
            else if (key == "Name")
                open->name = std::move(value);
            else if (key == "Type")
                open->type_name = std::move(value);
            else if (key == "Height")
                open->height = parse_i32(value).value_or(0);
            else if (key == "Width")
                open->width = parse_i32(value).value_or(0);
        }
    }
    return result;
}

// The pointer leads into the fonts vector and holds only while that vector is unchanged. Among
// equal identifiers the first in file order wins.
FontEntry const* FontTxt::font(FontTxt const& fonts, std::string_view id)
{
    for (auto const& entry : fonts.fonts)
        if (entry.name_id == id)
            return &entry;
    // A separate pass, so a default listed early cannot win over an exact match further down.
    for (auto const& entry : fonts.fonts)
        if (entry.name_id == "QvlFT_Default")
            return &entry;
    return nullptr;
}

} // namespace quelvara2_data::dialog
