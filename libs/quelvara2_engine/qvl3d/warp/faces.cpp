// Back faces and the polygon output of the panorama models.
#include "quelvara2_engine/qvl3d/warp/faces.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/raster3d/pii.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/worker_pool.h"

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::qvl3d::warp {

namespace {

// Decides which triangles of a mesh can be drawn, passes them to the keyed rasteriser at once or
// through a deferred list, and works out the pixels they may have touched. back_faces has to run
// before draw_faces, which trusts the face flags it leaves in the stage and the corner indices it
// has checked. Deferred faces wait in DeferredFaces until draw_tiles splits the rows into bands,
// bins the faces by tile and draws each band into buffers of its own share. Along the way
// draw_faces widens the stage's reach, which written_box later turns into a pixel box. Faces that
// cannot be drawn are counted in the model until report_refusals.
constexpr std::string_view kLog = "quelvara2_engine::qvl3d::warp";

// The values are bits combined in one byte per material slot, so a new kind needs an unused power
// of two.
enum class Refusal : std::uint8_t {
    NearFar = 1,
    NoMap = 2,
};

// The first refusal of a kind for a material of the model is logged; the
// rest wait, counted, for the next view entry. Logging every refused face
// of every frame would flood the log at 60 frames a second.
void refuse(Model& model, std::optional<std::size_t> material, Refusal kind)
{
    auto& warned = model.refusals.warned;
    // Resizing the table also forgets what was already warned about; Model::load gives it this
    // size, so normally it is left alone.
    if (warned.size() != model.textures.size() + 1)
        warned.assign(model.textures.size() + 1, 0);
    // Faces without a material, or with an index past the textures, share the extra last slot.
    std::size_t const slot = material && *material < model.textures.size() ? *material : model.textures.size();
    auto const bit = static_cast<std::uint8_t>(kind);
    if ((warned[slot] & bit) != 0) {
        ++model.refusals.unlogged;
        return;
    }
    warned[slot] |= bit;
    if (kind == Refusal::NearFar)
        quelvara_base::log::warn(kLog, "Qvl3D face crossing the near or far plane: not drawn");
    else
        quelvara_base::log::warn(kLog, "Qvl3D material without its map: face not drawn");
}

} // namespace

// Expects the clip bits of each vertex already in vertex_flags when clip_tests is set, and adds
// kUsed to the vertices of the faces it keeps. Each face examined ends as kHidden, as 0 (no clip
// tests), or as the union of its corners' flags.
void back_faces(std::uint8_t fpu, Mesh const& mesh, std::array<double, 3> const& eye, bool clip_tests, std::span<std::uint8_t> vertex_flags,
    std::span<std::uint8_t> face_flags)
{
    camera::Fpu const f(fpu);
    std::size_t const count = std::min({ mesh.faces.size(), mesh.planes.size(), face_flags.size() });
    std::size_t const vertices = std::min(mesh.vertices.size(), vertex_flags.size());
    auto const [ex, ey, ez] = eye;
    for (std::size_t i = 0; i < count; ++i) {
        // Hidden is the starting state, so every early continue below leaves the face undrawn.
        face_flags[i] = kHidden;
        auto const [nx, ny, nz, d] = mesh.planes[i];
        // The eye's distance along the normal, compared with the plane's d: with normal (0, 0, 1)
        // and d = 2, an eye at z = 5 sees the front and one at z = 1 does not. An eye exactly in
        // the plane counts as in front.
        double const t = f.add(f.add(f.mul(ex, nx), f.mul(ey, ny)), f.mul(ez, nz));
        if (!(t >= d))
            continue; // seen from behind, or not a number
        auto const [a, b, c] = mesh.faces[i];
        // draw_faces indexes the projected vertices without a check of its own, so a corner out of
        // range must stay hidden here.
        if (a >= vertices || b >= vertices || c >= vertices)
            continue;
        // Plain assignment drops any clip bits the vertices held, and a face flag of 0 passes both
        // flag tests in draw_faces.
        if (!clip_tests) {
            face_flags[i] = 0;
            vertex_flags[a] = vertex_flags[b] = vertex_flags[c] = kUsed;
            continue;
        }
        // A bit survives the AND only if all three corners lie beyond the same plane: 0x01, 0x03
        // and 0x81 give 0x01 and the face is dropped, while 0x01, 0x02 and 0x04 give 0 and it is
        // kept. The mask removes kUsed, which earlier faces may have set on shared vertices.
        if ((vertex_flags[a] & vertex_flags[b] & vertex_flags[c] & kSides) != 0)
            continue; // wholly outside one plane
        vertex_flags[a] |= kUsed;
        vertex_flags[b] |= kUsed;
        vertex_flags[c] |= kUsed;
        // The OR lets a single corner past the near or far plane mark the face: 0x80, 0x81 and
        // 0x90 give 0x91, whose kNear bit makes draw_faces refuse it. Side bits alone do not stop
        // the drawing.
        face_flags[i] = static_cast<std::uint8_t>(vertex_flags[a] | vertex_flags[b] | vertex_flags[c]);
    }
}

void draw_faces(Model& model, Mesh const& mesh, std::int32_t keyed, Target& target, ObjectStage& stage, DeferredFaces* later)
{
    std::size_t const face_count = std::min(mesh.faces.size(), stage.face_flags.size());
    std::size_t first = 0;
    for (auto const& run : mesh.runs) {
        // Runs follow one another in the face list, and their counts come from the material bytes,
        // so they are cut at the faces there are. With 10 faces and runs of 6 and 8, the second
        // covers faces 6 to 9 and later runs are empty.
        std::size_t const end = first + std::min(run.faces, face_count - std::min(first, face_count));
        Tga const* texture = nullptr;
        if (run.material && *run.material < model.textures.size() && model.textures[*run.material])
            texture = &*model.textures[*run.material];
        for (std::size_t i = first; i < end; ++i) {
            std::uint8_t const flag = stage.face_flags[i];
            if ((flag & kHidden) != 0)
                continue;
            // Tested before the texture, so a face that fails both ways counts as crossing; the
            // stage counts every such face, even when the log stays quiet.
            if ((flag & (kNear | kFar)) != 0) {
                ++stage.crossing;
                refuse(model, run.material, Refusal::NearFar);
                continue;
            }
            if (!texture) {
                refuse(model, run.material, Refusal::NoMap);
                continue;
            }
            std::array<raster3d::RasterVertex, 3> corners;
            for (std::size_t k = 0; k < 3; ++k) {
                auto const& p = stage.projected[mesh.faces[i][k]];
                auto const& uv = mesh.corner_uvs[i][k];
                corners[k] = { p[0], p[1], p[2], uv[0], uv[1] };
                // Added before the deferred branch, so written_box gives the same answer whether
                // the face is drawn now or later.
                stage.reach.add(p[0], p[1]);
            }
            if (later) {
                later->faces.push_back({ corners, texture, static_cast<std::uint16_t>(keyed & 1) });
                continue;
            }
            raster3d::RasterTexture<std::uint16_t> const tex { texture->pixels, texture->width, texture->height };
            raster3d::ii::draw_polygon_keyed(corners, tex, static_cast<std::uint16_t>(keyed & 1), 0, target);
        }
        first += std::min(run.faces, face_count - std::min(first, face_count));
    }
}

void DeferredFaces::plan_bands(std::uint32_t height, std::uint32_t step)
{
    // Each face's rows, from its highest corner to its lowest, counted in a
    // table of differences, then summed; the bands part the sum evenly.
    // Only the work's balance depends on this, never a pixel.
    m_rows.assign(std::size_t(height) + 1, 0);
    double const bottom = static_cast<double>(height);
    for (auto const& face : faces) {
        auto const [low, high] = std::minmax({ face.corners[0].y, face.corners[1].y, face.corners[2].y });
        if (!(low <= high))
            continue; // not a number
        double const first = std::clamp(std::floor(low + 0.5), 0.0, bottom), end = std::clamp(std::floor(high + 0.5), 0.0, bottom);
        // One is added at the first row and taken off after the last: corners from 10.2 to 13.6
        // add at row 10 and subtract at row 14, covering rows 10 to 13. A face wholly above or
        // below the picture cancels itself out. The unsigned subtraction may wrap, but the running
        // sum wraps back.
        m_rows[quelvara_base::to_u32(first)] += 1;
        m_rows[quelvara_base::to_u32(end)] -= 1;
    }
    std::uint64_t total = 0;
    for (std::size_t y = 0; y < height; ++y) {
        if (y > 0)
            m_rows[y] += m_rows[y - 1];
        total += m_rows[y];
    }
    // Bands that are never assigned below start and end at the bottom, and the last entry stays at
    // height, so the bands cover every row.
    m_bands.assign(std::size_t(step) + 1, height);
    m_bands[0] = 0;
    std::uint64_t sum = 0;
    std::size_t k = 1;
    for (std::uint32_t y = 0; y < height && k < step; ++y) {
        sum += m_rows[y];
        // A loop, as one heavy row can pass several thresholds and leave empty bands. Row sums 1,
        // 3, 3, 1 for two shares: after row 1 the sum is 4, and 4 * 2 reaches the total of 8, so
        // the second band starts at row 2.
        while (k < step && sum * step >= total * k)
            m_bands[k++] = y + 1;
    }
}

namespace {

// The threads the rows are shared between for `workers`.
std::uint32_t shares(std::size_t workers)
{
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(workers, 1, quelvara_base::kPoolShares));
}

// The rows a face may draw, with a row more each way for the rounding of
// its corners; every row where a corner's row cannot be told from its
// position (not a number, or past 2^30 either way: the rasteriser then
// takes a row far outside the picture).
struct FaceRows {
    std::uint32_t first = 0, end = 0;
};

FaceRows face_rows(DeferredFace const& face, std::uint32_t height)
{
    auto const [low, high] = std::minmax({ face.corners[0].y, face.corners[1].y, face.corners[2].y });
    if (!(low > -0x1p30 && high < 0x1p30))
        return { 0, height };
    double const bottom = static_cast<double>(height);
    // Corners from 10.2 to 13.6 give rows 9 to 15, end being 16. This must not be too narrow,
    // since a face left out of a tile's bin loses its pixels there; plan_bands can do without the
    // margin.
    double const first = std::clamp(std::floor(low + 0.5) - 1.0, 0.0, bottom), end = std::clamp(std::floor(high + 0.5) + 2.0, 0.0, bottom);
    return { quelvara_base::to_u32(first), quelvara_base::to_u32(end) };
}

} // namespace

