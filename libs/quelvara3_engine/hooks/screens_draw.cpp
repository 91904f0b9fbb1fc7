// The full screens' drawing over the view (the map, the tower map, the
// skull, the jewel case, the scarab, the unicorn board, the hand-held game
// and the remote control), and the loading of their sprite banks.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/core/sprites.h"
#include "quelvara3_engine/hooks/maps.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <limits>

namespace quelvara3_engine::core {

namespace {

namespace spr = quelvara3_data::spr;
using quelvara_base::log::Level;

// Loads the full screens' sprite banks and paints each screen over the warped view. The bank
// loaders fill the shared screen state in m_puzzles, and the draw methods read their banks, frames
// and fades from there, so a bank has to be loaded before its screen shows anything. Each draw
// method starts with the view and then lays sprites back to front, with the pointer last where it
// draws one. The map and the tower map write straight to the surface pixels and leave the flip to
// others, while the remaining screens end with tr_flip. A null bank drops its sprites and nothing
// else.
constexpr std::uint32_t kCursor = 40, kCursor2004 = 29;

// Caps a 64-bit view size at the int32 maximum, so the narrowing cast can't turn a huge size
// negative.
std::int32_t side(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int32_t>::max())); }

// Negative numbers become sprite 0 instead of wrapping to a huge unsigned index. An idle marker
// such as -1 would therefore draw sprite 0, so callers test for it first.
std::uint32_t sprite_number(std::int32_t n) { return static_cast<std::uint32_t>(std::max(n, 0)); }

} // namespace

// ---- Banks ----

draw::SharedBank Game::screen_bank(std::string_view name)
{
    std::string const path = fmt::format("spr/{}", name);
    // The surface depth goes to the parser, so a bank fits the depth in use when it was loaded. An
    // unreadable file and one that fails to parse end alike, with the warning and a null bank.
    if (auto bytes = m_files.read(path)) {
        if (auto bank = spr::Bank::parse(*bytes, m_surface.is32()))
            return std::make_shared<const spr::Bank>(std::move(*bank));
    }
    note(Level::Warn, "{}: not found", path);
    return nullptr;
}

namespace {
// The scarab's bank: the CD build's variant 0 names it with an accent.
std::string_view scarab_file(std::uint8_t edition_variant) { return edition_variant == 0 ? "Scarab\xC3\xA9" "e.spr" : "Scarabee.spr"; }
} // namespace

void Game::scarab_reload_banks()
{
    auto const file = scarab_file(m_edition_variant);
    auto& bank = m_puzzles.screen_state.scarab_bank;
    // Dropped before the read, so a failed reload leaves a null bank, which scarab_draw skips, and
    // not the former one.
    bank.reset();
    if (auto bytes = m_files.read(fmt::format("spr/{}", file))) {
        if (auto parsed = spr::Bank::parse(*bytes, m_surface.is32()))
            bank = std::make_shared<const spr::Bank>(std::move(*parsed));
    }
    if (!bank)
        note(Level::Warn, "QvlScarabee_MainInit() : pb ouverture spr de la carte ({}): the scarab case draws nothing", file);
}

void Game::place_screen_banks(std::string_view name)
{
    // Place names match without regard to ASCII case. Only the banks named for this place are
    // assigned; the others keep what they held, and a failed load stores null over the earlier
    // bank.
    auto& s = m_puzzles.screen_state;
    auto const is = [&](std::string_view place) { return quelvara_base::ascii_iequals(name, place); };
    if (!is_2004()) {
        s.crane_bank = screen_bank("GrandCrane.spr");
        s.tele_bank = screen_bank("Telecommande.spr");
    }
    if (is("jardin.wam"))
        s.ecrin_bank = screen_bank(m_surface.is32() ? "Ecrin32.spr" : "Ecrin16.spr");
    if (is("tourmagi.wam")) {
        s.gboy_bank = screen_bank("GBoy.spr");
        s.boitier_bank = screen_bank("Boitier.spr");
    }
    if (is("ldmorts.wam"))
        s.carte_bank = screen_bank("Carte.spr");
    if (is("ldmorts.wam") || is("cfuner.wam"))
        scarab_reload_banks();
}

void Game::tour_banks()
{
    auto& s = m_puzzles.screen_state;
    // Both banks must be present to skip the load. If either one is missing, the next call tries
    // both again. The map's file name carries the view width: a width of 800 asks for
    // CarteTour800.spr.
    if (s.tour_bank && s.pawns_bank)
        return;
    s.tour_bank = screen_bank(fmt::format("CarteTour{}.spr", m_view_w));
    s.pawns_bank = screen_bank("PionsTour.spr");
}

