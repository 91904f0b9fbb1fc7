// Game 2's panorama models: small textured, animated 3D models loaded from
// scene databases and drawn inside the panorama through the panorama camera,
// so that they turn with the view (the spider web's creatures and web).
#pragma once

#include "quelvara2_data/db.h"
#include "quelvara2_data/tga.h"
#include "quelvara2_engine/head/head.h"
#include "quelvara2_engine/qvl3d/warp/view.h"
#include "quelvara2_engine/raster3d/pii.h"
#include "quelvara2_engine/raster3d/polygon.h"
#include "quelvara_base/function_ref.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_engine::qvl3d::warp {

using quelvara2_data::tga::Tga;
using Target = raster3d::RasterTarget<std::uint16_t>;

// Flag bits of vertices and faces.
inline constexpr std::uint8_t kLeft = 0x01, kTop = 0x02, kRight = 0x04, kBottom = 0x08, kNear = 0x10, kFar = 0x20;
inline constexpr std::uint8_t kSides = 0x3F; // every clip bit
inline constexpr std::uint8_t kHidden = 0x40; // face: not drawn, silently
inline constexpr std::uint8_t kUsed = 0x80;   // vertex: used by a drawable face; face: passed with clip codes

// The drawable form of one scene mesh.
struct Mesh {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::uint16_t, 3>> faces;
    std::vector<std::array<std::array<double, 2>, 3>> corner_uvs; // one per face
    struct Run {
        std::size_t faces = 0;                 // consecutive faces drawn with one material
        std::optional<std::size_t> material;   // scene material index
        friend bool operator==(Run const&, Run const&) = default;
    };
    std::vector<Run> runs;                     // one per material slot
    std::vector<std::array<double, 4>> planes; // normal and d: front when eye · normal ≥ d
    std::array<std::array<double, 3>, 3> box_axes {}; // half-axes in object coordinates
    std::array<double, 3> box_centre {};

    static Mesh build(std::uint8_t fpu, quelvara2_data::db::Scene const& scene, quelvara2_data::db::Mesh const& mesh);
};

// One entry of the depth-first walk over a scene's objects.
struct WalkEntry {
    std::size_t object = 0;
    bool parent_found = false;
    std::size_t parent = 0; // the first object in file order with the parent's name
    friend bool operator==(WalkEntry const&, WalkEntry const&) = default;
};

// Parents before children, brothers in name order; an object whose parent
// name matches no object is never reached. At most n + 1 entries.
std::vector<WalkEntry> objects_depth_first(quelvara2_data::db::Scene const& scene);

// Gives the picture of a texture file name, none when it cannot be had.
using TextureLoader = std::function<std::optional<Tga>(std::string_view name)>;

// Columns [left, right) and rows [top, bottom) of a target.
struct PixelBox {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
    // Grows to hold `other` too.
    void add(PixelBox const& other);
    friend bool operator==(PixelBox const&, PixelBox const&) = default;
};

// How far the faces an object drew reach, in target pixels (their corners).
struct Reach {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;       // a face was drawn
    bool unbounded = false; // a corner that is not a finite number
    void add(float x, float y);
};

// What drawing one object leaves behind.
struct ObjectStage {
    std::vector<std::array<float, 3>> projected; // column, row, 1/Z per vertex; zero when not projected
    std::vector<std::uint8_t> vertex_flags;
    std::vector<std::uint8_t> face_flags;
    std::uint64_t crossing = 0;                  // faces refused for a vertex past the near or far plane
    std::array<float, 3> eye {};                 // the eye in object coordinates
    bool outside = false;                        // wholly outside the view: nothing drawn
    std::uint8_t codes_union = 0;
    std::uint8_t codes_intersection = 0;
    Reach reach;                                 // of the faces drawn
};

// The pixels of a `width` × `height` target that drawing an object may have
// written: its faces' corners with two pixels about them for the
// rasteriser's rounding, the whole target for a corner that is not a finite
// number, nothing when no face was drawn.
PixelBox written_box(ObjectStage const& stage, std::uint32_t width, std::uint32_t height);

// A face handed to the rasteriser later: its corners as projected, its
// texture (of a model that outlives the drawing) and the key bit.
struct DeferredFace {
    std::array<raster3d::RasterVertex, 3> corners {};
    Tga const* texture = nullptr;
    std::uint16_t keyed = 0;
};

// A band of rows drawn by `DeferredFaces::draw_tiles`: rows [first, end) of
// a picture, whose pixels and depths `pixels` and `depths` hold from its
// first row on (rows as wide as the picture), with the span of columns the drawing
// covered in each of them (`spans[0]` for row `first`). Outside the spans
// the depths are zero.
struct Tile {
    std::span<const std::uint16_t> pixels;
    std::span<const std::uint32_t> depths;
    std::uint32_t width = 0;
    std::uint32_t first = 0, end = 0;
    std::span<const raster3d::ii::RowSpan> spans;
};

