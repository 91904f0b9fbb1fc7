// The OpenGL renderer: program, buffers, the texture cache keyed by picture
// content, and the canvas operations as batches of triangles.
#include "quelvara4_gl/renderer.h"

#include "quelvara4_engine/draw/picture.h"
#include "quelvara4_engine/scene/cube.h"
#include "quelvara_base/log.h"
#include "quelvara_base/portable_math.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

namespace quelvara4_gl {

namespace {

// Draws a frame into an off-screen colour buffer and then blits it to a target or reads it back.
// Renderer::create builds the program, buffers and fixed context state; begin opens a frame, the
// Frame operations turn their input into triangles in one shared batch, flush uploads and draws
// that batch, and finish closes the frame and drops stale textures. Textures are found by a hash
// of their content, with a per-frame shortcut by address. Renderer and Frame work on the same
// State, which owns the context's objects, so the context must be current for each call and for
// destruction.
constexpr char kLog[] = "quelvara4_gl::renderer";

// The three constants feed content_key and the face fingerprint. The multipliers kMix1 and kMix2
// are odd, so multiplying by them modulo 2^64 can be undone and loses no bits of the hash.
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t kMix1 = 0xff51afd7ed558ccdull;
constexpr std::uint64_t kMix2 = 0xc4ceb9fe1a85ec53ull;

// Cube faces: 832 × 832 pixels in 13 × 13 cells of 64 pixels.
constexpr std::uint32_t kFaceSide = 832;
// 13 cells a side give 13 × 13 × 6 = 1014 vertices a face, two triangles for each cell. The draw
// ranges in background rest on this count.
constexpr std::uint32_t kCells = 13;
constexpr std::size_t kFaceVertices = kCells * kCells * 6;

// These numbers are compared with u_mode in the fragment shader text, so a change here needs the
// same change there.
constexpr int kModeOpaque = 0;
constexpr int kModeBlended = 1;
constexpr int kModeText = 2;
constexpr int kModeColour = 3;

// Textures no frame used for more than this many frames are let go.
constexpr std::uint64_t kKeepFrames = 2;

// For a given h, two different words give two different results, since the xor, the odd
// multiplication and the rotation can each be undone. The result also depends on the order in
// which words are folded.
std::uint64_t mix_word(std::uint64_t h, std::uint64_t word) { return std::rotl((h ^ word) * kMix1, 29); }

// Shifts high bits down into the low ones twice with a multiplication between, so that late words
// reach the whole key. No step merges two states.
std::uint64_t finish_key(std::uint64_t h)
{
    h ^= h >> 33;
    h *= kMix2;
    h ^= h >> 33;
    return h;
}

// Folds the bytes in 8-byte little-endian words, the 0 to 7 left over with
// the byte length as one more.
std::uint64_t fold_bytes(std::uint64_t h, std::span<const std::uint8_t> bytes)
{
    // Rounded down to whole words: 11 bytes give 8, and the last three go into the tail below.
    std::size_t const whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        // Copied with memcpy because the bytes need not be aligned for a 64-bit read.
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // A big-endian host swaps the word, so the same bytes give the same key on either kind of
        // machine.
        if constexpr (std::endian::native == std::endian::big)
            word = std::byteswap(word);
        h = mix_word(h, word);
    }
    // At most seven bytes land here, in bits 0 to 55, so they stay clear of the length in the top
    // byte. The shift keeps the low eight bits of the length; content_key tells larger blocks
    // apart by folding width and height first.
    std::uint64_t tail = 0;
    for (std::size_t k = whole; k < bytes.size(); ++k)
        tail |= std::uint64_t(bytes[k]) << (8 * (k - whole));
    return mix_word(h, (std::uint64_t(bytes.size()) << 56) ^ tail);
}

// A list of u32 entries folded as its little-endian bytes: two entries a
// word, an odd last entry as the tail.
std::uint64_t fold_list(std::uint64_t h, std::span<const std::uint32_t> list)
{
    // Three entries a, b, c give one word a | b << 32, then a tail of c with the byte length 12 in
    // the top byte, the same words fold_bytes would see. An empty list still folds one zero word,
    // so it is not skipped without trace.
    std::size_t const pairs = list.size() / 2 * 2;
    for (std::size_t i = 0; i < pairs; i += 2)
        h = mix_word(h, std::uint64_t(list[i]) | std::uint64_t(list[i + 1]) << 32);
    std::uint64_t const tail = list.size() % 2 ? std::uint64_t(list.back()) : 0;
    return mix_word(h, (std::uint64_t(list.size() * 4) << 56) ^ tail);
}

// Splits by shifts, lowest byte first, so the order in memory is R, G, B, A whatever the host:
// 0xFF0000FF becomes 255, 0, 0, 255, an opaque red.
std::array<std::uint8_t, 4> bytes_of(std::uint32_t rgba)
{
    return { std::uint8_t(rgba), std::uint8_t(rgba >> 8), std::uint8_t(rgba >> 16), std::uint8_t(rgba >> 24) };
}

// The entry of a colour list for an index: the last one past its end,
// transparent for an empty list.
std::uint32_t list_entry(std::span<const std::uint32_t> list, std::size_t index)
{
    if (list.empty())
        return 0;
    // With three entries, index 7 gives entry 2, so a list shorter than the picture's side repeats
    // its last colour.
    return list[std::min(index, list.size() - 1)];
}

// A version text "3.3 (Core Profile) Mesa ..." or "OpenGL ES 3.0 Mesa ...".
struct Version {
    int major = 0;
    int minor = 0;
    bool es = false;
};

// Reads the numbers at the front and ignores what follows. Text that does not start with a digit
// after the prefix gives 0.0, which create turns down as too old.
Version parse_version(std::string_view text)
{
    Version v;
    for (std::string_view prefix : { "OpenGL ES-CM ", "OpenGL ES-CL ", "OpenGL ES " }) {
        if (text.starts_with(prefix)) {
            v.es = true;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    std::size_t i = 0;
    // Reads digits from the shared position i and leaves i on the first character it did not take.
    // The bound on n stops after four digits at most, so a long run of digits cannot overflow the
    // int.
    auto number = [&] {
        int n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 1000)
            n = n * 10 + (text[i++] - '0');
        return n;
    };
    v.major = number();
    if (i < text.size() && text[i] == '.') {
        ++i;
        v.minor = number();
    }
    return v;
}

// A null answer from the context becomes an empty text, which parse_version reads as version 0.0.
std::string string_of(gl::Functions const& f, gl::Enum name)
{
    auto const* s = f.GetString(name);
    return s ? std::string(reinterpret_cast<char const*>(s)) : std::string();
}

// The context's word on the last failure.
std::string context_message(gl::Functions const& f)
{
    // GetError clears the flag it returns, so this takes the error away from later checks. Callers
    // drain old errors beforehand where the message should belong to one call.
    gl::Enum const e = f.GetError();
    if (e == gl::kNoError)
        return "the context made no object";
    return fmt::format("error 0x{:04x}", e);
}

// Several error flags can be pending and each call clears one. The limit of 16 ends the loop in a
// context that keeps on reporting errors, as a lost one may.
void drain_errors(gl::Functions const& f)
{
    for (int i = 0; i < 16 && f.GetError() != gl::kNoError; ++i) { }
}

} // namespace

// ----------------------------------------------------------------------------
// Errors

std::string_view message(Error error)
{
    // There is no default branch, so a compiler that checks enum switches can point out a new
    // Error value; the line after the switch serves values outside the enum.
    switch (error) {
    case Error::Version:
        return "the context's version is below 3";
    case Error::Entry:
        return "an OpenGL entry point is missing";
    case Error::Shader:
        return "a shader stage did not compile";
    case Error::Program:
        return "the shader program did not link";
    case Error::Object:
        return "the context could not make an object";
    }
    return "unknown OpenGL error";
}

std::string GlError::text() const
{
    // Version and Object details already read as whole messages, such as "version 2.1 under 3" or
    // "error 0x0505", and get no prefix. The others hold a bare name or a driver's log and need
    // one.
    switch (error) {
    case Error::Version:
        return detail;
    case Error::Entry:
        return "no entry point " + detail;
    case Error::Shader:
        return "shader: " + detail;
    case Error::Program:
        return "program: " + detail;
    case Error::Object:
        return detail;
    }
    return detail;
}

// ----------------------------------------------------------------------------
// Geometry, matrices, keys and shaders

std::vector<Vertex> cube_vertices()
{
    // A face is an origin corner and two edge vectors; each point is origin + a/13 · u + b/13 · v.
    // Each face lies in one plane of the cube from -500 to 500, the first at y = 500.
    struct FaceFrame {
        std::array<float, 3> origin, u, v;
    };
    // The order must match that of the Faces passed to background, which draws texture i over the
    // i-th run of 1014 vertices.
    static constexpr std::array<FaceFrame, 6> kFaces { {
        { { -500, 500, -500 }, { 1000, 0, 0 }, { 0, 0, 1000 } },
        { { -500, -500, 500 }, { 1000, 0, 0 }, { 0, 0, -1000 } },
        { { -500, -500, -500 }, { 1000, 0, 0 }, { 0, 1000, 0 } },
        { { 500, -500, 500 }, { -1000, 0, 0 }, { 0, 1000, 0 } },
        { { -500, -500, 500 }, { 0, 0, -1000 }, { 0, 1000, 0 } },
        { { 500, -500, -500 }, { 0, 0, 1000 }, { 0, 1000, 0 } },
    } };
    std::vector<Vertex> out;
    out.reserve(kFaces.size() * kFaceVertices);
    for (auto const& face : kFaces) {
        // Takes cell corners from 0 to 13. Neighbouring cells compute their common corner from the
        // same numbers, so they meet without a gap, and 13/13 is exactly 1 at the far edge.
        auto corner = [&](std::uint32_t a, std::uint32_t b) {
            std::array<float, 3> p {};
            float const fa = float(a) / float(kCells), fb = float(b) / float(kCells);
            for (std::size_t c = 0; c < 3; ++c)
                p[c] = face.origin[c] + fa * face.u[c] + fb * face.v[c];
            return p;
        };
        for (std::uint32_t j = 0; j < kCells; ++j) {
            for (std::uint32_t k = 0; k < kCells; ++k) {
                float const side = float(kFaceSide);
                // Uses pixels 2 to 62 of each 64-pixel cell, leaving two pixels out on either
                // side, so linear filtering does not reach into the next cell. Cell k = 1 spans
                // 66/832 to 126/832.
                float const u0 = float(64 * k + 2) / side, u1 = float(64 * k + 62) / side;
                // j climbs along v while texture rows run down, so the row is 12 - j. For j = 0
                // the lower edge va is 830/832 and the upper edge vb is 770/832.
                float const va = float(64 * (12 - j) + 62) / side, vb = float(64 * (12 - j) + 2) / side;
                std::array<std::uint8_t, 4> const white { 255, 255, 255, 255 };
                out.push_back({ corner(k, j), { u0, va }, white });
                out.push_back({ corner(k + 1, j), { u1, va }, white });
                out.push_back({ corner(k + 1, j + 1), { u1, vb }, white });
                out.push_back({ corner(k, j), { u0, va }, white });
                out.push_back({ corner(k + 1, j + 1), { u1, vb }, white });
                out.push_back({ corner(k, j + 1), { u0, vb }, white });
            }
        }
    }
    return out;
}

// Multiplies the projection by the inverse of the camera's rotation. There is no translation, so
// geometry is placed relative to the eye and the cube stays centred on it. Taking the transpose as
// inverse holds as long as to_world is a pure rotation.
Matrix warp_matrix(quelvara4_engine::camera::Camera const& camera)
{
    // Columns of the rotation: the world images of the view's axes; the
    // inverse is its transpose.
    std::array<std::array<double, 3>, 3> r {};
    // Sending the three unit axes through to_world recovers the rotation without knowing how the
    // camera stores it.
    for (std::size_t k = 0; k < 3; ++k) {
        std::array<double, 3> axis {};
        axis[k] = 1;
        r[k] = camera.to_world(axis);
    }
    auto const& p = camera.projection;
    Matrix m {};
    for (std::size_t col = 0; col < 4; ++col) {
        for (std::size_t row = 0; row < 4; ++row) {
            double sum = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                // Element (k, col) of the inverse rotation.
                double inv = 0;
                // r[k] is a column of the rotation, so reading r[k][col] as element (k, col) is
                // already the transpose. The fourth row and column stay those of the identity.
                if (k < 3 && col < 3)
                    inv = r[k][col];
                else if (k == 3 && col == 3)
                    inv = 1;
                // Both matrices are stored by columns, hence k * 4 + row. The sum runs in double
                // and is rounded to float once per element.
                sum += double(p[k * 4 + row]) * inv;
            }
            m[col * 4 + row] = float(sum);
        }
    }
    return m;
}

