// Game 5's stage: the view on screen (a cube panorama of 768-pixel faces
// with its click zones), the sprites drawn into it, the camera, and the
// 1024 × 576 picture; the one implementation of the script side's Engine.
#pragma once

#include "quelvara3_engine/quelvara5/camera.h"
#include "quelvara3_engine/quelvara5/dialogs.h"
#include "quelvara3_engine/quelvara5/films.h"
#include "quelvara3_engine/quelvara5/fixes.h"
#include "quelvara3_engine/quelvara5/fonts.h"
#include "quelvara3_engine/quelvara5/inventory.h"
#include "quelvara3_engine/quelvara5/menu_options.h"
#include "quelvara3_engine/quelvara5/music.h"
#include "quelvara3_engine/quelvara5/script_fault.h"

#include "quelvara3_engine/core/audio.h"

#include "quelvara2_data/wam.h"
#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/warp/renderer.h"
#include "quelvara3_data/spr.h"
#include "quelvara5_script/engine.h"
#include "quelvara5_script/saves.h"
#include "quelvara_base/log.h"
#include "quelvara_data/files.h"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_engine::quelvara5_play {

namespace engine = quelvara5_script::engine;
using quelvara5_camera::Quat;
using quelvara5_camera::Vec3;
using quelvara5_menu::MenuOptions;

// The picture and the cube faces.
inline constexpr std::size_t kWidth = 1024;
inline constexpr std::size_t kHeight = 576;
inline constexpr std::size_t kFace = 768;

// The bytes read as UTF-8, every invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// What the stage asks of the play loop's menus (`Stage::take_menu_requests`).
struct MenuRequest {
    enum Kind : std::uint32_t {
        GameEnded = 1,  // the game is over: the menus take over
        GameOver = 10,  // `text` is the script's name of the death
        Examine = 11,   // `text` is the object to look at
        Poker = 12,     // open the poker table
    };
    std::uint32_t kind = 0;
    std::string text;
    friend bool operator==(MenuRequest const&, MenuRequest const&) = default;
};

// One line the stage logged, kept for the tests and the windowless run.
struct LogLine {
    quelvara_base::log::Level level = quelvara_base::log::Level::Info;
    std::string text;
    friend bool operator==(LogLine const&, LogLine const&) = default;
};

// Why a view does not load.
struct ViewError {
    enum class Kind : std::uint8_t {
        NotFound, // `text` is the path
        Other,    // `text` is the whole message
    };
    Kind kind = Kind::Other;
    std::string text;
    std::string message() const;
};

// The view on screen.
struct ViewState {
    std::string scene;                                // as the script gave it
    // 768 × 768 XRGB each, in the JP6 file's order; shared, as the grey
    // cube of the panoramas that cannot be decoded is.
    std::shared_ptr<std::array<std::vector<std::uint32_t>, 6> const> faces;
    std::vector<quelvara2_data::wam::Zone> zones;     // empty when the world file had none
    std::int32_t view = 0;                            // as requested, negative kept
};

// How a sprite's frames advance (the first two and Loop are the scripts'
// play types).
enum class PlayMode : std::uint8_t { Stay = 0, Stop = 1, Rebound = 2, Loop = 3, ReboundLoop = 4 };

struct Sprite {
    std::string name;                // the object
    std::string animation;
    quelvara3_data::spr::Bank bank;  // a cube-face bank for 32-bit output, one entry a frame
    double clock = 0;                // seconds played
    std::uint32_t first = 0;         // first frame played
    std::uint32_t last = 0;          // last frame played
    std::int32_t priority = 0;       // higher is drawn first, further back
    std::uint32_t frame = 0;         // frame shown now
    bool persistent = false;
    PlayMode mode = PlayMode::Stay;
    std::uint64_t load = 0;          // which of the stage's bank loads `bank` is
};

