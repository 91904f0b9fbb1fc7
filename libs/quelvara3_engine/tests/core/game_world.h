// The generated game-3 folder of the engine tests, with the game built
// from it.
#pragma once

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/core/fixes.h"

#include "quelvara_test_support/g3_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <utility>

namespace quelvara3_engine::core::test_world {

struct World : g3_world::Generated {
    using g3_world::Generated::Generated;

    std::filesystem::path datas(std::string_view path) const { return folder / "Datas" / path; }

    Game game(std::uint32_t fixes = kAllFixes) const
    {
        auto g = Game::with_fixes(files(), fixes);
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        return std::move(*g);
    }
};

} // namespace quelvara3_engine::core::test_world
