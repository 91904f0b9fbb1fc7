// A folder store that tells its failed writes.
#include "quelvara_app/reported_store.h"

namespace quelvara_app::desktop {

ReportedStore::ReportedStore(std::filesystem::path folder, Report report)
    : m_store(std::move(folder))
    , m_report(std::move(report))
{
}

bool ReportedStore::write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    if (m_store.write(name, bytes))
        return true;
    if (m_report)
        m_report(m_store.path(name).value_or(m_store.folder() / std::string(name)), m_store.last_error());
    return false;
}

} // namespace quelvara_app::desktop
