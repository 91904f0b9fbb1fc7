// Game 5's two overlays over the view: the inventory bar (up to ten object
// icons at the bottom of the picture, a scroll button on each side) and the
// dialogue-subject menu (a bubble of up to eight subject icons).
#pragma once

#include "quelvara3_data/spr.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvara3_engine::quelvara5_play {

// Slots shown at once, their size and spacing.
inline constexpr std::int32_t kInventoryShown = 10;
inline constexpr std::int32_t kSlotSize = 64;
inline constexpr std::int32_t kSlotStep = 80;
// The bubble's corner in the picture.
inline constexpr std::int32_t kBubbleX = 614;
inline constexpr std::int32_t kBubbleY = 192;
inline constexpr std::size_t kMaxSubjects = 8;

struct InventoryMenu {
    std::optional<std::size_t> hovered;                              // kept by the play loop
    std::vector<std::optional<std::string>> names;                   // slot order, none = empty slot
    std::vector<std::optional<quelvara3_data::spr::Bank>> icons;     // one per slot
    std::string hovered_text;
    std::string held_text;
    std::optional<quelvara3_data::spr::Bank> background;
    std::optional<quelvara3_data::spr::Bank> left, left_focus;
    std::optional<quelvara3_data::spr::Bank> right, right_focus;
    std::optional<quelvara3_data::spr::Bank> held_icon;
    std::size_t scroll = 0;     // first slot shown
    std::size_t slot_count = 0; // as the caller declared
    double left_timer = 0;      // seconds
    std::uint8_t left_state = 0; // 0 idle, 1 focus, 2 pressed
    double right_timer = 0;
    std::uint8_t right_state = 0;
    bool hover_valid = false;
    std::int32_t hover_x = 0;
    std::int32_t hover_y = 0;
    bool outside_click = false;
};

// Bar x, bar y, left x, left y, right x, right y.
using InventoryLayout = std::array<std::int32_t, 6>;

// What lies under the pointer: a slot (value = slot index), a button, or
// nothing.
struct InventoryHit {
    enum Kind : std::int32_t { Nothing = -1, Slot = 0, Left = 1, Right = 2 };
    std::int32_t kind = Nothing;
    std::size_t value = 0;
    friend bool operator==(InventoryHit const&, InventoryHit const&) = default;
};

struct SubjectMenu {
    std::string character;
    std::vector<std::pair<std::string, bool>> subjects; // flag: drawn at full opacity
    std::vector<std::optional<quelvara3_data::spr::Bank>> icons;
    std::optional<quelvara3_data::spr::Bank> bubble;
    std::optional<std::string> chosen;
    std::array<std::int32_t, 2> click { 512, 288 };
    bool close = false;
    bool pointer_reset = false;
    std::uint8_t state = 0; // 0 requested, 1 facing wait, 2 shown, 3 chosen, 4 closing
};

// The icon positions of `count` subjects, relative to the bubble's corner;
// only the first eight are laid out.
std::vector<std::array<std::int32_t, 2>> subject_layout(std::size_t count);

} // namespace quelvara3_engine::quelvara5_play
