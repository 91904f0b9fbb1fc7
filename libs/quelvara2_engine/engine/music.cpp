// The game-2 engine's music and sound effects: the script's music starts,
// volumes and stops, the music pass that opens tracks and keeps the ring of
// voice 0 filled, the fade, the sound table's loader and the effects voice.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/film/film_tracks.h"
#include "quelvara2_engine/game_random.h"
#include "quelvara2_engine/sound/music_ring.h"

#include "quelvara_base/log.h"
#include "quelvara_codecs/apc.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {

// Music requests and music work are kept apart: the script's calls only set the track, the mark
// and the ramp's state, and `music_frame` acts on that state pass by pass. States 1 and 2 open a
// track at its start or at a mark, 3 fades while the ring is still fed, 4 plays, 5 closes, and 0
// is silence. What the stream reports goes through `stream_events`, which tells the engine or
// fails the script. Effects use a table entry and its samples under the same slot number, and the
// two must be set and cleared together.
constexpr std::string_view kHostTarget = "quelvara2_engine::engine::host";
constexpr std::string_view kSoundTarget = "quelvara2_engine::engine::blackbird";
constexpr std::string_view kEngineMusicLog = "quelvara2_engine::engine::music";
constexpr std::size_t kMusicVoice = 0;
constexpr std::size_t kListBytes = 255;
constexpr std::int32_t kQuietLevel = 14;
// The music pass writes at most one chunk a call; a ring holds 32.
constexpr int kDrainBound = 64;

// The number is padded to two digits, so track 7 is read from muzik07.apc.
std::string track_file(std::int32_t track) { return fmt::format("muzik{:02}.apc", track); }

// The slot that holds a sound of that name (same bytes), when one does.
std::optional<std::uint32_t> loaded_slot(std::span<const std::optional<place_sound::Entry>> table, std::string_view name)
{
    for (std::size_t k = 0; k < table.size(); ++k)
        if (table[k] && table[k]->name == name)
            return static_cast<std::uint32_t>(k);
    return std::nullopt;
}

} // namespace

// ---- The script's music ----

bool Engine::start_music_list(std::string_view list)
{
    m_audio.music_list = std::string(list.substr(0, std::min(list.size(), kListBytes)));
    // Music draws advance the engine's one random seed.
    auto chosen = music::select(m_seed, m_audio.music_list, m_audio.track, m_audio.stream.mark());
    // With no entry chosen the current track goes on, but the kept list is already the new one,
    // and later refills read it.
    if (!chosen.entry)
        return false;
    return play_music(chosen.entry->track, chosen.entry->mark, chosen.entry->count);
}

// Nothing is opened here; the next `music_frame` does that. The result is true only when
// `copy_music` reports a pause. Asking for the track already set returns false and drops the new
// mark and play count.
bool Engine::play_music(std::int32_t track, std::int32_t mark, std::int32_t count)
{
    auto& a = m_audio;
    if (track == a.track)
        return false;
    a.track = track;
    bool const paused = copy_music(std::to_string(track));
    a.start_mark = mark;
    a.stream.set_plays(count);
    auto& ramp = a.music;
    // A track in progress is faded to 0 first, and `then` holds the state that follows the fade: 2
    // to open at a mark, 1 to open from the start. From state 0 there is nothing to fade, so the
    // opening state is set directly.
    if (ramp.state != 0) {
        ramp.precision = m_camera.fpu;
        ramp.then = mark != 0 ? 2 : 1;
        ramp.target = 0;
        ramp.next_target = ramp.volume;
        ramp.arm();
    } else {
        ramp.state = mark != 0 ? 2 : 1;
    }
    return paused;
}

void Engine::music_volume_percent(std::int32_t percent)
{
    auto& ramp = m_audio.music;
    ramp.precision = m_camera.fpu;
    // Below state 3 no opened track is playing, so there is no level to move and the request is
    // dropped.
    if (ramp.state < 3)
        return;
    // A fade already running keeps its own follow-up state, so a track change or a stop under way
    // still happens after the volume moves. Otherwise the ramp goes back to plain playing.
    if (ramp.state != 3)
        ramp.then = 4;
    // The percentage applies to the full volume, not to the present level: with a volume of 80, 50
    // percent gives 40 however often it is asked.
    ramp.target = ramp.volume * std::clamp(percent, 0, 100) / 100;
    ramp.arm();
}

