// The inventory bar along the bottom of the view (scrolling, the object
// names, taking an object and the overlays some objects open) and the
// column of dialogue subjects with the choice of one.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/precision.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {

// Queues the inventory bar and the subject icons as draw records, and turns clicks on them into
// changes of the hand, the overlays and the script. Drawing comes before clicking: bag_draw()
// records which entry fills each slot before it hands a click to bag_take(), and subjects_draw()
// sets the column top that subjects_click() tests against. Bag contents and the clicked character
// are read from the script when there is one, otherwise from the engine's own copies, so code that
// changes the character writes both.
constexpr std::string_view kEngineSubjectsLog = "quelvara2_engine::engine::ui";
// The cursor frame over the overlays and the subject icons.
constexpr std::int32_t kOverlayCursorFrame = 40;
// A bag entry with this sprite stays in the list but is neither counted nor given a slot.
constexpr std::uint8_t kHiddenSprite = 99;
constexpr float kScrollStep = 0.1f;
namespace dn = quelvara2_data::defnames;

// The bank name or caption in a definition's parameter: up to the first
// NUL, tab, line break, space, ')', ',' or '/'.
std::string parameter_word(std::optional<std::string_view> text)
{
    if (!text)
        return {};
    // The explicit length 8 keeps the leading NUL in the set; without it the literal would end
    // there and nothing would be searched for. With no stop character, find_first_of gives npos
    // and the whole text is kept. "form.spr, 3" gives "form.spr".
    auto const end = text->find_first_of(std::string_view("\0\t\n\r ),/", 8));
    return std::string(text->substr(0, end));
}

} // namespace

// ---- The script's bag count ----

void Engine::bag_layout(std::int32_t count)
{
    auto& bag = m_ui_state.bag;
    bag.count = count;
    // Moves the window forward only, so that the end of the list comes into view: with 12 entries,
    // 10 slots and first at 0, first becomes 2. Moving it back when the bag shrinks is left to
    // bag_draw().
    if (count - bag.slots > 0 && bag.first < count - bag.slots)
        bag.first = count - bag.slots;
}

void Engine::take_into_own_bag(std::int32_t object, std::int32_t sprite)
{
    auto& own = m_ui_state.bag.own;
    // World 6 shares the bag of world 2. bag_draw() makes the same substitution, and the two must
    // agree or objects taken in world 6 would not appear.
    std::int32_t const owner = m_world_number == 6 ? 2 : m_world_number;
    // An object already in the bag is not added twice, whatever its world or sprite, but the
    // layout below is still worked out again.
    if (std::none_of(own.begin(), own.end(), [&](script::BagEntry const& e) { return e.object == object; }))
        own.push_back({ object, owner, static_cast<std::uint8_t>(sprite & 0xFF) });
    bag_layout(static_cast<std::int32_t>(
        std::count_if(own.begin(), own.end(), [&](script::BagEntry const& e) { return e.world == owner && e.sprite != kHiddenSprite; })));
}

// ---- The inventory bar ----

