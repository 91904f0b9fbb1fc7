// Fuzz target: game 5's three XML text readers (menu strings, dialogues,
// film subtitles) over the same bytes, and their look-ups.
#include "fuzz_input.h"

#include "quelvara3_engine/quelvara5/texts.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara3_engine::quelvara5_texts;
    quelvara_fuzz::quiet_logs();
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    if (auto strings = StringResources::parse(bytes); strings && !strings->entries.empty())
        (void)strings->get(strings->entries.back().id);
    else if (!strings)
        (void)strings.error().message();
    if (auto dialogs = Dialogs::parse(bytes); dialogs && !dialogs->dialogs.empty())
        (void)dialogs->dialog(dialogs->dialogs.back().id);
    if (auto subtitles = KinematicSubtitles::parse(bytes); subtitles && !subtitles->entries.empty())
        (void)subtitles->film(subtitles->entries.back().film);
    return 0;
}
