// The checks that tell a chapter script cut short.
#include "quelvara3_data/chapter.h"

#include <algorithm>

namespace quelvara3_data::chapter {

std::string_view message(Cut cut)
{
    switch (cut) {
    case Cut::NoFinInit:
        return "its start section has no /FININIT line";
    case Cut::OpenLine:
        return "its last line stops inside a command's parentheses";
    }
    return "cut short";
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool holds_any_case(std::string_view text, std::string_view word)
{
    auto const found = std::search(text.begin(), text.end(), word.begin(), word.end(),
        [](char a, char b) { return lower(a) == lower(b); });
    return found != text.end();
}

} // namespace

std::optional<Cut> cut_short(std::span<const std::uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    text = text.substr(0, text.find('\0'));
    auto const init = text.find("/INIT");
    if (init == std::string_view::npos)
        return std::nullopt;
    // The scans find the start section's end in any letter case.
    if (!holds_any_case(text.substr(init + 5), "/FININIT"))
        return Cut::NoFinInit;
    // A whole command closes each parenthesis it opens on its own line; a
    // last line without its line end that leaves one open was cut inside it.
    auto const last_end = text.find_last_of("\r\n");
    std::string_view last = last_end == std::string_view::npos ? text : text.substr(last_end + 1);
    last.remove_prefix(std::min(last.size(), last.find_first_not_of(" \t")));
    if (last.starts_with('/') && std::count(last.begin(), last.end(), '(') > std::count(last.begin(), last.end(), ')'))
        return Cut::OpenLine;
    return std::nullopt;
}

} // namespace quelvara3_data::chapter
