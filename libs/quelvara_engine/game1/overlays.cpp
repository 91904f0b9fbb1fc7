// What stands in front of a place's view: the bow or the object in hand,
// the guests and the warp cursor; and the F9 debug lines.
#include "quelvara_engine/game1/overlays.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/inventory_bar.h"
#include "quelvara_engine/services/box_font.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara_engine::ui {

// Draws what lies over the panorama into the 640x480 frame of 16-bit pixels.
// Engine::draw_warp_overlays paints the held object, then the guests, then the cursor, so later
// ones cover earlier ones, and returns the rows it touched so that the frame's end can limit its
// work to them. The debug overlay is painted after that and reports no rows: it gathers story
// variables into DebugValues, has them turned into text, and darkens a band behind each line.
std::vector<std::string> debug_lines(DebugValues const& v)
{
    std::vector<std::string> lines;
    lines.push_back(fmt::format("{} vue {}  chap {}  AngleWarpX {}  AngleWarpY {}  Wsprframe {}  ObjetEnMain {}", v.world,
        v.view, v.chapter, v.angle_x, v.angle_y, v.wsprframe, v.object));
    if (v.chapter == 22) {
        lines.push_back(fmt::format("GARDES: time2 {}  FlagGarde {}  => {}", v.time2, v.flaggarde,
            v.flaggarde == 184 ? "VOIE LIBRE: 182 > 183 > 185 > 186 vite"
                               : "attends a 181 (libre quand FlagGarde = 184, time2 28..48)"));
    }
    if (v.view == 125 || v.view == 126) {
        // Mirrors the conditions for using the pot, one mark each. The horizontal range lies on
        // both sides of zero degrees, 343 to 359 and 1 to 12. View 125 gets the line too but can
        // never show all marks, as the first test wants view 126.
        bool const tests[] = {
            v.view == 126,
            (v.angle_x >= 1 && v.angle_x <= 12) || (v.angle_x >= 343 && v.angle_x <= 359),
            v.angle_y >= 27 && v.angle_y <= 45,
            (v.wsprframe >= 8 && v.wsprframe <= 33) || (v.wsprframe >= 70 && v.wsprframe <= 96),
            v.object == 261,
        };
        auto ok = [](bool b) { return b ? "OK" : "--"; };
        bool all = std::all_of(std::begin(tests), std::end(tests), [](bool b) { return b; });
        lines.push_back(fmt::format("POT: vue126 {}  X {}  Y {}  image {}  pot en main {}  => {}", ok(tests[0]), ok(tests[1]),
            ok(tests[2]), ok(tests[3]), ok(tests[4]), all ? "CLIQUE MAINTENANT" : "pas encore"));
    }
    return lines;
}

// Rows run from `from` up to but not including `to`, cut to the screen. The frame must hold all
// 640x480 pixels, since its size is not checked.
void darken_rows(std::span<std::uint16_t> frame, std::int32_t from, std::int32_t to)
{
    for (std::int32_t r = std::max(from, 0); r < std::min(to, 480); ++r)
        for (std::size_t c = 0; c < 640; ++c) {
            auto& p = frame[static_cast<std::size_t>(r) * 640 + c];
            // The shift quarters red, green and blue at once, and the mask removes the bits that
            // slid into the neighbouring 5-6-5 field: white 0xFFFF becomes 0x39E7, which is 7, 15,
            // 7.
            p = static_cast<std::uint16_t>((p >> 2) & 0x39E7);
        }
}

} // namespace quelvara_engine::ui

