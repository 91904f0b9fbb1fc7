// Game 2's in-game menu: one object that shows at most one page (player,
// main, options, sound, load, disc request, waiting, notices, credits), made
// of widgets drawn from the game's sprite banks with "Menu.txt" hover
// labels, and the state machine that turns the player's clicks into slides,
// questions, option changes, saves, loads, new games, disc waits and the end
// of the game, all through a `MenuHost`.
#pragma once

#include "quelvara2_engine/credits/credits.h"
#include "quelvara2_engine/hd/texts.h"
#include "quelvara2_engine/menu/host.h"
#include "quelvara2_engine/subtitle/font.h"

#include "quelvara2_data/menu_txt.h"
#include "quelvara2_data/save.h"
#include "quelvara2_data/spr.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvara2_engine::menu {

using quelvara2_data::menu_txt::MenuTxt;
using quelvara2_data::save::SystemTime;
using quelvara2_data::spr::SprBank;
using Bank = std::shared_ptr<const SprBank>;
// Texts are bytes in the game's code page.
using Text = std::string;

inline constexpr std::int32_t kWidth = 640;
inline constexpr std::int32_t kHeight = 480;
inline constexpr std::size_t kPixels = 640 * 480;

enum class PageKind : std::uint8_t { Player = 0, Main, Options, Sound, Load, Cd, PleaseWait, DiskFull, DiskError, Credits };
// "Player", "Main", … as the headless report names the page.
std::string_view page_name(PageKind kind);
std::optional<PageKind> page_kind(std::uint8_t value);

// The action codes widgets and the frame hand to the state machine.
namespace action {
inline constexpr std::uint32_t None = 0, Back = 1, OptionsPage = 2, SoundPage = 3, Disc = 4, Player0 = 5, Player4 = 9,
                               Crosshair = 10, KeptFlag = 11, Subtitles = 12, DeleteMode = 13, ScreenSize = 14,
                               MasterVolume = 15, MusicVolume = 16, FxVolume = 17, DialogVolume = 18, Nowhere = 19,
                               Picked = 20, Save = 21, Close = 22, Quit = 23, No = 24, Yes = 25, CreditsEnded = 26;
}

// The run states of the state machine.
namespace state {
inline constexpr std::uint32_t Idle = 0, SlideOptions = 1, SlideSound = 2, DrawerOpening = 3, DrawerClosing = 4,
                               SaveQuestion = 5, DeleteQuestion = 6, QuitQuestion = 7, DrawerOpen = 8, WaitDisc = 9,
                               PlayerChosen = 10, CreditsAfterQuit = 11;
}

// One listed save.
struct ListEntry {
    SystemTime time;
    std::uint32_t picture = 0; // the sprite of "save.spr"
    std::uint8_t slot = 0;
    friend bool operator==(ListEntry const&, ListEntry const&) = default;
};

// True when a is newer than b: year, month, day, hour, minute, second and
// millisecond compared in this order (not the day of the week).
bool newer(SystemTime const& a, SystemTime const& b);

// The save list of the load page.
struct ListBox {
    std::vector<ListEntry> entries; // newest first
    Bank gauge;
    Bank thumb;
    std::int32_t gauge_x = 0, gauge_y = 0;
    std::int32_t bar_x = 0, bar_y = 0; // centre x and top of the scroll bar
    std::int32_t bar_w = 0, bar_h = 0;
    std::int32_t thumb_dx = 0, thumb_dy = 0;
    bool dragging = false;
    std::int32_t width = 0, height = 0;
    float scroll = 0.0f; // 0..1

    // The first entry shown.
    std::size_t first() const;
    std::size_t rows() const;
};

namespace widget {
struct Picture { };
struct Button { };
struct HoverButton { };
struct Animated {
    std::int32_t frames = 20;
    std::int32_t frame = 0;
    bool pressed = false;
    bool looping = false;
};
struct Toggle {
    Text off;
    Text on_text;
    bool on = false;
};
struct Blinking {
    std::int32_t stamp = 0; // tick count
    bool on = false;
};
struct Slider {
    std::size_t index = 0; // 0 general, 1 music, 2 dialogue, 3 effects
    Bank gauge;
    bool dragging = false;
};
struct List {
    ListBox box;
};
} // namespace widget

using WidgetKind = std::variant<widget::Picture, widget::Button, widget::HoverButton, widget::Animated, widget::Toggle,
    widget::Blinking, widget::Slider, widget::List>;

// A rectangle whose four edges are all outside it.
struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool inside(std::int32_t x, std::int32_t y) const { return left < x && x < right && top < y && y < bottom; }
    friend bool operator==(Rect const&, Rect const&) = default;
};

// The pointer as a widget sees it.
struct PointerState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool click = false;
    bool button_down = false;
};

// The four slider values: 0 general volume, 1 music, 2 dialogue, 3 effects.
using SliderValues = std::array<float, 4>;

