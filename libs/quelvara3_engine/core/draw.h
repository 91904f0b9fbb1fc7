// The frame drawing of game 3 and of the 2004 edition: what the view frame
// keeps between frames (work faces, panorama renderer, the record of what
// lies under the view centre, the animated cursor, the world's sprite
// banks), the centre cross and cursor rules, and the nearest-neighbour copy
// of the view into the 2004 map's 800 × 600 picture.
#pragma once

#include "quelvara2_engine/warp/renderer.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_engine/core/px.h"
#include "quelvara3_engine/core/surface.h"
#include "quelvara3_engine/place_anim/face_layer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_engine::core::draw {

// ---- Cursor ranges and the centre cross ------------------------------------

// Frames of the interface bank that the cursor loops through: from `first`
// up to `end` − 1.
struct CursorRange {
    std::int32_t first = 0;
    std::int32_t end = 0;
    friend bool operator==(CursorRange const&, CursorRange const&) = default;
};

inline constexpr CursorRange kMove2004 { 1, 9 };
inline constexpr CursorRange kMoveQ3 { 1, 13 };
inline constexpr CursorRange kObject2004 { 10, 22 };
inline constexpr CursorRange kCharacter2004 { 23, 28 };
inline constexpr CursorRange kObjectQ3 { 13, 25 };
inline constexpr CursorRange kActionQ3 { 25, 40 };

// Zone numbers from this one on show no cursor sprite and a white cross.
inline constexpr std::int32_t kNoCursorZone = 1000;

// The place animation under the view centre, written every drawn frame.
struct CentreHit {
    bool hit = false;
    std::int32_t clickable = 0; // the hit slot's click kind
    std::int32_t code = 0;      // 1 an object animation, 2 a character or click zone
    friend bool operator==(CentreHit const&, CentreHit const&) = default;
};

// The cross colour, 0xAARRGGBB: green over an animation, else by the zone
// number (white without a zone and for numbers outside 1 to 999).
std::uint32_t cross_colour(bool zone_present, std::int32_t zone, bool hit);

// The range that what lies under the centre asks for; none keeps the current
// one (also when nothing lies there).
std::optional<CursorRange> cursor_range(bool edition2004, CentreHit const& hit, std::optional<std::int32_t> zone);

// The cursor's animation: its range, its frame and the clock of its last
// advance.
class CursorAnim {
public:
    // Makes `range` current, restarting at its first frame, unless the
    // current range starts at the same frame.
    void choose(CursorRange range);
    // Advances one frame once 1/15 s has passed since the last advance,
    // wrapping from the range's end back to its first frame.
    void advance(double now);

    CursorRange range() const { return m_range; }
    std::int32_t frame() const { return m_frame; }

private:
    CursorRange m_range {};
    std::int32_t m_frame = 0;
    double m_last = 0.0;
};

// ---- World sprite banks ----------------------------------------------------

// "Hoggar", "LDM", "Bagdad", "Paleo", "Inter" for worlds 1 to 5; empty for
// any other number.
std::string_view world_bank_stem(std::int32_t world);

// The paths of a world's objects, objects-in-hand and subjects banks for the
// view width (subjects "80" at 1024, "64" at 800, else "52"); none for a world
// without banks.
std::optional<std::array<std::string, 3>> world_bank_paths(std::int32_t world, std::uint64_t view_width);

// The arrows bank, whatever the world.
inline constexpr std::string_view kArrowsBank = "spr/fleche.SPR";

using SharedBank = std::shared_ptr<const quelvara3_data::spr::Bank>;

struct WorldBanks {
    SharedBank objects;
    SharedBank in_hand;
    SharedBank subjects;
    SharedBank arrows;
    std::optional<std::int32_t> loaded_world; // the world of the last load
};

// ---- What the frame drawing keeps ------------------------------------------

