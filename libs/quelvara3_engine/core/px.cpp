// Cube faces: HNM6 cubes over the shared warp-face reader, JP6 cubes over the
// JPEG decoder, and the debug-colour cube.
#include "quelvara3_engine/core/px.h"

#include "quelvara2_engine/warp/faces.h"
#include "quelvara3_data/tidefall2004_jp6.h"
#include "quelvara4_data/jpeg.h"

#include <fmt/format.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace quelvara3_engine::core::px {

namespace jp6 = quelvara3_data::tidefall2004_jp6;
namespace jpeg = quelvara4_data::jpeg;

bool complete(Faces const& faces)
{
    return std::visit([](auto const& six) {
        for (auto const& face : six)
            if (face.empty())
                return false;
        return true;
    }, faces);
}

std::expected<Faces16, quelvara_codecs::DecodeError> faces_from_hnm_px(std::span<const std::uint8_t> bytes)
{
    return quelvara2_engine::warp::faces_from_hnm(bytes);
}

std::expected<Faces32, quelvara_codecs::DecodeError> faces_from_hnm_px32(std::span<const std::uint8_t> bytes)
{
    return quelvara2_engine::warp::faces_from_hnm32(bytes);
}

namespace {

// `pixels` samples from `p` converted into a face.
template<class Convert>
auto face_of(std::uint8_t const* p, std::size_t step, std::size_t pixels, Convert convert)
{
    using Pixel = std::invoke_result_t<Convert const&, std::uint8_t const*>;
    return std::vector<Pixel>(Samples(p, 0, step, convert), Samples(p, pixels, step, convert));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// `pixels` R, G, B samples from `p` as XRGB pixels into `out`, sixteen an
// iteration by byte shuffles, the last few one at a time.
[[gnu::target("ssse3")]] void jp6_xrgb_ssse3(std::uint8_t const* p, std::size_t pixels, std::uint32_t* out)
{
    __m128i const order = _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
    std::size_t i = 0;
    // Each load reads 16 bytes and uses 12: the last one of an iteration
    // ends 4 bytes past its sixteenth pixel, inside the samples while two
    // pixels follow it.
    for (; i + 18 <= pixels; i += 16) {
        std::uint8_t const* q = p + 3 * i;
        __m128i* to = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(to, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(q)), order));
        _mm_storeu_si128(to + 1, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(q + 12)), order));
        _mm_storeu_si128(to + 2, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(q + 24)), order));
        _mm_storeu_si128(to + 3, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(q + 36)), order));
    }
    for (; i < pixels; ++i)
        out[i] = xrgb_of(p + 3 * i);
}

bool jp6_has_ssse3()
{
    static bool const available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return available;
}
#endif

// A face of XRGB pixels from `pixels` samples of `step` bytes at `p`. Three-
// byte samples are converted by byte shuffles into a buffer this thread
// keeps, then copied into the face at once: built pixel by pixel (or zeroed
// first), each pixel paid a loop step, and under the fuzzers'
// instrumentation a callback.
std::vector<std::uint32_t> xrgb_face(std::uint8_t const* p, std::size_t step, std::size_t pixels)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (step == 3 && jp6_has_ssse3()) {
        thread_local std::vector<std::uint32_t> converted;
        if (converted.size() < pixels)
            converted.resize(pixels);
        jp6_xrgb_ssse3(p, pixels, converted.data());
        return std::vector<std::uint32_t>(converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(pixels));
    }
#endif
    return face_of(p, step, pixels, [](std::uint8_t const* q) { return xrgb_of(q); });
}

// `pixels` samples of `step` bytes at `p` as XRGB pixels written over
// `face`, whose memory serves again: a face already of that size is
// neither allocated nor cleared.
void xrgb_face_into(std::uint8_t const* p, std::size_t step, std::size_t pixels, std::vector<std::uint32_t>& face)
{
    face.resize(pixels);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (step == 3 && jp6_has_ssse3()) {
        jp6_xrgb_ssse3(p, pixels, face.data());
        return;
    }
#endif
    for (std::size_t i = 0; i < pixels; ++i)
        face[i] = xrgb_of(p + step * i);
}

// The samples of a face at most this large stay with the thread for the
// next cube: the games' faces are 768 pixels a side.
constexpr std::size_t kKeptSamples = kCubeEdge2004 * kCubeEdge2004 * 4;

// Decodes the six faces of a JP6 cube, handing each one's samples to
// `face(i, samples, step, pixels)`; the error as faces_of_jp6 gives it. One
// decoder and one sample buffer, kept by the thread, serve every face.
template<class Face>
std::expected<void, std::string> decode_jp6(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> edge, Face&& face)
{
    auto cube = jp6::Jp6::parse(bytes);
    if (!cube)
        return std::unexpected(jp6::debug_text(cube.error()));
    if (edge && (cube->width != *edge || cube->height != *edge))
        return std::unexpected(fmt::format("faces not {}²", *edge));
    if (cube->width > kMaxJp6Side || cube->height > kMaxJp6Side)
        return std::unexpected(fmt::format("faces of {}x{}: larger than {} pixels a side", cube->width, cube->height, kMaxJp6Side));
    std::size_t const pixels = std::size_t(cube->width) * cube->height;
    thread_local jpeg::Decoder decoder;
    thread_local std::vector<std::uint8_t> rgb;
    struct Trim {
        ~Trim()
        {
            if (rgb.capacity() > kKeptSamples)
                std::vector<std::uint8_t>().swap(rgb);
        }
    } const trim;
    for (std::size_t i = 0; i < 6; ++i) {
        auto const file = cube->faces[i].jpeg();
        if (!file)
            return std::unexpected(std::string("a face without JPG"));
        auto picture = decoder.decode(*file, rgb);
        if (!picture)
            return std::unexpected(std::string(jpeg::message(picture.error())));
        if (picture->components < 3 || picture->width != cube->width || picture->height != cube->height)
            return std::unexpected(fmt::format("face {}: {}x{}x{}", i, picture->width, picture->height, picture->components));
        face(i, static_cast<std::uint8_t const*>(rgb.data()), std::size_t(picture->components), pixels);
    }
    return {};
}

} // namespace

