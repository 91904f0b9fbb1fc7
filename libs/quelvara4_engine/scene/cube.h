// The cube panorama of a 3D-edition scene: the check that a background
// animation's quads form the cube's 1,014 cells, where each cell's texels
// lie in the tile pictures, the six face pictures built from them, and the
// cube's coordinate mapping that the renderers and picking share.
#pragma once

#include "quelvara4_data/anim.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara4_engine::cube {

// The cube spans -500 .. 500 on each axis around the viewer at the origin.
inline constexpr float kHalfEdge = 500.0f;
// Each face is cut into kGrid × kGrid cells.
inline constexpr std::uint32_t kGrid = 13;
inline constexpr std::uint32_t kFaces = 6;
inline constexpr std::uint32_t kFaceCells = kGrid * kGrid;
inline constexpr std::uint32_t kCells = kFaces * kFaceCells; // 1,014
// A cell's slot in its tile picture: 64 × 64 texels, the picture proper the
// inner 60 × 60 with a 2-texel border.
inline constexpr std::uint32_t kSlot = 64;
inline constexpr std::uint32_t kSlotBorder = 2;
// A face picture is kFacePixels × kFacePixels.
inline constexpr std::uint32_t kFacePixels = kGrid * kSlot; // 832
// The tile of a cell not yet filled.
inline constexpr std::uint16_t kNoTile = 0xFFFF;

using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

// A face of the cube: its corner where u = v = 0 and the edges along which
// u and v grow, each 1000 long.
struct FaceFrame {
    Corner origin;
    Corner u;
    Corner v;
};

inline constexpr std::array<FaceFrame, kFaces> kFaceFrames { {
    { { -500, 500, -500 }, { 1000, 0, 0 }, { 0, 0, 1000 } },  // 0: y = +500
    { { -500, -500, 500 }, { 1000, 0, 0 }, { 0, 0, -1000 } }, // 1: y = -500
    { { -500, -500, -500 }, { 1000, 0, 0 }, { 0, 1000, 0 } }, // 2: z = -500
    { { 500, -500, 500 }, { -1000, 0, 0 }, { 0, 1000, 0 } },  // 3: z = +500
    { { -500, -500, 500 }, { 0, 0, -1000 }, { 0, 1000, 0 } }, // 4: x = -500
    { { 500, -500, -500 }, { 0, 0, 1000 }, { 0, 1000, 0 } },  // 5: x = +500
} };

// Where a cell's texels lie: the tile (and its decoded picture) and the
// top-left texel of its slot, rows counted from the picture's top.
struct Cell {
    std::uint16_t tile = kNoTile;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(Cell const&, Cell const&) = default;
};

// Why a background animation is not the cube.
struct CubeError {
    enum class Kind : std::uint8_t {
        NotACell,  // a quad off the cube's faces or not exactly one cell
        NotASlot,  // a cell's texels not on a 64 × 64 slot, or turned
        CellCount, // fewer than 1,014 distinct cells
    };
    Kind kind = Kind::NotACell;
    std::string text;        // NotACell, NotASlot
    std::uint32_t count = 0; // CellCount
    friend bool operator==(CubeError const&, CubeError const&) = default;
};

// "quad not a cube cell: …", "cell texels not a slot: …" or
// "N distinct cells, not 1014".
std::string message(CubeError const& error);

// A decoded tile picture: 3 bytes (R, G, B) a texel, rows top first.
struct RgbPicture {
    std::span<const std::uint8_t> rgb;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One face picture: kFacePixels² pixels 0x00RRGGBB, rows top first.
using FacePicture = std::vector<std::uint32_t>;

// The 1,014 cells, face-major: face f, row r, column c is f × 169 + r × 13 + c.
class Background {
public:
    // Checks the background animation's quads against the cube and records
    // each cell's slot; `sizes` holds each tile picture's (width, height).
    static std::expected<Background, CubeError> from_anim(quelvara4_data::anim::Anim const& anim,
        std::span<const std::pair<std::uint32_t, std::uint32_t>> sizes);

    Cell const& cell(std::uint32_t face, std::uint32_t row, std::uint32_t column) const
    {
        return m_cells[face * kFaceCells + row * kGrid + column];
    }
    std::array<Cell, kCells> const& cells() const { return m_cells; }

private:
    std::array<Cell, kCells> m_cells {};
};

// The six face pictures, face 0 to 5: cell (r, c) is the 64 × 64 block at
// top row 768 − 64r and left column 64c (cell row 0 at the bottom). Texels
// outside a tile picture, and cells whose tile has no picture, stay 0.
std::array<FacePicture, kFaces> face_pictures(Background const& background, std::span<const RgbPicture> tiles);
// The same pictures written into `faces`, whose buffers are reused: every
// pixel is written, the faces on the shared worker pool.
void fill_face_pictures(Background const& background, std::span<const RgbPicture> tiles, std::array<FacePicture, kFaces>& faces);

struct FacePoint {
    std::uint32_t face = 0;
    double u = 0; // 0 .. 1 along the face's U edge
    double v = 0; // 0 .. 1 along the face's V edge
};

// The face a direction from the viewer meets and the point's face
// coordinates; none for the zero direction and non-finite results.
std::optional<FacePoint> face_point(double x, double y, double z);

// Face coordinates (u, v) of a point on face `face` (0 .. 5).
std::pair<double, double> face_uv(std::uint32_t face, double x, double y, double z);

// The two triangles of block (column i, row j) of an n × n grid on a face.
// Faces above 5 give two triangles at the origin (callers filter them).
std::array<Triangle, 2> block_triangles(std::uint32_t face, std::uint32_t i, std::uint32_t j, std::uint32_t n);

} // namespace quelvara4_engine::cube
