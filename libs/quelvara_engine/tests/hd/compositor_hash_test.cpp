// Digests of whole HD compositions at window sizes the game offers: the
// interface resampled from its 4x upscale (menus), a film, its sides, and
// the zoom transition at several moments. The speed work on these paths
// must keep every byte, and these digests were taken before it.
#include "quelvara_engine/hd/compositor.h"

#include "quelvara_engine/hd/bands.h"

#include "quelvara_base/siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hd_compositor_hash_test {

using namespace quelvara_engine::hd;
using quelvara_engine::HdOptions;
using quelvara_engine::VideoSides;

namespace {

std::vector<std::uint16_t> structured_frame(std::uint32_t seed)
{
    std::minstd_rand rng(seed);
    std::vector<std::uint16_t> f(kFramePixels);
    for (std::size_t i = 0; i < f.size(); ++i) {
        std::size_t const x = i % 640, y = i / 640;
        // Flat blocks, gradients and a noisy strip, like art with a bar.
        f[i] = y > 400 ? static_cast<std::uint16_t>(rng())
                       : static_cast<std::uint16_t>(((x / 9) * 2654435761u + (y / 7) * 40503u + seed) >> 9);
    }
    return f;
}

std::uint64_t digest(std::vector<std::uint32_t> const& picture)
{
    auto const bytes = std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(picture.data()), picture.size() * 4);
    return quelvara_base::siphash(1, 3, 0, 0, bytes);
}

struct Case {
    std::size_t width, height;
    // "menu", "film", "panorama", "blur", "zoom"; "zoom-pixels": the
    // interface by pixels, "zoom-texts": a text erased from the frame,
    // "zoom-no-arrival": the arrival strips not known yet.
    char const* mode;
    float progress;
    std::uint64_t expected;
};

