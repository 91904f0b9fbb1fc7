// The game's menu mode: opening the start page or the in-game menu, the
// frame of mode `Menu` (the credits roll or the menu engine) and every menu
// event carried out, the Escape key in each mode, the return to the script,
// and the configuration text with its play-time counters.
#include "quelvara3_engine/menu/mode.h"

#include "quelvara_base/overloaded.h"

#include "quelvara3_engine/core/game.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

namespace {
constexpr std::string_view kPagesTarget = "quelvara3_engine::game::pages";
// The view's field of view after a new size, in radians.
constexpr float kMenuFov = 1.3264502f;

// A copy of the frame picture, for the thumbnails of saves made from the menu.
menu::Shot shot_of(px::Surface const& surface, std::uint64_t width, std::uint64_t height)
{
    menu::Shot shot;
    // Shot keeps its sizes in 32 bits, so a wider value is cut to the maximum instead of wrapping
    // to a small one.
    shot.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, UINT32_MAX));
    shot.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(height, UINT32_MAX));
    // The pixels are copied in the depth the surface has. thumbnails_of later looks at which kind
    // of vector it finds and converts 16-bit pixels itself.
    if (auto const* p32 = surface.p32())
        shot.pixels = *p32;
    else if (auto const* p16 = surface.p16())
        shot.pixels = *p16;
    return shot;
}

using quelvara_base::Overloaded;
} // namespace

// ---- Opening the menus ----

bool Game::menu_pages_ready()
{
    // The pages are read when none are loaded or when the view has another size than at the last
    // load, because layouts and menu pictures are chosen by size. Menus::load records the size it
    // used, so further calls at that size cost just this comparison. If a load leaves no page at
    // all, the next call tries again.
    if (m_menus.pages.empty() || m_menus.width != m_view_w || m_menus.height != m_view_h) {
        auto const w = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_w, INT32_MAX));
        auto const h = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_h, INT32_MAX));
        m_menus.load(m_files, w, h, m_startup.config);
    }
    // The answer covers the main page alone; a caller that needs another page has to look it up
    // itself, as show_start_page does.
    return m_menus.page_of(menu::Main) != nullptr;
}

void Game::tell_unshown_page(std::uint8_t id)
{
    // Once per file and run, as every notice: a page whose layout is there
    // but cannot be read was told when it was read.
    auto const it = std::ranges::find(m_menus.unshown, id, &std::pair<std::uint8_t, std::string>::first);
    // Menus::load fills this list with the layouts it got no page from. An id that is not in it
    // leaves nothing to tell.
    if (it == m_menus.unshown.end())
        return;
    auto const page = id == menu::Main ? "main menu" : id == menu::Start ? "start page" : "menu page";
    quelvara_base::post_notice(
        quelvara_base::FileNotice::game_file(it->second, quelvara_base::Trouble::NotFound, fmt::format("the {} cannot be shown", page)));
}

void Game::enter_menu_mode()
{
    // Entering again while already in the menu must not overwrite the remembered mode, or the mode
    // to go back to would become Menu itself.
    if (m_mode != Mode::Menu)
        m_previous_mode = m_mode;
    m_mode = Mode::Menu;
}

void Game::to_start_page() { m_menus.switch_to(menu::Start); }

bool Game::open_menu()
{
    // The picture is copied first, while the surface still shows the game, and handed to the menus
    // only once the menu really opens. A failed opening leaves the mode and the earlier shot as
    // they were.
    auto shot = shot_of(m_surface, m_view_w, m_view_h);
    if (!menu_pages_ready()) {
        tell_unshown_page(menu::Main);
        return false;
    }
    enter_menu_mode();
    m_menus.switch_to(menu::Main);
    // A click still pending from the game is dropped, so that it does not count in the menu as
    // well.
    m_click = false;
    place_sounds_stop();
    c_subtitle_clear();
    m_menus.shot = std::move(shot);
    return true;
}

