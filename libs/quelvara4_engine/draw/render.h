// The processor's drawing of a 3D-edition scene: the cube panorama and the
// textured meshes of scene objects, ray-cast per pixel from the viewer at
// the origin, large images cut into bands of rows on worker threads.
#pragma once

#include "quelvara4_engine/draw/frame.h"
#include "quelvara4_engine/scene/camera.h"
#include "quelvara4_engine/scene/cube.h"
#include "quelvara4_engine/scene/package.h"
#include "quelvara_base/function_ref.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelvara4_engine::render {

// Calls row(r, pixels of row r) for every row of a width × height image:
// in bands of whole rows on worker threads (at most 8, one a thread the
// system offers) when the work reaches kBandWork, else in order here.
// Gives the number of bands used (1 when drawn here).
std::size_t rows_of(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, std::uint64_t work,
    quelvara_base::FunctionRef<void(std::uint32_t, std::span<std::uint32_t>)> row);

using quelvara4_engine::PixelBox;

// The pixels a triangle may cover: its projected corners' box widened by
// one pixel, or the whole frame when a corner lies behind the viewer (or
// projects to no finite point); none when the box is empty.
std::optional<PixelBox> triangle_box(camera::Camera const& camera, std::array<camera::Vec3, 3> const& corners);

// Whether a triangle may put a pixel in the frame: its box is not empty and
// not all its corners lie clearly behind the eye (such a triangle meets no
// pixel's ray, though its box is the whole frame). What the mesh drawing
// paints of a triangle this refuses is nothing.
bool triangle_shows(camera::Camera const& camera, std::array<camera::Vec3, 3> const& corners);

// The six face pictures as views (kFacePixels² pixels each when whole).
using FaceViews = std::array<std::span<const std::uint32_t>, cube::kFaces>;

// The cube panorama into `out` (at least width × height pixels 0x00RRGGBB),
// bilinear over the six face pictures; a face shorter than a whole picture
// gives black. Does nothing when `out` is short.
void render(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out);
void render(camera::Camera const& camera, std::array<cube::FacePicture, cube::kFaces> const& faces, std::span<std::uint32_t> out);
// The same into `out` and, row by row while the row is fresh, into `copy`
// (its first width × height pixels, when it holds that many).
void render(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out, std::span<std::uint32_t> copy);
// Only the rows first .. first + count - 1 of the panorama into those rows
// of `out` (the whole image's pixels), the same pixels as `render` gives
// them, so that a panorama can be drawn a band at a time.
void render_rows(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out, std::uint32_t first,
    std::uint32_t count);
// The same panorama one pixel at a time, whatever the processor offers:
// the four-pixel form that `render` takes where it can gives these pixels.
void render_plain(camera::Camera const& camera, FaceViews const& faces, std::span<std::uint32_t> out);

// A kept mesh triangle, ready for the ray test.
struct Tri {
    PixelBox box;
    std::array<std::array<double, 2>, 3> uv {}; // texture coordinates of the corners
    std::array<double, 3> p0 {};
    std::array<double, 3> e1 {};
    std::array<double, 3> e2 {};
    std::array<double, 3> normal {};
    double plane = 0; // normal · p0
    double d00 = 0;
    double d01 = 0;
    double d11 = 0;
    double denominator = 0;
};

// The per-pixel stamps that keep a mesh from painting a pixel twice in one
// call; kept from call to call so that the buffer is made once a frame size.
struct MeshCache {
    std::vector<std::uint32_t> stamps;
    std::uint32_t stamp = 0;
};

// A mesh's triangles, textured with `picture` and alpha-blended into
// `pixels` (width × height of the camera): the earlier triangle of the index
// list paints a pixel both cover. Indices past the lists read the origin
// and texture coordinate (0, 0).
void draw_mesh(camera::Camera const& camera, std::span<const camera::Vec3> positions,
    std::span<const std::array<float, 2>> coords, std::span<const std::uint32_t> indices, package::Picture const& picture,
    std::span<std::uint32_t> pixels, MeshCache& cache);
// The same one pixel at a time, whatever the processor offers: the
// four-pixel ray test that `draw_mesh` takes where it can gives these pixels.
void draw_mesh_plain(camera::Camera const& camera, std::span<const camera::Vec3> positions,
    std::span<const std::array<float, 2>> coords, std::span<const std::uint32_t> indices, package::Picture const& picture,
    std::span<std::uint32_t> pixels, MeshCache& cache);

// The software blending of an RGBA colour (R in the low byte) onto a canvas
// pixel: each channel a × source + (1 − a) × destination, rounded.
std::uint32_t blend(std::uint32_t rgba, std::uint32_t pixel);

} // namespace quelvara4_engine::render
