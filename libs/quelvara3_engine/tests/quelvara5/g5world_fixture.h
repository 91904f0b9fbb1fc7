// The made-up stage media of tools/g5world, written once per test run, and
// a stage over them.
#pragma once

#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara_data/files.h"
#include "quelvara_test_support/generated_folder.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace g5world {

struct Generated : generated_folder::Folder {
    Generated() : Folder("g5world/g5world.py") { }
};

// The generated tree, made on first use.
inline Generated const& generated()
{
    static Generated const tree;
    return tree;
}

inline std::unique_ptr<quelvara3_engine::quelvara5_play::Stage> stage()
{
    auto const& tree = generated();
    EXPECT_TRUE(tree.ok) << tree.output;
    return std::make_unique<quelvara3_engine::quelvara5_play::Stage>(std::make_shared<quelvara_data::StdDir>(tree.folder));
}

// The frame colours of the generated sprites (g5world.py FRAME_COLOURS).
inline constexpr std::uint32_t kFrameColours[] = { 0xFF8000, 0x0080FF, 0x80FF00, 0xFF0080, 0x00FFFF, 0xFFFF00, 0x8000FF,
    0x808080, 0x404040, 0xC0C0C0 };

} // namespace g5world
