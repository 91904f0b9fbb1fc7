// The engine's sound operations: music tracks and their fades, the script's
// new sound, and the ambient sounds of the current place.
#include "quelvara_engine/game1/engine.h"

#include "quelvara_engine/services/settings.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_codecs/apc.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara_engine::engine {

namespace {

constexpr char kMusicTarget[] = "quelvara_engine::music";
constexpr char kPlaceTarget[] = "quelvara_engine::place";

// A name with its extension (from the last '.') replaced; one without gets it added.
std::string replaced_ext(std::string_view name, std::string_view ext)
{
    // With no dot, rfind gives npos and substr takes the whole name. With several dots only the
    // last part goes: "a.b.c" with "APC" becomes "a.b.APC".
    auto dot = name.rfind('.');
    std::string out(name.substr(0, dot));
    return out + "." + std::string(ext);
}

} // namespace

// ---------------------------------------------------------------- sound files

Task<std::optional<ByteVec>> Engine::read_sound(std::string path)
{
    // The bytes go back to the caller as read on every path below. The checks only raise notices,
    // so a damaged file is not the same as one that could not be opened, which gives an empty
    // optional.
    std::optional<ByteVec> bytes = co_await read(path);
    if (!bytes)
        co_return bytes;
    // The sound plays as far as it goes either way; with the file notices
    // fixed the player learns why it is silent or stops early.
    namespace apc = quelvara_codecs::apc;
    using quelvara_base::Trouble;
    if (bytes->empty()) {
        (void)file_notice(path, Trouble::Empty);
        co_return bytes;
    }
    auto header = apc::ApcHeader::parse(*bytes);
    if (!header) {
        bool const cut = header.error().kind == quelvara_codecs::DecodeErrorKind::Truncated;
        (void)file_notice(path, cut ? Trouble::Cut : Trouble::NotValid, header.error().message());
        co_return bytes;
    }
    std::uint64_t const held = bytes->size() - apc::kHeaderSize;
    // The notice counts two samples to a byte and rounds an odd count up: 5 samples need 3 bytes.
    if (!header->holds_all(held))
        (void)file_notice(path, Trouble::Cut, fmt::format("{} of its {} bytes of sound", held, (header->total_samples() + 1) / 2));
    co_return bytes;
}

// ---------------------------------------------------------------- music

std::optional<std::string> Engine::music_track_name(std::int32_t n) const
{
    auto const& names = m_game->build().music_names;
    // Track numbers start at 1, so track 1 is names[0]. The test for n < 1 comes first because a
    // negative number cast to size_t would become a huge one.
    if (n < 1 || static_cast<std::size_t>(n) > names.size())
        return std::nullopt;
    return names[static_cast<std::size_t>(n - 1)];
}

// The number is checked before anything changes, so an invalid track leaves the current music
// playing. From then on the old voice is halted, and a file that can't be opened or decoded leaves
// silence, with m_music.track already set to the new number. The Music event goes out only once a
// voice is set.
Task<void> Engine::music_play_track(std::int32_t n)
{
    std::optional<std::string> name = music_track_name(n);
    if (!name) {
        quelvara_base::log::warn(kMusicTarget, "music: invalid track {}", n);
        co_return;
    }
    m_music.track = n;
    m_music.halt();
    std::optional<ByteVec> bytes = co_await read_sound("WAV\\" + *name);
    if (!bytes) {
        quelvara_base::log::warn(kMusicTarget, "music: cannot open track {} '{}'", n, *name);
        co_return;
    }
    // The bytes are shared, not copied, because the ring and the fallback below may both need
    // them.
    auto track = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    std::optional<std::uint64_t> voice;
    if (music_through_ring()) {
        music::MusicRing ring(track, 0x8000, 0x4000);
        if (ring.start()) {
            auto source = std::make_unique<music::MusicRingSource>(std::move(ring));
            // Both of the mixer's hold flags are attached here, before the next line moves the
            // source into the mixer.
            source->held_by(m_mixer.held()).held_by(m_mixer.refill_hold());
            voice = m_mixer.play_source(std::move(source), 0, 0);
        }
    }
    // Reached without a voice when the ring is not in use or could not start. The whole track is
    // then decoded at once and played as a loop.
    if (!voice) {
        std::optional<audio::Pcm> pcm = music::apc_pcm(*track);
        if (!pcm) {
            quelvara_base::log::warn(kMusicTarget, "music: track {} '{}' is not an APC file", n, *name);
            co_return;
        }
        voice = m_mixer.play(std::move(*pcm), true, 0, 0);
    }
    m_music.set_music_voice(*voice);
    quelvara_base::log::info(kMusicTarget, "music: track {} '{}'", n, *name);
    emit(event::Music { n });
}

