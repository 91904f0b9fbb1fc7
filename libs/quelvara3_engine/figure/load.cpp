// Building a figure scene from a scene database: objects and bones in
// depth-first order under their two roots, meshes with their textures and
// skins, animations taken from further databases, and posing.
#include "quelvara3_engine/figure/scene.h"

#include "quelvara3_engine/figure/tz.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_data/files.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace quelvara3_engine::figure {

namespace db = quelvara2_data::db;
namespace head = quelvara2_engine::head;

namespace {

constexpr char kLog[] = "quelvara3_engine::figure";

// A lying face count is cut here (the talking heads' bound).
constexpr std::uint32_t kMaxFaces = 1u << 18;
// Textures whose 26-bit mapping needs lw + lh above this are skipped.
constexpr std::uint32_t kMaxTexBits = 26;

float word_float(std::uint32_t w) { return std::bit_cast<float>(w); }

// lw + lh of a texture (its sides' base-2 logarithms rounded up), or none
// when the mapping cannot address it (a zero side, a single texel, or more
// than 2^26 texels' worth of bits).
std::optional<std::uint32_t> tex_bits(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0)
        return std::nullopt;
    std::uint32_t const bits = 32u - quelvara2_engine::raster3d::TexMapping::of(width, height).shift;
    if (bits == 0 || bits > kMaxTexBits)
        return std::nullopt;
    return bits;
}

struct TexWarnings {
    bool too_large = false;
};

// "map/<name>" decoded at both depths; none on any failure. Names that
// climb out of the folder are not read.
std::optional<Tex> read_texture(quelvara3_data::Q3Files const& files, std::string_view name, TexWarnings& warned)
{
    for (auto const& piece : quelvara_data::path_pieces(name))
        if (piece == "..")
            return std::nullopt;
    auto const bytes = files.read("map/" + std::string(name));
    if (!bytes || bytes->size() < 18)
        return std::nullopt;
    // Refused before decoding, so that a huge picture is never unpacked.
    std::uint32_t const w = (*bytes)[12] | ((*bytes)[13] << 8), h = (*bytes)[14] | ((*bytes)[15] << 8);
    auto const bits = tex_bits(w, h);
    if (!bits) {
        if (!warned.too_large && w != 0 && h != 0) {
            warned.too_large = true;
            quelvara_base::log::warn(kLog, "Licorne: texture {} of {}x{} cannot be mapped, drawn without it", name, w, h);
        }
        return std::nullopt;
    }
    auto t16 = head::Tga::parse(*bytes);
    auto t32 = head::Tga32::parse(*bytes);
    if (!t16 || !t32)
        return std::nullopt;
    Tex tex;
    tex.width = t16->width;
    tex.height = t16->height;
    tex.pixels16 = std::move(t16->pixels);
    tex.pixels32 = std::move(t32->pixels);
    std::size_t const area = std::size_t(1) << *bits;
    tex.pixels16.resize(std::max(area, tex.pixels16.size()), 0);
    tex.pixels32.resize(std::max(area, tex.pixels32.size()), 0);
    return tex;
}

// Vertex v of a mesh carried by object node O into the local frame of bone B.
Vec carry(Node const& O, Node const& B, Vec const& v)
{
    double const s = O.world_scale;
    auto const [x, y, z, w] = O.world_rotation;
    double const sx = F(M(v[0], s)), sy = F(M(v[1], s)), sz = F(M(v[2], s));
    double const tx = F(A(S(M(sx, w), M(sy, z)), M(sz, y)));
    double const ty = F(A(S(M(w, sy), M(sz, x)), M(z, sx)));
    double const tz = F(A(S(M(w, sz), M(sx, y)), M(x, sy)));
    double const d = A(A(M(sx, x), M(y, sy)), M(z, sz));
    double const Fd = F(d);
    double const rz = F(S(A(A(M(x, ty), M(z, d)), M(w, tz)), M(y, tx)));
    double const ry = F(S(A(A(M(w, ty), M(z, tx)), M(y, Fd)), M(tz, x)));
    double const rx = F(S(A(A(M(w, tx), M(Fd, x)), M(y, tz)), M(z, ty)));
    Vec const p { F(A(rx, O.world_position[0])), F(A(ry, O.world_position[1])), F(A(rz, O.world_position[2])) };
    Vec const r = qrot_inv(B.world_rotation, vsub(p, B.world_position));
    double const k = F(D(1.0, B.world_scale));
    return { F(M(r[0], k)), F(M(r[1], k)), F(M(r[2], k)) };
}

