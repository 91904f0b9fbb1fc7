// The dialogue in progress of game 3: its picture, body film, voice and
// lip sync, the line and speaker, and what the close restores; beside it
// the game's dialogue field of view, the staged cameras and the head cache.
#pragma once

#include "quelvara2_engine/camera/camera.h"
#include "quelvara3_engine/core/surface.h"
#include "quelvara3_engine/dialog/body.h"
#include "quelvara3_engine/dialog/camera.h"
#include "quelvara3_engine/dialog/heads.h"
#include "quelvara3_engine/lip/lipsync.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara3_engine::dialog {

// The mixer channel of dialogue voices.
inline constexpr std::size_t kVoiceChannel = 15;

struct Running {
    bool voice_playing = false;
    double voice_end = 0.0;         // game clock at which the voice ends
    core::px::Surface surface;      // the dialogue picture
    std::uint64_t width = 0;        // its size: the dialogue size, or the view's for a voice-over
    std::uint64_t height = 0;
    std::optional<BodyVideo> body;  // the speaker's body film
    std::string speaker;            // the character of the line shown last
    std::optional<lipsync::LipSync> lip_sync;
    double line_start = 0.0;
    std::int32_t dialog = 0;
    std::int32_t line = 0;          // 0 before the first line
    float saved_fov = 0.0f;
    std::uint32_t frame = 0;        // the line's frame counter or the body film's frame
    bool voice_over = false;
    std::uint8_t previous_mode = 0; // the mode to return to
};

struct Playback {
    std::optional<Running> running;
    // The storage of the last dialogue's picture, which the next one takes
    // again, and the copy each frame draws the head into when the picture
    // is scaled to the view.
    core::px::Surface spare_picture;
    core::px::Surface frame_picture;
    // The head's depth buffer, cleared for each frame but kept, so that a
    // frame does not allocate the picture's size again.
    std::vector<std::uint32_t> head_depth;
    // The game's field of view, which the dialogue camera sets.
    float fov = quelvara2_engine::camera::kDefaultFov;
    StagedCameras staged;
    HeadCache heads;
};

// The dialogue picture size of the configuration's WarpRes.
std::pair<std::uint32_t, std::uint32_t> dialog_size(std::int32_t warp_res);

// The voice's duration: samples ÷ channels (1 when 0) ÷ rate (1 below 2).
double voice_seconds(std::size_t samples, std::uint16_t channels, std::uint32_t rate);

// Copies `source` (sw × sh) into `target` (tw × th) by nearest neighbour:
// target row i takes source row (sh × i) ÷ th, column j source column
// (sw × j) ÷ tw. Nothing is written when a buffer is smaller than its size.
template<class Pixel>
void scale_nearest(std::span<const Pixel> source, std::uint64_t sw, std::uint64_t sh, std::span<Pixel> target, std::uint64_t tw,
    std::uint64_t th)
{
    if (sw == 0 || sh == 0 || tw == 0 || th == 0 || source.size() / sw < sh || target.size() / tw < th)
        return;
    // The column (sw × j) ÷ tw is carried from one pixel to the next as a
    // quotient and a remainder: the same column without a division a pixel,
    // which cost most of a dialogue frame. Equal widths copy whole rows.
    std::uint64_t const step = sw / tw;
    std::uint64_t const carry = sw % tw;
    for (std::uint64_t i = 0; i < th; ++i) {
        Pixel const* from = source.data() + (sh * i) / th * sw;
        Pixel* to = target.data() + i * tw;
        if (sw == tw) {
            std::copy_n(from, tw, to);
            continue;
        }
        std::uint64_t column = 0;
        std::uint64_t remainder = 0;
        for (std::uint64_t j = 0; j < tw; ++j) {
            to[j] = from[column];
            column += step;
            remainder += carry;
            if (remainder >= tw) {
                remainder -= tw;
                ++column;
            }
        }
    }
}

} // namespace quelvara3_engine::dialog
