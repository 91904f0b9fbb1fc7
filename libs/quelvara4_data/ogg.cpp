// Ogg page checksum, page search, packet assembly and whole-file demultiplexing.
#include "quelvara4_data/ogg.h"

#include "quelvara_base/byte_reader.h"

#include <array>
#include <cstring>
#include <fmt/format.h>

namespace quelvara4_data::ogg {

namespace {

// Turns raw Ogg bytes into packets by two routes that share one checksum. The strict route walks
// the data page by page from byte 0 and returns an error at the first page that fails a check,
// gathering packets per serial as it goes. The forgiving route searches for a page that passes its
// checksum, and the assembler then takes such pages in file order, keeping half-built packets, the
// expected sequence number and the packet count between calls. Both cut packets by the same rule:
// a segment length of 255 continues the packet, a smaller one ends it.
constexpr std::size_t kHeaderSize = 27;

// Entry i is the remainder after shifting byte i through eight steps from the top of the register.
// For i = 1 the bit reaches the top after seven shifts, and the eighth gives 0x04C11DB7.
constexpr std::array<std::uint32_t, 256> make_crc_table()
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

// A constant, so it needs no run-time initialisation and is safe to share.
constexpr auto kCrcTable = make_crc_table();

// Reads five bytes at p without a bounds check, so callers first make sure that a whole header
// remains.
bool has_capture_pattern(Bytes data, std::size_t p)
{
    return std::memcmp(data.data() + p, "OggS", 4) == 0 && data[p + 4] == 0;
}

} // namespace

std::uint32_t page_crc(Bytes page)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::uint8_t b = (i >= 22 && i < 26) ? 0 : page[i];
        // The top byte of the register joins the next input byte to pick the entry, matching the
        // table's MSB-first order.
        crc = kCrcTable[(crc >> 24) ^ b] ^ (crc << 8);
    }
    return crc;
}

std::string message(OggError const& error)
{
    switch (error.kind) {
    case ErrorKind::NoPage: return fmt::format("no Ogg page at byte {}", error.offset);
    case ErrorKind::Truncated: return fmt::format("Ogg page at byte {} truncated", error.offset);
    case ErrorKind::BadCrc: return fmt::format("Ogg page at byte {}: wrong CRC", error.offset);
    }
    return "Ogg error";
}

// Empty data gives an empty result, not an error.
std::expected<OggStreams, OggError> read(Bytes data, std::size_t packet_limit)
{
    OggStreams result;
    std::map<std::uint32_t, std::vector<std::uint8_t>> pending;
    std::size_t p = 0;
    while (p < data.size()) {
        if (data.size() - p < kHeaderSize)
            return std::unexpected(OggError { ErrorKind::Truncated, p });
        if (!has_capture_pattern(data, p))
            return std::unexpected(OggError { ErrorKind::NoPage, p });
        std::size_t segments = data[p + 26];
        std::size_t table = p + kHeaderSize;
        // Compared by subtraction so that nothing can wrap; table is at most data.size() because
        // the header was checked first.
        if (data.size() - table < segments)
            return std::unexpected(OggError { ErrorKind::Truncated, p });
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += data[table + i];
        std::size_t body_start = table + segments;
        if (data.size() - body_start < body)
            return std::unexpected(OggError { ErrorKind::Truncated, p });
        std::size_t length = kHeaderSize + segments + body;
        // The length checks above must come first: they keep both the subspan and the checksum
        // field inside the data.
        if (page_crc(data.subspan(p, length)) != *quelvara_base::read_u32le(data, p + 22))
            return std::unexpected(OggError { ErrorKind::BadCrc, p });

        Page page;
        page.granule_position = std::int64_t(*quelvara_base::read_u64le(data, p + 6));
        page.offset = p;
        page.length = length;
        page.serial = *quelvara_base::read_u32le(data, p + 14);
        page.sequence = *quelvara_base::read_u32le(data, p + 18);
        page.flags = data[p + 5];

        // Unfinished packets are kept per serial, so one may continue on a later page even when
        // pages of other streams lie between.
        auto& buffer = pending[page.serial];
        std::size_t at = body_start;
        for (std::size_t i = 0; i < segments; ++i) {
            std::size_t lace = data[table + i];
            buffer.insert(buffer.end(), data.begin() + at, data.begin() + at + lace);
            at += lace;
            // A 600-byte packet has lengths 255, 255, 90; one of exactly 255 bytes has 255, 0.
            if (lace < 255) {
                auto& packets = result.streams[page.serial];
                if (packets.size() < packet_limit)
                    packets.push_back(std::move(buffer));
                // Needed in both cases: it resets the moved-from vector, and drops the bytes of a
                // packet beyond the limit so that they don't run into the next one.
                buffer = {};
            }
        }
        result.pages.push_back(page);
        p += length;
    }
    return result;
}

} // namespace quelvara4_data::ogg

