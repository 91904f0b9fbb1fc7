// The 2004 edition's configuration file "Quelvara4.cfg": key = value lines
// read over fixed defaults with warnings, turned into the game-3
// configuration the engine works with, and written back from it holding
// only the lines whose values differ from the defaults.
#pragma once

#include "quelvara3_data/cfg.h"
#include "quelvara3_data/tokens.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::tidefall2004_cfg {

using quelvara3_data::cfg::PixelFormat;

// The file's name in the game's "Datas" folder.
inline constexpr std::string_view kFileName = "Quelvara4.cfg";

// The keys that the game writes into the file every time it stores it
// (`write` below, as the game as sold did): a copy the game wrote holds
// all three, and the last of them ends the file, so a file cut between two
// of its lines lacks at least "Puzzles". The other keys are written only
// when they differ from their defaults.
inline constexpr std::array<std::string_view, 3> kAlwaysWritten { "WarpRes", "Time", "Puzzles" };

// One refused value of the file.
struct CfgWarning {
    using Kind = quelvara3_data::cfg::CfgWarning::Kind;
    Kind kind = Kind::Resolution;
    std::int32_t first = 0;  // Resolution: width; WarpRes: the value
    std::int32_t second = 0; // Resolution: height
    std::string key {};      // Bool: the key
    tokens::ByteString value {}; // PixelFormat, Bool: the value's bytes

    // "Resolution(1280, 1024)", "WarpRes(600)", "PixelFormat([51, 50])",
    // "Bool(\"FullScreen\", [])".
    std::string debug() const;
    friend bool operator==(CfgWarning const&, CfgWarning const&) = default;
};

struct Config {
    std::string langue;
    std::string sous_titre;
    std::string version;
    std::string install = "NORM";
    std::array<std::int32_t, 2> resolution { 1024, 768 };
    PixelFormat pixel_format = PixelFormat::R5G6B5;
    bool full_screen = true;
    bool smooth = true;
    bool cursor = true;
    bool invert_mouse_y = false;
    bool subtitle_on = true;
    bool log_file = false;
    bool humeur = false;
    bool super_cine = false;
    std::int32_t warp_res = 768;   // panorama face size: 512, 768 or 1024
    float global_volume = 99.0f;   // 0 to 99
    std::int32_t sfx_volume = 99;  // 0 to 99
    std::int32_t voices_volume = 99;
    float music_volume1 = 99.0f;
    std::array<std::int32_t, 5> time {};    // play-time counters
    std::array<std::int32_t, 8> puzzles {}; // the Puzzles line as read
    std::array<std::int32_t, 2> screen { 800, 600 }; // the game picture, always 800 × 600
    std::vector<CfgWarning> warnings;

    // The defaults with the text's lines applied; never fails.
    static Config parse(tokens::Bytes text);
    // Applies the text's lines in order; a later line overrides an earlier one.
    void apply(tokens::Bytes text);
    // "true" sets the field, "false" clears it; anything else is a warning
    // and keeps the field.
    void bool_value(std::string_view key, tokens::Bytes value, bool& field);
    // Logs the warning and keeps it.
    void warn(CfgWarning warning);
    // The game-3 record of these values; the puzzles have no place in it.
    cfg::Config to_q3() const;

    friend bool operator==(Config const&, Config const&) = default;
};

// The file's text for a game-3 record, the engine's eight puzzle flags and
// the installed voice and text languages, CR LF line ends. A value that the
// reader's default would replace is written: a resolution other than
// 1024 × 768 (800 × 600 too) and every pixel format other than R5G6B5.
std::string write(cfg::Config const& config, std::array<std::int32_t, 8> const& puzzles, std::string_view voice_language,
    std::string_view text_language);

} // namespace quelvara3_data::tidefall2004_cfg
