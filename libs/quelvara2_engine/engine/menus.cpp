// The game-2 engine's menu driving: the engine as the menu's host (its 22
// operations), the page openers, Escape, the pointer and the button in
// menu mode, and the frame of menu mode at 640×480 or centred in 800×600.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/precision.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {

constexpr std::string_view kMenusLog = "quelvara2_engine::engine::menus";
constexpr std::int32_t kMenuWidth = menu::kWidth;
constexpr std::int32_t kMenuHeight = menu::kHeight;
// 76 degrees, the field of view of the menu loop's view.
constexpr float kMenuFov = 1.3264502f;

} // namespace

std::pair<std::int32_t, std::int32_t> menu_point(std::int32_t x, std::int32_t y, std::uint64_t frame_w, std::uint64_t frame_h)
{
    // The game hit-tested the raw frame position, 80 and 60 pixels off what
    // it drew in 800×600: the border is taken off first.
    std::int64_t const bx = frame_w > 640 ? static_cast<std::int64_t>((frame_w - 640) / 2) : 0;
    std::int64_t const by = frame_h > 480 ? static_cast<std::int64_t>((frame_h - 480) / 2) : 0;
    return { static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(x) - bx, 0, kMenuWidth - 1)),
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(y) - by, 0, kMenuHeight - 1)) };
}

// ---------------------------------------------------------------- the engine as the menu's host

class EngineMenuHost final : public menu::MenuHost {
public:
    explicit EngineMenuHost(Engine& engine)
        : m_e(engine)
    {
    }

    Q2Files const& files() const override { return m_e.m_files; }
    std::uint8_t fpu() const override { return m_e.m_camera.fpu; }
    std::uint32_t ticks() const override { return m_e.m_clock.tick_count; }
    double clock() const override { return m_e.m_clock.clock; }
    bool enter_menu_loop() override { return m_e.enter_menu_loop(); }
    void leave_menu_loop(bool pending_click) override { m_e.leave_menu_loop(pending_click); }

    std::vector<std::uint16_t> game_screen() override
    {
        std::vector<std::uint16_t> picture(menu::kPixels, 0);
        if (m_e.m_screen_w != 640 || m_e.m_screen_h != 480)
            return picture;
        m_e.draw_scene(picture);
        return picture;
    }

    menu::MenuSettings settings() const override
    {
        auto const& o = m_e.m_saves.options;
        auto const& ramp = m_e.m_audio.music;
        menu::MenuSettings s;
        s.width = m_e.m_saves.cfg.screen_width;
        s.height = m_e.m_saves.cfg.screen_height;
        s.scale = ramp.scale;
        s.music = ramp.volume;
        s.effects = static_cast<std::int32_t>(o.effects_level);
        s.dialogue = static_cast<std::int32_t>(o.dialogue_level);
        s.subtitles = o.subtitles;
        s.crosshair = o.cross_hair;
        s.kept_flag = o.kept_flag;
        return s;
    }

    void set_settings(menu::MenuSettings const& s) override
    {
        auto& o = m_e.m_saves.options;
        o.subtitles = s.subtitles;
        m_e.m_dialogs.subtitles = s.subtitles;
        o.cross_hair = s.crosshair;
        o.kept_flag = s.kept_flag;
        m_e.set_cfg_screen(s.width, s.height);
        m_e.set_screen_800(s.width == 800);
        auto& ramp = m_e.m_audio.music;
        if (s.scale != ramp.scale) {
            ramp.scale = s.scale;
            o.scale = static_cast<std::uint32_t>(std::max(s.scale, 0));
            m_e.m_dialogs.master_scale = s.scale;
            m_e.m_voices.set_attenuation(0, ramp.attenuation());
        }
        o.effects_level = static_cast<std::uint32_t>(std::max(s.effects, 0));
        m_e.m_audio.effects_volume = s.effects;
        o.dialogue_level = static_cast<std::uint32_t>(std::max(s.dialogue, 0));
        m_e.m_dialogs.voice_volume = s.dialogue;
    }

    void set_music_volume(std::uint32_t level) override
    {
        if (level >= 128)
            return;
        auto& ramp = m_e.m_audio.music;
        ramp.volume = static_cast<std::int32_t>(level);
        ramp.level = static_cast<std::int32_t>(level);
        m_e.m_saves.options.music_volume = level;
        m_e.m_voices.set_attenuation(0, ramp.attenuation());
    }

    void set_player(std::uint8_t player) override { m_e.m_player_number = player; }
    std::uint8_t player() const override { return m_e.m_player_number; }

    menu::SaveListing saves() const override
    {
        menu::SaveListing out;
        for (auto& [slot, header] : m_e.slot_headers())
            out.emplace_back(slot, std::move(header));
        return out;
    }

    menu::SaveOutcome save(std::uint8_t slot) override { return m_e.write_slot(slot); }
    void load(std::uint8_t slot) override
    {
        if (auto loaded = m_e.load_slot(slot); !loaded) {
            quelvara_base::log::warn(kMenusLog, "QvlSaveGame_Load({}): {}", slot, message(loaded.error()));
            // A save that cannot be loaded leaves the game as it was (a
            // damaged one is kept aside and told); before any view, as from
            // the player page at the start, there is no game to go back to,
            // and the player's game starts anew rather than on a black screen.
            if (!m_e.m_world.entered_view)
                new_game();
        }
    }
    void delete_save(std::uint8_t slot) override { m_e.delete_slot(slot); }

