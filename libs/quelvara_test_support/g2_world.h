// The made-up game-2 installations of tools/g2world for the tests of
// several libraries: each variant generated once per test program, all of
// them sharing one file of identification rows.
#pragma once

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace g2_world {

struct Generated {
    std::filesystem::path folder; // the installation
    std::filesystem::path builds; // the rows QUELVARA_BRISEL_EXTRA_BUILDS names
};

// "normal", "hostile" or "nodefnames".
inline Generated const& generated(std::string const& variant)
{
    static quelvara_testing::TempDir dir;
    static std::map<std::string, Generated> made;
    if (auto it = made.find(variant); it != made.end())
        return it->second;
    Generated g { dir.path() / variant, dir.path() / "builds.txt" };
    auto tool = quelvara_testing::source_dir() / "tools/g2world/g2world.py";
    auto r = quelvara_testing::run("python3 " + quelvara_testing::shell_quote(tool.string()) + " --variant " + variant + " --out "
        + quelvara_testing::shell_quote(g.folder.string()) + " --builds " + quelvara_testing::shell_quote(g.builds.string()) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return made.emplace(variant, g).first->second;
}

} // namespace g2_world
