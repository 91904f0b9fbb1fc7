// The system folder picker, tried in this order: on Linux the desktop
// portal's chooser, then zenity, then kdialog; on macOS the open panel; and
// when none of them runs, a path typed in the library window. The tools are
// passed in, so that every answer path is tested with them faked.
#pragma once

#include "quelvara_app/library/portal.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara_app::desktop {

// A program's standard output and exit status.
struct ProgramOutput {
    std::string out;
    int status = 0;
};

// Runs a program with the given arguments (never through a shell) and
// waits for it; none when it cannot start.
std::optional<ProgramOutput> run_program(std::vector<std::string> const& argv);
// Whether an executable of that name is on PATH.
bool on_path(std::string_view program);

struct Picked {
    enum class Kind : std::uint8_t {
        Chosen,    // the folder
        Cancelled, // the player closed the picker
        NotLocal,  // the portal gave a place that is not on this computer
        NoPicker,  // no picker runs here
    };
    Kind kind = Kind::NoPicker;
    std::filesystem::path folder;
};

struct PickerTools {
    // The desktop portal's chooser (none on macOS).
    std::function<std::expected<std::filesystem::path, portal::Error>(std::string_view title)> portal;
    std::function<bool(std::string_view program)> installed;
    std::function<std::optional<ProgramOutput>(std::vector<std::string> const& argv)> run;
    // The last resort: the path typed in the library window (none here gives
    // NoPicker).
    std::function<Picked(std::string_view title)> typed;

    // The system's: the portal on the session bus, PATH, run_program and the
    // library window's typed path.
    static PickerTools system();
};

// Shows the first picker that runs with the title (a text of this program).
Picked pick_folder(PickerTools const& tools, std::string_view title);

} // namespace quelvara_app::desktop