// The started flag is set even if the track could not be played. The script's value and the
// fade-in are applied only while music is switched on in m_music.playing.
Task<void> Engine::music_start(std::int32_t n, std::int32_t value)
{
    co_await music_play_track(n);
    m_music.started = true;
    if (m_music.playing) {
        m_music.script_value = value;
        m_music.start_fade_in();
    }
}

// Returns at once if no music is sounding. Otherwise it sets the fade to ducking at 99 and waits,
// frame by frame, until the fade state is idle. This loop does not move the fade itself, so
// something else must do so while it waits.
Task<void> Engine::music_fade_out_and_halt()
{
    if (!m_music.playing || !m_music.playing_now())
        co_return;
    auto& fade = m_music.fade_mut();
    fade.music_state = music::MusicFade::kDucking;
    fade.duck_percent = 99;
    while (true) {
        // The stop flag ends the wait too, so closing the program does not hang on an unfinished
        // fade. The music is halted either way.
        if (m_music.fade().music_state == music::MusicFade::kIdle || m_sys->stop) {
            m_music.halt();
            co_return;
        }
        co_await m_sys->next_frame();
    }
}

void Engine::save_music_on_disk(std::uint32_t bits)
{
    if (bits == m_settings.music_on_disk)
        return;
    // Both live copies change before the store is written, so a failed write loses only the stored
    // value.
    m_settings.music_on_disk = bits;
    m_music.music_on_disk = bits;
    Settings settings;
    // The settings are saved as a whole, so the stored ones are loaded first and one field is
    // replaced; saving a fresh object would reset the others. If nothing can be loaded, the
    // running values fill in what the engine knows.
    if (auto stored = Settings::load(*m_store)) {
        settings = *stored;
    } else {
        settings.subtitles = m_settings.subtitles;
        settings.orvi3d_mode2 = m_settings.orvi3d_mode2;
        settings.volumes = m_settings.volume_word;
    }
    settings.music_on_disk = bits;
    if (!Settings::save(settings, *m_store))
        quelvara_base::log::warn(kMusicTarget, "settings.ini could not be written");
}

// The id of the last sound is left as it is. With new_sound_on false, the script can still start
// the same number again, since poll_new_sound_named starts a sound whenever that flag is off.
void Engine::stop_sound_command()
{
    m_story.vars.set("newsound", 0);
    m_music.stop_new_sound();
    m_music.new_sound_on = false;
}

// ---------------------------------------------------------------- new sounds

void Engine::apply_new_sound_fade_end()
{
    // Once the sound has stopped, its id, its flag and the script variable are cleared together. A
    // variable left at its old number would make the next poll start the sound again.
    if (!m_music.take_new_sound_stopped())
        return;
    m_media.new_sound_id = 0;
    m_music.new_sound_on = false;
    m_story.vars.set("newsound", 0);
}

// The script variable "newsound" is both request and state: missing or 0 means no sound. When it
// goes from 3 to 5, one poll stops sound 3, starts sound 5 and stores 5 as the id. Later polls
// with 5 change nothing while it sounds, and set the variable to 0 when it has ended.
Task<void> Engine::poll_new_sound_named(std::optional<std::string> name)
{
    apply_new_sound_fade_end();
    if (!m_story.vars.contains("newsound"))
        co_return;
    std::int32_t const k = m_story.vars.get("newsound");
    if (k == 0)
        co_return;
    bool const active = m_music.new_sound_active();
    // A different number cuts off the sound now playing; the same number lets it go on.
    if (k != m_media.new_sound_id) {
        m_music.stop_new_sound();
        m_music.new_sound_on = false;
    }
    if (!m_music.new_sound_on) {
        std::string file;
        if (name) {
            std::string_view rest = *name;
            // Every leading "WAV\" is removed, in upper or lower case, because the prefix is added
            // again below. Thus "wav\WAV\a.apc" ends as "WAV\a.apc".
            while (rest.size() >= 4 && quelvara_base::ascii_iequals(rest.substr(0, 4), "WAV\\"))
                rest.remove_prefix(4);
            file = std::string(rest);
        } else {
            auto const& table = m_game->build().new_sound_names;
            // This table is indexed from 0, unlike the music names. Since 0 already means no
            // sound, entry 0 is not reached from here.
            if (k < 0 || static_cast<std::size_t>(k) >= table.size()) {
                quelvara_base::log::warn(kPlaceTarget, "newsound={} out of the table", k);
                m_story.vars.set("newsound", 0);
                co_return;
            }
            file = table[static_cast<std::size_t>(k)];
        }
        std::string path = "WAV\\" + file;
        std::optional<audio::Pcm> pcm;
        if (m_game->contains(path)) {
            std::optional<ByteVec> bytes = co_await read_sound(path);
            if (bytes)
                pcm = music::apc_pcm(*bytes);
        }
        if (!pcm) {
            quelvara_base::log::warn(kPlaceTarget, "newsound={}: {} not played", k, path);
            // Without this reset each later poll would try the same sound and warn again.
            m_story.vars.set("newsound", 0);
            co_return;
        }
        m_music.start_new_sound(std::move(*pcm), m_settings.effects_volume);
        m_music.new_sound_on = true;
        m_media.new_sound_id = k;
        // A given name is reported as it came, prefix included; a name from the table is reported
        // without the prefix.
        emit(event::NewSound { k, name ? *name : file });
        co_return;
    }
    if (k == m_media.new_sound_id && !active) {
        m_music.stop_new_sound();
        m_music.new_sound_on = false;
        m_story.vars.set("newsound", 0);
    }
}

