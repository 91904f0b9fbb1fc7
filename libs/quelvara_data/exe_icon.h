// The first icon of a 32-bit Windows executable, found through its section
// table and resource directory and decoded to RGBA pixels.
#pragma once

#include "quelvara_base/byte_reader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quelvara_data {

struct Icon {
    std::vector<std::uint8_t> rgba; // width × height pixels of red, green, blue, alpha
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One entry of a resource directory.
struct ResourceEntry {
    std::uint32_t name_or_id = 0;
    std::uint32_t offset = 0; // top bit set: a subdirectory
};

// The file offset of a relative virtual address through the section table;
// none when no section holds it or the headers are damaged.
std::optional<std::uint64_t> rva_to_offset(quelvara_base::Bytes image, std::uint32_t rva);

// The entries of the resource directory at file offset `dir`; none when any
// lies past the image.
std::optional<std::vector<ResourceEntry>> resource_entries(quelvara_base::Bytes image, std::uint64_t dir);

// The first entry of the directory at `dir`, or the first whose name or id
// is `id` when one is given.
std::optional<ResourceEntry> first_resource(quelvara_base::Bytes image, std::uint64_t dir, std::optional<std::uint32_t> id = std::nullopt);

// The first icon resource as RGBA pixels; none when the executable has none
// or its form is not one this reader takes.
std::optional<Icon> exe_icon(quelvara_base::Bytes image);

} // namespace quelvara_data
