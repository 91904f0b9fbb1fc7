// The game-1 engine: the whole state of a running game 1, the options the
// host starts it with, the events it reports, and the engine task itself.
#pragma once

#include "quelvara_engine/game1/ambient.h"
#include "quelvara_engine/game1/con_vars.h"
#include "quelvara_engine/game1/engine_state.h"
#include "quelvara_engine/game1/films.h"
#include "quelvara_engine/game1/game_data.h"
#include "quelvara_engine/game1/hooks.h"
#include "quelvara_engine/game1/inventory_bar.h"
#include "quelvara_engine/game1/location.h"
#include "quelvara_engine/game1/menus.h"
#include "quelvara_engine/game1/navigation.h"
#include "quelvara_engine/game1/place.h"
#include "quelvara_engine/game1/scripts.h"
#include "quelvara_engine/game1/music.h"
#include "quelvara_engine/puzzles/memory.h"
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/saves.h"
#include "quelvara_engine/game1/sys.h"
#include "quelvara_engine/game1/task.h"
#include "quelvara_engine/game1/ui_layout.h"
#include "quelvara_engine/game1/warp.h"
#include "quelvara_engine/game1/work_ahead.h"
#include "quelvara_engine/hd/game1_view.h"
#include "quelvara_engine/hd/subtitle_layout.h"
#include "quelvara_engine/hd/text_face.h"

#include "quelvara_data/sprite.h"
#include "quelvara_data/sprite_list.h"
#include "quelvara_data/wam.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara_engine::engine {

// ---------------------------------------------------------------- events

namespace event {
struct WamLoaded { std::string name; };
struct PlaceEntered { std::string wam; std::uint16_t place; };
struct Video { std::string name; std::uint32_t frames; std::size_t sprites; };
struct ChapterLoaded { std::uint32_t chapter; };
struct Section { std::uint32_t chapter; std::int32_t id; std::string kind; };
struct Set { std::string text; };
struct Line { std::int32_t section; char32_t letter; std::string speaker; };
struct Music { std::int32_t track; };
struct NewSound { std::int32_t id; std::string name; };
struct GameOver { std::int32_t value; };
struct Voice { std::string name; };
struct LinePlayed {
    std::int32_t section;
    char32_t letter;
    std::optional<std::string> video;
    std::uint32_t frames;
    bool voice;
    std::size_t subtitles;
};
struct SubjectMenu { std::int32_t perso; std::vector<std::uint8_t> subjects; std::optional<std::int32_t> chosen; };
struct Menu { std::string name; };
struct CheckpointWritten { std::string name; };
struct CheckpointLoaded { std::string name; };
struct Puzzle { std::int32_t id; std::int32_t result; };
struct ErrorBox { std::string text; };
struct ConTextReloaded { std::string name; };
} // namespace event

// What the engine reports, in declaration order of the variants.
using Event = std::variant<event::WamLoaded, event::PlaceEntered, event::Video, event::ChapterLoaded, event::Section,
    event::Set, event::Line, event::Music, event::NewSound, event::GameOver, event::Voice, event::LinePlayed,
    event::SubjectMenu, event::Menu, event::CheckpointWritten, event::CheckpointLoaded, event::Puzzle,
    event::ErrorBox, event::ConTextReloaded>;

// The debug form of an event, one line, such as
// `PlaceEntered { wam: "QUELV1.WAM", place: 1 }`; texts (Latin-1 bytes) are
// written as UTF-8 between double quotes.
std::string debug_text(Event const& event);

using EventSink = std::shared_ptr<std::vector<Event>>;

// ---------------------------------------------------------------- options

// How the host asks the engine to start.
struct Start {
    enum class Mode : std::uint8_t { None = 0, NewGame = 1, Puzzle = 2 };
    Mode mode = Mode::None;
    std::int32_t puzzle = 0;
};