// A character that picks random idle animations.
struct Randomized {
    std::string name;
    float tick1 = 0; // percent chance of "Tick1"
    float tick2 = 0; // percent chance of "Tick2"
    bool suspended = false;
};

struct PersistentEntry {
    std::string name;
    double clock = 0; // seconds
};

// The camera's angles, frames and movers.
struct CameraState {
    float pitch = 0;           // degrees, positive looks down
    float yaw = 0;             // degrees, positive turns right
    float fov = 1.3264503f;    // radians (76°)
    engine::Limit yaw_limit {};
    engine::Limit pitch_limit {};
    std::optional<Quat> override_orientation; // replaces the angles' orientation until they change
    Quat parent {};            // the boat's frame
    bool parent_active = false;
    std::uint32_t moving_type = 0; // 0 free look, 1 held, 2 turning
    quelvara5_camera::Turn turn {};
    float speed_x = 0;         // pitch speed, rad/s
    float speed_y = 0;         // yaw speed, rad/s
    float decel_time = 0;      // accumulator of the speeds' decay
    std::uint32_t sway = 0;    // boat sway on
    float sway_time = 0;       // seconds
    bool look_wait = false;    // a script waits for a look-at turn
    std::uint32_t look_saved = 0; // moving_type to restore after it
    std::optional<std::vector<Vec3>> hovered_zone; // outline of the zone under the pointer
};

class Stage final : public engine::Engine {
public:
    explicit Stage(quelvara_data::SharedSource files);

    // ---- Engine operations
    std::optional<engine::Bytes> read_script(std::string_view path) override;
    engine::Answer call(engine::Call const& call) override;
    bool request(engine::Request const& request) override;
    void event(engine::Event const& event) override;
    std::vector<quelvara4_data::xml::Element> save_sections() override;
    void load_sections(quelvara4_data::xml::Element const& root) override;
    bool write_save(std::string_view name, std::span<const std::uint8_t> bytes) override;
    std::optional<engine::Bytes> read_save(std::string_view name) override;
    std::uint32_t centring_start() override;
    bool camera_step(float dt) override;
    void camera_restore(std::uint32_t kept) override;
    // The last script that failed or was missing (a missing one's error is
    // "not found").
    std::optional<ScriptFault> const& last_script_fault() const { return m_script_fault; }
    // The game file that leaves the game no view to go on with, and why: a
    // world file that cannot be read (missing, not a world file, or cut
    // short before the view asked for), at any point of play; or the file
    // of a view that could not be loaded while no view was on the screen,
    // which would stay black.
    std::optional<ScriptFault> view_fault() const;

    // ---- Views and the picture
    // Loads view `view` of a scene; on failure logs "view {S} {V}: {error}"
    // and changes nothing but the view fault. A panorama that is missing
    // or cannot be decoded is no failure: the view shows a grey cube and
    // the warning names the file.
    std::expected<void, ViewError> load_view(std::string_view scene, std::int32_t view);
    // Draws the view with its sprites; false (nothing drawn) without a view.
    bool render_view(std::span<std::uint32_t> picture) const { return render_view(picture, false); }
    // Whether the last render_view put a kept drawing back.
    bool view_was_kept() const { return m_view_was_kept; }
    // The renderer the view is drawn with: its size, sampling, precision
    // mode and the cube seams' switch.
    quelvara2_engine::warp::Renderer view_renderer() const;
    // The whole stage picture (1024 × 576): the view, the subject menu and
    // the inventory bar when overlays are asked for, and a running
    // dialogue's face and subtitle always.
    void render_with(std::span<std::uint32_t> picture, bool overlays) const;
    // The rows [first, end) of what render_with draws while still_key() has
    // a value: the kept drawing, darkened; false (nothing drawn) otherwise.
    bool render_still_rows(std::span<std::uint32_t> picture, std::size_t first, std::size_t end) const;
    // Names the picture the next render_with draws: equal to the key of an
    // earlier drawing only when it draws the same pixels again (the kept
    // view drawing, darkened alike, with nothing over it). None when the
    // stage cannot tell: a film, a dialogue, the inventory or the subject
    // menu, no view, or no drawing kept of the view it would draw.
    struct StillKey {
        std::uint64_t drawing = 0; // the kept view drawing's number
        std::uint32_t darkness = 0; // as bits
        friend bool operator==(StillKey const&, StillKey const&) = default;
    };
    std::optional<StillKey> still_key() const;
    std::optional<std::pair<std::string, std::int32_t>> address() const;
    ViewState const* view() const { return m_view ? &*m_view : nullptr; }
    void end_game();

