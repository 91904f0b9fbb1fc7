// Game 2's spider-web chase: the record the engine holds for it (the
// creatures, the web's view positions, the loaded models and their poses,
// the chase's counters), the host interface through which it reaches the
// engine, and the free helpers of its layout file and click zones.
#pragma once

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/qvl3d/warp/model.h"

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

namespace quelvara2_engine::engine::web {

// The eleven models of the web, by what they show.
enum class Slot : std::uint8_t {
    SmallWalk = 0,   // small spider walking or catching
    SmallStand = 1,  // small spider standing
    Caterpillar = 2,
    Grasshopper = 3,
    BigWalk = 4,     // big spider walking
    BigStand = 5,    // big spider standing
    BigThreat = 6,   // big spider threatening: its catch animation
    BigStunned = 7,  // big spider after a sword strike; its frame count is the web's height
    Skull = 8,
    Feather = 9,     // the feather the player drops
    Sword = 10,
};
inline constexpr std::size_t kSlots = 11;

// A slot's scene file in "pz_araig/" and the root scale it is loaded with.
struct SlotFile {
    std::string_view file;
    float scale;
};
inline constexpr std::array<SlotFile, kSlots> kSlotFiles { {
    { "PARmar.DB", 1.46f },
    { "PARstby.DB", 1.46f },
    { "chenille.DB", 3.0f },
    { "sauterelle.DB", 3.0f },
    { "ARmar.DB", 1.46f },
    { "ARstby.DB", 1.46f },
    { "ARmen.DB", 1.46f },
    { "ARtoil.DB", 1.46f },
    { "crane.DB", 3.0f },
    { "bouclier.DB", 15.0f },
    { "macahuitl.db", 3.0f },
} };

// A loaded model as the web keeps it: shared with the engine's cache, with
// its frame count (read once, the web wraps its animation counters with it).
struct ModelRef {
    std::shared_ptr<qvl3d::warp::Model> model;
    float frames = 0.0f;
};

// What stands on the web; spiders (kinds 1 and 2) are the chasers.
enum class Kind : std::uint32_t { Gone = 0, BigSpider = 1, SmallSpider = 2, Caterpillar = 3, Grasshopper = 4, Skull = 5, Feather = 6, Sword = 7 };

struct Creature {
    Kind kind = Kind::Gone;
    std::int32_t from = 0;         // the view it stands on
    std::int32_t to = 0;           // the view it walks to (equal when standing)
    float progress = 0.0f;         // 0 to 1 along the walk; -1 for the tick after arriving
    std::int32_t extra_steps = 0;  // chase steps the big spider still owes in this player move
    std::int32_t frame = 0;        // its model's animation frame counter
    float heading = 0.0f;          // radians
    float target_heading = 0.0f;   // radians
    float turn_step = 0.0f;        // ±0.07 radians a tick while turning
    float facing_offset = 0.0f;    // added to the heading when posed
    std::optional<Slot> slot;      // the model drawn for it
    bool chaser() const { return kind == Kind::BigSpider || kind == Kind::SmallSpider; }
    friend bool operator==(Creature const&, Creature const&) = default;
};

// Where a slot's model is drawn next.
struct Pose {
    std::array<float, 4> rotation { 0.0f, 0.0f, 0.0f, 0.0f }; // quaternion x, y, z, w
    std::array<float, 3> position { 0.0f, 0.0f, 0.0f };       // x, height, y
    float time = 0.0f;
    friend bool operator==(Pose const&, Pose const&) = default;
};

using Vec3 = camera::Vec3;
// A click zone: four corner directions in the camera's frame.
using Zone = std::array<Vec3, 4>;
// A relative position (x, height, y) in double precision.
using Wide3 = std::array<double, 3>;

// The engine as the web sees it. The web is moved out of the engine while
// one of its operations runs, so every call here sees the engine without it.
class WebHost {
public:
    virtual ~WebHost() = default;
    // A script variable's value; 0 for a name that is not a variable.
    virtual std::int32_t var(std::string_view name) = 0;
    // Runs a command line of the script at once.
    virtual void run(std::string_view command) = 0;
    // Queues a command line to run later.
    virtual void run_after(std::string_view command) = 0;
    virtual bool in_bag(std::string_view object) = 0;
    // The object's #OBJETS# id, -1 for a name that is not an object.
    virtual std::int32_t object_id(std::string_view object) = 0;
    virtual std::int32_t hand() = 0;
    // Puts the object in the player's hand.
    virtual void hold(std::string_view object) = 0;
    virtual std::int32_t view() = 0;
    // The current view is in the world map and its name begins "yu".
    virtual bool view_is_yu() = 0;
    // The destination views of a view of the world map's first place.
    virtual std::optional<std::vector<std::int32_t>> destinations(std::int32_t view) = 0;
    // Makes the view current at once, without a transition.
    virtual void set_view_now(std::int32_t view) = 0;
    virtual void move_pending() = 0;
    // The active-puzzle key of the save record.
    virtual std::int32_t mode() = 0;
    virtual void set_mode(std::int32_t mode) = 0;
    // A file of the game's 3D folder; none when it cannot be read.
    virtual std::optional<std::vector<std::uint8_t>> read_3d(std::string_view name) = 0;
    virtual std::optional<ModelRef> load_model(Slot slot) = 0;
    // Ends the game with the message (the first one stays).
    virtual void fatal(std::string const& message) = 0;
    virtual void warn(std::string const& message) = 0;
    // The precision mode of the arithmetic.
    virtual std::uint8_t fpu() = 0;
};

// ---- The layout file "pz_araig/toile.vue"

// One number at `pos` (white space, a sign, digits, '.', digits; 0 when
// there is none) narrowed to single precision, and where the next token
// starts, counted from `pos` itself.
std::pair<double, std::size_t> atof_skip(std::uint8_t fpu, std::span<const std::uint8_t> bytes, std::size_t pos);

struct VueLayout {
    std::vector<Vec3> points;          // entry k: view 201 + k
    std::vector<std::string> messages; // what the original reports, in order
};
VueLayout parse_vue(std::uint8_t fpu, std::span<const std::uint8_t> bytes);

// ---- Click zones

// The half-angle of a click zone around a creature `distance` away: wider
// for the big spider of stage 3.
float zone_half_angle(std::uint8_t fpu, double distance, std::int32_t stage);
// v rotated about `axis` by `angle`, each component narrowed.
Vec3 turn(std::uint8_t fpu, Vec3 axis, Wide3 const& v, float angle);
// The ray lies inside every edge of the corners (true with no corners).
bool inside(std::uint8_t fpu, Vec3 ray, std::span<const Vec3> corners);

// ---- Views of the web

// Ring 1 (outer) to 4 and 5 the centre; 0 off the web.
std::int32_t ring_of(std::int32_t view);
// The spoke 0 to 15 of a web view; the centre and other views 0.
std::int32_t spoke_of(std::int32_t view);

// An angle brought into [-π, π] by adding or subtracting 2π (single-precision
// values), in the precision mode.
double wrap_angle(std::uint8_t fpu, double angle);

inline constexpr std::int32_t kFirstView = 201, kCentreView = 265, kEntrance = 198, kCaughtSmall = 199, kCaughtBig = 200, kExitView = 314;
inline constexpr std::size_t kMaxCreatures = 9;
inline constexpr std::size_t kWebViews = 65;

// ---- The record

struct Web {
    std::vector<Creature> creatures;
    std::vector<Vec3> points;
    std::array<std::optional<ModelRef>, kSlots> models {};
    std::array<Pose, kSlots> poses {};
    std::optional<std::string> pending_object; // put in the hand two ticks later
    Zone zone {};
    Zone zone2 {};
    std::int32_t stage = 3;
    std::int32_t got_caterpillar = 0;
    std::int32_t got_grasshopper = 0;
    std::int32_t got_skull = 0;
    std::int32_t sword = 0;
    std::int32_t bait = 0;
    std::int32_t feather_cell = 0;
    std::int32_t second = 0; // 0 none, 2 wanted, 1 present
    std::size_t second_index = 0;
    std::int32_t game_over = 0;
    std::int32_t caught = 0;
    std::int32_t pickup_armed = 0;
    Vec3 player_pos {};
    Vec3 centre_pos {};
    std::int32_t player_view = 0;
    std::int32_t player_ring = 0;
    std::int32_t player_spoke = 0;
    float web_height = 0.0f;
    bool active = false;
    bool loaded = false;

