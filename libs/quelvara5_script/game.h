// Game 5's game manager: the stack of script runs and their resumes, the
// calls the scripts queue for it, the manager states, clicks, view
// transitions, named timers, and the saving and loading of games.
#pragma once

#include "quelvara5_script/script.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quelvara5_script::game {

using engine::Fx;
using engine::Value;
using script::Task;

// Manager states.
enum State : std::uint32_t {
    kNext = 0,
    kInitChapter = 1,
    kLoad = 2,
    kMenu = 3,
    kPlaying = 4,
    kTerminate = 7,
    kStopped = 8,
};

// A change of view asked for by a script.
struct Go {
    std::string scene;
    std::int32_t view = 0;
    Fx fx = Fx::NoFx;
};

// One script task as the manager holds it.
struct Run {
    enum class State : std::uint8_t { Waiting = 0, OnTransition = 1, Ready = 2 };
    State state = State::Ready;
    std::uint64_t index = 0; // OnTransition: the awaited transition's position
    Task task;
    std::optional<std::vector<Value>> args;
    std::optional<Go> after;
    bool continue_transition_at_end = false;
    bool reset_chapter_at_end = false;
    bool exit_on_error = false;
};

struct Transition {
    std::string scene;
    std::int32_t view = 0;
    std::uint32_t phase = 0;
    float elapsed = 0;
    float fov = 0;
    std::uint32_t centring = 0;
    bool entered = false;
    bool touched = false;
    bool finished = false;
    Fx fx = Fx::NoFx;
};

struct Timer {
    std::optional<double> paused_at;
    double duration = 0;
    double start = 0;
    double last_check = 0;
    double paused_total = 0;
    std::int32_t repeat = -1;

    double paused(double t) const { return paused_total + (paused_at ? t - *paused_at : 0.0); }
    double elapsed(double t) const { return (t - start) - paused(t); }
    double remaining(double t) const { return duration - elapsed(t); }
};

class Game {
public:
    // The save folder, when given, is the only place the scripts' io and os
    // libraries may touch.
    static brinevm::LuaResult<Game> create(engine::EngineHandle engine, std::optional<std::filesystem::path> save_folder = {});

    script::Script& script() { return m_script; }

    // ---- The frame and the runs
    void update(double dt);
    void run();
    void finish_wait();
    void next_request();
    void queue_request(std::uint32_t state);
    void open_menu();
    void menu_closed();

    // ---- Clicks (each answers whether it was taken)
    bool click_zone(double id, std::string_view name);
    bool click_sprite(std::string_view object, std::string_view animation);
    bool click_subject(std::string_view character, std::string_view subject);
    bool click_inventory(std::uint32_t slot);
    bool run_arrange_handled_object();
    bool run_one_shot(std::string_view snippet, std::optional<std::vector<Value>> args);
    std::pair<bool, std::uint8_t> sprite_cursor(std::string_view object, std::int32_t view);
    std::optional<std::pair<std::int32_t, bool>> zone(std::string_view name) { return m_script.zone(name); }
    bool request(engine::Request const& r) { return m_engine.borrow()->request(r); }

    // ---- Games
    void new_game();
    void end_game();
    void terminate();
    void exit_on_error();
    void drop_runs();
    void lua_error(std::string_view text);
    void init_chapter();
    void run_on_click();
    static std::string scripts_path(std::string_view name);

    // ---- Transitions
    void start_transition(std::string scene, std::int32_t view, Fx fx);
    void continue_transition(float dt);

    // ---- Timers
    void timers();
    void pause_timers();
    void resume_timers();

    // ---- Saves
    bool save_as(std::string_view name);
    bool save_now(std::string_view name);
    void load();
    bool load_file(std::string_view name);
    // Why the last load failed on a value of the save that no game writes
    // (a number no table can be keyed by, a place the main script cannot
    // read back, a view not a number or out of range): the save is damaged,
    // not the game's files. None when it did not fail so.
    std::optional<std::string> const& last_load_damage() const { return m_load_damage; }
    bool last_load_damaged() const { return m_load_damage.has_value(); }
    // True once after a script's Qvl_Load refused the autosave (not a save,
    // or a load that failed): the host keeps it aside when it is the save's
    // own damage, as the title page's rescue entry does.
    bool take_autoslot_refused() { return std::exchange(m_autoslot_refused, false); }
    bool read_save(std::span<const std::uint8_t> bytes);
    // Replaces the timers by those of a save's CALLBACK_SHOOTER_MANAGER.
    void rebuild_timers(script::Element const& root);

    // ---- What the play loop reads and sets
    std::optional<std::pair<bool, double>> sprite_step;
    float fov = 0;

    std::uint32_t state() const { return m_state; }
    std::uint32_t return_state() const { return m_return_state; }
    std::deque<std::uint32_t> const& states() const { return m_states; }
    std::vector<Run> const& runs() const { return m_runs; }
    std::vector<Transition> const& transitions() const { return m_transitions; }
    std::map<std::string, Timer> const& timer_map() const { return m_timers; }
    std::optional<std::string> const& timer_cursor() const { return m_timer_cursor; }
    double clock() const { return m_clock; }
    std::uint64_t errors() const { return m_errors; }
    std::uint32_t chapter() const { return m_chapter; }
    bool timers_paused() const { return m_timers_paused; }
    // The manager stopped on a script error that ends the program (kStopped
    // by `exit_on_error`, not by the menu's quit).
    bool stopped_on_error() const { return m_stopped_on_error; }

private:
    Game(script::Script script, engine::EngineHandle engine) : m_script(std::move(script)), m_engine(std::move(engine)) { }

    void push_run(Task task, std::optional<std::vector<Value>> args, bool exit_on_error, bool reset_chapter = false, bool continue_transition = false);
    void perform(engine::Call const& call);
    void end_run();
    void change_view();
    void release_transition();
    void after_firing(std::string const& name);
    void log(std::string_view text) const { m_engine.log(text); }
    bool idle() const;
    void record_sprite_click(std::string_view object, std::string_view animation);
    // The pointer's check runs every frame: each of its errors is reported
    // once, not sixty times a second while the pointer rests on the object.
    void cursor_error(std::string_view text);

    script::Script m_script;
    engine::EngineHandle m_engine;
    std::deque<std::uint32_t> m_states;
    std::vector<Run> m_runs;
    std::vector<Transition> m_transitions;
    std::optional<std::string> m_timer_cursor;
    std::map<std::string, Timer> m_timers;
    std::set<std::string, std::less<>> m_cursor_errors;
    double m_clock = 0;
    std::uint64_t m_errors = 0;
    std::optional<std::string> m_load_damage;
    bool m_autoslot_refused = false;
    std::uint32_t m_state = kNext;
    std::uint32_t m_return_state = kNext;
    std::uint32_t m_chapter = 0;
    bool m_timers_paused = false;
    bool m_stopped_on_error = false;
};

} // namespace quelvara5_script::game
