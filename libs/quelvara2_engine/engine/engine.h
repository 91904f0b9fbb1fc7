// The game-2 engine: the one object that holds a running game 2 (its files,
// world and view, camera and renderer, scenario script, animations, input and
// clock), the error of its boot, the events it reports, and the operations
// a host drives it with: boot, clock, input and frame passes.
#pragma once

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/camera/look.h"
#include "quelvara2_engine/camera/turn.h"
#include "quelvara2_engine/engine/anim.h"
#include "quelvara2_engine/engine/audio.h"
#include "quelvara2_engine/engine/ui.h"
#include "quelvara2_engine/engine/films.h"
#include "quelvara2_engine/engine/dialogs.h"
#include "quelvara2_engine/engine/game_file.h"
#include "quelvara2_engine/engine/saves.h"
#include "quelvara2_engine/engine/menus.h"
#include "quelvara2_engine/engine/hd.h"
#include "quelvara2_engine/engine/puzzles/placed.h"
#include "quelvara2_engine/engine/puzzles/puzzles.h"
#include "quelvara2_engine/engine/puzzles/marbles_fight.h"
#include "quelvara2_engine/engine/puzzles/canoe.h"
#include "quelvara2_engine/engine/puzzles/web/web.h"
#include "quelvara2_engine/engine/puzzles/web/models.h"
#include "quelvara2_engine/script/script.h"
#include "quelvara2_engine/settings/enhancements.h"
#include "quelvara2_engine/sound/voices.h"
#include "quelvara2_engine/warp/renderer.h"

#include "quelvara2_data/defnames.h"
#include "quelvara2_data/files.h"
#include "quelvara2_data/messages.h"
#include "quelvara2_data/spr.h"
#include "quelvara2_data/wam.h"

#include "quelvara_base/function_ref.h"
#include "quelvara_engine/services/persist.h"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara2_engine::engine {

using quelvara2_data::Q2Files;
using quelvara2_data::spr::SprBank;
using quelvara2_engine::script::Script;

// ---------------------------------------------------------------- errors

enum class EngineErrorKind : std::uint8_t {
    DefnamesMissing, // "scenar\defnames.con not found"
    ChapterMissing,  // the first chapter is missing or has no start
    WamMissing,      // name
    WamInvalid,      // name, reason
    NoView,          // name (the world), view
    WarpMissing,     // name
    WarpInvalid,     // name, reason
    ScriptFailed,    // reason
    GameFile,        // name (the game file the script stopped on), reason
};

struct EngineError {
    EngineErrorKind kind = EngineErrorKind::ChapterMissing;
    std::string name {};
    std::string reason {};
    std::uint32_t view = 0;
    friend bool operator==(EngineError const&, EngineError const&) = default;
};

std::string message(EngineError const& error);

// ---------------------------------------------------------------- events

namespace event {
struct WorldLoaded { std::string name; };
struct ViewEntered { std::uint32_t view; std::string warp; std::uint8_t disc; };
struct ZoneClicked { std::uint32_t view; std::size_t zone; std::int32_t kind; std::int32_t value; };
struct SpriteClicked { std::size_t slot; std::int32_t id; std::int32_t click; };
struct MoveStarted { std::uint32_t target; bool link; bool turn; };
struct Arrival { std::uint32_t from; std::uint32_t view; };
struct Variable { std::string name; std::int32_t value; };
struct Routine { std::string name; };
// What became of a film asked for: started, refused while another plays,
// cut (it cannot be read or decoded), or finished at its end or by a click.
enum class FilmStep : std::uint8_t { Started, Refused, Cut, Finished, Skipped };
struct Film { std::string name; FilmStep step = FilmStep::Started; std::uint32_t frames = 0; };
// A track opened (its file name, track and mark); an empty name: the music stopped.
struct Music { std::string name; std::int32_t track = 0; std::int32_t mark = 0; };
// A sound of the sound table: loaded (voice -1), or started on a voice.
struct Sound { std::string name; std::int32_t slot = -1; std::int32_t voice = -1; };
// A game file the fatal error comes from, as the player is told of it: the
// file ("wam\\tibet.wam") and why it cannot be used.
struct FileFault { std::string file; std::string reason; friend bool operator==(FileFault const&, FileFault const&) = default; };
// The script's error text (for the log), the emergency save and, when the
// error comes from a game file the player can be told of, that file.
struct Fatal { std::string text; std::optional<std::string> save; std::optional<FileFault> file = std::nullopt; };
} // namespace event

using Event = std::variant<event::WorldLoaded, event::ViewEntered, event::ZoneClicked, event::SpriteClicked, event::MoveStarted,
    event::Arrival, event::Variable, event::Routine, event::Film, event::Music, event::Sound, event::Fatal, event::Puzzle>;

// One line such as `ViewEntered { view: 3, warp: "v3.hnm", disc: 1 }`.
std::string debug_text(Event const& event);

// ---------------------------------------------------------------- state

// The engine mode: what a frame pass runs and shows.
enum class LoopType : std::uint8_t { Warp = 0, Video = 1, Dialog = 2, Menu = 3, Message = 4, Picture = 5, Canoe = 6 };

// One thing drawn at the screen centre: a sprite of a bank (0 interface,
// 1 objects, 2 the grid puzzle's, 3 the octopus fight's sight) or a line in 0xAARRGGBB.
struct CentreSprite {
    std::uint8_t bank = 0;
    std::int32_t frame = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(CentreSprite const&, CentreSprite const&) = default;
};
struct CentreLine {
    std::uint32_t colour = 0;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(CentreLine const&, CentreLine const&) = default;
};
using CentreDraw = std::variant<CentreSprite, CentreLine>;

// A sprite at the centre: shown flag, bank selector, object and frame.
struct HandSprite {
    bool shown = false;
    std::uint8_t bank = 0;
    std::int32_t object = 0;
    std::int32_t frame = 0;
};

// The world and the view the player stands in.
struct WorldState {
    quelvara2_data::wam::Wam wam;
    std::string world_name;
    std::uint32_t view = 0;
    std::optional<std::uint32_t> entered_view;
    std::optional<std::pair<std::uint32_t, std::size_t>> hovered_zone;
    Faces faces;
    Faces work_faces;
    // The faces of the view before: the next view decodes into their memory.
    Faces spare_faces;
    // The warp film `faces` were decoded from: a view entered again on the
    // same film keeps them rather than decoding it anew.
    std::vector<std::uint8_t> faces_film;
    std::uint64_t faces_loads = 0; // how many times `faces` was loaded
};

