// The layered file source: finding the layer that holds a path and merging folder lists.
#include "quelvara_data/layered.h"

#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara_data::installshield {

// Brings each prefix to the one form the other methods can join to a path directly: "/data//"
// becomes "data/", while "" and "//" become "". Separators inside a prefix stay as given. The
// order of the layers is the search order.
Layered::Layered(std::vector<std::pair<SharedSource, std::string>> layers)
{
    for (auto& [source, prefix] : layers) {
        auto first = prefix.find_first_not_of("/\\");
        std::string trimmed;
        if (first != std::string::npos) {
            auto last = prefix.find_last_not_of("/\\");
            trimmed = prefix.substr(first, last - first + 1) + "/";
        }
        m_layers.push_back(Layer { std::move(source), std::move(trimmed) });
    }
}

std::optional<std::pair<std::size_t, std::string>> Layered::holder(std::string_view path) const
{
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        std::string full = m_layers[i].prefix + std::string(path);
        // Tests that a size exists, not its value, so an empty file in an early layer still hides
        // the same path in later ones.
        if (m_layers[i].source->size(full))
            return std::pair { i, std::move(full) };
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Layered::size(std::string_view path) const
{
    auto h = holder(path);
    if (!h)
        return std::nullopt;
    return m_layers[h->first].source->size(h->second);
}

// Once a layer is chosen its answer is final: a failed read there does not fall through to the
// next layer.
std::optional<ByteVec> Layered::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto h = holder(path);
    if (!h)
        return std::nullopt;
    return m_layers[h->first].source->read_at(h->second, offset, length);
}

void Layered::read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    if (auto h = holder(path))
        m_layers[h->first].source->read_ahead(h->second, offset, length);
}

std::optional<ByteVec> Layered::read(std::string_view path) const
{
    auto n = size(path);
    if (!n)
        return std::nullopt;
    return read_at(path, 0, *n);
}

// Asks the first layer only, and hands it the path without that layer's prefix.
std::optional<ByteVec> Layered::read_beside(std::string_view path) const
{
    if (m_layers.empty())
        return std::nullopt;
    return m_layers.front().source->read_beside(path);
}

// A folder may exist in several layers at once, so one match is enough and no single holder is
// picked.
bool Layered::has_dir(std::string_view path) const
{
    return std::ranges::any_of(m_layers, [&](Layer const& l) { return l.source->has_dir(l.prefix + std::string(path)); });
}

std::vector<std::string> Layered::list(std::string_view dir) const
{
    std::vector<std::string> out;
    for (auto const& layer : m_layers) {
        for (auto& name : layer.source->list(layer.prefix + std::string(dir))) {
            // Names differing only in ASCII case count as one, and the earliest layer's spelling
            // stays: "Data.cab" followed by "DATA.CAB" lists just "Data.cab".
            if (std::ranges::none_of(out, [&](auto const& n) { return quelvara_base::ascii_iequals(n, name); }))
                out.push_back(std::move(name));
        }
    }
    return out;
}

} // namespace quelvara_data::installshield
