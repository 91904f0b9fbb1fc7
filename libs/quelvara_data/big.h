// Game 1's BIG archives (BIGCD1.BIG to BIGCD4.BIG): members served by name,
// disc by disc, with an optional fallback to loose files of the game folder.
#pragma once

#include "quelvara_data/files.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quelvara_data {

namespace big {

// The member key: '/' becomes '\', ASCII letters are upper-cased.
std::string key(std::string_view name);

// The disc number of an archive file name such as "BIGCD2.BIG"; none when the
// name has no such form or the number is above 255.
std::optional<std::uint8_t> disc_number(std::string_view archive_name);

// True when a key names a place inside the game folder: no "." or ".."
// piece and no NUL. Archive names and loose-file look-ups use this.
bool stays_inside(std::string_view key);

// Why an archive was not mounted.
enum class MountError : std::uint8_t {
    Missing, // no such file
    NotBig, // no "BigFile 1.00" header
    Damaged, // its member table points past the end of the file
};

std::string_view message(MountError error);

} // namespace big

class BigArchive {
public:
    // One indexed member.
    struct Entry {
        std::size_t archive = 0; // position in the archive list
        std::uint32_t offset = 0; // from that archive's data start
        std::uint32_t size = 0; // bytes
        friend bool operator==(Entry const&, Entry const&) = default;
    };

    // Where a member's bytes lie in the source.
    struct Location {
        std::string file;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        friend bool operator==(Location const&, Location const&) = default;
    };

    // One mounted archive.
    struct Archive {
        std::string file; // as passed to mount
        std::uint32_t data_start = 0; // just past the last name-table record read
    };

    explicit BigArchive(SharedSource source);

    // Reads the archive's name table and appends it to the list. A missing
    // file, one that is not a BIG archive, or one whose table runs past the
    // file's end or names bytes past it (a file cut short) is refused, and the
    // set is unchanged.
    std::expected<void, big::MountError> mount(std::string_view archive_file);

    std::optional<ByteVec> read(std::string_view name) const;
    // The member as read with `disc`'s copy preferred, whatever the set's
    // own preferred disc (as set_disc_copy(disc), read, set_disc_copy(0)).
    std::optional<ByteVec> read_copy(std::string_view name, std::uint8_t disc) const;
    std::optional<Location> locate(std::string_view name) const;
    bool contains(std::string_view name) const;
    bool on_disc(std::string_view name, std::uint8_t disc) const;
    std::vector<std::uint8_t> discs_of(std::string_view name) const;
    // Every member key, in no particular order.
    std::vector<std::string> names() const;
    std::size_t member_count() const { return m_first.size(); }

    // The engine selects the current disc's copy around a read (none: 0).
    void set_disc_copy(std::optional<std::uint8_t> disc) { m_preferred_disc = disc.value_or(0); }
    std::uint8_t preferred_disc() const { return m_preferred_disc; }

    std::optional<std::size_t> archive_of_disc(std::uint8_t disc) const;
    // The entry read and located for a member key.
    std::optional<Entry> entry(std::string_view key) const;

    void set_loose_files(bool on) { m_loose_files = on; }
    bool loose_files() const { return m_loose_files; }

    std::vector<Archive> const& archives() const { return m_archives; }
    SharedSource const& source() const { return m_source; }

private:
    // The key looked up as a loose file, or none when it would leave the folder.
    std::optional<std::uint64_t> loose_size(std::string const& key) const;
    std::optional<Entry> entry_for(std::string_view key, std::uint8_t preferred) const;
    std::optional<ByteVec> read_with(std::string_view name, std::uint8_t preferred) const;

    SharedSource m_source;
    std::vector<Archive> m_archives;
    std::unordered_map<std::string, Entry> m_first;
    std::unordered_map<std::string, std::vector<Entry>> m_copies;
    bool m_loose_files = false;
    std::uint8_t m_preferred_disc = 0;
};

// The members of a set of BIG archives served as a file source: game paths
// with either slash and in any case; folders are the member names' leading
// pieces. It keeps its own copy of the index, with the disc preference and
// the loose-file fallback the set had when the copy was made, so it can be
// shared between threads while the game changes its own set.
class BigFiles final : public FileSource {
public:
    explicit BigFiles(BigArchive archives);

    BigArchive const& archives() const { return m_archives; }

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    std::optional<ByteVec> read(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    BigArchive m_archives;
};

} // namespace quelvara_data
