// The game as the scenario script's host: what each interpreter operation
// does to game 3 (and, where built, to the 2004 edition).
#include "quelvara3_engine/core/game.h"

#include "quelvara_base/portable_math.h"
#include "quelvara_base/text.h"

#include <cmath>

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

std::optional<std::vector<std::uint8_t>> Game::read_chapter(std::uint8_t chapter)
{
    return m_files.read(fmt::format("scenar/chapi{:03}.con", chapter));
}

bool Game::load_wam(std::string_view name)
{
    // A world that does not load before anything was shown: a grey panorama
    // stands in, so that the game is seen to go on rather than the start
    // page staying on the screen.
    auto const refused = [&] {
        if (!px::complete(m_faces)) {
            note(Level::Warn, "wam/{}: no world to show: a grey panorama stands in", name);
            set_faces(flat_cube(FlatCube::Grey), FlatCube::Grey);
        }
        return false;
    };
    auto bytes = m_files.read(fmt::format("wam/{}", name));
    if (!bytes) {
        note(Level::Error, "Can't load WAM {}", name);
        return refused();
    }
    auto wam = quelvara2_data::wam::Wam::parse(*bytes);
    if (!wam) {
        note(Level::Error, "{}: {}", name, quelvara2_data::wam::message(wam.error()));
        return refused();
    }
    if (m_defnames)
        wam->apply_defnames(*m_defnames);

    m_coords.reset();
    if (auto text = m_files.read("scenar/" + quelvara3_data::coord::Coord::file_name(name))) {
        if (auto coords = quelvara3_data::coord::Coord::parse(*text))
            m_coords = std::move(*coords);
    }

    set_faces(m_surface.is32() ? px::Faces(px::Faces32 {}) : px::Faces(px::Faces16 {}));
    m_cube_path.clear();
    m_wam = std::move(*wam);
    m_wam_name = std::string(name);
    m_zones_by_name.clear();

    place_screen_banks(name);
    return true;
}

bool Game::has_view(std::int32_t view)
{
    if (view < 0)
        return false;
    return m_wam && m_wam->view(view) != nullptr;
}

void Game::enter_view(std::int32_t view, float yaw, float pitch)
{
    enter_view_shown(view, m_script ? m_script->shown : std::vector<quelvara2_engine::script::Shown> {}, yaw, pitch);
}

void Game::enter_view_with_vars(std::int32_t view, std::span<std::int32_t>, float yaw, float pitch) { enter_view(view, yaw, pitch); }

void Game::enter_view_with_script(std::int32_t view, Script& script, float yaw, float pitch)
{
    enter_view_shown(view, script.shown, yaw, pitch);
    view_hook_with(script);
}

void Game::turn_now(std::int32_t vertical, float angle)
{
    if (!m_look_locked) {
        if (is_2004() && ship_turn_now(vertical, angle)) {
        } else if (vertical == 0)
            m_camera.set_yaw(angle);
        else
            m_camera.pitch_from_here(angle);
    }
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
    pick_centre();
}

void Game::play_voice_2004(std::array<std::int32_t, 5> const& voice) { play_voice(voice); }

bool Game::set_monde(std::int32_t world)
{
    m_world = world;
    load_dialogs(world);
    return true;
}

void Game::change_cd_q3(std::int32_t cd)
{
    note(Level::Info, "Menu_TestChangeCD : {}", cd);
    if (cd != 0)
        m_current_cd = cd;
    m_files.change_cd(cd);
}

bool Game::init_recalage(float yaw, float pitch)
{
    m_pending_destination.reset();
    return prepare_turn(yaw, pitch);
}

void Game::set_camera_quaternion(std::array<float, 4> const& q)
{
    float const y = 2.0f * (q[0] * q[2] + q[1] * q[3]);
    float const x = 1.0f - 2.0f * (q[0] * q[0] + q[1] * q[1]);
    float s = 2.0f * (q[0] * q[3] - q[1] * q[2]);
    s = std::clamp(s, -1.0f, 1.0f);
    auto const yaw = static_cast<float>(quelvara_base::pm::atan2(y, x));
    // asin(s) as the angle whose sine is s and cosine sqrt(1 - s²).
    double const s64 = s;
    auto const pitch = static_cast<float>(quelvara_base::pm::atan2(s64, std::sqrt(1.0 - s64 * s64)));
    m_camera.enter(yaw, pitch);
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
}

} // namespace quelvara3_engine::core
