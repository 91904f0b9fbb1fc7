// The engine object of game 3 and of the 2004 edition of game 4: built from
// the game files with its fix switches, it owns the frame picture, the
// configuration, the definitions, the scenario script (lent to every script
// call, the game acting as the interpreter's host), the world file, the
// camera and the mixer. The host steps it once a frame; it runs headless.
#pragma once

#include "quelvara2_data/defnames.h"
#include "quelvara2_data/wam.h"
#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/camera/look.h"
#include "quelvara2_engine/camera/turn.h"
#include "quelvara2_engine/script/hand_over.h"
#include "quelvara2_engine/script/host.h"
#include "quelvara2_engine/script/script.h"
#include "quelvara3_data/coord.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/save.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_engine/core/audio.h"
#include "quelvara3_engine/core/draw.h"
#include "quelvara3_engine/core/fixes.h"
#include "quelvara3_engine/core/overlay.h"
#include "quelvara3_engine/core/px.h"
#include "quelvara3_engine/core/sounds.h"
#include "quelvara3_engine/core/run_state.h"
#include "quelvara3_engine/core/startup.h"
#include "quelvara3_engine/core/subtitles.h"
#include "quelvara3_engine/core/surface.h"
#include "quelvara3_engine/core/views.h"
#include "quelvara3_engine/dialog/playback.h"
#include "quelvara3_engine/dialog/tables.h"
#include "quelvara3_engine/film/films.h"
#include "quelvara3_engine/hooks/puzzles.h"
#include "quelvara3_engine/menu/model.h"
#include "quelvara3_engine/menu/mode.h"
#include "quelvara3_engine/place_anim/slots.h"
#include "quelvara3_engine/tidefall2004/bink_game.h"
#include "quelvara3_engine/tidefall2004/host_ops2004.h"
#include "quelvara3_engine/tidefall2004/puzzles2004.h"
#include "quelvara3_engine/tidefall2004/zones2004.h"
#include "quelvara3_engine/tidefall2004/dialog_pictures2004.h"
#include "quelvara3_engine/tidefall2004/dialog2004.h"
#include "quelvara3_data/tidefall2004/dialog.h"
#include "quelvara3_engine/tidefall2004/films2004.h"
#include "quelvara3_engine/tidefall2004/sound2004.h"
#include "quelvara3_engine/tidefall2004/tangage.h"
#include "quelvara_base/file_notice.h"
#include "quelvara3_engine/tidefall2004/carte2004.h"
#include "quelvara3_engine/tidefall2004/inventory2004.h"
#include "quelvara_base/log.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara3_engine::core {

using quelvara2_engine::script::Script;
namespace host = quelvara2_engine::script::host;

// The game's mode, one byte in this order.
enum class Mode : std::uint8_t { Intro, Warp, Video, Inventory, Subjects, Dialog, Menu, Screen, Puzzle2004, Carte2004, Idle };
std::string_view name(Mode mode);

// Why a game could not be built.
struct GameError {
    enum class Kind : std::uint8_t {
        NotFound, // `text`: the game path, with backslashes
        Script,   // `text`: the definitions' or the script's message
        Unreadable, // `text`: the game path and why it cannot be read
    };
    Kind kind = Kind::NotFound;
    std::string text;

    // "{path}: not found", "{path}: {reason}: check the game's copy, or
    // install it again" or "script: {message}".
    std::string message() const;
    friend bool operator==(GameError const&, GameError const&) = default;
};

// One line the game logged, kept in its event log.
struct Logged {
    quelvara_base::log::Level level = quelvara_base::log::Level::Info;
    std::string text;
    friend bool operator==(Logged const&, Logged const&) = default;
};

namespace hooks {
struct Hx;
}

class Game final : public host::Host {
public:
    // Builds the game from its files with the packed fix switches.
    static std::expected<Game, GameError> with_fixes(quelvara3_data::Q3Files files, std::uint32_t fixes);
    // The switches the 2004 edition is opened with.
    static std::expected<Game, GameError> make(quelvara3_data::Q3Files files) { return with_fixes(std::move(files), kDefaultFixes); }
    Game(Game&&) = default;
    Game& operator=(Game&&) = default;
    // Gives its flat cubes to the next game built (px::keep_flat_cube).
    ~Game() override;

