// The 2004 edition's map device in the game: opened by taking the GAMEBOY
// object in hand, drawn over the view on the 800 x 600 puzzle surface,
// its buttons playing clips and starting their dialogues, closed by its
// close control or a right click.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_engine/core/sprites.h"
#include "quelvara3_engine/film/stretch.h"
#include "quelvara3_engine/inventory/aff.h"

#include <algorithm>
#include <fmt/ranges.h>

namespace quelvara3_engine::core {

namespace {

namespace key = quelvara2_engine::script::key;
namespace dn = quelvara2_data::defnames;
namespace spr = quelvara3_data::spr;
namespace map = carte2004;
using Level = quelvara_base::log::Level;

// Lets the map device take over the game's mode from the moment its object is in hand until it is
// closed. carte_hand_2004 saves the mode and opens the map, carte_frame_2004 composes each picture
// and then handles the clicks, and carte_close_2004 restores the mode. The puzzle surface is what
// gets stretched to the screen; while a clip plays, the picture is built on the map's own surface
// and copied over.
constexpr char const* kGameboy = "GAMEBOY";
constexpr char const* kMapBank = "spr/gameboy.spr";
constexpr std::uint32_t kPointer2004 = 29;
// Equals the default of State::saved_mode, so a map that saved nothing can be told apart when it
// closes.
constexpr std::uint8_t kNoMode = 255;

// The surface's pixels as a span of `P`, empty when it is of the other depth.
template<class P>
std::span<P> pixels_of(px::Surface& s)
{
    if constexpr (sizeof(P) == 4)
        return s.p32() ? std::span<P>(*s.p32()) : std::span<P>();
    else
        return s.p16() ? std::span<P>(*s.p16()) : std::span<P>();
}

} // namespace

void Game::carte_start_dialog_2004(std::int32_t dialogue) { start_dialog_2004(dialogue, true, true, 40); }

void Game::carte_close_dialog_2004()
{
    if (m_dialog2004)
        close_dialog_2004();
}

// ---- Opening by the hand ----

void Game::carte_hand_2004()
{
    if (!m_defnames || !m_script)
        return;
    auto const id = m_defnames->id(dn::kObjects, kGameboy);
    std::int32_t const held = m_script->key_value(key::ObjetEnMain);
    // 0 is an empty hand. A negative value would turn into a huge unsigned number in the cast, so
    // it is refused by its own test.
    if (!id || held == 0 || static_cast<std::size_t>(held) != *id || held < 0)
        return;
    auto& map = m_carte2004;
    if (m_mode == Mode::Carte2004) {
        note(Level::Warn, "QvlCarte_Start(): deja en QvlMain_loop_CARTE!!");
    } else if (map.open) {
        note(Level::Warn, "QvlCarte_Open() : carte deja ouverte.");
    } else {
        open_puzzle_surface_2004();
        // The mode is saved before it is overwritten, since closing goes back to it.
        map.saved_mode = static_cast<std::uint8_t>(m_mode);
        m_mode = Mode::Carte2004;
        map.bank.reset();
        // A missing or unreadable sprite file does not stop the map from opening. It then shows no
        // controls, left clicks do nothing and a right click closes it.
        if (auto bytes = m_files.read(kMapBank)) {
            if (auto bank = spr::Bank::parse(*bytes, m_surface.is32()))
                map.bank = std::make_shared<const spr::Bank>(std::move(*bank));
        }
        if (!map.bank)
            note(Level::Warn, "QvlCarte_ReloadSprBank() : pb ouverture spr de la carte (spr\\gameboy.spr).");
        // Stops a turn of the view that was under way, and the pointer starts at the centre, 400,
        // 300.
        m_look.yaw_speed = 0.0f;
        m_look.pitch_speed = 0.0f;
        m_views.pointer.x = static_cast<std::int32_t>(map::kWidth / 2);
        m_views.pointer.y = static_cast<std::int32_t>(map::kHeight / 2);
        map.open = true;
        map.surface = px::Surface::make(m_surface.is32(), map::kPixels);
        note(Level::Info, "QvlCarte_Start");
    }
    // The hand is emptied even when the map was already open; otherwise the object would still be
    // held and the next call would warn again.
    m_script->empty_hand();
}

// ---- The frame of the map ----

void Game::carte_frame_2004()
{
    auto& map = m_carte2004;
    if (!map.open)
        return;
    if (m_dialog2004)
        dialog_frame_2004();
    // Both surfaces are made here if absent, because the code below dereferences them without a
    // test.
    if (map.clip && !map.surface)
        map.surface = px::Surface::make(m_surface.is32(), map::kPixels);
    if (!m_puzzles2004.surface)
        m_puzzles2004.surface = px::Surface::make(m_surface.is32(), map::kPixels);
    px::Surface& picture = map.clip ? *map.surface : *m_puzzles2004.surface;

    // The view is drawn to the screen surface first and then sampled into the 800 × 600 picture,
    // so both need the same depth. If either condition fails, the picture keeps what it held.
    if (draw_warp_only() && picture.is32() == m_surface.is32()) {
        px::on_pixels(m_surface, [&](auto screen) {
            using P = typename decltype(screen)::value_type;
            (void)carte_warp_into::sample(std::span<const P>(screen), m_view_w, m_view_h, pixels_of<P>(picture));
        });
    }

    std::int32_t const px = m_views.pointer.x;
    std::int32_t const py = m_views.pointer.y;
    if (map.bank) {
        auto const drawn = map::drawn_controls(*map.bank, px, py);
        px::on_pixels(picture, [&](auto pixels) {
            auto const target = inventory::whole(pixels, map::kWidth, map::kHeight);
            if (target.bottom == 0)
                return;
            (void)map.bank->draw_with(target, false, 0, 0, 0);
            // The controls go over sprite 0, the device itself, which has to be drawn first.
            for (auto n : drawn)
                (void)map.bank->draw_with(target, false, 0, 0, n);
        });
        tr(fmt::format("gameboy draw 0 [{}]", fmt::join(drawn, ", ")));
    }

    if (map.clip) {
        // advance() may decode nothing, but the clip is blended on each call because the view and
        // the device have just been drawn over the last picture.
        bool const copied = map.clip->advance(m_clock.now);
        auto const clip = map.clip->pixels();
        if (auto* p = map.surface->p32())
            map::blend_clip_8888(*p, clip, map::kWidth, map::kHeight, m_fixes.clip_blend_2004 == 0);
        else if (auto* q = map.surface->p16())
            map::blend_clip_565(*q, clip, map::kWidth, map::kHeight);
        // The copy brings the finished picture to the surface that is shown; it is made only
        // between surfaces of one format.
        if (map.surface->format() == m_puzzles2004.surface->format())
            *m_puzzles2004.surface = *map.surface;
        if (copied)
            tr("gameboy clip copied");
    }

    if (m_interface) {
        // The pointer is drawn after the copy, which would otherwise wipe it out, and so lies over
        // the clip.
        px::on_pixels(*m_puzzles2004.surface, [&](auto pixels) {
            (void)quelvara3_engine::inventory::aff(pixels, map::kWidth, map::kHeight, "Interface.spr", *m_interface, kPointer2004, 1.0f, px, py);
        });
    }
    px::on_pixels(m_surface, [&](auto screen) {
        using P = typename decltype(screen)::value_type;
        auto const source = pixels_of<P>(*m_puzzles2004.surface);
        if (!source.empty())
            film::stretch_video(std::span<const P>(source), map::kWidth, map::kHeight, screen, m_view_w, m_view_h);
    });

    // Clicks come last because closing releases the bank, the clip and both surfaces used above.
    carte_clicks_2004();
}

void Game::carte_clicks_2004()
{
    auto& map = m_carte2004;
    bool close = false;
    if (m_click) {
        // Without sprites there is nothing to hit, so the click is dropped, and a right click made
        // with it is dropped too.
        if (!map.bank) {
            m_click = false;
            m_right_click = false;
            if (m_script)
                m_script->click_pending = false;
        } else {
            // A left click takes the right click with it.
            m_click = false;
            m_right_click = false;
            auto const hit = map::click_hit(map.bank.get(), m_views.pointer.x, m_views.pointer.y);
            if (hit && hit->kind == map::Hit::Kind::Close) {
                close = true;
            } else if (hit) {
                // Buttons count from 1 and the table from 0: button 3 takes entry 2, clipkama.bik
                // with dialogue 122.
                auto const& entry = map::kClips[static_cast<std::size_t>(hit->button - 1)];
                // The old clip goes first, so a file that is missing or fails to open leaves no
                // clip. The dialogue starts all the same.
                map.clip.reset();
                if (auto bytes = m_files.read(fmt::format("bink/{}", entry.file)))
                    map.clip = map::Clip::open(entry.button, std::move(*bytes), m_clock.now);
                if (!map.clip)
                    note(Level::Warn, "Gameboy : Bik introuvable : {}", entry.button);
                carte_close_dialog_2004();
                carte_start_dialog_2004(entry.dialogue);
                tr(fmt::format("gameboy clip {} {} dial {}", entry.button, entry.file, entry.dialogue));
            }
        }
    }
    // Reads and clears the flag in one step, so one right click closes the map once.
    if (std::exchange(m_right_click, false))
        close = true;
    if (close)
        carte_close_2004();
}

void Game::carte_close_2004()
{
    auto& map = m_carte2004;
    // A second close stops here, before it could replace the mode with the Warp fallback.
    if (!map.open) {
        note(Level::Warn, "QvlCarte_Close() : Carte deja fermee.");
        return;
    }
    map.bank.reset();
    m_puzzles2004.surface.reset();
    carte_close_dialog_2004();
    m_mode = map.saved_mode == kNoMode ? Mode::Warp : static_cast<Mode>(map.saved_mode);
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
    map.open = false;
    map.saved_mode = kNoMode;
    // Clicks made on the map are dropped so that they do not act on the view that comes back.
    m_click = false;
    m_right_click = false;
    if (m_script)
        m_script->click_pending = false;
    // The script runs once the mode is restored and the map is marked closed, so it sees the game
    // as it is after the map.
    with_script([](Script& s, host::Host& h) { s.ctrl_scenar_in(h); });
    map.surface.reset();
    map.clip.reset();
    note(Level::Info, "QvlCarte_Close");
}

} // namespace quelvara3_engine::core