// ---- Drawing ----

void Game::draw_interface_cursor()
{
    if (!m_interface)
        return;
    auto const n = is_2004() ? kCursor2004 : kCursor;
    auto const& p = m_views.pointer;
    on_pixels(m_surface, [&](auto pixels) {
        auto const target = inventory::whole(pixels, m_view_w, m_view_h);
        if (target.bottom != 0)
            m_interface->draw_with(target, true, p.x, p.y, n);
    });
}

void Game::carte_draw()
{
    (void)draw_warp_only();
    // Without its bank the map is left out, but the view and the cursor still appear.
    if (auto const& bank = m_puzzles.screen_state.carte_bank) {
        on_pixels(m_surface, [&](auto pixels) {
            (void)maps::draw_carte(pixels, side(m_view_w), side(m_view_h), *bank, nullptr, m_views.pointer.x, m_views.pointer.y);
        });
    }
    draw_interface_cursor();
}

void Game::tour_draw()
{
    (void)draw_warp_only();
    auto& s = m_puzzles.screen_state;
    // The pawns' bank may be null here and is handed on as a null pointer; only a missing map bank
    // ends the drawing early.
    if (!s.tour_bank)
        return;
    maps::TourPawns const pawns { m_puzzles.tower.demon_cell, m_puzzles.tower.player_cell, m_puzzles.in_tourmagi };
    on_pixels(m_surface, [&](auto pixels) {
        (void)maps::draw_tour(pixels, side(m_view_w), side(m_view_h), *s.tour_bank, s.pawns_bank.get(), s.tour_anim, m_camera.fpu, m_clock.now,
            pawns);
    });
}

void Game::crane_draw()
{
    (void)draw_warp_only();
    if (auto const& bank = m_puzzles.screen_state.crane_bank)
        draw_spr_maybe("spr\\GrandCrane.spr", bank.get(), 0, side(m_view_w) / 2, side(m_view_h) / 2, 1.0f);
    tr_flip();
}

void Game::ecrin_draw()
{
    (void)draw_warp_only();
    auto const& s = m_puzzles.screen_state;
    std::int32_t const cx = side(m_view_w) / 2, cy = side(m_view_h) / 2;
    if (auto const& bank = s.ecrin_bank) {
        std::string_view const name = m_surface.is32() ? "Ecrin32.spr" : "Ecrin16.spr";
        draw_spr_maybe(name, bank.get(), 0, cx, cy, s.ecrin_fade);
        // Sprite 0 is the case and sprites 1 to 3 are its jewels, one above their index in
        // ecrin_taken. With ecrin_taken[1] set, sprite 2 is skipped and the other two are drawn.
        for (std::uint32_t jewel = 1; jewel <= 3; ++jewel) {
            if (!s.ecrin_taken[jewel - 1])
                draw_spr_maybe(name, bank.get(), jewel, cx, cy, s.ecrin_fade);
        }
    }
    // An exact comparison: the pointer stays hidden until the fade is precisely 1.0f, so whatever
    // steps the fade has to end on that value and not just near it.
    if (s.ecrin_fade == 1.0f && m_interface) {
        auto const& p = m_views.pointer;
        if (s.ecrin_cursor == static_cast<std::int32_t>(kCursor))
            draw_spr_maybe("spr\\Interface.spr", &*m_interface, kCursor, p.x, p.y, 1.0f);
        else
            draw_spr_centre("spr\\Interface.spr", *m_interface, sprite_number(s.ecrin_cursor), p.x, p.y);
    }
    tr_flip();
}

// Kind 0 draws sprite 0 alone and kind 2 draws no scarab sprite at all. Any other kind draws
// sprite 1 with the caller's sprite over it, 57 pixels left of and 37 above the centre: at 800x600
// that is (343, 263). The cursor is drawn for every kind.
void Game::scarab_draw(std::int32_t kind, std::int32_t sprite)
{
    (void)draw_warp_only();
    std::int32_t const cx = side(m_view_w) / 2, cy = side(m_view_h) / 2;
    if (auto const& bank = m_puzzles.screen_state.scarab_bank; bank && kind != 2) {
        auto const name = scarab_file(m_edition_variant);
        if (kind == 0) {
            draw_spr_centre(name, *bank, 0, cx, cy);
        } else {
            draw_spr_centre(name, *bank, 1, cx, cy);
            draw_spr_centre(name, *bank, sprite_number(sprite), cx - 57, cy - 37);
        }
    }
    draw_interface_cursor();
    tr_flip();
}