// Maps pixels with y down to clip space with y up: x becomes 2x/w - 1 and y becomes 1 - 2y/h. At
// 800 × 600 the corner (0, 0) goes to (-1, 1) and (800, 600) to (1, -1).
Matrix frame_matrix(std::uint32_t width, std::uint32_t height)
{
    // A side of zero counts as 1, so the divisions below stay finite.
    float const w = float(std::max<std::uint32_t>(width, 1)), h = float(std::max<std::uint32_t>(height, 1));
    return { 2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1 };
}

// The key depends on content and not on address, so equal pictures in different memory share one
// texture. Width and height are part of it, since 2 × 8 and 4 × 4 pictures can have the same
// bytes.
std::uint64_t content_key(Kind kind, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes,
    std::span<const std::uint32_t> rows, std::span<const std::uint32_t> columns)
{
    std::uint64_t h = std::rotl((std::uint64_t(kind) ^ kGolden ^ (std::uint64_t(width) << 32 | height)) * kMix1, 29);
    h = fold_bytes(h, bytes);
    // The edge lists are folded for the one kind whose texels depend on them; for other kinds they
    // would split equal textures into separate entries.
    if (kind == Kind::ColourEdged) {
        h = fold_list(h, rows);
        h = fold_list(h, columns);
    }
    return finish_key(h);
}

