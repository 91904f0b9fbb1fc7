// The made-up game-3 installations of tools/g3world for the tests of
// several libraries: one generated folder with its file of build rows, and
// the folder opened through those rows.
#pragma once

#include "quelvara3_data/exe.h"
#include "quelvara3_data/files.h"
#include "quelvara_formats/build_id.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace g3_world {

struct Generated {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir / "game";
    std::filesystem::path builds = dir / "builds.txt";

    // `options` are g3world.py's (variant, configuration).
    explicit Generated(std::string const& options)
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g3world" / "g3world.py";
        auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --out "
            + quelvara_testing::shell_quote(folder.string()) + " --builds " + quelvara_testing::shell_quote(builds.string()) + " "
            + options + " 2>&1");
        EXPECT_EQ(result.exit_code, 0) << result.out;
    }

    // The folder opened with the shipped build table and the generated row.
    quelvara3_data::Q3Files files() const
    {
        auto table = quelvara3_data::exe::BuildTable::shipped();
        auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(builds));
        EXPECT_TRUE(rows);
        if (rows) {
            auto added = quelvara3_data::exe::add_rows(table, *rows);
            EXPECT_TRUE(added && *added == 1);
        }
        auto opened = quelvara3_data::Q3Files::open_dir(folder, table);
        EXPECT_TRUE(opened) << (opened ? "" : quelvara3_data::message(opened.error()));
        return std::move(*opened);
    }
};

// The walk variant, written once for the whole test program: its folder
// and its builds file.
inline std::pair<std::filesystem::path, std::filesystem::path> walk_game()
{
    static Generated const g("--variant walk");
    return { g.folder, g.builds };
}

} // namespace g3_world