    // ---- What the host and the tests read ----
    bool is_2004() const { return m_files.tidefall_source() != nullptr; }
    Mode mode() const { return m_mode; }
    std::uint64_t view_width() const { return m_view_w; }
    std::uint64_t view_height() const { return m_view_h; }
    px::Surface const& surface() const { return m_surface; }
    // The rows of the surface that may differ from it at the last call, one
    // flag a row; none when any row may. A host that shows only changed
    // pictures calls it once after each step and compares those rows only;
    // called so, a still view's frame puts back and draws only the rows
    // its last frame drew over the panorama.
    std::optional<std::span<const std::uint8_t>> picture_rows() { return m_draw.rows.close(m_surface.stamp()); }
    // The last step left game 3's menu page standing still: until the
    // player does something, later steps draw the same picture and give no
    // event, and a host may leave them to the next event. The script's
    // ticks meanwhile only count time, which the next step catches up.
    bool waits_for_input() const { return m_menu_mode.still; }
    Startup const& startup() const { return m_startup; }
    Fixes const& fixes() const { return m_fixes; }
    // The load rows' switch, which the packed switches cannot carry (the
    // host reads it from settings.ini).
    void set_fix_load_rows(bool on) { m_fixes.load_rows = on ? 1 : 0; }
    // Off: the land of the dead's chest draws new feather weights at every set-up.
    void set_fix_feather_weights(bool on) { m_fixes.feather_weights = on ? 1 : 0; }
    // The panorama's faces meet without a gap (both editions).
    void set_fix_cube_seams(bool on) { m_fixes.cube_seams = on ? 1 : 0; }
    // Off: a passage the camera already faces waits for a turn that never runs.
    void set_fix_faced_passage(bool on) { m_fixes.faced_passage = on ? 1 : 0; }
    std::uint8_t edition_variant() const { return m_edition_variant; }
    bool thumbnail_straight() const { return m_thumbnail_straight; }
    std::size_t face_edge() const { return is_2004() ? px::kCubeEdge2004 : px::kCubeEdge; }
    bool has_interface_bank() const { return m_interface.has_value(); }
    Audio const& audio() const { return m_audio; }
    quelvara2_engine::camera::Camera const& camera() const { return m_camera; }
    std::int32_t world() const { return m_world; }
    std::int32_t current_cd() const { return m_current_cd; }
    quelvara2_data::wam::Wam const* wam() const { return m_wam ? &*m_wam : nullptr; }
    std::string const& wam_name() const { return m_wam_name; }
    std::optional<quelvara3_data::coord::Coord> const& coords() const { return m_coords; }
    bool quit() const { return m_quit; }
    Script const* script() const { return m_script.get(); }
    // The latest lines the game logged, at most kEventLogLines of them.
    std::vector<Logged> const& events() const { return m_events; }
    // The event log given to the caller and emptied.
    std::vector<Logged> take_events() { return std::exchange(m_events, {}); }
    // When the event log holds this many lines its older half is dropped,
    // so that a long session does not grow it without end.
    static constexpr std::size_t kEventLogLines = 4096;
    std::optional<std::vector<std::string>> const& trace() const { return m_trace; }
    // Lets the trace list collect its lines (nothing in the game does).
    void start_trace() { m_trace.emplace(); }
    // Appends a line to the trace list while it is present.
    void tr(std::string line)
    {
        if (m_trace)
            m_trace->push_back(std::move(line));
    }
    // The animation line "anim {entity} {a} {b} {c}"; an entity without a
    // name is written "{kind}#{index}".
    void tr_entity(std::string_view name, std::int32_t kind, std::int32_t index, std::int32_t a, std::int32_t b, std::int32_t c);
    // Warns "not ported yet: {message}" the first time each message comes.
    void not_ported(std::string_view message);

    // ---- Cube panoramas ----
    // The view's cube: decoded, the debug colours when absent, or a grey
    // cube (with a warning naming the file) when present but undecodable.
    // Changes nothing in the game.
    std::optional<px::Faces> read_cube(std::string_view name) const;

    // ---- Script entries ----
    void run_command(std::string_view command);
    bool new_game();
    // The next random value, 0 to 32767.
    std::int32_t script_rand();
    // A value the dialogue camera hands to the next script call.
    void set_pending_value(float value) { m_pending_value = value; }
    // Asks that NUMFRAMEVIDEO be set to 0 after the next script call.
    void request_numframevideo_reset() { m_reset_numframevideo = true; }

    // ---- Frame step ----
    // One redraw at `now` seconds of the host's clock.
    void step(double now);
    void skip();
    double script_clock() const { return m_clock.script; }
    std::uint32_t ticks() const { return m_clock.ticks; }
    float camera_accumulator() const { return m_clock.accumulator; }

    // ---- Host (the interpreter acts on the game through these) ----
    std::optional<std::vector<std::uint8_t>> read_chapter(std::uint8_t chapter) override;
    bool load_wam(std::string_view name) override;
    bool has_view(std::int32_t view) override;
    // A view the script asked for that the world lacks: when the world file
    // was cut short (the view lost with its end), the file is told.
    void view_missing(std::int32_t view) override;
    void enter_view(std::int32_t view, float yaw, float pitch) override;
    void enter_view_with_vars(std::int32_t view, std::span<std::int32_t> vars, float yaw, float pitch) override;
    void enter_view_with_script(std::int32_t view, Script& script, float yaw, float pitch) override;
    void turn_now(std::int32_t vertical, float angle) override;
    void anim(host::AnimOp const& op) override;
    std::optional<std::int32_t> anim_frame(std::int32_t owner) override;
    std::optional<std::int32_t> slot_frame(std::int32_t, std::int32_t) override { return 0; }
    void new_sound(std::string_view name) override;
    bool start_music(std::string_view name) override;
    void stop_music() override;
    void start_music_2004(std::string_view text) override;
    bool play_cinema_2004(std::string_view argument) override;
    void stop_music_2004(std::string_view text) override;
    void fade_music_2004(std::string_view text) override;
    void tangage_warp_2004(std::int32_t on, std::array<std::int32_t, 6> const& values) override;
    void dial_2004(std::string_view text) override;
    std::optional<std::int32_t> player_name_2004(std::string_view name) override;
    std::int32_t perso_frame_2004(std::int32_t id) override;
    void play_voice_2004(std::array<std::int32_t, 5> const& voice) override;
    bool set_monde(std::int32_t world) override;
    bool change_cd(std::int32_t) override { return true; }
    void change_cd_2004(std::int32_t disc) override;
    void change_cd_q3(std::int32_t cd) override;
    void play_sound_2004(std::string_view name) override;
    void stop_sound_2004(std::string_view name) override;
    void followers_2004(host::FollowerOp op, std::string_view name) override;
    void puzzle_2004(host::PuzzleOp op, std::string_view name) override;
    void puzzle_2004_with_script(host::PuzzleOp op, std::string_view name, Script& script) override;
    void zone_by_name_2004(std::string_view name, bool enable) override;
    void spr_plein_ecran_2004(std::optional<std::string_view> name) override;
    void view_turn_2004(bool on) override;
    void change_click_kind_2004(std::int32_t id, std::int32_t kind, std::int32_t value) override;
    void disable_warp_2004(bool disable) override;
    void credits() override;
    bool play_cinema(std::int32_t number, std::int32_t rate) override;
    std::vector<std::string> wam_commands(std::string_view name, std::span<const std::int32_t> vars) override;
    bool init_recalage(float yaw, float pitch) override;
    bool recalage_running() override { return m_turn_state != kNoTurn; }
    void play_voice(std::array<std::int32_t, 5> const& voice) override;
    void quick_save(std::int32_t n, Script& script) override;
    void quick_load(std::int32_t n, Script& script) override;
    void set_camera_quaternion(std::array<float, 4> const& q) override;
    bool dial_start_q3(std::int32_t dialogue, bool voice_over) override;
    void exit_credits() override { credits(); }
    void anim_cut(std::int32_t kind, std::int32_t owner, std::int32_t value) override;
    void scenar_in_called() override { tr("scan"); }

