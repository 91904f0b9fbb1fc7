// The cabinet index cache: files that keep the block table and checkpoints of
// decoded cabinet folders, so that later runs start near the wanted block.
#pragma once

#include "quelvara_data/cab.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara_data::cab {

inline constexpr char kIndexMagic[] = "QNCABIX1";
inline constexpr std::size_t kIndexHeaderSize = 40;

// Replaces the process-wide index folder that cabinets opened afterwards take.
void set_index_dir(std::optional<std::filesystem::path> dir);

// The process-wide index folder as it is now.
std::optional<std::filesystem::path> index_dir();

// Appends one index record: kind, payload length, payload, FNV-1a check value.
void push_record(ByteVec& buffer, std::uint8_t kind, std::span<const std::uint8_t> payload);

// A data block whose header has been read.
struct KnownBlock {
    std::uint64_t data_pos = 0; // where its data lies in the cabinet
    std::uint64_t exp_pos = 0;  // where its first byte lies in the folder's expanded bytes
    std::uint16_t stored = 0;
    std::uint16_t expanded = 0;

    std::uint64_t exp_end() const { return exp_pos + expanded; }
};

// The open index file of one cabinet folder, appended to as the folder decodes.
class IndexFile {
public:
    IndexFile() = default;
    IndexFile(IndexFile const&) = delete;
    IndexFile& operator=(IndexFile const&) = delete;
    ~IndexFile() { close(); }

    // Loads the folder's index file into `known`, `next_header` and
    // `checkpoints`, cuts off a damaged tail and opens it for appending.
    void open(Cabinet const& cab, std::size_t folder, std::uint8_t block_reserve, std::vector<KnownBlock>& known,
        std::uint64_t& next_header, std::map<std::size_t, ByteVec>& checkpoints);

    // Appends the known blocks not yet written and a checkpoint at `block`.
    void record(std::string_view cabinet, std::vector<KnownBlock> const& known, std::size_t block, ByteVec const& history);

private:
    void close();

    int m_fd = -1;
    std::size_t m_recorded = 0; // known blocks already written to the file
};

} // namespace quelvara_data::cab