// The version directive has to be the very first line of a shader, so it is joined directly in
// front of the body. The body keeps to syntax that both dialects accept.
std::string vertex_shader_text(bool es)
{
    return std::string(es ? "#version 300 es\n" : "#version 330 core\n") + R"(in vec3 a_pos;
in vec2 a_uv;
in vec4 a_col;
uniform mat4 u_mvp;
out vec2 v_uv;
out vec4 v_col;
void main() {
    v_uv = a_uv;
    v_col = a_col;
    gl_Position = u_mvp * vec4(a_pos, 1.0);
}
)";
}

// ES has no default float precision in fragment shaders, so the precision line is required there,
// and desktop GLSL accepts it. Mode 0 forces alpha to 1 and so overwrites under the blending that
// stays enabled; mode 2 takes the red channel as coverage; mode 3 samples no texture.
std::string fragment_shader_text(bool es)
{
    return std::string(es ? "#version 300 es\n" : "#version 330 core\n") + R"(precision highp float;
uniform sampler2D u_tex;
uniform int u_mode;
in vec2 v_uv;
in vec4 v_col;
out vec4 o_col;
void main() {
    if (u_mode == 3) {
        o_col = v_col;
    } else {
        vec4 t = texture(u_tex, v_uv);
        if (u_mode == 0)
            o_col = vec4(t.rgb * v_col.rgb, 1.0);
        else if (u_mode == 1)
            o_col = t * v_col;
        else
            o_col = vec4(v_col.rgb, v_col.a * t.r);
    }
}
)";
}

// ----------------------------------------------------------------------------
// The renderer's state

struct Renderer::State {
    // A copy of the caller's table, kept here so that the destructor can still reach the delete
    // calls.
    gl::Functions f;
    bool es = false;
    std::string description;
    gl::Uint program = 0;
    gl::Int mvp_location = -1;
    gl::Int mode_location = -1;
    gl::Uint vertex_array = 0;
    gl::Uint stream_buffer = 0;
    gl::Uint cube_buffer = 0;
    gl::Uint framebuffer = 0;
    gl::Uint renderbuffer = 0;
    // The size the render buffer's storage was made for; empty until the first begin, which
    // therefore allocates it.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> buffer_size;

    std::array<gl::Uint, 6> faces {};
    // Set after a full set of faces was uploaded and reset before a new attempt, so a failed
    // attempt is tried again at the next call.
    std::optional<std::uint64_t> faces_fingerprint;

    // Owns the texture names in it. Copies of Tex handed out elsewhere borrow the name and must
    // not delete it.
    std::unordered_map<std::uint64_t, Tex> cache;
    // Remembers the content key by address, length and kind, so a picture drawn many times in a
    // frame is hashed once. It is cleared at each begin, because the memory at an address may hold
    // other texels by then.
    std::map<std::tuple<std::uintptr_t, std::size_t, Kind>, std::uint64_t> frame_lookup;

    // Shared by the Frame operations: each fills it and flushes before it returns, so vertices of
    // two textures do not mix.
    std::vector<Vertex> batch;
    std::uint64_t frame = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    Matrix matrix2d {};

    ~State();

    std::expected<gl::Uint, GlError> compile(gl::Enum stage, std::string const& text);
    gl::Uint upload(std::uint32_t width, std::uint32_t height, gl::Enum internal, gl::Enum format, void const* bytes);
    std::optional<Tex> cached(std::uintptr_t address, std::size_t length, Kind kind,
        quelvara_base::FunctionRef<std::uint64_t()> key,
        quelvara_base::FunctionRef<gl::Uint(Tex&)> make);
    std::optional<Tex> texture(quelvara4_engine::package::Picture const& picture, Kind kind,
        std::span<const std::uint32_t> rows, std::span<const std::uint32_t> columns);
    std::optional<Tex> atlas(quelvara4_engine::gui::text::Font const& font);

    void quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, std::uint32_t colour);
    void point_attributes(gl::Uint buffer);
    void flush(gl::Uint texture, int mode, Matrix const& matrix, std::optional<quelvara4_engine::PixelBox> const& clip);
    void draw_bound(gl::Uint texture, int mode, Matrix const& matrix, std::optional<quelvara4_engine::PixelBox> const& clip,
        gl::Int first, gl::Sizei count);
    bool update_faces(quelvara4_engine::canvas::Faces const& faces, std::uint64_t revision);
    void evict();
};

// Also runs when create gives up halfway, so names may still be zero and are tested. Cache entries
// need no test, since cached stores a texture only after a successful upload.
Renderer::State::~State()
{
    for (auto const& [key, tex] : cache)
        f.DeleteTextures(1, &tex.name);
    for (auto name : faces)
        if (name)
            f.DeleteTextures(1, &name);
    if (stream_buffer)
        f.DeleteBuffers(1, &stream_buffer);
    if (cube_buffer)
        f.DeleteBuffers(1, &cube_buffer);
    if (vertex_array)
        f.DeleteVertexArrays(1, &vertex_array);
    if (framebuffer)
        f.DeleteFramebuffers(1, &framebuffer);
    if (renderbuffer)
        f.DeleteRenderbuffers(1, &renderbuffer);
    if (program)
        f.DeleteProgram(program);
}

// The caller owns the shader returned. On failure nothing is left behind: the shader object is
// deleted after its log has been read.
std::expected<gl::Uint, GlError> Renderer::State::compile(gl::Enum stage, std::string const& text)
{
    gl::Uint const shader = f.CreateShader(stage);
    if (!shader)
        return std::unexpected(GlError { Error::Object, context_message(f) });
    char const* source = text.c_str();
    f.ShaderSource(shader, 1, &source, nullptr);
    f.CompileShader(shader);
    gl::Int ok = 0;
    f.GetShaderiv(shader, gl::kCompileStatus, &ok);
    if (!ok) {
        gl::Int length = 0;
        f.GetShaderiv(shader, gl::kInfoLogLength, &length);
        // The clamp gives at least one byte, so log.data() has room even if the driver reports
        // length 0, and at most 65536, so an odd length cannot ask for huge memory.
        std::string log(static_cast<std::size_t>(std::clamp(length, 1, 65536)), '\0');
        gl::Sizei written = 0;
        f.GetShaderInfoLog(shader, gl::Sizei(log.size()), &written, log.data());
        // Cuts the string to the characters written, which drops the closing NUL and the unused
        // rest.
        log.resize(static_cast<std::size_t>(std::clamp<gl::Sizei>(written, 0, gl::Sizei(log.size()))));
        f.DeleteShader(shader);
        return std::unexpected(GlError { Error::Shader, log });
    }
    return shader;
}

