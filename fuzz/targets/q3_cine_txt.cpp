// Fuzz target: game 3's film cue and caption files.
#include "fuzz_input.h"

#include "quelvara3_data/cine_txt.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using namespace quelvara3_data;
    // The cue parser and the caption parser both read this one buffer.
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    for (auto const& cue : cine_txt::CueFile::parse(bytes).cues)
        (void)cue.rgb();
    auto caption = cine_txt::Caption::parse(bytes, 0);
    // A caption without text passes; 5 input bytes giving 6 bytes of text would trap.
    if (caption.text && caption.text->size() > size)
        __builtin_trap();
    return 0;
}
