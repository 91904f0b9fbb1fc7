// The generated game-5 folder the benchmarks of game 5 run on: written once
// by tools/g5world into a temporary folder that lives as long as the program.
#pragma once

#include "quelvara_test_support/generated_folder.h"

namespace bench_g5world {

using Tree = generated_folder::Folder;

// The folder, generated at the first call.
inline Tree const& tree()
{
    static Tree const t("g5world/g5world.py");
    return t;
}

} // namespace bench_g5world