// The faces of a frame's models kept in drawing order, then drawn by rows on
// several threads: each row sees the same faces in the same order, so the
// pixels are those of drawing each face at once.
struct DeferredFaces {
    std::vector<DeferredFace> faces; // capacity kept from frame to frame

    // Draws the faces for a picture of `width` × `height` pixels over clear
    // depths, its rows shared between `workers` threads (one: this thread
    // alone) in bands of neighbouring rows, the bands holding about as many
    // rows of faces each, so that a face mostly lies in one band and is
    // stepped through by one thread only. Each thread draws its band a tile
    // of neighbouring rows at a time into buffers of its own (kept from
    // frame to frame, small enough to stay in the processor's cache), then
    // calls `then(tile)` on its thread once the tile is drawn; then the
    // faces are forgotten. The tiles' pixels are those that drawing into
    // the whole picture gives there.
    void draw_tiles(std::uint32_t width, std::uint32_t height, std::size_t workers, quelvara_base::FunctionRef<void(Tile const&)> then,
        std::uint32_t tile_rows = kTileRows);

    // The rows of a tile (at most: a band's first and last tiles may hold fewer).
    static constexpr std::uint32_t kTileRows = 64;

private:
    // The first row of each share's band, and one past the last; the
    // faces' rows counted by picture row (both kept from frame to frame).
    std::vector<std::uint32_t> m_bands;
    std::vector<std::uint32_t> m_rows;
    void plan_bands(std::uint32_t height, std::uint32_t shares);
    // The faces each tile of rows may reach, in drawing order: tile t's
    // from m_binned[m_bin_start[t]] to m_binned[m_bin_start[t + 1]].
    std::vector<std::uint32_t> m_bin_start;
    std::vector<std::uint32_t> m_binned;
    void bin_faces(std::uint32_t height, std::uint32_t tile_rows);
    // Each share's tile: pixels, depths (zero between tiles) and spans.
    struct TileBuffers {
        std::vector<std::uint16_t> pixels;
        std::vector<std::uint32_t> depths;
        std::vector<raster3d::ii::RowSpan> spans;
    };
    std::vector<TileBuffers> m_tiles;
};

// The refused faces' warnings: the first of each kind for each material of
// a model is logged, the rest are counted until `Model::report_refusals`.
struct Refusals {
    std::vector<std::uint8_t> warned; // per material slot + 1 (no material): bit 0 near/far, bit 1 no map
    std::uint64_t unlogged = 0;
};

struct Model {
    struct Object {
        bool has_mesh = false;
        std::size_t mesh = 0;
        std::size_t node = 0;
    };

    std::vector<head::Node> nodes; // node 0: the root, placed by the caller
    std::vector<std::optional<head::Track>> tracks;
    std::vector<Object> objects; // in depth-first order
    std::vector<Mesh> meshes;
    std::vector<std::optional<Tga>> textures; // one per scene material
    std::vector<std::string> material_names;
    std::array<float, 4> placement_rotation { 0, 0, 0, 1 };
    std::array<float, 3> placement_position {};
    float root_scale = 1;
    float time = 0;        // in track frames
    float frame_count = 0; // of the scene's first node in name order
    Refusals refusals;
    std::vector<std::array<double, 3>> eye_points; // scratch of `draw_object`, kept between frames

    // Never fails: what is missing leaves gaps that drawing skips.
    static Model load(std::uint8_t fpu, quelvara2_data::db::Scene const& scene, TextureLoader const& textures, float root_scale);

    // Poses the nodes at `time` and the placement, then draws every object
    // with a mesh; one stage per such object, in object order. `stages` keeps
    // its buffers from one frame to the next. With `later` the faces are
    // added to it instead of drawn (the stages are the same).
    void draw(std::uint8_t fpu, View const& view, std::int32_t keyed, Target& target, std::vector<ObjectStage>& stages,
        DeferredFaces* later = nullptr);
    std::vector<ObjectStage> draw(std::uint8_t fpu, View const& view, std::int32_t keyed, Target& target);
    // One object whose node is posed.
    void draw_object(std::uint8_t fpu, View const& view, std::size_t node, std::size_t mesh, std::int32_t keyed, Target& target,
        ObjectStage& stage, DeferredFaces* later = nullptr);

    // Called on a view entry: logs how many refused faces went unlogged since
    // the last call and lets the next refusal of each kind be logged again.
    void report_refusals();
};

// Marks the front faces that may be drawn and the vertices they use.
void back_faces(std::uint8_t fpu, Mesh const& mesh, std::array<double, 3> const& eye, bool clip_tests, std::span<std::uint8_t> vertex_flags,
    std::span<std::uint8_t> face_flags);

} // namespace quelvara2_engine::qvl3d::warp
