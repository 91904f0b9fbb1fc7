// The subject menu: a character's subjects as icons over the view, picked
// with the left button.
#include "quelvara_engine/game1/subject_menu.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/inventory_bar.h"

#include <algorithm>

namespace quelvara_engine::ui {

// Subjects fill columns of four from the left. Up to four stand in a single column whose lower
// edge stays at 330: one subject starts at 280, four at 130. From five on, every column starts at
// 180.
SubjectLayout menu_draws(std::span<const std::uint32_t> subjects)
{
    SubjectLayout out;
    // The limit keeps the count and the coordinates made from it well within 32 bits.
    std::int32_t const n = static_cast<std::int32_t>(std::min<std::size_t>(subjects.size(), 4096));
    out.top = n < 5 ? 330 - kSubjectStep * n : 180;
    for (std::int32_t j = 0; j < n; ++j) {
        // The fourth column takes everything from subject 12 on and keeps growing downwards.
        // Subject 7 lies at x 500, y 330; subject 16 at x 600, y 380.
        std::int32_t column = std::min(j / 4, 3);
        std::int32_t x = kSubjectLeft + kSubjectStep * column;
        std::int32_t y = 0;
        if (j < 4)
            y = out.top + kSubjectStep * j;
        else if (column < 3)
            y = 180 + kSubjectStep * (j % 4);
        else
            y = 180 + kSubjectStep * (j - 12);
        // Each subject adds exactly two draws, frame then icon. Engine::subject_menu walks the
        // list in steps of two and relies on this.
        out.draws.push_back({ x, y, 0 });
        out.draws.push_back({ x + kSubjectIconInset, y + kSubjectIconInset, static_cast<std::int32_t>(std::min<std::uint32_t>(subjects[static_cast<std::size_t>(j)], 0x7FFFFFFF)) });
    }
    return out;
}

std::optional<std::uint32_t> subject_at(std::span<const std::uint32_t> subjects, std::int32_t top, std::int32_t x,
    std::int32_t y)
{
    std::int64_t const n = static_cast<std::int64_t>(subjects.size());
    std::int64_t const m = std::min<std::int64_t>(n, 4);
    // These tests must precede the division below, which rounds towards zero: a point 10 pixels
    // left of the grid would otherwise count as column 0.
    if (x < kSubjectLeft || y < top || x > kSubjectLeft + kSubjectStep * (n / 5) + kSubjectStep || y > top + kSubjectStep * m)
        return std::nullopt;
    // Row plus column times the column height. With six subjects and top 180, the point (510, 240)
    // is row 1, column 1, so 1 + 4 * 1 gives index 5, the last subject.
    std::int64_t index = (y - top) / kSubjectStep + m * ((x - kSubjectLeft) / kSubjectStep);
    if (index < 0 || index >= 16)
        return std::nullopt;
    if (index < n)
        return subjects[static_cast<std::size_t>(index)];
    return 0u;
}

} // namespace quelvara_engine::ui

namespace quelvara_engine::engine {

// Runs its own frame loop until a click or a stop. An empty list returns at once, and neither that
// nor a stop emits an event.
Task<std::optional<std::int32_t>> Engine::subject_menu(std::int32_t perso, std::vector<std::uint8_t> subjects)
{
    if (subjects.empty())
        co_return std::nullopt;
    // The icon bank is read on the first opening and kept for later menus.
    if (!m_ui.menu_state.subject_icons)
        m_ui.menu_state.subject_icons = ui::parse_bank(co_await read("SPRITE\\2D\\SUJETS.SPR"));
    ui::SpriteBank const& icons = *m_ui.menu_state.subject_icons;
    std::vector<std::uint32_t> values(subjects.begin(), subjects.end());
    auto layout = ui::menu_draws(values);
    for (;;) {
        m_view.pointer.refresh(sys_pointer(), m_sys->pointer_locked);
        // This position serves both the cursor drawn below and the hit test after the frame, so a
        // click picks what the player saw under the cursor.
        Point at = m_view.pointer.current;
        if (stop_or_exit())
            co_return std::nullopt;
        // While the menu is open its loop moves on the ambient sounds, the script's new sound and
        // the sprites.
        ambient_frame();
        co_await poll_new_sound();
        animate_sprites();
        ui::Picture picture(sys::kFramePixels, 0);
        if (m_place_view.loaded()) {
            auto done = m_view.warp.render(m_place_view.layer(), picture);
            (void)done;
        }
        if (!icons.empty()) {
            for (std::size_t i = 0; i + 1 < layout.draws.size(); i += 2) {
                auto const& frame_draw = layout.draws[i];
                auto const& icon = layout.draws[i + 1];
                ui::draw_bank_sprite(picture, icons, 0, frame_draw.x, frame_draw.y);
                // A value outside the bank falls back to sprite 0, the frame: in a bank of 10,
                // value 9 is drawn as it is and 10 becomes 0.
                std::int64_t sprite = icon.sprite >= 1 && static_cast<std::size_t>(icon.sprite) < icons.size() ? icon.sprite : 0;
                ui::draw_bank_sprite(picture, icons, sprite, icon.x, icon.y);
            }
        }
        // The guests are left out while a menu request is waiting to be seen. They stand from
        // right to left, at x 540, 440, 340.
        if (m_bar.guests_shown && (!m_ui.menu_request || m_ui.menu_request_seen)) {
            for (std::size_t i = 0; i < m_bar.guests.present(); ++i) {
                if (m_bar.guests.sprites[i] != bar::kNoSprite)
                    ui::draw_bank_sprite(picture, ui_assets().guests, m_bar.guests.sprites[i],
                        540 - 100 * static_cast<std::int32_t>(i), m_bar.guest_row_y);
            }
        }
        if (m_ui.cursor_sprites.size() >= 7)
            ui::draw_sprite(picture, m_ui.cursor_sprites[6], at.x, at.y);
        m_sys->frame = picture;
        co_await m_sys->next_frame();

        bool click = false;
        bool escape = false;
        // The queue is emptied every frame, and several clicks count as one. A press demoted to
        // StalePress by the pairing does not count.
        while (auto e = m_sys->poll_event_paired()) {
            if (e->first.tag == sys::Input::Tag::Press && e->first.button == 0)
                click = true;
            if (e->first.tag == sys::Input::Tag::KeyDown && e->first.key == sys::Key::of(sys::Key::Tag::Escape))
                escape = true;
        }
        poll_view_keys(click);
        for (std::size_t i = 0; i < subjects.size(); ++i)
            poll_view_keys(false);
        // Any click closes the menu. Off the grid the choice is empty, while an empty cell inside
        // it gives 0; the event carries either.
        if (click) {
            auto picked = ui::subject_at(values, layout.top, at.x, at.y);
            std::optional<std::int32_t> chosen;
            if (picked)
                chosen = static_cast<std::int32_t>(*picked);
            emit(event::SubjectMenu { perso, subjects, chosen });
            co_return chosen;
        }
        // Escape does not leave the loop by itself; it only raises the request for the main menu.
        if (escape && escape_gate_open()) {
            m_ui.menu_request = true;
            m_ui.menu_request_seen = false;
        }
    }
}

} // namespace quelvara_engine::engine
