// Game 1's cylindrical panorama projection: the 41×31 corner grid and the renderers of the view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine {

// A caller's mistake, refused before any pixel is written.
enum class WarpError : std::uint8_t {
    OutputTooSmall,   // the output holds fewer pixels than the view
    TileSizeZero,     // a bilinear block side of 0
    PointOffScreen,   // a screen point outside 640×480
};

std::string_view message(WarpError error);

// A refusal with the sizes or the point it concerns.
struct WarpFault {
    WarpError error = WarpError::OutputTooSmall;
    std::uint64_t a = 0; // width, or the point's x
    std::uint64_t b = 0; // height, or the point's y

    // The full text: "output smaller than 640x480", "tile size 0",
    // "screen point (640, 0) outside 640x480".
    std::string text() const;
};

// A panorama position: column 0..2047 and signed row.
struct PanoramaPoint {
    std::uint32_t column = 0;
    std::int32_t row = 0;
};

// A grid corner in panorama units: X with 65,536 units a column (a full turn
// is 2^27, read modulo), Y with 65,536 units a row.
struct WarpVertex {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(WarpVertex const&, WarpVertex const&) = default;
};

// The projection of a 2048-column panorama into the 640×480 view, cut into
// 40×30 blocks of 16×16 pixels whose corners are computed in the original
// program's mix of single and double precision. The engine writes `yaw` and
// `pitch` directly and sets `dirty`; the next use wraps and clamps them.
struct Warp {
    static constexpr std::size_t grid_rows = 31;
    static constexpr std::size_t grid_columns = 41;
    static constexpr std::size_t half_columns = 21;
    static constexpr std::uint32_t view_width = 640;
    static constexpr std::uint32_t view_height = 480;
    static constexpr std::uint32_t panorama_columns = 2048;
    static constexpr float default_hfov = 75.137f;

    // The key of the widened grid, compared bit for bit.
    struct WideKey {
        std::uint32_t yaw_bits = 0;
        std::uint32_t pitch_bits = 0;
        std::uint32_t hfov_bits = 0;
        std::size_t side_columns = 0;

        friend bool operator==(WideKey const&, WideKey const&) = default;
    };

    // The base grid, row-major: row k (screen y = 16k), vertex column c
    // (screen x = 16c) at k × 41 + c.
    std::array<WarpVertex, grid_rows * grid_columns> coords {};
    // The widened grid: 31 rows of 41 + 2 × side_columns vertices.
    std::vector<WarpVertex> wide_coords;
    std::optional<WideKey> wide_key;
    // Block columns added on each side for a window wider than 4:3.
    std::size_t side_columns = 0;

    float hfov = 0.0f;       // horizontal field of view, degrees
    float yaw = 0.0f;        // radians, kept in [0, two_pi)
    float pitch = 0.0f;      // radians, kept within ±0.9 × pitch_limit
    float pi = 0.0f;
    float two_pi = 0.0f;
    float pitch_limit = 0.0f;
    float x_scale = 0.0f;    // X units per radian
    std::array<float, grid_rows> row_angle {};
    std::array<float, grid_rows> row_secant {};
    std::array<float, half_columns> col_tan {};
    std::array<std::array<float, half_columns>, grid_rows> row_col_scale {};
    float tan_step = 0.0f;   // tangent per 16 screen pixels
    float v_scale = 0.0f;    // panorama rows per unit of sine of the elevation
    bool dirty = true;
    // The yaw, pitch and field of view (bit patterns) the base grid was
    // computed for: a still view marks it dirty each frame with the same
    // angles, and the same angles give the same grid.
    std::optional<std::array<std::uint32_t, 3>> coords_key;

    // Yaw and pitch 0, no widened grid, field of view 75.137 degrees.
    Warp();

    // The original program's π: in double 3.1415926535897927, one unit in
    // the last place below the double nearest π.
    static double exe_pi_double();
    // The same rounded to single precision (3.14159274).
    static float exe_pi();

    // Stores the field of view (degrees) and recomputes every table.
    void set_hfov(float h);
    // Recomputes the base grid when dirty.
    void update_coords();
    // Recomputes the base grid when dirty and the widened grid when its key changed.
    void update_wide();

    // The 640×480 RGB565 view, nearest sample, from an RGB565 panorama of 2048
    // columns a row. Samples outside the panorama are black.
    std::expected<void, WarpFault> render(std::span<const std::uint16_t> panorama, std::span<std::uint16_t> out);
    // The same for only the 16×16 blocks (block row × 40 + block) whose
    // entry in `only` is non-zero, leaving the others' pixels in `out` as
    // they are; every block when `only` is not one entry a block.
    std::expected<void, WarpFault> render_blocks(
        std::span<const std::uint16_t> panorama, std::span<std::uint16_t> out, std::span<const std::uint8_t> only);

    // The view with `tile` output pixels per block side, bilinear, from a
    // 0x00RRGGBB panorama of 2048 columns a row; the output is
    // (40 + 2 × side_columns) × tile pixels wide and 30 × tile high.
    std::expected<void, WarpFault> render_bilinear(
        std::span<const std::uint32_t> panorama, std::uint32_t tile, std::span<std::uint32_t> out);
    // The same from a panorama of doubled resolution (4096 columns a row).
    std::expected<void, WarpFault> render_bilinear_2x(
        std::span<const std::uint32_t> panorama, std::uint32_t tile, std::span<std::uint32_t> out);

    // The same for only the blocks (tile row × blocks a row + block) whose
    // entry in `only` is non-zero, leaving the others' pixels in `out` as
    // they are; every block when `only` is not one entry a block.
    std::expected<void, WarpFault> render_bilinear_blocks(std::span<const std::uint32_t> panorama, bool doubled, std::uint32_t tile,
        std::span<std::uint32_t> out, std::span<const std::uint8_t> only);

    // The part of the panorama (2,048 columns) whose pixels a block of the
    // bilinear view can read: `columns` columns from `column`, wrapping
    // around, and the rows `top` to `bottom`.
    struct BlockReach {
        std::uint32_t column = 0, columns = 0;
        std::int64_t top = 0, bottom = 0;
    };
    // One entry a block, in the order of `render_bilinear_blocks`.
    std::vector<BlockReach> block_reach();

    // Panorama pixels: the columns from `column_first` to before
    // `column_end` (0..2048, not wrapping) of the rows from `row_first` to
    // before `row_end`.
    struct PanoramaRect {
        std::uint64_t column_first = 0, column_end = 0;
        std::uint64_t row_first = 0, row_end = 0;
    };
    // One entry a block of the 640×480 view, in the order of
    // `render_blocks`: 1 where the block can read a pixel of `rect`.
    std::vector<std::uint8_t> view_blocks_reading(PanoramaRect const& rect);

    // The panorama position under a 640×480 screen point.
    std::expected<PanoramaPoint, WarpFault> map_screen_point(std::uint32_t x, std::uint32_t y);

    WarpVertex& vertex(std::size_t k, std::size_t c) { return coords[k * grid_columns + c]; }
    WarpVertex const& vertex(std::size_t k, std::size_t c) const { return coords[k * grid_columns + c]; }

    // Width in vertices of the widened grid.
    std::size_t wide_columns() const { return grid_columns + 2 * side_columns; }
};

} // namespace quelvara_engine
