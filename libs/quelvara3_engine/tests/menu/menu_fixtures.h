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

// A bank header of kind 120 with the test palettes.
inline quelvara_test_support::q3spr::BankSpec spec_120()
{
    quelvara_test_support::q3spr::BankSpec spec;
    spec.flags = 120;
    for (std::uint32_t i = 0; i < 256; ++i) {
        spec.palette32[i] = inventory_test::palette32(i);
        spec.palette555[i] = static_cast<std::uint16_t>(i * 0x0421u);
    }
    return spec;
}

// The file of a bank of n sprites of 20 × 20 pixels in palette colour 10 + k.
inline std::vector<std::uint8_t> bank_bytes(std::uint32_t n)
{
    namespace w = quelvara_test_support::q3spr;
    w::BankSpec spec = spec_120();
    for (std::uint32_t k = 0; k < n; ++k) {
        w::Sprite s;
        s.width = 20;
        std::vector<w::Run> row { w::colour(std::vector<std::uint32_t>(8, 10 + k)), w::colour(std::vector<std::uint32_t>(8, 10 + k)),
            w::colour(std::vector<std::uint32_t>(4, 10 + k)) };
        for (int y = 0; y < 20; ++y)
            s.rows.push_back(row);
        spec.sprites.push_back(s);
    }
    return w::write_bank(spec);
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

// A menu system holding these pages for a w × h screen.
inline menu::Menus menus_with(std::vector<std::pair<std::uint8_t, menu::Page>> pages, std::int32_t w = 640, std::int32_t h = 480,
    bool true_colour = true)
{
    menu::Menus m;
    m.pages = std::move(pages);
    m.width = std::uint64_t(w);
    m.height = std::uint64_t(h);
    m.true_colour = m.true_colour_choice = true_colour;
    m.page16.assign(std::size_t(w) * std::size_t(h), 0);
    m.page32.assign(true_colour ? std::size_t(w) * std::size_t(h) : 0, 0);
    m.slots_geometry = menu::slot_layout(w);
    return m;
}

// The start page: BT_LOAD1 to BT_LOAD5 at x = 40 (n - 1), BT_QUIT at x = 200.
inline menu::Page start_page(bool edition_2004 = false)
{
    std::vector<menu::Item> items;
    for (int n = 1; n <= 5; ++n)
        items.push_back(item_at("BT_ANIME", "BT_LOAD" + std::to_string(n), 40 * (n - 1), 0, 4));
    items.push_back(item_at("BT_ANIME", "BT_QUIT", 200, 0, 4));
    return page_of(std::move(items), edition_2004);
}

// The main page's buttons in this order at x = 40 k; BT_CONFIRMATION is an
// IMG_ANIME lower down.
inline std::vector<std::string> const kMainButtons { "BT_LOAD", "BT_SAVE", "BT_OUTIL", "BT_OPTION", "BT_QUIT", "BT_BACK", "DECOR" };
inline menu::Page main_page(bool edition_2004 = false)
{
    std::vector<menu::Item> items;
    for (std::size_t k = 0; k < kMainButtons.size(); ++k)
        items.push_back(item_at("BT_ANIME", kMainButtons[k], std::int32_t(40 * k), 0, 4));
    items.push_back(item_at("IMG_ANIME", "BT_CONFIRMATION", 0, 100, 4));
    items.back().element.clickable = false;
    return page_of(std::move(items), edition_2004);
}

inline std::vector<std::string> described(menu::Events const& events)
{
    std::vector<std::string> out;
    for (auto const& e : events)
        out.push_back(menu::describe(e));
    return out;
}

} // namespace menu_test
