// Game 2 without a window: the sound drain and the report.
#include "quelvara_app/q2_headless.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara_app::q2 {

// Draws sound up to a clock in bounded pieces and turns a finished run's figures into report text.
// The drain carries its frame total from call to call, while the report functions only read their
// fields and the colour count keeps nothing.
void SoundDrain::drain_to(double clock, Fill const& fill)
{
    // The clock counts from the start; before it (or NaN) nothing is due.
    std::uint64_t const due = clock > 0 ? static_cast<std::uint64_t>(quelvara_base::to_i64(clock * kRate)) : 0;
    // The total is compared, not a step per call, so rounding does not build up and a clock that
    // goes back asks for nothing. The last piece is cut to what is left; a frame is two floats,
    // hence 2 * n.
    while (m_frames < due) {
        std::size_t const n = static_cast<std::size_t>(std::min<std::uint64_t>(due - m_frames, kPieceFrames));
        fill(std::span<float>(m_piece).first(2 * n));
        m_frames += n;
    }
}

std::string optional_number(std::optional<std::int64_t> value) { return value ? fmt::format("Some({})", *value) : std::string("None"); }

std::string Report::screen_line() const { return fmt::format("screen {} x {}\n", frame_width, frame_height); }

// The zone and music parts print a line even when empty; dialog, chapter, film, menu page and
// timing are left out when unset. The screen size is not included here: screen_line gives it
// separately.
std::string Report::lines() const
{
    std::string out = fmt::format("Quelvara II, {}\n", version);
    out += fmt::format("{} view {}, yaw {:.3f}, pitch {:.3f}\n", world, view, yaw_deg, pitch_deg);
    if (zone)
        out += fmt::format("zone {} under the centre: type {}, value {}\n", zone->index, zone->kind, zone->value);
    else
        out += "no zone under the centre\n";
    out += fmt::format("{} frames, {} colours on screen\n", frames, colours);
    if (dialog)
        out += fmt::format("dialog {}, line {} ({}, stand {}, camera {}), video frame {}\n", dialog->dialog, dialog->key, dialog->speaker,
            optional_number(dialog->stand), optional_number(dialog->camera), dialog->video_frame);
    if (chapter)
        out += fmt::format("chapter {}, {} loop\n", chapter->number, chapter->mode);
    if (film)
        out += fmt::format("video {}{}, {} frames shown\n", film->name, film->intro ? " (intro)" : "", film->shown);
    if (menu_page)
        out += fmt::format("menu page {}\n", *menu_page);
    if (music)
        out += fmt::format("music {}, volume {}\n", *music, music_volume);
    else
        out += fmt::format("no music, volume {}\n", music_volume);
    if (timing) {
        // A count of 0 divides by 1, so a run with no frames of a kind prints its sum instead of
        // NaN.
        auto mean = [](double sum, std::uint64_t count) { return sum / static_cast<double>(count == 0 ? 1 : count); };
        auto const& t = *timing;
        out += fmt::format("HD: {} frames with the view: pass {:.2f} ms (view {:.2f} ms), composition {:.2f} ms, slowest {:.2f} ms; {} other frames: "
                           "pass {:.2f} ms, composition {:.2f} ms\n",
            t.view_frames, mean(t.view_pass_ms, t.view_frames), mean(t.view_engine_ms, t.view_frames), mean(t.view_compose_ms, t.view_frames),
            t.slowest_ms, t.other_frames, mean(t.other_pass_ms, t.other_frames), mean(t.other_compose_ms, t.other_frames));
    }
    return out;
}

std::size_t distinct_colours(std::span<const std::uint16_t> frame)
{
    // One flag for each 16-bit value, so no pixel can index past the end. Pixels 5, 5, 9 count as
    // 2; an empty frame gives 0.
    std::vector<bool> seen(65536);
    std::size_t count = 0;
    for (auto px : frame) {
        if (!seen[px]) {
            seen[px] = true;
            ++count;
        }
    }
    return count;
}

} // namespace quelvara_app::q2
