// The system message box every box of the front end goes through: its text
// wrapped to lines that fit the screen and written in characters the box's
// font can draw.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_app::desktop {

// The widest line of a box's text, in characters: about 600 pixels in the
// fonts of the system boxes, so that a box fits a screen 800 pixels wide.
inline constexpr std::size_t kBoxColumns = 72;

// The text with the characters a box may lack replaced by plain ones
// (bullets and dashes by '-', typographic quotes by straight ones, the
// ellipsis by "...", special spaces by a space, other characters past
// Latin-1 and bytes that are not UTF-8 by '?'), then each line wrapped at
// spaces into lines of at most `columns` characters. A continued line keeps
// the indentation of its paragraph, with the width of a leading "- "; a word
// longer than a line is cut, after a path separator when one is near.
std::string box_text(std::string_view text, std::size_t columns = kBoxColumns);

// The lines a box shows at most on a screen `screen_height` pixels high:
// the box's title, margins and buttons take 160 pixels and a line at most
// 24 (SDL's X11 box: 130 pixels and 23 a line); never fewer than 8.
std::size_t box_lines(std::size_t screen_height);

// box_text's lines, at most `lines` of them: a longer text keeps its first
// lines and ends with a line saying the whole text is in the log.
std::string box_text(std::string_view text, std::size_t columns, std::size_t lines);

// box_text's lines in pages of at most `lines` lines each (never fewer than
// 4), so that a box shows all of its text a page at a time: a page that is
// not the last ends at a paragraph's end when one is in its last third, and
// its last line says that "More" shows the rest. A text that fits is one page.
std::vector<std::string> box_pages(std::string_view text, std::size_t columns, std::size_t lines);

// The label of the button that turns a box's page.
inline constexpr std::string_view kMoreLabel = "More";

// The text with only the character replacement of box_text (for titles and
// button labels).
std::string plain_characters(std::string_view text);

enum class BoxLevel { Information, Error };

// A system box titled with the program's name, with the text as box_text
// makes it and buttons with these labels, the first taking Enter and the
// last Escape (and the close button). A text taller than the screen's
// usable height shows in pages (box_pages): each page but the last has a
// "More" button first, which takes Enter there and shows the next page. On
// X11 the box takes the keyboard's focus, window manager or not. The index
// of the label's button pressed, or none when no box could be shown.
std::optional<int> show_box(BoxLevel level, std::string_view text, std::vector<std::string_view> const& labels);

} // namespace quelvara_app::desktop
