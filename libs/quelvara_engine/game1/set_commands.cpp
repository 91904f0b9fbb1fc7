// The scripts' Set commands: running the commands that finish within the
// frame, and the table that sends the others to their players; the plain
// names set variables.
#include "quelvara_engine/game1/scripts.h"

#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace quelvara_engine::scripts {

namespace {

constexpr char kSetCommandsLog[] = "quelvara_engine::scripts";
// This value of "incperso" puts the counter back to 0; other non-zero values add one to it.
constexpr std::int32_t kIncPersoReset = 99;
// Discs 1 to 3 are asked by number; everything else means disc 4.
constexpr std::uint8_t kLastNumberedDisc = 3;
constexpr std::uint8_t kOtherDisc = 4;

} // namespace

void Scripts::set_timer(Engine& engine, bool second, std::int32_t seconds)
{
    engine.set_script_clock(second ? 2 : 1, seconds);
}

void Scripts::set_view_angle(Engine& engine, bool vertical, std::int32_t degrees)
{
    // This comes before the angles are read, so the angle of the axis that is not being set is
    // passed back as it stands after this call.
    engine.apply_view_keys();
    // Scripts give whole degrees while the view takes radians: 90 becomes about 1.5708.
    float radians = static_cast<float>(static_cast<double>(degrees) * 3.1415927410125732 / 180.0);
    if (vertical)
        engine.set_view(engine.view().warp.yaw, radians);
    else
        engine.set_view(radians, engine.view().warp.pitch);
    // The variable keeps the degrees as written, not the radians handed to the view.
    engine.story().vars.set(vertical ? "anglewarpy" : "anglewarpx", degrees);
}

void Scripts::sprite_anim_command(Engine& engine, std::string const& name, std::int32_t n)
{
    auto const& where = engine.location();
    // The last test keeps the place number a valid index into the rows. With sprite 0, no current
    // place or a number past the rows, the sprite work is skipped and the command's variable is
    // still cleared below.
    if (n != 0 && where.number && *where.number < engine.world().wsprframe_rows.size()) {
        auto const place = static_cast<std::int16_t>(*where.number);
        bool done = false;
        if (name == "newwspranim") {
            std::int32_t started = 0;
            // The started row is stored after a successful start; a failed one leaves the place's
            // previous row as it was.
            done = quelvara_data::sprite_list::start_place_sprite_anim(engine.world().place_sprites, place, n, started);
            if (done)
                engine.world().wsprframe_rows[*where.number] = started;
        } else {
            done = quelvara_data::sprite_list::stop_place_sprite_anim(engine.world().place_sprites, place, n);
        }
        if (!done) {
            quelvara_base::log::warn(kSetCommandsLog, "{}={}: no such sprite in view {}", name, n, *where.number);
            // A list read with rows but without its closing "FIN" line that
            // lacks the one a script names may have lost its last rows; a
            // list that closes is whole, and its scripts may well name a row
            // it never had.
            if (!engine.world().place_sprites.empty() && engine.world().place_sprites_unended
                && !engine.world().wam.sprite_list.empty())
                engine.tell_list_lacks("SPRLIST\\" + engine.world().wam.sprite_list, fmt::format("sprite {} for place {}", n, *where.number),
                    name == "newwspranim" ? "an animation of that place does not start" : "an animation of that place does not stop");
        }
        if (name == "stopwspranim")
            engine.story().vars.set("wsprframe", 0);
        engine.recomposite_sprite_layer();
    }
    engine.story().vars.set(name, 0);
}

void Scripts::inventory_command(Engine& engine, std::int32_t object, std::int32_t value)
{
    if (value != 0) {
        auto const& table = engine.game().build().object_icons;
        // The first match decides the icon. An object missing from the table leaves the icon index
        // unchanged, and the index moves even when the inventory is full and takes no new object.
        auto found = std::find(table.begin(), table.end(), object);
        if (found != table.end())
            engine.bar().bar_state.object_icon_index = static_cast<std::size_t>(found - table.begin());
        if (engine.bar().inventory.size() < kInventoryMax)
            bar::inventory_push(engine, object, std::nullopt);
    } else {
        engine.inventory_remove(object);
    }
}

