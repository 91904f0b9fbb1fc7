// The layered file source: several sources stacked, the first that has a path serves it.
#pragma once

#include "quelvara_data/files.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara_data::installshield {

// Several sources stacked: a path is served by the first layer that has it.
class Layered final : public FileSource {
public:
    struct Layer {
        SharedSource source;
        std::string prefix; // "" or a folder name followed by one '/'
    };

    explicit Layered(std::vector<std::pair<SharedSource, std::string>> layers);

    std::vector<Layer> const& layers() const { return m_layers; }
    // The first layer holding the path, with the full path in that layer.
    std::optional<std::pair<std::size_t, std::string>> holder(std::string_view path) const;

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    void read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    std::optional<ByteVec> read(std::string_view path) const override;
    std::optional<ByteVec> read_beside(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    std::vector<Layer> m_layers;
};

} // namespace quelvara_data::installshield
