// The front end's system message box: text made to fit, then shown by SDL.
#include "quelvara_app/message_box.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/scalars.h"
#include "quelvara_base/log.h"

#include <SDL.h>

namespace quelvara_app::desktop {

namespace {

constexpr std::string_view kTarget = "quelvara_app::desktop";

// Characters the boxes' fonts may lack, and what stands for them.
struct Replacement {
    char32_t from;
    std::u32string_view to;
};

constexpr Replacement kReplacements[] = {
    // Bullets, hyphens, dashes and the minus sign.
    { U'\u2022', U"-" }, { U'\u2023', U"-" }, { U'\u25E6', U"-" }, { U'\u2043', U"-" }, { U'\u2010', U"-" }, { U'\u2011', U"-" },
    { U'\u2012', U"-" }, { U'\u2013', U"-" }, { U'\u2014', U"-" }, { U'\u2015', U"-" }, { U'\u2212', U"-" },
    // Single and double quotes and primes.
    { U'\u2018', U"'" }, { U'\u2019', U"'" }, { U'\u201A', U"'" }, { U'\u201B', U"'" }, { U'\u2032', U"'" },
    { U'\u201C', U"\"" }, { U'\u201D', U"\"" }, { U'\u201E', U"\"" }, { U'\u201F', U"\"" }, { U'\u2033', U"\"" },
    { U'\u2026', U"..." }, { U'\u2192', U"->" },
    // The tab and the special spaces; the carriage return and invisible
    // characters are left out.
    { U'\t', U" " }, { U'\u00A0', U" " }, { U'\u2002', U" " }, { U'\u2003', U" " }, { U'\u2004', U" " }, { U'\u2005', U" " },
    { U'\u2006', U" " }, { U'\u2007', U" " }, { U'\u2008', U" " }, { U'\u2009', U" " }, { U'\u200A', U" " }, { U'\u202F', U" " },
    { U'\r', U"" }, { U'\u200B', U"" }, { U'\uFEFF', U"" },
};

// What the box shows for one character.
void append_plain(std::u32string& out, char32_t c)
{
    for (auto const& r : kReplacements) {
        if (r.from == c) {
            out += r.to;
            return;
        }
    }
    // Latin-1 is in the fonts the boxes fall back to; control characters and
    // everything past it may not be.
    bool const control = (c < 0x20 && c != U'\n') || (c >= 0x7F && c < 0xA0);
    out.push_back(control || c > 0xFF ? U'?' : c);
}

std::u32string plain(std::string_view text)
{
    std::u32string out;
    for (char32_t c : decode_scalars(text))
        append_plain(out, c);
    return out;
}

// The indentation of a paragraph's continued lines: its leading spaces, and
// two more after a leading "- ".
std::size_t hanging_indent(std::u32string_view paragraph)
{
    std::size_t n = paragraph.find_first_not_of(U' ');
    if (n == std::u32string_view::npos)
        return 0;
    if (paragraph.substr(n).starts_with(U"- "))
        n += 2;
    return n;
}

// Where to cut a word too long for the room left: after the last path
// separator in the second half of it, else at the room.
std::size_t cut_of(std::u32string_view word, std::size_t room)
{
    for (std::size_t i = room; i > room / 2; --i) {
        if (word[i - 1] == U'/' || word[i - 1] == U'\\')
            return i;
    }
    return room;
}

void wrap_paragraph(std::u32string_view paragraph, std::size_t columns, std::u32string& out)
{
    std::size_t const indent = std::min(hanging_indent(paragraph), columns / 2);
    std::size_t const lead = paragraph.find_first_not_of(U' ');
    if (lead == std::u32string_view::npos)
        return; // a blank line stays blank
    std::u32string line(paragraph.substr(0, std::min(lead, columns / 2)));
    bool line_has_word = false;
    auto new_line = [&] {
        out += line;
        out.push_back(U'\n');
        line.assign(indent, U' ');
        line_has_word = false;
    };
    std::size_t i = lead;
    while (i < paragraph.size()) {
        std::size_t const end = std::min(paragraph.find(U' ', i), paragraph.size());
        std::u32string_view word = paragraph.substr(i, end - i);
        i = paragraph.find_first_not_of(U' ', end);
        if (i == std::u32string_view::npos)
            i = paragraph.size();
        if (word.empty())
            continue;
        std::size_t const space = line_has_word ? 1 : 0;
        if (line_has_word && line.size() + space + word.size() > columns)
            new_line();
        if (line_has_word)
            line.push_back(U' ');
        // A word longer than the room left is cut over several lines.
        while (line.size() + word.size() > columns) {
            std::size_t const cut = cut_of(word, columns - line.size());
            line += word.substr(0, cut);
            word.remove_prefix(cut);
            new_line();
        }
        line += word;
        line_has_word = true;
    }
    out += line;
}

} // namespace

std::string plain_characters(std::string_view text) { return encode_scalars(plain(text)); }

std::string box_text(std::string_view text, std::size_t columns)
{
    columns = std::max<std::size_t>(columns, 8);
    std::u32string const all = plain(text);
    std::u32string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = std::min(all.find(U'\n', start), all.size());
        wrap_paragraph(std::u32string_view(all).substr(start, end - start), columns, out);
        if (end == all.size())
            break;
        out.push_back(U'\n');
        start = end + 1;
    }
    return encode_scalars(out);
}

std::optional<int> show_box(BoxLevel level, std::string_view text, std::vector<std::string_view> const& labels)
{
    std::string const body = box_text(text);
    std::string const title = plain_characters(kProgramName);
    std::vector<std::string> names;
    for (auto label : labels)
        names.push_back(plain_characters(label));
    if (names.empty())
        names.push_back("OK");
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (std::size_t i = 0; i < names.size(); ++i)
        buttons.push_back(SDL_MessageBoxButtonData { 0, int(i), names[i].c_str() });
    buttons.back().flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    SDL_MessageBoxData data {};
    data.flags = level == BoxLevel::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.title = title.c_str();
    data.message = body.c_str();
    data.numbuttons = int(buttons.size());
    data.buttons = buttons.data();
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0) {
        quelvara_base::log::warn(kTarget, "message box: {}", SDL_GetError());
        return std::nullopt;
    }
    return hit;
}

} // namespace quelvara_app::desktop
