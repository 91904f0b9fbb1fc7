// Game 3's menu model (also the 2004 edition's): the pages read from their
// layout files with their items and banks, the records a menu frame leaves
// (drawn sprites, tooltip strokes, text placements, events), the host the
// menu asks about saves, and the save list, thumbnails and language chooser
// that fill the pages.
#pragma once

#include "quelvara3_data/cfg.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/qvl.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_data/spr_encode.h"
#include "quelvara3_engine/core/surface.h"
#include "quelvara3_engine/text/layout.h"
#include "quelvara3_engine/text/texts.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara3_engine::menu {

using Bank = quelvara3_data::spr::Bank;
using Kind = quelvara3_data::qvl::ElementKind;

// ---- Events: what a frame asks the game to do, in the order it happened ----

namespace ev {
struct Command { std::string text; friend bool operator==(Command const&, Command const&) = default; };
struct SaveConfig { friend bool operator==(SaveConfig const&, SaveConfig const&) = default; };
struct Exists { std::string name; bool answer = false; friend bool operator==(Exists const&, Exists const&) = default; };
struct GameSlot { std::uint32_t slot = 0; friend bool operator==(GameSlot const&, GameSlot const&) = default; };
struct NewGame { friend bool operator==(NewGame const&, NewGame const&) = default; };
struct NewGameAt { std::int32_t label = 0; friend bool operator==(NewGameAt const&, NewGameAt const&) = default; };
struct Load { std::string name; friend bool operator==(Load const&, Load const&) = default; };
struct Save { std::string name; friend bool operator==(Save const&, Save const&) = default; };
struct BackToGame { friend bool operator==(BackToGame const&, BackToGame const&) = default; };
struct ReenterView { friend bool operator==(ReenterView const&, ReenterView const&) = default; };
struct LeaveGame { friend bool operator==(LeaveGame const&, LeaveGame const&) = default; };
struct Credits { friend bool operator==(Credits const&, Credits const&) = default; };
struct Volumes { friend bool operator==(Volumes const&, Volumes const&) = default; };
struct MusicVolume { std::int32_t value = 0; bool master = false; friend bool operator==(MusicVolume const&, MusicVolume const&) = default; };
struct Options { friend bool operator==(Options const&, Options const&) = default; };
struct Resolution { std::int32_t width = 0; std::int32_t height = 0; friend bool operator==(Resolution const&, Resolution const&) = default; };
struct LanguageChanged { friend bool operator==(LanguageChanged const&, LanguageChanged const&) = default; };
} // namespace ev

// The variants in their tag order.
using Event = std::variant<ev::Command, ev::SaveConfig, ev::Exists, ev::GameSlot, ev::NewGame, ev::NewGameAt, ev::Load, ev::Save,
    ev::BackToGame, ev::ReenterView, ev::LeaveGame, ev::Credits, ev::Volumes, ev::MusicVolume, ev::Options, ev::Resolution,
    ev::LanguageChanged>;
using Events = std::vector<Event>;

// One line per event ("GameSlot 2", "Exists game2_1.sav yes"), for logs and tests.
std::string describe(Event const& event);

// ---- Records of a frame ----

// A sprite a page pass drew (or, with a negative sprite, did not).
struct Draw {
    std::string bank;                                  // the element's bank name, invalid UTF-8 replaced
    std::optional<std::pair<std::int32_t, std::int32_t>> pos; // the element's position when it has one
    std::int32_t sprite = -1;
    friend bool operator==(Draw const&, Draw const&) = default;
};

// A text placement: a box alone, or one laid-out line with its font kind and colour.
struct TextLine {
    text::Line line;
    std::int32_t font = 0;
    std::uint32_t colour = 0xFFFFFF;
    friend bool operator==(TextLine const&, TextLine const&) = default;
};
using TextCall = std::variant<text::TextBox, TextLine>;

// A tooltip stroke: a filled rectangle (top, bottom, right, left) or an
// axis-aligned line (x0, y0, x1, y1).
struct Stroke {
    enum : std::uint32_t { Fill = 0, Line = 1 };
    std::uint32_t kind = Fill;
    std::uint32_t argb = 0;
    std::array<std::int32_t, 4> v {};
    friend bool operator==(Stroke const&, Stroke const&) = default;
};