    // ---- Place animations (the view's animated sprites) ----
    place_anim::Slots const& slots() const { return m_anims.slots; }
    place_anim::SpwCache const& spw_cache() const { return m_anims.spw_cache; }
    // The slots for the place hooks that start, stop and restart them.
    place_anim::Slots& place_slots() { return m_anims.slots; }
    // The view camera, for the place hooks that turn it away.
    quelvara2_engine::camera::Camera& hook_camera() { return m_camera; }
    bool look_locked() const { return m_look_locked; }
    // Replaces the slots with those of `view`, shown as the script's records say.
    void load_slots(std::int32_t view, std::span<const quelvara2_engine::script::Shown> shown);
    void clear_frames(std::int32_t object);
    std::optional<std::size_t> slot_of_kind(std::int32_t kind, std::int32_t owner);
    bool add_frame(std::int32_t object, std::int32_t frame);
    bool sub_frame(std::int32_t object, std::int32_t frame);
    void slot_hide(std::int32_t owner, std::int32_t kind);
    void slot_show(std::int32_t owner, std::int32_t kind, std::int32_t number);
    // A dialogue remembers its speaker's visible animation, and shows it
    // again when it ends.
    void remember_speaker(std::int32_t character);
    void show_hidden();

    // ---- Views, travel and input ----
    // Enters view `view` with the script's shown table at the given angles.
    void enter_view_shown(std::int32_t view, std::vector<quelvara2_engine::script::Shown> const& shown, float yaw, float pitch);
    // Shows the current view again (after a menu or a loaded game).
    void reenter_view();
    // Finishes the pending move, or hands control back to the script.
    void complete_move();
    // Whether the script hid the character or object of that name.
    bool transition_hidden(std::string_view name) const;
    // Relative mouse motion in game pixels, a left press at host time `now`,
    // and a right press.
    void mouse_motion(std::int32_t dx, std::int32_t dy);
    void left_click(double now);
    void right_click();
    // The left button pressed or let go, for the menus: held, it drags the
    // pages' sliders; let go, it is the click the pages act on.
    void menu_button(bool down);
    // The zone under the view centre, picked anew and kept.
    std::optional<std::size_t> pick_centre();
    // The place animation under the view centre: (owner id, click kind).
    std::optional<std::pair<std::int32_t, std::int32_t>> sprite_under_centre() const;
    void sprite_clicks();
    void zone_click();
    void click_scan();
    // The place hooks' switches.
    void set_input_blocked(bool blocked) { m_views.pointer.input_blocked = blocked; }
    void set_look_locked(bool locked) { m_look_locked = locked; }
    // A place hook took the pending right click.
    void clear_right_click() { m_right_click = false; }
    Views const& views() const { return m_views; }
    std::optional<std::int32_t> current_view() const { return m_view; }
    std::optional<std::int32_t> pending_destination() const { return m_pending_destination; }
    bool click_flag() const { return m_click; }
    bool double_click_flag() const { return m_double_click; }
    bool right_click_flag() const { return m_right_click; }
    px::Faces const& faces() const { return m_faces; }
    std::string const& cube_path_now() const { return m_cube_path; }
    std::uint8_t turn_state() const { return m_turn_state; }
    bool sway_on() const { return m_sway_on; }
    // ---- Frame drawing: the view, its animations, cross and cursor ----
    // Draws the view into the frame picture; false when no cube is loaded.
    bool draw_warp_only();
    quelvara2_engine::camera::Mat3 render_matrix();
    // The cube with its place animations into the screen surface, or the
    // kept drawing of it put back when nothing it depends on changed.
    void render_cube(quelvara2_engine::camera::Mat3 const& matrix, quelvara2_engine::camera::Camera const& camera);
    void draw_cross(bool zone_present, std::int32_t zone, bool hit);
    void set_warp_cursor(std::int32_t n);
    void reset_warp_cursor();
    // The warp cursor's sprite centred on the view, over a drawn `Warp` frame.
    void draw_warp_cursor();
    void draw_spr_maybe(std::string_view name, quelvara3_data::spr::Bank const* bank, std::uint32_t n, std::optional<std::int32_t> x,
        std::int32_t y, float opacity);
    void draw_spr_centre(std::string_view name, quelvara3_data::spr::Bank const& bank, std::uint32_t n, std::int32_t x, std::int32_t y);
    // Loads the world's sprite banks when the world changed.
    void world_banks();
    draw::Drawing const& drawing() const { return m_draw; }
    // Puts a cube on screen as the view code does on entering a view.
    void show_faces(px::Faces faces) { set_faces(std::move(faces)); }