struct Options {
    sys::Enhancements enhancements;
    hooks::SharedLoader loader = std::make_shared<hooks::DirectLoader>();
    std::unique_ptr<hooks::ScriptHooks> hooks = std::make_unique<scripts::Scripts>();
    SharedStore save_store = std::make_shared<MemStore>();
    EventSink events;
    Start start;
    std::int32_t object = 0; // put in hand before a puzzle start
    bool subtitles = true;   // true: subtitles start on; else the build says
    bool original = false;   // the original game's sound values

    // Enhancements, subtitles and sound values of the original game.
    static Options original_game();
};

// ---------------------------------------------------------------- the engine

class Engine {
public:
    Engine(sys::SharedSys sys, std::shared_ptr<GameData> game, hooks::SharedLoader loader);
    Engine(Engine const&) = delete;
    Engine& operator=(Engine const&) = delete;

    sys::Sys& sys() { return *m_sys; }
    sys::SharedSys const& shared_sys() const { return m_sys; }
    GameData& game() { return *m_game; }
    audio::Mixer& mixer() { return m_mixer; }

    // Services.
    void set_event_sink(EventSink sink) { m_events = std::move(sink); }
    void set_save_store(SharedStore store) { m_store = std::move(store); }
    SaveStore& save_store() { return *m_store; }
    void emit(Event event);

    // Game files (names as the game writes them).
    Task<void> prefetch(std::vector<std::string> names);
    Task<std::optional<ByteVec>> read(std::string name);
    // A file beside the game's own files (outside its archives); none when
    // missing.
    Task<std::optional<ByteVec>> read_beside(std::string name);
    Task<bool> load_wam(std::string name);
    Task<bool> new_game(hooks::ScriptHooks& hooks, bool keep);
    void set_wam_path(std::string_view name);
    std::string_view wam_path() const;
    // The grow-only table of every place's exits, by place index and exit
    // position: a loaded world's exits are copied over it, and rows and
    // entries of a larger earlier world stay.
    void record_place_table();
    // The exit at (row, col) of the table; an empty one (no film, all
    // fields 0) where the table has none.
    quelvara_data::wam::Transition place_table_entry(std::size_t row, std::size_t col) const;

    // View.
    void set_view(float yaw, float pitch);
    // Queues this frame's view-key bits (function keys, and the arrow keys
    // when `arrows` is set); nothing when `suppress` is set or no key is held.
    void poll_view_keys_with(bool suppress, bool arrows);
    void poll_view_keys(bool suppress) { poll_view_keys_with(suppress, false); }
    // The `Sys` pointer as a point.
    Point sys_pointer() const { return { m_sys->pointer_x, m_sys->pointer_y }; }
    // The warp's angles with the queued view-key steps applied; changes nothing.
    look::Angles stored_view() const;
    // Applies the queued steps to the warp and empties the queue.
    void apply_view_keys();
    // Applies the queued steps to the given angles and empties the queue.
    look::Angles take_view_keys_over(look::Angles angles);
    // One cursor step on a frame where the view is not redrawn; false when
    // the cursor stands still (bow, game over, bar, unseen menu request).
    bool still_frame_cursor_step();
    // The cursor's targets under the current pointer.
    cursor::CursorTargets cursor_targets();

