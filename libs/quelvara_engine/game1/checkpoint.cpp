// The game-1 engine's saves: the players file, taking over the game
// folder's saves, and writing and loading checkpoints through the save store.
#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/script_state.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quelvara_engine::engine {

namespace {

// Moves the engine's state into and out of the save store. The players table gives a slot its
// letter and the number of its last chapter, and the two together name the checkpoint entry.
// Writing records the chapter in that table and saves both files; loading takes the number from
// the table to find the entry again. A load restores the world first, because a missing world
// turns it into a new game, then the bar, settings and script state, and sets the pending place
// after the chapter hook has run.
constexpr char kCheckpointLog[] = "quelvara_engine::checkpoint";
constexpr std::size_t kLastSlot = saves::kSlotCount - 1;

std::uint8_t capped(std::uint32_t v) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 127)); }

// Each volume byte capped at 127.
std::uint32_t capped_word(std::uint32_t word)
{
    // Bytes are capped one at a time from the low end, so a high one cannot spill into its
    // neighbour: 0xFF407F80 becomes 0x7F407F7F.
    std::uint32_t out = 0;
    for (unsigned i = 0; i < 4; ++i)
        out |= std::uint32_t { capped((word >> (8 * i)) & 0xFF) } << (8 * i);
    return out;
}

} // namespace

// ---------------------------------------------------------------- players file

void Engine::load_players()
{
    if (auto stored = m_store->read(saves::kPlayersEntry)) {
        if (auto read = saves::Players::read_rows(*stored, m_ui.player_placeholder, false)) {
            m_ui.players = std::move(*read);
            m_ui.players.five_entries = m_game->build().five_player_entries;
            return;
        }
        // Kept aside, so that the new players file written below or at the
        // next save does not replace the player's names without a trace.
        quelvara_base::log::warn(kCheckpointLog, "{} not understood; a new players file", saves::kPlayersEntry);
        m_store->keep_aside(saves::kPlayersEntry, "not a players file");
    } else if (auto why = m_store->unreadable_entry(saves::kPlayersEntry)) {
        // Something under the name that cannot be read (a folder, a FIFO,
        // far too long) is not taken for a missing file and written over.
        m_store->keep_aside(saves::kPlayersEntry, quelvara_base::message(why->reason));
    }
    // The edition says whether its players file keeps five entries, also
    // for a new file.
    m_ui.players = saves::Players::fresh(m_ui.player_placeholder);
    m_ui.players.five_entries = m_game->build().five_player_entries;

    // Without a game folder source the fresh table stays in memory and nothing is written here; a
    // later save_players() puts it in the store.
    auto source = m_game->source();
    if (!source)
        return;
    auto original = source->read(saves::kPlayersEntry);
    if (!original)
        return;
    auto taken = saves::Players::read_rows(*original, m_ui.player_placeholder, false);
    if (!taken) {
        quelvara_base::log::warn(kCheckpointLog, "{} of the game folder not understood", saves::kPlayersEntry);
        return;
    }
    taken->five_entries = m_game->build().five_player_entries;
    std::size_t copied = 0;
    for (std::size_t slot = 0; slot < saves::kSlotCount; ++slot) {
        std::uint8_t letter = taken->letters[slot];
        if (letter == 0)
            continue;
        // The counter has to be wider than the chapter byte: a std::uint8_t would wrap from 255 to
        // 0 and the loop would not end.
        for (unsigned chapter = 0; chapter < 256; ++chapter) {
            std::string name = saves::checkpoint_name(letter, static_cast<std::uint8_t>(chapter));
            // A refused name ends the search for this letter, not just for this chapter.
            if (!is_safe_entry_name(name))
                break;
            auto bytes = source->read(name);
            if (!bytes)
                continue;
            // Parsing serves as a test here; the bytes go into the store as they were read.
            if (!saves::Checkpoint::parse(*bytes)) {
                quelvara_base::log::warn(kCheckpointLog, "{}: not a checkpoint", name);
                continue;
            }
            // A checkpoint of the save store (its players file lost or kept
            // aside) is the player's own: the game folder's never replaces it.
            if (m_store->read(name) || m_store->unreadable_entry(name)) {
                quelvara_base::log::warn(kCheckpointLog, "{}: already in the save store, kept; the game folder's is not taken over", name);
                continue;
            }
            if (m_store->write(name, *bytes))
                ++copied;
            else
                quelvara_base::log::warn(kCheckpointLog, "{}: could not be copied into the save store", name);
        }
    }
    quelvara_base::log::info(kCheckpointLog, "{} of the game folder taken over: {} players, {} checkpoints",
        saves::kPlayersEntry, taken->player_count(), copied);
    m_ui.players = std::move(*taken);
    save_players();
}

