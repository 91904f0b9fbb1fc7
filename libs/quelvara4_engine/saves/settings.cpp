// Reading and writing the 3D edition's settings.ini over the line grammar
// and value words the settings files share.
#include "quelvara4_engine/saves/settings.h"

#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_base/text.h"
#include "quelvara_engine/services/settings.h"

#include <fmt/format.h>

#include <iterator>
#include <system_error>

namespace quelvara4_engine::settings {

namespace fs = std::filesystem;

namespace {

// Turns settings text into a Q4Settings and back, and keeps the file on disk in step with it.
// load_settings reads the bytes and hands them to Q4Settings::parse, while save_settings writes
// what to_text produces. Loading can also write: a missing file is created from the defaults, and
// one without kSkipFilmsKey is written again. Failures are logged, and load_settings returns
// settings either way.
constexpr std::string_view kSettingsLog = "quelvara4_engine::settings";

constexpr std::string_view kLanguages[] = { "de", "en", "es", "fr", "it", "ru" };

} // namespace

// The match is exact and case-sensitive, so callers pass lower case: parse lowers "FR" to "fr"
// first. "auto" is not in the list and gives false.
bool is_known_language(std::string_view code)
{
    for (auto known : kLanguages)
        if (code == known)
            return true;
    return false;
}

Q4Settings Q4Settings::parse(std::string_view text)
{
    Q4Settings s;
    for (auto const& line : quelvara_engine::settings_value::lines(text)) {
        // Stays false for a line with no value, an unknown key or a refused value, so all three
        // end in the one warning below. A repeated key overwrites: "renderer = cpu" then "renderer
        // = gpu" gives Gpu, and a later "renderer = x" keeps Gpu.
        bool understood = false;
        if (line.has_value) {
            auto const value = quelvara_base::ascii_lowercase(line.value);
            if (line.key == "fullscreen") {
                if (auto on = quelvara_engine::settings_value::boolean(value)) {
                    s.fullscreen = *on;
                    understood = true;
                }
            } else if (line.key == "language") {
                // Resets rather than skips, so "language = auto" after "language = fr" undoes the
                // fr.
                if (value.empty() || value == "auto") {
                    s.language.reset();
                    understood = true;
                } else if (is_known_language(value)) {
                    s.language = value;
                    understood = true;
                }
            } else if (line.key == "renderer") {
                if (value == "gpu" || value == "cpu") {
                    s.renderer = value == "gpu" ? Renderer::Gpu : Renderer::Cpu;
                    understood = true;
                }
            } else {
                understood = s.fixes.set(line.key, value) == fixes::SetOutcome::Set;
            }
        }
        if (!understood)
            quelvara_base::log::warn(kSettingsLog, "{}: '{}' not understood", kSettingsFile, line.text);
    }
    return s;
}

std::string Q4Settings::to_text() const
{
    std::string out;
    auto line = [&](std::string_view text) {
        out += text;
        out += '\n';
    };
    auto item = [&](std::string_view key, std::string_view value) { line(fmt::format("{} = {}", key, value)); };
    line("# Quelvara Brisel settings (Quelvara Tidefall)");
    line("# The original's own options (volumes, inverse look, compass,");
    line("# permanent help) are kept in Documents/Quelvara Tidefall/options.xml.");
    line("# language: auto (the installation's lang.ini, as the original),");
    line("# or de, en, es, fr, it");
    // Both branches are string_view, so no temporary string is made; an unset language is written
    // as the word parse turns back into unset.
    item("language", language ? std::string_view(*language) : std::string_view("auto"));
    line("# renderer: gpu (the graphics card, OpenGL 3.3 or ES 3.0) or cpu");
    line("# (the processor, the reference)");
    item("renderer", renderer == Renderer::Gpu ? "gpu" : "cpu");
    line("# Start in full screen (F11 or Alt+Enter switches it)");
    item("fullscreen", fullscreen ? "on" : "off");
    out += fixes.lines();
    return out;
}

bool save_settings(fs::path const& path, Q4Settings const& settings)
{
    // The error-code overload keeps create_directories from throwing on a file system error. ec is
    // not looked at, as replace_file alone decides the result.
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    if (auto written = quelvara_base::replace_file(path, settings.to_text()); !written) {
        quelvara_base::log::warn(kSettingsLog, "{}: {}", path.string(), written.error().message());
        return false;
    }
    return true;
}

Q4Settings load_settings(fs::path const& path)
{
    auto bytes = quelvara_base::read_regular_file(path, quelvara_base::FileKind::Settings);
    if (!bytes) {
        Q4Settings defaults;
        // A file that is there but cannot be read (a folder, a FIFO, a
        // device, one far too long) is the player's: it is left as it is.
        if (bytes.error() == quelvara_base::OpenError::NotFound)
            save_settings(path, defaults);
        else
            quelvara_base::log::warn(kSettingsLog, "{}; the default settings are used and the file is left as it is",
                quelvara_base::message(bytes.error(), path));
        return defaults;
    }
    auto const text = quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()));
    auto settings = Q4Settings::parse(text);
    // A plain search of the lowered text, so the key counts as present in any letter case and even
    // inside a comment line. The rewrite comes from the parsed settings, so lines parse did not
    // understand are not carried over.
    if (quelvara_base::ascii_lowercase(text).find(fixes::kSkipFilmsKey) == std::string::npos)
        save_settings(path, settings);
    return settings;
}

} // namespace quelvara4_engine::settings
