// The dialogue rules file "DIALOG\INITDIAL.TXT" (which body video, overlay
// and head files belong to a speaker and camera), the header of a dialogue
// line, the camera a line is seen from and the view it turns the panorama to.
#pragma once

#include "quelvara_engine/game1/con_script.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

namespace quelvara_engine::dialog {

// One speaker row of the rules file; strings are Latin-1 bytes.
struct DialInitEntry {
    std::array<std::string, 4> videos;   // cameras 2..5, as written (may be "none")
    std::array<std::string, 4> overlays; // cameras 2..5; "none" or absent is empty
    // Model (.3DC), first animation (.3DA: tracks), second animation (.3DA:
    // mouth shapes), scene (.S3D); "none" is empty.
    std::array<std::string, 4> heads;
};

struct DialInit {
    std::unordered_map<std::int32_t, DialInitEntry> rows;
    std::int32_t hero = 0; // the row marked "hero"; 0 when none

    // Never fails: lines it cannot use are skipped.
    static DialInit parse(std::span<const std::uint8_t> bytes);
    DialInitEntry const* row(std::int32_t number) const
    {
        auto it = rows.find(number);
        return it == rows.end() ? nullptr : &it->second;
    }
};

// Whether a row's video for a camera counts for the camera choice: not
// empty and not beginning with the exact letters "none".
bool video_counts(std::string_view video);

// What a line's bracket text asks for.
struct LineHeader {
    std::uint8_t cam = 0; // 0: no camera named, else 2..5
    bool seth = false;    // the speaker is the hero
    bool off = false;     // no lip sync: the speaker is not shown
    bool off0 = false;
    bool off1 = false;

    static LineHeader parse(con_script::ConLine const& line);
};

// The camera (2..5) of a line. `seed` is read and advanced.
std::uint8_t pick_dial_cam(DialInit const& rules, std::int32_t row, LineHeader const& header, std::uint8_t previous,
    bool camera2_rule, std::uint64_t& seed);

// The original's value of pi, rounded to single precision.
float dialog_pi();

// The view angles (radians) of a line: one pair for a line with lip sync,
// one for a line without.
struct LineView {
    double lip_x = 0.0, lip_y = 0.0;
    double plain_x = 0.0, plain_y = 0.0;
    bool turn = false;
    bool apply = false;
};

LineView line_view(bool turn, std::int32_t row, std::optional<std::pair<float, float>> own, double x, double y,
    double pitch_limit);

} // namespace quelvara_engine::dialog