namespace quelvara4_data::vorbis {

std::optional<PageRef> next_page(Bytes data, std::size_t from)
{
    using quelvara4_data::ogg::page_crc;
    // Testing p < data.size() first keeps the subtraction from wrapping when from lies past the
    // end.
    for (std::size_t p = from; p < data.size() && data.size() - p >= 27; ++p) {
        if (std::memcmp(data.data() + p, "OggS", 4) != 0 || data[p + 4] != 0)
            continue;
        std::size_t segments = data[p + 26];
        std::size_t table = p + 27;
        if (data.size() - table < segments)
            return std::nullopt;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += data[table + i];
        std::size_t body_start = table + segments;
        if (data.size() - body_start < body)
            return std::nullopt;
        // A chance match of the pattern fails here, and the search resumes one byte further on.
        if (page_crc(data.subspan(p, 27 + segments + body)) != *quelvara_base::read_u32le(data, p + 22))
            continue;
        PageRef page;
        page.segment_table_start = table;
        page.segment_table_end = body_start;
        page.granule_position = std::int64_t(*quelvara_base::read_u64le(data, p + 6));
        page.body_start = body_start;
        page.body_end = body_start + body;
        page.serial = *quelvara_base::read_u32le(data, p + 14);
        page.sequence = *quelvara_base::read_u32le(data, p + 18);
        page.continued = (data[p + 5] & 1) != 0;
        page.first = (data[p + 5] & 2) != 0;
        page.last = (data[p + 5] & 4) != 0;
        return page;
    }
    return std::nullopt;
}

void Assembler::pagein(Bytes data, PageRef const& page, std::vector<PacketData>& out)
{
    // The first page is accepted with any sequence number; the 64-bit -1 can't equal a 32-bit one.
    if (m_expected_sequence != -1 && m_expected_sequence != std::int64_t(page.sequence)) {
        // A lost page: drop the half-built packet and leave a gap in the numbering.
        m_pending.clear();
        m_packet_counter += 1;
    }
    m_expected_sequence = std::int64_t(page.sequence) + 1;

    std::size_t segment = page.segment_table_start;
    std::size_t at = page.body_start;
    // With lengths 255, 40, 100 this skips 295 bytes and starts at the third segment. If all are
    // 255 the whole page is skipped, and m_pending stays empty for the next page.
    if (page.continued && m_pending.empty()) {
        // The tail of a packet whose beginning was lost.
        while (segment < page.segment_table_end) {
            std::size_t lace = data[segment++];
            at += lace;
            if (lace < 255)
                break;
        }
    }
    for (; segment < page.segment_table_end; ++segment) {
        std::size_t lace = data[segment];
        // Ranges are offsets into data and outlive the call, so later calls must pass the same
        // file bytes.
        m_pending.push_back({ at, at + lace });
        at += lace;
        if (lace == 255)
            continue;
        PacketData done;
        bool ends_page = segment + 1 == page.segment_table_end;
        // With lengths 10, 20, 255 neither finished packet ends the page, so both get -1.
        done.packet.granule_position = ends_page ? page.granule_position : -1;
        done.packet.last = ends_page && page.last;
        done.packet.number = m_packet_counter++;
        if (m_pending.size() == 1) {
            done.packet.start = m_pending[0].start;
            done.packet.end = m_pending[0].end;
        } else {
            // Ranges from different pages have a page header between them, so the bytes are copied
            // together, and start and end then count within the copy.
            std::vector<std::uint8_t> joined;
            for (auto const& range : m_pending)
                joined.insert(joined.end(), data.begin() + range.start, data.begin() + range.end);
            done.packet.start = 0;
            done.packet.end = joined.size();
            done.own = std::move(joined);
        }
        m_pending.clear();
        out.push_back(std::move(done));
    }
}

} // namespace quelvara4_data::vorbis
