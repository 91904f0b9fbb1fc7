// Views at which the cube renderer, started in precision mode 0 or 1, leaves
// one pixel between two faces undrawn unless it shares the near plane's cut
// points, and a draw of such a view through a given renderer over
// single-colour faces. For the tests of the games' seam switches: they hand
// in the renderer their game draws with. Header only.
#pragma once

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/warp/renderer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara_test_support::cube_gaps {

struct GapView {
    std::uint8_t fpu;
    std::uint32_t w, h;
    int yaw, pitch;   // tenths of a degree
    std::size_t x, y; // the pixel left undrawn without shared cut points
};

inline constexpr GapView kGapViews[] = {
    { 0, 640, 480, 216, 500, 158, 96 },
    { 0, 640, 480, 297, -250, 217, 150 },
    { 1, 640, 480, 1673, 400, 614, 342 },
};

// What one draw left: how many pixels no face covered, and whether the
// view's known pixel is among them.
struct GapDraw {
    std::size_t undrawn = 0;
    bool known_pixel_undrawn = false;
    bool drawn = false; // the renderer reported success
};

// Draws `view` with a copy of `game_renderer` (its seam switch kept; face
// size, sampling, picture size and precision mode set from the view) over
// 512-pixel faces of one colour each, into a picture filled with a colour
// no face has.
inline GapDraw draw_gap_view(quelvara2_engine::warp::Renderer game_renderer, GapView const& view)
{
    constexpr std::uint16_t kUnset = 0xFFFF;
    std::array<std::vector<std::uint16_t>, 6> faces;
    std::array<std::span<const std::uint16_t>, 6> spans;
    for (std::size_t f = 0; f < 6; ++f) {
        faces[f].assign(512 * 512, static_cast<std::uint16_t>(0x0841 * (f + 1)));
        spans[f] = faces[f];
    }
    quelvara2_engine::camera::Camera c(view.fpu, view.w, view.h);
    c.enter(static_cast<float>(view.yaw) * 0.00174532925f, static_cast<float>(view.pitch) * 0.00174532925f);
    auto r = game_renderer;
    r.face = 512;
    r.sampling = quelvara2_engine::warp::Sampling::Wrap512;
    r.width = view.w;
    r.height = view.h;
    r.fpu = view.fpu;
    std::vector<std::uint16_t> out(std::size_t { view.w } * view.h, kUnset);
    GapDraw d;
    d.drawn = r.render<quelvara2_engine::warp::Rgb565>(spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, out).has_value();
    d.undrawn = static_cast<std::size_t>(std::count(out.begin(), out.end(), kUnset));
    d.known_pixel_undrawn = out[view.y * view.w + view.x] == kUnset;
    return d;
}

} // namespace quelvara_test_support::cube_gaps
