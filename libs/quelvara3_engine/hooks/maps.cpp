// The map of the worlds and the tower map: hit tests, the refusal rule, the
// pawn animation and placement, and their drawing.
#include "quelvara3_engine/hooks/maps.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_engine/core/sprites.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <array>

namespace quelvara3_engine::maps {

namespace {

using quelvara2_engine::camera::Fpu;

// Pixels from the frame centre, not scaled with the frame size.
struct Offset {
    std::int32_t dx;
    std::int32_t dy;
};

// Destinations 1 to 5: where the destination sprite is tested and drawn,
// and where it is tested for the hover and its lit sprite drawn.
constexpr std::array<Offset, 5> kClickOffsets { { { -9, 1 }, { -68, 102 }, { -130, -114 }, { 202, 82 }, { 83, 37 } } };
// These lie further left than the click offsets, by 16 pixels for destination 1 and by 5 for the
// others, so near a sprite's edge the hover and click tests can disagree.
constexpr std::array<Offset, 5> kHoverOffsets { { { -25, 1 }, { -73, 102 }, { -135, -114 }, { 197, 82 }, { 78, 37 } } };
constexpr std::uint32_t kLitFirst = 6; // lit sprite of destination k is k + 5
constexpr std::uint32_t kCursorSprite = 40;

// The map's flags.
constexpr std::size_t kFirstFeather = 535, kLastFeather = 544;
constexpr std::size_t kFeatherBack1 = 562, kFeatherBack2 = 563;
constexpr std::size_t kGuideSeen = 80;

// Tower cells 39 to 99 in an 800-pixel-wide layout.
constexpr std::int32_t kFirstCell = 39, kLastCell = 99;
// Indexed by cell - 39, so both tables must change with the cell range. Cell 50 is index 11: x
// 614, y 217.
constexpr std::array<std::int32_t, 61> kCellX { 312, 356, 392, 432, 469, 507, 542, 571, 589, 602, 612, 614, 608, 587, 559, 521, 487,
    447, 412, 380, 348, 316, 285, 255, 229, 206, 189, 184, 185, 196, 219, 248, 279, 312, 348, 386, 418, 455, 487, 512, 526, 528, 509,
    477, 442, 407, 373, 342, 309, 285, 272, 269, 288, 316, 349, 385, 425, 445, 436, 393, 350 };
constexpr std::array<std::int32_t, 61> kCellY { 442, 440, 443, 429, 416, 400, 374, 350, 314, 282, 250, 217, 181, 152, 124, 105, 91, 91,
    91, 94, 98, 109, 120, 135, 155, 178, 205, 232, 264, 293, 319, 335, 347, 353, 353, 356, 350, 340, 319, 292, 258, 222, 186, 167, 156,
    153, 153, 161, 175, 196, 223, 252, 280, 291, 295, 293, 277, 248, 214, 205, 232 };

// Pawn sprites of "PionsTour.spr".
constexpr std::int32_t kDemonBelowLast = 29, kDemonAboveFirst = 30, kDemonAboveLast = 74;
constexpr std::int32_t kPlayerFirst = 75, kPlayerLast = 157;
constexpr std::int32_t kDemonLift = 15, kPlayerLift = 25;

// 1/15 s: as a double, and as the f32 value that mode 1 compares with.
constexpr double kTick = 0.06666666666666667;
constexpr double kTickSingle = 0.06666667014360428;
// 1/800 as an f32 value.
constexpr double kPer800 = 0.0012499999720603228;

Hit test(std::array<Offset, 5> const& offsets, Bank const& bank, std::int32_t w, std::int32_t h, std::int32_t px, std::int32_t py)
{
    std::int32_t const cx = w / 2, cy = h / 2;
    for (std::uint32_t k = 1; k <= 5; ++k) {
        auto const o = offsets[k - 1];
        if (bank.opaque_at(k, true, cx + o.dx, cy + o.dy, px, py))
            return { true, static_cast<std::int32_t>(k) };
    }
    // Carries destination 5 like a real hit on 5, so callers must look at `hit` first.
    return {};
}

// The record comes back even when the target is empty and nothing was drawn.
template<class P>
Aff blit(std::span<P> pixels, std::int32_t w, std::int32_t h, std::string_view name, Bank const& bank, std::uint32_t n, std::int32_t x,
    std::int32_t y)
{
    // A negative size is raised to 0 first; cast straight to unsigned it would become a huge one.
    auto const target = core::inventory::whole(pixels, static_cast<std::uint64_t>(std::max(w, 0)), static_cast<std::uint64_t>(std::max(h, 0)));
    if (target.bottom != 0)
        bank.draw_with(target, true, x, y, n);
    return Aff { name, n, x, y, 1.0f, Aff::Drawing::Copied, 0 };
}

} // namespace

Hit carte_click(Bank const& bank, std::int32_t w, std::int32_t h, std::int32_t px, std::int32_t py)
{
    return test(kClickOffsets, bank, w, h, px, py);
}

Hit carte_hover(Bank const& bank, std::int32_t w, std::int32_t h, std::int32_t px, std::int32_t py)
{
    return test(kHoverOffsets, bank, w, h, px, py);
}

// The flags' values are summed, not the set flags counted. Three feather flags at 1 with 562 and
// 563 both set make 3 - 2 = 1, which passes. Feathers are judged first, so TooManyFeathers wins
// over NotSeen.
Refusal carte_refusal(std::span<const std::int32_t> flags)
{
    auto const flag = [&](std::size_t n) -> std::int64_t { return n < flags.size() ? flags[n] : 0; };
    std::int64_t feathers = 0;
    for (std::size_t n = kFirstFeather; n <= kLastFeather; ++n)
        feathers += flag(n);
    if (flag(kFeatherBack1) != 0)
        --feathers;
    if (flag(kFeatherBack2) != 0)
        --feathers;
    if (feathers > 1)
        return Refusal::TooManyFeathers;
    return flag(kGuideSeen) != 0 ? Refusal::Allowed : Refusal::NotSeen;
}

// Picks the demon's range by the same test as step(); equal cells count as not below, so he starts
// at 30.
void TourAnim::restart(double now, std::int32_t demon_cell, std::int32_t player_cell)
{
    last = now;
    demon_sprite = player_cell < demon_cell ? 0 : kDemonAboveFirst;
    player_sprite = kPlayerFirst;
}

bool TourAnim::step(std::uint8_t mode, std::int32_t demon_cell, std::int32_t player_cell, double now)
{
    Fpu const fpu(mode);
    double const elapsed = fpu.sub(now, last);
    if (!(elapsed > (mode == 1 ? kTickSingle : kTick)))
        return false;
    // The clock restarts at `now` and any excess is dropped: after a gap of 0.2 s the pawns move
    // on by one sprite, not three.
    last = now;
    ++demon_sprite;
    // The range can change in mid-run. If the player drops below the demon at sprite 50, 51 is
    // past 29 and wraps to 0. If he climbs level at sprite 12, the demon runs on from 13 to 74 and
    // only then wraps to 30.
    if (player_cell < demon_cell) {
        if (demon_sprite > kDemonBelowLast)
            demon_sprite = 0;
    } else if (demon_sprite > kDemonAboveLast) {
        demon_sprite = kDemonAboveFirst;
    }
    if (++player_sprite > kPlayerLast)
        player_sprite = kPlayerFirst;
    return true;
}

// The lift is taken off before scaling, so it grows with the frame: cell 39 at scale 2 with lift
// 15 gives x 624 and y (442 - 15) * 2 = 854. Any cell outside the tables gives found = false.
PawnPos pawn_pos(std::uint8_t mode, std::int32_t cell, float scale, std::int32_t lift)
{
    if (cell < kFirstCell || cell > kLastCell)
        return {};
    auto const i = static_cast<std::size_t>(cell - kFirstCell);
    Fpu const fpu(mode);
    double const x = fpu.mul(scale, kCellX[i]);
    double const y = fpu.mul(scale, kCellY[i] - lift);
    return { true, quelvara_base::to_i32(x), quelvara_base::to_i32(y) };
}

float tour_scale(std::uint8_t mode, std::int32_t w)
{
    Fpu const fpu(mode);
    // Multiplies by the rounded reciprocal, so the last bit can differ from a division by 800. The
    // height plays no part, though y positions are scaled by this too.
    return fpu.narrow(fpu.mul(static_cast<double>(w), kPer800));
}

// The order of the calls is the stacking order: later sprites cover earlier ones, so the cursor
// comes last.
template<class P>
std::vector<Aff> draw_carte(std::span<P> pixels, std::int32_t w, std::int32_t h, Bank const& carte, Bank const* interface,
    std::int32_t px, std::int32_t py)
{
    std::vector<Aff> out;
    std::int32_t const cx = w / 2, cy = h / 2;
    auto const wide = static_cast<std::uint64_t>(std::max(w, 0)), high = static_cast<std::uint64_t>(std::max(h, 0));
    if (auto const picture = inventory::aff_centre(pixels, wide, high, "Carte", carte, 0, 1.0f, cx, cy);
        picture.drawing != Aff::Drawing::Unplaced)
        out.push_back(picture);
    for (std::uint32_t k = 1; k <= 5; ++k) {
        auto const o = kClickOffsets[k - 1];
        out.push_back(blit(pixels, w, h, "Carte", carte, k, cx + o.dx, cy + o.dy));
    }
    // Destination 3 lights sprite 3 + 6 - 1 = 8 at (-135, -114) from the centre, on top of its
    // plain sprite drawn above.
    if (auto const hover = carte_hover(carte, w, h, px, py); hover.hit) {
        auto const o = kHoverOffsets[static_cast<std::size_t>(hover.destination - 1)];
        out.push_back(blit(pixels, w, h, "Carte", carte, static_cast<std::uint32_t>(hover.destination) + kLitFirst - 1, cx + o.dx, cy + o.dy));
    }
    if (interface)
        out.push_back(blit(pixels, w, h, "Interface", *interface, kCursorSprite, px, py));
    return out;
}

template<class P>
std::vector<Aff> draw_tour(std::span<P> pixels, std::int32_t w, std::int32_t h, Bank const& tour, Bank const* pawns, TourAnim& anim,
    std::uint8_t mode, double now, TourPawns const& tower)
{
    std::vector<Aff> out;
    float const scale = tour_scale(mode, w);
    out.push_back(blit(pixels, w, h, "CarteTour", tour, 0, w / 2, h / 2));
    // Hidden pawns are not animated either: the clock and the sprites stay as they were.
    if (!tower.shown)
        return out;
    // Stepped before the bank is checked, so the animation runs on even without pawn sprites.
    anim.step(mode, tower.demon, tower.player, now);
    if (!pawns)
        return out;
    // A cell with no position leaves out just that pawn. The player is drawn after the demon and
    // covers him where they overlap.
    if (auto const at = pawn_pos(mode, tower.demon, scale, kDemonLift); at.found && anim.demon_sprite >= 0)
        out.push_back(blit(pixels, w, h, "PionsTour", *pawns, static_cast<std::uint32_t>(anim.demon_sprite), at.x, at.y));
    if (auto const at = pawn_pos(mode, tower.player, scale, kPlayerLift); at.found && anim.player_sprite >= 0)
        out.push_back(blit(pixels, w, h, "PionsTour", *pawns, static_cast<std::uint32_t>(anim.player_sprite), at.x, at.y));
    return out;
}

// The template bodies live in this source file, so its users link against these instantiations for
// 16-bit and 32-bit pixels. Another pixel type needs its own lines here and in maps.h.
template std::vector<Aff> draw_carte(std::span<std::uint16_t>, std::int32_t, std::int32_t, Bank const&, Bank const*, std::int32_t,
    std::int32_t);
template std::vector<Aff> draw_carte(std::span<std::uint32_t>, std::int32_t, std::int32_t, Bank const&, Bank const*, std::int32_t,
    std::int32_t);
template std::vector<Aff> draw_tour(std::span<std::uint16_t>, std::int32_t, std::int32_t, Bank const&, Bank const*, TourAnim&, std::uint8_t,
    double, TourPawns const&);
template std::vector<Aff> draw_tour(std::span<std::uint32_t>, std::int32_t, std::int32_t, Bank const&, Bank const*, TourAnim&, std::uint8_t,
    double, TourPawns const&);

} // namespace quelvara3_engine::maps
