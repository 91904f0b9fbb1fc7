// The game object's pointer routing: the dialogue panel first, then the
// in-game screens, and what a click in the scene hits.
#include "quelvara4_engine/game/game.h"

#include "quelvara4_engine/scene/camera.h"
#include "quelvara4_engine/scene/pick.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

namespace quelvara4_engine::game {

namespace {

// Passes hover, press, drag and release to the dialogue panel or the in-game screens, carries out
// the actions the screens give back, and names what a scene click hits. gui_press notes in
// m_press_owner who took the press, and gui_release uses that to send the release to the same
// side. Events for the scripts are not run here: handlers queue them in m_gui_callbacks and
// gui_release hands them out as actions. The dialogue is laid out at the current size before it
// gets a pointer event, because it tests points against its last layout.
constexpr std::string_view kGameGuiLog = "quelvara4_engine::game_gui";

// Goes through saturate_cast because a plain conversion of a double outside the integer's range is
// undefined.
std::uint32_t pixels(double v) { return quelvara_base::saturate_cast<std::uint32_t>(v); }

// Joins the call operators of several lambdas, so that std::visit picks one by the action's type.
// None of the lambdas below is generic, so an action type without a matching one does not compile.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

} // namespace

bool Game::gui_shown() const { return m_dialogs.panel_shown() || m_dialogs.questions_shown(); }

void Game::gui_hover(double width, double height, double x, double y)
{
    if (!gui_shown())
        return;
    m_dialogs.layout(m_files, width, height);
    m_dialogs.hover(x, y);
}

bool Game::gui_press(double width, double height, double x, double y)
{
    // Cleared first, so that a press nobody takes does not leave the owner of an earlier press
    // behind.
    m_press_owner = PressOwner::Nobody;
    // A point on a notification skips the dialogue even when its panel is shown, and goes on to
    // the screens below.
    if (!(m_screens && m_screens->notify_hit(pixels(width), pixels(height), x, y)) && gui_shown()) {
        m_dialogs.layout(m_files, width, height);
        if (m_dialogs.press(x, y)) {
            m_press_owner = PressOwner::Dialogue;
            return true;
        }
    }
    if (gui().press(m_inventory, m_documents.shown().has_value(), m_movie.has_value(), pixels(width), pixels(height), x, y)) {
        m_press_owner = PressOwner::Screens;
        return true;
    }
    return false;
}

void Game::gui_drag(double x, double y)
{
    if (m_screens)
        m_screens->motion(x, y);
}

// No value means the release was not taken; an empty list means it was taken and leaves nothing to
// run.
std::optional<std::vector<dialog::Action>> Game::gui_release(double width, double height, double x, double y)
{
    // Reading the owner also clears it, so one press decides for one release only.
    auto const owner = std::exchange(m_press_owner, PressOwner::Nobody);
    // A press the screens took is released on the screens even if a panel has opened since. With
    // no owner and a panel shown, the dialogue alone is asked, and the screens are not tried after
    // it.
    if (owner == PressOwner::Dialogue || (owner == PressOwner::Nobody && gui_shown())) {
        m_dialogs.layout(m_files, width, height);
        auto actions = m_dialogs.release(dialog_context(now()), x, y);
        if (!actions) {
            if (owner == PressOwner::Dialogue)
                return std::vector<dialog::Action> {}; // the panel's press: the release is swallowed
            return std::nullopt;
        }
        route_sound_events();
        // Appended after the release's own actions, so an answer's callback comes before those
        // still queued in the dialogue.
        for (auto& callback : m_dialogs.take_callbacks())
            actions->push_back(std::move(callback));
        return actions;
    }
    if (!screens_release(width, height, x, y))
        return std::nullopt;
    std::vector<dialog::Action> actions;
    // Moved out and emptied in one step, so no callback is handed out twice. When the release is
    // not taken, the return above leaves them queued.
    for (auto& callback : std::exchange(m_gui_callbacks, {}))
        actions.push_back(dialog::Callback { std::move(callback.name), std::move(callback.args) });
    return actions;
}

// Runs the screens' actions in their order and returns whether the release was taken, which does
// not depend on there being an action.
bool Game::screens_release(double width, double height, double x, double y)
{
    auto released = gui().release(m_inventory, m_documents.shown().has_value(), m_movie.has_value(), pixels(width),
        pixels(height), x, y);
    for (auto const& action : released.actions) {
        quelvara_base::log::info(kGameGuiLog, "GUI: {}", screens::describe(action));
        auto& flags = m_screens->flags();
        std::visit(Overloaded {
                       [&](screens::action::Sound const& a) { m_sounds.play_free_sound(m_files, a.path, 1.0f); },
                       [&](screens::action::ShowMarkers) {
                           if (m_scene)
                               m_scene->set_markers_shown(true);
                       },
                       [&](screens::action::OpenMenu) { open_menu(); },
                       [&](screens::action::InventoryTab) { open_menu(); },
                       [&](screens::action::CloseMenu) {
                           m_screens->press_record().state = screens::DragState::None;
                           flags.menu_open = false;
                           flags.inventory_open = false;
                           flags.scene_clicks_pass = true;
                       },
                       [&](screens::action::HideInventory) {
                           if (!flags.inventory_open)
                               return;
                           m_screens->press_record().state = screens::DragState::None;
                           flags.inventory_open = false;
                           // open_menu sets the saved flag to false, so hiding the inventory after
                           // it keeps scene clicks blocked, while CloseMenu lets them through.
                           flags.scene_clicks_pass = flags.scene_clicks_pass_on_close;
                       },
                       [&](screens::action::MainMenu) { m_leave_requested = true; },
                       [&](screens::action::DocumentsTab) {
                           quelvara_base::log::info(kGameGuiLog, "documentsButton: the documents browser (not ported, unreachable)");
                       },
                       [&](screens::action::HideDiary) { flags.diary_open = false; },
                       [&](screens::action::Dropped const& a) { m_inventory.drop_on_slot(a.from, a.to); },
                       [&](screens::action::ObjectClicked const& a) { object_clicked(a.slot); },
                       [&](screens::action::ShowDiary) { show_diary_page(m_diary_page); },
                       [&](screens::action::DiaryPage const& a) {
                           quelvara_base::log::info(kGameGuiLog, "diary page button {} ([UNKNOWN] handler: a double page)", a.step);
                           // Signed, because stepping back from the first pages goes below zero
                           // and an unsigned index would wrap. From page 2 a step of -1 gives 0;
                           // from page 0 it gives -2, which is refused, as is 6 in a diary of 6
                           // pages.
                           auto const p = std::int64_t(m_diary_page) + 2 * std::int64_t(a.step);
                           if (p >= 0 && std::uint64_t(p) < m_diary.pages().size())
                               show_diary_page(std::size_t(p));
                       },
                       [&](screens::action::ZoomedClicked) { zoomed_clicked(); },
                   },
            action);
    }
    return released.taken;
}

// Closes the zoomed document on a quick second click. now() is in milliseconds, so the times
// compared are microseconds and the limit is 200 ms: clicks at 5000 and 5150 differ by 150000 and
// close it, clicks at 5000 and 5250 differ by 250000 and do not.
void Game::zoomed_clicked()
{
    double const t = now();
    auto& shown = m_documents.shown();
    if (!shown)
        return;
    shown->clicks += 1;
    if (shown->clicks == 1) {
        shown->clicked_at = t * 1000.0;
    } else if (shown->clicks == 2) {
        auto const first = std::exchange(shown->clicked_at, std::nullopt);
        if (first && t * 1000.0 - *first < 200000.0) {
            m_sounds.play_free_sound(m_files, "Sounds/SFX/Clic_News-GPS.ogg", 1.0f);
            shown.reset();
            auto name = m_documents.take_last_name();
            document_closed(name);
        }
    }
}

// Looks for the page as .png, then as .jpg; name "map" and page 1 give
// "DocumentsBrowser/Documents/map_zoomed_1.png".
void Game::show_document(std::string_view name, std::int32_t page)
{
    auto& screens = gui();
    auto const stem = fmt::format("DocumentsBrowser/Documents/{}_zoomed_{}", name, page);
    auto path = gui::resolve_in(m_files, stem + ".png", m_language);
    if (!path)
        path = gui::resolve_in(m_files, stem + ".jpg", m_language);
    if (!path) {
        // With no picture to show, the close is reported at once, so a script that waits for
        // OnDocumentClosed still gets it.
        auto other = m_documents.show_missing(name);
        document_closed(other);
        return;
    }
    quelvara_base::log::info(kGameGuiLog, "document {} page {}: {}", name, page, *path);
    m_documents.show(name, page, *path);
    screens.shown_document() = *path;
}

// Drops the picture from the screens, if there are any yet, and queues the script event; it is
// delivered later, not from inside this call.
void Game::document_closed(std::string_view name)
{
    if (m_screens)
        m_screens->shown_document().reset();
    quelvara_base::log::info(kGameGuiLog, "document {} closed", name);
    m_gui_callbacks.push_back({ "OnDocumentClosed", { quelvara4_script::engine::Value::of_text(std::string(name)) } });
}

void Game::show_diary_page(std::size_t index)
{
    m_diary_page = index;
    std::optional<std::string> picture;
    // An index past the last page still opens the diary, with no picture.
    if (index < m_diary.pages().size())
        picture = "Diary/Pages/" + m_diary.pages()[index] + ".png";
    auto& screens = gui();
    screens.flags().diary_open = true;
    screens.diary_page() = std::move(picture);
}

void Game::add_to_bag(std::string_view id, bool notify)
{
    auto& screens = gui();
    // A failed add is only logged; the notice below depends on `notify` alone.
    if (auto added = m_inventory.add(id); !added)
        quelvara_base::log::warn(kGameGuiLog, "AddToBag: {}", added.error().message());
    if (!notify)
        return;
    // Stays empty when no entry of names() has this id.
    std::string label;
    for (auto const& entry : m_inventory.names())
        if (entry.id == id) {
            label = entry.name;
            break;
        }
    screens.push_notification(std::move(label));
    screens.next_notification(now());
    m_sounds.play_free_sound(m_files, "Sounds/SFX/N_prendre.wav", 1.0f);
}

// Needs m_screens to exist. The inventory opens along with the menu, and both click flags are
// cleared so that the scene gets no clicks behind it.
void Game::open_menu()
{
    auto& flags = m_screens->flags();
    flags.menu_open = true;
    flags.inventory_open = true;
    flags.scene_clicks_pass = false;
    flags.scene_clicks_pass_on_close = false;
    m_screens->page() = 0;
}

// A quick click closes the menu as well, and a click on the object already selected queues
// OnInventoryObjectReselected; ReselectedQuickly does both. Like the zoomed document, it passes
// the time in microseconds.
void Game::object_clicked(inventory::SlotRef slot)
{
    auto result = m_inventory.click(slot, now() * 1000.0);
    if (!result)
        return;
    using Kind = inventory::ObjectClick::Kind;
    if (result->kind == Kind::Reselected || result->kind == Kind::ReselectedQuickly)
        m_gui_callbacks.push_back({ "OnInventoryObjectReselected", { quelvara4_script::engine::Value::of_text(result->key) } });
    if (result->kind == Kind::SelectedQuickly || result->kind == Kind::ReselectedQuickly) {
        auto& flags = m_screens->flags();
        m_screens->press_record().state = screens::DragState::None;
        flags.menu_open = false;
        flags.inventory_open = false;
        flags.scene_clicks_pass = true;
    }
    if (result->kind == Kind::Selected) {
        auto selection = m_inventory.selection();
        std::optional<std::string> key;
        if (selection)
            for (auto const& object : m_inventory.pages()[selection->page][selection->slot]) {
                key = object.key();
                break;
            }
        quelvara_base::log::info(kGameGuiLog, "selected {}", key ? fmt::format("Some(\"{}\")", *key) : std::string("None"));
    }
}

bool Game::hud_takes_release(double width, double height, double x, double y)
{
    if (m_planks)
        return false;
    // With screens present, the question only arises while the scene takes clicks and no document
    // is shown; otherwise the answer is no.
    bool document_shown = false;
    if (!m_screens)
        document_shown = m_documents.shown().has_value();
    else if (m_screens->flags().scene_clicks_pass && !m_documents.shown())
        document_shown = false;
    else
        return false;
    auto& screens = gui();
    // Laid out first, so that the target is looked up at the current size.
    screens.layout(pixels(width), pixels(height));
    auto target = screens.target(m_inventory, document_shown, m_movie.has_value(), pixels(width), pixels(height), x, y);
    if (!target)
        return false;
    using Kind = screens::HudTarget::Kind;
    return target->kind == Kind::HudInventoryButton || target->kind == Kind::HudArrow || target->kind == Kind::HudHelp;
}

// Names the object or exit under a pixel, using the current view at the given size. An exit is
// told apart by its prefix: a hit on "door" returns "3D\door", while an object's name comes back
// as it is.
std::optional<std::string> Game::click(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) const
{
    if (!m_scene)
        return std::nullopt;
    auto const camera = camera::Camera::frame(m_view.yaw, m_view.pitch, width, height, m_fov);
    auto const picks = m_scene->picks();
    auto const hit = pick::click(camera, x, y, picks, m_scene->node().exit_meshes);
    switch (hit.kind) {
    case pick::Pick::Kind::ObjectHit:
        return hit.name;
    case pick::Pick::Kind::ExitHit:
        return "3D\\" + hit.name;
    case pick::Pick::Kind::Nothing:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quelvara4_engine::game
