// What tells a scenario chapter of games 2, 3 and 2004 whole from one cut
// short: its start section's closing line, the end of its last line and the
// parentheses of that line, read the way each game's interpreter reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quelvara_formats::chapter {

// What a chapter cut short lacks.
enum class Cut : std::uint8_t {
    NoFinInit, // a "/INIT" start section with no "/FININIT" line after it
    LineEnd,   // a text of CR LF lines that ends between a CR and its LF
    OpenLine,  // a last command line that stops inside its parentheses
};
std::string_view message(Cut cut);

// Where the games' interpreters read a chapter's text differently. Each
// keeps its own reading so that no chapter a game accepted is told cut.
struct Reading {
    // The text ends at its first NUL byte (games 3 and 2004), as their
    // sections stop there; game 2 reads every byte.
    bool ends_at_nul = false;
    // A CR ends a line by itself (games 3 and 2004): a CR left at the end
    // closes the last line, and the last line's leading spaces and tabs are
    // skipped. Else (game 2) a line ends at its LF, a CR at the very end of a
    // text of CR LF lines lost its LF, and the last line is trimmed of all of
    // C's white space.
    bool cr_ends_line = false;
    // A text with no "/INIT" is no chapter at all rather than one cut short,
    // and gives no cut (games 3 and 2004); game 2 checks its last line still.
    bool needs_init = false;
};

inline constexpr Reading kGame2Reading { .ends_at_nul = false, .cr_ends_line = false, .needs_init = false };
inline constexpr Reading kGame3Reading { .ends_at_nul = true, .cr_ends_line = true, .needs_init = true }; // and the 2004 edition

// The first sign that the chapter's text was cut short, or none. A cut just
// after a line's end, inside a comment or inside a label reads as a shorter
// whole chapter and gives none.
std::optional<Cut> cut_short(std::span<const std::uint8_t> text, Reading reading);

} // namespace quelvara_formats::chapter
