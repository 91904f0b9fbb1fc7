// The place animations of game 3 and the 2004 edition: every animation state
// of the world file's entities that belongs to the current view becomes a
// slot (a cube-face sprite bank, a clock, a frame, a visibility and a frame
// table); the slots are loaded on entering a view, stepped by the clock,
// drawn into the cube faces and hit-tested.
#pragma once

#include "quelvara2_data/wam.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_engine/core/px.h"
#include "quelvara_base/log.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_engine::place_anim {

using SharedBank = std::shared_ptr<const quelvara3_data::spr::Bank>;
// Banks by key for the life of a game; a null bank marks a read or parse
// that failed, so that it is not tried again.
using SpwCache = std::map<std::string, SharedBank, std::less<>>;
// A source of random values 0 to 32767.
using Random = std::function<std::int32_t()>;
// The script's shown flag for (owner id, owner kind), or none without a record.
using Visibility = std::function<std::optional<bool>(std::int32_t id, std::int32_t kind)>;

inline constexpr std::size_t kMaxSlots = 63;        // slots of one view
inline constexpr std::size_t kFrameTableSize = 256; // entries of a frame table
inline constexpr std::int32_t kFreeFrame = -2;      // a free frame-table entry
inline constexpr std::size_t kMaxCandidates = 16;   // owners' animations in a random choice
inline constexpr std::int32_t kGame3Fps = 15;       // game 3's animation clock
inline constexpr std::int32_t kCharacter = 1;       // owner kinds
inline constexpr std::int32_t kObject = 2;
inline constexpr std::int32_t kClickZone = 3;
inline constexpr std::string_view kLogTarget = "quelvara3_engine::place_anim";

// One animated sprite of the view. Fields in the order of the game's record.
struct Slot {
    std::optional<std::size_t> successor;                            // slot taking over at the end of this one
    std::optional<std::pair<std::size_t, std::size_t>> pending_successor; // 2004: (entity, state) named at creation
    std::string name;                                                // sprite file name without ".SPW"
    SharedBank bank;                                                 // a cube-face bank
    std::array<std::int32_t, 12> state {};                           // the entity state's values
    std::array<std::int32_t, kFrameTableSize> frames {};             // frame table; kFreeFrame marks a free entry
    double start = 0.0;                                              // clock (seconds) at which the run started
    double offset = 0.0;                                             // 2004: seconds taken off the elapsed time
    std::size_t entity = 0;                                          // index of the entity in the world file
    std::size_t state_index = 0;                                     // index of the state in the entity
    std::int32_t owner_kind = 0;                                     // 1 character, 2 object, 3 click zone
    std::int32_t owner_id = 0;                                       // the entity's definitions-file id
    std::int32_t frame = 0;                                          // current frame; -1: the run has ended
    std::int32_t limit = 0;                                          // frames of the current run
    std::int32_t sprite_count = 0;                                   // the bank's sprite count
    std::int32_t first_frame = 0;                                    // frame a restarted run begins with
    std::int32_t clickable = 0;                                      // click kind; nonzero takes part in hit tests
    std::int32_t playing = 0;                                        // 1: shows its frame; else its frame table
    std::int32_t pause = 0;                                          // game 3: frames to wait; 2004: pause length
    std::int32_t weight = 0;                                         // weight in the random choice
    std::int32_t fps = kGame3Fps;                                    // frames a second of the clock
    std::int32_t base_fps = kGame3Fps;                               // `fps` at creation
    std::int32_t repeats = 0;                                        // 2004: times chosen in a row
    std::int32_t repeat_mark = 0;                                    // 2004: -1 free, n > 0 at most n, 0 unmarked
    bool visible = false;
    bool waiting = false;         // in a pause
    bool restarted = false;       // game 3: the run (re)started this frame
    bool animate = true;          // the clock advances only while set
    bool chained = false;         // hands over to `successor` at the end of this run
    bool ended = false;           // game 3: a run has ended once
    bool keeps_successor = false; // 2004: the state names a successor

    // The used frame-table entries, in order (up to the first free one).
    std::span<const std::int32_t> listed_frames() const;
    // Of these, the ones drawn (the non-negative ones).
    std::vector<std::int32_t> drawn_frames() const;
    // The frames the slot shows now: its frame while `playing` is 1 (none
    // when it is negative), else its drawn frames.
    std::vector<std::int32_t> shown_frames() const;
    // Calls `f(frame)` for each of those, allocating nothing.
    template<class F>
    void each_shown_frame(F&& f) const
    {
        if (playing == 1) {
            if (frame >= 0)
                f(frame);
            return;
        }
        for (auto const v : listed_frames()) {
            if (v >= 0)
                f(v);
        }
    }
};

