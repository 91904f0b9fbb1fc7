// The engine task: start-up, start requests, the player screen, the game
// step loop and the end of the game.
#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara_engine::engine {

namespace {

constexpr char kEngineRunLog[] = "quelvara_engine::engine";
// The value of the scripts' "exit" that ends the game (end picture, credits).
constexpr std::int32_t kEndOfGameExit = 86;

void drain_inputs(sys::Sys& sys)
{
    while (sys.poll_event()) { }
}

// Where the main sequence goes next.
enum class Next { PlayerScreen, NewGame, GameStepLoop, EndOfGame, End };

// Where a start that should have loaded a world goes. The original plays its
// game step over no world, a black screen; with the file notices fixed, the
// player is told and goes back to the player screen, from where the game can
// be chosen again or left.
Next after_start(Engine& engine)
{
    if (!engine.has_world() && engine.sys().enhancements.fix(BugFix::FileNotices)) {
        quelvara_base::log::warn(kEngineRunLog, "no world was loaded: back to the player screen");
        return Next::PlayerScreen;
    }
    return Next::GameStepLoop;
}

} // namespace

Task<void> play_startup(Engine& engine)
{
    auto& sys = engine.sys();
    auto const& build = engine.game().build();
    for (auto const& name : build.logo_films) {
        if (sys.stop)
            co_return;
        std::string path = "UBB_VUE\\" + name;
        if (engine.game().contains(path)) {
            co_await engine.play_startup_film(name, std::nullopt);
        } else if (engine.fix(20)) {
            quelvara_base::log::info(kEngineRunLog, "{}: missing, skipped (fix_startup_logos)", path);
        } else if (engine.file_notice(build.logo_folder.value_or("ubb_vue\\") + name, quelvara_base::Trouble::NotFound)) {
            // The fixed game tells it in the program's words, and goes on.
            quelvara_base::log::warn(kEngineRunLog, "{}: missing, told", path);
        } else {
            quelvara_base::log::warn(kEngineRunLog, "{}: missing, the original's error box", path);
            co_await engine.error_box(startup_logo_error_text(build, name));
        }
    }
    if (sys.stop)
        co_return;
    co_await engine.play_startup_film("LOGO15N.HNM", 18);
    if (sys.stop)
        co_return;
    std::uint64_t ended = sys.time;
    while (!sys.stop && sys.time - ended < 1000)
        co_await sys.next_frame();
    if (sys.stop)
        co_return;
    if (build.logorp) {
        co_await engine.play_startup_film("LOGORP.HNM", std::nullopt);
        if (sys.stop)
            co_return;
    }
    co_await engine.play_startup_film("PREINTRO.HNM", 19);
}

