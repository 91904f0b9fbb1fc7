// The save folder of game 5 over the engine's folder store.
#include "quelvara5_script/saves.h"

#include <sys/stat.h>

namespace quelvara5_script::saves {

namespace fs = std::filesystem;

// Keeps saves as files of one folder: the store reads, writes and removes them, while the other
// queries go to the file system directly. Those first ask the store for the name's path and give
// up when it returns none.
DirSaves::DirSaves(fs::path folder, FailureReport report)
    : m_store(std::move(folder))
{
    m_store.report_failures(std::move(report));
}

std::optional<Bytes> DirSaves::read(std::string_view name) { return m_store.read(name); }

bool DirSaves::write(std::string_view name, std::span<const std::uint8_t> bytes) { return m_store.write(name, bytes).has_value(); }

void DirSaves::remove(std::string_view name)
{
    if (exists(name))
        m_store.remove(name);
}

bool DirSaves::exists(std::string_view name)
{
    auto path = m_store.path(name);
    std::error_code ec;
    // The link itself is examined, so a dangling link exists. So does an entry whose status fails
    // for a reason other than absence, such as a denied permission.
    return path && fs::symlink_status(*path, ec).type() != fs::file_type::not_found;
}

std::optional<quelvara_base::OpenError> DirSaves::unreadable(std::string_view name)
{
    auto path = m_store.path(name);
    if (!path || !exists(name))
        return std::nullopt;
    auto opened = quelvara_base::open_regular_file(*path);
    if (!opened)
        return opened.error();
    if (opened->size() > quelvara_base::max_bytes(quelvara_base::FileKind::Save))
        return quelvara_base::OpenError::TooLarge;
    return std::nullopt;
}

bool DirSaves::move(std::string_view from, std::string_view to)
{
    auto source = m_store.path(from);
    auto target = m_store.path(to);
    if (!source || !target)
        return false;
    std::error_code ec;
    // Renames the entry without opening it, and replaces a file already at the target.
    fs::rename(*source, *target, ec);
    return !ec;
}

std::optional<std::int64_t> DirSaves::modified(std::string_view name)
{
    auto path = m_store.path(name);
    if (!path)
        return std::nullopt;
    struct stat st;
    // stat follows links, so a dangling link has no time although exists reports it.
    if (::stat(path->c_str(), &st) != 0)
        return std::nullopt;
    return st.st_mtime < 0 ? 0 : static_cast<std::int64_t>(st.st_mtime);
}

bool DirSaves::copy(std::string_view from, std::string_view to)
{
    auto bytes = read(from);
    if (!bytes)
        return false;
    // The copy's outcome is the caller's to report: a menu that believed a
    // slot's companion saved would later restore an older game.
    return write(to, *bytes);
}

} // namespace quelvara5_script::saves
