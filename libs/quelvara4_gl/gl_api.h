// The OpenGL entry points the renderer calls, gathered in one table that the
// caller fills through its platform's lookup (SDL in the program, EGL in the
// tests), with the few types and constants they take.
#pragma once

#include "quelvara_base/function_ref.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace quelvara4_gl::gl {

using Enum = unsigned int;
using Uint = unsigned int;
using Int = int;
using Sizei = int;
using Boolean = unsigned char;
using Bitfield = unsigned int;
using Float = float;
using Char = char;
using Sizeiptr = std::ptrdiff_t;
using Uint8Ptr = std::uint8_t const*;

// OpenGL itself fixes these numbers, and they go straight into the calls of the table below, so a
// constant may be renamed but not renumbered. Zero is what GetError gives once no error is
// pending; the renderer reads errors until it meets this value before it makes a texture, so that
// a later error belongs to that texture.
inline constexpr Enum kNoError = 0;
// Vertices are taken three at a time and there is no index buffer, so a rectangle costs six of
// them.
inline constexpr Enum kTriangles = 0x0004;
// With kOneMinusSrcAlpha this gives source times alpha plus destination times one minus alpha. A
// source alpha of 1 therefore replaces the old colour even while blending stays enabled.
inline constexpr Enum kSrcAlpha = 0x0302;
inline constexpr Enum kOneMinusSrcAlpha = 0x0303;
// Switched off once at creation, so a triangle shows whichever way its corners wind.
inline constexpr Enum kCullFace = 0x0B44;
// Also switched off at creation: what is drawn later covers what was drawn earlier, and the order
// of calls is the depth.
inline constexpr Enum kDepthTest = 0x0B71;
inline constexpr Enum kBlend = 0x0BE2;
// The scissor box bounds clears and blits as well as draws, so it has to be off before a
// whole-frame clear.
inline constexpr Enum kScissorTest = 0x0C11;
// Row alignment of uploaded texels. OpenGL starts with 4, which would read a row of five one-byte
// texels as eight bytes; the renderer sets 1 for its tightly packed rows.
inline constexpr Enum kUnpackAlignment = 0x0CF5;
// Row alignment of pixels read back. Four-byte pixels end on a multiple of 4 at any width, so the
// value 4 adds no padding to them.
inline constexpr Enum kPackAlignment = 0x0D05;
inline constexpr Enum kTexture2D = 0x0DE1;
inline constexpr Enum kUnsignedByte = 0x1401;
inline constexpr Enum kFloat = 0x1406;
// kRed, kRgb and kRgba tell how the caller's bytes are laid out; how the context stores them is
// chosen apart, by kR8, kRgb8 and kRgba8. The two must agree in channels with the byte block
// passed, or the upload reads past its end.
inline constexpr Enum kRed = 0x1903;
inline constexpr Enum kRgb = 0x1907;
inline constexpr Enum kRgba = 0x1908;
inline constexpr Enum kVendor = 0x1F00;
inline constexpr Enum kRenderer = 0x1F01;
inline constexpr Enum kVersion = 0x1F02;
// Filter of the blit that presents a frame, which copies pixels unmixed when both sizes are equal.
inline constexpr Enum kNearest = 0x2600;
inline constexpr Enum kLinear = 0x2601;
inline constexpr Enum kTextureMagFilter = 0x2800;
// Has to be set on each texture: the initial filter expects mipmaps, and a texture with level 0
// alone would then count as incomplete.
inline constexpr Enum kTextureMinFilter = 0x2801;
inline constexpr Enum kTextureWrapS = 0x2802;
inline constexpr Enum kTextureWrapT = 0x2803;
// Keeps linear filtering at a border from mixing in texels of the opposite side.
inline constexpr Enum kClampToEdge = 0x812F;
inline constexpr Enum kRgb8 = 0x8051;
inline constexpr Enum kRgba8 = 0x8058;
inline constexpr Enum kR8 = 0x8229;
// ActiveTexture takes this value, while a sampler uniform takes the plain unit index, here 0.
// Mixing up the two numberings leaves the sampler on the wrong unit.
inline constexpr Enum kTexture0 = 0x84C0;
inline constexpr Enum kArrayBuffer = 0x8892;
// A usage hint for data replaced at each batch; kStaticDraw is the one for the cube, which is
// filled once.
inline constexpr Enum kStreamDraw = 0x88E0;
inline constexpr Enum kStaticDraw = 0x88E4;
inline constexpr Enum kFragmentShader = 0x8B30;
inline constexpr Enum kVertexShader = 0x8B31;
inline constexpr Enum kCompileStatus = 0x8B81;
inline constexpr Enum kLinkStatus = 0x8B82;
// The length includes the closing NUL, while the count written by the log calls leaves it out.
inline constexpr Enum kInfoLogLength = 0x8B84;
// The read and draw bindings are separate, so that a blit can go from one frame buffer to another;
// kFramebuffer sets both at once.
inline constexpr Enum kReadFramebuffer = 0x8CA8;
inline constexpr Enum kDrawFramebuffer = 0x8CA9;
inline constexpr Enum kFramebufferComplete = 0x8CD5;
inline constexpr Enum kColorAttachment0 = 0x8CE0;
inline constexpr Enum kFramebuffer = 0x8D40;
inline constexpr Enum kRenderbuffer = 0x8D41;
// A bit of a mask and not an Enum: Clear and BlitFramebuffer take several such bits joined by
// "or".
inline constexpr Bitfield kColorBufferBit = 0x00004000;

