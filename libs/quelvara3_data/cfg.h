// Game 3's configuration file "Quelvara3.cfg": key = value lines read into a
// record with its defaults, refused values kept as warnings, and the file
// written back with only the lines that differ from the defaults.
#pragma once

#include "quelvara3_data/tokens.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quelvara3_data::cfg {

enum class PixelFormat : std::uint8_t {
    X8R8G8B8 = 0,
    R8G8B8 = 1,
    R5G6B5 = 2,
    R5G5B5 = 3,
};

// "32bits", "x8r8g8b8", "r8g8b8", "16bits", "r5g6b5", "r5g5b5", exactly.
std::optional<PixelFormat> pixel_format_from_name(std::string_view name);

// One refused value of the file.
struct CfgWarning {
    enum class Kind : std::uint8_t {
        Resolution,  // width, height
        PixelFormat, // the text given
        WarpRes,     // the value
        Bool,        // key, the text given
    };
    Kind kind = Kind::Resolution;
    std::int32_t first = 0;  // Resolution: width; WarpRes: the value
    std::int32_t second = 0; // Resolution: height
    std::string key {};      // Bool: the key
    std::string text {};     // PixelFormat, Bool: the text given (one byte a character)

    // "WarpRes(700)", "Resolution(1280, 1024)", "PixelFormat(\"24bits\")",
    // "Bool(\"FullScreen\", \"False\")".
    std::string debug() const;
    friend bool operator==(CfgWarning const&, CfgWarning const&) = default;
};

// The largest side of a view the game is given; a configured resolution
// beyond it gives the default view instead.
inline constexpr std::int32_t kMaxSide = 2048;

struct Config {
    std::string langue;
    std::string sous_titre;
    std::string version;
    std::string install = "NORM";
    std::vector<CfgWarning> warnings;
    std::array<std::int32_t, 2> resolution { 800, 600 };  // the game's view size
    std::array<std::int32_t, 2> screen_size { 640, 480 }; // from WarpRes
    std::array<std::int32_t, 5> time {};
    std::int32_t warp_res = 512;
    std::int32_t global_volume = 99;
    std::int32_t sfx_volume = 99;
    std::int32_t voices_volume = 99;
    std::int32_t music_volume = 50;
    bool full_screen = true;
    bool smooth = true;
    bool cursor = true;
    bool invert_mouse_y = false;
    bool sub_title_on = true;
    bool log_file = false;
    bool humeur = false;
    bool super_cine = false;
    bool pixel_format_given = false; // a PixelFormat line was accepted
    bool pixel_format_line = false;  // write a 16-bit PixelFormat line
    PixelFormat pixel_format = PixelFormat::R5G6B5;

    // The defaults read over the text; never fails.
    static Config parse(tokens::Bytes text);
    // Reads the text's lines into the record.
    void apply(tokens::Bytes text);
    // The file's text, CR LF line ends; `language` is the text against which
    // Langue and SousTitre are written only when they differ.
    std::string write(std::string_view language) const;

    // The language and version of the installed game.
    void apply_install(std::string_view language, std::string_view version_text);
    // The 2004 edition's: the languages only where none is set.
    void apply_install_2004(std::string_view language, std::string_view subtitle_language, std::string_view version_text);

    // "true" sets the field, "false" clears it; anything else is refused.
    void bool_value(std::string_view key, tokens::Bytes text, bool& field);
    // Logs the warning and keeps it.
    void warn(CfgWarning warning);

    friend bool operator==(Config const&, Config const&) = default;
};

// Where the configuration files of game 3 and of game 4's 2004 edition
// differ in the lines they share.
struct LineStyle {
    std::string_view full_screen_off; // the FullScreen line
    std::string_view voice_language;  // Langue is written when it differs
    std::string_view text_language;   // SousTitre is written when it differs
    std::string_view music_key;       // "MusicVolume" or "MusicVolume1"
    std::int32_t music_default = 50;  // MusicVolume is written when it differs
};

// Appends the lines from FullScreen to Time of a record, each written only
// when its value differs from the file's default (WarpRes and Time always),
// with CR LF line ends.
void write_lines(Config const& config, LineStyle const& style, std::string& out);

// Writes the file through a temporary file beside it, flushed to disk and
// renamed over the file, so that a failed write leaves the old file whole.
std::expected<void, std::error_code> save(std::filesystem::path const& path, Config const& config, std::string_view language);

} // namespace quelvara3_data::cfg
