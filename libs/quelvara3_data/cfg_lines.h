// The line reading and writing that game 3's "Quelvara3.cfg" and the 2004
// edition's "Quelvara4.cfg" share: key = value lines, "//" comments, CR LF
// line ends.
#pragma once

#include "quelvara3_data/tokens.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::cfg {

// Calls `on_line(key, reader)` for every line of a configuration text that
// is no "//" comment, with the line's first word and a reader past it.
template <typename OnLine> void for_each_line(tokens::Bytes text, OnLine&& on_line)
{
    std::size_t pos = 0;
    while (auto line = tokens::next_line(text, pos)) {
        if (tokens::starts_with(*line, "//"))
            continue;
        tokens::Reader reader(*line);
        auto const key = tokens::view_of(reader.word());
        on_line(key, reader);
    }
}

// The keys of `keys` that no line of the text holds, in the order given.
std::vector<std::string_view> lacking_keys(tokens::Bytes text, std::span<const std::string_view> keys);
// The value of a "key = value" line: the word after the sign (which is not
// checked).
tokens::Bytes value_of(tokens::Reader& reader);
// A line of numbers such as Time's: one whole number a word.
void read_numbers(tokens::Reader& reader, std::span<std::int32_t> values);
// A text value as it is written.
std::string text_of(tokens::Bytes value);
// A whole-number volume, 0 to 99.
std::int32_t volume_of(tokens::Bytes value);
// 640 x 480, 800 x 600 or 1024 x 768.
bool accepted_resolution(std::int32_t width, std::int32_t height);
// Appends the line with a CR LF end.
void append_line(std::string& out, std::string_view text);

} // namespace quelvara3_data::cfg
