// Small menu pages for the menu tests: items of every type over solid
// sprite banks, placed on a grid so that each item has its own square.
#pragma once

#include "quelvara3_engine/menu/pass.h"

#include "quelvara3_data/save.h"

#include "../inventory/sprite_banks.h"

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace menu_test {

namespace menu = quelvara3_engine::menu;

// A bank of n sprites of 20 × 20 pixels.
inline std::shared_ptr<const menu::Bank> bank_of(std::uint32_t n, bool out32 = true)
{
    std::vector<std::optional<std::pair<std::uint16_t, std::uint16_t>>> sizes(n, std::pair<std::uint16_t, std::uint16_t>(20, 20));
    return std::make_shared<const menu::Bank>(inventory_test::solid_bank(out32, sizes));
}

// An item of that type word and name at (x, y) with an n-sprite bank (none for n 0).
inline menu::Item item_at(std::string type, std::string name, std::int32_t x, std::int32_t y, std::uint32_t n, bool out32 = true)
{
    menu::Item it;
    it.element.type_word = std::move(type);
    it.element.nomref = name;
    it.element.nomspr = "spr\\" + name;
    it.element.pos = { x, y, 20, 20 };
    if (n > 0)
        it.bank = bank_of(n, out32);
    it.set_kind_from_element();
    return it;
}

// A page of items; item k lies at (40 k, 0) unless placed otherwise.
inline menu::Page page_of(std::vector<menu::Item> items, bool edition_2004 = false)
{
    menu::Page p;
    p.name = "test";
    p.items = std::move(items);
    p.edition_2004 = edition_2004;
    p.open = true;
    return p;
}

// A host over a set of save names; thumbnails and texts by name.
class FakeHost final : public menu::Host {
public:
    std::vector<std::string> names;
    std::vector<std::string> asked;
    bool exists(std::string_view name) override
    {
        asked.emplace_back(name);
        return std::ranges::find(names, name) != names.end();
    }
    std::optional<std::vector<std::uint8_t>> read(std::string_view name) override
    {
        quelvara3_data::save::SaveGame save;
        std::string const date = "date of " + std::string(name);
        save.date_and_time.assign(date.begin(), date.end());
        std::string const text = save.write();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    std::optional<std::vector<std::uint8_t>> thumbnail(std::int32_t, std::string_view) override { return std::nullopt; }
};

inline std::vector<std::string> described(menu::Events const& events)
{
    std::vector<std::string> out;
    for (auto const& e : events)
        out.push_back(menu::describe(e));
    return out;
}

} // namespace menu_test
