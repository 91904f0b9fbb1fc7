// Generated game-1 installations for the tests, made in one run of
// tools/g1fixture (its start-up costs more than the files).
#pragma once

#include "quelvara_data/game.h"
#include "quelvara_testing.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace g1_installs {

namespace fs = std::filesystem;

class Batch {
public:
    explicit Batch(fs::path root)
        : m_root(std::move(root))
    {
    }

    // An installation of `build` in the folder `name`; `discs` replaces
    // disc archives by ones holding the given members ("NAME=TEXT" words,
    // shell-quoted, Python escapes in TEXT).
    fs::path add(std::string const& name, std::string const& build, std::string const& args = "",
        std::vector<std::pair<int, std::string>> const& discs = {})
    {
        auto folder = m_root / name;
        m_lines += "install --build " + build + " --out " + quelvara_testing::shell_quote(folder.string()) + " " + args + "\n";
        for (auto const& [disc, members] : discs) {
            auto big = folder / ("BIGCD" + std::to_string(disc) + ".BIG");
            m_lines += "big --out " + quelvara_testing::shell_quote(big.string()) + " " + members + "\n";
        }
        return folder;
    }

    void make()
    {
        auto list = m_root / "batch.txt";
        fs::create_directories(m_root);
        std::ofstream(list) << m_lines;
        auto tool = quelvara_testing::source_dir() / "tools/g1fixture/g1fixture.py";
        auto r = quelvara_testing::run("python3 " + quelvara_testing::shell_quote(tool.string()) + " batch "
            + quelvara_testing::shell_quote(list.string()) + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        m_lines.clear();
    }

private:
    fs::path m_root;
    std::string m_lines;
};

inline quelvara_data::Game open(fs::path const& folder)
{
    auto game = quelvara_data::Game::open(std::make_shared<quelvara_data::StdDir>(folder));
    EXPECT_TRUE(game) << (game ? "" : quelvara_data::message(game.error()));
    return std::move(*game);
}

} // namespace g1_installs
