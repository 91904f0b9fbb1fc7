// The library screen: the page listing the game library's games with its
// button bar, status, support and hint lines; its layout, keys and clicks,
// and its drawing into an RGB565 picture. It performs no action itself: it
// returns what the player asked for to its host.
#pragma once

#include "quelvara_app/library/library_art.h"
#include "quelvara_app/library/opened.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_app::launcher {

using desktop::LauncherEntry;
using launcher_art::Item;
using launcher_art::Rect;

inline constexpr std::size_t kVisibleRows = 6;

enum class Button : std::uint8_t { Play, AddFolder, Find, Remove, Quit };

struct Action {
    enum class Kind : std::uint8_t {
        None,
        Play,
        Locate,
        AddFolder,
        FindInstallations,
        Remove,
        Copy,
        CancelCopy,
        Support,
        Quit,
    };
    Kind kind = Kind::None;
    std::size_t row = 0; // meaningful for Play, Locate, Remove and Copy

    bool operator==(Action const&) const = default;
};

// The keys the screen takes: named keys take codes above the Unicode range,
// so one code carries either a character or a named key.
enum class Key : std::uint32_t {
    Up = 0x110000,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Tab,
    Activate,
    Delete,
    Escape,
};
inline constexpr std::uint32_t code(Key key) { return static_cast<std::uint32_t>(key); }

// The bar's layout for a picture width.
std::array<std::pair<Rect, Button>, 5> button_rects(std::uint32_t width);
std::int32_t button_width(Button button);
std::string_view label(Button button);

// The game title a row's label is split by, for each game kind.
std::string_view kind_title(setup::GameKind kind);

// The texts of the page the host and tests refer to.
inline constexpr std::string_view kSupportLine = "Enjoying Quelvara Brisel? Support it with a donation";

class Launcher {
public:
    // Replaces the rows, keeps the focus in range and forgets a pending click.
    void set_entries(std::vector<LauncherEntry> rows, std::size_t focus);
    // A key code (a character or a Key); the action asked for.
    Action key(std::uint32_t code);
    // A press of the left button at a picture position, with the host's clock.
    Action click(std::int32_t x, std::int32_t y, std::uint64_t now_ms);
    // The enabled or disabled button whose rectangle holds the point.
    static std::optional<Button> button_at(std::uint32_t width, std::int32_t x, std::int32_t y);
    // Where "Copy to this computer" stands, when it is shown.
    std::optional<Rect> copy_rect() const;
    void move_focus(bool forward);
    // Scrolls without moving the focus (the wheel): lines may be negative.
    void scroll(std::int32_t lines);

    // Paints background, panel, highlight, separators and scroll bar into the
    // frame (exactly picture_width() x 480) and returns the texts and
    // ornaments in drawing order.
    std::vector<Item> draw_scene(std::span<std::uint16_t> frame) const;
    // draw_scene, then every item into the same frame.
    void draw(std::span<std::uint16_t> frame) const;

    std::uint32_t picture_width() const { return std::max<std::uint32_t>(width, 640); }
    bool enabled(Button button) const;
    std::vector<LauncherEntry> const& entries() const { return m_entries; }
    std::size_t focus() const { return m_focus; }
    std::size_t first() const { return m_first; }

    std::string status;
    std::uint32_t width = 0; // the host's picture width; below 640 is 640
    bool first_played = true; // the first row is the game played last
    bool copying = false;    // a copy runs: modal, only Escape is taken
    std::optional<Button> hover;
    std::optional<Button> focused_button; // none: the list has the focus

private:
    void keep_focus_in_view();
    Action play_or_locate(std::size_t row) const;
    bool empty() const { return m_entries.empty(); }

    std::optional<std::pair<std::size_t, std::uint64_t>> m_pending_click;
    std::vector<LauncherEntry> m_entries;
    std::size_t m_focus = 0;
    std::size_t m_first = 0;
};

} // namespace quelvara_app::launcher