struct Widget {
    std::string name; // the bank's file name, a slider's volume name or "Listbox"
    Text text;        // the hover label
    WidgetKind kind;
    Rect rect;
    Bank bank;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t action = action::None;
    std::int32_t hover_start = 0;
    bool enabled = true;
    bool visible = true;
    bool hovered = false;

    bool active() const { return enabled && visible; }
    // The action a pointer state gives; moves sliders and the list's bar.
    std::uint32_t input(PointerState const& pointer, std::uint8_t fpu, SliderValues& sliders,
        std::optional<ListEntry>& selection, std::uint32_t ticks);
    // Moves the sprite and the rectangle by dx.
    void shift(std::int32_t dx);
};

struct Page {
    std::vector<std::uint16_t> background; // 640×480 or empty
    std::vector<Widget> widgets;           // in drawing order
    std::optional<credits::Credits> credits;
    PageKind kind = PageKind::Main;
    std::uint8_t disc = 0;
    // The background that cannot be shown, named over the black that stands
    // in for it ("spr\menu\f_player.tga: empty"); empty when it shows.
    std::string missing_picture;

    // The first widget of that name, ASCII case-insensitively.
    Widget* find(std::string_view name);
    Widget const* find(std::string_view name) const;
    void hide(std::string_view name);
    void set_text(std::string_view name, Text text);
};

// What the engine hands the menu every frame.
struct MenuInput {
    std::int32_t x = 0; // 0..639
    std::int32_t y = 0; // 0..479
    bool click = false;       // a left click not yet taken
    bool button_down = false;
    bool escape_held = false; // ends the credits
    bool tick = false;        // a 15 Hz tick passed; taken by the next frame
    bool escape_closes = false;
    bool own_pointer = false; // the menu draws its cursor sprite
};

using DateFormatter = std::function<std::string(SystemTime const&)>;

// "{day:02}/{month:02}/{year:04} {hour:02}:{minute:02}:{second:02}".
std::string date_time(SystemTime const& stamp);
// A copy of MainMenu line n.
Text t(MenuTxt const& texts, std::size_t n);
// The slider positions of an options record in a precision mode.
SliderValues slider_values(std::uint8_t fpu, MenuSettings const& s);

class Menu {
public:
    // Reads "Menu.txt", "curseur.spr" and the "QvlFT_POPUP" font; missing
    // files are logged and the menu works without them.
    static std::unique_ptr<Menu> create(Q2Files const& files);

    // One frame: hover and animation, the credits, drawing into the frame
    // (640 pixels wide) when one is given, the action and the state machine.
    void frame(MenuHost& host, std::optional<std::span<std::uint16_t>> frame);
    // One step of the state machine.
    void run(MenuHost& host, std::uint32_t action);
    // Closes the page; hands the pending click back unless it waits.
    void stop(MenuHost& host);
    void ask(Text first, Text second);
    void hide_question();
    // The screen size button's label after a change of screen width.
    void screen_changed(std::uint32_t width);

    Widget widget(MenuHost& host, std::string_view name, WidgetKind kind, std::int32_t x, std::int32_t y, Text text,
        std::uint32_t action);
    void toggle(MenuHost& host, std::vector<Widget>& widgets, std::string_view name, Text off, Text on, std::int32_t x,
        std::int32_t y, bool is_on, std::uint32_t action);

    // Builds a page and shows it in place of the shown one.
    void build(MenuHost& host, PageKind kind, std::uint8_t disc);
    void draw_with(std::span<std::uint16_t> frame, std::uint32_t ticks, hd::HdTexts* layer) const;

    // A 640×480 background of "spr/menu/" into `out`, or black when it
    // cannot be shown (logged and told); gives the line that names such a
    // picture, else nothing.
    static std::string tga_into(Q2Files const& files, std::string_view name, std::vector<std::uint16_t>& out);
    // A sprite bank of "spr/menu/", read once per menu (failures included).
    Bank bank(Q2Files const& files, std::string_view name);

    // ---- what the engine reads and writes
    MenuInput& input() { return m_input; }
    MenuInput const& input() const { return m_input; }
    std::optional<Page> const& page() const { return m_page; }
    Page* page_mut() { return m_page ? &*m_page : nullptr; }
    // Takes the page out (the menu then shows none).
    std::optional<Page> take_page() { return std::exchange(m_page, std::nullopt); }
    std::uint32_t run_state() const { return m_state; }
    void set_run_state(std::uint32_t state) { m_state = state; }
    std::uint8_t wanted_disc() const { return m_wanted_disc; }
    void set_wanted_disc(std::uint8_t disc) { m_wanted_disc = disc; }
    // The tick count of the last look for the wanted disc.
    void set_last_poll(std::uint32_t ticks) { m_last_poll = ticks; }
    SliderValues const& sliders() const { return m_sliders; }
    void set_sliders(SliderValues values) { m_sliders = values; }
    // An empty formatter gives `date_time`.
    void set_date_formatter(DateFormatter formatter) { m_date = formatter ? std::move(formatter) : DateFormatter(date_time); }
    // The HD text layer lent for a frame.
    void lend_texts(hd::HdTexts texts) { m_texts = std::move(texts); }
    std::optional<hd::HdTexts> take_texts() { return std::exchange(m_texts, std::nullopt); }

