// The data-folder rules: command line, environment, portable mode, per-user.
#include "quelvara_engine/services/persist_dir.h"

#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <mutex>
#include <pthread.h>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace quelvara_engine {

namespace fs = std::filesystem;

namespace {

// Guards g_override. set_data_dir_override takes it exclusively; data_dir_and_source shares it
// just long enough to copy the path, so no file lookup runs under the lock.
std::shared_mutex g_override_mutex;
std::optional<fs::path> g_override;

// A variable set to nothing counts as unset. The value is copied because a later change to the
// environment may invalidate the pointer getenv gave.
std::optional<std::string> env(char const* name)
{
    char const* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// stat follows links, so a link to a regular file counts as one; a path that is missing or cannot
// be reached gives false.
bool is_plain_file(fs::path const& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(fs::path const& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string_view source_name(DataDirSource source)
{
    switch (source) {
    case DataDirSource::CommandLine:
        return "CommandLine";
    case DataDirSource::Environment:
        return "Environment";
    case DataDirSource::Portable:
        return "Portable";
    case DataDirSource::PerUser:
        return "PerUser";
    }
    return "PerUser";
}

void set_data_dir_override(fs::path folder)
{
    std::unique_lock lock(g_override_mutex);
    g_override = std::move(folder);
}

std::optional<DataDir> resolve_data_dir(std::optional<fs::path> const& override_dir, std::optional<std::string_view> environment,
    std::optional<fs::path> const& portable, std::optional<fs::path> const& per_user)
{
    // An empty path or value falls through to the next rule: an empty override with the
    // environment value "/srv/q" gives "/srv/q" and Environment. Nothing here touches the disk.
    if (override_dir && !override_dir->empty())
        return DataDir { *override_dir, DataDirSource::CommandLine };
    if (environment && !environment->empty())
        return DataDir { fs::path(*environment), DataDirSource::Environment };
    if (portable)
        return DataDir { *portable, DataDirSource::Portable };
    if (per_user)
        return DataDir { *per_user, DataDirSource::PerUser };
    return std::nullopt;
}

std::vector<fs::path> portable_bases(std::optional<fs::path> const& executable, bool macos)
{
    std::vector<fs::path> bases;
    if (!executable)
        return bases;
    auto folder = executable->parent_path();
    if (macos) {
        // For /Apps/Q.app/Contents/MacOS/q, `folder` ends in MacOS, `contents` in Contents and
        // `bundle` in Q.app, so /Apps is tried before the MacOS folder itself.
        auto contents = folder.parent_path();
        auto bundle = contents.parent_path();
        if (folder.filename() == "MacOS" && contents.filename() == "Contents"
            && quelvara_base::ascii_iequals(bundle.extension().native(), ".app"))
            bases.push_back(bundle.parent_path());
    }
    bases.push_back(folder);
    return bases;
}

std::optional<fs::path> portable_data_dir(std::vector<fs::path> const& bases)
{
    for (auto const& base : bases) {
        // The folder given may not exist yet: "portable.txt" alone is enough, and
        // data_dir_and_source then creates "data".
        if (is_plain_file(base / "portable.txt") || is_dir(base / "data"))
            return base / "data";
    }
    return std::nullopt;
}

std::optional<fs::path> per_user_data_dir()
{
    auto home = env("HOME");
#ifdef __APPLE__
    if (!home)
        return std::nullopt;
    return fs::path(*home) / "Library" / "Application Support" / "quelvara-brisel";
#else
    // A relative XDG_DATA_HOME is passed over, as the data folder would then depend on the current
    // directory. An absolute one is enough even when HOME is unset.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return fs::path(*xdg) / "quelvara-brisel";
    if (!home)
        return std::nullopt;
    return fs::path(*home) / ".local" / "share" / "quelvara-brisel";
#endif
}

std::optional<fs::path> executable_path()
{
#ifdef __APPLE__
    char buffer[4096];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0)
        return std::nullopt;
    std::error_code ec;
    // Links are resolved so that portable_bases compares the real folder names; when that fails,
    // the path is used as the system gave it.
    auto p = fs::canonical(buffer, ec);
    return ec ? fs::path(buffer) : p;
#else
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return p;
#endif
}

std::optional<DataDir> data_dir_and_source()
{
    std::optional<fs::path> override_dir;
    {
        std::shared_lock lock(g_override_mutex);
        override_dir = g_override;
    }
    auto environment = env("QUELVARA_BRISEL_DATA");
#ifdef __APPLE__
    constexpr bool macos = true;
#else
    constexpr bool macos = false;
#endif
    std::optional<fs::path> portable;
    // Portable mode is looked for only when no stronger rule applies, so a run with its own folder
    // never creates "data" beside the executable.
    if ((!override_dir || override_dir->empty()) && !environment) {
        portable = portable_data_dir(portable_bases(executable_path(), macos));
        if (portable) {
            std::error_code ec;
            fs::create_directories(*portable, ec);
        }
    }
    // The view points into `environment`, which must outlive the call to resolve_data_dir below.
    std::optional<std::string_view> env_view;
    if (environment)
        env_view = *environment;
    return resolve_data_dir(override_dir, env_view, portable, per_user_data_dir());
}

std::optional<fs::path> user_data_dir()
{
    auto d = data_dir_and_source();
    if (!d)
        return std::nullopt;
    return d->folder;
}

// ---------------------------------------------------------------------------
// One running program per data folder

namespace {

// The descriptors of the locks this process holds. A child made by fork
// without exec (SDL shows its message boxes from one) would share each
// lock's open file, and so keep the folder locked after this process has
// gone: the child closes its copies at once.
constexpr std::size_t kLockSlots = 64;
// A descriptor of -1 marks a free slot. Slots change by atomic operations alone, so the fork
// handler needs no mutex that another thread might have held at the moment of the fork.
struct LockSlot {
    std::atomic<int> fd { -1 };
};
std::array<LockSlot, kLockSlots> g_lock_fds;

void close_locks_in_child()
{
    for (auto& slot : g_lock_fds) {
        // The slot is emptied before the close, so forget_lock finds nothing in the child and a
        // destructor run there cannot close a reused descriptor number. The parent's lock stays,
        // as its own descriptor is still open.
        int held = slot.fd.exchange(-1);
        if (held >= 0)
            ::close(held);
    }
}

void remember_lock(int fd)
{
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, close_locks_in_child); });
    for (auto& slot : g_lock_fds) {
        // Reset on each turn, because a failed compare_exchange_strong overwrites it with the
        // slot's present value; forget_lock resets `held` for the same reason.
        int empty = -1;
        if (slot.fd.compare_exchange_strong(empty, fd))
            return;
    }
}

// True when the descriptor is still this process's to close: a child of
// fork has closed its copies already.
bool forget_lock(int fd)
{
    for (auto& slot : g_lock_fds) {
        int held = fd;
        if (slot.fd.compare_exchange_strong(held, -1))
            return true;
    }
    return false;
}

// Opens the lock file without following a link or waiting on a FIFO. A
// file this user may not write (left by a run as another user) is opened
// read-only: an exclusive lock needs no write access.
int open_lock_file(fs::path const& path)
{
    // O_CLOEXEC keeps the lock out of programs started with exec; children that only fork are
    // handled by close_locks_in_child.
    constexpr int kFlags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), O_RDWR | kFlags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | kFlags, 0666);
    return fd;
}

} // namespace

