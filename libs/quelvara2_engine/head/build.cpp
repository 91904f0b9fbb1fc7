// Building a talking head from a scene database: the node tree, the head
// mesh's faces, flags and morph targets, the cameras and the pictures.
#include "quelvara2_engine/head/head.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quelvara2_engine::head {

namespace db = quelvara2_data::db;

namespace {

// A hostile face count would otherwise size the face arrays; real heads
// have a few thousand faces.
constexpr std::uint32_t kMaxFaces = 1u << 18;

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Only A to Z change; other bytes, accented letters included, pass through whatever the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = ascii_lower(c);
    return out;
}

// The size test has to come first, because std::equal is given only the start of b and would read
// past its end if b were shorter.
bool same_ascii_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// A linear scan, so the first of several equal names wins. The result points into the list and
// dangles once the list is changed or destroyed; a missing name gives null, which callers test
// for.
template<class T>
T const* by_name(std::vector<T> const& list, std::string_view name)
{
    for (auto const& item : list)
        if (item.name == name)
            return &item;
    return nullptr;
}

// Reinterprets the bits and does not convert the number: the word 0x3F800000 becomes 1.0.
float word_float(std::uint32_t w) { return std::bit_cast<float>(w); }

using Filter = bool (*)(std::string_view);
// Keeps names with "-d" anywhere and names with no hyphen at all: "x-d" and "x" pass, while
// "x-base" is dropped.
bool game2_filter(std::string_view name) { return contains(name, "-d") || !contains(name, "-"); }
bool game3_filter(std::string_view name) { return contains(name, "-base"); }

// The result points into scene.objects, so the scene has to outlive it. The sort is stable, which
// leaves objects of equal name in file order and makes the tree built from them repeatable.
std::vector<db::Object const*> filtered(db::Scene const& scene, Filter keep)
{
    std::vector<db::Object const*> out;
    for (auto const& o : scene.objects)
        if (keep(o.name))
            out.push_back(&o);
    std::stable_sort(out.begin(), out.end(), [](auto a, auto b) { return a->name < b->name; });
    return out;
}

// The tree from the empty-named root, depth first, children in name order;
// a tree looping through its parent names ends once it has more nodes than
// objects.
std::vector<Node> build_nodes(std::uint8_t fpu, std::vector<db::Object const*> const& objects)
{
    // An object list still to be searched for children: the name they must give as their parent,
    // and that parent's index in nodes. The starting entry has no index, so top-level nodes get no
    // parent.
    struct Pending {
        std::optional<std::size_t> parent;
        std::string name;
    };
    std::vector<Node> nodes;
    std::vector<Pending> stack { { std::nullopt, std::string() } };
    while (!stack.empty()) {
        Pending entry = std::move(stack.back());
        stack.pop_back();
        // With distinct names an object is reached once at most, so a larger count means that a
        // name has come round again. The test runs before a batch of children is added, so the
        // list may still end up longer than the object list.
        if (nodes.size() > objects.size())
            break;
        // Children are appended as one batch while their parent is already in the list, so a
        // parent's index is always lower than its children's. With A and B at the top and A1 under
        // A the list reads A, B, A1, which is not the preorder that head_object walks.
        std::size_t const first = nodes.size();
        for (auto const* o : objects) {
            if (o->parent != entry.name)
                continue;
            Node n;
            n.parent = entry.parent;
            n.name = o->name;
            // The first four transform words are the rotation, the next three the position and the
            // last the scale. The quaternion goes through qmat and matq in the given precision
            // mode, so the node may hold slightly different values from the stored ones.
            Quat q = q64(word_float(o->transform[0]), word_float(o->transform[1]), word_float(o->transform[2]), word_float(o->transform[3]));
            n.rotation = matq(fpu, qmat(fpu, q));
            n.position = v64(word_float(o->transform[4]), word_float(o->transform[5]), word_float(o->transform[6]));
            n.scale = word_float(o->transform[7]);
            n.world_rotation = {};
            n.world_position = {};
            n.world_scale = 1.0;
            n.updated = false;
            nodes.push_back(std::move(n));
        }
        // Pushing in reverse makes the first child the next one popped. Counting i down to first
        // and using i - 1 avoids wrapping the unsigned index when first is 0.
        for (std::size_t i = nodes.size(); i > first; --i)
            stack.push_back({ i - 1, nodes[i - 1].name });
    }
    return nodes;
}

// Copies the keys in stored order with no sorting or checking; an empty list stays empty, and
// callers rely on that to tell that there are no keys.
KeySet first_keys(db::Node const& n)
{
    KeySet k;
    for (auto const& r : n.rotation_keys)
        k.rotations.push_back({ r.time, r.value[0], r.value[1], r.value[2], r.value[3] });
    for (auto const& p : n.position_keys)
        k.positions.push_back({ p.time, p.value[0], p.value[1], p.value[2] });
    for (auto const& s : n.scalar_keys)
        k.scales.push_back({ s.time, s.value });
    return k;
}

