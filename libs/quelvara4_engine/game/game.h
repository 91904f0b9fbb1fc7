// The running game of the 3D edition as one object: the warp with its view,
// the sounds, the dialogue panel, a film, the ending planks and the script
// callbacks the game queues; stepped once a host frame, drawn through a
// canvas and summed up by a frame key so that the host redraws only when
// something visible changed.
#pragma once

#include "quelvara4_data/exe.h"
#include "quelvara4_data/files.h"
#include "quelvara4_data/video.h"
#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/draw/movie.h"
#include "quelvara4_engine/gui/dialog.h"
#include "quelvara4_engine/gui/documents.h"
#include "quelvara4_engine/gui/ending.h"
#include "quelvara4_engine/gui/inventory.h"
#include "quelvara4_engine/gui/screens.h"
#include "quelvara4_engine/saves/fixes.h"
#include "quelvara4_engine/saves/game_saves.h"
#include "quelvara4_engine/saves/options.h"
#include "quelvara4_engine/saves/saves.h"
#include "quelvara4_engine/saves/savexml.h"
#include "quelvara4_engine/scene/view.h"
#include "quelvara4_engine/scene/warp.h"
#include "quelvara4_engine/sound/sound.h"

#include "quelvara4_script/engine.h"
#include "quelvara4_script/runtime.h"

#include "quelvara4_data/xml.h"
#include "quelvara_base/file_notice.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_engine::game {

// The program's own pictures: the pointer and the film screen's parts.
inline constexpr std::string_view kArrow = "2D/arrow6.png";
inline constexpr std::string_view kBlackScreen = "2D/BlackScreen.png";
inline constexpr std::string_view kSkipButton = "2D/btn_back.png";
inline constexpr std::string_view kSkipButtonOver = "2D/btn_backOver.png";

// A script callback the game queues: function name and arguments.
struct Callback {
    std::string name;
    std::vector<quelvara4_script::engine::Value> args;
    friend bool operator==(Callback const&, Callback const&) = default;
};

// A pointer position in frame pixels.
using Pointer = std::optional<std::array<double, 2>>;

// Who took the last pointer press.
enum class PressOwner : std::uint8_t { Dialogue = 0, Screens = 1, Nobody = 2 };

class Game final : public quelvara4_script::engine::Engine, public game_saves::SaveGame {
public:
    // The host's clock: microseconds since a fixed instant, never backwards.
    using Clock = std::function<std::uint64_t()>;

    // The game over a folder; the host passes 768 as the reference height.
    // `builds` identifies the program whose bytes give the video colours.
    Game(quelvara4_data::files::Q4Files files, std::uint32_t reference_height,
        quelvara4_data::exe::BuildTable const& builds = quelvara4_data::exe::BuildTable::shipped());

    // -- Configuration (the host) ------------------------------------------
    std::string set_language(std::string_view wanted);
    void apply_settings(options::Settings const& settings);
    void set_clock(Clock clock) { m_clock = std::move(clock); }
    void set_fixes(fixes::Fixes fixes) { m_fixes = fixes; }
    void set_end_to_menu(bool on) { m_end_to_menu = on; }
    void set_reference_height(std::uint32_t height) { m_reference_height = height; }

    // -- Lifecycle ----------------------------------------------------------
    void enter_game();
    void leave_game();
    void finish_game();
    // Leaves the current warp and enters the node at `path` ("Zone/Scene");
    // a path that is no node or a node that does not load leaves the game
    // without a warp.
    void enter_scene(std::string_view path) override;

    // -- Frame --------------------------------------------------------------
    // Advances sounds, animations, the view's curves, the panel and the
    // planks to `ms`, and reports a background save that failed; the names
    // of the animations that finished now.
    std::vector<std::string> update(double ms);
    // A slice of the preparation of the warp the current one's first exit
    // leads to (see NodeLoader::prepare), so that going there finds its
    // pictures decoded.
    void prepare_next_warp();
    void view_update(std::uint64_t t, bool held, std::array<std::int32_t, 2> speed);
    void route_sound_events();
    std::vector<Callback> sound_callbacks();
    // The screens' update; nothing until the screens are joined.
    void update_gui(double ms);
    // The frame; a still view also draws a band of the panorama of the
    // prepared next warp ahead (see Canvas::background_ahead), so that the
    // change's first frame finds it drawn.
    void draw_on(canvas::Canvas& canvas, Pointer pointer);
    // That band alone, for a host step that draws no frame.
    void draw_next_ahead(canvas::Canvas& canvas);
    void draw_cursor_on(canvas::Canvas& canvas, Pointer pointer);
    std::uint64_t frame_key(std::uint32_t width, std::uint32_t height, Pointer pointer) const;

