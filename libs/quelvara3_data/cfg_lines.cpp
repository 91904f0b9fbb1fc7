// The line reading and writing that game 3's and the 2004 edition's
// configuration files share.
#include "quelvara3_data/cfg_lines.h"

#include <algorithm>

namespace quelvara3_data::cfg {

tokens::Bytes value_of(tokens::Reader& reader)
{
    (void)reader.word(); // normally "="
    return reader.word();
}

void read_numbers(tokens::Reader& reader, std::span<std::int32_t> values)
{
    for (auto& value : values)
        value = qvl::atoi(reader.word());
}

std::string text_of(tokens::Bytes value) { return std::string(tokens::view_of(value)); }

std::int32_t volume_of(tokens::Bytes value) { return std::clamp(qvl::atoi(value), 0, 99); }

bool accepted_resolution(std::int32_t width, std::int32_t height)
{
    return (width == 640 && height == 480) || (width == 800 && height == 600) || (width == 1024 && height == 768);
}

void append_line(std::string& out, std::string_view text)
{
    out += text;
    out += "\r\n";
}

} // namespace quelvara3_data::cfg