// The newer files' second key set: rotations, then scales (a float and
// eight more bytes), then positions.
KeySet second_keys(db::Node const& n)
{
    KeySet k;
    for (auto const& r : n.rotation_keys_v11)
        k.rotations.push_back({ r.time, r.value[0], r.value[1], r.value[2], r.value[3] });
    for (auto const& p : n.position_keys_v11)
        k.positions.push_back({ p.time, p.value[0], p.value[1], p.value[2] });
    // Only the first component serves as the scale; the others are dropped.
    for (auto const& s : n.vector_keys_v11)
        k.scales.push_back({ s.time, s.value[0] });
    return k;
}

// Order and count are kept, so the face indices of the mesh address the same points in the widened
// list.
std::vector<Vec> widened(std::vector<db::Vec3> const& points)
{
    std::vector<Vec> out;
    out.reserve(points.size());
    for (auto const& p : points)
        out.push_back(v64(p[0], p[1], p[2]));
    return out;
}

// The targets hang on the node named "morphing". Without such a node the map is empty, and
// create_q3 then takes the mesh's own vertices.
std::map<std::string, std::vector<Vec>> morph_targets(db::Scene const& scene)
{
    std::map<std::string, std::vector<Vec>> out;
    if (auto const* morphing = by_name(scene.nodes, "morphing"))
        for (auto const& [name, points] : morphing->morph_targets)
            out[name] = widened(points);
    return out;
}

void fill_faces(Head& h, db::Mesh const& mesh)
{
    // The face count comes from the mesh header, not from the length of the index list, and is cut
    // to 262144 before it sizes anything.
    std::uint32_t const count = std::min(mesh.header_words[16], kMaxFaces);
    auto const& coords = mesh.tex_coords[0];
    h.faces.reserve(count);
    h.uvs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::array<std::uint16_t, 3> f {};
        std::array<std::array<double, 2>, 3> uv {};
        for (std::size_t k = 0; k < 3; ++k) {
            // Corners are stored flat, three to a face, so corner 1 of face 2 is entry 7. An entry
            // past the end of either list leaves index 0 or coordinates (0, 0), which keeps faces
            // and uvs equally long.
            std::size_t const at = 3 * i + k;
            if (at < mesh.faces.size())
                f[k] = mesh.faces[at];
            if (at < coords.size())
                uv[k] = { coords[at][0], coords[at][1] };
        }
        h.faces.push_back(f);
        h.uvs.push_back(uv);
    }
}

// The faces each material slot of the mesh covers, from the per-face slot
// bytes; none when the mesh stores no slot per face.
std::vector<std::uint16_t> slot_counts(db::Mesh const& mesh)
{
    if (mesh.face_materials.empty())
        return {};
    // There is at least one slot per material name, and more if a face byte points beyond them:
    // two names and a highest byte of 4 give five slots. This keeps the increment below within the
    // vector.
    std::size_t slots = mesh.material_names.size();
    for (auto b : mesh.face_materials)
        slots = std::max<std::size_t>(slots, std::size_t(b) + 1);
    std::vector<std::uint16_t> counts(slots, 0);
    for (auto b : mesh.face_materials)
        ++counts[b];
    return counts;
}

// Only one texture is bound while a head is drawn, so a face whose material uses another texture
// is marked to be filled black. The texture of the mesh's first material is the reference,
// compared without regard to ASCII case.
void fill_face_flags(Head& h, db::Scene const& scene, db::Mesh const& mesh)
{
    std::optional<std::string> reference;
    if (!mesh.material_names.empty())
        if (auto const* m = by_name(scene.materials, mesh.material_names[0]))
            if (auto t = m->texture())
                reference = lower(*t);
    std::vector<std::uint16_t> runs = slot_counts(mesh);
    // Without slot bytes the whole mesh counts as one run belonging to material 0.
    if (runs.empty())
        runs.push_back(static_cast<std::uint16_t>(h.faces.size()));
    for (std::size_t k = 0; k < runs.size(); ++k) {
        // The flag starts at 1 and is cleared only when the slot's material is found and its
        // texture matches. A slot without a name, a material or a texture therefore stays black,
        // as does every run when there is no reference.
        std::uint8_t flag = 1;
        if (!scene.materials.empty() && k < mesh.material_names.size() && reference)
            if (auto const* m = by_name(scene.materials, mesh.material_names[k]))
                if (auto t = m->texture(); t && lower(*t) == *reference)
                    flag = 0;
        // Flags are laid down run after run, not looked up by face, so they fit the faces only if
        // the mesh stores them grouped in slot order. Counts 3 and 2 with a foreign texture in
        // slot 1 give 0, 0, 0, 1, 1.
        h.face_flags.insert(h.face_flags.end(), runs[k], flag);
    }
    // Faces that no run covers are drawn textured. Surplus flags are left in place, since draw_any
    // reads flags by face number.
    if (h.face_flags.size() < h.faces.size())
        h.face_flags.resize(h.faces.size(), 0);
}

} // namespace