    MenuTxt const& texts() const { return m_menu_txt; }
    bool delete_mode() const { return m_delete_mode; }
    std::optional<ListEntry> const& selection() const { return m_selection; }
    std::uint8_t chosen_player() const { return m_player; }
    std::int32_t slide_counter() const { return m_slide; }
    bool disc_free() const { return m_disc_free; }
    void set_disc_free(bool on) { m_disc_free = on; }
    subtitle::SubtitleFont const* font() const { return m_font ? &*m_font : nullptr; }
    // Replaces the font (the tests give a made-up one).
    void set_font(std::optional<subtitle::SubtitleFont> font)
    {
        m_font = std::move(font);
        ++m_builds;
    }
    // The frame given to the next `frame` call holds the picture the last
    // drawing left in it: a drawing equal to that one is left out.
    void keep_frame() { m_frame_kept = true; }
    // Whether the last `frame` call wrote its frame.
    bool frame_drawn() const { return m_frame_drawn; }
    // Whether the last `frame` call, drawing into a frame, left a page that
    // stands still until the player acts: with the same input, later frames
    // draw the same picture, take no action and change nothing, whatever
    // the ticks (nothing animates, blinks or slides, no hover label waits
    // out its delay, no click, held button, drag, disc poll or credits).
    bool stands_still() const { return m_still; }

private:
    // One step of a page's drawing over its background: a sprite of a bank
    // at its position, or lines of the font.
    struct DrawnSprite {
        Bank bank;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t number = 0;
        friend bool operator==(DrawnSprite const&, DrawnSprite const&) = default;
    };
    using DrawnLines = std::vector<subtitle::TextOut>;
    using Drawn = std::variant<DrawnSprite, DrawnLines>;
    // A page's drawing: its background (told by the count of pages built and
    // fonts given) and the steps over it.
    struct Drawing {
        std::uint64_t background = 0;
        bool layer = false;
        std::vector<Drawn> steps;
        friend bool operator==(Drawing const&, Drawing const&) = default;
    };

    Menu() = default;

    void build_page(MenuHost& host, Page& page);
    void question_box(MenuHost& host, std::vector<Widget>& widgets);
    std::optional<credits::Credits> make_credits(Q2Files const& files) const;
    void hover_and_animate(std::uint32_t ticks);
    std::uint32_t take_action(MenuHost& host);
    void enable_all();
    void slide(std::string_view a, std::string_view b, std::int32_t dx);
    void run_idle(MenuHost& host, std::uint32_t action);
    void save_question(MenuHost& host, std::uint32_t action);
    void wait_disc(MenuHost& host);
    void player_chosen(MenuHost& host);
    // Whether a frame after this one, with no input, could change the page
    // or its drawing by the ticks alone (see `stands_still`).
    bool moves_on_its_own(std::uint32_t ticks) const;
    // The steps of the shown page's drawing (not of the credits).
    void record(Drawing& out, std::uint32_t ticks, bool layer) const;
    void record_widget(Widget const& w, std::uint32_t ticks, std::vector<Drawn>& out) const;
    void paint(Drawing const& drawing, std::span<std::uint16_t> frame, hd::HdTexts* layer) const;
    void draw_texts(std::vector<subtitle::TextOut> const& lines, std::span<std::uint16_t> frame, hd::HdTexts* layer) const;

    MenuTxt m_menu_txt;
    Bank m_cursor;
    std::optional<subtitle::SubtitleFont> m_font;
    std::optional<hd::HdTexts> m_texts;
    std::optional<Page> m_page;
    std::map<std::string, Bank, std::less<>> m_banks;
    DateFormatter m_date = date_time;
    SliderValues m_sliders { 1.0f, 1.0f, 1.0f, 1.0f };
    std::optional<ListEntry> m_selection;
    MenuInput m_input;
    std::uint32_t m_state = state::Idle;
    std::int32_t m_slide = 0;
    std::uint32_t m_last_poll = 0;
    bool m_delete_mode = false;
    bool m_disc_free = false;
    std::uint8_t m_player = 0;
    std::uint8_t m_wanted_disc = 1;
    // The last drawing into a frame (`m_drawn_known`) and the one being made.
    Drawing m_drawn;
    Drawing m_drawing;
    std::uint64_t m_builds = 0; // pages built and fonts given
    bool m_drawn_known = false;
    bool m_frame_kept = false;
    bool m_frame_drawn = false;
    bool m_still = false;
};

} // namespace quelvara2_engine::menu
