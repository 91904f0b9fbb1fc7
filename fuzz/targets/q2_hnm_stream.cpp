// Fuzz target: game 2's looping dialogue films over a hostile HNM6 file:
// opened, stepped past their end, drawn through their alpha masks into
// targets of several strides, their coverage and their border flags. The
// first byte picks the target's extra columns and rows.
#include "fuzz_input.h"

#include "quelvara2_engine/film/hnm_stream.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace film = quelvara2_engine::film;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    std::size_t const extra = data[0] & 15;
    std::size_t const fewer_rows = data[0] >> 4;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data + 1, data + size);
    (void)film::hnm_stream::video_edges(bytes);
    auto stream = film::HnmStream::open("fuzz.hnm", bytes);
    if (!stream) {
        (void)stream.error().message();
        return 0;
    }
    std::size_t const stride = std::size_t(stream->video().width()) + extra;
    std::size_t const rows = std::size_t(stream->video().height()) > fewer_rows ? stream->video().height() - fewer_rows : 1;
    std::vector<std::uint16_t> target(stride * rows);
    std::vector<std::uint8_t> mask(stride * rows);
    for (int step = 0; step < 10; ++step) {
        stream->draw(target, stride, rows);
        film::hnm_stream::coverage(stream->video(), mask, stride);
        if (!stream->next_frame())
            break;
    }
    return 0;
}
