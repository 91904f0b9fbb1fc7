// Game 5's play loop in the menu state: the inventory, the subject menu of a
// character, the poker table and the menu pages, one of them a frame; the
// stage's requests to the menus; the effects of the menus on the game.
#include "quelvara3_engine/quelvara5/play.h"
#include "quelvara3_engine/quelvara5/play_impl.h"
#include "quelvara3_engine/quelvara5/poker_host.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quelvara3_engine::quelvara5_play {

namespace {

// Runs one frame of the menu state by trying its screens in a fixed order: an open inventory, a
// subject menu, the poker table, an inventory asked for, then the pages. The first that applies
// handles the frame's presses and wheel and returns, so the order decides which screen gets the
// input. Screens end through a shared check that tells the game the menu is closed only if no page
// is open or requested. The pages act on the game and the stage through a host object made for
// each step. Inventory contents are read again from the scripts after each change.
constexpr std::string_view kPlayMenuLog = "quelvara3_engine::quelvara5_play";
constexpr std::array<std::int32_t, 2> kCentre { 512, 288 };
// Mixer channels a menu page holds while it is open.
constexpr std::size_t kFirstHeldChannel = 22;
constexpr std::size_t kLastHeldChannel = 25;

namespace menu = quelvara5_menu;

// The menus' effects performed on the game manager and the stage.
class LoopMenuHost final : public menu::MenuHost {
public:
    explicit LoopMenuHost(Play::Impl& p) : m_p(p) { }

    void new_game() override
    {
        quelvara_base::log::info(kPlayMenuLog, "new game");
        // The table goes first: while poker is set, menu_frame keeps running it and
        // scene_under_menu counts it as open.
        m_p.poker.reset();
        m_p.stage()->end_game();
        m_p.game->new_game();
    }
    bool load_save(std::string_view name) override { return m_p.game->load_file(name); }
    std::optional<std::string> save_damage() const override { return m_p.game->last_load_damage(); }
    bool write_save(std::string_view name) override { return m_p.game->save_now(name); }
    void manager_state(std::uint32_t state) override { m_p.game->queue_request(state); }
    void end_game() override
    {
        m_p.poker.reset();
        m_p.game->end_game();
        m_p.stage()->end_game();
    }
    void music_stop(std::uint32_t channel, float fade) override { m_p.stage()->music_stop(channel, fade); }
    void music_play(std::uint32_t channel, std::string_view name) override { m_p.stage()->music_play(channel, name); }
    void hold_sound(bool hold) override { m_p.stage()->hold_sound(hold); }
    void release_held_sounds() override
    {
        if (!m_p.audio || !m_p.stage()->has_audio())
            return;
        for (std::size_t channel = kFirstHeldChannel; channel <= kLastHeldChannel; ++channel)
            m_p.audio->set_held(channel, false);
    }
    void menu_closed() override { m_p.game->menu_closed(); }

private:
    Play::Impl& m_p;
};

} // namespace

// ---------------------------------------------------------------------------
// Requests and helpers

void Play::Impl::take_menu_requests()
{
    auto requests = stage()->take_menu_requests();
    // The list was taken out of the stage in one go, so no borrow is held here. Texts and items
    // are set before the page that shows them is requested.
    for (auto& r : requests) {
        if (r.kind == MenuRequest::GameOver)
            menus->set_death_text(menus->string(quelvara_base::utf8_lossy(r.text)));
        else if (r.kind == MenuRequest::Examine)
            menus->set_examine_item(r.text);
        menus->request(r.kind);
    }
}

std::string Play::Impl::item_description(std::string_view name) const
{
    // An item named "lamp" is looked up as "_item_lamp"; without such a text the key itself
    // appears in the fallback, which makes the gap visible on screen.
    std::string const key = fmt::format("_item_{}", quelvara_base::utf8_lossy(name));
    if (auto text = menus->texts().get(key))
        return std::string(*text);
    return fmt::format("Description introuvable : {}", key);
}