// A drawing a page's pass makes into the page picture: an item's sprite
// (n of `bank` at x, y, or at its stored position when `use_given` is
// false), or a stroke of the tooltip box when there is no bank.
struct PictureOp {
    std::shared_ptr<const Bank> bank;
    bool use_given = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t n = 0;
    Stroke stroke;
    friend bool operator==(PictureOp const&, PictureOp const&) = default;
};

// The tooltip rectangle of the last pass.
struct TooltipBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool shown = false;
};

// ---- Pages ----

// One layout element with its run-time state.
struct Item {
    quelvara3_data::qvl::Element element;
    std::shared_ptr<const Bank> bank; // its sprite count is the item's frame count
    double anim_start = 0.0;
    double hover_start = 0.0;
    std::int32_t sprite = 0; // negative: nothing is drawn
    std::int32_t drawn = -1; // the sprite the last pass drew (an animation draws the index the pass before computed)
    float anim_offset = 0.0f;
    bool running = false;
    bool hovered = false;
    bool pressed = false;

    Kind kind() const { return m_kind; }
    void set_kind_from_element() { m_kind = element.element_type().kind; }
    std::int32_t frames() const { return bank ? static_cast<std::int32_t>(bank->count()) : 0; }
    bool has_pos() const { return element.pos[0] != INT32_MIN; }
    // Restarts the item's animation at `now`.
    void restart(double now)
    {
        anim_start = now;
        anim_offset = 0.0f;
    }
    // The animation's frame index at `now`.
    std::int32_t clock_index(double now) const;

private:
    Kind m_kind = Kind::Other;
};

struct PassContext;

// Where the pointer landed: the item's index when found.
struct Hit {
    bool found = false;
    std::size_t index = 0;
    friend bool operator==(Hit const&, Hit const&) = default;
};

struct Page {
    std::optional<std::size_t> tooltip; // the hovered item whose bubble shows
    std::string name;                   // its layout name
    std::vector<Item> items;
    bool open = false;
    bool edition_2004 = false;

    // Loads a page from its layout, with its tooltips and item banks; none
    // when the layout file is missing or its name is unsafe.
    static std::optional<Page> load_depth(quelvara3_data::Q3Files const& files, std::string_view layout,
        std::optional<std::pair<std::string, std::string>> tooltips, std::int32_t width, std::int32_t height, bool out32);

    Hit hover(std::int32_t x, std::int32_t y, double now);
    Hit click(std::uint16_t state, std::int32_t x, std::int32_t y, Events& events, double now);
    Hit drag(std::uint16_t state, std::int32_t x, std::int32_t y, std::int32_t screen_width, Events& events, double now);
    // The first item of that name; (false, item count) when none.
    Hit find(std::string_view name) const;
    Item* item(std::string_view name);
    // Draws the page into a picture (the bank depth must match the pixel type).
    std::vector<Draw> pass(std::span<std::uint32_t> picture, std::int32_t width, std::int32_t height, bool held, PassContext& context,
        double now);
    std::vector<Draw> pass(std::span<std::uint16_t> picture, std::int32_t width, std::int32_t height, bool held, PassContext& context,
        double now);
    void clear_pressed()
    {
        for (auto& it : items)
            it.pressed = false;
    }
    // Whether a later pass, with no input in between, may draw other
    // sprites or another tooltip than a pass at `now` did: an animation
    // runs, a hovered button animates, or a hovered bubble waits out its
    // delay.
    bool moves_on_its_own(double now) const;

private:
    bool under(Item const& item, std::int32_t x, std::int32_t y) const;
    // The visit of a click or drag: the first displayed, clickable item under
    // the pointer is pressed; the others before it lose `pressed`.
    Hit press_visit(std::int32_t x, std::int32_t y);
    template<class P>
    std::vector<Draw> pass_into(std::span<P> picture, std::int32_t width, std::int32_t height, bool held, PassContext& context,
        double now);
};

// ---- The host and the frame's input ----

// What the menu asks the game about saves.
class Host {
public:
    virtual ~Host() = default;
    virtual bool exists(std::string_view name) = 0;
    virtual std::optional<std::vector<std::uint8_t>> read(std::string_view name) = 0;
    virtual std::optional<std::vector<std::uint8_t>> thumbnail(std::int32_t width, std::string_view name) = 0;
};

// The host as the frame reaches it: every question is recorded as an event.
struct Env {
    Host* host = nullptr;
    bool exists(std::string_view name, Events& events) const;
};