bool Game::show_start_page()
{
    // Without its own layout there is no start page to show: the host then
    // starts a new game, as without menus.
    bool const ready = menu_pages_ready() && m_menus.page_of(menu::Start) != nullptr;
    // Cleared before the result is tested, so it is false after a refused start page too.
    m_menus.page_ready = false;
    if (!ready)
        return false;
    enter_menu_mode();
    to_start_page();
    m_click = false;
    return true;
}

void Game::back_to_game()
{
    with_script([](Script& s, host::Host& h) { s.close_interrupt(h); });
    // Tested after the script's interrupt is closed: if closing it has already moved the game to
    // another mode, that mode stays.
    if (m_mode == Mode::Menu)
        m_mode = Mode::Warp;
    m_clock.camera.reset();
}

void Game::menu_button(bool down)
{
    // Recorded in every mode and even while input is blocked, because menu_frame rebuilds the held
    // state from it. A button pressed before the menu opened is therefore still known as held.
    m_menu_mode.button_down = down;
    if (m_mode != Mode::Menu || m_views.pointer.input_blocked)
        return;
    if (down) {
        // Pressing sets the held bit alone. The click bit comes with the release, so a page sees
        // one click for each press and release.
        m_menus.click |= menu::kHeldBit;
        m_menus.held = 1;
    } else {
        // The pages act on a click when the button goes up.
        m_menus.click = static_cast<std::uint16_t>((m_menus.click & ~menu::kHeldBit) | menu::kClickBit);
        m_menus.held = 0;
    }
}

// ---- Configuration and play time ----

void Game::update_counters()
{
    double const now = m_clock.now;
    if (auto const k = m_menu_mode.running_counter; k && *k < m_startup.config.time.size()) {
        // Adds the whole part of the clock time passed since the last update: with
        // counters_updated at 60.0 and now at 75.9, 15.9 is truncated to 15 and a counter of 100
        // becomes 115.
        auto const grown = quelvara_base::saturate_cast<std::int32_t>(std::trunc(now - m_menu_mode.counters_updated));
        auto& counter = m_startup.config.time[*k];
        // The sum is made in 64 bits and then clamped, so a counter near INT32_MAX stays there
        // instead of overflowing.
        counter = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(counter) + grown, INT32_MIN, INT32_MAX));
    }
    // The mark moves even when no counter runs. Otherwise the time spent without a game slot would
    // be credited to the next slot chosen.
    m_menu_mode.counters_updated = now;
}

std::string Game::cfg_text()
{
    // The counters are brought up to now before the text is made, so that the play time in the
    // configuration is current. Calling cfg_file_text directly would leave out the time since the
    // last update.
    update_counters();
    return cfg_file_text();
}

// ---- The frame of mode Menu ----

