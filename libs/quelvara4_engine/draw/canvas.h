// The one drawing road of the 3D edition: the 10-operation canvas every
// frame is drawn through (scene, GUI trees, panels, front end), and the
// processor's canvas over a caller's pixel buffer with its cache between
// frames.
#pragma once

#include "quelvara4_engine/draw/frame.h"
#include "quelvara4_engine/draw/render.h"
#include "quelvara4_engine/gui/text.h"

#include "quelvara4_data/anim.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara4_engine::canvas {

// The six cube faces of a scene (832 × 832 pixels 0x00RRGGBB each), in face
// order 0 to 5.
using Faces = render::FaceViews;

// The textured triangles of a scene object, as its animation file gives them.
struct Mesh {
    std::span<const quelvara4_data::anim::Vec3> positions;
    std::span<const quelvara4_data::anim::Vec2> coords;
    std::span<const std::uint32_t> indices; // triples
};

// A region of a picture's texels.
struct Region {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

enum class Blend : std::uint8_t {
    Opaque = 0,
    Blended = 1,
};

// What lies beyond a stretched picture's edges.
namespace around {
// The nearest edge texel.
struct Clamp { };
// Transparent right of and above the picture; the edge left of and below it.
struct Clear { };
// Right of the picture row r reads rows[r] (rows above it count as row 0,
// rows below it read the list's last entry); below it column c reads
// columns[c] (columns left of it count as column 0). An index past a list
// reads its last entry, an empty list gives transparency.
struct Colours {
    std::span<const std::uint32_t> rows;
    std::span<const std::uint32_t> columns;
};
} // namespace around
using Around = std::variant<around::Clamp, around::Clear, around::Colours>;

// The texel at (x, y) of the picture under an `Around` rule; inside the
// picture its own texel.
std::uint32_t around_texel(Around const& rule, package::Picture const& picture, std::int64_t x, std::int64_t y);

class Canvas {
public:
    virtual ~Canvas() = default;

    // 0: the frame's width and height.
    virtual std::pair<std::uint32_t, std::uint32_t> size() const = 0;
    // 1: the whole frame black.
    virtual void clear() = 0;
    // 2: the rectangle's pixels become `colour` (0x00RRGGBB), unblended.
    virtual void fill(layout::Rect const& rect, std::uint32_t colour) = 0;
    // 3: the cube panorama through the camera over the whole frame.
    virtual void background(camera::Camera const& camera, Faces const& faces, std::uint64_t revision) = 0;
    // 4: a scene object's textured triangles, blended.
    virtual void mesh(camera::Camera const& camera, Mesh const& mesh, package::Picture const& picture) = 0;
    // 5: a region of a picture at 1:1 with its top-left corner at (x, y), blended.
    virtual void sprite(package::Picture const& picture, Region const& region, double x, double y) = 0;
    // 6: the picture stretched onto the rectangle, modulated, blended, clipped.
    virtual void picture(package::Picture const& picture, layout::Rect const& rect, std::optional<PixelBox> const& clip,
        std::uint32_t colour) = 0;
    // 7: the picture stretched and turned by `angle` degrees about the
    // rectangle's centre, modulated, blended.
    virtual void rotated(package::Picture const& picture, layout::Rect const& rect, std::uint32_t colour, float angle) = 0;
    // 8: the picture stretched, opaque or blended, with `around` beyond its
    // edges; the processor leaves the hole's pixels alone.
    virtual void stretched(package::Picture const& picture, layout::Rect const& rect, Blend blend, Around const& around,
        std::optional<PixelBox> const& hole) = 0;
    // 9: the laid-out text's glyphs offset by (x, y), coloured, clipped.
    virtual void text(gui::text::Font const& font, gui::text::TextLayout const& layout, std::int64_t x, std::int64_t y,
        std::optional<PixelBox> const& clip, std::uint32_t colour) = 0;
    // 10: nothing on the frame: a band of the panorama a coming frame is
    // expected to ask `background` for (the warp the player is likely to
    // go to next), drawn ahead so that the frame finds it drawn. A canvas
    // that keeps no panorama from frame to frame ignores it.
    virtual void background_ahead(camera::Camera const&, Faces const&, std::uint64_t) { }
};

// What the processor's canvas keeps from frame to frame: the mesh stamps and
// the last panorama with what it was drawn for.
class CpuCache {
public:
    // What a panorama image was drawn for; orientation and field of view are
    // compared bit for bit.
    struct BackgroundKey {
        std::uint64_t revision = 0;
        std::array<float, 4> orientation {};
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        float fov = 0;
        bool same_as(BackgroundKey const& other) const;
    };

