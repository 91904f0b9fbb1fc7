// Helpers for the tests of every library: temporary folders, whole-file
// reads and writes, child processes and the oracle tools the suite relies on.
#pragma once

#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quelvara_testing {

namespace fs = std::filesystem;

// What an operation writes to the log at warning level and above; the log
// goes to standard error for it.
template<class F>
std::string warnings_while(F&& operation)
{
    quelvara_base::log::install_stderr("warn");
    testing::internal::CaptureStderr();
    operation();
    return testing::internal::GetCapturedStderr();
}

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = fs::temp_directory_path() / ("quelvara-test-" + std::to_string(rd()) + std::to_string(attempt));
            std::error_code ec;
            if (fs::create_directory(candidate, ec)) {
                m_path = candidate;
                return;
            }
        }
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    fs::path const& path() const { return m_path; }
    fs::path operator/(fs::path const& rest) const { return m_path / rest; }

private:
    fs::path m_path;
};

inline void write_file(fs::path const& path, std::span<const std::uint8_t> bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(fs::path const& path, std::string_view text)
{
    write_file(path, std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
}

// The whole file, or nothing when it cannot be read.
inline std::vector<std::uint8_t> read_file(fs::path const& path)
{
    return quelvara_base::read_regular_file(path).value_or(std::vector<std::uint8_t> {});
}

inline std::string read_text(fs::path const& path)
{
    auto bytes = read_file(path);
    return { bytes.begin(), bytes.end() };
}

// Quotes one argument for /bin/sh.
inline std::string shell_quote(std::string_view arg)
{
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

struct RunResult {
    int exit_code = -1;
    std::string out; // standard output; standard error too when asked for
};

// Runs a shell command line and collects its standard output.
inline RunResult run(std::string const& command)
{
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// While it lives, no file may grow past `limit` bytes (root included): a
// write past it fails with EFBIG instead of the process getting SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;

private:
    rlimit m_old {};
    void (*m_handler)(int) = nullptr;
};

inline bool have_tool(std::string const& name)
{
    return run("command -v " + shell_quote(name) + " >/dev/null 2>&1").exit_code == 0;
}

inline fs::path source_dir()
{
#ifdef QUELVARA_SOURCE_DIR
    return QUELVARA_SOURCE_DIR;
#else
    if (char const* dir = std::getenv("QUELVARA_SOURCE_DIR"))
        return dir;
    return fs::current_path();
#endif
}

#ifdef QUELVARA_BINARY_DIR
// The generators under tools/ keep what they made in a folder of the build
// and hand each later run with the same arguments a copy of it, so that a
// game is generated once per build rather than once per test process.
inline bool const kGeneratorCacheSet = [] {
    setenv("QUELVARA_GEN_CACHE", QUELVARA_BINARY_DIR "/generated", 0);
    return true;
}();
#endif

// A folder that a suite makes once and its cases only read. CTest runs each
// case in a process of its own: with the build's cache of generated games
// (QUELVARA_GEN_CACHE) the first case makes the folder there and the others
// find it. The key is `name` and the test program's identity (its size and
// time), so a rebuilt program makes the folder again. Without the cache the
// folder lives in a temporary folder until the process ends.
inline fs::path made_once(std::string const& name, std::function<void(fs::path const&)> const& make)
{
    char const* cache = std::getenv("QUELVARA_GEN_CACHE");
    struct stat self {};
    if (!cache || *cache == '\0' || stat("/proc/self/exe", &self) != 0) {
        static TempDir kept;
        auto folder = kept / name;
        if (!fs::exists(folder / ".made")) {
            fs::remove_all(folder);
            fs::create_directories(folder);
            make(folder);
            write_file(folder / ".made", "");
        }
        return folder;
    }
    auto const key = name + "-" + std::to_string(self.st_size) + "-" + std::to_string(self.st_mtim.tv_sec) + "."
        + std::to_string(self.st_mtim.tv_nsec);
    auto const folder = fs::path(cache) / "suites" / key;
    fs::create_directories(folder.parent_path());
    int lock = ::open((folder.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock >= 0)
        flock(lock, LOCK_EX);
    if (!fs::exists(folder / ".made")) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        make(folder);
        if (!::testing::Test::HasFatalFailure())
            write_file(folder / ".made", "");
    }
    if (lock >= 0)
        ::close(lock);
    return folder;
}

#if defined(__linux__)
// The test command installs the generators' and oracles' Python modules as
// Debian packages, for the system's interpreter: the tests run it (and the
// system's tools) before any other on the path, such as a version manager's
// shims, which also cost a second or more for each start.
inline bool const kSystemToolsFirst = [] {
    if (!fs::exists("/usr/bin/python3"))
        return false;
    char const* path = std::getenv("PATH");
    std::string const now = path ? path : "";
    if (now == "/usr/bin" || now.starts_with("/usr/bin:"))
        return true;
    setenv("PATH", ("/usr/bin" + (now.empty() ? std::string() : ":" + now)).c_str(), 1);
    return true;
}();
#endif

} // namespace quelvara_testing

// An oracle tool the test needs. The test command installs every oracle on
// Linux, so a missing tool there is a failure; elsewhere the test is skipped.
#if defined(__linux__)
#define QUELVARA_REQUIRE_TOOL(name)                                                   \
    do {                                                                              \
        if (!::quelvara_testing::have_tool(name))                                     \
            FAIL() << "oracle tool '" << (name) << "' is missing; run the test command"; \
    } while (0)
#else
#define QUELVARA_REQUIRE_TOOL(name)                                   \
    do {                                                              \
        if (!::quelvara_testing::have_tool(name))                     \
            GTEST_SKIP() << "oracle tool '" << (name) << "' is missing"; \
    } while (0)
#endif
