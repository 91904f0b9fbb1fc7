// The game manager: runs and their resumes, the calls it performs, its
// states, new games and their end, clicks and the cursor over sprites.
#include "quelvara5_script/game.h"

#include <fmt/format.h>

namespace quelvara5_script::game {

using script::Outcome;
namespace c = engine::calls;

namespace {

constexpr std::string_view kDatabaseSite = "CLuaDatabaseManipulator";

} // namespace

brinevm::LuaResult<Game> Game::create(engine::EngineHandle engine, std::optional<std::filesystem::path> save_folder)
{
    // The handle is moved only in the last step; moving it into the script here would leave the
    // game a moved-from one.
    QUELVARA_TRY_ASSIGN(s, script::Script::create(engine, std::move(save_folder)));
    return Game(std::move(s), std::move(engine));
}

std::string Game::scripts_path(std::string_view name)
{
    std::string path(script::kScriptsFolder);
    path += name;
    return path;
}

// ---------------------------------------------------------------------------
// The frame

void Game::update(double dt)
{
    // The clock moves first, so a timer created by a script resumed in this frame starts at the
    // frame's new time.
    m_clock += dt;
    run();
    // One waiting run anywhere in the stack, not just on top, holds back the transitions and the
    // states until finish_wait wakes it.
    bool waiting = std::any_of(m_runs.begin(), m_runs.end(), [](Run const& r) { return r.state == Run::State::Waiting; });
    if (!waiting) {
        bool acted = false;
        if (!m_transitions.empty()) {
            Transition& top = m_transitions.back();
            acted = true;
            // A touched transition is left alone for this frame, but it still counts as the
            // frame's action, so the states do not get a turn.
            if (top.touched) {
            } else if (!top.finished) {
                continue_transition(static_cast<float>(dt));
            } else {
                // Popping takes the last index, which is what a run that asked for this transition
                // stored in run(). With two transitions open the position is 1, and only the run
                // that holds index 1 becomes ready.
                std::uint64_t position = m_transitions.size() - 1;
                m_transitions.pop_back();
                for (Run& r : m_runs)
                    if (r.state == Run::State::OnTransition && r.index == position)
                        r.state = Run::State::Ready;
                run();
                acted = false; // the states get their turn in this frame
            }
        }
        // The state handlers act only when both stacks are empty. kMenu and kStopped have no case
        // here, so nothing happens in them until something else changes the state.
        if (!acted && m_runs.empty() && m_transitions.empty()) {
            switch (m_state) {
            case kNext: next_request(); break;
            case kInitChapter: init_chapter(); break;
            case kLoad:
                load();
                next_request();
                break;
            case kPlaying:
                timers();
                // The timers may just have started a run or a transition, so both are tested
                // again. The queue must hold something too: with an empty one next_request would
                // fall back on m_return_state and leave kPlaying without being asked.
                if (!m_timer_cursor && m_runs.empty() && m_transitions.empty() && !m_states.empty())
                    next_request();
                break;
            case kTerminate: terminate(); break;
            default: break;
            }
        }
    }
    // Cleared even in a frame that waits, so the mark holds back a transition for one update at
    // most.
    for (Transition& t : m_transitions)
        t.touched = false;
}

void Game::push_run(Task task, std::optional<std::vector<Value>> args, bool exit_on_error, bool reset_chapter, bool continue_transition)
{
    Run r;
    r.task = std::move(task);
    r.args = std::move(args);
    r.exit_on_error = exit_on_error;
    r.reset_chapter_at_end = reset_chapter;
    r.continue_transition_at_end = continue_transition;
    // The new run goes on top of the stack and is resumed at once. By the time push_run returns it
    // may have finished, failed or stopped the game, so callers must not count on it still being
    // there.
    m_runs.push_back(std::move(r));
    run();
}

void Game::run()
{
    // Only the top run is resumed. A run below it gets its turn when those above have ended, and a
    // top run that waits or is on a transition ends the loop.
    while (!m_runs.empty()) {
        if (m_runs.back().state != Run::State::Ready)
            return;
        // A copy, because the event borrows the text and the run that owns it may be gone before
        // the last use below.
        std::string source = m_runs.back().task.source;
        m_engine.event(engine::events::Resuming { source });
        std::vector<Value> args = m_runs.back().args.value_or(std::vector<Value> {});
        // Arguments go to the first resume only; later ones get an empty list.
        m_runs.back().args.reset();
        Task task = m_runs.back().task;
        Outcome outcome = m_script.resume(task, args);
        script::Shared& shared = m_script.shared();
        // A change of scene found here is kept on the run and starts only when end_run takes the
        // run off the stack. A later one from the same run replaces it.
        if (shared.after) {
            m_runs.back().after = Go { shared.after->scene, shared.after->view, shared.after->fx };
            shared.after.reset();
        }
        // The list is emptied before any call is performed, so no call can be met twice. The clear
        // is needed because a moved-from vector is not promised to be empty.
        std::vector<engine::Call> calls = std::move(shared.calls);
        shared.calls.clear();
        for (engine::Call const& call : calls)
            perform(call);
        // Snapshots no Qvl_Save of this resume consumed would otherwise be
        // written by a later save in place of its own.
        m_script.shared().saves.clear();
        if (m_runs.empty() || m_runs.back().task.id != task.id)
            return; // the calls ended the game
        switch (outcome.kind) {
        case Outcome::Kind::Finished:
            m_engine.event(engine::events::Finished { source });
            end_run();
            break;
        case Outcome::Kind::Error: {
            // Scripts from files are named by a path such as "./datas/scripts/x.lua"; a source
            // without the "./" is taken as a snippet.
            engine::ErrorSite site { source.starts_with("./") ? engine::ErrorSite::Kind::File : engine::ErrorSite::Kind::String, source };
            m_engine.failed(site, outcome.message);
            ++m_errors;
            // exit_on_error empties the whole stack and so ends the loop, while end_run removes
            // this run alone and lets the one below go on.
            if (m_runs.back().exit_on_error)
                exit_on_error();
            else
                end_run();
            break;
        }
        case Outcome::Kind::Wait: m_runs.back().state = Run::State::Waiting; break;
        case Outcome::Kind::Go:
            // Both fields are set before the transition starts: the index is the count of those
            // already open, 0 for the first, and update compares it when a transition is popped.
            m_runs.back().state = Run::State::OnTransition;
            m_runs.back().index = m_transitions.size();
            start_transition(outcome.scene, outcome.view, outcome.fx);
            break;
        }
    }
}

void Game::perform(engine::Call const& call)
{
    // Handles the calls that change the manager's own timers, chapter, states or saves. A call of
    // another kind matches no branch and has no effect here.
    if (auto const* t = std::get_if<c::TimerCreate>(&call)) {
        if (m_timers.contains(t->name)) {
            log("Qvl_Timer_Create: a timer named " + t->name + " exists already");
            return;
        }
        Timer timer;
        // A timer made during a pause begins paused at its own start time, so no time has run on
        // it yet.
        if (m_timers_paused)
            timer.paused_at = m_clock;
        timer.start = timer.last_check = m_clock;
        timer.duration = t->duration;
        timer.repeat = t->repeat;
        m_timers.emplace(t->name, timer);
    } else if (auto const* d = std::get_if<c::TimerDestroy>(&call)) {
        m_timers.erase(d->name);
    } else if (std::holds_alternative<c::TimerClearAll>(call)) {
        m_timers.clear();
    } else if (auto const* sd = std::get_if<c::TimerSetDuration>(&call)) {
        auto it = m_timers.find(sd->name);
        if (it == m_timers.end())
            log("Qvl_Timer_SetDuration: no timer " + sd->name);
        else
            it->second.duration = sd->duration;
    } else if (auto const* ch = std::get_if<c::InitChapter>(&call)) {
        // The number is stored now but read only when update reaches kInitChapter. The order of
        // the two requests matters: init_chapter itself steps on to the next one, kPlaying.
        m_chapter = ch->chapter;
        queue_request(kInitChapter);
        queue_request(kPlaying);
    } else if (std::holds_alternative<c::ExamineItem>(call)) {
        open_menu();
    } else if (std::holds_alternative<c::GameOver>(call)) {
        if (m_state != kMenu)
            queue_request(kMenu);
    } else if (std::holds_alternative<c::Save>(call)) {
        // Done at once, not queued, because run() clears the snapshots of this resume as soon as
        // its calls are performed.
        save_as("autoslot");
    } else if (std::holds_alternative<c::Load>(call)) {
        queue_request(kLoad);
    } else if (std::holds_alternative<c::TerminateGame>(call)) {
        queue_request(kTerminate);
    }
}

void Game::end_run()
{
    // The run leaves the stack before its closing steps, so that whatever they start is laid on
    // the run below and not on a finished one.
    Run r = std::move(m_runs.back());
    m_runs.pop_back();
    if (r.continue_transition_at_end && !m_transitions.empty()) {
        m_transitions.back().entered = false;
        release_transition();
    }
    // The chapter number lives as long as the run that init_chapter started; afterwards 0 stands
    // for no chapter.
    if (r.reset_chapter_at_end)
        m_chapter = 0;
    if (r.after)
        start_transition(r.after->scene, r.after->view, r.after->fx);
}

void Game::finish_wait()
{
    // Wakes one run, the waiting one nearest the top. With none waiting, the call only gives a
    // ready top run its turn.
    for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it) {
        if (it->state == Run::State::Waiting) {
            it->state = Run::State::Ready;
            break;
        }
    }
    run();
}