    // Life cycle (web/state.cpp).
    // The web area opens (the Yucatan entry hook of view 198).
    void open(WebHost& host);
    // A view has been entered while the active-puzzle key is 1.
    void entry(WebHost& host);
    // After a saved game was loaded at `view`: the view to resume at.
    std::optional<std::int32_t> load_hook(WebHost& host, std::int32_t view);
    // The engine resets its set pieces: the web is switched off when it runs.
    void reset(WebHost& host);
    void reset_models();
    void stage_from_vars(WebHost& host);
    // (x, y, z) of a view.
    Vec3 position(std::int32_t view) const;

    // Files (web/files.cpp).
    void read_vue(WebHost& host);
    void load_files(WebHost& host);

    // Chase steps (web/chase.cpp).
    void step(WebHost& host);
    std::int32_t chase(WebHost& host, std::size_t index, std::int32_t avoid);
    void heading_to(WebHost& host, std::size_t index, std::int32_t view);
    // Places one creature (`one`) or all as seen from the view.
    void put_at(std::uint8_t fpu, std::int32_t view, bool one, std::size_t index);

    // Ticks, moves and the catch (web/tick.cpp).
    void tick(WebHost& host);
    bool move_click(WebHost& host, std::int32_t dest);
    void catch_end(WebHost& host);

