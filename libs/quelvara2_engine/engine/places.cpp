// The game-2 engine's place sounds: the listening positions read from the
// game's program, the view entry that attaches the view's sources to the
// eight place voices, their levels and scheduling on every view frame, and
// the glide of a film from the view left to the view entered.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/game_random.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {

// Ties the sound sources of a world to a fixed set of voices and keeps them mixed as the player
// moves between views. `place_sounds_reset` empties the voices and lists the sources, then each
// view entry binds the sources it needs to free voices. On a still view every frame sets levels
// and then schedules new files. A film needs the view entry first, since its start divides the way
// between the two listening positions into steps; its frames move `previous_listener` along them,
// and `place_sounds_after_video` finally releases the voices the new view does not use.
constexpr std::string_view kPlacesLog = "quelvara2_engine::engine::places";
constexpr std::size_t kVariants = 4;
constexpr double kNoFade = 2.0;

using place_sound::kFirstPlaceSlot;
using place_sound::kPlaceVoices;
using place_sound::PlaceSounds;

// A slot number of a place voice as the table reads it: -1 for none.
std::int32_t as_slot(std::uint32_t loaded) { return loaded == kNoSound ? -1 : static_cast<std::int32_t>(loaded); }

// Refuses -1 as well as numbers past the table, and must pass before a slot is used as an index.
bool in_table(std::int32_t slot) { return slot >= 0 && static_cast<std::size_t>(slot) < place_sound::kSoundSlots; }

// The index of the first source of that object number.
std::optional<std::size_t> source_of(PlaceSounds const& places, std::int32_t number)
{
    auto const& sources = places.sources;
    auto it = std::find_if(sources.begin(), sources.end(), [&](auto const& s) { return s.number == number; });
    if (it == sources.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - sources.begin());
}

// One 32-bit float addition, rounded toward zero in precision mode 2.
float add_f32(std::uint8_t mode, float a, float b)
{
    if (mode == 2)
        return camera::narrow_toward_zero(camera::add_toward_zero(double(a), double(b)));
    return a + b;
}

// Whether a voice's source is heard in the current view (the first source
// matching an entry of its sound list).
bool in_current_view(PlaceSounds const& places, quelvara2_data::wam::View const* view, std::size_t source)
{
    if (!view)
        return false;
    // Compares source indices, not object numbers: when two sources share a number, only the first
    // counts, just as when the view entry binds them.
    return std::any_of(view->sounds.begin(), view->sounds.end(), [&](auto const& entry) {
        auto const first = source_of(places, static_cast<std::int32_t>(entry[0]));
        return first && *first == source;
    });
}

} // namespace

void Engine::place_sounds_reset()
{
    auto& places = m_audio.places;
    // The flag is set before the read is tried, so the program is read once at most and a failure
    // is not repeated at each reset.
    if (!m_audio.listeners_read) {
        // The listening positions live in the game's program; without it no
        // place is listed and no view has place sounds.
        m_audio.listeners_read = true;
        if (auto exe = m_files.read_exe()) {
            auto const build = m_files.build();
            places.listeners = place_sound::Listeners::from_exe(*exe, build.name_records_at, build.records_from, build.records_to);
        } else {
            quelvara_base::log::warn(kPlacesLog, "the game's program cannot be read: no place sounds");
        }
    }
    // All voices are emptied together, so a slot held by two of them can be freed at once, without
    // the `shared` check that `place_sounds_after_video` needs.
    for (std::size_t k = 0; k < kPlaceVoices; ++k) {
        auto& voice = places.place_voices[k];
        for (auto& slot : voice.slots) {
            if (slot == -1)
                continue;
            m_voices.stop(k + kFirstPlaceSlot);
            voice.playing = false;
            if (in_table(slot)) {
                places.sound_table[static_cast<std::size_t>(slot)].reset();
                m_audio.pcm.erase(static_cast<std::uint32_t>(slot));
            }
            slot = -1;
        }
        voice.variant = -1;
        voice.active = 0;
    }
    // The gains run parallel to the sources, index for index. Voices hold such indices too, which
    // is why they are cleared before the list is replaced.
    places.sources = place_sound::sources(m_world.wam);
    places.gains.assign(places.sources.size(), { 0, 0 });
}