    // ---- the place (panorama, sprites)
    // A world file was loaded.
    bool has_world() const { return m_has_world; }
    Location& location() { return m_location; }
    Location const& location() const { return m_location; }
    place::PlaceView& place_view() { return m_place_view; }
    // The first place numbered `number` gives the cyclo name to load.
    void look_up_place_cyclo(std::uint16_t number);
    // Loads "CYCLO\" + name as the place's panorama; true when installed.
    Task<bool> load_cyclo_with(std::string name, bool recentre);
    // The first place's panorama decoded ahead: its path, the bytes it was
    // decoded from, the picture and the decoder's memory (see run).
    struct PanoramaAhead {
        std::string path;
        ByteVec bytes;
        std::expected<quelvara_codecs::hnm::Picture, quelvara_codecs::DecodeError> picture;
        quelvara_codecs::hnm::PanoramaMemory memory;
    };
    // The thread that does work ahead for this engine (none: every piece is
    // done in the steps), and the first place's panorama decoded when the
    // engine was made (none: decoded in the step that enters the place).
    void set_work_ahead(std::shared_ptr<ahead::Thread> thread, std::optional<PanoramaAhead> first_place);
    // The files the engine's first step reads before the game, in that
    // order: the cursors and the interface's banks.
    static std::vector<std::string> first_step_files(BuildFacts const& build);
    // Those of them read when the engine was made, given to the first step's
    // reads of the same names (which still make them ready through the
    // loader); those not read then are read in the step.
    void set_read_ahead(std::map<std::string, ByteVec> files) { m_read_ahead = std::move(files); }
    // Loads the current place's sprite files and character rectangles and
    // rebuilds the sprite layer.
    Task<void> composite_npc_sprites();
    void recomposite_sprite_layer();
    void animate_sprites();
    // The view from the sprite layer into the frame; nothing without a panorama.
    // `hd_in_steps`: a new place's HD view may be made over the next frames,
    // the frame shown scaled until then.
    void render_view(bool hd_in_steps = false);
    // The place loop's view, as render_view(true); over a frame that the
    // loop's last frame left as it drew it (the kept view and the overlays
    // over it), only the rows of blocks projected again and of
    // those overlays are put back. The frame rows it wrote.
    sys::FrameRows render_warp_view();
    // Each frame's view projected whole and the sprite layer composed whole,
    // nothing kept between frames: the reference that the frames drawn over
    // the kept view are compared with.
    void set_views_drawn_whole(bool on) { m_views_drawn_whole = on; }

    // ---- the HD view (window resolution)
    // Brings the HD view up to date for tile t.
    void hd_render_view(std::size_t t);
    // Projects the HD view again when it does not hold a projection.
    void hd_view_on_cpu(std::size_t t);
    // Shows the HD view under what is drawn into the frame afterwards; the
    // base is the frame the view stands for (none: the current frame).
    // `base_key` names the frame's pixels when they are the kept view's;
    // `base_change` the rows in which they differ from an earlier kept view.
    void hd_show_view_over(std::optional<std::span<const std::uint16_t>> base, std::optional<std::uint64_t> base_key = std::nullopt,
        std::optional<hd::HdView::BaseChange> base_change = std::nullopt);
    // The same with a new place's HD view made over several frames: shown
    // once whole.
    void hd_show_view_in_steps(std::optional<std::uint64_t> base_key = std::nullopt,
        std::optional<hd::HdView::BaseChange> base_change = std::nullopt);
    // Prepares the strips beside the transition film through `exit` that
    // starts now: the current panorama seen at the exit's angles, and the
    // target panorama (none across a sub-world link) at its arrival angles.
    // Nothing unless wide HD shows film sides.
    Task<void> hd_video_panorama_start(quelvara_data::wam::Transition exit, std::optional<std::string> target_panorama);
    // Gives the HD view the preparation written ahead once it is ready;
    // when `needed` (the view prepares in this call) at once, its writing
    // ended early (the rest is written by the preparation's steps).
    void take_hd_preparation(bool needed);
    // The view made in steps waits for the writing ahead, up to
    // kHdPrepWaitMs of game time from the first step that needed it: its
    // steps writing 25 MB of fresh memory themselves take far longer than a
    // frame on a busy machine. Meanwhile the frame is shown scaled. True
    // while it waits.
    bool waiting_for_hd_preparation();
    static constexpr std::uint64_t kHdPrepWaitMs = 250;
    hd::HdView const& hd_view() const { return m_hd; }
    hd::HdView& hd_view() { return m_hd; }

    // ---- navigation in a place
    navigation::NavigationState& navigation() { return m_navigation; }
    // Keeps the player in the view until a click or something else ends
    // the stay; gives the zone clicked (0 none) or kLeftWithoutClick.
    Task<std::uint32_t> handle_warp(hooks::ScriptHooks& hooks);
    // (zone, character) under the current pointer.
    std::pair<std::uint32_t, std::uint32_t> pointer_targets();
    navigation::FrameInput poll_frame_input();
    void leave_warp_mouse(std::int32_t mx, std::int32_t my);
    bool game_over_left_set() const;