// ---------------------------------------------------------------------------
// States

void Game::next_request()
{
    // The oldest queued request wins; with an empty queue the state goes back to the one before.
    // Opening the menu from kPlaying stores kPlaying, so closing it returns there, and
    // m_return_state then holds kMenu.
    std::uint32_t next = m_return_state;
    if (!m_states.empty()) {
        next = m_states.front();
        m_states.pop_front();
    }
    // A request for the present state is used up without effect; neither the return state nor the
    // timers change.
    if (next == m_state)
        return;
    log(fmt::format("game manager: state {} -> {}", m_state, next));
    m_return_state = m_state;
    m_state = next;
    if (next == kMenu)
        pause_timers();
}

void Game::queue_request(std::uint32_t state) { m_states.push_back(state); }

void Game::open_menu()
{
    // Unlike queue_request this acts at once and leaves the queue as it is. Without this test a
    // second opening would store kMenu as the state to return to.
    if (m_state == kMenu)
        return;
    log(fmt::format("game manager: state {} -> 3", m_state));
    m_return_state = m_state;
    m_state = kMenu;
    pause_timers();
}

void Game::menu_closed()
{
    resume_timers();
    if (m_state == kMenu) {
        next_request();
        // Still in the menu means next_request found kMenu again and returned before its own
        // pause, so the timers resumed above must be paused here.
        if (m_state == kMenu)
            pause_timers();
    }
}