void Game::licorne_draw(licorne::Board& board)
{
    (void)draw_warp_only();
    // The surface gives its pixels as either 32-bit or 16-bit, and the board has a drawing routine
    // for each.
    if (auto* p = m_surface.p32())
        board.draw_x888(*p);
    else if (auto* q = m_surface.p16())
        board.draw(*q);
    // The cursor is hidden while the board runs or holds something (held of 0 or more). Its
    // position comes from the board's own pointer, not from the view's.
    if (!board.running && board.held < 0 && m_interface) {
        auto const [x, y] = board.pointer;
        if (board.cursor == static_cast<std::int32_t>(kCursor))
            draw_spr_maybe("spr\\Interface.spr", &*m_interface, kCursor, x, y, 1.0f);
        else
            draw_spr_centre("spr\\Interface.spr", *m_interface, sprite_number(board.cursor), x, y);
    }
    tr_flip();
}

// The offset is added to the counter to pick the last GBoy sprite, so the caller can shift the
// counter's picture without changing the counter.
void Game::gboy_draw(std::int32_t offset)
{
    (void)draw_warp_only();
    auto const& s = m_puzzles.screen_state;
    std::int32_t const w = side(m_view_w), h = side(m_view_h);
    if (auto const* boitier = s.boitier_bank.get()) {
        // Placed from the right and bottom edges, not from the centre: at 800x600 this gives (400,
        // 300), at 640x480 (240, 180).
        std::int32_t const x = w - 400, y = h - 300;
        draw_spr_maybe("spr\\Boitier.spr", boitier, 0, x, y, 1.0f);
        std::int32_t const result = m_puzzles.tower.gboy_result;
        // The result shows only on even blink counts, which makes it flash as the count rises.
        // Sprites 1 and 2 are the pressed and released button, so results start at sprite 3: a
        // result of 1 draws sprite 3.
        if (result > 0 && s.gboy_blinks % 2 == 0)
            draw_spr_maybe("spr\\Boitier.spr", boitier, sprite_number(result + 2), x, y, 1.0f);
        draw_spr_maybe("spr\\Boitier.spr", boitier, s.gboy_pressed ? 1 : 2, x, y, 1.0f);
    }
    if (auto const* gboy = s.gboy_bank.get()) {
        std::int32_t const x = w - 250, y = h - 210;
        draw_spr_maybe("spr\\GBoy.spr", gboy, 240, x, y, 1.0f);
        for (auto const slot : s.gboy_slots)
            draw_spr_maybe("spr\\GBoy.spr", gboy, sprite_number(slot), x, y, 1.0f);
        // This test is needed because sprite_number would turn the idle -1 into sprite 0 and draw
        // it.
        if (s.gboy_step != -1)
            draw_spr_maybe("spr\\GBoy.spr", gboy, sprite_number(s.gboy_step), x, y, 1.0f);
        draw_spr_maybe("spr\\GBoy.spr", gboy, sprite_number(s.gboy_counter + offset), x, y, 1.0f);
    }
    if (m_interface)
        draw_spr_maybe("spr\\Interface.spr", &*m_interface, kCursor, m_views.pointer.x, m_views.pointer.y, 1.0f);
    tr_flip();
}

void Game::tele_draw(bool lit)
{
    (void)draw_warp_only();
    auto const& s = m_puzzles.screen_state;
    std::int32_t const cx = side(m_view_w) / 2, cy = side(m_view_h) / 2;
    if (auto const& bank = s.tele_bank) {
        std::string_view const name = "spr\\Telecommande.spr";
        // When lit, sprite 60 replaces 59 and the first button is left out; the other three are
        // drawn either way.
        draw_spr_centre(name, *bank, lit ? 60 : 59, cx, cy);
        if (!lit)
            draw_spr_maybe(name, bank.get(), sprite_number(s.tele_frames[0]), cx - 154, cy - 212, 1.0f);
        // Each button's frames start at their own base in the one bank: 0, 14, 29 and 44. A third
        // button at frame 3 draws sprite 32, and frame 0 draws the base itself.
        draw_spr_maybe(name, bank.get(), sprite_number(14 + s.tele_frames[1]), cx - 140, cy - 19, 1.0f);
        draw_spr_maybe(name, bank.get(), sprite_number(29 + s.tele_frames[2]), cx + 48, cy - 145, 1.0f);
        draw_spr_maybe(name, bank.get(), sprite_number(44 + s.tele_frames[3]), cx - 129, cy - 140, 1.0f);
    }
    if (m_interface)
        draw_spr_maybe("spr\\Interface.spr", &*m_interface, kCursor, m_views.pointer.x, m_views.pointer.y, 1.0f);
    tr_flip();
}

} // namespace quelvara3_engine::core