void Game::menu_frame()
{
    // The credits take the whole frame: no page is drawn, no menu event is handled, and `still`
    // keeps the value it had.
    if (m_menu_mode.credits) {
        credits_frame();
        return;
    }
    // Without a main page there is nothing to draw or click on, so the mode changes to Idle
    // instead of trying again each frame.
    if (!menu_pages_ready()) {
        m_mode = Mode::Idle;
        return;
    }
    text::Texts const& loaded = texts();
    if (m_menus.page == menu::Start) {
        if (is_2004())
            stop_all_music_2004();
        else
            m_audio.stop(channel::kMusic);
    }
    // The held state is set anew each frame from button_down, since menu_button leaves the pages
    // alone outside the menu or while input is blocked. On the other branch the held bit alone is
    // cleared: a click bit set by a release since the last frame has to survive until Menus::frame
    // has seen it.
    if (m_menu_mode.button_down) {
        m_menus.click |= menu::kHeldBit;
        m_menus.held = 1;
    } else {
        m_menus.click = static_cast<std::uint16_t>(m_menus.click & ~menu::kHeldBit);
        m_menus.held = 0;
    }
    // The input keeps a pointer to this local store, so it has to live until Menus::frame has
    // returned.
    auto store = saves();
    menu::MenuInput input;
    input.files = &m_files;
    input.config = &m_startup.config;
    input.host.host = &store;
    input.texts = &loaded;
    input.clock = m_clock.now;
    input.x = m_views.pointer.x;
    input.y = m_views.pointer.y;
    input.game_slot = m_menu_mode.saves.slot;
    input.fix_load_rows = m_fixes.load_rows != 0;
    // A page standing still: the screen holds last frame's picture but for
    // the rows drawn over the page (the pointer), which alone are copied again.
    auto& rows = m_draw.rows;
    auto const height = static_cast<std::size_t>(m_view_h);
    menu::Menus::ScreenHolds holds;
    bool const held = rows.holds(draw::page_base(m_menus.page_changes), m_surface.stamp(), height);
    if (held)
        holds = { m_menus.page_changes, rows.last_drawn() };
    // Page and readiness are noted before the frame, which may change both. The test for `still`
    // at the end compares with these values, so a step that turned the page does not count as
    // standing still.
    auto const page = m_menus.page;
    bool const page_ready = m_menus.page_ready;
    auto const events = m_menus.frame(input, m_surface, held ? &holds : nullptr);
    if (m_menus.copied.done)
        rows.start(draw::page_base(m_menus.copied.page_changes), m_menus.copied.stamp, height, m_menus.copied.rows_only);
    // The low byte of the click state becomes the game's own click flag, and the script gets the
    // same answer just below.
    m_click = (m_menus.click & 0xFF) != 0;
    if (m_script)
        m_script->click_pending = m_click;

    // A new resolution is applied ahead of the other events and before the pointer is drawn,
    // because it replaces the surface; drawn earlier, the pointer would be lost with the old one.
    // menu_event then has nothing left to do for this event.
    auto const resolution = std::ranges::find_if(events, [](menu::Event const& e) { return std::holds_alternative<menu::ev::Resolution>(e); });
    if (resolution != events.end()) {
        auto const& r = std::get<menu::ev::Resolution>(*resolution);
        apply_resolution(r.width, r.height);
    }
    draw_pointer();
    flip_texts();
    for (auto const& event : events) {
        menu_event(event);
        if (m_menu_mode.credits)
            keep_credits_warnings();
    }
    // The 2004 edition pumps its music in every step, and the coffer of the
    // land of the dead animates in every mode.
    m_menu_mode.still = !is_2004() && m_mode == Mode::Menu && !m_menu_mode.credits && events.empty() && m_menus.page == page
        && m_menus.page_ready == page_ready && !m_menu_mode.button_down && !m_click && !m_pending_value && !m_puzzles.ldm.coffer.running
        && m_menus.stands_still(m_clock.now) && flip_plan().empty();
}