    float darkness() const { return m_darkness; }
    void set_darkness(float darkness) { m_darkness = darkness; }

    // ---- Camera
    quelvara2_engine::camera::Camera camera() const;
    void start_turn(Vec3 target);
    Vec3 to_parent_frame(Vec3 v) const;
    CameraState& camera_state() { return m_camera; }
    CameraState const& camera_state() const { return m_camera; }
    // The start of each frame's stage work, in this order: the clock, the
    // end of a finished film, free look, the script's look-at turn, the
    // dialogue, then the film's clock and step (stage_requests.cpp). The
    // play loop steps the sprites and the music afterwards.
    void update_start(double dt, bool free_look);
    // True once when an action a script waits for has ended: a look-at
    // turn, a film or a dialogue.
    bool take_waited_done()
    {
        bool const turned = std::exchange(m_waited_done, false);
        bool const ended = std::exchange(m_film.ended, false);
        return turned || ended;
    }
    double clock() const { return m_clock; }

    // ---- Sprites
    Sprite const* add_sprite(std::string_view object, std::string_view animation, PlayMode mode, std::int32_t priority,
        bool persistent);
    Sprite& insert_sprite(std::string_view object, std::string_view animation, quelvara3_data::spr::Bank bank,
        PlayMode mode, std::int32_t priority, bool persistent);
    // Steps every sprite; false when a random animation change failed this
    // frame (the other sprites are stepped all the same).
    bool sprites_step(double dt);
    std::optional<std::pair<std::string, std::string>> sprite_at_centre() const;
    void remove_sprites(std::string_view name);
    std::vector<Sprite> const& sprites() const { return m_sprites; }
    Sprite* find_sprite(std::string_view name);
    std::vector<Randomized> const& randomized() const { return m_randomized; }
    // Stops or lets go on the random animations of a character.
    void suspend_randomized(std::string_view name, bool suspended)
    {
        for (auto& r : m_randomized)
            if (r.name == name)
                r.suspended = suspended;
    }
    std::vector<PersistentEntry> const& persistent() const { return m_persistent; }
    // The stage's random state (shared with the music).
    std::uint32_t& seed() { return m_seed; }
    // Names of characters being talked to, whose "facing" animation stays
    // on its last frame when it ends.
    void set_held_facing(std::vector<std::string> names) { m_held_facing = std::move(names); }

    // ---- Music (music.cpp)
    // The mixer the stage plays into; without one nothing is decoded.
    void set_audio(core::Audio audio) { m_audio = std::move(audio); }
    // The stage forgets its mixer: no sound from now on.
    void drop_audio() { m_audio.reset(); }
    bool has_audio() const { return m_audio.has_value(); }
    void set_fixes(Fixes fixes) { m_fixes = fixes; }
    Fixes const& fixes() const { return m_fixes; }
    // Starts a playlist on a channel, or keeps it for later while the
    // channel plays another.
    void music_play(std::uint32_t channel, std::string_view name);
    // Starts a track of the channel's playlist.
    void music_track(std::uint32_t channel, std::size_t index);
    // Stops a channel at once (fade <= 0) or at the end of a fade of that
    // many seconds.
    void music_stop(std::uint32_t channel, float fade);
    // Fades a channel's own gain to a volume over `time` seconds.
    void music_fade(std::uint32_t channel, float volume, float time);
    // Once a frame: settings, the level fade, streaming, fade ticks and
    // track ends.
    void music_update(double dt);
    // Holds or releases the music while a menu is open.
    void hold_sound(bool hold);
    // Films with paper back and dialogues lower the music by half.
    void duck();
    void unduck();
    void set_music_muted(bool muted) { m_music.level.muted = muted; }
    Music const& music() const { return m_music; }
    MusicLevel& music_level() { return m_music.level; }

