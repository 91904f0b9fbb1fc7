// The in-game screens' pointer: what lies under it, the press record and
// what a release asks the game object to do.
#include "quelvara4_engine/gui/screens.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/overloaded.h"

#include <fmt/format.h>

#include <cmath>

namespace quelvara4_engine::screens {

namespace {

// Turns pointer presses, moves and releases into a list of actions for the game to carry out;
// nothing here changes the bag. press() stores the target under the pointer in m_pressed and, for
// an inventory slot, starts the record in m_press, which motion() may turn into a drag. release()
// clears both and reports either a drop or, when it lands on the same target as the press, a
// click. Hit tests read the laid-out nodes, so press(), release() and notify_hit() call layout()
// before testing.
constexpr std::string_view kScreensHitLog = "quelvara4_engine::screens";

using Kind = HudTarget::Kind;

// For kinds that need neither a slot nor a step; those fields stay at their defaults and must not
// be read for them.
HudTarget of(Kind kind) { return HudTarget { kind, {}, 0 }; }

std::string pair(SlotRef s) { return fmt::format("({}, {})", s.page, s.slot); }

// The slot index comes from the laid-out rectangles, which may outnumber the slots of the bag's
// page, so the bounds are tested first.
bool occupied(inventory::Inventory const& bag, std::size_t page, std::size_t slot)
{
    auto const& pages = bag.pages();
    return page < pages.size() && slot < pages[page].size() && !pages[page][slot].empty();
}

} // namespace

std::string describe(Action const& action)
{
    // std::visit needs a lambda for each alternative of Action, so a new action without one here
    // stops the build. A drop from slot 3 to slot 5 of page 0 reads "Dropped((0, 3), (0, 5))".
    return std::visit(quelvara_base::Overloaded {
                          [](action::Sound const& a) { return fmt::format("Sound(\"{}\")", a.path); },
                          [](action::ShowMarkers) { return std::string("ShowMarkers"); },
                          [](action::OpenMenu) { return std::string("OpenMenu"); },
                          [](action::CloseMenu) { return std::string("CloseMenu"); },
                          [](action::HideInventory) { return std::string("HideInventory"); },
                          [](action::MainMenu) { return std::string("MainMenu"); },
                          [](action::InventoryTab) { return std::string("InventoryTab"); },
                          [](action::DocumentsTab) { return std::string("DocumentsTab"); },
                          [](action::ShowDiary) { return std::string("ShowDiary"); },
                          [](action::HideDiary) { return std::string("HideDiary"); },
                          [](action::DiaryPage a) { return fmt::format("DiaryPage({})", a.step); },
                          [](action::ObjectClicked a) { return fmt::format("ObjectClicked({})", pair(a.slot)); },
                          [](action::Dropped a) { return fmt::format("Dropped({}, {})", pair(a.from), pair(a.to)); },
                          [](action::ZoomedClicked) { return std::string("ZoomedClicked"); },
                      },
        action);
}

// ---------------------------------------------------------------------------
// Hit testing

std::optional<std::size_t> Screens::slot_hit(inventory::Inventory const* bag, std::uint32_t width,
    std::uint32_t height, double x, double y) const
{
    // With a bag, only slots that hold something count, as a click needs; with a null bag, empty
    // slots count too, as a drop needs. The index returned belongs to the current page, m_page.
    auto rects = slot_rects_laid(Tree::Inventory, m_page, width, height);
    for (std::size_t k = 0; k < rects.size(); ++k) {
        auto const& r = rects[k];
        // The left and top edges are inside, the right and bottom ones outside. With slots at 100
        // to 150 and 150 to 200, x = 150 hits only the second.
        bool const inside = r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
        if (inside && (!bag || occupied(*bag, m_page, k)))
            return k;
    }
    return std::nullopt;
}

std::optional<HudTarget> Screens::target(inventory::Inventory const& bag, bool document_shown, bool film_playing,
    std::uint32_t width, std::uint32_t height, double x, double y) const
{
    // The tests run from the topmost screen down and the first match wins, so their order is the
    // rule for what covers what. The caller must have run layout() for the same size, as this
    // const method only reads its result.
    double const w = width;
    double const h = height;
    // The banner is tested before all else, so it can be hit even over a shown document or during
    // a film.
    if (m_phase && on_node(Tree::Notify, "notify", w, h, x, y))
        return of(Kind::Notification);
    // A shown document takes the whole frame, wherever the pointer is.
    if (document_shown)
        return of(Kind::ZoomedDocument);
    if (film_playing)
        return std::nullopt;
    if (m_flags.diary_open) {
        if (on_node(Tree::Diary, "quit", w, h, x, y, true))
            return of(Kind::DiaryQuit);
        if (on_node(Tree::Diary, "nextPage", w, h, x, y, true))
            return HudTarget { Kind::DiaryTurn, {}, 1 };
        // Both page arrows share one kind and differ only in the step, 1 or -1, which release()
        // therefore compares as well.
        if (on_node(Tree::Diary, "previousPage", w, h, x, y, true))
            return HudTarget { Kind::DiaryTurn, {}, -1 };
        // The open diary catches each point its buttons miss, so nothing beneath it can be
        // clicked.
        return of(Kind::DiaryBackground);
    }
    if (m_flags.menu_open) {
        static constexpr std::pair<std::string_view, Kind> kButtons[] = {
            { "inventoryButton", Kind::MenuInventory },
            { "documentsButton", Kind::MenuDocuments },
            { "diaryButton", Kind::MenuDiary },
            { "quitButton", Kind::MenuQuit },
            { "mainMenuButton", Kind::MenuMainMenu },
        };
        // Unlike the diary and the inventory, the menu has no background target: a point that
        // misses its buttons goes on to the tests below.
        for (auto const& [name, kind] : kButtons)
            if (on_node(Tree::Menu, name, w, h, x, y))
                return of(kind);
    }
    if (m_flags.inventory_open) {
        if (on_node(Tree::Inventory, "exit", w, h, x, y))
            return of(Kind::InventoryExit);
        // An empty slot is no slot target; the point then counts as the inventory's background.
        if (auto slot = slot_hit(&bag, width, height, x, y))
            return HudTarget { Kind::InventorySlot, { m_page, *slot }, 0 };
        return of(Kind::InventoryBackground);
    }
    if (on_node(Tree::Hud, "inventoryButton", w, h, x, y))
        return of(Kind::HudInventoryButton);
    if (m_flags.help_shown && on_node(Tree::Hud, "helpButton", w, h, x, y))
        return of(Kind::HudHelp);
    for (std::string_view name : { "upButton", "downButton", "leftButton", "rightButton" })
        if (on_node(Tree::Hud, name, w, h, x, y))
            return of(Kind::HudArrow);
    return std::nullopt;
}

bool Screens::notify_hit(std::uint32_t width, std::uint32_t height, double x, double y)
{
    // Without a running phase the banner is not up, and the node's place alone must not count as a
    // hit.
    if (!m_phase)
        return false;
    layout(width, height);
    return on_node(Tree::Notify, "notify", width, height, x, y);
}

// ---------------------------------------------------------------------------
// Press, motion and release

bool Screens::press(inventory::Inventory const& bag, bool document_shown, bool film_playing, std::uint32_t width,
    std::uint32_t height, double x, double y)
{
    // Returns whether the screens take the press. Any target takes it; with none, it is taken
    // unless m_flags.scene_clicks_pass lets it through to the scene.
    layout(width, height);
    m_pressed = target(bag, document_shown, film_playing, width, height, x, y);
    if (!m_pressed) {
        m_press.state = DragState::None;
        return !m_flags.scene_clicks_pass;
    }
    // Until a drag begins, m_press.x and m_press.y keep the point of the press, from which
    // motion() measures the distance.
    m_press.x = x;
    m_press.y = y;
    if (m_pressed->kind == Kind::InventorySlot) {
        m_press.slot = m_pressed->slot;
        m_press.state = DragState::Pressed;
    } else {
        // Only slots can be dragged. The state is set in each branch, so nothing is left over from
        // an earlier press.
        m_press.state = DragState::None;
    }
    return true;
}

void Screens::motion(double x, double y)
{
    // The distance is taken in a straight line from the press and must exceed the threshold: with
    // a threshold of 10, a move of (6, 8) is exactly 10 and still a click, while (9, 12) is 15 and
    // starts a drag. Once started, a drag stays one until release, even if the pointer comes back.
    if (m_press.state == DragState::Pressed) {
        double const dx = x - m_press.x;
        double const dy = y - m_press.y;
        auto const distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        auto const threshold = static_cast<float>(quelvara_base::saturate_cast<std::int64_t>(m_drag_threshold));
        if (distance > threshold) {
            m_press.state = DragState::Dragging;
            // From now on these hold the pointer's position rather than the press point;
            // draw_menu() centres the dragged object on them.
            m_press.x = x;
            m_press.y = y;
        }
    } else if (m_press.state == DragState::Dragging) {
        m_press.x = x;
        m_press.y = y;
    }
}

Released Screens::release(inventory::Inventory const& bag, bool document_shown, bool film_playing,
    std::uint32_t width, std::uint32_t height, double x, double y)
{
    layout(width, height);
    // Both records are cleared as they are read, so one press gives at most one click or drop,
    // whichever way this method returns. m_press.slot is left alone, as the drag branch still
    // needs it.
    auto const pressed = std::exchange(m_pressed, std::nullopt);
    auto const state = std::exchange(m_press.state, DragState::None);
    Released out;
    out.taken = pressed ? true : !m_flags.scene_clicks_pass;

    // A drag ends here with or without a drop, so it never counts as a click as well. Released off
    // all slots it gives no action; released on its own slot it gives a Dropped with equal ends.
    if (state == DragState::Dragging) {
        auto const from = m_press.slot;
        std::optional<SlotRef> to;
        if (auto slot = slot_hit(nullptr, width, height, x, y))
            to = SlotRef { m_page, *slot };
        quelvara_base::log::info(kScreensHitLog, "drop of {} on {}", pair(from), to ? "Some(" + pair(*to) + ")" : "None");
        if (to)
            out.actions.push_back(action::Dropped { from, *to });
        return out;
    }

    auto const released = target(bag, document_shown, film_playing, width, height, x, y);
    // A click needs press and release on the same kind of target, so a press can be taken back by
    // sliding off before letting go.
    if (!pressed || !released || pressed->kind != released->kind)
        return out;

    // Where an action has a sound, the Sound is put before it in the list.
    auto& actions = out.actions;
    // The node's activation sound, when the node exists and has one.
    auto sound_of = [&](Tree t, std::string_view name) {
        // The local name hides the method tree(), so this-> is needed to call the method rather
        // than name the variable being declared.
        auto const& tree = this->tree(t);
        if (auto i = tree.find(name))
            if (auto const& sound = tree.node(*i).activation_sound)
                actions.push_back(action::Sound { *sound });
    };
    switch (pressed->kind) {
    case Kind::DiaryTurn:
        // Pressing on one arrow and letting go on the other gives steps 1 and -1 under one kind,
        // and must not turn the page.
        if (pressed->step != released->step)
            break;
        sound_of(Tree::Diary, pressed->step >= 1 ? "nextPage" : "previousPage");
        actions.push_back(action::DiaryPage { pressed->step });
        break;
    case Kind::InventorySlot:
        // The kind is the same for all slots, so the slot itself is compared: pressing one object
        // and letting go over another clicks neither.
        if (pressed->slot != released->slot)
            break;
        if (m_object_sound)
            actions.push_back(action::Sound { *m_object_sound });
        actions.push_back(action::ObjectClicked { pressed->slot });
        break;
    case Kind::ZoomedDocument:
        sound_of(Tree::Documents, "zoomed");
        actions.push_back(action::ZoomedClicked {});
        break;
    case Kind::MenuQuit:
        sound_of(Tree::Menu, "quitButton");
        actions.push_back(action::CloseMenu {});
        break;
    case Kind::MenuMainMenu:
        sound_of(Tree::Menu, "mainMenuButton");
        actions.push_back(action::MainMenu {});
        break;
    case Kind::MenuInventory: actions.push_back(action::InventoryTab {}); break;
    case Kind::MenuDocuments: actions.push_back(action::DocumentsTab {}); break;
    case Kind::MenuDiary: actions.push_back(action::ShowDiary {}); break;
    case Kind::DiaryQuit:
        sound_of(Tree::Diary, "quit");
        actions.push_back(action::HideDiary {});
        break;
    case Kind::InventoryExit: actions.push_back(action::HideInventory {}); break;
    case Kind::HudInventoryButton:
        actions.push_back(action::Sound { std::string(kMenuSound) });
        actions.push_back(action::OpenMenu {});
        break;
    case Kind::HudHelp:
        actions.push_back(action::Sound { std::string(kHelpSound) });
        actions.push_back(action::ShowMarkers {});
        break;
    // These targets take the pointer, so out.taken is true, but a click on them asks for no action
    // here.
    case Kind::Notification:
    case Kind::DiaryBackground:
    case Kind::InventoryBackground:
    case Kind::HudArrow: break;
    }
    return out;
}

} // namespace quelvara4_engine::screens