void DeferredFaces::bin_faces(std::uint32_t height, std::uint32_t tile_rows)
{
    // A counting sort of the faces by tile, each tile's faces in drawing order.
    std::size_t const tiles = (std::size_t(height) + tile_rows - 1) / tile_rows;
    m_bin_start.assign(tiles + 1, 0);
    for (auto const& face : faces) {
        FaceRows const rows = face_rows(face, height);
        // Counted one place on, so that the running sum turns the counts into starts. As rows.end
        // never exceeds height, t stays below the number of tiles; a face spanning several tiles
        // is entered in each.
        for (std::uint32_t t = rows.first / tile_rows; std::uint64_t(t) * tile_rows < rows.end; ++t)
            ++m_bin_start[t + 1];
    }
    for (std::size_t t = 0; t < tiles; ++t)
        m_bin_start[t + 1] += m_bin_start[t];
    m_binned.resize(m_bin_start[tiles]);
    // Each tile's start serves as its cursor, then moves back one tile.
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // The rows must come out exactly as in the counting pass, or the cursors would run into
        // the next tile's entries.
        FaceRows const rows = face_rows(faces[i], height);
        for (std::uint32_t t = rows.first / tile_rows; std::uint64_t(t) * tile_rows < rows.end; ++t)
            m_binned[m_bin_start[t]++] = static_cast<std::uint32_t>(i);
    }
    // Filling moves each start to its tile's end: starts 0, 2, 5 become 2, 5, 5, and shifting from
    // the top down restores 0, 2, 5.
    for (std::size_t t = tiles; t > 0; --t)
        m_bin_start[t] = m_bin_start[t - 1];
    m_bin_start[0] = 0;
}

