// The inventory bar at the foot of the view and the guests above it: the
// bar's state, its pure layout and hit tests, and the multi-frame steps
// (slide in, open loop, slide out, pick-up display, guest slides, the bow).
#pragma once

#include "quelvara_engine/game1/task.h"

#include "quelvara_data/sprite.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quelvara_engine::engine {
class Engine;
}
namespace quelvara_engine::hooks {
class ScriptHooks;
}

namespace quelvara_engine::bar {

using engine::Engine;
using quelvara_data::sprite::SprSprite;

// ---------------------------------------------------------------- constants

inline constexpr std::size_t kSlots = 9;
inline constexpr std::size_t kGuestSlots = 12;
// Vertical positions of the bar's slots: resting open, where the slide-in
// starts and where the slide-out ends.
inline constexpr std::int32_t kBarRest = 443;
inline constexpr std::int32_t kSlideInStart = 492;
inline constexpr std::int32_t kSlideOutEnd = 520;
// A slot is drawn while sliding only above this line.
inline constexpr std::int32_t kSlideDrawLimit = 506;
inline constexpr std::int32_t kSlideStep = 7;
// The bottom strip the bar draws into: rows 398 .. 479.
inline constexpr std::int32_t kStripTop = 398;
inline constexpr std::int32_t kClickTop = 409;
inline constexpr std::int32_t kSlotWidth = 70;
inline constexpr std::int32_t kSlotLeft = 42;
// The guests' top line while the bar is down.
inline constexpr std::int32_t kGuestRowDown = 350;
inline constexpr std::uint8_t kNoSprite = 255;
// A guest who cannot be clicked in the bar.
inline constexpr std::int32_t kUnclickableGuest = 592;
// The object that, held with the magic arc, raises the bow.
inline constexpr std::int32_t kBowObject = 334;
// The bar scrolls at most once in this many milliseconds.
inline constexpr std::uint64_t kScrollPeriodMs = 110;
// The cursor bank's arrow pointer of the bar.
inline constexpr std::size_t kArrowSprite = 6;

// ---------------------------------------------------------------- state

// The guests who follow the player: twelve slots of ids and sprite numbers
// into the guest bank (kNoSprite for none), and how many are present.
struct Guests {
    std::array<std::int32_t, kGuestSlots> ids {};
    std::array<std::uint8_t, kGuestSlots> sprites = filled_sprites();
    std::uint8_t count = 0;

    std::size_t present() const { return std::min<std::size_t>(count, kGuestSlots); }
    void clear() { *this = Guests {}; }

    static constexpr std::array<std::uint8_t, kGuestSlots> filled_sprites()
    {
        std::array<std::uint8_t, kGuestSlots> a {};
        a.fill(kNoSprite);
        return a;
    }
    friend bool operator==(Guests const&, Guests const&) = default;
};

// The icon remembered for the object taken from the bar.
struct HeldIcon {
    std::int32_t object = 0;
    std::size_t icon = 0;
};

// The interface banks the bar draws from.
struct BarBanks {
    std::vector<SprSprite> icons;      // "OBJETS1.SPR"
    std::vector<SprSprite> guests;     // "SUIVEUR.SPR"
    std::optional<SprSprite> background; // the first sprite of "OBJETS0.SPR"
    std::vector<SprSprite> bow;        // "ARCWARP.SPR", read when the bow is raised
};

struct BarState {
    std::array<std::int32_t, kSlots> positions = rest_positions(kSlideOutEnd);
    std::size_t scroll = 0;
    std::optional<HeldIcon> held_icon;
    std::optional<std::size_t> last_pickup;
    // Set by the scripts' inventory command: the object-icon table position
    // of the object it added.
    std::optional<std::size_t> object_icon_index;
    std::optional<std::uint64_t> last_scroll_ms;
    bool guest_talk = false;   // a talk with a guest runs
    bool object_given = false; // the click section of an object given to a character runs
    BarBanks banks;