    // Click zones (web/zones.cpp).
    Wide3 creature_pos(std::uint8_t fpu, std::int32_t view, std::size_t index) const;
    void build_quads(std::uint8_t fpu, std::int32_t view);
    bool zone_click(WebHost& host, camera::Camera const& camera, bool& pending);
    bool hover(std::uint8_t fpu, camera::Camera const& camera) const;

    // Drawing (web/draw.cpp): places the creatures, draws their models,
    // rebuilds the zones and ends a catch.
    // `stages` gets the object stages of each creature drawn (web/draw.cpp);
    // without a target nothing is drawn.
    void draw(WebHost& host, qvl3d::warp::View const& view3d, qvl3d::warp::Target* target,
        std::vector<std::vector<qvl3d::warp::ObjectStage>>& stages);
    // Draws every creature again as seen from `view`, for the HD picture;
    // gives the pixels of the target that the drawing may have written.
    // With `later` the faces are added to it instead of drawn.
    qvl3d::warp::PixelBox redraw(std::uint8_t fpu, std::int32_t view, qvl3d::warp::View const& view3d, qvl3d::warp::Target& target,
        std::vector<qvl3d::warp::ObjectStage>& scratch, qvl3d::warp::DeferredFaces* later = nullptr);

private:
    void setup(WebHost& host, std::int32_t view);
    void pickups(WebHost& host, std::int32_t view);
    void leave(WebHost& host);
    void switch_off(WebHost& host);
    // The stun rules: true when the chasers rest at this check.
    bool rests();
    void after_choice(std::size_t index, std::int32_t choice);
    void add(WebHost& host, Creature creature);
    // Draws one slot's model with its pose (the model renderer's part).
    void draw_slot(std::uint8_t fpu, Slot slot, qvl3d::warp::View const& view3d, bool keyed, qvl3d::warp::Target& target,
        std::vector<qvl3d::warp::ObjectStage>& stages, qvl3d::warp::DeferredFaces* later = nullptr);
};

} // namespace quelvara2_engine::engine::web
