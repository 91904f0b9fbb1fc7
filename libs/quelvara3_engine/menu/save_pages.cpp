// The load page (the saves of the game slot, newest first, in blocks chosen
// with a slider; a click on a row loads it) and the save page (a yes/no
// confirmation drawn over the main page), with the load page's labels and
// thumbnails drawn after its pass.
#include "quelvara3_engine/menu/pass.h"
#include "quelvara3_engine/menu/saves.h"

#include "quelvara3_data/save.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::menu {

namespace {

constexpr char kSavePagesLog[] = "quelvara3_engine::menu";

std::int32_t side(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, INT32_MAX)); }

std::int32_t clamp32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

std::span<const std::uint8_t> bytes_of(std::string const& text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

// Row i of a list of 256 rows, "..." past it.
std::string const& row_of(std::vector<std::string> const& rows, std::int64_t i)
{
    static std::string const kNone = "...";
    return i >= 0 && static_cast<std::uint64_t>(i) < rows.size() ? rows[static_cast<std::size_t>(i)] : kNone;
}

// Save buttons of the load page: "SAVE1" to "SAVE6" (2004: to "SAVE4").
std::optional<std::int32_t> save_button(std::string_view name, bool edition_2004)
{
    std::int32_t const buttons = edition_2004 ? 4 : 6;
    for (std::int32_t b = 1; b <= buttons; ++b)
        if (name == fmt::format("SAVE{}", b))
            return b;
    return std::nullopt;
}

} // namespace

// ---- Load page ---------------------------------------------------------------

void Menus::load_page(MenuInput& input, Events& events)
{
    if (!page_ready) {
        if (!edition_2004) {
            set_open(Main, false);
            set_open(LoadPage, false);
            if (wait_for_lead(Main, "BT_LOAD", input))
                return;
        }
        page_ready = true;
        set_open(Main, true);
        set_open(LoadPage, true);
        list_page = 0;
        if (Page* p = page_of(LoadPage)) {
            if (Item* slider = p->item("SL_LOAD"))
                slider->sprite = 0;
        }
        click_epilogue(LoadPage);
        if (!edition_2004)
            slots_geometry = slot_layout(side(width));
        return;
    }

    Result const r = run(LoadPage, input, true, events);
    Page* p = page_of(LoadPage);
    if (!p)
        return;
    if (r.dragged) {
        // The slider picks the block; a frame with a drag looks at no click.
        if (r.drag_index < p->items.size() && p->items[r.drag_index].element.nomref == "SL_LOAD")
            list_page = p->items[r.drag_index].sprite;
        return;
    }
    if (r.clicked && r.click_index < p->items.size()) {
        std::string const name = p->items[r.click_index].element.nomref;
        if (name == "BT_BACK") {
            switch_to(Main);
            p->tooltip.reset();
        } else if (auto const button = save_button(name, edition_2004)) {
            LoadRow const row { slot_count, list_page, *button };
            auto const file = load_row_file(row, input.game_slot, edition_2004, slot_names, input.fix_load_rows);
            if (file && input.host.exists(*file, events)) {
                events.push_back(ev::Load { *file });
                switch_to(Main);
                events.push_back(ev::BackToGame {});
            }
        }
    }
    click_epilogue(LoadPage);
}

// Game 3: six labels aligned to the bottom of boxes one row step apart,
// then the thumbnails of the block.
void Menus::draw_save_list(MenuInput const& input, core::px::Surface& screen)
{
    auto const& g = slots_geometry;
    for (std::int32_t k = 0; k < 6; ++k) {
        std::int64_t const i = std::max<std::int64_t>(0, 5 * std::int64_t(list_page) + k);
        std::string const& label = row_of(slot_labels, i);
        text::TextBox const box { g[1], 10, g[4], clamp32(std::int64_t(g[0]) - g[4] - std::int64_t(k) * g[5]), text::TextBox::Left,
            text::TextBox::Bottom };
        print(input.texts, screen, text::Default, bytes_of(label), box);
    }
    set_thumbnails(input, true);
}

