// Reads every file a source lists, bounded, so that a fuzz target drives a
// source's index, listing and reads from one parsed input.
#pragma once

#include "quelvara_data/files.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvara_fuzz {

struct WalkLimits {
    std::size_t max_entries = 256;
    int max_depth = 10;
    std::uint64_t max_read = 1u << 20; // bytes read from the start of a file
};

inline void walk_source(quelvara_data::FileSource const& source, WalkLimits limits = {})
{
    std::vector<std::pair<std::string, int>> pending { { "", 0 } };
    std::size_t seen = 0;
    while (!pending.empty() && seen < limits.max_entries) {
        auto [dir, depth] = pending.back();
        pending.pop_back();
        for (auto const& name : source.list(dir)) {
            if (++seen > limits.max_entries)
                break;
            std::string path = dir.empty() ? name : dir + "/" + name;
            if (source.has_dir(path)) {
                if (depth < limits.max_depth)
                    pending.emplace_back(path, depth + 1);
                continue;
            }
            auto size = source.size(path);
            if (!size)
                continue;
            std::uint64_t length = std::min(*size, limits.max_read);
            (void)source.read_at(path, 0, length);
            if (*size > 16)
                (void)source.read_at(path, *size - 16, 16);
            (void)source.read_at(path, *size, 1); // past the end: must give none
        }
    }
}

} // namespace quelvara_fuzz
