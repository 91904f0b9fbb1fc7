// The six faces of a cube panorama in the screen's depth, read from a game-3
// HNM6 cube, from a JP6 file of six JPEG faces (the 2004 edition and game 5),
// or made of flat debug colours when a view's cube is missing and of a flat
// grey when it cannot be decoded.
#pragma once

#include "quelvara_base/file_notice.h"
#include "quelvara_codecs/decode_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quelvara3_engine::core::px {

using Faces16 = std::array<std::vector<std::uint16_t>, 6>; // RGB565
using Faces32 = std::array<std::vector<std::uint32_t>, 6>; // XRGB
// Six faces of edge × edge pixels, row by row, in the panorama renderer's
// cube order, in the form of the screen surface.
using Faces = std::variant<Faces16, Faces32>;

inline bool is32(Faces const& faces) { return std::holds_alternative<Faces32>(faces); }
// True when all six faces hold pixels (a cube has been read).
bool complete(Faces const& faces);

// The edge of game 3's cubes, and of the 2004 edition's.
inline constexpr std::size_t kCubeEdge = 512;
inline constexpr std::size_t kCubeEdge2004 = 768;
// The largest JP6 face side read: the games' faces are 768 pixels wide, and
// six faces of this side stay within 100 MB.
inline constexpr std::uint32_t kMaxJp6Side = 2048;

// The debug colours of faces 0 to 5, as 0xAARRGGBB.
inline constexpr std::array<std::uint32_t, 6> kDebugColours = { 0xFF000080, 0xFF800000, 0xFF000040, 0xFF008000, 0xFF400040, 0xFF004000 };

// A 32-bit colour in RGB565.
constexpr std::uint16_t rgb565_of(std::uint32_t c)
{
    return static_cast<std::uint16_t>(((c >> 19) << 11) | (((c >> 10) << 5) & 0x07E0) | ((c >> 3) & 0x1F));
}

// Game 3's HNM6 cube (512 × 512, six frames) in RGB565 or XRGB pixels:
// InvalidFileHeader for another size, NoVideo for fewer than six frames, or
// the codec's error.
std::expected<Faces16, quelvara_codecs::DecodeError> faces_from_hnm_px(std::span<const std::uint8_t> bytes);
std::expected<Faces32, quelvara_codecs::DecodeError> faces_from_hnm_px32(std::span<const std::uint8_t> bytes);

// A JP6 cube's faces at the size its header gives; `depth` 0 asks for RGB565,
// anything else for XRGB (top byte 0). The error is a text: the container's
// error name, "a face without JPG", the JPEG decoder's message, or
// "face {i}: {w}x{h}x{components}" for a face of the wrong shape. With an
// `edge`, a cube whose header gives faces of another size is refused before
// any face is decoded ("faces not {edge}²").
std::expected<Faces, std::string> faces_of_jp6(std::span<const std::uint8_t> bytes, std::uint32_t depth,
    std::optional<std::uint32_t> edge = std::nullopt);
// The same XRGB faces of a cube of `edge`-pixel faces, written over the six
// vectors of `faces`, whose memory serves again: a face vector already of
// edge² pixels is neither allocated nor cleared. The errors are
// faces_of_jp6's; after one the faces hold no picture to show, only memory.
std::expected<void, std::string> faces32_of_jp6_into(std::span<const std::uint8_t> bytes, std::uint32_t edge, Faces32& faces);

// Six flat faces of `edge` × `edge` pixels in the debug colours; `depth` 0
// gives RGB565, anything else the 32-bit colours as they are.
Faces missing_cube(std::size_t edge, std::uint32_t depth);

// The mid grey of a cube that is there but cannot be decoded, as 0xAARRGGBB.
inline constexpr std::uint32_t kUndecodableGrey = 0xFF808080;

// Six flat faces of `edge` × `edge` pixels in that grey, in the same forms.
Faces grey_cube(std::size_t edge, std::uint32_t depth);

// Flat cubes given up by games that ended, kept for the next game the
// process builds (tests and fuzzers build many): a flat cube is never drawn
// into, so a kept one of the same colours, edge and depth serves as it is,
// without allocating and filling megabytes again. At most two are kept.
// `keep_flat_cube` ignores faces that are not complete.
void keep_flat_cube(bool grey, Faces faces);
// A kept flat cube (grey, or the debug colours) of `edge` × `edge` pixels
// and that depth, taken out of the store; none when none matches.
std::optional<Faces> kept_flat_cube(bool grey, std::size_t edge, bool deep);

// The warning that names a cube shown grey: its path and why it cannot be
// decoded.
std::string undecodable_cube_warning(std::string_view path, std::string_view why);
// What the player is told of the same cube: cut short when the decoder ran
// out of bytes, not valid data otherwise, with the decoder's words.
quelvara_base::FileNotice undecodable_cube_notice(std::string_view path, std::string_view why);

// An R, G, B sample as an XRGB pixel (top byte 0).
constexpr std::uint32_t xrgb_of(std::uint8_t const* rgb) { return std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2]; }

// Decoded samples of `step` bytes read as pixels through `convert`: a
// picture is built from (or a row put at its end with) a pair of these in
// one pass, each pixel written once, without being zeroed first nor copied
// through a buffer. Only what building a vector asks of an iterator.
template<class Convert>
class Samples {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::invoke_result_t<Convert const&, std::uint8_t const*>;
    using difference_type = std::ptrdiff_t;
    using pointer = value_type const*;
    using reference = value_type;

    // Sample `at` of those from `first`.
    Samples(std::uint8_t const* first, std::size_t at, std::size_t step, Convert convert)
        : m_first(first)
        , m_at(at)
        , m_step(step)
        , m_convert(convert)
    {
    }
    value_type operator*() const { return m_convert(m_first + m_at * m_step); }
    Samples& operator++()
    {
        ++m_at;
        return *this;
    }
    Samples operator++(int)
    {
        Samples before = *this;
        ++m_at;
        return before;
    }
    Samples& operator--()
    {
        --m_at;
        return *this;
    }
    Samples& operator+=(difference_type n)
    {
        m_at = static_cast<std::size_t>(static_cast<difference_type>(m_at) + n);
        return *this;
    }
    friend difference_type operator-(Samples const& a, Samples const& b)
    {
        return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
    }
    friend bool operator==(Samples const& a, Samples const& b) { return a.m_at == b.m_at; }

private:
    std::uint8_t const* m_first;
    std::size_t m_at;
    std::size_t m_step;
    Convert m_convert;
};

} // namespace quelvara3_engine::core::px
