// Runs the synthetic game-1 generator of tools/g1fixture for the tests.
#pragma once

#include "quelvara_testing.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace g1_fixture {

namespace fs = std::filesystem;

inline std::string tool() { return "python3 " + quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/g1fixture/g1fixture.py").string()); }

// The generated executable of a build; extra arguments as the tool takes them.
inline std::vector<std::uint8_t> exe(fs::path const& folder, std::string const& build, std::string const& args = "")
{
    auto out = folder / ("exe-" + std::to_string(std::hash<std::string> {}(build + args)) + ".exe");
    auto r = quelvara_testing::run(tool() + " exe --build " + build + " --out " + quelvara_testing::shell_quote(out.string()) + " " + args + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return quelvara_testing::read_file(out);
}

// A whole installation folder under `folder`/`name`.
inline fs::path install(fs::path const& folder, std::string const& name, std::string const& build, std::string const& args = "")
{
    auto out = folder / name;
    auto r = quelvara_testing::run(tool() + " install --build " + build + " --out " + quelvara_testing::shell_quote(out.string()) + " " + args + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return out;
}

// Many fixtures in one run of the tool, whose start-up costs more than the
// files: commands are collected, then made together.
class Batch {
public:
    explicit Batch(fs::path root)
        : m_root(std::move(root))
    {
    }

    fs::path install(std::string const& name, std::string const& build, std::string const& args = "")
    {
        auto folder = m_root / name;
        m_lines += "install --build " + build + " --out " + quelvara_testing::shell_quote(folder.string()) + " " + args + "\n";
        return folder;
    }

    fs::path exe(std::string const& name, std::string const& build, std::string const& args = "")
    {
        auto file = m_root / name;
        m_lines += "exe --build " + build + " --out " + quelvara_testing::shell_quote(file.string()) + " " + args + "\n";
        return file;
    }

    void make()
    {
        auto list = m_root / "batch.txt";
        fs::create_directories(m_root);
        std::ofstream(list) << m_lines;
        auto r = quelvara_testing::run(tool() + " batch " + quelvara_testing::shell_quote(list.string()) + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        m_lines.clear();
    }

private:
    fs::path m_root;
    std::string m_lines;
};

} // namespace g1_fixture