// The view's last drawing by the cube renderer, kept so that a view standing
// still puts the same pixels back instead of drawing the cube again.
struct KeptView {
    // Everything the renderer's output depends on.
    struct From {
        std::uint64_t faces = 0; // the faces' loads
        // The rectangles the place animations were drawn into (face, x, y,
        // width, rows) and their pixels as drawn: the faces are the loaded
        // ones but for these.
        std::vector<std::uint16_t> rects;
        std::vector<std::uint16_t> sprites;
        std::array<std::uint32_t, 13> camera {}; // the matrix, then fx, fy, cx and cy, as bits
        std::size_t width = 0;
        std::size_t height = 0;
        std::size_t pixels = 0; // the frame's
        std::uint8_t fpu = 0;   // the renderer's precision before drawing
        bool shared_clip_points = false;
        friend bool operator==(From const&, From const&) = default;
    };
    std::optional<From> last; // what the last drawing was drawn from
    // Whether `runs`, `picture` and `fpu_after` hold the drawing from `last`
    // (kept while the camera stands still, so that a turning view pays no
    // copy).
    bool kept = false;
    std::vector<warp::WrittenRun> runs;
    std::vector<std::uint16_t> picture; // the frame after the drawing
    std::uint8_t fpu_after = 0;         // the renderer's precision after it
    std::uint64_t drawings = 0;         // the cube drawn, not put back
    std::uint64_t row_drawings = 0;     // put back, then drawn again in the rows of changed animations
};

// What a frame that the host keeps from pass to pass holds, so that a pass
// drawing the same picture over the same base again writes, and tells the
// host, only the rows that can differ. Only a plain 640x480 frame drawn
// straight into is followed; any other pass leaves it unknown.
class KeptFrame {
public:
    // What a followed pass drew its frame over.
    enum class Base : std::uint8_t { View, Menu };

    void set_host_keeps(bool on);
    bool host_keeps() const { return m_host_keeps; }
    // A pass starts on `frame` (null: none); `plain` when it may follow
    // it. What the last pass told becomes unknown.
    void start(std::uint16_t const* frame, std::size_t size, bool plain);
    // Whether this pass is followed.
    bool followed() const { return m_followed; }
    // Whether the frame holds what the last followed pass left in it, drawn
    // over `base` (`generation` telling kept drawings apart) and by nothing
    // else since.
    bool holds(Base base, std::uint64_t generation) const
    {
        return m_held && m_base == base && m_generation == generation;
    }
    // The rows the last followed pass drew over its base, one flag a row.
    std::span<const std::uint8_t> over() const { return m_over; }
    // Ends a followed pass: its frame holds `base` with `over` drawn over
    // it; `changed` gives the rows that may differ from the last pass's
    // picture (none: any row may).
    void close(Base base, std::uint64_t generation, std::span<const std::uint8_t> over, std::optional<std::span<const std::uint8_t>> changed);
    // The rows the last pass changed, one flag a row, or none when any may
    // have changed.
    std::optional<std::span<const std::uint8_t>> changed() const
    {
        return m_known ? std::optional<std::span<const std::uint8_t>>(m_changed) : std::nullopt;
    }
    // Something wrote the frame outside a followed pass.
    void forget() { m_closed = m_held = m_known = false; }
    // A frame left as the last followed pass drew it, in place of a pass:
    // it changed no row.
    void unchanged()
    {
        if (!m_closed)
            return;
        m_changed.assign(m_over.size(), 0);
        m_known = true;
    }

private:
    std::uint16_t const* m_frame = nullptr; // the frame of the last pass
    std::size_t m_size = 0;
    std::vector<std::uint8_t> m_over;
    std::vector<std::uint8_t> m_changed;
    std::uint64_t m_generation = 0;
    Base m_base = Base::View;
    bool m_host_keeps = false;
    bool m_closed = false;   // the last pass was followed to its end
    bool m_held = false;     // this pass's frame holds the last closed one's picture
    bool m_followed = false; // this pass is followed
    bool m_known = false;    // `m_changed` holds for the last pass
};

// Calls `mark` with each face rectangle (face, first column, first row,
// end column, end row; texels of a 512 face) whose animation pixels differ
// between two drawings' sources (rectangles as in KeptView::From, five
// values each, and their pixels one after another); false as soon as
// `mark` gives false.
bool for_changed_rects(std::span<const std::uint16_t> rects_before, std::span<const std::uint16_t> sprites_before,
    std::span<const std::uint16_t> rects_now, std::span<const std::uint16_t> sprites_now,
    quelvara_base::FunctionRef<bool(std::size_t, std::size_t, std::size_t, std::size_t, std::size_t)> mark);

// Where a face rectangle (as `for_changed_rects` gives it) grown by
// `margin` texels on every side shows in the camera's view, as
// `warp::face_part_extent` bounds it.
std::optional<warp::ViewExtent> grown_part_extent(std::size_t face, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1,
    double margin, camera::Mat3 const& m, camera::Camera const& camera, double hidden_nearer);

// Whether such a grown rectangle lies wholly beyond a side of the view
// whose game pixels run from `left` to `right` and `top` to `bottom`: no
// ray of the view meets it, near the eye or not (where its extent cannot
// be bounded).
bool grown_part_beyond(std::size_t face, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1, double margin, camera::Mat3 const& m,
    camera::Camera const& camera, std::array<double, 4> const& sides);

// A move in progress.
struct MoveState {
    std::optional<std::uint32_t> pending_arrival;
    std::optional<std::pair<std::string, std::uint32_t>> pending_link;
    bool move_ready = false;
    std::pair<float, float> arrival_angles { 0.0f, 0.0f };
    std::uint32_t link_from_view = 0;
    std::optional<turn::Turn> turn;
    turn::Zoom zoom;
    bool skip_draw = false;
};

// The engine's copies of script variables, kept with or without a script.
struct ScriptCopies {
    std::int32_t vue = 0;
    std::int32_t lastvue = 0;
    std::int32_t arriveevue = 0;
    std::int32_t cliczone = 0;
    std::int32_t clicobjet = 0;
    std::int32_t clicperso = 0;
    std::int32_t objetenmain = 0;
};

// The clock and the 15 Hz tick.
struct ClockState {
    double clock = 0.0;
    double last_clock = 0.0;
    double next_tick = 0.0;
    double last_tick_clock = 0.0;
    bool tick_due = false;
    std::uint32_t tick_count = 0;
    bool anim_step = false;
    bool cursor_step = false;
    bool tick_marker = false;
};

// The buttons, the pointer and the click waiting for a pass.
struct InputState {
    bool left_down = false;
    bool right_down = false;
    bool clicked = false;
    bool click_pending = false;
    bool double_click = false;
    std::optional<double> last_click;
    std::uint32_t right_state = 0;
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    bool bag_open = false;
    bool subject_request = false;
    std::optional<std::size_t> clicked_sprite;
    std::int32_t cursor_request = 0;
};

// The cursor and the hands shown at the centre.
struct InterfaceState {
    HandSprite cursor;
    HandSprite hand;
    HandSprite second_hand;
    std::int32_t cursor_loop_start = -1;
    std::int32_t cursor_loop_end = -1;
    std::vector<std::int32_t> taken_objects;
};

// ---------------------------------------------------------------- the engine

