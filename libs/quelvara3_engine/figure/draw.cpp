// Drawing a figure scene: each mesh transformed by the talking heads' second
// path (a skinned mesh bone by bone), back faces dropped, corners projected
// and handed to the linear rasteriser against the view's depth values; the
// optional polygon log records every front-facing triangle.
#include "quelvara3_engine/figure/scene.h"

#include "quelvara2_engine/raster3d/pii.h"
#include "quelvara3_engine/figure/tz.h"
#include "quelvara_base/log.h"

#include <bit>
#include <cstring>

namespace quelvara3_engine::figure {

namespace head = quelvara2_engine::head;
namespace raster3d = quelvara2_engine::raster3d;

namespace {

// Both public draws feed one template, which takes the meshes in turn: nodes are brought up to
// date, vertices become points with clip codes, the codes decide whether the whole mesh is
// dropped, and the remaining faces go to the log and then to the rasteriser. A node has to be
// updated before its vertices are transformed. Points and codes keep the mesh's vertex order
// throughout, because the faces index them. The nodes' updated state and the face warning flag
// outlive a call.
constexpr char kLog[] = "quelvara3_engine::figure";
constexpr std::uint8_t kSides = 0x3F; // the six sides of the view volume

// The pointer is never read; its type alone picks the texel array that matches the view's pixel
// type, so the caller can pass null.
std::span<const std::uint16_t> texels(Tex const& tex, std::uint16_t const*) { return tex.pixels16; }
std::span<const std::uint32_t> texels(Tex const& tex, std::uint32_t const*) { return tex.pixels32; }

} // namespace

// Appends 108 bytes per triangle: each corner gives five floats (20 bytes) followed by 16 zero
// bytes.
void PolyLog::add(std::array<std::array<double, 5>, 3> const& triangle)
{
    ++count;
    for (auto const& corner : triangle) {
        for (double v : corner) {
            // Narrowed to float and written low byte first whatever the host's byte order: 1.0 is
            // 0x3F800000 and goes out as 00 00 80 3F.
            auto const bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
            for (int k = 0; k < 4; ++k)
                bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
        bytes.insert(bytes.end(), 16, 0);
    }
}

void Scene3::update_asm(std::size_t i)
{
    if (i >= nodes.size())
        return;
    // The stale ancestors first, so that the head code's update never has to
    // climb a long chain itself.
    std::vector<std::size_t> chain { i };
    for (;;) {
        std::size_t const at = chain.back();
        Node const& n = nodes[at];
        // A parent is followed only when its index is lower, so the indices fall at each step and
        // the climb ends even if the parent links form a cycle.
        if (n.updated || !n.parent || *n.parent >= at)
            break;
        chain.push_back(*n.parent);
    }
    // Runs from the highest ancestor down: with node 5 under 3 under 1, and 1 already updated, the
    // order is 1, 3, 5.
    for (auto k = chain.rbegin(); k != chain.rend(); ++k)
        head::update_asm_node(draw_mode, nodes, *k);
}

// Without a name in `only` the whole scene is drawn; otherwise just the meshes whose node bears
// that name. A mesh with a node index out of range is passed over.
template<class Pixel>
void Scene3::draw_any(head::Camera const& camera, View<Pixel>& view, std::optional<std::string_view> only, PolyLog* log)
{
    for (ObjMesh const& mesh : meshes) {
        if (mesh.node >= nodes.size() || (only && nodes[mesh.node].name != *only))
            continue;
        std::size_t const count = mesh.vertices.size();
        std::vector<Vec> points(count);
        std::vector<std::uint8_t> codes(count);
        // Starts with every bit set, so that ANDing leaves the bits shared by all vertices. A mesh
        // without vertices keeps 0xFF and is dropped by the side test below.
        std::uint8_t all = 0xFF;
        if (!mesh.skin) {
            update_asm(mesh.node);
            auto t = head::transform_pii(draw_mode, camera, nodes[mesh.node], mesh.vertices);
            points = std::move(t.points);
            codes = std::move(t.stages.clip_codes);
            for (auto c : codes)
                all &= c;
        } else {
            if (bones.empty())
                continue;
            auto const& skin = *mesh.skin;
            // The vertices of each bound node, in ascending order.
            std::vector<std::vector<std::size_t>> bound(nodes.size());
            for (std::size_t v = 0; v < count && v < skin.size(); ++v)
                if (skin[v] < nodes.size())
                    bound[skin[v]].push_back(v);
            std::vector<Vec> part;
            // Transforms one node's vertices as a batch and scatters the results back to their own
            // indices: a list of 2 and 5 fills part[0] and part[1], then writes points[2] and
            // points[5].
            auto transform = [&](std::size_t node) {
                auto const& list = bound[node];
                if (list.empty())
                    return;
                update_asm(node);
                part.clear();
                for (std::size_t v : list)
                    part.push_back(mesh.vertices[v]);
                auto const t = head::transform_pii(draw_mode, camera, nodes[node], part);
                for (std::size_t k = 0; k < list.size(); ++k) {
                    points[list[k]] = t.points[k];
                    codes[list[k]] = t.stages.clip_codes[k];
                    all &= t.stages.clip_codes[k];
                }
            };
            for (std::size_t b : bones)
                if (b < nodes.size())
                    transform(b);
            // Loading binds a vertex to the mesh's own node when its bone is not found. That node
            // is not among the bones, so it needs a pass of its own.
            transform(mesh.node);
        }
        // A bit left in `all` means that every vertex lies beyond the same side. Codes 0x01 and
        // 0x03 share 0x01 and drop the mesh; 0x01 and 0x02 share nothing, so it is still drawn.
        if ((all & kSides) != 0)
            continue;
        std::uint8_t any = 0;
        for (auto c : codes)
            any |= c;
        if ((any & kSides) != 0)
            quelvara_base::log::debug(kLog, "Licorne: {} crosses the view (not clipped)", mesh.name);

        auto const marks = head::back_faces_pii(draw_mode, mesh.faces, points, codes);
        auto const projected = head::project(draw_mode, camera, points, codes);

        raster3d::RasterTexture<Pixel> texture;
        if (mesh.tex)
            texture = { texels(*mesh.tex, static_cast<Pixel const*>(nullptr)), mesh.tex->width, mesh.tex->height };

        for (std::size_t f = 0; f < mesh.faces.size() && f < marks.size(); ++f) {
            if (marks[f] != 0)
                continue;
            auto const& face = mesh.faces[f];
            // Checked before the indices reach the projected points. The flag is a member, so
            // drawing the same bad mesh again does not repeat the warning.
            if (face[0] >= count || face[1] >= count || face[2] >= count) {
                if (!m_warned_face) {
                    m_warned_face = true;
                    quelvara_base::log::warn(kLog, "Licorne: triangle {} of {} names a vertex past its {}, skipped", f, mesh.name, count);
                }
                continue;
            }
            std::array<std::array<double, 5>, 3> corners {};
            for (std::size_t k = 0; k < 3; ++k) {
                auto const& p = projected[face[k]];
                auto const uv = f < mesh.uvs.size() ? mesh.uvs[f][k] : std::array<float, 2> {};
                // The third projected value is left out and the fourth takes its place. A face
                // without texture coordinates gets zeros for them.
                corners[k] = { p[0], p[1], p[3], static_cast<double>(uv[0]), static_cast<double>(uv[1]) };
            }
            // Logged ahead of the texture test, so a mesh without texture still leaves its
            // triangles in the log although it paints nothing.
            if (log)
                log->add(corners);
            if (texture.texels.empty())
                continue;
            std::array<raster3d::RasterVertex, 3> v {};
            for (std::size_t k = 0; k < 3; ++k)
                v[k] = { corners[k][0], corners[k][1], corners[k][2], corners[k][3], corners[k][4] };
            raster3d::linear_ii::draw_padded(v, texture, view);
        }
    }
}

void Scene3::draw(head::Camera const& camera, View<std::uint32_t>& view, std::optional<std::string_view> only, PolyLog* log)
{
    draw_any(camera, view, only, log);
}

void Scene3::draw(head::Camera const& camera, View<std::uint16_t>& view, std::optional<std::string_view> only, PolyLog* log)
{
    draw_any(camera, view, only, log);
}

} // namespace quelvara3_engine::figure
