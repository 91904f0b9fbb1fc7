// The made-up folder of game 4's 3D edition that tools/g4world writes, and
// its build table with the generated program's row. Writing it takes many
// seconds (the videos, the music), and ctest runs each test in a program of
// its own: the folder is written once per machine for one version of the
// generator (the digest of its sources names it, under a lock) and each test
// program copies it into a temporary folder of its own.
#pragma once

#include "quelvara4_data/exe.h"
#include "quelvara_formats/build_id.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace g4_world {

// An exclusive lock on a file, held for the object's life.
class Lock {
public:
    explicit Lock(std::string const& path) : m_fd(::open(path.c_str(), O_CREAT | O_RDWR, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~Lock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    Lock(Lock const&) = delete;
    Lock& operator=(Lock const&) = delete;

private:
    int m_fd;
};

// FNV-1a over the generator's sources (names and bytes, in name order).
inline std::string generator_digest()
{
    std::vector<std::filesystem::path> files;
    auto const tools = quelvara_testing::source_dir() / "tools";
    for (auto const* folder : { "g4world", "g2world", "g1world" }) {
        std::error_code ec;
        for (auto const& entry : std::filesystem::directory_iterator(tools / folder, ec))
            if (entry.path().extension() == ".py")
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&](auto const& bytes) {
        for (auto byte : bytes) {
            hash ^= static_cast<std::uint8_t>(byte);
            hash *= 0x100000001b3ull;
        }
    };
    for (auto const& file : files) {
        mix(file.filename().string());
        mix(quelvara_testing::read_file(file));
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

struct Generated {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir / "game";
    std::filesystem::path builds = dir / "game.builds";
    bool ok = false;
    std::string output;

    Generated()
    {
        auto const cache = std::filesystem::temp_directory_path() / ("quelvara-g4world-" + generator_digest());
        auto const done = cache / "done";
        {
            Lock lock(cache.string() + ".lock");
            if (!std::filesystem::exists(done)) {
                std::error_code ec;
                std::filesystem::remove_all(cache, ec);
                std::filesystem::create_directories(cache, ec);
                auto script = quelvara_testing::source_dir() / "tools" / "g4world" / "g4world.py";
                auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --out "
                    + quelvara_testing::shell_quote((cache / "game").string()) + " 2>&1");
                output = result.out;
                if (result.exit_code != 0)
                    return;
                quelvara_testing::write_file(done, output);
            }
        }
        // "game", "game.builds" (whose row names the cache's colour table),
        // "game.colours" and "game.home".
        std::error_code ec;
        for (auto const& entry : std::filesystem::directory_iterator(cache, ec))
            if (entry.path().filename() != "done")
                std::filesystem::copy(entry.path(), dir / entry.path().filename(), std::filesystem::copy_options::recursive, ec);
        ok = !ec && std::filesystem::exists(folder);
        if (!ok)
            output += "copying " + cache.string() + ": " + ec.message();
    }

    std::vector<std::uint8_t> read(std::string const& game_path) const { return quelvara_testing::read_file(folder / game_path); }

    // The shipped table with the generated program's row.
    quelvara4_data::exe::BuildTable table() const
    {
        auto table = quelvara4_data::exe::BuildTable::shipped();
        auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(builds));
        EXPECT_TRUE(rows);
        if (rows) {
            auto added = quelvara4_data::exe::add_rows(table, *rows);
            EXPECT_TRUE(added && *added == 1);
        }
        return table;
    }
};

// The one folder of this test program; tests that need it skip when the
// generator's tools (ffmpeg, oggenc) are missing.
inline Generated const& shared()
{
    static std::unique_ptr<Generated> const world = std::make_unique<Generated>();
    return *world;
}

#define G4_WORLD_OR_SKIP()                                                      \
    auto const& world = g4_world::shared();                                     \
    if (!quelvara_testing::have_tool("ffmpeg") || !quelvara_testing::have_tool("oggenc")) \
        GTEST_SKIP() << "ffmpeg or oggenc missing";                             \
    ASSERT_TRUE(world.ok) << world.output

} // namespace g4_world
