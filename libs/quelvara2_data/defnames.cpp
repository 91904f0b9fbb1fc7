// The definitions file: two passes over a private copy (upper-casing names,
// finding sections; then listing entries) and the name and parameter lookups.
#include "quelvara2_data/defnames.h"

#include "quelvara_base/text.h"
#include "quelvara_formats/c_number.h"

#include <fmt/format.h>

#include <array>

namespace quelvara2_data::defnames {

namespace {

// The order is a rule: a header's index is its section number, and the end marker comes last, at
// kEndOfFile. Both header_text and parse rely on it.
constexpr std::array<std::string_view, kSectionCount + 1> kHeaders {
    "#PERSONNAGES#", "#OBJETS#", "#SUJETS#", "#VARIABLES#", "#ZONES_CLIC#", "#END_OF_FILE#",
};
constexpr std::size_t kEndOfFile = kSectionCount;

// ASCII only and independent of the locale; an accented letter ends a name.
bool is_name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Gives the length of the name at this offset, 0 if there is none: "CLE_1, 3" gives 5. An offset
// at or past the end also gives 0.
std::size_t name_run(std::string_view text, std::size_t at)
{
    std::size_t n = 0;
    while (at + n < text.size() && is_name_char(text[at + n]))
        ++n;
    return n;
}

// Stops at line ends, which the callers must see for themselves.
std::size_t skip_blanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

// To the next NUL, LF or CR; over a CR; then over an LF.
std::size_t skip_line(std::string_view text, std::size_t at)
{
    while (at < text.size() && text[at] != '\0' && text[at] != '\n' && text[at] != '\r')
        ++at;
    // Testing CR before LF makes CR, LF and CR LF each count as one line end. A NUL is not passed,
    // so the first pass stops there.
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at < text.size() && text[at] == '\n')
        ++at;
    return at;
}

std::string display_name(std::string_view query)
{
    auto cr = query.find('\r');
    if (cr != std::string_view::npos)
        query = query.substr(0, cr);
    // The cut counts bytes and may split a multi-byte character, hence the lossy conversion after
    // it.
    query = query.substr(0, 63);
    return quelvara_base::utf8_lossy(query);
}

} // namespace

std::string_view header_text(std::uint8_t section)
{
    return kHeaders[section < kSectionCount ? section : kEndOfFile];
}

std::string message(DefNamesError const& error)
{
    switch (error.kind) {
    case DefNamesErrorKind::NoEndOfFile: return "defnames.con: no #END_OF_FILE#";
    case DefNamesErrorKind::NameTooLong: return fmt::format("defnames.con: name {} too long", error.name);
    case DefNamesErrorKind::TooManyVariables: return fmt::format("defnames.con: {} variables (300 at most)", error.count);
    }
    return "defnames.con: error";
}

std::string message(NameError const& error)
{
    auto const header = header_text(error.section);
    switch (error.kind) {
    case NameErrorKind::Empty: return fmt::format("{}: empty name", header);
    case NameErrorKind::TooLong: return fmt::format("{}: name {} too long", header, error.name);
    case NameErrorKind::Unknown: return fmt::format("{}: unknown name {}", header, error.name);
    }
    return std::string(header);
}

NameError::operator std::string() const { return message(*this); }

// ---------------------------------------------------------------------------
// Parsing

