// The cube panorama's cells, face pictures and coordinate mapping.
#include "quelvara4_engine/scene/cube.h"

#include "quelvara_codecs/bands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvara4_engine::cube {

namespace {

// Checks that an animation's quads tile the cube, then builds face pictures from the cells they
// yield. Background::from_anim cuts each index list into chunks of six and passes them to
// place_quad, which finds the face and cell, checks the texture coordinates and stores the slot.
// Only a background with every cell filled is returned, and fill_face_pictures copies its slots
// into the faces. The face frames are shared by face_uv, face_point and block_triangles, so cell
// lookup, directions and geometry agree on where u and v run.
constexpr auto const& kFaceTable = kFaceFrames;

// The frame edges are 1000 long, so an offset dotted with an edge is 1000 times the distance along
// it. An offset of 250 gives 250 × 1000 / 1000000 = 0.25.
constexpr double kEdgeSquared = 1000000.0;
// Texture texels per cell across a face: 13 cells of 60 texels.
constexpr double kTexelsAcross = 780.0;

// A single-precision number in its shortest form that reads back to the
// same value, with ".0" when it is whole, as the cell errors print them.
std::string float_text(float value)
{
    if (std::isnan(value))
        return "NaN";
    std::string text = fmt::format("{}", value);
    if (auto e = text.find("e+"); e != std::string::npos)
        text.erase(e + 1, 1);
    // The 'e' and 'i' keep exponents and "inf" from getting the suffix; "500" becomes "500.0".
    if (text.find_first_of(".ei") == std::string::npos)
        text += ".0";
    return text;
}

std::string positions_text(std::vector<quelvara4_data::anim::Vec3> const& corners)
{
    std::string text = "[";
    for (std::size_t k = 0; k < corners.size(); ++k) {
        if (k != 0)
            text += ", ";
        text += fmt::format("[{}, {}, {}]", float_text(corners[k][0]), float_text(corners[k][1]), float_text(corners[k][2]));
    }
    return text + "]";
}

CubeError not_a_cell(std::string text) { return { CubeError::Kind::NotACell, std::move(text), 0 }; }
CubeError not_a_slot(std::string text) { return { CubeError::Kind::NotASlot, std::move(text), 0 }; }

// Minimum and maximum that pass over not-a-number values.
double min_ignoring_nan(double a, double b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::min(a, b); }
double max_ignoring_nan(double a, double b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::max(a, b); }

// The face whose plane holds every corner, judged from the first corner.
std::optional<std::uint32_t> quad_face(std::vector<quelvara4_data::anim::Vec3> const& corners)
{
    // Needs at least one corner. The comparisons are exact, so a corner just short of 500 is off
    // the plane.
    auto const& first = corners.front();
    auto on_plane = [&](std::size_t axis) {
        if (std::fabs(first[axis]) != kHalfEdge)
            return false;
        return std::all_of(corners.begin(), corners.end(), [&](auto const& p) { return p[axis] == first[axis]; });
    };
    if (on_plane(0))
        return first[0] > 0 ? 5u : 4u;
    if (on_plane(1))
        return first[1] > 0 ? 0u : 1u;
    if (on_plane(2))
        return first[2] > 0 ? 3u : 2u;
    return std::nullopt;
}

// Checks one quad (a chunk of up to six indices) and stores its cell.
std::expected<void, CubeError> place_quad(std::string const& tile_name, std::uint16_t tile, double width, double height,
    quelvara4_data::anim::TileRange const& range, std::span<const std::uint32_t> chunk, std::array<Cell, kCells>& cells,
    std::uint32_t& filled)
{
    // The two triangles of a quad share corners: 0, 1, 2, 1, 3, 2 becomes 0, 1, 2, 3. From here on
    // order[k], corners[k] and uv[k] describe the same corner, so the three must keep one order.
    std::vector<std::uint32_t> order(chunk.begin(), chunk.end());
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());

    // An index past the lists cannot name a corner: the quad is refused
    // before anything is read through it.
    for (auto index : order) {
        if (index >= range.points.size() || index >= range.coords.size())
            return std::unexpected(not_a_cell(fmt::format("{} index {} past {} points and {} texture coordinates", tile_name,
                index, range.points.size(), range.coords.size())));
    }

