// Building a talking head from its files, its camera and its scaled copies.
#include "quelvara_engine/game1/head_model.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/portable_math.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <mutex>

namespace quelvara_engine::head {

namespace {

// Builds a complete head from five files plus its textures, or nothing if one is missing or does
// not parse. Loading checks the scene against the model, moves the parsed parts into the head,
// numbers the edges the faces share, and last sets the camera and the resting pose, which need
// everything before them. The camera step turns one scene camera into the matrix, focal length and
// clip planes at the head's scale; a scaled copy repeats only that step. The sine and arc cosine
// tables built here serve the rotation tracks.
constexpr char kHeadLoadLog[] = "quelvara_engine::head";

// Changes only a to z, whatever the locale; other bytes pass through.
std::string upper_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Negation that wraps (INT32_MIN stays itself), as the game's 32-bit code does.
std::int32_t neg(std::int32_t v) { return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)); }

// Shifts as unsigned so that large values wrap instead of overflowing a signed type.
std::int32_t shl15(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 15); }

// The vector scaled to length 32768: each component trunc(q * (v << 15))
// with q the inverse length (squares in 64 bits, summed y, x, z as doubles).
Vec3 normalised(std::int32_t x, std::int32_t y, std::int32_t z)
{
    double const sum = double(std::int64_t(y) * y) + double(std::int64_t(x) * x) + double(std::int64_t(z) * z);
    double const q = 1.0 / std::sqrt(sum);
    return { trunc(q * shl15(x)), trunc(q * shl15(y)), trunc(q * shl15(z)) };
}

// Picture size over twice the focal length, negated, with 32768 as one: w = 640 and f = 320 give
// -32768. The 64-bit parameters leave room for the shift, and a zero focal length gives zero
// slopes instead of a division by zero.
std::array<std::int32_t, 2> slopes(std::int64_t w, std::int64_t h, std::int64_t f)
{
    if (f == 0)
        return { 0, 0 };
    return { static_cast<std::int32_t>((w << 15) / (-2 * f)), static_cast<std::int32_t>((h << 15) / (-2 * f)) };
}

} // namespace

// A value that cannot be converted becomes INT32_MIN, which lipsync tests for.
std::int32_t trunc(double value) { return quelvara_base::checked_cast<std::int32_t>(value).value_or(INT32_MIN); }

TrigTables const& TrigTables::get()
{
    // Built on the first call and shared from then on; C++ runs a local static's initialiser once
    // even when threads race.
    static TrigTables const tables = [] {
        TrigTables t;
        double a = 0.0;
        for (std::size_t k = 0; k < 4096; ++k) {
            t.sin[k] = trunc(quelvara_base::pm::sin(a) * 32768.0);
            // The angle is a running sum, so rounding error builds up along the table; computing k
            // times the step could change some entries.
            a += 0.0015339808305725455;
        }
        // Entry i + 2048 holds the angle whose cosine is i / 2048, in units of 2048 to a half
        // turn. The sine table has 4096 steps to a full turn, so the result indexes it directly. A
        // cosine of 0.5 is entry 3072 and gives 682, a sixth of a turn.
        for (int i = -2048; i < 2048; ++i)
            t.acos[std::size_t(i + 2048)] = trunc(std::acos(i / 2048.0) * 2048.0 * 0.31830988618380013);
        return t;
    }();
    return tables;
}

// The order of the result is model, tracks, mouth shapes, scene, sync, and load relies on it when
// it parses by index. The sync name gets no extension here, so it must bring its own.
std::array<std::string, 5> head_paths(std::string_view scene, std::string_view model, std::string_view tracks,
    std::string_view mouth, std::string_view sync)
{
    std::string const perso = "DIALOG\\PERSO\\";
    return { upper_ascii(perso + std::string(model) + ".3DC"), upper_ascii(perso + std::string(tracks) + ".3DA"),
        upper_ascii(perso + std::string(mouth) + ".3DA"), upper_ascii(perso + std::string(scene) + ".S3D"),
        upper_ascii("WAV\\" + std::string(sync)) };
}

namespace {

// If two materials share a name, the later one's texture wins.
std::map<std::string, std::string> texture_names(F3dc const& model)
{
    std::map<std::string, std::string> out;
    for (auto const& m : model.materials)
        out[m.name] = m.texture;
    return out;
}

std::string texture_path(std::string const& texture) { return upper_ascii("DIALOG\\MAPS\\" + texture + ".3DM"); }

} // namespace

// Lists the texture files that load will ask for, each once, in order of first use. The group test
// matches the one in load, so a change to either must be made in both.
std::vector<std::string> texture_paths(F3dc const& model)
{
    auto const names = texture_names(model);
    std::vector<std::string> out;
    for (auto const& node : model.nodes)
        for (auto const& group : node.groups) {
            if (group.kind != 2 && group.kind != 9)
                continue;
            auto it = names.find(group.name);
            if (it == names.end() || it->second.empty())
                continue;
            std::string const path = texture_path(it->second);
            if (std::find(out.begin(), out.end(), path) == out.end())
                out.push_back(path);
        }
    return out;
}

