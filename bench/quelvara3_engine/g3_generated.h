// Game 3's generated installation (tools/g3world) for the frame benchmarks:
// written into a temporary folder with the generator's options, opened and
// started in its first view with the view's cube on screen.
#pragma once

#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/exe.h"
#include "quelvara_formats/build_id.h"
#include "quelvara_test_support/generated_folder.h"
#include "quelvara_testing.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bench_g3 {

struct Generated {
    quelvara_testing::TempDir dir;
    std::filesystem::path builds = dir.path() / "builds.txt";
    generated_folder::Folder generated;
    std::filesystem::path folder = generated.folder;
    bool made = false;

    // `options`: more of the generator's options (e.g. " --anims crowd10");
    // `cfg`, when not empty, the configuration file's text.
    Generated(std::string_view cfg, std::string_view options)
        : generated("g3world/g3world.py", "--builds " + quelvara_testing::shell_quote(builds.string()) + std::string(options))
    {
        made = generated.ok;
        if (made && !cfg.empty())
            quelvara_testing::write_file(folder / "Datas" / "Quelvara3.cfg", cfg);
        if (made)
            generated_folder::settle(folder);
    }

    // The game in its first view with the view's cube on screen.
    std::optional<quelvara3_engine::core::Game> started(std::uint32_t fixes) const
    {
        using quelvara3_engine::core::Game;
        if (!made)
            return std::nullopt;
        auto table = quelvara3_data::exe::BuildTable::shipped();
        auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(builds));
        if (!rows || !quelvara3_data::exe::add_rows(table, *rows))
            return std::nullopt;
        auto files = quelvara3_data::Q3Files::open_dir(folder, table);
        if (!files)
            return std::nullopt;
        auto game = Game::with_fixes(std::move(*files), fixes);
        if (!game)
            return std::nullopt;
        game->new_game();
        auto cube = game->read_cube("hg0101.hnm");
        if (!cube)
            return std::nullopt;
        game->show_faces(std::move(*cube));
        game->load_slots(1, {});
        return std::move(*game);
    }
};

} // namespace bench_g3