    // ---- Films (films.cpp)
    // What films read: the language folder of sound tracks, the film
    // subtitles, the fonts, and the options they follow.
    void set_language(std::string language) { m_language = std::move(language); }
    void set_film_subtitles(std::optional<quelvara5_texts::KinematicSubtitles> subtitles) { m_film_subtitles = std::move(subtitles); }
    void set_fonts(std::shared_ptr<const quelvara5_fonts::Fonts> fonts) { m_fonts = std::move(fonts); }
    void set_voice_vol(float voice_vol) { m_options.voice_vol = voice_vol; }
    void set_display_subtitle(bool on) { m_options.display_subtitle = on; }
    // Starts a film full screen; false (with a warning) when it cannot.
    bool video_play(std::string_view name);
    // The view blended with the old paper, or none with a warning.
    std::optional<std::vector<std::uint32_t>> film_paper_back();
    void film_step();
    void end_film();
    // The film's part of the stage's frame: its start (a finished film
    // ends) and its end (the clock of a new film starts, the film steps).
    void film_update_start();
    void film_update_end();
    FilmState const& film() const { return m_film; }
    // True once after a film has ended.
    bool take_film_ended() { return std::exchange(m_film.ended, false); }

    // ---- Dialogues (dialogs.cpp)
    void set_dialogs(std::optional<quelvara5_texts::Dialogs> dialogs) { m_dialogs = std::move(dialogs); }
    // While the subject menu is open the talker already faces the player.
    void set_subject_menu_open(bool open) { m_subject_menu_open = open; }
    // Starts dialogue `id`; false when the script goes on at once.
    bool dialog_start(std::int32_t id);
    // Once a frame while a dialogue runs (from `update_start`).
    void dialog_step(double dt);
    // A mouse press and the Space key while a dialogue runs.
    void dialog_click() { ++m_dialog_clicks; }
    void dialog_skip() { m_dialog_skip = true; }
    void lip_sync(std::string_view name, float t);
    void lip_swap(std::string_view name, std::string_view animation);
    DialogRun const* dialog() const { return m_dialog ? &*m_dialog : nullptr; }
    // True once after a dialogue has ended (the same flag as a film's end).
    bool take_dialog_ended() { return take_film_ended(); }

    // ---- Inventory and subject menu (inventory.cpp, subjects.cpp)
    InventoryMenu inventory_build(std::size_t slot_count, std::vector<std::optional<std::string>> const& names,
        std::string_view held, std::size_t scroll);
    void inventory_open(std::size_t slot_count, std::vector<std::optional<std::string>> const& names, std::string_view held);
    void inventory_refresh(std::size_t slot_count, std::vector<std::optional<std::string>> const& names, std::string_view held);
    static InventoryLayout inventory_layout(InventoryMenu const& menu);
    InventoryHit inventory_hit() const;
    InventoryHit inventory_buttons_hover(bool force);
    // Event codes: 0 scroll left, 1 scroll right.
    std::vector<std::uint8_t> inventory_buttons_step(double dt);
    void draw_inventory_over_cursor(std::span<std::uint32_t> picture) const;
    void inventory_close() { m_inventory.reset(); }
    std::optional<InventoryMenu>& inventory() { return m_inventory; }
    std::optional<InventoryMenu> const& inventory() const { return m_inventory; }
    std::optional<std::string> menu_wants_subjects();
    void menu_set_subjects(std::vector<std::pair<std::string, bool>> subjects);
    std::pair<bool, std::size_t> menu_subject_at(std::int32_t x, std::int32_t y) const;
    std::optional<SubjectMenu>& subject_menu() { return m_subject_menu; }
    std::optional<SubjectMenu> const& subject_menu() const { return m_subject_menu; }
    std::array<std::int32_t, 2>& pointer() { return m_pointer; }
    std::array<std::int32_t, 2> const& pointer() const { return m_pointer; }