    // The view turns toward a transition's direction before its film.
    Task<void> turn_to_transition(float yaw, float pitch);
    // The input of one turn frame: view keys, the double click that skips
    // the coming film, the right button and Escape.
    void turn_poll();
    // Takes every queued input and notes the presses (an even button is
    // the left one, an odd one the right, as in the navigation) and Escape.
    bar::BarInput poll_presses();
    // A script's film "CINEMnnn.HNM", with the edition's captions when it has them.
    Task<void> play_cinema(std::int32_t number);
    // The music ducks under a dialogue line (unless a fade runs) and rises after.
    void duck_music_for_line();
    void unduck_music();

    // Script clocks.
    std::uint32_t spinning_clock();
    void update_con_clocks();
    void rebase_con_clocks();
    void restart_script_clock();
    // The chapter clock counts from now ("chaptertime" 0).
    void rebase_chapter_clock();
    // "time2" counts from 0 again.
    void restart_time2();
    // Script clock `n` (1 or 2) reads `seconds` now and counts on.
    void set_script_clock(int n, std::int32_t seconds);
    // Restarts "time1" at 0 (before a move through an exit).
    void restart_time1();

    // Characters and objects in the place and in the inventory.
    void show_perso(std::int32_t id);
    void hide_perso(std::int32_t id);
    // Removes the first inventory entry holding `object`; false when none.
    bool inventory_remove(std::int32_t object);

    void input_flags_reset();
    // After a move to another place (only when the moved latch is set):
    // takes every queued input, lets held view keys act, refreshes the
    // pointer cache unless a left press was queued, and resets the input
    // flags.
    void end_of_move_input();
    void stop_ambient();

    // Fix switches, read from the enhancements in `Sys` at each use.
    bool fix(unsigned bit) const { return m_sys->enhancements.fix(bit); }
    bool music_through_ring() const { return !fix(0); }
    bool cinema_sound_fix() const { return fix(1); }
    bool keep_fifth_name() const { return fix(6); }
    bool snakes_first_run_fix() const { return fix(7); }
    bool game_over_cleared_at_once() const { return fix(9); }
    bool hexa_forces_402() const { return m_game->build().hexa_forces_402 || fix(12); }
    bool sharp_s_as_ss() const
    {
        return fix(14) && m_game->build().language_code != 2 && !m_game->build().own_letter_table;
    }
    std::optional<std::uint8_t> current_disc_copy() const
    {
        return fix(15) ? std::nullopt : std::optional(m_world.current_disc);
    }
    // The lasting menu-record table, or none when `fix_menu_records` is on.
    // Its rows are 1 + 8 r bytes wide, r being the build's click records per
    // menu; a table of another width is first replaced by a zeroed one.
    ui::MenuRecordTable* menu_table();

    // Settings, players (the shared services' operations on this engine).
    // The stored "settings.ini" gives the volumes, the subtitles switch, the
    // panorama mode and the copied music; without one the defaults given
    // here are taken. The enhancements are always those given: the host
    // built them from the same file, and an `--original` run must not get
    // the stored fixes back.
    void load_settings(std::uint32_t volume_word, sys::Enhancements enhancements, bool subtitles);
    // Writes "settings.ini" with the engine's subtitles switch, panorama
    // mode, volumes and copied music; the store's other keys stay. False
    // (and a warning) when the store could not write it.
    bool save_settings();
    // The original game's start values: every volume 110 under a master of
    // 127 (a playing new sound too), and the settings byte cleared. These
    // volumes are not stored by `save_settings` until new ones are applied.
    void original_start_values();
    // A packed volume word (byte 0 master, 1 music, 2 effects, 3 voices,
    // each 0..127) takes effect and is kept.
    void commit_sound_volumes(std::uint32_t word);
    // Reads "players.qvl" from the save store; without one, starts a new
    // players file and takes over the game folder's players file and its
    // checkpoints when it has them.
    void load_players();
    // Writes "players.qvl"; false (and a warning) when the store could not.
    bool save_players();
    // The current player's latest checkpoint, parsed; none when missing or
    // not a checkpoint.
    std::optional<saves::Checkpoint> player_checkpoint();
    // The checkpoint entry of the current player (capped at slot 4) for a
    // chapter.
    std::string checkpoint_entry(std::uint8_t chapter) const;
    // The volumes word takes effect: master, music level, effects (a
    // playing new sound too) and voices, each capped at 127.
    void apply_volumes();
    // A new game after a checkpoint that could not be loaded.
    Task<void> new_game_from_load(hooks::ScriptHooks& hooks);

