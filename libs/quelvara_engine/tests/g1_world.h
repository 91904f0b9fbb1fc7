// The generated game-1 installations of tools/g1world (the program and BIG
// archives of tools/g1fixture with a world, variable names, chapter script,
// panoramas and sprites), each variant made once per test program, and the
// headless host's loop over them.
#pragma once

#include "engine_fixture.h"

#include "quelvara_testing.h"

#include <map>

namespace g1_world {

using namespace engine_fixture;


namespace fs = std::filesystem;

constexpr char kBuild[] = "quelvara-cd-en-714240";

inline void generate(fs::path const& folder, std::string const& variant)
{
    auto tool = quelvara_testing::source_dir() / "tools/g1world/g1world.py";
    auto r = quelvara_testing::run("python3 " + quelvara_testing::shell_quote(tool.string()) + " --build " + kBuild + " --variant " + variant + " --out "
        + quelvara_testing::shell_quote(folder.string()) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
}

// Each variant is generated once for the whole test program.
inline std::shared_ptr<GameData> open_world(std::string const& variant)
{
    static std::map<std::string, std::unique_ptr<quelvara_testing::TempDir>> folders;
    auto& dir = folders[variant];
    if (!dir) {
        dir = std::make_unique<quelvara_testing::TempDir>();
        generate(dir->path(), variant);
    }
    auto game = quelvara_data::Game::open(std::make_shared<quelvara_data::StdDir>(dir->path()));
    EXPECT_TRUE(game) << (game ? "" : quelvara_data::message(game.error()));
    return std::make_shared<InstalledGame>(std::move(*game));
}

struct HeadlessResult {
    std::vector<std::string> events;
    bool ended = false;
    std::size_t colours = 0;
};

// The headless host's loop: a step every 16 ms, the mixer drained after each.
// `original` runs it with every fix off.
inline HeadlessResult headless(std::shared_ptr<GameData> game, Start::Mode mode, int frames, bool original = false)
{
    auto sys = sys::Sys::create(audio::Mixer());
    auto events = std::make_shared<std::vector<Event>>();
    auto options = headless_options(events, mode);
    if (original)
        options.enhancements = sys::Enhancements::original();
    sys::Runner runner(sys, engine::run(game, std::move(options), sys));
    std::vector<float> audio(704);
    HeadlessResult result;
    for (int i = 0; i < frames; ++i) {
        bool alive = runner.step(static_cast<std::uint64_t>(i) * 16);
        sys->mixer.fill(audio, 22050, 2);
        if (!alive) {
            result.ended = true;
            break;
        }
    }
    result.events = texts(*events);
    std::vector<bool> seen(65536);
    for (auto px : sys->frame)
        if (!seen[px]) {
            seen[px] = true;
            ++result.colours;
        }
    return result;
}


} // namespace g1_world
