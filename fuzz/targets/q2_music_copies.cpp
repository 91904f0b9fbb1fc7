// Fuzz target: game 2's "LOADMUSIK"/"DELMUSIK" copy lists and the
// "music_copies.txt" record of the pieces counted as copied.
#include "fuzz_input.h"

#include "quelvara2_engine/engine/media.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace engine = quelvara2_engine::engine;
    quelvara_fuzz::quiet_logs();
    std::string_view const text = quelvara_fuzz::text_of(data, size);
    for (auto const& name : engine::copy_names(text)) {
        // A name stays a plain file name of the music folder.
        if (!name.starts_with("muzik") || name.find_first_of("./\\") != std::string::npos || name.size() > text.size() + 6)
            __builtin_trap();
    }
    auto const copies = engine::Media::parse_copies(std::span(data, size));
    engine::Media media;
    media.copies = copies;
    auto const written = media.copies_text();
    if (engine::Media::parse_copies(std::span(reinterpret_cast<std::uint8_t const*>(written.data()), written.size())) != copies)
        __builtin_trap();
    return 0;
}