void Engine::bag_draw()
{
    auto& bag = m_ui_state.bag;
    auto& draws = m_ui_state.draws;
    auto const w = static_cast<std::int32_t>(m_draw_w);
    auto const h = static_cast<std::int32_t>(m_draw_h);
    auto const px = m_input.pointer_x;
    auto const py = m_input.pointer_y;
    bag.slot_items.clear();
    // Drawing the bar puts the rod away: its bank is released and SOURCIER goes back to 0, the
    // reverse of what bag_take() does when the rod is picked.
    if (m_ui_state.rod_in_hand) {
        m_ui_state.rod_bank.reset();
        m_ui_state.rod_in_hand = false;
        if (m_script)
            m_script->set_var("SOURCIER", 0);
    }
    std::vector<script::BagEntry> const& entries = m_script ? m_script->bag : bag.own;
    std::int32_t character = m_script ? m_script->key_value(script::key::Monde) : m_world_number;
    if (character == 6)
        character = 2;
    auto shown = [&](script::BagEntry const& e) { return e.world == character && e.sprite != kHiddenSprite; };
    bag.count = static_cast<std::int32_t>(std::count_if(entries.begin(), entries.end(), shown));
    bag.slots = w == 640 ? 8 : 10;
    // Clamped before the scrolling below, which moves one step at a time and relies on first lying
    // between 0 and count - slots.
    if (bag.count > bag.slots)
        bag.first = std::min(bag.first, bag.count - bag.slots);
    else
        bag.first = 0;

    // Scrolling at the edges, one entry a tenth of a second.
    bool const right = px > w - 10 && py > h - 80;
    bool const left = px <= 4 && py > h - 80;
    camera::Fpu const fpu(m_camera.fpu);
    // The subtraction goes through the camera's floating-point settings, and the time is stored
    // narrowed. The timer restarts even when the list is already at its end, so the edge is tested
    // again only after another step.
    if ((right || left) && fpu.sub(m_clock.clock, static_cast<double>(bag.scroll_time)) > static_cast<double>(kScrollStep)) {
        bag.scroll_time = fpu.narrow(m_clock.clock);
        if (right && bag.count > bag.slots && bag.first < bag.count - bag.slots)
            bag.first += 1;
        if (left && bag.first > 0)
            bag.first -= 1;
    }

    if (w == 640) {
        draws.emplace_back(UiSprite { 0, 320, h - 39, bank::kInterface, false });
    } else {
        draws.emplace_back(UiSprite { 0, w / 2 - 80, h - 39, bank::kInterface, false });
        draws.emplace_back(UiSprite { 0, w / 2 + 80, h - 39, bank::kInterface, false });
    }

    std::optional<std::pair<std::int32_t, std::size_t>> hovered; // slot x, entry
    std::int32_t skipped = 0;
    for (std::size_t i = 0; i < entries.size() && static_cast<std::int32_t>(bag.slot_items.size()) < bag.slots; ++i) {
        // The order of the two tests matters: skipped advances only for shown entries, because ||
        // stops at a hidden one. With first at 2, the first two shown entries are passed over and
        // the third takes slot 0.
        if (!shown(entries[i]) || skipped++ < bag.first)
            continue;
        std::int32_t const x0 = 10 + 80 * static_cast<std::int32_t>(bag.slot_items.size());
        draws.emplace_back(UiSprite { entries[i].sprite, x0 + 30, h - 40, bank::kObjects, false });
        // Keeps the index into the full entry list, not the slot number, since hidden and
        // scrolled-off entries make the two differ. bag_take() must index the same list.
        bag.slot_items.push_back(i);
        if (x0 < px && px < x0 + 60 && h - 70 < py && py < h - 10)
            hovered = std::pair { x0, i };
    }

    if (hovered) {
        auto const [x0, i] = *hovered;
        auto const key = name_of(dn::kObjects, entries[i].object);
        auto const name = m_object_names.get(std::span(reinterpret_cast<std::uint8_t const*>(key.data()), key.size()));
        std::string const label(name.begin(), name.end());
        std::int32_t const width = m_ui_state.interface_font ? m_ui_state.interface_font->extent(name).first : 0;
        // Centres the name on the slot's middle, x0 + 30, then keeps it on screen. For x0 = 10 and
        // a width of 100 the start would be -10, so it becomes 0. Without a font the width counts
        // as 0.
        std::int32_t x = std::max(x0 - width / 2 + 30, 0);
        if (x + width > w)
            x = w - width;
        // The black copy, one pixel right and down, is queued ahead of the white one to serve as
        // its shadow.
        draws.emplace_back(subtitle::TextOut { label, x + 1, h - 69, 0x000000 });
        draws.emplace_back(subtitle::TextOut { label, x, h - 70, 0xFFFFFF });
    }

    // A click counts over the full 80-pixel column, while the name needs the inner 60 pixels: at
    // px = 75 no name shows, yet slot 0 is taken. The px >= 0 test matters because -5 / 80 is also
    // 0.
    if (py > h - 80 && m_input.clicked && px >= 0) {
        auto const slot = static_cast<std::size_t>(px / 80);
        if (slot < bag.slot_items.size())
            bag_take(bag.slot_items[slot]);
    }
    cursor_record();
}

