// Fuzz target: game 2's music marks and the music stream over a hostile
// track: the input's first two bytes give the length of the marks file, the
// rest is the track; the stream opens it, jumps to marks and refills.
#include "fuzz_input.h"

#include "quelvara2_engine/sound/music.h"

#include <algorithm>

namespace {

namespace music = quelvara2_engine::music;

// A ring that only checks the offsets it is given.
struct CheckedRing final : music::Ring {
    std::int32_t play = 0;
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(music::kRingBytes / 2, 0);

    std::optional<std::int32_t> cursor() const override { return play; }
    void set_cursor(std::int32_t offset) override { play = offset; }
    void write(std::int32_t offset, std::span<const std::int16_t> in) override
    {
        auto const first = static_cast<std::size_t>(std::max(offset, 0) / 2);
        for (std::size_t i = 0; i < in.size() && first + i < samples.size(); ++i)
            samples[first + i] = in[i];
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    if (bytes.size() < 2)
        return 0;
    std::size_t const marks_size = std::min<std::size_t>(bytes[0] | bytes[1] << 8, bytes.size() - 2);
    music::OpenFile file;
    file.marks = music::parse_marks(bytes.subspan(2, marks_size));
    file.data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin() + 2 + static_cast<std::ptrdiff_t>(marks_size), bytes.end());
    file.number = 1;
    music::Stream stream;
    if (!stream.open(file))
        return 0;
    stream.decode_start();
    CheckedRing ring;
    std::uint32_t state = 0;
    auto const marks = static_cast<std::int32_t>(file.marks.size());
    for (std::int32_t mark : { -1, 0, 1, marks, marks + 1 })
        (void)stream.goto_mark(mark, state, ring);
    music::LoadTrack load = [&](std::int32_t) -> std::optional<music::OpenFile> { return file; };
    for (int tick = 0; tick < 200 && stream.has_file(); ++tick) {
        ring.play = (stream.write_pos() + music::kRingBytes / 2) % music::kRingBytes;
        bool const odd = tick % 2 != 0;
        (void)stream.refill(ring, "1-1*2 1-2)", 1, tick % 7 == 0, state, load, { odd, !odd, odd });
        if (stream.write_pos() < 0 || stream.write_pos() > music::kRingBytes + 4 * music::kChunkBytes)
            __builtin_trap();
    }
    return 0;
}