// A failure is logged and returned as false, but the table in memory keeps its changes, so a later
// call can still store them.
bool Engine::save_players()
{
    if (auto const written = m_store->write(saves::kPlayersEntry, m_ui.players.to_bytes()); !written) {
        quelvara_base::log::warn(kCheckpointLog, "{} could not be written: {}", saves::kPlayersEntry, written.error().reason);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- checkpoints

std::string Engine::checkpoint_entry(std::uint8_t for_chapter) const
{
    // No current player counts as slot 0 and an index past the end as the last slot, so the table
    // is not indexed out of range.
    return m_ui.players.checkpoint_name(std::min(m_ui.current_player.value_or(0), kLastSlot), for_chapter);
}

// Takes the slot's chapter number from the players table and reads the entry of that name. An
// entry that cannot be read and one that does not parse both come back as nullopt, which
// load_checkpoint() answers with a new game.
std::optional<saves::Checkpoint> Engine::player_checkpoint()
{
    std::size_t slot = std::min(m_ui.current_player.value_or(0), kLastSlot);
    std::string name = checkpoint_entry(m_ui.players.numbers[slot]);
    auto bytes = m_store->read(name);
    if (!bytes)
        return std::nullopt;
    auto parsed = saves::Checkpoint::parse(*bytes);
    if (!parsed) {
        // The load starts a new game instead, whose checkpoint of this
        // chapter would replace the damaged file: it is kept aside first.
        quelvara_base::log::warn(kCheckpointLog, "{}: not a checkpoint", name);
        m_store->keep_aside(name, "not a checkpoint");
    }
    return parsed;
}

// Fills a record from the story, location, bar and settings plus the script's counters and values,
// then stores it and the players file. The result speaks for the checkpoint entry alone:
// save_players() logs its own failure, and that does not change what is returned.
bool Engine::write_checkpoint(scripts::ScriptState const& script)
{
    std::size_t slot = std::min(m_ui.current_player.value_or(0), kLastSlot);
    auto chapter_byte = static_cast<std::uint8_t>(m_story.chapter);

    saves::Checkpoint c;
    std::string_view path = wam_path();
    c.set_wam_path(path);
    c.chapter = chapter_byte;
    c.flag = m_story.checkpoint_flag;
    // No pending place is stored as 0. load_checkpoint() does not read this pair back; it makes
    // current_place the pending one.
    c.pending_place = c.pending_place_again = m_location.pending.value_or(0);
    std::uint32_t place = 0;
    if (m_location.index && *m_location.index < m_world.wam.places.size())
        place = m_world.wam.places[*m_location.index].number;
    c.current_place = c.current_place_again = place;
    c.kept_place = m_location.departure_view;
    c.perso_counter = script.perso_counter;
    // Each entry's icon: its override, else its object's place in the
    // object-icon table, else 0.
    for (std::size_t i = 0; i < m_bar.inventory.size() && i < saves::kMaxInventory; ++i) {
        // On loading, this icon becomes the entry's override, even when it is 0.
        auto icon = bar::entry_icon(m_bar.inventory, m_bar.icon_overrides, m_game->build().object_icons, i);
        c.inventory.push_back({ static_cast<std::uint32_t>(m_bar.inventory[i]), 1, static_cast<std::uint8_t>(icon.value_or(0)) });
    }
    std::copy_n(script.counters.begin(), std::min(script.counters.size(), saves::kCounterBytes), c.counters.begin());
    c.values = script.values;
    c.guest_count = m_bar.guests.count;
    for (std::size_t g = 0; g < saves::kGuestCount; ++g)
        c.guests[g] = { m_bar.guests.ids[g], m_bar.guests.sprites[g] };
    for (std::int32_t id : m_bar.hidden_characters) {
        if (c.hidden.size() == saves::kMaxHidden)
            break;
        c.hidden.push_back(static_cast<std::int16_t>(id));
    }
    c.subtitles = m_settings.subtitles ? 1 : 0;
    c.panorama_mode = m_settings.orvi3d_mode2 ? 1 : 0;
    c.volumes = m_settings.volume_word;
    c.disc = m_world.current_disc;

    // player_checkpoint() finds the entry through this number, so it has to match the chapter in
    // the name below.
    m_ui.players.numbers[slot] = chapter_byte;
    std::string name = m_ui.players.checkpoint_name(slot, chapter_byte);
    auto const written = m_store->write(name, c.to_bytes());
    if (written)
        emit(event::CheckpointWritten { name });
    else
        quelvara_base::log::error(kCheckpointLog, "{}: the checkpoint could not be written: {}", name, written.error().reason);
    save_players();
    return written.has_value();
}

// Once the new game has been set up, the music level is taken from the second byte of the volume
// word and given to both the settings and the fade: 0x7F406020 gives 0x60, which is 96.
Task<void> Engine::new_game_from_load(hooks::ScriptHooks& hooks)
{
    co_await new_game(hooks, false);
    m_settings.music_full_level = static_cast<std::uint8_t>((m_settings.volume_word >> 8) & 0xFF);
    m_music.fade_mut().full_level = m_settings.music_full_level;
}

Task<void> Engine::load_checkpoint(hooks::ScriptHooks& hooks, bool)
{
    stop_ambient();
    m_story.vars.set("objetenmain", 0);

    std::optional<saves::Checkpoint> loaded = player_checkpoint();
    if (!loaded) {
        co_await new_game_from_load(hooks);
        co_return;
    }
    saves::Checkpoint const& c = *loaded;
    m_world.current_disc = std::max<std::uint8_t>(c.disc, 1);
    m_bar.hidden_characters.clear();
    for (std::int16_t id : c.hidden)
        m_bar.hidden_characters.push_back(id);
    std::string world = c.wam_name();
    auto end = std::find(c.wam_path.begin(), c.wam_path.end(), std::uint8_t { 0 });
    // Clearing the buffer first keeps a shorter path from leaving a tail of the old one, and
    // copying at most kWamPathSize - 1 bytes keeps a closing zero.
    std::fill(m_wam_path.begin(), m_wam_path.end(), '\0');
    std::copy(c.wam_path.begin(), std::min(end, c.wam_path.begin() + (kWamPathSize - 1)), m_wam_path.begin());

    // The stored path names a world of the game folder: only its last
    // component is used, and one that would still leave the folder is
    // treated as a missing world.
    bool world_loaded = false;
    if (!world.empty() && world != "." && world != ".." && stays_in_game_folder("WAM\\" + world))
        world_loaded = co_await load_wam(world);
    if (!world_loaded) {
        quelvara_base::log::error(kCheckpointLog, "checkpoint: {} missing, new game", world);
        co_await new_game_from_load(hooks);
        co_return;
    }

    // The record's field is wider than the engine's, so a larger value is held at 0xFFFF; a plain
    // cast would turn 0x10001 into 1.
    m_location.departure_view = static_cast<std::uint16_t>(std::min<std::uint32_t>(c.kept_place, 0xFFFF));
    m_story.checkpoint_flag = c.flag;
    m_story.chapter = c.chapter;
    m_location.pending.reset();
    m_location.index.reset();
    m_location.number.reset();
    m_bar.inventory.clear();
    m_bar.icon_overrides.clear();
    m_bar.bar_state.scroll = 0;
    for (std::size_t i = 0; i < c.inventory.size(); ++i) {
        m_bar.inventory.push_back(static_cast<std::int32_t>(c.inventory[i].object));
        m_bar.icon_overrides.emplace_back(c.inventory[i].icon);
    }
    m_bar.guests.clear();
    // The count is limited first because it drives the loop below, which indexes the guest arrays.
    m_bar.guests.count = static_cast<std::uint8_t>(std::min<std::size_t>(c.guest_count, saves::kGuestCount));
    for (std::size_t g = 0; g < m_bar.guests.count; ++g) {
        m_bar.guests.ids[g] = c.guests[g].id;
        m_bar.guests.sprites[g] = c.guests[g].sprite;
    }
    m_settings.subtitles = c.subtitles != 0;
    m_settings.orvi3d_mode2 = c.panorama_mode != 0;
    // apply_volumes() hands the music byte on without a cap of its own, so the word is capped
    // before it is stored.
    m_settings.volume_word = capped_word(c.volumes);
    apply_volumes();

    scripts::ScriptState script;
    script.counters.assign(c.counters.begin(), c.counters.end());
    script.values = c.values;
    script.perso_counter = c.perso_counter;
    hooks.restore_script_state(*this, script);
    m_story.vars.set("zoom", 0);
    m_story.vars.set("newsound", 0);
    // The flag stays set for the whole awaited call, also while the coroutine is suspended.
    m_story.checkpoint_hold = true;
    co_await hooks.chapter_loaded(*this, static_cast<std::int32_t>(c.chapter), true);
    m_story.checkpoint_hold = false;

    // A number that does not fit 16 bits leaves the pending place as the hook left it. The 0
    // stored for no place does fit, and is set as pending.
    if (c.current_place <= 0xFFFF)
        m_location.pending = static_cast<std::uint16_t>(c.current_place);
    m_location.arrival_request = false;
    m_location.arrival_from_departure = true;
    emit(event::CheckpointLoaded { checkpoint_entry(c.chapter) });
}

// ---------------------------------------------------------------- volumes

void Engine::apply_volumes()
{
    // From the low byte up the word holds master, music, effects and voices: 0x50604020 gives 32,
    // 64, 96 and 80. Mixer, new sounds and voices get capped values, while the music level, the
    // effects setting and the ambient sounds get the byte as it is.
    std::uint32_t const word = m_settings.volume_word;
    m_mixer.set_master(capped(word & 0xFF));
    m_settings.music_full_level = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    m_settings.effects_volume = static_cast<std::uint8_t>((word >> 16) & 0xFF);
    m_music.set_new_sound_volume(capped(m_settings.effects_volume));
    m_music.fade_mut().full_level = m_settings.music_full_level;
    m_ambient.set_effects_volume(m_settings.effects_volume);
    m_settings.voices_volume = capped((word >> 24) & 0xFF);
}

} // namespace quelvara_engine::engine
