// Game 1's own menus: a loaded menu text with its click records, one frame's
// menu input, and the menu state the engine keeps between menus.
#pragma once

#include "quelvara_engine/game1/menu_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quelvara_engine::ui {

// A 640x480 RGB565 picture.
using Picture = std::vector<std::uint16_t>;

// Every pixel's colour channels halved.
void dim_picture(Picture& picture);

// One frame's input as the menus read it.
struct MenuInput {
    std::vector<std::uint8_t> codes; // typed codes, in order
    bool left = false;               // a press of the left button
    bool right = false;              // a press of another button
    bool escape = false;
    bool enter = false;
    bool up = false;
    bool down = false;
    bool stale_left = false;         // a left press kept from before
};

// A menu text file with its walk.
class Menu {
public:
    Menu(std::vector<std::uint8_t> text, std::uint8_t number, MenuRules rules)
        : m_text(std::move(text)), m_number(number), m_rules(rules) { }

    // Walks the text with record `selected` highlighted: the game passes
    // the record's index as the line to highlight.
    void walk(MenuRecordTable* table, std::optional<std::size_t> selected, std::int32_t toggle1, std::int32_t toggle2);
    // The first record that holds the point strictly inside.
    std::optional<std::size_t> hit(std::int32_t x, std::int32_t y) const;
    // A record as the menu keeps it: in the lasting table when the menu has
    // a number and the table is given, else in the menu's own list.
    std::uint64_t stored_record(MenuRecordTable const* table, std::size_t index) const;
    void set_stored_record(MenuRecordTable* table, std::size_t index, std::uint64_t record);

    std::uint8_t number() const { return m_number; }
    MenuRules& rules() { return m_rules; }
    std::vector<MenuItem> const& items() const { return m_items; }
    std::vector<std::uint64_t> const& records() const { return m_records; }

private:
    bool uses_table(MenuRecordTable const* table) const { return table && m_number < kUnnumberedMenu; }

    std::vector<std::uint8_t> m_text;
    std::uint8_t m_number;
    MenuRules m_rules;
    std::vector<MenuItem> m_items;
    std::vector<std::uint64_t> m_records;
};

// The bar and menu flags the credits keep a copy of.
struct CreditFlags {
    bool bar = false;
    bool menu_request = false;
    bool blocked = false;    // a third flag that keeps Escape from asking for the menu
    bool escape_off = false; // Escape has no effect
    bool script_running = false;
};

// What the engine keeps for its menus and overlays between uses.
struct MenuState {
    std::array<std::int32_t, 4> knobs {}; // the sound menu's four slider x positions
    bool knobs_taken = false;
    std::optional<std::uint32_t> test_voice; // the sound menu's channel test
    // Warp cursor pacing.
    std::int32_t second_cursor_sprite = -1;
    std::uint64_t next_cursor_time = 0;
    bool menu_cursor_present = false;
    std::int32_t menu_cursor_sprite = 0;
    std::pair<std::int32_t, std::int32_t> menu_cursor_at {};
    // The subject menu's icons, read once.
    std::optional<SpriteBank> subject_icons;
};

} // namespace quelvara_engine::ui
