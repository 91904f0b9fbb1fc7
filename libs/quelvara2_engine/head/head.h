// The talking heads of games 2 and 3: a node tree, one textured face mesh
// with its morph targets, cameras and eye pictures, built from a scene
// database, animated (moods, mouths, eyes, poses), transformed along the
// games' two geometry paths and drawn with the software rasteriser.
#pragma once

#include "quelvara2_data/db.h"
#include "quelvara2_data/tga.h"
#include "quelvara2_engine/game_random.h"
#include "quelvara2_engine/head/camera.h"
#include "quelvara2_engine/head/track.h"
#include "quelvara2_engine/raster3d/polygon.h"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_engine::head {

using quelvara2_data::tga::Tga;
using quelvara2_data::tga::Tga32;

enum class HeadError : std::uint8_t {
    NoHeadMesh,
    NoCamera,
};

std::string_view message(HeadError error);

// One node of the head's scene tree; a parent always comes before its children.
struct Node {
    std::optional<std::size_t> parent;
    std::string name;
    Quat rotation { 0, 0, 0, 1 };
    Vec position {};
    double scale = 1;
    Quat world_rotation {};
    Vec world_position {};
    double world_scale = 1;
    bool updated = false; // world fields computed in this pass
};

// Game 3's part of a head.
struct Q3Head {
    std::string name;
    std::optional<Tga> eyes_right; // suffix "yd"
    std::optional<Tga> eyes_left;  // suffix "yg"
    std::int32_t eye_state = 0;
    float eye_timer = 0;
};

// 32-bit copies of the texture and eye pictures for 32-bit drawing.
struct HeadX888 {
    std::vector<std::uint32_t> pixels;
    Tga32 texture;
    std::array<std::optional<Tga32>, 4> maps; // closed, half-closed, right, left
};

// What one transform and drawing leave behind.
struct Stages {
    std::vector<std::array<float, 3>> camera_points;
    std::vector<std::array<float, 4>> projected; // X, Y, D, W; filled by the drawing
    std::vector<std::uint8_t> clip_codes;
    std::vector<std::uint8_t> face_marks; // 0 drawn, 0x40 back face
    bool outside = false;
};

// Clip code bits.
inline constexpr std::uint8_t kClipLeft = 1, kClipTop = 2, kClipRight = 4, kClipBottom = 8, kClipNear = 16, kClipFar = 32,
                              kClipFront = 128;
inline constexpr std::uint8_t kBackFace = 0x40;

struct Transformed {
    Stages stages;
    std::vector<Vec> points; // camera_points widened
};

class Head {
public:
    std::vector<Node> nodes;
    std::vector<std::optional<Track>> tracks; // one per node
    std::vector<std::array<std::uint16_t, 3>> faces;
    std::vector<std::array<std::array<double, 2>, 3>> uvs;
    std::vector<std::uint8_t> face_flags; // bit 0: drawn flat black
    std::string key;                      // the morph target the animation looks up
    std::vector<Vec> vertices;
    std::vector<Camera> cameras;
    std::vector<std::uint16_t> pixels; // working texture, eyes pasted in
    Tga texture;
    std::optional<Tga> eyes_closed; // suffix "yf"
    std::optional<Tga> eyes_half;   // suffix "ymf"
    std::optional<Q3Head> q3;
    std::optional<HeadX888> x888;
    std::size_t head_node = 0;
    std::map<std::string, std::vector<Vec>> morphs;
    std::array<std::uint32_t, 2> texture_size {};
    double idle_phase = 0;
    double idle_step = 0.5;
    std::int32_t blink = 1;
    std::uint8_t c_path = 0;
    std::uint8_t fpu = 0;

    // ---- Building ----

    // A game-2 dialogue head.
    static std::expected<Head, HeadError> create(std::uint8_t fpu, bool c_path, quelvara2_data::db::Scene const& scene, Tga texture,
        std::optional<Tga> eyes_closed, std::optional<Tga> eyes_half);
    // A game-3 head; `maps` are closed, half-closed, right and left eyes.
    static std::expected<Head, HeadError> create_q3(std::uint8_t fpu, quelvara2_data::db::Scene const& scene, std::string_view name,
        std::uint32_t width, std::uint32_t height, Tga texture, std::array<std::optional<Tga>, 4> maps);