struct MenuInput {
    quelvara3_data::Q3Files const* files = nullptr;
    quelvara3_data::cfg::Config* config = nullptr;
    Env host;
    text::Texts const* texts = nullptr;
    double clock = 0.0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t game_slot = 0;
    // A load-list row loads the save it shows (else, as sold, the number
    // counted from the list's length).
    bool fix_load_rows = false;
};

// ---- Helpers ----

// The text as drawn: its pre-rendered image's tag when the edition has one for it.
std::vector<std::uint8_t> shown_text(text::Texts const* texts, std::span<const std::uint8_t> text);
// "(PlaySound = {name})".
std::string play_sound(std::string_view name);
// The save's "DateAndTime" value.
std::string date_of(std::span<const std::uint8_t> save_text);
// An RGB565 pixel as XRGB, each channel shifted up with its low bits 0.
constexpr std::uint32_t x888_of(std::uint16_t v)
{
    return (std::uint32_t(v & 0xF800) << 8) | (std::uint32_t(v & 0x07E0) << 5) | (std::uint32_t(v & 0x001F) << 3);
}
std::vector<std::uint32_t> to_x888(std::span<const std::uint16_t> pixels);
// The top 5, 6 and 5 bits of an (A)RGB8888 colour.
constexpr std::uint16_t rgb565_from_argb(std::uint32_t argb)
{
    return static_cast<std::uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
}
template<class P>
std::vector<P> stretch(std::span<const P> pixels, std::uint32_t sw, std::uint32_t sh, std::uint32_t tw, std::uint32_t th);
std::array<std::int32_t, 6> slot_layout(std::int32_t width);
// The width factor of the menus' coordinates: 0.625 at 640, 0.78125 at 800, else 1.
double width_factor(std::int32_t width);
// "Datas/..." read through the installation's source; none when missing.
std::optional<std::vector<std::uint8_t>> read_datas(quelvara3_data::Q3Files const& files, std::string_view path);

// A captured game picture.
struct Shot {
    std::variant<std::vector<std::uint16_t>, std::vector<std::uint32_t>> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The thumbnails of a save: (width key, bank bytes) for 1024, 800 and 640.
std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> thumbnails_of(Shot const& shot,
    quelvara3_data::spr_encode::ThumbEncoder& encoder);

// ---- The menu system ----

inline constexpr std::uint32_t kNoResolution = 0xFFFF;
// The mouse state word: bit 0 a click (the button went up), bit 8 the button held.
inline constexpr std::uint16_t kClickBit = 0x0001;
inline constexpr std::uint16_t kHeldBit = 0x0100;
inline constexpr std::int32_t kSlotRows = 256;

// The page ids.
enum PageId : std::uint8_t { Start = 0, Main = 1, LoadPage = 2, Tools = 4, OptionsPage = 5, Language = 6, SavePage = 8 };

struct Menus {
    // What a menu-run page gave back.
    struct Result {
        bool dragged = false;
        std::size_t drag_index = 0;
        bool clicked = false;
        std::size_t click_index = 0;
    };

    Menus();

    // (Re)loads every page for a screen size.
    void load(quelvara3_data::Q3Files const& files, std::int32_t width, std::int32_t height, quelvara3_data::cfg::Config const& config);
    Page* page_of(std::uint8_t id);
    Page const* page_of(std::uint8_t id) const;
    void build_list(MenuInput const& input, Events& events);
    // The 2004 edition's list: the same saves, without thumbnails.
    void build_list_2004(MenuInput const& input, Events& events);
    // The saves of the game's slot, newest number first, labelled by their dates.
    void list_saves(MenuInput const& input, Events& events);
    void set_thumbnails(MenuInput const& input, bool hide);
    std::int32_t language_count(std::string_view prefix) const;
    void language_list(std::string_view prefix, std::string_view item_prefix, std::string_view value,
        std::array<std::string_view, 2> buttons);

