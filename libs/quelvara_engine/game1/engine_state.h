// The game-1 engine's state, grouped by the part of the game that changes
// it: the world, the view, the story, the bar, the interface, the sound
// settings, films and sounds, and the game flow.
#pragma once

#include "quelvara_engine/game1/ambient.h"
#include "quelvara_engine/game1/con_vars.h"
#include "quelvara_engine/game1/films.h"
#include "quelvara_engine/game1/inventory_bar.h"
#include "quelvara_engine/game1/view_keys.h"
#include "quelvara_engine/game1/menus.h"
#include "quelvara_engine/game1/navigation.h"
#include "quelvara_engine/game1/place.h"
#include "quelvara_engine/game1/ui_layout.h"
#include "quelvara_engine/game1/warp.h"
#include "quelvara_engine/puzzles/memory.h"
#include "quelvara_engine/services/saves.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_data/sprite.h"
#include "quelvara_data/sprite_list.h"
#include "quelvara_data/wam.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine::engine {

inline constexpr std::uint32_t kDefaultVolumeWord = 0x6E6E6E7F;
inline constexpr std::uint8_t kNoExit = 255;
// Pending exit codes the game flow sets (`FlowState::state`): a game over and
// the in-game menu's two choices reload the checkpoint or end, the scripts'
// "exit" and the return to the player screen leave the game step.
inline constexpr std::uint8_t kGameOver = 0;
inline constexpr std::uint8_t kMenuReload = 1;
inline constexpr std::uint8_t kMenuQuit = 2;
inline constexpr std::uint8_t kScriptExit = 3;
inline constexpr std::uint8_t kBackToPlayers = 4;
inline constexpr std::size_t kWamPathSize = 260;


// ---------------------------------------------------------------- pointer

// A position in frame pixels.
struct Point {
    std::int32_t x = 320;
    std::int32_t y = 240;
    friend bool operator==(Point, Point) = default;
};

// The navigation's pointer cache: the view pointer it draws and tests
// (current), the one kept while the system pointer is locked (stored), the
// origin of the mouse look, and the `Sys` pointer as seen last frame.
struct PointerCache {
    Point current;
    Point stored;
    Point look_origin;
    Point last_seen;

    // Takes a new `Sys` pointer: a moved pointer becomes current and
    // stored; an unmoved one only refreshes the stored pointer, and only
    // while the pointer is not locked.
    void refresh(Point sys_pointer, bool locked)
    {
        if (sys_pointer != last_seen)
            current = stored = sys_pointer;
        else if (!locked)
            stored = sys_pointer;
        last_seen = sys_pointer;
    }
    // Every cached position becomes `p`.
    void set_all(Point p) { current = stored = look_origin = last_seen = p; }
};

// View-key step bits: F5 (or Left) turns left, F6 (Right) right, F8 (Down)
// down and F7 (Up) up.
inline constexpr std::uint8_t kViewKeyLeft = look::kStepYawUp;
inline constexpr std::uint8_t kViewKeyRight = look::kStepYawDown;
inline constexpr std::uint8_t kViewKeyDown = look::kStepPitchUp;
inline constexpr std::uint8_t kViewKeyUp = look::kStepPitchDown;

// ---------------------------------------------------------------- state

// The loaded world and the discs.
struct WorldState {
    quelvara_data::wam::Wam wam;
    std::string wam_name;
    std::map<std::int32_t, quelvara_data::wam::CentrePos> ambient_centres;
    // The centre-of-view list read for this world ("SPRLIST\..."); empty
    // when the world names none or it held no byte.
    std::string centre_list;
    std::vector<std::vector<quelvara_data::wam::Transition>> place_table;
    std::vector<quelvara_data::sprite_list::SpritePlaceEntry> place_sprites; // the world's place sprite rows
    // The place sprite list was read to its end without its "FIN" line.
    bool place_sprites_unended = false;
    std::vector<quelvara_data::sprite_list::SpriteTransEntry> film_sprites;  // the world's film sprite rows
    std::array<std::int32_t, 512> wsprframe_rows {};
    std::uint8_t current_disc = 1;
    // The disc a script asked for.
    std::uint8_t requested_disc = 1;
};

// The panorama view and the pointer over it.
struct ViewState {
    // The panorama projection; `Engine::set_view` stores its angles and
    // marks its grid stale.
    Warp warp;
    float view_yaw = 0.0f;
    float view_pitch = 0.0f;
    bool view_stale = true;
    float fov = 75.137f;
    std::vector<std::uint8_t> view_key_steps;
    PointerCache pointer;
    float last_yaw = -1.0f;
    float last_pitch = -1.0f;
    // The transition turn zooms in (the scripts' zoom request).
    bool zoom_flag = false;
};

