// Fuzz target: game 2's "Credits.txt": pages, layout and the slide show run
// to its end over the parsed pages (at most 8: each page of the show copies
// a whole picture, and a longer show reaches nothing more).
#include "fuzz_input.h"

#include "quelvara2_engine/credits/credits.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace credits = quelvara2_engine::credits;
    quelvara_fuzz::quiet_logs();
    auto const pages = credits::parse(quelvara_fuzz::bytes_of(data, size));
    auto laid = credits::layout(pages, 10, 640, nullptr);
    if (laid.size() != pages.size())
        __builtin_trap();
    if (pages.size() > 8)
        return 0;
    // One roll per process, made again for each input over its pictures'
    // memory.
    static auto roll = credits::Credits::make({}, {}, nullptr);
    roll.restart({}, std::move(laid), nullptr);
    std::uint64_t ms = 0;
    for (std::size_t step = 0; step < 4 * (pages.size() + 2) && !roll.finished(); ++step) {
        ms += 3500;
        (void)roll.update(static_cast<std::uint8_t>(step % 3), ms);
    }
    if (!roll.finished())
        __builtin_trap();
    return 0;
}