    // What the screen holds before a frame: the page picture after
    // `page_changes` changes, except in the rows flagged in `rows` (one
    // flag a row).
    struct ScreenHolds {
        std::uint64_t page_changes = 0;
        std::span<const std::uint8_t> rows;
    };
    // One frame of the menu engine: the current page's logic, its pass, the
    // copy into the screen and the texts; the frame's events. With `holds`
    // and a page picture unchanged since, only the flagged rows are copied.
    Events frame(MenuInput& input, core::px::Surface& screen, ScreenHolds const* holds = nullptr);
    // Applies the first new size of the list to the page pictures and banks;
    // the later ones are left to nobody. True when there was one.
    bool apply_first_resolution(Events const& events, MenuInput const& input);
    // Whether the frames after one at `now` that gave no event, with no
    // input, leave the screen as that frame did and give no event either:
    // no page moves on its own, the page picture is kept as it is, and no
    // click or held button waits. The load page's list is drawn each frame
    // from the saves and never stands still.
    bool stands_still(double now) const;
    Result run(std::uint8_t id, MenuInput const& input, bool drag, Events& events);
    void pass_only(std::uint8_t id, MenuInput const& input);
    Item* item();
    void print(text::Texts const* texts, core::px::Surface& screen, std::uint8_t font, std::span<const std::uint8_t> text,
        text::TextBox const& box);
    // Switches to a page; its entry step runs next frame.
    void switch_to(std::uint8_t id)
    {
        page = id;
        page_ready = false;
    }

    std::optional<Shot> shot;
    std::vector<std::pair<std::uint8_t, Page>> pages;
    // The pages whose layout could not be read, each with its file as the
    // player finds it, so that a page asked for and not there can be named.
    std::vector<std::pair<std::uint8_t, std::string>> unshown;
    std::vector<std::uint16_t> page16;
    std::vector<std::uint32_t> page32;
    // Counts the frames' changes to the page pictures (a pass that drew,
    // a conversion, a new size).
    std::uint64_t page_changes = 0;
    // How the last frame copied the page picture into the screen: whether
    // it did, only the rows `holds` flagged, the page's change count, and
    // the screen's stamp right after the copy.
    struct Copied {
        bool done = false;
        bool rows_only = false;
        std::uint64_t page_changes = 0;
        std::uint64_t stamp = 0;
    } copied;
    std::vector<std::string> slot_names;
    std::vector<std::string> slot_labels;
    std::vector<Draw> draws;
    std::vector<Stroke> strokes;
    std::vector<TextCall> text_calls;
    std::optional<std::string> cfg_path;
    std::optional<std::string> cfg_written;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t slot_count = 0;
    std::array<std::int32_t, 6> slots_geometry {};
    TooltipBox tooltip_box;
    quelvara3_data::spr_encode::ThumbEncoder encoder;
    std::int32_t list_page = 0;
    std::uint32_t resolution_choice = 0;
    std::uint16_t click = 0;
    std::uint8_t held = 0;
    std::uint8_t page = 0;
    bool page_ready = false;
    bool true_colour = false;
    bool true_colour_choice = false;
    bool display_changed = false;
    bool super_cine = false;
    bool edition_2004 = false;
    bool reenter_view = false;
    // The drawings of the last pass into the page picture, into which
    // picture (its pixels and size), and whether what they leave does not
    // depend on what it held before (their first sprite fills it) or is
    // what it held (they changed no pixel): a pass that would draw the same
    // into the same picture leaves it as it is.
    struct KeptPicture {
        std::vector<PictureOp> ops;
        std::vector<PictureOp> next; // the pass's drawings being listed
        std::vector<std::uint8_t> before; // the rows they may write, as they were before a drawing
        void const* pixels = nullptr;
        std::size_t size = 0;
        bool settled = false;
        // The rows of page32 drawn into since page16 last held it in
        // RGB565, [first, end): all of them until the first conversion.
        std::int64_t stale_first = 0;
        std::int64_t stale_end = INT64_MAX;
        void forget() { *this = {}; }
    } kept_picture;

private:
    void start_page(MenuInput& input, Events& events);
    void main_page(MenuInput& input, Events& events);
    void load_page(MenuInput& input, Events& events);
    void save_page(MenuInput& input, Events& events);
    void tools_page(MenuInput& input, Events& events);
    void options_page(MenuInput& input, Events& events);
    void language_page(MenuInput& input, Events& events);
    // The load page's labels and thumbnails, drawn after its pass.
    void draw_save_list(MenuInput const& input, core::px::Surface& screen);
    void draw_save_list_2004(MenuInput const& input, core::px::Surface& screen);
    // While the button that led to the current page still animates, the
    // page it was on is drawn alone; true then.
    bool wait_for_lead(std::uint8_t from, std::string_view button, MenuInput const& input);
    void set_open(std::uint8_t id, bool open);
    void apply_resolution(ev::Resolution const& r, MenuInput const& input);
    void click_epilogue(std::uint8_t id);
    // The pass of a page into the page picture, its records kept.
    void pass_page(Page& page, MenuInput const& input);
};

} // namespace quelvara3_engine::menu