void Engine::place_sounds_enter_view()
{
    auto& places = m_audio.places;
    // The shift comes before the early returns: even a place without listening positions keeps the
    // position just left, and its own is then the origin.
    places.previous_listener = places.current_listener;
    places.current_listener = { 0.0f, 0.0f, 0.0f };
    auto const place = places.listeners.place(m_world.world_name);
    if (!place)
        return;
    auto const number = static_cast<std::int32_t>(m_world.view);
    // The first spot that matches both place and view is taken. Without one the listener stays at
    // the origin, and the view's sources are still bound below.
    for (auto const& spot : places.listeners.spots)
        if (spot.place == static_cast<std::int32_t>(*place) && spot.view == number) {
            places.current_listener = spot.position;
            break;
        }
    auto const* view = m_world.wam.view(number);
    if (!view)
        return;
    for (auto const& entry : view->sounds) {
        auto const source = source_of(places, static_cast<std::int32_t>(entry[0]));
        if (!source)
            continue;
        auto const& voices = places.place_voices;
        // A source already bound to an active voice is left as it is, so a sound common to both
        // views goes on without a restart.
        if (std::any_of(voices.begin(), voices.end(), [&](auto const& v) { return v.active != 0 && v.source == *source; }))
            continue;
        auto free = std::find_if(voices.begin(), voices.end(), [](auto const& v) { return v.active == 0; });
        if (free == voices.end()) {
            quelvara_base::log::warn(kPlacesLog, "QvlSound_InitBruitagesWarp vue {}: no free slot", number);
            // This leaves the whole function: once the voices are all taken, the rest of the
            // view's list is not bound.
            return;
        }
        auto const k = static_cast<std::size_t>(free - voices.begin());
        // A voice holds four files: a longer list plays its first four.
        auto const names = places.sources[*source].names;
        if (names.size() > kVariants)
            quelvara_base::log::warn(kPlacesLog, "sound source {}: {} files, the first {} play", places.sources[*source].number, names.size(), kVariants);
        for (std::size_t i = 0; i < std::min(names.size(), kVariants); ++i) {
            // A file that cannot be loaded leaves -1 in its place, so the other files keep the
            // positions that match their chances.
            auto const slot = as_slot(table_load(names[i], 1, *source));
            places.place_voices[k].slots[i] = slot;
            // The entry may have been loaded earlier and set to loop by `place_schedule`; looping
            // is decided again when the file is started.
            if (in_table(slot) && places.sound_table[static_cast<std::size_t>(slot)])
                places.sound_table[static_cast<std::size_t>(slot)]->looping = false;
        }
        auto& voice = places.place_voices[k];
        voice.active = 1;
        voice.source = *source;
        voice.view = place_sound::ViewSound::from_entry(entry);
        voice.wait_until = 0;
    }
}

// Updates a voice that is playing and notices when its file has ended. Clearing `playing` then is
// what lets `place_schedule` choose the next file.
void Engine::place_levels(std::size_t k, place_sound::Vec3 listener, bool apply_factor, double factor)
{
    auto& places = m_audio.places;
    if (k >= kPlaceVoices)
        return;
    auto& voice = places.place_voices[k];
    if (!voice.playing)
        return;
    if (!m_voices.is_playing(k + kFirstPlaceSlot)) {
        voice.playing = false;
        voice.variant = -1;
        return;
    }
    if (voice.active == 0 || voice.source >= places.sources.size())
        return;
    auto const& source = places.sources[voice.source];
    auto const ray = m_camera.ray(m_camera.cx, m_camera.cy);
    auto const [yaw, pitch] = camera::direction_angles(m_camera.fpu, ray);
    auto const g = place_sound::gains(m_camera.fpu, source.position, listener, voice.view, source.level, yaw, pitch);
    // The gains are kept by source, so that `sound_play` can use them for a positional sound of
    // the same source.
    if (voice.source < places.gains.size())
        places.gains[voice.source] = { g.first, g.second };
    auto const pv = place_sound::pan_volume(m_camera.fpu, m_audio.music.table, m_audio.music.scale, m_audio.effects_volume, g.first, g.second,
        apply_factor, true, factor);
    m_voices.set_attenuation(k + kFirstPlaceSlot, pv.attenuation);
    m_voices.set_pan(k + kFirstPlaceSlot, pv.pan);
}