// Only the fade is set up here. The voice and the stream are closed by state 5 of `music_frame`
// once the fade is over, and a track change waiting in `then` is replaced by the stop.
void Engine::stop_music()
{
    auto& ramp = m_audio.music;
    ramp.precision = m_camera.fpu;
    ramp.then = 5;
    ramp.target = 0;
    ramp.arm();
}

// ---- The music pass ----

void Engine::fade_step()
{
    auto& ramp = m_audio.music;
    ramp.precision = m_camera.fpu;
    // This has to be read before the step, which can move the state on. A fade that leads to a new
    // track closes the old one below; one that leads to state 5 leaves the closing to that state.
    bool const ending = ramp.state == 3 && (ramp.then == 1 || ramp.then == 2);
    if (auto attenuation = ramp.step(m_clock.clock))
        m_voices.set_attenuation(kMusicVoice, *attenuation);
    if (ending && ramp.state != 3) {
        m_voices.stop(kMusicVoice);
        m_audio.stream.close();
    }
}

// True means that the refill has more to write, which is what `music_drain` loops on. Opening,
// closing and silence all return false.
bool Engine::music_frame()
{
    auto& a = m_audio;
    switch (a.music.state) {
    case 1:
        music_open(false);
        return false;
    case 2:
        music_open(true);
        return false;
    case 3:
        fade_step();
        [[fallthrough]];
    case 4: {
        // The fade step may just have left state 3 for an opening or closing state, and the stream
        // must not be refilled then.
        if (a.music.state != 3 && a.music.state != 4)
            return false;
        bool const hold = m_mode == LoopType::Menu && m_menus.menu && m_menus.menu->run_state() == menu::state::WaitDisc;
        sound::MusicRing ring(m_voices);
        auto const& files = m_files;
        music::LoadTrack const load = [&files](std::int32_t track) { return music::load_music(files, track); };
        bool const more = a.stream.refill(ring, a.music_list, a.track, hold, m_seed, load, a.fixes);
        stream_events();
        return more;
    }
    case 5:
        m_voices.stop(kMusicVoice);
        a.stream.close();
        a.music.state = 0;
        emit(event::Music {});
        return false;
    default:
        return false;
    }
}

// Fills the ring in one go. The bound is twice the 32 chunks of a ring, so the loop ends even if
// the refill keeps asking for more.
void Engine::music_drain()
{
    for (int k = 0; k < kDrainBound && music_frame(); ++k) { }
}

void Engine::music_open(bool resume)
{
    auto& a = m_audio;
    bool opened = false;
    // A load or an open that fails is tried once more; after the second failure the state goes to
    // 0, so later passes do not try again.
    for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
        auto file = music::load_music(m_files, a.track);
        opened = file && a.stream.open(std::move(*file));
    }
    if (!opened) {
        a.music.state = 0;
        stream_events();
        return;
    }
    if (!resume) {
        a.stream.decode_start();
        a.music.level = 0;
        // A track opened from its start restarts the shared random seed from the clock, which also
        // changes the draws made after it for place sounds and puzzles.
        m_seed = m_clock.tick_count;
    }
    auto const image = a.stream.ring();
    sound::Pcm pcm { std::make_shared<std::vector<std::int16_t>>(image.begin(), image.end()), a.stream.rate(), a.stream.channels() };
    // A resumed track starts at -10000, out of hearing, because the ring does not hold the wanted
    // mark until `goto_mark` has run on the playing voice. The real level is set further down.
    m_voices.play(kMusicVoice, pcm, true, resume ? -10000 : a.music.attenuation(), 0);
    if (resume) {
        a.stream.set_fixes(a.fixes);
        sound::MusicRing ring(m_voices);
        // On failure state 4 is not reached; a `BadMark` among the events stops the voice and sets
        // the state to 0.
        if (!a.stream.goto_mark(a.start_mark, m_seed, ring)) {
            stream_events();
            return;
        }
    }
    a.music.level = a.music.quiet ? kQuietLevel : a.music.volume;
    m_voices.set_attenuation(kMusicVoice, a.music.attenuation());
    a.music.state = 4;
    (void)a.stream.take_events();
    // The events queued while opening were just thrown away, so the opening is announced once,
    // here, with the mark when resuming and 0 otherwise.
    emit(event::Music { track_file(a.track), a.track, resume ? a.stream.mark() : 0 });
}