std::expected<DefNames, DefNamesError> DefNames::parse(std::span<const std::uint8_t> file)
{
    DefNames names;
    names.m_text.assign(file.begin(), file.end());
    std::string& text = names.m_text;
    // Stays valid through the upper-casing below, which changes bytes in place and never the
    // length. Offsets therefore remain those of the original file.
    std::string_view const view = text;

    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::array<std::size_t, kSectionCount> start;
    std::array<std::size_t, kSectionCount> end;
    start.fill(kNone);
    end.fill(text.size());
    std::size_t current = kNone;
    std::size_t variable_lines = 0;

    // Pass 1: find the sections, upper-case the names, count the variables.
    std::size_t at = 0;
    for (;;) {
        // A NUL counts as the end of the text, so an end marker behind one is not found.
        if (at >= text.size() || text[at] == '\0')
            return std::unexpected(DefNamesError { DefNamesErrorKind::NoEndOfFile });
        at = skip_blanks(view, at);
        if (at < text.size() && text[at] == '\r') {
            ++at;
            if (at < text.size() && text[at] == '\n')
                ++at;
            continue;
        }
        std::size_t header = kNone;
        // Matches by prefix and exact case, after leading blanks; whatever follows the header on
        // its line is ignored.
        for (std::size_t s = 0; s < kHeaders.size(); ++s)
            if (view.substr(at).starts_with(kHeaders[s])) {
                header = s;
                break;
            }
        if (header != kNone) {
            // Any header closes the open section at its own offset. The end marker does so too,
            // which is why this comes before the break.
            if (current != kNone)
                end[current] = at;
            if (header == kEndOfFile)
                break;
            current = header;
            at = skip_line(view, at);
            continue;
        }
        // Lines before the first header are ignored, and comment lines are neither upper-cased nor
        // counted.
        if (current == kNone || view.substr(at).starts_with("//")) {
            at = skip_line(view, at);
            continue;
        }
        // Set only once, at the first data line, so a header that appears again does not move it.
        if (start[current] == kNone)
            start[current] = at;
        std::size_t const run = name_run(view, at);
        // Only the name is changed; the parameters after it keep their case.
        for (std::size_t i = at; i < at + run; ++i)
            text[i] = quelvara_base::ascii_upper(text[i]);
        // Tested after the upper-casing because the error reports the upper-cased name. A run of
        // 31 characters passes, 32 does not.
        if (run > kMaxName)
            return std::unexpected(DefNamesError { DefNamesErrorKind::NameTooLong, text.substr(at, run) });
        // Counts lines, not distinct names, so duplicates add to the total.
        if (current == kVariables)
            ++variable_lines;
        at = skip_line(view, at);
    }
    // Checked after the whole pass, so the error holds the full count and a missing end marker or
    // an overlong name is reported first. Exactly 300 lines pass.
    if (variable_lines > kMaxVariables)
        return std::unexpected(DefNamesError { DefNamesErrorKind::TooManyVariables, {}, variable_lines });

    // Pass 2: the entries of each section, up to its first line that is
    // neither a name, a comment nor a CR-ended empty line.
    for (std::size_t s = 0; s < kSectionCount; ++s) {
        if (start[s] == kNone)
            continue;
        std::size_t pos = start[s];
        for (;;) {
            pos = skip_blanks(view, pos);
            // Must come before text[pos] is read. The first pass left end[s] at a header's offset,
            // so the position is inside the text from here on.
            if (pos >= end[s])
                break;
            if (view.substr(pos).starts_with("//") || text[pos] == '\r') {
                pos = skip_line(view, pos);
                continue;
            }
            std::size_t const run = name_run(view, pos);
            if (run == 0)
                break;
            // The position in this list becomes the entry's id, so order matters and duplicates
            // keep ids of their own. The offset later leads param_text_of back to the line.
            names.m_sections[s].push_back(Entry { text.substr(pos, run), pos });
            pos = skip_line(view, pos);
        }
    }
    return names;
}

// ---------------------------------------------------------------------------
// Lookups

std::span<const Entry> DefNames::entries(std::uint8_t section) const
{
    // An unknown section acts as an empty one, so find gives nothing and param_of gives 0.
    if (section >= kSectionCount)
        return {};
    return m_sections[section];
}

std::optional<std::size_t> DefNames::find(std::uint8_t section, std::string_view text) const
{
    // Only the leading name counts, so "cle, 2" finds CLE. Leading blanks are not skipped and make
    // the lookup fail.
    std::string_view const name = text.substr(0, name_run(text, 0));
    if (name.empty())
        return std::nullopt;
    auto const list = entries(section);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name.size() == name.size() && quelvara_base::ascii_iequals(list[i].name, name))
            return i;
    return std::nullopt;
}

std::expected<std::size_t, NameError> DefNames::id(std::uint8_t section, std::string_view text) const
{
    std::size_t const run = name_run(text, 0);
    if (run == 0)
        return std::unexpected(NameError { NameErrorKind::Empty, section });
    // Must precede the search: no entry is longer than 31 characters, so an overlong name would
    // otherwise be reported as Unknown.
    if (run > kMaxName)
        return std::unexpected(NameError { NameErrorKind::TooLong, section, display_name(text) });
    if (auto found = find(section, text))
        return *found;
    return std::unexpected(NameError { NameErrorKind::Unknown, section, display_name(text) });
}

std::size_t DefNames::id_cool(std::uint8_t section, std::string_view text) const
{
    // Id 0 is also the section's first entry, so callers cannot tell a missing name from that one.
    return find(section, text).value_or(0);
}

std::optional<std::string_view> DefNames::param_text_of(std::uint8_t section, std::size_t id, std::size_t n) const
{
    auto const list = entries(section);
    if (id >= list.size())
        return std::nullopt;
    std::string_view const view = m_text;
    std::size_t at = list[id].pos;
    // Each round moves to the next comma and over the blanks behind it. For "CLE, 12, 7", n = 1
    // gives the text from "12" and n = 2 from "7"; n = 3 meets the line end first and gives
    // nothing. The result is a view into m_text and must not outlive this object.
    for (std::size_t i = 0; i < n; ++i) {
        while (at < view.size() && view[at] != ',' && view[at] != '\r' && view[at] != '\n')
            ++at;
        if (at >= view.size() || view[at] != ',')
            return std::nullopt;
        at = skip_blanks(view, at + 1);
    }
    return view.substr(at);
}

std::optional<std::string_view> DefNames::param_text(std::uint8_t section, std::string_view name, std::size_t n) const
{
    auto found = find(section, name);
    if (!found)
        return std::nullopt;
    return param_text_of(section, *found, n);
}

std::int32_t DefNames::param_of(std::uint8_t section, std::size_t id) const
{
    auto text = param_text_of(section, id, 1);
    // The text is not cut at the parameter's end, so the number reader has to stop by itself. The
    // 0 for a missing entry or comma looks the same as a stored 0.
    return text ? quelvara_formats::c_number::atoi(*text) : 0;
}

std::int32_t DefNames::param(std::uint8_t section, std::string_view name) const
{
    auto found = find(section, name);
    return found ? param_of(section, *found) : 0;
}

} // namespace quelvara2_data::defnames