    // ---- Options, saves, sound effects and the menus' requests
    // (stage_calls.cpp, stage_requests.cpp)
    MenuOptions& options() { return m_options; }
    MenuOptions const& options() const { return m_options; }
    void set_saves(quelvara5_script::saves::SharedSaveFiles saves) { m_saves = std::move(saves); }
    // Plays "datas/sounds/{path}" on the sound-effect channel at the
    // volume times the effect and master volumes, cutting the one before.
    void sound_play(std::string_view path, float volume);
    // Stops the sound effect when it is the one at `path` (byte for byte).
    void sound_stop(std::string_view path);
    // The path of the sound effect last started; none after a stop, a
    // menu's hold or the end of a game.
    std::optional<std::string> const& sound_path() const { return m_sound_path; }
    std::vector<MenuRequest> const& menu_requests() const { return m_menu_requests; }
    // The requests queued since the last call, oldest first.
    std::vector<MenuRequest> take_menu_requests() { return std::exchange(m_menu_requests, {}); }

    // The warnings logged so far, oldest first (also sent to the log); at
    // most the last kKeptLines.
    std::vector<std::string> const& warnings() const { return m_warnings; }
    // Every line the stage logged at any level, at most the last kKeptLines.
    std::vector<LogLine> const& logged() const { return m_logged; }
    static constexpr std::size_t kKeptLines = 256;

private:
    void warn(std::string text);
    void info(std::string text);
    void note(quelvara_base::log::Level level, std::string text);
    // `outcome`: what the player meets without the bank, told with a bank
    // that is there but cannot be used.
    std::optional<quelvara3_data::spr::Bank> load_bank(std::string const& path, bool quiet, std::string* error,
        std::string_view outcome = "the animation is not shown");
    std::string sprite_path(std::string_view object, std::string_view animation) const;
    float limited(float angle, engine::Limit const& limit) const;

    quelvara_data::SharedSource m_files;
    std::optional<ViewState> m_view;
    std::uint64_t m_view_changes = 0; // counts every change of m_view
    std::vector<Sprite> m_sprites;
    std::uint64_t m_bank_loads = 0;   // the last sprite bank load's number