void Game::apply_resolution(std::int32_t width, std::int32_t height)
{
    // Kept at 1 or more: with a width of 0, the pointer's upper limit w - 1 further down would
    // wrap around to a huge number.
    auto const w = static_cast<std::uint32_t>(std::max(width, 1));
    auto const h = static_cast<std::uint32_t>(std::max(height, 1));
    bool const is32 = m_menus.true_colour;
    // The menu pages are not read here. If they were loaded at another size, the next call of
    // menu_pages_ready sees the difference and reads them again.
    m_view_w = w;
    m_view_h = h;
    m_surface = px::Surface::make(is32, std::size_t(w) * h);
    // The page picture is carried into the new surface when it has exactly as many pixels, so that
    // the pointer is drawn over the page in this same frame. At any other size the surface stays
    // as it was made.
    if (auto* p32 = m_surface.p32(); p32 && m_menus.page32.size() == p32->size())
        std::ranges::copy(m_menus.page32, p32->begin());
    else if (auto* p16 = m_surface.p16(); p16 && m_menus.page16.size() == p16->size())
        std::ranges::copy(m_menus.page16, p16->begin());
    // The faces have to match the new depth, so they are replaced by zeroed ones of edge × edge
    // pixels; an edge of 512 gives 262,144 pixels for each.
    std::size_t const face = face_edge() * face_edge();
    if (is32) {
        px::Faces32 faces;
        faces.fill(std::vector<std::uint32_t>(face, 0));
        set_faces(std::move(faces));
    } else {
        px::Faces16 faces;
        faces.fill(std::vector<std::uint16_t>(face, 0));
        set_faces(std::move(faces));
    }
    // A bank is parsed for one depth, so it is read again only when the depth differs. If the file
    // cannot be read or parsed, m_interface stays empty, and code that uses it must allow for
    // that.
    if (m_interface && m_interface->out32() != is32) {
        m_interface.reset();
        if (auto bytes = m_files.read("spr/Interface.spr")) {
            if (auto parsed = quelvara3_data::spr::Bank::parse(*bytes, is32))
                m_interface = std::move(*parsed);
        }
    }
    m_anims.slots.set_depth(is32);
    // The arrows are read again with the world's banks, all in the new depth.
    m_draw.banks.arrows.reset();
    m_draw.banks.loaded_world.reset();
    auto& screens = m_puzzles.screen_state;
    for (auto [bank, file] : { std::pair { &screens.carte_bank, "Carte.spr" }, std::pair { &screens.crane_bank, "GrandCrane.spr" },
             std::pair { &screens.tele_bank, "Telecommande.spr" } }) {
        // A bank that is not loaded is left alone; one that is loaded is replaced, as its pixels
        // are in the old depth.
        if (*bank)
            *bank = screen_bank(file);
    }
    screens.tour_bank.reset();
    screens.pawns_bank.reset();
    // The configuration receives the size as applied, after the lower limit of 1, and not the size
    // that was asked for.
    m_startup.config.resolution = { static_cast<std::int32_t>(w), static_cast<std::int32_t>(h) };
    m_startup.config.pixel_format = is32 ? quelvara3_data::cfg::PixelFormat::X8R8G8B8 : quelvara3_data::cfg::PixelFormat::R5G6B5;
    m_startup.config.pixel_format_given = true;
    m_startup.config.pixel_format_line = true;
    // The centre is halved as a whole number before the conversion: 1024 × 768 gives 512 and 384,
    // and a width of 1025 also gives 512.
    m_camera.cx = static_cast<float>(w / 2);
    m_camera.cy = static_cast<float>(h / 2);
    m_camera.set_fov(w, h, kMenuFov);
    m_subtitles.texts.reset();
    // The pointer is pulled back into the new picture: at x = 1000, a change to a width of 800
    // puts it at 799.
    m_views.pointer.x = std::clamp(m_views.pointer.x, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(w - 1, INT32_MAX)));
    m_views.pointer.y = std::clamp(m_views.pointer.y, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(h - 1, INT32_MAX)));
}

void Game::save_from_menu(std::string const& name)
{
    if (!m_script)
        return;
    auto text = with_script([this](Script& s, host::Host&) { return save_text(s); });
    if (!text)
        return;
    // A save that was not written gets no thumbnail either.
    if (!store_save(name, { reinterpret_cast<std::uint8_t const*>(text->data()), text->size() }))
        return;
    // The shot dates from the opening of the menu, since by now the surface shows the menu itself.
    // Without one, the save stands without a thumbnail.
    if (!m_menus.shot)
        return;
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> thumbnails;
    if (is_2004()) {
        // The 2004 edition keeps only the largest thumbnail, 85 × 65.
        thumbnails = menu::thumbnails_of(*m_menus.shot, m_menus.encoder);
        // thumbnails_of lists the largest picture first, so cutting the list to one entry keeps
        // that one. The minimum keeps an empty list empty, where a plain resize to 1 would add a
        // blank entry.
        thumbnails.resize(std::min<std::size_t>(thumbnails.size(), 1));
    } else if (quelvara3_data::save::has_thumbnail(name))
        thumbnails = menu::thumbnails_of(*m_menus.shot, m_menus.encoder);
    // The result is not looked at: the save itself is already written, and it stays even if a
    // thumbnail cannot be stored.
    for (auto const& [width, bytes] : thumbnails)
        store_save(menu::thumbnail_name(width, name), bytes);
}

