// Reading, writing and saving game 3's "Quelvara3.cfg".
#include "quelvara3_data/cfg.h"

#include "quelvara3_data/cfg_lines.h"

#include "quelvara_base/log.h"
#include "quelvara_base/replace_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace quelvara3_data::cfg {

namespace {

// Turns the text of the configuration file into a Config and back. Parsing applies the lines one
// after another to a default Config, collects a warning for values it does not accept, and then
// derives the screen size. Writing goes the other way and leaves out most settings that have their
// usual value, so the constants compared there must agree with what a fresh Config holds. Saving
// passes the written text to a file replacement.
constexpr std::string_view kCfgLog = "quelvara3_data::cfg";

} // namespace

std::optional<PixelFormat> pixel_format_from_name(std::string_view name)
{
    // Several names lead to one format, so the spelling found in the file is not kept.
    if (name == "32bits" || name == "x8r8g8b8")
        return PixelFormat::X8R8G8B8;
    if (name == "r8g8b8")
        return PixelFormat::R8G8B8;
    if (name == "16bits" || name == "r5g6b5")
        return PixelFormat::R5G6B5;
    if (name == "r5g5b5")
        return PixelFormat::R5G5B5;
    return std::nullopt;
}

std::string CfgWarning::debug() const
{
    // The cases use different members of the warning: numbers in first and second, or strings in
    // key and text. Bool leaves the switch, so the function returns a string on every path.
    switch (kind) {
    case Kind::Resolution:
        return fmt::format("Resolution({}, {})", first, second);
    case Kind::PixelFormat:
        return fmt::format("PixelFormat(\"{}\")", text);
    case Kind::WarpRes:
        return fmt::format("WarpRes({})", first);
    case Kind::Bool:
        break;
    }
    return fmt::format("Bool(\"{}\", \"{}\")", key, text);
}

Config Config::parse(tokens::Bytes text)
{
    Config config;
    config.apply(text);
    // Must follow apply(), which sets warp_res. Only 1024 selects 800 × 600; other values,
    // including those warned about, give 640 × 480.
    config.screen_size = config.warp_res == 1024 ? std::array { 800, 600 } : std::array { 640, 480 };
    return config;
}

void Config::warn(CfgWarning warning)
{
    // The text has to be formatted before the warning is moved into the list.
    quelvara_base::log::warn(kCfgLog, "Quelvara3.cfg: {}", warning.debug());
    warnings.push_back(std::move(warning));
}

void Config::bool_value(std::string_view key, tokens::Bytes text, bool& field)
{
    // Any other text leaves the field as it was, either the default or the value of an earlier
    // line with the same key.
    if (tokens::equals(text, "true"))
        field = true;
    else if (tokens::equals(text, "false"))
        field = false;
    else
        warn({ .kind = CfgWarning::Kind::Bool, .key = std::string(key), .text = con::text(text) });
}

void Config::apply(tokens::Bytes text)
{
    // Runs once per line, so the last of several lines with the same key wins. A key that matches
    // no branch is ignored without a warning.
    for_each_line(text, [this](std::string_view key, tokens::Reader& reader) {
        // Handled before value_of(), because this line is written without an equals sign and its
        // numbers follow the key directly.
        if (key == "Time") {
            read_numbers(reader, time);
            return;
        }
        auto const value = value_of(reader);
        if (key == "Resolution") {
            // The width is the value already taken, and the height is the next word of the same
            // reader, so the two must be read in this order.
            std::int32_t const w = qvl::atoi(value);
            std::int32_t const h = qvl::atoi(reader.word());
            // Stored before the check: a pair that is not accepted brings a warning but stays in
            // force unless a side exceeds kMaxSide.
            resolution = { w, h };
            if (!accepted_resolution(w, h))
                warn({ .kind = CfgWarning::Kind::Resolution, .first = w, .second = h });
            // A side the game could never allocate or show: the default
            // view. (A side below one is the engine's: it takes one pixel.)
            if (w > kMaxSide || h > kMaxSide)
                resolution = { 800, 600 };
        } else if (key == "PixelFormat") {
            // An unknown name changes neither the format nor pixel_format_given, which thus tells
            // a format read from the file from the default.
            if (auto format = pixel_format_from_name(tokens::view_of(value))) {
                pixel_format = *format;
                pixel_format_given = true;
            } else {
                warn({ .kind = CfgWarning::Kind::PixelFormat, .text = con::text(value) });
            }
        } else if (key == "WarpRes") {
            // Kept even when warned about: 700 stays in warp_res and is written back as 700, while
            // parse() picks 640 × 480 for it.
            warp_res = qvl::atoi(value);
            if (warp_res != 512 && warp_res != 1024)
                warn({ .kind = CfgWarning::Kind::WarpRes, .first = warp_res });
        } else if (key == "FullScreen") {
            bool_value(key, value, full_screen);
        } else if (key == "SubTitleOn") {
            bool_value(key, value, sub_title_on);
        } else if (key == "Smooth") {
            bool_value(key, value, smooth);
        } else if (key == "Cursor") {
            bool_value(key, value, cursor);
        } else if (key == "InvertMouseY") {
            bool_value(key, value, invert_mouse_y);
        } else if (key == "Humeur") {
            bool_value(key, value, humeur);
        } else if (key == "SuperCine") {
            bool_value(key, value, super_cine);
        } else if (key == "LogFile") {
            bool_value(key, value, log_file);
        } else if (key == "GlobalVolume") {
            global_volume = volume_of(value);
        } else if (key == "SFXVolume") {
            sfx_volume = volume_of(value);
        } else if (key == "VoicesVolume") {
            voices_volume = volume_of(value);
        } else if (key == "MusicVolume") {
            music_volume = volume_of(value);
        } else if (key == "Langue") {
            langue = text_of(value);
        } else if (key == "SousTitre") {
            sous_titre = text_of(value);
        } else if (key == "Install") {
            install = text_of(value);
        } else if (key == "Version") {
            version = text_of(value);
        }
    });
}

