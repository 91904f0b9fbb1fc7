// The player screen: choosing, creating and deleting a player before the game.
#include "quelvara_engine/game1/player_screen.h"

#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara_engine::ui {

// Runs the screen on which a player is picked, typed in or deleted, and returns the chosen row.
// Each pass of the loop reads the input, maps the pointer to a menu record and a player row, feeds
// clicks and then keys to a small state object, asks it whether to leave, and draws if not. The
// state object holds the choice and the name buffer; the stored names change just when the loop
// deletes or stores one. A pointer on the right or bottom edge of the row area yields an index
// past the last row and counts as no row.
std::optional<std::size_t> player_row_at(std::int32_t x, std::int32_t y, std::size_t count)
{
    auto const n = static_cast<std::int32_t>(std::min<std::size_t>(count, 64));
    if (x < kRowsLeft || x > kRowsLeft + kRowWidth || y < kRowsTop || y > kRowsTop + kRowHeight * n)
        return std::nullopt;
    std::int32_t row = (y - kRowsTop) / kRowHeight + n * ((x - kRowsLeft) / kRowWidth);
    if (row < 0 || row >= n)
        return std::nullopt;
    return static_cast<std::size_t>(row);
}

// Returns true just for a delete request, which leaves the choice as it is. A click beside the
// rows clears the choice.
bool PlayerScreenState::click(std::optional<std::size_t> record, std::optional<std::size_t> row, bool second_click)
{
    if (record == kOkRecord)
        return false;
    if (record == kDeleteRecord)
        return true;
    // Must run before m_chosen is overwritten: a double click confirms only when its second click
    // hits the row already chosen.
    m_confirm = second_click && row && row == m_chosen;
    m_chosen = row;
    return false;
}

// A new row starts as dots to type over, a stored one as its name followed by zeros, cut at
// kNameLength. m_confirm is left alone, so a double click that loads a row can still confirm it in
// the same pass.
void PlayerScreenState::load_row(std::size_t row, std::string_view name, bool new_row)
{
    m_buffer.fill(new_row ? '.' : 0);
    if (!new_row)
        std::copy_n(name.begin(), std::min(name.size(), kNameLength), m_buffer.begin());
    m_typed = 0;
    m_full = false;
    m_sixteenth = 0;
    m_accepted = false;
    m_loaded_row = row;
    m_typing = new_row;
}

// The chosen row is not reset here; the caller does that after a deletion.
void PlayerScreenState::clear()
{
    m_buffer.fill(0);
    m_typed = 0;
    m_full = false;
    m_sixteenth = 0;
    m_accepted = false;
    m_confirm = false;
    m_typing = false;
    m_loaded_row.reset();
}

void PlayerScreenState::name_entry(std::span<const std::uint8_t> codes, NameRules rules, bool blink_on)
{
    // The blink state follows the clock just while no key arrives.
    if (codes.empty()) {
        m_blink = blink_on;
        return;
    }
    for (std::uint8_t code : codes) {
        m_pending_key = code;
        if (code < 32) {
            if (code == 8) {
                // With a full buffer m_typed already points at the last cell, so that cell is
                // emptied without counting down.
                if (m_full) {
                    m_full = false;
                    m_sixteenth = 0;
                    m_buffer[kNameLength - 1] = '.';
                } else if (m_typed > 0) {
                    --m_typed;
                    m_buffer[m_typed] = '.';
                }
            } else if (code == 13 && buffer_valid()) {
                m_accepted = true;
            }
            continue;
        }
        if (code == ' ' && m_typed == 0)
            continue;
        std::uint8_t c = code;
        // Runs before the range tests, which would refuse the six codes as they come: 228 is above
        // 167, but as 132 it passes. With upper_case on, the results are still above 122 and
        // refused.
        if (rules.dos_letters) {
            switch (c) {
            case 196: c = 142; break;
            case 197: c = 143; break;
            case 214: c = 153; break;
            case 228: c = 132; break;
            case 229: c = 134; break;
            case 246: c = 148; break;
            default: break;
            }
        }
        if (rules.upper_case) {
            if (c > 122)
                continue;
            if (c >= 'a' && c <= 'z')
                c = static_cast<std::uint8_t>(c - 32);
        } else if (c > 167) {
            continue;
        }
        if (m_full)
            continue;
        if (m_typed < kNameLength - 1) {
            m_buffer[m_typed++] = static_cast<char>(c);
        } else {
            // The last cell is tracked by m_full and m_sixteenth instead of m_typed, which stays a
            // valid index. Further characters are dropped until a backspace.
            m_full = true;
            m_sixteenth = static_cast<char>(c);
            m_buffer[kNameLength - 1] = static_cast<char>(c);
        }
    }
}

ScreenExit PlayerScreenState::exit_before_draw() const
{
    if (m_accepted)
        return ScreenExit::Entered;
    if (m_confirm && buffer_valid())
        return ScreenExit::Confirmed;
    return ScreenExit::Stay;
}

std::string PlayerScreenState::typed_name() const
{
    std::string out(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_typed));
    if (m_full)
        out += m_sixteenth;
    return out;
}

