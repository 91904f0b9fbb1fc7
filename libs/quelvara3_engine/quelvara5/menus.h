// Game 5's menus: the title page, the in-game menu, the load and save pages,
// three option pages, the credits roll, the death page and the examine page,
// each a list of texts, sprite buttons and a picture over a 1024 × 576
// background; their stepping, activation and drawing. What the menus ask
// of the rest of the game comes out as a list of effects (menu_host.h).
#pragma once

#include "quelvara3_engine/quelvara5/menu_options.h"
#include "quelvara3_engine/quelvara5/texts.h"

#include "quelvara3_data/spr.h"
#include "quelvara5_script/saves.h"
#include "quelvara_data/files.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara3_engine::quelvara5_fonts {
class Fonts;
}

namespace quelvara3_engine::quelvara5_menu {

using quelvara3_data::spr::Bank;
using quelvara5_fonts::Fonts;

// The frame the pages are laid out in and drawn into.
inline constexpr std::int32_t kWidth = 1024;
inline constexpr std::int32_t kHeight = 576;
inline constexpr std::size_t kPixels = std::size_t(kWidth) * std::size_t(kHeight);

// Page numbers.
enum Page : std::uint32_t {
    kEnter = 0,
    kCredits = 1,
    kMain = 2,
    kLoad = 3,
    kSave = 4,
    kOptionGraphic = 5,
    kOptionSound = 6,
    kOptionControl = 7,
    kInventory = 8, // opened by the play loop itself
    kDeath = 10,
    kExamine = 11,
    kPoker = 12, // opened by the play loop itself
};

// Colours of elements are 0xBBGGRR (red in the low byte).
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kRed = 0x0000FF;

// A text; with a fixed height it is a scrolling box whose first shown row
// is `scroll`. Only a text with a focus colour takes the focus.
struct TextElement {
    std::string font;
    std::string text;
    std::optional<std::uint32_t> focus_colour = kRed;
    std::optional<std::int32_t> fixed_height;
    std::int32_t scroll = 0;
    std::int32_t width = 0;    // wrapping width
    std::uint32_t colour = kBlack;
    std::uint32_t align = 0;   // 0 left, 1 centre, 2 right
    bool focused = false;
};

// A sprite button: frame 0 of `normal` when idle, `focus` looping while
// hovered, `normal` played once when pressed.
struct SpriteElement {
    std::optional<Bank> normal;
    std::optional<Bank> focus;
    double time = 0;        // seconds since the mode began
    std::uint8_t mode = 0;  // 0 idle, 1 hovered, 2 pressed
};

// A picture: the first sprite of its bank.
struct PictureElement {
    std::optional<Bank> bank;
};

using ElementKind = std::variant<TextElement, SpriteElement, PictureElement>;

struct Element {
    std::optional<std::size_t> parent; // x and y are then offsets from it
    ElementKind content;
    std::string_view name;             // the element's identity in activations
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool visible = true;               // drawn and hit only with all its ancestors
};

// What the menus ask of the play loop after a step, in the order of their
// numbers 0 to 9.
namespace effect {
struct NewGame { friend bool operator==(NewGame const&, NewGame const&) = default; };
struct LoadSave { std::string name; friend bool operator==(LoadSave const&, LoadSave const&) = default; };
struct WriteSave { std::string name; friend bool operator==(WriteSave const&, WriteSave const&) = default; };
struct ManagerState { std::uint32_t state = 0; friend bool operator==(ManagerState const&, ManagerState const&) = default; };
struct RemoveSave { std::string name; friend bool operator==(RemoveSave const&, RemoveSave const&) = default; };
struct CopySave {
    std::string from;
    std::string to;
    friend bool operator==(CopySave const&, CopySave const&) = default;
};
struct EndGame { friend bool operator==(EndGame const&, EndGame const&) = default; };
struct OptionsChanged { friend bool operator==(OptionsChanged const&, OptionsChanged const&) = default; };
struct StopMusic { float fade = 0; friend bool operator==(StopMusic const&, StopMusic const&) = default; };
struct PlayMusic {
    std::string name;
    std::uint32_t channel = 0;
    friend bool operator==(PlayMusic const&, PlayMusic const&) = default;
};
} // namespace effect
using Effect = std::variant<effect::NewGame, effect::LoadSave, effect::WriteSave, effect::ManagerState, effect::RemoveSave,
    effect::CopySave, effect::EndGame, effect::OptionsChanged, effect::StopMusic, effect::PlayMusic>;

// The snapshot of one shown element that the picture cache compares.
struct TextPicture {
    std::string font;
    std::string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::optional<std::int32_t> fixed_height;
    std::int32_t scroll = 0; // 0 without a fixed height
    std::int32_t width = 0;
    std::uint32_t colour = 0; // in effect, 0xBBGGRR
    std::uint32_t align = 0;
    friend bool operator==(TextPicture const&, TextPicture const&) = default;
};
enum class BankInUse : std::uint8_t { None, Focus, Normal };
struct SpritePicture {
    std::int32_t x = 0;
    std::int32_t y = 0;
    BankInUse bank = BankInUse::None;
    std::uint32_t frame = 0;
    friend bool operator==(SpritePicture const&, SpritePicture const&) = default;
};
struct PicturePicture {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(PicturePicture const&, PicturePicture const&) = default;
};
using ElementPicture = std::variant<TextPicture, SpritePicture, PicturePicture>;

// The render-cache key of a shown page.
struct MenuPicture {
    std::vector<ElementPicture> elements;
    std::uint64_t opened = 0;
    std::pair<std::int32_t, std::int32_t> cursor;
    friend bool operator==(MenuPicture const&, MenuPicture const&) = default;
};

// One open page.
struct Menu {
    std::optional<std::size_t> credits; // position in the credits list, on the credits page
    double credits_timer = 4.0;         // seconds before the next credits entry
    std::vector<Element> elements;      // in drawing order
    std::vector<std::int32_t> heights;  // text heights measured at the end of the previous step
    std::optional<std::vector<std::uint32_t>> background; // 1024 × 576 0x00RRGGBB
    std::uint32_t page = 0;
    bool laid_out = false;
    bool closing = false;
    bool refresh_slots = false;