    // ---- operations of the later parts of the game, awaited by the main
    // sequence. Until a part is built, its operation logs that and halts
    // the game (see `halted`).
    Task<void> play_startup_film(std::string name, std::optional<std::int32_t> new_sound);
    Task<void> error_box(std::string text);
    // What is wrong with a game file that `read` did not give: a file that
    // is there but cannot be read (a folder, a FIFO, far too long, a
    // damaged archive) is told as such; only an absent one is not found.
    quelvara_base::Trouble unread_trouble(std::string_view path) const;
    // After a read that gave nothing: logs a missing file as not found, and
    // logs and tells one that is there with what is wrong with it.
    void tell_unread(std::string_view path);
    // A companion file that was read but holds no byte is told as emptied:
    // a world names only the lists it has.
    void tell_if_emptied(std::string_view path, std::optional<ByteVec> const& bytes);
    // `read` of an APC sound, which tells one that is emptied, cut short or
    // no APC file; the bytes are given as read.
    Task<std::optional<ByteVec>> read_sound(std::string path);
    // Tells a place's or a character's SPW sprite that was read but is
    // emptied or cut short; the sprite is drawn as far as it goes.
    void tell_sprite_damage(std::string_view path, std::span<const std::uint8_t> spw);
    // With the fix switch fix_file_notices on, the file (as the original's
    // box names it) is told in the program's notice with what is wrong with
    // it, and the answer is true; with it off nothing is told, and the
    // original's box, if any, is the caller's.
    bool file_notice(std::string_view shown, quelvara_base::Trouble trouble, std::string detail = {});
    // A list the game read (a names file, a chapter script, a sprite,
    // centre or episode list) lacks what the game asks of it: `lack` ("line
    // 7") names it, `misses` says what the player does without. The lists
    // have no count or end mark, so a copy cut just after a line's end
    // reads as a shorter whole one and only such a lookup shows it; told
    // as `file_notice` tells, once for the file. The game goes on as it
    // always did.
    void tell_list_lacks(std::string_view shown, std::string_view lack, std::string_view misses);
    Task<std::optional<std::size_t>> player_screen();
    // Restores the game from the current player's checkpoint, or starts a
    // new game when it is missing, damaged or its world cannot be loaded.
    Task<void> load_checkpoint(hooks::ScriptHooks& hooks, bool keep);
    // Writes the current player's checkpoint from the engine's state and
    // the scripts' own, records its chapter for the player and writes the
    // players file; reports `CheckpointWritten` only when the checkpoint
    // was stored. False when it was not.
    bool write_checkpoint(scripts::ScriptState const& state);
    Task<void> game_step(hooks::ScriptHooks& hooks);
    // The steps of the game step (see game_step.cpp).
    Task<void> do_place_change();
    Task<void> leave_place(hooks::ScriptHooks& hooks, std::uint16_t target, std::size_t exit);
    Task<void> execute_transition(std::uint16_t target);
    Task<void> transition_after_departure_vue(std::size_t exit, hooks::Departure departure);
    Task<void> no_click_exit(hooks::ScriptHooks& hooks, navigation::RestartGuard guard);
    // The flow checks of the game step and the navigation.
    bool stop_requested() const { return m_sys->stop; }
    bool exit_pending() const { return m_flow.state != kNoExit; }
    bool stop_or_exit() const { return stop_requested() || exit_pending(); }