    std::vector<quelvara4_data::anim::Vec3> corners;
    corners.reserve(order.size());
    for (auto index : order)
        corners.push_back(range.points[index]);

    auto face = quad_face(corners);
    if (!face)
        return std::unexpected(not_a_cell(fmt::format("{} {}", tile_name, positions_text(corners))));

    std::vector<std::pair<double, double>> uv;
    uv.reserve(corners.size());
    double umin = std::numeric_limits<double>::infinity();
    double vmin = umin;
    double umax = -umin;
    double vmax = -umin;
    for (auto const& p : corners) {
        auto [u, v] = face_uv(*face, p[0], p[1], p[2]);
        uv.emplace_back(u, v);
        umin = min_ignoring_nan(umin, u);
        umax = max_ignoring_nan(umax, u);
        vmin = min_ignoring_nan(vmin, v);
        vmax = max_ignoring_nan(vmax, v);
    }
    // A quad from u = 2/13 to 3/13 gives column 2 and an extent of exactly one cell. The range
    // tests also keep the later casts and the cell index within bounds.
    double column = std::round(umin * kGrid);
    double row = std::round(vmin * kGrid);
    bool one_cell = column >= 0 && column < kGrid && std::fabs((umax - umin) * kGrid - 1) < 0.0001 && row >= 0 && row < kGrid
        && std::fabs((vmax - vmin) * kGrid - 1) < 0.0001;
    if (!one_cell)
        return std::unexpected(not_a_cell(fmt::format("{} {}", tile_name, positions_text(corners))));

    // Texture coordinates must grow with u and v at 60 texels a cell,
    // neither turned nor mirrored.
    std::optional<std::size_t> reference;
    for (std::size_t k = 0; k < uv.size() && !reference; ++k) {
        if (uv[k].first == umin && uv[k].second == vmin)
            reference = k;
    }
    for (std::size_t k = 0; k < uv.size(); ++k) {
        // Without a corner at both minima, each corner is compared with itself. The texel
        // difference is then 0, so a corner at umax is about 60 texels off and the quad is
        // refused.
        std::size_t ref = reference.value_or(k);
        auto const& sk = range.coords[order[k]];
        auto const& sr = range.coords[order[ref]];
        // One cell is 1/13 of a face, hence 780 / 13 = 60 texels. A mirrored quad moves -60 where
        // +60 is due and misses by 120.
        double ds = (double(sk[0]) - double(sr[0])) * width - (uv[k].first - umin) * kTexelsAcross;
        double dt = (double(sk[1]) - double(sr[1])) * height - (uv[k].second - vmin) * kTexelsAcross;
        // Written as negated comparisons so that a not-a-number difference is refused too.
        if (!(std::fabs(ds) <= 0.001) || !(std::fabs(dt) <= 0.001))
            return std::unexpected(not_a_slot(fmt::format("{} orientation", tile_name)));
    }

    double smin = std::numeric_limits<double>::infinity();
    double tmax = -smin;
    for (auto index : order) {
        smin = min_ignoring_nan(smin, double(range.coords[index][0]) * width);
        tmax = max_ignoring_nan(tmax, double(range.coords[index][1]) * height);
    }
    double x = smin - kSlotBorder;
    // Texture t grows upwards while slot rows count from the top, so the largest t marks the top
    // edge. In a picture 512 high, tmax = 510 gives 512 - 510 - 2 = 0.
    double y = height - tmax - kSlotBorder;
    auto on_slot = [](double value) {
        double rounded = std::round(value);
        return rounded >= 0 && std::fabs(rounded - value) < 0.001 && std::fmod(rounded, double(kSlot)) == 0;
    };
    // Only multiples of 64 pass, within 0.001: 64.0004 is taken and 70 is refused. The slot is not
    // compared with the picture's size here; fill_face writes 0 for texels outside it.
    if (!on_slot(x) || !on_slot(y))
        return std::unexpected(not_a_slot(fmt::format("{} at {} {}", tile_name, x, y)));

