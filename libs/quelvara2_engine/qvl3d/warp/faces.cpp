// Back faces and the polygon output of the panorama models.
#include "quelvara2_engine/qvl3d/warp/faces.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/raster3d/pii.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::qvl3d::warp {

namespace {

constexpr std::string_view kLog = "quelvara2_engine::qvl3d::warp";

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
    if (warned.size() != model.textures.size() + 1)
        warned.assign(model.textures.size() + 1, 0);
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

void back_faces(std::uint8_t fpu, Mesh const& mesh, std::array<double, 3> const& eye, bool clip_tests, std::span<std::uint8_t> vertex_flags,
    std::span<std::uint8_t> face_flags)
{
    camera::Fpu const f(fpu);
    std::size_t const count = std::min({ mesh.faces.size(), mesh.planes.size(), face_flags.size() });
    std::size_t const vertices = std::min(mesh.vertices.size(), vertex_flags.size());
    auto const [ex, ey, ez] = eye;
    for (std::size_t i = 0; i < count; ++i) {
        face_flags[i] = kHidden;
        auto const [nx, ny, nz, d] = mesh.planes[i];
        double const t = f.add(f.add(f.mul(ex, nx), f.mul(ey, ny)), f.mul(ez, nz));
        if (!(t >= d))
            continue; // seen from behind, or not a number
        auto const [a, b, c] = mesh.faces[i];
        if (a >= vertices || b >= vertices || c >= vertices)
            continue;
        if (!clip_tests) {
            face_flags[i] = 0;
            vertex_flags[a] = vertex_flags[b] = vertex_flags[c] = kUsed;
            continue;
        }
        if ((vertex_flags[a] & vertex_flags[b] & vertex_flags[c] & kSides) != 0)
            continue; // wholly outside one plane
        vertex_flags[a] |= kUsed;
        vertex_flags[b] |= kUsed;
        vertex_flags[c] |= kUsed;
        face_flags[i] = static_cast<std::uint8_t>(vertex_flags[a] | vertex_flags[b] | vertex_flags[c]);
    }
}

void draw_faces(Model& model, Mesh const& mesh, std::int32_t keyed, Target& target, ObjectStage& stage, DeferredFaces* later)
{
    std::size_t const face_count = std::min(mesh.faces.size(), stage.face_flags.size());
    std::size_t first = 0;
    for (auto const& run : mesh.runs) {
        std::size_t const end = first + std::min(run.faces, face_count - std::min(first, face_count));
        Tga const* texture = nullptr;
        if (run.material && *run.material < model.textures.size() && model.textures[*run.material])
            texture = &*model.textures[*run.material];
        for (std::size_t i = first; i < end; ++i) {
            std::uint8_t const flag = stage.face_flags[i];
            if ((flag & kHidden) != 0)
                continue;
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

std::uint32_t DeferredFaces::shares(std::size_t workers)
{
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(workers, 1, quelvara_base::kPoolShares));
}

void DeferredFaces::draw(Target& target, std::size_t workers)
{
    draw(target, workers, [](std::size_t) { });
}

raster3d::ii::RowShare DeferredFaces::rows(std::size_t k)
{
    if (k + 1 >= m_bands.size())
        return { 1, 0, 0, 0, nullptr };
    return { 1, 0, m_bands[k], m_bands[k + 1], m_spans.data() };
}

void DeferredFaces::plan_bands(std::uint32_t height, std::uint32_t step)
{
    // Each face's rows, from its highest corner to its lowest, counted in a
    // table of differences, then summed; the bands part the sum evenly.
    // Only the work's balance depends on this, never a pixel.
    m_rows.assign(std::size_t(height) + 1, 0);
    m_spans.assign(height, {});
    double const bottom = static_cast<double>(height);
    for (auto const& face : faces) {
        auto const [low, high] = std::minmax({ face.corners[0].y, face.corners[1].y, face.corners[2].y });
        if (!(low <= high))
            continue; // not a number
        double const first = std::clamp(std::floor(low + 0.5), 0.0, bottom), end = std::clamp(std::floor(high + 0.5), 0.0, bottom);
        m_rows[quelvara_base::to_u32(first)] += 1;
        m_rows[quelvara_base::to_u32(end)] -= 1;
    }
    std::uint64_t total = 0;
    for (std::size_t y = 0; y < height; ++y) {
        if (y > 0)
            m_rows[y] += m_rows[y - 1];
        total += m_rows[y];
    }
    m_bands.assign(std::size_t(step) + 1, height);
    m_bands[0] = 0;
    std::uint64_t sum = 0;
    std::size_t k = 1;
    for (std::uint32_t y = 0; y < height && k < step; ++y) {
        sum += m_rows[y];
        while (k < step && sum * step >= total * k)
            m_bands[k++] = y + 1;
    }
}

void DeferredFaces::draw(Target& target, std::size_t workers, quelvara_base::TaskRef then)
{
    std::uint32_t const step = shares(workers);
    plan_bands(static_cast<std::uint32_t>(std::min<std::uint64_t>(target.height, 0xFFFFFFFFu)), step);
    auto share = [&](std::size_t k) {
        raster3d::ii::RowShare const rows = this->rows(k);
        for (auto const& face : faces) {
            // The rasteriser converts the corners in place.
            auto corners = face.corners;
            raster3d::RasterTexture<std::uint16_t> const tex { face.texture->pixels, face.texture->width, face.texture->height };
            raster3d::ii::draw_polygon_keyed(corners, tex, face.keyed, 0, target, rows);
        }
        then(k);
    };
    if (step == 1)
        share(0);
    else
        quelvara_base::run_shares(step, share);
    faces.clear();
}

void PixelBox::add(PixelBox const& other)
{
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
    if (!std::isfinite(x) || !std::isfinite(y)) {
        unbounded = true;
        return;
    }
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
    PixelBox box { clamp(std::floor(r.left - kMargin), width), clamp(std::floor(r.top - kMargin), height),
        clamp(std::ceil(r.right + kMargin) + 1.0, width), clamp(std::ceil(r.bottom + kMargin) + 1.0, height) };
    return box.empty() ? PixelBox {} : box;
}

void Model::report_refusals()
{
    if (refusals.unlogged != 0)
        quelvara_base::log::warn(kLog, "Qvl3D faces not drawn since the last view, not logged one by one: {}", refusals.unlogged);
    refusals.unlogged = 0;
    std::fill(refusals.warned.begin(), refusals.warned.end(), std::uint8_t(0));
}

} // namespace quelvara2_engine::qvl3d::warp
