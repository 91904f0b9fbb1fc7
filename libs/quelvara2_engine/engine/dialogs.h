// The game-2 engine's dialogue state: the dialogue of the dialogue mode, the
// one over a film, the world's dialogue script and subtitle font, the mode to
// go back to, and the player's settings a dialogue reads.
#pragma once

#include "quelvara2_engine/dialog/dialog.h"
#include "quelvara2_engine/subtitle/font.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvara2_engine::engine {

// What the dialogue's hidden-character list last did to the characters: the
// slot it hid (none when no character was hidden), the list it applied, and
// whether that still holds (a view entry reloads the characters, so the list
// is applied again).
struct HiddenSync {
    std::optional<std::size_t> hidden;
    std::vector<std::string> names;
    bool applied = true;
    friend bool operator==(HiddenSync const&, HiddenSync const&) = default;
};

struct DialogState {
    std::optional<dialog::Dialog> dialog;       // the dialogue of the dialogue mode
    std::optional<dialog::Dialog> film_dialog;  // the dialogue over a full-screen film
    std::optional<dialog::DialogScript> scripts; // the current world's
    std::optional<dialog::DialogError> scripts_error; // why they did not load, when a file is there but unusable
    std::optional<subtitle::SubtitleFont> font; // "QvlFT_Dialog", once loaded
    std::uint8_t mode_before_dialog = 0;        // a LoopType
    std::vector<std::uint32_t> depth;           // the drawing's depth buffer
    std::int32_t voice_volume = 127;            // the player's voice volume, 0-127
    std::int32_t master_scale = 256;            // the player's volume scale, 256 = full
    bool subtitles = true;                      // the player's subtitles option
    std::optional<HiddenSync> hidden_sync;      // none: no list applied
};

// The dialogues drawn at the whole screen in the 800x600 screen.
bool full_screen_dialog(std::uint32_t number);

} // namespace quelvara2_engine::engine