// The cube's last drawing, kept with what it was drawn from. A frame that
// would draw the same faces and place animation frames from the same camera
// with the same renderer settings into a surface of the same size puts the
// kept pixels back where the drawing wrote them instead: the same bytes, and
// a still view costs no panorama drawing.
struct KeptCube {
    // Everything the renderer's output depends on.
    struct From {
        std::uint64_t faces = 0;                 // the faces' change count
        // The generation of the faces with the place animations drawn in
        // that the drawing read; 0 when it read the faces as they are.
        std::uint64_t anims = 0;
        std::array<std::uint32_t, 13> camera {}; // the matrix, then fx, fy, cx and cy, as bits
        std::size_t face = 0;
        std::size_t width = 0;
        std::size_t height = 0;
        std::size_t pixels = 0; // the surface's
        std::uint8_t sampling = 0;
        std::uint8_t fpu = 0; // the renderer's precision before drawing
        bool shared_clip_points = false;
        bool is32 = false;
        friend bool operator==(From const&, From const&) = default;
    };
    std::optional<From> last; // what the last drawing was drawn from
    // Whether `runs`, `picture` and `fpu_after` hold the drawing from `last`
    // (kept from the second drawing alike on, so that a turning view pays
    // no copy).
    bool kept = false;
    std::vector<quelvara2_engine::warp::WrittenRun> runs;
    px::Surface picture;       // the surface after the drawing
    std::uint8_t fpu_after = 0; // the renderer's precision after it
    std::uint64_t generation = 0; // counts the drawings kept
};

// The bases a frame is drawn over, told apart: a kept cube drawing by its
// generation, the menu's page picture by its count of changes.
inline std::uint64_t cube_base(std::uint64_t generation) { return generation << 1; }
inline std::uint64_t page_base(std::uint64_t changes) { return changes << 1 | 1; }

// The rows of the screen picture a still view's frame drew over the kept
// cube drawing (the cross, the cursor, the object in hand), so that the next
// frame puts back only those rows and a host compares only the rows that may
// have changed. A frame is known only when nothing but recorded drawings
// wrote the surface from its cube's putting back to its close: the
// surface's stamp then stayed the same.
class FrameRows {
public:
    // Whether the surface holds the last closed frame's picture, drawn over
    // the kept drawing `base`: nothing wrote it since (its stamp is
    // `stamp`) and it has `height` rows.
    bool holds(std::uint64_t base, std::uint64_t stamp, std::size_t height) const
    {
        return m_closed && m_base == base && m_stamp == stamp && m_drawn.size() == height;
    }
    // The rows the last closed frame drew over its base, one flag a row.
    std::span<const std::uint8_t> last_drawn() const { return m_drawn; }
    // A frame's base, the kept drawing `base`, was put back into a surface
    // of `height` rows whose stamp is now `stamp`: wholly, or only over the
    // rows the last closed frame drew (`rows_only`).
    void start(std::uint64_t base, std::uint64_t stamp, std::size_t height, bool rows_only);
    // Rows [first, end) drawn over the base; outside the picture ignored.
    void drawn(std::int64_t first, std::int64_t end);
    // Ends the frame; the surface's stamp is `stamp`. The rows that may
    // differ from the picture at the last close, one flag a row, or none
    // when any row may.
    std::optional<std::span<const std::uint8_t>> close(std::uint64_t stamp);

private:
    std::vector<std::uint8_t> m_drawn;   // the last closed frame's rows drawn over the base
    std::vector<std::uint8_t> m_current; // this frame's
    std::vector<std::uint8_t> m_changed; // this frame's put back or drawn
    std::uint64_t m_base = 0;
    std::uint64_t m_stamp = 0;       // the surface's at the last close
    std::uint64_t m_start_stamp = 0; // the surface's after this frame's base
    bool m_started = false;
    bool m_closed = false;
    bool m_whole = false; // this frame's base was put back whole
};

struct Drawing {
    place_anim::FaceLayer anims;          // the faces with the place animations drawn in
    quelvara2_engine::warp::Renderer renderer;
    KeptCube kept_cube;
    FrameRows rows;
    CentreHit centre;
    CursorAnim cursor;
    WorldBanks banks;
    std::optional<std::int32_t> warp_cursor; // a sprite of the objects-in-hand bank
    // The configuration's Smooth switch as the options page last gave it
    // to the panorama drawing (game 3 samples its faces its own way, so
    // the picture does not depend on it).
    bool smooth = true;
};

} // namespace quelvara3_engine::core::draw

namespace quelvara3_engine::core::carte_warp_into {

// Copies a width × height view into an 800 × 600 picture of the same depth by
// nearest neighbour. False, with nothing written, when the source does not
// hold width × height pixels, a side is 0 or the destination holds fewer than
// 800 × 600 pixels.
bool sample(std::span<const std::uint16_t> source, std::uint64_t width, std::uint64_t height, std::span<std::uint16_t> destination);
bool sample(std::span<const std::uint32_t> source, std::uint64_t width, std::uint64_t height, std::span<std::uint32_t> destination);

} // namespace quelvara3_engine::core::carte_warp_into
