// The web's models as the engine loads them for it, through its model cache,
// and their composition over the HD layer a tile of rows at a time.
#include "quelvara2_engine/engine/puzzles/web/models.h"

#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/engine/puzzles/web/engine_host.h"

#include "quelvara_base/cpu_features.h"
#include "quelvara_formats/rgb565.h"
#include "quelvara_formats/rgb565_lanes.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_WEB_AVX512 1
#include <immintrin.h>
#endif

namespace quelvara2_engine::engine::web {

namespace {

constexpr std::string_view kFolder = "pz_araig/";

// A run of a tile's row over the layer: where the depth is set, the colour
// widened by repeating each channel's top bits into its low bits.
void compose_run_plain(std::uint16_t const* colour, std::uint32_t const* depth, std::uint32_t* layer, std::size_t n)
{
    auto const& table = quelvara_formats::rgb565::replicated();
    for (std::size_t i = 0; i < n; ++i) {
        if (depth[i] != 0)
            layer[i] = table[colour[i]];
    }
}

#ifdef QUELVARA_WEB_AVX512
bool compose_kernel_available()
{
    static bool const available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return available;
}

// Eight pixels at a time, the widening as the AVX-512 kernel works it out.
// Where no depth is set the layer's pixel is written back as it was: the
// run's pixels belong to the tile's rows, which no other thread touches
// (a masked store is slow on the processors that lack AVX-512).
[[gnu::target("avx2")]] void compose_run_avx2(std::uint16_t const* colour, std::uint32_t const* depth, std::uint32_t* layer, std::size_t n)
{
    __m256i const zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i const clear = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(depth + i)), zero);
        if (_mm256_movemask_epi8(clear) == -1)
            continue;
        __m256i const wide = quelvara_formats::rgb565::replicated_lanes_avx2(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(colour + i))));
        auto* const out = reinterpret_cast<__m256i*>(layer + i);
        _mm256_storeu_si256(out, _mm256_blendv_epi8(wide, _mm256_loadu_si256(out), clear));
    }
    compose_run_plain(colour + i, depth + i, layer + i, n - i);
}

// GCC 12's 512-bit intrinsics fill unused results from an undefined
// register, which its flow analysis reports as uninitialised after inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen pixels at a time: the widening worked out in 32-bit lanes
// (r << 3 | r >> 2 and so on), written where the depth is set.
[[gnu::target("avx512f")]] void compose_run_avx512(std::uint16_t const* colour, std::uint32_t const* depth, std::uint32_t* layer, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __mmask16 const set = _mm512_test_epi32_mask(_mm512_loadu_si512(depth + i), _mm512_loadu_si512(depth + i));
        if (set == 0)
            continue;
        __m512i const wide = quelvara_formats::rgb565::replicated_lanes_avx512(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(colour + i))));
        _mm512_mask_storeu_epi32(layer + i, set, wide);
    }
    compose_run_plain(colour + i, depth + i, layer + i, n - i);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

} // namespace

void compose_models(qvl3d::warp::Tile const& tile, qvl3d::warp::PixelBox const& box, std::span<std::uint32_t> layer, ComposeKernel kernel)
{
    std::size_t const width = tile.width;
    if (width == 0 || tile.end <= tile.first)
        return;
    std::size_t const held = std::min({ std::size_t(tile.end - tile.first), tile.spans.size(), tile.pixels.size() / width, tile.depths.size() / width });
    std::size_t const right = std::min<std::size_t>(box.right, width);
    std::size_t const top = std::max<std::size_t>(box.top, tile.first);
    std::size_t const bottom = std::min({ std::size_t(box.bottom), tile.first + held, layer.size() / width });
    auto run = compose_run_plain;
#ifdef QUELVARA_WEB_AVX512
    if (kernel == ComposeKernel::Widest && compose_kernel_available())
        run = compose_run_avx512;
    else if (kernel != ComposeKernel::Plain && quelvara_base::has_avx2())
        run = compose_run_avx2;
#else
    (void)kernel;
#endif
    for (std::size_t y = top; y < bottom; ++y) {
        std::size_t const r = y - tile.first;
        std::size_t const left = std::max<std::size_t>(box.left, tile.spans[r].left);
        std::size_t const end = std::min<std::size_t>(right, tile.spans[r].right);
        if (left >= end)
            continue;
        run(tile.pixels.data() + r * width + left, tile.depths.data() + r * width + left, layer.data() + y * width + left, end - left);
    }
}

std::optional<ModelRef> load_model(std::uint8_t fpu, Slot slot, Read3d const& read_3d)
{
    SlotFile const& file = kSlotFiles[static_cast<std::size_t>(slot)];
    auto const bytes = read_3d(std::string(kFolder) + std::string(file.file));
    if (!bytes)
        return std::nullopt;
    auto const scene = quelvara2_data::db::Scene::parse(*bytes);
    if (!scene)
        return std::nullopt;
    // Texture names come from the game's data: they are read only inside
    // the 3D folder, whose sources refuse paths that climb out of it.
    auto const textures = [&](std::string_view name) -> std::optional<qvl3d::warp::Tga> {
        auto const picture = read_3d(std::string(kFolder) + std::string(name));
        if (!picture)
            return std::nullopt;
        auto tga = qvl3d::warp::Tga::parse(*picture);
        return tga ? std::optional<qvl3d::warp::Tga>(std::move(*tga)) : std::nullopt;
    };
    auto model = std::make_shared<qvl3d::warp::Model>(qvl3d::warp::Model::load(fpu, *scene, textures, file.scale));
    float const frames = model->frame_count;
    return ModelRef { std::move(model), frames };
}

std::optional<ModelRef> EngineHost::load_model(Slot slot)
{
    auto& cached = m_engine.m_web_models[static_cast<std::size_t>(slot)];
    if (cached)
        return cached;
    auto loaded = web::load_model(fpu(), slot, [this](std::string_view name) { return read_3d(name); });
    if (loaded)
        cached = loaded;
    return loaded;
}

} // namespace quelvara2_engine::engine::web