    // The text of the first element of that name, when it is a text.
    void set_text(std::string_view name, std::string text);
    // The first element of that name.
    Element* find(std::string_view name);
    Element const* find(std::string_view name) const;

    // Drawing and hit tests (menu_draw.cpp).
    std::pair<std::int32_t, std::int32_t> abs(std::size_t index) const;
    bool chain_visible(std::size_t index) const;
    bool inside_cached(std::size_t index, std::int32_t x, std::int32_t y) const;
    // The visible elements front to back.
    std::vector<std::size_t> walk() const;
};

class Menus {
public:
    using TimeOffset = std::function<std::int64_t(std::int64_t)>;
    static std::int64_t no_offset(std::int64_t) { return 0; }

    // Reads the language's menu strings and the menu cursor's bank.
    Menus(quelvara_data::SharedSource source, std::string_view language);

    // ---- Pages and texts (menu_pages.cpp)
    // The string of a key; empty (with an info line) when it is missing.
    std::string string(std::string_view key) const;
    std::optional<Menu> build(std::uint32_t page, MenuOptions const& options);
    // A 1024 × 576 picture of a TGA file, cropped or padded with black.
    std::optional<std::vector<std::uint32_t>> tga(std::string_view path) const;
    Element sprite_button(std::string_view folder, std::string_view name, std::string_view normal, std::string_view focus) const;
    std::vector<Element> build_slots(std::span<const std::string_view> names) const;
    void slot_labels(std::vector<Element>& elements) const;
    static std::optional<std::uint32_t> slot_of(std::string_view name);
    std::string flag_label(std::string_view key, bool flag) const;
    std::string graphic_label(std::int32_t quality) const;
    // The label of a slot's date, "29/02/2000 (23:59:59)", from seconds
    // since 1970 with the time offset applied.
    std::string slot_date(std::int64_t seconds) const;