    // -- Films ----------------------------------------------------------------
    void play_movie(std::string_view video, std::string_view sound);
    // The film value once its film ended in this step.
    std::optional<std::string> update_movie(double ms);
    // Escape or Space, with the skip switch on.
    std::optional<std::string> skip_movie();
    std::string end_movie();
    void movie_press(double width, double height, double x, double y);
    void movie_drag(double width, double height, double x, double y);
    std::optional<std::string> movie_release(double width, double height, double x, double y);
    std::pair<std::uint32_t, std::uint32_t> skip_size();

    // -- Pointer (game_gui) ------------------------------------------------------
    // Whether the dialogue panel shows its panel or its questions.
    bool gui_shown() const;
    void gui_hover(double width, double height, double x, double y);
    // Whether the interface took the press.
    bool gui_press(double width, double height, double x, double y);
    void gui_drag(double x, double y);
    // None when the interface did not take the release.
    std::optional<std::vector<dialog::Action>> gui_release(double width, double height, double x, double y);
    bool hud_takes_release(double width, double height, double x, double y);
    // What the scene has under the pointer: an object's name, or "3D\" and
    // an exit's warp.
    std::optional<std::string> click(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) const;
    // Documents, the diary and the bag, shared with the bindings.
    void show_document(std::string_view name, std::int32_t page);
    void document_closed(std::string_view name);
    void show_diary_page(std::size_t index);
    void add_to_bag(std::string_view id, bool notify);
    documents::Diary& diary() { return m_diary; }
    std::size_t diary_page() const { return m_diary_page; }
    // The interface's queued callbacks (documents closed, objects reselected).
    std::vector<Callback> const& gui_callbacks() const { return m_gui_callbacks; }

    // -- Shared helpers -------------------------------------------------------
    void load_sprite(std::string_view path);
    std::string resolved(std::string_view name);
    void note(std::optional<warp::WarpError> const& error) const;
    // The in-game screens, made (with an empty bag and documents) when missing.
    screens::Screens& gui();

    // -- State for the host and tests ------------------------------------------
    quelvara4_data::files::Q4Files const& files() const { return m_files; }
    bool has_video_colours() const { return m_video_colours != nullptr; }
    warp::Warp const* scene() const { return m_scene ? &*m_scene : nullptr; }
    warp::Warp* scene() { return m_scene ? &*m_scene : nullptr; }
    std::string const& scene_name() const { return m_scene_name; }
    movie::Movie const* playing_movie() const { return m_movie ? &*m_movie : nullptr; }
    warp::PictureTable const& sprites() const { return m_sprites; }
    sound::Sounds& sounds() { return m_sounds; }
    dialog::Dialogs& dialogs() { return m_dialogs; }
    ending::Planks const* planks() const { return m_planks ? &*m_planks : nullptr; }
    bool planks_closed() const { return m_planks_closed; }
    view::View& view() { return m_view; }
    view::View const& view() const { return m_view; }
    view::Inertia& inertia() { return m_inertia; }
    std::string const& language() const { return m_language; }
    double now_ms() const { return m_now_ms; }
    // Milliseconds of the clock, else of the current frame.
    double now() const;
    std::uint64_t scene_generation() const { return m_scene_generation; }
    // The game file (the node's description or one of its packages) that
    // kept the last node entered from loading, and why; none once a node
    // loaded. The screen shows nothing of the game meanwhile.
    struct SceneFault {
        std::string file;
        std::string reason;
    };
    std::optional<SceneFault> const& scene_fault() const { return m_scene_fault; }
    float fov() const { return m_fov; }
    std::uint32_t reference_height() const { return m_reference_height; }
    fixes::Fixes const& fixes() const { return m_fixes; }
    bool permanent_help() const { return m_permanent_help; }
    bool help_button() const { return m_help_button; }
    bool inverse_look() const { return m_inverse_look; }
    bool end_to_menu() const { return m_end_to_menu; }
    bool to_main_menu() const { return m_to_main_menu; }
    bool leave_requested() const { return m_leave_requested; }
    PressOwner press_owner() const { return m_press_owner; }
    double played_before() const { return m_played_before; }
    double play_start() const { return m_play_start; }
    std::vector<Callback> const& callbacks() const { return m_callbacks; }
    screens::Screens const* screens() const { return m_screens ? &*m_screens : nullptr; }
    inventory::Inventory& inventory() { return m_inventory; }
    documents::Documents& documents() { return m_documents; }

