// The PNG writer against libpng writing the same RGB picture at compression
// level 0 with no filtering (the same kind of file: stored blocks), at
// 640x480 and 3456x1920. Each of our runs reports `ratio`, our time over
// libpng's measured in the same run; the goal is 1.0 or less.
#include "quelvara_formats/png_writer.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

namespace png = quelvara_formats::png;

// Times the project's PNG encoders on random pixels, the worst case for any compression. The XRGB
// benchmark encodes one picture with both writers in each iteration and sums their times
// separately for the ratio; the RGB565 one times our encoder alone. Fixed seeds give every run the
// same pixels.
std::vector<std::uint32_t> noise(std::size_t n)
{
    std::mt19937 rng(11);
    std::vector<std::uint32_t> v(n);
    for (auto& p : v)
        p = rng() & 0xFFFFFF;
    return v;
}

// The io pointer is the output vector that libpng_encode registers, so that vector must outlive
// the write struct.
void append(png_structp p, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
    out->insert(out->end(), data, data + n);
}

// Nothing to flush in memory, but a null callback would make libpng fall back to its own, which
// takes the io pointer for a FILE.
void flush(png_structp) { }

// libpng from 0x00RRGGBB pixels, as a host would call it: each row turned to
// RGB bytes, then written.
std::vector<std::uint8_t> libpng_encode(std::vector<std::uint32_t> const& pixels, std::size_t w, std::size_t h)
{
    std::vector<std::uint8_t> out;
    // Three bytes a pixel, a filter byte a row and some room for chunks: 926,176 bytes at 640x480.
    // It is no limit, as append can still grow the vector.
    out.reserve(w * h * 3 + h + 4096);
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng reports an error by jumping back here, so this must come before the calls below; the
    // caller then gets an empty vector.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        return {};
    }
    png_set_write_fn(p, &out, append, flush);
    png_set_compression_level(p, 0);
    png_set_filter(p, 0, PNG_FILTER_NONE);
    png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<std::uint8_t> row(w * 3);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t const c = pixels[y * w + x];
            // 0x123456 becomes the bytes 12 34 56.
            row[3 * x] = std::uint8_t(c >> 16);
            row[3 * x + 1] = std::uint8_t(c >> 8);
            row[3 * x + 2] = std::uint8_t(c);
        }
        png_write_row(p, row.data());
    }
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
}

// The result of f dies inside the timed call, so freeing it counts too.
template<class F>
double seconds_of(F&& f)
{
    auto const start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void png_xrgb_vs_libpng(benchmark::State& state)
{
    auto const w = static_cast<std::size_t>(state.range(0));
    auto const h = static_cast<std::size_t>(state.range(1));
    auto const pixels = noise(w * h);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += seconds_of([&] { benchmark::DoNotOptimize(png::encode_xrgb8888(pixels, w, h)); });
        // Keeps libpng's work out of the reported time and byte rate; its own clock still measures
        // it.
        state.PauseTiming();
        theirs += seconds_of([&] { benchmark::DoNotOptimize(libpng_encode(pixels, w, h)); });
        state.ResumeTiming();
    }
    // A ratio of sums over all iterations: 2 s against 4 s gives 0.5.
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w * h * 3));
}
BENCHMARK(png_xrgb_vs_libpng)->Args({ 640, 480 })->Args({ 3456, 1920 })->Unit(benchmark::kMillisecond);

// Bytes are counted at three a pixel here too, though the source holds two, so both rates compare.
void png_rgb565(benchmark::State& state)
{
    auto const w = static_cast<std::size_t>(state.range(0));
    auto const h = static_cast<std::size_t>(state.range(1));
    std::vector<std::uint16_t> pixels(w * h);
    std::mt19937 rng(5);
    for (auto& p : pixels)
        p = static_cast<std::uint16_t>(rng());
    for (auto _ : state)
        benchmark::DoNotOptimize(png::encode_rgb565(pixels, w, h));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w * h * 3));
}
BENCHMARK(png_rgb565)->Args({ 640, 480 })->Args({ 3456, 1920 })->Unit(benchmark::kMillisecond);

} // namespace
