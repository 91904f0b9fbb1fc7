// Package files (.wpa) of game 4's 3D edition: a directory of named entries
// followed by their bytes; each scene keeps its pictures, cube faces, films
// and animation file in them.
#pragma once

#include "quelvara_data/files.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_data::wpa {

struct Entry {
    std::string name;         // ISO 8859-1 bytes read as text
    std::uint32_t offset = 0; // from the start of the file
    std::uint32_t size = 0;   // bytes
    friend bool operator==(Entry const&, Entry const&) = default;
};

struct WpaError {
    enum class Kind : std::uint8_t { Version, Truncated, EntryOutside };
    Kind kind = Kind::Truncated;
    std::uint8_t version = 0; // Version
    std::string entry;        // EntryOutside: the entry's name
    friend bool operator==(WpaError const&, WpaError const&) = default;
};

std::string message(WpaError const& error);

// The first directory window; a truncated directory grows it fourfold.
inline constexpr std::uint64_t kFirstWindow = 4096;

class Package {
public:
    // None when the source has no such file or its bytes cannot be read.
    static std::optional<std::expected<Package, WpaError>> open(quelvara_data::FileSource const& source, std::string_view path);
    static std::expected<Package, WpaError> parse_directory(std::span<const std::uint8_t> bytes);

    std::optional<quelvara_data::ByteVec> read(quelvara_data::FileSource const& source, std::string_view path, Entry const& entry) const;
    // The first entry of exactly that name (case counts).
    Entry const* entry(std::string_view name) const;

    std::vector<Entry> const& entries() const { return m_entries; }
    std::uint64_t directory_length() const { return m_directory_length; }

private:
    std::vector<Entry> m_entries;
    std::uint64_t m_directory_length = 0;
};

// How a tile named by the animation file is served by a package.
struct TileSource {
    enum class Kind : std::uint8_t { Single, JpegPair, VideoPair };
    Kind kind = Kind::Single;
    std::string colour; // Single: the tile itself
    std::string alpha;  // the pairs' alpha entry

    static std::optional<TileSource> resolve(Package const& package, std::string_view tile);
    friend bool operator==(TileSource const&, TileSource const&) = default;
};

} // namespace quelvara4_data::wpa