    static constexpr std::array<std::int32_t, kSlots> rest_positions(std::int32_t y)
    {
        std::array<std::int32_t, kSlots> a {};
        a.fill(y);
        return a;
    }
};

// ---------------------------------------------------------------- pure rules

// The icon number of an object: its last position in the object-icon
// table; none for id 0 or an id the table lacks.
std::optional<std::size_t> icon_of_object(std::span<const std::int32_t> table, std::int32_t id);

// The icon drawn for the object in hand: the one remembered when it was
// taken, else its object's; none when the hand is empty.
std::optional<std::size_t> held_icon_number(Engine& engine);

// The icon of inventory entry `index`: its override, else its object's
// place in the table.
std::optional<std::size_t> entry_icon(std::span<const std::int32_t> inventory,
    std::span<const std::optional<std::uint8_t>> overrides, std::span<const std::int32_t> table, std::size_t index);

struct LayoutRecord {
    std::size_t index = 0; // inventory index
    std::size_t slot = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(LayoutRecord const&, LayoutRecord const&) = default;
};

struct Layout {
    std::vector<LayoutRecord> records;
    bool background = false;
};

struct LayoutInput {
    std::span<const std::int32_t> inventory;
    std::size_t scroll = 0;
    std::int32_t held = 0;
    std::optional<std::size_t> last_pickup;
    bool fix_slide_out = true;
    bool fix_pickup_icon = true;
    std::array<std::int32_t, kSlots> positions {};
    bool sliding = false;
};

// Which entries the bar shows where, and whether its background is drawn.
Layout bar_frame_layout(LayoutInput const& in);

// The guest slot under (x, y) of a row of `count` guests whose top line is
// `guest_y`; none outside.
std::optional<std::size_t> guest_slot_at(std::size_t count, std::int32_t guest_y, std::int32_t x, std::int32_t y);

// The inventory index a click at (x, y) takes in an open bar scrolled by
// `scroll`; none outside the bar.
std::optional<std::size_t> bar_index_at(std::size_t scroll, std::int32_t x, std::int32_t y);

// The scroll offset after one scroll chance with the pointer at (x, y):
// the bar loop's edges (x >= 631 and x < 5, y >= 401) or the pick-up
// display's (x > 630 and x <= 4, y > 400).
std::size_t scrolled(std::size_t scroll, std::size_t length, std::int32_t x, std::int32_t y, bool pickup);

// ---------------------------------------------------------------- engine steps

// Reads the interface banks the bar draws from; missing banks stay empty.
Task<void> load_bar_banks(Engine& engine);

// Appends an object with an optional icon override (the overrides are
// padded to the inventory's length first).
void inventory_push(Engine& engine, std::int32_t object, std::optional<std::uint8_t> icon);
// Removes inventory entry `index` and its override; false (and an error
// log) for an index beyond the inventory.
bool inventory_remove_at(Engine& engine, std::size_t index);

// Composes one frame with the bar over the view; pointer mode 0 draws no
// pointer, 1 only the held object's icon, 2 the arrow and the icon.
void bar_frame(Engine& engine, bool sliding, int pointer_mode);
void draw_guests(Engine& engine, std::span<std::uint16_t> frame, std::optional<std::pair<std::size_t, std::int32_t>> extra);
// Whether there is at least one guest and the guests are shown.
bool guests_present_and_shown(Engine const& engine);
void draw_pointer(Engine& engine, std::span<std::uint16_t> frame);
// The id of the guest under (x, y), or 0.
std::int32_t guest_at(Engine const& engine, std::int32_t x, std::int32_t y);
// Takes, swaps or puts back the object in hand after a click at (x, y).
void bar_item_click(Engine& engine, bool left, std::int32_t x, std::int32_t y);

// The input of one bar frame.
struct BarInput {
    bool left = false;
    bool right = false;
    bool escape = false;
};
// Reads every queued event of the frame.
BarInput read_bar_input(Engine& engine);
// The right-button and Escape rules of a bar frame.
void bar_poll_flags(Engine& engine, BarInput const& input);
// Those rules alone, shared with the turn before a transition: a right
// press sets the right-press latch and toggles the bar open flag unless a
// script holds it; Escape asks for the game menu unless bow mode, the open
// bar or an object in hand blocks it.
void right_and_escape_rules(Engine& engine, bool right, bool escape);
// Drains the queued input; a left press among it stops the view keys.
void drop_press_edges(Engine& engine);

Task<void> slide_guest(Engine& engine, std::size_t sprite, std::int32_t from, std::int32_t to, std::int32_t step);
// One frame of the bar's script timers: (a timer section ran, leave).
Task<std::pair<bool, bool>> bar_tick(Engine& engine, hooks::ScriptHooks& hooks);
Task<void> bar_sounds(Engine& engine);
// Slides the bar down; true when a tick's leave (or the first-step stop)
// ended it.
Task<bool> bar_slide_out(Engine& engine, hooks::ScriptHooks& hooks, bool stop_after_first);
// Slides the bar up; false when a tick's leave ended the whole bar.
Task<bool> bar_slide_in(Engine& engine, hooks::ScriptHooks& hooks);
// One frame of the bow at height y.
Task<void> show_bow_at(Engine& engine, std::int32_t y);
// The whole bar: slide in, open loop, the click, the bow check, slide out.
// True when a guest was clicked.
Task<bool> display_bar(Engine& engine, hooks::ScriptHooks& hooks);
// The navigation's bar request: in bow mode the bow is put away (the bar
// did not run); otherwise the bar runs, and the bow comes up when the bar
// raised it.
struct BarRun {
    bool bar = false;   // the bar ran
    bool guest = false; // a guest was clicked in it
};
Task<BarRun> run_bar_request(Engine& engine, hooks::ScriptHooks& hooks);
// Shows an object just picked up in the bar until the player clicks.
Task<void> display_pickup(Engine& engine, hooks::ScriptHooks& hooks);

} // namespace quelvara_engine::bar
