// The sounds of the place animations: an animation starts the effect named
// after its sprite when its run is on its first frame, placed in the view by
// the world's coordinate table; a running dialogue silences them.
#include "quelvara3_engine/core/game.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara3_engine::core {

namespace {

constexpr float kUnplaced = -1.0f;

// Characters [from, from + count) of a name read one byte a character and
// held as UTF-8: as many as exist.
std::string_view characters(std::string_view name, std::size_t from, std::size_t count)
{
    auto const start_of = [name](std::size_t n) {
        std::size_t at = 0;
        for (std::size_t seen = 0; at < name.size(); ++at) {
            bool const lead = (static_cast<unsigned char>(name[at]) & 0xC0) != 0x80;
            if (lead && seen++ == n)
                return at;
        }
        return name.size();
    };
    std::size_t const begin = start_of(from);
    return name.substr(begin, start_of(from + count) - begin);
}

// 64-bit sums narrowed as the camera's precision mode narrows them.
float narrowed(double v, std::uint8_t mode) { return mode == 2 ? quelvara2_engine::camera::narrow_toward_zero(v) : float(v); }

} // namespace

void Game::anim_sounds(std::span<const AnimSoundInput> shown, bool dialogue_running)
{
    if (is_2004()) {
        anim_sounds_2004(shown, dialogue_running);
        return;
    }
    anim_sounds_q3(shown, dialogue_running);
}

void Game::anim_sounds_q3(std::span<const AnimSoundInput> shown, bool dialogue_running)
{
    for (auto const& [name, frame] : shown) {
        std::string const effect = "sfx\\" + std::string(characters(name, 0, 4)) + ".apc";
        if (dialogue_running) {
            if (sfx_playing(effect))
                sfx_stop(effect);
            continue;
        }
        if (frame != 0)
            continue;
        std::string path = effect;
        std::ranges::replace(path, '\\', '/');
        if (!m_files.size(path))
            continue;
        sfx_load(effect, 0, 1);
        if (sfx_loaded(effect) == 0)
            continue;
        if (sfx_playing(effect))
            sfx_stop(effect);
        auto const position = anim_sound_position(name);
        if (!position)
            continue;
        sfx_play(effect);
        if (std::ranges::find(*position, kUnplaced) != position->end())
            continue;
        Gains const gains = place_gains((*position)[0], (*position)[1]);
        if (SfxObject* entry = m_sounds.effect(effect)) {
            entry->positional = true;
            entry->position = *position;
            if (entry->has_channel)
                m_audio.set_gain(entry->channel, gains);
        }
    }
}

std::optional<std::array<float, 3>> Game::anim_sound_position(std::string_view name)
{
    if (!name.starts_with("pd")) {
        // A character: its key is the name's first two characters and those
        // at positions 8 to 10 (from 1).
        std::string key(characters(name, 0, 2));
        key += characters(name, 7, 3);
        if (m_coords) {
            if (auto it = m_coords->persos.find(key); it != m_coords->persos.end())
                return it->second;
        }
        return std::array { kUnplaced, kUnplaced, kUnplaced };
    }
    // A place sound near the view: shifted by the third character.
    int k = 0;
    if (name.size() > 2) {
        switch (name[2]) {
        case 'a':
            k = 1;
            break;
        case 'b':
            k = 2;
            break;
        case 'c':
            k = -1;
            break;
        case 'd':
            k = -2;
            break;
        default:
            break;
        }
    }
    // Only sometimes: one start in five is left out.
    if (name.size() >= 4 && name[2] == 'a' && name[3] == '1' && draw_seed() % 100 < 20)
        return std::nullopt;
    std::int32_t const view = m_script ? m_script->key_value(quelvara2_engine::script::key::Vue) : 0;
    std::array<float, 3> base {};
    if (m_coords && view >= 1) {
        if (auto it = m_coords->warps.find(static_cast<std::uint32_t>(view)); it != m_coords->warps.end())
            base = it->second;
    }
    std::uint8_t const mode = quelvara2_engine::camera::camera_mode(m_camera);
    return std::array { narrowed(double(base[0]) + double(k) * 300.0, mode), narrowed(double(base[1]), mode),
        narrowed(double(base[2]) + double(k) * 100.0, mode) };
}

} // namespace quelvara3_engine::core