    void new_game() override
    {
        if (auto started = m_e.start_new_game(); !started)
            quelvara_base::log::error(kMenusLog, "new game: {}", message(started.error()));
    }

    void quit() override { m_e.m_quit_requested = true; }

    bool disc_present(std::uint8_t disc) override
    {
        m_e.m_files.refresh_discs();
        auto const numbers = m_e.m_files.disc_numbers();
        return std::find(numbers.begin(), numbers.end(), disc) != numbers.end();
    }

    void disc_inserted() override
    {
        m_e.with_script([](Script& s, script::host::Host& h) { s.resume_if_pending(h); });
    }

    void menu_cursor() override
    {
        m_e.m_ui.cursor = HandSprite { true, 3, 0, 0 };
        if (m_e.m_script) {
            m_e.m_script->hand_drawn = true;
            m_e.m_script->hand_slot = 0;
        }
    }

    bool resume_section() override
    {
        auto waited = m_e.with_script([](Script& s, script::host::Host& h) {
            bool const was = s.suspended;
            s.resume_if_pending(h);
            return was;
        });
        return waited.value_or(false);
    }

private:
    Engine& m_e;
};

// ---------------------------------------------------------------- the menu loop

bool Engine::enter_menu_loop()
{
    if (m_mode != LoopType::Menu)
        m_menus.before = m_mode;
    m_mode = LoopType::Menu;
    m_full_size = false;
    bool const large = m_screen_w == 800 && m_screen_h == 600;
    m_draw_w = large ? 640 : m_screen_w;
    m_draw_h = large ? 480 : m_screen_h;
    m_camera.cx = static_cast<float>(m_draw_w / 2);
    m_camera.cy = static_cast<float>(m_draw_h / 2);
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), kMenuFov);
    return std::exchange(m_input.click_pending, false);
}

void Engine::leave_menu_loop(bool pending_click)
{
    m_mode = m_menus.before;
    m_full_size = (static_cast<std::uint8_t>(m_mode) & 3) == 0;
    bool const large = m_screen_w == 800 && m_screen_h == 600;
    m_draw_w = large && !m_full_size ? 640 : m_screen_w;
    m_draw_h = large && !m_full_size ? 480 : m_screen_h;
    m_camera.cx = static_cast<float>(m_draw_w / 2);
    m_camera.cy = static_cast<float>(m_draw_h / 2);
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), kMenuFov);
    m_input.click_pending = pending_click;
}

std::unique_ptr<menu::Menu> Engine::take_menu()
{
    std::unique_ptr<menu::Menu> m = std::move(m_menus.menu);
    if (!m)
        m = menu::Menu::create(m_files);
    auto const [x, y] = menu_point(m_input.pointer_x, m_input.pointer_y, m_screen_w, m_screen_h);
    m->input().x = x;
    m->input().y = y;
    m->input().button_down = m_menus.button;
    m->set_date_formatter(m_menus.date);
    return m;
}

std::optional<menu::PageKind> Engine::menu_page() const
{
    if (!m_menus.menu || !m_menus.menu->page())
        return std::nullopt;
    return m_menus.menu->page()->kind;
}

// ---------------------------------------------------------------- opening pages

void Engine::open_page(menu::PageKind kind)
{
    auto m = take_menu();
    // The click the view had not taken moves to the menu.
    m->input().click = enter_menu_loop();
    EngineMenuHost host(*this);
    m->set_sliders(menu::slider_values(host.fpu(), host.settings()));
    m->set_run_state(menu::state::Idle);
    m->input().escape_closes = false;
    m->input().own_pointer = kind != menu::PageKind::Credits;
    m->build(host, kind, 0);
    if (kind == menu::PageKind::Credits) {
        m->set_run_state(menu::state::CreditsAfterQuit);
    } else {
        m->input().escape_closes = kind == menu::PageKind::Main;
        host.menu_cursor();
    }
    m_menus.menu = std::move(m);
}

void Engine::open_credits() { open_page(menu::PageKind::Credits); }
void Engine::open_main_menu() { open_page(menu::PageKind::Main); }
void Engine::open_player_menu() { open_page(menu::PageKind::Player); }

void Engine::open_menu_page(std::uint8_t kind, std::uint8_t value)
{
    open_page(menu::PageKind::Main);
    auto const page = menu::page_kind(kind);
    if (!page || *page == menu::PageKind::Main)
        return;
    auto m = take_menu();
    m->set_run_state(menu::state::Idle);
    EngineMenuHost host(*this);
    m->build(host, *page, value);
    m_menus.menu = std::move(m);
}

// ---------------------------------------------------------------- input

