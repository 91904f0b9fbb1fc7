// The compositor's fast paths against the plain ones: the bilinear row
// kernels in vector and plain form, in one step and in two, and whole compositions in runs against the
// pixel-by-pixel main pass, on random frames in every mode.
#include "quelvara_engine/hd/compositor.h"
#include "quelvara_engine/hd/compositor_kernels.h"

#include "quelvara_engine/hd/bands.h"

#include "quelvara_formats/rgb565.h"

#include <gtest/gtest.h>

#include <random>

namespace hd_compositor_kernels_test {

using namespace quelvara_engine::hd;
using quelvara_engine::HdOptions;
using quelvara_engine::VideoSides;
using quelvara_codecs::Axis;
using quelvara_codecs::Tap;

namespace {

std::vector<std::uint32_t> random_pixels(std::minstd_rand& rng, std::size_t n, std::uint32_t mask)
{
    std::vector<std::uint32_t> v(n);
    for (auto& p : v)
        p = static_cast<std::uint32_t>(rng()) & mask;
    return v;
}

// A frame of flat areas, gradients and noise, like interface art over a view.
std::vector<std::uint16_t> random_frame(std::minstd_rand& rng)
{
    std::vector<std::uint16_t> f(kFramePixels);
    auto const kind = rng() % 3;
    for (std::size_t i = 0; i < f.size(); ++i) {
        std::size_t const x = i % 640, y = i / 640;
        f[i] = kind == 0 ? static_cast<std::uint16_t>(rng())
                         : static_cast<std::uint16_t>(((x / 7) * 2654435761u + (y / 5) * 40503u) >> (kind == 1 ? 8 : 12));
    }
    return f;
}

// The layer's base: the frame with rectangles of other pixels (sprites and
// bars drawn over the view) and scattered single pixels.
std::vector<std::uint16_t> base_of(std::minstd_rand& rng, std::vector<std::uint16_t> base)
{
    for (int r = 0; r < 6; ++r) {
        std::size_t const x0 = rng() % 640, y0 = rng() % 480;
        std::size_t const x1 = std::min<std::size_t>(640, x0 + 1 + rng() % 200);
        std::size_t const y1 = std::min<std::size_t>(480, y0 + 1 + rng() % 150);
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = x0; x < x1; ++x)
                base[y * 640 + x] ^= 0x0841;
    }
    for (int k = 0; k < 3000; ++k)
        base[rng() % kFramePixels] ^= 0x1000;
    return base;
}

} // namespace

