// The place sounds of the current view: its ambient sources, chosen when
// the view is entered, play on twelve channels (3 to 14) with gains that
// follow the look; positional effects follow it too.
#include "quelvara3_engine/core/game.h"

#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

void Game::place_sounds_stop()
{
    for (std::size_t k = 0; k < channel::kPlaces; ++k)
        m_audio.stop(channel::kFirstPlace + k);
}

void Game::place_sounds()
{
    if (is_2004()) {
        // The 2004 edition gives source i channel 3 + i for good: an idle
        // channel starts its source again, a playing one follows the look.
        std::size_t k = 0;
        for (auto const& [_, source] : place_sources()) {
            if (k >= channel::kPlaces)
                break;
            std::size_t const ch = channel::kFirstPlace + k++;
            Gains const gains = place_gains(source.position[0], source.position[1]);
            if (m_audio.is_playing(ch)) {
                m_audio.set_gain(ch, gains);
                continue;
            }
            (void)draw_seed();
            if (source.names.empty())
                continue;
            if (auto pcm = sound("sfx/" + source.names.front()))
                m_audio.play(ch, pcm->rate, pcm->channels, pcm->samples, false, gains);
        }
        return;
    }
    auto& places = m_sounds.places;
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (places[k] && !m_audio.is_playing(channel::kFirstPlace + k))
            places[k].reset();
    }
    for (auto const& [_, source] : place_sources()) {
        if (source.names.empty())
            continue;
        std::string const& file = source.names.front();
        if (std::ranges::any_of(places, [&](auto const& p) { return p && quelvara_base::ascii_iequals(p->name, file); }))
            continue;
        (void)draw_seed();
        auto free = std::ranges::find_if(places, [](auto const& p) { return !p.has_value(); });
        if (free == places.end()) {
            // Said once until the sound finds a channel: the frame retries it
            // every time.
            if (m_sounds.unplaced.insert(file).second)
                note(Level::Debug, "no free place channel for {}", file);
            continue;
        }
        m_sounds.unplaced.erase(file);
        std::size_t const ch = channel::kFirstPlace + static_cast<std::size_t>(free - places.begin());
        if (auto pcm = sound("sfx/" + file))
            m_audio.play(ch, pcm->rate, pcm->channels, pcm->samples, false, place_gains(source.position[0], source.position[1]));
        *free = PlaceEntry { file, source.position };
    }
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (places[k])
            m_audio.set_gain(channel::kFirstPlace + k, place_gains(places[k]->position[0], places[k]->position[1]));
    }
    for (auto const& effect : m_sounds.effects) {
        if (effect.positional && effect.has_channel && effect.sounding(m_clock.now))
            m_audio.set_gain(effect.channel, place_gains(effect.position[0], effect.position[1]));
    }
}

} // namespace quelvara3_engine::core