std::string_view message(HeadError error)
{
    switch (error) {
    case HeadError::NoHeadMesh: return "no head mesh in the scene";
    case HeadError::NoCamera: return "no camera in the scene";
    }
    // Reached only for a value outside the enumerators.
    return "unknown head error";
}

// Works in two passes: the names are first listed in preorder, then tried in that order until one
// leads to a fitting mesh. The name is returned as a copy, but the mesh pointer refers into the
// scene.
std::optional<std::pair<std::string, db::Mesh const*>> head_object(db::Scene const& scene)
{
    auto const objects = filtered(scene, game2_filter);
    std::vector<std::string> names;
    std::vector<std::string> stack { std::string() };
    bool root = true;
    while (!stack.empty()) {
        std::string name = std::move(stack.back());
        stack.pop_back();
        // The starting entry is only a handle for finding the top-level objects and must not be
        // listed as an object itself.
        if (!root)
            names.push_back(name);
        root = false;
        // Same stop as in build_nodes: more names than objects means the parent names loop.
        if (names.size() > objects.size())
            break;
        std::size_t const first = stack.size();
        for (auto const* o : objects)
            if (o->parent == name)
                stack.push_back(o->name);
        // Reverses only the children just pushed, so that the first in name order is popped first
        // and entries waiting below keep their places.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
    for (auto const& name : names) {
        // The lookup is in the whole scene, not the filtered list, so for a repeated name the
        // first object in the file supplies the mesh.
        auto const* o = by_name(scene.objects, name);
        if (!o)
            continue;
        auto const* mesh = by_name(scene.meshes, o->mesh);
        if (mesh && contains(mesh->name, "-d"))
            return std::pair { name, mesh };
    }
    return std::nullopt;
}

std::expected<Head, HeadError> Head::create(std::uint8_t fpu, bool c_path, db::Scene const& scene, Tga texture, std::optional<Tga> eyes_closed,
    std::optional<Tga> eyes_half)
{
    auto found = head_object(scene);
    if (!found)
        return std::unexpected(HeadError::NoHeadMesh);
    // The bindings refer into found, which therefore has to live as long as they are used.
    auto const& [object_name, mesh] = *found;
    Head h;
    h.fpu = fpu;
    h.c_path = c_path ? 1 : 0;
    h.nodes = build_nodes(fpu, filtered(scene, game2_filter));
    // An empty entry is stored for a node without keys, because tracks and nodes are matched by
    // index.
    for (auto const& n : h.nodes) {
        auto const* sn = by_name(scene.nodes, n.name);
        h.tracks.push_back(sn ? track_of(*sn) : std::nullopt);
    }
    // head_object numbers nothing and walks in another order than the node list, so the index has
    // to be found again by name.
    auto at = std::find_if(h.nodes.begin(), h.nodes.end(), [&](Node const& n) { return n.name == object_name; });
    if (at == h.nodes.end())
        return std::unexpected(HeadError::NoHeadMesh);
    h.head_node = static_cast<std::size_t>(at - h.nodes.begin());
    h.morphs = morph_targets(scene);
    fill_faces(h, *mesh);
    fill_face_flags(h, scene, *mesh);
    h.key = mesh->name;
    h.vertices = widened(mesh->vertices);
    std::vector<db::Camera const*> cams;
    for (auto const& c : scene.cameras)
        cams.push_back(&c);
    // The sorted position is the camera index that display and draw_scaled take, so changing this
    // order changes which camera an index selects.
    std::stable_sort(cams.begin(), cams.end(), [](auto a, auto b) { return a->name < b->name; });
    if (cams.empty())
        return std::unexpected(HeadError::NoCamera);
    for (auto const* c : cams)
        h.cameras.push_back(Camera::create(fpu, *c));
    // The pixels have to be copied before the texture is moved away. The copy is what eye pictures
    // are pasted over, while the texture stays whole and is pasted back when the eyes open.
    h.pixels = texture.pixels;
    h.texture_size = { texture.width, texture.height };
    h.texture = std::move(texture);
    h.eyes_closed = std::move(eyes_closed);
    h.eyes_half = std::move(eyes_half);
    // With both eye pictures present, the first display pastes the open texture and starts the
    // pause before a blink.
    h.blink = 1;
    return h;
}

std::expected<Head, HeadError> Head::create_q3(std::uint8_t fpu, db::Scene const& scene, std::string_view name, std::uint32_t width,
    std::uint32_t height, Tga texture, std::array<std::optional<Tga>, 4> maps)
{
    Head h;
    h.fpu = fpu;
    h.c_path = 0;
    h.nodes = build_nodes(fpu, filtered(scene, game3_filter));
    if (h.nodes.empty())
        return std::unexpected(HeadError::NoHeadMesh);
    db::Mesh const* mesh = nullptr;
    // Searches from the end, so the last fitting node wins, whereas a game 2 head takes the first
    // in preorder.
    for (std::size_t i = h.nodes.size(); i > 0 && !mesh; --i) {
        auto const* o = by_name(scene.objects, h.nodes[i - 1].name);
        auto const* m = o ? by_name(scene.meshes, o->mesh) : nullptr;
        if (m && contains(m->name, "-base")) {
            mesh = m;
            h.head_node = i - 1;
        }
    }
    if (!mesh)
        return std::unexpected(HeadError::NoHeadMesh);
    for (auto const& n : h.nodes) {
        auto const* sn = by_name(scene.nodes, n.name);
        std::optional<Track> track;
        if (sn) {
            KeySet k = first_keys(*sn);
            // Scale keys are dropped and the second key set is not consulted, unlike in track_of.
            // A node that has only scale keys gets no track.
            k.scales.clear();
            if (!k.rotations.empty() || !k.positions.empty())
                track = Track::of(k);
        }
        h.tracks.push_back(std::move(track));
    }
    h.morphs = morph_targets(scene);
    fill_faces(h, *mesh);
    std::string const base = std::string(name) + "-base";
    // Camera numbers start at 1 and end at the first gap: with -c1, -c2 and -c4 present, two
    // cameras are kept. Camera number n is thus entry n - 1, as the game 3 drawing calls expect.
    for (std::size_t k = 1;; ++k) {
        std::string const wanted = std::string(name) + "-c" + std::to_string(k);
        auto it = std::find_if(scene.cameras.begin(), scene.cameras.end(), [&](db::Camera const& c) { return same_ascii_case(c.name, wanted); });
        if (it == scene.cameras.end())
            break;
        h.cameras.push_back(Camera::sized(fpu, *it, width, height));
    }
    if (h.cameras.empty())
        return std::unexpected(HeadError::NoCamera);
    h.key = base;
    // The base morph target is the preferred resting shape; the mesh's own vertices stand in when
    // the scene has none under that key.
    if (auto m = h.morphs.find(base); m != h.morphs.end())
        h.vertices = m->second;
    else
        h.vertices = widened(mesh->vertices);
    // No face of a game 3 head is filled flat, whatever its material.
    h.face_flags.assign(h.faces.size(), 0);
    h.pixels = texture.pixels;
    h.texture_size = { texture.width, texture.height };
    h.texture = std::move(texture);
    h.eyes_closed = std::move(maps[0]);
    h.eyes_half = std::move(maps[1]);
    h.q3 = Q3Head { std::string(name), std::move(maps[2]), std::move(maps[3]), 0, 0.0f };
    h.blink = 0;
    return h;
}

// Uses the same first material that fill_face_flags takes as its reference, so the file named here
// is the one the unflagged faces expect. A missing head, material name or material gives no name.
std::optional<std::string_view> Head::texture_name(db::Scene const& scene)
{
    auto found = head_object(scene);
    if (!found || found->second->material_names.empty())
        return std::nullopt;
    auto const* m = by_name(scene.materials, found->second->material_names[0]);
    if (!m)
        return std::nullopt;
    return m->texture();
}

// Splits at the last dot and puts the suffix before it: "face.tga" gives "faceyf.tga" and
// "faceymf.tga". A name without a dot just gets the suffix, with no dot added.
std::pair<std::string, std::string> Head::eye_map_names(std::string_view name)
{
    auto dot = name.rfind('.');
    std::string_view stem = name, ext;
    std::string_view sep;
    if (dot != std::string_view::npos) {
        stem = name.substr(0, dot);
        ext = name.substr(dot + 1);
        sep = ".";
    }
    std::string closed(stem), half(stem);
    closed.append("yf").append(sep).append(ext);
    half.append("ymf").append(sep).append(ext);
    return { closed, half };
}

void Head::set_x888_maps(Tga32 texture32, std::array<std::optional<Tga32>, 4> maps)
{
    HeadX888 x;
    // Copied before the move below, which would otherwise leave nothing to copy. Any earlier
    // 32-bit set is replaced as a whole.
    x.pixels = texture32.pixels;
    x.texture = std::move(texture32);
    x.maps = std::move(maps);
    x888 = std::move(x);
}

std::optional<Track> track_of(db::Node const& node) { return Track::of(first_keys(node), second_keys(node)); }

} // namespace quelvara2_engine::head