    // The texture file of a game-2 head's mesh, and its two eye pictures.
    static std::optional<std::string_view> texture_name(quelvara2_data::db::Scene const& scene);
    static std::pair<std::string, std::string> eye_map_names(std::string_view texture_name);

    void set_x888_maps(Tga32 texture, std::array<std::optional<Tga32>, 4> maps);

    // ---- Animation ----

    static void set_mood(std::string& key, std::uint32_t mood);
    void lerp_key(double fraction);
    // Weights in the order of the mouth letters "diaobsv".
    void mouth(std::uint32_t mood, std::array<float, 7> const& weights);
    void idle_mouth(std::uint32_t mood, std::uint32_t& random);
    void mouth_q3(std::int32_t expression, std::optional<std::array<float, 9>> const& weights, std::array<float, 9> const& fractions);
    void eyes_q3(std::uint32_t& random);
    void pose(std::int32_t frame);
    // The C path's node update of node i and its ancestors.
    void update(std::size_t i);

    // ---- Geometry, C path ----

    Transformed transform_c(Camera const& camera);
    std::vector<std::uint8_t> back_faces_c(std::span<const Vec> points, std::span<std::uint8_t> codes) const;

    // ---- Drawing ----

    Stages display(std::size_t camera, std::uint32_t& random, std::span<std::uint16_t> pixels, std::span<std::uint32_t> zbuf);
    Stages display_q3(std::size_t camera, std::span<std::uint16_t> pixels, std::span<std::uint32_t> zbuf, std::uint32_t width,
        std::uint32_t height);
    Stages display_q3_x888(std::size_t camera, std::span<std::uint32_t> pixels, std::span<std::uint32_t> zbuf, std::uint32_t width,
        std::uint32_t height);
    bool draw_scaled(std::size_t camera, std::uint8_t fpu, std::uint32_t scale, std::span<std::uint16_t> pixels, std::span<std::uint32_t> zbuf,
        std::uint32_t width, std::uint32_t height);
    Stages draw_with(Camera const& camera, raster3d::RasterTarget<std::uint16_t>& target);
    Stages draw_with(Camera const& camera, raster3d::RasterTarget<std::uint32_t>& target);

private:
    template<class Pixel>
    Stages draw_any(Camera const& camera, raster3d::RasterTarget<Pixel>& target);
};

// The game-2 head object's name and mesh: the first object of the tree's
// preorder whose mesh name contains "-d".
std::optional<std::pair<std::string, quelvara2_data::db::Mesh const*>> head_object(quelvara2_data::db::Scene const& scene);

// The animation track of a scene node: its first key set, or its second
// when the first is empty; none without keys.
std::optional<Track> track_of(quelvara2_data::db::Node const& node);

// ---- Geometry, PII path ----

void update_asm_node(std::uint8_t fpu, std::span<Node> nodes, std::size_t i);
Transformed transform_pii(std::uint8_t fpu, Camera const& camera, Node const& node, std::span<const Vec> vertices);
std::vector<std::uint8_t> back_faces_pii(std::uint8_t fpu, std::span<const std::array<std::uint16_t, 3>> faces, std::span<const Vec> points,
    std::span<std::uint8_t> codes);

// The games' random generator step: advances the state, gives 0..32767.
using quelvara2_engine::next_random;

// Copies a picture's rows over the head's working texture, top-left aligned.
void paste_picture(Head& head, Tga const& picture);

// Fills a polygon black without touching the z-buffer, in either pixel kind.
void flat_black(std::uint8_t fpu, std::span<raster3d::RasterVertex> vertices, raster3d::RasterTarget<std::uint16_t>& target);
void flat_black(std::uint8_t fpu, std::span<raster3d::RasterVertex> vertices, raster3d::RasterTarget<std::uint32_t>& target);

} // namespace quelvara2_engine::head
