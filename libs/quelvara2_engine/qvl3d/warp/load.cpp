// Loading panorama models: the depth-first object walk, the node tree with
// its tracks, drawable meshes and the materials' textures.
#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/qvl3d/warp/model.h"

#include <algorithm>
#include <bit>
#include <map>

namespace quelvara2_engine::qvl3d::warp {

namespace {

namespace db = quelvara2_data::db;
using camera::Fpu;


double word_f32(std::uint32_t w) { return static_cast<double>(std::bit_cast<float>(w)); }

std::span<const std::uint8_t> bytes_of(std::string const& s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

// Indices sorted by name, bytes compared unsigned, equal names in file order.
template<class T>
std::vector<std::size_t> by_name(std::vector<T> const& list)
{
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return list[a].name < list[b].name; });
    return order;
}

} // namespace

// The walk keeps one frame (a list of brothers and a cursor) per level
// instead of pushing every brother, so that a scene of many objects sharing
// one name costs memory in its depth, not in the square of its size.
std::vector<WalkEntry> objects_depth_first(db::Scene const& scene)
{
    std::size_t const n = scene.objects.size();
    std::map<std::string_view, std::vector<std::size_t>> children;
    for (auto i : by_name(scene.objects))
        children[scene.objects[i].parent].push_back(i);
    std::map<std::string_view, std::size_t> first_named;
    for (std::size_t i = 0; i < n; ++i)
        first_named.emplace(scene.objects[i].name, i);

    struct Frame {
        std::vector<std::size_t> const* list;
        std::size_t next;
    };
    std::vector<WalkEntry> out;
    std::vector<Frame> stack;
    auto push = [&](std::string_view name) {
        if (auto it = children.find(name); it != children.end())
            stack.push_back({ &it->second, 0 });
    };
    push("");
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.list->size()) {
            stack.pop_back();
            continue;
        }
        std::size_t const i = (*top.list)[top.next++];
        if (out.size() > n)
            break; // a cycle of names
        db::Object const& o = scene.objects[i];
        WalkEntry e { i, false, 0 };
        if (auto it = first_named.find(o.parent); it != first_named.end()) {
            e.parent_found = true;
            e.parent = it->second;
        }
        out.push_back(e);
        push(o.name);
    }
    return out;
}

Mesh Mesh::build(std::uint8_t fpu, db::Scene const& scene, db::Mesh const& mesh)
{
    Fpu const f(fpu);
    Mesh m;
    m.vertices.reserve(mesh.vertices.size());
    for (auto const& v : mesh.vertices)
        m.vertices.push_back({ v[0], v[1], v[2] });

    // The header's face count is believed only as far as the index list goes:
    // further faces would be three corners at vertex 0, and a lying count
    // must not size the lists.
    std::uint64_t const listed = (static_cast<std::uint64_t>(mesh.faces.size()) + 2) / 3;
    std::size_t const count = static_cast<std::size_t>(std::min<std::uint64_t>(mesh.header_words[16], listed));
    auto const& uvs = mesh.tex_coords[0];
    m.faces.resize(count);
    m.corner_uvs.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            std::size_t const at = 3 * i + k;
            m.faces[i][k] = at < mesh.faces.size() ? mesh.faces[at] : 0;
            m.corner_uvs[i][k] = at < uvs.size() ? std::array<double, 2> { uvs[at][0], uvs[at][1] } : std::array<double, 2> {};
        }

    // One run per material slot: the faces whose material byte names it.
    std::array<std::size_t, 256> per_slot {};
    std::size_t slots = std::max<std::size_t>(mesh.material_names.size(), 1);
    if (!mesh.face_materials.empty()) {
        slots = mesh.material_names.size();
        for (auto b : mesh.face_materials) {
            ++per_slot[b];
            slots = std::max<std::size_t>(slots, std::size_t(b) + 1);
        }
    }
    m.runs.resize(slots);
    for (std::size_t s = 0; s < slots; ++s)
        m.runs[s].faces = s < per_slot.size() ? per_slot[s] : 0;
    // A slot's material is the first scene material of its name.
    if (!mesh.material_names.empty()) {
        std::multimap<std::string_view, std::size_t> wanted;
        for (std::size_t s = 0; s < mesh.material_names.size(); ++s)
            wanted.emplace(mesh.material_names[s], s);
        for (std::size_t k = 0; k < scene.materials.size() && !wanted.empty(); ++k) {
            auto [from, to] = wanted.equal_range(scene.materials[k].name);
            for (auto it = from; it != to; ++it)
                m.runs[it->second].material = k;
            wanted.erase(from, to);
        }
    }

    m.planes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i < mesh.face_normals4.size()) {
            auto const& p = mesh.face_normals4[i];
            m.planes[i] = { p[0], p[1], p[2], p[3] };
            continue;
        }
        std::array<double, 3> n { 0, 0, 1 };
        if (i < mesh.face_normals.size())
            n = { mesh.face_normals[i][0], mesh.face_normals[i][1], mesh.face_normals[i][2] };
        std::array<double, 3> const p = m.faces[i][0] < m.vertices.size() ? m.vertices[m.faces[i][0]] : std::array<double, 3> {};
        double const d = nr(f, f.add(f.mul(n[0], p[0]), f.add(f.mul(n[1], p[1]), f.mul(n[2], p[2]))));
        m.planes[i] = { n[0], n[1], n[2], d };
    }

    auto const& h = mesh.header_words;
    m.box_centre = { word_f32(h[0]), word_f32(h[1]), word_f32(h[2]) };
    for (std::size_t a = 0; a < 3; ++a) {
        double const length = word_f32(h[6 + 4 * a]);
        for (std::size_t k = 0; k < 3; ++k)
            m.box_axes[a][k] = nr(f, f.mul(word_f32(h[3 + 4 * a + k]), length));
    }
    return m;
}

