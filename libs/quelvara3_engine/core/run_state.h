// What the frame step's modes and the openers keep in a game-3 engine
// beyond its clock: the inventory strip's fade, the full screen shown, and
// where the game keeps its saves and its configuration file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quelvara3_engine::core {

// The full screens a place can show over the view.
enum class Screen : std::uint8_t { Carte, CarteTour, Licorne, GBoy, Scarabee, Ecrin, CraneBagdad, Telecommande };

struct RunState {
    bool inventory_open = false;
    float inventory_fade = 0.0f;       // the strip's level, 0 to 1
    double inventory_fade_time = 0.0;  // seconds of the host's clock at its last change
    std::optional<Screen> screen;      // the full screen shown, if any
    std::filesystem::path save_folder; // where the saves go
    std::filesystem::path cfg_path;    // the configuration file written back
};

} // namespace quelvara3_engine::core