    // The panorama image for the key: the cached one when the keys are
    // equal, else an image of width × height that `render` must fill whole
    // (it holds what an earlier key left) and that replaces the cached one.
    std::span<const std::uint32_t> background(BackgroundKey const& key,
        quelvara_base::FunctionRef<void(std::span<std::uint32_t>)> render);

    // Rows of the panorama image drawn ahead, `render(image, first, count)`
    // filling the rows first .. first + count - 1 of a width × height image:
    // up to `rows` rows a call, begun afresh for another key, and only while
    // the last `background` was the cached one (a view that turns draws its
    // own panorama every frame, and the orientation would not last). The
    // first `background` for the key takes the image, its missing rows
    // drawn then. True once the image is whole.
    using Rows = quelvara_base::FunctionRef<void(std::span<std::uint32_t>, std::uint32_t, std::uint32_t)>;
    bool background_ahead(BackgroundKey const& key, std::uint32_t rows, Rows render);
    // Makes the image drawn ahead for `key` the cached panorama, its missing
    // rows drawn by `render`; false when none was begun for the key.
    bool take_ahead(BackgroundKey const& key, Rows render);
    // Whether an image drawn ahead waits whole for its frame.
    bool ahead_whole() const { return m_ahead_key && m_ahead_rows >= m_ahead_key->height; }

    // The mesh drawing's stamps, kept while the frame size stays.
    render::MeshCache& meshes() { return m_meshes; }

private:
    render::MeshCache m_meshes;
    std::vector<std::uint32_t> m_background;
    std::optional<BackgroundKey> m_background_key;
    // Whether the last `background` gave the cached image.
    bool m_still = false;
    std::vector<std::uint32_t> m_ahead;
    std::optional<BackgroundKey> m_ahead_key;
    std::uint32_t m_ahead_rows = 0; // drawn from the top
};

enum class CanvasError : std::uint8_t {
    ShortPixels, // the pixel slice holds fewer than width × height values
};

std::string_view message(CanvasError error);

// The processor's canvas: draws into the caller's pixels (exactly the first
// width × height values, rows top first, 0x00RRGGBB) for one frame.
class CpuCanvas final : public Canvas {
public:
    static std::expected<CpuCanvas, CanvasError> create(std::span<std::uint32_t> pixels, std::uint32_t width,
        std::uint32_t height, CpuCache& cache);

    std::pair<std::uint32_t, std::uint32_t> size() const override { return { m_width, m_height }; }
    void clear() override;
    void fill(layout::Rect const& rect, std::uint32_t colour) override;
    void background(camera::Camera const& camera, Faces const& faces, std::uint64_t revision) override;
    void mesh(camera::Camera const& camera, Mesh const& mesh, package::Picture const& picture) override;
    void sprite(package::Picture const& picture, Region const& region, double x, double y) override;
    void picture(package::Picture const& picture, layout::Rect const& rect, std::optional<PixelBox> const& clip,
        std::uint32_t colour) override;
    void rotated(package::Picture const& picture, layout::Rect const& rect, std::uint32_t colour, float angle) override;
    void stretched(package::Picture const& picture, layout::Rect const& rect, Blend blend, Around const& around,
        std::optional<PixelBox> const& hole) override;
    void text(gui::text::Font const& font, gui::text::TextLayout const& layout, std::int64_t x, std::int64_t y,
        std::optional<PixelBox> const& clip, std::uint32_t colour) override;
    // A sixteenth of the frame's rows a call, into the cache.
    void background_ahead(camera::Camera const& camera, Faces const& faces, std::uint64_t revision) override;

private:
    CpuCanvas(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, CpuCache& cache)
        : m_pixels(pixels)
        , m_width(width)
        , m_height(height)
        , m_cache(&cache)
    {
    }

    std::span<std::uint32_t> m_pixels; // exactly width × height
    std::uint32_t m_width;
    std::uint32_t m_height;
    CpuCache* m_cache;
};

} // namespace quelvara4_engine::canvas