void Engine::stream_events()
{
    auto& a = m_audio;
    for (auto& e : a.stream.take_events()) {
        if (auto const* opened = std::get_if<music::Opened>(&e)) {
            emit(event::Music { track_file(opened->track), opened->track, a.stream.mark() });
        } else if (auto const* refused = std::get_if<music::RewindRefused>(&e)) {
            quelvara_base::log::info(kHostTarget, "{} : rewind refused, the ring loops", track_file(refused->track));
            auto const number = std::to_string(refused->track);
            // The track's copies are deleted before it is copied again, so that the new copy
            // replaces them.
            delete_copies(number);
            (void)copy_music(number);
        } else if (auto const* bad = std::get_if<music::BadMark>(&e)) {
            m_voices.stop(kMusicVoice);
            a.stream.close();
            a.music.state = 0;
            emit(event::Music {});
            quelvara_base::log::error("quelvara2_engine::script", "script: {}", bad->text);
            if (m_script) {
                // An error the script already has is kept, so the first cause is the one reported.
                // Without a script the text waits in `m_pending_fatal`, where again the first one
                // stays.
                if (!m_script->error)
                    m_script->fail(bad->text);
                after_refused_place();
                check_fatal();
            } else if (!m_pending_fatal) {
                m_pending_fatal = bad->text;
            }
        }
    }
}

// ---- Sound effects ----

std::int32_t Engine::fx_attenuation() const
{
    // Effects share the music's attenuation table and scale and differ only in their own volume.
    return sound::attenuation_for(m_audio.music.table, m_audio.music.scale, m_audio.effects_volume);
}

// Returns the slot, or `kNoSound` when the file is missing, cut short or cannot be decoded. A name
// already loaded returns its existing slot and keeps the `positional` and `source` of its first
// load.
std::uint32_t Engine::table_load(std::string_view name, std::uint64_t positional, std::size_t source)
{
    auto& table = m_audio.places.sound_table;
    if (auto loaded = loaded_slot(table, name))
        return *loaded;
    auto free = std::find_if(table.begin(), table.end(), [](auto const& e) { return !e.has_value(); });
    std::size_t slot = 0;
    if (free == table.end())
        original_fatal("find_free_sound: Sound overflow");
    else
        slot = static_cast<std::size_t>(free - table.begin());
    table[slot].reset();
    m_audio.pcm.erase(static_cast<std::uint32_t>(slot));
    // Names come from game data: one that would leave the sound folder is
    // read as missing. A film's sound track may come from the game's own
    // copy in the language of its texts.
    std::optional<std::vector<std::uint8_t>> bytes;
    if (stays_in_folder(name)) {
        if (m_enhancements.fix(enhancements::BugFix::FilmLanguage))
            bytes = film_tracks::own_track(m_files, name);
        if (!bytes)
            bytes = m_files.read_current(quelvara2_data::Folder::Apc, name);
    }
    if (bytes) {
        auto decoded = quelvara_codecs::apc::decode_apc(*bytes);
        // A sound cut short is told and left out, not played shorter.
        if (decoded && tell_cut_apc(m_files, quelvara2_data::Folder::Apc, name, *bytes, bytes->size())) {
            quelvara_base::log::warn(kSoundTarget, "{}: cut short", name);
        } else if (decoded) {
            table[slot] = place_sound::Entry { positional, source, std::string(name), false };
            m_audio.pcm[static_cast<std::uint32_t>(slot)] = sound::Pcm {
                std::make_shared<std::vector<std::int16_t>>(std::move(decoded->samples)), decoded->rate, decoded->channels };
            return static_cast<std::uint32_t>(slot);
        } else {
            quelvara_base::log::warn(kSoundTarget, "{}: {}", name, decoded.error().message());
            tell_decode_failure(m_files, quelvara2_data::Folder::Apc, name, bytes->size(), decoded.error());
        }
    } else if (stays_in_folder(name) && m_files.unreadable(quelvara2_data::Folder::Apc, name)) {
        // A sound that is there but cannot be read is told with its reason.
        tell_unusable(m_files, quelvara2_data::Folder::Apc, name);
    }
    // Only plain sounds get this last warning; a positional one that fails is left to the more
    // precise messages above, if any.
    if (positional == 0)
        quelvara_base::log::warn(kSoundTarget, "### ERREUR lecture impossible fichier : {}", name);
    return kNoSound;
}

