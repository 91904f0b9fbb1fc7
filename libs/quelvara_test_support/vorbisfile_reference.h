// libvorbisfile as the reference decoder of the Vorbis benchmarks: opened at
// run time (so that nothing else links it), reading a file held in memory
// through callbacks, whole or a number of frames at a time.
#pragma once

#if defined(__linux__) && __has_include(<vorbis/vorbisfile.h>) && __has_include(<dlfcn.h>)
#include <dlfcn.h>
#include <vorbis/vorbisfile.h>
#define QUELVARA_BENCH_VORBISFILE 1

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace vorbisfile_reference {

struct Library {
    void* handle = nullptr;
    decltype(&ov_open_callbacks) open = nullptr;
    decltype(&ov_read) read = nullptr;
    decltype(&ov_clear) clear = nullptr;

    static Library const& get()
    {
        static Library const lib = [] {
            Library l;
            l.handle = dlopen("libvorbisfile.so.3", RTLD_NOW | RTLD_LOCAL);
            if (!l.handle)
                return l;
            auto sym = [&](auto& f, char const* name) { f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(l.handle, name)); };
            sym(l.open, "ov_open_callbacks");
            sym(l.read, "ov_read");
            sym(l.clear, "ov_clear");
            return l;
        }();
        return lib;
    }
    bool ok() const { return handle && open && read && clear; }
};

// One open file, decoded on demand into interleaved 16-bit samples.
class Stream {
public:
    explicit Stream(std::vector<std::uint8_t> const& file) : m_source {&file}
    {
        auto const& lib = Library::get();
        ov_callbacks callbacks {};
        callbacks.read_func = [](void* ptr, std::size_t size, std::size_t n, void* data) -> std::size_t {
            auto& s = *static_cast<Source*>(data);
            std::size_t want = std::min(size * n, s.bytes->size() - s.at);
            std::memcpy(ptr, s.bytes->data() + s.at, want);
            s.at += want;
            return size == 0 ? 0 : want / size;
        };
        m_open = lib.ok() && lib.open(&m_source, &m_file, nullptr, 0, callbacks) == 0;
    }
    ~Stream()
    {
        if (m_open)
            Library::get().clear(&m_file);
    }
    Stream(Stream const&) = delete;
    Stream& operator=(Stream const&) = delete;

    bool ok() const { return m_open; }

    // Appends at least `samples` samples (or what is left); the count appended.
    std::size_t read(std::vector<std::int16_t>& out, std::size_t samples)
    {
        std::size_t got_total = 0;
        char buffer[8192];
        int section = 0;
        while (m_open && got_total < samples) {
            long got = Library::get().read(&m_file, buffer, sizeof buffer, 0, 2, 1, &section);
            if (got <= 0)
                break;
            std::size_t old = out.size();
            out.resize(old + std::size_t(got) / 2);
            std::memcpy(out.data() + old, buffer, std::size_t(got));
            got_total += std::size_t(got) / 2;
        }
        return got_total;
    }

private:
    struct Source {
        std::vector<std::uint8_t> const* bytes;
        std::size_t at = 0;
    };
    Source m_source;
    OggVorbis_File m_file {};
    bool m_open = false;
};

// Decodes a whole file; the sample count.
inline std::size_t decode(std::vector<std::uint8_t> const& file, std::vector<std::int16_t>& out)
{
    out.clear();
    Stream stream(file);
    return stream.read(out, ~std::size_t(0));
}

} // namespace vorbisfile_reference
#endif
