// Fuzz target: the listening positions read from game 2's program: the
// input is the program; the addresses are the three build rows' and three
// taken from the input's first bytes.
#include "fuzz_input.h"

#include "quelvara2_engine/sound/place_sound.h"

#include "quelvara_base/byte_reader.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace place_sound = quelvara2_engine::place_sound;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    std::uint32_t const rows[][3] = {
        { 0x005DD2C0, 0x005DD370, 0x005DE954 },
        { 0x005DD370, 0x005DD420, 0x005DEA04 },
        { 0x005DC360, 0x005DC410, 0x005DD9F4 },
        { quelvara_base::read_u32le(bytes, 0x40).value_or(0x401000), quelvara_base::read_u32le(bytes, 0x44).value_or(0x401100),
            quelvara_base::read_u32le(bytes, 0x48).value_or(0x401200) },
    };
    for (auto const& row : rows) {
        auto listeners = place_sound::Listeners::from_exe(bytes, row[0], row[1], row[2]);
        if (listeners.spots.size() > size / 20 + 1 || listeners.names.size() > size / 16 + 1)
            __builtin_trap();
        if (!listeners.names.empty())
            (void)listeners.place(listeners.names.back());
    }
    return 0;
}