    // ---- menus, the player screen, the credits and the overlays (see
    // menus.cpp, player_screen.cpp, credits.cpp and overlays.cpp).
    Task<void> load_ui_assets();
    // The interface's sprite banks and fonts (their parsing, when the thread
    // ahead has it, is finished or waited for at the first call).
    ui::UiAssets const& ui_assets();
    std::shared_ptr<const ui::UiAssets> const& shared_ui_assets();
    // A black 640x480 picture with "IMAGES\<name>" (a 15-bit TGA) copied
    // into its top left corner; black when missing.
    Task<ui::Picture> load_picture(std::string name);
    // Reads every pending input event as the menus take it.
    ui::MenuInput poll_menu_input();
    // Drops pending input; true when a dropped left press was a double click.
    bool drain_menu_input();
    bool menu_press_pairs();
    void menu_pair_latched(ui::MenuInput const& input);
    Point menu_pointer(ui::MenuInput const& input);
    void menu_walk_polls(std::size_t n);
    // "SPRLIST\<name>" as a menu; none when the file is missing.
    Task<std::optional<ui::Menu>> load_menu(std::string name);
    // The name of a chapter in the episode list ("SPRLIST\EPI.TXT"), empty
    // without one; a list read with lines that has none for the chapter is
    // told, and its name shows empty as before.
    std::string episode_name(std::size_t chapter);
    ui::Picture dimmed_view();
    // Shows the picture (with the arrow at the pointer when asked) for one frame.
    Task<void> present(ui::Picture const& picture, bool with_pointer);
    // The "SUREMENU.TXT" box: true for yes.
    Task<bool> confirm();
    // The menu Escape opens in a place.
    Task<void> in_game_menu(hooks::ScriptHooks& hooks);
    void delete_player(std::size_t slot);
    std::vector<std::uint8_t> player_checkpoints();
    void start_channel_test(std::string sound, bool right);
    Task<void> play_credits(std::optional<ui::CreditFlags> caller);
    // Starts the credits' music, track 26, as a mixer voice of their own
    // (a music ring, or the whole track with `fix_music_loop`); none when
    // the track is missing or does not play.
    Task<std::optional<std::uint64_t>> start_credits_music();
    Task<std::optional<ByteVec>> read_from_current_disc(std::string name);
    Task<void> load_fontmin_from_current_disc();
    // The front sprites and the warp cursor over the rendered view (the
    // frame rows they cover), and the F9 debug lines.
    sys::FrameRows draw_warp_overlays();
    void draw_debug_overlay();
    // The dialogue presenter's subject menu, used until the dialogue player
    // gives its own: the picked subject, or none.
    Task<std::optional<std::int32_t>> subject_menu(std::int32_t perso, std::vector<std::uint8_t> subjects);
    // The game-over picture with the narrator's text and voice until the
    // player moves on. The text is laid out by the dialogues' subtitle
    // layout when one is given (else the Latin vector layout).
    using SubtitleLayout = std::function<Task<hd::Subtitler const*>()>;
    Task<void> game_over_screen(scripts::GameOverRequest request, SubtitleLayout layout = {});

    // A chapter load that starts inside another one (a script's "chapter"
    // command run by the loaded chapter's /INIT list) nests without yielding
    // a frame. Holding the guard marks one level; none is given past
    // kMaxChapterNesting levels, and the caller then drops the load (the
    // refusal is logged as an error).
    class ChapterNesting {
    public:
        explicit ChapterNesting(Engine& engine) : m_engine(&engine) { ++m_engine->m_chapter_depth; }
        ChapterNesting(ChapterNesting&& o) noexcept : m_engine(std::exchange(o.m_engine, nullptr)) { }
        ChapterNesting(ChapterNesting const&) = delete;
        ChapterNesting& operator=(ChapterNesting const&) = delete;
        ChapterNesting& operator=(ChapterNesting&&) = delete;
        ~ChapterNesting()
        {
            if (m_engine)
                --m_engine->m_chapter_depth;
        }

