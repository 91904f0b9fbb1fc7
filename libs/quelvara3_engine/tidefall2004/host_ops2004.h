// The state of the 2004 edition's script host operations in the game-3
// engine: the full-screen sprite and the view turn switch (the switched
// click zones live with the disc banks, in zones2004).
#pragma once

#include "quelvara2_data/wam.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_engine/tidefall2004/zones2004.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara3_engine::tidefall2004 {

// The sprite the script shows over the whole screen.
struct FullScreenSprite {
    std::string name; // as the script gave it
    std::shared_ptr<const quelvara3_data::spr::Bank> bank;
};

struct HostOps2004 {
    std::optional<FullScreenSprite> full_screen_sprite;
    bool view_turn_off = false; // views keep the camera instead of turning to their start angles
};

} // namespace quelvara3_engine::tidefall2004