    // ---- Sounds: effects, voices, music, place and animation sounds ----
    Sounds const& sounds() const { return m_sounds; }
    // A sound file decoded once, from the cache afterwards.
    std::optional<Pcm> sound(std::string_view path);
    bool sfx_load(std::string_view name, std::int32_t number, std::int32_t kind);
    std::uint32_t sfx_loaded(std::string_view name);
    void sfx_play(std::string_view name);
    void sfx_stop(std::string_view name);
    void sfx_stop_all();
    bool sfx_playing(std::string_view name) const;
    bool sfx_test(std::string_view name);
    void play_voice_c(std::int32_t group, std::int32_t line, std::int32_t red, std::int32_t green, std::int32_t blue);
    void voices_clear();
    void voice_stop_named(std::string_view name);
    Gains place_gains(float x, float y) const;
    void place_sounds_stop();
    // The place sounds of a frame (channels 3 to 14).
    void place_sounds();
    // Once per drawn panorama frame: the showing animations start their
    // sounds, or stop them while a dialogue runs.
    void anim_sounds(std::span<const AnimSoundInput> shown, bool dialogue_running);
    // ---- Opening and running: the start, the frame step's modes, the openers' folders ----
    // Starts the intro films (mode `Intro`).
    void start_intro();
    // Opens the start page (mode `Menu`); false when there are no menu pages.
    bool show_start_page();
    // Whether the texts of a frame that drew a view (or not) are flipped,
    // with the mode the frame ended in and the edition variant.
    static bool flips_texts(bool drawn, Mode mode, std::uint8_t variant);
    RunState const& run_state() const { return m_run; }
    void set_save_folder(std::filesystem::path folder) { m_run.save_folder = std::move(folder); }
    void set_cfg_path(std::filesystem::path path) { m_run.cfg_path = std::move(path); }
    // ---- Texts: the language's texts, subtitles and end-of-frame texts ----
    text::Texts const& texts();
    // Prints the frame's subtitle and captions into the frame.
    void flip_texts();
    // The subtitle and caption prints of this frame; clears finished captions.
    std::vector<TextPrint> flip_plan();
    // Shows the dial.txt line as the plain subtitle; `colour` has red in the low byte.
    void c_subtitle_set(std::int32_t group, std::int32_t line, std::uint32_t colour);
    void c_subtitle_clear();
    void tr_flip();
    // The film step and the dialogues set the subtitle; the voices' slots carry the captions.
    std::optional<Subtitle>& subtitle() { return m_subtitles.current; }
    std::array<VoiceSlot, 3>& caption_slots() { return m_sounds.voices; }
    // ---- 2004 edition: music, sound effects, film and sound tables ----
    tidefall2004::Sound2004 const& sound_2004() const { return m_sound2004; }
    std::optional<std::string> sons_path(std::string_view name);
    bool load_sfx_2004(std::string_view name, std::int32_t kind, bool mono);
    void play_sfx_2004(std::string_view name);
    void remove_sfx_2004(std::string_view name);
    void stop_all_sfx_2004();
    void anim_sounds_2004(std::span<const AnimSoundInput> shown, bool dialogue_running);
    void stop_all_music_2004();
    void apply_music_volume_2004(float volume);
    void load_tables_2004(std::span<const std::uint8_t> defnames);
    void init_music_2004();
    void pump_music_2004();
    void tick_music_2004();
    // The 2004 edition's ship under the view.
    tangage::Ship& ship() { return m_ship; }
    // ---- Dialogue tables: the lines of the current world's dialogues ----
    // Replaces the tables by those of world `world` (the draws advance the seed).
    void load_dialogs(std::int32_t world);
    quelvara3_engine::dialog::Dialogs const* dialogs() const { return m_dialogs ? &*m_dialogs : nullptr; }
    // The voice file of a dialogue line, "loc/voix/{language}/{world}/{voice}.apc" with every "/" turned into "\".
    // None without tables or without that line.
    std::optional<std::string> dialog_voice_name(std::int32_t dialogue, std::int32_t line) const;
    // ---- Inventory and subjects: the bag bar, object labels, the overlay frames ----
    void open_inventory();
    void draw_inventory_items();
    void draw_object_label(std::int32_t object);
    // The definitions' identifier of object n, or "2#{n}" past the table.
    std::string object_name(std::int32_t object) const;
    // One frame of mode `Inventory` or `Subjects`.
    void overlay_frame();
    Overlay const& overlay() const { return m_overlay; }
    // Off: the subject grid picks as the game as sold did.
    void set_fix_subject_grid(bool on) { m_overlay.fix_subject_grid = on; }
    // ---- Host window: the configured full screen, the input lock, Escape and the configuration text ----
    bool full_screen_setting() const { return m_startup.config.full_screen; }
    void set_full_screen_setting(bool on) { m_startup.config.full_screen = on; }
    bool input_locked() const { return m_views.pointer.input_blocked; }
    void escape();
    // The configuration file's text to write back.
    std::string cfg_file_text() const;
    // ---- Films: the HNM film playing and the intro sequence ----
    // Starts film `name` (under "Datas/") at `rate` frames a second; a held
    // (travel) film steps once per 1/rate s and ends on a click. False, with
    // a warning, when the film is missing or does not open.
    bool start_video(std::string_view name, std::int32_t rate, bool held, Mode return_mode, std::vector<travel::BankRef> banks);
    // The film frame of modes `Intro` and `Video`.
    void video_step();
    // Ends the film playing; the mode returns to the film's return mode.
    void end_video();
    // Starts the next intro film that opens; `Idle` when none is left.
    void next_intro_video();
    film::Films const& films() const { return m_films; }
    // ---- 2004 edition: Bink films and the letterbox ----
    // Starts a Bink film (mode `Video`); false, with a warning, when it is missing or does not open.
    bool qvl_bink_start(std::string_view name, std::string_view file, std::int32_t rate, bool trajectory, std::int32_t path_option,
        std::vector<travel::BankRef> banks, Mode return_mode);
    // Slides the bands in over the view, then starts the film.
    void film_begin_letterbox_2004(std::string_view name, std::string_view file, std::int32_t rate, Mode return_mode);
    void film_close_2004(bool stop_music);
    void film_end_2004();
    tidefall2004::Bink2004& bink_2004() { return m_bink2004; }
    // ---- 2004 edition: the script host operations' state (switched zones, full-screen sprite, view turn) ----
    tidefall2004::HostOps2004 const& host_ops_2004() const { return m_host2004; }
    // ---- 2004 edition: disc banks and switched click zones ----
    // Loads the banks of the current disc unless they are loaded already.
    void disc_banks_reload_2004();
    tidefall2004::Zones2004 const& zones_2004() const { return m_zones2004; }
    // ---- 2004 edition: the puzzles' state, their script operations and key input ----
    // The script's INITPUZZLE, STARTPUZZLE and FINPUZZLE; `script` is the lent one, when any.
    void puzzle_op_2004(host::PuzzleOp op, std::string_view name, Script* script);
    // Opens the puzzle surface and shows the puzzle's mode.
    void start_puzzle_2004(puzzles2004::PuzzleId id);
    // Creates the 800 × 600 puzzle surface; warns when it is open already.
    void open_puzzle_surface_2004();
    // A key event of the host window: Windows virtual-key code, 1 pressed or 0 released.
    void key_2004(std::uint8_t vk, std::uint8_t value);
    puzzles2004::State const& puzzles_2004() const { return m_puzzles2004; }
    // ---- 2004 edition: saving and restoring a running game ----
    // The save text of the running game; the script is lent by the caller.
    std::string save_text_2004(Script& script);
    // Restores a 2004 save by name; false when it cannot be read or the script refuses it.
    bool load_named_2004(std::string_view name);
    // The menu's music slider (or, with `master`, its master slider) in the 2004 edition.
    void music_volume_2004(std::int32_t value, bool master);
    // ---- Dialogue playback: the lines, the dialogue camera, heads and body films ----
    void start_dialog(std::int32_t n, bool voice_over);
    void dialog_frame();
    bool next_line();
    bool perform();
    void close_dialog();
    void dialog_camera();
    // The head of character `name` for a stand, built once; none without one.
    dialog::Head* head(std::string_view name, std::int32_t stand);
    // Draws the current line's head into a copy of the dialogue picture.
    void draw_head(px::Surface& picture);
    dialog::Playback const& dialog_play() const { return m_dialog_play; }
    // The place hooks stage the cameras of "dame" and "mons".
    void set_staged_cameras(dialog::StagedCameras const& staged) { m_dialog_play.staged = staged; }
    void ev(std::string_view event) { tr(std::string(event)); }
    // ---- 2004 edition: film starts (CINEMA=, trajectory films, the opening logos) ----
    // Starts a film now, or behind the letterbox for a cinematic; refused while another one runs.
    bool film_begin_2004(std::string_view film, std::string_view caption, std::int32_t fps, bool trajectory, bool localized,
        std::vector<travel::BankRef> banks);
    // The transition sprites of a trajectory film from view `view` toward `destination`.
    std::vector<travel::BankRef> transition_banks_2004(std::span<const std::string> names, std::uint32_t view, std::uint32_t destination);
    // Reads the opening logos; the frame step plays them, then shows the start page.
    void start_logos_2004();
    std::optional<std::vector<std::string>> const& logos_2004() const { return m_logos2004.list; }
    // ---- 2004 edition: the pictures of a dialogue line ----
    // The first of a speaker's idtexts shown in the view as a character animation.
    std::optional<dialog2004::Variant> head_variant_2004(std::span<const std::string> idtexts) const;
    // Starts one of the speaker's neutral animations in the view; false when none starts.
    bool speak_animation_2004(std::span<const std::string> idtexts, std::span<const std::int32_t> neutre);
    // A line's head film and background (the fallback when the first choice is not there).
    void choose_line_picture_2004(dialog2004::Pictures& pictures, std::string const& head, std::string const& background,
        std::string const& fallback);
    // One dialogue frame on the screen.
    void show_dialog_picture_2004(dialog2004::Pictures& pictures, bool off, bool light, bool spw);
    // ---- Menus: the menu pages and their engine ----
    menu::Menus& menus() { return m_menus; }
    menu::Menus const& menus() const { return m_menus; }
    // ---- Saves and quick saves, the credits roll and the menu mode ----
    // The save store over the run's saves and the save folder.
    menu::Saves saves();
    menu::SaveState& save_state() { return m_menu_mode.saves; }
    // The save text of the running game; the script is lent by the caller.
    std::string save_text(Script& script);
    // Keeps a save (or a thumbnail); false, logged and told to the player,
    // when its file could not be written.
    bool store_save(std::string_view name, std::span<const std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> read_save(std::string_view name);
    // Loads a save chosen in the menu; true when the script accepted it.
    bool load_named(std::string_view name);
    // False, logged and told to the player, when a save's world file is not
    // one of the game's (a damaged save): it is not loaded.
    bool save_loadable(std::string_view name, quelvara3_data::tokens::Bytes wam);
    // A save that does not read whole (cut, overwritten, a count or a value
    // the game never writes) is refused: logged, told to the player with
    // its name and the damage, and kept aside as "<name>.damaged". False.
    bool refuse_damaged_save(std::string_view name, quelvara3_data::save::SaveError error);
    // The same with the reason in words (a save that cannot be read).
    bool refuse_save(std::string_view name, std::string_view why, quelvara_base::Trouble trouble);
    // A save's bytes to load; one that is there but cannot be read is
    // refused as a damaged one is (told, kept aside). NotFound for none.
    std::expected<std::vector<std::uint8_t>, quelvara_base::OpenError> read_save_to_load(std::string_view name);
    // The save's place numbers checked before the script is given them: its
    // world among the game's, its chapter among the chapters' names and its
    // view one of its world file's. A save out of range is refused as
    // damaged (kept aside and told). True when they fit.
    bool save_values_fit(std::string_view name, quelvara3_data::save::SaveGame const& save);
    // True when the world file of that name has the view.
    bool world_has_view(std::string_view wam, std::int32_t view);
    // The messages for the player since the last call (saves not written).
    std::vector<std::string> take_player_messages();
    // Starts the credits roll (mode `Menu`); without its layout the game quits.
    void start_credits();
    menu::credits::Credits const* credits_roll() const { return m_menu_mode.credits ? &*m_menu_mode.credits : nullptr; }
    // Escape while the credits roll; true when the game ends and its
    // configuration is to be written.
    bool credits_escape();
    // Opens the in-game menu on the main page; false without menu pages,
    // the main page's file then told to the player.
    bool open_menu();
    // Tells the player that a page asked for cannot be shown, naming its
    // layout file, when the file was not there.
    void tell_unshown_page(std::uint8_t id);
    // Gives the script control again after the menu.
    void back_to_game();
    // The configuration's text with the play-time counters brought up to date.
    std::string cfg_text();
    // Carries out one menu event.
    void menu_event(menu::Event const& event);
    // ---- Dialogue playback: the entry of the line being played ----
    // A copy of the running dialogue's current line; none without a
    // dialogue, without tables, or when the tables lack that line.
    std::optional<dialog::Entry> dialog_entry() const;
    // ---- 2004 edition: dialogues ----
    // The dialogue table, read on first use and again at the first dialogue
    // after the subtitle language changed; "HERO" stands for the hero.
    quelvara3_data::tidefall2004_dialog::Dialogs2004& dialogs_2004();
    // Starts a dialogue (the map's and DIAL='s entry; the followers' talk
    // reaches it through the script); refused while one runs.
    void start_dialog_2004(std::int32_t dialogue, bool off, bool light, std::int32_t percent);
    // One frame of the running dialogue; closes it when it is over.
    void dialog_frame_2004();
    bool perform_2004();
    bool next_line_in();
    // The speaker of the current line, "HERO" as the hero's name.
    std::string speaker_2004() const;
    void close_dialog_2004();
    dialog2004::Dialog2004 const* dialog_2004() const { return m_dialog2004 ? &*m_dialog2004 : nullptr; }
    std::string const& hero_2004() const { return m_hero2004; }
    // The shadow and the line of the running dialogue's text, as the frame's texts print them.
    std::vector<TextPrint> dialog_line_2004();
    // The configuration's subtitle language, as the language page sets it.
    void set_subtitle_language(std::string language) { m_startup.config.sous_titre = std::move(language); }
    // ---- 2004 edition: the inventory screen, followers and the object in hand ----
    inventory2004::State const& inventory_2004() const { return m_inventory2004; }
    void draw_followers_2004();
    void draw_inventory_items_2004();
    // Takes an object of the bag in hand; warns and takes nothing otherwise.
    void hold_2004(std::int32_t object);
    // The hand bank's sprite of the object held; an object no longer in the
    // bag is dropped from the hand.
    std::optional<std::uint32_t> hand_sprite_2004(Script* script);
    // Reads "spr/suiveurs.spr" in the screen's depth.
    void followers_bank_reload_2004();
    // Off: the 32-bit map blends its clip over the band the game as sold did.
    void set_fix_clip_blend_2004(bool on) { m_fixes.clip_blend_2004 = on ? 1 : 0; }
    // Off: a god of the shooter hit several times in a frame can fall below 0.
    void set_fix_god_energy_floor(bool on) { m_fixes.god_energy_floor = on ? 1 : 0; }
    // Off: a puzzle's sound dropped by the music tick stays silent.
    void set_fix_puzzle_sounds_2004(bool on) { m_fixes.puzzle_sounds_2004 = on ? 1 : 0; }
    // ---- 2004 edition: the map device and its clips ----
    carte2004::State const& carte_2004() const { return m_carte2004; }
    // Opens the map when the GAMEBOY object is in hand.
    void carte_hand_2004();
    // The 800 x 600 picture the map draws on, while it is open.
    px::Surface const* puzzle_surface_2004() const { return m_puzzles2004.surface ? &*m_puzzles2004.surface : nullptr; }
    // ---- Place hooks and full screens ----
    hooks::Puzzles const& puzzles() const { return m_puzzles; }
    hooks::Puzzles& puzzles() { return m_puzzles; }
    // The place's hook for a clicked zone (game 3 only).
    void zone_hook(std::int32_t kind, std::int32_t value, std::string_view name);
    // Opens a full screen with the script lent, as a place hook does.
    void start_screen(Screen screen);
    // Closes the open full screen and returns to the mode it was opened from.
    void stop_screen();
    // "spr/{name}" for the frame's depth; none, with a warning, when missing
    // or unreadable.
    draw::SharedBank screen_bank(std::string_view name);
    // The scarab's bank of the edition, replacing the one held.
    void scarab_reload_banks();
    // The full screens' drawing over the view.
    void carte_draw();
    void tour_draw();
    void tour_banks();
    void crane_draw();
    void ecrin_draw();
    void scarab_draw(std::int32_t kind, std::int32_t sprite);
    void licorne_draw(licorne::Board& board);
    void gboy_draw(std::int32_t offset);
    void tele_draw(bool lit);

private:
    Game(quelvara3_data::Q3Files files, Fixes fixes);
    friend struct hooks::Hx;
    friend class puzzles2004::Cx;

    // Logs the line and keeps it in the event log.
    template<class... Args>
    void note(quelvara_base::log::Level level, fmt::format_string<Args...> f, Args&&... args)
    {
        std::string text = fmt::format(f, std::forward<Args>(args)...);
        quelvara_base::log::write(level, "quelvara3_engine::game", text);
        keep_event(level, std::move(text));
    }
    // Keeps the line in the event log (which drops its older half when full).
    void keep_event(quelvara_base::log::Level level, std::string text);
    // Warns "{prefix}{message}" once per distinct message.
    void once(std::string_view prefix, std::string_view message);
    // Lends the script to `f(script, host)`; nothing is called without one.
    template<class F>
    auto with_script(F&& f);
    void after_loan(Script& script);
    bool boot();

    void warp_frame();
    void fade_inventory_strip();
    void end_of_view_frame();
    void screen_frame();
    void common_tail(double due);

    static constexpr std::uint8_t kNoTurn = 2;

    struct Clock {
        std::optional<double> previous;
        double now = 0.0;
        double script = 0.0;
        std::optional<double> camera;
        float frame_time = 0.0f;
        float accumulator = 0.0f;
        std::uint32_t ticks = 0;
        bool tick_view = false;   // read by the view drawing
        bool tick_dialog = false; // read by the dialogue frame
    };

    // Frame output and game data.
    quelvara3_data::Q3Files m_files;
    Fixes m_fixes;
    Startup m_startup;
    std::uint64_t m_view_w = 1;
    std::uint64_t m_view_h = 1;
    px::Surface m_surface;
    std::optional<quelvara2_data::defnames::DefNames> m_defnames;
    std::optional<quelvara2_data::wam::Wam> m_wam;
    std::string m_wam_name;
    // The world file a view was lost with ("Datas\\wam\\x.wam: cut short, it
    // has no view 3"), so that a script stopped on it names the file.
    std::optional<std::string> m_world_fault;
    std::optional<quelvara3_data::coord::Coord> m_coords;
    std::vector<std::string> m_zones_by_name;
    std::optional<std::int32_t> m_view;
    std::int32_t m_world = 1;
    std::int32_t m_current_cd = 0;
    std::uint8_t m_edition_variant = 4;
    bool m_thumbnail_straight = false;
    std::optional<quelvara3_data::spr::Bank> m_interface;

    // Script hosting.
    std::unique_ptr<Script> m_script;
    std::optional<float> m_pending_value;
    bool m_reset_numframevideo = false;
    bool m_quit = false;
    std::uint32_t m_seed = 0;
    std::optional<std::string> m_logged_error; // the script error last logged
    // The chapter file the script read last ("scenar/chapi000.con"), named
    // when the script stops on the chapter's own form.
    std::optional<std::string> m_chapter_read;
    std::optional<std::vector<std::string>> m_trace;
    std::set<std::string, std::less<>> m_warned_once;
    std::vector<Logged> m_events;

    // Clock, mode and events.
    Clock m_clock;
    Mode m_mode = Mode::Idle;
    Mode m_previous_mode = Mode::Warp;
    bool m_skip = false;
    bool m_dialog_ended = false;
    bool m_click = false;
    bool m_double_click = false;
    bool m_right_click = false;
    bool m_look_locked = false;
    bool m_complete_move = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> m_sprite_under_centre;

    // View and camera.
    quelvara2_engine::camera::Camera m_camera;
    quelvara2_engine::turn::Turn m_turn {};
    std::uint8_t m_turn_state = kNoTurn;
    quelvara2_engine::turn::Zoom m_zoom { 76.0f, 76.0f, 1.0f };
    quelvara2_engine::look::Look m_look;
    bool m_sway_on = false;
    std::optional<std::int32_t> m_pending_destination;
    // Changed only through set_faces, which counts the changes for the kept
    // cube drawing.
    px::Faces m_faces;
    std::uint64_t m_faces_changes = 0;
    // A flat cube stands for a view's cube that is missing (the debug
    // colours) or undecodable (grey).
    enum class FlatCube : std::uint8_t { None, Missing, Grey };
    // The kind of flat cube the faces hold, and the last flat cube given up:
    // the next view or place whose cube is missing too takes it back rather
    // than filling megabytes of the same colours again.
    FlatCube m_faces_flat = FlatCube::None;
    struct SpareCube {
        FlatCube kind;
        px::Faces faces;
    };
    std::optional<SpareCube> m_spare_cube;
    void set_faces(px::Faces faces, FlatCube flat = FlatCube::None)
    {
        if (m_faces_flat != FlatCube::None) {
            // The spare it replaces goes to the process's store, where a
            // later view whose cube is missing too finds it.
            if (m_spare_cube)
                px::keep_flat_cube(m_spare_cube->kind == FlatCube::Grey, std::move(m_spare_cube->faces));
            m_spare_cube = SpareCube { m_faces_flat, std::move(m_faces) };
        }
        m_faces = std::move(faces);
        m_faces_flat = flat;
        ++m_faces_changes;
    }
    // A flat cube of the view's edge and the screen's depth: the spare one
    // when it is of that kind and form.
    px::Faces flat_cube(FlatCube kind);
    // `read_cube`, its flat cubes made by `flat`.
    std::optional<px::Faces> read_cube_with(std::string_view name, std::function<px::Faces(FlatCube)> const& flat) const;
    // The cube of a view entered, set as the faces; none read (the faces
    // unchanged) when `read_cube` gives none.
    void show_view_cube(std::string_view name);
    std::string m_cube_path;

    // Sound.
    Audio m_audio;

    // Place animations.
    place_anim::Anims m_anims;
    // The name of a slot's owner in traces: a character's or an object's, else "{kind}#{id}".
    std::string owner_name(std::int32_t kind, std::int32_t owner, bool objects_only = false) const;
    void keep_anim_notes();

    // Views, travel and input.
    Views m_views;
    void view_hook();
    bool prepare_turn(float yaw, float pitch);
    void move_setup(quelvara2_data::wam::Zone const& zone);
    void close_overlay();
    void move_pointer(std::int32_t dx, std::int32_t dy, std::int64_t width, std::int64_t height);
    float sway_fov(bool move_camera);
    // Frame drawing.
    draw::Drawing m_draw;

    // Sounds: effects, voices, music, place and animation sounds.
    float volume(std::int32_t setting) const { return volume_gain(m_startup.config.global_volume, setting); }
    std::int32_t draw_seed();
    void anim_sounds_q3(std::span<const AnimSoundInput> shown, bool dialogue_running);
    std::optional<std::array<float, 3>> anim_sound_position(std::string_view name);
    // The current view's place sound sources and where it listens, as
    // entering the view left them.
    auto const& place_sources() const { return m_views.place_sounds; }
    std::array<float, 3> const& listener_position() const { return m_views.listener; }
    Sounds m_sounds;
    // Opening and running: the modes' own state and the openers' folders.
    RunState m_run;
    // Texts: subtitles and end-of-frame texts.
    Subtitles m_subtitles;
    // 2004 edition: music, sound effects, film and sound tables.
    tidefall2004::Sound2004 m_sound2004;
    music2004::GameBackend music_backend_2004();
    sfx2004::Context sfx_context_2004();
    // The 2004 edition's ship camera: the ship, and its part in entering,
    // showing and turning views and in each view frame.
    tangage::Ship m_ship;
    void ship_enter(float yaw, float pitch);
    void ship_reenter();
    bool ship_turn_now(std::int32_t vertical, float angle);
    void ship_look_frame();
    std::pair<bool, bool> ship_turn_step(std::uint32_t w, std::uint32_t h);
    // Dialogue tables.
    std::optional<quelvara3_engine::dialog::Dialogs> m_dialogs;
    // Inventory and subjects.
    Overlay m_overlay;
    void inventory_frame();
    void inventory_frame_2004();
    void subjects_frame();
    void scroll_bar(std::uint64_t count, std::uint64_t visible);
    // The pointer sprite at the pointer; the scroll rule, then the bar entry
    // under the pointer among `count`.
    void draw_pointer();
    std::optional<std::uint64_t> scroll_and_point(std::uint64_t count);
    void fade_bar();
    std::vector<quelvara2_engine::script::BagEntry> bar_entries() const;
    // Films: the HNM film playing and the intro queue.
    film::Films m_films;
    void note_film_failure();
    void draw_film_frame(film::Playing const& playing);
    void film_captions(film::Playing& playing);
    // 2004 edition: Bink films and the letterbox.
    tidefall2004::Bink2004 m_bink2004;
    void video_step_2004();
    void letterbox_step_2004();
    void bands_out_2004(bool stop_music);
    void end_after_click_2004();
    void draw_letterbox_2004(std::int32_t rows);
    void draw_bink_frame_2004(tidefall2004::FilmPlaying const& p);
    void apply_film_captions(std::int64_t frame, std::optional<text::CaptionFade>& fade, std::vector<film::CueState>& cues);
    // 2004 edition: the script host operations' state.
    tidefall2004::HostOps2004 m_host2004;
    // 2004 edition: disc banks, switched zones and the puzzles.
    tidefall2004::Zones2004 m_zones2004;
    puzzles2004::State m_puzzles2004;
    void puzzle_frame_2004();
    void restore_shown_2004(std::span<const quelvara3_data::tidefall2004_save::HideEntry> saved);
    // Dialogue playback.
    dialog::Playback m_dialog_play;
    void dialog_speaker_change(dialog::Entry const& entry);
    // 2004 edition: film starts and the opening logos.
    tidefall2004::Logos2004 m_logos2004;
    void logo_step_2004();
    void drop_films_2004();
    // Menus: the pages and the menu engine's state.
    menu::Menus m_menus;
    // Saves and quick saves, the credits roll and the menu mode.
    menu::MenuMode m_menu_mode;
    void rearm_puzzles();
    void keep_credits_warnings();
    void credits_frame();
    void menu_frame();
    // Loads the menu pages when absent or of another size; whether the main page is there.
    bool menu_pages_ready();
    void to_start_page();
    void enter_menu_mode();
    void apply_resolution(std::int32_t width, std::int32_t height);
    void update_counters();
    void save_from_menu(std::string const& name);
    // Draws the cube faces through the panorama renderer into `out`; false
    // when the renderer refused (logged once).
    bool render_faces(px::Faces const& faces, quelvara2_engine::camera::Mat3 const& matrix, quelvara2_engine::camera::Camera const& camera,
        px::Surface& out, std::size_t width, std::size_t height);
    // 2004 edition: dialogues.
    std::optional<dialog2004::Dialog2004> m_dialog2004;
    std::optional<quelvara3_data::tidefall2004_dialog::Dialogs2004> m_dialogs2004;
    std::string m_dialogs2004_language; // the subtitle language the table was read in
    std::string m_hero2004 = "Daradu";
    void note_dialog_2004(quelvara_base::log::Level level, std::string text);
    void line_picture_2004(quelvara3_data::tidefall2004_dialog::Perso2004 const& perso, std::string const& speaker);
    // 2004 edition: the inventory screen, followers and the object in hand.
    inventory2004::State m_inventory2004;
    std::vector<inventory2004::BarItem> bar_items_2004() const;
    void inventory_actions_2004(std::vector<inventory2004::Action> const& actions, std::int32_t held_at_start);
    void examine_2004(std::int32_t object);
    void combine_2004(std::int32_t held, std::int32_t target);
    void close_inventory_2004(std::int32_t held_at_start);
    bool follower_talk_2004();
    // 2004 edition: the map device; it draws on the puzzles' surface.
    carte2004::State m_carte2004;
    void carte_frame_2004();
    void carte_clicks_2004();
    void carte_close_2004();
    // The map's buttons start and close the 2004 dialogues.
    void carte_start_dialog_2004(std::int32_t dialogue);
    void carte_close_dialog_2004();
    // Place hooks and full screens.
    hooks::Puzzles m_puzzles;
    void view_hook_with(Script& script);
    // The full screens' banks a place file brings.
    void place_screen_banks(std::string_view name);
    // The interface cursor at the pointer, drawn whole.
    void draw_interface_cursor();
    // Escape over a full screen.
    void escape_screen();
};

template<class F>
auto Game::with_script(F&& f)
{
    using R = std::invoke_result_t<F&, Script&, host::Host&>;
    using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    if (!m_script)
        return std::optional<Out>();
    std::unique_ptr<Script> lent = std::move(m_script);
    if (auto const value = std::exchange(m_pending_value, std::nullopt))
        quelvara2_engine::script::hand_over_yaw(*lent, *value);
    std::optional<Out> result;
    if constexpr (std::is_void_v<R>) {
        f(*lent, static_cast<host::Host&>(*this));
        result.emplace();
    } else {
        result.emplace(f(*lent, static_cast<host::Host&>(*this)));
    }
    after_loan(*lent);
    m_script = std::move(lent);
    return result;
}

} // namespace quelvara3_engine::core
