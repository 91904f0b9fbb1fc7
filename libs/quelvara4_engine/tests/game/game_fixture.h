// The games the game object's tests run: one over a folder with only its
// language file, and the generated game of tools/g4world opened through its
// build row, with a clock the test moves.
#pragma once

#include "quelvara4_engine/game/game.h"

#include "quelvara_data/files.h"

#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace q4_game_fixture {

// A folder that holds only "lang.ini" ("en").
inline std::shared_ptr<quelvara_data::MemFiles> bare_mem()
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    mem->insert("lang.ini", quelvara_data::ByteVec { 'e', 'n' });
    return mem;
}

inline quelvara4_data::files::Q4Files bare_folder() { return quelvara4_data::files::Q4Files(bare_mem()); }

// `folder` (the generated game or a copy of it) opened with the generated
// build row; a failed test and the bare folder when it does not open.
inline quelvara4_data::files::Q4Files generated_files(g4_world::Generated const& world, std::filesystem::path const& folder)
{
    auto opened = quelvara4_data::files::Q4Files::open_dir(folder, world.table());
    EXPECT_TRUE(opened);
    return opened ? std::move(opened->first) : bare_folder();
}

inline quelvara4_data::files::Q4Files generated_files(g4_world::Generated const& world) { return generated_files(world, world.folder); }

// The generated game (or a copy of it) in a game of 768 rows whose clock
// reads `us` (microseconds).
struct ClockedGame {
    std::shared_ptr<std::uint64_t> us = std::make_shared<std::uint64_t>(1'000'000);
    std::shared_ptr<quelvara4_engine::game::Game> game;

    explicit ClockedGame(g4_world::Generated const& world) : ClockedGame(world, world.folder) { }
    ClockedGame(g4_world::Generated const& world, std::filesystem::path const& folder)
        : game(std::make_shared<quelvara4_engine::game::Game>(generated_files(world, folder), 768, world.table()))
    {
        game->set_clock([us = us] { return *us; });
    }
};

} // namespace q4_game_fixture