// The scripts' variables and chapter, and what checkpoints carry of them.
struct StoryState {
    con_script::Vars vars;
    std::uint32_t chapter = 0;
    // Carried by checkpoints unchanged: the engine flag kept with them.
    std::uint8_t checkpoint_flag = 0;
    // Set while a loaded checkpoint replays its chapter's script, so that a
    // chapter change meanwhile writes no checkpoint.
    bool checkpoint_hold = false;
    bool script_running = false;
    // The subtitle text buffer the bitmap subtitle font splits: each text is
    // written from its start and ended with a zero byte, so the bytes of an
    // earlier, longer text stay after it.
    std::array<std::uint8_t, 1024> subtitle_buffer {};
    void set_subtitle_text(std::string_view text)
    {
        std::size_t const n = std::min(text.size(), subtitle_buffer.size() - 1);
        std::copy_n(text.begin(), n, subtitle_buffer.begin());
        subtitle_buffer[n] = 0;
    }
    // The buffer's text up to its zero byte.
    std::string_view subtitle_text() const
    {
        auto const* p = reinterpret_cast<char const*>(subtitle_buffer.data());
        return std::string_view(p, std::find(subtitle_buffer.begin(), subtitle_buffer.end(), 0) - subtitle_buffer.begin());
    }
};

// The inventory, the guests and the bar that shows them.
struct BarGroup {
    std::vector<std::int32_t> inventory;
    // Icon overrides parallel to the inventory; may be shorter (a missing
    // entry has none).
    std::vector<std::optional<std::uint8_t>> icon_overrides;
    bar::Guests guests;
    bar::BarState bar_state;
    std::vector<std::int32_t> hidden_characters; // ids of the characters whose sprite rows stay hidden
    bool guests_shown = true;
    std::int32_t guest_row_y = 350;
    bool bar_open = false;
};

// The cursors, the players and the menus.
struct InterfaceState {
    std::vector<quelvara_data::sprite::SprSprite> cursor_sprites; // "SPRITE\2D\CURSEURS.SPR"
    std::optional<ByteVec> episode_list;
    // The text of the row that offers a new player.
    std::string player_placeholder = std::string(saves::kNameMax, '.');
    saves::Players players = saves::Players::fresh(player_placeholder);
    std::optional<std::size_t> current_player;
    std::shared_ptr<const ui::UiAssets> ui_assets = std::make_shared<ui::UiAssets>();
    ui::MenuState menu_state;
    bool menu_request = false;
    bool menu_request_seen = false;
    bool right_press_latch = false;
};

// Subtitles, volumes and the other stored settings.
struct SoundSettings {
    bool subtitles = true;
    std::uint8_t subtitle_state = 0;
    std::uint32_t volume_word = kDefaultVolumeWord;
    std::uint8_t effects_volume = 110;
    std::uint8_t voices_volume = 110;
    // The music fade's full level and the level it goes back to after a
    // ducking; the music player reads them.
    std::uint8_t music_full_level = 110;
    std::uint8_t music_restore_level = 110;
    std::uint8_t settings_byte = 0;
    bool orvi3d_mode2 = false;       // the options menu's second panorama mode
    std::uint32_t music_on_disk = 0; // music tracks copied to the data folder
    // The volumes in play are the original's start values (--original), not
    // the player's: they are not stored until the player applies others.
    bool start_volumes = false;
};

// Films and sounds between frames.
struct MediaState {
    std::optional<place::CinemaCaptionState> film_caption;
    std::vector<std::uint16_t> film_buffers; // handed from one film to the next
    std::uint32_t last_film_frames = 0;      // frame count of the last film read
    // Why the last film played nothing or stopped early: what is wrong with
    // its file and the decoder's words (none after one played whole).
    std::optional<std::pair<quelvara_base::Trouble, std::string>> film_failure;
    std::int32_t new_sound_id = 0;           // "newsound" when a sound was last started
    bool bow_mode = false;
};

// The game flow: a pending exit, the restart guard and the puzzles.
struct FlowState {
    std::uint8_t state = kNoExit;
    navigation::RestartGuard restart_guard = navigation::RestartGuard::None;
    // A puzzle zone runs (the cursor stands still).
    bool puzzle_running = false;
    // What the puzzles keep between runs (seed, random word, cursors, records).
    puzzle::Memory puzzles;
};

} // namespace quelvara_engine::engine
