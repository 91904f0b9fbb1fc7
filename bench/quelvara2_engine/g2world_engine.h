// The generated game-2 installations of tools/g2world, each variant made
// once for the benchmark program, and an engine booted and started in the
// first view of one.
#pragma once

#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_data/edition.h"
#include "quelvara2_data/files.h"
#include "quelvara_testing.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace g2world_engine {

struct Generated {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir.path() / "normal";
    std::filesystem::path builds = dir.path() / "builds.txt";
    bool made = false;

    explicit Generated(std::string const& variant)
    {
        auto tool = std::filesystem::path(QUELVARA_SOURCE_DIR) / "tools/g2world/g2world.py";
        auto r = quelvara_testing::run("python3 " + quelvara_testing::shell_quote(tool.string()) + " --variant " + variant + " --out "
            + quelvara_testing::shell_quote(folder.string()) + " --builds " + quelvara_testing::shell_quote(builds.string()) + " 2>&1");
        made = r.exit_code == 0;
    }

    // "normal" or another variant of the generator.
    static Generated const& once(std::string const& variant = "normal")
    {
        static std::map<std::string, std::unique_ptr<Generated const>> made;
        auto& g = made[variant];
        if (!g)
            g = std::make_unique<Generated const>(variant);
        return *g;
    }
};

// None when the installation was not made or does not start.
inline std::unique_ptr<quelvara2_engine::engine::Engine> started(Generated const& g)
{
    if (!g.made)
        return nullptr;
    quelvara2_data::Editions editions;
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
    if (!rows || !quelvara2_data::add_rows(editions, *rows))
        return nullptr;
    auto files = quelvara2_data::Q2Files::open_dir(g.folder, {}, editions);
    if (!files)
        return nullptr;
    auto booted = quelvara2_engine::engine::Engine::boot(std::move(*files), 0, 640, 480);
    if (!booted || !(*booted)->start_new_game())
        return nullptr;
    return std::move(*booted);
}

} // namespace g2world_engine