    // Capped first, because converting a double beyond the 16-bit range is undefined.
    auto to_u16 = [](double value) { return static_cast<std::uint16_t>(std::min(std::round(value), 65535.0)); };
    auto& cell = cells[*face * kFaceCells + static_cast<std::uint32_t>(row) * kGrid + static_cast<std::uint32_t>(column)];
    // A second quad on the same cell replaces the first without counting again, so filled is the
    // number of distinct cells.
    if (cell.tile == kNoTile)
        ++filled;
    cell = Cell { tile, to_u16(x), to_u16(y) };
    return {};
}

} // namespace

std::string message(CubeError const& error)
{
    switch (error.kind) {
    case CubeError::Kind::NotACell:
        return fmt::format("quad not a cube cell: {}", error.text);
    case CubeError::Kind::NotASlot:
        return fmt::format("cell texels not a slot: {}", error.text);
    case CubeError::Kind::CellCount:
        break;
    }
    return fmt::format("{} distinct cells, not {}", error.count, kCells);
}

std::expected<Background, CubeError> Background::from_anim(quelvara4_data::anim::Anim const& anim,
    std::span<const std::pair<std::uint32_t, std::uint32_t>> sizes)
{
    Background background;
    std::uint32_t filled = 0;
    for (std::size_t i = 0; i < anim.tiles.size(); ++i) {
        if (i >= sizes.size())
            return std::unexpected(not_a_slot(fmt::format("tile {} has no picture", i)));
        // A cell names its tile in 16 bits, 0xFFFF meaning none; a tile past
        // that cannot be a cell's.
        if (i >= kNoTile)
            return std::unexpected(not_a_slot(fmt::format("tile {} past the cells' tile numbers", i)));
        auto const& tile = anim.tiles[i];
        double width = sizes[i].first;
        double height = sizes[i].second;
        for (auto const& range : tile.ranges) {
            std::span<const std::uint32_t> indices = range.indices;
            // A list whose length is no multiple of six ends in a shorter chunk, which is checked
            // like the others: 14 indices give 6, 6 and 2.
            for (std::size_t at = 0; at < indices.size(); at += 6) {
                auto chunk = indices.subspan(at, std::min<std::size_t>(6, indices.size() - at));
                if (auto placed = place_quad(tile.name, static_cast<std::uint16_t>(i), width, height, range, chunk,
                        background.m_cells, filled);
                    !placed)
                    return std::unexpected(placed.error());
            }
        }
    }
    if (filled != kCells)
        return std::unexpected(CubeError { CubeError::Kind::CellCount, {}, filled });
    return background;
}

namespace {

// Writes every pixel of face `f`: each 64 × 64 block from its cell's slot,
// the texels the slot's picture does not hold as 0.
void fill_face(Background const& background, std::span<const RgbPicture> tiles, std::uint32_t f, FacePicture& face)
{
    for (std::uint32_t r = 0; r < kGrid; ++r) {
        for (std::uint32_t c = 0; c < kGrid; ++c) {
            auto const& cell = background.cell(f, r, c);
            RgbPicture const* picture = cell.tile < tiles.size() ? &tiles[cell.tile] : nullptr;
            // A picture whose bytes fall short of its size gives what it holds.
            std::uint64_t rows = 0;
            std::uint32_t columns = 0;
            if (picture && picture->width != 0) {
                // Counts whole rows only: at 512 texels wide a row takes 1536 bytes, so 3000 bytes
                // hold one row. The zero-width test above keeps this from dividing by zero.
                std::uint64_t const rows_held = picture->rgb.size() / (std::uint64_t(picture->width) * 3);
                rows = std::min<std::uint64_t>(picture->height, rows_held);
                // The comparison comes first because the unsigned subtraction would wrap. A
                // picture 100 wide with the slot at 64 gives 36 columns.
                columns = picture->width > cell.x ? std::min(kSlot, picture->width - cell.x) : 0;
            }
            for (std::uint32_t k = 0; k < kSlot; ++k) {
                // Cell row 0 is at the bottom but picture rows run from the top: r = 0 starts at
                // row 768 and r = 12 at row 0.
                auto* out = &face[std::size_t(kFacePixels - kSlot - kSlot * r + k) * kFacePixels + kSlot * c];
                std::uint64_t const ty = std::uint64_t(cell.y) + k;
                std::uint32_t const held = ty < rows ? columns : 0;
                if (held != 0) {
                    auto const* in = picture->rgb.data() + (ty * picture->width + cell.x) * 3;
                    for (std::uint32_t l = 0; l < held; ++l)
                        out[l] = (std::uint32_t(in[3 * l]) << 16) | (std::uint32_t(in[3 * l + 1]) << 8) | in[3 * l + 2];
                }
                // Clears the rest of the row, or all of it when held is 0; a reused buffer would
                // otherwise show old pixels.
                std::fill(out + held, out + kSlot, 0u);
            }
        }
    }
}

} // namespace