void DeferredFaces::draw_tiles(std::uint32_t width, std::uint32_t height, std::size_t workers, quelvara_base::FunctionRef<void(Tile const&)> then,
    std::uint32_t tile_rows)
{
    std::uint32_t const step = shares(workers);
    tile_rows = std::clamp<std::uint32_t>(tile_rows, 1, std::max<std::uint32_t>(height, 1));
    plan_bands(height, step);
    bin_faces(height, tile_rows);
    std::size_t const tile_pixels = std::size_t(width) * tile_rows;
    // Grown before any share runs, because the shares hold references into this list.
    if (m_tiles.size() < step)
        m_tiles.resize(step);
    for (std::size_t k = 0; k < step; ++k) {
        TileBuffers& b = m_tiles[k];
        // Only a change of size clears the buffers. The depths are already zero from the previous
        // tiles, but the pixels are not wiped, so outside a row's span they may be left over from
        // another tile.
        if (b.depths.size() != tile_pixels) {
            b.pixels.assign(tile_pixels, 0);
            b.depths.assign(tile_pixels, 0);
        }
        b.spans.resize(tile_rows);
    }
    auto share = [&](std::size_t k) {
        TileBuffers& b = m_tiles[k];
        std::uint32_t const band_first = m_bands[k], band_end = m_bands[k + 1];
        // Tiles are aligned to the picture, not to the band, so two shares may each draw part of
        // one. With 64 rows a tile and bands meeting at row 100, one share draws rows 64 to 99 and
        // the next rows 100 to 127.
        for (std::uint64_t t = band_first / tile_rows; t * tile_rows < band_end; ++t) {
            // The callback is not called for such a tile, so its rows must already hold what the
            // caller wants there.
            if (m_bin_start[t] == m_bin_start[t + 1])
                continue; // no face reaches the tile
            auto const first = static_cast<std::uint32_t>(std::max<std::uint64_t>(t * tile_rows, band_first));
            auto const end = static_cast<std::uint32_t>(std::min<std::uint64_t>(t * tile_rows + tile_rows, band_end));
            std::fill(b.spans.begin(), b.spans.end(), raster3d::ii::RowSpan {});
            raster3d::ii::RowShare const rows { first, end, b.spans.data(), first };
            Target target { b.pixels, b.depths, width, height };
            for (std::uint32_t n = m_bin_start[t]; n < m_bin_start[t + 1]; ++n) {
                DeferredFace const& face = faces[m_binned[n]];
                // The rasteriser converts the corners in place.
                auto corners = face.corners;
                raster3d::RasterTexture<std::uint16_t> const tex { face.texture->pixels, face.texture->width, face.texture->height };
                raster3d::ii::draw_polygon_keyed(corners, tex, face.keyed, 0, target, rows);
            }
            std::size_t const held = end - first;
            // The spans point into this share's buffers, which the next tile reuses, so the
            // callback has to take what it needs before returning. With several shares, calls for
            // different rows can run at the same time.
            then(Tile { std::span<const std::uint16_t>(b.pixels).first(held * width), std::span<const std::uint32_t>(b.depths).first(held * width), width,
                first, end, std::span<const raster3d::ii::RowSpan>(b.spans).first(held) });
            // The depths the drawing set go back to zero for the next tile.
            for (std::size_t r = 0; r < held; ++r) {
                // Clearing just the drawn columns keeps the depths zero between tiles without
                // wiping the whole buffer: with width 640, row 3 and span 10 to 20, entries 1930
                // to 1939 are reset.
                raster3d::ii::RowSpan const& span = b.spans[r];
                if (span.left < span.right)
                    std::fill(b.depths.begin() + static_cast<std::ptrdiff_t>(r * width + span.left),
                        b.depths.begin() + static_cast<std::ptrdiff_t>(r * width + span.right), 0u);
            }
        }
    };
    if (step == 1)
        share(0);
    else
        quelvara_base::run_shares(step, share);
    faces.clear();
}