// 2004: four rows, each with its label beside its thumbnail and a frame
// shown behind the rows that hold a save.
void Menus::draw_save_list_2004(MenuInput const& input, core::px::Surface& screen)
{
    Page* p = page_of(LoadPage);
    if (!p)
        return;
    std::int32_t const w = side(width);
    for (std::int32_t b = 1; b <= 4; ++b) {
        Item* thumb = p->item(fmt::format("SPR_SAVE{}", b));
        if (!thumb)
            continue;
        thumb->element.displayed = false;
        std::int64_t const x = thumb->element.pos[0];
        std::int64_t const y = thumb->element.pos[1];
        std::int64_t const i = std::max<std::int64_t>(0, std::int64_t(b) + 4 * std::int64_t(list_page) - 1);
        text::TextBox const box { clamp32(x + 20), clamp32(824 - x), clamp32(y), clamp32(791 - y), text::TextBox::Leading,
            text::TextBox::Bottom };
        print(input.texts, screen, text::Default, bytes_of(row_of(slot_labels, i)), box);
        std::string const file = row_of(slot_names, i);
        bool const has_save = file != "...";
        if (Item* frame = p->item(fmt::format("BACKSPR_SAVE{}", b)))
            frame->element.displayed = has_save;
        if (!has_save)
            continue;
        // The item may have moved in the vector's storage: look it up again.
        thumb = p->item(fmt::format("SPR_SAVE{}", b));
        std::string const wanted = "save\\" + file;
        if (thumb->element.nomspr != wanted) {
            std::optional<std::vector<std::uint8_t>> bytes;
            if (input.host.host)
                bytes = input.host.host->thumbnail(w, file);
            if (!bytes && input.files) {
                if (auto const path = quelvara3_data::qvl::menu_sprite_path(w, wanted))
                    bytes = read_datas(*input.files, *path);
            }
            thumb->bank.reset();
            if (bytes) {
                if (auto bank = Bank::parse(*bytes, true_colour))
                    thumb->bank = std::make_shared<const Bank>(std::move(*bank));
            }
            thumb->element.nomspr = wanted;
        }
        thumb->element.displayed = true;
    }
}

// ---- Save page ---------------------------------------------------------------

void Menus::save_page(MenuInput& input, Events& events)
{
    auto const show_confirmation = [this](bool shown) {
        if (Item* confirm = item())
            confirm->element.displayed = shown;
    };
    if (!page_ready) {
        if (edition_2004) {
            set_open(Main, false);
            set_open(SavePage, true);
            page_ready = true;
            click_epilogue(Main);
            if (Page* main = page_of(Main)) {
                if (Item* save = main->item("BT_SAVE"))
                    save->hovered = false;
            }
            return;
        }
        set_open(Main, false);
        set_open(SavePage, false);
        show_confirmation(true);
        if (wait_for_lead(Main, "BT_CONFIRMATION", input)) {
            show_confirmation(false);
            return;
        }
        page_ready = true;
        if (Item* confirm = item()) {
            confirm->running = false;
            confirm->sprite = confirm->frames() - 1;
        }
        click_epilogue(Main);
        set_open(Main, false);
        set_open(SavePage, true);
        show_confirmation(false);
        return;
    }

    if (!edition_2004)
        show_confirmation(true);
    Hit clicked;
    if (Page* p = page_of(SavePage)) {
        p->hover(input.x, input.y, input.clock);
        clicked = p->click(click, input.x, input.y, events, input.clock);
    }
    // The save page is drawn over the main page.
    pass_only(Main, input);
    pass_only(SavePage, input);
    Page* p = page_of(SavePage);
    if (p && clicked.found && clicked.index < p->items.size()) {
        std::string const name = p->items[clicked.index].element.nomref;
        if (name == "BT_YES") {
            // The first free number; a slot whose every listed number is
            // taken cannot take another save that the load page could show.
            std::optional<std::string> free;
            for (std::int32_t k = 1; k <= kSlotRows && !free; ++k) {
                std::string file = quelvara3_data::save::game_save_name(input.game_slot, k);
                if (!input.host.exists(file, events))
                    free = std::move(file);
            }
            if (free)
                events.push_back(ev::Save { std::move(*free) });
            else
                quelvara_base::log::warn(kSavePagesLog, "game {}: all {} save numbers are taken, nothing saved", input.game_slot, kSlotRows);
        }
        if (name == "BT_YES" || name == "BT_NO") {
            switch_to(Main);
            click_epilogue(SavePage);
            set_open(Main, true);
            set_open(SavePage, true);
            if (!edition_2004) {
                if (Item* confirm = item())
                    confirm->sprite = 0;
            }
        }
    }
    click_epilogue(SavePage);
    if (!edition_2004)
        show_confirmation(false);
}

} // namespace quelvara3_engine::menu
