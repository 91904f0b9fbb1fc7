// Clicks on the place's characters and objects and on the guests: the
// subject menu and the answering /Con section, the pick-up of objects into
// the inventory bar, and the speaker-code table of dialogue lines.
#include "quelvara_engine/game1/characters.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/scripts.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace quelvara_engine::scripts {

namespace {

constexpr char kCharactersLog[] = "quelvara_engine::scripts";

struct SpeakerCode {
    std::string_view code;
    std::int32_t id;
};

// Scanned in this order; the last code that begins the speaker text wins,
// so "Reinem" (561) beats "Rein" (560).
constexpr std::array<SpeakerCode, 64> kSpeakerCodes { {
    { "Agat", 520 }, { "agat", 520 }, { "Lasc", 521 }, { "lasc", 521 }, { "Melj", 522 }, { "melj", 522 },
    { "Sorc", 567 }, { "sorc", 567 }, { "Gard", 604 }, { "gard", 604 }, { "Sold", 604 }, { "Pech", 524 },
    { "pech", 524 }, { "Acty", 524 }, { "acty", 524 }, { "Creo", 525 }, { "creo", 525 }, { "Chas", 540 },
    { "chas", 540 }, { "Passant9", 602 }, { "passant9", 602 }, { "Carv", 602 }, { "carv", 602 },
    { "Passant6", 601 }, { "passant6", 601 }, { "Passante7", 606 }, { "passante7", 606 }, { "Hect", 543 },
    { "hect", 543 }, { "Cuis", 551 }, { "cuis", 551 }, { "Seth", 514 }, { "seth", 514 }, { "Rein", 560 },
    { "rein", 560 }, { "Reinem", 561 }, { "reinem", 561 }, { "Reinep", 562 }, { "reinep", 562 }, { "Garc", 526 },
    { "garc", 526 }, { "Servan", 609 }, { "servan", 609 }, { "Servag", 582 }, { "servag", 582 }, { "Chie", 650 },
    { "chie", 650 }, { "Anna", 663 }, { "anna", 663 }, { "Escl", 597 }, { "escl", 597 }, { "Enne", 667 },
    { "Hona", 682 }, { "hona", 682 }, { "Sama", 683 }, { "sama", 683 }, { "Naka", 684 }, { "naka", 684 },
    { "Lona", 576 }, { "lona", 576 }, { "JPil", 571 }, { "jpil", 571 }, { "Gimb", 563 }, { "gimb", 563 },
} };

std::string subject_text(std::optional<std::int32_t> subject)
{
    return subject ? fmt::format("Some({})", *subject) : std::string("None");
}

} // namespace

// There is no early exit, because a later and longer code must be able to override an earlier one.
// Matching is case-sensitive and by prefix, and a speaker no code begins, such as "Passant2",
// gives 0.
std::int32_t speaker_id(std::string_view speaker)
{
    std::int32_t id = 0;
    for (auto const& c : kSpeakerCodes) {
        if (speaker.starts_with(c.code))
            id = c.id;
    }
    return id;
}

// ---------------------------------------------------------------- hooks

Task<void> Scripts::npc_click(Engine& engine, std::int32_t sprite)
{
    if (sprite < kFirstCharacterId)
        co_await click_object(engine, sprite);
    else
        co_await interact_npc(engine, sprite);
}

Task<void> Scripts::talk_to_guest(Engine& engine, std::int32_t guest)
{
    // Must be set before the call: interact_npc reads it to decide whether to hide the other
    // guests.
    engine.bar().bar_state.guest_talk = true;
    co_await interact_npc(engine, guest);
    // An object given to the guest ends the talk before its clean-up; the
    // flag must not outlive it, or the next character's talk would hide the
    // guests.
    engine.bar().bar_state.guest_talk = false;
}

// ---------------------------------------------------------------- objects

Task<void> Scripts::click_object(Engine& engine, std::int32_t object)
{
    // Set before the click section runs, so that its script can see which object was clicked.
    engine.story().vars.set("clicperso", object);
    co_await run_con_click(engine);
    // The awaited section may have ended the game, asked to stop or left no current place, and the
    // pick-up needs a place number, so all of these are checked again here.
    if (engine.stop_or_exit() || engine.story().vars.get("gameover") != 0 || !engine.location().number)
        co_return;
    auto const place = static_cast<std::int16_t>(*engine.location().number);
    auto rows = quelvara_data::sprite_list::object_pickup_rows(engine.world().place_sprites, place, object);
    for (std::size_t row : rows) {
        if (engine.stop_or_exit())
            break;
        // The rows were worked out once, before the loop, and display_pickup suspends on each
        // pass, so every index is checked against the sprite list as it is now.
        if (row >= engine.world().place_sprites.size())
            continue;
        // The id and icon are copied out before hide_perso is called, so the steps below do not
        // depend on the row staying as it was.
        std::int32_t const id = engine.world().place_sprites[row].id;
        std::uint8_t const icon = engine.world().place_sprites[row].link;
        engine.hide_perso(id);
        // With several rows, each pass overwrites the object in hand, so the last one picked up is
        // the one held. A full inventory skips only the push; the object is still hidden and held.
        engine.story().vars.set("objetenmain", id);
        engine.bar().bar_state.held_icon = bar::HeldIcon { id, icon };
        if (engine.bar().inventory.size() < kPickupInventoryLimit)
            bar::inventory_push(engine, id, icon);
        else
            quelvara_base::log::warn(kCharactersLog, "inventory full, object {} not added", id);
        co_await bar::display_pickup(engine, *this);
    }
}

