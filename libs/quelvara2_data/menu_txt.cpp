// Reads game 2's "Menu.txt" on bytes: headers open sections, other lines fill them.
#include "quelvara2_data/menu_txt.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <cassert>

namespace quelvara2_data::menu_txt {

namespace {

constexpr char kTarget[] = "quelvara2_data::menu_txt";

constexpr bool is_space(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view as_text(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

} // namespace

MenuTxt MenuTxt::parse(std::span<const std::uint8_t> bytes)
{
    MenuTxt menu;
    constexpr std::size_t kNone = kSectionCount;
    std::size_t current = kNone;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        auto line = bytes.subspan(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line = line.first(line.size() - 1);
        while (!line.empty() && is_space(line.front()))
            line = line.subspan(1);
        while (!line.empty() && is_space(line.back()))
            line = line.first(line.size() - 1);
        if (line.empty() || line.front() == ';')
            continue;

        std::string_view text = as_text(line);
        if (quelvara_base::ascii_iequals(text, "[EndMenu]")) {
            current = kNone;
            continue;
        }
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            std::string_view name = text.substr(1, text.size() - 2);
            current = kNone;
            for (std::size_t i = 0; i < kSectionCount; ++i)
                if (quelvara_base::ascii_iequals(name, kSections[i].name))
                    current = i;
            continue;
        }
        if (current != kNone)
            menu.sections[current].emplace_back(line.begin(), line.end());
    }

    for (std::size_t i = 0; i < kSectionCount; ++i) {
        auto& lines = menu.sections[i];
        std::size_t wanted = kSections[i].wanted;
        if (lines.size() >= wanted)
            continue;
        quelvara_base::log::warn(kTarget, "Menu.txt: [{}] has {} lines, {} wanted", kSections[i].name, lines.size(),
            wanted);
        menu.missing.push_back(kSections[i].name);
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
