// The prehistoric place's altar (views 5 to 11): the four hunted hearts laid
// on the places of fire, air, water and earth and taken back; the places
// are kept in flags 616 to 619 so that they survive saves.
#include "quelvara3_engine/hooks/paleo.h"

#include "quelvara3_engine/hooks/paleo_common.h"

namespace quelvara3_engine::core::hooks::paleo {

namespace {

struct Heart {
    std::string_view object;
    std::int64_t flag;   // its place + 1, 0 when off the altar
    std::int32_t sprite; // its inventory sprite when it goes back to the bag
};

constexpr std::array<Heart, kHearts> kHeartTable { {
    { "PAL_COEUR_CERF", 616, 2 },
    { "PAL_COEUR_AVROCH", 617, 3 },
    { "PAL_COEUR_CHEVAL", 618, 4 },
    { "PAL_COEUR_BOUQUETIN", 619, 5 },
} };

// The altar places in the order of their numbers (fire, air, water, earth).
constexpr std::array<std::string_view, 4> kPlaceZones { "PAL_ZFEU", "PAL_ZAIR", "PAL_ZEAU", "PAL_ZTERRE" };
// The hearts' flags of the solution: deer on air, aurochs on water, horse
// on fire, ibex on earth.
constexpr std::array<std::int32_t, kHearts> kSolution { 2, 3, 1, 4 };
constexpr std::int64_t kAltarSolved = 70;

// Flag values are anything a save holds: the place arithmetic wraps as the
// game's 32-bit values do.
constexpr std::int32_t plus_one(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + 1u); }

std::optional<std::int32_t> place_of(std::string_view zone)
{
    for (std::size_t p = 0; p < kPlaceZones.size(); ++p)
        if (zone == kPlaceZones[p])
            return static_cast<std::int32_t>(p);
    return std::nullopt;
}

} // namespace

void view_altar(Hx& hx)
{
    auto& s = state(hx);
    for (std::size_t h = 0; h < kHearts; ++h)
        s.altar[h] = place_anim::minus_one(hx.flag(kHeartTable[h].flag));
    for (auto const& heart : kHeartTable)
        hx.subf_if_listed(hx.obj(heart.object), 0);
    for (std::size_t h = 0; h < kHearts; ++h)
        if (s.altar[h] != -1)
            hx.game.add_frame(hx.obj(kHeartTable[h].object), s.altar[h]);
}

void frame_altar(Hx& hx, ClickedZone const& zone)
{
    auto& s = state(hx);
    if (hx.flag(kAltarSolved) != 0 || zone.value == 0)
        return;

    if (auto const place = place_of(zone.name)) {
        if (hx.in_hand() != 0) {
            // Laying the heart in the hand on the place.
            hx.run("(PlaySound=200)");
            for (std::size_t h = 0; h < kHearts; ++h) {
                std::int32_t const id = hx.obj(kHeartTable[h].object);
                if (id == -1 || hx.in_hand() != id)
                    continue;
                s.altar[h] = *place;
                hx.game.add_frame(id, *place);
                hx.run("(ObjetEnMain=0)");
                hx.script.bag_remove(id);
            }
        } else {
            // Taking back the hearts on the place.
            for (std::size_t h = 0; h < kHearts; ++h) {
                if (s.altar[h] != *place)
                    continue;
                std::int32_t const id = hx.obj(kHeartTable[h].object);
                hx.game.sub_frame(id, *place);
                hx.script.bag_add(hx.game, id, kHeartTable[h].sprite);
                hx.script.hold(id);
                s.altar[h] = -1;
            }
        }
    }

    for (std::size_t h = 0; h < kHearts; ++h)
        hx.set_flag(kHeartTable[h].flag, plus_one(s.altar[h]));
    bool solved = true;
    for (std::size_t h = 0; h < kHearts; ++h)
        solved = solved && hx.flag(kHeartTable[h].flag) == kSolution[h];
    if (solved) {
        hx.set_flag(kAltarSolved, 1);
        hx.script.ctrl_scenar_in(hx.game);
    }
}

} // namespace quelvara3_engine::core::hooks::paleo
