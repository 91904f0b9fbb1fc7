// Decode speed of HNM6 key frames and interframes of a 640×480 film and a
// 2048×768 panorama, and of whole APC sounds (as a multiple of real time).
// Frame times print in milliseconds per frame, one line per kind of frame:
//   HNM6_film_key_frame_640x480_RGB565, ..._XRGB, HNM6_film_interframe_640x480,
//   HNM6_film_key_frame_640x480_RGB565_portable_kernels (without the AVX2
//   kernels the decoder picks on processors that have them),
//   HNM6_panorama_key_frame_2048x768 (a warp picture),
//   HNM6_panorama_interframe_2048x768 (a film interframe of that size).
#include "quelvara_codecs/apc.h"
#include "quelvara_codecs/hnm6.h"

#include "quelvara_test_support/hnm6_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace quelvara_codecs;
using namespace hnm6_writer;

namespace {

// A key block with a DC value and a few small coefficients in each plane.
void sparse_keyblock(FrameWriter& f, std::mt19937& rng)
{
    for (int plane = 0; plane < 3; ++plane) {
        std::vector<std::pair<int, int>> values;
        int pos = 0;
        for (int n = plane == 0 ? 6 : 2; n > 0; --n) {
            pos += 1 + int(rng() % 6);
            if (pos > 63)
                break;
            values.push_back({ pos, int(rng() % 9) - 4 });
        }
        f.coeffs.sparse(int(rng() % 100) - 50, values);
    }
}

// A film key frame: three blocks in four are key blocks, the rest copy the
// block to their left.
std::vector<std::uint8_t> film_key_frame(int w, int h, std::mt19937& rng)
{
    FrameWriter f;
    f.quality = -60;
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            if (x == 0 || rng() % 4 != 0) {
                f.bits.code("110");
                sparse_keyblock(f, rng);
            } else {
                f.bits.code("111");
                auto [b0, b1] = long_motion(x, y, x - 8, y, 0, rng() & 1);
                f.motion_bytes(b0, b1);
                f.bits.code(rng() % 2 ? "01" : "00");
            }
        }
    return f.finish();
}

// A film interframe: copies, short motions, motions from the previous frame,
// split blocks and a few key blocks.
std::vector<std::uint8_t> film_inter_frame(int w, int h, std::mt19937& rng)
{
    FrameWriter f;
    f.quality = 60;
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            bool inner = x >= 8 && y >= 8 && x + 16 <= w && y + 16 <= h;
            unsigned pick = inner ? rng() % 10 : 0;
            if (pick <= 3) {
                f.bits.code("110"); // copy
            } else if (pick <= 5) {
                f.bits.code("00"); // short motion within one pixel
                f.shorts.value(1 + rng() % 8);
            } else if (pick <= 7) {
                f.bits.code("010"); // motion from the previous frame
                auto [b0, b1] = long_motion(x, y, x - 4 + int(rng() % 8), y - 4 + int(rng() % 8), 64, 0);
                f.motion_bytes(b0, b1);
                f.bits.code("000");
            } else if (pick == 8) {
                f.bits.code("1110"); // four quarters: copy, short motion, 2×2s
                f.bits.code("100");
                f.bits.code("00");
                f.shorts.value(2);
                f.bits.code("111" "11" "0" "11" "0");
                f.shorts.value(3);
                f.shorts.value(4);
                f.bits.code("100");
            } else {
                f.bits.code("011");
                sparse_keyblock(f, rng);
            }
        }
    return f.finish();
}

// A warp picture: key blocks and warp motions from the rows above.
std::vector<std::uint8_t> warp_frame(int w, int h, std::mt19937& rng)
{
    FrameWriter f;
    f.quality = 70;
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            if (y == 0 || rng() % 3 == 0) {
                f.bits.code("11");
                sparse_keyblock(f, rng);
            } else {
                f.bits.code("10");
                auto [b0, b1] = long_motion(x, y, x, y - 8, 0, 0);
                f.motion_bytes(b0, b1);
                f.bits.code("00");
            }
        }
    return f.finish();
}