// Puts the entry in the hand, then handles the objects that do more: the rod swaps the hand for
// its own bank, and an overlay stores the hand and replaces the cursor. Index must come from
// slot_items, as it is not checked here. The final resets close the bar and use up the click.
void Engine::bag_take(std::size_t index)
{
    auto const entry = (m_script ? m_script->bag : m_ui_state.bag.own)[index];
    m_ui.cursor = HandSprite { true, 1, entry.object, entry.sprite };
    m_ui.hand = HandSprite { true, 1, entry.object, entry.sprite };
    m_copies.objetenmain = entry.object;
    if (m_script) {
        m_script->set_key(script::key::ObjetEnMain, entry.object);
        m_script->hand_drawn = true;
        m_script->hand_slot = entry.sprite;
        m_script->hand_changed = true;
        m_script->hand_sprite = entry.sprite;
    }
    auto const is = [&](std::string_view name) { return m_defnames.find(dn::kObjects, name) == static_cast<std::size_t>(entry.object); };
    if (is("BATON_SOURCE") && !m_ui_state.rod_in_hand) {
        m_ui_state.rod_bank = load_bank("baton.spr");
        m_ui_state.rod_in_hand = true;
        m_ui_state.rod_frame = 0;
        m_ui_state.rod_step = 1;
        empty_hand();
        if (m_script)
            m_script->set_var("SOURCIER", 1);
    }
    if (open_overlay(entry.object)) {
        auto& o = m_ui_state.overlays;
        o.x = static_cast<std::int32_t>(m_draw_w / 2);
        o.y = static_cast<std::int32_t>(m_draw_h / 2);
        // The hand and cursor are stored before empty_hand() and the new cursor below; stored
        // later, the cursor frame would be the overlay's own 40.
        o.saved.object = m_copies.objetenmain;
        if (!m_ui.cursor.shown)
            quelvara_base::log::warn(kEngineSubjectsLog, "QvlSpr_get_curseur_num(), mais mouse_SprBank=NULL!");
        o.saved.cursor_frame = m_ui.cursor.shown ? m_ui.cursor.frame : 0;
        o.saved.hand_frame = m_ui.hand.frame;
        o.saved.pair = m_ui.hand.shown;
        o.saved.held = m_ui.second_hand.shown;
        empty_hand();
        m_ui.cursor = HandSprite { true, 0, 0, kOverlayCursorFrame };
        if (m_script) {
            m_script->hand_drawn = true;
            m_script->hand_slot = kOverlayCursorFrame;
        }
    }
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
    m_input.right_state = 0;
    m_input.clicked = false;
    // The click took an object: it is not also a click on the view behind.
    m_input.click_pending = false;
    m_input.bag_open = false;
}

