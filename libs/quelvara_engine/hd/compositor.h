// The HD compositor: turns the 640x480 RGB565 frame into the window's 32-bit
// picture, showing the HD layer where the frame still shows it, the
// interface by pixels, bilinear filtering or xBR, the film sides and zooms,
// and the texts redrawn sharp.
#pragma once

#include "quelvara_engine/hd/compositor_kernels.h"
#include "quelvara_engine/hd/hd.h"
#include "quelvara_engine/hd/subtitle_fonts.h"
#include "quelvara_engine/hd/video_sides.h"
#include "quelvara_engine/hd/xbr.h"
#include "quelvara_engine/services/hd_options.h"

#include "quelvara_codecs/panorama_prep.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

namespace quelvara_engine::hd {

// What one compose call receives besides the options, borrowed for the call.
struct HdFrame {
    std::span<const std::uint16_t> frame;   // 640x480 RGB565
    std::vector<HdText const*> texts;       // drawn sharp, in order
    HdLayer const* layer = nullptr;         // while it is valid for this frame
    VideoPanorama const* video = nullptr;   // the strips of the film now playing
    bool film = false;
};

// Rows [first, end) of a window picture.
struct WindowRows {
    std::size_t first = 0, end = 0;
    bool empty() const { return first >= end; }
    friend bool operator==(WindowRows const&, WindowRows const&) = default;
};

// The rows from the first whose flag (one a row) is set to the last; empty
// when none is.
WindowRows flagged_rows(std::span<const std::uint8_t> flags);

// The layer rows that its writer changed between two of its keys.
struct LayerRowsChange {
    std::uint64_t from = 0, to = 0;
    WindowRows rows; // rows of the layer
    std::optional<WindowRows> columns; // the columns of those rows (all when none)
};

// What the caller of a composition over the last one knows changed since:
// the frame rows that can differ, and the rows of the layer's frame (its
// base) that can differ over the layer's change named beside it.
struct FrameChange {
    WindowRows frame;
    std::optional<WindowRows> base;
};

// The largest 4:3 picture that fits a window, centred.
PictureRect picture_rect(std::size_t width, std::size_t height);

class HdCompositor {
public:
    // Composes the window picture into `target` (rows of `stride` pixels,
    // cleared by the caller) for the picture rectangle.
    void compose_with(HdFrame const& frame, HdOptions const& options, std::span<std::uint32_t> target, std::size_t stride,
        PictureRect rect, bool draw_texts);
    void compose(HdFrame const& frame, HdOptions const& options, std::span<std::uint32_t> target, std::size_t stride, PictureRect rect)
    {
        compose_with(frame, options, target, stride, rect, true);
    }
    // Composes again, into a target that holds this compositor's last
    // composition (whole or changed) at the same place with the same
    // options, only the window rows whose pixels can differ from a whole
    // composition of this frame: the rows that show changed rows of the
    // frame or of the layer, widened by what the filters read around them,
    // with the texts drawn again where they cross them. The same pixels as
    // a whole composition; returns the rows written (none: the window
    // already shows this picture). Nothing is composed, and std::nullopt
    // returned, when the frame cannot be composed so (a film, other texts,
    // other sizes or options, no such last composition): compose whole.
    // A `layer_key` names the layer's pixels: given the same key again (and
    // the same pixel memory), they are taken as unchanged instead of being
    // compared with a copy; a `layer_change` from the key composed last (or
    // one before it: keys count the layer's changes and only grow) to this
    // one says which of them changed (the others are not compared).
    // A `frame_change` names the frame rows that can differ from the frame
    // composed last, and says that the layer's frame (its base) is the same
    // while the layer's key is, and differs only in its `base` rows over the
    // `layer_change` named: the other rows are not compared (rows that hold
    // a text lifted out of the frame are compared all the same).
    std::optional<WindowRows> compose_changed(HdFrame const& frame, HdOptions const& options, std::span<std::uint32_t> target,
        std::size_t stride, PictureRect rect, std::optional<std::uint64_t> layer_key = std::nullopt,
        std::optional<LayerRowsChange> layer_change = std::nullopt, std::optional<FrameChange> frame_change = std::nullopt);
    // The window columns [first, end) of the rows the last compose_changed
    // wrote in which its pixels can differ from the composition before it
    // (the rest of those rows came out as they were): what needs to go out.
    WindowRows changed_columns() const { return m_changed_columns; }
    // Forgets the last composition: the next compose_changed declines.
    void forget_composed() { m_composed.valid = false; }
    // Draws only the frame's texts at window resolution.
    void draw_texts(HdFrame const& frame, std::span<std::uint32_t> target, std::size_t stride, PictureRect rect);
    // Whether composing erases the frame's texts from its copy of the frame.
    static bool uncovers_texts(HdFrame const& frame, HdOptions const& options, std::int32_t x);
    // Makes the picture rows pixel by pixel instead of in runs with the row
    // kernels; the same pixels, slower (the tests compare the two).
    void use_reference_rows(bool on) { m_reference_rows = on; }

private:
    struct Prepared {
        std::size_t factor = 2;
        std::optional<VideoSides> sides;
        int interface_mode = 0;
        bool early_zoom = false;
    };
    struct AxesKey {
        std::size_t w, h, factor, layer_width, layer_height, layer_side, left, right;
        friend bool operator==(AxesKey const&, AxesKey const&) = default;
    };
    struct Axes {
        AxesKey key;
        quelvara_codecs::Axis frame_x, frame_y, scaled_x, scaled_y;
        std::vector<std::size_t> layer_columns, layer_rows, side_columns;
        // Entry c is the first picture column showing frame column c (641 entries).
        std::vector<std::uint32_t> column_begin;
        // Whether the layer columns (and the left and right side columns) are
        // consecutive, so that a run of them is one copy.
        bool layer_linear = false, left_linear = false, right_linear = false;
        kernels::BilinearColumns frame_columns, scaled_columns;
    };
    struct CachedFont {
        std::uint8_t code_page;
        FontFace face;
        SubtitleFont font;
    };

