// JP6 cube panoramas: the header, the face table and each face's blocks.
#include "quelvara3_data/tidefall2004_jp6.h"

#include "quelvara_base/byte_reader.h"

#include <array>

namespace quelvara3_data::tidefall2004_jp6 {

using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

std::string debug_text(Jp6Error const& error)
{
    switch (error.kind) {
    case Jp6ErrorKind::NotJp6:
        return "NotJp6";
    case Jp6ErrorKind::Version:
        return "Version(" + std::to_string(error.version) + ")";
    case Jp6ErrorKind::Truncated:
        return "Truncated";
    }
    return "Jp6Error";
}

std::optional<std::span<const std::uint8_t>> Face::jpeg() const
{
    // The first match in file order wins. The span still points into the parsed bytes, and a face
    // of a plain-version file has no blocks, so it gives none.
    for (auto const& block : blocks)
        if (block.tag == kJpegTag)
            return block.data;
    return std::nullopt;
}

namespace {

// The 14 bytes before the face table plus six entries of 16 bytes each.
constexpr std::size_t kHeaderSize = 110;
constexpr std::size_t kTableAt = 14;
constexpr std::uint32_t kVersionPlain = 0x20000;
constexpr std::uint32_t kVersionBlocks = 0x20001;
// Which face-table entry each list position takes.
constexpr std::array<std::size_t, 6> kEntryOfFace = { 2, 0, 5, 1, 3, 4 };

} // namespace

std::expected<Jp6, Jp6Error> Jp6::parse(std::span<const std::uint8_t> bytes)
{
    // Fewer than three bytes count as a wrong magic, while a right magic with too few bytes after
    // it counts as truncated.
    if (bytes.size() < 3 || bytes[0] != 'J' || bytes[1] != 'P' || bytes[2] != '6')
        return std::unexpected(Jp6Error { Jp6ErrorKind::NotJp6 });
    if (bytes.size() < 8)
        return std::unexpected(Jp6Error { Jp6ErrorKind::Truncated });
    std::uint32_t const version = *read_u32le(bytes, 4);
    if (version != kVersionPlain && version != kVersionBlocks)
        return std::unexpected(Jp6Error { Jp6ErrorKind::Version, version });
    // From here on the header and table reads cannot fail, which is what allows the unchecked
    // dereferences: entry 5 starts at 94 and ends at 110.
    if (bytes.size() < kHeaderSize)
        return std::unexpected(Jp6Error { Jp6ErrorKind::Truncated });
    Jp6 jp6;
    jp6.version = version;
    jp6.width = *read_u16le(bytes, 8);
    jp6.height = *read_u16le(bytes, 10);
    jp6.extra = *read_u16le(bytes, 12);
    std::uint64_t const length = bytes.size();
    // The faces are stored in list order, not table order: the first one comes from entry 2, at
    // byte 14 + 32 = 46.
    for (std::size_t entry : kEntryOfFace) {
        std::size_t const at = kTableAt + 16 * entry;
        Face face;
        face.tag_a = *read_u32le(bytes, at);
        std::uint32_t const offset = *read_u32le(bytes, at + 4);
        std::uint32_t const size = *read_u32le(bytes, at + 8);
        face.tag_b = *read_u32le(bytes, at + 12);
        // In the plain version the offset and size go unused and the face keeps just its two tags.
        if (version == kVersionBlocks && size != 0) {
            std::uint64_t p = 0;
            do {
                // Added in 64 bits, since a 32-bit offset plus the running position could wrap and
                // pass the bounds test.
                std::uint64_t const q = std::uint64_t(offset) + p;
                if (q + 8 > length)
                    return std::unexpected(Jp6Error { Jp6ErrorKind::Truncated });
                std::uint32_t const tag = *read_u32le(bytes, std::size_t(q));
                std::uint32_t const block_length = *read_u32le(bytes, std::size_t(q + 4));
                // The block length counts its own four bytes but not the tag, so the block ends at
                // q + 4 + length. A length of 104 means 100 payload bytes starting at q + 8.
                if (q + 4 + block_length > length)
                    return std::unexpected(Jp6Error { Jp6ErrorKind::Truncated });
                // Lengths below 4 would wrap around in the subtraction, so they give an empty
                // payload.
                std::size_t const payload = block_length < 4 ? 0 : block_length - 4;
                face.blocks.push_back(Block { bytes.subspan(std::size_t(q + 8), payload), tag });
                // A zero length ends the list, after its empty block has been kept.
                if (block_length == 0)
                    break;
                // The step adds the tag's four bytes: with a size of 216, two blocks of length 104
                // move p to 108 and then to 216, where the loop stops. The size limits where a
                // block may start, not where it ends.
                p += std::uint64_t(block_length) + 4;
            } while (p < size);
        }
        jp6.faces.push_back(std::move(face));
    }
    return jp6;
}

} // namespace quelvara3_data::tidefall2004_jp6
