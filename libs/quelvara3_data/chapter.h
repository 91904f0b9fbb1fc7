// What tells a chapter script of games 3 and 2004 whole from one cut short:
// its start section's closing line and the parentheses of its last line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quelvara3_data::chapter {

// What a chapter cut short lacks.
enum class Cut : std::uint8_t {
    NoFinInit, // a "/INIT" start section with no "/FININIT" line after it
    OpenLine,  // a last command line that stops inside its parentheses
};
std::string_view message(Cut cut);

// The first sign that the chapter's text was cut short, or none. The text
// is read as the script reads it, up to its first NUL byte; a text with no
// "/INIT" at all is no chapter cut short but no chapter, and gives none.
std::optional<Cut> cut_short(std::span<const std::uint8_t> text);

} // namespace quelvara3_data::chapter
