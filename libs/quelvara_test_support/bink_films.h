// Ready-made Bink films for tests and benchmarks: random planes (with or
// without alpha, key frames where asked) or flat ones, at a given frame
// rate.
#pragma once

#include "quelvara_test_support/bink_writer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace bink_films {

// Writes the frame rate `numerator` / `denominator` into a film's header.
inline void set_frame_rate(std::vector<std::uint8_t>& bytes, std::uint32_t numerator, std::uint32_t denominator = 1)
{
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[28 + i] = std::uint8_t(numerator >> (8 * i));
        bytes[32 + i] = std::uint8_t(denominator >> (8 * i));
    }
}

struct RandomFilm {
    bool alpha = false;
    std::uint32_t style_seed = 7; // the writer's own choices
    std::uint32_t plan_seed = 5;  // the blocks' kinds and values
    std::vector<int> keys;        // the key frames
    std::optional<std::uint32_t> rate; // frames a second; none keeps the writer's
};

// `frames` frames of `width` × `height` of random fill, raw and run blocks.
inline std::vector<std::uint8_t> random_film(std::uint32_t width, std::uint32_t height, int frames, RandomFilm const& how = {})
{
    namespace bw = bink_writer;
    bw::FilmWriter writer(width, height, 'i', how.alpha, {}, bw::Style { how.style_seed, true });
    bw::Random r { how.plan_seed };
    std::vector<int> const kinds = { bw::kFill, bw::kRaw, bw::kRun };
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, kinds, kinds);
        plan.key = std::ranges::find(how.keys, f) != how.keys.end();
        writer.add_frame(plan);
    }
    auto bytes = writer.bytes();
    if (how.rate)
        set_frame_rate(bytes, *how.rate);
    return bytes;
}

// A talking head of the 2004 edition: random planes with alpha at `rate`
// frames a second, key frames where `keys` says.
inline std::vector<std::uint8_t> head_film(std::uint32_t width, std::uint32_t height, int frames, std::vector<int> const& keys,
    std::uint32_t rate = 25)
{
    RandomFilm how;
    how.alpha = true;
    how.style_seed = 11;
    how.keys = keys;
    how.rate = rate;
    return random_film(width, height, frames, how);
}

// A flat film of `frames` frames at `rate` frames a second: luma `luma`
// everywhere, grey chroma.
inline std::vector<std::uint8_t> flat_film(std::uint32_t width, std::uint32_t height, int frames, std::uint32_t rate = 25,
    std::uint8_t luma = 150)
{
    namespace bw = bink_writer;
    bw::FilmWriter writer(width, height, 'i', false, {}, bw::Style { 3, false });
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p) {
            plan.planes[p] = bw::PlanePlan(writer.bw(p) * writer.bh(p));
            for (auto& block : plan.planes[p]) {
                block.kind = bw::kFill;
                block.color = p == 0 ? luma : 128;
            }
        }
        writer.add_frame(plan);
    }
    auto bytes = writer.bytes();
    set_frame_rate(bytes, rate);
    return bytes;
}

} // namespace bink_films
