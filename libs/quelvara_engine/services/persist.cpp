// Folder and memory save stores.
#include "quelvara_engine/services/persist.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvara_engine {

namespace fs = std::filesystem;
using quelvara_base::ascii_lowercase;

namespace {

constexpr std::string_view kTarget = "quelvara_engine::persist::dir";

std::optional<ByteVec> read_whole(fs::path const& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ByteVec bytes;
    std::uint8_t buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}

// Writes all bytes to a fresh file and flushes them to disk; the error text
// on failure.
std::optional<std::string> write_synced(fs::path const& path, std::span<const std::uint8_t> bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::string error = n < 0 ? std::strerror(errno) : "short write";
            ::close(fd);
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        std::string error = std::strerror(errno);
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

} // namespace

bool is_safe_entry_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// DirStore

DirStore::DirStore(fs::path folder)
    : m_folder(std::move(folder))
{
}

std::optional<fs::path> DirStore::path(std::string_view name) const
{
    if (!is_safe_entry_name(name))
        return std::nullopt;
    auto lowered = ascii_lowercase(name);
    std::error_code ec;
    fs::directory_iterator it(m_folder, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            auto entry = ascii_lowercase(quelvara_base::utf8_lossy(it->path().filename().native()));
            if (entry == lowered)
                return it->path();
        }
    }
    return m_folder / lowered;
}

std::optional<ByteVec> DirStore::read(std::string_view name) const
{
    auto p = path(name);
    if (!p)
        return std::nullopt;
    return read_whole(*p);
}

bool DirStore::write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    if (ec) {
        quelvara_base::log::warn(kTarget, "{}: {}", m_folder.string(), ec.message());
        return false;
    }
    auto p = path(name);
    if (!p) {
        quelvara_base::log::warn(kTarget, "{}: not a name inside the folder", std::string(name));
        return false;
    }
    auto temp = *p;
    temp.replace_extension("tmp");
    if (auto error = write_synced(temp, bytes)) {
        quelvara_base::log::warn(kTarget, "{}: {}", p->string(), *error);
        return false;
    }
    fs::rename(temp, *p, ec);
    if (ec) {
        quelvara_base::log::warn(kTarget, "{}: {}", p->string(), ec.message());
        return false;
    }
    return true;
}

void DirStore::remove(std::string_view name)
{
    if (auto p = path(name)) {
        std::error_code ec;
        fs::remove(*p, ec);
    }
}

std::vector<std::string> DirStore::list() const
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(m_folder, ec);
    if (ec)
        return names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec))
            continue;
        names.push_back(ascii_lowercase(quelvara_base::utf8_lossy(it->path().filename().native())));
    }
    return names;
}

// ---------------------------------------------------------------------------
// MemStore

std::optional<ByteVec> MemStore::read(std::string_view name) const
{
    auto it = m_entries.find(ascii_lowercase(name));
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

bool MemStore::write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    m_entries[ascii_lowercase(name)] = ByteVec(bytes.begin(), bytes.end());
    return true;
}

void MemStore::remove(std::string_view name) { m_entries.erase(ascii_lowercase(name)); }

std::vector<std::string> MemStore::list() const
{
    std::vector<std::string> names;
    for (auto const& [name, bytes] : m_entries)
        names.push_back(name);
    return names;
}

} // namespace quelvara_engine
