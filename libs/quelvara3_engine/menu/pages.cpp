// The start page (five game slots and quit) and the main in-game page (load,
// save, tools, options, quit, back) of the menu engine.
#include "quelvara3_engine/menu/pass.h"

#include "quelvara3_data/save.h"

#include <array>

namespace quelvara3_engine::menu {

namespace {

// The 2004 edition's script labels of a new game, by slot 1 to 5.
constexpr std::array<std::int32_t, 5> kStartLabels2004 { 0, 999, 998, 997, 996 };
constexpr std::string_view kSuperCine = "(chapter=666)";

// The latest save of a slot: the numbers are asked for from 1 on, and the
// search ends at the first missing one (or at the highest number a slot
// lists, so that a host that answers yes to all cannot hold the frame).
std::optional<std::string> latest_save(MenuInput const& input, std::int32_t slot, Events& events)
{
    std::optional<std::string> latest;
    // Each question adds an Exists event, so with saves 1 and 2 present the list gains three
    // events (yes, yes, no) and the name of save 2 comes back. A gap ends the search: with 1, 2
    // and 4 present the result is still save 2. No save 1 gives none.
    for (std::int32_t k = 1; k <= kSlotRows; ++k) {
        std::string name = quelvara3_data::save::game_save_name(slot, k);
        if (!input.host.exists(name, events))
            break;
        latest = std::move(name);
    }
    return latest;
}

} // namespace

void Menus::start_page(MenuInput& input, Events& events)
{
    Result const r = run(Start, input, false, events);
    if (page_ready)
        return;
    Page* start = page_of(Start);
    std::optional<std::uint32_t> chosen;
    if (r.clicked && start && r.click_index < start->items.size()) {
        std::string const name = start->items[r.click_index].element.nomref;
        // A slot button's name is "BT_LOAD" plus one character, and that eighth character carries
        // the slot: "BT_LOAD3" gives '3' (48 + 3), so slot 3. A plain "BT_LOAD" has seven
        // characters and does not count.
        bool const slot_button = name.size() == 8 && name.starts_with("BT_LOAD");
        auto const digit = static_cast<std::uint8_t>(name.size() == 8 ? name[7] : 0);
        if (slot_button && !edition_2004) {
            std::uint32_t const n = static_cast<std::uint8_t>(digit - 48);
            chosen = n;
            events.push_back(ev::GameSlot { n });
            if (n == 5 && input.config && input.config->super_cine) {
                super_cine = true;
                events.push_back(ev::Command { std::string(kSuperCine) });
            } else if (auto latest = latest_save(input, static_cast<std::int32_t>(n), events)) {
                events.push_back(ev::Load { std::move(*latest) });
                // Only a load moves on to the main page; a new game leaves the current page as it
                // is.
                switch_to(Main);
            } else {
                events.push_back(ev::NewGame {});
            }
            // This edition sends BackToGame after all three outcomes; the 2004 branch below leaves
            // it out for a new game.
            events.push_back(ev::BackToGame {});
            click_epilogue(Start);
        } else if (slot_button && digit >= '1' && digit <= '5') {
            std::uint32_t const n = digit - '0';
            chosen = n;
            start->clear_pressed();
            events.push_back(ev::GameSlot { n });
            if (n == 5 && input.config && input.config->super_cine) {
                super_cine = true;
                events.push_back(ev::Command { std::string(kSuperCine) });
                events.push_back(ev::BackToGame {});
            } else if (auto latest = latest_save(input, static_cast<std::int32_t>(n), events)) {
                events.push_back(ev::Load { std::move(*latest) });
                switch_to(Main);
                events.push_back(ev::BackToGame {});
            } else {
                // The digit test above keeps n within 1 to 5, so n - 1 stays inside the table:
                // slot 2 gives label 999.
                events.push_back(ev::NewGameAt { kStartLabels2004[n - 1] });
            }
        } else if (name == "BT_QUIT") {
            if (edition_2004)
                start->clear_pressed();
            events.push_back(ev::Credits {});
        } else if (edition_2004) {
            start->clear_pressed();
        }
    } else {
        click_epilogue(Start);
    }

    // Once a game slot is known the main page can load, save and go back.
    std::uint32_t const slot = chosen.value_or(static_cast<std::uint32_t>(input.game_slot));
    // A slot picked in this frame wins over input.game_slot; 0 means that neither names one, and
    // the main page's buttons stay as they are.
    if (slot == 0)
        return;
    if (Page* main = page_of(Main)) {
        for (auto name : { "BT_LOAD", "BT_SAVE", "BT_BACK" }) {
            if (Item* it = main->item(name)) {
                it->element.selectable = true;
                it->element.clickable = true;
            }
        }
    }
}

void Menus::main_page(MenuInput& input, Events& events)
{
    Page* main = page_of(Main);
    // Set before the run because a pass draws the tooltip bubble only on an open page.
    if (main)
        main->open = true;
    Result const r = run(Main, input, false, events);
    if (!main || !r.clicked || r.click_index >= main->items.size()) {
        click_epilogue(Main);
        return;
    }
    // Sent for a click on any item of the page, ahead of whatever that button does.
    events.push_back(ev::SaveConfig {});
    // A BtImgAnime item left pressed would be set running again by each pass.
    main->clear_pressed();
    std::string const name = main->items[r.click_index].element.nomref;
    if (name == "BT_OUTIL") {
        switch_to(Tools);
    } else if (name == "BT_OPTION") {
        switch_to(OptionsPage);
    } else if (name == "BT_LOAD") {
        // The list is built before the switch, so it is filled by the time the load page first
        // runs.
        if (edition_2004)
            build_list_2004(input, events);
        else
            build_list(input, events);
        switch_to(LoadPage);
    } else if (name == "BT_SAVE") {
        if (!edition_2004) {
            if (Item* confirm = item()) {
                // Rewinds the item to frame 0 with the clock starting now, so its animation plays
                // from the beginning and not from where it last stopped.
                confirm->sprite = 0;
                confirm->anim_start = input.clock;
                confirm->anim_offset = 0.0f;
                confirm->hover_start = 0.0;
                confirm->running = true;
            }
        }
        switch_to(SavePage);
    } else if (name == "BT_QUIT") {
        switch_to(Start);
        // The click is used up here, so it is not left waiting for the page that comes next.
        click = 0;
        events.push_back(ev::LeaveGame {});
    } else if (name == "BT_BACK") {
        click = 0;
        events.push_back(ev::BackToGame {});
        if (!edition_2004) {
            events.push_back(ev::ReenterView {});
        } else if (reenter_view) {
            // In the 2004 edition the flag works once: the first return after it was set sends
            // ReenterView, later ones do not until it is set again. The other edition sends the
            // event on each return.
            reenter_view = false;
            events.push_back(ev::ReenterView {});
        }
    }
}

} // namespace quelvara3_engine::menu