std::uint64_t compose_case(Case const& k, std::size_t workers)
{
    ParallelismOverride use(workers);
    auto const frame = structured_frame(static_cast<std::uint32_t>(k.width * 7 + k.height));
    std::string const variant = k.mode;
    std::string const mode = variant.starts_with("zoom") ? "zoom" : variant;
    HdOptions options;
    options.widescreen = true;
    options.smooth_interface = mode != "blur" && variant != "zoom-pixels";
    options.video_sides = mode == "zoom" ? VideoSides::Zoom : mode == "blur" ? VideoSides::Blur : VideoSides::Panorama;
    VideoPanorama video;
    video.tile = 48;
    video.strip_width = 4 * 48;
    video.strip_rows = 30 * 48;
    std::minstd_rand rng(99);
    video.from_strips.resize(2 * video.strip_width * video.strip_rows);
    video.to_strips.resize(video.from_strips.size());
    for (std::size_t i = 0; i < video.from_strips.size(); ++i) {
        video.from_strips[i] = static_cast<std::uint32_t>(rng()) & 0xFFFFFF;
        video.to_strips[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
    if (variant == "zoom-no-arrival")
        video.to_strips.clear();
    video.active = true;
    video.progress = k.progress;
    // A text over the frame, which a zoom erases from its copy of the frame.
    HdText text;
    std::vector<HdText const*> texts;
    if (variant == "zoom-texts") {
        auto over = frame;
        for (std::size_t i = 200 * 640; i < 215 * 640; i += 3)
            over[i] = 0xFFFF;
        text.set({}, frame, over);
        texts.push_back(&text);
    }
    bool const film = mode != "menu";
    bool const with_video = mode == "zoom" || mode == "panorama";
    HdCompositor compositor;
    auto const rect = picture_rect(k.width, k.height);
    // Two frames, the second after a change, as a game composes them.
    std::vector<std::uint32_t> target(k.width * k.height, 0);
    auto const first = texts.empty() ? frame : text.over;
    compositor.compose({ first, texts, nullptr, with_video ? &video : nullptr, film }, options, target, k.width, rect);
    auto second = first;
    for (std::size_t y = 100; y < 132; ++y)
        for (std::size_t x = 300; x < 332; ++x)
            second[y * 640 + x] ^= 0x7BEF;
    std::fill(target.begin(), target.end(), 0u);
    compositor.compose({ second, texts, nullptr, with_video ? &video : nullptr, film }, options, target, k.width, rect);
    return digest(target);
}

} // namespace

TEST(CompositorDigests, WholePicturesKeepTheirBytes)
{
    Case const cases[] = {
        { 2560, 1440, "menu", 0.0f, 0x8bd404efa225159bu },
        { 1920, 1080, "menu", 0.0f, 0xab841918c047bc7u },
        { 1366, 768, "menu", 0.0f, 0x469fdac048c1f27u },
        { 2560, 1440, "film", 0.0f, 0xd3e3f1694c7ac9du },
        { 2560, 1440, "blur", 0.0f, 0x3692fcf69a67af76u },
        { 2560, 1440, "panorama", 0.3f, 0x71a753636657a319u },
        { 2560, 1440, "zoom", 0.02f, 0xf29f186be7944a25u },
        { 2560, 1440, "zoom", 0.05f, 0xc03d26525441922cu },
        { 2560, 1440, "zoom", 0.1f, 0x2ebaf5dd00cad11bu },
        { 2560, 1440, "zoom", 0.5f, 0x6278830d749875dbu },
        { 2560, 1440, "zoom", 0.9f, 0xdb906c99b52fc110u },
        { 2560, 1440, "zoom", 0.97f, 0x6877a5562a33088eu },
        { 2560, 1600, "zoom", 0.05f, 0xf4f7a47def27a4a0u },
        { 2560, 1600, "zoom", 0.6f, 0xc4806f72629e8b98u },
        { 1920, 1080, "zoom", 0.08f, 0xaf1e354ac57352c3u },
        { 1000, 480, "zoom", 0.04f, 0xe01c2e8ae2912b8eu },
        { 1366, 768, "zoom", 0.93f, 0x8f4addea5deac51fu },
        // The first frame of a transition: nothing zoomed yet, the seams softened.
        { 1920, 1080, "zoom", 0.0f, 0x61e929ce040d27feu },
        // A window whose last row lies below the picture.
        { 1930, 965, "zoom", 0.05f, 0x96b5a0e29ed1615du },
        { 2560, 1440, "zoom-pixels", 0.05f, 0x39a93bf2445fb725u },
        { 2560, 1440, "zoom-texts", 0.05f, 0xc03d26525441922cu },
        { 2560, 1440, "zoom-no-arrival", 0.1f, 0x2ebaf5dd00cad11bu },
        { 2560, 1440, "zoom-no-arrival", 0.92f, 0x6bd7943dc5c70cf7u },
    };
    for (auto const& k : cases) {
        std::uint64_t const got = compose_case(k, 1);
        EXPECT_EQ(got, k.expected) << k.width << "x" << k.height << " " << k.mode << " " << k.progress << " got 0x" << std::hex << got;
        EXPECT_EQ(compose_case(k, 3), got) << k.width << "x" << k.height << " " << k.mode << " " << k.progress << " on three workers";
    }
}

// A menu's picture is kept between frames and made again only where the
// frame changed: a run of frames with changes here and there, and a film
// frame between them, gives each time what a fresh compositor gives.
TEST(CompositorDigests, KeptInterfaceMatchesAFreshComposition)
{
    std::minstd_rand rng(7);
    for (auto const& [width, height] : { std::pair<std::size_t, std::size_t> { 2560, 1440 }, { 1366, 768 } }) {
        auto const rect = picture_rect(width, height);
        HdOptions options;
        options.smooth_interface = true;
        HdCompositor kept;
        auto frame = structured_frame(5);
        struct Change {
            std::size_t x, y, w, h; // a rectangle of the frame changed; w 0: none
            bool film;              // a film frame between the menu frames
        };
        Change const changes[] = { { 0, 0, 0, 0, false }, { 300, 100, 32, 32, false }, { 0, 0, 0, 0, false }, { 0, 0, 640, 3, false },
            { 600, 470, 40, 10, false }, { 10, 200, 5, 90, true }, { 0, 0, 640, 480, false }, { 320, 239, 1, 1, false } };
        for (auto const& c : changes) {
            for (std::size_t yy = c.y; yy < c.y + c.h; ++yy)
                for (std::size_t xx = c.x; xx < c.x + c.w; ++xx)
                    frame[yy * 640 + xx] = static_cast<std::uint16_t>(rng());
            std::vector<std::uint32_t> got(width * height, 0), expected(width * height, 0);
            if (c.film)
                kept.compose({ frame, {}, nullptr, nullptr, true }, options, got, width, rect);
            std::fill(got.begin(), got.end(), 0u);
            kept.compose({ frame, {}, nullptr, nullptr, false }, options, got, width, rect);
            HdCompositor fresh;
            fresh.compose({ frame, {}, nullptr, nullptr, false }, options, expected, width, rect);
            ASSERT_TRUE(got == expected) << width << "x" << height << " change at " << c.x << "," << c.y;
        }
    }
}

} // namespace hd_compositor_hash_test