void PixelBox::add(PixelBox const& other)
{
    // An empty box must not take part in the minimum: its zeros would stretch a box at (10, 10)
    // back to the corner of the picture.
    if (other.empty())
        return;
    if (empty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void Reach::add(float x, float y)
{
    // The flag stays set whatever is added later, and written_box tests it before any, so one such
    // corner is enough to claim the whole target.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        unbounded = true;
        return;
    }
    // The first corner sets all four sides; the initial zeros are not a point that was reached.
    if (!any) {
        left = right = x;
        top = bottom = y;
        any = true;
        return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
}

PixelBox written_box(ObjectStage const& stage, std::uint32_t width, std::uint32_t height)
{
    Reach const& r = stage.reach;
    if (r.unbounded)
        return { 0, 0, width, height };
    if (!r.any)
        return {};
    // The rasteriser reads each corner half a pixel on and truncates; the
    // edges it steps may stray a rounding past their corners.
    constexpr double kMargin = 2.0;
    auto clamp = [](double v, std::uint32_t most) { return std::min(quelvara_base::to_u32(v), most); };
    // Right and bottom are exclusive, hence the extra one: corners from 10.25 to 20.5 give columns
    // 8 to 23, right being 24.
    PixelBox box { clamp(std::floor(r.left - kMargin), width), clamp(std::floor(r.top - kMargin), height),
        clamp(std::ceil(r.right + kMargin) + 1.0, width), clamp(std::ceil(r.bottom + kMargin) + 1.0, height) };
    // Faces wholly past an edge collapse to a box of no width or height, such as 640 to 640, and
    // are returned as the default box so that comparisons treat all empty results alike.
    return box.empty() ? PixelBox {} : box;
}

void Model::report_refusals()
{
    if (refusals.unlogged != 0)
        quelvara_base::log::warn(kLog, "Qvl3D faces not drawn since the last view, not logged one by one: {}", refusals.unlogged);
    refusals.unlogged = 0;
    // The table keeps its size and loses its bits, so the next refusal of each kind is logged
    // again for each slot.
    std::fill(refusals.warned.begin(), refusals.warned.end(), std::uint8_t(0));
}

} // namespace quelvara2_engine::qvl3d::warp
