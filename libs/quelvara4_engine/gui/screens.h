// The 3D edition's in-game screens: the HUD, the bag, the in-game menu, the
// documents browser, the diary, the notification banner and the screen
// sprites, each a GUI tree of the game's own scripts. The screens answer
// presses and releases with lists of actions and change nothing outside
// themselves; the game object carries the actions out.
#pragma once

#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/gui/inventory.h"
#include "quelvara4_engine/gui/text.h"
#include "quelvara4_engine/gui/tree.h"

#include "quelvara4_data/files.h"
#include "quelvara_base/siphash.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara4_engine::screens {

using inventory::SlotRef;

// The trees, each drawn and hit from one root node.
enum class Tree : std::uint8_t {
    Hud = 0,       // "GUI/InGame.lua", root "inGame"
    Inventory = 1, // "Inventory/Inventory.lua", root "inventory"
    Menu = 2,      // "InventoryMenu/InventoryMenu.lua", root "inventoryMenu"
    Documents = 3, // "DocumentsBrowser/DocumentsBrowser.lua", root "zoomed"
    Notify = 4,    // "GUI/Notify.lua", root "notify"
    Diary = 5,     // "Diary/DiaryGUI.lua", root "diary"
};
inline constexpr std::size_t kTreeCount = 6;

std::string_view script_of(Tree tree);
std::string_view root_of(Tree tree);

// The drag threshold when "Inventory/InventoryObject.lua" gives none.
inline constexpr double kDefaultDragThreshold = 25.0;

// What lies under the pointer. The kind's number is what the frame key
// feeds.
struct HudTarget {
    enum class Kind : std::uint8_t {
        Notification = 0,
        ZoomedDocument = 1,
        MenuQuit = 2,
        MenuMainMenu = 3,
        MenuInventory = 4,
        MenuDocuments = 5,
        MenuDiary = 6,
        DiaryQuit = 7,
        DiaryTurn = 8, // `step`: +1 "nextPage", -1 "previousPage"
        DiaryBackground = 9,
        InventorySlot = 10, // `slot`
        InventoryExit = 11,
        InventoryBackground = 12,
        HudInventoryButton = 13,
        HudArrow = 14,
        HudHelp = 15,
    };
    Kind kind = Kind::Notification;
    SlotRef slot {};       // InventorySlot only
    std::int8_t step = 0;  // DiaryTurn only

    friend bool operator==(HudTarget const&, HudTarget const&) = default;
};

// What a release asks the game object to do.
namespace action {
struct Sound { std::string path; friend bool operator==(Sound const&, Sound const&) = default; };
struct ShowMarkers { friend bool operator==(ShowMarkers, ShowMarkers) = default; };
struct OpenMenu { friend bool operator==(OpenMenu, OpenMenu) = default; };
struct CloseMenu { friend bool operator==(CloseMenu, CloseMenu) = default; };
struct HideInventory { friend bool operator==(HideInventory, HideInventory) = default; };
struct MainMenu { friend bool operator==(MainMenu, MainMenu) = default; };
struct InventoryTab { friend bool operator==(InventoryTab, InventoryTab) = default; };
struct DocumentsTab { friend bool operator==(DocumentsTab, DocumentsTab) = default; };
struct ShowDiary { friend bool operator==(ShowDiary, ShowDiary) = default; };
struct HideDiary { friend bool operator==(HideDiary, HideDiary) = default; };
struct DiaryPage { std::int8_t step = 0; friend bool operator==(DiaryPage, DiaryPage) = default; };
struct ObjectClicked { SlotRef slot; friend bool operator==(ObjectClicked, ObjectClicked) = default; };
struct Dropped { SlotRef from; SlotRef to; friend bool operator==(Dropped, Dropped) = default; };
struct ZoomedClicked { friend bool operator==(ZoomedClicked, ZoomedClicked) = default; };
} // namespace action

using Action = std::variant<action::Sound, action::ShowMarkers, action::OpenMenu, action::CloseMenu,
    action::HideInventory, action::MainMenu, action::InventoryTab, action::DocumentsTab, action::ShowDiary,
    action::HideDiary, action::DiaryPage, action::ObjectClicked, action::Dropped, action::ZoomedClicked>;

// The debug form of an action, such as Dropped((0, 1), (0, 3)).
std::string describe(Action const& action);

// The sounds of the HUD's own buttons.
inline constexpr std::string_view kMenuSound = "Sounds/SFX/ChoixMenu.wav";
inline constexpr std::string_view kHelpSound = "Sounds/SFX/Clic_prec-suiv.wav";

// The banner text's markup comes after this prefix (95 bytes).
inline constexpr std::string_view kNotifyPrefix =
    "<section style=\"center\" /><color r=\"0\" g=\"0\" b=\"0\"/><font file=\"Common/Fonts/Arial_r_16.tef\" />";

enum class DragState : std::uint8_t { None = 0, Pressed = 1, Dragging = 2 };

// The bag slot a press landed on and where the pointer is.
struct PressRecord {
    SlotRef slot {};
    double x = 0;
    double y = 0;
    DragState state = DragState::None;
};

// Set by the game object as it carries out the actions.
struct Flags {
    bool diary_open = false;
    bool menu_open = false;
    bool inventory_open = false;
    bool scene_clicks_pass = true;          // a miss goes on to the scene
    bool help_shown = false;                // the HUD's "helpButton" is hit only then
    bool scene_clicks_pass_on_close = true; // what `scene_clicks_pass` becomes when the bag closes
};

// What a release gives the game object.
struct Released {
    std::vector<Action> actions;
    bool taken = false;
};