// ---------------------------------------------------------------- characters

bool Scripts::section_playable(con_script::ConSection const& section) const
{
    return section.star || std::int32_t { play_counter(section.number) } < section.count;
}

// With an object in hand, the click section answers and the talk is skipped. Otherwise the player
// may choose a subject, one matching section of the script is played, and the state changed for
// the talk is put back at the end.
Task<void> Scripts::interact_npc(Engine& engine, std::int32_t perso)
{
    engine.story().vars.set("clicperso", perso);
    if (engine.story().vars.get("objetenmain") != 0) {
        // An object given to the character: its click section answers.
        engine.bar().bar_state.object_given = true;
        co_await run_con_click(engine);
        engine.bar().bar_state.object_given = false;
        // Emptying the hand makes the next click on a character an ordinary talk again.
        engine.story().vars.set("objetenmain", 0);
        co_return;
    }
    engine.story().script_running = true;
    // A copy taken before any guest is hidden, so that the whole row can be restored after the
    // talk.
    auto const kept_sprites = engine.bar().guests.sprites;

    // Stays empty for a character outside the subject range. No menu is shown then, and the scan
    // below runs without a chosen subject.
    std::vector<std::uint8_t> enabled;
    if (perso >= kFirstCharacterId && perso <= kLastSubjectCharacter)
        enabled = m_subjects.of(perso);
    std::optional<std::int32_t> chosen;
    if (engine.bar().bar_state.guest_talk) {
        // Only the guest being talked to stays drawn.
        for (std::size_t i = 0; i < engine.bar().guests.present(); ++i) {
            if (engine.bar().guests.ids[i] != perso)
                engine.bar().guests.sprites[i] = bar::kNoSprite;
        }
    }
    if (!enabled.empty()) {
        // The menu itself reports the choice (the SubjectMenu event).
        chosen = co_await m_presenter->subject_menu(engine, perso, enabled);
    }

    // The menu suspends, so a stop may have been requested meanwhile. The clean-up after this
    // block runs in either case.
    if (!engine.stop_or_exit()) {
        m_scratch.fill(0);
        std::optional<std::size_t> taken;
        // Takes the first section that fits, so script order decides. If subject 12 is chosen and
        // the playable sections list 15, then 12, then nothing, the first is passed over and the
        // second is taken. A section without subjects fits any choice, so placed earlier it would
        // win.
        for (std::size_t i = 0; i < m_script.sections.size(); ++i) {
            auto const& section = m_script.sections[i];
            if (!section.is_con || !section_playable(section) || !condition_holds(engine, section))
                continue;
            bool const listed = !section.subjects.empty();
            if (chosen) {
                auto has = [&](auto const& list) { return std::find(list.begin(), list.end(), *chosen) != list.end(); };
                if (!listed || (has(section.subjects) && has(enabled))) {
                    taken = i;
                    break;
                }
                continue;
            }
            // Without a choice, only the first playable section is considered. If it lists
            // subjects while the character has some enabled, as when the menu gives no choice,
            // nothing plays, and the break below keeps later sections from being tried.
            if (!listed || enabled.empty())
                taken = i;
            break;
        }
        if (taken && !engine.stop_or_exit()) {
            // Copied rather than referenced, so it stays valid if the script's sections change
            // while play_section is suspended.
            auto const section = m_script.sections[*taken];
            // Counted before playing, so a section that is interrupted has still used up one of
            // its plays.
            bump_counter(section.number);
            co_await play_section(engine, section, "con", std::nullopt);
        } else if (!taken) {
            quelvara_base::log::debug(kCharactersLog, "perso {}: nothing to play (subject {})", perso, subject_text(chosen));
        }
    }

    // Reached after a stop as well as after a normal talk, so script_running does not stay set and
    // the hidden guests come back. A new early return above would have to repeat these resets.
    engine.story().script_running = false;
    engine.ui().menu_request = false;
    engine.story().vars.set("clicperso", 0);
    if (engine.bar().bar_state.guest_talk) {
        engine.bar().guests.sprites = kept_sprites;
        engine.bar().bar_state.guest_talk = false;
    }
}

} // namespace quelvara_engine::scripts
