// The land of the dead ("ldmorts.wam"): the place's memory and its hooks,
// the ankh coffer, the fisherman's weighing, the chest with the scales and
// the feathers, and the Isis tiles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara3_engine::place_anim {
struct Slot;
}

namespace quelvara3_engine::core::hooks {

struct Hx;
struct ClickedZone;

// A frame animation of one object: its first `frames` frames are replaced
// by a played run, after which frame `frames` stays shown.
struct FrameAnim {
    std::int32_t obj = 0;     // object id
    std::int32_t frames = 0;  // frames the animation replaces
    std::int32_t reached = 0; // the frame shown at the end
    bool running = false;
    friend bool operator==(FrameAnim const&, FrameAnim const&) = default;
};

namespace ldmorts {

inline constexpr std::size_t kFeathers = 10;
inline constexpr std::size_t kTiles = 12;

// Feather k ("LDM_PLUME" + k).
struct Feather {
    std::int32_t id = 0;
    std::int32_t weight = 0;     // 0 to 9
    std::int32_t bag_sprite = 0; // its sprite in the bag
    std::int32_t pan_frame = 0;  // the frame it shows on a pan
};

// An Isis tile: its board place `pos` is the tile object's frame shown.
struct Tile {
    std::int32_t id = 0;
    std::int32_t pos = 0;
    std::int32_t index = 0;
    std::int32_t kind = 0;  // 4 the lower row, 5 the upper
    std::int32_t frame = 0; // index, plus 12 for the upper row
};

// The tile in the player's hand: its row's kind and its index.
struct HeldTile {
    std::int32_t kind = 4;
    std::size_t index = 0;
    friend bool operator==(HeldTile const&, HeldTile const&) = default;
};

inline constexpr std::string_view kNoZone = "Aucune_Zone_Cliqu\xC3\xA9"
                                            "e";
inline constexpr std::string_view kNoSample = "Rien";

// The place's memory, kept for the game's life; the set-up bytes of the
// fisherman and the chest are the `Rearm` bytes of the puzzles.
struct State {
    std::optional<std::size_t> left_pan; // the feather on each pan of the scales
    std::optional<std::size_t> right_pan;
    std::optional<HeldTile> held_tile;
    std::string zone_name { kNoZone };   // the last zone clicked on the Isis board
    std::string pickup_zone { kNoZone }; // the zone the held tile was taken from
    std::string sample { kNoSample };    // the upper tile's voice playing
    FrameAnim coffer;                    // the ankh coffer's lid
    std::array<Feather, kFeathers> feathers {};
    std::int32_t left_weight = -1; // -1 for an empty pan
    std::int32_t right_weight = -1;
    std::array<Tile, kTiles> lower_tiles {};
    std::array<Tile, kTiles> upper_tiles {};
    std::int32_t lid_id = 0;
    std::int32_t feathers_id = 0;
    std::int32_t scale_id = 0;
    std::int32_t lid_frame = 0;
    std::int32_t scale_frame = 0;
    bool all_feathers_subject = false;
    bool chosen_feather_subject = false;
    bool level_sound_done = true;
    bool tilt_sound_done = false;
    bool case_warned = false; // the stored-name comparison was noted once
};

// ---- Shared helpers ----

// Whether the game's place file is "ldmorts.wam", in any letters.
bool in_ldmorts(Hx& hx);
// The number after a zone name's first 9 bytes ("LDM_ZONE_12" gives 12);
// 0 without digits or when the number does not fit.
std::int32_t zone_number(std::string_view zone_name);
// Stops the upper tile's voice.
void stop_sample(Hx& hx);
// A slot's run started again by a hook: frame 0, one frame at a time, the
// clock from now, not ended.
void restart_slot(place_anim::Slot& slot, double clock);
// One step of a frame animation; whether it has reached its last frame.
bool anim_step(Hx& hx, FrameAnim& a);

// ---- The ankh coffer (views 27 to 30) ----
void coffer_entry(Hx& hx);
void coffer_frame(Hx& hx);

// ---- The fisherman (view 11) ----
void view_fisherman(Hx& hx);
void frame_fisherman(Hx& hx, ClickedZone const& zone);

// ---- The chest, the scales and the feathers (views 2 to 4 and 20) ----
void view_chest(Hx& hx);
void frame_chest(Hx& hx, ClickedZone const& zone);
void chest_frames(Hx& hx);
void scales(Hx& hx, std::optional<std::string_view> zone_name);
void pan(Hx& hx, int side);
void set_pan_frames(Hx& hx, std::int32_t left, std::int32_t right);

// ---- The Isis tiles (views 7 to 10) ----
void view_isis(Hx& hx);
void frame_isis(Hx& hx, ClickedZone const& zone);
std::array<Tile, kTiles> tiles_build(Hx& hx, std::string_view prefix, std::int32_t kind, std::int32_t offset);
void tiles_save(Hx& hx);
void isis_swap(Hx& hx, std::int32_t kind);

} // namespace ldmorts
} // namespace quelvara3_engine::core::hooks
