// The library screen in an SDL window: the window, its picture at window
// resolution, the loop that turns the player's keys and clicks into the
// session's actions until a game is chosen or the player quits, and the
// typed game-folder path shown in that window when no folder picker runs.
#pragma once

#include "quelvara_app/library/folder_picker.h"
#include "quelvara_app/library/session.h"
#include "quelvara_app/shell_window.h"

#include <cstdint>
#include <expected>
#include <optional>

namespace quelvara_app::library_window {

// The screen's code of an SDL key: named keys above the Unicode range,
// characters as themselves; none for other keys.
std::optional<std::uint32_t> launcher_key(std::int32_t sdl_keycode);

// Where the picture of a picture width lies in a window buffer, and the
// picture width for that buffer (480 high, at least 640 wide).
struct Viewport {
    std::uint32_t picture_width = 640;
    std::uint64_t left = 0, top = 0, width = 0, height = 0;

    static Viewport fit(std::uint64_t buffer_width, std::uint64_t buffer_height);
    // A buffer position in picture pixels, clamped to the picture.
    std::pair<std::int32_t, std::int32_t> to_picture(double x, double y) const;
};

// Draws the screen at window resolution into a 0x00RRGGBB buffer.
void render(launcher::Launcher const& screen, Viewport const& view, std::span<std::uint32_t> buffer, std::size_t stride);

// Shows the library until the player chooses a game (given back, opened)
// or quits (none).
std::expected<std::optional<session::Chosen>, window::Error> run(session::Session& session, bool fullscreen);

// The game folder typed by the player, the picker of last resort: in the
// library's window while it shows, else in a window of its own. Chosen,
// Cancelled, or NoPicker when no window can be shown.
desktop::Picked ask_typed_path(std::string_view title);

// Takes from SDL's queue the text events at its head, before the typed path
// reads it: their keys were handled before the field opened (the key that
// asked for the folder among them), so their characters are not the path's.
// Text whose key is still queued, typed while the field was being opened,
// stays.
void drop_text_of_handled_keys();

// Shows the support page in a window until the player leaves it; acts on
// its buttons (web pages, "Don't show this again").
void show_support(std::filesystem::path const& data_dir, bool fullscreen);

} // namespace quelvara_app::library_window
