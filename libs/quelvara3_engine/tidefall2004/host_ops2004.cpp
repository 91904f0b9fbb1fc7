// The 2004 edition's script host operations that need no puzzle, dialogue,
// inventory or map: the ship's rolling, the view turn switch, the change of
// disc, switching click zones by name or for the whole view, the full-screen
// sprite, the click kind of an object's animation, a character's frame and
// the keys the puzzles read.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/tidefall2004/host_ops2004.h"

#include "quelvara3_data/game_name.h"

#include <algorithm>

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

void Game::tangage_warp_2004(std::int32_t on, std::array<std::int32_t, 6> const& values) { m_ship.set(m_camera, on != 0, values); }

void Game::view_turn_2004(bool on) { m_host2004.view_turn_off = !on; }

void Game::change_cd_2004(std::int32_t disc)
{
    note(Level::Info, "Menu_TestChangeCD : {}", disc);
    if (disc < 0) {
        note(Level::Warn, "CHANGECD={}: no such disc", disc);
        return;
    }
    m_files.set_disc(static_cast<std::uint32_t>(disc));
    if (disc >= 1 && disc <= 4) {
        m_current_cd = disc;
        disc_banks_reload_2004();
    }
}

void Game::zone_by_name_2004(std::string_view name, bool enable)
{
    if (!m_wam)
        return;
    auto const notes = tidefall2004::switch_zones(
        *m_wam, enable, [](auto const&) { return true; }, [&](quelvara2_data::wam::Zone const& z) { return z.name && *z.name == name; });
    m_zones2004.table.merge(notes);
}

void Game::disable_warp_2004(bool disable)
{
    if (!m_wam || !m_view)
        return;
    std::int32_t const current = *m_view;
    auto const notes = tidefall2004::switch_zones(
        *m_wam, !disable, [&](quelvara2_data::wam::View const& v) { return v.number == current; }, [](auto const&) { return true; });
    m_zones2004.table.merge(notes);
}

void Game::spr_plein_ecran_2004(std::optional<std::string_view> name)
{
    m_host2004.full_screen_sprite.reset();
    if (!name)
        return;
    std::string const path = "spr/" + std::string(*name);
    // A name that would leave the sprite folder is no sprite of the game.
    if (!quelvara3_data::is_safe_game_name(*name)) {
        note(Level::Warn, "QvlSpr_OpenBank : le fichier {} refused: the name leaves the game's folder", path);
        return;
    }
    if (auto bytes = m_files.read(path)) {
        if (auto bank = quelvara3_data::spr::Bank::parse(*bytes, m_surface.is32())) {
            m_host2004.full_screen_sprite = tidefall2004::FullScreenSprite { std::string(*name), std::make_shared<const quelvara3_data::spr::Bank>(std::move(*bank)) };
            return;
        }
    }
    note(Level::Warn, "QvlSpr_OpenBank : le fichier {} n'existe pas", path);
}

void Game::change_click_kind_2004(std::int32_t id, std::int32_t kind, std::int32_t value)
{
    for (auto& slot : m_anims.slots.slots()) {
        if (slot.owner_id != id || slot.owner_kind != kind)
            continue;
        slot.clickable = value;
        slot.state[6] = value;
        if (!m_wam || slot.entity >= m_wam->entities.size())
            continue;
        auto& states = m_wam->entities[slot.entity].states;
        if (slot.state_index < states.size() && states[slot.state_index].size() >= 7)
            states[slot.state_index][6] = static_cast<std::uint32_t>(value);
    }
}

std::int32_t Game::perso_frame_2004(std::int32_t id)
{
    for (auto const& slot : m_anims.slots.slots())
        if (slot.owner_id == id && slot.visible)
            return slot.frame;
    return 0;
}

} // namespace quelvara3_engine::core
