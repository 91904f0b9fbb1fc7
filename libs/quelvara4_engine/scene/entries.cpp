// Opening scene packages and reading their entries for the loaders.
#include "quelvara4_engine/scene/entries.h"

#include <fmt/format.h>

namespace quelvara4_engine::entries {

// Opens a package and reads entries out of it, turning failures into NodeErrors: open separates a
// package that is not there from one whose data is bad, and its OpenPackage keeps the path that
// read needs.
std::expected<OpenPackage, node::NodeError> open(quelvara4_data::files::Q4Files const& files, std::string path)
{
    auto opened = quelvara4_data::wpa::Package::open(*files.source(), path);
    if (!opened)
        return std::unexpected(node::missing(path));
    if (!*opened)
        return std::unexpected(node::data(path, quelvara4_data::wpa::message(opened->error())));
    return OpenPackage { std::move(**opened), std::move(path) };
}

// An entry that is not listed and one whose bytes cannot be read give the same missing error,
// named "path:entry".
std::expected<quelvara_data::ByteVec, node::NodeError> read(quelvara4_data::files::Q4Files const& files,
    OpenPackage const& package, std::string_view entry)
{
    auto const* found = package.package.entry(entry);
    if (found) {
        if (auto bytes = package.package.read(*files.source(), package.path, *found))
            return std::move(*bytes);
    }
    return std::unexpected(node::missing(fmt::format("{}:{}", package.path, entry)));
}

} // namespace quelvara4_engine::entries
