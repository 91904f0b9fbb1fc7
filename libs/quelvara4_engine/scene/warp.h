// The running scene of the 3D edition: the loaded node with the objects,
// animations and markers that the game's scripts show, start, remove and
// set while the player is in it; stepped against the game clock, drawn in
// layers over the cube and asked what a click may hit.
#pragma once

#include "quelvara4_data/files.h"
#include "quelvara4_data/video.h"
#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/scene/camera.h"
#include "quelvara4_engine/scene/node.h"
#include "quelvara4_engine/scene/package.h"
#include "quelvara4_engine/scene/pick.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_engine::warp {

// Repeats that never end, and the current frame of an entry that has none.
inline constexpr std::uint32_t kEndless = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoFrame = 0xFFFFFFFF;

// What a play covers and how fast it runs; shared by the scene's animations
// and the video sprites.
struct Play {
    double start = 0; // game time in milliseconds at which the play began
    std::uint32_t repeats = kEndless;
    std::uint32_t frame_count = 0;
    float frame_rate = 25.0f;
    std::uint32_t part_first = 0;
    std::uint32_t part_length = 0;
};

// The frame of a play at game time `t`: `over` when the passes are used up
// (the frame is then meaningless). A part of no frames counts as pass
// 0xFFFFFFFF at frame 0; a part whose end lies past 4,294,967,295 ends at
// the last frame.
struct FrameAt {
    std::uint32_t pass = 0;
    std::uint32_t frame = 0;
    bool over = false;
    friend bool operator==(FrameAt const&, FrameAt const&) = default;
};
FrameAt frame_at(Play const& play, double t);

// One scene object or animation, by name.
struct Animation {
    std::string name;
    std::vector<std::size_t> markers; // indices into the warp's markers
    std::optional<package::Package> package;
    Play play;
    std::uint32_t current_frame = kNoFrame;
    bool playing = false;
    bool pickable = false;
};

struct WarpMarker {
    bool shown = false;
    double time = 0; // game time of the last change
    std::int32_t state = 0;
    std::array<float, 3> position {};
};

struct WarpExit {
    bool has_marker = false;
    std::size_t first_marker = 0; // meaningful only with a marker
    std::string target;           // "3D\" and the exit's linked warp
};

struct WarpError {
    enum class Kind : std::uint8_t {
        NoPackage = 0, // the object's package did not load: `text` says why
        NoTarget = 1,  // set_marker found neither an exit nor an animation
        NoMarker = 2,  // the exit or entry has no marker `index`
    };
    Kind kind = Kind::NoPackage;
    std::string name;
    std::string text;
    std::uint32_t index = 0;
    std::optional<node::NodeError> cause = std::nullopt; // NoPackage: the load's own error
    friend bool operator==(WarpError const&, WarpError const&) = default;
};

std::string message(WarpError const& error);

// The index of the first entry named `name`, appending a new entry when
// there is none.
std::size_t register_entry(std::vector<Animation>& animations, std::string_view name);

// The game's pictures by name; an entry without picture failed to load.
using PictureTable = std::map<std::string, std::optional<package::Picture>, std::less<>>;

class Warp {
public:
    static Warp from_node(node::Node node);

    node::Node const& node() const { return m_node; }
    // The node, moved out when the warp is left so that its buffers are kept.
    node::Node release_node() && { return std::move(m_node); }
    std::vector<Animation> const& animations() const { return m_animations; }
    std::vector<WarpMarker> const& markers() const { return m_markers; }
    std::vector<WarpExit> const& exits() const { return m_exits; }
    bool markers_shown() const { return m_markers_shown; }
    void set_markers_shown(bool shown) { m_markers_shown = shown; }

    // Moves the entry (registered when new) to the end of the drawing order
    // and loads its package when it has none.
    std::expected<Animation*, WarpError> bring_last(quelvara4_data::files::Q4Files const& files, std::string_view name);

    // Shows frame 0 of the object until it is removed or started again.
    std::expected<void, WarpError> put_object(quelvara4_data::files::Q4Files const& files, std::string_view name,
        bool pickable, double now);
    // Plays the whole package `repeats` times (kEndless: for ever).
    std::expected<void, WarpError> start_animation(quelvara4_data::files::Q4Files const& files, std::string_view name,
        std::uint32_t repeats, bool pickable, double now);
    // Plays frames first .. last − 1; negative numbers count from the end.
    std::expected<void, WarpError> start_animation_part(quelvara4_data::files::Q4Files const& files,
        std::string_view name, std::int32_t first, std::int32_t last, std::uint32_t repeats, bool pickable, double now);
    // Stops the entry and drops its package; its place and markers stay.
    void remove_object(std::string_view name);
    // Shows (state ≠ −1) or hides a marker of an exit or an entry.
    std::expected<void, WarpError> set_marker(std::string_view name, std::int32_t state, std::uint32_t index, double now);

    // Steps the playing entries; the names of those whose play ended now.
    std::vector<std::string> update(double now);

    // The entries' tiles for their current frames, in drawing order.
    void draw_layers(camera::Camera const& camera, quelvara4_data::video::rgb::RgbTable const* colours,
        canvas::Canvas& canvas);
    // The shown markers' blinking pictures, snapped to a 480 × 320 grid.
    void draw_markers(camera::Camera const& camera, canvas::Canvas& canvas, PictureTable const& pictures,
        double now) const;

    // Whether `draw_layers` would draw anything of the entry at its current
    // frame through `camera`: a tile with a triangle that can reach the
    // frame. An entry out of the view may change frames unseen.
    bool in_view(Animation const& entry, camera::Camera const& camera) const;
    // Whether the shown marker's picture, placed as `draw_markers` places
    // it in a width × height frame, meets the frame.
    bool marker_in_view(WarpMarker const& marker, package::Picture const& picture, camera::Camera const& camera,
        std::uint32_t width, std::uint32_t height) const;

    // The pick triangles of the entries for their current frames.
    std::vector<pick::AnimPick> picks() const;

private:
    explicit Warp(node::Node node) : m_node(std::move(node)) { }
    Animation* find(std::string_view name);
    std::expected<Animation*, WarpError> start(quelvara4_data::files::Q4Files const& files, std::string_view name,
        std::optional<std::pair<std::int32_t, std::int32_t>> part, std::uint32_t repeats, bool pickable, double now);

    node::Node m_node;
    std::vector<Animation> m_animations;
    std::vector<WarpMarker> m_markers;
    std::vector<WarpExit> m_exits;
    bool m_markers_shown = true;
};

} // namespace quelvara4_engine::warp