// Takes over a descriptor that is already open and locked, and enters it in the table so that
// forked children drop their copy.
DataDirLock::DataDirLock(fs::path folder, int fd)
    : m_folder(std::move(folder))
    , m_fd(fd)
{
    remember_lock(m_fd);
}

// The table is keyed by descriptor number, so a move leaves it alone. The source is left with -1,
// which its destructor ignores.
DataDirLock::DataDirLock(DataDirLock&& other) noexcept
    : m_folder(std::move(other.m_folder))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept
{
    if (this != &other) {
        // The lock held so far is released before the other's is taken over; without the
        // self-assignment test, that would drop the very lock being kept.
        if (m_fd >= 0 && forget_lock(m_fd))
            ::close(m_fd);
        m_folder = std::move(other.m_folder);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DataDirLock::~DataDirLock()
{
    // Closing the file releases the lock; the file itself stays, so that a
    // later run never races another over creating it.
    if (m_fd >= 0 && forget_lock(m_fd))
        ::close(m_fd);
}

std::expected<DataDirLock, DataDirLock::Error> DataDirLock::acquire(fs::path const& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return std::unexpected(Error::CannotLock);
    auto path = folder / kFileName;
    int fd = open_lock_file(path);
    if (fd < 0)
        return std::unexpected(Error::CannotLock);
    struct stat st;
    // Checked on the open descriptor, not the path, so the file examined is the one that gets
    // locked. This turns away a FIFO, which O_NONBLOCK lets open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(Error::CannotLock);
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is read before close, which may change it. flock belongs to the open file, so a
        // second acquire in this same process also gives InUse while the first lock lives.
        bool in_use = errno == EWOULDBLOCK;
        ::close(fd);
        return std::unexpected(in_use ? Error::InUse : Error::CannotLock);
    }
    return DataDirLock(folder, fd);
}

std::string message(DataDirLock::Error error, fs::path const& folder)
{
    switch (error) {
    case DataDirLock::Error::InUse:
        return fmt::format("Quelvara Brisel is already running with the data folder {}. Close it first, or give "
                           "this run another folder with --data-dir.",
            folder.string());
    case DataDirLock::Error::CannotLock:
        break;
    }
    return fmt::format("The data folder {} cannot be used: its lock file {} cannot be created or locked.", folder.string(),
        (folder / DataDirLock::kFileName).string());
}

} // namespace quelvara_engine