// The four names in heads are model, tracks, mouth shapes and scene, while head_paths takes the
// scene first.
std::optional<DialogHead> DialogHead::load(FileGetter const& get, std::array<std::string, 4> const& heads,
    std::string const& sync_name, std::int32_t camera_number)
{
    namespace data = quelvara_data::head;
    auto const paths = head_paths(heads[3], heads[0], heads[1], heads[2], sync_name);
    std::array<std::vector<std::uint8_t>, 5> files;
    for (std::size_t i = 0; i < 5; ++i) {
        auto bytes = get(paths[i]);
        if (!bytes)
            return std::nullopt;
        files[i] = std::move(*bytes);
    }
    auto model = data::F3dc::parse(files[0]);
    auto tracks = data::parse_head_tracks(files[1]);
    auto scene = data::S3d::parse(files[3]);
    auto sync = data::parse_syc(files[4]);
    if (!model || !tracks || !scene || !sync)
        return std::nullopt;
    // The mouth shapes are parsed last because the parser needs a length: the largest vertex count
    // among the scene's nodes. The same loop rejects node numbers outside the model, which the
    // later indexing depends on.
    std::uint32_t length = 0;
    for (std::int32_t n : scene->nodes) {
        if (n < 0 || std::size_t(n) >= model->nodes.size())
            return std::nullopt;
        length = std::max(length, static_cast<std::uint32_t>(model->nodes[std::size_t(n)].vertices.size()));
    }
    auto shapes = data::parse_mouth_shapes(files[2], length);
    if (!shapes)
        return std::nullopt;
    // Camera numbers start at 2, so number 2 picks the scene's first camera. The track list must
    // not be empty because the animation length comes from its first track.
    if (camera_number < 2 || std::size_t(camera_number - 2) >= scene->cameras.size() || tracks->empty())
        return std::nullopt;

    DialogHead head;
    auto const names = texture_names(*model);
    for (auto const& m : model->materials)
        head.material_values[m.name] = static_cast<std::int32_t>(m.value);
    // The nodes are moved out, so from here on geometry is read from head.nodes; model keeps only
    // its materials. Every node starts hidden, and those the scene lists are shown further down.
    for (auto& n : model->nodes) {
        Node node;
        node.model = std::move(n);
        node.model.flags |= kNodeHidden;
        head.nodes.push_back(std::move(node));
    }
    for (auto const& node : head.nodes) {
        if (node.model.flags & kNodeUnported)
            quelvara_base::log::warn(kHeadLoadLog, "dialog head: node flag 0x10 (FUN_00463398 0x004634a1) not ported");
        if (node.model.vertex_flag_seen)
            quelvara_base::log::warn(kHeadLoadLog, "dialog head: vertex flag 0x80 (FUN_004618b0, FUN_004619f0) not ported");
    }
    for (std::int32_t n : scene->nodes)
        head.nodes[std::size_t(n)].model.flags &= ~kNodeHidden;

    // Shared edges: one per distinct edge identity of the model's faces.
    std::vector<std::uint32_t> ids;
    for (auto const& node : head.nodes)
        for (auto const& face : node.model.faces)
            ids.insert(ids.end(), face.edges.begin(), face.edges.end());
    // An edge's index is the position of its identity in the sorted list without duplicates. Faces
    // with edges 7, 3, 9 and 3, 12, 7 give the list 3, 7, 9, 12, so edge 9 has index 2.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    head.edges.resize(ids.size());
    for (std::size_t ni = 0; ni < head.nodes.size(); ++ni) {
        Node& node = head.nodes[ni];
        for (auto const& face : node.model.faces) {
            std::array<std::int32_t, 3> e {};
            // Edge k of a face runs from corner k to the next: a to b, b to c, c to a.
            std::array<std::uint32_t, 3> const from { face.a, face.b, face.c };
            std::array<std::uint32_t, 3> const to { face.b, face.c, face.a };
            for (std::size_t k = 0; k < 3; ++k) {
                e[k] = static_cast<std::int32_t>(std::lower_bound(ids.begin(), ids.end(), face.edges[k]) - ids.begin());
                Edge& edge = head.edges[std::size_t(e[k])];
                // The first face to use an edge sets its ends and node; faces that share it later
                // only store its index.
                if (edge.from == kNone) {
                    edge.from = static_cast<std::int32_t>(from[k]);
                    edge.to = static_cast<std::int32_t>(to[k]);
                    edge.node = static_cast<std::int32_t>(ni);
                }
            }
            node.face_edges.push_back(e);
        }
    }
    // Border edges go after the model's, so the indices already stored in the faces still hold;
    // the first border edge has index ids.size().
    for (std::size_t i = 0; i < kBorderEdges; ++i) {
        Edge border;
        border.kind = 0;
        head.edges.push_back(border);
    }

    for (auto const& node : head.nodes)
        for (auto const& group : node.model.groups) {
            if (group.kind != 2 && group.kind != 9)
                continue;
            auto it = names.find(group.name);
            // One texture is loaded per group name, however many nodes use it. Groups with no
            // material or an empty texture name get no entry in texture_of.
            if (it == names.end() || it->second.empty() || head.texture_of.count(group.name))
                continue;
            auto bytes = get(texture_path(it->second));
            if (!bytes)
                return std::nullopt;
            auto texture = data::HeadTexture::parse(*bytes);
            if (!texture)
                return std::nullopt;
            head.texture_of[group.name] = static_cast<std::int32_t>(head.textures.size());
            head.textures.push_back(std::move(*texture));
        }

    head.tracks = std::move(*tracks);
    head.mouth_shapes = std::move(*shapes);
    head.scene_nodes = scene->nodes;
    head.shape_rows = std::move(scene->shape_rows);
    head.cameras = std::move(scene->cameras);
    head.visemes = scene->visemes;
    head.sync = std::move(*sync);
    head.sync_cursor = 1;
    // Frames run from 0 to the track length inclusive, hence one more than the length.
    head.anim_frames = static_cast<std::int32_t>(head.tracks[0].length + 1u);
    // Both calls read members filled in above: the camera list, then the visemes, shape rows,
    // tracks and frame count.
    head.camera(std::size_t(camera_number - 2));
    head.neutral();
    return head;
}