class ScriptHost;
namespace web {
class EngineHost;
}

class Engine {
public:
    // Boots game 2 from its files: the definitions, the interpreter, the
    // engine, and the first chapter's start.
    static std::expected<std::unique_ptr<Engine>, EngineError> boot(Q2Files files, std::uint8_t precision, std::uint32_t width, std::uint32_t height);
    // The engine without a script; never fails (missing resources are
    // logged and replaced by empty ones).
    static std::unique_ptr<Engine> blank(Q2Files files, std::uint8_t precision, std::uint32_t width, std::uint32_t height, std::uint8_t world);

    Engine(Engine const&) = delete;
    Engine& operator=(Engine const&) = delete;
    ~Engine();

    // Runs the chapter's start walk of a new game.
    std::expected<void, EngineError> start_new_game();

    // ---- services
    // Installs the store of the slots and "quelvr2.cfg" and reads the options from it.
    void set_store(quelvara_engine::SharedStore store);
    // The switches of "settings.ini": the fixes, the arrow keys, the HD options.
    void set_enhancements(enhancements::Enhancements switches)
    {
        m_enhancements = switches;
        using enhancements::BugFix;
        m_audio.fixes = { switches.fix(BugFix::MusicEnd), switches.fix(BugFix::MusicRestart), switches.fix(BugFix::MusicMark) };
        m_renderer.shared_clip_points = switches.fix(BugFix::CubeSeams);
        prepare_hd_memory();
    }
    enhancements::Enhancements const& enhancements() const { return m_enhancements; }
    // The renderer the view is drawn with (its size, precision and seam switch).
    warp::Renderer const& renderer() const { return m_renderer; }
    // How many times the view was drawn by the cube renderer rather than put
    // back from the kept drawing of a view standing still.
    std::uint64_t cube_drawings() const { return m_kept_view.drawings; }
    // How many times a kept drawing was put back and only the rows its
    // changed animations can reach were drawn again (in HD the rows of the
    // window picture), and how many of those were HD drawings.
    std::uint64_t row_drawings() const { return m_kept_view.row_drawings; }
    std::uint64_t hd_row_drawings() const { return m_output.hd.row_drawings; }
    // On, every pass draws the view whole (its HD picture too), as if
    // nothing were kept: tests compare the two ways' pictures.
    void draw_whole_views(bool on) { m_draw_whole = on; }
    std::vector<Event> const& events() const { return m_events; }
    std::vector<Event> take_events() { return std::exchange(m_events, {}); }
    // The twelve voices the game plays through; a host's audio output (or a
    // headless drain) pulls them with `Voices::fill`.
    sound::Voices const& voices() const { return m_voices; }

    // ---- clock and input (called by the host)
    void set_clock(double now);
    void tick();
    void click(double now);
    void release();
    void right_click();
    void right_release();
    // The absolute pointer in engine pixels, kept inside the screen.
    void pointer(std::int32_t x, std::int32_t y);
    // The Escape key, by mode: opens or closes the menu.
    void escape();
    void pointer_moved(std::int32_t dx, std::int32_t dy);
    void mouse_motion(std::int32_t dx, std::int32_t dy);
    std::pair<float, float> angles_deg() const;
    std::string name_of(std::uint8_t section, std::int32_t id) const;

    // ---- frames
    // One frame: the surface pass, the drawing into the frame when one of
    // screen_w × screen_h pixels is given, then the due tick.
    void pass(std::optional<std::span<std::uint16_t>> frame);
    // The current picture without advancing the game.
    void render(std::span<std::uint16_t> frame);
    // On, the host hands every pass the same frame and writes nothing into
    // it between passes: a pass that would draw the same picture again
    // leaves its rows as they are.
    void keep_frame(bool on) { m_kept_frame.set_host_keeps(on); }
    // The rows of the frame the last pass may have changed, one flag a row
    // (none flagged: the picture is the last one), or none when any row
    // may have; only a frame kept by the host is followed.
    std::optional<std::span<const std::uint8_t>> frame_rows() const { return m_kept_frame.changed(); }
    // The last pass left the game's own menu page standing still in a frame
    // the host keeps, at 640×480: until the player does something, later
    // passes draw the same picture and move nothing on but the clock, its
    // ticks and the music. A host may hand such frames to `still_frame`.
    bool waits_for_input() const { return m_menus.waits; }
    // A frame over a page that waits for input, in place of its pass, after
    // `set_clock`: the music is fed and the due tick taken as the pass would
    // have done, so that the clock, the script's counters and the music stay
    // those of a game passed every frame. Nothing otherwise.
    void still_frame();
    // Chooses the 800×600 screen or the 640×480 one, from the next frame on.
    void set_screen_800(bool on);
    std::uint64_t screen_w() const { return m_screen_w; }
    std::uint64_t screen_h() const { return m_screen_h; }
    std::vector<CentreDraw> const& plan() const { return m_plan; }

    // ---- views and navigation
    std::expected<void, EngineError> enter_view(std::uint32_t view, float yaw, float pitch);
    void load_place(std::string_view name);
    // A plain grey panorama in place of one that cannot be used.
    void stand_in_faces();
    bool start_turn(float yaw, float pitch);
    std::vector<CentreDraw> centre_plan(std::int32_t width, std::int32_t height) const;
    // The same into `plan`, whose memory is kept from frame to frame.
    void centre_plan_into(std::vector<CentreDraw>& plan, std::int32_t width, std::int32_t height) const;
    std::optional<std::pair<std::size_t, quelvara2_data::wam::Zone const*>> centre_zone() const;

    // ---- world resources
    void load_animations(std::int32_t view);
    void load_transition_sprites(std::uint32_t view, std::uint32_t target);
    // A sprite bank of the sprite folder; none (logged) when its name leaves
    // the folder or it cannot be read.
    std::optional<SprBank> load_bank(std::string_view name) const;
    bool perso_hidden(std::string_view name) const;
    std::size_t transition_banks() const { return m_transition_banks.size(); }
    // The record that an entity's state record names as its successor.
    std::optional<RecordRef> next_state_record(std::size_t entity, std::size_t record) const;

    // ---- script
    // Runs one command text of the script at once.
    void run_command(std::string_view text);
    void engine_fatal(std::string text);
    void original_fatal(std::string_view text);
    void check_fatal();
    // The error of a script that stopped: the game file it stopped on when
    // there is one (GameFile), its own error otherwise (ScriptFailed).
    EngineError script_error() const;
    std::optional<std::int32_t> script_var_or_lent(std::string_view name) const;
    // Lends the script to `f(script, host)` with the shared state copied in
    // and back, then runs the refused-world step and the fatal check; none
    // without a script.
    // A callable returning nothing gives std::optional<std::monostate>.
    template<class F>
    auto with_script(F&& f);
    bool has_script() const { return m_script != nullptr; }
    Script const* script() const { return m_script.get(); }
    Script* script_mut() { return m_script.get(); }

