// Drawing a head: transform, back faces, projection and the rasteriser of
// the head's path and game; game 2's blinking and its scaled HD drawing.
#include "quelvara2_engine/head/head.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/raster3d/pii.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

namespace quelvara2_engine::head {

namespace {

using camera::Fpu;
using raster3d::RasterTarget;
using raster3d::RasterTexture;
using raster3d::RasterVertex;

constexpr char kLog[] = "quelvara2_engine::head";


// The C path passes the head's precision mode to its rasteriser; the other two are called without
// one and are chosen by game.
bool textured(Head const& h, RasterTexture<std::uint16_t> const& tex, std::span<RasterVertex> v, RasterTarget<std::uint16_t>& target)
{
    if (h.c_path == 1)
        raster3d::draw_polygon(h.fpu, v, tex, target);
    else if (h.q3)
        raster3d::linear_ii::draw_polygon(v, tex, target);
    else
        raster3d::ii::draw_polygon_keyed(v, tex, 0, 0, target);
    return true;
}

// Draws and reports true only for a game 3 head off the C path; otherwise the target is left
// untouched.
bool textured(Head const& h, RasterTexture<std::uint32_t> const& tex, std::span<RasterVertex> v, RasterTarget<std::uint32_t>& target)
{
    if (h.c_path == 1 || !h.q3)
        return false;
    raster3d::linear_ii::draw_polygon(v, tex, target);
    return true;
}

// The pointer is never read. Its type alone selects the overload, which lets draw_any ask for a
// texture by pixel type with a null pointer.
RasterTexture<std::uint16_t> texture_of(Head const& h, std::uint16_t const*)
{
    return { h.pixels, h.texture_size[0], h.texture_size[1] };
}

RasterTexture<std::uint32_t> texture_of(Head const& h, std::uint32_t const*)
{
    // Without a 32-bit set the span stays empty. The size is taken from the 16-bit texture, so
    // both pictures need the same dimensions.
    std::span<const std::uint32_t> texels;
    if (h.x888)
        texels = h.x888->pixels;
    return { texels, h.texture_size[0], h.texture_size[1] };
}

} // namespace

void flat_black(std::uint8_t fpu, std::span<RasterVertex> vertices, RasterTarget<std::uint16_t>& target)
{
    raster3d::draw_polygon_flat(fpu, vertices, 0, target);
}

void flat_black(std::uint8_t fpu, std::span<RasterVertex> vertices, RasterTarget<std::uint32_t>& target)
{
    // The 16-bit fill is the reference: drawn into a white scratch picture,
    // whatever it blackens is blackened in the target.
    std::uint64_t const w = target.width, h = target.height;
    // An empty target, or one above 16777216 pixels, is left alone instead of sizing the scratch
    // buffers.
    if (w == 0 || h == 0 || w * h > (std::uint64_t(1) << 24))
        return;
    std::vector<std::uint16_t> scratch(w * h, 0xFFFF);
    // The fill gets its own depth buffer, so the target's is not involved.
    std::vector<std::uint32_t> zbuf(w * h, 0);
    RasterTarget<std::uint16_t> t { scratch, zbuf, w, h };
    raster3d::draw_polygon_flat(fpu, vertices, 0, t);
    // The pixel span may be shorter than width times height, so copying stops at the shorter of
    // the two.
    std::size_t const n = std::min<std::size_t>(target.pixels.size(), w * h);
    for (std::size_t i = 0; i < n; ++i)
        if (scratch[i] == 0)
            target.pixels[i] = 0;
}

// The order is fixed: transform, mark back faces, project, then rasterise in face order. A head
// wholly outside returns after the transform, with no marks and no projected points.
template<class Pixel>
Stages Head::draw_any(Camera const& cam, RasterTarget<Pixel>& target)
{
    Transformed t;
    if (c_path == 1) {
        t = transform_c(cam);
    } else if (head_node < nodes.size()) {
        // The node's world fields must be brought up to date before the transform is handed that
        // node.
        update_asm_node(fpu, nodes, head_node);
        t = transform_pii(fpu, cam, nodes[head_node], vertices);
    } else {
        t.stages.outside = true;
    }
    Stages& st = t.stages;
    if (st.outside)
        return std::move(st);
    std::uint8_t any = 0;
    for (auto c : st.clip_codes)
        any |= c;
    if (any != 0)
        quelvara_base::log::debug(kLog, "head partly outside the view (clip codes {:#x})", static_cast<unsigned>(any));
    // Both back-face routines receive the clip codes as a writable span, and project reads the
    // codes afterwards, so these two steps must not be swapped.
    st.face_marks = c_path == 1 ? back_faces_c(t.points, st.clip_codes) : back_faces_pii(fpu, faces, t.points, st.clip_codes);
    auto const projected = project(fpu, cam, t.points, st.clip_codes);
    st.projected.reserve(projected.size());
    for (auto const& p : projected)
        st.projected.push_back({ static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3]) });
    auto const tex = texture_of(*this, static_cast<Pixel const*>(nullptr));
    bool textured_seen = false;
    for (std::size_t j = 0; j < faces.size() && j < st.face_marks.size(); ++j) {
        if (st.face_marks[j] != 0)
            continue;
        std::array<RasterVertex, 3> v {};
        for (std::size_t k = 0; k < 3; ++k) {
            std::uint16_t const i = faces[j][k];
            // An index without a projected point gives a zero vertex, and a face without
            // coordinates gets (0, 0), so short lists are never read past their end.
            auto const p = i < st.projected.size() ? st.projected[i] : std::array<float, 4> {};
            auto const uv = j < uvs.size() ? uvs[j][k] : std::array<double, 2> {};
            // The rasteriser's third value is the inverse depth, p[3]; the depth in p[2] is kept
            // only in the stages.
            v[k] = { p[0], p[1], p[3], uv[0], uv[1] };
        }
        bool const flat = j < face_flags.size() && (face_flags[j] & 1) != 0;
        if (flat) {
            // Off the C path, a textured face switches the flat faces after it to the toward-zero
            // mode. In the order flat, textured, flat, the first uses the head's own mode and the
            // last toward zero.
            std::uint8_t const p = (c_path != 1 && textured_seen) ? camera::kFpuTowardZero : fpu;
            flat_black(p, v, target);
        } else {
            textured(*this, tex, v, target);
            textured_seen = true;
        }
    }
    // The changed mode stays with the head and affects its next drawing too, which is why
    // draw_scaled saves and restores it.
    if (c_path != 1 && textured_seen)
        fpu = camera::kFpuTowardZero;
    st.outside = false;
    return std::move(st);
}

