// The canoe puzzle's frame: clicks, background, tile sprites over their depth
// images, the bridge, the stones and the canoe's scene, the tile in hand and
// the pointer, then the run.
#include "quelvara2_engine/canoe/canoe.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/raster3d/pii.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace quelvara2_engine::canoe {

namespace {

constexpr std::string_view kLog = "quelvara2_engine::canoe";

// Back to front.
constexpr std::array<std::size_t, kSquares> kDrawOrder { 0, 3, 1, 6, 4, 2, 7, 5, 8 };

// Where each tile's sprite and depth image are anchored.
constexpr std::array<std::array<std::int32_t, 2>, kTiles> kTileOffsets { {
    { 182, 84 }, { 182, 87 }, { 182, 104 }, { 182, 94 }, { 182, 86 }, { 174, 98 }, { 182, 80 }, { 182, 75 }, { 182, 96 },
    { 182, 92 }, { 178, 93 }, { 182, 77 }, { 182, 100 }, { 182, 99 }, { 182, 82 }, { 182, 92 }, { 182, 73 }, { 182, 101 },
    { 182, 103 }, { 178, 99 }, { 182, 84 }, { 182, 90 }, { 182, 102 }, { 182, 96 }, { 182, 79 }, { 182, 68 }, { 182, 88 },
    { 182, 80 }, { 182, 79 }, { 182, 87 }, { 182, 79 }, { 182, 83 }, { 182, 85 },
} };

// Top left of a tile's image: tile 0 on an anchor at (270, 86) goes to (181, 63). The index is not
// checked, so callers test valid_tile first.
std::array<std::int32_t, 2> on_square(Square const& s, std::int32_t tile)
{
    auto const& o = kTileOffsets[static_cast<std::size_t>(tile)];
    return { s.anchor_x + o[0] - 271, s.anchor_y + o[1] - 107 };
}

std::array<std::int32_t, 2> under_pointer(std::int32_t x, std::int32_t y, std::int32_t tile)
{
    auto const& o = kTileOffsets[static_cast<std::size_t>(tile)];
    return { x + o[0] - 287, y + o[1] - 161 };
}

bool valid_tile(std::int32_t t) { return t >= 0 && t < static_cast<std::int32_t>(kTiles); }

} // namespace

double Canoe::depth_factor(std::int32_t tile, std::int32_t square) const
{
    if (tile == 32)
        return 1.0;
    // The four orientations of a tile share one ratio, with eight squares to each group: tile 13
    // on square 5 reads entry 3 · 8 + 5 = 29. An index outside the table gives 0.
    std::int64_t const i = static_cast<std::int64_t>(tile / 4) * 8 + square;
    return i < 0 || i > 63 ? 0.0 : depth_ratios[static_cast<std::size_t>(i)];
}

