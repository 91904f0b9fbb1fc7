// Builds Ogg pages byte by byte for the tests of the Ogg and Vorbis readers.
#pragma once

#include "quelvara4_data/ogg.h"

#include <cstdint>
#include <vector>

namespace ogg_builder {

// One page whose body is the concatenation of `packets`, laced as the
// format says; `open_tail` leaves the last packet unfinished (a final 255).
inline std::vector<std::uint8_t> page(std::uint32_t serial, std::uint32_t sequence, std::uint8_t flags,
                                      std::int64_t granule, std::vector<std::vector<std::uint8_t>> const& packets,
                                      bool open_tail = false)
{
    std::vector<std::uint8_t> laces, body;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        auto const& packet = packets[i];
        std::size_t n = packet.size();
        bool last_open = open_tail && i + 1 == packets.size();
        // A packet is a run of 255s closed by a smaller lace: 600 bytes give 255, 255, 90, while
        // 255 bytes give 255, 0 and an empty packet gives a single 0.
        while (n >= 255) {
            laces.push_back(255);
            n -= 255;
        }
        // Only a zero remainder is left out, so an open tail must be a non-zero multiple of 255
        // long: 510 stays open as 255, 255, but 520 would still end in 10 and be closed.
        if (!last_open || n != 0)
            laces.push_back(std::uint8_t(n));
        body.insert(body.end(), packet.begin(), packet.end());
    }
    std::vector<std::uint8_t> out = { 'O', 'g', 'g', 'S', 0, flags };
    for (int i = 0; i < 8; ++i)
        out.push_back(std::uint8_t(std::uint64_t(granule) >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(serial >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(sequence >> (8 * i)));
    // Zeros hold the checksum's place at offset 22 (4 + 1 + 1 + 8 + 4 + 4) while page_crc runs
    // over the finished page; the real value is written afterwards.
    for (int i = 0; i < 4; ++i)
        out.push_back(0);
    // The count is one byte, so the packets of a page may need at most 255 laces.
    out.push_back(std::uint8_t(laces.size()));
    out.insert(out.end(), laces.begin(), laces.end());
    out.insert(out.end(), body.begin(), body.end());
    std::uint32_t crc = quelvara4_data::ogg::page_crc(out);
    for (int i = 0; i < 4; ++i)
        out[22 + i] = std::uint8_t(crc >> (8 * i));
    return out;
}

inline void append(std::vector<std::uint8_t>& file, std::vector<std::uint8_t> const& more)
{
    file.insert(file.end(), more.begin(), more.end());
}

// Different seeds differ at every index, so mixed-up packets show.
inline std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::uint8_t(seed + i * 7);
    return out;
}

} // namespace ogg_builder
