// The engine's HD output: what the host's compositor reads besides the
// 640×480 picture (the view drawn again at window resolution, the texts of
// the frame and what the picture holds), the rule that turns a window size
// into the HD scale and side columns, and the 640×480 back buffer of the
// 800×600 screen.
#pragma once

#include "quelvara2_engine/dialog/dialog.h"
#include "quelvara2_engine/hd/panorama.h"
#include "quelvara2_engine/hd/texts.h"

#include "quelvara_engine/hd/hd.h"

#include "quelvara_base/written_ahead.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quelvara2_engine::engine {

// What a window of a given size asks of the engine: HD on, the scale in
// sixteenths of the game's width (16 = 1.0, at most 64) and the side
// columns of 16 game pixels on each side of the 4:3 picture (0 to 16).
struct HdOutput {
    bool on = false;
    std::uint64_t scale = 0;
    std::uint64_t sides = 0;
    friend bool operator==(HdOutput const&, HdOutput const&) = default;
};

// The HD output of a w × h window: e = ⌈min(w, ⌊4h/3⌋) / 40⌉, on above 16,
// scale min(e, 64); with `widescreen` the side columns that fill the window
// beside the largest 4:3 picture. A window no larger than 640×480 is off.
HdOutput hd_output_for(std::uint64_t width, std::uint64_t height, bool widescreen);

// The camera, scale, sides and options of the last view drawn in HD; equal
// only bit for bit.
struct HdViewKey {
    std::array<std::uint32_t, 13> camera {}; // fx, fy, cx, cy and the matrix, as float bits
    std::uint64_t scale = 0;
    std::uint64_t side = 0;
    std::array<std::uint8_t, 6> options {}; // byte 0 of 2 marks the layer as painted over
    friend bool operator==(HdViewKey const&, HdViewKey const&) = default;
};

// Whether two keys differ at most in their camera.
inline bool same_but_camera(HdViewKey const& a, HdViewKey const& b) { return a.scale == b.scale && a.side == b.side && a.options == b.options; }

// The layer's pixels under what the web's models painted over the view,
// kept so that the next frame puts them back instead of drawing the whole
// view again. Only the columns each row's composition reaches are kept
// (the models cover a small part of their box).
struct UnderModels {
    struct Columns {
        std::uint32_t left = 0, right = 0; // the layer's columns kept, [left, right)
    };
    std::vector<std::uint32_t> pixels;       // rows of `width`, capacity kept
    std::vector<Columns> rows;               // one for each row of the box
    std::size_t left = 0, top = 0, width = 0, height = 0;
    std::uint32_t const* layer = nullptr;    // the layer memory painted over
    bool valid = false;
};

// The memory the first HD drawing of a view needs at the host's scale: the
// layer, the panorama with its padded and prepared faces' memory, and the
// last frame's. Made and written on a thread of its own when HD is switched
// on (the first writing of fresh memory is slow on a busy machine) and
// private to that thread until the engine takes it.
struct HdMemory {
    quelvara_engine::hd::HdLayer layer;
    std::optional<hd::HdPanorama> panorama;
    std::vector<std::uint16_t> last_frame; // empty, its memory written
    bool complete = false; // false: the writing was stopped before its end
};

// The memory of a first HD drawing at scale `scale` with `side` side
// columns (the prepared faces doubled with `bicubic`), written; it touches
// nothing of an engine. Once `stop` is set the writing ends at its next
// MiB, leaving the rest unwritten (and `complete` false).
HdMemory write_hd_memory(std::size_t scale, std::size_t side, std::uint8_t bicubic, quelvara_base::WriteStop const* stop = nullptr);