TEST(CompositorKernels, VectorBilinearSpanMatchesPlain)
{
    std::minstd_rand rng(19);
    struct Case {
        std::size_t source, destination;
    };
    // Down- and upscales, the sizes of the compositor's axes, and tiny ones.
    Case const cases[] = { { 2560, 1920 }, { 1280, 1281 }, { 640, 1000 }, { 640, 2560 }, { 1280, 700 }, { 3, 17 }, { 1, 5 },
        { 640, 600 }, { 640, 2087 }, { 2560, 2783 }, { 9, 64 } };
    for (auto const& c : cases) {
        auto const upper = random_pixels(rng, c.source, 0xFFFFFFFFu);
        auto const lower = random_pixels(rng, c.source, 0xFFFFFFFFu);
        auto const columns = kernels::BilinearColumns::from(Axis::make(c.source, c.destination).taps);
        for (std::uint32_t fy : { 0u, 1u, 128u, 255u, static_cast<std::uint32_t>(rng() % 256) }) {
            std::size_t const begin = rng() % 5 == 0 ? 0 : rng() % c.destination;
            std::size_t const end = begin + rng() % (c.destination - begin + 1);
            std::vector<std::uint32_t> plain(c.destination, 7), vector(c.destination, 7);
            kernels::bilinear_span_plain(upper.data(), lower.data(), columns, fy, begin, end, plain.data());
            kernels::bilinear_span_vector(upper.data(), lower.data(), columns, fy, begin, end, vector.data());
            ASSERT_EQ(plain, vector) << c.source << "->" << c.destination << " fy " << fy;
            // The same sample in two steps, each in both forms.
            for (int form : { 0, 1, 2, 3 }) {
                // 0: plain, 1: 16-byte vectors, 2: 32-byte vectors, 3: 64-byte
                // vectors, where the processor has them.
                if (form == 2 && !(kernels::kWideBuild && quelvara_base::has_avx2()))
                    continue;
                if (form == 3 && !(kernels::kWideBuild && kernels::has_avx512()))
                    continue;
                bool const vector_steps = form != 0;
                std::vector<std::uint32_t> top(c.destination), bottom(c.destination), steps(c.destination, 7);
                auto horizontal = form == 3 ? kernels::horizontal_span_avx512 : form == 2 ? kernels::horizontal_span_avx2 : vector_steps ? kernels::horizontal_span_vector : kernels::horizontal_span_plain;
                auto vertical = form == 3 ? kernels::vertical_span_avx512 : form == 2 ? kernels::vertical_span_avx2 : vector_steps ? kernels::vertical_span_vector : kernels::vertical_span_plain;
                horizontal(upper.data(), columns, begin, end, top.data());
                horizontal(lower.data(), columns, begin, end, bottom.data());
                vertical(top.data() + begin, bottom.data() + begin, fy, end - begin, steps.data() + begin);
                ASSERT_EQ(plain, steps) << c.source << "->" << c.destination << " fy " << fy << " form " << form;
            }
            for (std::size_t j = begin; j < end; ++j) {
                auto const x0 = columns.first[j], x1 = columns.second[j], fx = std::uint32_t(columns.weights[4 * j]);
                ASSERT_EQ(plain[j], kernels::mix(kernels::mix(upper[x0], upper[x1], fx), kernels::mix(lower[x0], lower[x1], fx), fy));
                ASSERT_EQ(plain[j] >> 24, 0u);
            }
        }
    }
    // Taps whose second column is not the next one leave the pair loads.
    std::vector<Tap> taps;
    for (std::size_t j = 0; j < 64; ++j)
        taps.push_back({ rng() % 50, j % 9 == 8 ? rng() % 50 : 0, static_cast<std::uint32_t>(rng() % 256) });
    for (std::size_t j = 0; j < 64; ++j)
        if (j % 9 != 8)
            taps[j].i1 = taps[j].i0 + 1;
    auto const columns = kernels::BilinearColumns::from(taps);
    EXPECT_EQ(columns.paired, 8u);
    auto const upper = random_pixels(rng, 51, 0xFFFFFFu);
    auto const lower = random_pixels(rng, 51, 0xFFFFFFu);
    std::vector<std::uint32_t> plain(64), vector(64);
    kernels::bilinear_span_plain(upper.data(), lower.data(), columns, 77, 0, 64, plain.data());
    kernels::bilinear_span_vector(upper.data(), lower.data(), columns, 77, 0, 64, vector.data());
    EXPECT_EQ(plain, vector);
    // Paired taps that go back and forth leave the row loads of the 32-byte form.
    if (kernels::kWideBuild && quelvara_base::has_avx2()) {
        std::vector<std::uint32_t> across_plain(64), across_wide(64);
        kernels::horizontal_span_plain(upper.data(), columns, 0, 64, across_plain.data());
        kernels::horizontal_span_avx2(upper.data(), columns, 0, 64, across_wide.data());
        EXPECT_EQ(across_plain, across_wide);
        if (kernels::has_avx512()) {
            std::vector<std::uint32_t> across_widest(64);
            kernels::horizontal_span_avx512(upper.data(), columns, 0, 64, across_widest.data());
            EXPECT_EQ(across_plain, across_widest);
        }
    }
}

TEST(CompositorKernels, WideningMatchesTheReplicatedTable)
{
    std::vector<std::uint16_t> every(65536 + 5);
    for (std::size_t v = 0; v < every.size(); ++v)
        every[v] = static_cast<std::uint16_t>(v);
    std::vector<std::uint32_t> wide(every.size() + 1, 0xDEADBEEFu);
    // From an odd start, so that the vector loop meets its edges.
    kernels::widen_rgb565(every.data() + 1, every.size() - 1, wide.data() + 1);
    auto const& table = quelvara_formats::rgb565::replicated();
    EXPECT_EQ(wide[0], 0xDEADBEEFu);
    for (std::size_t v = 1; v < every.size(); ++v)
        ASSERT_EQ(wide[v], table[every[v]]) << v;
}

