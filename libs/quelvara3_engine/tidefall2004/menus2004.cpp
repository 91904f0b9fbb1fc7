// The 2004 edition's hooks in the game-3 menus: the load page's list of
// saves (without thumbnails) and the music slider, which drives the music
// player instead of game 3's music channel.
#include "quelvara3_engine/tidefall2004/menus2004.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_data/save.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara_base/checked.h"

#include <algorithm>

namespace quelvara3_engine::menus2004 {

float music_volume(std::int32_t value, std::uint8_t precision_mode)
{
    quelvara2_engine::camera::Fpu const fpu(precision_mode);
    return fpu.narrow(fpu.mul(static_cast<double>(value), static_cast<double>(20.0f / 3.0f)));
}

} // namespace quelvara3_engine::menus2004

namespace quelvara3_engine::menu {

// The saves of the game's slot, newest number first, labelled by their
// dates; the 2004 saves have no thumbnails.
void Menus::build_list_2004(MenuInput const& input, Events& events) { list_saves(input, events); }

} // namespace quelvara3_engine::menu

namespace quelvara3_engine::core {

// The master slider sets the player's general volume, the music slider its
// music volume; the configuration keeps both.
void Game::music_volume_2004(std::int32_t value, bool master)
{
    float const y = menus2004::music_volume(value, m_camera.fpu);
    auto& music = m_sound2004.music;
    if (master) {
        music.set_general(std::clamp(y, 0.0f, 99.0f));
        apply_music_volume_2004(music.music());
    } else {
        apply_music_volume_2004(y);
    }
    m_startup.config.music_volume = quelvara_base::to_i32(music.music());
    m_startup.config.global_volume = quelvara_base::to_i32(music.general());
}

} // namespace quelvara3_engine::core
