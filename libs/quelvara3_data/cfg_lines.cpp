// The line reading and writing that game 3's and the 2004 edition's
// configuration files share.
#include "quelvara3_data/cfg_lines.h"

#include <algorithm>

namespace quelvara3_data::cfg {

// A key counts as held by a line's first word alone, whatever value follows it. The comparison is
// case-sensitive, and a key found only in a "//" line is still reported as lacking.
std::vector<std::string_view> lacking_keys(tokens::Bytes text, std::span<const std::string_view> keys)
{
    std::vector<bool> seen(keys.size(), false);
    for_each_line(text, [&](std::string_view key, tokens::Reader&) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                seen[i] = true;
    });
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!seen[i])
            out.push_back(keys[i]);
    return out;
}

// The reader must stand just past the key: the first word is dropped whatever it is and the second
// returned.
tokens::Bytes value_of(tokens::Reader& reader)
{
    (void)reader.word(); // normally "="
    return reader.word();
}

// The span's size sets how many words are taken. No sign is skipped here, unlike in value_of.
void read_numbers(tokens::Reader& reader, std::span<std::int32_t> values)
{
    for (auto& value : values)
        value = qvl::atoi(reader.word());
}

std::string text_of(tokens::Bytes value) { return std::string(tokens::view_of(value)); }

// Out-of-range volumes are clamped, not refused: "150" gives 99 and "-5" gives 0.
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
