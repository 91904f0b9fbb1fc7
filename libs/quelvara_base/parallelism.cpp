// The machine's thread count and its test override.
#include "quelvara_base/parallelism.h"

#include <thread>

namespace quelvara_base {

namespace {

// The override: set means "report this" (an empty value: cannot tell).
bool g_overridden = false;
std::optional<std::size_t> g_override;

} // namespace

std::optional<std::size_t> available_parallelism()
{
    if (g_overridden)
        return g_override;
    unsigned const n = std::thread::hardware_concurrency();
    if (n == 0)
        return std::nullopt;
    return n;
}

ParallelismOverride::ParallelismOverride(std::optional<std::size_t> threads)
    : m_had_previous(g_overridden)
    , m_previous(g_override)
{
    g_overridden = true;
    g_override = threads;
}

ParallelismOverride::~ParallelismOverride()
{
    g_overridden = m_had_previous;
    g_override = m_previous;
}

} // namespace quelvara_base