// Returns the new texture's name, or 0 after logging the failure. The bytes must be tightly packed
// rows matching the format, and the texture is left bound.
gl::Uint Renderer::State::upload(std::uint32_t w, std::uint32_t h, gl::Enum internal, gl::Enum format, void const* bytes)
{
    // Without this, an error left by an earlier call would be read after TexImage2D and a good
    // texture would be thrown away.
    drain_errors(f);
    gl::Uint name = 0;
    f.GenTextures(1, &name);
    if (!name) {
        quelvara_base::log::error(kLog, "no texture: {}", context_message(f));
        return 0;
    }
    f.BindTexture(gl::kTexture2D, name);
    f.TexParameteri(gl::kTexture2D, gl::kTextureMinFilter, gl::Int(gl::kLinear));
    f.TexParameteri(gl::kTexture2D, gl::kTextureMagFilter, gl::Int(gl::kLinear));
    f.TexParameteri(gl::kTexture2D, gl::kTextureWrapS, gl::Int(gl::kClampToEdge));
    f.TexParameteri(gl::kTexture2D, gl::kTextureWrapT, gl::Int(gl::kClampToEdge));
    f.TexImage2D(gl::kTexture2D, 0, gl::Int(internal), gl::Sizei(w), gl::Sizei(h), 0, format, gl::kUnsignedByte, bytes);
    // TexImage2D reports a refused size or lack of memory through the error flag, so the name
    // alone does not prove that there is storage behind it.
    gl::Enum const e = f.GetError();
    if (e != gl::kNoError) {
        quelvara_base::log::error(kLog, "no texture: error 0x{:04x}", e);
        f.DeleteTextures(1, &name);
        return 0;
    }
    return name;
}

// Goes from address to key, from key to texture, and calls `make` when neither the frame nor the
// cache knows the content. `make` fills in the size and origin of the Tex and returns the name.
// Both callbacks are used before the return, so references to the caller's locals are enough.
std::optional<Tex> Renderer::State::cached(std::uintptr_t address, std::size_t length, Kind kind,
    quelvara_base::FunctionRef<std::uint64_t()> key_of, quelvara_base::FunctionRef<gl::Uint(Tex&)> make)
{
    auto const lookup_key = std::make_tuple(address, length, kind);
    std::uint64_t key = 0;
    if (auto seen = frame_lookup.find(lookup_key); seen != frame_lookup.end()) {
        key = seen->second;
    } else {
        key = key_of();
        frame_lookup.emplace(lookup_key, key);
    }
    if (auto hit = cache.find(key); hit != cache.end()) {
        // Marks the texture as used in this frame, which is what evict goes by.
        hit->second.last_used = frame;
        return hit->second;
    }
    Tex tex;
    tex.name = make(tex);
    // A failed upload is not cached, so the next request tries again, though the key already in
    // frame_lookup spares the hashing within this frame.
    if (!tex.name)
        return std::nullopt;
    tex.last_used = frame;
    cache.emplace(key, tex);
    return tex;
}

// Gives the cached texture for a picture, built with the border its kind asks for. Nothing is
// returned for an empty picture, for too few texels or for a failed upload.
std::optional<Tex> Renderer::State::texture(quelvara4_engine::package::Picture const& picture, Kind kind,
    std::span<const std::uint32_t> rows, std::span<const std::uint32_t> columns)
{
    std::uint32_t const w = picture.width, h = picture.height;
    std::uint64_t const texel_bytes = std::uint64_t(w) * h * 4;
    // With both sides below 0x7fffffff the byte count stays under 2^64, so a wrapped product
    // cannot let a picture through. The same bound lets a side plus the extra texel still fit the
    // signed size OpenGL takes.
    if (w == 0 || h == 0 || picture.texels.size() < texel_bytes || w >= 0x7fffffff || h >= 0x7fffffff)
        return std::nullopt;
    std::span<const std::uint8_t> const bytes(picture.texels.data(), static_cast<std::size_t>(texel_bytes));
    auto key = [&] { return content_key(kind, w, h, bytes, rows, columns); };
    auto make = [&](Tex& tex) -> gl::Uint {
        if (kind == Kind::Plain || kind == Kind::FontAtlas) {
            tex.width = w;
            tex.height = h;
            return upload(w, h, gl::kRgba8, gl::kRgba, bytes.data());
        }
        // One texel wider and taller.
        std::uint32_t const tw = w + 1, th = h + 1;
        std::vector<std::uint8_t> block(std::size_t(tw) * th * 4, 0);
        auto put = [&](std::uint32_t x, std::uint32_t y, std::uint32_t rgba) {
            auto b = bytes_of(rgba);
            std::memcpy(&block[(std::size_t(y) * tw + x) * 4], b.data(), 4);
        };
        std::size_t const row_bytes = std::size_t(w) * 4;
        tex.width = tw;
        tex.height = th;
        // A 2 × 1 picture becomes 3 × 2: a clear row on top, then its two texels and a clear one.
        // Filtering at the top and right edges then fades into transparency.
        if (kind == Kind::ClearEdged) {
            // Row 0 and column w stay transparent.
            for (std::uint32_t r = 0; r < h; ++r)
                std::memcpy(&block[std::size_t(r + 1) * tw * 4], &bytes[std::size_t(r) * row_bytes], row_bytes);
            // The picture now starts one row down, so callers add the origin to their texture
            // coordinates.
            tex.origin_y = 1;
        } else {
            // Here the picture stays at the top left; `rows` colours the added column on the
            // right, one entry per row, and `columns` the added row below.
            for (std::uint32_t r = 0; r < h; ++r) {
                std::memcpy(&block[std::size_t(r) * tw * 4], &bytes[std::size_t(r) * row_bytes], row_bytes);
                put(w, r, list_entry(rows, r));
            }
            for (std::uint32_t c = 0; c < w; ++c)
                put(c, h, list_entry(columns, c));
            // The corner belongs to both edges and takes the last row colour, which is not the
            // entry at h - 1 when `rows` is longer than the picture is high.
            put(w, h, rows.empty() ? 0 : rows.back());
        }
        return upload(tw, th, gl::kRgba8, gl::kRgba, block.data());
    };
    return cached(reinterpret_cast<std::uintptr_t>(picture.texels.data()), picture.texels.size(), kind, key, make);
}

// Uploads the font's coverage as one channel, a quarter of the memory of RGBA, and the text mode
// of the shader reads it from red. The size check mirrors the one for pictures at one byte a
// texel.
std::optional<Tex> Renderer::State::atlas(quelvara4_engine::gui::text::Font const& font)
{
    std::uint32_t const w = font.atlas_width(), h = font.atlas_height();
    auto const alpha = font.alpha();
    std::uint64_t const need = std::uint64_t(w) * h;
    if (w == 0 || h == 0 || alpha.size() < need || w >= 0x7fffffff || h >= 0x7fffffff)
        return std::nullopt;
    auto const bytes = alpha.first(static_cast<std::size_t>(need));
    auto key = [&] { return content_key(Kind::FontAtlas, w, h, bytes); };
    auto make = [&](Tex& tex) -> gl::Uint {
        tex.width = w;
        tex.height = h;
        return upload(w, h, gl::kR8, gl::kRed, bytes.data());
    };
    return cached(reinterpret_cast<std::uintptr_t>(alpha.data()), alpha.size(), Kind::FontAtlas, key, make);
}

