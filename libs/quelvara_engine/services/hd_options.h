// The HD presentation's options as the settings files store them: the
// panorama filter, the bars beside videos and the other HD switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvara_engine {

enum class PanoFilter : std::uint8_t { Bilinear = 0, Bicubic = 1 };

// "bilinear" or "bicubic" in any ASCII case; none for anything else.
std::optional<PanoFilter> pano_filter_from_name(std::string_view name);
std::string_view name_of(PanoFilter filter);

enum class VideoSides : std::uint8_t { Black = 0, Blur = 1, Zoom = 2, Panorama = 3 };

// "black", "blur", "zoom" or "panorama" in any ASCII case; none otherwise.
std::optional<VideoSides> video_sides_from_name(std::string_view name);
std::string_view name_of(VideoSides sides);

struct HdOptions {
    PanoFilter panorama = PanoFilter::Bicubic;
    bool sharpen = true; // sharpen the filtered panorama
    bool smooth_interface = true; // xBR-smoothed interface art; off: plain pixels
    bool sharp_subtitles = true;
    bool widescreen = false; // the panorama fills the sides of a wide window
    VideoSides video_sides = VideoSides::Black;

    // `current` with each option that differs between `before` and `after`
    // taken from `after`: an options change merged into what the file holds
    // now, so that what a run holds for itself alone is not stored with it.
    static HdOptions with_changes(HdOptions const& current, HdOptions const& before, HdOptions const& after);

    friend bool operator==(HdOptions const&, HdOptions const&) = default;
};

} // namespace quelvara_engine
