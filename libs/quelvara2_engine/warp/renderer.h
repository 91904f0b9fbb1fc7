// The cube panorama renderer: six square faces around the viewer drawn in
// perspective into a view buffer, for 16-bit RGB565 and 32-bit XRGB pixels,
// with the set-up in the camera's precision mode and the faces filled by the
// exact-perspective span path.
#pragma once

#include "quelvara2_engine/camera/rotation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara2_engine::warp {

// Texel addressing of the span path.
enum class Sampling : std::uint8_t {
    Nearest = 0,
    Bilinear = 1,
    Wrap512 = 2, // 512-texel faces whose coordinates wrap around
};

// A vertex of a face polygon: view position, 1/z, texture coordinates.
struct WarpVertex {
    double x = 0, y = 0, w = 0, u = 0, v = 0;
};

// An edge of a triangle on the screen, stepped row by row.
struct WarpEdge {
    double x = 0, w = 0, dx = 0, dw = 0, uw = 0, vw = 0, duw = 0, dvw = 0;
    std::int32_t first = 0;
    std::int32_t end = 0; // exclusive
};

// A run of pixels a render wrote: its row and its first and end columns
// (the end not included).
struct WrittenRun {
    std::int32_t row = 0;
    std::int32_t first = 0;
    std::int32_t end = 0;
    friend bool operator==(WrittenRun const&, WrittenRun const&) = default;
};

// Puts back into `out` the pixels a kept drawing wrote (`runs`), from the
// picture kept after it; both pictures have rows `width` pixels long.
template<class P>
void put_back(std::span<const WrittenRun> runs, std::span<const P> kept, std::span<P> out, std::size_t width)
{
    for (auto const& run : runs) {
        std::size_t const at = static_cast<std::size_t>(run.row) * width + static_cast<std::size_t>(run.first);
        std::size_t const count = static_cast<std::size_t>(run.end - run.first);
        std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(at), count, out.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

// A drawing's camera as bits, to tell whether a kept drawing still holds:
// the matrix, then the focal lengths and the centre.
inline std::array<std::uint32_t, 13> camera_bits(camera::Mat3 const& m, float fx, float fy, float cx, float cy)
{
    std::array<std::uint32_t, 13> bits {};
    for (std::size_t i = 0; i < m.size(); ++i)
        bits[i] = std::bit_cast<std::uint32_t>(m[i]);
    bits[9] = std::bit_cast<std::uint32_t>(fx);
    bits[10] = std::bit_cast<std::uint32_t>(fy);
    bits[11] = std::bit_cast<std::uint32_t>(cx);
    bits[12] = std::bit_cast<std::uint32_t>(cy);
    return bits;
}

// The widest view the span path draws.
inline constexpr std::size_t kMaxWidth = 4320;

enum class RenderError : std::uint8_t {
    OutputTooSmall, // fewer than width × height pixels
    FaceSize,       // a face that does not hold face × face texels
    TooWide,        // a view wider than kMaxWidth
};

std::string message(RenderError error);

// The pixel formats and their bilinear blends.
struct Rgb565 {
    using Pixel = std::uint16_t;
    static constexpr bool kClampLastRow = false;
    static Pixel blend(Pixel p00, Pixel p10, Pixel p01, Pixel p11, unsigned fx, unsigned fy);
};

struct Xrgb {
    using Pixel = std::uint32_t;
    static constexpr bool kClampLastRow = true;
    static Pixel blend(Pixel p00, Pixel p10, Pixel p01, Pixel p11, unsigned fx, unsigned fy);
};

class Renderer {
public:
    std::size_t face = 512;
    Sampling sampling = Sampling::Wrap512;
    std::size_t width = 0;
    std::size_t height = 0;
    std::uint8_t fpu = 0;
    // Off, as the original draws: each face computes the points where the
    // near plane cuts its edges in the precision mode then in force, so two
    // faces sharing a cut edge may place it a hair apart (the first face
    // filled in the caller's mode, the next ones in mode 2) and leave a
    // pixel between them undrawn. On, the two faces share the first one's
    // point and meet without a gap.
    bool shared_clip_points = false;
    // Bilinear RGB565 blocks through the AVX-512 kernel or the AVX2 one on
    // processors that have them (the same bytes as the plain loop; tests
    // turn them off to compare), the AVX-512 one only with `avx512_kernel`.
    bool vector_kernels = true;
    bool avx512_kernel = true;
    // On, each render lists in `written` the runs of pixels it wrote, in the
    // order it wrote them (the list is emptied as it starts): a caller that
    // keeps the picture can put the same pixels back without drawing the
    // cube again when nothing it depends on changed.
    bool record_written = false;
    std::vector<WrittenRun> written;
    // When not empty, one entry a row of the view: only the rows whose
    // entry is not 0 are written, each whole, so that they come out as a
    // whole drawing would make them; the other rows of `out` are left alone.
    std::vector<std::uint8_t> only_rows;

    // Draws the cube for the camera matrix and view values (focal lengths
    // and centre) into `out`, leaving pixels no face covers untouched. The
    // precision byte becomes 2 once a face is filled.
    template<class Format>
    std::expected<void, RenderError> render(std::array<std::span<const typename Format::Pixel>, 6> const& faces, camera::Mat3 const& m, float fx,
        float fy, float cx, float cy, std::span<typename Format::Pixel> out);
};

extern template std::expected<void, RenderError> Renderer::render<Rgb565>(std::array<std::span<const std::uint16_t>, 6> const&,
    camera::Mat3 const&, float, float, float, float, std::span<std::uint16_t>);
extern template std::expected<void, RenderError> Renderer::render<Xrgb>(std::array<std::span<const std::uint32_t>, 6> const&,
    camera::Mat3 const&, float, float, float, float, std::span<std::uint32_t>);

// Where a rectangle of a face can show in a view, in game pixels (not
// rounded): left to right, top to bottom; or nowhere (`hidden`).
struct ViewExtent {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool hidden = false;
};

// The view extent of the part of face `face` between the texture positions
// (u0, v0) and (u1, v1) (0 to 1 across the face, as its texels are
// addressed; outside that range the face's plane goes on), seen through
// the camera matrix and view values. Hidden when every corner lies nearer
// along the view than `hidden_nearer` (the cube renderer draws nothing
// nearer than its near plane at 2, a ray caster nothing behind the eye at
// 0). None when a corner of it lies near the eye or behind it and another
// does not, where its picture cannot be bounded by its corners.
std::optional<ViewExtent> face_part_extent(std::size_t face, double u0, double v0, double u1, double v1, camera::Mat3 const& m, float fx,
    float fy, float cx, float cy, double hidden_nearer);

// A corner (three doubles) multiplied as a row vector by the matrix.
std::array<double, 3> transform(std::uint8_t fpu, std::array<double, 9> const& m, std::array<double, 3> const& corner);

} // namespace quelvara2_engine::warp
