// The made-up folder of game 4's 3D edition that tools/g4world writes, made
// once per test program (the videos and the music take a few seconds), and
// its build table with the generated program's row.
#pragma once

#include "quelvara4_data/exe.h"
#include "quelvara_formats/build_id.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace g4_world {

struct Generated {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir / "game";
    std::filesystem::path builds = dir / "game.builds";
    bool ok = false;
    std::string output;

    Generated()
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g4world" / "g4world.py";
        auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --out "
            + quelvara_testing::shell_quote(folder.string()) + " 2>&1");
        ok = result.exit_code == 0;
        output = result.out;
    }

    std::vector<std::uint8_t> read(std::string const& game_path) const { return quelvara_testing::read_file(folder / game_path); }

    // The shipped table with the generated program's row.
    quelvara4_data::exe::BuildTable table() const
    {
        auto table = quelvara4_data::exe::BuildTable::shipped();
        auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(builds));
        EXPECT_TRUE(rows);
        if (rows) {
            auto added = quelvara4_data::exe::add_rows(table, *rows);
            EXPECT_TRUE(added && *added == 1);
        }
        return table;
    }
};

// The one folder of this test program; tests that need it skip when the
// generator's tools (ffmpeg, oggenc) are missing.
inline Generated const& shared()
{
    static std::unique_ptr<Generated> const world = std::make_unique<Generated>();
    return *world;
}

#define G4_WORLD_OR_SKIP()                                                      \
    auto const& world = g4_world::shared();                                     \
    if (!quelvara_testing::have_tool("ffmpeg") || !quelvara_testing::have_tool("oggenc")) \
        GTEST_SKIP() << "ffmpeg or oggenc missing";                             \
    ASSERT_TRUE(world.ok) << world.output

} // namespace g4_world