Stages Head::draw_with(Camera const& cam, RasterTarget<std::uint16_t>& target) { return draw_any(cam, target); }
Stages Head::draw_with(Camera const& cam, RasterTarget<std::uint32_t>& target) { return draw_any(cam, target); }

Stages Head::display(std::size_t camera_index, std::uint32_t& random, std::span<std::uint16_t> target_pixels, std::span<std::uint32_t> zbuf)
{
    if (eyes_closed && eyes_half) {
        // One step per call: 3 shows closed eyes, 2 half-closed, 1 open, then the count climbs
        // from -25 to 0 over 25 calls. At 0 each call may start the next blink. This runs before
        // the camera check, so a bad index still advances it.
        switch (blink) {
        case 0: {
            Fpu const f(fpu);
            double const r = next_random(random);
            // Scales 0..32767 to about 0..1. The test passes for values up to 655, which is 656 of
            // 32768, or about 2 percent of calls.
            double const u = f.mul(r, 3.0518509447574615e-05);
            if (u <= static_cast<double>(0.02f))
                blink = 3;
            break;
        }
        case 3: paste_picture(*this, *eyes_closed), blink = 2; break;
        case 2: paste_picture(*this, *eyes_half), blink = 1; break;
        case 1: paste_picture(*this, texture), blink = -25; break;
        case 4: paste_picture(*this, *eyes_half), blink = 3; break;
        default: ++blink; break;
        }
    }
    if (camera_index >= cameras.size()) {
        quelvara_base::log::warn(kLog, "head camera {} out of range", camera_index);
        return {};
    }
    // The size is fixed to match the 640 by 480 view that Camera::create sets up.
    RasterTarget<std::uint16_t> target { target_pixels, zbuf, 640, 480 };
    Camera const cam = cameras[camera_index];
    return draw_with(cam, target);
}

