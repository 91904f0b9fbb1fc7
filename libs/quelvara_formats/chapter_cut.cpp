// The check of a chapter script cut short, for games 2, 3 and 2004.
#include "quelvara_formats/chapter_cut.h"

#include <algorithm>

namespace quelvara_formats::chapter {

std::string_view message(Cut cut)
{
    switch (cut) {
    case Cut::NoFinInit:
        return "its start section has no /FININIT line";
    case Cut::LineEnd:
        return "its last line stops inside its line end";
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

std::optional<Cut> cut_short(std::span<const std::uint8_t> bytes, Reading reading)
{
    std::string_view text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    if (reading.ends_at_nul)
        text = text.substr(0, text.find('\0'));
    auto const init = text.find("/INIT");
    if (init == std::string_view::npos && reading.needs_init)
        return std::nullopt;
    // The scans find the start section's end in any letter case, so no
    // start section that a walk can end is taken for a cut one.
    if (init != std::string_view::npos && !holds_any_case(text.substr(init + 5), "/FININIT"))
        return Cut::NoFinInit;
    if (!reading.cr_ends_line && text.ends_with('\r') && text.find("\r\n") != std::string_view::npos)
        return Cut::LineEnd;
    // A whole command closes each parenthesis it opens on its own line; a
    // last line without its line end that leaves one open was cut inside it.
    auto const last_end = text.find_last_of(reading.cr_ends_line ? std::string_view("\r\n") : std::string_view("\n"));
    std::string_view last = last_end == std::string_view::npos ? text : text.substr(last_end + 1);
    std::string_view const blank = reading.cr_ends_line ? std::string_view(" \t") : std::string_view(" \t\n\v\f\r");
    last.remove_prefix(std::min(last.size(), last.find_first_not_of(blank)));
    if (last.starts_with('/') && std::ranges::count(last, '(') > std::ranges::count(last, ')'))
        return Cut::OpenLine;
    return std::nullopt;
}

} // namespace quelvara_formats::chapter