// Derives the view from camera row r: items 0 to 2 and 3 to 5 are two points, item 6 scales both,
// and item 7 is the angle that sets the focal length. The view looks from the second point along
// the line to the first. An index out of range keeps the current camera.
void DialogHead::camera(std::size_t index)
{
    if (index >= cameras.size())
        return;
    camera_index = index;
    auto const& r = cameras[index];
    double const s = r[6];
    std::int32_t const dx = trunc(r[0] * s - r[3] * s);
    std::int32_t const dy = trunc(r[1] * s - r[4] * s);
    std::int32_t const dz = trunc(r[2] * s - r[5] * s);
    std::int32_t const ex = trunc(r[3] * s);
    std::int32_t const ey = trunc(r[4] * s);
    std::int32_t const ez = trunc(r[5] * s);
    Vec3 const f = normalised(dx, dy, dz);
    double const y = f[1] / 32768.0;
    double const z = f[2] / 32768.0;
    double const x = -double(f[0]) / 32768.0;
    double const c = std::sqrt(1.0 - y * y);
    double const k = 1.0 / c;
    Matrix& R = view_rotation;
    // The third row is the view direction itself, and the zero in the first row keeps the picture
    // level. With the points apart only along positive z, f is (0, 0, 32768) and the matrix is the
    // identity, with 32768 as one.
    R = { trunc(z * k * 32768.0), 0, trunc(x * k * 32768.0), trunc(x * y * k * 32768.0), trunc(c * 32768.0),
        trunc(-(y * z) * k * 32768.0), f[0], f[1], f[2] };
    auto mul = [](std::int32_t a, std::int32_t b) { return static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b); };
    // The eye point turned by the matrix and negated, so the eye lands at the origin. Sums are
    // taken unsigned to wrap, then read as signed before the shift so the sign is kept.
    view_translation = { -(static_cast<std::int32_t>(mul(R[2], ez) + mul(R[0], ex)) >> 15),
        -(static_cast<std::int32_t>(mul(R[4], ey) + mul(R[3], ex) + mul(R[5], ez)) >> 15),
        -(static_cast<std::int32_t>(mul(R[6], ex) + mul(R[7], ey) + mul(R[8], ez)) >> 15) };
    double const degree = std::bit_cast<double>(std::uint64_t(0x3F66C16C16C16C16));
    // 320 is half the 640-pixel width, so the focal length is in pixels.
    std::int32_t const fl = trunc(320.0 / quelvara_base::pm::tan(r[7] * 3.1415926535897 * degree));
    focal = { fl, fl };
    centre = { 320, 240 };
    near = 128;
    far = 65000;
    slope = slopes(640, 480, fl);
    // Normals of the four planes through the eye and the picture's sides. The point (320, 0, -fl)
    // lies on the first: -fl * 320 + 320 * fl = 0.
    clip_planes = { normalised(neg(fl), 0, -320), normalised(fl, 0, -320), normalised(0, neg(fl), -240),
        normalised(0, fl, -240) };
    // Scale 16 is the 640 by 480 picture set up above. Other scales replace the values that depend
    // on size; rotation and translation stay. At scale 32 the focal length doubles, along with a
    // 1280 by 960 picture.
    if (scale != 16) {
        std::int32_t const f2 = static_cast<std::int32_t>(std::int64_t(scale) * fl / 16);
        focal = { f2, f2 };
        centre = { width / 2, height / 2 };
        slope = slopes(width, height, f2);
        clip_planes = { normalised(neg(f2), 0, -width / 2), normalised(f2, 0, -width / 2), normalised(0, neg(f2), -height / 2),
            normalised(0, f2, -height / 2) };
    }
}

// Size and scale must be set before camera runs, as it reads them. The copy keeps the pose and the
// chosen camera, and this head is not changed.
DialogHead DialogHead::scaled(std::int32_t k) const
{
    DialogHead copy = *this;
    copy.width = 40 * k;
    copy.height = 30 * k;
    copy.scale = k;
    copy.camera(camera_index);
    return copy;
}

} // namespace quelvara_engine::head
