// Game 5's play loop: the one object that owns the game manager with its Lua
// state, the stage, the menus, the poker table and the play cursor, and moves
// input, pointer positions, requests and flags between them once a frame. The
// host (a window or the windowless run) drives it on the main thread.
#pragma once

#include "quelvara3_engine/core/audio.h"
#include "quelvara3_engine/quelvara5/fixes.h"
#include "quelvara3_engine/quelvara5/menus.h"
#include "quelvara3_engine/quelvara5/play_cursor.h"
#include "quelvara3_engine/quelvara5/script_fault.h"

#include "quelvara5_script/saves.h"
#include "quelvara_data/files.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quelvara3_engine::quelvara5_play {

// The game picture: 1024 × 576 pixels of 0x00RRGGBB, rows top first.
inline constexpr std::int32_t kPictureWidth = 1024;
inline constexpr std::int32_t kPictureHeight = 576;
inline constexpr std::size_t kPicturePixels = 589'824;

// Game-manager states the hosts look at.
inline constexpr std::uint32_t kStateMenu = 3;
inline constexpr std::uint32_t kStatePlaying = 4;
inline constexpr std::uint32_t kStateStopped = 8;

// The last full-screen menu page drawn, so that a still page is not drawn
// (nor presented) again. Lives in the host beside its picture.
class PictureCache {
public:
    // The next full-screen menu picture is drawn again (the host drew
    // something else into the picture).
    void invalidate()
    {
        m_key.reset();
        m_still.reset();
        m_rows.reset();
        m_cursor_rows = {};
    }
    // The last picture drawn was told apart from the one before it by what
    // it is drawn from (a menu page or a still view), not by its pixels.
    // The host compares the rows it presents all the same.
    bool keyed() const { return m_key.has_value() || m_still.has_value(); }
    // The rows [first, end) of the picture the last drawing changed when it
    // drew only those (the pointer's animation, or the object in hand or a
    // follower that changed, over a still view); none when it may have
    // changed any.
    std::optional<std::pair<std::size_t, std::size_t>> rows() const { return m_rows; }

    // What a view in play is drawn from when the stage can tell.
    struct Still {
        std::uint64_t drawing = 0;
        std::uint32_t darkness = 0;
        bool cursor = false; // drawn, with what follows
        bool aim = false;
        std::int32_t kind = 0;
        std::uint32_t frame = 0;
        std::string hand;
        std::array<bool, 3> followers {};
        friend bool operator==(Still const&, Still const&) = default;
    };

private:
    friend class Play;
    std::optional<quelvara5_menu::MenuPicture> m_key;
    std::optional<Still> m_still;
    std::optional<std::pair<std::size_t, std::size_t>> m_rows;
    // The rows of the cursor's parts in the still view the picture holds.
    CursorRows m_cursor_rows;
};

class Play {
public:
    // Builds the menus, fonts, stage, game manager and play cursor over the
    // game's files; the error is the Lua error's text when the game manager
    // cannot start. No mixer: the game runs silent.
    static std::expected<std::unique_ptr<Play>, std::string> create(quelvara_data::SharedSource source, std::string_view language,
        std::optional<core::Audio> audio);
    ~Play();
    Play(Play const&) = delete;
    Play& operator=(Play const&) = delete;

    // ---- Set-up
    // A folder save store over the folder (none: no saves); its failed
    // writes go to `report` besides the log.
    void set_save_dir(std::optional<std::filesystem::path> folder, quelvara5_script::saves::DirSaves::FailureReport report = {});
    void set_saves(quelvara5_script::saves::SharedSaveFiles saves);
    void set_fixes(Fixes fixes);
    // Local time's offset from UTC in seconds, for the save slots' dates.
    void set_utc_offset(std::int64_t seconds);
    // Starts the logo films (the title page opens when none starts).
    void boot();
    // A new game without logo films (the windowless run).
    void new_game();

    // ---- Frames
    // One frame of `dt` seconds (the host caps it at 0.25 s).
    void update(double dt);
    // Ends the film that plays, if any.
    void skip();
    // The stage forgets its mixer: no sound from now on.
    void drop_audio();
    // Draws the picture (kPicturePixels) without the cache.
    void render(std::span<std::uint32_t> picture);
    // Draws the picture unless it is a still full-screen menu page the cache
    // holds; true when the picture changed.
    bool render_cached(std::span<std::uint32_t> picture, PictureCache& cache);

    // ---- Input, between frames
    void space();
    void escape();
    void right_press();
    // A middle- or back-button press.
    void other_press();
    // A left-button press: one more press, and one more plain press when
    // the right button is not held.
    void left_press();
    // The buttons' states, set before any button event is handed over.
    void set_buttons(bool left_held, bool right_held);
    // A vertical wheel movement since the last frame.
    void wheel_moved();
    // Raw pointer motion while the view turns (outside the menu state).
    void add_motion(float dx, float dy);
    void mouse_at(std::int32_t x, std::int32_t y);
    void mouse_by(std::int32_t dx, std::int32_t dy);

    // ---- What hosts read
    // The game manager's state (kStateMenu, kStatePlaying, kStateStopped...).
    std::uint32_t state() const;
    // The manager is in play with no run and no transition.
    bool idle_in_play() const;
    bool film_playing() const;
    bool logos_playing() const;
    // The script error the game manager stopped on (kStateStopped after an
    // uncaught error, not after the menu's quit): the last script that
    // failed or was missing; none otherwise.
    std::optional<ScriptFault> stop_fault() const;
    // The game file that leaves the game no view to go on with: a world
    // file that cannot be read, at any point, or a first view's file that
    // could not be used (the screen would stay black). The file and why. A
    // panorama that is missing or cannot be decoded is shown grey instead.
    std::optional<ScriptFault> view_fault() const;
    // The scene name and view number on screen.
    std::optional<std::pair<std::string, std::int32_t>> address() const;

    // The loop's parts (play_impl.h): the stage cell, the game manager, the
    // menus and the play cursor, for tests and tools that look inside.
    struct Impl;
    Impl& parts() { return *m_impl; }
    Impl const& parts() const { return *m_impl; }

private:
    Play();
    std::unique_ptr<Impl> m_impl;
};

} // namespace quelvara3_engine::quelvara5_play