    private:
        Engine* m_engine;
    };
    static constexpr int kMaxChapterNesting = 8;
    std::optional<ChapterNesting> enter_chapter_load(std::int32_t chapter);
    int chapter_depth() const { return m_chapter_depth; }

    // The face of the program's own texts (error box, debug lines), made on
    // first use and kept.
    hd::ProgramFace const& text_face();

    // ---- films, music, new sounds and ambient sounds.
    music::Music& music() { return m_music; }
    ambient::AmbientSounds& ambient() { return m_ambient; }
    ambient::MixerAmbientOutput& ambient_output() { return m_ambient_output; }

    // Plays "UBB_VUE\<name>" with frames `period` ms apart; a transition
    // (from place, to place) draws its film sprites and glides the ambient
    // sound toward the new place. Reports `Video` when a film was played.
    using FilmTransition = std::pair<std::uint16_t, std::uint16_t>;
    Task<void> play_film(std::string name, std::uint32_t period, std::optional<FilmTransition> transition);
    Task<void> play_transition_video(std::string name, std::uint16_t from_place, std::uint16_t to_place);
    // Whether Escape may open the game menu now.
    bool escape_gate_open() const;

    // Starts track n (1-based) silent; reports `Music`. `music_start` also
    // marks the music started and fades it in, as the script and the
    // credits do.
    Task<void> music_play_track(std::int32_t n);
    Task<void> music_start(std::int32_t n, std::int32_t value);
    Task<void> music_fade_out_and_halt();
    std::optional<std::string> music_track_name(std::int32_t n) const;
    void save_music_on_disk(std::uint32_t bits);
    void stop_sound_command();

    // The script's new sound ("newsound"), one poll a frame.
    void apply_new_sound_fade_end();
    Task<void> poll_new_sound_named(std::optional<std::string> name = std::nullopt);
    Task<void> poll_new_sound() { return poll_new_sound_named(std::nullopt); }
    Task<void> cinema_new_sound(std::string film);

    // The current place's ambient sounds: started when the place is entered
    // (false when a sound could not be read), stepped once a view frame, and
    // glided during transition films.
    Task<bool> ambient_enter_place();
    void ambient_frame();
    void ambient_prepare_glide(std::uint16_t to_place, std::uint32_t frames);
    void ambient_video_frame();


    // ---- state, grouped by the part of the game that changes it.
    WorldState& world() { return m_world; }
    WorldState const& world() const { return m_world; }
    ViewState& view() { return m_view; }
    ViewState const& view() const { return m_view; }
    StoryState& story() { return m_story; }
    StoryState const& story() const { return m_story; }
    BarGroup& bar() { return m_bar; }
    BarGroup const& bar() const { return m_bar; }
    InterfaceState& ui() { return m_ui; }
    InterfaceState const& ui() const { return m_ui; }
    SoundSettings& settings() { return m_settings; }
    SoundSettings const& settings() const { return m_settings; }
    MediaState& media() { return m_media; }
    MediaState const& media() const { return m_media; }
    FlowState& flow() { return m_flow; }
    FlowState const& flow() const { return m_flow; }

private:
    WorldState m_world;
    ViewState m_view;
    StoryState m_story;
    BarGroup m_bar;
    InterfaceState m_ui;
    SoundSettings m_settings;
    MediaState m_media;
    FlowState m_flow;

    sys::SharedSys m_sys;
    std::shared_ptr<GameData> m_game;
    hooks::SharedLoader m_loader;
    SharedStore m_store;
    EventSink m_events;
    audio::Mixer m_mixer;
    std::array<char, kWamPathSize> m_wam_path {};
    ui::MenuRecordTable m_menu_table;

