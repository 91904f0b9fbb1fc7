// The interface over the game-2 view: the draw records painted at the end
// of a pass (sprites of the interface banks and texts), the cursor's
// animation loops, the dowsing rod, the object overlays (form, fan, ring and
// shaman ball), the inventory bar, the dialogue subjects and the message on
// screen.
#pragma once

#include "quelvara2_engine/hd/texts.h"
#include "quelvara2_engine/script/script.h"
#include "quelvara2_engine/subtitle/font.h"

#include "quelvara2_data/spr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quelvara2_engine::engine {

// Which bank a sprite record draws from.
namespace bank {
inline constexpr std::uint8_t kInterface = 0;
inline constexpr std::uint8_t kObjects = 1;
inline constexpr std::uint8_t kRod = 2;
inline constexpr std::uint8_t kForm = 3; // the form and the fan
inline constexpr std::uint8_t kRing = 4;
inline constexpr std::uint8_t kBall = 5;
inline constexpr std::uint8_t kSubjects = 6;
inline constexpr std::uint8_t kMenu = 7;
} // namespace bank

// A sprite of an interface bank at (x, y); `second` draws it in the bank's
// alternate (darkened) mode.
struct UiSprite {
    std::int32_t frame = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t bank = 0;
    bool second = false;
    friend bool operator==(UiSprite const&, UiSprite const&) = default;
};
// One interface record: a sprite, or a line of the interface font.
using UiDraw = std::variant<UiSprite, subtitle::TextOut>;

// The cursor sprite at the centre: its frames run from the loop start up to
// the loop end minus one and wrap; the frame shown lags the current one by
// a step.
struct Cursor {
    bool shown = false;
    std::int32_t frame = 0;
    std::int32_t loop_start = -1;
    std::int32_t loop_end = -1;
    std::int32_t current = 0;
    std::uint8_t bank = 0;

    // Picks the loop for a zone code (1 or 2: a move or a link) and a hold
    // (1: hovering something held, 2: the web's prey) and, when `step` is
    // set, clears it and advances.
    void choose(std::int32_t code, std::int32_t hold, bool& step);
};

// The hand as it was when an overlay opened, given back when it closes.
struct SavedHand {
    std::int32_t object = 0;
    std::int32_t cursor_frame = 0;
    std::int32_t hand_frame = 0;
    bool pair = false; // a held pair (hand kind 1)
    bool held = false; // the other held state (hand kind 2)
};

// The object overlays: an inventory object shown large over the view.
struct Overlays {
    std::string ball_zone;
    std::optional<quelvara2_data::spr::SprBank> form_bank; // form and fan
    std::optional<quelvara2_data::spr::SprBank> ring_bank;
    std::optional<quelvara2_data::spr::SprBank> ball_bank;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t form_number = 0; // labyrinth attempts shown, 0 to 3
    std::int32_t ball_frames = 0;
    std::int32_t ball_frame = 0;
    SavedHand saved;
    bool form_shown = false;
    bool fan_shown = false;
    bool ring_shown = false;
    bool ball_shown = false;
    bool pointer_hold = false; // no zone picked, no character clicked

    bool any_shown() const { return form_shown || fan_shown || ring_shown || ball_shown; }
};

// The inventory bar along the bottom of the view.
struct Bag {
    std::int32_t slots = 8;
    std::int32_t count = 0;
    std::int32_t first = 0; // entries scrolled off to the left
    float scroll_time = 0.0f;
    std::vector<std::size_t> slot_items; // the bag index shown in each slot
    // The bag without a script (its owner is the engine's world number).
    std::vector<script::BagEntry> own;
};

// The subject icons of a conversation. Their position is the engine's one
// menu position: the blackbird's song menu and its poet area use it too.
struct Subjects {
    bool open = false;
    std::int32_t variant = 0; // 0 subjects, 2 the blackbird's songs, 3 a song chosen
    std::int32_t x = 450;
    std::int32_t y = 180;
};

// The message on screen and when it ends.
struct MessageShown {
    std::optional<std::vector<std::uint8_t>> id;
    std::uint32_t end_tick = 0;
};

struct UiState {
    std::vector<UiDraw> draws; // the pass's interface records
    std::int32_t cursor_current = 0;
    Overlays overlays;
    bool rod_in_hand = false;
    std::optional<quelvara2_data::spr::SprBank> rod_bank;
    std::int32_t rod_frame = 0;
    std::int32_t rod_step = 1;
    Bag bag;
    Subjects subjects;
    MessageShown message;
    // The message file ("id=text" lines) and the two fonts of the interface.
    std::vector<std::uint8_t> message_texts;
    std::optional<subtitle::SubtitleFont> interface_font;
    std::optional<subtitle::SubtitleFont> message_font;
    hd::HdTexts texts;
};

// Frame numbers of the form and fan overlays, by labyrinth value.
inline constexpr std::array<std::uint32_t, 37> kFormFrames { 0, 4, 3, 2, 1, 6, 5, 1, 4, 6, 2, 5, 3, 3, 1, 4, 4, 2, 1, 5, 1, 6, 6, 3,
    4, 1, 3, 5, 2, 6, 2, 3, 6, 1, 4, 1, 5 };

} // namespace quelvara2_engine::engine