// A face sprite the visible slots show: its bank (held, so that no other
// bank can take its address), the face, the sprite's header in the bank and
// what the header gives.
struct FaceSprite {
    SharedBank bank;
    quelvara3_data::spr::SprInfo info;
    std::size_t position = 0;
    std::uint32_t face = 0;

    // The same sprite of the same bank on the same face.
    bool same(FaceSprite const& o) const { return bank == o.bank && face == o.face && position == o.position; }
};

// The edge of a square face of n pixels (the largest e with e × e <= n).
std::size_t face_edge(std::size_t n);
// The face rows [first, end) a face sprite may write into a face `edge`
// pixels wide.
std::pair<std::size_t, std::size_t> face_sprite_rows(quelvara3_data::spr::SprInfo const& info, std::size_t edge);
// Draws a face sprite into its face (edge × edge pixels of `face`), as
// Slots::draw_faces does.
template<class P>
void blit_face_sprite(std::span<P> face, FaceSprite const& sprite);
extern template void blit_face_sprite(std::span<std::uint16_t>, FaceSprite const&);
extern template void blit_face_sprite(std::span<std::uint32_t>, FaceSprite const&);

// A slot under a point: its index and the click code (2 for a character or
// a click zone, 1 for an object).
struct Hit {
    std::size_t slot = 0;
    std::int32_t code = 0;
    friend bool operator==(Hit const&, Hit const&) = default;
};

// A playing slot's sprite name and frame, for the animation sounds.
struct Playing {
    std::string name;
    std::int32_t frame = 0;
    friend bool operator==(Playing const&, Playing const&) = default;
};

// A warning or error the slots logged, kept for the game's event log.
struct Note {
    quelvara_base::log::Level level = quelvara_base::log::Level::Warn;
    std::string text;
    friend bool operator==(Note const&, Note const&) = default;
};

// What loading reads besides the world file.
struct Loader {
    quelvara3_data::Q3Files const& files;
    SpwCache& cache;
    std::string_view world_name; // "hoggar", "ldm", ... (game 3's bank folders)
    Random random;               // the script's random source
    Visibility visibility;
    double clock = 0.0;
};

// v - 1 with the 32-bit wrap of the game's arithmetic (state values are the
// world file's and may be anything).
constexpr std::int32_t minus_one(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - 1u); }

// The game's world name of a world number: 1 "hoggar", 2 "ldm", 3 "bagdad",
// 4 "paleo", 5 "inter", else empty: the folder of its animation banks and
// of its music tracks.
std::string_view world_name(std::int32_t world);
// The bank folder of game 3: "SPW1024" for WarpRes 1024, else "spw512".
std::string_view bank_folder(std::int32_t warp_res);

// The animated sprites of the current view, in creation order, which is the
// drawing order (later slots over earlier ones).
class Slots {
public:
    Slots() = default;
    Slots(bool edition_2004, bool out32, std::string folder);

    // Every slot of view `view`: each state of each entity, in order, whose
    // value 2 is the view, at most kMaxSlots.
    static Slots load_depth(Loader const& loader, quelvara2_data::wam::Wam const& wam, std::int32_t view, bool edition_2004,
        bool out32, std::string folder);
    // Creates one slot from a state and appends it; false (logged) when its
    // bank cannot be had. The place hooks add slots of their own with it.
    bool push_state(Loader const& loader, quelvara2_data::wam::Entity const& entity, quelvara2_data::wam::EntityState const& state,
        std::size_t entity_index, std::size_t state_index, std::string_view sprite_name);

    // Advances every slot by the clock; `seed` is the game's random seed.
    void step_in(std::uint32_t& seed, double clock);
    // The 2004 end rule of slot j.
    void tide_end(std::size_t j, Random const& random, double clock);

    // Draws the visible slots into six square faces of the banks' depth
    // (an empty face is left out).
    void draw(core::px::Faces& faces) const;
    template<class P>
    void draw_faces(std::array<std::span<P>, 6> const& faces) const;
    // Lists in `out` (emptied first) the face sprites `draw_faces` draws
    // into faces of depth `deep`, in drawing order.
    void face_sprites(bool deep, std::vector<FaceSprite>& out) const;
    // The topmost clickable slot opaque at texel (x, y) of face 0..5.
    std::optional<Hit> hit(std::uint32_t face, std::int32_t x, std::int32_t y) const;

    // ---- Frame tables of object slots ----
    bool add_frame(std::int32_t object, std::int32_t frame);
    bool sub_frame(std::int32_t object, std::int32_t frame);
    bool has_frame(std::int32_t object, std::int32_t frame) const;
    void clear_frames(std::int32_t object);

