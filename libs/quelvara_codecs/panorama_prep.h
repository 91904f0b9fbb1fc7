// Panorama preparation for the HD views: an RGB565 picture widened to 32
// bits, optionally sharpened and enlarged twice by a Catmull-Rom filter,
// refreshed by 64x64 tiles; and the per-axis resampling tables. Game 1 feeds
// it its cylindrical panorama, game 2 its six cube faces stacked with an
// apron of repeated edge pixels.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quelvara_codecs {

// Memory for large pictures kept from one use to the next: where it spans
// 2 MiB or more, in whole large pages where the system offers them, so that
// its first writing takes one page fault for each 2 MiB instead of 512. The
// memory is the same either way; throws std::bad_alloc when none is left.
void* allocate_large(std::size_t bytes);
void free_large(void* p) noexcept;

template<class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template<class U>
    LargePageAllocator(LargePageAllocator<U> const&) noexcept { }
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_large(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { free_large(p); }
    template<class U>
    friend bool operator==(LargePageAllocator const&, LargePageAllocator<U> const&) noexcept { return true; }
};

// One bilinear tap: two source indices and the weight of the second in 256ths.
struct Tap {
    std::size_t i0 = 0;
    std::size_t i1 = 0;
    std::uint32_t frac = 0;
    friend bool operator==(Tap const&, Tap const&) = default;
};

// The resampling table of one axis from a source to a destination length.
struct Axis {
    std::vector<std::size_t> nearest;
    std::vector<Tap> taps;
    static Axis make(std::size_t source, std::size_t destination);
};

// The 256 phases of four Catmull-Rom weights that sum to 128.
std::array<std::array<std::int32_t, 4>, 256> const& catmull_rom_weights();

// Which tiles changed since the owner last took the record.
struct PanoChanges {
    enum class Kind : std::uint8_t { Nothing, Everything, Tiles };
    Kind kind = Kind::Nothing;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tiles; // (tx, ty) with Tiles
    friend bool operator==(PanoChanges const&, PanoChanges const&) = default;
};

// The tile rows per band of a preparation of `tiles` dirty tiles of 64x64
// source pixels over `tile_rows` tile rows, `scale_shift` 1 when the output
// is twice the size; none when it runs on the calling thread.
std::optional<std::size_t> pano_band_height(
    std::size_t tiles, std::size_t tile_rows, unsigned scale_shift, std::optional<std::size_t> parallelism);

// Writes the output block of tile (tx, ty) into `slice`, the output rows of
// its tile row (rows of width << scale_shift pixels). The working memory is
// kept by the calling thread. `wide_lanes` false keeps to the build's
// baseline vectors even where the processor has wider ones (the bytes are
// the same either way).
void prep_tile(std::span<const std::uint16_t> picture, std::size_t width, std::size_t height, std::size_t tx,
    std::size_t ty, bool sharpen, unsigned scale_shift, std::span<std::uint32_t> slice, bool wide_lanes = true);

class PanoramaPrep {
public:
    explicit PanoramaPrep(bool track_changes = false) : m_track_changes(track_changes) { }

    // Brings the output up to date for the picture (rows of `width`), the
    // sharpening switch and the filter exponent (1: twice the size); returns
    // the number of tiles prepared.
    // `changed_rows` (first, end), when given, holds every row of the
    // picture that may differ from the last one given: the others are not
    // compared. The caller knows it (a layer that tracks its changes).
    using Rows = std::pair<std::size_t, std::size_t>;
    std::size_t update(std::span<const std::uint16_t> picture, std::size_t width, bool sharpen, unsigned scale_shift,
        std::optional<Rows> changed_rows = std::nullopt);

    // The same in parts: begin_update takes the picture and lists the tiles
    // to prepare (returning their number, the change record written as by
    // update), prepare_rows prepares those of the next `tile_rows` tile rows
    // (returning how many). Tiles still to prepare when the next update
    // begins are prepared from the newer picture. The output is the same as
    // update's once nothing is pending.
    std::size_t begin_update(std::span<const std::uint16_t> picture, std::size_t width, bool sharpen, unsigned scale_shift,
        std::optional<Rows> changed_rows = std::nullopt);
    // The same with the rows that may differ in several ranges (say one a
    // face of stacked faces): the rows between them are not compared.
    std::size_t begin_update(
        std::span<const std::uint16_t> picture, std::size_t width, bool sharpen, unsigned scale_shift, std::span<const Rows> changed_ranges);
    std::size_t prepare_rows(std::size_t tile_rows);
    bool pending() const;
    // Takes the memory a picture of width x height pixels prepared with the
    // filter exponent `scale_shift` needs, and writes it once, so that the
    // first preparation of such a picture does not wait for fresh memory.
    // What is shown does not change: with a picture already prepared, or
    // the memory taken, it does nothing. With `stop` (another thread writing
    // it ahead), the writing ends early once `stop` is set, checked each
    // MiB: the memory not written then is written by its first use.
    void reserve(std::size_t width, std::size_t height, unsigned scale_shift, std::atomic<bool> const* stop = nullptr);
    // Tile rows of the current picture (64 source rows each).
    std::size_t tile_rows() const { return m_row_start.empty() ? 0 : m_row_start.size() - 1; }

    std::span<const std::uint32_t> out() const { return { m_out_memory.get(), m_out_size }; }
    std::size_t width() const { return m_width; }
    std::size_t height() const { return m_height; }
    unsigned scale_shift() const { return m_filter; }
    // Hands the change record over, leaving Nothing.
    PanoChanges take_changes() { return std::exchange(m_changes, PanoChanges {}); }
    PanoChanges const& changes() const { return m_changes; }

private:
    std::vector<std::uint16_t, LargePageAllocator<std::uint16_t>> m_prev;
    // The output, kept across pictures and grown only when a larger one
    // comes.
    struct OutFree {
        void operator()(std::uint32_t* p) const;
    };
    std::unique_ptr<std::uint32_t[], OutFree> m_out_memory;
    std::size_t m_out_size = 0;
    std::size_t m_out_capacity = 0;
    // The dirty tiles of the last update (one entry a tile), their columns
    // listed tile row by tile row and where each tile row's list starts.
    std::vector<std::uint8_t> m_dirty;
    std::vector<std::uint32_t> m_tiles;
    std::vector<std::size_t> m_row_start;
    // The first tile row not prepared yet.
    std::size_t m_next_row = 0;
    PanoChanges m_changes;
    std::size_t m_width = 0;
    std::size_t m_height = 0;
    std::uint8_t m_sharpening = 0;
    std::uint8_t m_filter = 0;
    bool m_track_changes = false;
};

} // namespace quelvara_codecs
