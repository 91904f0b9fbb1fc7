// The sprite animations of game 2's current view: animated sprites that loop,
// pause at random, chain into one another or show a table of frames, drawn
// onto a working copy of the six cube faces and picked under the centre.
#pragma once

#include "quelvara2_data/spw.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara2_engine::engine {

using quelvara2_data::spw::Spw;

inline constexpr std::size_t kMaxAnims = 34;
inline constexpr std::size_t kFrameTable = 128;
inline constexpr std::int8_t kFreeFrame = -2;
inline constexpr std::int8_t kSkipFrame = -1;

// The engine's random generator: seed × 214013 + 2531011, a draw taking
// bits 16 to 30.
inline std::uint32_t advance_seed(std::uint32_t& seed)
{
    seed = seed * 214013u + 2531011u;
    return seed;
}

// A world-map entity and one of its parameter records.
using RecordRef = std::pair<std::size_t, std::size_t>;

// A show-state record: kind 1 a character, 2 an object; state 0 hidden,
// 1 shown, 2 no opinion.
struct ShowState {
    std::int32_t id = 0;
    std::int32_t state = 0;
    std::int32_t kind = 0;
    friend bool operator==(ShowState const&, ShowState const&) = default;
};

// One animation of the view. `params` is the entity's parameter record:
// 2 view, 4 weight of a random choice, 5 random pause, 6 click kind, 8 start
// frame, 9 ends (0 run to the last frame, −1 hide when done), 10 initial
// visibility, 11 draw mode (1: the current frame, else the frame table).
struct AnimSlot {
    std::optional<RecordRef> origin;
    std::optional<RecordRef> successor;
    std::string name;
    Spw spw;
    std::array<std::int32_t, 12> params {};
    std::array<std::int8_t, kFrameTable> frames {};
    std::int32_t kind = 0;
    std::int32_t id = 0;
    std::int32_t frame = 0; // −1: finished
    std::int32_t end = 0;
    std::int32_t count = 0;
    std::int32_t restart = 0;
    std::int32_t click = 0;
    std::int32_t link = -1;
    std::int32_t mode = 0;
    std::int32_t sprite = 0;
    std::int32_t pause = 0;
    std::int32_t blink = 0;
    bool chained = false;
    bool visible = false;
    bool running = true;
};

// A rectangle of a face that a drawing overwrote.
struct FaceRect {
    std::uint8_t face = 0;
    quelvara2_data::spw::FaceBox box {};
};

// Where the pick looks: a face texel.
struct Pick {
    bool active = false;
    std::uint8_t face = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct DrawResult {
    std::vector<FaceRect> drawn;
    bool hit = false;
    std::size_t hit_index = 0;
    std::int32_t cursor = 0; // 0 none, 1 object, 2 character
};

using Faces = std::array<std::vector<std::uint16_t>, 6>;

class Anim {
public:
    std::vector<AnimSlot> slots;
    std::vector<ShowState> show_states;
    quelvara2_data::spw::Blend blend;
    std::optional<std::int32_t> watched;
    std::uint32_t tick = 0;

    void load(std::string name, Spw spw, std::int32_t kind, std::int32_t id, std::int32_t sprite, std::array<std::int32_t, 12> const& params);
    void link_chains();
    // One tick; (true, frame) when the watched object's animation advanced.
    std::pair<bool, std::int32_t> step(std::uint32_t& seed);
    DrawResult draw(Faces& faces, Pick const& pick, bool want_hit) const;
    bool add_frame(std::int32_t id, std::int32_t frame);
    bool sub_frame(std::int32_t id, std::int32_t frame);
    // The show-state of (id, kind) updated in place or appended.
    void set_show_state(std::int32_t id, std::int32_t state, std::int32_t kind);

private:
    void random_choice(std::size_t i, std::uint32_t& seed, bool& done, bool& to_handover);
};

// An entity's state record as the chains read it: a letter, a number and the
// 16-byte text naming the next state.
struct StateRecord {
    std::uint8_t letter = 0;
    std::int32_t number = 0;
    std::array<std::uint8_t, 16> next {};
};

// The index of the record that `current` names as its successor.
std::optional<std::size_t> next_state(std::span<const StateRecord> records, StateRecord const& current);

// Copies the clean pixels back under the rectangles.
void restore(Faces& work, Faces const& clean, std::span<const FaceRect> rects);

} // namespace quelvara2_engine::engine