// The value of a kind of keys at t: the first key not before t when it is
// the first key or lies at t, the last key past the end, else `lerp` of the
// two keys around t ((t0, a), (t1, b)); none without keys.
template<class Value, class Lerp>
std::optional<Value> sample(std::vector<std::pair<double, Value>> const& keys, double t, Lerp lerp)
{
    if (keys.empty())
        return std::nullopt;
    auto const at = std::ranges::lower_bound(keys, t, {}, &std::pair<double, Value>::first);
    auto const i = static_cast<std::size_t>(at - keys.begin());
    if (i == keys.size())
        return keys.back().second;
    if (i == 0 || keys[i].first == t)
        return keys[i].second;
    return lerp(keys[i - 1].first, keys[i - 1].second, keys[i].first, keys[i].second);
}

} // namespace

bool is_bone(db::Object const& object) { return object.extra_word == 1 || object.name == "skeleton"; }

std::vector<DepthEntry> depth_first(std::span<const db::Object> objects, bool (*filter)(db::Object const&))
{
    std::vector<db::Object const*> sorted;
    for (auto const& o : objects)
        if (filter(o))
            sorted.push_back(&o);
    std::ranges::stable_sort(sorted, {}, [](db::Object const* o) -> std::string_view { return o->name; });
    // Children by parent name, in the sorted order.
    std::unordered_map<std::string_view, std::vector<db::Object const*>> children;
    for (auto const* o : sorted)
        children[o->parent].push_back(o);
    static std::vector<db::Object const*> const none;
    auto kids = [&](std::string_view name) -> std::vector<db::Object const*> const& {
        auto const found = children.find(name);
        return found == children.end() ? none : found->second;
    };

    struct Level {
        std::vector<db::Object const*> const* list;
        std::size_t next;
        bool has_parent;
        std::size_t parent;
    };
    std::vector<DepthEntry> out;
    std::vector<Level> stack { { &kids(""), 0, false, 0 } };
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.list->size()) {
            stack.pop_back();
            continue;
        }
        db::Object const* o = (*level.list)[level.next++];
        std::size_t const k = out.size();
        out.push_back({ o, level.has_parent, level.parent });
        // A level whose list is spent ends at once (this bounds a tree of
        // repeated names).
        if (k >= sorted.size()) {
            stack.pop_back();
            continue;
        }
        stack.push_back({ &kids(o->name), 0, true, k });
    }
    return out;
}

std::optional<Track> figure_track(db::Node const& node)
{
    auto time = [](std::uint32_t t) { return static_cast<double>(static_cast<float>(t)); };
    bool const first = !node.rotation_keys.empty() || !node.position_keys.empty() || !node.scalar_keys.empty();
    Track track;
    for (auto const& k : first ? node.rotation_keys : node.rotation_keys_v11)
        track.rotations.emplace_back(time(k.time), head::q64(k.value[0], k.value[1], k.value[2], k.value[3]));
    for (auto const& k : first ? node.position_keys : node.position_keys_v11)
        track.positions.emplace_back(time(k.time), head::v64(k.value[0], k.value[1], k.value[2]));
    if (first)
        for (auto const& k : node.scalar_keys)
            track.scales.emplace_back(time(k.time), static_cast<double>(k.value));
    else
        for (auto const& k : node.vector_keys_v11)
            track.scales.emplace_back(time(k.time), static_cast<double>(k.value[0]));
    if (track.rotations.empty() && track.positions.empty() && track.scales.empty())
        return std::nullopt;
    return track;
}