struct HdState {
    bool hd_active = false;   // the host asked for HD and the scale is not 0
    std::uint64_t hd_scale = 0;
    std::uint64_t hd_side = 0;
    std::optional<hd::HdPanorama> panorama; // made at the first HD drawing
    std::optional<hd::HdView> view;
    HdViewKey view_key;
    HdViewKey pass_key; // the view of the last pass drawn in HD, drawn or not
    std::uint32_t resting_passes = 0; // the passes before this one with that view
    quelvara_engine::hd::HdLayer layer;
    std::vector<std::uint32_t> kept_picture; // exchanged with the layer's by the dialogue's composition
    bool layer_current = false;
    // A new view's faces are being prepared a few rows of tiles a pass; the
    // passes meanwhile show the picture as it is.
    bool preparing = false;
    std::array<std::uint8_t, 6> prepared_options {}; // the options of the last preparation
    std::vector<std::uint16_t> last_frame; // the picture of the last published pass
    // The outermost pass (OutputState::passes) whose picture `last_frame`
    // holds, and the one whose scene `layer.base` was last made, with the
    // memory that scene was drawn in: a pass right after it that tells the
    // rows it changed compares and copies only those.
    std::uint64_t last_frame_pass = 0;
    std::uint64_t base_pass = 0;
    std::uint16_t const* base_picture = nullptr;
    hd::HdTexts published_texts;
    // Changes with every change of the published texts, to a value no
    // other texts of any engine had: the host's composer copies their
    // layers only when it changed. 0 before any.
    std::uint64_t texts_stamp = 0;
    bool frame_has_panorama = false;
    bool frame_has_film = false;
    bool published_panorama = false;
    bool published_film = false;
    double draw_ms = 0.0;       // the last HD drawing of the view
    dialog::DialogHd dialog_capture; // what the dialogue's drawing leaves for its HD composition
    UnderModels under_models;
    // The memory of the first HD drawing while it is being written; taken
    // by the first drawing (which waits for what is left of the writing)
    // or by a pass that finds it ready. Dropped with the engine before its
    // writing ends, it stops the thread at its next MiB.
    quelvara_base::WrittenAhead<HdMemory> memory_ahead;
    bool memory_asked = false;
    // Counts the changes of what the host's HD composition reads besides
    // the 640×480 frame: the layer's pixels and size, the published flags
    // and texts. An unchanged count and frame compose the same picture, so
    // the host composes none.
    std::uint64_t revision = 0;
    // The layer rows [first, end) that the drawings between the counts
    // `from` and `to` wrote, when they redrew only rows of the layer and
    // changed no other pixel of it, and the rows [base_first, base_end) of
    // its 640×480 scene (the base) that can have changed meanwhile: the
    // host's composition of the changed rows reads them instead of
    // comparing the whole layer and base with their last.
    struct LayerRows {
        std::uint64_t from = 0, to = 0;
        std::size_t first = 0, end = 0;
        std::size_t base_first = 0, base_end = 480;
        // The layer columns [column_first, column_end) those rows were drawn in.
        std::size_t column_first = 0, column_end = SIZE_MAX;
    };
    std::optional<LayerRows> layer_rows;
    // What the faces held at the layer's last drawing (their loads and the
    // animations drawn into them), and how many drawings redrew only rows.
    std::optional<std::uint64_t> drawn_loads;
    std::vector<std::uint16_t> drawn_rects;
    std::vector<std::uint16_t> drawn_sprites;
    std::vector<std::uint8_t> rows; // the rows to draw again, one entry a row of the layer
    std::pair<std::size_t, std::size_t> row_columns { 0, 0 }; // the columns [first, second) of them to draw again
    // What the faces held when the panorama last took them.
    std::optional<std::uint64_t> taken_loads;
    std::vector<std::uint16_t> taken_rects;
    std::vector<std::uint16_t> taken_sprites;
    // The faces' animations changed where the layer does not reach since
    // the panorama last took them.
    bool unseen_changes = false;
    std::uint64_t drawings = 0; // the layer drawn whole
    std::uint64_t row_drawings = 0;
};

// The HD state with the screen's pass bookkeeping.
struct OutputState {
    HdState hd;
    // The 640×480 picture of a 640×480 mode inside the 800×600 screen,
    // scaled into the frame by the blit; made the first time the screen is
    // 800×600.
    std::vector<std::uint16_t> back_640;
    // Surface passes and redraws in progress (the menu's picture of the game
    // runs inside a pass).
    std::uint32_t pass_depth = 0;
    // The outermost passes and redraws begun.
    std::uint64_t passes = 0;
};

} // namespace quelvara2_engine::engine
