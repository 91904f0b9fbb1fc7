// The 3D edition's frames drawn by the graphics card: one shader program in
// four modes over one vertex format, an off-screen colour buffer per frame
// size, pictures kept as textures by their content from frame to frame, and
// `Frame`, the drawing canvas over it. OpenGL 3.3 core or OpenGL ES 3.0; all
// calls on the thread that owns the context.
#pragma once

#include "quelvara4_gl/gl_api.h"

#include "quelvara4_engine/draw/canvas.h"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_gl {

enum class Error : std::uint8_t {
    Version,  // the context's version is below 3
    Entry,    // an entry point is missing from the platform's lookup
    Shader,   // a stage did not compile
    Program,  // the program did not link
    Object,   // the context could not make a GL object
};

std::string_view message(Error error);

// Why no renderer could be made, with the context's own words.
struct GlError {
    Error error = Error::Object;
    std::string detail;
    // "version 2.1 under 3", "shader: <log>", "program: <log>", the
    // context's message for objects.
    std::string text() const;
    // As shown to the player: "OpenGL: " and the text.
    std::string display() const { return "OpenGL: " + text(); }
};

// How a picture becomes a texture: as it is, with a transparent column on
// its right and row above it, with its colour lists around it, or a font's
// one-channel atlas.
enum class Kind : std::uint8_t {
    Plain = 0,
    ClearEdged = 1,
    ColourEdged = 2,
    FontAtlas = 3,
};

// A cached texture: its name, size, where the picture starts inside it and
// the frame that last drew with it.
struct Tex {
    gl::Uint name = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t origin_x = 0;
    std::uint32_t origin_y = 0;
    std::uint64_t last_used = 0;
};

// The vertex of every draw: position, texture coordinate and colour bytes
// R, G, B, A (24 bytes).
struct Vertex {
    std::array<float, 3> pos {};
    std::array<float, 2> uv {};
    std::array<std::uint8_t, 4> col {};
};
static_assert(sizeof(Vertex) == 24);

using Matrix = std::array<float, 16>; // column-major

// The cube's 6 × 13 × 13 cells as triangles, 1,014 vertices a face.
std::vector<Vertex> cube_vertices();
// The camera's projection times the inverse of its rotation.
Matrix warp_matrix(quelvara4_engine::camera::Camera const& camera);
// The 2D matrix of a width × height frame: pixel (0, 0) top left, y down.
Matrix frame_matrix(std::uint32_t width, std::uint32_t height);
// The content key of a texture: the kind, the size and the texel bytes, with
// the row and column lists of the colour-edged kind.
std::uint64_t content_key(Kind kind, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes,
    std::span<const std::uint32_t> rows = {}, std::span<const std::uint32_t> columns = {});
// The shader stages' texts for desktop OpenGL or OpenGL ES.
std::string vertex_shader_text(bool es);
std::string fragment_shader_text(bool es);

class Frame;

class Renderer {
public:
    // The renderer over the current context whose entry points `functions`
    // holds; the context must be OpenGL 3.3 core or OpenGL ES 3.0 or later.
    static std::expected<Renderer, GlError> create(gl::Functions const& functions);

    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;
    ~Renderer();

    // The context's vendor, renderer and version joined by " / ".
    std::string const& description() const;
    // True on OpenGL ES.
    bool es() const;

    // Starts a frame of width × height (each at least 1) in the off-screen
    // buffer; draw through the frame, then `Frame::finish`.
    Frame begin(std::uint32_t width, std::uint32_t height);
    // Copies the last frame onto (0, 0, width, height) of `target` (0: the
    // window's own framebuffer).
    void present(gl::Uint target, std::uint32_t width, std::uint32_t height);
    // The last frame's pixels, rows top first, 0x00RRGGBB.
    std::vector<std::uint32_t> read_pixels();

    // The texture of a picture of the kind (for the colour-edged kind with
    // its lists); none for an empty or short picture or a failed upload.
    std::optional<Tex> texture(quelvara4_engine::package::Picture const& picture, Kind kind,
        std::span<const std::uint32_t> rows = {}, std::span<const std::uint32_t> columns = {});
    // Pictures and atlases held as textures now.
    std::size_t cached_textures() const;
    // Frames begun so far.
    std::uint64_t frame_number() const;

    struct State;

private:
    explicit Renderer(std::unique_ptr<State> state);
    friend class Frame;
    std::unique_ptr<State> m_state;
};

// One frame of the renderer as a drawing canvas.
class Frame final : public quelvara4_engine::canvas::Canvas {
public:
    std::pair<std::uint32_t, std::uint32_t> size() const override { return { m_width, m_height }; }
    void clear() override;
    void fill(quelvara4_engine::layout::Rect const& rect, std::uint32_t colour) override;
    void background(quelvara4_engine::camera::Camera const& camera, quelvara4_engine::canvas::Faces const& faces,
        std::uint64_t revision) override;
    void mesh(quelvara4_engine::camera::Camera const& camera, quelvara4_engine::canvas::Mesh const& mesh,
        quelvara4_engine::package::Picture const& picture) override;
    void sprite(quelvara4_engine::package::Picture const& picture, quelvara4_engine::canvas::Region const& region, double x,
        double y) override;
    void picture(quelvara4_engine::package::Picture const& picture, quelvara4_engine::layout::Rect const& rect,
        std::optional<quelvara4_engine::PixelBox> const& clip, std::uint32_t colour) override;
    void rotated(quelvara4_engine::package::Picture const& picture, quelvara4_engine::layout::Rect const& rect,
        std::uint32_t colour, float angle) override;
    void stretched(quelvara4_engine::package::Picture const& picture, quelvara4_engine::layout::Rect const& rect,
        quelvara4_engine::canvas::Blend blend, quelvara4_engine::canvas::Around const& around,
        std::optional<quelvara4_engine::PixelBox> const& hole) override;
    void text(quelvara4_engine::gui::text::Font const& font, quelvara4_engine::gui::text::TextLayout const& layout,
        std::int64_t x, std::int64_t y, std::optional<quelvara4_engine::PixelBox> const& clip, std::uint32_t colour) override;

    // Makes every pixel opaque and lets go of textures no frame used for
    // more than 2 frames.
    void finish();

private:
    friend class Renderer;
    Frame(Renderer::State& state, std::uint32_t width, std::uint32_t height)
        : m_state(&state)
        , m_width(width)
        , m_height(height)
    {
    }
    Renderer::State* m_state;
    std::uint32_t m_width;
    std::uint32_t m_height;
};

} // namespace quelvara4_gl