std::uint32_t Engine::sound_load(std::string_view name)
{
    if (auto loaded = loaded_slot(m_audio.places.sound_table, name))
        return *loaded;
    auto const slot = table_load(name, 0, 0);
    // The voice -1 marks a load, where `sound_play` gives a real voice. The event is sent even
    // when the load failed, but not for a sound already in the table.
    emit(event::Sound { std::string(name), static_cast<std::int32_t>(slot), -1 });
    return slot;
}

void Engine::sound_play(std::uint32_t slot, std::size_t voice)
{
    auto const& table = m_audio.places.sound_table;
    if (slot >= table.size()) {
        quelvara_base::log::warn(kSoundTarget, "QvlSound_play:ID_son invalide:{}", slot);
        return;
    }
    auto const pcm = m_audio.pcm.find(slot);
    if (!table[slot] || pcm == m_audio.pcm.end())
        return;
    auto const& entry = *table[slot];
    // The voice is stopped only after the slot has passed its checks, so a bad or empty slot
    // leaves what is playing alone.
    m_voices.stop(voice);
    std::int32_t attenuation = fx_attenuation();
    std::int32_t pan = 0;
    if (entry.positional != 0) {
        auto const& gains = m_audio.places.gains;
        auto const g = entry.source < gains.size() ? gains[entry.source] : std::pair<std::int32_t, std::int32_t> { 0, 0 };
        auto const pv = place_sound::pan_volume(m_camera.fpu, m_audio.music.table, m_audio.music.scale, m_audio.effects_volume, g.first,
            g.second, false, false, 0.0);
        attenuation = pv.attenuation;
        pan = pv.pan;
    }
    m_voices.play(voice, pcm->second, entry.looping, attenuation, pan);
    emit(event::Sound { entry.name, static_cast<std::int32_t>(slot), static_cast<std::int32_t>(voice) });
}

void Engine::sound_free(std::uint32_t slot, std::size_t voice)
{
    auto& table = m_audio.places.sound_table;
    if (slot >= table.size()) {
        quelvara_base::log::warn(kSoundTarget, "QvlSound_free:ID_son invalide:{}", slot);
        return;
    }
    if (!table[slot])
        return;
    // The voice is stopped without a check that it plays this slot, so the caller must pass the
    // voice the sound was started on.
    m_voices.stop(voice);
    table[slot].reset();
    m_audio.pcm.erase(slot);
}

void Engine::new_sound(std::string_view name)
{
    // A sound that cannot be read changes nothing: the one playing goes on.
    if (!stays_in_folder(name) || !m_files.read_current(quelvara2_data::Folder::Apc, name)) {
        quelvara_base::log::info(kEngineMusicLog, "{}: no such sound, the one playing goes on", name);
        return;
    }
    // The old sound is freed before the new one is loaded: if both have the same name, freeing
    // afterwards would remove the entry just returned.
    if (m_voices.is_playing(kEffectsVoice) && m_audio.done_sound != kNoSound)
        sound_free(m_audio.done_sound, kEffectsVoice);
    m_audio.done_sound = table_load(name, 0, 0);
    sound_play(m_audio.done_sound, kEffectsVoice);
    m_audio.free_when_done = true;
}

// Frees the sound of `new_sound` once its voice has fallen silent; until then the flag stays set
// and a later call tries again.
void Engine::free_done_sound()
{
    if (!m_audio.free_when_done || m_voices.is_playing(kEffectsVoice))
        return;
    if (m_audio.done_sound != kNoSound)
        sound_free(m_audio.done_sound, kEffectsVoice);
    m_audio.free_when_done = false;
}

} // namespace quelvara2_engine::engine
