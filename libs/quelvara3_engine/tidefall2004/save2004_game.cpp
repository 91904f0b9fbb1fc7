// Saving and restoring a running game of the 2004 edition: the save record
// built from the script and the game, and the restore of a named save with
// the player's character, the ship, the shown sprites, the click zones and
// the full-screen sprite.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/menu/saves.h"

#include "quelvara2_data/defnames.h"
#include "quelvara3_data/tidefall2004/dialog.h"
#include "quelvara3_data/tidefall2004/save.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::core {

namespace save2004 = quelvara3_data::tidefall2004_save;
namespace dn = quelvara2_data::defnames;
using quelvara_base::log::Level;

// Turns the running game into the text of a save record, and puts such a record back into the
// game. Saving gathers the script's variables, bag, subjects, shown sprites and flags, then adds
// the click zones, the full-screen sprite and the camera angles. Loading reads and checks the
// record first, clears followers and music, and hands the data to the script. What builds on the
// loaded script comes last: the player's number, the ship, the sprite slots, the zones and the
// full-screen sprite. That order matters, because those last steps read or overwrite what the
// script load leaves behind.
std::string Game::save_text_2004(Script& script)
{
    save2004::SaveGame2004 save;
    // Anything below 2, zero and negative numbers included, is saved as 1; from 2 upwards the
    // number goes in unchanged.
    save.current_cd = m_current_cd < 2 ? 1 : m_current_cd;
    auto const& state = m_menu_mode.saves;
    auto const date = menu::save_date(state.clock() + state.local_offset());
    save.date_and_time.assign(date.begin(), date.end());
    save.wam.assign(script.wam_name.begin(), script.wam_name.end());
    save.monde = static_cast<std::int32_t>(script.q3_state.world);
    save.vue = script.current_view.value_or(0);
    save.chapitre = script.key_value(quelvara2_engine::script::key::Chapter);

    // The shorter of the two sizes limits the copy: a script with 120 variables fills the first
    // 120 places and leaves the others as the record was constructed.
    auto const kept = std::min(script.vars.size(), save2004::kVariables);
    std::ranges::copy(std::span(script.vars).first(kept), save.variables.begin());
    // The save holds 300 variables; the definitions may name more, which
    // the player would silently lose.
    auto const named = std::max(script.vars.size(), script.defnames.entries(dn::kVariables).size());
    if (named > save2004::kVariables)
        note(Level::Warn, "Save: {} variables past {} are not kept in the save", named - save2004::kVariables, save2004::kVariables);

    std::span<const dn::Entry> names;
    // Without definitions the list stays empty, and every bag entry below is then saved with an
    // empty name.
    if (m_defnames)
        names = m_defnames->entries(dn::kObjects);
    for (auto const& entry : script.bag) {
        quelvara3_data::tokens::ByteString name;
        // The sign is tested before the cast, since a negative number would become a huge index.
        // An entry without a name is still pushed, so the saved bag keeps the script's length and
        // order.
        if (entry.object >= 0 && static_cast<std::size_t>(entry.object) < names.size()) {
            auto const& text = names[static_cast<std::size_t>(entry.object)].name;
            name.assign(text.begin(), text.end());
        }
        save.objects.push_back(std::move(name));
    }
    for (std::uint32_t n = 0; n < quelvara2_engine::script::subjects::kCharacters; ++n) {
        // A character without subjects gets no record, so the saved list can skip numbers; each
        // record carries its own.
        if (script.subjects.count(n) == 0)
            continue;
        quelvara3_data::save::Perso perso;
        perso.perso = static_cast<std::int32_t>(n);
        for (auto const& s : script.subjects.list(n))
            perso.subjects.push_back({ s.value, s.key, s.enabled != 0 });
        save.persos.push_back(std::move(perso));
    }
    for (auto const& shown : script.shown)
        save.hide_table.push_back({ shown.id, shown.kind, shown.shown });
    save.zone_table = m_zones2004.table.records();
    if (auto const& sprite = m_host2004.full_screen_sprite)
        save.spr_plein_ecran.assign(sprite->name.begin(), sprite->name.end());
    auto const [yaw, pitch] = m_camera.angles();
    auto const q = menu::camera_quaternion(yaw, pitch);
    for (std::size_t k = 0; k < q.size(); ++k)
        save.quaternion[k] = q[k];
    save.set_flags_from_table(script.flags);
    return save.write();
}