Model Model::load(std::uint8_t fpu, db::Scene const& scene, TextureLoader const& textures, float root_scale)
{
    auto const walk = objects_depth_first(scene);
    Model model;
    model.root_scale = root_scale;

    // An object's node is the node of its first entry in the walk.
    std::vector<std::size_t> node_of(scene.objects.size(), 0);
    for (std::size_t k = walk.size(); k-- > 0;)
        node_of[walk[k].object] = k + 1;

    model.nodes.resize(walk.size() + 1);
    head::Node& root = model.nodes[0];
    root.rotation = { 0, 0, 0, 1 };
    root.scale = root_scale;
    root.world_scale = 1;
    for (std::size_t k = 0; k < walk.size(); ++k) {
        db::Object const& o = scene.objects[walk[k].object];
        head::Node& node = model.nodes[k + 1];
        node.parent = walk[k].parent_found ? node_of[walk[k].parent] : 0;
        node.name = o.name;
        auto const& t = o.transform;
        // Through the matrix and back: the stored quaternion comes out normalised.
        head::Quat const stored { word_f32(t[0]), word_f32(t[1]), word_f32(t[2]), word_f32(t[3]) };
        node.rotation = head::matq(fpu, head::qmat(fpu, stored));
        node.position = { word_f32(t[4]), word_f32(t[5]), word_f32(t[6]) };
        node.scale = word_f32(t[7]);
        node.world_scale = 1;
    }

    model.tracks.resize(model.nodes.size());
    for (std::size_t k = 1; k < model.nodes.size(); ++k)
        if (auto const* sn = scene.node(bytes_of(model.nodes[k].name)))
            model.tracks[k] = head::track_of(*sn);

    model.objects.reserve(walk.size());
    for (std::size_t k = 0; k < walk.size(); ++k) {
        Object entry { false, 0, k + 1 };
        if (auto const* mesh = scene.mesh(bytes_of(scene.objects[walk[k].object].mesh))) {
            model.meshes.push_back(Mesh::build(fpu, scene, *mesh));
            entry.has_mesh = true;
            entry.mesh = model.meshes.size() - 1;
        }
        model.objects.push_back(entry);
    }

    model.textures.reserve(scene.materials.size());
    model.material_names.reserve(scene.materials.size());
    for (auto const& material : scene.materials) {
        std::optional<Tga> picture;
        if (auto name = material.texture(); name && textures)
            picture = textures(*name);
        model.textures.push_back(std::move(picture));
        model.material_names.push_back(material.name);
    }

    if (!scene.nodes.empty())
        model.frame_count = static_cast<float>(scene.nodes[by_name(scene.nodes).front()].node_word);
    model.refusals.warned.assign(scene.materials.size() + 1, 0);
    return model;
}

} // namespace quelvara2_engine::qvl3d::warp