void Canoe::write_depth(std::span<std::uint32_t> buffer, std::size_t tile, std::int32_t x, std::int32_t y, double factor) const
{
    if (tile >= depth_tiles.size())
        return;
    DepthTile const& t = depth_tiles[tile];
    if (t.width <= 0 || t.height <= 0)
        return;
    quelvara2_engine::camera::Fpu const f(fpu());
    auto const length = static_cast<std::int64_t>(buffer.size());
    // Only the values the file held; the rest are 0 and write nothing.
    for (std::size_t i = 0; i < t.values.size(); ++i) {
        float const v = t.values[i];
        // Only the bit pattern of +0 is skipped, so the empty parts of an image keep the depth of
        // the tiles written before it.
        if (std::bit_cast<std::uint32_t>(v) == 0)
            continue;
        std::int64_t const r = static_cast<std::int64_t>(i) / t.width, c = static_cast<std::int64_t>(i) % t.width;
        // With width 50, value 120 is row 2, column 20; at x = 100, y = 2 it lands on 4 · 640 +
        // 120 = 2680.
        std::int64_t const k = (static_cast<std::int64_t>(y) + r) * kWidth + x + c;
        if (k < 0 || k >= length)
            continue;
        // Rounded to f32 before the scaling, so the stored integer comes from the narrowed
        // product. A depth of 0.25 is stored as 536870912.
        double const w = f.narrow(f.mul(factor, static_cast<double>(v)));
        // The rasteriser keeps inverse depths as w × 2^31 truncated.
        buffer[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(raster3d::x86_trunc(w * 0x1p31));
    }
}

// Builds the whole buffer again, since a removed tile's depths cannot be taken out singly. Later
// tiles overwrite earlier ones without comparing, so kDrawOrder decides which depth stays where
// images overlap. Call it after any change of tiles, because frame() only copies the result.
void Canoe::make_board_depth()
{
    std::fill(board_depth.begin(), board_depth.end(), 0u);
    for (auto s : kDrawOrder) {
        Square const& square = squares[s];
        if (!valid_tile(square.tile))
            continue;
        auto const [x, y] = on_square(square, square.tile);
        write_depth(board_depth, static_cast<std::size_t>(square.tile), x, y, depth_factor(square.tile, static_cast<std::int32_t>(s)));
    }
}

void Canoe::aff(SprBank const* bank, std::span<std::uint16_t> picture, std::uint32_t n, int mode, std::int32_t x, std::int32_t y,
    bool blend) const
{
    // A null bank and an unknown sprite number end the same way, with a warning and nothing drawn.
    auto const info = bank ? bank->info(n) : std::nullopt;
    if (!info) {
        quelvara_base::log::warn(kLog, "QvlSpr_Aff num spr incorrect {}", n);
        return;
    }
    if (info->width > kWidth || info->height > kHeight)
        return;
    // Unsigned arithmetic checks both ends at once: x from −640 to 1280 and y from −480 to 960
    // pass, while x = −641 wraps to a huge value and fails. Other modes skip the test.
    if (mode == 1
        && (static_cast<std::uint32_t>(x) + 640u > 1920u || static_cast<std::uint32_t>(y) + 480u > 1440u)) {
        quelvara_base::log::warn(kLog, "QvlSpr_Aff coord sprite incorrect {} {}", x, y);
        return;
    }
    quelvara2_data::spr::Surface const surface { picture, static_cast<std::size_t>(kWidth), { 0, kHeight, 0, kWidth } };
    bank->draw_with(surface, mode == 1, x, y, n, blend, shade != 0);
}

void Canoe::draw_stones(std::optional<std::int32_t> piece_in_hand, int pass, std::span<std::uint16_t> picture, std::span<std::uint32_t> depth)
{
    ortho::Target target { picture, depth, kWidth, kHeight };
    for (std::size_t i = 0; i < kStones && i < stones.size(); ++i) {
        if (stone_shown[i] != 1)
            continue;
        bool const in_hand = piece_in_hand && *piece_in_hand == stone_piece(i);
        // Pass 0 draws the stones that are not in hand, pass 1 only the one that is. With no piece
        // in hand, pass 0 draws every shown stone and pass 1 none.
        if ((pass == 0) == in_hand)
            continue;
        ortho::draw_database(tree, camera, library, stones[i], c_path, target, corners);
    }
}

bool Canoe::frame(CanoeHost& host, std::int32_t x, std::int32_t y, bool left, bool right, bool escape, std::span<std::uint16_t> picture)
{
    if (error || picture.size() < kPixels)
        return false;
    // Set before the clicks are handled, because both click methods act on this square.
    hovered = square_at(x, y);
    if (left)
        left_click();
    if (right)
        right_click();
    // Tested again because a click can rebuild the path, and an error recorded on the way must end
    // the puzzle before anything is drawn.
    if (error)
        return false;

    std::copy(background.begin(), background.end(), picture.begin());
    bool const in_hand = valid_tile(held_tile);
    if (in_hand) {
        // The held tile has its own buffer, so its stone is tested against that tile alone and not
        // against the board beneath.
        std::fill(held_depth.begin(), held_depth.end(), 0u);
        auto const [hx, hy] = under_pointer(x, y, held_tile);
        // The ratio is that of the square the tile came from, wherever the pointer is now.
        write_depth(held_depth, static_cast<std::size_t>(held_tile), hx, hy, depth_factor(held_tile, source_square));
    }
    // The stones and the canoe draw against a copy, which leaves board_depth holding tiles only
    // and valid until the next move.
    work_depth = board_depth;

    // Sprites are drawn without a depth test, so nearer tiles have to come later to cover the ones
    // behind. The hovered square's tile is drawn with blend on.
    for (auto s : kDrawOrder) {
        Square const& square = squares[s];
        if (!valid_tile(square.tile))
            continue;
        auto const [sx, sy] = on_square(square, square.tile);
        aff(tile_bank ? &*tile_bank : nullptr, picture, static_cast<std::uint32_t>(square.tile), 1, sx, sy,
            hovered == static_cast<std::int32_t>(s));
    }
    // in_order counts from 1 and the sprites from 0, so a count of 3 shows sprite 2. Mode 0 skips
    // the coordinate test, which this y would fail.
    if (in_order > 0)
        aff(bridge_bank ? &*bridge_bank : nullptr, picture, in_order - 1, 0, 0, std::numeric_limits<std::int32_t>::min(), false);

    // The piece number stays on the source square during a hold, so it is read there.
    std::optional<std::int32_t> const piece_in_hand
        = in_hand ? std::optional<std::int32_t>(squares[static_cast<std::size_t>(source_square)].piece) : std::nullopt;
    draw_stones(piece_in_hand, 0, picture, work_depth);
    if (scene < scenes.size()) {
        ortho::Target target { picture, work_depth, kWidth, kHeight };
        ortho::draw_database(tree, camera, library, scenes[scene], c_path, target, corners);
    }
    // Drawn after the stones and the canoe so that the tile in hand covers them.
    if (holding == 1 && in_hand) {
        auto const [hx, hy] = under_pointer(x, y, held_tile);
        aff(tile_bank ? &*tile_bank : nullptr, picture, static_cast<std::uint32_t>(held_sprite), 1, hx, hy, false);
    }
    if (in_hand) {
        // The stone of the piece in hand follows the pointer with its tile.
        auto const centre = camera.centre;
        auto reset_scale = [&] {
            camera.derive(fpu());
            camera.scale = { static_cast<double>(1.52f), static_cast<double>(1.52f) };
            camera.derive(fpu());
        };
        auto const dx = static_cast<double>(static_cast<std::int64_t>(x) - pickup_point[0]);
        auto const dy = static_cast<double>(static_cast<std::int64_t>(y) - pickup_point[1]);
        // Shifts the view by the pointer's travel since the pick-up: from (286, 140) to (300, 150)
        // the stone moves by (14, 10), as its tile does.
        camera.centre = { ortho::single(fpu(), quelvara2_engine::camera::Fpu(fpu()).add(centre[0], dx)), ortho::single(fpu(), quelvara2_engine::camera::Fpu(fpu()).add(centre[1], dy)) };
        reset_scale();
        draw_stones(piece_in_hand, 1, picture, held_depth);
        // Without this the next frame would draw the board's stones and the canoe shifted as well.
        camera.centre = centre;
        reset_scale();
    }
    std::int32_t w = 0, h = 0;
    if (auto info = ui_bank ? ui_bank->info(40) : std::nullopt) {
        w = info->width;
        h = info->height;
    }
    // Half the size is added to the pointer position. With no info for sprite 40 both halves are
    // 0, and aff only logs a warning.
    aff(ui_bank ? &*ui_bank : nullptr, picture, 40, 1, x + w / 2, y + h / 2, false);
    if (escape)
        return false;
    // The run advances after the drawing, so its step shows in the next frame. Escape returns
    // before it, with this picture complete but the run not moved.
    if (running)
        run_step(host);
    return !finished;
}

} // namespace quelvara2_engine::canoe