head::TrackValue eval(Track const& track, double t)
{
    head::TrackValue out;
    out.rotation = sample(track.rotations, t, [t](double t0, Quat const& a, double t1, Quat const& b) {
        return head::slerp(kMode, a, b, F(D(S(t, t0), S(t1, t0))));
    });
    out.position = sample(track.positions, t, [t](double t0, Vec const& a, double t1, Vec const& b) {
        double const dx = S(b[0], a[0]), dy = F(S(b[1], a[1])), dz = F(S(b[2], a[2]));
        double const dt = F(S(t, t0));
        double const mx = M(dx, dt), my = F(M(dy, dt)), mz = F(M(dz, dt));
        double const r = D(1.0, S(t1, t0));
        double const Fr = F(r);
        double const stepx = F(M(mx, r)), stepy = F(M(my, Fr)), stepz = M(mz, Fr);
        return Vec { F(A(a[0], stepx)), F(A(a[1], stepy)), F(A(a[2], stepz)) };
    });
    out.scale = sample(track.scales, t, [t](double t0, double a, double t1, double b) {
        double const g = A(a, D(M(S(b, a), S(t, t0)), S(t1, t0)));
        return g == 0.0 ? 1.0 : F(g);
    });
    return out;
}

Scene3 Scene3::load(quelvara3_data::Q3Files const& files, db::Scene const& scene)
{
    Scene3 s = empty();
    auto append = [&](std::vector<DepthEntry> const& list, std::size_t root, std::vector<std::size_t>& into) {
        std::size_t const base = s.nodes.size();
        for (auto const& e : list) {
            auto const& t = e.object->transform;
            Quat const q = head::q64(word_float(t[0]), word_float(t[1]), word_float(t[2]), word_float(t[3]));
            into.push_back(s.add_node(e.has_parent ? std::optional(base + e.parent) : std::optional(root), e.object->name,
                head::matq(kMode, head::qmat(kMode, q)), head::v64(word_float(t[4]), word_float(t[5]), word_float(t[6])),
                static_cast<double>(word_float(t[7]))));
        }
    };
    append(depth_first(scene.objects, [](db::Object const& o) { return !is_bone(o); }), 0, s.objects);
    append(depth_first(scene.objects, is_bone), 1, s.bones);

    // The first object and the first mesh of each name (the database's own
    // lookups, indexed once so that a large scene loads in linear time).
    std::unordered_map<std::string_view, db::Object const*> object_named;
    for (auto const& o : scene.objects)
        object_named.try_emplace(o.name, &o);
    std::unordered_map<std::string_view, db::Mesh const*> mesh_named;
    for (auto const& m : scene.meshes)
        mesh_named.try_emplace(m.name, &m);

    TexWarnings warned;
    bool warned_faces = false;
    for (std::size_t n : s.objects) {
        auto const object = object_named.find(s.nodes[n].name);
        if (object == object_named.end())
            continue;
        auto const found = mesh_named.find(object->second->mesh);
        if (found == mesh_named.end())
            continue;
        db::Mesh const* mesh = found->second;
        ObjMesh m;
        m.node = n;
        m.name = mesh->name;

        if (!mesh->material_names.empty() && !scene.materials.empty()) {
            auto const material = std::ranges::find(scene.materials, mesh->material_names.front(), &db::Material::name);
            if (material != scene.materials.end())
                if (auto const name = material->texture())
                    m.tex = read_texture(files, *name, warned);
        }

        // The header's face count, but no face past the ones the mesh lists
        // (the last one may be listed in part and is padded with vertex 0):
        // a lying count would otherwise make every object of the mesh draw
        // and log a quarter of a million empty triangles.
        std::size_t const listed = (mesh->faces.size() + 2) / 3;
        std::size_t const count = std::min<std::size_t>({ mesh->header_words[16], kMaxFaces, listed });
        if (count < std::min<std::size_t>(mesh->header_words[16], kMaxFaces) && !warned_faces) {
            warned_faces = true;
            quelvara_base::log::warn(kLog, "Licorne: {} claims {} faces and lists {}; the faces past them are left out", m.name,
                mesh->header_words[16], listed);
        }
        auto const& coords = mesh->tex_coords[0];
        m.faces.reserve(count);
        m.uvs.reserve(count);
        for (std::size_t f = 0; f < count; ++f) {
            std::array<std::uint16_t, 3> face {};
            std::array<std::array<float, 2>, 3> uv {};
            for (std::size_t k = 0; k < 3; ++k) {
                std::size_t const at = 3 * f + k;
                if (at < mesh->faces.size())
                    face[k] = mesh->faces[at];
                if (at < coords.size())
                    uv[k] = coords[at];
            }
            m.faces.push_back(face);
            m.uvs.push_back(uv);
        }

        m.vertices.reserve(mesh->vertices.size());
        for (auto const& v : mesh->vertices)
            m.vertices.push_back(head::v64(v[0], v[1], v[2]));

        if (!mesh->skin_nodes.empty() && mesh->vertex_skin.size() == mesh->vertices.size()) {
            std::vector<std::optional<std::size_t>> bound;
            for (auto const& name : mesh->skin_nodes) {
                auto const found = std::ranges::find_if(s.bones, [&](std::size_t b) { return s.nodes[b].name == name; });
                bound.push_back(found == s.bones.end() ? std::nullopt : std::optional(*found));
            }
            std::vector<std::size_t> skin;
            skin.reserve(m.vertices.size());
            for (std::size_t v = 0; v < m.vertices.size(); ++v) {
                std::uint8_t const b = mesh->vertex_skin[v];
                if (b >= bound.size() || !bound[b]) {
                    quelvara_base::log::warn(kLog, "Licorne: bone {} of {} not found", b, m.name);
                    skin.push_back(n);
                    continue;
                }
                s.update_c(*bound[b]);
                s.update_c(n);
                m.vertices[v] = carry(s.nodes[n], s.nodes[*bound[b]], m.vertices[v]);
                skin.push_back(*bound[b]);
            }
            m.skin = std::move(skin);
        }
        s.meshes.push_back(std::move(m));
    }
    return s;
}

