// The unicorn board's figures: small skinned 3-D scenes read from scene
// databases (the unicorn, the three-headed beast, the pawns, the dummies and
// the board camera), kept as a node tree with cached world transforms in the
// round-toward-zero arithmetic, posed from their animations and drawn with
// the talking heads' transform and linear rasteriser.
#pragma once

#include "quelvara2_data/db.h"
#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/head/camera.h"
#include "quelvara2_engine/head/head.h"
#include "quelvara2_engine/head/track.h"
#include "quelvara2_engine/raster3d/polygon.h"
#include "quelvara3_data/files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_engine::figure {

using quelvara2_engine::head::Node;
using quelvara2_engine::head::Quat;
using quelvara2_engine::head::Track;
using quelvara2_engine::head::Vec;

// The names of the two roots: objects hang below node 0, bones below node 1.
inline constexpr char kObjectRoot[] = "+0x28";
inline constexpr char kBoneRoot[] = "+0x90";

// A texture as decoded for both pixel depths. Both pixel lists carry zeros
// after the picture up to 2^(lw + lh) entries (lw, lh: the sizes' base-2
// logarithms rounded up), every index the rasteriser's mapping can form.
struct Tex {
    std::vector<std::uint16_t> pixels16; // RGB565
    std::vector<std::uint32_t> pixels32; // 0x00RRGGBB
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

struct ObjMesh {
    std::vector<std::array<std::uint16_t, 3>> faces;
    std::vector<std::array<std::array<float, 2>, 3>> uvs; // per face, per corner
    std::vector<Vec> vertices;                            // in the carrying node's (or bound node's) frame
    std::string name;
    std::optional<std::vector<std::size_t>> skin; // per vertex: the node it is bound to
    std::optional<Tex> tex;
    std::size_t node = 0;
};

// One animation: its length in frames and one track per bone.
struct Anim {
    std::int32_t length = 0;
    std::vector<std::optional<Track>> tracks;
};

// Every triangle handed to the drawing, 108 bytes each: per corner x, y,
// inverse depth, u, v as little-endian singles, then 16 zero bytes.
struct PolyLog {
    std::vector<std::uint8_t> bytes;
    std::uint64_t count = 0;

    // Corners: x, y, inverse depth, u, v.
    void add(std::array<std::array<double, 5>, 3> const& triangle);
};

// The pixels of a view with its depth values (larger is nearer).
template<class Pixel>
using View = quelvara2_engine::raster3d::RasterTarget<Pixel>;

class Scene3 {
public:
    std::vector<Node> nodes; // 0 and 1: the roots
    std::vector<std::size_t> objects;
    std::vector<std::size_t> bones;
    std::vector<ObjMesh> meshes;
    std::vector<Anim> anims;
    // The arithmetic of the drawing: rounded toward zero as the board
    // draws; plain double serves to measure what that rounding costs.
    std::uint8_t draw_mode = quelvara2_engine::camera::kFpuTowardZero;

    // The scene of a parsed database; textures are read from "map/" of the
    // game files. Never fails.
    static Scene3 load(quelvara3_data::Q3Files const& files, quelvara2_data::db::Scene const& scene);
    // A scene with only the two roots.
    static Scene3 empty();

    // Appends the animation a database holds, one track per bone.
    void add_anim(quelvara2_data::db::Scene const& animation);
    // Poses the bones at a frame of an animation; an animation number out of
    // range does nothing.
    void pose(std::int32_t anim, std::int32_t frame);

    // The first object node of that name; the first object node when none
    // has it; none without object nodes.
    std::optional<std::size_t> object_node(std::string_view name) const;
    // Makes p the node's world position, s its world scale.
    void set_position(std::size_t i, Vec const& p);
    void set_scale(std::size_t i, double s);
    Vec world_position(std::size_t i);

    // Brings the node's cached world transform up to date.
    void update_c(std::size_t i);
    // Marks the node's cache stale, and that of its valid descendants.
    void invalidate(std::size_t i);

    // Appends a node (world cache stale); its parent must come before it.
    std::size_t add_node(std::optional<std::size_t> parent, std::string name, Quat rot, Vec pos, double scale);

    // Draws the meshes (only those carried by the node named `only`, when
    // given) into the view; each front-facing triangle goes to the log.
    void draw(quelvara2_engine::head::Camera const& camera, View<std::uint32_t>& view, std::optional<std::string_view> only = std::nullopt,
        PolyLog* log = nullptr);
    void draw(quelvara2_engine::head::Camera const& camera, View<std::uint16_t>& view, std::optional<std::string_view> only = std::nullopt,
        PolyLog* log = nullptr);

private:
    template<class Pixel>
    void draw_any(quelvara2_engine::head::Camera const& camera, View<Pixel>& view, std::optional<std::string_view> only, PolyLog* log);
    // The drawing's node update, ancestors first, without deep recursion.
    void update_asm(std::size_t i);
    std::vector<std::vector<std::size_t>> const& children();

    std::vector<std::vector<std::size_t>> m_children; // rebuilt when nodes change in number
    bool m_warned_face = false;
};

// The vector and quaternion helpers of the node transforms.
Vec vsub(Vec const& a, Vec const& b);
Vec qrot_inv(Quat const& q, Vec const& v);

// Bones: type number 1, or the name "skeleton".
bool is_bone(quelvara2_data::db::Object const& object);

struct DepthEntry {
    quelvara2_data::db::Object const* object = nullptr;
    bool has_parent = false;
    std::size_t parent = 0; // position in the same list
};

// The objects passing the filter, each followed by its subtree, siblings in
// byte order of their names.
std::vector<DepthEntry> depth_first(std::span<const quelvara2_data::db::Object> objects, bool (*filter)(quelvara2_data::db::Object const&));

// The track of a database node as the figures read it (a key's scale of 0
// stays 0); none without keys.
std::optional<Track> figure_track(quelvara2_data::db::Node const& node);
// The track's values at time t.
quelvara2_engine::head::TrackValue eval(Track const& track, double t);

} // namespace quelvara3_engine::figure
