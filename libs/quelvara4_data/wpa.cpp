// Reading a package's directory through a growing window, its entries, and
// which entries serve a tile.
#include "quelvara4_data/wpa.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara4_data::wpa {

namespace {

// Parses a package's directory, reads the bytes of its entries and picks the entries that serve a
// tile. Opening reads a prefix of the file and parses it, and a truncated result makes it retry
// with a larger prefix until the directory fits or the whole file has been tried. Tile lookup then
// works on the parsed entry names alone, without touching the file.
std::unexpected<WpaError> truncated() { return std::unexpected(WpaError { WpaError::Kind::Truncated, 0, {} }); }

} // namespace

std::string message(WpaError const& error)
{
    switch (error.kind) {
    case WpaError::Kind::Version: return "package version " + std::to_string(error.version) + ", only 1 is read";
    case WpaError::Kind::Truncated: return "package directory truncated";
    case WpaError::Kind::EntryOutside: return "package entry " + error.entry + " outside the file";
    }
    // Reached only if kind holds a value outside the enumerators.
    return "package directory truncated";
}

std::expected<Package, WpaError> Package::parse_directory(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return truncated();
    if (bytes[0] != 1)
        return std::unexpected(WpaError { WpaError::Kind::Version, bytes[0], {} });
    auto count = quelvara_base::read_u32le(bytes, 1);
    if (!count)
        return truncated();
    Package p;
    std::uint64_t pos = 5;
    // Each record takes at least 12 bytes: no count can reserve more than
    // the window could hold.
    if (std::uint64_t(*count) * 12 > bytes.size() - pos)
        return truncated();
    p.m_entries.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto length = quelvara_base::read_u32le(bytes, pos);
        // Covers the name plus the offset and size after it, so the two unchecked dereferences
        // below hold a value. The sum is 64-bit, so a length near the 32-bit limit cannot wrap.
        if (!length || !quelvara_base::range_fits(bytes.size(), pos + 4, std::uint64_t(*length) + 8))
            return truncated();
        pos += 4;
        std::string_view raw(reinterpret_cast<char const*>(bytes.data() + pos), *length);
        pos += *length;
        Entry e;
        e.name = quelvara_base::latin1_to_utf8(raw);
        e.offset = *quelvara_base::read_u32le(bytes, pos);
        e.size = *quelvara_base::read_u32le(bytes, pos + 4);
        pos += 8;
        p.m_entries.push_back(std::move(e));
    }
    // One entry named a.jpg gives 5 + 4 + 5 + 8 = 22.
    p.m_directory_length = pos;
    return p;
}

// An empty optional means the source gave no size or no bytes; a directory that was read but is
// bad comes back as the inner error.
std::optional<std::expected<Package, WpaError>> Package::open(quelvara_data::FileSource const& source, std::string_view path)
{
    auto size = source.size(path);
    if (!size)
        return std::nullopt;
    std::uint64_t window = std::min(*size, kFirstWindow);
    for (;;) {
        auto bytes = source.read_at(path, 0, window);
        if (!bytes)
            return std::nullopt;
        auto parsed = parse_directory(*bytes);
        // Truncation is final only once the window spans the whole file; a wrong version returns
        // at once.
        if (!parsed && parsed.error().kind == WpaError::Kind::Truncated && window < *size) {
            window = std::min(*size, window * 4);
            continue;
        }
        if (!parsed)
            return parsed;
        for (Entry const& e : parsed->m_entries) {
            // Checked against the file size, not the window, since entry data may lie beyond it.
            // Widening first keeps offset 0xFFFFFFF0 plus size 0x20 from wrapping to 0x10.
            if (std::uint64_t(e.offset) + e.size > *size)
                return std::expected<Package, WpaError>(std::unexpected(WpaError { WpaError::Kind::EntryOutside, 0, e.name }));
        }
        return parsed;
    }
}

std::optional<quelvara_data::ByteVec> Package::read(quelvara_data::FileSource const& source, std::string_view path, Entry const& entry) const
{
    return source.read_at(path, entry.offset, entry.size);
}

// Matches the converted UTF-8 name exactly; the first of duplicates wins. The pointer refers into
// this package's own list.
Entry const* Package::entry(std::string_view name) const
{
    for (Entry const& e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

std::optional<TileSource> TileSource::resolve(Package const& package, std::string_view tile)
{
    std::size_t dot = tile.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string_view stem = tile.substr(0, dot);
    std::string_view ext = tile.substr(dot + 1);
    if (ext != "jpg" && ext != "ogv")
        return std::nullopt;
    std::string colour;
    if (ext == "jpg") {
        // A plain entry wins over a pair. Without it, sky.jpg needs both sky.rgb.jpg and
        // sky.alpha.jpg.
        if (package.entry(tile))
            return TileSource { Kind::Single, std::string(tile), {} };
        colour = std::string(stem) + ".rgb." + std::string(ext);
    } else {
        // A video keeps its own name for colour: sky.ogv pairs with sky.alpha.ogv.
        colour = std::string(tile);
    }
    std::string alpha = std::string(stem) + ".alpha." + std::string(ext);
    if (!package.entry(colour) || !package.entry(alpha))
        return std::nullopt;
    return TileSource { ext == "jpg" ? Kind::JpegPair : Kind::VideoPair, std::move(colour), std::move(alpha) };
}

} // namespace quelvara4_data::wpa
