// Loading scene databases into the orthographic node tree and the shared library.
#include "quelvara2_engine/qvl3d/ortho/database.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/head/head.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

namespace quelvara2_engine::qvl3d::ortho {

namespace {

namespace db = quelvara2_data::db;
using camera::Fpu;


// The word holds the bits of a single and is not converted as an integer: 0x3f800000 gives 1.0.
// Widening to double is exact.
double word_f32(std::uint32_t w) { return static_cast<double>(std::bit_cast<float>(w)); }

template<class T>
std::optional<std::size_t> index_of(std::vector<std::pair<std::string, T>> const& list, std::string_view name)
{
    // A linear search, so the first entry of a name wins. The result is a position in the list,
    // and load only appends to these lists, which keeps earlier positions good.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].first == name)
            return i;
    return std::nullopt;
}

// Indices of a list sorted by name: bytes in order, a prefix first, equal
// names in file order.
template<class T>
std::vector<std::size_t> by_name(std::vector<T> const& list)
{
    // Only positions are sorted. The list itself stays as it is, so the results index it directly.
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return list[a].name < list[b].name; });
    return order;
}

std::span<const std::uint8_t> bytes_of(std::string const& s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

// The object tree in pre-order: children right after their parent, siblings
// in name order. Each object is placed once, so duplicate names cannot make
// the walk branch, and parent-name cycles are never reached from the top.
std::vector<std::pair<std::size_t, std::size_t>> walk(std::uint8_t fpu, Nodes& nodes, db::Scene const& scene, std::size_t root)
{
    // Each pair is the object's index in scene.objects and the index of its new node.
    std::vector<std::pair<std::size_t, std::size_t>> out;
    auto const sorted = by_name(scene.objects);
    // The keys are views of strings in `scene`. Filling the lists in sorted order is what puts
    // siblings in name order.
    std::map<std::string_view, std::vector<std::size_t>> children;
    for (auto i : sorted)
        children[scene.objects[i].parent].push_back(i);
    std::vector<bool> placed(scene.objects.size(), false);
    struct Frame {
        std::vector<std::size_t> const* list;
        std::size_t next;
        std::size_t node;
    };
    std::vector<Frame> stack;
    // An object without children pushes no frame. Frames point into `children`, which must
    // therefore not change during the walk.
    auto push = [&](std::string_view name, std::size_t node) {
        auto it = children.find(name);
        if (it != children.end())
            stack.push_back({ &it->second, 0, node });
    };
    // Objects with an empty parent name are the top ones. An object whose parent name leads to no
    // placed object is not reached and gets no node.
    push("", root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.list->size()) {
            stack.pop_back();
            continue;
        }
        // `next` moves on before the push at the end of the loop, which may reallocate the stack
        // and leave `top` dangling. `top` must not be used after that push.
        std::size_t const i = (*top.list)[top.next++];
        if (placed[i])
            continue;
        placed[i] = true;
        db::Object const& o = scene.objects[i];
        auto const& t = o.transform;
        Quat const stored { word_f32(t[0]), word_f32(t[1]), word_f32(t[2]), word_f32(t[3]) };
        // Through the matrix and back: the stored quaternion comes out normalised.
        Quat const rotation = head::matq(fpu, head::qmat(fpu, stored));
        // The parent's node already exists here, since a frame is pushed only after its object was
        // appended.
        std::size_t const node = nodes.append(top.node, rotation, { word_f32(t[4]), word_f32(t[5]), word_f32(t[6]) }, word_f32(t[7]));
        out.emplace_back(i, node);
        push(o.name, node);
    }
    return out;
}

// A corner index beyond the vertex list reads as the point (0, 0, 0) instead of past the end.
Vec vertex_at(std::vector<Vec> const& vertices, std::uint16_t i) { return i < vertices.size() ? vertices[i] : Vec {}; }