// Decodes the frame over and over with the decoder's own choice of kernels,
// or with the portable ones (to show what the wider ones gain).
template<class Pixel>
void run_frames(benchmark::State& state, int w, int h, bool film, std::vector<std::uint8_t> const& frame, bool warp, bool portable = false)
{
    auto d = hnm6::Hnm6Decoder<Pixel>::create(std::uint32_t(w), std::uint32_t(h), std::uint32_t(frame.size()), film, {});
    hnm6::Kernels kernels = portable ? hnm6::Kernels::Portable : hnm6::available_kernels().back();
    if (!d || !d->decode_frame_with(kernels, frame, warp)) {
        state.SkipWithError("synthetic frame does not decode");
        return;
    }
    for (auto _ : state) {
        auto r = d->decode_frame_with(kernels, frame, warp);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(d->planes().data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(state.iterations()) * double(w) * double(h) * sizeof(Pixel) / 1e6, benchmark::Counter::kIsRate);
}

void BM_FilmKeyFrame640x480(benchmark::State& state)
{
    std::mt19937 rng(1);
    run_frames<std::uint16_t>(state, 640, 480, true, film_key_frame(640, 480, rng), false);
}
BENCHMARK(BM_FilmKeyFrame640x480)->Name("HNM6_film_key_frame_640x480_RGB565")->Unit(benchmark::kMillisecond);

void BM_FilmKeyFrame640x480Portable(benchmark::State& state)
{
    std::mt19937 rng(1);
    run_frames<std::uint16_t>(state, 640, 480, true, film_key_frame(640, 480, rng), false, true);
}
BENCHMARK(BM_FilmKeyFrame640x480Portable)->Name("HNM6_film_key_frame_640x480_RGB565_portable_kernels")->Unit(benchmark::kMillisecond);

void BM_FilmInterFrame640x480(benchmark::State& state)
{
    std::mt19937 rng(2);
    run_frames<std::uint16_t>(state, 640, 480, true, film_inter_frame(640, 480, rng), false);
}
BENCHMARK(BM_FilmInterFrame640x480)->Name("HNM6_film_interframe_640x480")->Unit(benchmark::kMillisecond);

void BM_FilmKeyFrame640x480Xrgb(benchmark::State& state)
{
    std::mt19937 rng(1);
    run_frames<std::uint32_t>(state, 640, 480, true, film_key_frame(640, 480, rng), false);
}
BENCHMARK(BM_FilmKeyFrame640x480Xrgb)->Name("HNM6_film_key_frame_640x480_XRGB")->Unit(benchmark::kMillisecond);

void BM_PanoramaKeyFrame2048x768(benchmark::State& state)
{
    std::mt19937 rng(3);
    run_frames<std::uint16_t>(state, 2048, 768, false, warp_frame(2048, 768, rng), true);
}
BENCHMARK(BM_PanoramaKeyFrame2048x768)->Name("HNM6_panorama_key_frame_2048x768")->Unit(benchmark::kMillisecond);

void BM_PanoramaInterFrame2048x768(benchmark::State& state)
{
    std::mt19937 rng(4);
    run_frames<std::uint16_t>(state, 2048, 768, true, film_inter_frame(2048, 768, rng), false);
}
BENCHMARK(BM_PanoramaInterFrame2048x768)->Name("HNM6_panorama_interframe_2048x768")->Unit(benchmark::kMillisecond);

// Ten seconds of IMA-coded stereo at 22,050 Hz.
void BM_DecodeApc(benchmark::State& state)
{
    constexpr std::uint32_t rate = 22050, seconds = 10, frames = rate * seconds;
    ImaEncoder left, right;
    auto bytes = apc_header(frames, rate, 0, 0, true);
    for (std::uint32_t i = 0; i < frames; ++i) {
        unsigned l = left.encode(int(8000 * std::sin(i * 0.031)));
        unsigned r = right.encode(int(6000 * std::sin(i * 0.017)));
        bytes.push_back(std::uint8_t(l << 4 | r));
    }
    for (auto _ : state) {
        auto sound = apc::decode_apc(bytes);
        benchmark::DoNotOptimize(sound);
    }
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()) * seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeApc);

} // namespace