void Scene3::add_anim(db::Scene const& animation)
{
    auto const list = depth_first(animation.objects, is_bone);
    Anim anim;
    anim.tracks.reserve(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (i >= list.size()) {
            anim.tracks.push_back(std::nullopt);
            continue;
        }
        db::Object const& o = *list[i].object;
        Node const& N = nodes[bones[i]];
        if (N.name != o.name)
            quelvara_base::log::warn(kLog, "Licorne: track {} on node {}", o.name, N.name);
        auto const* node = animation.node(quelvara_base::text_bytes(o.name));
        anim.tracks.push_back(node ? figure_track(*node) : std::nullopt);
    }
    anim.length = animation.nodes.empty() ? 0 : static_cast<std::int32_t>(animation.nodes.front().node_word);
    anims.push_back(std::move(anim));
}

void Scene3::pose(std::int32_t anim, std::int32_t frame)
{
    if (anim < 0 || static_cast<std::size_t>(anim) >= anims.size())
        return;
    double const t = static_cast<double>(static_cast<float>(frame));
    auto const& tracks = anims[static_cast<std::size_t>(anim)].tracks;
    std::vector<std::pair<std::size_t, head::TrackValue>> values;
    for (std::size_t i = 0; i < tracks.size() && i < bones.size(); ++i)
        if (tracks[i])
            values.emplace_back(bones[i], eval(*tracks[i], t));
    for (auto const& [b, v] : values) {
        Node& n = nodes[b];
        if (v.rotation)
            n.rotation = *v.rotation;
        if (v.position)
            n.position = *v.position;
        if (v.scale)
            n.scale = *v.scale;
        invalidate(b);
    }
}

} // namespace quelvara3_engine::figure
