// Reading a scene's package files for the node and object loaders: the
// package opened, its entries read and decoded, each failure as the
// node error that names the file.
#pragma once

#include "quelvara4_data/anim.h"
#include "quelvara4_data/files.h"
#include "quelvara4_data/jpeg.h"
#include "quelvara4_data/wpa.h"
#include "quelvara4_engine/scene/node.h"

#include <expected>
#include <string>
#include <string_view>

namespace quelvara4_engine::entries {

struct OpenPackage {
    quelvara4_data::wpa::Package package;
    std::string path; // the package's game path
};

// The package at `path`: Missing when absent, BadData when its directory is refused.
std::expected<OpenPackage, node::NodeError> open(quelvara4_data::files::Q4Files const& files, std::string path);

// An entry's bytes; Missing ("<package>:<entry>") when absent or unreadable.
std::expected<quelvara_data::ByteVec, node::NodeError> read(quelvara4_data::files::Q4Files const& files,
    OpenPackage const& package, std::string_view entry);

} // namespace quelvara4_engine::entries