// ---------------------------------------------------------------------------
// Games

void Game::new_game()
{
    (void)request(engine::requests::DeleteAutosave {});
    // A failure here is only logged, and the scripts still run; a missing script below stops the
    // game.
    if (auto created = m_script.create_database(); !created)
        log("CreateQuelvaraDatabase: " + created.error().fmt());
    for (std::string_view name : { "quelvara.lua", "on_new_game.lua" }) {
        std::string path = scripts_path(name);
        auto task = m_script.needed_file_task(path);
        if (!task) {
            log("CGameManager::NewGame() : EvaluateScriptFile (" + path + ") threw");
            exit_on_error();
            return;
        }
        push_run(std::move(*task), std::nullopt, true);
        // push_run has already resumed the script, so an error in it shows here as kStopped. Going
        // on would run the next script and then overwrite that state with kNext.
        if (m_state == kStopped)
            return;
    }
    m_state = kNext;
}

void Game::end_game()
{
    m_states.clear();
    m_state = kNext;
    // With the queue empty and both states at kNext, next_request finds no change and the manager
    // rests until something is queued.
    m_return_state = kNext;
    drop_runs();
    m_transitions.clear();
    sprite_step.reset();
    m_timers.clear();
    m_timer_cursor.reset();
}

void Game::terminate()
{
    log("game manager: the end of the game");
    (void)request(engine::requests::DeleteAutosave {});
    end_game();
    (void)request(engine::requests::GameEnded {});
    // Queued after end_game, which would have thrown the request away with the rest of the queue.
    // The step from kNext to kMenu also pauses the timers.
    queue_request(kMenu);
    next_request();
}