// Appends the triangles a, b, d and a, d, e, which share the diagonal from top left to bottom
// right. (s0, t0) belongs to the corner (x0, y0) and (s1, t1) to (x1, y1). Nothing is drawn until
// flush.
void Renderer::State::quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
    std::uint32_t colour)
{
    auto const c = bytes_of(colour);
    Vertex const a { { x0, y0, 0 }, { s0, t0 }, c };
    Vertex const b { { x1, y0, 0 }, { s1, t0 }, c };
    Vertex const d { { x1, y1, 0 }, { s1, t1 }, c };
    Vertex const e { { x0, y1, 0 }, { s0, t1 }, c };
    batch.insert(batch.end(), { a, b, d, a, d, e });
}

// The vertex array remembers the buffer bound at each VertexAttribPointer call, so this must run
// again whenever drawing switches between the stream and the cube buffer. Indices 0, 1 and 2 are
// those bound in create before linking.
void Renderer::State::point_attributes(gl::Uint buffer)
{
    f.BindBuffer(gl::kArrayBuffer, buffer);
    for (gl::Uint i = 0; i < 3; ++i)
        f.EnableVertexAttribArray(i);
    auto const stride = gl::Sizei(sizeof(Vertex));
    f.VertexAttribPointer(0, 3, gl::kFloat, 0, stride, reinterpret_cast<void const*>(offsetof(Vertex, pos)));
    f.VertexAttribPointer(1, 2, gl::kFloat, 0, stride, reinterpret_cast<void const*>(offsetof(Vertex, uv)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    f.VertexAttribPointer(2, 4, gl::kUnsignedByte, 1, stride, reinterpret_cast<void const*>(offsetof(Vertex, col)));
}

void Renderer::State::flush(gl::Uint texture, int mode, Matrix const& matrix,
    std::optional<quelvara4_engine::PixelBox> const& clip)
{
    if (batch.empty())
        return;
    f.BindBuffer(gl::kArrayBuffer, stream_buffer);
    // Replaces the buffer's whole storage, so draws issued earlier from the same buffer keep the
    // data they were given.
    f.BufferData(gl::kArrayBuffer, gl::Sizeiptr(batch.size() * sizeof(Vertex)), batch.data(), gl::kStreamDraw);
    point_attributes(stream_buffer);
    draw_bound(texture, mode, matrix, clip, 0, gl::Sizei(batch.size()));
    // Happens even when the clip left nothing to draw; otherwise these vertices would join the
    // next operation and be drawn with its texture.
    batch.clear();
}

// Draws a range of whichever buffer point_attributes set last, so that call has to come first.
// Needs the program in use, which begin sees to.
void Renderer::State::draw_bound(gl::Uint texture, int mode, Matrix const& matrix,
    std::optional<quelvara4_engine::PixelBox> const& clip, gl::Int first, gl::Sizei count)
{
    // The location is -1 when the linked program has no such active uniform.
    if (mvp_location >= 0)
        f.UniformMatrix4fv(mvp_location, 1, 0, matrix.data());
    if (mode_location >= 0)
        f.Uniform1i(mode_location, mode);
    f.BindTexture(gl::kTexture2D, texture);
    if (clip) {
        std::int64_t const w = width, h = height;
        // The box is cut to the frame before it is tested, so one lying wholly outside comes out
        // empty and a part outside cannot give a negative size.
        std::int64_t const left = std::clamp<std::int64_t>(clip->left, 0, w);
        std::int64_t const right = std::clamp<std::int64_t>(clip->right, 0, w);
        std::int64_t const top = std::clamp<std::int64_t>(clip->top, 0, h);
        std::int64_t const bottom = std::clamp<std::int64_t>(clip->bottom, 0, h);
        if (right <= left || bottom <= top)
            return;
        f.Enable(gl::kScissorTest);
        // The scissor box counts from the bottom, so its lower edge is h - bottom. In a frame 600
        // high, a clip of left 10, top 20, right 110, bottom 70 gives (10, 530, 100, 50).
        f.Scissor(gl::Int(left), gl::Int(h - bottom), gl::Sizei(right - left), gl::Sizei(bottom - top));
    } else {
        // The scissor state outlives a draw, so an unclipped one has to switch off what a clipped
        // one left on.
        f.Disable(gl::kScissorTest);
    }
    f.DrawArrays(gl::kTriangles, first, count);
}

// Returns true when the six textures match the given faces. The fingerprint takes in the revision,
// each face's address and size, and a sample of texels; a change that touches none of these is not
// noticed, so the caller has to raise the revision with the content.
bool Renderer::State::update_faces(quelvara4_engine::canvas::Faces const& views, std::uint64_t revision)
{
    std::uint64_t h = revision;
    for (auto const& face : views) {
        std::uint64_t const count = face.size();
        h = mix_word(h, std::uint64_t(reinterpret_cast<std::uintptr_t>(face.data())) ^ (count << 40) ^ kGolden);
        // A full face of 692224 texels gives a step of 11347 and so 62 samples. The 1 for small
        // faces keeps the loop from standing still on a step of zero.
        std::size_t const step = count < 61 ? 1 : static_cast<std::size_t>(count / 61);
        for (std::size_t i = 0; i < face.size(); i += step)
            h = mix_word(h, face[i]);
    }
    h = finish_key(h);
    if (faces_fingerprint == h)
        return true;
    // The old set goes before the new one is made, so both do not take up memory at once. Zeroing
    // the names keeps the destructor from deleting them a second time.
    for (auto& name : faces) {
        if (name)
            f.DeleteTextures(1, &name);
        name = 0;
    }
    faces_fingerprint.reset();
    std::size_t const pixels = std::size_t(kFaceSide) * kFaceSide;
    std::array<gl::Uint, 6> made {};
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < views.size(); ++i) {
        // A face with fewer than 832 × 832 texels fails the whole set; texels beyond that number
        // are ignored.
        bool ok = views[i].size() >= pixels;
        if (ok) {
            for (std::size_t p = 0; p < pixels; ++p) {
                std::uint32_t const v = views[i][p];
                // Texels hold red in bits 16 to 23: 0x00102030 is stored as the bytes 0x10, 0x20,
                // 0x30.
                rgb[p * 3] = std::uint8_t(v >> 16);
                rgb[p * 3 + 1] = std::uint8_t(v >> 8);
                rgb[p * 3 + 2] = std::uint8_t(v);
            }
            made[i] = upload(kFaceSide, kFaceSide, gl::kRgb8, gl::kRgb, rgb.data());
            ok = made[i] != 0;
        }
        // One bad face undoes those already uploaded, since `made` is not yet owned by the State
        // and its names would be lost on return.
        if (!ok) {
            for (auto name : made)
                if (name)
                    f.DeleteTextures(1, &name);
            return false;
        }
    }
    faces = made;
    faces_fingerprint = h;
    return true;
}

// A texture last used in frame 10 is kept through frame 12 and deleted when frame 13 finishes.
// last_used is at most the current frame, so the unsigned difference does not wrap.
void Renderer::State::evict()
{
    std::erase_if(cache, [&](auto const& entry) {
        if (frame - entry.second.last_used <= kKeepFrames)
            return false;
        f.DeleteTextures(1, &entry.second.name);
        return true;
    });
}

// ----------------------------------------------------------------------------
// The renderer

std::expected<Renderer, GlError> Renderer::create(gl::Functions const& functions)
{
    // From here on an early return destroys the State, which frees the objects made so far. The
    // two shaders are not part of it and are deleted by hand on each path.
    auto state = std::make_unique<State>();
    state->f = functions;
    auto const& f = state->f;
    auto const version_text = string_of(f, gl::kVersion);
    auto const version = parse_version(version_text);
    if (version.major < 3)
        return std::unexpected(GlError { Error::Version, fmt::format("version {}.{} under 3", version.major, version.minor) });
    state->es = version.es;
    state->description = string_of(f, gl::kVendor) + " / " + string_of(f, gl::kRenderer) + " / " + version_text;

    auto vertex = state->compile(gl::kVertexShader, vertex_shader_text(version.es));
    if (!vertex)
        return std::unexpected(vertex.error());
    auto fragment = state->compile(gl::kFragmentShader, fragment_shader_text(version.es));
    if (!fragment) {
        f.DeleteShader(*vertex);
        return std::unexpected(fragment.error());
    }
    state->program = f.CreateProgram();
    if (!state->program) {
        f.DeleteShader(*vertex);
        f.DeleteShader(*fragment);
        return std::unexpected(GlError { Error::Object, context_message(f) });
    }
    f.AttachShader(state->program, *vertex);
    f.AttachShader(state->program, *fragment);
    // Attribute locations take effect at linking, so they have to be bound before LinkProgram.
    f.BindAttribLocation(state->program, 0, "a_pos");
    f.BindAttribLocation(state->program, 1, "a_uv");
    f.BindAttribLocation(state->program, 2, "a_col");
    f.LinkProgram(state->program);
    // The linked program no longer needs its shaders. Detaching them lets DeleteShader free them
    // now instead of when the program goes.
    f.DetachShader(state->program, *vertex);
    f.DetachShader(state->program, *fragment);
    f.DeleteShader(*vertex);
    f.DeleteShader(*fragment);
    gl::Int linked = 0;
    f.GetProgramiv(state->program, gl::kLinkStatus, &linked);
    if (!linked) {
        gl::Int length = 0;
        f.GetProgramiv(state->program, gl::kInfoLogLength, &length);
        std::string log(static_cast<std::size_t>(std::clamp(length, 1, 65536)), '\0');
        gl::Sizei written = 0;
        f.GetProgramInfoLog(state->program, gl::Sizei(log.size()), &written, log.data());
        log.resize(static_cast<std::size_t>(std::clamp<gl::Sizei>(written, 0, gl::Sizei(log.size()))));
        return std::unexpected(GlError { Error::Program, log });
    }
    state->mvp_location = f.GetUniformLocation(state->program, "u_mvp");
    state->mode_location = f.GetUniformLocation(state->program, "u_mode");
    // Uniform1i writes to the program in use, so this precedes the sampler's setting. Unit 0 is
    // the one begin makes active.
    f.UseProgram(state->program);
    if (auto const tex = f.GetUniformLocation(state->program, "u_tex"); tex >= 0)
        f.Uniform1i(tex, 0);

    // Clears what the steps before left pending, so that a message about the objects below tells
    // of their own failure.
    drain_errors(f);
    f.GenVertexArrays(1, &state->vertex_array);
    f.GenBuffers(1, &state->stream_buffer);
    f.GenBuffers(1, &state->cube_buffer);
    if (!state->vertex_array || !state->stream_buffer || !state->cube_buffer)
        return std::unexpected(GlError { Error::Object, context_message(f) });
    // A core profile needs a bound vertex array for attribute setup and drawing; a single one
    // serves both buffers.
    f.BindVertexArray(state->vertex_array);
    auto const cube = cube_vertices();
    f.BindBuffer(gl::kArrayBuffer, state->cube_buffer);
    f.BufferData(gl::kArrayBuffer, gl::Sizeiptr(cube.size() * sizeof(Vertex)), cube.data(), gl::kStaticDraw);
    // These are names without storage as yet; begin allocates it once the frame's size is known.
    f.GenFramebuffers(1, &state->framebuffer);
    f.GenRenderbuffers(1, &state->renderbuffer);
    if (!state->framebuffer || !state->renderbuffer)
        return std::unexpected(GlError { Error::Object, context_message(f) });

    // Blending stays on for good; opaque operations rely on the shader writing alpha 1 instead of
    // switching it off.
    f.Enable(gl::kBlend);
    f.BlendFunc(gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
    f.Disable(gl::kCullFace);
    f.Disable(gl::kDepthTest);
    // Faces have three bytes a texel and font atlases one, so their rows need not end on a
    // multiple of 4.
    f.PixelStorei(gl::kUnpackAlignment, 1);
    f.PixelStorei(gl::kPackAlignment, 4);
    return Renderer(std::move(state));
}

// These members are defined here, after State is complete, because destroying a unique_ptr needs
// the full type.
Renderer::Renderer(std::unique_ptr<State> state) : m_state(std::move(state)) { }
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;
Renderer::~Renderer() = default;

std::string const& Renderer::description() const { return m_state->description; }
bool Renderer::es() const { return m_state->es; }
std::size_t Renderer::cached_textures() const { return m_state->cache.size(); }
std::uint64_t Renderer::frame_number() const { return m_state->frame; }

// Opens a frame: counts it, forgets last frame's addresses and leftover vertices, and sets again
// the bindings that present or other code using the context may have changed. The old picture is
// not cleared here; clear or background does that.
Frame Renderer::begin(std::uint32_t width, std::uint32_t height)
{
    auto& s = *m_state;
    auto const& f = s.f;
    // Sizes beyond what the context's integers hold are no frame anyone draws.
    width = std::clamp<std::uint32_t>(width, 1, 1 << 15);
    height = std::clamp<std::uint32_t>(height, 1, 1 << 15);
    ++s.frame;
    s.frame_lookup.clear();
    s.batch.clear();
    // An empty buffer_size differs from every size, so the first frame allocates; later ones do so
    // when the size changes.
    if (s.buffer_size != std::pair { width, height }) {
        f.BindRenderbuffer(gl::kRenderbuffer, s.renderbuffer);
        f.RenderbufferStorage(gl::kRenderbuffer, gl::kRgba8, gl::Sizei(width), gl::Sizei(height));
        f.BindFramebuffer(gl::kFramebuffer, s.framebuffer);
        f.FramebufferRenderbuffer(gl::kFramebuffer, gl::kColorAttachment0, gl::kRenderbuffer, s.renderbuffer);
        gl::Enum const status = f.CheckFramebufferStatus(gl::kFramebuffer);
        if (status != gl::kFramebufferComplete)
            quelvara_base::log::error(kLog, "frame buffer incomplete: 0x{:x}", status);
        // Noted even if the frame buffer is incomplete, so the error is logged once for a size and
        // not at each frame.
        s.buffer_size = std::pair { width, height };
    }
    f.BindFramebuffer(gl::kFramebuffer, s.framebuffer);
    f.Viewport(0, 0, gl::Sizei(width), gl::Sizei(height));
    f.Disable(gl::kScissorTest);
    f.UseProgram(s.program);
    f.BindVertexArray(s.vertex_array);
    f.ActiveTexture(gl::kTexture0);
    s.width = width;
    s.height = height;
    s.matrix2d = frame_matrix(width, height);
    return Frame(s, width, height);
}

// Copies the last frame to the target frame buffer, 0 being the context's own, and scales it if
// the sizes differ. Afterwards frame buffer 0 is bound, so drawing more needs another begin.
void Renderer::present(gl::Uint target, std::uint32_t width, std::uint32_t height)
{
    auto& s = *m_state;
    auto const& f = s.f;
    f.BindFramebuffer(gl::kReadFramebuffer, s.framebuffer);
    f.BindFramebuffer(gl::kDrawFramebuffer, target);
    // A blit obeys the scissor box, and a leftover one would cut the picture.
    f.Disable(gl::kScissorTest);
    f.BlitFramebuffer(0, 0, gl::Int(s.width), gl::Int(s.height), 0, 0, gl::Int(width), gl::Int(height), gl::kColorBufferBit,
        gl::kNearest);
    f.BindFramebuffer(gl::kFramebuffer, 0);
}

// Gives the frame as 0x00RRGGBB with the top row first and drops alpha. For a height of 3, row 0
// of the result comes from row 2 of the buffer.
std::vector<std::uint32_t> Renderer::read_pixels()
{
    auto& s = *m_state;
    auto const& f = s.f;
    std::size_t const w = s.width, h = s.height;
    std::vector<std::uint8_t> rgba(w * h * 4);
    f.BindFramebuffer(gl::kReadFramebuffer, s.framebuffer);
    f.ReadPixels(0, 0, gl::Sizei(w), gl::Sizei(h), gl::kRgba, gl::kUnsignedByte, rgba.data());
    std::vector<std::uint32_t> out(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        // The buffer's rows run bottom up.
        std::uint8_t const* row = &rgba[(h - 1 - y) * w * 4];
        for (std::size_t x = 0; x < w; ++x)
            out[y * w + x] = std::uint32_t(row[x * 4]) << 16 | std::uint32_t(row[x * 4 + 1]) << 8 | row[x * 4 + 2];
    }
    return out;
}

std::optional<Tex> Renderer::texture(quelvara4_engine::package::Picture const& picture, Kind kind,
    std::span<const std::uint32_t> rows, std::span<const std::uint32_t> columns)
{
    // Atlas textures hold one channel and are made from a Font through State::atlas; a picture
    // under this kind would be stored as RGBA.
    if (kind == Kind::FontAtlas)
        return std::nullopt;
    return m_state->texture(picture, kind, rows, columns);
}

// ----------------------------------------------------------------------------
// The frame's canvas operations

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

std::optional<quelvara4_engine::PixelBox> no_clip() { return std::nullopt; }

// A NaN size fails the comparison with 0, and the finite tests stop the infinities and a NaN
// position, so no such value reaches a vertex.
bool drawable(quelvara4_engine::layout::Rect const& rect)
{
    return rect.width > 0 && rect.height > 0 && std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width)
        && std::isfinite(rect.height);
}

} // namespace

