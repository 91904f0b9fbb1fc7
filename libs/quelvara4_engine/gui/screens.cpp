// The in-game screens' model: loading the trees, laying them out, counting
// slots, the picture cache, the screen sprites and the frame key.
#include "quelvara4_engine/gui/screens.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <array>
#include <unordered_map>

namespace quelvara4_engine::screens {

namespace {

// Builds the screens' trees from their scripts, places them in the window and answers where their
// nodes lie. load must come first, since it fills the list that tree() indexes; layout then writes
// sizes and centres into the nodes, which slot_rects_laid and on_node read back as window
// coordinates. Those two are therefore valid only after a layout for the same window size.
// Pictures are loaded on demand into a cache, and key feeds the state that affects the drawn frame
// to a hasher.
constexpr std::string_view kScreensLog = "quelvara4_engine::screens";

struct TreeFile {
    std::string_view script;
    std::string_view root;
};

// The rows stand in the order of the Tree enum's numbers, because script_of and root_of index them
// by it and load appends the trees in this order. A row out of place would pair a tree with
// another one's script and root.
constexpr std::array<TreeFile, kTreeCount> kTrees { {
    { "GUI/InGame.lua", "inGame" },
    { "Inventory/Inventory.lua", "inventory" },
    { "InventoryMenu/InventoryMenu.lua", "inventoryMenu" },
    { "DocumentsBrowser/DocumentsBrowser.lua", "zoomed" },
    { "GUI/Notify.lua", "notify" },
    { "Diary/DiaryGUI.lua", "diary" },
} };

constexpr std::string_view kObjectScript = "Inventory/InventoryObject.lua";

// The order in which `layout` lays the trees out.
constexpr std::array<Tree, kTreeCount> kLayoutOrder { Tree::Hud, Tree::Inventory, Tree::Menu, Tree::Diary,
    Tree::Documents, Tree::Notify };

// An empty tree stands in for a script that fails to load, so the list keeps one entry per Tree
// value and indexing stays valid; lookups by name in it simply find nothing.
gui::Gui load_or_empty(quelvara4_data::files::Q4Files const& files, std::string_view script)
{
    if (auto tree = gui::Gui::load(files, script))
        return std::move(*tree);
    return gui::Gui(files, {});
}

// A name the tree lacks is passed over, which lets load call this on an empty tree.
void hide(gui::Gui& tree, std::string_view name)
{
    if (auto i = tree.find(name))
        tree.node(*i).visible = false;
}

// The first node of every name, for lookups of many names in one tree.
std::unordered_map<std::string_view, std::size_t> first_of_names(gui::Gui const& tree)
{
    // The keys are views of names, so the map may be used only while the tree's nodes stay in
    // place.
    std::unordered_map<std::string_view, std::size_t> out;
    auto const& nodes = tree.nodes();
    // try_emplace leaves an existing key alone, so the lowest index wins among nodes of one name.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        out.try_emplace(nodes[i].name, i);
    return out;
}

std::string slot_name(std::size_t page, std::size_t slot) { return fmt::format("page{}Slot{}", page, slot); }

void write_text(quelvara_base::SipHasher& hasher, std::optional<std::string> const& text)
{
    // The flag keeps an absent text and an empty one from feeding the hasher the same thing.
    hasher.write_u64(text ? 1 : 0);
    if (text)
        hasher.write_str(*text);
}

} // namespace

std::string_view script_of(Tree tree) { return kTrees.at(static_cast<std::size_t>(tree)).script; }
std::string_view root_of(Tree tree) { return kTrees.at(static_cast<std::size_t>(tree)).root; }

// ---------------------------------------------------------------------------
// Pictures

package::Picture const* Screens::picture(std::string_view name)
{
    auto it = m_pictures.find(name);
    if (it == m_pictures.end()) {
        // A failed load is stored as an empty optional, so the name is not tried again. The key is
        // the name alone although the language goes into the load; changing the language would
        // require emptying the cache.
        it = m_pictures.emplace(std::string(name), gui::load_picture_in(m_files, name, m_language)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// Called for its effect on the cache: the results of picture are dropped, and names already held
// cost only a lookup.
void Screens::load_pictures(gui::Gui const& tree, std::size_t node)
{
    std::vector<std::string> names;
    tree.pictures(node, names);
    for (auto const& name : names)
        picture(name);
}

// ---------------------------------------------------------------------------
// Loading

Screens::Screens(quelvara4_data::files::Q4Files files, std::string language)
    : m_language(std::move(language))
    , m_files(std::move(files))
{
}

Screens Screens::load(quelvara4_data::files::Q4Files files, std::string language)
{
    Screens s(std::move(files), std::move(language));
    s.m_trees.reserve(kTreeCount);
    for (auto const& t : kTrees)
        s.m_trees.push_back(load_or_empty(s.m_files, t.script));

    // The bag object's script only gives two values.
    if (auto object = gui::Gui::load(s.m_files, kObjectScript)) {
        // The default applies here when the script loads but lacks the number; when the script
        // itself fails, the member's initial value gives the same threshold.
        s.m_drag_threshold = object->number("dragThreshold").value_or(kDefaultDragThreshold);
        if (auto i = object->find("object"))
            s.m_object_sound = object->node(*i).activation_sound;
    }

    auto const& format = s.tree(Tree::Inventory).text_format();
    // The tree holds the format as Latin-1 bytes, while m_text_format is UTF-8. Without a format
    // it is empty.
    s.m_text_format = format ? quelvara_base::latin1_to_utf8(*format) : std::string();

    for (std::string_view name : { "videoBackgroundButton", "video", "skipVideoButton" })
        hide(s.tree(Tree::Hud), name);
    hide(s.tree(Tree::Inventory), "selectionSprite");
    hide(s.tree(Tree::Notify), "notify");

    auto& notify = s.tree(Tree::Notify);
    // Points the three nodes of the banner's phases at the one sprite node. If the sprite is
    // missing, their targets stay as loaded.
    if (auto sprite = notify.find("sprite"))
        for (std::string_view name : { "fadeIn", "visible", "fadeOut" })
            if (auto a = notify.find(name))
                notify.node(*a).target = *sprite;
    return s;
}

// ---------------------------------------------------------------------------
// Layout

void Screens::layout(std::uint32_t width, std::uint32_t height)
{
    gui::Vec2 const window { static_cast<float>(width), static_cast<float>(height) };
    for (Tree t : kLayoutOrder) {
        auto& tree = this->tree(t);
        auto root = tree.find(root_of(t));
        if (!root)
            continue;
        // The texts are laid out between two passes over the nodes, and the second pass lets the
        // tree take up what the text layout changed. The window's centre is the origin, hence the
        // { 0, 0 }.
        tree.update_node(*root, window, std::nullopt, { 0, 0 });
        tree.layout_texts(m_files, m_fonts);
        tree.update_node(*root, window, std::nullopt, { 0, 0 });
    }
    // Screen sprites fill the whole window unless the HUD has an "inGameSprites" node, whose box
    // they then take. This has to follow the loop, which gives that node its size and centre.
    gui::Vec2 size = window;
    gui::Vec2 centre { 0, 0 };
    auto const& hud = tree(Tree::Hud);
    if (auto area = hud.find("inGameSprites")) {
        size = hud.node(*area).laid_out_size;
        centre = hud.node(*area).laid_out_centre;
    }
    for (auto& [name, sprite] : m_sprites)
        if (auto node = sprite.find("inGameSprite"))
            sprite.update_node(*node, size, std::nullopt, centre);
}

std::vector<std::size_t> Screens::slots(Tree t) const
{
    // One index of the names keeps a tree of many nodes linear.
    auto names = first_of_names(tree(t));
    std::vector<std::size_t> out;
    // Numbering must have no gaps: with slots 0, 1 and 3 a page counts 2, and without "page1" the
    // pages after it are not seen. A page without slots still adds a 0.
    for (std::size_t page = 0; names.contains(fmt::format("page{}", page)); ++page) {
        std::size_t count = 0;
        while (names.contains(slot_name(page, count)))
            ++count;
        out.push_back(count);
    }
    return out;
}

std::vector<layout::Rect> Screens::slot_rects_laid(Tree t, std::size_t page, std::uint32_t width,
    std::uint32_t height) const
{
    auto const& tree = this->tree(t);
    auto names = first_of_names(tree);
    std::vector<layout::Rect> out;
    // Ends at the first missing slot number, so an entry's index is its slot number and an unknown
    // page gives an empty list.
    for (std::size_t k = 0;; ++k) {
        auto it = names.find(slot_name(page, k));
        if (it == names.end())
            break;
        auto const& n = tree.node(it->second);
        double const w = n.laid_out_size[0];
        double const h = n.laid_out_size[1];
        // Turns a centre measured from the middle of the window into a corner measured from the
        // window's own. In an 800 × 600 window, a 40 × 40 node centred at (100, -50) gets x = 400
        // + 100 - 20 = 480 and y = 300 - 50 - 20 = 230.
        out.push_back({ width * 0.5 + double(n.laid_out_centre[0]) - w * 0.5,
            height * 0.5 + double(n.laid_out_centre[1]) - h * 0.5, w, h });
    }
    return out;
}

bool Screens::on_node(Tree t, std::string_view name, double width, double height, double x, double y,
    bool zone) const
{
    auto const& tree = this->tree(t);
    auto i = tree.find(name);
    if (!i)
        return false;
    // These slots are the node's links to other nodes, not places in the bag. A link that is unset
    // or beyond the node list leaves the named node itself to be tested.
    if (zone)
        if (auto hit = tree.node(*i).slots[static_cast<std::size_t>(gui::Slot::HitZone)]; hit && *hit < tree.nodes().size())
            i = hit;
    auto const& n = tree.node(*i);
    double const w = n.laid_out_size[0];
    double const h = n.laid_out_size[1];
    double const x0 = width / 2 + double(n.laid_out_centre[0]) - w / 2;
    double const y0 = height / 2 + double(n.laid_out_centre[1]) - h / 2;
    // The left and top edges belong to the node and the right and bottom ones do not, so a point
    // on the border of two adjoining nodes hits one of them, and a node without width or height is
    // never hit.
    return x0 <= x && x < x0 + w && y0 <= y && y < y0 + h;
}

// ---------------------------------------------------------------------------
// Screen sprites

void Screens::load_sprite(std::string_view name)
{
    auto tree = load_or_empty(m_files, name);
    // The tree is kept even without the node; layout then skips it.
    if (!tree.find("inGameSprite"))
        quelvara_base::log::warn(kScreensLog, "LoadSprite({}): no inGameSprite", name);
    m_sprites.emplace_back(std::string(name), std::move(tree));
}

void Screens::unload_sprite(std::string_view name)
{
    // Loading a name twice stores two entries, and a single unload removes both.
    std::erase_if(m_sprites, [&](auto const& entry) { return entry.first == name; });
}

// ---------------------------------------------------------------------------
// The frame key

void Screens::key(quelvara_base::SipHasher& hasher) const
{
    hasher.write_bool(m_flags.menu_open);
    hasher.write_bool(m_flags.inventory_open);
    hasher.write_size(m_sprites.size());
    // A flag goes in before an optional value here and below, so that differing states do not feed
    // the same sequence. The order of the writes is part of the key.
    hasher.write_u64(m_phase ? 1 : 0);
    if (m_phase)
        hasher.write_size(*m_phase);
    // The pointer's position counts only during a drag; a slot that is merely pressed leaves the
    // key unchanged as the pointer moves.
    bool const dragging = m_press.state == DragState::Dragging;
    hasher.write_u64(dragging ? 1 : 0);
    if (dragging) {
        hasher.write_size(m_press.slot.page);
        hasher.write_size(m_press.slot.slot);
        hasher.write_f64(m_press.x);
        hasher.write_f64(m_press.y);
    }
    write_text(hasher, m_shown_document);
    hasher.write_u64(m_pressed ? 1 : 0);
    if (m_pressed) {
        hasher.write_u64(static_cast<std::uint64_t>(m_pressed->kind));
        // Only the field that belongs to the kind is fed, as the other kinds leave slot and step
        // unused.
        if (m_pressed->kind == HudTarget::Kind::InventorySlot) {
            hasher.write_size(m_pressed->slot.page);
            hasher.write_size(m_pressed->slot.slot);
        } else if (m_pressed->kind == HudTarget::Kind::DiaryTurn) {
            hasher.write_i8(m_pressed->step);
        }
    }
    hasher.write_bool(m_flags.diary_open);
    write_text(hasher, m_diary_page);
    auto feed = [&](std::span<const std::uint8_t> bytes) { hasher.write(bytes); };
    // The bag's nodes count only while the bag is open, and the banner's only while a phase runs,
    // so changes in them while hidden do not alter the key.
    if (m_flags.inventory_open)
        if (auto root = tree(Tree::Inventory).find("inventory"))
            tree(Tree::Inventory).hash_into(*root, feed);
    if (m_phase)
        if (auto root = tree(Tree::Notify).find("notify"))
            tree(Tree::Notify).hash_into(*root, feed);
}

} // namespace quelvara4_engine::screens