// Every function the renderer uses; all present once `load` succeeded.
struct Functions {
// One list with two uses: each entry gives the name without "gl", the result type and the
// parameter list in parentheses. The struct expands it into pointer members and `load` into
// lookups, so a new entry point is added here once and cannot be declared without being loaded.
// `load` fails if a single one is missing, so an entry added here becomes a requirement on each
// context.
#define QUELVARA4_GL_FUNCTIONS(X)                                                                        \
    X(GetString, Uint8Ptr, (Enum name))                                                                   \
    X(GetError, Enum, ())                                                                                 \
    X(CreateShader, Uint, (Enum type))                                                                    \
    X(ShaderSource, void, (Uint shader, Sizei count, Char const* const* text, Int const* length))         \
    X(CompileShader, void, (Uint shader))                                                                 \
    X(GetShaderiv, void, (Uint shader, Enum name, Int* value))                                            \
    X(GetShaderInfoLog, void, (Uint shader, Sizei size, Sizei* length, Char* log))                        \
    X(CreateProgram, Uint, ())                                                                            \
    X(AttachShader, void, (Uint program, Uint shader))                                                    \
    X(DetachShader, void, (Uint program, Uint shader))                                                    \
    X(DeleteShader, void, (Uint shader))                                                                  \
    X(BindAttribLocation, void, (Uint program, Uint index, Char const* name))                              \
    X(LinkProgram, void, (Uint program))                                                                  \
    X(GetProgramiv, void, (Uint program, Enum name, Int* value))                                          \
    X(GetProgramInfoLog, void, (Uint program, Sizei size, Sizei* length, Char* log))                      \
    X(DeleteProgram, void, (Uint program))                                                                \
    X(UseProgram, void, (Uint program))                                                                   \
    X(GetUniformLocation, Int, (Uint program, Char const* name))                                          \
    X(Uniform1i, void, (Int location, Int value))                                                         \
    X(UniformMatrix4fv, void, (Int location, Sizei count, Boolean transpose, Float const* value))         \
    X(GenVertexArrays, void, (Sizei n, Uint* names))                                                      \
    X(BindVertexArray, void, (Uint name))                                                                 \
    X(DeleteVertexArrays, void, (Sizei n, Uint const* names))                                             \
    X(GenBuffers, void, (Sizei n, Uint* names))                                                           \
    X(BindBuffer, void, (Enum target, Uint name))                                                         \
    X(BufferData, void, (Enum target, Sizeiptr size, void const* data, Enum usage))                       \
    X(DeleteBuffers, void, (Sizei n, Uint const* names))                                                  \
    X(EnableVertexAttribArray, void, (Uint index))                                                        \
    X(VertexAttribPointer, void, (Uint index, Int size, Enum type, Boolean normalised, Sizei stride,      \
                                     void const* offset))                                                 \
    X(DrawArrays, void, (Enum mode, Int first, Sizei count))                                              \
    X(GenFramebuffers, void, (Sizei n, Uint* names))                                                      \
    X(BindFramebuffer, void, (Enum target, Uint name))                                                    \
    X(DeleteFramebuffers, void, (Sizei n, Uint const* names))                                             \
    X(CheckFramebufferStatus, Enum, (Enum target))                                                        \
    X(FramebufferRenderbuffer, void, (Enum target, Enum attachment, Enum rb_target, Uint renderbuffer))   \
    X(GenRenderbuffers, void, (Sizei n, Uint* names))                                                     \
    X(BindRenderbuffer, void, (Enum target, Uint name))                                                   \
    X(DeleteRenderbuffers, void, (Sizei n, Uint const* names))                                            \
    X(RenderbufferStorage, void, (Enum target, Enum format, Sizei width, Sizei height))                   \
    X(BlitFramebuffer, void, (Int sx0, Int sy0, Int sx1, Int sy1, Int dx0, Int dy0, Int dx1, Int dy1,     \
                                 Bitfield mask, Enum filter))                                             \
    X(ReadPixels, void, (Int x, Int y, Sizei width, Sizei height, Enum format, Enum type, void* data))    \
    X(GenTextures, void, (Sizei n, Uint* names))                                                          \
    X(BindTexture, void, (Enum target, Uint name))                                                        \
    X(DeleteTextures, void, (Sizei n, Uint const* names))                                                 \
    X(TexImage2D, void, (Enum target, Int level, Int internal, Sizei width, Sizei height, Int border,     \
                            Enum format, Enum type, void const* data))                                    \
    X(TexParameteri, void, (Enum target, Enum name, Int value))                                           \
    X(ActiveTexture, void, (Enum unit))                                                                   \
    X(Enable, void, (Enum cap))                                                                           \
    X(Disable, void, (Enum cap))                                                                          \
    X(BlendFunc, void, (Enum source, Enum destination))                                                   \
    X(PixelStorei, void, (Enum name, Int value))                                                          \
    X(Viewport, void, (Int x, Int y, Sizei width, Sizei height))                                          \
    X(Scissor, void, (Int x, Int y, Sizei width, Sizei height))                                           \
    X(ClearColor, void, (Float r, Float g, Float b, Float a))                                             \
    X(Clear, void, (Bitfield mask))                                                                       \
    X(ColorMask, void, (Boolean r, Boolean g, Boolean b, Boolean a))

// For Clear this yields `void(*Clear) (Bitfield mask) = nullptr;`. The null start means a table
// that did not go through `load` holds no stray addresses, but calling through it is still
// undefined.
#define QUELVARA4_GL_MEMBER(name, result, params) result(*name) params = nullptr;
    // The order of the list is the order of the members and also the order in which `load` asks,
    // so it decides which missing name is reported first.
    QUELVARA4_GL_FUNCTIONS(QUELVARA4_GL_MEMBER)
#undef QUELVARA4_GL_MEMBER
};

// The platform's lookup of an entry point by its name ("glClear"); null
// when it has none.
using Lookup = quelvara_base::FunctionRef<void*(char const*)>;

// The table filled through the lookup; the name of the first missing entry
// point otherwise.
std::expected<Functions, std::string> load(Lookup lookup);

} // namespace quelvara4_gl::gl