void Play::Impl::inventory_hand_name()
{
    // An empty hand and a script error both give an empty text. It is worked out before the stage
    // is borrowed, and dropped if the inventory is not open.
    auto held = game->script().handled_item();
    std::string const text = held && !held->empty() ? item_description(*held) : std::string();
    auto s = stage();
    if (s->inventory())
        s->inventory()->held_text = text;
}

void Play::Impl::inventory_remake()
{
    auto [count, items] = game->script().inventory();
    auto held = game->script().handled_item();
    stage()->inventory_refresh(count, items, held ? *held : std::string());
    inventory_hand_name();
}

bool Play::Impl::scene_under_menu() const
{
    auto s = stage();
    return s->inventory().has_value() || poker.has_value() || s->subject_menu().has_value();
}

menu::MenuStep Play::Impl::menus_step(double dt)
{
    LoopMenuHost host(*this);
    // The options record is the stage's own; the menus' effects reach the
    // stage through the host, each for one operation, so no borrow is held
    // over the step.
    return driver.step(*menus, host, *fonts, stage_object->options(), dt);
}

// ---------------------------------------------------------------------------
// The menu-state frame

std::pair<bool, bool> Play::Impl::menu_frame(double dt, std::uint64_t frame_presses, std::uint64_t frame_plain)
{
    // The outcome when a menu closed: the manager hears of it unless pages
    // are open or asked for.
    auto closed = [&]() {
        // Checks the menus alone, so callers must first queue whatever should follow. The first
        // value menu_frame returns is false only from here or after an Idle page step.
        if (!menus->menu() && menus->requests().empty()) {
            game->menu_closed();
            return std::pair { false, false };
        }
        return std::pair { true, false };
    };

    // A. The inventory.
    if (stage()->inventory()) {
        // Holds for one frame: presses that arrive with the opening are ignored, while hovering
        // and the scroll buttons already work.
        bool const guard = std::exchange(inventory_guard, false);
        (void)stage()->inventory_buttons_hover(wheel_now);
        bool clicked = false;
        if (frame_presses != 0 && !guard) {
            // The inventory is looked up again for each press, since the click before may have
            // closed it.
            for (std::uint64_t i = 0; i < frame_presses && stage()->inventory(); ++i) {
                InventoryHit const hit = stage()->inventory_hit();
                if (hit.kind == InventoryHit::Slot) {
                    (void)game->click_inventory(std::uint32_t(std::min<std::size_t>(hit.value, std::numeric_limits<std::uint32_t>::max())));
                    inventory_remake();
                    clicked = true;
                    continue;
                }
                auto s = stage();
                auto& inv = *s->inventory();
                // State 1 takes the press and starts the button's timer; state 2 swallows it
                // without a restart, so two presses in one frame start one push. In other states
                // the press is refused, and the right button is tried after the left.
                auto press = [&](std::uint8_t& state, double& timer) {
                    if (state == 1) {
                        state = 2;
                        timer = 0;
                        clicked = true;
                        return true;
                    }
                    if (state == 2) {
                        clicked = true;
                        return true;
                    }
                    return false;
                };
                if (!press(inv.left_state, inv.left_timer))
                    (void)press(inv.right_state, inv.right_timer);
            }
        }
        // Unequal counts mean that a press came with the right button held, for example 2 against
        // 1. If no press hit a slot or a button, the inventory is asked to close.
        if (frame_presses != frame_plain && !guard && !clicked)
            if (auto s = stage(); s->inventory())
                s->inventory()->outside_click = true;
        std::vector<std::uint8_t> const events = stage()->inventory_buttons_step(dt);
        for (std::uint8_t event : events) {
            {
                auto s = stage();
                if (!s->inventory())
                    break;
                auto& inv = *s->inventory();
                // Event 1 scrolls on, event 0 back. The sum avoids the wrap that slot_count -
                // kInventoryShown would have with few slots, and the test for 0 does the same for
                // the step back.
                if (event == 1 && inv.scroll + std::size_t(kInventoryShown) < inv.slot_count)
                    ++inv.scroll;
                else if (event == 0 && inv.scroll > 0)
                    --inv.scroll;
            }
            inventory_remake();
        }
        std::optional<std::string> described;
        bool describe = false;
        {
            auto s = stage();
            if (s->inventory()) {
                auto& inv = *s->inventory();
                InventoryHit const hit = s->inventory_hit();
                if (hit.kind == InventoryHit::Slot) {
                    // The description is looked up only when the pointer enters another slot, not
                    // on every frame it rests there.
                    if (inv.hovered != hit.value) {
                        inv.hovered = hit.value;
                        if (hit.value < inv.names.size() && inv.names[hit.value]) {
                            described = inv.names[hit.value];
                            describe = true;
                        }
                    }
                } else {
                    inv.hovered.reset();
                    inv.hovered_text.clear();
                }
            }
        }
        if (describe) {
            // The text is fetched without a borrow, so the inventory is checked again before it is
            // stored.
            std::string text = item_description(*described);
            if (auto s = stage(); s->inventory())
                s->inventory()->hovered_text = std::move(text);
        }
        bool outside = false;
        // Read last, so this frame's clicks and scrolling are finished before the inventory
        // closes. The flag may also come from a right press between frames.
        if (auto s = stage(); s->inventory())
            outside = s->inventory()->outside_click;
        if (outside) {
            stage()->inventory_close();
            return closed();
        }
        return { true, scene_under_menu() };
    }

    // B. The subject menu.
    if (stage()->subject_menu()) {
        std::string character;
        std::uint8_t state = 0;
        {
            auto s = stage();
            character = s->subject_menu()->character;
            state = s->subject_menu()->state;
            // First frame of the menu: the pointer is centred, the character's random animations
            // are suspended and "facing" starts at the priority of its present sprite. State 1
            // then makes mouse_at and mouse_by hold pointer moves. The local copy changes too, as
            // the tests below use it.
            if (state == 0) {
                s->pointer() = kCentre;
                s->duck();
                s->suspend_randomized(character, true);
                if (Sprite const* first = s->find_sprite(character))
                    s->add_sprite(character, "facing", PlayMode::Stop, first->priority, false);
                auto& m = *s->subject_menu();
                m.click = kCentre;
                m.pointer_reset = true;
                m.state = state = 1;
            }
            if (std::exchange(s->subject_menu()->pointer_reset, false)) {
                auto const c = clamp_pointer(s->pointer()[0], s->pointer()[1]);
                menus->set_cursor(c[0], c[1]);
            }
            // Undoes the set-up of state 0: random animations resume and duck is matched by
            // unduck. Setting close keeps this from running twice and ends the menu further down
            // in the same frame.
            if (state == 4 && !s->subject_menu()->close) {
                if (Sprite const* first = s->find_sprite(character))
                    s->add_sprite(character, "unfacing", PlayMode::Stop, first->priority, false);
                s->suspend_randomized(character, false);
                s->unduck();
                s->subject_menu()->close = true;
            }
        }
        if (stage()->subject_menu()->close) {
            stage()->subject_menu().reset();
            // Requests raised during the talk are queued before closed() looks, or the game would
            // be told the menu had ended while a page was still due.
            take_menu_requests();
            return closed();
        }
        if (auto wanted = stage()->menu_wants_subjects()) {
            std::vector<std::pair<std::string, bool>> pairs;
            auto subjects = game->script().character_subject_list(*wanted);
            if (subjects) {
                for (auto& subject : *subjects)
                    pairs.emplace_back(std::move(subject.name), subject.flag);
            } else {
                // After a script error the stage still gets a list, an empty one, as the answer to
                // its request.
                quelvara_base::log::warn(kPlayMenuLog, "{}", quelvara_base::utf8_lossy(subjects.error()));
            }
            stage()->menu_set_subjects(std::move(pairs));
            cursor_to_stage_mouse();
        } else {
            // Replays the position held during the facing state, on a frame with wheel movement;
            // mouse_at then clears the held flag.
            if (wheel_now && state != 1 && held_pointer_active == 1)
                mouse_at(held_pointer[0], held_pointer[1]);
            for (std::uint64_t i = 0; i < frame_presses; ++i) {
                std::optional<std::string> chosen;
                {
                    auto s = stage();
                    if (!s->subject_menu())
                        break;
                    auto& m = *s->subject_menu();
                    auto const [hit, index] = s->menu_subject_at(s->pointer()[0], s->pointer()[1]);
                    // Subjects can be chosen only in state 2. A hit stores the subject and moves
                    // to state 3; a miss, or an index past the list, moves to state 4, which the
                    // next frame treats as leaving.
                    if (m.state == 2) {
                        if (hit && index < m.subjects.size()) {
                            m.chosen = m.subjects[index].first;
                            m.state = 3;
                            m.click = s->pointer();
                        } else {
                            m.state = 4;
                        }
                    }
                    // Taken out as it is read, so one choice reaches the game once. The call comes
                    // after the borrow has ended.
                    chosen = std::exchange(m.chosen, std::nullopt);
                }
                if (chosen)
                    (void)game->click_subject(character, *chosen);
            }
        }
        return { true, scene_under_menu() };
    }

    // C. The poker table.
    if (poker || menus->take_next(menu::kPoker)) {
        PokerHost host(*game, stage_object->seed(), [this](std::string_view key) { return menus->string(key); });
        // Only the first frame builds the table and centres the cursor; later frames find poker
        // set and leave further poker requests in the queue.
        if (!poker) {
            menus->set_cursor(kCentre[0], kCentre[1]);
            poker.emplace(*source, host);
            poker->use_fonts(*fonts);
        }
        // A copy of the shared pointer, so the measuring function keeps the fonts alive by itself.
        auto const fonts_used = fonts;
        quelvara5_poker::Measure const measure = [fonts_used](std::string_view font, std::string_view text, std::int32_t width, bool wrap) {
            return wrap ? fonts_used->text_height(font, text, width) : fonts_used->text_height_raw(font, text);
        };
        auto const [cx, cy] = menus->cursor();
        std::uint32_t const clicks = std::uint32_t(std::min<std::uint64_t>(frame_presses, std::numeric_limits<std::uint32_t>::max()));
        bool const finished = poker->frame(host, cx, cy, clicks, wheel_now, measure);
        if (auto warp = poker->take_warp()) {
            auto const c = clamp_pointer(warp->x, warp->y);
            auto s = stage();
            // The table's wish to move the pointer follows the rule of mouse_at: held while a
            // character is turning, otherwise given to the stage as it is and to the menus
            // clamped.
            if (s->subject_menu() && s->subject_menu()->state == 1) {
                held_pointer_active = 1;
                held_pointer = c;
            } else {
                held_pointer_active = 0;
                s->pointer() = { warp->x, warp->y };
                menus->set_cursor(c[0], c[1]);
            }
        }
        if (finished) {
            take_menu_requests();
            auto const outcome = closed();
            poker.reset();
            return { outcome.first, false };
        }
        return { true, scene_under_menu() };
    }

    // D. The inventory asked for.
    if (menus->take_next(menu::kInventory)) {
        auto [count, items] = game->script().inventory();
        auto held = game->script().handled_item();
        {
            // This frame only builds the inventory; its presses are not used, and the next frame
            // handles it as an open one.
            auto s = stage();
            s->inventory() = s->inventory_build(count, items, held ? *held : std::string(), 0);
            s->pointer() = kCentre;
        }
        cursor_to_stage_mouse();
        inventory_hand_name();
        return { true, scene_under_menu() };
    }

    // E. Nothing shown and nothing asked for.
    if (!menus->menu() && menus->requests().empty()) {
        quelvara_base::log::info(kPlayMenuLog, "menu of state 3: none asked, closed");
        // Without this the game would stay in the menu state with nothing on screen to leave it
        // by.
        game->menu_closed();
        return { true, scene_under_menu() };
    }

    // F. The menu pages.
    menus->add_clicks(frame_presses);
    if (wheel_now)
        menus->set_wheel();
    // Open reports whether a scene lies under the page; NextPage answers false for it whatever is
    // open. Idle leaves the switch and returns false for both.
    switch (menus_step(dt)) {
    case menu::MenuStep::Open: return { true, scene_under_menu() };
    case menu::MenuStep::NextPage: return { true, false };
    case menu::MenuStep::Idle: break;
    }
    return { false, false };
}

} // namespace quelvara3_engine::quelvara5_play