    // -- Saves (game_saves) -----------------------------------------------------
    // The first warp of a loaded game and the backup folder, from the boot
    // values; `home` is the host's data folder (none: saves stay in memory).
    void configure_saves(quelvara4_script::runtime::BootVars const& boot, std::optional<std::filesystem::path> const& home);
    // The pieces of a save besides the script's globals.
    savexml::SaveParts save_parts();
    // Writes the save `name` ("save.xml", "0.xml", ...); false when nothing
    // was written (no warp entered yet, or the write failed).
    bool save_to(std::string_view name, std::vector<quelvara4_script::engine::SavedGlobal> const& globals) override;
    // The same, the bytes written by the backup folder's writer thread when
    // `later` (see BackupFolder::write_later).
    bool save(std::string_view name, std::vector<quelvara4_script::engine::SavedGlobal> const& globals, bool later);
    // The autosave with the script's globals (when a script is given and a
    // warp is entered), then `leave_game`. The globals are collected before
    // anything of the game is touched, since collecting them runs the script.
    void leave(quelvara4_script::runtime::Script* script);
    // Starts a new stretch of play for a save about to be loaded, as
    // `enter_game` does; gives the first warp the load hands to the runtime.
    std::string start_loaded_game();
    // Reads the save `name` of the backup folder; its elements wait for
    // `restore_save`.
    quelvara4_script::engine::SaveOpening open_save(std::string_view name) override;
    // Puts the opened save's bag, documents, diary, timer, orientation,
    // music and played time back; the warp path to enter (empty without).
    std::string restore_save() override;
    saves::BackupFolder& backup() { return m_backup; }
    saves::BackupFolder const& backup() const { return m_backup; }
    std::string const& first_warp() const { return m_first_warp; }
    bool has_pending_save() const { return m_pending_save.has_value(); }
    // A save the player chose that could not be read (a damaged file, an
    // empty one or one that is no save): its name, why, the name it was
    // kept under and the kind of trouble; the game goes back to the main
    // menu. Cleared when taken.
    struct UnloadableSave {
        std::string name;
        std::string reason;
        std::optional<std::string> kept_as;
        quelvara_base::Trouble trouble = quelvara_base::Trouble::NotValid;
    };
    std::optional<UnloadableSave> take_unloadable_save() { return std::exchange(m_unloadable_save, std::nullopt); }
    documents::PuzzleTimer& puzzle_timer() { return m_puzzle_timer; }

    // -- The script side (game_engine) -------------------------------------------
    // The cell through which the scripts reach `game`: the host shares the
    // game once, keeps its own pointer, and hands the cell to the runtime.
    // The game keeps a weak copy for loading a save into a new script.
    static quelvara4_script::engine::EngineHandle share(std::shared_ptr<Game> const& game);
    // The scripts' operations on the game.
    quelvara4_script::engine::Reply call(quelvara4_script::engine::Call const& call) override;
    std::optional<quelvara4_script::engine::Bytes> read_script(std::string_view path) override;
    std::string resolve(std::string_view path) override;
    bool has_scene() override { return m_scene.has_value(); }
    void leave_scene() override { }
    void save_game(std::string_view name, std::vector<quelvara4_script::engine::SavedGlobal> const& globals) override;
    void load_scene_xml(std::string_view) override { }
    std::uint64_t gui_layout(std::string_view, std::optional<quelvara4_script::engine::GuiEntries> const&) override { return 0; }
    void event(quelvara4_script::engine::Notice const& notice) override;
    std::vector<quelvara4_script::engine::Callback> take_callbacks() override;
    // The save store's side.
    saves::BackupFolder const& backup_folder() const override { return m_backup; }
    saves::BackupFolder& backup_folder() override { return m_backup; }
    // Leaves the running game (no autosave: the store's caller decides) and
    // loads the save `name` into a new script state over the shared cell.
    std::expected<quelvara4_script::runtime::Script, quelvara4_script::runtime::ScriptError> load_from(
        quelvara4_script::runtime::ErrorMode mode, std::uint32_t flags, std::string_view name) override;

