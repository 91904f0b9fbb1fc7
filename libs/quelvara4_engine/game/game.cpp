// The 3D edition's game object: construction, configuration, lifecycle, the
// picture caches, the frame (update, drawing, frame key) and the films.
#include "quelvara4_engine/game/game.h"

#include "quelvara4_engine/gui/tree.h"
#include "quelvara4_engine/scene/camera.h"
#include "quelvara4_engine/scene/node.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/parallelism.h"
#include "quelvara_base/siphash.h"
#include "quelvara_base/worker_pool.h"

#include "quelvara4_data/texts.h"
#include "quelvara4_data/wpa.h"
#include "quelvara4_data/xml.h"

#include "quelvara_data/files.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quelvara4_engine::game {

namespace {

constexpr std::string_view kGameLog = "quelvara4_engine::game";
constexpr std::string_view kMarkerPicture = "2D/Menus/InGame/Marker_{}.png";
// The channel names as apply_settings looks them up among the stored volumes; an entry under
// another name has no effect there.
constexpr std::array<std::string_view, 4> kChannels { "sfx", "music", "dialog", "video" };

// Radians: 60 degrees from a reference height of 480 up, 45 degrees below it. The host's 768 gives
// 60.
float field_of_view(std::uint32_t reference_height)
{
    return reference_height >= 480 ? std::numbers::pi_v<float> / 3.0f : std::numbers::pi_v<float> / 4.0f;
}

// View and inertia are replaced together, since movement left in the inertia would go on turning a
// freshly reset view.
void reset_view(view::View& view, view::Inertia& inertia)
{
    view = view::View {};
    inertia = view::Inertia {};
}

// draw_on loads a marker's picture under this path and marker_seen looks it up under the same one,
// so both must build it here. State 2 gives "2D/Menus/InGame/Marker_2.png". The pattern is passed
// as a runtime format, so a malformed one would show only when it is formatted.
std::string marker_picture(std::int32_t state) { return fmt::format(fmt::runtime(kMarkerPicture), state); }

// A point inside a rectangle: left and top inclusive, right and bottom not.
bool inside(layout::Rect const& r, double x, double y)
{
    // A button at x = 100 with a width of 75 takes x = 100 and 174.9 but not 175, so two
    // rectangles that touch do not both take a point on their common edge.
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

// The film's video size for the layout: (1, 1) without a video.
std::pair<std::uint32_t, std::uint32_t> video_size(movie::Movie const& film)
{
    if (auto const* sprite = film.sprite())
        return { sprite->width(), sprite->height() };
    return { 1, 1 };
}

// The host gives frame sizes as doubles; saturating holds a negative or oversized one at the
// type's limits, where a plain cast would be undefined.
std::uint32_t to_u32(double v) { return quelvara_base::saturate_cast<std::uint32_t>(v); }

// True when a node's file that its reader refused stops where a whole one
// goes on: a description whose XML ends inside markup, a package whose
// directory or an entry runs past its end.
bool cut_short(quelvara4_data::files::Q4Files const& files, std::string_view file)
{
    if (file.ends_with(".xml")) {
        auto bytes = files.read(file);
        // A description that cannot be read at all is not called cut.
        if (!bytes)
            return false;
        auto parsed = quelvara4_data::xml::parse(*bytes);
        return !parsed && quelvara4_data::xml::ended_early(parsed.error(), bytes->size());
    }
    if (file.ends_with(".wpa")) {
        // Two results are nested here: the outer one must be present before the inner one, the
        // package or its error, is looked at. A package that opens, or fails in another way than
        // these two kinds, is not called cut.
        auto opened = quelvara4_data::wpa::Package::open(*files.source(), std::string(file));
        using Kind = quelvara4_data::wpa::WpaError::Kind;
        return opened && !*opened && (opened->error().kind == Kind::Truncated || opened->error().kind == Kind::EntryOutside);
    }
    return false;
}

// What the player is told of the file that kept a node or one of its
// objects from loading (a description or a package), with the reader's
// reason; `outcome` says what the player misses.
quelvara_base::FileNotice node_notice(quelvara4_data::files::Q4Files const& files, node::NodeError const& error,
    std::string_view outcome = "the place cannot be shown")
{
    using quelvara_base::Trouble;
    // A refused file reads "<file>: <reason>"; a package's missing entry
    // "<package>:<entry>"; a missing file is its path alone.
    std::string file = error.text;
    // Splits the error's text into the file and the reader's reason: "a.xml: bad tag" gives
    // "a.xml" and "bad tag", and "a.wpa:b.png" gives "a.wpa" and a sentence naming b.png. The
    // reason has to be copied out before the resize cuts it off the same string.
    std::string detail;
    if (error.kind == node::NodeError::Kind::BadData) {
        if (auto colon = file.find(": "); colon != std::string::npos) {
            detail = file.substr(colon + 2);
            file.resize(colon);
        }
    } else if (auto colon = file.rfind(':'); colon != std::string::npos && file.substr(0, colon).ends_with(".wpa")) {
        detail = fmt::format("it has no entry {} that can be read", file.substr(colon + 1));
        file.resize(colon);
    }
    // The checks go from the plainest cause to the subtlest, and the first that holds wins. An
    // empty file must be caught before cut_short, which would parse it and might call it cut; a
    // file that passes them all is there and complete but not valid.
    auto trouble = Trouble::NotValid;
    if (auto reason = quelvara_data::unreadable_reason(*files.source(), file))
        trouble = quelvara_base::trouble_of(*reason);
    else if (!files.exists(file))
        trouble = Trouble::NotFound;
    else if (files.source()->size(file) == std::uint64_t(0))
        trouble = Trouble::Empty;
    else if (cut_short(files, file))
        trouble = Trouble::Cut;
    return quelvara_base::FileNotice::game_file(file, trouble, detail.empty() ? std::string(outcome) : fmt::format("{}; {}", detail, outcome));
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and configuration

Game::Game(quelvara4_data::files::Q4Files files, std::uint32_t reference_height,
    quelvara4_data::exe::BuildTable const& builds)
    : m_files(std::move(files))
    , m_sounds(m_files.language())
    , m_language(m_files.language())
    , m_fov(field_of_view(reference_height))
    , m_reference_height(reference_height)
{
    // The colour table is optional. Without the program file, or with one that yields no table,
    // the pointer stays null; it is handed on as null to the dialogue, the layers and the films.
    if (auto program = m_files.read(quelvara4_data::files::kProgramName)) {
        auto table = quelvara4_data::video::rgb::RgbTable::from_exe(*program, builds);
        if (table)
            m_video_colours = std::make_shared<const quelvara4_data::video::rgb::RgbTable>(*table);
        else
            quelvara_base::log::warn(kGameLog, "no video colour table: {}", quelvara4_data::video::message(table.error()));
    }
}

double Game::now() const
{
    // The host's clock counts microseconds, so 2500000 becomes 2500.0 ms. Without a clock the time
    // is that of the last step and stands still between steps.
    if (m_clock)
        return double(m_clock()) / 1000.0;
    return m_now_ms;
}

// Built anew for each call because it carries the time of that call; the colour table in it may be
// null.
dialog::Context Game::dialog_context(double now)
{
    return dialog::Context { m_files, m_sounds, now, m_video_colours.get() };
}

// Returns the language the files settled on, which need not be the wanted one. Dropping the
// screens makes the next gui() load them in the new language, and that also replaces the bag and
// the documents with empty ones, so a language is to be set before a game's objects are put in.
std::string Game::set_language(std::string_view wanted)
{
    auto chosen = m_files.choose_language(wanted);
    m_sounds.set_language(chosen);
    m_language = chosen;
    m_dialogs = dialog::Dialogs();
    m_screens.reset();
    return chosen;
}

void Game::apply_settings(options::Settings const& settings)
{
    // An empty name means no override: the language stays and nothing is reloaded.
    if (!settings.debug_language.empty())
        set_language(settings.debug_language);
    m_permanent_help = settings.permanent_help;
    m_inverse_look = settings.inverse_look;
    for (auto channel : kChannels) {
        // Each channel starts from full volume, so one the settings do not mention goes back to
        // 1.0 rather than keeping the value of earlier settings. If a name occurs twice, the first
        // entry counts.
        float volume = 1.0f;
        for (auto const& [name, value] : settings.volumes)
            if (name == channel) {
                volume = value;
                break;
            }
        m_sounds.set_channel_volume(channel, volume);
    }
}

// ---------------------------------------------------------------------------
// Lifecycle

void Game::enter_game()
{
    // A new stretch of play starts with no time behind it and its start at the present clock.
    m_played_before = 0;
    m_play_start = now();
    reset_view(m_view, m_inertia);
    // The help button is the counterpart of permanent help: it starts on only when the markers are
    // not shown permanently. gui() copies it into the screens' flags.
    m_help_button = !m_permanent_help;
    m_planks.reset();
    m_planks_closed = false;
}

// Drops what belongs to the running game but keeps the picture cache, the resolved paths and the
// node loader for the next one. The warp chosen as the next may stay set, because both its
// preparation and its drawing ahead do nothing without a current warp.
void Game::leave_game()
{
    m_sounds.leave_game();
    m_scene.reset();
    m_movie.reset();
    m_dialogs = dialog::Dialogs();
    m_planks.reset();
    m_planks_closed = false;
    m_inventory = inventory::Inventory(std::span<const std::size_t> {});
    m_documents = documents::Documents(std::span<const std::size_t> {});
    m_screens.reset();
    m_diary = documents::Diary();
    m_diary_page = 0;
    m_callbacks.clear();
    m_gui_callbacks.clear();
    m_scene_name.clear();
    m_scene_fault.reset();
    m_press_owner = PressOwner::Nobody;
    m_leave_requested = false;
    // Counted up so that the frame key changes and the host draws again, although the warp and its
    // markers no longer contribute to the key.
    ++m_scene_generation;
    m_puzzle_timer = documents::PuzzleTimer {};
    m_pending_save.reset();
}

void Game::finish_game()
{
    // Only a flag is set here; the game is still whole until the host picks the flag up with
    // take_to_main_menu.
    if (m_end_to_menu) {
        m_to_main_menu = true;
        return;
    }
    auto planks = ending::Planks::close(m_files, now());
    // The sound is asked for before the planks are moved into the member, since the local object
    // is not to be used after that.
    auto sound = planks.close_sound();
    m_planks = std::move(planks);
    m_planks_closed = false;
    if (sound)
        m_sounds.play_free_sound(m_files, *sound, 1.0f);
}

// The orientation is carried over from the previous warp; only the room to turn is set anew. The
// old warp is given up before the path is even parsed, so every early return leaves the game
// without a warp.
void Game::enter_scene(std::string_view path)
{
    m_sounds.leave_node();
    m_scene_name = std::string(path);
    // Yaw is left practically unlimited, while pitch may run from -55 to 45 degrees: at a pitch of
    // 10 there are 35 degrees of room up and 65 down. Both values are distances from the present
    // pitch, so they have to be recomputed whenever the pitch is set directly.
    m_view.yaw_room_up = std::numeric_limits<float>::max();
    m_view.yaw_room_down = std::numeric_limits<float>::max();
    m_view.pitch_room_up = 45.0f - m_view.pitch;
    m_view.pitch_room_down = m_view.pitch + 55.0f;
    // Also the place where a height given to set_reference_height takes effect, as the setter
    // leaves m_fov alone.
    m_fov = field_of_view(m_reference_height);
    // The old node goes back to the loader before the new one is loaded, so that the load below
    // can reuse its buffers. The warp is only a moved-from shell afterwards and is reset at once.
    if (m_scene)
        m_nodes.recycle(std::move(*m_scene).release_node());
    m_scene.reset();
    // The choice is remembered before it is cleared, because the revision further down depends on
    // whether the player went where the preparation expected.
    auto const was_next = std::exchange(m_next_warp, std::nullopt);
    m_next_warp_ready = false;
    auto warp_path = quelvara4_data::files::WarpPath::parse(path);
    if (!warp_path) {
        quelvara_base::log::warn(kGameLog, "ChangeWarp({}): not a node", path);
        return;
    }
    auto node = m_nodes.load(m_files, *warp_path);
    if (!node) {
        quelvara_base::log::warn(kGameLog, "ChangeWarp({}): {}", path, node::message(node.error()));
        // The player is told of the file and why, and the host takes the
        // game back to its main menu rather than show a black place.
        auto told = node_notice(m_files, node.error());
        // The fault copies the file and the reason first; the notice is moved away on the next
        // line.
        m_scene_fault = SceneFault { told.file, std::string(quelvara_base::message(told.trouble)) };
        quelvara_base::post_notice(std::move(told));
        return;
    }
    m_scene_fault.reset();
    m_scene = warp::Warp::from_node(std::move(*node));
    // The warp prepared as the next one keeps the revision its panorama was
    // perhaps drawn ahead under; any other gets a fresh one.
    m_scene_revision = was_next && *was_next == *warp_path ? m_next_revision : ++m_revisions;
    // The first exit that leads elsewhere is prepared while the player stays.
    for (auto const& exit : m_scene->node().scene.exits) {
        auto next = quelvara4_data::files::WarpPath::parse(exit.linked_warp);
        // Links that are no node path, or that lead back to this node, are passed over. With no
        // other exit m_next_warp stays empty and nothing is prepared.
        if (next && *next != m_scene->node().path) {
            m_next_warp = std::move(next);
            m_next_revision = ++m_revisions;
            break;
        }
    }
    m_scene->set_markers_shown(m_permanent_help);
    ++m_scene_generation;
}

// ---------------------------------------------------------------------------
// Picture caches

void Game::load_sprite(std::string_view path)
{
    if (m_sprites.contains(path))
        return;
    // The pointer's and the markers' pictures are PNG only; one that is
    // there but cannot be shown is told.
    auto picture = gui::read_picture(m_files, path, gui::PictureFormats::PngOnly);
    // A picture that could not be read is stored as an empty entry, so it is neither read nor
    // reported again at every frame. Callers must therefore check the entry's value as well as its
    // presence.
    m_sprites.emplace(std::string(path), std::move(picture));
}

std::string Game::resolved(std::string_view name)
{
    if (auto it = m_resolved_paths.find(name); it != m_resolved_paths.end())
        return it->second;
    // A name that resolves to nothing stands for itself, and that answer is kept too, so the
    // search is made once for each name.
    auto path = movie::resolve(m_files, name).value_or(std::string(name));
    m_resolved_paths.emplace(std::string(name), path);
    return path;
}

// Loads the screens at the first call and whenever they were dropped, and sizes the bag and the
// documents by the slots those screens offer. update_gui and frame_key test m_screens themselves
// instead, so that they do not trigger the load.
screens::Screens& Game::gui()
{
    if (!m_screens) {
        auto made = screens::Screens::load(m_files, m_language);
        auto const pages = made.slots(screens::Tree::Inventory);
        // The bag has to exist with its pages before the names are read into it. Without the names
        // file it works on, and a warning is logged.
        m_inventory = inventory::Inventory(pages);
        auto const names = quelvara4_data::texts::objects_path(m_language);
        if (auto bytes = m_files.read(names))
            m_inventory.read_names(*bytes);
        else
            quelvara_base::log::warn("quelvara4_engine::game_gui", "no {}", names);
        quelvara_base::log::info("quelvara4_engine::game_gui", "inventory: {} page(s) of [{}] slots", pages.size(),
            fmt::join(pages, ", "));
        m_documents = documents::Documents(made.slots(screens::Tree::Documents));
        m_screens = std::move(made);
    }
    // Refreshed at every call, so a change of m_help_button reaches the screens without a notice
    // of its own.
    m_screens->flags().help_shown = m_help_button;
    return *m_screens;
}

void Game::note(std::optional<warp::WarpError> const& error) const
{
    if (!error)
        return;
    switch (error->kind) {
    case warp::WarpError::Kind::NoPackage:
        quelvara_base::log::warn(kGameLog, "no package {}: {}", error->name, error->text);
        // An object's or an animation's package that is there but cannot
        // be used leaves the place without it: the player is told. One the
        // game does not have is left out as the original leaves it.
        if (error->cause) {
            auto told = node_notice(m_files, *error->cause, "it is not shown");
            if (told.trouble != quelvara_base::Trouble::NotFound)
                quelvara_base::post_notice(std::move(told));
        }
        break;
    case warp::WarpError::Kind::NoTarget:
        quelvara_base::log::warn(kGameLog, "SetMarker: no exit or animation {}", error->name);
        break;
    case warp::WarpError::Kind::NoMarker:
        quelvara_base::log::warn(kGameLog, "[TeWarp3::configMarker: Unknown marker {} on animation : {}", error->index,
            error->name);
        break;
    }
}

// ---------------------------------------------------------------------------
// Frame

std::vector<std::string> Game::update(double ms)
{
    // The time is set first, since now() falls back to it. Sounds are stepped and their events
    // routed before the dialogues, so a voice that ended in this step is known to the panel in the
    // same step.
    m_now_ms = ms;
    m_backup.collect();
    m_sounds.update(m_files, ms);
    route_sound_events();
    std::vector<std::string> finished;
    if (m_scene)
        finished = m_scene->update(ms);
    m_inertia.update_curves(ms);
    m_dialogs.update(dialog_context(m_now_ms));
    // The flag latches: once shut, the planks are no longer ticked and the end is logged a single
    // time, but they stay in place and go on being drawn.
    if (m_planks && !m_planks_closed) {
        m_planks->tree().tick(ms);
        if (m_planks->shut()) {
            m_planks_closed = true;
            quelvara_base::log::info(kGameLog, "the planks closed: the end of the game");
        }
    }
    prepare_next_warp();
    return finished;
}

void Game::prepare_next_warp()
{
    if (!m_scene || !m_next_warp || m_next_warp_ready)
        return;
    // A slice a step: up to as many tile pictures as the pool has threads,
    // so that a step of it stays short.
    std::size_t const threads = quelvara_base::available_parallelism().value_or(1);
    // An unknown thread count is taken as 1, and the slice is held between 1 and the pool's
    // shares. The result is kept as the ready flag, which stops further slices for this warp.
    m_next_warp_ready = m_nodes.prepare(m_files, *m_next_warp, std::clamp<std::size_t>(threads, 1, quelvara_base::kPoolShares));
    // A damaged file of the next node is told now, while the player can
    // still play here, not only once they take the exit.
    if (auto refusal = m_nodes.take_refusal()) {
        quelvara_base::log::warn(kGameLog, "the next node {}: {}", m_next_warp->zone + "/" + m_next_warp->scene, node::message(*refusal));
        quelvara_base::post_notice(node_notice(m_files, *refusal));
    }
}

void Game::view_update(std::uint64_t t, bool held, std::array<std::int32_t, 2> speed)
{
    // The panorama stands still under a film or the planks.
    if (m_movie || m_planks)
        return;
    // The speed is handed over before coasting, at the same time t, so a drag let go in this step
    // already moves the view in it.
    if (!held)
        m_inertia.release(speed[0], speed[1], m_inverse_look, t);
    m_inertia.coast(m_view, t);
}

void Game::route_sound_events()
{
    for (auto& event : m_sounds.take_events()) {
        // Stopped sounds become a script callback carrying their name; the other events concern a
        // voice and go straight to the dialogue panel.
        if (event.kind == sound::SoundEvent::Kind::SoundStopped)
            m_callbacks.push_back({ "OnSoundStopped", { quelvara4_script::engine::Value::of_text(event.name) } });
        else
            m_dialogs.voice_stopped(dialog_context(now()));
    }
}

std::vector<Callback> Game::sound_callbacks()
{
    // Events that came in since the last update are routed first, so they leave with this batch.
    // The queue is emptied by the exchange.
    route_sound_events();
    return std::exchange(m_callbacks, {});
}

void Game::update_gui(double ms)
{
    if (!m_screens)
        return;
    gui().update(ms);
    // A single click on the zoomed document turns its page once 0.2 s passed
    // without a second click.
    auto& shown = m_documents.shown();
    // The click's time is in microseconds, the step's in milliseconds: a click at 5000000 turns
    // the page from the step at 5200 ms on.
    if (shown && shown->clicked_at && ms * 1000.0 >= *shown->clicked_at + 200000.0) {
        // Cleared first so that one click turns one page. Name and page are copied because
        // show_document may replace the very object `shown` refers to.
        shown->clicked_at.reset();
        auto const name = shown->name;
        auto const page = shown->page;
        // The largest page number stays as it is; adding one would overflow a signed integer.
        show_document(name, page < std::numeric_limits<std::int32_t>::max() ? page + 1 : page);
    }
}

// Draws from back to front: panorama and layers, markers, HUD, film, menu, dialogue, notice,
// planks and the pointer last. Anything that changes this picture also has to enter frame_key, or
// the host will not draw again for it.
void Game::draw_on(canvas::Canvas& canvas, Pointer pointer)
{
    auto const [w, h] = canvas.size();
    auto const camera = camera::Camera::frame(m_view.yaw, m_view.pitch, w, h, m_fov);

    bool hidden = false;
    if (m_movie) {
        auto const [vw, vh] = video_size(*m_movie);
        // Only the film's own rectangle is read from this layout, so the button gets a stand-by
        // size of 75 by 75, the one skip_size also falls back to.
        auto const around = movie::MovieLayout::make(w, h, vw, vh, 75, 75).around;
        // Half a pixel of tolerance on every side: in a 1024 wide frame a film from 0.3 to 1023.7
        // counts as covering the width. The panorama behind it is then not drawn.
        if (around.x <= 0.5 && around.y <= 0.5 && around.x + around.width > double(w) - 0.5
            && around.y + around.height > double(h) - 0.5) {
            canvas.clear();
            hidden = true;
        }
    }

    if (!hidden) {
        if (!m_scene) {
            canvas.clear();
        } else {
            canvas::Faces faces;
            for (std::size_t i = 0; i < faces.size(); ++i)
                faces[i] = m_scene->node().faces[i];
            canvas.background(camera, faces, m_scene_revision);
            m_scene->draw_layers(camera, m_video_colours.get(), canvas);
            draw_next_ahead(canvas);
        }
    }

    // The pictures are loaded even while a film hides the place, so they are at hand when it ends;
    // draw_markers only gets the table and relies on them being there.
    if (m_scene) {
        std::vector<std::string> wanted;
        for (auto const& marker : m_scene->markers())
            if (marker.shown)
                wanted.push_back(marker_picture(marker.state));
        for (auto const& path : wanted)
            load_sprite(path);
        if (!hidden)
            m_scene->draw_markers(camera, canvas, m_sprites, m_now_ms);
    }

    gui().draw_hud(m_inventory, canvas);

    if (m_movie) {
        // The three pointers are held while further pictures are inserted, so the table must keep
        // its elements in place when it grows. A missing picture is passed on as null.
        auto picture = [&](std::string_view name) -> package::Picture const* {
            auto path = resolved(name);
            load_sprite(path);
            auto it = m_sprites.find(path);
            return it != m_sprites.end() && it->second ? &*it->second : nullptr;
        };
        auto const* black = picture(kBlackScreen);
        auto const* button = picture(kSkipButton);
        auto const* over = picture(kSkipButtonOver);
        m_movie->draw_on(canvas, black, button, over);
    }

    screens::Pointer menu_pointer;
    if (pointer) {
        menu_pointer.x = (*pointer)[0];
        menu_pointer.y = (*pointer)[1];
    }
    gui().draw_menu(m_inventory, canvas, menu_pointer, m_now_ms);
    m_dialogs.draw_on(m_files, canvas);
    gui().draw_notify(canvas);

    if (m_planks)
        m_planks->draw_on(m_files, canvas);

    draw_cursor_on(canvas, pointer);
}

void Game::draw_next_ahead(canvas::Canvas& canvas)
{
    if (!m_scene || !m_next_warp || !m_next_warp_ready)
        return;
    // Asked again at every drawing, since the loader may hold nothing for this path; then nothing
    // is drawn ahead.
    auto const* next = m_nodes.prepared(*m_next_warp);
    if (!next)
        return;
    // The view as the change would leave it: the same orientation, the
    // field of view of the frame's height.
    auto const [w, h] = canvas.size();
    auto const camera = camera::Camera::frame(m_view.yaw, m_view.pitch, w, h, field_of_view(m_reference_height));
    canvas::Faces faces;
    for (std::size_t i = 0; i < faces.size(); ++i)
        faces[i] = next->faces[i];
    canvas.background_ahead(camera, faces, m_next_revision);
}

void Game::draw_cursor_on(canvas::Canvas& canvas, Pointer pointer)
{
    if (!pointer)
        return;
    load_sprite(kArrow);
    auto it = m_sprites.find(kArrow);
    if (it == m_sprites.end() || !it->second)
        return;
    auto const& arrow = *it->second;
    auto const [w, h] = canvas.size();
    double const cx = double(w) / 2.0;
    double const cy = double(h) / 2.0;
    // The tip of the arrow lies about 30% from the left and 10% from the top of its picture, so
    // the picture is shifted by that much.
    float const dx = float(arrow.width) * -0.3f;
    float const dy = float(arrow.height) * -0.1f;
    // The fraction is cut off relative to the frame's centre, so positions round towards the
    // middle on both sides. With a frame 1000 wide and an arrow of 32, a pointer at 700 gives 500
    // + trunc(190.4) = 690, and one at 300 gives 500 + trunc(-209.6) = 291.
    double const left = cx + std::trunc(((*pointer)[0] - cx) + double(dx));
    double const top = cy + std::trunc(((*pointer)[1] - cy) + double(dy));
    canvas.sprite(arrow, canvas::Region { 0, 0, arrow.width, arrow.height }, left, top);
}

bool Game::marker_seen(warp::WarpMarker const& marker, camera::Camera const& camera, std::uint32_t width,
    std::uint32_t height) const
{
    auto const found = m_sprites.find(marker_picture(marker.state));
    // A picture not loaded yet is loaded by the next drawing: seen, so that
    // the key does not wait for it.
    if (found == m_sprites.end())
        return true;
    // A picture stored as unreadable counts as not seen. The current warp is used without a test,
    // so callers must make sure there is one.
    return found->second && m_scene->marker_in_view(marker, *found->second, camera, width, height);
}

// Hashes the state the drawing depends on, in a fixed order. Optional parts are mostly led by a 0
// or 1, and strings are closed with 0xFF, a byte that UTF-8 text does not contain, so "ab" then
// "c" differs from "a" then "bc". Being const, it loads no picture and makes no screens.
std::uint64_t Game::frame_key(std::uint32_t width, std::uint32_t height, Pointer pointer) const
{
    auto hasher = quelvara_base::SipHasher::frame_key();
    hasher.write_u32(width);
    hasher.write_u32(height);
    hasher.write_u64(m_scene_generation);
    hasher.write_u8(1);
    hasher.write_f32(m_fov);
    hasher.write_f32(m_view.yaw);
    hasher.write_f32(m_view.pitch);
    if (!pointer) {
        hasher.write_u64(0);
    } else {
        hasher.write_u64(1);
        hasher.write_f64((*pointer)[0]);
        hasher.write_f64((*pointer)[1]);
    }
    // When a drawing loads a new picture the count grows, so the next key differs and one more
    // frame is drawn with it.
    hasher.write_size(m_sprites.size());
    if (m_scene) {
        // Only what the view shows: an animation or a blinking marker out of
        // the frame (the hall's torch behind the player) changes no pixel,
        // and a key that followed it would have the still view drawn again
        // at its frame rate.
        auto const camera = camera::Camera::frame(m_view.yaw, m_view.pitch, width, height, m_fov);
        hasher.write_bool(m_scene->markers_shown());
        for (auto const& animation : m_scene->animations()) {
            hasher.write(animation.name);
            hasher.write_u8(0xFF);
            hasher.write_bool(animation.package.has_value());
            bool const seen = m_scene->in_view(animation, camera);
            hasher.write_bool(seen);
            // The running frame number enters only for a visible animation; the flag before it
            // still changes the key when one comes into view.
            if (seen)
                hasher.write_u32(animation.current_frame);
        }
        for (auto const& marker : m_scene->markers()) {
            hasher.write_u64(3);
            for (float c : marker.position)
                hasher.write_f32(c);
            if (marker.shown) {
                hasher.write_u64(1);
                hasher.write_i32(marker.state);
                if (marker_seen(marker, camera, width, height)) {
                    // Blinking has eight steps of 125 ms: 300 ms after the marker's time is step
                    // 2, 1100 ms is step 0 again. A time still ahead counts as no time passed.
                    double const since = std::max((m_now_ms - marker.time) * 1000.0, 0.0);
                    auto const step = quelvara_base::saturate_cast<std::uint64_t>(std::floor(since * 8.0 / 1000000.0)) % 8;
                    hasher.write_u32(static_cast<std::uint32_t>(step));
                } else {
                    hasher.write_u32(8); // no step: the marker is not drawn
                }
            } else {
                hasher.write_u64(0);
            }
        }
    }
    hasher.write_u8(1);
    m_dialogs.hash_into(hasher);
    if (m_screens)
        m_screens->key(hasher);
    if (auto selection = m_inventory.selection()) {
        hasher.write_u64(1);
        hasher.write_size(selection->page);
        hasher.write_size(selection->slot);
    } else {
        hasher.write_u64(0);
    }
    auto const& pages = m_inventory.pages();
    for (std::size_t page = 0; page < pages.size(); ++page)
        for (std::size_t slot = 0; slot < pages[page].size(); ++slot)
            for (auto const& object : pages[page][slot]) {
                // Empty slots write nothing, so each object carries its page and slot; moving it
                // from one slot to another changes the key.
                hasher.write_size(page);
                hasher.write_size(slot);
                hasher.write(object.id);
                hasher.write_u8(0xFF);
            }
    if (auto const& shown = m_documents.shown()) {
        hasher.write_u64(1);
        hasher.write(shown->picture);
        hasher.write_u8(0xFF);
    } else {
        hasher.write_u64(0);
    }
    if (m_planks && m_planks->root()) {
        m_planks->tree().hash_into(*m_planks->root(),
            [&](std::span<const std::uint8_t> bytes) { hasher.write(bytes); });
    }
    if (m_movie) {
        hasher.write(m_movie->path());
        hasher.write_u8(0xFF);
        hasher.write_bool(m_movie->button_shown);
        hasher.write_bool(m_movie->button_pressed);
        if (auto const* sprite = m_movie->sprite()) {
            hasher.write_u64(1);
            hasher.write_u32(sprite->current_frame());
            // Whether a picture is there is hashed beside the frame number, as it can arrive
            // without the number changing.
            hasher.write_bool(sprite->picture().has_value());
        } else {
            hasher.write_u64(0);
        }
    }
    return hasher.finish();
}

// ---------------------------------------------------------------------------
// Films

void Game::play_movie(std::string_view video, std::string_view sound)
{
    quelvara_base::log::info(kGameLog, "PlayMovie({}, {})", video, sound);
    // An empty name means a film without a sound of its own and is turned into no value instead of
    // a file name.
    m_sounds.start_movie(m_files, sound.empty() ? std::nullopt : std::optional<std::string_view>(sound));
    m_movie = movie::Movie::start(m_files, video, m_video_colours.get(), now());
}

std::optional<std::string> Game::update_movie(double ms)
{
    m_now_ms = ms;
    if (!m_movie)
        return std::nullopt;
    // A film without a video reports its end at its first step: nothing
    // would ever end it otherwise and the player would face a black screen.
    if (m_movie->update(m_video_colours.get(), ms))
        return end_movie();
    return std::nullopt;
}

std::optional<std::string> Game::skip_movie()
{
    if (!m_fixes.skip_films || !m_movie)
        return std::nullopt;
    // The press is forgotten even if nothing is skipped, so letting go of the pointer later does
    // not act on a press from before the key.
    m_movie->button_pressed = false;
    m_movie->press = movie::Press::Elsewhere;
    auto* sprite = m_movie->sprite();
    if (!sprite || !sprite->playing())
        return std::nullopt;
    // The sprite belongs to the film and is gone after end_movie, so it is stopped first.
    sprite->stop();
    quelvara_base::log::info(kGameLog, "fix_skip_films: the film skipped by a key");
    return end_movie();
}

std::string Game::end_movie()
{
    std::string value;
    // The path is copied before the film is destroyed. Without a film the value is empty, but the
    // video sound is still stopped and the music taken up again.
    if (m_movie)
        value = m_movie->path();
    m_movie.reset();
    m_sounds.stop(sound::Kind::Video, 0);
    m_sounds.play(sound::Kind::Music, 0, m_files);
    quelvara_base::log::info(kGameLog, "movie {} finished", value);
    return value;
}

std::pair<std::uint32_t, std::uint32_t> Game::skip_size()
{
    auto const path = resolved(kSkipButton);
    load_sprite(path);
    auto it = m_sprites.find(path);
    if (it != m_sprites.end() && it->second)
        return { it->second->width, it->second->height };
    // Without a usable picture the button keeps an area of this size, so the film can still be
    // skipped by pointer.
    return { 75, 75 };
}

namespace {

// Press, drag and release all measure with this layout, so they agree on where the button lies as
// long as the frame size stays the same.
movie::MovieLayout film_layout(movie::Movie const& film, double width, double height, std::pair<std::uint32_t, std::uint32_t> button)
{
    auto const [vw, vh] = video_size(film);
    return movie::MovieLayout::make(to_u32(width), to_u32(height), vw, vh, button.first, button.second);
}

} // namespace

void Game::movie_press(double width, double height, double x, double y)
{
    if (!m_movie)
        return;
    auto const layout = film_layout(*m_movie, width, height, skip_size());
    // A hidden button is not hit: a press on its place counts as one on the film, and can bring
    // the button out on release.
    if (m_movie->button_shown && inside(layout.button, x, y)) {
        m_movie->button_pressed = true;
        m_movie->press = movie::Press::Button;
    } else {
        m_movie->press = inside(layout.around, x, y) ? movie::Press::Film : movie::Press::Elsewhere;
    }
}

void Game::movie_drag(double width, double height, double x, double y)
{
    if (!m_movie || m_movie->press != movie::Press::Button)
        return;
    auto const layout = film_layout(*m_movie, width, height, skip_size());
    // Only a press that began on the button gets here. Sliding off shows it released, sliding back
    // shows it pressed again.
    m_movie->button_pressed = inside(layout.button, x, y);
}

std::optional<std::string> Game::movie_release(double width, double height, double x, double y)
{
    if (!m_movie)
        return std::nullopt;
    auto const layout = film_layout(*m_movie, width, height, skip_size());
    // The press is copied and then cleared before any return, so no path leaves a stale one behind
    // for the next release.
    auto const press = m_movie->press;
    m_movie->button_pressed = false;
    m_movie->press = movie::Press::Elsewhere;
    bool const on_button = inside(layout.button, x, y);
    switch (press) {
    case movie::Press::Button: {
        auto* sprite = m_movie->sprite();
        // Skipping needs press and release both on the visible button while the video still plays;
        // otherwise the end is left to update_movie.
        if (m_movie->button_shown && on_button && sprite && sprite->playing()) {
            sprite->stop();
            return end_movie();
        }
        return std::nullopt;
    }
    case movie::Press::Film:
        if (!inside(layout.around, x, y))
            return std::nullopt;
        // A press that began on the film and ends on the visible button neither skips nor hides
        // it. Any other click that stays within the film toggles the button.
        if (m_movie->button_shown && on_button)
            return std::nullopt;
        m_movie->button_shown = !m_movie->button_shown;
        quelvara_base::log::info(kGameLog, "skip button {}", m_movie->button_shown ? "shown" : "hidden");
        return std::nullopt;
    case movie::Press::Elsewhere:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quelvara4_engine::game