std::string Config::write(std::string_view language) const
{
    std::string out;
    auto line = [&out](std::string_view text) { append_line(out, text); };
    // The usual view has no line, and 800 × 600 is also what apply() falls back to for oversized
    // sides.
    if (resolution != std::array { 800, 600 })
        line(fmt::format("Resolution\t\t= {} {}", resolution[0], resolution[1]));
    // Only the depth survives a round trip: R8G8B8 is written as 32bits and read back as X8R8G8B8.
    // The 16-bit formats share one name too, and get a line only when pixel_format_line is set.
    if (pixel_format == PixelFormat::X8R8G8B8 || pixel_format == PixelFormat::R8G8B8)
        line("PixelFormat\t\t= 32bits");
    else if (pixel_format_line)
        line("PixelFormat\t\t= 16bits");
    // Here one language serves as the usual value for both voice and subtitles, and the music
    // volume is left out at 50.
    write_lines(*this, { "FullScreen\t\t= false", language, language, "MusicVolume", 50 }, out);
    return out;
}

// Appends the settings in a fixed order. What differs between callers, such as the wording for
// windowed mode, the usual languages and the music key with its default, comes in through the
// style.
void write_lines(Config const& c, LineStyle const& style, std::string& out)
{
    auto line = [&out](std::string_view text) { append_line(out, text); };
    if (!c.full_screen)
        line(style.full_screen_off);
    // Compared with the language given by the caller, so the same Config can yield this line for
    // one language and not for another.
    if (c.langue != style.voice_language)
        line("Langue\t\t= " + c.langue);
    if (c.sous_titre != style.text_language)
        line("SousTitre\t\t= " + c.sous_titre);
    if (!c.sub_title_on)
        line("SubTitleOn\t\t= false");
    // Written whatever its value, like Time at the end; the lines between them depend on their
    // settings.
    line(fmt::format("WarpRes\t\t= {}", c.warp_res));
    if (!c.smooth)
        line("Smooth\t\t= false");
    if (!c.cursor)
        line("Cursor\t\t= false");
    if (c.invert_mouse_y)
        line("InvertMouseY\t= true");
    // The three volumes here are left out at 99, whereas music is compared with the style's own
    // default.
    if (c.global_volume != 99)
        line(fmt::format("GlobalVolume\t= {}", c.global_volume));
    if (c.sfx_volume != 99)
        line(fmt::format("SFXVolume\t\t= {}", c.sfx_volume));
    if (c.voices_volume != 99)
        line(fmt::format("VoicesVolume\t= {}", c.voices_volume));
    if (c.music_volume != style.music_default)
        line(fmt::format("{}\t\t= {}", style.music_key, c.music_volume));
    if (c.humeur)
        line("Humeur\t = true");
    if (c.super_cine)
        line("SuperCine\t = true");
    if (c.log_file)
        line("LogFile\t\t= true");
    // No equals sign, matching the way apply() reads the five numbers straight after the key.
    line(fmt::format("Time\t\t{} {} {} {} {}", c.time[0], c.time[1], c.time[2], c.time[3], c.time[4]));
}

void Config::apply_install(std::string_view language, std::string_view version_text)
{
    // Replaces both languages whatever the file said and turns subtitles on, unlike
    // apply_install_2004().
    langue = language;
    sous_titre = language;
    version = version_text;
    sub_title_on = true;
}

void Config::apply_install_2004(std::string_view language, std::string_view subtitle_language, std::string_view version_text)
{
    // The version is always replaced, but a language only fills an empty field, so a choice read
    // from the file survives. The two fields are tested separately: a file with Langue alone still
    // gets subtitle_language for its subtitles.
    version = version_text;
    if (langue.empty())
        langue = language;
    if (sous_titre.empty())
        sous_titre = subtitle_language;
}

// ---------------------------------------------------------------------------
// Saving

std::expected<void, std::error_code> save(std::filesystem::path const& path, Config const& config, std::string_view language)
{
    // Through a temporary file of the saves' form, so that the start-up
    // clean-up removes one a killed run left behind.
    return quelvara_base::replace_file(path, config.write(language));
}

} // namespace quelvara3_data::cfg