    // Script clocks.
    std::shared_ptr<std::uint64_t> m_clock_base;
    std::optional<std::uint64_t> m_spin_last;
    std::uint64_t m_spin_repeat = 0;
    std::uint32_t m_chapter_base = 0;
    std::uint32_t m_time1_base = 0;
    std::uint32_t m_time2_base = 0;
    std::int32_t m_time1_offset = 0;
    std::int32_t m_time2_offset = 0;

    int m_chapter_depth = 0;

    bool m_has_world = false;
    std::optional<hd::ProgramFace> m_text_face;
    Location m_location;
    place::PlaceView m_place_view;
    hd::HdView m_hd;
    // The first HD preparation with its memory written on another thread
    // (Sys::set_hd_tile), until the HD view takes it.
    sys::Sys::PrepWrittenAhead m_hd_prep_ahead;
    // The game time until which the view in steps waits for it.
    std::optional<std::uint64_t> m_hd_prep_wait_until;
    std::int32_t m_last_wsprframe = 0;
    navigation::NavigationState m_navigation;
    music::Music m_music;
    ambient::AmbientSounds m_ambient;
    ambient::MixerAmbientOutput m_ambient_output;
    // The last view render_view drew and what it was drawn from: a still
    // view is copied from it instead of being projected again each frame.
    struct ViewDrawn {
        std::uint64_t generation = 0;
        std::span<const std::uint16_t> layer;
        std::array<WarpVertex, Warp::grid_rows * Warp::grid_columns> coords {};
        std::vector<std::uint16_t> pixels;
    };
    std::optional<ViewDrawn> m_view_drawn;
    bool m_views_drawn_whole = false;
    // Moves on whenever the kept view's pixels are drawn: the key of the
    // frame render_view leaves, for the HD view's base.
    std::uint64_t m_view_serial = 0;
    // What the place loop left in the frame at its last frame's end, while
    // nothing else drew there: the kept view of that serial with overlays
    // in rows `overlays`, good for the frame count `frame` only.
    struct WarpFrameLeft {
        std::uint64_t frame = 0;
        std::uint64_t view_serial = 0;
        sys::FrameRows overlays;
    };
    std::optional<WarpFrameLeft> m_warp_left;
    // render_view's work; with `over`, the frame holds the kept view but in
    // those rows. The frame rows it wrote.
    sys::FrameRows draw_view(bool hd_in_steps, std::optional<sys::FrameRows> over);

    // Work done ahead (see set_work_ahead): the first place's panorama,
    // taken by the first panorama loaded when its path and bytes are the
    // same, and the interface's parsing until its first use.
    std::shared_ptr<ahead::Thread> m_ahead;
    std::optional<PanoramaAhead> m_panorama_ahead;
    std::shared_ptr<ahead::Job<std::shared_ptr<const ui::UiAssets>>> m_ui_assets_ahead;
    std::map<std::string, ByteVec> m_read_ahead;
    void adopt_ui_assets(std::shared_ptr<const ui::UiAssets> assets);
    std::expected<quelvara_codecs::hnm::Picture, quelvara_codecs::DecodeError> decode_panorama_of(
        std::string const& path, ByteVec const& bytes);
};

// "Fichier introuvable : {}" with the name up to its first NUL.
std::string wam_open_fail_text(std::string_view name);
// "Fichier introuvable : {}{}" with the logo folder ("ubb_vue\" by default)
// and the logo name in lower case.
std::string startup_logo_error_text(BuildFacts const& build, std::string_view logo);

// The engine task: creates the engine, runs the start-up and the game until
// the player quits, the window closes or the game ends.
Task<void> run(std::shared_ptr<GameData> game, Options options, sys::SharedSys sys);
// The same over an opened installation.
Task<void> run(quelvara_data::Game game, Options options, sys::SharedSys sys);

// The start-up films and their error boxes.
Task<void> play_startup(Engine& engine);

} // namespace quelvara_engine::engine

namespace quelvara_engine::puzzle {
// Plays puzzle `id` to its end; its result is "finpuzzle" as it leaves it.
Task<std::int32_t> play_puzzle(engine::Engine& engine, hooks::ScriptHooks& hooks, std::int32_t id);
}
