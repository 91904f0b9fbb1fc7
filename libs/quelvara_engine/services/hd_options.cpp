// Names of the HD options' values, read and written by the settings files,
// and the merge of an options change.
#include "quelvara_engine/services/hd_options.h"

#include "quelvara_base/text.h"

namespace quelvara_engine {

std::optional<PanoFilter> pano_filter_from_name(std::string_view name)
{
    // Lowering the case first lets "BiCubic" match. The whole name must match, so a blank before
    // or after it gives none.
    auto lower = quelvara_base::ascii_lowercase(name);
    if (lower == "bilinear")
        return PanoFilter::Bilinear;
    if (lower == "bicubic")
        return PanoFilter::Bicubic;
    return std::nullopt;
}

namespace {

// Leaves `out` alone when the edit did not touch the option, so the value already in it survives.
template<class T>
void take_change(T& out, T const& before, T const& after)
{
    if (!(before == after))
        out = after;
}

} // namespace

HdOptions HdOptions::with_changes(HdOptions const& current, HdOptions const& before, HdOptions const& after)
{
    // If `current` has widescreen on while `before` and `after` both have it off, it stays on: the
    // edit did not touch it. An option added to the struct needs its own line below, or edits to
    // it are dropped.
    HdOptions out = current;
    take_change(out.panorama, before.panorama, after.panorama);
    take_change(out.sharpen, before.sharpen, after.sharpen);
    take_change(out.smooth_interface, before.smooth_interface, after.smooth_interface);
    take_change(out.sharp_subtitles, before.sharp_subtitles, after.sharp_subtitles);
    take_change(out.widescreen, before.widescreen, after.widescreen);
    take_change(out.video_sides, before.video_sides, after.video_sides);
    return out;
}

// Any value other than Bilinear is written as "bicubic".
std::string_view name_of(PanoFilter filter) { return filter == PanoFilter::Bilinear ? "bilinear" : "bicubic"; }

std::optional<VideoSides> video_sides_from_name(std::string_view name)
{
    auto lower = quelvara_base::ascii_lowercase(name);
    if (lower == "black")
        return VideoSides::Black;
    if (lower == "blur")
        return VideoSides::Blur;
    if (lower == "zoom")
        return VideoSides::Zoom;
    if (lower == "panorama")
        return VideoSides::Panorama;
    return std::nullopt;
}

std::string_view name_of(VideoSides sides)
{
    switch (sides) {
    case VideoSides::Black:
        return "black";
    case VideoSides::Blur:
        return "blur";
    case VideoSides::Zoom:
        return "zoom";
    case VideoSides::Panorama:
        return "panorama";
    }
    // Reached only by a value outside the enum, such as a cast 4; the result is still a name that
    // video_sides_from_name accepts.
    return "black";
}

} // namespace quelvara_engine