void Engine::escape()
{
    if (hold_escape())
        return;
    switch (m_mode) {
    case LoopType::Warp:
    case LoopType::Message:
    case LoopType::Picture:
        open_main_menu();
        break;
    case LoopType::Video:
        break;
    case LoopType::Dialog:
        end_dialog();
        break;
    case LoopType::Menu: {
        auto m = take_menu();
        if (m->input().escape_closes && m->page()) {
            auto page = m->take_page();
            if (page->kind != menu::PageKind::PleaseWait)
                leave_menu_loop(std::exchange(m->input().click, false));
            m->set_run_state(menu::state::Idle);
        }
        m_menus.menu = std::move(m);
        break;
    }
    case LoopType::Canoe:
        // The canoe's next frame sees it.
        m_canoe.escape = true;
        break;
    }
}

void Engine::release()
{
    if (hold_button(true, false))
        return;
    m_input.left_down = false;
    m_menus.button = false;
    if (m_menus.menu)
        m_menus.menu->input().button_down = false;
}

void Engine::menu_click()
{
    // A click made in the menu is the menu's: the view never sees it.
    m_input.clicked = false;
    m_menus.button = true;
    if (m_menus.menu) {
        m_menus.menu->input().click = true;
        m_menus.menu->input().button_down = true;
    }
}

// ---------------------------------------------------------------- the frame of menu mode

void Engine::menu_pass(std::optional<std::span<std::uint16_t>> frame)
{
    if (m_menus.menu)
        m_menus.menu->input().escape_held = m_menus.escape_held;
    EngineMenuHost host(*this);
    if (m_screen_w == 640 && m_screen_h == 480) {
        auto m = take_menu();
        // A followed frame that holds the page's last picture is drawn
        // again only when the page's drawing changed.
        bool const follow = frame && m_kept_frame.followed();
        if (follow && m_kept_frame.holds(KeptFrame::Base::Menu, 0))
            m->keep_frame();
        m->lend_texts(std::exchange(m_menus.texts, hd::HdTexts {}));
        std::size_t const events = m_events.size();
        m->frame(host, frame);
        if (auto texts = m->take_texts())
            m_menus.texts = std::move(*texts);
        if (follow) {
            m_rows_over.assign(m_screen_h, 0);
            auto const none = std::span<const std::uint8_t>(m_rows_over);
            m_kept_frame.close(KeptFrame::Base::Menu, 0, none, m->frame_drawn() ? std::nullopt : std::optional(none));
        }
        // The please-wait page counts its frames and a disc asked for opens
        // a page: neither waits.
        m_menus.waits = follow && m->stands_still() && m_mode == LoopType::Menu && m_events.size() == events && !input_held()
            && !m_audio.media.disc_asked && steady_music();
        m_menus.menu = std::move(m);
        return;
    }
    // The menu's picture is centred in a larger frame; a frame smaller than
    // it would put it at a negative offset and is refused.
    if (m_screen_w < 640 || m_screen_h < 480) {
        quelvara_base::log::warn(kMenusLog, "a {} x {} frame is smaller than the menu: not drawn", m_screen_w, m_screen_h);
        return;
    }
    std::vector<std::uint16_t> picture(menu::kPixels, 0);
    auto m = take_menu();
    m->frame(host, std::span<std::uint16_t>(picture));
    m_menus.menu = std::move(m);
    if (!frame)
        return;
    std::fill(frame->begin(), frame->end(), 0);
    std::size_t const w = static_cast<std::size_t>(m_screen_w);
    std::size_t const start = (w - 640) / 2 + w * static_cast<std::size_t>((m_screen_h - 480) / 2);
    for (std::size_t row = 0; row < 480; ++row) {
        std::size_t const at = start + row * w;
        if (at + 640 > frame->size())
            break;
        std::copy_n(picture.begin() + static_cast<std::ptrdiff_t>(row * 640), 640, frame->begin() + static_cast<std::ptrdiff_t>(at));
    }
}

// ---------------------------------------------------------------- a page that waits for the player

bool Engine::steady_music() const
{
    // No music, or a track playing on: a fade, a track to open or a stop
    // moves on by every pass's clock and is left to the passes.
    return m_audio.music.state == 0 || m_audio.music.state == 4;
}

void Engine::still_frame()
{
    if (!m_menus.waits)
        return;
    // What a pass over a page that stands still does besides drawing the
    // same picture: the music pass, the end of an effect, then the tick.
    (void)music_frame();
    free_done_sound();
    m_kept_frame.unchanged();
    m_clock.tick_marker = false;
    check_fatal();
    m_menus.waits = !input_held() && !m_audio.media.disc_asked && steady_music();
    if (input_held())
        return;
    if (std::exchange(m_clock.tick_due, false)) {
        tick();
        m_clock.next_tick = next_tick_after(m_clock.last_clock);
    }
}

// ---------------------------------------------------------------- pages over the play (engine/pauses.cpp)

void Engine::build_over_play(menu::Menu& m, menu::PageKind kind, std::uint8_t disc, bool cursor)
{
    EngineMenuHost host(*this);
    m.set_sliders(menu::slider_values(host.fpu(), host.settings()));
    m.build(host, kind, disc);
    if (cursor)
        host.menu_cursor();
}

} // namespace quelvara2_engine::engine
