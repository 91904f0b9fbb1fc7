// The game-1 headless run and the library run.
#include "quelvara_app/game1/headless.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game1/game1.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_app/library/first_start.h"
#include "quelvara_app/library/installations.h"
#include "quelvara_app/library/library_window.h"
#include "quelvara_app/library/session.h"
#include "quelvara_app/setup.h"
#include "quelvara_app/library/support.h"
#include "quelvara_app/shell_window.h"
#include "quelvara_base/log.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_formats/png_writer.h"
#include "quelvara_app/library/opened.h"
#include "quelvara_app/game1/play_game1.h"
#include "quelvara_app/version.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <unordered_set>
#include <variant>

namespace quelvara_app {

using namespace quelvara_engine;

// Opens the folder, starts the game and steps it on a made-up clock, then reports from what the
// engine recorded and left in its frame. Results go to stdout and failures to stderr. The checks
// run in order: a folder that does not open returns before any stepping, and a game that did not
// start returns before the picture is written, so a screenshot comes only from a run that passed
// start_failure.
int run_game1_headless(Game1Headless const& run)
{
    auto opened = desktop::open_game(run.folder);
    if (!opened) {
        std::fputs((desktop::text(opened.error()) + "\n").c_str(), stderr);
        return 1;
    }
    std::fputs(fmt::format("{}, {}\n", opened->game.edition().text(), version_string()).c_str(), stdout);
    std::fflush(stdout);

    // Shared with the options, which are moved into the game below; this handle keeps the list
    // readable after the loop.
    auto events = std::make_shared<std::vector<engine::Event>>();
    engine::Options options;
    options.enhancements = run.original ? Enhancements::original() : Enhancements {};
    options.events = events;
    apply_start(options, run.start);
    options.original = run.original;

    auto started = start_game(std::move(opened->game), std::move(options));
    // Room for 352 stereo sample pairs: at 22,050 Hz about 15.96 ms of sound, close to the 16 ms
    // each step moves the game on.
    std::vector<float> buffer(704);
    bool ended = false;
    for (std::uint32_t i = 0; i < run.frames; ++i) {
        auto before = std::chrono::steady_clock::now();
        // The time comes from the frame number, not the wall clock, so a slow machine gives the
        // engine the same times: frame 0 is 0 ms, frame 599 is 9,584 ms. Widening before the
        // multiplication keeps a very long run from wrapping at 32 bits.
        bool alive = started.runner->step(static_cast<std::uint64_t>(i) * 16);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
        if (took > 100)
            std::fputs(fmt::format("slow engine step: {} ms at frame {}\n", took, i).c_str(), stderr);
        // Filled after the final step too, as the end of the engine is looked at only afterwards.
        // Each pass overwrites the samples of the one before.
        started.sys->mixer.fill(buffer, 22050, 2);
        if (!alive) {
            ended = true;
            break;
        }
    }
    for (auto const& event : *events)
        std::fputs((engine::debug_text(event) + "\n").c_str(), stdout);
    // The set drops repeated pixel values, so a frame of one flat colour counts as 1.
    std::unordered_set<std::uint16_t> colours(started.sys->frame.begin(), started.sys->frame.end());
    std::fputs(fmt::format("{} frames, engine {}, {} colours on screen\n", run.frames, ended ? "ended" : "running", colours.size()).c_str(),
        stdout);
    std::fflush(stdout);
    // With 0 frames the loop never steps the engine, and a world that was not loaded is then no
    // failure.
    if (auto failure = start_failure(*events, ended || run.frames > 0, run.start)) {
        std::fputs(fmt::format("{}: {}\n", run.folder, *failure).c_str(), stderr);
        return 1;
    }
    if (run.screenshot) {
        auto const png = quelvara_formats::png::encode_rgb565(started.sys->frame, static_cast<std::size_t>(sys::kWidth),
            static_cast<std::size_t>(sys::kHeight), quelvara_formats::png::Deflate::Compressed);
        if (auto written = quelvara_base::replace_file(*run.screenshot, png); !written) {
            std::fputs(fmt::format("{}: {}\n", run.screenshot->string(), written.error().message()).c_str(), stderr);
            return 1;
        }
        std::fputs(fmt::format("screenshot: {}\n", run.screenshot->string()).c_str(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

// Judges by the recorded events alone. An error box is looked for first and counts in every start
// mode, even when the engine was never stepped; the missing world is the second test.
std::optional<std::string> start_failure(std::vector<engine::Event> const& events, bool stepped, CommandStart start)
{
    for (auto const& event : events) {
        // The first box recorded gives the text; later ones are not looked at.
        if (auto const* box = std::get_if<engine::event::ErrorBox>(&event))
            return fmt::format("the game stopped on an error: {}", box->text);
    }
    // A new game whose first world did not load never started: the engine
    // then ends, or runs its game step without a world.
    bool world_loaded = std::any_of(events.begin(), events.end(), [](engine::Event const& event) {
        return std::holds_alternative<engine::event::WamLoaded>(event);
    });
    // Mode 1 with 600 frames and no loaded world gives the message; the same start with 0 frames,
    // or another mode, gives none.
    if (stepped && start.mode == 1 && !world_loaded)
        return std::string("the game cannot start: its first world was not loaded");
    return std::nullopt;
}

namespace {

// Counts the start and shows the support page when it is due or asked for.
void support_at_start(LibraryRun const& run, std::filesystem::path const& data)
{
    // The same four conditions decide in run_library whether play time is counted; keep the two in
    // step.
    bool const direct = run.game_folder || run.new_game || run.puzzle_given || run.support_screen;
    auto state = support::SupportState::load(data);
    bool const due = support::start_up(state, !direct, support::unix_now());
    // Saved before the early return and before the page opens, so this start is kept whether or
    // not the page is shown.
    state.save(data);
    if (!due && !run.support_screen)
        return;
    quelvara_base::log::info("quelvara_app::support", "support screen");
    library_window::show_support(data, run.fullscreen);
}

} // namespace

// Fills `chosen` from the named folder, the only known folder or the first-start dialogs, then
// loops: an empty `chosen` opens the library window, a filled one is played and emptied again. The
// loop is left only by returning an exit code.
int run_library(LibraryRun const& run)
{
    auto const data = desktop::data_dir();
    support_at_start(run, data);
    auto const services = run.services.value_or(session::Services::system());
    session::Session session(data, services);
    std::optional<session::Chosen> chosen;
    // Without a named game, the library is forced by --launcher or by Shift
    // held at the start (read before any window exists).
    bool const launcher = !run.game_folder && (run.launcher || session::shift_held());
    auto const folders = session.library().folders();
    if (run.game_folder) {
        // A game-1 folder named on the command line plays first; its
        // options menu can still lead to the library.
        auto opened = desktop::open_game(*run.game_folder);
        // A named folder that does not open ends the run; it does not fall back to the library.
        if (!opened) {
            desktop::error_box(desktop::text(opened.error()));
            return 1;
        }
        session.played(*run.game_folder);
        auto game = std::make_unique<quelvara_data::Game>(std::move(opened->game));
        // Only the game was moved out of `opened`, so its from_images flag can still be read here.
        chosen = session::Chosen { desktop::Opened { desktop::Opened::Driftlore { opened->from_images, std::move(game) } }, *run.game_folder };
    } else if (folders.size() == 1 && !launcher) {
        // If the only folder does not open, `chosen` stays empty and the loop below shows the
        // library instead.
        if (auto opened = services.open_any(folders[0])) {
            quelvara_base::log::info("quelvara_brisel", "game folder {}", folders[0].string());
            session.played(folders[0]);
            chosen = session::Chosen { std::move(*opened), folders[0] };
            // Asked for on this path alone, where the game starts without the player choosing it;
            // the loop takes it when handing over to the game.
            session.shift_grace();
        }
    } else if (folders.empty() && !launcher) {
        // The first start talks in boxes: without a display it would
        // take the missing answer for "Quit".
        if (!desktop::display_available()) {
            desktop::error_box(fmt::format("No window can be opened: {}", window::message(window::Error::NoDisplay)));
            return 1;
        }
        auto dialogs = desktop::system_dialogs();
        auto outcome = desktop::first_start(*dialogs, setup::candidate_folders());
        if (std::holds_alternative<desktop::FirstStartOutcome::Quit>(outcome.value)) {
            std::fputs(kUsageLine, stderr);
            std::fputs("\n", stderr);
            return 0;
        }
        // Added games leave `chosen` empty, so the library opens with them; only the Play answer
        // goes straight to a game.
        if (auto* all = std::get_if<desktop::FirstStartOutcome::AddAll>(&outcome.value))
            session.add_games(all->folders);
        if (auto* play = std::get_if<desktop::FirstStartOutcome::Play>(&outcome.value)) {
            session.played(play->folder);
            chosen = session::Chosen { std::move(play->opened), play->folder };
        }
    }

    // The library until a game is chosen; game 1 comes back to it when the
    // game ends by itself (not the command line's game) or asks for it, the
    // other games' hosts end the run.
    bool const direct = run.game_folder || run.new_game || run.puzzle_given || run.support_screen;
    bool first_game = true;
    for (std::size_t focus = 0;;) {
        if (!chosen) {
            session.refresh(focus);
            auto shown = library_window::run(session, run.fullscreen);
            if (!shown) {
                desktop::error_box(fmt::format("No window can be opened: {}", window::message(shown.error())));
                return 1;
            }
            // Two layers: the outer one failed when no window could open, the inner one is empty
            // when the window closed without a choice, which is a normal end.
            if (!*shown)
                return 0;
            chosen = std::move(**shown);
        }
        // Copied, since `chosen` is emptied before the folder is last used.
        auto folder = chosen->folder;
        if (auto* g1 = std::get_if<desktop::Opened::Driftlore>(&chosen->opened.value)) {
            // Moved out before the reset, which would otherwise destroy the game. The reset makes
            // the next round show the library.
            auto game = std::move(*g1->game);
            chosen.reset();
            LibraryRun game_run = run;
            game_run.count_play_time = !direct;
            if (!first_game)
                game_run.start = {}; // the command line's start is for the first game only
            // Must be read before first_game is cleared on the next line.
            bool const named = first_game && run.game_folder;
            first_game = false;
            game_run.shift_grace = session.take_shift_grace();
            auto played = play_opened_game1(game_run, std::move(game), folder);
            // A named game whose engine ends finishes the run, while one picked in the library
            // returns there. Asking for the library works for both; a window simply closed gives
            // neither and ends the run.
            bool const back = played.library_asked || (played.engine_ended && !named);
            // A failing exit code wins even when the library was asked for.
            if (played.exit_code != 0 || !back)
                return played.exit_code;
            session.message({});
            // Puts the focus on the game just played, or on the first entry when its folder is no
            // longer listed.
            focus = session.library().position(folder).value_or(0);
            continue;
        }
        chosen.reset();
        if (!run.play_other) {
            desktop::error_box(fmt::format("{}: this build cannot play this game from the library", folder.string()));
            return 1;
        }
        // The grace goes with the hand-over to the other game's host and is
        // gone for any game after it.
        int const code = run.play_other(folder, session.take_shift_grace());
        if (code != kBackToLibrary)
            return code;
        // A game 1 picked after this one must not get the command line's start.
        first_game = false;
        session.message({});
        focus = session.library().position(folder).value_or(0);
    }
}

} // namespace quelvara_app