// The plane of a face from its corners.
std::array<double, 4> face_plane(std::uint8_t fpu, Mesh3 const& mesh, std::array<std::uint16_t, 3> const& face)
{
    Fpu const f(fpu);
    Vec const p0 = vertex_at(mesh.vertices, face[0]);
    Vec const e1 = vsub(fpu, vertex_at(mesh.vertices, face[1]), p0);
    Vec const e2 = vsub(fpu, vertex_at(mesh.vertices, face[2]), p0);
    // The cross product e1 × e2, so the order of the corners decides the side: (0,0,5), (1,0,5),
    // (0,1,5) give the normal (0,0,1) and a distance of 5.
    Vec n {
        nr(f, f.sub(f.mul(e1[1], e2[2]), f.mul(e1[2], e2[1]))),
        nr(f, f.sub(f.mul(e1[2], e2[0]), f.mul(e1[0], e2[2]))),
        nr(f, f.sub(f.mul(e1[0], e2[1]), f.mul(e1[1], e2[0]))),
    };
    double l = len2(fpu, n);
    // `l` is a squared length, so the bound stands for a length of 2^-23. NaN needs its own test,
    // as it compares false with the bound. Such a face gets the z axis as its normal, and `l` = 1
    // avoids a division by zero.
    if (std::isnan(l) || l < 0x1p-46) {
        n = { 0, 0, 1 };
        l = 1;
    }
    double const k = f.div(1.0, f.sqrt(l));
    n = { nr(f, f.mul(n[0], k)), nr(f, f.mul(n[1], k)), nr(f, f.mul(n[2], k)) };
    // The distance is p0 · n with the rounded normal, so it belongs to the normal that is
    // returned.
    double const d = nr(f, f.add(f.add(f.mul(p0[2], n[2]), f.mul(p0[1], n[1])), f.mul(p0[0], n[0])));
    return { n[0], n[1], n[2], d };
}

} // namespace

std::optional<std::size_t> Library::texture_index(std::string_view name) const { return index_of(textures, name); }
std::optional<std::size_t> Library::material_index(std::string_view name) const { return index_of(materials, name); }
std::optional<std::size_t> Library::mesh_index(std::string_view name) const { return index_of(meshes, name); }

// The materials must be in `library` before this runs, because the runs store their indices and a
// name not found is not looked up later.
Mesh3 build_mesh(std::uint8_t fpu, Library const& library, db::Mesh const& mesh)
{
    Fpu const f(fpu);
    Mesh3 m;
    m.vertices.reserve(mesh.vertices.size());
    for (auto const& v : mesh.vertices)
        m.vertices.push_back({ v[0], v[1], v[2] });
    // A face count past the index list would only add faces of three zero
    // corners: the list bounds it, so a lying header costs no memory.
    std::uint64_t const listed = (mesh.faces.size() + 2) / 3;
    // With 7 indices at most (7 + 2) / 3 = 3 faces are made. If the header says 5, the result is
    // 3, and the last face has its missing two corners filled with index 0.
    std::size_t const count = static_cast<std::size_t>(std::min<std::uint64_t>(mesh.header_words[16], listed));
    m.faces.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            m.faces[i][k] = 3 * i + k < mesh.faces.size() ? mesh.faces[3 * i + k] : 0;
    // Stored planes are used only if there is one for each face, and then all are copied, so
    // `planes` can be longer than `faces`. With fewer, every plane is computed and the stored ones
    // are ignored.
    if (mesh.face_normals4.size() >= m.faces.size()) {
        for (auto const& p : mesh.face_normals4)
            m.planes.push_back({ p[0], p[1], p[2], p[3] });
    } else {
        m.planes.reserve(m.faces.size());
        for (auto const& face : m.faces)
            m.planes.push_back(face_plane(fpu, m, face));
    }
    // Gives no material both for a slot beyond the names and for a name the library does not hold.
    // The run is kept in either case, so the face counts still add up.
    auto material_of = [&](std::size_t slot) -> std::optional<std::size_t> {
        if (slot >= mesh.material_names.size())
            return std::nullopt;
        return library.material_index(mesh.material_names[slot]);
    };
    // A run is a number of faces and their material, one for each slot. The file's own counts are
    // taken when present.
    if (!mesh.indices_a.empty()) {
        for (std::size_t slot = 0; slot < mesh.indices_a.size(); ++slot)
            m.runs.emplace_back(mesh.indices_a[slot], material_of(slot));
    } else {
        for (std::size_t slot = 0; slot < mesh.material_names.size(); ++slot) {
            // Without them the faces of each slot are counted: face materials 0, 0, 1 with two
            // names give runs of 2 and 1. Entries past the face count are left out.
            auto const n = std::count_if(mesh.face_materials.begin(), mesh.face_materials.begin()
                    + static_cast<std::ptrdiff_t>(std::min(mesh.face_materials.size(), m.faces.size())),
                [&](std::uint8_t b) { return b == slot; });
            m.runs.emplace_back(static_cast<std::size_t>(n), material_of(slot));
        }
    }
    auto const& h = mesh.header_words;
    m.centre = { word_f32(h[0]), word_f32(h[1]), word_f32(h[2]) };
    // The radius is the length of the vector in words 6, 10 and 14: 3, 4, 0 gives 5.
    m.radius = nr(f, f.sqrt(len2(fpu, { word_f32(h[6]), word_f32(h[10]), word_f32(h[14]) })));
    return m;
}

