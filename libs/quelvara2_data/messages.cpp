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

// The lines of the text as `parse` splits them (at LF, every CR dropped),
// with whether each ended with its LF.
template<class Visit>
void for_each_line(std::span<const std::uint8_t> bytes, Visit&& visit)
{
    std::size_t pos = 0;
    ByteString line;
    while (pos < bytes.size()) {
        line.clear();
        while (pos < bytes.size() && bytes[pos] != '\n') {
            if (bytes[pos] != '\r')
                line.push_back(bytes[pos]);
            ++pos;
        }
        bool const ended = pos < bytes.size();
        ++pos;
        visit(line, ended);
    }
}

bool is_bracketed(ByteString const& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }
bool is_comment(ByteString const& line) { return !line.empty() && line.front() == ';'; }
bool has_equals(ByteString const& line) { return std::ranges::find(line, std::uint8_t { '=' }) != line.end(); }

// True when the text's last character is the first byte of a double-byte
// character whose second byte is missing. A lead byte before a line end is
// a fault of its line, not a cut, and the walk starts again after it.
bool ends_inside_character(std::span<const std::uint8_t> bytes, quelvara_data::TextCodePage page)
{
    if (!quelvara_data::text::is_double_byte(page))
        return false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (!quelvara_data::text::is_lead_byte(page, bytes[i])) {
            ++i;
        } else if (i + 1 == bytes.size()) {
            return true;
        } else {
            i += bytes[i + 1] == '\r' || bytes[i + 1] == '\n' ? 1 : 2;
        }
    }
    return false;
}

} // namespace

std::string_view message(Error error)
{
    switch (error) {
    case Error::ListCut:
        return "its object list has no end";
    case Error::LastLineCut:
        return "its last line stops before its end";
    }
    return "cut text";
}

std::expected<void, Error> check_whole(std::span<const std::uint8_t> bytes, quelvara_data::TextCodePage page)
{
    bool in_list = false;
    // Whether every line outside the lists that is no comment and no
    // "[...]" line holds a message's "=": then a last line without one,
    // and without its line end, lost the rest of its message.
    bool messages_only = true;
    bool last_cut = false;
    for_each_line(bytes, [&](ByteString const& line, bool ended) {
        if (in_list) {
            in_list = !equals(line, "[EndObjectNameList]");
            return;
        }
        if (equals(line, "[ObjectNameList]")) {
            in_list = true;
            return;
        }
        if (line.empty() || is_comment(line) || is_bracketed(line))
            return;
        if (!ended)
            last_cut = !has_equals(line) && (line.front() == '[' || messages_only);
        messages_only = messages_only && has_equals(line);
    });
    if (in_list)
        return std::unexpected(Error::ListCut);
    if (last_cut)
        return std::unexpected(Error::LastLineCut);
    // A lone CR at the end of a text of CR LF lines lost its LF.
    if (!bytes.empty() && bytes.back() == '\r' && std::ranges::search(bytes, std::string_view("\r\n")).begin() != bytes.end())
        return std::unexpected(Error::LastLineCut);
    if (ends_inside_character(bytes, page))
        return std::unexpected(Error::LastLineCut);
    return {};
}

std::expected<ObjectNames, Error> ObjectNames::parse_whole(std::span<const std::uint8_t> bytes, quelvara_data::TextCodePage page)
{
    if (auto whole = check_whole(bytes, page); !whole)
        return std::unexpected(whole.error());
    return parse(bytes);
}

ObjectNames ObjectNames::parse(std::span<const std::uint8_t> bytes)
{
    ObjectNames names;
    Index index;
    bool in_list = false;
    for_each_line(bytes, [&](ByteString const& line, bool) {
        if (!in_list) {
            in_list = equals(line, "[ObjectNameList]");
        } else if (equals(line, "[EndObjectNameList]")) {
            in_list = false;
        } else {
            add_entry(names, index, line);
        }
    });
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
