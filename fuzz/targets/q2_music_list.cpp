// Fuzz target: game 2's music lists ("LOADMUSIK" texts) and the choice of
// the next piece from them.
#include "fuzz_input.h"

#include "quelvara2_engine/sound/music.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace music = quelvara2_engine::music;
    quelvara_fuzz::quiet_logs();
    std::string_view const text = quelvara_fuzz::text_of(data, size);
    auto const entries = music::parse_list(text);
    if (entries.size() > text.size() + 1)
        __builtin_trap();
    std::uint32_t state = static_cast<std::uint32_t>(size);
    for (std::int32_t current : { 0, 1, 12 }) {
        auto const chosen = music::select(state, text, current, -1);
        if (chosen.count != entries.size() || chosen.entry.has_value() == entries.empty())
            __builtin_trap();
    }
    return 0;
}
