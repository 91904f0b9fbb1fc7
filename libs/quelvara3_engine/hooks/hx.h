// The hook context of game 3's place hooks: the game and its script, lent
// out of the game for the call, with the operations every place uses
// (script commands, flags, ids, the hand, the locks, full screens).
#pragma once

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/hooks/puzzles.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelvara3_engine::core::hooks {

struct Hx {
    Game& game;
    Script& script;

    // Runs one scenario-script command, traced "cmd {command}".
    void run(std::string_view command);
    // The id of an object ("#OBJETS#") or a character ("#PERSONNAGES#"); -1
    // when the definitions lack the name.
    std::int32_t obj(std::string_view name) const;
    std::int32_t character(std::string_view name) const;
    // Removes frame n of the object's frame table when it lists it.
    void subf_if_listed(std::int32_t object, std::int32_t frame);
    // Opens a full screen, unless one is open already.
    void start_screen(Screen screen);
    // The jump into the interdimension.
    void enter_interdimension();

    // Flag n of the script: 0 past the table; a write past it is skipped.
    std::int32_t flag(std::int64_t n) const;
    void set_flag(std::int64_t n, std::int32_t value);
    std::int32_t view() const;    // the script variable `Vue`
    std::int32_t in_hand() const; // `ObjetEnMain`, 0 for an empty hand
    void empty_hand();
    bool bag_holds(std::int32_t object) const;

    Puzzles& puzzles();
    quelvara3_data::Q3Files const& files() const;
    screens::State& screen_state() { return puzzles().screen_state; }
    // The current place file name, lower-cased.
    std::string place() const;
    double now() const;
    std::int32_t width() const;
    std::int32_t height() const;
    std::pair<std::int32_t, std::int32_t> pointer() const;
    void set_pointer(std::int32_t x, std::int32_t y);

    // A copy of the last clicked zone (kind 0, value 0, no name when none).
    ClickedZone zone_rec() const;
    // The last clicked zone's value becomes 0.
    void consume_click();

    // While set, right clicks, left clicks and Escape are ignored.
    void set_input_lock(bool locked);
    bool input_lock() const;
    // While set, the view does not turn.
    void set_camera_lock(bool locked);

    // A log line of the hooks, kept in the game's event log.
    void log(quelvara_base::log::Level level, std::string_view text);

    // The trace name of a slot's owner (a character's or an object's).
    std::string owner_name(std::int32_t kind, std::int32_t owner) const;
    // Adds a place entity's animation state as a new slot of the view, its
    // bank named `sprite_name` in the current world's folder; false (logged)
    // when the bank cannot be had.
    bool push_slot(std::size_t entity_index, quelvara2_data::wam::EntityState const& state, std::size_t state_index,
        std::string_view sprite_name);
    // The music volume setting (0-99); setting it also sets the music's gain.
    std::int32_t music_volume() const;
    void set_music_volume(std::int32_t volume);

    // The current view's place animations, whose slots some places restart
    // and stop themselves.
    place_anim::Slots& place_slots();
    // Prints a text of the game's texts into the frame picture (font kind,
    // colour 0xRRGGBB), as the hooks that show a caption do.
    void print_text(std::uint8_t kind, std::span<const std::uint8_t> line, text::TextBox const& box, std::uint32_t colour);
};

} // namespace quelvara3_engine::core::hooks