void fill_face_pictures(Background const& background, std::span<const RgbPicture> tiles, std::array<FacePicture, kFaces>& faces)
{
    // Every pixel is written below, so a kept buffer is only resized.
    for (auto& face : faces)
        face.resize(std::size_t(kFacePixels) * kFacePixels);
    // Each piece writes its own face and only reads the shared inputs, so the pieces need no lock.
    // The buffers are sized beforehand.
    quelvara_codecs::run_pieces(kFaces, [&](std::size_t f) {
        fill_face(background, tiles, static_cast<std::uint32_t>(f), faces[f]);
    });
}

std::array<FacePicture, kFaces> face_pictures(Background const& background, std::span<const RgbPicture> tiles)
{
    std::array<FacePicture, kFaces> faces;
    fill_face_pictures(background, tiles, faces);
    return faces;
}

std::pair<double, double> face_uv(std::uint32_t face, double x, double y, double z)
{
    // A face above 5 uses the frame of face 5 instead of reading past the table.
    auto const& frame = kFaceTable[std::min(face, kFaces - 1)];
    double dx = x - double(frame.origin[0]);
    double dy = y - double(frame.origin[1]);
    double dz = z - double(frame.origin[2]);
    double u = (dx * double(frame.u[0]) + dy * double(frame.u[1]) + dz * double(frame.u[2])) / kEdgeSquared;
    double v = (dx * double(frame.v[0]) + dy * double(frame.v[1]) + dz * double(frame.v[2])) / kEdgeSquared;
    return { u, v };
}

std::optional<FacePoint> face_point(double x, double y, double z)
{
    double ax = std::fabs(x);
    double ay = std::fabs(y);
    double az = std::fabs(z);
    std::uint32_t face = 0;
    double along = 0;
    // Ties go to y, then z, then x, so (1, 1, 1) meets face 0.
    if (ay >= ax && ay >= az) {
        face = y > 0 ? 0 : 1;
        along = ay;
    } else if (az >= ax) {
        face = z < 0 ? 2 : 3;
        along = az;
    } else {
        face = x < 0 ? 4 : 5;
        along = ax;
    }
    // Stretches the direction until its largest component is 500. (2, 1, 0) picks face 5 with s =
    // 250, giving the point (500, 250, 0) and u = 0.5, v = 0.75. The zero direction makes s
    // infinite.
    double s = 500.0 / along;
    if (!std::isfinite(s))
        return std::nullopt;
    auto [u, v] = face_uv(face, s * x, s * y, s * z);
    // Catches what a finite s lets through: an infinite component gives s = 0, and 0 times
    // infinity is not a number.
    if (!std::isfinite(u) || !std::isfinite(v))
        return std::nullopt;
    return FacePoint { face, u, v };
}

std::array<Triangle, 2> block_triangles(std::uint32_t face, std::uint32_t i, std::uint32_t j, std::uint32_t n)
{
    if (face >= kFaces)
        return {};
    auto const& frame = kFaceTable[face];
    float step = 1000.0f / float(n);
    // A grid corner depends only on face, a, b and n, so neighbouring blocks compute shared
    // corners identically. n must not be 0. On face 2 with n = 2, corner (1, 0) is (0, -500,
    // -500).
    auto at = [&](std::uint32_t a, std::uint32_t b) {
        float fa = float(a) * step / 1000.0f;
        float fb = float(b) * step / 1000.0f;
        Corner p;
        for (std::size_t k = 0; k < 3; ++k)
            p[k] = frame.origin[k] + frame.u[k] * fa + frame.v[k] * fb;
        return p;
    };
    return { { { at(i, j), at(i + 1, j), at(i, j + 1) }, { at(i + 1, j), at(i + 1, j + 1), at(i, j + 1) } } };
}

} // namespace quelvara4_engine::cube