// Starts a file on an idle voice by a weighted draw, or sets a wait when the draw chooses none. A
// voice that is playing is left alone.
void Engine::place_schedule(std::size_t k)
{
    auto& places = m_audio.places;
    if (k >= kPlaceVoices)
        return;
    auto& voice = places.place_voices[k];
    if (voice.active == 0 || voice.playing || voice.source >= places.sources.size())
        return;
    auto const tick = static_cast<std::int32_t>(m_clock.tick_count);
    if (voice.wait_until != 0) {
        // The pass that finds the wait over only clears it; the draw comes with the next pass.
        // With a wait until 115, tick 116 clears it.
        if (voice.wait_until < tick)
            voice.wait_until = 0;
        return;
    }
    auto const& chances = places.sources[voice.source].chances;
    std::int32_t const r = static_cast<std::int32_t>(next_random(m_seed) * 100 / 32767);
    std::array<std::int32_t, kVariants> sums {};
    std::int32_t sum = 0;
    // Running sums turn the chances into ranges: chances of 20, 30, 0 and 0 give 20, 50, 50, 50. A
    // draw of 35 then picks the second file, and 60 picks none. A file with chance 0 adds no range
    // and is not picked.
    for (std::size_t i = 0; i < kVariants; ++i)
        sums[i] = sum += chances[i];
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < kVariants && !chosen; ++i)
        if (r < sums[i])
            chosen = i;
    if (!chosen || voice.slots[*chosen] == -1) {
        auto const v = static_cast<std::int32_t>(next_random(m_seed));
        // The smaller the sum of the chances, the longer the silence can be, with 15 ticks at
        // least. With a sum of 50 and a draw of 16384, 16384 × 50 / 32767 gives 25, so the voice
        // waits 40 ticks.
        voice.wait_until = tick + v * (100 - sums[3]) / 32767 + 15;
        return;
    }
    auto const i = *chosen;
    voice.variant = static_cast<std::int32_t>(i);
    auto const slot = voice.slots[i];
    if (!in_table(slot) || !places.sound_table[static_cast<std::size_t>(slot)])
        return;
    auto& entry = *places.sound_table[static_cast<std::size_t>(slot)];
    // A first file with a chance of 100 is a constant sound: it loops, so the voice does not run
    // out and need a new draw.
    if (chances[0] == 100) {
        entry.looping = true;
        if (i != 0)
            quelvara_base::log::warn(kPlacesLog, "tst start new bruitage (100%) : not the first file");
    }
    std::int32_t attenuation = fx_attenuation();
    std::int32_t pan = 0;
    if (entry.positional != 0) {
        // The file starts with gains of 0. `place_levels` has already passed over this voice in
        // the current frame, so its true level and pan come with the next one.
        if (entry.source < places.gains.size())
            places.gains[entry.source] = { 0, 0 };
        auto const pv = place_sound::pan_volume(m_camera.fpu, m_audio.music.table, m_audio.music.scale, m_audio.effects_volume, 0, 0, false,
            false, 0.0);
        attenuation = pv.attenuation;
        pan = pv.pan;
    }
    auto const pcm = m_audio.pcm.find(static_cast<std::uint32_t>(slot));
    if (pcm == m_audio.pcm.end())
        return;
    m_voices.play(k + kFirstPlaceSlot, pcm->second, entry.looping, attenuation, pan);
    voice.playing = true;
    emit(event::Sound { entry.name, slot, static_cast<std::int32_t>(k + kFirstPlaceSlot) });
}

void Engine::place_sounds_frame()
{
    for (std::size_t k = 0; k < kPlaceVoices; ++k) {
        // Levels come first: they free a voice whose file has ended, and the scheduling right
        // after can then use it in the same frame.
        place_levels(k, m_audio.places.current_listener, false, 0.0);
        place_schedule(k);
    }
}

void Engine::place_sounds_film_start(std::uint32_t frames)
{
    auto& places = m_audio.places;
    camera::Fpu const fpu(m_camera.fpu);
    places.transition_frame = 0.0f;
    places.transition_length = static_cast<float>(frames);
    // The step is the distance per film frame on each axis: from 10 to 40 over 30 frames it is 1.
    // The camera's precision mode applies, as in the additions that use it.
    for (std::size_t c = 0; c < 3; ++c)
        places.listener_step[c] = fpu.narrow(fpu.div(fpu.sub(places.current_listener[c], places.previous_listener[c]), double(frames)));
}

void Engine::place_sounds_video_frame()
{
    auto& places = m_audio.places;
    // A copy taken before the position moves, so that all voices of this frame hear from one point
    // and the first frame from the view just left.
    auto const listener = places.previous_listener;
    auto const* view = m_world.wam.view(static_cast<std::int32_t>(m_world.view));
    for (std::size_t k = 0; k < kPlaceVoices; ++k) {
        auto const& voice = places.place_voices[k];
        double factor = kNoFade;
        // Only a source that the view entered does not have is faded along the film; the others
        // keep `kNoFade`. The world's view must therefore already be the new one.
        if (voice.active != 0 && !in_current_view(places, view, voice.source))
            factor = place_sound::transition_factor(m_camera.fpu, places.transition_length, places.transition_frame);
        place_levels(k, listener, true, factor);
        place_schedule(k);
    }
    for (std::size_t c = 0; c < 3; ++c)
        places.previous_listener[c] = add_f32(m_camera.fpu, places.previous_listener[c], places.listener_step[c]);
    places.transition_frame = add_f32(m_camera.fpu, places.transition_frame, 1.0f);
}

// Releases the voices that sounded on through the film but whose source the new view lacks; voices
// it shares with the old view are untouched.
void Engine::place_sounds_after_video()
{
    auto& places = m_audio.places;
    auto const* view = m_world.wam.view(static_cast<std::int32_t>(m_world.view));
    for (std::size_t k = 0; k < kPlaceVoices; ++k) {
        auto& voice = places.place_voices[k];
        if (voice.active == 0 || in_current_view(places, view, voice.source))
            continue;
        for (auto& slot : voice.slots) {
            if (slot == -1)
                continue;
            m_voices.stop(k + kFirstPlaceSlot);
            voice.playing = false;
            // `table_load` gives two voices the same slot for the same file name, so the entry is
            // freed only when no other voice holds it. The -1 set below then drops this voice's
            // own claim.
            if (!places.shared(k, slot) && in_table(slot)) {
                places.sound_table[static_cast<std::size_t>(slot)].reset();
                m_audio.pcm.erase(static_cast<std::uint32_t>(slot));
            }
            slot = -1;
        }
        voice.active = 0;
        voice.view = {};
        voice.wait_until = 0;
        voice.variant = -1;
        voice.playing = false;
    }
}

} // namespace quelvara2_engine::engine
