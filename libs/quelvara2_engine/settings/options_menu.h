// Game 2's options overlay: a main page with the program's switches
// (graphics, the HD options, the original's screen size, the fixes, the
// arrow keys, leaving) and a page with one row per fix, on the shared box
// widget. It keeps no copy of the switches: the host hands them in with
// every call and applies the action it gets back.
#pragma once

#include "quelvara2_engine/settings/enhancements.h"
#include "quelvara_engine/services/box_font.h"
#include "quelvara_engine/services/menu_box.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_engine::options_menu {

using quelvara_engine::options_menu::BoxAction;
using quelvara_engine::options_menu::BoxLayout;
using quelvara_engine::options_menu::FootLine;
using quelvara_engine::options_menu::HdRecording;
using quelvara_engine::options_menu::Key;
using quelvara_engine::options_menu::MenuBox;
using quelvara_engine::options_menu::Row;
using quelvara_engine::options_menu::TextFace;
using enhancements::Enhancements;

// The host's view of the switches: the record and whether the game's
// screen is 800 x 600.
struct Switches {
    Enhancements enhancements;
    bool screen_800 = false;
    friend bool operator==(Switches const&, Switches const&) = default;
};

// What a key or a click asks of the host.
struct OptionsAction {
    enum class Kind : std::uint8_t { Nothing, Changed, Screen, Close, Library };
    Kind kind = Kind::Nothing;
    Enhancements changed {}; // Changed: the switches as just set
    bool screen_800 = false; // Screen: 800 x 600 (true) or 640 x 480

    static OptionsAction nothing() { return {}; }
    static OptionsAction close() { return { Kind::Close, {}, false }; }
    static OptionsAction library() { return { Kind::Library, {}, false }; }
    static OptionsAction with(Enhancements e) { return { Kind::Changed, e, false }; }
    static OptionsAction screen(bool on) { return { Kind::Screen, {}, on }; }
    friend bool operator==(OptionsAction const&, OptionsAction const&) = default;
};

// The main page's rows, in order; `Library` only when the game came from
// the game library.
enum class Entry : std::uint8_t {
    Graphics = 0,
    PanoramaFilter = 1,
    Sharpen = 2,
    Interface = 3,
    SharpSubtitles = 4,
    Widescreen = 5,
    VideoSides = 6,
    Screen = 7,
    Fixes = 8,
    ChooseFixes = 9,
    ArrowKeys = 10,
    Close = 11,
    Library = 12,
};

// The fix page's rows: all on, all off, the fixes in index order but the
// cube seams' (which game 2's own frames never show), back.
inline constexpr std::size_t kFixPageRows = 14;
inline constexpr std::size_t kFixAllOn = 0;
inline constexpr std::size_t kFixAllOff = 1;
inline constexpr std::size_t kFixFirst = 2;
inline constexpr std::size_t kFixBack = 13;

inline constexpr char kFixTitle[] = "Original bug fixes";
inline constexpr char kFixHelp[] = "Arrows, Enter or click; Escape goes back";

// Of the fix page's fixes: "On" when every one that is on by default is
// on, "Off" when none is, else "Custom (n/11)".
std::string fixes_value(Switches const& switches);
// The foot line of a main-page row.
std::string_view explanation(Entry entry, bool hd);
// The foot lines of a fix-page row, top first (one to four).
std::span<const std::string_view> fix_explanation(std::size_t row);

class OptionsMenu {
public:
    void set_info(std::vector<std::string> lines) { m_info = std::move(lines); }
    void set_library(bool shown);
    bool library() const { return m_library; }

    bool is_open() const { return m_main.is_open(); }
    bool fix_page_shown() const { return m_fixes.is_open(); }
    // Opens on the main page with its first row selected.
    void open();
    void close();
    std::size_t main_selection() const { return m_main.selected(); }
    std::size_t fix_selection() const { return m_fixes.selected(); }

    // 12 rows, 13 with the library.
    std::size_t main_count() const { return m_library ? 13 : 12; }
    std::vector<Row> main_rows(Switches const& switches) const;
    std::vector<Row> fix_rows(Switches const& switches) const;
    static BoxLayout fix_layout();

    // Draws the page that shows into the frame; `recorder`, when given,
    // receives the texts for the HD presentation.
    void draw_recording(std::span<std::uint16_t> frame, std::int32_t frame_width, std::int32_t frame_height, TextFace const& font,
        Switches const& switches, HdRecording* recorder) const;

    OptionsAction key(Key key, Switches const& switches);
    OptionsAction click(std::int32_t x, std::int32_t y, std::int32_t frame_width, std::int32_t frame_height, Switches const& switches);
    void pointer(std::int32_t x, std::int32_t y, std::int32_t frame_width, std::int32_t frame_height);

    // What the box's answer does on the main page and on the fix page.
    OptionsAction act(BoxAction action, Switches const& switches);
    OptionsAction act_fix(BoxAction action, Switches const& switches);

private:
    std::vector<std::string> m_info;
    MenuBox m_main;
    MenuBox m_fixes;
    bool m_library = false;
};

} // namespace quelvara2_engine::options_menu