Stages Head::display_q3(std::size_t number, std::span<std::uint16_t> target_pixels, std::span<std::uint32_t> zbuf, std::uint32_t width,
    std::uint32_t height)
{
    // Numbers are 1-based like the camera names, so 0 is refused before number - 1 could wrap.
    if (number < 1 || number > cameras.size()) {
        quelvara_base::log::warn(kLog, "head camera {} out of range", number);
        return {};
    }
    RasterTarget<std::uint16_t> target { target_pixels, zbuf, width, height };
    Camera const cam = cameras[number - 1];
    return draw_with(cam, target);
}

Stages Head::display_q3_x888(std::size_t number, std::span<std::uint32_t> target_pixels, std::span<std::uint32_t> zbuf, std::uint32_t width,
    std::uint32_t height)
{
    if (number < 1 || number > cameras.size()) {
        quelvara_base::log::warn(kLog, "head camera {} out of range", number);
        return {};
    }
    RasterTarget<std::uint32_t> target { target_pixels, zbuf, width, height };
    Camera const cam = cameras[number - 1];
    return draw_with(cam, target);
}

// Draws a larger copy of the view with k in sixteenths: k = 32 turns a focal length of 320 into
// 640 and moves the centre from 320 to 640. Blinking is not advanced here, so an extra drawing
// does not speed it up.
bool Head::draw_scaled(std::size_t camera_index, std::uint8_t mode, std::uint32_t k, std::span<std::uint16_t> target_pixels,
    std::span<std::uint32_t> zbuf, std::uint32_t w, std::uint32_t h)
{
    if (camera_index >= cameras.size())
        return false;
    std::uint64_t const area = std::uint64_t(w) * h;
    if (target_pixels.size() < area || zbuf.size() < area)
        return false;
    // A copy, so the stored camera keeps its unscaled values.
    Camera c = cameras[camera_index];
    Fpu const f(mode);
    double const g = static_cast<double>(k) / 16.0;
    c.fx = nr(f, f.mul(g, c.fx));
    c.fy = nr(f, f.mul(g, c.fy));
    c.cx = f.mul(g, c.cx);
    c.cy = f.mul(g, c.cy);
    double const W = w, H = h;
    // The edges are worked out anew from w and h with the one-pixel margin, not scaled, since
    // scaling would widen the margin too.
    if (mode == camera::kFpuSingle) {
        auto s = [](double v) { return static_cast<double>(static_cast<float>(v)); };
        c.left = f.div(f.sub(-1.0, c.cx), c.fx);
        c.top = f.div(f.sub(s(0 - c.cy), 1.0), c.fy);
        c.right = f.div(f.add(s(-c.cx + (W - 1)), 1.0), c.fx);
        c.bottom = f.div(f.add(s((H - 1) - c.cy), 1.0), c.fy);
    } else {
        c.left = nr(f, f.div(f.sub(-1.0, c.cx), c.fx));
        c.top = nr(f, f.div(f.sub(f.sub(0.0, c.cy), 1.0), c.fy));
        c.right = nr(f, f.div(f.add(f.add(-c.cx, f.sub(W, 1.0)), 1.0), c.fx));
        c.bottom = nr(f, f.div(f.add(f.sub(f.sub(H, 1.0), c.cy), 1.0), c.fy));
    }
    // transform, flat fill and rasteriser read the mode from the head, and draw_with may change
    // it, so the old value is put back before any return.
    std::uint8_t const before = fpu;
    fpu = mode;
    RasterTarget<std::uint16_t> target { target_pixels, zbuf, w, h };
    Stages st = draw_with(c, target);
    fpu = before;
    if (st.outside)
        return false;
    // Reports success only if at least one face was left to draw; a head seen entirely from behind
    // counts as not drawn.
    for (auto m : st.face_marks)
        if (m == 0)
            return true;
    return false;
}

} // namespace quelvara2_engine::head
