// The HD panorama: the six cube faces of a view kept with a 4-pixel apron,
// prepared as 32-bit pictures, and drawn through the camera at window
// resolution with bilinear filtering, on worker threads for large pictures.
#pragma once

#include "quelvara2_engine/camera/camera.h"

#include "quelvara_base/written_ahead.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara2_engine::hd {

enum class HdError : std::uint8_t {
    FaceSize,      // a face that does not hold face_size × face_size pixels
    TargetTooSmall, // a target shorter than width × height pixels
};

std::string message(HdError error);

inline constexpr std::size_t kApron = 4;

// Rows [first, second) of a picture.
using Rows = std::pair<std::size_t, std::size_t>;

// Turns the padded RGB565 faces into the 32-bit faces (0x00RRGGBB) the
// renderer reads: six squares of the padded side, or of twice it when the
// bicubic byte is set, one after the other. `PanoramaFacePrep` (face_prep.h)
// sharpens and resamples; `WidenPrep` is the plain one.
class FacePrep {
public:
    virtual ~FacePrep() = default;
    // Rebuilds the output from the faces (six squares of side `side`); false
    // without work when the faces and the two bytes equal the last call's.
    virtual bool update(std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t sharpen, std::uint8_t bicubic) = 0;
    virtual std::span<const std::uint32_t> out() const = 0;
    // The same in parts: `begin` takes the faces and gives the number of
    // tiles to prepare, `prepare_rows` prepares the next rows of tiles while
    // `pending`. A preparation without parts does it all in `begin`.
    // `changed`, when given, holds every row of the padded picture that can
    // differ from the one taken last, in ranges: the others need not be
    // compared.
    virtual std::size_t begin(std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t sharpen, std::uint8_t bicubic,
        std::optional<std::span<const Rows>> changed = std::nullopt)
    {
        (void)changed;
        return update(padded, side, sharpen, bicubic) ? 1 : 0;
    }
    virtual void prepare_rows(std::size_t) { }
    virtual bool pending() const { return false; }
    // Takes and writes ahead the memory that preparing faces of `side`
    // pixels (doubled with the bicubic byte) needs; the output stays as it
    // is. A preparation without such memory does nothing. Once `stop` is
    // set the writing ends at its next MiB.
    virtual void reserve(std::size_t, std::uint8_t, quelvara_base::WriteStop const* = nullptr) { }
};

// Widens each pixel to 32 bits (each channel's top bits repeated below it);
// with the bicubic byte set every pixel becomes a 2×2 block. Sharpening is
// not done here.
class WidenPrep final : public FacePrep {
public:
    bool update(std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t sharpen, std::uint8_t bicubic) override;
    std::span<const std::uint32_t> out() const override { return m_out; }

private:
    std::vector<std::uint16_t> m_source;
    std::vector<std::uint32_t> m_out;
    std::size_t m_side = 0;
    std::uint8_t m_bicubic = 0;
    bool m_done = false;
};

// The camera's view for the HD renderer.
struct HdView {
    std::array<double, 9> m {}; // rotation m0..m8 in the camera's order
    double fx = 0, fy = 0;      // focal lengths, game pixels
    double cx = 0, cy = 0;      // view centre, game pixels
    double scale = 1;           // window pixels per game pixel
    double x_offset = 0;        // window x of the 640-wide game picture's left edge
};

// The view of a camera drawn at `scale` window pixels per game pixel with
// the game picture's left edge at window x `x_offset`.
HdView hd_view(camera::Camera const& camera, double scale, double x_offset);

struct CubePoint {
    std::uint8_t face = 0;
    double column = 0, row = 0;
    friend bool operator==(CubePoint const&, CubePoint const&) = default;
};

// The face a direction meets (the largest component; ties z, then y, then x)
// and its position there: (coordinate + 1) × size × 0.5 + offset on each
// axis. None for a direction whose face coordinates are not finite.
std::optional<CubePoint> cube_point_with(std::array<double, 3> const& direction, double offset, double size);

// The vector width the renderer draws with: one pixel at a time, eight
// (AVX2) or sixteen (AVX-512) pixels, or the widest the processor offers.
// A width the processor lacks falls back to the next narrower one; every
// width gives the same pixels.
enum class HdLanes : std::uint8_t { One, Avx2, Avx512, Widest };

struct ScreenPoint {
    std::int64_t x = 0, y = 0;
    friend bool operator==(ScreenPoint const&, ScreenPoint const&) = default;
};

struct WindowRect {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};

// A window pixel mapped into the 640×480 game picture that `rect` shows
// (rounding toward negative infinity; 0 on an axis of zero extent).
ScreenPoint window_to_screen(std::int64_t x, std::int64_t y, WindowRect const& rect);

