// Fuzz target: Ogg pages split into the packets of their logical streams,
// with and without a packet limit, and the page scan and packet assembly
// of the streaming decoder.
#include "fuzz_input.h"

#include "quelvara4_data/ogg.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace ogg = quelvara4_data::ogg;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)ogg::read(bytes);
    (void)ogg::read(bytes, 3);
    // The page scan and packet assembly of the streaming decoder.
    quelvara4_data::vorbis::Assembler assembler;
    std::vector<quelvara4_data::vorbis::PacketData> packets;
    std::size_t from = 0;
    for (int i = 0; i < 64; ++i) {
        auto page = quelvara4_data::vorbis::next_page(bytes, from);
        if (!page || page->body_end <= from)
            break;
        assembler.pagein(bytes, *page, packets);
        for (auto const& packet : packets)
            (void)packet.bytes(bytes);
        packets.clear();
        from = page->body_end;
    }
    return 0;
}
