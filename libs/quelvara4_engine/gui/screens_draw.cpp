// The in-game screens every frame: the notification banner's queue and fade
// phases, and drawing the HUD, the open menus and the banner.
#include "quelvara4_engine/gui/screens.h"

#include "quelvara4_data/xml.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <array>

namespace quelvara4_engine::screens {

namespace {

// Steps the notification banner through its three phases and paints the HUD, the open menus and
// the banner. m_phase holds the index of the running phase and is empty while no banner is up;
// update() moves it on and, after the last phase, takes the next text from m_queue. Each drawing
// method lays the trees out for the canvas size and asks for its pictures before it builds a Pics
// over m_pictures and draws from that. Object pictures come from the bag's pages, so the item grid
// is painted by hand over the inventory tree.
constexpr std::array<std::string_view, 3> kPhases { "fadeIn", "visible", "fadeOut" };
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Both indices are checked before use, because a selection or a laid-out slot may name a place
// that the bag's pages do not have.
bool occupied(inventory::Inventory const& bag, std::size_t page, std::size_t slot)
{
    auto const& pages = bag.pages();
    return page < pages.size() && slot < pages[page].size() && !pages[page][slot].empty();
}

std::string object_picture(inventory::Bytes const& name)
{
    return "Inventory/Objects/" + quelvara_base::latin1_to_utf8(name) + ".png";
}

// Text nodes hold one byte per character, since the font code looks glyphs up by byte; UTF-8 text
// must pass through here before set_text() or a comparison with a node's text.
std::string cp1252_bytes(std::string_view text)
{
    auto bytes = quelvara4_data::xml::to_cp1252(text);
    return std::string(bytes.begin(), bytes.end());
}

// A rectangle of the given size about a centre.
layout::Rect centred(double cx, double cy, double w, double h) { return { cx - w / 2, cy - h / 2, w, h }; }

} // namespace

// ---------------------------------------------------------------------------
// Notifications

void Screens::start_phase(std::size_t phase, double now)
{
    // A phase with nothing to animate starts nothing here; the next update() then steps past it.
    auto& notify = tree(Tree::Notify);
    if (auto node = notify.find(kPhases.at(phase)); node && notify.node(*node).animation)
        notify.start(*node, now);
}

// Moves the banner on by at most one phase per call: a banner whose phase nodes are all missing
// still takes three calls to go from 0 to 1 to 2 to gone. Both trees are ticked before the check
// of m_phase, so the inventory's animations run with no banner up.
void Screens::update(double now)
{
    tree(Tree::Inventory).tick(now);
    auto& notify = tree(Tree::Notify);
    auto const finished = notify.tick(now);
    if (!m_phase)
        return;
    std::size_t const phase = *m_phase;
    // A missing phase node counts as finished, and so does a node without an
    // animation (a script's node of another class): it would never finish and
    // the banner would stay up with every later text queued behind it.
    if (auto node = notify.find(kPhases.at(phase));
        node && notify.node(*node).animation && std::ranges::find(finished, *node) == finished.end())
        return;
    // The order matters: next_notification() returns at once while m_phase is set, and it makes
    // the banner visible again, so the reset and the hiding must both come before it.
    if (phase == 2) {
        m_phase.reset();
        if (auto banner = notify.find("notify"))
            notify.node(*banner).visible = false;
        next_notification(now);
        return;
    }
    m_phase = phase + 1;
    start_phase(phase + 1, now);
}

// Does nothing while a banner is up or the queue is empty, so a waiting text is shown only after
// the one before it has finished fading out.
void Screens::next_notification(double now)
{
    if (m_phase || m_queue.empty())
        return;
    std::string text = std::move(m_queue.front());
    m_queue.pop_front();
    auto& notify = tree(Tree::Notify);
    if (auto node = notify.find("text"))
        notify.set_text(*node, std::string(kNotifyPrefix) + cp1252_bytes(text), now);
    if (auto banner = notify.find("notify"))
        notify.node(*banner).visible = true;
    // The phase is set before its animation starts, which also makes a second call return early
    // until update() has run all the phases.
    m_phase = 0;
    start_phase(0, now);
}

// ---------------------------------------------------------------------------
// Drawing

void Screens::draw_hud(inventory::Inventory const& bag, canvas::Canvas& canvas)
{
    auto& hud = tree(Tree::Hud);
    // Stays empty when nothing is selected or the selected slot is empty; moving it into the node
    // then clears the picture of an object held earlier.
    std::optional<std::string> held;
    if (auto sel = bag.selection(); sel && occupied(bag, sel->page, sel->slot))
        held = object_picture(bag.pages()[sel->page][sel->slot].front().key());
    if (auto node = hud.find("currentObjectSprite"))
        hud.node(*node).image = std::move(held);

    // The layout follows the change of image above, so this frame is already laid out with the
    // picture now held.
    auto [width, height] = canvas.size();
    layout(width, height);
    auto button = hud.find("inventoryButton");
    if (button)
        load_pictures(hud, *button);
    for (auto const& [name, sprite] : m_sprites)
        if (auto node = sprite.find("inGameSprite"))
            load_pictures(sprite, *node);

    Pics pics(m_pictures);
    for (auto const& [name, sprite] : m_sprites)
        if (auto node = sprite.find("inGameSprite"))
            sprite.draw_on(*node, canvas, pics);
    if (button)
        hud.draw_on(*button, canvas, pics);
}

void Screens::draw_menu(inventory::Inventory const& bag, canvas::Canvas& canvas, Pointer pointer, double now)
{
    auto& inv = tree(Tree::Inventory);
    auto& menu = tree(Tree::Menu);
    auto& documents = tree(Tree::Documents);
    auto& diary = tree(Tree::Diary);

    if (m_flags.inventory_open) {
        // An unchanged description keeps its scrolling and its laid-out text.
        auto text = cp1252_bytes(bag.description(m_text_format));
        if (auto node = inv.find("text"); node && inv.node(*node).text != text)
            inv.set_text(*node, std::move(text), now);
    }
    // The zoomed node gets the picture's width over its height, 1600 by 1200 giving about 1.33. A
    // picture that cannot be had leaves 1, and a height of 0 is divided as 1. Both fields are set
    // before layout() below so that this frame uses them.
    if (m_shown_document) {
        float ratio = 1.0f;
        if (auto const* pic = picture(*m_shown_document))
            ratio = static_cast<float>(pic->width) / static_cast<float>(pic->height == 0 ? 1 : pic->height);
        if (auto node = documents.find("zoomedSprite")) {
            documents.node(*node).image = m_shown_document;
            documents.node(*node).ratio = ratio;
        }
    }

    auto [width, height] = canvas.size();
    layout(width, height);

    // Pictures are asked for on all pages, not only the shown one, and even while the inventory is
    // closed.
    for (auto const& page : bag.pages())
        for (auto const& slot : page)
            for (auto const& object : slot)
                picture(object_picture(object.id));

    // Kept outside the node because the selection frame is drawn by hand around the selected slot
    // further down.
    std::optional<std::string> selection_image;
    if (m_flags.inventory_open) {
        if (auto root = inv.find("inventory"))
            load_pictures(inv, *root);
        if (auto node = inv.find("selectionSprite"))
            if ((selection_image = inv.node(*node).image))
                picture(*selection_image);
    }
    if (m_flags.menu_open) {
        if (auto root = menu.find("inventoryMenu"))
            load_pictures(menu, *root);
        auto state = [&](std::string_view name, HudTarget::Kind kind) {
            auto node = menu.find(name);
            if (!node)
                return;
            // A button looks pressed only while the pointer is held, the press began on this same
            // button and the pointer is still over it. Sliding off lifts it again, in step with
            // release(), which acts only when press and release hit the same kind of target.
            bool const down = pointer.held && m_pressed && m_pressed->kind == kind
                && on_node(Tree::Menu, name, width, height, pointer.x, pointer.y);
            menu.node(*node).button_state = down ? 1 : 0;
        };
        state("quitButton", HudTarget::Kind::MenuQuit);
        state("mainMenuButton", HudTarget::Kind::MenuMainMenu);
    }
    if (m_shown_document)
        if (auto root = documents.find("zoomed"))
            load_pictures(documents, *root);
    if (m_flags.diary_open) {
        if (auto node = diary.find("leftPage"))
            diary.node(*node).image = m_diary_page;
        if (auto root = diary.find("diary"))
            load_pictures(diary, *root);
    }

    // From here on pictures are only looked up through pics; whatever is drawn below has to be
    // asked for above this line.
    Pics pics(m_pictures);
    // The drawing order is inventory, menu, diary, document, each over the one before.
    // Screens::target() tests them in the reverse order so that the topmost screen gets the click;
    // a change here needs the same change there.
    if (m_flags.inventory_open) {
        if (auto root = inv.find("inventory"))
            inv.draw_on(*root, canvas, pics);
        auto rects = slot_rects_laid(Tree::Inventory, m_page, width, height);
        auto const* frame = selection_image ? pics.picture(*selection_image) : nullptr;
        for (std::size_t k = 0; k < rects.size(); ++k) {
            if (!occupied(bag, m_page, k))
                continue;
            SlotRef const here { m_page, k };
            // The dragged object keeps its slot's size but is centred on the pointer. As rect
            // itself is replaced, the selection frame below follows the object too.
            auto rect = rects[k];
            if (m_press.state == DragState::Dragging && m_press.slot == here)
                rect = centred(m_press.x, m_press.y, rect.width, rect.height);
            if (auto const* pic = pics.picture(object_picture(bag.pages()[m_page][k].front().id)))
                canvas.picture(*pic, rect, std::nullopt, kWhite);
            // The frame is a tenth larger than the slot and shares its centre: a slot at (200, 50)
            // of 100 by 100 gets a frame of 110 by 110 at (195, 45).
            if (frame && bag.selection() == here) {
                double const fw = static_cast<float>(rect.width) * 1.1f;
                double const fh = static_cast<float>(rect.height) * 1.1f;
                canvas.picture(*frame, centred(rect.x + rect.width / 2, rect.y + rect.height / 2, fw, fh),
                    std::nullopt, kWhite);
            }
        }
    }
    if (m_flags.menu_open)
        if (auto root = menu.find("inventoryMenu"))
            menu.draw_on(*root, canvas, pics);
    if (m_flags.diary_open)
        if (auto root = diary.find("diary"))
            diary.draw_on(*root, canvas, pics);
    if (m_shown_document)
        if (auto root = documents.find("zoomed"))
            documents.draw_on(*root, canvas, pics);
}

void Screens::draw_notify(canvas::Canvas& canvas)
{
    // An empty m_phase means no banner, so the layout and the picture loading are skipped as well.
    if (!m_phase)
        return;
    auto& notify = tree(Tree::Notify);
    auto root = notify.find("notify");
    if (!root)
        return;
    auto [width, height] = canvas.size();
    layout(width, height);
    load_pictures(notify, *root);
    Pics pics(m_pictures);
    notify.draw_on(*root, canvas, pics);
}

} // namespace quelvara4_engine::screens
