// Reads game 2's "Menu.txt" on bytes: headers open sections, other lines fill them.
#include "quelvara2_data/menu_txt.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <cassert>

namespace quelvara2_data::menu_txt {

namespace {

// Sorts the menu text's lines into a fixed table of sections and hands them out by number. One
// pass over the trimmed lines tracks the open section and appends to it; a second pass pads the
// sections that stayed short, so that lookups find at least the wanted number of lines. Lookups
// return views into the parsed table, valid only while it stays alive and unchanged.
constexpr char kMenuTxtLog[] = "quelvara2_data::menu_txt";

// The white space Menu.txt lines are trimmed of: C's without the vertical tab.
constexpr bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

} // namespace

MenuTxt MenuTxt::parse(std::span<const std::uint8_t> bytes)
{
    MenuTxt menu;
    constexpr std::size_t kNone = kSectionCount;
    std::size_t current = kNone;
    for (std::string_view text : quelvara_base::split_lines(quelvara_base::as_text(bytes))) {
        text = quelvara_base::trim_if(text, is_space);
        if (text.empty() || text.front() == ';')
            continue;

        if (quelvara_base::ascii_iequals(text, "[EndMenu]")) {
            current = kNone;
            continue;
        }
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            std::string_view name = text.substr(1, text.size() - 2);
            // An unknown name leaves no section open, so its lines are dropped until the next
            // known header; a repeated header goes on appending to its section.
            current = kNone;
            for (std::size_t i = 0; i < kSectionCount; ++i)
                if (quelvara_base::ascii_iequals(name, kSections[i].name))
                    current = i;
            continue;
        }
        if (current != kNone)
            menu.sections[current].emplace_back(text.begin(), text.end());
    }

    for (std::size_t i = 0; i < kSectionCount; ++i) {
        auto& lines = menu.sections[i];
        std::size_t wanted = kSections[i].wanted;
        if (lines.size() >= wanted)
            continue;
        quelvara_base::log::warn(kMenuTxtLog, "Menu.txt: [{}] has {} lines, {} wanted", kSections[i].name, lines.size(),
            wanted);
        menu.missing.push_back(kSections[i].name);
        // Copied before the resize, which may move the storage. A MainMenu of 9 lines gets its
        // ninth twice more to reach 11; an empty section gets empty lines.
        Line fill = lines.empty() ? Line {} : lines.back();
        lines.resize(wanted, fill);
    }
    return menu;
}

std::span<const std::uint8_t> MenuTxt::line(MenuTxt const& menu, std::size_t section, std::size_t index)
{
    assert(section < kSectionCount);
    if (section >= kSectionCount)
        return {};
    auto const& lines = menu.sections[section];
    if (index >= lines.size())
        return {};
    return lines[index];
}

} // namespace quelvara2_data::menu_txt