TEST(CompositorKernels, RunsMatchThePixelByPixelPassInEveryMode)
{
    std::minstd_rand rng(2026);
    struct Geometry {
        std::size_t width, height;
        std::size_t tile, extension; // of the layer; tile 0: none
    };
    // Exact 2x and 4x pictures, resampled ones, a layer narrower or wider
    // than the picture (gathered columns), wide windows with side columns,
    // and a picture smaller than the frame.
    Geometry const geometries[] = { { 1280, 960, 32, 0 }, { 1281, 961, 33, 0 }, { 2560, 1440, 48, 4 }, { 1920, 1080, 36, 7 },
        { 1000, 800, 26, 0 }, { 1000, 480, 0, 0 }, { 700, 500, 18, 1 }, { 600, 450, 16, 0 }, { 2560, 1920, 64, 0 } };
    struct Mode {
        bool smooth, sharp, wide, film;
        VideoSides sides;
        bool video;
    };
    Mode const modes[] = {
        { false, false, false, false, VideoSides::Black, false }, // pixels
        { true, false, true, false, VideoSides::Black, false },   // xBR, widescreen layer
        { true, true, false, false, VideoSides::Black, false },   // xBR, sharp texts erased
        { true, false, false, true, VideoSides::Black, false },   // film, bilinear
        { false, false, true, true, VideoSides::Blur, false },    // film with blurred sides
        { true, false, true, true, VideoSides::Zoom, false },     // steady zoom
        { false, true, true, true, VideoSides::Zoom, true },      // zoom transition
        { true, false, true, true, VideoSides::Panorama, true },  // panorama sides
    };
    std::size_t compared = 0;
    for (auto const& g : geometries) {
        auto const rect = picture_rect(g.width, g.height);
        HdCompositor fast, plain;
        plain.use_reference_rows(true);
        auto const frame = random_frame(rng);
        HdLayer layer;
        if (g.tile != 0) {
            layer.resize(g.tile, g.extension);
            layer.pixels = random_pixels(rng, layer.pixels.size(), 0xFFFFFFu);
            layer.base = base_of(rng, frame);
        }
        HdText text;
        auto over = frame;
        for (std::size_t i = 200 * 640; i < 215 * 640; i += 3)
            over[i] = 0xFFFF;
        text.set({}, frame, over);
        VideoPanorama video;
        video.tile = std::max<std::size_t>(g.tile, 17);
        video.strip_width = 2 * video.tile;
        video.strip_rows = 30 * video.tile;
        video.from_strips = random_pixels(rng, 2 * video.strip_width * video.strip_rows, 0xFFFFFFu);
        video.to_strips = random_pixels(rng, 2 * video.strip_width * video.strip_rows, 0xFFFFFFu);
        video.active = true;
        video.progress = 0.06f;
        for (auto const& m : modes) {
            HdOptions options;
            options.smooth_interface = m.smooth;
            options.sharp_subtitles = m.sharp;
            options.widescreen = m.wide;
            options.video_sides = m.sides;
            HdFrame const f { over, { &text }, g.tile != 0 && !m.film ? &layer : nullptr, m.video ? &video : nullptr, m.film };
            // The plain pass on the calling thread, the runs in bands.
            std::vector<std::uint32_t> expected(g.width * g.height, 0), got(g.width * g.height, 0);
            {
                ParallelismOverride one(1);
                plain.compose(f, options, expected, g.width, rect);
            }
            {
                ParallelismOverride three(3);
                fast.compose(f, options, got, g.width, rect);
            }
            ASSERT_TRUE(expected == got) << g.width << "x" << g.height << " mode " << (&m - modes);
            ++compared;
        }
    }
    EXPECT_EQ(compared, std::size(geometries) * std::size(modes));
}

} // namespace hd_compositor_kernels_test