namespace {

// The panorama of the place a new game enters, place 1 of the first world
// (unless the chapter's script moves the player elsewhere), read and decoded
// when the engine is made, into the memory the state wrote for the first
// place: in the first step it would take a few milliseconds of a frame that
// also starts the game. None when a file is missing or the memory is taken.
std::optional<Engine::PanoramaAhead> first_place_ahead(GameData& game, sys::Sys& sys)
{
    if (sys.first_place_memory.taken)
        return std::nullopt;
    auto world = game.read("WAM\\QUELV1.WAM");
    if (!world)
        return std::nullopt;
    auto const wam = quelvara_data::wam::Wam::parse(*world);
    auto const place = std::ranges::find_if(wam.places, [](auto const& p) { return p.number == 1; });
    if (place == wam.places.end())
        return std::nullopt;
    std::string path = place::cyclo_path(std::string(place->name), [&game](std::string_view p) { return game.contains(p); });
    auto bytes = game.read(path);
    if (!bytes)
        return std::nullopt;
    quelvara_codecs::hnm::PanoramaMemory memory;
    memory.pixels = std::exchange(sys.first_place_memory.panorama, {});
    auto picture = quelvara_codecs::hnm::decode_panorama(*bytes, memory);
    return Engine::PanoramaAhead { std::move(path), std::move(*bytes), std::move(picture), std::move(memory) };
}

Task<void> run_engine(std::shared_ptr<GameData> game, Options options, sys::SharedSys shared_sys,
    std::shared_ptr<ahead::Thread> thread, std::optional<Engine::PanoramaAhead> first_place, std::map<std::string, ByteVec> read_ahead)
{
    Engine engine(shared_sys, game, options.loader);
    engine.set_work_ahead(std::move(thread), std::move(first_place));
    engine.set_read_ahead(std::move(read_ahead));
    std::unique_ptr<hooks::ScriptHooks> hooks = std::move(options.hooks);
    auto& sys = engine.sys();

    // Start.
    engine.set_event_sink(options.events);
    sys.enhancements = options.enhancements;
    bool subtitles = options.subtitles || game->build().subtitles;
    engine.set_save_store(options.save_store);
    engine.load_settings(kDefaultVolumeWord, options.enhancements, subtitles);
    if (options.original)
        engine.original_start_values();

    {
        std::optional<ByteVec> cursors = co_await engine.read("SPRITE\\2D\\CURSEURS.SPR");
        std::vector<quelvara_data::sprite::SprSprite> bank;
        if (cursors) {
            std::optional<ui::FileTrouble> trouble;
            bank = ui::read_bank(*cursors, 64, 64, trouble);
            if (trouble)
                (void)engine.file_notice("SPRITE\\2D\\CURSEURS.SPR", trouble->trouble, std::move(trouble->detail));
        }
        engine.ui().cursor_sprites = std::move(bank);
        quelvara_base::log::info(kEngineRunLog, "{} cursor sprites", engine.ui().cursor_sprites.size());
    }
    co_await engine.load_ui_assets();
    co_await bar::load_bar_banks(engine);
    engine.ui().episode_list = co_await engine.read("SPRLIST\\EPI.TXT");
    if (engine.ui().episode_list && engine.ui().episode_list->empty())
        (void)engine.file_notice("SPRLIST\\EPI.TXT", quelvara_base::Trouble::Empty);
    engine.load_players();

    Next next = Next::PlayerScreen;
    switch (options.start.mode) {
    case Start::Mode::Puzzle: {
        engine.story().vars.set("objetenmain", options.object);
        drain_inputs(sys);
        engine.view().pointer.set_all(engine.sys_pointer());
        std::int32_t result = co_await puzzle::play_puzzle(engine, *hooks, options.start.puzzle);
        quelvara_base::log::warn(kEngineRunLog, "puzzle {} ended with FinPuzzle {}", options.start.puzzle, result);
        engine.story().vars.set("objetenmain", 0);
        engine.story().vars.set("finpuzzle", 0);
        next = sys.stop ? Next::End : Next::NewGame;
        break;
    }
    case Start::Mode::NewGame:
        next = Next::NewGame;
        break;
    case Start::Mode::None:
        co_await play_startup(engine);
        next = Next::PlayerScreen;
        break;
    }

    while (next != Next::End) {
        switch (next) {
        case Next::PlayerScreen: {
            engine.restart_script_clock();
            auto player = co_await engine.player_screen();
            if (!player) {
                next = Next::End;
                break;
            }
            engine.ui().current_player = player;
            co_await engine.load_checkpoint(*hooks, false);
            next = after_start(engine);
            break;
        }
        case Next::NewGame:
            engine.restart_script_clock();
            co_await engine.new_game(*hooks, false);
            next = after_start(engine);
            break;
        case Next::GameStepLoop:
            engine.flow().state = kNoExit;
            co_await engine.game_step(*hooks);
            switch (engine.flow().state) {
            case kGameOver:
            case kMenuReload:
                if (sys.stop) {
                    next = Next::End;
                } else {
                    engine.story().vars.set("gameover", 0);
                    co_await engine.load_checkpoint(*hooks, true);
                    next = Next::GameStepLoop;
                }
                break;
            case kScriptExit: {
                std::int32_t exit = engine.story().vars.get("exit");
                if (sys.stop) {
                    next = Next::End;
                } else if (exit == kEndOfGameExit) {
                    next = Next::EndOfGame;
                } else {
                    quelvara_base::log::warn(kEngineRunLog, "Exit={}: only 86 ends the game; back to the player screen", exit);
                    engine.story().vars.set("exit", 0);
                    next = Next::PlayerScreen;
                }
                break;
            }
            case kBackToPlayers:
                if (sys.stop) {
                    next = Next::End;
                } else {
                    engine.story().vars.set("exit", 0);
                    next = Next::PlayerScreen;
                }
                break;
            default:
                next = Next::End;
                break;
            }
            break;
        case Next::EndOfGame: {
            engine.stop_ambient();
            ui::Picture end = co_await engine.load_picture("END.TGA");
            engine.drain_menu_input();
            std::uint64_t shown = sys.time;
            // Only a fresh left press ends the wait; every queued event is read.
            while (!sys.stop && sys.time - shown < 7000) {
                auto input = engine.poll_menu_input();
                if (input.left)
                    break;
                co_await engine.present(end, false);
            }
            co_await engine.play_credits(std::nullopt);
            next = Next::End;
            break;
        }
        case Next::End:
            break;
        }
    }

    engine.stop_ambient();
}

} // namespace

Task<void> run(std::shared_ptr<GameData> game, Options options, sys::SharedSys sys)
{
    // A new game's first step starts the game and enters the first place:
    // its panorama is decoded now, the files it reads are read now, and the
    // interface's banks are parsed on the thread ahead, begun now too.
    auto thread = std::make_shared<ahead::Thread>();
    std::optional<Engine::PanoramaAhead> first_place;
    if (options.start.mode == Start::Mode::NewGame)
        first_place = first_place_ahead(*game, *sys);
    // The first step's files are read now too (in the step they would write
    // fresh memory); the step still makes each ready through the loader.
    std::map<std::string, ByteVec> read_ahead;
    for (auto& name : Engine::first_step_files(game->build())) {
        if (auto bytes = game->read(name))
            read_ahead.insert_or_assign(std::move(name), std::move(*bytes));
    }
    return run_engine(std::move(game), std::move(options), std::move(sys), std::move(thread), std::move(first_place),
        std::move(read_ahead));
}

Task<void> run(quelvara_data::Game game, Options options, sys::SharedSys sys)
{
    return run(std::make_shared<InstalledGame>(std::move(game)), std::move(options), std::move(sys));
}

} // namespace quelvara_engine::engine
