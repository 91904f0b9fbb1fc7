// A 2004 installation the game-3 engine boots: game 3's generated script
// and world files under the made-up 2004 edition, one language, and a short
// Bink film "bink/film.bik" on the disc in the drive.
#pragma once

#include "quelvara3_engine/core/fixes.h"
#include "quelvara3_engine/core/game.h"

#include "quelvara_test_support/bink_films.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace game2004 {

using namespace quelvara3_engine::core;
namespace bw = bink_writer;

// A `frames`-frame film of `width` × `height` at `rate` frames a second.
inline std::vector<std::uint8_t> make_film(std::uint32_t width, std::uint32_t height, int frames, std::uint32_t rate = 25)
{
    bink_films::RandomFilm how;
    how.plan_seed = 22;
    how.rate = rate;
    return bink_films::random_film(width, height, frames, how);
}

class Game2004 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The game-3 world's script and world file under the 2004 installation.
        g3_world::Generated world { "" };
        std::filesystem::copy(world.folder / "Datas", m_install.folder / "cd0" / "datas",
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        // One language in the installation, the 2004 edition's.
        for (auto const* kind : { "text", "voix", "hnm" })
            std::filesystem::remove_all(m_install.folder / "cd0" / "datas" / "loc" / kind / "eng");
        // Films lie on the disc in the drive.
        std::filesystem::create_directories(films() / "bink");
        quelvara_testing::write_file(films() / "bink" / "film.bik", make_film(64, 48, 3));
        prepare();
        auto g = Game::with_fixes(m_install.files(), kAllFixes);
        ASSERT_TRUE(g) << (g ? "" : g.error().message());
        m_game.emplace(std::move(*g));
        m_game->step(10.0);
    }

    // Adds a test's files before the game is built.
    virtual void prepare() {}

    Game& game() { return *m_game; }
    std::filesystem::path data() const { return m_install.folder / "cd0" / "datas"; }
    std::filesystem::path films() const { return m_install.folder / "cd1" / "datas"; }
    std::optional<std::uint32_t> frame() { return game().bink_2004().playing ? std::optional(game().bink_2004().playing->film.frame()) : std::nullopt; }

    g3_edition2004::Generated m_install;
    std::optional<Game> m_game;
};

} // namespace game2004