    // ---- What the script's commands do ----
    // The first slot of the owner.
    std::optional<std::size_t> first_of(std::int32_t kind, std::int32_t owner) const;
    // Hides every slot of the owner.
    void hide(std::int32_t owner, std::int32_t kind, double clock);
    // Shows the first slot of the owner (of animation `number` when it is
    // nonzero); false when there is none.
    bool show(std::int32_t owner, std::int32_t kind, std::int32_t number, double clock);
    // The owner's first visible slot ends at its bank's end and hands over to
    // its slot of animation `number`; false when it has none.
    bool play(std::int32_t kind, std::int32_t owner, std::int32_t number);
    // The owner's first visible slot plays to its bank's end.
    void play_to_end(std::int32_t owner);
    // Every character slot of the id with animation `number` is hidden at frame 0.
    void stop(std::int32_t character, std::int32_t number);
    // The owner's first slot goes to `frame`.
    void go_to_frame(std::int32_t kind, std::int32_t owner, std::int32_t frame, double clock);
    // The owner's first slot's clock runs while `on` is set.
    void set_animate(std::int32_t owner, bool on);

    // ---- Queries ----
    // The frame of the owner's first visible slot.
    std::optional<std::int32_t> visible_frame(std::int32_t owner) const;
    // The animation number (value 1) of the first visible slot of a character.
    std::optional<std::int32_t> visible_number(std::int32_t character) const;
    // (name, frame) of every visible slot whose `playing` is 1, in order.
    std::vector<Playing> playing() const;
    bool any_visible() const;

    std::span<const Slot> slots() const { return m_slots; }
    std::span<Slot> slots() { return m_slots; }
    bool edition_2004() const { return m_edition_2004; }
    bool out32() const { return m_out32; }
    std::string const& folder() const { return m_folder; }
    // Resumes the 2004 slots that paused after a choice (on by default).
    void set_resume_pauses(bool on) { m_resume_pauses = on; }
    // After a change of the screen's depth: every bank of the other depth
    // is replaced by a copy drawn in this one (slots sharing a bank share
    // its copy), and later slots are read in this depth.
    void set_depth(bool out32);

    // The warnings and errors logged since the last call.
    std::vector<Note> take_notes() { return std::exchange(m_notes, {}); }

    // Removes every slot whose sprite name begins with `prefix`, keeping the
    // others in their order (their hand-overs follow them; one to a removed
    // slot is dropped). The count removed.
    std::size_t remove_named(std::string_view prefix);

private:
    void note(quelvara_base::log::Level level, std::string text);
    void step_game3(std::uint32_t& seed, double clock);
    void end_game3(std::size_t j, std::uint32_t& seed, double clock);
    void step_2004(std::uint32_t& seed, double clock);
    void set_up_2004(Slot& slot, quelvara2_data::wam::Entity const& entity) const;
    void resolve_successors();
    // The plain end of slot j's run: hand over, hide, or loop.
    void end_run(std::size_t j, double clock);
    void take_over(std::size_t successor, double clock);
    // Calls `sprite(bank, face, position, info)` for every face sprite the
    // visible slots of banks of that depth show, in drawing order.
    template<class Sprite>
    void each_face_sprite(bool deep, Sprite&& sprite) const;

    std::vector<Slot> m_slots;
    std::string m_folder = "spw512";
    bool m_edition_2004 = false;
    bool m_out32 = false;
    bool m_resume_pauses = true;
    std::vector<Note> m_notes;
};

extern template void Slots::draw_faces(std::array<std::span<std::uint16_t>, 6> const&) const;
extern template void Slots::draw_faces(std::array<std::span<std::uint32_t>, 6> const&) const;

// A dialogue's speaker whose animation was hidden: the character's id and
// the animation number of its visible slot (-1 when it had none).
struct Speaker {
    std::int32_t character = 0;
    std::int32_t number = -1;
    friend bool operator==(Speaker const&, Speaker const&) = default;
};

// The game's place-animation state: the view's slots, the banks read so far
// (kept across views) and the speaker a dialogue hid.
struct Anims {
    Slots slots;
    SpwCache spw_cache;
    std::optional<Speaker> speaker;
};

} // namespace quelvara3_engine::place_anim

namespace quelvara3_engine::tide_state {

// The 2004 successor's animation number and whether its text is empty.
struct NextAnim {
    std::int32_t number = 0;
    bool empty = true;
    friend bool operator==(NextAnim const&, NextAnim const&) = default;
};
NextAnim next_anim(std::array<std::int32_t, 12> const& state);

} // namespace quelvara3_engine::tide_state
