// The host's own settings of the 3D edition, settings.ini in its data
// folder: language, renderer, full screen and the fix switches.
#pragma once

#include "quelvara4_engine/saves/fixes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara4_engine::settings {

inline constexpr std::string_view kSettingsFile = "settings.ini";

enum class Renderer : std::uint8_t { Gpu = 0, Cpu = 1 };

struct Q4Settings {
    // A two-letter code in lower case; none means "auto" (the folder's lang.ini).
    std::optional<std::string> language;
    Renderer renderer = Renderer::Gpu;
    bool fullscreen = true;
    fixes::Fixes fixes;

    // Never fails: lines it does not understand are logged as
    // "settings.ini: '{line}' not understood" and change nothing.
    static Q4Settings parse(std::string_view text);
    // The commented file text.
    std::string to_text() const;

    friend bool operator==(Q4Settings const&, Q4Settings const&) = default;
};

// The codes the language line takes.
bool is_known_language(std::string_view code);

// Reads the file; a missing or unreadable file gives the defaults, which are
// written there. A file without the fix line is written again with it.
Q4Settings load_settings(std::filesystem::path const& path);
// Writes the whole file (temporary file, flush, rename), making its folder
// first. A failure is logged as "{path}: {reason}" and gives false.
bool save_settings(std::filesystem::path const& path, Q4Settings const& settings);

} // namespace quelvara4_engine::settings
