// The generated 3D-edition game (tools/g4world) played as the host plays
// it, for the engine's and the OpenGL renderer's benchmarks: the folder is
// written once per program, a new game enters the hall, and `step` is one
// 60 Hz host step (the game's update, the view, the film, the interface and
// the callbacks handed to the script).
#pragma once

#include "quelvara4_engine/game/game.h"

#include "quelvara4_data/exe.h"
#include "quelvara_formats/build_id.h"
#include "quelvara_test_support/generated_folder.h"

#include "quelvara_testing.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace g4_played {

inline constexpr std::uint32_t kWidth = 1365;
inline constexpr std::uint32_t kHeight = 768;
// One 60 Hz frame.
inline constexpr double kFrameMs = 1000.0 / 60.0;

struct Folder : generated_folder::Folder {
    std::filesystem::path builds = dir / "game.builds";
    Folder() : generated_folder::Folder("g4world/g4world.py") { }

    // The shipped table with the generated program's row (its video colours).
    quelvara4_data::exe::BuildTable table() const
    {
        auto table = quelvara4_data::exe::BuildTable::shipped();
        if (auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(builds)))
            (void)quelvara4_data::exe::add_rows(table, *rows);
        return table;
    }
};

inline Folder const& folder()
{
    static Folder const f;
    return f;
}

struct Played {
    quelvara_testing::TempDir home;
    std::shared_ptr<std::uint64_t> us = std::make_shared<std::uint64_t>(1'000'000);
    std::shared_ptr<quelvara4_engine::game::Game> game;
    quelvara4_script::engine::EngineHandle cell;
    quelvara4_script::runtime::BootVars boot;
    std::optional<quelvara4_script::runtime::Script> script;
    double ms = 0;
    std::string error;

    // A new game in the hall; `error` says why not.
    Played()
    {
        namespace runtime = quelvara4_script::runtime;
        auto const& f = folder();
        if (!f.ok) {
            error = "the generated game was not written (python3, ffmpeg, oggenc and tools/g4world)";
            return;
        }
        auto const table = f.table();
        auto opened = quelvara4_data::files::Q4Files::open_dir(f.folder, table);
        if (!opened) {
            error = "the generated folder does not open";
            return;
        }
        game = std::make_shared<quelvara4_engine::game::Game>(std::move(opened->first), kHeight, table);
        game->set_clock([us = us] { return *us; });
        cell = quelvara4_engine::game::Game::share(game);
        auto read = runtime::read_boot_vars(cell, 0);
        if (!read) {
            error = read.error().display();
            return;
        }
        boot = *read;
        game->configure_saves(boot, home.path());
        game->enter_game();
        std::string const first = boot.first_warp_path ? boot.first_warp_path->text : std::string();
        auto started = runtime::new_game(cell, runtime::ErrorMode::Report, 0, first);
        if (!started) {
            error = started.error().display();
            return;
        }
        script.emplace(std::move(*started));
    }

    explicit operator bool() const { return error.empty(); }

    // One host step: the clock moves a 60 Hz frame, the game, the view, the
    // film and the interface step, and the queued callbacks run.
    void step()
    {
        ms += kFrameMs;
        *us = 1'000'000 + static_cast<std::uint64_t>(ms * 1000.0);
        game->update(ms);
        game->view_update(*us, false, { 0, 0 });
        if (auto ended = game->update_movie(ms))
            (void)script->callback("OnMovieFinished", { quelvara4_script::engine::Value::of_text(*ended) });
        game->update_gui(ms);
        for (auto const& callback : game->sound_callbacks())
            (void)script->callback(callback.name, callback.args);
        for (auto const& callback : game->take_gui_callbacks())
            (void)script->callback(callback.name, callback.args);
    }

    // A script's OnWarpObjectHit, as a click in the scene hands it over.
    bool hit(std::string_view what)
    {
        return script->callback("OnWarpObjectHit", { quelvara4_script::engine::Value::of_text(std::string(what)) }).has_value();
    }
};

// The share of a 60 Hz frame and the process's CPU time, as the other
// engines' frame benchmarks report them.
inline double process_cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

} // namespace g4_played