std::expected<Faces, std::string> faces_of_jp6(std::span<const std::uint8_t> bytes, std::uint32_t depth,
    std::optional<std::uint32_t> edge)
{
    Faces16 faces16;
    Faces32 faces32;
    auto decoded = decode_jp6(bytes, edge, [&](std::size_t i, std::uint8_t const* p, std::size_t step, std::size_t pixels) {
        if (depth == 0) {
            faces16[i] = face_of(p, step, pixels, [](std::uint8_t const* q) {
                std::uint32_t const c = 0xFF000000u | std::uint32_t(q[0]) << 16 | std::uint32_t(q[1]) << 8 | q[2];
                return static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
            });
        } else {
            faces32[i] = xrgb_face(p, step, pixels);
        }
    });
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    if (depth == 0)
        return Faces(std::move(faces16));
    return Faces(std::move(faces32));
}

std::expected<void, std::string> faces32_of_jp6_into(std::span<const std::uint8_t> bytes, std::uint32_t edge, Faces32& faces)
{
    return decode_jp6(bytes, edge, [&](std::size_t i, std::uint8_t const* p, std::size_t step, std::size_t pixels) {
        xrgb_face_into(p, step, pixels, faces[i]);
    });
}

namespace {

Faces flat_cube(std::size_t edge, std::uint32_t depth, std::array<std::uint32_t, 6> const& colours)
{
    std::size_t const pixels = edge * edge;
    if (depth == 0) {
        Faces16 faces;
        for (std::size_t i = 0; i < 6; ++i)
            faces[i].assign(pixels, rgb565_of(colours[i]));
        return faces;
    }
    Faces32 faces;
    for (std::size_t i = 0; i < 6; ++i)
        faces[i].assign(pixels, colours[i]);
    return faces;
}

} // namespace

Faces missing_cube(std::size_t edge, std::uint32_t depth) { return flat_cube(edge, depth, kDebugColours); }

Faces grey_cube(std::size_t edge, std::uint32_t depth)
{
    std::array<std::uint32_t, 6> grey;
    grey.fill(kUndecodableGrey);
    return flat_cube(edge, depth, grey);
}

namespace {

struct KeptCube {
    bool grey = false;
    Faces faces;
};

// The flat cubes kept between games, the latest last.
struct KeptCubes {
    std::mutex lock;
    std::vector<KeptCube> cubes;
};

// Never destroyed: a game held until the program's end (in a static) still
// gives its cubes back while the statics are destroyed.
KeptCubes& kept_cubes()
{
    static auto* const kept = new KeptCubes;
    return *kept;
}

constexpr std::size_t kKeptCubes = 2;

} // namespace

void keep_flat_cube(bool grey, Faces faces)
{
    if (!complete(faces))
        return;
    auto& kept = kept_cubes();
    std::scoped_lock const hold(kept.lock);
    if (kept.cubes.size() >= kKeptCubes)
        kept.cubes.erase(kept.cubes.begin());
    kept.cubes.push_back({ grey, std::move(faces) });
}

std::optional<Faces> kept_flat_cube(bool grey, std::size_t edge, bool deep)
{
    auto& kept = kept_cubes();
    std::scoped_lock const hold(kept.lock);
    for (auto it = kept.cubes.rbegin(); it != kept.cubes.rend(); ++it) {
        if (it->grey != grey || is32(it->faces) != deep)
            continue;
        if (std::visit([&](auto const& six) { return six[0].size() != edge * edge; }, it->faces))
            continue;
        Faces faces = std::move(it->faces);
        kept.cubes.erase(std::next(it).base());
        return faces;
    }
    return std::nullopt;
}

std::string undecodable_cube_warning(std::string_view path, std::string_view why)
{
    return fmt::format("{}: {}: the panorama cannot be decoded and is shown grey; the game's copy may be damaged", path, why);
}

quelvara_base::FileNotice undecodable_cube_notice(std::string_view path, std::string_view why)
{
    // The decoders say "Truncated" (or "truncated ...") when the bytes end
    // before the picture does, as a copy stopped early leaves a file.
    bool const cut = why.find("runcat") != std::string_view::npos || why.find("cut short") != std::string_view::npos;
    if (cut)
        return quelvara_base::FileNotice::game_file(std::string(path), quelvara_base::Trouble::Cut, "it is shown grey");
    return quelvara_base::FileNotice::game_file(std::string(path), quelvara_base::Trouble::NotValid, fmt::format("{}; it is shown grey", why));
}

} // namespace quelvara3_engine::core::px
