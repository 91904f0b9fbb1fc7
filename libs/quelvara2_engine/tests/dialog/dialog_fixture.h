// Small made-up dialogue data for the dialogue tests: looping films with
// alpha masks, APC voices, a head scene and the three script files, put into
// an in-memory game-2 installation.
#pragma once

#include "quelvara2_engine/film/hnm_stream.h"

#include "quelvara2_data/files.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/head_scene.h"
#include "quelvara_test_support/hnm6_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dialog_fixture {

using Bytes = std::vector<std::uint8_t>;
namespace hw = hnm6_writer;

// A key frame of DC-only blocks: one flat colour over the whole picture.
inline Bytes flat_frame(std::uint32_t width, std::uint32_t height, int luma)
{
    hw::FrameWriter f;
    f.quality = -50;
    for (std::uint32_t b = 0; b < (width / 8) * (height / 8); ++b) {
        f.bits.code("110");
        f.coeffs.dc_only(luma);
        f.coeffs.dc_only(0);
        f.coeffs.dc_only(0);
    }
    return f.finish();
}

// (count, value) runs covering `pixels` pixels with one value.
inline void runs(Bytes& out, std::uint64_t pixels, std::uint8_t value)
{
    while (pixels > 0) {
        std::uint64_t const n = std::min<std::uint64_t>(pixels, 256);
        out.push_back(static_cast<std::uint8_t>(n - 1));
        out.push_back(value);
        pixels -= n;
    }
}

// An "AL" payload: the header bytes, then the runs.
inline Bytes alpha_payload(Bytes const& run_pairs)
{
    Bytes out(quelvara2_engine::film::kAlphaRunsOffset + run_pairs.size(), 0);
    std::copy(run_pairs.begin(), run_pairs.end(), out.begin() + static_cast<std::ptrdiff_t>(quelvara2_engine::film::kAlphaRunsOffset));
    return out;
}

// The runs of a mask whose figure covers the first `rows` rows of column
// `column` (0 or width - 1) at `value`.
inline Bytes column_mask(std::uint32_t width, std::uint32_t height, std::uint32_t column, std::uint32_t rows, std::uint8_t value)
{
    Bytes out;
    for (std::uint32_t y = 0; y < height; ++y) {
        if (y < rows) {
            runs(out, column, 0);
            runs(out, 1, value);
            runs(out, width - column - 1, 0);
        } else {
            runs(out, width, 0);
        }
    }
    return out;
}

struct FilmFrame {
    int luma = 0;
    std::optional<Bytes> mask; // run pairs; none: no "AL" chunk
};

inline Bytes film(std::uint32_t width, std::uint32_t height, std::vector<FilmFrame> const& frames, std::optional<std::uint32_t> count = {})
{
    hw::FileWriter w;
    w.width = static_cast<std::uint16_t>(width);
    w.height = static_cast<std::uint16_t>(height);
    w.frame_count = count.value_or(static_cast<std::uint32_t>(frames.size()));
    for (auto const& f : frames) {
        std::vector<hw::Chunk> sc;
        if (f.mask)
            sc.push_back({ "AL", alpha_payload(*f.mask) });
        sc.push_back({ "IX", flat_frame(width, height, f.luma) });
        w.superchunks.push_back(std::move(sc));
    }
    return w.finish();
}

inline quelvara2_engine::film::FilmBytes shared(Bytes bytes) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)); }

// A mono APC voice of `samples` samples at `rate` (a quiet tone).
inline Bytes voice(std::uint32_t samples, std::uint32_t rate = 22050, bool stereo = false)
{
    Bytes out = hw::apc_header(samples, rate, 0, 0, stereo);
    std::size_t const data = stereo ? samples : (samples + 1) / 2;
    for (std::size_t i = 0; i < data; ++i)
        out.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0x71 : 0x17));
    return out;
}

// The game-2 head of the tests' scene writer with a camera count of its own.
inline Bytes head_scene(std::size_t cameras = 1)
{
    auto scene = quelvara_test_support::head_scene::game2_head();
    for (std::size_t k = 1; k < cameras; ++k)
        scene.cameras.push_back({ "cam" + std::to_string(k), { 0, 0, 0, 1 }, { 0, 0, 0 }, 1.5707963705062866f, 1, 100 });
    return scene.bytes();
}

// A 24-bit TGA of one colour.
inline Bytes tga(std::uint16_t width, std::uint16_t height, std::uint8_t shade)
{
    Bytes out { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    out.push_back(static_cast<std::uint8_t>(width));
    out.push_back(static_cast<std::uint8_t>(width >> 8));
    out.push_back(static_cast<std::uint8_t>(height));
    out.push_back(static_cast<std::uint8_t>(height >> 8));
    out.push_back(24);
    out.push_back(0);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
        out.insert(out.end(), { shade, std::uint8_t(shade / 2), std::uint8_t(255 - shade) });
    return out;
}

inline Bytes text(std::string const& s) { return Bytes(s.begin(), s.end()); }

// An installation of files by path ("scenar/comTI.txt", ...).
inline quelvara2_data::Q2Files files(std::map<std::string, Bytes> const& by_path)
{
    // The installation and its one disc both hold every file.
    auto i = std::make_shared<quelvara_data::MemFiles>();
    auto d = std::make_shared<quelvara_data::MemFiles>();
    for (auto const& [k, v] : by_path) {
        i->insert(k, v);
        d->insert(k, v);
    }
    d->insert(std::string(quelvara2_data::disc_marker(1)), text("marker"));
    return quelvara2_data::Q2Files(i, { { "disc1", d } });
}

} // namespace dialog_fixture
