// The game-3 engine's side of the 2004 edition's sound: the script's music
// and sound commands, the music streams pumped and ticked by the frame step,
// and the film and sound tables read from the definitions file.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/tidefall2004/sfx.h"
#include "quelvara3_data/tokens.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cctype>

namespace quelvara3_engine::core {

namespace film = quelvara3_data::tidefall2004_film;

namespace {
// Script commands arrive as text and are passed on to a music player or a sound effect player,
// each called with a small bundle of engine state built for that call. Effects asked for by name
// first go through the table read from the definitions, which turns the name into the path used as
// the key for loading, playing and removing. Music needs two recurring steps: pumping feeds the
// streams and marks the ended slots, and ticking advances the player and drops idle effects. The
// tables have to be loaded before a name can be found.
constexpr char kSoundTarget[] = "quelvara3_engine::sfx2004";
}

music2004::GameBackend Game::music_backend_2004()
{
    return music2004::GameBackend(m_files, m_audio, m_seed, m_sound2004.streams, m_sound2004.opened);
}

// Built anew for each call, so the clock time and both volumes are the current ones. The trace
// pointer is null when no trace is kept.
sfx2004::Context Game::sfx_context_2004()
{
    auto const& config = m_startup.config;
    return sfx2004::Context {m_files, m_audio, m_clock.now, config.global_volume, config.sfx_volume, m_trace ? &*m_trace : nullptr};
}

// ---- Start-up ----

void Game::load_tables_2004(std::span<const std::uint8_t> defnames)
{
    m_sound2004.films = film::Cinematiques::parse(defnames);
    m_sound2004.sons = quelvara3_data::tidefall2004_sfx::sons(defnames);
}

void Game::init_music_2004()
{
    auto const& config = m_startup.config;
    // The general level is held between 0 and 99: a setting of 120 gives 99 and one of -5 gives 0.
    m_sound2004.music.set_general(float(std::clamp(config.global_volume, 0, 99)));
    apply_music_volume_2004(float(config.music_volume));
}

// ---- Music ----

void Game::start_music_2004(std::string_view text)
{
    auto backend = music_backend_2004();
    m_sound2004.music.start_musik_value(backend, text);
}

void Game::stop_music_2004(std::string_view text)
{
    auto backend = music_backend_2004();
    m_sound2004.music.stop_musik_value(backend, text);
}

void Game::fade_music_2004(std::string_view text)
{
    auto backend = music_backend_2004();
    m_sound2004.music.fade_musik_value(backend, text);
}

void Game::apply_music_volume_2004(float volume)
{
    auto backend = music_backend_2004();
    m_sound2004.music.apply(backend, volume);
}

void Game::stop_all_music_2004()
{
    auto backend = music_backend_2004();
    // Every slot is stopped in turn, whether or not it is in use.
    for (std::size_t slot = 0; slot < music2004::kSlots; ++slot)
        m_sound2004.music.stop(backend, slot, false);
}

// The slots returned by the stream pump are passed to the player as ended; without this link it
// would not learn from here that a stream ran out.
void Game::pump_music_2004()
{
    for (std::size_t slot : m_sound2004.streams.pump(m_audio))
        m_sound2004.music.set_ended(slot);
}

// The purge depends on the music being enabled; while it is off, this step leaves the loaded
// effects alone.
void Game::tick_music_2004()
{
    auto backend = music_backend_2004();
    m_sound2004.music.tick(backend);
    // Loaded sounds that are not playing are dropped at each tick.
    if (m_sound2004.music.enabled())
        m_sound2004.sfx.purge(sfx_context_2004());
}

// ---- Sound effects ----

std::optional<std::string> Game::sons_path(std::string_view name)
{
    // Only the leading run of ASCII letters, digits and underscores is looked up, so "door_1,
    // loop" searches for "door_1". The cast to unsigned char is required because isalnum is
    // undefined for negative values, and the test against 128 keeps out letters that a locale may
    // add.
    std::size_t run = 0;
    while (run < name.size() && (std::isalnum(static_cast<unsigned char>(name[run])) || name[run] == '_') &&
           static_cast<unsigned char>(name[run]) < 128)
        ++run;
    auto const key = quelvara3_data::tokens::bytes_of(name.substr(0, run));
    // The sound table has the same form as the film table, so the film table's lookup serves for
    // both.
    auto file = film::Cinematiques::file_of(m_sound2004.sons, key);
    if (!file) {
        quelvara_base::log::warn(kSoundTarget, "DefName_GetIdName : Nom de #SONS# inconnu:{}", name);
        return std::nullopt;
    }
    return "sfx\\" + quelvara_base::utf8_lossy(quelvara3_data::tokens::view_of(*file));
}

bool Game::load_sfx_2004(std::string_view name, std::int32_t kind, bool mono)
{
    return m_sound2004.sfx.load(sfx_context_2004(), name, kind, mono);
}

void Game::play_sfx_2004(std::string_view name) { m_sound2004.sfx.play(sfx_context_2004(), name); }

void Game::remove_sfx_2004(std::string_view name) { m_sound2004.sfx.remove(sfx_context_2004(), name); }

void Game::stop_all_sfx_2004() { m_sound2004.sfx.stop_all(sfx_context_2004(), m_sound2004.music.enabled()); }

void Game::anim_sounds_2004(std::span<const AnimSoundInput> shown, bool dialogue_running)
{
    m_sound2004.sfx.anim_sounds(sfx_context_2004(), shown, dialogue_running);
}

// Loading comes before playing, and both use the same path, so the effect that was just loaded is
// the one found. An unknown name has already been warned about by sons_path and plays nothing.
void Game::play_sound_2004(std::string_view name)
{
    if (auto path = sons_path(name)) {
        load_sfx_2004(*path, 0, false);
        play_sfx_2004(*path);
    }
}

// Stopping goes through removal, so the effect has to be loaded again before it can be heard;
// play_sound_2004 does that on each call.
void Game::stop_sound_2004(std::string_view name)
{
    if (auto path = sons_path(name))
        remove_sfx_2004(*path);
}

} // namespace quelvara3_engine::core