// Opens the overlay an object shows; false when none opened.
bool Engine::open_overlay(std::int32_t object)
{
    auto& o = m_ui_state.overlays;
    auto const is = [&](std::string_view name) { return m_defnames.find(dn::kObjects, name) == static_cast<std::size_t>(object); };
    static constexpr std::array<std::string_view, 4> kForms { "FORMULAIRE_VIDE", "FORMULAIRE_1", "FORMULAIRE_2", "FORMULAIRE_3" };
    static constexpr std::array<std::string_view, 4> kBalls { "BOULE_SHAMAN_CH", "BOULE_SHAMAN_IR", "BOULE_SHAMAN_YU", "BOULE_SHAMAN" };
    // The form and the fan share one bank and replace each other.
    auto form_or_fan = [&](bool fan) {
        // An overlay already shown returns false, so bag_take() leaves the stored hand alone and
        // the object stays in the hand.
        bool& shown = fan ? o.fan_shown : o.form_shown;
        if (shown)
            return false;
        shown = true;
        (fan ? o.form_shown : o.fan_shown) = false;
        o.form_bank = load_bank("form.spr");
        o.pointer_hold = true;
        return true;
    };
    auto const form = std::find_if(kForms.begin(), kForms.end(), is);
    if (form != kForms.end()) {
        // The number is the position in kForms, so FORMULAIRE_2 gives 2. It is left alone while a
        // form is open, because form_or_fan() will then refuse to open another.
        if (!o.form_shown)
            o.form_number = static_cast<std::int32_t>(form - kForms.begin());
        return form_or_fan(false);
    }
    if (is("EVENTAIL"))
        return form_or_fan(true);
    if (is("ANNEAU_GRAVE")) {
        if (o.ring_shown)
            return false;
        o.ring_shown = true;
        o.form_shown = o.fan_shown = false;
        o.ring_bank = load_bank("anneau.spr");
        o.pointer_hold = true;
        return true;
    }
    if (std::any_of(kBalls.begin(), kBalls.end(), is)) {
        if (o.ball_shown)
            return false;
        auto const id = static_cast<std::size_t>(object);
        // The bank's name comes from the definitions: load_bank keeps it in
        // the sprite folder.
        o.ball_bank = load_bank(parameter_word(m_defnames.param_text_of(dn::kObjects, id, 2)));
        o.ball_zone = parameter_word(m_defnames.param_text_of(dn::kObjects, id, 3));
        if (!o.ball_bank)
            quelvara_base::log::warn(kEngineSubjectsLog, "QvlSpr_GetNbSprBank, bank=NULL");
        // A ball whose bank did not load still opens, with 0 frames, so code using ball_bank must
        // test it first.
        o.ball_frames = o.ball_bank ? static_cast<std::int32_t>(o.ball_bank->count()) : 0;
        o.ball_frame = 0;
        o.ball_shown = true;
        if (o.form_shown || o.fan_shown)
            o.form_bank = load_bank("form.spr");
        return true;
    }
    return false;
}

// ---- The subject icons ----

namespace {

// The character whose subjects are offered and their number.
std::int32_t subject_count(Script const* script, std::int32_t character)
{
    // Returning 0 without a script is what lets the callers loop up to this count and use m_script
    // inside the loop without testing it.
    if (!script || character < 0 || character > 255)
        return 0;
    return static_cast<std::int32_t>(script->subjects.count(static_cast<std::uint32_t>(character)));
}

} // namespace

// Sets the character in both the engine's copy and the script's key, since the drawing and click
// code read the key when a script exists and the copy otherwise.
void Engine::open_subjects(std::int32_t character)
{
    m_copies.clicperso = character;
    m_ui.cursor = HandSprite { true, 0, 0, kOverlayCursorFrame };
    if (m_script) {
        m_script->set_key(script::key::ClicPerso, character);
        m_script->hand_drawn = true;
        m_script->hand_slot = kOverlayCursorFrame;
    }
    m_input.subject_request = true;
    m_ui_state.subjects.variant = 0;
}