// Parses one command and carries it out. Commands handled by the vue, chapter, changewam and play
// functions may take several frames, so callers must await this and expect the place or the script
// to have changed afterwards.
Task<void> Scripts::exec_set(Engine& engine, std::optional<std::int32_t> position, std::string text)
{
    std::string built;
    std::optional<con_script::ParsedSet> set;
    if (position && *position >= 0) {
        set = con_script::parse_con_set(m_names, m_script.text, static_cast<std::size_t>(*position), unknown_name(engine));
    } else {
        // A command without a position, or with a negative one, is wrapped as a script line so
        // that the same parser reads it: "vue=12" becomes "/set(vue=12)" and a line end.
        built = "/set(" + con_script::latin1_bytes(text) + ")\r\n";
        set = con_script::parse_con_set(m_names, built, 0, unknown_name(engine));
    }
    if (!set)
        co_return;
    // The positions in the parsed command index the text it was parsed from, so the list readers
    // must get that same text. `built` is declared outside the branch because this view may point
    // into it.
    std::string_view const source = position && *position >= 0 ? std::string_view(m_script.text) : std::string_view(built);
    engine.emit(engine::event::Set { text });

    if (set->is_invent) {
        inventory_command(engine, set->object, set->invent_value);
        co_return;
    }
    std::string const& name = set->name;
    std::int32_t const v = set->value;
    auto& vars = engine.story().vars;
    // For these commands zero means writing 0 to the variable; another value runs the action, and
    // the variable is not written here.
    auto zero_or = [&](auto action) {
        if (v != 0)
            action();
        else
            vars.set(name, 0);
    };

    if (name == "vue") {
        co_await set_vue(engine, v);
    } else if (name == "changewam") {
        co_await set_changewam(engine, set->arg.value_or(std::string()));
    } else if (name == "chapter") {
        co_await set_chapter(engine, v);
    } else if (name == "cinema" || name == "startmusik" || name == "stopmusik" || name == "loadmusik" || name == "delmusik"
        || name == "addguest" || name == "subguest" || name == "arcmagique") {
        co_await set_play_command(engine, name, v, source, set->value_pos);
    } else if (name == "time1" || name == "time2") {
        set_timer(engine, name == "time2", v);
    } else if (name == "disable") {
        bump_counter(v);
    } else if (name == "enablesuj" || name == "disablesuj") {
        // The subjects are read from the source text at the value's position, because one number
        // cannot hold a list.
        con_script::apply_con_subject_set(m_subjects, name, source, static_cast<std::size_t>(set->value_pos));
    } else if (name == "incperso") {
        // The size of the value does not count: with the counter at 4, a value of 7 gives 5, 99
        // gives 0, and 0 leaves 4.
        if (v != 0)
            m_perso_counter = v == kIncPersoReset ? 0 : m_perso_counter + 1;
        vars.set("incperso", 0);
    } else if (name == "newsound") {
        vars.set("newsound", v);
    } else if (name == "changecd") {
        // The subtraction wraps and is cut to eight bits, so 1 to 3 stay as they are, while 0
        // becomes 255 and then 256, which selects disc 4 like the other values above 3.
        int const d = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) - 1u) + 1;
        engine.world().requested_disc = d <= kLastNumberedDisc ? static_cast<std::uint8_t>(d) : kOtherDisc;
        vars.set("objetenmain", 0);
        engine.sys().double_click().pending = false;
        engine.sys().double_click().fired = true;
        engine.input_flags_reset();
    } else if (name == "showperso") {
        zero_or([&] { engine.show_perso(v); });
    } else if (name == "hideperso") {
        // Unlike "showperso", a value below 1 does nothing here and leaves the variable alone.
        if (v >= 1)
            engine.hide_perso(v);
    } else if (name == "showguest" || name == "hideguest") {
        engine.bar().guests_shown = name == "showguest";
    } else if (name == "tirfleche") {
        engine.navigation().bow_frame = 0;
        vars.set("tirfleche", v);
    } else if (name == "stopsound") {
        zero_or([&] { engine.stop_sound_command(); });
    } else if (name == "anglewarpx" || name == "anglewarpy") {
        set_view_angle(engine, name == "anglewarpy", v);
    } else if (name == "newwspranim" || name == "stopwspranim") {
        sprite_anim_command(engine, name, v);
    } else {
        // A name that matches no command above is an ordinary script variable.
        vars.set(name, v);
    }
}

} // namespace quelvara_engine::scripts
