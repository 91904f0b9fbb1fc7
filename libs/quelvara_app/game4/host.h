// The host of the 3D edition: opening a folder into a viewer (the game
// object, its script, the front end and the save store), and running the
// viewer in a window of its own, from the command line or from the game
// library. A 2004 folder chosen in the library goes to that edition's host.
#pragma once

#include "quelvara_app/game4/viewer.h"
#include "quelvara_app/game4/q4_label.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quelvara_app::q4 {

// The host's own folder in the program's data folder: settings.ini, the
// saves when the game names no folder of its own.
std::filesystem::path data_dir();

// Opens the folder as the 3D edition and builds the viewer; the player's
// text when it does not open or the start fails.
std::expected<std::unique_ptr<Viewer>, std::string> open_viewer(std::filesystem::path const& folder, ViewerSetup setup,
    Builds const& builds = Builds::shipped());
// The same from the opened folder on.
std::expected<std::unique_ptr<Viewer>, std::string> open_viewer_files(quelvara4_data::files::Q4Files files,
    quelvara4_data::exe::ExeBuild const& edition, ViewerSetup setup, Builds const& builds = Builds::shipped());

// The player's text for a folder that does not open as the 3D edition.
std::string open_error_text(std::filesystem::path const& folder, quelvara4_data::files::OpenError const& error);

// The setup of a library run from the host's settings.ini: the settings'
// renderer and language ("auto" leaves the folder's), full screen when the
// shell or the settings ask, the film-skip fix unless every fix is off.
ViewerSetup library_setup(quelvara4_engine::settings::Q4Settings const& settings, bool full_screen, bool fixes_off,
    std::filesystem::path home);

// `--quelvara4-view`: the viewer in its own window until it closes; the
// options given here are not written to settings.ini.
std::expected<void, std::string> run_view(std::filesystem::path const& folder, Start start, bool processor, bool gpu_check,
    std::optional<std::string> language, bool full_screen);

// A game-4 folder chosen in the library (either edition); true when the
// player asked for the library again (Shift within 2 s with `escape`).
std::expected<bool, std::string> run_window_on(std::filesystem::path const& folder, bool full_screen, bool escape, bool fixes_off);

} // namespace quelvara_app::q4