void Game::menu_event(menu::Event const& event)
{
    namespace ev = menu::ev;
    // There is one handler for each event type and no generic one, so a type added to menu::Event
    // does not compile until it is handled here.
    std::visit(Overloaded {
                   [this](ev::Command const& e) { run_command(quelvara_base::utf8_lossy(e.text)); },
                   [this](ev::SaveConfig const&) {
                       // The text is made once and used twice. The menus get it as cfg_written
                       // even when there is no path or the write fails; a failed write is logged
                       // and the game goes on.
                       auto text = cfg_text();
                       if (!m_run.cfg_path.empty()) {
                           if (auto written = quelvara_base::replace_file(m_run.cfg_path, text); !written)
                               quelvara_base::log::warn(kPagesTarget, "{}: {}", m_run.cfg_path.string(), written.error().message());
                       }
                       m_menus.cfg_written = std::move(text);
                   },
                   [](ev::Exists const&) {},
                   [](ev::LeaveGame const&) {},
                   [](ev::Resolution const&) {},
                   [this](ev::GameSlot const& e) {
                       m_menu_mode.saves.slot = static_cast<std::int32_t>(std::min<std::uint32_t>(e.slot, INT32_MAX));
                       // The time up to now goes to the counter that was running, so this has to
                       // come before the switch. Slots 1 to 5 map to counters 0 to 4: slot 3 runs
                       // counter 2, while slot 0 or 6 runs none.
                       update_counters();
                       if (e.slot >= 1 && e.slot <= 5)
                           m_menu_mode.running_counter = e.slot - 1;
                       else
                           m_menu_mode.running_counter.reset();
                   },
                   [this](ev::NewGame const&) {
                       // The menu mode is left before new_game runs, so a mode set during the
                       // start of the game is not overwritten afterwards.
                       if (m_mode == Mode::Menu)
                           m_mode = Mode::Warp;
                       m_clock.camera.reset();
                       new_game();
                   },
                   [this](ev::NewGameAt const& e) {
                       m_clock.camera.reset();
                       m_films.playing.reset();
                       // A film still open would carry on over the new game, so it is closed
                       // before the script starts at the label.
                       if (m_bink2004.playing || m_bink2004.cine)
                           film_close_2004(false);
                       m_mode = Mode::Warp;
                       with_script([label = e.label](Script& s, host::Host& h) {
                           // The interrupt is closed before the new game begins, so the script
                           // does not start at the label with the menu's interrupt still open.
                           s.close_interrupt(h);
                           s.new_game_2004_at(h, label);
                       });
                       m_clock.camera.reset();
                   },
                   [this](ev::Load const& e) {
                       m_clock.camera.reset();
                       m_films.playing.reset();
                       // Set ahead of load_named, so that a mode chosen while loading stands.
                       m_mode = Mode::Warp;
                       load_named(e.name);
                   },
                   [this](ev::Save const& e) { save_from_menu(e.name); },
                   [this](ev::BackToGame const&) { back_to_game(); },
                   [this](ev::ReenterView const&) { reenter_view(); },
                   [this](ev::Credits const&) { start_credits(); },
                   [this](ev::Volumes const&) {
                       float const gain = volume_gain(m_startup.config.global_volume, m_startup.config.music_volume);
                       m_audio.set_gain(channel::kMusic, { gain, gain });
                   },
                   [this](ev::MusicVolume const& e) { music_volume_2004(e.value, e.master); },
                   [this](ev::Options const&) {
                       // The menu engine writes straight into m_startup.config, to which
                       // menu_frame gave it a pointer. The parts of the game that hold their own
                       // copy of a setting are brought into line here.
                       m_look.invert = m_startup.config.invert_mouse_y;
                       m_draw.renderer.face = face_edge();
                       m_draw.smooth = m_startup.config.smooth;
                   },
                   [this](ev::LanguageChanged const&) { m_subtitles.texts.reset(); },
               },
        event);
}

// ---- Escape ----