void Game::exit_on_error()
{
    log("an uncaught script error: the program ends (MainLoop's catch)");
    drop_runs();
    m_transitions.clear();
    sprite_step.reset();
    m_states.clear();
    m_return_state = m_state;
    m_state = kStopped;
    m_stopped_on_error = true;
}

void Game::drop_runs()
{
    // The script is told of each task before the list goes. The closing steps of end_run are
    // skipped: no scene change is started and the chapter is not reset.
    for (Run const& r : m_runs)
        m_script.drop_task(r.task);
    m_runs.clear();
}

void Game::cursor_error(std::string_view text)
{
    constexpr std::size_t kKept = 256;
    // The cursor may ask the same question again and again, so each text is told once. At 256 kept
    // texts the set is emptied before the next new one, after which an old text can be told again.
    if (m_cursor_errors.contains(text))
        return;
    if (m_cursor_errors.size() == kKept)
        m_cursor_errors.clear();
    m_cursor_errors.emplace(text);
    lua_error(text);
}

void Game::lua_error(std::string_view text) { m_engine.failed(engine::ErrorSite { engine::ErrorSite::Kind::String, std::string(kDatabaseSite) }, text); }

void Game::init_chapter()
{
    std::uint32_t n = m_chapter;
    // Leaves kInitChapter before the run starts, so update cannot start it a second time and a
    // kStopped set by a failing run is not overwritten. The state is usually kPlaying by then, but
    // the run on the stack holds the timers back.
    next_request();
    auto made = m_script.string_task("return InitChapter", { Value::str(std::string(script::kScriptsFolder)), n == 0 ? Value::nil() : Value::num(n) });
    if (!made) {
        // No run was made that could reset the chapter at its end, so it is done here.
        m_chapter = 0;
        exit_on_error();
        return;
    }
    push_run(std::move(made->first), std::move(made->second), true, true);
}

void Game::run_on_click()
{
    auto [scene, view] = m_script.address();
    (void)view;
    // The script is chosen by scene alone: scene "hall" gives on_click_hall.lua for all of its
    // views. Without a task the click has no further effect, and an error in the script ends only
    // its own run.
    auto task = m_script.file_task(scripts_path("on_click_" + scene + ".lua"));
    if (task)
        push_run(std::move(*task), std::nullopt, false);
}

// ---------------------------------------------------------------------------
// Clicks

bool Game::idle() const { return m_runs.empty() && !m_timer_cursor && m_state == kPlaying && m_transitions.empty(); }

void Game::record_sprite_click(std::string_view object, std::string_view animation)
{
    // The click must be stored first, because run_on_click resumes the script before it returns.
    m_script.set_click_sprite(object, animation);
    run_on_click();
}

bool Game::click_zone(double id, std::string_view name)
{
    // A click while something runs is refused, not kept for later.
    if (!idle())
        return false;
    m_script.set_click_zone(id, name);
    run_on_click();
    return true;
}

bool Game::click_sprite(std::string_view object, std::string_view animation)
{
    if (!idle())
        return false;
    // A question about the object that its data cannot answer ends only
    // that question: the error is told and the click goes on to the scene's
    // click script as a plain object's, so that an object whose data is
    // incomplete never leaves the player clicking in vain.
    auto character = m_script.object_semantic(object);
    if (!character) {
        lua_error(character.error());
        record_sprite_click(object, animation);
        return true;
    }
    if (!*character) {
        record_sprite_click(object, animation);
        return true;
    }
    auto held = m_script.handled_item();
    if (!held) {
        lua_error(held.error());
        record_sprite_click(object, animation);
        return true;
    }
    // With an item in hand the click goes to the click script, even on a character; the subjects
    // are asked for only with empty hands.
    if (!held->empty()) {
        record_sprite_click(object, animation);
        return true;
    }
    auto subjects = m_script.character_subjects(object);
    if (!subjects) {
        lua_error(subjects.error());
        record_sprite_click(object, animation);
        return true;
    }
    // A character without subjects falls through and is clicked like a plain object.
    if (*subjects > 0) {
        (void)request(engine::requests::SubjectMenu { std::string(object) });
        open_menu();
        return true;
    }
    record_sprite_click(object, animation);
    return true;
}