    struct MainPass;
    // The geometry of a zoom transition's frame: the frame grown by `s`
    // about the picture's centre over the span [V, E) of the bands and the
    // picture, each column reading the frame inside it and the picture
    // under the zoom outside it. Kept between frames with its buffers.
    struct ZoomPlan {
        struct Column {
            bool inside;
            quelvara_codecs::Tap frame_tap, window_tap;
        };
        std::size_t V = 0, E = 0, rows = 0;
        float s = 1, cx = 0, cy = 0, fy = 0, fh = 0;
        std::vector<Column> columns;
        std::vector<quelvara_codecs::Tap> frame_taps, window_taps;
        kernels::BilinearColumns frame_columns, window_columns;
        // Runs of columns (from V) that all show the frame or all the picture
        // under it: one of each, as the zoom is monotonic.
        std::vector<std::size_t> runs;
        // Per window column: whether the zoom reads the picture under it there.
        std::vector<std::uint8_t> read;
        // The columns it reads lie in [read_begin, hole_begin) and
        // [hole_end, read_end); the hole around the centre is never read.
        std::size_t read_begin = 0, read_end = 0, hole_begin = 0, hole_end = 0;
        // Rows of the picture under the zoom that the main pass made in the
        // compositor's copy of it, the film sides added as the zoom reads
        // them; the other rows are copied from the target.
        std::size_t made_begin = 0, made_end = 0;

        // The frame's row tap, the window's row tap and whether the row
        // shows the frame, for window row r.
        std::tuple<quelvara_codecs::Tap, quelvara_codecs::Tap, bool> row_taps(std::size_t r) const;
        // row_taps of every window row.
        std::vector<std::tuple<quelvara_codecs::Tap, quelvara_codecs::Tap, bool>> row_table;
        // What the plan was made for (the share as its bits): a frame of a
        // transition whose film has not moved on keeps its plan.
        std::optional<std::array<std::uint64_t, 7>> made_for;
    };