    // -- What the host takes each step ------------------------------------------------
    // The interface's queue, emptied.
    std::vector<Callback> take_gui_callbacks() { return std::exchange(m_gui_callbacks, {}); }
    // The end of the game asked for the main menu; the flag is cleared.
    bool take_to_main_menu() { return std::exchange(m_to_main_menu, false); }
    // The main-menu button was used; the flag is cleared.
    bool take_leave_requested() { return std::exchange(m_leave_requested, false); }
    // The panorama may be grabbed and dragged: no planks, and no screens or
    // screens that let clicks through with no document shown.
    bool look_allowed() const;

private:
    // Whether a saved warp names a node of the game folder.
    bool enterable(std::string_view warp) const;
    dialog::Context dialog_context(double now);
    bool screens_release(double width, double height, double x, double y);
    void open_menu();
    void zoomed_clicked();
    void object_clicked(inventory::SlotRef slot);
    // The bindings' helpers (game_engine): how many objects of the bag have
    // this key, the selected object's key (empty without), and LookAt's turn
    // to the scripts' angles.
    std::size_t bag_count(std::string_view key);
    std::string selected_key();
    void look_at(std::int32_t x, std::int32_t y);
    // Whether a shown marker's blinking picture lies in a width × height
    // frame through `camera` (the frame key follows its steps only then).
    bool marker_seen(warp::WarpMarker const& marker, camera::Camera const& camera, std::uint32_t width,
        std::uint32_t height) const;

    quelvara4_data::files::Q4Files m_files;
    // Shared with the dialogue panel's line videos, which outlive no game.
    std::shared_ptr<const quelvara4_data::video::rgb::RgbTable> m_video_colours;
    std::optional<warp::Warp> m_scene;
    warp::PictureTable m_sprites;
    std::map<std::string, std::string, std::less<>> m_resolved_paths;
    std::optional<movie::Movie> m_movie;
    Clock m_clock;
    sound::Sounds m_sounds;
    dialog::Dialogs m_dialogs;
    std::vector<Callback> m_callbacks;
    std::vector<Callback> m_gui_callbacks;
    std::string m_language;
    std::string m_scene_name;
    std::optional<ending::Planks> m_planks;
    std::optional<screens::Screens> m_screens;
    documents::Diary m_diary;
    std::size_t m_diary_page = 0;
    inventory::Inventory m_inventory { std::span<const std::size_t> {} };
    documents::Documents m_documents { std::span<const std::size_t> {} };
    bool m_planks_closed = false;
    view::Inertia m_inertia;
    view::View m_view;
    double m_now_ms = 0;
    std::uint64_t m_scene_generation = 0;
    std::optional<SceneFault> m_scene_fault;
    double m_played_before = 0;
    double m_play_start = 0;
    float m_fov = 0;
    std::uint32_t m_reference_height = 768;
    bool m_permanent_help = true;
    bool m_help_button = false;
    bool m_inverse_look = false;
    fixes::Fixes m_fixes;
    bool m_leave_requested = false;
    bool m_end_to_menu = false;
    bool m_to_main_menu = false;
    PressOwner m_press_owner = PressOwner::Nobody;
    saves::BackupFolder m_backup = saves::BackupFolder::in_memory();
    std::string m_first_warp;
    std::optional<std::vector<quelvara4_data::xml::Element>> m_pending_save;
    std::optional<UnloadableSave> m_unloadable_save;
    // Keeps a save that cannot be read aside and records it for the player.
    void unloadable_save(std::string_view name, std::string const& reason, quelvara_base::Trouble trouble);
    documents::PuzzleTimer m_puzzle_timer;
    quelvara4_script::engine::EngineHandle::Weak m_cell;
    // Keeps the decoders and picture buffers from one warp to the next.
    node::NodeLoader m_nodes;
    // The warp the current one's first exit leads to, prepared a slice a
    // step until it is ready.
    std::optional<quelvara4_data::files::WarpPath> m_next_warp;
    bool m_next_warp_ready = false;
    // What the panorama is drawn and kept for: a number of its own for each
    // warp entered, the next warp's reserved when it is chosen, so that a
    // panorama drawn ahead for it is taken only if the player goes there.
    std::uint64_t m_revisions = 0;
    std::uint64_t m_scene_revision = 0;
    std::uint64_t m_next_revision = 0;
};

} // namespace quelvara4_engine::game