bool Game::click_subject(std::string_view character, std::string_view subject)
{
    // kMenu is allowed because click_sprite has opened the menu before a subject can be picked
    // from it.
    if (!m_runs.empty() || !m_transitions.empty() || (m_state != kMenu && m_state != kPlaying))
        return false;
    m_script.set_click_subject(character, subject);
    run_on_click();
    return true;
}

bool Game::click_inventory(std::uint32_t slot)
{
    if (!m_runs.empty() || !m_transitions.empty() || m_state != kMenu)
        return false;
    auto held = m_script.handled_item();
    if (!held) {
        lua_error(held.error());
        return false;
    }
    auto [count, slots] = m_script.inventory();
    (void)count;
    // A slot past the end of the list reads as empty.
    std::optional<std::string> in_slot = slot < slots.size() ? slots[slot] : std::nullopt;
    if (!held->empty() && in_slot) {
        // Slots count from 0 here and from 1 in the event, so slot 0 is sent as 1.
        m_script.set_inventory_event(slot + 1);
        run_on_click();
    } else if (!held->empty()) {
        // Item in hand, empty slot: the hand is cleared and the item put into the slot. The branch
        // below does the reverse, and with both empty nothing changes, though the click still
        // counts as taken.
        std::string_view hero[] = { "qvl", "hero" };
        m_script.set_field(hero, "handled_item", Value::nil());
        m_script.inventory_write(slot, *held);
    } else if (in_slot) {
        m_script.set_handled_item(*in_slot);
        m_script.inventory_write(slot, std::nullopt);
    }
    return true;
}

bool Game::run_arrange_handled_object()
{
    // The state is not tested, so this also works while the menu is open.
    if (!m_runs.empty() || !m_transitions.empty())
        return false;
    auto made = m_script.string_task("return Qvl_Hero_ArrangeHandledObject", {});
    if (!made)
        return false;
    push_run(std::move(made->first), std::vector<Value> {}, true);
    return true;
}

bool Game::run_one_shot(std::string_view snippet, std::optional<std::vector<Value>> args)
{
    if (!m_runs.empty() || !m_transitions.empty())
        return false;
    // Whether arguments were given decides the kind of task, not how many there are: an empty list
    // still goes through string_task, and only nullopt runs the snippet as a chunk.
    if (args) {
        auto made = m_script.string_task(snippet, std::move(*args));
        if (!made)
            return false;
        push_run(std::move(made->first), std::move(made->second), false);
    } else {
        auto task = m_script.chunk_task(snippet);
        if (!task)
            return false;
        push_run(std::move(*task), std::vector<Value> {}, false);
    }
    return true;
}

std::pair<bool, std::uint8_t> Game::sprite_cursor(std::string_view object, std::int32_t view)
{
    // An object whose data cannot say what it is, or from where it is
    // reached, is pointed at as a plain object (the error told once): the
    // pointer over it still takes clicks (click_sprite), rather than every
    // click on it being lost.
    auto character = m_script.object_semantic(object);
    if (!character) {
        cursor_error(character.error());
        return { true, 2 };
    }
    auto reachable = m_script.warp_reachable(object, view);
    if (!reachable) {
        cursor_error(reachable.error());
        return { true, 2 };
    }
    // Reach is tested before the kind of object, so a character out of reach is not pointed at
    // either.
    if (!*reachable)
        return { false, 0 };
    if (!*character)
        return { true, 2 };
    auto held = m_script.handled_item();
    if (!held) {
        cursor_error(held.error());
        return { false, 2 };
    }
    // 3 is given only for a character within reach and empty hands, the same case in which
    // click_sprite goes on to ask for subjects.
    return { true, static_cast<std::uint8_t>(held->empty() ? 3 : 2) };
}

} // namespace quelvara5_script::game