    // ---- state, read by the host and the tests
    LoopType mode() const { return m_mode; }
    bool quit_requested() const { return m_quit_requested; }
    std::uint8_t player_number() const { return m_player_number; }
    WorldState const& world() const { return m_world; }
    MoveState const& move() const { return m_move; }
    ScriptCopies const& copies() const { return m_copies; }
    ClockState const& clock() const { return m_clock; }
    InputState const& input() const { return m_input; }
    InterfaceState const& interface() const { return m_ui; }
    Anim const& anims() const { return m_anims; }
    Anim& anims_mut() { return m_anims; }
    camera::Camera const& camera() const { return m_camera; }
    camera::Camera& camera_mut() { return m_camera; }
    look::Look& look() { return m_look; }
    std::uint8_t precision() const { return m_camera.fpu; }
    std::uint32_t seed() const { return m_seed; }
    void set_seed(std::uint32_t seed) { m_seed = seed; }
    Q2Files& files() { return m_files; }
    quelvara2_data::defnames::DefNames const& defnames() const { return m_defnames; }
    bool has_interface_bank() const { return m_interface_bank.has_value(); }
    bool has_objects_bank() const { return m_objects_bank.has_value(); }
    quelvara2_data::messages::ObjectNames const& object_names() const { return m_object_names; }
    std::optional<std::string> const& pending_fatal() const { return m_pending_fatal; }
    turn::Zoom const& zoom() const { return m_move.zoom; }
    std::optional<SprBank> const& big_sprite() const { return m_big_sprite; }
    bool has_subject_bank() const { return m_subject_bank.has_value(); }
    std::optional<std::string> const& transition_sound() const { return m_transition_sound; }
    std::int32_t monde() const { return m_world_number; }
    quelvara2_data::wam::Wam& wam_mut() { return m_world.wam; }

