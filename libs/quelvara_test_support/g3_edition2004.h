// The made-up 2004 edition of tools/g3world (--edition 2004) opened as the
// game-3 engine opens it.
#pragma once

#include "quelvara3_data/files.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara_data/files.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace g3_edition2004 {

struct Generated {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir / "game";

    Generated() : Generated(std::string()) { }
    // `arguments`: more of the generator's options (e.g. " --start-puzzle-id 3").
    explicit Generated(std::string const& arguments)
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g3world" / "g3world.py";
        auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --out "
            + quelvara_testing::shell_quote(folder.string()) + " --builds " + quelvara_testing::shell_quote((dir / "builds.txt").string())
            + " --edition 2004" + arguments + " 2>&1");
        EXPECT_EQ(result.exit_code, 0) << result.out;
    }

    // The game-3 file access over the installed tree.
    quelvara3_data::Q3Files files() const
    {
        auto install = std::make_shared<quelvara_data::StdDir>(folder);
        auto source = std::make_shared<quelvara3_data::tidefall2004::Tidefall2004Source>(install);
        quelvara3_data::Q3Files files(source);
        files.set_tidefall_source(source);
        return files;
    }
};

// The edition written once for the whole test program: its folder and its
// builds file.
inline std::pair<std::filesystem::path, std::filesystem::path> shared_game()
{
    static Generated const g;
    return { g.folder, g.dir / "builds.txt" };
}

} // namespace g3_edition2004