std::string PlayerScreenState::shown_buffer() const
{
    std::string out;
    for (char c : m_buffer) {
        if (c == 0)
            break;
        out += c;
    }
    // The cell to be typed next blinks between a dot and a space; a full buffer shows no such
    // cell.
    if (m_typing && !m_full && m_typed < out.size())
        out[m_typed] = m_blink ? '.' : ' ';
    return out;
}

} // namespace quelvara_engine::ui

namespace quelvara_engine::engine {

Task<std::optional<std::size_t>> Engine::player_screen()
{
    ui::Picture picture = co_await load_picture("PREINTRO.TGA");
    auto menu = co_await load_menu("SELEMENU.TXT");
    if (!menu) {
        quelvara_base::log::warn("quelvara_engine::engine", "the player screen has no menu; no player is chosen");
        co_return std::nullopt;
    }
    co_await load_fontmin_from_current_disc();
    drain_menu_input();
    auto const& build = m_game->build();
    ui::NameRules rules { build.upper_case_names, build.dos_letters && !fix(static_cast<unsigned>(BugFix::DosLetters)) };
    ui::PlayerScreenState screen;
    for (;;) {
        if (m_sys->stop)
            co_return std::nullopt;
        m_sys->player_screen_polled_at = m_sys->time;
        auto in = poll_menu_input();
        menu_pair_latched(in);
        Point p = menu_pointer(in);
        // This walk, without a hit, comes before the hit test; the second one before drawing
        // passes the hit in.
        menu->walk(menu_table(), std::nullopt, 0, 0);
        auto hit = menu->hit(p.x, p.y);
        // At least one row, so that count - 1 below cannot wrap.
        std::size_t const count = std::clamp<std::size_t>(m_ui.players.rows, 1, saves::kSlotCount);
        auto row = ui::player_row_at(p.x, p.y, count);
        ui::ScreenExit exit = ui::ScreenExit::Stay;
        if (in.left) {
            bool second = menu_press_pairs();
            if (hit == ui::kOkRecord) {
                // OK leaves with the chosen row; without one it would leave
                // with no player, which ends the game, so it waits instead.
                auto chosen = screen.chosen();
                if (screen.buffer_valid() && chosen && *chosen < count)
                    exit = ui::ScreenExit::Ok;
            } else if (screen.click(hit, row, second)) {
                auto chosen = screen.chosen();
                if (chosen && *chosen < count && !m_ui.players.is_new_row(*chosen)) {
                    std::string name = m_ui.players.name(*chosen);
                    // New rows, empty names and names starting with a space are not offered for
                    // deletion.
                    if (!name.empty() && name[0] != ' ' && co_await confirm()) {
                        delete_player(*chosen);
                        screen.clear();
                        screen.set_chosen(std::nullopt);
                    }
                }
                if (m_sys->stop)
                    co_return std::nullopt;
            } else if (auto chosen = screen.chosen(); chosen && *chosen < count) {
                // Clicking a new row that is already loaded keeps the text typed so far; a stored
                // name is loaded again at each click.
                if (screen.loaded_row() != chosen || !m_ui.players.is_new_row(*chosen))
                    screen.load_row(*chosen, m_ui.players.name(*chosen), m_ui.players.is_new_row(*chosen));
            }
        }
        // Read afresh, since the click or a deletion may have changed the choice.
        auto chosen = screen.chosen();
        bool const typing = chosen && *chosen < count && m_ui.players.is_new_row(*chosen);
        if (typing)
            screen.name_entry(in.codes, rules, (m_sys->time / 250) % 2 == 0);
        if (exit == ui::ScreenExit::Stay)
            exit = screen.exit_before_draw();
        if (exit != ui::ScreenExit::Stay) {
            bool const new_name = exit == ui::ScreenExit::Entered || (exit == ui::ScreenExit::Ok && typing);
            std::optional<std::size_t> result = chosen && *chosen < count ? chosen : std::nullopt;
            if (new_name) {
                std::size_t last = count - 1;
                // A typed name goes into the last row, whichever new row was chosen. If that row
                // is taken and keep_fifth_name() holds, nothing is stored and the chosen row is
                // returned.
                if (m_ui.players.is_new_row(last) || !keep_fifth_name())
                    result = m_ui.players.store_in_last_row(screen.typed_name());
            }
            // Leaving by double click on a row does not save the list.
            if (exit == ui::ScreenExit::Entered || exit == ui::ScreenExit::Ok)
                save_players();
            if (result)
                quelvara_base::log::info("quelvara_engine::engine", "player {}: {}", *result, m_ui.players.name(*result));
            co_return result;
        }

        // Drawing.
        menu->walk(menu_table(), hit, 0, 0);
        // Drawn on a fresh copy, so that the last pass's text and highlight do not remain.
        ui::Picture frame = picture;
        auto const& assets = ui_assets();
        assets.draw_menu(frame, menu->items());
        for (std::size_t r = 0; r < count; ++r) {
            std::string name = ui::spell_sharp_s(m_ui.players.name(r), sharp_s_as_ss());
            assets.draw_font_min(frame, 1, name, 185, ui::kRowsTop + ui::kRowHeight * static_cast<std::int32_t>(r + 1), row == r);
        }
        assets.draw_font_min(frame, 1, screen.shown_buffer(), 160, 190, true);
        co_await present(frame, true);
    }
}

} // namespace quelvara_engine::engine
