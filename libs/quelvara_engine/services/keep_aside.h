// Keeping a damaged save aside in a store held in memory, as the stores on
// disk rename the file: the entry moves to "<name>.damaged" (or
// "<name>.damaged-2" and on when taken) and the reason is logged.
#pragma once

#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quelvara_engine {

// `entries` maps entry names to their bytes. Gives the new name; none when
// there is no entry `name`.
template<class Entries>
std::optional<std::string> keep_entry_aside(Entries& entries, std::string const& name, std::string_view reason, std::string_view target)
{
    auto it = entries.find(name);
    if (it == entries.end())
        return std::nullopt;
    auto aside = name + ".damaged";
    for (int n = 2; entries.contains(aside); ++n)
        aside = fmt::format("{}.damaged-{}", name, n);
    entries.emplace(aside, std::move(it->second));
    entries.erase(it);
    quelvara_base::log::warn(target, "{}: {}; kept as {}", name, reason, aside);
    return aside;
}

} // namespace quelvara_engine