class HdPanorama {
public:
    // Faces of `face_size` pixels a side (at least 3), prepared by `prep`
    // (PanoramaFacePrep when none is given).
    explicit HdPanorama(std::size_t face_size = 512, std::unique_ptr<FacePrep> prep = nullptr);

    // Rows of each of the six faces in which they can differ from the faces
    // taken last (the other rows are not compared).
    using FaceRows = std::array<Rows, 6>;

    // Takes the view's six faces (face_size² RGB565 pixels each) and the six
    // HD option bytes (0: bicubic doubling, 1: sharpening); true when the
    // prepared faces changed.
    std::expected<bool, HdError> update(std::array<std::span<const std::uint16_t>, 6> const& faces, std::array<std::uint8_t, 6> const& options);
    // The same in parts: takes the faces and options and gives the number of
    // tiles to prepare (tiles left pending by an earlier call among them);
    // `prepare_rows` prepares the next `tile_rows` rows of tiles while
    // `pending`. Nothing is rendered while parts are pending. `changed`,
    // when given, names the rows of the faces that can have changed since
    // the faces taken last.
    std::expected<std::size_t, HdError> begin_update(std::array<std::span<const std::uint16_t>, 6> const& faces, std::array<std::uint8_t, 6> const& options,
        std::optional<FaceRows> const& changed = std::nullopt);
    void prepare_rows(std::size_t tile_rows) { m_prep->prepare_rows(tile_rows); }
    bool pending() const { return m_prep->pending(); }
    // Takes and writes ahead the memory of the padded and prepared faces
    // (doubled with the bicubic byte `bicubic`), so that the first update
    // writes none afresh; what render draws does not change. Once `stop` is
    // set the writing ends at its next MiB: false, the rest unwritten.
    bool reserve(std::uint8_t bicubic, quelvara_base::WriteStop const* stop = nullptr);

    // Draws the view into the first width × height pixels of `target` (rows
    // of `width`); black before the first preparation.
    std::expected<void, HdError> render(HdView const& view, std::size_t width, std::size_t height, std::span<std::uint32_t> target) const;
    // The same with the vector width chosen (the lanes tests compare them).
    std::expected<void, HdError> render_with(HdLanes lanes, HdView const& view, std::size_t width, std::size_t height, std::span<std::uint32_t> target) const;
    // The same in the rows whose entry in `rows` (one a row) is not 0, the
    // other rows of `target` left as they are; each row drawn comes out as
    // a whole drawing makes it. With `columns`, only those columns [first,
    // second) of the rows are drawn, the same pixels again.
    std::expected<void, HdError> render_rows(HdView const& view, std::size_t width, std::size_t height, std::span<const std::uint8_t> rows,
        std::span<std::uint32_t> target, std::optional<Rows> columns = std::nullopt) const;

    std::size_t face_size() const { return m_face_size; }
    bool doubled() const { return m_doubled != 0; }
    std::span<const std::uint16_t> padded_faces() const { return m_padded; }
    std::span<const std::uint32_t> prepared() const { return m_prep->out(); }

private:
    std::expected<void, HdError> draw(HdLanes lanes, HdView const& view, std::size_t width, std::size_t height,
        std::span<const std::uint8_t> rows, std::span<std::uint32_t> target, Rows columns) const;
    // Copies the faces into the padded picture; the faces' rows not changed
    // since the last copy (or outside `changed`) are left alone. Sets
    // m_padded_rows to the padded rows it wrote, a range a face (none: any
    // may differ).
    std::expected<void, HdError> pad(std::array<std::span<const std::uint16_t>, 6> const& faces, std::optional<FaceRows> const& changed);

    std::vector<std::uint16_t> m_padded;
    // The last `pad` left every row as it was; the rows it wrote, from the
    // first to the last of each face written (none: unknown).
    bool m_padded_same = false;
    std::optional<std::vector<Rows>> m_padded_rows;
    // The preparation has taken the padded picture as it is now, with
    // these bytes (bicubic, sharpening): with nothing pending, taking it
    // again finds nothing to do, so it is not handed over (comparing the
    // picture with the preparation's copy would read 6 MB a frame).
    bool m_prepared = false;
    std::array<std::uint8_t, 2> m_prepared_bytes {};
    // The drawing's per-column values, kept so that a frame allocates
    // nothing (one drawing at a time on a panorama).
    mutable std::vector<double> m_columns;
    std::unique_ptr<FacePrep> m_prep;
    std::size_t m_face_size;
    std::uint8_t m_doubled = 0;
};

} // namespace quelvara2_engine::hd