namespace quelvara_engine::engine {

namespace {

// The frame rows a sprite drawn with its hot spot at row `y` covers.
sys::FrameRows sprite_rows(quelvara_data::sprite::SprSprite const& sprite, std::int32_t y)
{
    if (!sprite.image || sprite.width == 0 || sprite.height == 0)
        return {};
    // Worked in 64 bits so the subtraction cannot overflow, then cut to the screen. The end is
    // exclusive: y 10, hot spot 20 and height 50 give rows 0 to 40.
    std::int64_t const top = std::clamp<std::int64_t>(std::int64_t(y) - sprite.hot_y, 0, sys::kHeight);
    std::int64_t const end = std::clamp<std::int64_t>(std::int64_t(y) - sprite.hot_y + sprite.height, 0, sys::kHeight);
    return { static_cast<std::size_t>(top), static_cast<std::size_t>(end) };
}

sys::FrameRows bank_sprite_rows(ui::SpriteBank const& bank, std::int64_t index, std::int32_t y)
{
    // A negative index has to be caught before the unsigned cast, which would turn -1 into a huge
    // number.
    if (index < 0 || static_cast<std::uint64_t>(index) >= bank.size())
        return {};
    return sprite_rows(bank[static_cast<std::size_t>(index)], y);
}

} // namespace

sys::FrameRows Engine::draw_warp_overlays()
{
    auto& state = m_ui.menu_state;
    sys::FrameRows rows;
    if (m_place_view.loaded()) {
        auto& frame = m_sys->frame;
        std::int32_t const held = m_story.vars.get("objetenmain");
        if (!m_media.bow_mode && held != 0) {
            if (auto icon = bar::held_icon_number(*this)) {
                auto const& icons = ui_assets().object_icons;
                ui::draw_bank_sprite(frame, icons, static_cast<std::int64_t>(*icon), m_view.pointer.current.x, m_view.pointer.current.y);
                rows.add(bank_sprite_rows(icons, static_cast<std::int64_t>(*icon), m_view.pointer.current.y));
            }
        }
        if (m_bar.guests_shown && !(m_ui.menu_request && !m_ui.menu_request_seen)) {
            auto const& guests = ui_assets().guests;
            for (std::size_t i = 0; i < m_bar.guests.present(); ++i) {
                if (m_bar.guests.sprites[i] != bar::kNoSprite) {
                    // Guests stand from right to left, 100 pixels apart: the first at x 540, the
                    // second at 440, the third at 340.
                    ui::draw_bank_sprite(frame, guests, m_bar.guests.sprites[i], 540 - 100 * static_cast<std::int32_t>(i), m_bar.guest_row_y);
                    rows.add(bank_sprite_rows(guests, m_bar.guests.sprites[i], m_bar.guest_row_y));
                }
            }
        }
    }

    // Cleared before the early return, so that no second cursor from an earlier frame remains
    // while the bow or the bar is up.
    state.menu_cursor_present = false;
    if (m_media.bow_mode || m_bar.bar_open)
        return rows;
    auto targets = cursor_targets();
    // Steps a copy to learn which kind of cursor the targets call for, without moving the real
    // animation on.
    cursor::CursorAnim probe = m_navigation.cursor;
    cursor::warp_cursor_step(probe, targets);
    auto& nav = m_navigation;
    // The sprite changes when a step was asked for, when its 160 time units are over, or at once
    // when the pointer reaches a target of another kind. Otherwise the last sprite is drawn again.
    if (nav.cursor_sprite == navigation::kCursorStepNow || m_sys->time >= state.next_cursor_time
        || probe.kind != nav.cursor.kind) {
        std::uint8_t const steps = std::max<std::uint8_t>(m_game->build().cursor_steps, 1);
        nav.cursor_sprite = cursor::warp_cursor_step(nav.cursor, targets);
        state.second_cursor_sprite = -1;
        if (steps >= 2) {
            // With several steps per turn the first step's sprite is drawn here and the last one's
            // becomes the second cursor: with 3 steps, the sprites of steps 1 and 3.
            std::int32_t last = nav.cursor_sprite;
            for (std::uint8_t i = 1; i < steps; ++i)
                last = cursor::warp_cursor_step(nav.cursor, targets);
            state.second_cursor_sprite = last;
        }
        state.next_cursor_time = m_sys->time + 160;
    }
    if (nav.cursor_sprite >= 0 && static_cast<std::size_t>(nav.cursor_sprite) < m_ui.cursor_sprites.size()) {
        auto const& cursor = m_ui.cursor_sprites[static_cast<std::size_t>(nav.cursor_sprite)];
        ui::draw_sprite(m_sys->frame, cursor, m_view.pointer.current.x, m_view.pointer.current.y);
        rows.add(sprite_rows(cursor, m_view.pointer.current.y));
    }
    // The second cursor is not drawn here, only left in the menu state with its position.
    if (state.second_cursor_sprite >= 0) {
        state.menu_cursor_present = true;
        state.menu_cursor_sprite = state.second_cursor_sprite;
        state.menu_cursor_at = { m_view.pointer.current.x, m_view.pointer.current.y };
    }
    return rows;
}

void Engine::draw_debug_overlay()
{
    ui::DebugValues v;
    v.world = m_world.wam_name;
    v.view = m_location.number ? std::int32_t(*m_location.number) : -1;
    v.chapter = m_story.vars.get("chapter");
    v.angle_x = m_story.vars.get("anglewarpx");
    v.angle_y = m_story.vars.get("anglewarpy");
    v.wsprframe = m_story.vars.get("wsprframe");
    v.object = m_story.vars.get("objetenmain");
    v.time2 = m_story.vars.get("time2");
    v.flaggarde = m_story.vars.get("flaggarde");
    auto const& font = text_face();
    auto lines = ui::debug_lines(v);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::int32_t y = 16 * static_cast<std::int32_t>(i) + 4;
        // Each line has a band of 15 rows, 4 to 18 for the first and 20 to 34 for the second. It
        // is darkened before the text is drawn, or the text would be dimmed too.
        ui::darken_rows(m_sys->frame, y, std::min(16 * static_cast<std::int32_t>(i) + 19, 480));
        font.draw(m_sys->frame, sys::kWidth, sys::kHeight, lines[i], 5, y, 630, 0xFFE0);
    }
}

} // namespace quelvara_engine::engine
