// The decisions every game host shares that need no window: the window a
// host draws through, where the picture lies in it and its first size, the
// picture's scaling into the window buffer, the frame period, and when the
// loop sleeps and draws again.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_app::host {

using Clock = std::chrono::steady_clock;

// The engine's frame period.
inline constexpr std::chrono::nanoseconds kFramePeriod { 16'667'000 };

// What a game host asks of its window (every host draws through it, so that
// its rules run against a fake window in tests).
class HostWindow {
public:
    virtual ~HostWindow() = default;
    // The inner size in physical pixels (the size of the presented buffer).
    virtual std::pair<std::size_t, std::size_t> size() const = 0;
    virtual bool is_fullscreen() const = 0;
    // Borderless full screen on the current display, or windowed.
    virtual void set_fullscreen(bool on) = 0;
    virtual void set_title(std::string const& title) = 0;
    // Asks for an inner size in logical pixels (hosts that size their window
    // to the game's picture); the platform may refuse.
    virtual void request_size(std::size_t /*width*/, std::size_t /*height*/) { }
    virtual void show_cursor(bool shown) = 0;
    // Holds the cursor for relative motion; false (with last_error) when refused.
    virtual bool grab_locked() = 0;
    // Keeps the cursor inside the window; false when refused.
    virtual bool grab_confined() = 0;
    virtual void release_grab() = 0;
    // Moves the cursor to a window position in physical pixels.
    virtual bool warp(double x, double y) = 0;
    virtual void request_redraw() = 0;
    // Shows a buffer of 0x00RRGGBB pixels of the window's size; false when
    // the platform refused it.
    virtual bool present(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height) = 0;
    // Shows a buffer of the window's size of which only `rows` rows from
    // `first_row` on differ from the picture presented last: a window may
    // hand over only those. By default the whole buffer is presented.
    virtual bool present_rows(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height, std::size_t /*first_row*/,
        std::size_t /*rows*/)
    {
        return present(pixels, width, height);
    }
    // The same for a buffer that differs only in the columns [left, left +
    // columns) of those rows: a window may hand over only that rectangle.
    virtual bool present_rect(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height, std::size_t /*left*/,
        std::size_t first_row, std::size_t /*columns*/, std::size_t rows)
    {
        return present_rows(pixels, width, height, first_row, rows);
    }
    virtual std::string last_error() const = 0;
};

// ---------------------------------------------------------------- viewport

// Where the picture lies in the window: its top-left corner and scale in
// window pixels, and its width in picture pixels (0 counts as 640).
struct Viewport {
    double left = 0.0;
    double top = 0.0;
    double scale = 0.0;
    std::size_t width = 0;

    // A window position to a picture pixel, clamped into the picture.
    std::pair<std::int32_t, std::int32_t> to_screen(double x, double y) const;
};

// A window's first size: the picture at the largest whole-number scale
// that fits the display's usable area (`usable_*`; 0: unknown, the picture's
// own size), or, when even the picture's own size does not fit, the largest
// size of the picture's shape that does.
std::pair<std::size_t, std::size_t> window_fit(std::size_t picture_width, std::size_t picture_height, std::size_t usable_width,
    std::size_t usable_height);

// The picture's placement in a window of w x h pixels: scale, output size
// and offsets (the picture is centred).
struct Placement {
    Viewport viewport;
    std::size_t out_width = 0;
    std::size_t out_height = 0;
    std::size_t left = 0;
    std::size_t top = 0;
};
Placement place(std::size_t window_width, std::size_t window_height, std::size_t picture_width);

// One source column per output column, rebuilt only when the output width
// or the picture width changes.
struct ColumnMap {
    std::vector<std::size_t> columns;
    std::size_t picture_width = 0;
    void build(std::size_t out_width, std::size_t picture_width);
};

// Scales an RGB565 picture of `picture_width` x 480 into a 0x00RRGGBB
// buffer of `window_width` pixels a row at its placement; each distinct
// source row is converted once and repeated rows are copied.
void scale_into(std::span<const std::uint16_t> picture, std::size_t picture_width, Placement const& placement,
    std::span<std::uint32_t> buffer, std::size_t window_width, ColumnMap& map);
// The same for the picture rows from `first` to before `end` only; the
// buffer rows written: the first one and how many.
std::pair<std::size_t, std::size_t> scale_rows_into(std::span<const std::uint16_t> picture, std::size_t picture_width,
    Placement const& placement, std::span<std::uint32_t> buffer, std::size_t window_width, ColumnMap& map, std::size_t first,
    std::size_t end);

// The rows of a picture that changed since the last one kept: the first
// changed row and the row after the last one ({0, 0}: none changed; every
// row when nothing of that size is kept). The picture is kept for the next
// call.
class ChangedRows {
public:
    std::pair<std::size_t, std::size_t> take(std::span<const std::uint16_t> picture, std::size_t picture_width);
    // The same when only the rows from `first` to before `end` can differ
    // from the picture kept: only they are compared and kept (every row
    // when nothing of that size is kept).
    std::pair<std::size_t, std::size_t> take_within(std::span<const std::uint16_t> picture, std::size_t picture_width,
        std::size_t first, std::size_t end);
    // The next call reports every row.
    void forget() { m_kept.clear(); }

private:
    std::vector<std::uint16_t> m_kept;
};

// ---------------------------------------------------------------- pacing

// The last picture a host presented, kept as its source pixels and the
// numbers that place it (window size, overlay, options): a host draws and
// presents again only a picture that changed, so a still view costs no
// drawing.
class ShownFrame {
public:
    // True when `source` or `placing` differ from the last call's, or after
    // forget(); both are kept for the next call.
    bool changed(std::span<const std::byte> source, std::span<const std::uint64_t> placing);
    template<class T>
    bool changed(std::span<const T> source, std::span<const std::uint64_t> placing)
    {
        return changed(std::as_bytes(source), placing);
    }
    // The same when only the rows flagged in `rows` (one flag for each
    // `row_bytes` bytes of `source`) may differ from the last call's
    // source: only they are compared and kept. Unflagged rows that differ
    // are not seen.
    bool changed_rows(std::span<const std::byte> source, std::span<const std::uint64_t> placing, std::size_t row_bytes,
        std::span<const std::uint8_t> rows);
    template<class T>
    bool changed_rows(std::span<const T> source, std::span<const std::uint64_t> placing, std::size_t row_elements,
        std::span<const std::uint8_t> rows)
    {
        return changed_rows(std::as_bytes(source), placing, row_elements * sizeof(T), rows);
    }
    // The next call reports a change (the window was exposed or resized).
    void forget() { m_known = false; }

private:
    std::vector<std::byte> m_source;
    std::vector<std::uint64_t> m_placing;
    bool m_known = false;
};

// What the loop does before it sleeps.
struct Wait {
    enum class Kind : std::uint8_t { ForEvent, Until } kind = Kind::ForEvent;
    Clock::time_point until {};
    bool redraw = false; // a redraw is due now
};
Wait about_to_wait(bool game_running, bool overlay_open, Clock::time_point next_frame, Clock::time_point now);

} // namespace quelvara_app::host
