// The game's place animations: loading a view's slots, the script's
// animation commands and the frame-table, hide and show operations with
// their trace lines.
#include "quelvara3_engine/core/game.h"

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

// Names an owner for the trace. Characters are looked up in their own section unless
// `objects_only` is set; every other kind uses the object names. Without an entry it gives kind
// and number, such as "1#40".
std::string Game::owner_name(std::int32_t kind, std::int32_t owner, bool objects_only) const
{
    namespace defs = quelvara2_data::defnames;
    if (m_defnames && owner >= 0) {
        auto const section = !objects_only && kind == place_anim::kCharacter ? defs::kCharacters : defs::kObjects;
        auto const entries = m_defnames->entries(section);
        if (static_cast<std::size_t>(owner) < entries.size())
            return entries[static_cast<std::size_t>(owner)].name;
    }
    return fmt::format("{}#{}", kind, owner);
}

// Moves the notes gathered by the slots into the game's events. It follows the loading of slots
// and each change of a frame table, so their messages are kept in the order of the operations.
void Game::keep_anim_notes()
{
    for (auto& n : m_anims.slots.take_notes())
        keep_event(n.level, std::move(n.text));
}

// Replaces all slots with those of the given view, using the shown records to tell the loader
// which owners are visible.
void Game::load_slots(std::int32_t view, std::span<const quelvara2_engine::script::Shown> shown)
{
    // The visibility callback holds this copy by reference, so the loader must not be used after
    // this function returns.
    std::vector<quelvara2_engine::script::Shown> const records(shown.begin(), shown.end());
    place_anim::Loader const loader {
        .files = m_files,
        .cache = m_anims.spw_cache,
        .world_name = place_anim::world_name(m_world),
        .random = [this] { return script_rand(); },
        .visibility = [&records](std::int32_t id, std::int32_t kind) -> std::optional<bool> {
            // The first record matching both id and kind decides. No match gives nullopt, which
            // the loader can tell apart from a record that says hidden.
            for (auto const& r : records) {
                if (r.id == id && r.kind == kind)
                    return r.shown != 0;
            }
            return std::nullopt;
        },
        .clock = m_clock.now,
    };
    std::string folder(place_anim::bank_folder(m_startup.config.warp_res));
    // Without a WAM the slots are still replaced, by a set built with no view data, so nothing of
    // the previous view remains.
    if (!m_wam) {
        m_anims.slots = place_anim::Slots(is_2004(), m_surface.is32(), std::move(folder));
        return;
    }
    m_anims.slots = place_anim::Slots::load_depth(loader, *m_wam, view, is_2004(), m_surface.is32(), std::move(folder));
    keep_anim_notes();
}

void Game::clear_frames(std::int32_t object)
{
    tr(fmt::format("clrf {}", owner_name(place_anim::kObject, object, true)));
    m_anims.slots.clear_frames(object);
}

// Finds the first slot of an owner. Slot 0 is a valid answer, so test the optional itself and not
// its value; the trace writes "-" for none.
std::optional<std::size_t> Game::slot_of_kind(std::int32_t kind, std::int32_t owner)
{
    auto const index = m_anims.slots.first_of(kind, owner);
    // The test spares building the text when there is no trace.
    if (m_trace)
        tr(fmt::format("slotof {} -> {}", owner_name(kind, owner, true), index ? std::to_string(*index) : std::string("-")));
    return index;
}

bool Game::add_frame(std::int32_t object, std::int32_t frame)
{
    tr(fmt::format("addf {} {}", owner_name(place_anim::kObject, object), frame));
    bool const done = m_anims.slots.add_frame(object, frame);
    keep_anim_notes();
    return done;
}

bool Game::sub_frame(std::int32_t object, std::int32_t frame)
{
    tr(fmt::format("subf {} {}", owner_name(place_anim::kObject, object), frame));
    bool const done = m_anims.slots.sub_frame(object, frame);
    keep_anim_notes();
    return done;
}

// Takes the owner before the kind, as the slots do, while owner_name takes the kind first. Both
// are plain integers, so the compiler will not catch a swap.
void Game::slot_hide(std::int32_t owner, std::int32_t kind)
{
    tr(fmt::format("hide {} kind {} arg 0", owner_name(kind, owner), kind));
    m_anims.slots.hide(owner, kind, m_clock.now);
}

void Game::slot_show(std::int32_t owner, std::int32_t kind, std::int32_t number)
{
    tr(fmt::format("show {} kind {} arg {}", owner_name(kind, owner), kind, number));
    m_anims.slots.show(owner, kind, number, m_clock.now);
}

// Notes which animation of the character is visible now, with -1 for none. Call it before hiding
// the character, or there is no number left for show_hidden to bring back.
void Game::remember_speaker(std::int32_t character)
{
    m_anims.speaker = place_anim::Speaker { character, m_anims.slots.visible_number(character).value_or(-1) };
}

void Game::show_hidden()
{
    // Taking the speaker out clears it, so a second call does nothing until remember_speaker is
    // called again.
    auto const speaker = std::exchange(m_anims.speaker, std::nullopt);
    if (!speaker || speaker->number == -1)
        return;
    tr(fmt::format("AnimShow({})", speaker->character));
    m_anims.slots.show(speaker->character, place_anim::kCharacter, speaker->number, m_clock.now);
}

// ---- Host operations ----

void Game::anim(host::AnimOp const& op)
{
    auto& slots = m_anims.slots;
    // In most commands `a` is the kind, `b` the owner and `c` the animation or frame number. Those
    // that pass only `b` and `c`, or `b` alone, leave the kind out.
    switch (op.tag) {
    case host::kAnimHide:
    // Tag 10 is handled exactly as a hide.
    case 10:
        slot_hide(op.b, op.a);
        break;
    case host::kAnimShow:
        slot_show(op.b, op.a, op.c);
        break;
    case host::kAnimPlay:
        tr_entity(owner_name(op.a, op.b), op.a, op.b, op.c, op.a, 2);
        slots.play(op.a, op.b, op.c);
        break;
    case host::kAnimContinue:
        slots.play_to_end(op.b);
        break;
    case host::kAnimStop:
        slots.stop(op.a, op.b);
        break;
    case host::kAnimGotoFrame:
        slots.go_to_frame(op.a, op.b, op.c, m_clock.now);
        break;
    case host::kAnimTheFrame:
        slots.set_animate(op.b, op.flag != 0);
        break;
    case host::kAnimAddFrame:
        // The result is dropped here; any notes have already been kept by add_frame.
        add_frame(op.b, op.c);
        break;
    case host::kAnimSupFrame:
        sub_frame(op.b, op.c);
        break;
    case host::kAnimChangeGoto:
        not_ported("the animation command ChangeAnimGotoPerso");
        break;
    // An unknown tag is ignored without a trace line.
    default:
        break;
    }
}

std::optional<std::int32_t> Game::anim_frame(std::int32_t owner)
{
    // Outside the 2004 edition the answer is nullopt even when the owner has a visible animation.
    if (!is_2004())
        return std::nullopt;
    return m_anims.slots.visible_frame(owner);
}

// Writes a trace line only; the slots are left as they are.
void Game::anim_cut(std::int32_t kind, std::int32_t owner, std::int32_t value)
{
    tr_entity(owner_name(kind, owner), kind, owner, value, kind, 1);
}

} // namespace quelvara3_engine::core
