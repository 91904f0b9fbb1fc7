// The program's options overlay over game 1: a main page (graphics, HD
// options, full screen, enhancements, bug fixes, donation, close, library)
// and a page switching the running edition's bug fixes one by one. It holds
// no settings: the host hands it the current values and performs the
// actions it gives back.
#pragma once

#include "quelvara_engine/hd/hd.h"
#include "quelvara_engine/services/enhancements.h"
#include "quelvara_engine/services/hd_options.h"
#include "quelvara_engine/services/menu_box.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine::options_menu {

// The values the host hands in with every call.
struct OverlayValues {
    Enhancements enhancements {};
    HdOptions hd {};
    bool hd_graphics = false;
    bool start_fullscreen = false;
};

// What the overlay asks of its host.
struct MenuAction {
    enum class Kind : std::uint8_t { Nothing, SetGraphics, SetHd, SetEnhancements, SetFullscreen, Close, BackToLibrary, Support };
    Kind kind = Kind::Nothing;
    bool on = false;            // SetGraphics (HD), SetFullscreen
    HdOptions hd;               // SetHd
    Enhancements enhancements;  // SetEnhancements

    static MenuAction of(Kind kind) { return { kind, false, {}, {} }; }
    friend bool operator==(MenuAction const&, MenuAction const&) = default;
};

// The main page's entries by code.
enum class Entry : std::uint8_t {
    Graphics = 0,
    PanoramaFilter = 1,
    Sharpening = 2,
    Interface = 3,
    SharpSubtitles = 4,
    Widescreen = 5,
    VideoSides = 6,
    StartFullscreen = 7,
    FixAll = 8,
    ChooseFixes = 9,
    RestoredContent = 10,
    ModernUi = 11,
    Donation = 12,
    Close = 13,
    Library = 14,
};

// ---------------------------------------------------------------- shared with game 2's overlay
// Game 2's main page holds the HD rows at the same places (Panorama filter
// to Video sides, after Graphics), and both fix pages close on the same keys.

bool is_hd_entry(Entry entry);
// "On" or "Off".
char const* on_off(bool on);
// The row of an HD entry from Panorama filter to Widescreen; its value is
// greyed while the HD graphics are off.
Row hd_row(Entry entry, HdOptions const& hd, bool hd_graphics);
// The foot line of an HD entry (Panorama filter to Video sides).
std::string_view hd_description(Entry entry, bool hd_graphics);
// Switches the option of an HD entry from Panorama filter to Widescreen;
// false for another entry.
bool switch_hd_option(Entry entry, HdOptions& hd);
// Opens the main page on its first row, the fix page closed.
void open_pages(MenuBox& main, MenuBox& fixes);
void close_pages(MenuBox& main, MenuBox& fixes);
// O or F10 on the fix page close the whole overlay.
bool closes_from_fix_page(Key key);
// "Custom (n/count)".
std::string custom_fixes(std::size_t on, std::size_t count);

// The fix page's rows that are no fix (a fix row's code is its bit).
inline constexpr std::uint8_t kAllOn = 21;
inline constexpr std::uint8_t kAllOff = 22;
inline constexpr std::uint8_t kBack = 24;

inline constexpr char kFixHelpLine[] = "Arrows, Enter or click; Escape goes back";

class OptionsMenu {
public:
    // Closed, set up for no particular game.
    OptionsMenu();

    void set_game(std::optional<std::string> const& name, std::optional<std::vector<BugFix>> const& fixes);
    void set_info(std::vector<std::string> lines) { m_info = std::move(lines); }
    void set_library(bool shown);
    void set_fullscreen_entry(bool shown);

    bool is_open() const { return m_main.is_open(); }
    bool fix_page_shown() const { return m_fixes.is_open(); }
    // Opens on the main page with its first row selected.
    void open();
    // Closes both pages.
    void close();

    MenuAction key(Key key, OverlayValues const& values);
    MenuAction click(OverlayValues const& values, std::int32_t x, std::int32_t y);
    void pointer(std::int32_t x, std::int32_t y);
    // Draws the page shown into the 640 x 480 frame.
    void draw_recording(std::span<std::uint16_t> frame, TextFace const& font, OverlayValues const& values, HdRecording* recorder) const;
    // Draws the page and fills `text` with the texts it drew, for the HD
    // presentation to draw them again sharp at window resolution.
    void draw_hd(std::span<std::uint16_t> frame, TextFace const& font, OverlayValues const& values, hd::HdText& text) const;

    std::vector<Entry> entries() const;
    std::vector<Row> rows(OverlayValues const& values, std::string const& fixes_text) const;
    std::vector<std::uint8_t> fix_rows() const;
    static std::string fixes_value(std::span<const BugFix> offered, BugFixes bits);
    MenuAction act(BoxAction action, OverlayValues const& values);
    MenuAction act_fix(BoxAction action, Enhancements const& enhancements);

    BoxLayout main_layout() const;
    BoxLayout fix_layout() const;
    std::string const& fix_title() const { return m_fix_title; }
    std::size_t main_selection() const { return m_main.selected(); }
    std::size_t fix_selection() const { return m_fixes.selected(); }
    // The description line of a main-page entry.
    static std::string_view description(Entry entry, bool hd_graphics);

private:
    std::vector<std::string> m_info;
    std::vector<BugFix> m_offered;
    std::string m_fix_title;
    MenuBox m_main;
    MenuBox m_fixes;
    bool m_library = false;
    bool m_fullscreen = false;
    bool m_graphics = true;
    bool m_donation = true;
};

} // namespace quelvara_engine::options_menu
