// A folder store that tells its failed writes.
#include "quelvara_app/reported_store.h"

namespace quelvara_app::desktop {

ReportedStore::ReportedStore(std::filesystem::path folder, Report report)
    : m_store(std::move(folder))
{
    m_store.report_failures(std::move(report));
}

} // namespace quelvara_app::desktop
