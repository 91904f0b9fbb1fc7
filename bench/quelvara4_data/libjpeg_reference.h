// What the JPEG benchmarks share: a face-like test picture for cjpeg, and
// libjpeg-turbo opened in this process as the reference decoder.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__linux__) && __has_include(<jpeglib.h>) && __has_include(<dlfcn.h>)
#include <cstdio>
#include <dlfcn.h>
#include <jpeglib.h>
#define QUELVARA_BENCH_LIBJPEG 1
#endif

namespace quelvara_bench {

// A face-like picture: smooth shading, a few hard edges and fine texture, so
// that the file has the mix of coefficients a real panorama face has.
inline std::vector<std::uint8_t> face_ppm(int width, int height)
{
    std::string header = fmt::format("P6\n{} {}\n255\n", width, height);
    std::vector<std::uint8_t> out(header.begin(), header.end());
    std::uint32_t state = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            double shade = 128 + 90 * std::sin(x * 0.011) * std::cos(y * 0.007);
            double texture = 12 * std::sin((x + y) * 0.9) + ((state >> 24) & 15);
            bool window = (x / 128 + y / 96) % 3 == 0;
            out.push_back(static_cast<std::uint8_t>(std::clamp(shade + texture + (window ? 40 : 0), 0.0, 255.0)));
            out.push_back(static_cast<std::uint8_t>(std::clamp(shade * 0.8 + texture, 0.0, 255.0)));
            out.push_back(static_cast<std::uint8_t>(std::clamp(255 - shade + texture * 0.5, 0.0, 255.0)));
        }
    }
    return out;
}

#ifdef QUELVARA_BENCH_LIBJPEG
// libjpeg-turbo, opened at run time so that the library under test links
// nothing of it.
struct LibJpeg {
    void* handle = nullptr;
    decltype(&jpeg_std_error) std_error = nullptr;
    decltype(&jpeg_CreateDecompress) create = nullptr;
    decltype(&jpeg_mem_src) mem_src = nullptr;
    decltype(&jpeg_read_header) read_header = nullptr;
    decltype(&jpeg_start_decompress) start = nullptr;
    decltype(&jpeg_read_scanlines) read_scanlines = nullptr;
    decltype(&jpeg_finish_decompress) finish = nullptr;
    decltype(&jpeg_destroy_decompress) destroy = nullptr;

    static LibJpeg const& get()
    {
        static LibJpeg const lib = [] {
            LibJpeg l;
            l.handle = dlopen("libjpeg.so.62", RTLD_NOW | RTLD_LOCAL);
            if (!l.handle)
                return l;
            auto sym = [&](auto& f, char const* name) { f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(l.handle, name)); };
            sym(l.std_error, "jpeg_std_error");
            sym(l.create, "jpeg_CreateDecompress");
            sym(l.mem_src, "jpeg_mem_src");
            sym(l.read_header, "jpeg_read_header");
            sym(l.start, "jpeg_start_decompress");
            sym(l.read_scanlines, "jpeg_read_scanlines");
            sym(l.finish, "jpeg_finish_decompress");
            sym(l.destroy, "jpeg_destroy_decompress");
            return l;
        }();
        return lib;
    }
    bool ok() const { return handle && std_error && create && mem_src && read_header && start && read_scanlines && finish && destroy; }

    // Decodes to RGB the way djpeg -dct int does.
    std::size_t decode(std::vector<std::uint8_t> const& file, std::vector<std::uint8_t>& out) const
    {
        jpeg_decompress_struct cinfo {};
        jpeg_error_mgr err {};
        cinfo.err = std_error(&err);
        create(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
        mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_ISLOW;
        start(&cinfo);
        std::size_t line = std::size_t(cinfo.output_width) * cinfo.output_components;
        out.resize(line * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out.data() + cinfo.output_scanline * line;
            read_scanlines(&cinfo, &row, 1);
        }
        finish(&cinfo);
        destroy(&cinfo);
        return out.size();
    }
};
#endif

} // namespace quelvara_bench