    // The frame rows a composition over the last one looks at, and those
    // found changed (the caller may mark some beforehand: rows of a changed
    // base).
    struct RowsSeen {
        WindowRows look { 0, 480 };
        std::array<std::uint8_t, 480> rows {};
        // The frame columns [first, end) in which the rows found changed
        // differ (every column once a row is taken as changed unseen).
        WindowRows columns { 640, 0 };
        // Marks row r changed where the two frame rows (640 pixels) differ.
        void mark(std::size_t r, std::uint16_t const* now, std::uint16_t const* before);
        void mark_all()
        {
            rows.fill(1);
            columns = { 0, 640 };
        }
    };
    // Whether the frame's texts are lifted out of it when it is taken.
    static bool lifts_texts(HdFrame const& frame, HdOptions const& options, std::int32_t x);
    // Takes the frame into m_frame with the texts' letters lifted out: whole,
    // or over the frame taken last comparing only the rows `seen` looks at
    // and marking those that changed (every row while the kept interface
    // picture may be asked for).
    void take_frame(HdFrame const& frame, bool lift, RowsSeen* seen);
    Prepared prepare(HdFrame const& frame, HdOptions const& options, std::size_t stride, PictureRect rect, RowsSeen* seen = nullptr);
    void main_pass_rows(MainPass const& pass, std::size_t first_row, std::span<std::uint32_t> piece) const;
    // The window columns a composition over the last one can change, from
    // the frame columns and layer columns found changed.
    WindowRows changed_columns(MainPass const& pass, WindowRows frame_columns, WindowRows layer_columns, bool scaled) const;
    void main_pass_reference(MainPass const& pass, std::size_t i, std::span<std::uint32_t> row) const;
    void compose_zoom(HdFrame const& frame, std::span<std::uint32_t> target, std::size_t stride, PictureRect rect);
    void plan_zoom(ZoomPlan& plan, std::size_t stride, std::size_t rows, PictureRect rect, float share) const;
    void make_zoom_plan(ZoomPlan& plan, std::size_t stride, std::size_t rows, PictureRect rect, float share) const;
    // With `seams`, each row's seams are softened right after it is made.
    // `film_rgb`, when 640x480, is the frame already widened for this call.
    // With `bars`, the film sides of the picture under the zoom are made
    // row by row as the zoom reads them (rect: the picture's rectangle).
    void zoom_all(ZoomPlan const& plan, std::span<std::uint32_t> target, std::size_t stride, ZoomSeams const* seams,
        std::span<const std::uint32_t> film_rgb = {}, VideoBars const* bars = nullptr, PictureRect rect = {});
    void draw_text_items(HdFrame const& frame, std::span<std::uint32_t> target, std::size_t stride, PictureRect rect,
        std::size_t first_row = 0);
    // Copies picture rows [copy_begin, copy_end) of the kept interface (all
    // by default) into the target.
    void interface_from_cache(MainPass const& pass, std::span<std::uint32_t> target, std::size_t y, std::size_t h,
        std::size_t copy_begin = 0, std::size_t copy_end = SIZE_MAX);

    // What the last composition read, for compose_changed: kept only when
    // it can be composed again in rows (no film, texts drawn by it).
    struct Composed {
        bool valid = false;
        std::uint32_t const* target = nullptr;
        std::size_t target_size = 0, stride = 0;
        PictureRect rect {};
        HdOptions options {};
        bool layer = false;
        std::size_t layer_width = 0, layer_height = 0, layer_side = 0;
        std::uint32_t const* layer_memory = nullptr;
        std::optional<std::uint64_t> layer_key;
        // The frame as prepared (texts lifted out) is m_frame, which only
        // the next composition changes.
        std::vector<std::uint16_t> base;
        std::vector<std::uint32_t> layer_pixels;
        std::vector<std::vector<TextItem>> texts;
    };
    // Records what a composition read; `layer_rows` the layer rows that may
    // have changed (all when none) and `layer_columns` the columns of them
    // that may have (all when none), `frame_rows` one entry a frame row, set
    // where the frame or the base may have (all when empty).
    void remember(HdFrame const& frame, HdOptions const& options, std::span<std::uint32_t> target, std::size_t stride,
        PictureRect rect, bool keep, std::optional<WindowRows> layer_rows = std::nullopt, std::optional<std::uint64_t> layer_key = std::nullopt,
        std::span<const std::uint8_t> frame_rows = {}, std::optional<WindowRows> layer_columns = std::nullopt);
    // Whether the frame's texts draw as the ones composed last.
    bool same_texts(HdFrame const& frame) const;

    InterfaceScaler m_scaler;
    std::vector<std::uint16_t> m_frame;
    // The 16x16 blocks of the frame that show the interface (one entry a
    // block), while they stand for m_frame and the layer's frame as they
    // were last prepared.
    std::vector<std::uint8_t> m_marked;
    bool m_marked_valid = false;
    std::vector<std::uint32_t> m_film_rgb;
    std::vector<std::uint32_t> m_zoom_frame; // the frame widened for the zoom
    std::vector<std::uint32_t> m_zoom_copy;  // the picture under the zoom
    ZoomPlan m_zoom_plan;
    VideoBars m_bars;
    std::vector<CachedFont> m_fonts;
    std::optional<Axes> m_axes;
    // Counts the frames taken into m_frame; the rows of the last one that
    // differ from the one before, where they were looked for.
    std::uint64_t m_taken = 0;
    std::array<std::uint8_t, 480> m_taken_rows {};
    bool m_taken_rows_known = false;
    // The interface resampled from its upscale at the picture's size (a
    // menu's picture), the frame it was made from (its count of frames
    // taken) and the axes it used.
    std::vector<std::uint32_t> m_interface;
    std::optional<std::uint64_t> m_interface_taken;
    std::optional<AxesKey> m_interface_key;
    bool m_reference_rows = false;
    Composed m_composed;
    WindowRows m_changed_columns;
};

} // namespace quelvara_engine::hd