// Materials are loaded before the objects, since build_mesh looks them up by name. The library is
// shared between loads, while the nodes and objects are new for each call.
Database Database::load(Nodes& nodes, Library& library, db::Scene const& scene, TextureLoader const& textures)
{
    std::uint8_t const fpu = nodes.fpu;
    Fpu const f(fpu);
    Database d;
    d.root = nodes.append(0, kIdentity, {}, 1);
    for (auto i : by_name(scene.materials)) {
        db::Material const& sm = scene.materials[i];
        // A name already in the library keeps its first material, be it from an earlier scene or,
        // as the sort is stable, from earlier in this file.
        if (library.material_index(sm.name))
            continue;
        Material m;
        if (auto name = sm.texture()) {
            // A texture that loaded once is shared by name. One that the loader did not give, or
            // an empty loader, leaves the material untextured, and the next material with that
            // name asks again.
            if (auto known = library.texture_index(*name)) {
                m.textured = true;
                m.texture = *known;
            } else if (auto picture = textures ? textures(*name) : std::nullopt) {
                library.textures.emplace_back(std::string(*name), std::move(*picture));
                m.textured = true;
                m.texture = library.textures.size() - 1;
            }
        }
        // The stored value is the transparency: 0.25 gives an opacity of 0.75.
        m.opacity = static_cast<double>(1.0f - std::bit_cast<float>(sm.values[5]));
        library.materials.emplace_back(sm.name, m);
    }
    for (auto const& [i, node] : walk(fpu, nodes, scene, d.root)) {
        db::Object const& o = scene.objects[i];
        Object3 object;
        object.node = node;
        // An object whose mesh is not in the scene is still added with its node, so its children
        // keep their parent.
        if (auto const* mesh = scene.mesh(bytes_of(o.mesh))) {
            object.mesh = library.mesh_index(o.mesh);
            // A mesh is built once for each name. Later objects, also of other scenes, share the
            // one in the library.
            if (!object.mesh) {
                library.meshes.emplace_back(o.mesh, build_mesh(fpu, library, *mesh));
                object.mesh = library.meshes.size() - 1;
            }
        }
        if (auto const* sn = scene.node(bytes_of(o.name)))
            object.track = head::track_of(*sn);
        d.objects.push_back(std::move(object));
    }
    // The frame count comes from the first node in name order, not in file order. Without nodes
    // `frames` keeps its initial value.
    if (!scene.nodes.empty())
        d.frames = nr(Fpu(camera::kFpuDouble), static_cast<double>(scene.nodes[by_name(scene.nodes).front()].node_word));
    return d;
}

void Database::next_frame(std::uint8_t fpu)
{
    Fpu const f(fpu);
    // `frame` runs from 0 to below `frames`: with 3 it goes 0, 1, 2, 0. With `frames` at 1 or less
    // it goes to 0 on each call.
    double const next = nr(f, f.add(frame, 1.0));
    frame = frames <= next ? 0.0 : next;
}

} // namespace quelvara2_engine::qvl3d::ortho