namespace {

// The last component of a saved sprite name, without blanks around it.
std::string sprite_leaf(quelvara3_data::tokens::Bytes saved)
{
    std::string text = quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(saved.data()), saved.size()));
    // Both kinds of separator count: "spr\map.spr " becomes "map.spr " here and loses its blank
    // below. A path that ends in a separator becomes empty.
    if (auto const cut = text.find_last_of("\\/"); cut != std::string::npos)
        text.erase(0, cut + 1);
    auto const blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    auto const first = std::ranges::find_if_not(text, blank);
    text.erase(text.begin(), first);
    return text;
}

} // namespace

bool Game::load_named_2004(std::string_view name)
{
    auto bytes = read_save_to_load(name);
    if (!bytes)
        return false;
    auto const read = save2004::SaveGame2004::read(*bytes);
    if (!read)
        return refuse_damaged_save(name, read.error());
    auto const& record = *read;
    // The checks stand before the first step that changes the game, so that a refused save does
    // not cost the player the running one.
    if (!save_loadable(name, record.wam) || !save_values_fit(name, record))
        return false;
    auto const data = menu::load_data(record);
    // Each place rebuilds its puzzle state from the restored flags.
    rearm_puzzles();

    // Followers and music do not survive a load.
    followers_2004(host::FollowerOp::Clear, "");
    stop_all_music_2004();

    auto loaded = with_script(
        [&](Script& s, host::Host& h) { return s.load_2004(h, data, std::span<const std::int32_t>(record.variables)); });
    // Both failures end here: no result from the script call, or a result of false.
    if (!loaded || !*loaded)
        return false;

    // The player's character.
    auto const player = m_script->var("PLAYERNAME");
    // An unset PLAYERNAME and a number that belongs to no player both give an empty value and lead
    // to the warning.
    auto const who = player ? quelvara3_data::tidefall2004_dialog::player_of_number(*player) : std::nullopt;
    if (who) {
        if (auto const number = player_name_2004(*who))
            m_script->set_var("PLAYERNAME", *number);
    } else {
        note(Level::Warn, "Load: PLAYERNAME {} is not a player perso", player ? fmt::format("Some({})", *player) : std::string("None"));
    }

    // The ship rolls on only when the save says so.
    if (m_script->var("TANGAGEWARP") != std::optional<std::int32_t>(1))
        m_ship.set(m_camera, false, {});

    restore_shown_2004(record.hide_table);

    if (m_wam)
        tidefall2004::restore_zones(*m_wam, m_zones2004.table, record.zone_table);
    else
        m_zones2004.table.assign(record.zone_table);

    // An empty leaf means that no full-screen sprite was saved, so none is asked for.
    if (auto const leaf = sprite_leaf(record.spr_plein_ecran); !leaf.empty())
        spr_plein_ecran_2004(leaf);
    return true;
}

void Game::restore_shown_2004(std::span<const save2004::HideEntry> saved)
{
    auto& shown = m_script->shown;
    // The script's list is replaced whole, not merged.
    shown.clear();
    for (auto const& entry : saved)
        shown.push_back({ entry.id, entry.type, static_cast<std::uint8_t>(entry.etat != 0 ? 1 : 0) });
    auto const slots = m_anims.slots.slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto& slot = slots[i];
        // Id and kind must both match, as the same id may occur under another kind. A slot without
        // a saved entry keeps its present visibility.
        auto const entry = std::ranges::find_if(saved, [&](save2004::HideEntry const& e) { return e.id == slot.owner_id && e.type == slot.owner_kind; });
        if (entry == saved.end())
            continue;
        // One slot of an owner shows at a time: the first one the save asks for.
        bool const other_shown = std::ranges::any_of(slots, [&](auto const& other) {
            return &other != &slot && other.owner_id == slot.owner_id && other.owner_kind == slot.owner_kind && other.visible;
        });
        // Slots change as the loop goes, so an earlier choice blocks a later one: if slots 2 and 3
        // of one owner are both hidden and their entry holds 1, slot 2 turns on and slot 3 stays
        // hidden.
        slot.visible = entry->etat == 1 && !other_shown;
    }
}

} // namespace quelvara3_engine::core