    // ---- Behaviour (menus.cpp)
    void request(std::uint32_t page) { m_requests.push_back(page); }
    // Takes `page` from the front of the queue when no page is open.
    bool take_next(std::uint32_t page);
    // One frame; true when the menus became idle in it.
    bool step(Fonts const& fonts, MenuOptions& options, double dt);
    void handle(Menu& menu, std::string_view name, MenuOptions& options, Fonts const& fonts);
    std::vector<Effect> take_effects() { return std::exchange(m_effects, {}); }
    std::vector<Effect> const& effects() const { return m_effects; }

    // ---- Drawing (menu_draw.cpp)
    // Draws the open page; a background needs a frame of exactly 1024 × 576.
    void render(std::span<std::uint32_t> frame, Fonts const& fonts) const;
    void draw_cursor(std::span<std::uint32_t> frame) const;
    void draw_cursor_at(std::span<std::uint32_t> frame, std::int32_t x, std::int32_t y) const;
    std::vector<ElementPicture> picture() const;
    MenuPicture picture_key() const { return { picture(), m_opened, m_cursor }; }

    // ---- What the play loop reads and sets
    Menu* menu() { return m_menu ? &*m_menu : nullptr; }
    Menu const* menu() const { return m_menu ? &*m_menu : nullptr; }
    std::deque<std::uint32_t> const& requests() const { return m_requests; }
    std::pair<std::int32_t, std::int32_t> cursor() const { return m_cursor; }
    void set_cursor(std::int32_t x, std::int32_t y) { m_cursor = { x, y }; }
    void add_clicks(std::uint64_t n) { m_clicks += n; }
    std::uint64_t clicks() const { return m_clicks; }
    void set_wheel() { m_wheel = true; }
    std::uint64_t opened() const { return m_opened; }
    void set_saves(quelvara5_script::saves::SharedSaveFiles saves) { m_saves = std::move(saves); }
    quelvara5_script::saves::SharedSaveFiles const& saves() const { return m_saves; }
    void set_time_offset(TimeOffset offset) { m_time_offset = std::move(offset); }
    // The host's offset of local time from UTC now, in seconds (the host
    // rounds it to whole quarter hours), for every slot date.
    void set_utc_offset(std::int64_t seconds)
    {
        m_time_offset = [seconds](std::int64_t) { return seconds; };
    }
    void set_death_text(std::string text) { m_death_text = std::move(text); }
    void set_examine_item(std::string item) { m_examine_item = std::move(item); }
    std::string const& examine_item() const { return m_examine_item; }
    quelvara5_texts::StringResources const& texts() const { return m_texts; }
    bool has_cursor_bank() const { return m_cursor_bank.has_value(); }

private:
    std::optional<Bank> bank(std::string const& path) const;
    bool save_exists(std::string_view name) const;
    void lay_out(Menu& menu, Fonts const& fonts) const;
    void credits_step(Menu& menu, Fonts const& fonts, double dt) const;
    void open(Menu& menu, std::uint32_t page);

    std::optional<Menu> m_menu;
    quelvara5_texts::StringResources m_texts;
    std::deque<std::uint32_t> m_requests;
    std::string m_death_text;
    std::string m_examine_item;
    std::vector<Effect> m_effects;
    std::optional<Bank> m_cursor_bank;
    quelvara_data::SharedSource m_source;
    TimeOffset m_time_offset = no_offset;
    std::map<std::uint32_t, std::vector<std::int32_t>> m_height_cache;
    std::pair<std::int32_t, std::int32_t> m_cursor { 512, 288 };
    std::pair<std::int32_t, std::int32_t> m_last_cursor { 512, 288 };
    std::uint64_t m_clicks = 0;
    quelvara5_script::saves::SharedSaveFiles m_saves;
    std::uint64_t m_opened = 0;
    bool m_wheel = false;
};

// A volume as its percentage label, "90%".
std::string volume_label(float volume);

// The thirty keys of the credits roll, in order.
std::span<const std::string_view> credits_keys();

} // namespace quelvara3_engine::quelvara5_menu
