// The 2004 edition's inventory screen in the game: the followers, the bar,
// the examined object, taking, putting back and combining objects, talking
// to a follower, and the object held in hand with its cursor.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/game_name.h"
#include "quelvara3_data/tokens.h"
#include "quelvara3_engine/core/sprites.h"
#include "quelvara3_engine/inventory/aff.h"
#include "quelvara3_engine/tidefall2004/dialog_pictures2004.h"
#include "quelvara4_data/jpeg.h"

#include <algorithm>

namespace quelvara3_engine::core {

namespace {

namespace key = quelvara2_engine::script::key;
namespace dn = quelvara2_data::defnames;
namespace spr = quelvara3_data::spr;
namespace inv = inventory2004;
using Level = quelvara_base::log::Level;

constexpr char const* kFollowersBank = "spr/suiveurs.spr";
constexpr char const* kExamineBackground = "map/inventbig.jpg";

std::int32_t side(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }

// Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 gives 0xF800 | 0x400 | 0x8 =
// 0xFC08.
std::uint16_t to_565(std::uint32_t p) { return static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F)); }

std::string latin1(std::string_view bytes)
{
    return quelvara3_data::con::text(std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

} // namespace

// ---- Followers ----

void Game::followers_2004(host::FollowerOp op, std::string_view name)
{
    inv::follower_op(m_inventory2004.followers, op, name, m_defnames ? &*m_defnames : nullptr);
}

void Game::followers_bank_reload_2004()
{
    // The old bank goes first, so after a failed load there is none, and followers are neither
    // drawn nor hit.
    m_inventory2004.followers_bank.reset();
    if (auto bytes = m_files.read(kFollowersBank)) {
        // The bank is parsed for the surface's current depth. inv::draw_followers refuses a bank
        // of the other depth, so a change of depth calls for another reload.
        if (auto bank = spr::Bank::parse(*bytes, m_surface.is32())) {
            m_inventory2004.followers_bank = std::make_shared<const spr::Bank>(std::move(*bank));
            return;
        }
    }
    note(Level::Warn, "{}: not found", kFollowersBank);
}

void Game::draw_followers_2004()
{
    auto const& followers = m_inventory2004.followers;
    auto const* bank = m_inventory2004.followers_bank.get();
    // Each follower's sprite goes where `draw_followers` places it: the
    // rows it may write are recorded for a still view's frame.
    if (bank) {
        for (std::size_t i = 0; i < followers.size(); ++i) {
            // This choice of sprite and the skip of negative numbers must match
            // inv::draw_followers, or the recorded rows would differ from those it writes.
            std::int32_t const n = followers[i].enabled ? followers[i].active_icon : followers[i].icon;
            if (n < 0)
                continue;
            if (auto const info = bank->info(static_cast<std::uint32_t>(n))) {
                auto const [first, end] = spr::Bank::rows_of(*info, inv::follower_position(i).second);
                m_draw.rows.drawn(first, end);
            }
        }
    }
    px::on_recorded_pixels(m_surface, [&](auto pixels) { inv::draw_followers(pixels, m_view_w, m_view_h, followers, bank); });
}

// ---- The bar ----

std::vector<inv::BarItem> Game::bar_items_2004() const
{
    // The items keep the order of the script's bag. Drawing and the pointer test both index this
    // order with the scroll offset, so sorting or filtering on one side alone would make clicks
    // pick the wrong object.
    std::vector<inv::BarItem> items;
    if (m_script) {
        for (auto const& entry : m_script->bag)
            items.push_back({ entry.object, entry.sprite });
    }
    return items;
}

void Game::draw_inventory_items_2004()
{
    auto const items = bar_items_2004();
    inv::Banks const banks { m_draw.banks.objects.get(), m_draw.banks.arrows.get(), m_interface ? &*m_interface : nullptr,
        m_inventory2004.followers_bank.get() };
    std::int32_t const held = m_script ? m_script->key_value(key::ObjetEnMain) : 0;
    auto const draw = [&](auto pixels) { inv::draw_bar(pixels, m_view_w, m_view_h, banks, items, m_overlay.scroll, m_run.inventory_fade, held); };
    // A bar faded out draws nothing: a still view's frame stays known.
    if (m_run.inventory_fade > 0.0f)
        px::on_pixels(m_surface, draw);
    else
        px::on_recorded_pixels(m_surface, draw);
}

// ---- The object in hand ----

void Game::hold_2004(std::int32_t object)
{
    // Puts an object in hand only if it is in the bag and, when the in-hand bank is loaded, that
    // bank has its sprite. A refusal logs a warning and leaves the hand as it was. Without the
    // bank the sprite check is skipped.
    if (m_script) {
        auto const& bag = m_script->bag;
        auto const entry = std::ranges::find_if(bag, [&](auto const& e) { return e.object == object; });
        if (entry != bag.end()) {
            auto const& hand = m_draw.banks.in_hand;
            if (hand && !hand->info(entry->sprite)) {
                note(Level::Warn, "QvlInterfaceJeu_SetObjetEnMain() : sprite objet en main invalide");
                return;
            }
            m_script->hold(object);
            return;
        }
    }
    note(Level::Warn, "QvlInterfaceJeu_SetObjetEnMain() : id invalide ({}).", object);
}

// Gives the sprite of the held object, and also repairs the script's state: if that object has
// left the bag, the hand is emptied. A call can therefore change the held key.
std::optional<std::uint32_t> Game::hand_sprite_2004(Script* script)
{
    if (!script)
        return std::nullopt;
    std::int32_t const held = script->key_value(key::ObjetEnMain);
    if (held == 0)
        return std::nullopt;
    auto const entry = std::ranges::find_if(script->bag, [&](auto const& e) { return e.object == held; });
    if (entry == script->bag.end()) {
        script->empty_hand();
        return std::nullopt;
    }
    return entry->sprite;
}

// ---- The inventory screen's frame ----

void Game::inventory_frame_2004()
{
    auto& state = m_inventory2004;
    // Read once, before the cursor code and the script's frame can change the hand. The pointer
    // test, the actions and the closing all use this value, so one click is judged against one
    // state.
    std::int32_t const held_at_start = m_script ? m_script->key_value(key::ObjetEnMain) : 0;
    if (state.examine) {
        auto const& background = state.examine->background;
        px::on_pixels(m_surface, [&](auto pixels) {
            using P = typename decltype(pixels)::value_type;
            // The shorter of the two sizes bounds the copy, since the background was sized for the
            // view when the object was examined.
            std::size_t const n = std::min(pixels.size(), background.size());
            for (std::size_t i = 0; i < n; ++i) {
                if constexpr (sizeof(P) == 4)
                    pixels[i] = background[i];
                else
                    pixels[i] = to_565(background[i]);
            }
            if (state.examine->bank) {
                (void)quelvara3_engine::inventory::aff_centre(pixels, m_view_w, m_view_h, "examine", *state.examine->bank, 0, 1.0f, side(m_view_w) / 2,
                    side(m_view_h) / 2);
            }
        });
    } else {
        (void)draw_warp_only();
        draw_followers_2004();
        draw_inventory_items_2004();
    }

    auto const items = bar_items_2004();
    std::vector<std::int32_t> bag;
    for (auto const& item : items)
        bag.push_back(item.object);
    auto const bar = inv::bar_layout(m_view_w);
    // The bar doesn't scroll while an object is examined. The call comes before the input is
    // built, so point gets the offset as scroll_bar leaves it.
    if (!state.examine)
        scroll_bar(bag.size(), static_cast<std::uint64_t>(bar.cells));
    // The clicks are only looked at here; they are consumed further down, after the script's
    // frame.
    inv::PointerInput const input { m_views.pointer.x, m_views.pointer.y, m_view_w, m_view_h, m_overlay.scroll, bag, held_at_start, m_click,
        m_right_click, state.examine.has_value(), m_draw.banks.arrows.get() };
    auto const pointed = inv::point(input);
    if (pointed.label)
        draw_object_label(*pointed.label);

    // The cursor: the object in hand, else the pointer sprite.
    auto const& hand = m_draw.banks.in_hand;
    // hand_sprite_2004 runs only when the in-hand bank is loaded, so without it a held object that
    // has left the bag isn't cleared here.
    auto const sprite = hand ? hand_sprite_2004(m_script.get()) : std::nullopt;
    if (sprite && hand) {
        // With a bank of the other depth neither the object nor the normal pointer is drawn.
        if (hand->out32() == m_surface.is32()) {
            px::on_pixels(m_surface, [&](auto pixels) {
                auto const target = inventory::whole(pixels, m_view_w, m_view_h);
                if (target.bottom != 0)
                    (void)hand->draw_with(target, true, m_views.pointer.x, m_views.pointer.y, *sprite);
            });
        }
    } else {
        draw_pointer();
    }
    flip_texts();
    auto const [yaw, pitch] = m_camera.angles();
    with_script([yaw, pitch](Script& s, host::Host& h) { s.gere_frame(h, yaw, pitch); });

    // Exchanging the flags for false makes a click count for a single frame. A right click that
    // landed on an arrow is consumed too, but never reaches the actions, where it would close the
    // inventory.
    bool const left = std::exchange(m_click, false);
    bool const right = std::exchange(m_right_click, false) && !pointed.drop_right;
    std::int32_t under = pointed.under;
    bool talked = false;
    // A left click in an empty place goes to the followers first. If none talks, it counts as a
    // click on nothing: with object 7 held that gives PutBack, with an empty hand no action.
    if (pointed.follower_test && left) {
        talked = follower_talk_2004();
        under = talked ? inv::kClose : inv::kNothing;
    }
    // After a talk the mode has already changed to the subjects, so the click must not also act on
    // the bag.
    if (!talked)
        inventory_actions_2004(inv::action(right, left, state.examine.has_value(), under, held_at_start), held_at_start);
    // The mode is read again because the talk or an action above may have left the inventory.
    if (m_mode == Mode::Inventory)
        carte_hand_2004();
    fade_bar();
}

void Game::inventory_actions_2004(std::vector<inv::Action> const& actions, std::int32_t held_at_start)
{
    // The order matters: Examine followed by CloseExamine must end with no close-up open.
    for (auto const& a : actions) {
        switch (a.kind) {
        case inv::Action::Kind::Take:
            hold_2004(a.object);
            break;
        case inv::Action::Kind::PutBack:
            if (m_script)
                m_script->empty_hand();
            break;
        case inv::Action::Kind::Close:
            close_inventory_2004(held_at_start);
            break;
        case inv::Action::Kind::Examine:
            examine_2004(a.object);
            break;
        case inv::Action::Kind::CloseExamine:
            m_inventory2004.examine.reset();
            break;
        case inv::Action::Kind::Combine:
            combine_2004(a.object, a.target);
            break;
        }
    }
}

void Game::close_inventory_2004(std::int32_t held_at_start)
{
    // The examined object is dropped first, so the next opening starts with the bar and not with
    // an old close-up.
    m_inventory2004.examine.reset();
    m_run.inventory_open = false;
    close_overlay();
    m_right_click = false;
    // The object held at the start of the frame is taken again through hold_2004, which checks the
    // bag once more; if the script has removed it meanwhile, a warning is logged instead.
    if (held_at_start > 0)
        hold_2004(held_at_start);
    // The script is called last, when the inventory is already marked closed.
    with_script([](Script& s, host::Host& h) { s.ctrl_scenar_in(h); });
}

void Game::examine_2004(std::int32_t object)
{
    auto const name = inv::closeup_name(m_defnames ? &*m_defnames : nullptr, object);
    inv::Examine examine;
    std::optional<spr::Bank> bank;
    // A name from the definitions stays inside the game's folders.
    if (quelvara3_data::is_safe_game_name(name)) {
        if (auto bytes = m_files.read("spr/" + name)) {
            if (auto parsed = spr::Bank::parse(*bytes, m_surface.is32()))
                bank = std::move(*parsed);
        }
    }
    // A missing or unreadable bank doesn't stop the examination: the frame code tests the pointer
    // and then shows the background alone.
    if (bank)
        examine.bank = std::make_shared<const spr::Bank>(std::move(*bank));
    else
        note(Level::Warn, "spr\\{}: not found", latin1(name));
    // The buffer is filled with black at full view size first, so a missing picture still gives a
    // whole screen to copy.
    examine.background.assign(static_cast<std::size_t>(m_view_w * m_view_h), 0);
    std::optional<quelvara4_data::jpeg::Decoded> picture;
    if (auto bytes = m_files.read(kExamineBackground)) {
        if (auto decoded = quelvara4_data::jpeg::decode(*bytes))
            picture = std::move(*decoded);
    }
    if (picture)
        dialog2004::load_background(examine.background, m_view_w, m_view_h, *picture);
    else
        note(Level::Warn, "Impossible de trouver le fichier map\\inventbig.jpg");
    // The finished state is moved in at the end. The current frame has been drawn by then, so the
    // close-up appears from the next one.
    m_inventory2004.examine = std::move(examine);
    m_inventory2004.examined = object;
}

void Game::combine_2004(std::int32_t held, std::int32_t target)
{
    auto& state = m_inventory2004;
    // The rules are kept after the first combination, even when the file couldn't be read: the
    // list is then empty, no pair combines, and the read isn't tried again.
    if (!state.compositions) {
        auto const bytes = m_files.read("scenar/defnames.con");
        state.compositions = bytes ? inv::compositions(*bytes) : std::vector<inv::Composition> {};
    }
    auto const name = [&](std::int32_t object) -> std::string {
        if (object < 0 || !m_defnames)
            return {};
        auto const names = m_defnames->entries(dn::kObjects);
        // An id past the end of the object list gives an empty name instead of an access out of
        // range.
        return static_cast<std::size_t>(object) < names.size() ? std::string(names[static_cast<std::size_t>(object)].name) : std::string();
    };
    auto const results = inv::combine(*state.compositions, name(held), name(target));
    if (!results)
        return;
    // The results are looked up before the bag is touched. Names that resolve to id 0 are left
    // out, yet the two combined objects are removed even if no result remains.
    std::vector<std::pair<std::int32_t, std::int32_t>> adds;
    for (auto const& result : *results) {
        std::size_t const id = m_defnames ? m_defnames->id_cool(dn::kObjects, result) : 0;
        if (id == 0)
            continue;
        // Only the low byte of the parameter is the sprite number: 0x0103 gives 3.
        std::int32_t const sprite = m_defnames->param_of(dn::kObjects, id) & 0xFF;
        adds.emplace_back(static_cast<std::int32_t>(std::min<std::size_t>(id, 0x7FFFFFFF)), sprite);
    }
    with_script([&](Script& s, host::Host& h) {
        s.bag_remove(held);
        s.bag_remove(target);
        for (auto const& [id, sprite] : adds)
            s.bag_add(h, id, sprite);
        // The held object has just left the bag, so the hand must not go on naming it.
        s.empty_hand();
    });
}

// Returns true only after the switch to the subjects is complete. On each false return nothing has
// been changed, so the caller can go on treating the click as an inventory click.
bool Game::follower_talk_2004()
{
    auto& state = m_inventory2004;
    auto const hit = inv::follower_hit(state.followers, state.followers_bank.get(), m_views.pointer.x, m_views.pointer.y);
    if (!hit || !m_script)
        return false;
    std::size_t const id = m_defnames ? m_defnames->id_cool(dn::kCharacters, state.followers[*hit].name) : 0;
    // Talking needs an empty hand and at least one subject stored under the character's id. With
    // an object in hand the click falls back to putting it back.
    if (m_script->key_value(key::ObjetEnMain) != 0 || m_script->subjects.count(static_cast<std::uint32_t>(std::min<std::size_t>(id, 0xFFFFFFFF))) < 1)
        return false;
    state.examine.reset();
    m_script->empty_hand();
    // Both clicks and the script's pending one are cleared, so that the click which chose the
    // follower isn't taken again in the subjects mode.
    m_click = false;
    m_right_click = false;
    m_script->click_pending = false;
    world_banks();
    m_script->set_key(key::ClicPerso, static_cast<std::int32_t>(std::min<std::size_t>(id, 0x7FFFFFFF)));
    // The subjects close back to the mode the inventory was opened from.
    m_mode = Mode::Subjects;
    // The pointer moves after the hit test has used its old position; on a 1024 by 768 view it
    // goes to (512, 384).
    m_views.pointer.x = side(m_view_w) / 2;
    m_views.pointer.y = side(m_view_h) / 2;
    return true;
}

} // namespace quelvara3_engine::core
