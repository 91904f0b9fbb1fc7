// The xBR 2x edge-directed upscaler of the interface art, and the scaler
// that keeps a frame's 2x or 4x picture between frames, redoing only the
// 16x16 tiles that changed and that the compositor needs.
#pragma once

#include "quelvara_codecs/panorama_prep.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quelvara_engine::hd {

// The scaler reports its redone tiles in the panorama preparation's record.
using quelvara_codecs::PanoChanges;

// Upscales the rectangle (x0, y0)-(x1, y1) (ends exclusive) of a 32-bit
// picture by 2 into `slice`, output rows 2 x width pixels wide beginning at
// output row `first_row`.
void xbr2x(std::span<const std::uint32_t> source, std::size_t width, std::size_t height, std::size_t x0,
    std::size_t y0, std::size_t x1, std::size_t y1, std::span<std::uint32_t> slice, std::size_t first_row);

// True when both pictures have the same length and contents.
bool same_pixels(std::span<const std::uint16_t> a, std::span<const std::uint16_t> b);

class InterfaceScaler {
public:
    static constexpr std::size_t kColumns = 40;
    static constexpr std::size_t kRows = 30;

    explicit InterfaceScaler(bool track_changes = false) : m_track_changes(track_changes) { }

    // Brings `out` up to date for every tile (tx, ty) that `needed` accepts;
    // a scale of 4 or more gives the 4x picture, anything else 2x.
    void update(std::span<const std::uint16_t> frame, std::size_t scale, std::function<bool(std::size_t, std::size_t)> const& needed)
    {
        update(frame, scale, {}, needed);
    }
    // The same where the frame can differ from the one of the last update
    // only in the rows whose entry in `rows` (one a frame row) is set; the
    // other rows are not compared. Empty `rows`: any row can differ.
    void update(std::span<const std::uint16_t> frame, std::size_t scale, std::span<const std::uint8_t> rows,
        std::function<bool(std::size_t, std::size_t)> const& needed);

    std::span<const std::uint32_t> out() const { return m_out; }
    std::size_t factor() const { return m_factor; }
    PanoChanges take_changes() { return std::exchange(m_changes, PanoChanges {}); }
    // The tiles the last update upscaled in its first pass (for tests).
    std::size_t last_first_pass() const { return m_last_first; }
    // Whether the last update changed the output: it upscaled a tile, or
    // started the output afresh.
    bool output_changed() const { return m_output_changed; }

private:
    std::vector<std::uint16_t> m_prev;
    std::vector<std::uint32_t> m_rgb;
    std::vector<std::uint32_t> m_mid;
    std::vector<std::uint32_t> m_out;
    std::vector<std::uint8_t> m_fresh_second;
    std::vector<std::uint8_t> m_fresh_first;
    PanoChanges m_changes;
    std::size_t m_factor = 0;
    bool m_track_changes = false;
    std::size_t m_last_first = 0;
    bool m_output_changed = true;
};

} // namespace quelvara_engine::hd
