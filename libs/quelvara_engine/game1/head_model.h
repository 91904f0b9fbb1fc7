// A talking head of a dialogue line: built from its model, track, mouth-shape,
// scene, lip-sync and texture files, posed each frame (lip sync and head
// movement), transformed into the camera's space and drawn by a scanline
// renderer over shared edges, all in the game's fixed-point conventions.
#pragma once

#include "quelvara_data/heads/head_files.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_engine::head {

using quelvara_data::head::F3dc;
using quelvara_data::head::HeadNode;
using quelvara_data::head::HeadTexture;
using quelvara_data::head::HeadTrack;
using quelvara_data::head::MouthShape;
using quelvara_data::head::SycRecord;
using quelvara_data::head::Vec3;
using Matrix = std::array<std::int32_t, 9>;

inline constexpr std::int32_t kNone = -1;
inline constexpr std::size_t kBorderEdges = 6;
inline constexpr std::int32_t kRestViseme = 26;

// Converts toward zero; out of range or not a number gives INT32_MIN.
std::int32_t trunc(double value);

// Node flag bits.
inline constexpr std::uint32_t kNodeSkipped = 0x01;   // the node and its subtree
inline constexpr std::uint32_t kNodeHidden = 0x04;    // not drawn (outside the scene list)
inline constexpr std::uint32_t kNodeUnported = 0x10;  // a feature this engine does not reproduce

// One vertex after projection.
struct ProjectedVertex {
    std::uint32_t code = 0;   // clip code bits
    std::int32_t x = 0, y = 0; // picture coordinates
    float inv_depth = 0.0f;   // 2^30 / camera depth
};

// A model node with the renderer's per-frame state.
struct Node {
    HeadNode model;
    std::vector<ProjectedVertex> screen;
    std::vector<std::array<std::int32_t, 3>> face_edges; // edge indices per face
    Matrix world_rotation {};
    Vec3 world_translation {};
    bool drawn = false;
};

// One shared triangle edge (indices are kNone when unset).
struct Edge {
    std::int32_t from = kNone, to = kNone, node = kNone;
    std::int32_t next = kNone;  // the next edge of a chain
    std::int32_t prev = kNone;  // a right continuation's left edge
    std::int32_t texture = 0;
    std::int32_t entry = kNone; // the span entry it started this frame
    std::uint32_t role = 0;     // 0x01 right, 0x02 left, 0x40 right continuation, 0x3C end codes
    std::int32_t x = 0, dx = 0; // 16.16 at the current row, step per row
    float iz = 0.0f, diz = 0.0f, dizdx = 0.0f;
    std::uint32_t shade = 0;
    std::int32_t u = 0, v = 0, du = 0, dv = 0, dudx = 0, dvdx = 0; // 16.16 (kind 2)
    float uz = 0.0f, vz = 0.0f, duz = 0.0f, dvz = 0.0f, duzdx = 0.0f, dvzdx = 0.0f; // kind 9
    float diz16 = 0.0f, duz16 = 0.0f, dvz16 = 0.0f;
    std::uint32_t kind = 2;
    std::uint16_t colour = 0;
};

// One surface on the current row.
struct Entry {
    std::int32_t edge = kNone;
    std::int32_t current = kNone;
    std::int32_t depth_next = kNone;
    std::int32_t x_next = kNone, x_prev = kNone;
    std::int32_t kind = 0;
    std::int32_t x0 = 0, x1 = 0; // 16.16
};

struct Span {
    std::int32_t edge = kNone;
    std::int32_t xs = 0, xe = 0;
    std::int32_t kind = 0;
};

struct RasterState {
    std::vector<std::vector<std::int32_t>> rows_start, rows_end, rows_switch;
    std::vector<Entry> entries;
    std::vector<Span> spans;
};

// Q15 sine over a 4096th of a turn and its inverse cosine, built once.
struct TrigTables {
    std::array<std::int32_t, 4096> sin {};
    std::array<std::int32_t, 4096> acos {};
    static TrigTables const& get();
};

// The five file paths of a head, in the order model, tracks, mouth shapes,
// scene, lip sync (ASCII upper case).
std::array<std::string, 5> head_paths(std::string_view scene, std::string_view model, std::string_view tracks,
    std::string_view mouth, std::string_view sync);
// The texture files a model needs, without repeats, in order of first use.
std::vector<std::string> texture_paths(F3dc const& model);

// Gives the bytes of a path read earlier, or none.
using FileGetter = std::function<std::optional<std::vector<std::uint8_t>>(std::string const&)>;

class DialogHead {
public:
    // Names: model, tracks, mouth shapes, scene (the rules row's four head
    // names), then the lip-sync file name.
    static std::optional<DialogHead> load(FileGetter const& get, std::array<std::string, 4> const& heads,
        std::string const& sync, std::int32_t camera);

    void camera(std::size_t index);
    DialogHead scaled(std::int32_t k) const;

    // Animation.
    std::int32_t lipsync(std::int32_t t);
    void neutral();
    void morph(std::size_t node, std::int32_t shape, std::int32_t weight);
    void head_anim();

    // Transform and set-up.
    void transform();
    void visit(std::size_t node, Matrix const& rotation, Vec3 const& translation);

    // Drawing.
    void build_lists();
    void rasterise(std::span<std::uint16_t> pixels, std::size_t stride, std::span<std::uint8_t> mask = {});
    void render(std::span<std::uint16_t> pixels, std::size_t stride);

    // State, public for the line player and the tests.
    std::vector<Node> nodes;
    std::vector<HeadTrack> tracks;
    std::vector<MouthShape> mouth_shapes;
    std::vector<std::int32_t> scene_nodes;
    std::vector<std::vector<std::int32_t>> shape_rows;
    std::vector<std::array<double, 8>> cameras;
    std::vector<SycRecord> sync;
    std::vector<Edge> edges;
    std::vector<HeadTexture> textures;
    RasterState raster;
    std::map<std::string, std::int32_t> material_values;
    std::map<std::string, std::int32_t> texture_of;
    std::array<std::array<std::uint32_t, 6>, 27> visemes {};
    std::size_t sync_cursor = 1;
    std::array<Vec3, 4> clip_planes {};
    std::optional<std::size_t> main_node;
    std::size_t camera_index = 0;
    std::int32_t anim_frames = 0;
    std::int32_t anim_frame = 0;
    std::int32_t target_viseme = -1, source_viseme = -1;
    std::int32_t blend = 127;
    Matrix view_rotation {};
    Vec3 view_translation {};
    std::array<std::int32_t, 2> focal {}, centre { 320, 240 }, slope {};
    std::int32_t near = 128, far = 65000;
    std::int32_t width = 640, height = 480, scale = 16;

private:
    void reset_sync();
    void setup_faces(std::size_t node_index, std::vector<Vec3> const& camera_space);
};

} // namespace quelvara_engine::head
