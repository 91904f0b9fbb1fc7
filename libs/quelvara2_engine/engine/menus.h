// The game-2 engine's hold on its in-game menu: the kept menu, the mode the
// menu returns to, the button and Escape states handed to it, the options
// it reads and writes, and the HD text layer lent to it each frame.
#pragma once

#include "quelvara2_engine/hd/texts.h"
#include "quelvara2_engine/menu/menu.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace quelvara2_engine::engine {

enum class LoopType : std::uint8_t;

// A frame position as a menu position: in an 800×600 frame the menu's
// 640×480 picture sits behind a border of 80 pixels at the sides and 60 at
// the top and bottom, which is taken off; then kept inside 640×480.
std::pair<std::int32_t, std::int32_t> menu_point(std::int32_t x, std::int32_t y, std::uint64_t frame_w, std::uint64_t frame_h);

struct MenuState {
    std::unique_ptr<menu::Menu> menu; // made on first use, kept when no page shows
    LoopType before {};               // the mode leaving the menu returns to (0: the view)
    bool button = false;              // the left button as the menu sees it
    bool escape_held = false;         // the Escape key is down
    bool waits = false;               // the last pass left a page that waits for the player (`Engine::waits_for_input`)
    hd::HdTexts texts; // the engine's HD text layer, lent to the menu for a frame
    menu::DateFormatter date = menu::date_time;
};

} // namespace quelvara2_engine::engine
