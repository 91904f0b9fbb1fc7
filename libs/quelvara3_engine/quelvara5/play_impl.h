// The play loop's state, shared by its source files (play.cpp: set-up and the
// frame; play_input.cpp: input, picking and the cursor; play_menu.cpp: the
// menu-state frame; play_render.cpp: drawing). Not part of the interface.
#pragma once

#include "quelvara3_engine/quelvara5/fonts.h"
#include "quelvara3_engine/quelvara5/menu_host.h"
#include "quelvara3_engine/quelvara5/menus.h"
#include "quelvara3_engine/quelvara5/play.h"
#include "quelvara3_engine/quelvara5/play_cursor.h"
#include "quelvara3_engine/quelvara5/poker.h"
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara5_script/game.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quelvara3_engine::quelvara5_play {

// What the last pick found under the crosshair.
struct HoverZone {
    std::string name; // empty when the zone has none
    std::int32_t id = 0;
};
struct HoverSprite {
    std::string object;
    std::string animation;
};
using Hover = std::variant<HoverZone, HoverSprite>;

// The stage for one operation: the borrow of the engine cell lasts as long
// as this guard.
class StageBorrow {
public:
    explicit StageBorrow(engine::EngineHandle const& cell) : m_borrow(cell.borrow()) { }
    Stage* operator->() const { return static_cast<Stage*>(&*m_borrow); }
    Stage& operator*() const { return static_cast<Stage&>(*m_borrow); }

private:
    engine::EngineHandle::Borrow m_borrow;
};

struct Play::Impl {
    quelvara_data::SharedSource source;
    std::shared_ptr<quelvara5_fonts::Fonts const> fonts;
    std::shared_ptr<Stage> stage_object;
    engine::EngineHandle cell;
    std::optional<quelvara5_script::game::Game> game;
    std::optional<quelvara5_menu::Menus> menus;
    quelvara5_menu::MenuDriver driver;
    std::optional<core::Audio> audio;
    std::vector<std::string> logos;
    std::optional<quelvara5_poker::Poker> poker;
    PlayCursor cursor;
    std::optional<Hover> hover;
    std::array<float, 2> motion {};
    std::uint64_t presses = 0;
    std::uint64_t plain_presses = 0;
    std::uint32_t held_pointer_active = 0;
    std::array<std::int32_t, 2> held_pointer {};
    bool left_held = false;
    bool right_held = false;
    bool wheel = false;
    bool wheel_now = false;
    bool inventory_guard = false;
    bool logos_playing = false;
    // The cursor the pick chose: shown, and its kind.
    bool cursor_shown = false;
    std::uint32_t cursor_kind = 0;

    StageBorrow stage() const { return StageBorrow(cell); }
    quelvara5_script::game::Game& manager() { return *game; }
    quelvara5_script::game::Game const& manager() const { return *game; }
    bool busy() const { return !game->runs().empty() || !game->transitions().empty(); }
    bool idle_in_play() const { return game->state() == kStatePlaying && !busy(); }
    bool film_playing() const { return stage()->film().film.has_value(); }
    bool dialog_running() const { return stage()->dialog() != nullptr; }

    // play.cpp
    void next_logo();
    void update(double dt);
    void stage_step(double dt, bool step_sprites, double sprite_time);
    // play_input.cpp
    void free_look(double dt, float mx, float my);
    void right_press();
    void right_click();
    void mouse_at(std::int32_t x, std::int32_t y);
    void mouse_by(std::int32_t dx, std::int32_t dy);
    void cursor_to_stage_mouse();
    void pick();
    std::pair<bool, std::uint32_t> pick_sprite();
    void cursor_after_step(double dt);
    void count_press();
    // play_menu.cpp
    void take_menu_requests();
    void inventory_remake();
    void inventory_hand_name();
    std::string item_description(std::string_view name) const;
    bool scene_under_menu() const;
    std::pair<bool, bool> menu_frame(double dt, std::uint64_t presses, std::uint64_t plain_presses);
    quelvara5_menu::MenuStep menus_step(double dt);
    // play_render.cpp
    bool hand_over_frame() const;
    bool full_page() const;
    // The play cursor is drawn over the stage (in play, no film or dialogue);
    // `s` is the stage borrowed by the caller.
    bool cursor_drawn(Stage const& s) const;
    // What a still view in play is drawn from; none when it cannot be told.
    std::optional<PictureCache::Still> still() const;
    void render_layers(std::span<std::uint32_t> picture) const;
};

// Clamps a pointer position to 0..=1024 × 0..=576 (one past the last pixel
// included).
std::array<std::int32_t, 2> clamp_pointer(std::int64_t x, std::int64_t y);

} // namespace quelvara3_engine::quelvara5_play