void Engine::subjects_draw()
{
    auto& s = m_ui_state.subjects;
    std::int32_t const c = m_script ? m_script->key_value(script::key::ClicPerso) : m_copies.clicperso;
    std::int32_t const g = subject_count(m_script.get(), c);
    // Up to four subjects keep the bottom icon at y = 335 and grow upwards: one subject gives a
    // top of 304, four give 118. From five on the top is fixed at 180.
    s.y = g < 5 ? 366 - 62 * g : 180;
    s.x = g - 1 < -3 ? 450 : 450 + 62 * std::min((g - 1) / 4, 3);
    std::vector<script::subjects::Subject> list;
    for (std::int32_t i = 0; i < std::min(std::max(g, 0), 4096); ++i)
        list.push_back(m_script->subjects.entry(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i)));
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto const n = static_cast<std::int32_t>(i);
        std::int32_t const k = std::min(n / 4, 3);
        // Takes back the rows of earlier columns, 4 * 62 = 248 each, so a new column starts level
        // with the first. For n = 4, k is 1 and b is -68, giving y = -68 + 31 + 248 = 211. The
        // column stops at 3, so from n = 16 on the icons continue below the fourth column.
        std::int32_t const b = n < 4 ? s.y : 180 - 248 * k;
        std::int32_t const y = b + 31 + 62 * n;
        centred(list[i].key, 62 * k + 475, y - 6, list[i].enabled != 1 ? 1 : 0);
        centred(0, 62 * k + 481, y, 0);
    }
    cursor_record();
}

void Engine::subjects_click()
{
    auto& s = m_ui_state.subjects;
    std::int32_t const c = m_script ? m_script->key_value(script::key::ClicPerso) : m_copies.clicperso;
    std::int32_t const g = subject_count(m_script.get(), c);
    s.x = 450;
    std::int32_t const n = std::min(g, 4);
    auto const px = m_input.pointer_x;
    auto const py = m_input.pointer_y;
    // The hit area reaches over every column drawn: the ninth subject and
    // beyond sit in a third column.
    std::int32_t const columns = g < 1 ? 1 : std::min((g - 1) / 4, 3) + 1;
    // With nine subjects the first term gives 558 and the second 433 + 62 * 3 = 619, so the third
    // column can be clicked.
    std::int32_t const right = std::max((g / 5) * 62 + 496, 433 + 62 * columns);
    bool hit = px >= 434 && px <= right && py >= s.y - 16 && py <= s.y - 16 + 62 * n;
    std::int32_t subject = 0;
    if (hit) {
        // Column times rows per column, plus the row. With nine subjects the top is 180, so a
        // click at (570, 174) gives column 136 / 62 = 2 and row 10 / 62 = 0: index 8, the ninth
        // subject.
        std::int32_t const index = ((px - 434) / 62) * n + (py - s.y + 16) / 62;
        hit = index >= 0;
        if (hit && m_script)
            subject = m_script->subjects.entry(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(index)).key;
    }
    auto settle = [&] {
        m_look.yaw_speed = 0.0f;
        m_look.pitch_speed = 0.0f;
        m_input.subject_request = false;
        m_input.cursor_request = 0;
    };
    if (hit && subject >= 0) {
        with_script([&](Script& script, script::host::Host& host) { script.subject_chosen(host, true, subject); });
        settle();
        // Variant 0 uses up the click here; variant 2 moves on to 3 and leaves the click set.
        if (s.variant == 0) {
            m_input.clicked = false;
            m_input.click_pending = false;
        } else if (s.variant == 2) {
            s.variant = 3;
        }
        return;
    }
    // A key of -2 cancels just as a click outside the icons does. Other negative keys leave the
    // column open and the click untouched.
    if (hit && subject != -2)
        return;
    // The choice is cancelled.
    settle();
    m_input.clicked = false;
    m_input.click_pending = false;
    empty_hand();
    m_copies.clicperso = 0;
    with_script([&](Script& script, script::host::Host&) {
        script.set_key(script::key::ClicPerso, 0);
        script.set_key(script::key::Sujet, -2);
    });
    // Comes after the click was cleared above, because variant 2 must set it again as it moves on
    // to 3. Variants 0 and 1 both end at 0.
    if (s.variant < 2) {
        s.variant = 0;
    } else if (s.variant == 2) {
        s.variant = 3;
        m_input.clicked = true;
    }
}

} // namespace quelvara2_engine::engine