// A film's sound has the film's name with the extension APC and plays as sound 1, whatever the
// film: "a.b" gives "WAV\a.APC".
Task<void> Engine::cinema_new_sound(std::string film)
{
    apply_new_sound_fade_end();
    std::string name = "WAV\\" + replaced_ext(film, "APC");
    // Since all films share number 1, the poll would take a second film's sound for the one
    // already running. Clearing the flag makes it start the new file.
    if (cinema_sound_fix() && m_media.new_sound_id == 1)
        m_music.new_sound_on = false;
    // This must come before the poll, which returns at once when the variable is missing or 0.
    m_story.vars.set("newsound", 1);
    co_await poll_new_sound_named(std::move(name));
}

// ---------------------------------------------------------------- ambient sounds

void Engine::stop_ambient()
{
    if (m_ambient.active())
        m_ambient.stop_all(m_ambient_output);
}

Task<bool> Engine::ambient_enter_place()
{
    if (!m_location.index || *m_location.index >= m_world.wam.places.size())
        co_return true;
    // A copy, because the function is suspended several times below and a reference would dangle
    // if the list of places changed meanwhile.
    quelvara_data::wam::Place place = m_world.wam.places[*m_location.index];
    std::vector<std::string> files;
    for (auto const& f : m_world.wam.place_sound_files(place))
        files.push_back(f);
    co_await prefetch(std::move(files));
    m_ambient.set_effects_volume(m_settings.effects_volume);
    // The ambient code loads through read_sound, so these files get the same notices as the music.
    bool all = co_await m_ambient.enter_place(m_ambient_output, place, m_world.wam.ambient_objects,
        [this](std::string path) { return read_sound(std::move(path)); });
    // What was loaded is handed to the output and then cleared, so the next place does not hand it
    // over again.
    for (auto& v : m_ambient.loaded)
        m_ambient_output.load(v.object, v.variant, v.bytes);
    m_ambient.loaded.clear();
    co_return all;
}

namespace {

quelvara_data::wam::CentrePos listener_of(std::map<std::int32_t, quelvara_data::wam::CentrePos> const& centres, std::int32_t place)
{
    auto found = centres.find(place);
    return found == centres.end() ? quelvara_data::wam::CentrePos {} : found->second;
}

std::uint32_t chaptertime(con_script::Vars const& vars) { return static_cast<std::uint32_t>(vars.get("chaptertime")); }

} // namespace

// Does nothing unless ambient sounds are active and the location is a valid index into the places.
// The place's own number, not that index, is the key to its centre.
void Engine::ambient_frame()
{
    if (!m_ambient.active() || !m_location.index || *m_location.index >= m_world.wam.places.size())
        return;
    auto const& place = m_world.wam.places[*m_location.index];
    // A place whose sounds stand around the listener has a centre in the
    // world's list; one that lacks it hears them from the world's origin.
    if (!place.ambient_refs.empty() && !m_world.centre_list.empty() && !m_world.ambient_centres.contains(place.number))
        tell_list_lacks(m_world.centre_list, fmt::format("centre for place {}", place.number),
            "the place's sounds are not heard from where the player stands");
    m_ambient.frame(m_ambient_output, place, m_world.wam.ambient_objects, listener_of(m_world.ambient_centres, place.number),
        chaptertime(m_story.vars), m_view.warp.yaw, m_view.warp.pitch);
}

void Engine::ambient_prepare_glide(std::uint16_t to_place, std::uint32_t frames)
{
    if (frames == 0 || !m_location.index || *m_location.index >= m_world.wam.places.size())
        return;
    // The sounds are those of the place being left, but the listener's position is the centre of
    // the place the glide leads to.
    m_ambient.prepare_glide(m_world.wam.places[*m_location.index], m_world.wam.ambient_objects, listener_of(m_world.ambient_centres, to_place),
        frames, m_view.warp.yaw, m_view.warp.pitch);
}

void Engine::ambient_video_frame()
{
    if (!m_ambient.active() || !m_location.index || *m_location.index >= m_world.wam.places.size())
        return;
    // Unlike ambient_frame, this passes neither a listener's position nor the view's angles.
    m_ambient.video_frame(m_ambient_output, m_world.wam.places[*m_location.index], m_world.wam.ambient_objects, chaptertime(m_story.vars));
}

} // namespace quelvara_engine::engine