void Game::escape()
{
    if (m_views.pointer.input_blocked)
        return;
    if (m_mode == Mode::Menu && m_menu_mode.credits) {
        credits_escape();
        return;
    }
    // The view's angles are noted before any branch can open a menu, since later steps may change
    // the camera.
    auto const [yaw, pitch] = m_camera.angles();
    m_views.menu_angles = { yaw, pitch };
    auto const film_escape = [this] {
        // A held film is left to the Video branch, which handles it in its own way.
        if (m_films.playing && !m_films.playing->held) {
            sfx_stop_all();
            end_video();
        }
    };
    switch (m_mode) {
    case Mode::Intro:
        // These films are just marked with m_skip and not ended here, while the other kind is
        // ended at once by film_escape.
        if (m_bink2004.playing || m_bink2004.cine)
            m_skip = true;
        else
            film_escape();
        break;
    case Mode::Warp:
        // During this sequence Escape leads to the start page, not to the in-game menu. If the
        // pages cannot be had, the sounds and subtitles are still stopped and the mode stays Warp.
        if (m_menus.super_cine) {
            m_menus.super_cine = false;
            sfx_stop_all();
            c_subtitle_clear();
            voices_clear();
            if (menu_pages_ready()) {
                enter_menu_mode();
                to_start_page();
                m_click = false;
            }
            break;
        }
        if (is_2004())
            stop_all_sfx_2004();
        else
            sfx_stop_all();
        voices_clear();
        // The result needs no test: when the menu cannot open, open_menu has told the player and
        // the mode is still Warp.
        open_menu();
        if (is_2004())
            stop_all_sfx_2004();
        break;
    case Mode::Video:
        // Three cases follow. With no held film, Escape skips what is playing; a held film whose
        // first frame is still pending is just ended; any other held film is ended and a menu
        // opens.
        if (!m_films.playing || !m_films.playing->held) {
            if (m_bink2004.playing || m_bink2004.cine)
                m_skip = true;
            else
                film_escape();
            break;
        }
        if (m_films.playing->first_frame_pending) {
            end_video();
            break;
        }
        c_subtitle_clear();
        end_video();
        if (m_menus.super_cine && menu_pages_ready()) {
            enter_menu_mode();
            to_start_page();
            m_click = false;
            break;
        }
        {
            // The menu opens over the travel film's last picture; the place
            // sounds keep playing.
            auto shot = shot_of(m_surface, m_view_w, m_view_h);
            // These steps mirror open_menu, which cannot be called here because it would also stop
            // the place sounds.
            if (menu_pages_ready()) {
                enter_menu_mode();
                m_menus.switch_to(menu::Main);
                m_click = false;
                m_menus.shot = std::move(shot);
            } else {
                tell_unshown_page(menu::Main);
            }
        }
        break;
    case Mode::Inventory:
        c_subtitle_clear();
        m_run.inventory_open = false;
        if (is_2004())
            m_inventory2004.examine.reset();
        close_overlay();
        break;
    case Mode::Dialog:
        // A dialogue takes Escape as a click and stays in its mode.
        m_click = true;
        break;
    case Mode::Menu:
        // On the start page with slot 0, Escape shows the main page instead. On other menu pages,
        // or with a slot chosen, it does nothing.
        if (m_menus.page == menu::Start && m_menu_mode.saves.slot == 0) {
            m_menus.page = menu::Main;
            if (auto* main = m_menus.page_of(menu::Main)) {
                main->clear_pressed();
                // With slot 0 there is no game to load, save or go back to from here, so these
                // three buttons take no input. An item the layout does not have is passed over.
                for (std::string_view name : { "BT_LOAD", "BT_SAVE", "BT_BACK" }) {
                    if (auto* item = main->item(name)) {
                        item->element.selectable = false;
                        item->element.clickable = false;
                    }
                }
            }
            // Cleared so that a click begun on the start page is not acted on by a button of the
            // main page in the next frame.
            m_menus.click = 0;
            m_menus.held = 0;
        }
        break;
    case Mode::Screen:
        escape_screen();
        break;
    case Mode::Subjects:
    case Mode::Puzzle2004:
    case Mode::Carte2004:
    case Mode::Idle:
        break;
    }
}

} // namespace quelvara3_engine::core