// The pointer that the menus are drawn under.
struct Pointer {
    bool held = false;
    double x = 0;
    double y = 0;
};

// The screens' loaded pictures, and for the tree drawing only what the
// cache holds.
using PictureCache = gui::PictureMap;
using Pics = gui::MapPainter;

class Screens {
public:
    // Never fails: a missing or failing script gives an empty tree.
    static Screens load(quelvara4_data::files::Q4Files files, std::string language);

    // Lays every tree out for a window of width × height pixels.
    void layout(std::uint32_t width, std::uint32_t height);
    // The slot count of every page ("page0", "page0Slot0", ...) up to the
    // first missing page.
    std::vector<std::size_t> slots(Tree tree) const;
    // The window rectangles of a page's slot nodes in slot order (after a
    // layout for that size).
    std::vector<layout::Rect> slot_rects_laid(Tree tree, std::size_t page, std::uint32_t width,
        std::uint32_t height) const;
    // The decoded picture of a name; loads it on the first ask and
    // remembers a failure.
    package::Picture const* picture(std::string_view name);

    // Screen sprites: loaded by script name, drawn from "inGameSprite".
    void load_sprite(std::string_view name);
    void unload_sprite(std::string_view name);

    // ---- The pointer
    // The hit test (after a layout for the window's size).
    std::optional<HudTarget> target(inventory::Inventory const& bag, bool document_shown, bool film_playing,
        std::uint32_t width, std::uint32_t height, double x, double y) const;
    // Whether the point lies on the shown notification banner.
    bool notify_hit(std::uint32_t width, std::uint32_t height, double x, double y);
    // The press as the game object does it: the hit test becomes the pressed
    // target and an occupied slot the press record. True when the screens
    // take the press.
    bool press(inventory::Inventory const& bag, bool document_shown, bool film_playing, std::uint32_t width,
        std::uint32_t height, double x, double y);
    // Pointer motion: a pressed slot starts dragging past the threshold; a
    // drag follows the pointer.
    void motion(double x, double y);
    Released release(inventory::Inventory const& bag, bool document_shown, bool film_playing, std::uint32_t width,
        std::uint32_t height, double x, double y);

    // ---- Every frame
    void update(double now);
    void next_notification(double now);
    void draw_hud(inventory::Inventory const& bag, canvas::Canvas& canvas);
    void draw_menu(inventory::Inventory const& bag, canvas::Canvas& canvas, Pointer pointer, double now);
    void draw_notify(canvas::Canvas& canvas);

    // Feeds the visible state into the frame key's hasher.
    void key(quelvara_base::SipHasher& hasher) const;

    // ---- State the game object reads and sets
    gui::Gui& tree(Tree t) { return m_trees[static_cast<std::size_t>(t)]; }
    gui::Gui const& tree(Tree t) const { return m_trees[static_cast<std::size_t>(t)]; }
    std::vector<std::pair<std::string, gui::Gui>> const& sprites() const { return m_sprites; }
    Flags& flags() { return m_flags; }
    Flags const& flags() const { return m_flags; }
    PressRecord& press_record() { return m_press; }
    PressRecord const& press_record() const { return m_press; }
    std::optional<HudTarget>& pressed() { return m_pressed; }
    std::optional<HudTarget> const& pressed() const { return m_pressed; }
    // The bag's page that the inventory screen shows (the bag's model keeps
    // no page of its own; the game object sets it, 0 when the bag opens).
    std::size_t& page() { return m_page; }
    std::size_t page() const { return m_page; }
    void push_notification(std::string text) { m_queue.push_back(std::move(text)); }
    std::deque<std::string> const& queue() const { return m_queue; }
    std::optional<std::size_t> notification_phase() const { return m_phase; }
    std::optional<std::string>& diary_page() { return m_diary_page; }
    std::optional<std::string>& shown_document() { return m_shown_document; }
    std::optional<std::string> const& object_click_sound() const { return m_object_sound; }
    double drag_threshold() const { return m_drag_threshold; }
    std::string const& text_format() const { return m_text_format; }
    std::string const& language() const { return m_language; }
    PictureCache const& pictures() const { return m_pictures; }

private:
    Screens(quelvara4_data::files::Q4Files files, std::string language);

    // The window-rectangle test on the first node of the name (or on its
    // hit zone's node when `zone` and it has one).
    bool on_node(Tree t, std::string_view name, double width, double height, double x, double y,
        bool zone = false) const;
    // The first slot rectangle of the shown page that holds the point; with
    // a bag, only a slot of it that holds an object.
    std::optional<std::size_t> slot_hit(inventory::Inventory const* bag, std::uint32_t width, std::uint32_t height,
        double x, double y) const;
    void load_pictures(gui::Gui const& tree, std::size_t node);
    void start_phase(std::size_t phase, double now);

    std::optional<std::size_t> m_phase;
    std::string m_language;
    std::vector<gui::Gui> m_trees; // by `Tree`
    std::vector<std::pair<std::string, gui::Gui>> m_sprites;
    std::string m_text_format;
    std::deque<std::string> m_queue;
    std::optional<std::string> m_diary_page;
    std::optional<std::string> m_object_sound;
    std::optional<std::string> m_shown_document;
    PressRecord m_press;
    std::optional<HudTarget> m_pressed;
    quelvara4_data::files::Q4Files m_files;
    PictureCache m_pictures;
    gui::text::FontCache m_fonts;
    double m_drag_threshold = kDefaultDragThreshold;
    Flags m_flags;
    std::size_t m_page = 0;
};

} // namespace quelvara4_engine::screens
