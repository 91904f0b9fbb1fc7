// The generated game-5 folder the benchmarks of game 5 run on: written once
// by tools/g5world into a temporary folder that lives as long as the program.
#pragma once

#include "quelvara_testing.h"

#include <filesystem>

namespace bench_g5world {

struct Tree {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir / "game";
    bool ok = false;
    Tree()
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g5world" / "g5world.py";
        ok = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --out "
                 + quelvara_testing::shell_quote(folder.string()) + " >/dev/null 2>&1")
                 .exit_code
            == 0;
    }
};

// The folder, generated at the first call.
inline Tree const& tree()
{
    static Tree const t;
    return t;
}

} // namespace bench_g5world