    // ---- sound: music, effects, place sounds, music copies and disc requests
    AudioState const& audio() const { return m_audio; }
    AudioState& audio_mut() { return m_audio; }
    // The script's music start: picks a piece of the list and plays it.
    bool start_music_list(std::string_view list);
    // Starts track t at a mark for `count` plays; whether a pause was added.
    bool play_music(std::int32_t track, std::int32_t mark, std::int32_t count);
    // The music pass, run by every frame pass and the script's music step.
    bool music_frame();
    // Runs the music pass until it has nothing more to do (bounded).
    void music_drain();
    void music_open(bool resume);
    void stream_events();
    // One step of the music fade, once a tick.
    void fade_step();
    // The script's music level (percent of the normal level) and stop.
    void music_volume_percent(std::int32_t percent);
    void stop_music();
    std::int32_t fx_attenuation() const;
    std::uint32_t sound_load(std::string_view name);
    void sound_play(std::uint32_t slot, std::size_t voice);
    void sound_free(std::uint32_t slot, std::size_t voice);
    // The script's new sound on the effects voice.
    void new_sound(std::string_view name);
    // Frees the script's sound once the effects voice has stopped.
    void free_done_sound();
    std::uint32_t table_load(std::string_view name, std::uint64_t positional, std::size_t source);
    void place_levels(std::size_t voice, place_sound::Vec3 listener, bool apply_factor, double factor);
    void place_schedule(std::size_t voice);
    void place_sounds_reset();
    // The view entry's steps: the listening position and the view's sources.
    void place_sounds_enter_view();
    // Each view frame: levels and scheduling of the eight place voices.
    void place_sounds_frame();
    // A film of `frames` frames starts: the place sounds glide from the view
    // left to the view entered over the film.
    void place_sounds_film_start(std::uint32_t frames);
    void place_sounds_video_frame();
    void place_sounds_after_video();
    bool copy_music(std::string_view text);
    void delete_copies(std::string_view text);
    void save_copies();
    // Reads "music_copies.txt" of the store (or counts the installation's copies).
    void load_music_copies();
    bool ask_disc(std::uint8_t disc);
    // One frame of a please-wait pause; false when none runs.
    bool wait_frame();
    // ---- interface: cursor, rod, object overlays, inventory bar, subjects, messages
    UiState const& ui() const { return m_ui_state; }
    UiState& ui_mut() { return m_ui_state; }
    // Adds the open overlays' sprites to the pass's interface records.
    void overlay_draw();
    void close_overlays();
    // Paints the pass's interface records into a width × height picture.
    void paint_ui(std::span<std::uint16_t> target, std::size_t width, std::size_t height);
    void rod_frame();
    // A subject-bank sprite centred on (x, y), darkened when `second` is not 0.
    void centred(std::int32_t frame, std::int32_t x, std::int32_t y, std::int32_t second);
    void set_hand_pair(std::int32_t frame, bool shown);
    void set_objetenmain(std::int32_t object);
    void set_hand_pair_bank();
    // The cursor's loop for a zone code and hold, advanced on the tick's step.
    void choose_cursor(std::int32_t code, std::int32_t hold);
    // The script's operations of the interface.
    void bag_layout(std::int32_t count);
    void message_clic(std::string_view argument);
    // Tells Messages.txt when it lacks the message of this id.
    void tell_missing_message(std::span<const std::uint8_t> id);
    void view_big_sprite(std::string_view name);
    // Without a script: an object picked up goes into the engine's own bag.
    void take_into_own_bag(std::int32_t object, std::int32_t sprite);
    // The subject icons of a character, as a click on it opens them.
    void open_subjects(std::int32_t character);
    // ---- films
    // Starts a full-screen film of the film folder; false (the mode
    // unchanged) while a film plays or when it cannot be read or decoded.
    bool start_video(std::string_view name);
    // The next film of the intro chain with its sound track.
    void start_intro();
    // The current film frame and its transition sprites into the picture.
    void draw_video(std::span<std::uint16_t> picture);
    // Finishes the film at once when one is loaded.
    void end_video();
    // Ends the film, returns to the mode before it and tells the script.
    void finish_video();
    // Loads the sound track that the next film plays on voice 2; false when
    // it cannot be read or decoded.
    bool load_film_track(std::string_view name);
    FilmState const& film() const { return m_film; }
    // ---- dialogues with talking heads (engine/dialogs.cpp)
    // A dialogue from the command line: a running one is stopped first.
    std::expected<void, dialog::DialogError> start_dialog(std::int32_t number);
    // Opens a dialogue in the dialogue mode (the script's operation).
    std::expected<void, dialog::DialogError> dial_open(std::int32_t number);
    // Ends the dialogue without telling the script.
    void stop_dialog();
    // Ends the dialogue and tells the script.
    void end_dialog();
    // Builds the dialogue that plays over the next film (none when it cannot).
    void film_dialog_open(std::int32_t number);
    // The film step's turn of the dialogue over a film, once per film frame:
    // its sequencer, the scene behind it and its drawing into the target.
    void film_dialog_pass(std::optional<std::span<std::uint16_t>> target);
    // Whether a film's dialogue is drawn in the current screen.
    bool film_dialog_shown() const;
    // The world's dialogue script and subtitle font, at a world change.
    void load_dialog_texts(std::int32_t world);
    DialogState const& dialogs() const { return m_dialogs; }
    DialogState& dialogs_mut() { return m_dialogs; }
    // Hides the first visible character the running dialogue's list names and
    // shows again the one an earlier list hid, when the list changed.
    void sync_hidden();
    // ---- saves and options (engine/saves.cpp)
    // The game-2 folder of the data folder: its store holds the slots under
    // "save/" and "quelvr2.cfg"; none: nothing can be saved.
    void set_data_dir(std::optional<std::filesystem::path> folder);
    std::optional<std::filesystem::path> const& data_dir() const { return m_saves.data_dir; }
    // Where an entry lives, for messages: its file path, or the name itself.
    std::string stored_name(std::string_view entry) const;
    // Writes "quelvr2.cfg" from the options; false (logged) when it was not written.
    bool write_cfg();
    OptionFields const& options() const { return m_saves.options; }
    void set_options(OptionFields const& options) { m_saves.options = options; }
    quelvara2_data::save::Cfg const& kept_cfg() const { return m_saves.cfg; }
    // The screen size the kept options record asks for, as the menu changes it.
    void set_cfg_screen(std::uint32_t width, std::uint32_t height);
    // The slots of the current player: true when the store wrote the save.
    bool save_slot(std::uint8_t slot) { return write_slot(slot) == menu::SaveOutcome::Written; }
    // The same, saying whether a save not written was told to the player
    // now (the first failure of its file in the run) or before.
    menu::SaveOutcome write_slot(std::uint8_t slot);
    std::expected<void, SaveError> load_slot(std::uint8_t slot);
    void delete_slot(std::uint8_t slot);
    // The headers of the current player's slots; a slot whose file is not a
    // save is kept aside and told, not shown as an empty slot.
    std::vector<std::pair<std::uint8_t, quelvara2_data::save::SaveHeader>> slot_headers();
    // A save entry that cannot be loaded: kept aside, so that no later save
    // replaces it, and the player told which and why.
    void keep_save_aside(std::string const& entry, quelvara_base::Trouble trouble, std::string const& why);
    // The save record of the running game, and the game restored from one.
    quelvara2_data::save::SaveData save_data() const;
    std::expected<void, SaveError> load_data(quelvara2_data::save::SaveData const& data);
    // Closes the set pieces that keep state outside the save record.
    void puzzles_reset();
    SaveState const& saves() const { return m_saves; }
    void set_local_time(std::function<quelvara2_data::save::SystemTime()> clock) { m_saves.local_time = std::move(clock); }
    void set_player_number(std::uint8_t player) { m_player_number = player; }
    // Hands the option fields' levels to the music, the effects and the dialogues.
    void apply_options();
    // ---- the in-game menu (engine/menus.cpp)
    void open_credits();
    void open_main_menu();
    // The main page, then the page of that kind over it (the value is a disc page's disc).
    void open_menu_page(std::uint8_t kind, std::uint8_t value);
    void open_player_menu();
    // One frame of menu mode into a frame of screen_w × screen_h pixels.
    void menu_pass(std::optional<std::span<std::uint16_t>> frame);
    // Whether the music's state needs no pass of its own to move on.
    bool steady_music() const;
    void set_escape_held(bool held) { m_menus.escape_held = held; }
    // The page the menu shows, none when it is closed.
    std::optional<menu::PageKind> menu_page() const;
    MenuState const& menus() const { return m_menus; }
    // ---- HD output and the 800×600 screen's back buffer (engine/hd.cpp)
    // The host's HD output for the next passes: on (with a scale not 0),
    // the scale in sixteenths and the side columns.
    void set_hd_output(bool on, std::uint64_t scale, std::uint64_t side);
    HdState const& hd() const { return m_output.hd; }
    HdState& hd_mut() { return m_output.hd; }
    // The view is drawn in HD: the HD switch, the host's HD output and a 640×480 renderer.
    bool hd_drawing() const;
    // The six HD option bytes in the order of their settings keys.
    std::array<std::uint8_t, 6> hd_option_bytes() const;
    // Makes the next HD drawing of the view draw again (a drawing painted over the layer).
    void invalidate_hd_view();
    // Draws the published texts sharp over a composed window picture of
    // rows of `stride` pixels, the game picture placed at `rect`.
    void draw_hd_texts_top(std::span<std::uint32_t> target, std::size_t stride, quelvara_engine::hd::PictureRect rect, std::uint8_t alpha) const;
    // ---- pauses in play: the please-wait page and the disc page (engine/pauses.cpp)
    // A please-wait pause runs: the input operations hold their input back.
    bool input_held() const { return m_audio.media.wait_frames != 0; }
    // ---- set pieces: the puzzle hooks (engine/puzzles/)
    // After a view entry: the entry code of the view's set piece.
    void entry_hooks();
    // A panorama click on a zone of the current view; true when a set piece took it.
    bool puzzle_hooks(std::size_t zone_ref, quelvara2_data::wam::Zone const& zone);
    // The end of a panorama pass while a set piece is active: whether a
    // handler ran, and the first one's routine.
    std::pair<bool, std::uint32_t> puzzle_tick();
    void move_end_without_view();
    // Leaving game 2: the options record goes to the store.
    void at_exit();
    // The #OBJETS# id of a name; an unknown name is a fatal script error.
    std::optional<std::int32_t> object_index(std::string_view name);
    // The active-puzzle key of the save record.
    std::int32_t puzzle_key() const;
    void set_puzzle_key(std::int32_t key);
    PuzzleState const& puzzles() const { return m_puzzles; }
    // The view shake (step 1, two cycles, 76 degrees), one step of it, and the
    // camera put back upright with the normal field of view.
    void start_shake();
    void shake_step();
    void camera_reset();
    // The hand, the second hand and the cursor override at a point.
    std::vector<CentreSprite> hand_and_cursor(std::int32_t x, std::int32_t y) const;
    // The blackbird's click (every click in its view) and its song menu,
    // drawn every frame while it is open.
    void blackbird_click();
    void blackbird_menu_draw();
    // ---- set-piece sprites: the souls and the octopus load theirs (engine/puzzles/load_soul.cpp)
    // An entity state's animated sprite in a new slot of the view (source
    // and next state recorded): its index, none when the state is missing or
    // its file cannot be read, parsed or loaded.
    std::optional<std::size_t> load_soul(std::size_t entity, std::size_t state);
    // ---- the fireflies, the marble grids and the octopus fight (engine/puzzles/)
    void fireflies_click(quelvara2_data::wam::Zone const& zone);
    void grid_entry(std::size_t grid);
    void grid_click(std::size_t grid, std::int32_t zone);
    void grid_leave(std::size_t grid);
    // The marbles in hand as the cursor: every drawn frame while the grids are active.
    void grids_cursor();
    void octopus_entry();
    // Leaves the fight; harmless when none is active.
    void octopus_quit();
    void octopus_tick();
    // What the draw pass draws at the centre while the fight is active (the
    // sight bank is bank 3), none otherwise.
    std::optional<std::vector<CentreDraw>> octopus_cursor(std::int32_t width, std::int32_t height);
    MarblesFight const& marbles_fight() const { return m_marbles_fight; }
    MarblesFight& marbles_fight_mut() { return m_marbles_fight; }
    // The sprite under the sight as the drawing picked it (a test stands in for the drawing).
    void set_sight_sprite(std::optional<std::size_t> slot) { m_input.clicked_sprite = slot; }
    // ---- the canoe set piece (engine/puzzles/canoe.cpp)
    // Builds the canoe puzzle and switches to the canoe mode; nothing while it runs.
    void start_canoe();
    // Leaves the canoe mode: the mode before it comes back with its view size.
    void canoe_quit();
    CanoeState const& canoe_state() const { return m_canoe; }
    // ---- the spider web (engine/puzzles/web/)
    web::Web const& web() const { return m_web; }
    web::Web& web_mut() { return m_web; }
    // Runs `f` on the web moved out of the engine, with the engine as its host.
    void with_web(quelvara_base::FunctionRef<void(web::Web&, web::WebHost&)> f);
    // The web's frame: places its creatures, draws them, rebuilds its zones.
    void web_draw(std::optional<std::span<std::uint16_t>> frame);
    // ---- turtles, statues, souls, skull niche and mandalas (engine/puzzles/)
    // The mandalas' solution: a heading, one line a mandala, an empty line.
    std::vector<std::string> mandala_solution_log() const;
    PlacedPieces const& placed() const { return m_placed; }
    std::array<std::int32_t, 4> soul_ids() const;

private:
    friend class ScriptHost;
    friend class EngineMenuHost;