// Paints the whole frame opaque black. The scissor goes off first, since it would bound the clear.
void Frame::clear()
{
    auto const& f = m_state->f;
    f.Disable(gl::kScissorTest);
    f.ClearColor(0, 0, 0, 1);
    f.Clear(gl::kColorBufferBit);
}

void Frame::fill(quelvara4_engine::layout::Rect const& rect, std::uint32_t colour)
{
    auto& s = *m_state;
    // 0x00RRGGBB as bytes R, G, B and an opaque alpha.
    std::uint32_t const rgba = (colour >> 16 & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16 | 0xFF000000u;
    // 0x00102030 has become 0xFF302010 by now. Texture coordinates and texture 0 do not matter, as
    // the colour mode samples nothing.
    s.quad(float(rect.x), float(rect.y), float(rect.x + rect.width), float(rect.y + rect.height), 0, 0, 0, 0, rgba);
    s.flush(0, kModeColour, s.matrix2d, no_clip());
}

// Draws the cube around the eye over whatever was there, so it belongs before the other
// operations. If the faces cannot be uploaded, the frame stays black.
void Frame::background(quelvara4_engine::camera::Camera const& camera, quelvara4_engine::canvas::Faces const& faces,
    std::uint64_t revision)
{
    auto& s = *m_state;
    clear();
    if (!s.update_faces(faces, revision))
        return;
    // The previous flush left the attributes on the stream buffer; without this the ranges below
    // would read batch data.
    s.point_attributes(s.cube_buffer);
    auto const matrix = warp_matrix(camera);
    // Each face needs its own texture and so its own draw; the third starts at vertex 2028.
    for (std::size_t i = 0; i < s.faces.size(); ++i)
        s.draw_bound(s.faces[i], kModeOpaque, matrix, no_clip(), gl::Int(kFaceVertices * i), gl::Sizei(kFaceVertices));
}

// Expands the indexed triangles into plain vertices, as the batch has no index buffer. There is no
// depth test, so triangles later in the index list cover earlier ones.
void Frame::mesh(quelvara4_engine::camera::Camera const& camera, quelvara4_engine::canvas::Mesh const& mesh,
    quelvara4_engine::package::Picture const& picture)
{
    auto& s = *m_state;
    auto const tex = s.texture(picture, Kind::Plain, {}, {});
    if (!tex)
        return;
    auto const white = bytes_of(kWhite);
    // Seven indices give 6; an incomplete last triangle would otherwise shift the triples.
    std::size_t const triples = mesh.indices.size() / 3 * 3;
    for (std::size_t i = 0; i < triples; ++i) {
        std::uint32_t const index = mesh.indices[i];
        Vertex v { {}, {}, white };
        // An index past the positions puts the vertex at the origin, and one past the coordinates
        // uses (0, 0), so bad indices do not read outside the lists.
        if (index < mesh.positions.size())
            v.pos = mesh.positions[index];
        std::array<float, 2> uv {};
        if (index < mesh.coords.size())
            uv = mesh.coords[index];
        // Mesh coordinates count v from the bottom, while the first uploaded row is at 0: a v of
        // 0.25 becomes 0.75.
        v.uv = { uv[0], 1 - uv[1] };
        s.batch.push_back(v);
    }
    s.flush(tex->name, kModeBlended, warp_matrix(camera), no_clip());
}

// Draws a region of the picture at its own size, one texel to a pixel when x and y are whole
// numbers.
void Frame::sprite(quelvara4_engine::package::Picture const& picture, quelvara4_engine::canvas::Region const& region,
    double x, double y)
{
    auto& s = *m_state;
    auto const tex = s.texture(picture, Kind::ClearEdged, {}, {});
    if (!tex)
        return;
    double const tw = tex->width, th = tex->height;
    // The added clear row moves the picture down, so a region starting at y = 0 of a 64 × 32
    // picture begins at 1/33 of the texture's height.
    double const sx = double(tex->origin_x) + region.x, sy = double(tex->origin_y) + region.y;
    double const w = region.width, h = region.height;
    s.quad(float(x), float(y), float(x + w), float(y + h), float(sx / tw), float(sy / th), float((sx + w) / tw),
        float((sy + h) / th), kWhite);
    s.flush(tex->name, kModeBlended, s.matrix2d, no_clip());
}

// Stretches the whole picture over the rectangle and multiplies it by the colour, whose lowest
// byte is red.
void Frame::picture(quelvara4_engine::package::Picture const& picture, quelvara4_engine::layout::Rect const& rect,
    std::optional<quelvara4_engine::PixelBox> const& clip, std::uint32_t colour)
{
    auto& s = *m_state;
    if (!drawable(rect))
        return;
    auto const tex = s.texture(picture, Kind::ClearEdged, {}, {});
    if (!tex)
        return;
    double const tw = tex->width, th = tex->height, ox = tex->origin_x, oy = tex->origin_y;
    // The coordinates span the picture without its border: for 64 × 32 texels, t runs from 1/33 to
    // 33/33. The border is reached through filtering at the edges alone.
    s.quad(float(rect.x), float(rect.y), float(rect.x + rect.width), float(rect.y + rect.height), float(ox / tw),
        float(oy / th), float((ox + picture.width) / tw), float((oy + picture.height) / th), colour);
    s.flush(tex->name, kModeBlended, s.matrix2d, clip);
}

// Turns the rectangle about its centre. The plain texture has no border, so its coordinates run
// from 0 to 1.
void Frame::rotated(quelvara4_engine::package::Picture const& picture, quelvara4_engine::layout::Rect const& rect,
    std::uint32_t colour, float angle)
{
    auto& s = *m_state;
    if (!drawable(rect) || !std::isfinite(angle))
        return;
    auto const tex = s.texture(picture, Kind::Plain, {}, {});
    if (!tex)
        return;
    double const theta = double(angle) * 0.017453292519943295;
    double const cos_t = quelvara_base::pm::cos(theta), sin_t = quelvara_base::pm::sin(theta);
    double const hw = rect.width / 2, hh = rect.height / 2;
    double const cx = rect.x + hw, cy = rect.y + hh;
    auto const c = bytes_of(colour);
    auto corner = [&](double dx, double dy, float u, float v) {
        // With y pointing down, this sign of the sine turns anticlockwise on the screen: for a
        // cosine of 0 and a sine of 1, the top right corner of a square moves to its top left.
        return Vertex { { float(cx + dx * cos_t + dy * sin_t), float(cy - dx * sin_t + dy * cos_t), 0 }, { u, v }, c };
    };
    Vertex const a = corner(-hw, -hh, 0, 0), b = corner(hw, -hh, 1, 0), d = corner(hw, hh, 1, 1), e = corner(-hw, hh, 0, 1);
    s.batch.insert(s.batch.end(), { a, b, d, a, d, e });
    s.flush(tex->name, kModeBlended, s.matrix2d, no_clip());
}

void Frame::stretched(quelvara4_engine::package::Picture const& picture, quelvara4_engine::layout::Rect const& rect,
    quelvara4_engine::canvas::Blend blend, quelvara4_engine::canvas::Around const& around,
    std::optional<quelvara4_engine::PixelBox> const& hole)
{
    // The hole is the processor's saving; the card draws the whole picture.
    (void)hole;
    namespace around_ = quelvara4_engine::canvas::around;
    auto& s = *m_state;
    if (!drawable(rect))
        return;
    // What filtering meets past the picture's edge decides the texture: its own last texels,
    // transparency, or the given colours. The same picture may thus sit in the cache once per
    // kind.
    std::optional<Tex> tex;
    if (std::holds_alternative<around_::Clamp>(around))
        tex = s.texture(picture, Kind::Plain, {}, {});
    else if (std::holds_alternative<around_::Clear>(around))
        tex = s.texture(picture, Kind::ClearEdged, {}, {});
    else {
        auto const& lists = std::get<around_::Colours>(around);
        tex = s.texture(picture, Kind::ColourEdged, lists.rows, lists.columns);
    }
    if (!tex)
        return;
    double const tw = tex->width, th = tex->height, ox = tex->origin_x, oy = tex->origin_y;
    s.quad(float(rect.x), float(rect.y), float(rect.x + rect.width), float(rect.y + rect.height), float(ox / tw),
        float(oy / th), float((ox + picture.width) / tw), float((oy + picture.height) / th), kWhite);
    // Opaque ignores the picture's alpha; any other blend mixes by it.
    s.flush(tex->name, blend == quelvara4_engine::canvas::Blend::Opaque ? kModeOpaque : kModeBlended, s.matrix2d, no_clip());
}

// Gathers the glyphs of all lines into one batch, since they share the atlas, and draws them with
// a single call under the clip. A layout without visible glyphs leaves the batch empty, and flush
// then does nothing.
void Frame::text(quelvara4_engine::gui::text::Font const& font, quelvara4_engine::gui::text::TextLayout const& layout,
    std::int64_t x, std::int64_t y, std::optional<quelvara4_engine::PixelBox> const& clip, std::uint32_t colour)
{
    auto& s = *m_state;
    auto const tex = s.atlas(font);
    if (!tex)
        return;
    double const aw = tex->width, ah = tex->height;
    for (auto const& line : layout.lines) {
        for (auto const& q : quelvara4_engine::gui::text::line_quads(font, layout, line)) {
            // A glyph without area has nothing to draw and is left out of the batch.
            if (q.right <= q.left || q.bottom <= q.top)
                continue;
            double const gu = q.atlas_x, gv = q.atlas_y, gw = q.glyph_width, gh = q.glyph_height;
            // Atlas positions count from the bottom while texture rows start at the top, so the
            // vertical coordinates are turned round. In an atlas 256 high, a glyph at y = 16 with
            // height 24 spans 216/256 to 240/256.
            s.quad(float(double(x + q.left)), float(double(y + q.top)), float(double(x + q.right)),
                float(double(y + q.bottom)), float(gu / aw), float((ah - gv - gh) / ah), float((gu + gw) / aw),
                float((ah - gv) / ah), quelvara4_engine::gui::modulate(q.colour, colour));
        }
    }
    s.flush(tex->name, kModeText, s.matrix2d, clip);
}

// Closes the frame and has to follow its last operation, before present or read_pixels take the
// result.
void Frame::finish()
{
    auto& s = *m_state;
    auto const& f = s.f;
    s.batch.clear();
    f.Disable(gl::kScissorTest);
    // Blending also changes the stored alpha: 0.5 drawn over 1 leaves 0.5 × 0.5 + 1 × 0.5 = 0.75.
    // Clearing with colour writes masked off sets alpha back to 1 and leaves the picture as it is.
    f.ColorMask(0, 0, 0, 1);
    f.ClearColor(0, 0, 0, 1);
    f.Clear(gl::kColorBufferBit);
    // The mask outlives the frame, and left as it was it would keep the next one from writing any
    // colour.
    f.ColorMask(1, 1, 1, 1);
    // Comes last, when the frame's draws have marked the textures they used.
    s.evict();
}

} // namespace quelvara4_gl