    // The view's last drawing, kept with what it was drawn from: a frame
    // that would draw the same faces and face sprites from the same camera
    // gets the kept pixels back where the drawing wrote them instead (the
    // same bytes; a still view costs no drawing). Kept from the second drawing alike on, so that a turning
    // view pays no copy.
    struct ViewDrawn {
        std::uint64_t view = 0;
        std::vector<std::array<std::uint64_t, 2>> sprites; // the face sprites' loads and frames
        std::array<std::uint32_t, 13> camera {};           // the matrix, fx, fy, cx and cy as bits
        bool shared_clip_points = false;
        std::size_t pixels = 0;
        friend bool operator==(ViewDrawn const&, ViewDrawn const&) = default;
    };
    // What drawing the view takes now.
    ViewDrawn view_drawn(quelvara2_engine::warp::Renderer const& renderer) const;
    mutable std::optional<ViewDrawn> m_view_last;
    mutable std::uint64_t m_view_kept_number = 0; // moves on with every drawing kept
    mutable std::vector<std::uint32_t> m_view_kept; // empty: none kept for m_view_last
    mutable std::vector<quelvara2_engine::warp::WrittenRun> m_view_runs; // where that drawing wrote
    mutable bool m_view_was_kept = false;
    mutable bool m_view_kept_black = false; // the kept picture is black where the drawing wrote nothing
    // Draws the view; with `black` the pixels it does not write are black,
    // else they keep what the picture held.
    bool render_view(std::span<std::uint32_t> picture, bool black) const;
    // The view's darkness over these pixels of it.
    void darken(std::span<std::uint32_t> pixels) const;
    std::vector<PersistentEntry> m_persistent;
    std::vector<Randomized> m_randomized;
    std::uint32_t m_seed = 1;
    std::vector<std::string> m_held_facing;
    // Random changes that failed, by sprite name and file, warned once.
    std::set<std::pair<std::string, std::string>> m_failed_changes;
    CameraState m_camera;
    float m_darkness = 0;
    double m_clock = 0;
    bool m_waited_done = false;
    std::vector<std::string> m_warnings;
    std::vector<LogLine> m_logged;
    MenuOptions m_options;
    quelvara5_script::saves::SharedSaveFiles m_saves;
    std::vector<MenuRequest> m_menu_requests;
    std::optional<std::string> m_sound_path;
    std::optional<ScriptFault> m_script_fault;
    std::optional<ScriptFault> m_view_fault;
    bool m_world_fault = false; // m_view_fault is a world file's, told even with a view on the screen
    // Music
    void stop_channel(std::size_t channel);
    void tick_channel(std::size_t channel);
    void stream_channel(std::size_t channel);
    float music_gain(std::size_t channel) const;
    std::uint32_t draw();
    std::optional<core::Audio> m_audio;
    Fixes m_fixes;
    Music m_music;
    // Films
    void draw_film(std::span<std::uint32_t> picture) const;
    std::string m_language = "en";
    std::optional<quelvara5_texts::KinematicSubtitles> m_film_subtitles;
    std::shared_ptr<const quelvara5_fonts::Fonts> m_fonts;
    FilmState m_film;
    // Dialogues
    void dialog_line_start();
    void dialog_next_line(DialogPhase phase, std::optional<std::string> const& talker, double dt);
    void dialog_end(bool finished);
    void dialog_head_step();
    void draw_dialog(std::span<std::uint32_t> picture) const;
    std::optional<quelvara5_texts::Dialogs> m_dialogs;
    std::optional<DialogRun> m_dialog;
    std::uint64_t m_dialog_clicks = 0;
    bool m_dialog_skip = false;
    bool m_subject_menu_open = false;
    // Inventory and subject menu
    std::optional<quelvara3_data::spr::Bank> object_icon(std::string_view name);
    void draw_overlays(std::span<std::uint32_t> picture) const;
    std::optional<InventoryMenu> m_inventory;
    std::optional<SubjectMenu> m_subject_menu;
    std::array<std::int32_t, 2> m_pointer { 512, 288 };

    // Set by a loaded save: the next view keeps the restored persistent
    // sprites even when its scene differs from the one on screen.
    bool m_persistent_restored = false;
};

// Where a script failed, as the log shows it: `File("datas/x.lua")`.
std::string site_text(engine::ErrorSite const& site);

// How many panorama files the stages of this process keep with what came
// of them (their faces, or why they cannot be decoded), and how many of
// those with their faces, 14 MB each: a view whose file holds the same
// bytes as a kept one shares its faces or its refusal, and the least lately
// used go first. The game keeps the defaults; a program that goes through
// many panoramas again and again (the fuzzers) may keep more. At least one
// file with its faces is kept.
inline constexpr std::size_t kKeptPanoramaFiles = 8;
inline constexpr std::size_t kKeptPanoramaFaces = 3;
void keep_decoded_panoramas(std::size_t files, std::size_t with_faces);

// Whether a game path stays inside the game folder: no ".." piece, no root
// or drive at its start.
bool stays_inside(std::string_view path);

} // namespace quelvara3_engine::quelvara5_play