    Engine(Q2Files files, std::uint8_t precision, std::uint32_t width, std::uint32_t height);
    void construct(std::uint8_t world);

    void emit(Event event) { m_events.push_back(std::move(event)); }

    // Lending.
    // Copies the shared state in; gives the script's cursor record before the call.
    std::pair<bool, std::int32_t> lend_in(Script& s);
    void lend_back(Script& s, std::pair<bool, std::int32_t> cursor_before);
    void after_loan();
    // Tells the chapter file that lacks the label a jump asked for.
    void tell_missing_label();
    void after_refused_place();
    // What entering a view resets: the view copy, the look's limits, the
    // click copies, the hands and the pending click.
    void per_view_reset();
    void save_emergency();
    void set_cliczone(std::int32_t value);

    // Clock.
    double next_tick_after(double last) const;
    bool turn_or_look();
    void refresh_hovered_zone();
    std::optional<std::pair<std::uint32_t, std::size_t>> zone_under_centre() const;

    // Navigation.
    void link_setup(std::uint32_t target);
    void move_setup(quelvara2_data::wam::Zone const& zone);
    void complete_move();
    void cancel_move_toward(quelvara2_data::wam::Zone const& zone);
    std::pair<float, float> aim_at(quelvara2_data::wam::Zone const& zone) const;
    void empty_hand();

    // Frames.
    void sync_surface();
    void reset_view_size();
    void pass_surface(std::optional<std::span<std::uint16_t>> frame, bool plain = false);
    void draw_scene(std::span<std::uint16_t> frame);
    void draw(std::optional<std::span<std::uint16_t>> frame);
    void draw_plan(std::span<std::uint16_t> frame);
    void warp_pass(std::optional<std::span<std::uint16_t>> frame);
    void zone_click();
    void sprite_click();
    void anim_tick();
    // The view drawn by the cube renderer from the work faces, the place
    // animations drawn into them at `drawn`.
    // With `changed` (one flag a row): a frame that holds the kept drawing
    // with the last pass's interface over it has only those rows and the
    // ones the view changed put back, and `changed` flags them; false when
    // it holds no such picture, or the view was drawn otherwise.
    bool render_faces(std::span<std::uint16_t> frame, std::span<const FaceRect> drawn, std::vector<std::uint8_t>* changed = nullptr);
    // Flags the rows the centre plan (`plan`) or the interface records
    // draw into; false when one of them cannot be bounded (a line of text).
    bool mark_drawn_over(std::vector<std::uint8_t>& rows, bool plan) const;
    SprBank const* ui_bank(std::uint8_t selector) const;
    // Marks in the renderer's rows those that the face rectangles changed
    // between two drawings' sources can reach; false when they cannot be
    // bounded (the view is then drawn whole).
    bool mark_view_rows(KeptView::From const& before, KeptView::From const& now, camera::Mat3 const& m);

    // Files and the game.
    Q2Files m_files;
    quelvara2_data::defnames::DefNames m_defnames;
    quelvara2_data::messages::ObjectNames m_object_names;
    std::optional<SprBank> m_interface_bank;
    std::optional<SprBank> m_objects_bank;
    std::vector<SprBank> m_transition_banks;
    std::optional<SprBank> m_subject_bank;
    std::optional<SprBank> m_big_sprite;
    std::optional<std::string> m_transition_sound;
    std::int32_t m_world_number = 0;

    // The world and the panorama.
    WorldState m_world;
    MoveState m_move;
    camera::Camera m_camera;
    warp::Renderer m_renderer;
    KeptView m_kept_view;
    KeptFrame m_kept_frame;
    std::vector<std::uint8_t> m_rows_changed; // a followed pass's, before it closes
    std::vector<std::uint8_t> m_rows_over;
    bool m_draw_whole = false;
    look::Look m_look;
    Anim m_anims;
    bool m_anims_running = false;
    std::uint32_t m_seed = 0;

    // The screen.
    std::uint64_t m_screen_w = 0;
    std::uint64_t m_screen_h = 0;
    std::uint64_t m_draw_w = 0;
    std::uint64_t m_draw_h = 0;
    std::uint32_t m_screen_setting_w = 0;
    std::uint32_t m_screen_setting_h = 0;
    bool m_full_size = true;
    bool m_frame_drawn = true;
    std::vector<CentreDraw> m_plan;
    LoopType m_mode = LoopType::Warp;

    // The script and its copies.
    std::unique_ptr<Script> m_script;
    std::optional<std::vector<std::int32_t>> m_lent_vars;
    std::optional<std::string> m_pending_fatal;
    std::optional<std::string> m_refused_world;
    // The world file the last world change could not load, and why; the
    // game file a fatal error comes from.
    std::optional<event::FileFault> m_world_failure;
    std::optional<event::FileFault> m_fatal_file;
    // The chapter file whose text the script holds, as the read named it.
    std::string m_chapter_read;
    ScriptCopies m_copies;
    std::unique_ptr<script::host::Host> m_host; // the engine as the script's host

