// Ogg pages: the checksum, the forgiving page finder and packet assembler of the Vorbis stream, and the strict whole-file demultiplexer.
//
// Ogg carries the Vorbis sound and music of the 2004 edition of game 4 and of
// game 5, and the Theora films of game 4's 3D edition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara4_data::ogg {

using Bytes = std::span<const std::uint8_t>;

// CRC-32 of a whole page (polynomial 0x04C11DB7, MSB first, no inversion),
// with the four checksum bytes taken as zero.
std::uint32_t page_crc(Bytes page);

// One page as the demultiplexer found it.
struct Page {
    std::int64_t granule_position = 0; // as stored
    std::size_t offset = 0;            // byte offset of the page in the file
    std::size_t length = 0;            // 27 + segments + body bytes
    std::uint32_t serial = 0;          // logical stream
    std::uint32_t sequence = 0;        // page sequence number
    std::uint8_t flags = 0;            // header-type byte, all eight bits
};

enum class ErrorKind {
    NoPage,    // capture pattern or version wrong
    Truncated, // the page does not fit in the data
    BadCrc,    // checksum mismatch
};

struct OggError {
    ErrorKind kind;
    std::size_t offset; // byte offset of the faulty page
};

std::string message(OggError const& error);

struct OggStreams {
    std::vector<Page> pages;                                            // every page, in file order
    std::map<std::uint32_t, std::vector<std::vector<std::uint8_t>>> streams; // packets by serial
};

constexpr std::size_t kNoPacketLimit = std::numeric_limits<std::size_t>::max();

// Splits a file that is an unbroken run of valid pages into the packets of
// each logical stream; stops at the first damaged page. At most
// `packet_limit` packets are kept per stream.
std::expected<OggStreams, OggError> read(Bytes data, std::size_t packet_limit = kNoPacketLimit);

} // namespace quelvara4_data::ogg

namespace quelvara4_data::vorbis {

using Bytes = std::span<const std::uint8_t>;

// A valid page found by `next_page`; positions are byte offsets into the file.
struct PageRef {
    std::size_t segment_table_start = 0; // page start + 27
    std::size_t segment_table_end = 0;   // segment table start + segment count
    std::int64_t granule_position = 0;   // as stored
    std::size_t body_start = 0;          // equal to the segment table end
    std::size_t body_end = 0;            // end of the page
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    bool continued = false; // begins with the rest of a packet
    bool first = false;     // first page of its logical stream
    bool last = false;      // last page of its logical stream
};

// The first valid page starting at or after `from`, skipping anything else.
std::optional<PageRef> next_page(Bytes data, std::size_t from);

// One assembled packet.
struct Packet {
    std::size_t start = 0; // bytes: a range of the file, or 0..length of its own buffer
    std::size_t end = 0;
    std::int64_t granule_position = -1; // page's granule when the packet ends the page, else -1
    std::int64_t number = 0;            // assembler's counter when completed
    bool last = false;                  // page's last flag when the packet ends the page
};

// A packet with the buffer of its own that a packet of several segment
// ranges needs; a single-range packet stays a view of the file.
struct PacketData {
    Packet packet;
    std::optional<std::vector<std::uint8_t>> own;

    Bytes bytes(Bytes file) const
    {
        if (own)
            return Bytes(*own).subspan(packet.start, packet.end - packet.start);
        return file.subspan(packet.start, packet.end - packet.start);
    }
};

// Joins the segments of the pages of one logical stream into packets.
class Assembler {
public:
    // Takes one page of this stream and appends the packets it completes.
    void pagein(Bytes data, PageRef const& page, std::vector<PacketData>& out);

private:
    struct Range {
        std::size_t start;
        std::size_t end;
    };
    std::vector<Range> m_pending;     // segments of the packet under construction
    std::int64_t m_expected_sequence = -1;
    std::int64_t m_packet_counter = 0;
};

} // namespace quelvara4_data::vorbis
