// Reads the object names of game 2's "Messages.txt" on bytes.
#include "quelvara2_data/messages.h"

#include "quelvara_base/text.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quelvara2_data::messages {

namespace {

constexpr bool is_separator(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';';
}

bool equals(ByteString const& line, std::string_view text)
{
    return line.size() == text.size() && std::equal(line.begin(), line.end(), text.begin(),
        [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// Identifiers already listed, to their place in the entries.
using Index = std::unordered_map<std::string, std::size_t>;

void add_entry(ObjectNames& names, Index& index, ByteString const& line)
{
    std::size_t i = 0;
    while (i < line.size() && is_separator(line[i]))
        ++i;
    std::size_t start = i;
    while (i < line.size() && !is_separator(line[i]))
        ++i;
    ByteString id;
    for (std::size_t k = start; k < i; ++k)
        id.push_back(static_cast<std::uint8_t>(quelvara_base::ascii_upper(static_cast<char>(line[k]))));
    while (i < line.size() && is_separator(line[i]))
        ++i;
    ByteString name(line.begin() + static_cast<std::ptrdiff_t>(i), line.end());

    auto [found, added] = index.try_emplace(std::string(id.begin(), id.end()), names.entries.size());
    if (added)
        names.entries.emplace_back(std::move(id), std::move(name));
    else
        names.entries[found->second].second = std::move(name);
}

} // namespace

ObjectNames ObjectNames::parse(std::span<const std::uint8_t> bytes)
{
    ObjectNames names;
    Index index;
    bool in_list = false;
    std::size_t pos = 0;
    ByteString line;
    while (pos < bytes.size()) {
        line.clear();
        while (pos < bytes.size() && bytes[pos] != '\n') {
            if (bytes[pos] != '\r')
                line.push_back(bytes[pos]);
            ++pos;
        }
        ++pos;
        if (!in_list) {
            in_list = equals(line, "[ObjectNameList]");
        } else if (equals(line, "[EndObjectNameList]")) {
            in_list = false;
        } else {
            add_entry(names, index, line);
        }
    }
    return names;
}

std::span<const std::uint8_t> ObjectNames::get(ObjectNames const& names, std::span<const std::uint8_t> id)
{
    for (auto const& [key, name] : names.entries)
        if (std::ranges::equal(key, id))
            return name;
    return {};
}

} // namespace quelvara2_data::messages