    // Clock, input and interface.
    ClockState m_clock;
    InputState m_input;
    InterfaceState m_ui;

    // Life and services.
    bool m_quit_requested = false;
    bool m_fatal_handled = false;
    std::uint8_t m_player_number = 0;
    quelvara_engine::SharedStore m_store;
    enhancements::Enhancements m_enhancements;
    sound::Voices m_voices;
    std::vector<Event> m_events;

    // Sound: music, effects, place sounds, music copies and disc requests.
    AudioState m_audio;
    // Interface: cursor, rod, object overlays, inventory bar, subjects, messages.
    void load_ui_texts();
    // The zone under the centre when it belongs to the entered view.
    quelvara2_data::wam::Zone const* hovered_zone_of_view() const;
    void overlay_click();
    void cursor_record();
    void message_pass(std::optional<std::span<std::uint16_t>> frame);
    void picture_pass(std::optional<std::span<std::uint16_t>> frame);
    void bag_draw();
    void bag_take(std::size_t entry);
    bool open_overlay(std::int32_t object);
    void subjects_draw();
    void subjects_click();
    std::int32_t ui_var(std::string_view name) const;
    void set_ui_var(std::string_view name, std::int32_t value);
    UiState m_ui_state;
    // Films.
    void video_pass(std::optional<std::span<std::uint16_t>> frame);
    void advance_film();
    void enter_mode(LoopType mode);
    std::vector<std::size_t> transition_sprites_drawn(std::uint32_t frame) const;
    void film_track_play();
    void film_track_free();
    FilmState m_film;
    // Dialogues with talking heads (engine/dialogs.cpp).
    DialogState m_dialogs;
    void dialog_pass(std::optional<std::span<std::uint16_t>> frame);
    void dialog_frame_look();
    void dialog_tick();
    void dialog_scene(std::optional<std::span<std::uint16_t>> frame);
    void draw_dialog_frame(std::span<std::uint16_t> frame);
    void draw_dialog(dialog::Dialog& d, std::span<std::uint16_t> frame);
    // The texel under the drawing's centre, for the animations' drawing.
    Pick centre_pick() const;
    void dialog_drawing_size(bool full_size);
    // The music under a dialogue: the music player's dialogue flag and the
    // volume ramp re-aimed at `percent` (none for -1).
    void dialog_music(bool ducked, std::int32_t percent);
    // Saves and options (engine/saves.cpp).
    SaveState m_saves;
    // The in-game menu (engine/menus.cpp).
    bool enter_menu_loop();
    void leave_menu_loop(bool pending_click);
    void menu_click();
    std::unique_ptr<menu::Menu> take_menu();
    void open_page(menu::PageKind kind);
    MenuState m_menus;
    // HD output and the 800×600 screen's back buffer (engine/hd.cpp).
    void hd_pass_begin();
    // Before the first view drawn in HD: starts taking and writing the
    // memory its drawing needs at the host's scale (the layer, the padded
    // and prepared faces) on a thread of its own, so that neither the pass
    // that switches HD on nor the first HD pass writes fresh memory; takes
    // that memory once it is ready.
    void prepare_hd_memory();
    // Takes the memory written ahead, waiting for the rest of its writing
    // when `wait` (the first HD drawing needs it); without `wait` only when
    // it is ready.
    void take_hd_memory(bool wait);
    // Draws the view in HD after the cube renderer drew `picture`;
    // `changed_rows`, when given, flags the rows of it that can differ from
    // the last pass's scene in the same memory.
    void hd_scene(std::span<const std::uint16_t> picture, camera::Mat3 const& m, KeptView::From const& faces,
        std::optional<std::span<const std::uint8_t>> changed_rows = std::nullopt);
    // Marks the rows of the HD layer that the face rectangles changed since
    // its last drawing can reach; false when they cannot be bounded.
    bool mark_hd_rows(KeptView::From const& faces, camera::Mat3 const& m);
    void hd_pass_end(std::optional<std::span<const std::uint16_t>> picture);
    // The rows of each face that can differ from the faces the HD panorama
    // took last, when known.
    std::optional<hd::HdPanorama::FaceRows> changed_face_rows(KeptView::From const& faces) const;
    // Notes the layer rows that a drawing of rows alone wrote since the
    // count of changes `since`, and the rows of the base that can have
    // changed with them, after those noted `before` if they end there.
    void note_layer_rows(std::optional<HdState::LayerRows> before, std::uint64_t since, std::pair<std::size_t, std::size_t> base_rows);
    // Makes ready to keep the layer's pixels in `box` before a drawing
    // paints over them (the web's models), for the next frame to put back;
    // a layer already painted over keeps nothing.
    void keep_under_models(qvl3d::warp::PixelBox const& box);
    // Keeps the pixels of the tile's rows that the models' composition may
    // write (their drawn columns inside the box), before it writes them.
    // Each tile keeps its own rows: the HD workers call it at once.
    void keep_under_tile(qvl3d::warp::Tile const& tile);
    // Puts the kept pixels back into the layer painted over; false (the view
    // to be drawn again) when none are kept for it.
    bool put_back_under_models();
    // The capture record a dialogue drawing fills for the HD composition, or none.
    dialog::DialogHd* hd_dialog_capture();
    // Composes a captured dialogue frame (`picture`, as drawn) at window resolution.
    void hd_dialog_compose(std::span<const std::uint16_t> picture);
    // Lends the 640×480 back buffer to `draw` and, when it answers true,
    // scales it into the 800×600 frame whose rows are `pitch` apart.
    void through_back(std::span<std::uint16_t> frame, std::size_t pitch, std::function<bool(std::span<std::uint16_t>)> const& draw);
    OutputState m_output;
    // Pauses in play: the please-wait page and the disc page (engine/pauses.cpp).
    // Each hold_* keeps the input of a pause and answers whether it did.
    bool hold_escape();
    bool hold_pointer(std::int32_t x, std::int32_t y);
    bool hold_moves(std::int32_t dx, std::int32_t dy, bool motion);
    bool hold_button(bool left, bool down);
    void wait_pass(std::optional<std::span<std::uint16_t>> frame);
    void open_disc_page();
    // Builds a page over the play with the engine as the menu's host.
    void build_over_play(menu::Menu& menu, menu::PageKind kind, std::uint8_t disc, bool cursor);
    // Set pieces (engine/puzzles/).
    std::string current_view_name() const;
    std::int32_t object_in_hand() const;
    std::int32_t cliczone_now() const;
    void puzzle_event(event::PuzzleStep step, std::uint32_t routine, std::int32_t a = 0, std::int32_t b = 0, std::string name = {});
    void routine_event(std::uint32_t routine);
    void puzzle_not_ported(std::uint32_t routine);
    // Logs the text under the set piece's target and hands it to the script as its fatal error.
    void puzzle_fatal(std::string_view target, std::string const& text);
    // The #OBJETS# id of a name; an unknown name is the fatal error, logged under the target.
    std::optional<std::int32_t> puzzle_object(std::string_view target, std::string_view name);
    void drop_cursor_override();
    bool chinese_click(std::size_t zone_ref, std::string_view view_name, std::uint32_t view, quelvara2_data::wam::Zone const& zone);
    bool yucatan_click_on(bool record_click, std::size_t zone_ref, std::string_view view_name, std::uint32_t view, quelvara2_data::wam::Zone const& zone);
    std::optional<std::int32_t> statue_name_id(std::uint8_t section, std::string_view section_name, std::string_view name);
    void statue_click(quelvara2_data::wam::Zone const& zone);
    std::optional<std::int32_t> stars_var(std::string_view name);
    void stars_entry();
    void stars_click(std::int32_t kind, std::int32_t position);
    void stars_win_test();
    void cross_entry();
    void cross_click(std::int32_t place);
    std::optional<std::size_t> chest_find(std::int32_t object);
    void chest_hold(std::size_t slot);
    void chest_entry();
    void chest_click(std::int32_t zone);
    bool chest_step(std::int32_t zone);
    // The id of an object and its slot in the chest's views.
    std::optional<std::pair<std::int32_t, std::size_t>> chest_slot_of(std::string_view name);
    bool dragon_hide_pearls();
    void ogham_entry();
    std::pair<bool, bool> ogham_click(std::int32_t zone);
    void blackbird_entry();
    void blackbird_leave();
    // The song menu's row under a point: 0 to 4, -1 outside.
    std::int32_t blackbird_row(std::int32_t x, std::int32_t y) const;
    void blackbird_menu_pass();
    std::optional<std::int32_t> dragon_find(std::string_view name);
    void dragon_add(std::string_view name, std::int32_t amount);
    void dragon_set(std::string_view name, std::int32_t value);
    std::int32_t dragon_var(std::string_view name) const;
    AnimSlot* puzzle_slot(std::int32_t slot);
    void dragon_sound();
    void dragon_low_clouds();
    bool dragon_transparent(std::int32_t side);
    void dragon_state();
    void dragon_entry();
    void dragon_click(quelvara2_data::wam::Zone const& zone);
    void dragon_tick();
    std::optional<std::int32_t> wheels_object(std::string_view name);
    void set_wheels_var(std::string_view name, std::int32_t value);
    void wheels_entry();
    void wheels_click(quelvara2_data::wam::Zone const& zone);
    void wheels_check();
    PuzzleState m_puzzles;
    // Set-piece sprites (engine/puzzles/load_soul.cpp): a read sprite into a
    // new slot; none, the engine's fatal error, when the view holds 34.
    std::optional<std::size_t> spw_load(
        std::string name, Spw spw, std::int32_t kind, std::int32_t id, std::int32_t sprite, std::array<std::int32_t, 12> const& params);
    // The fireflies, the marble grids and the octopus fight (engine/puzzles/).
    bool grid_step(std::size_t grid, std::int32_t zone);
    void grid_fatal(std::string const& text);
    void grid_bank_free();
    // The sprite bank of a centre entry's bank number, none when it has none.
    SprBank const* centre_bank(std::uint8_t bank) const;
    void octopus_scan();
    void octopus_command(std::string const& text);
    void octopus_write(std::string const& name, std::int32_t value, bool add);
    void octopus_fatal(std::string const& text);
    std::optional<std::size_t> octopus_body_slot(std::int32_t number, std::int32_t anum);
    void octopus_hide_all(std::size_t tentacle);
    // The inventory entry of "CRISTAL_ENGLOUTI", none when it is not carried.
    std::optional<std::size_t> octopus_crystal();
    MarblesFight m_marbles_fight;
    // The canoe set piece (engine/puzzles/canoe.cpp).
    void canoe_pass(std::optional<std::span<std::uint16_t>> frame);
    CanoeState m_canoe;
    // The spider web (engine/puzzles/web/).
    friend class web::EngineHost;
    web::Web m_web;
    std::array<std::optional<web::ModelRef>, web::kSlots> m_web_models {};
    // Turtles, statues, souls, skull niche and mandalas (engine/puzzles/).
    // The id of a name of a definitions section; a missing one is the fatal
    // error "DefName_GetIdName: ..." logged under the target.
    std::optional<std::int32_t> named_id(std::string_view target, std::uint8_t section, std::string_view name);
    void ring_fatal(std::string const& text);
    std::optional<std::int32_t> ring_name_index(std::uint8_t section, std::string_view name);
    std::optional<std::size_t> ring_slot();
    void set_ring_count(std::int32_t count);
    // False, the ring stopped and its frame brought into its frames, when it has none or stands outside them.
    bool ring_in_range(AnimSlot& slot, std::int32_t frame);
    void turtle_entry(std::uint32_t view);
    void turtle_click(std::uint32_t view, std::int32_t zone);
    void turtle_tick(std::uint32_t view);
    std::optional<std::int32_t> figurine_name_id(std::uint8_t section, std::string_view name);
    std::optional<std::size_t> figurine_slot(std::int32_t owner, bool on_target);
    bool figurine_on_target(std::int32_t i);
    void figurines_entry();
    void figurines_click(quelvara2_data::wam::Zone const& zone);
    void figurines_check();
    void soul_delay(std::size_t slot);
    void souls_entry(std::uint32_t view);
    void souls_tick(std::uint32_t view);
    void skull_entry();
    void skull_click(quelvara2_data::wam::Zone const& zone);
    void mandala_hook(std::optional<std::string> const& zone_name);
    PlacedPieces m_placed;
    // The web's models drawn in the panorama (engine/puzzles/web/draw.cpp).
    web::DrawBuffers m_web_draw;
};

// The world's objects sprite bank (worlds 1 to 6), or none.
std::optional<SprBank> load_objects_bank(Q2Files const& files, std::uint8_t world);
// The parsed world file, or its error.
std::expected<quelvara2_data::wam::Wam, EngineError> load_wam(Q2Files const& files, std::string_view name);
// The world number of a world that a link can enter, or none.
std::optional<std::int32_t> world_number(std::string_view file);

// ---------------------------------------------------------------- lending

template<class F>
auto Engine::with_script(F&& f)
{
    using R = std::invoke_result_t<F&, Script&, script::host::Host&>;
    using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    if (!m_script)
        return std::optional<Out>();
    std::unique_ptr<Script> lent = std::move(m_script);
    std::pair<bool, std::int32_t> const cursor_before = lend_in(*lent);
    std::optional<Out> result;
    if constexpr (std::is_void_v<R>) {
        f(*lent, *m_host);
        result.emplace();
    } else {
        result.emplace(f(*lent, *m_host));
    }
    lend_back(*lent, cursor_before);
    m_script = std::move(lent);
    after_loan();
    return result;
}

} // namespace quelvara2_engine::engine
