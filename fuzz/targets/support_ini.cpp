// Fuzz target: the support reminder's "support.ini" and the library
// screen's text fitting, both fed from files the player's machine holds
// (the state file, and folder names of "games.txt"). A parsed state must
// write back to the same state.
#include "fuzz_input.h"

#include "quelvara_app/library_art.h"
#include "quelvara_app/support.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace support = quelvara_app::support;
    namespace art = quelvara_app::launcher_art;
    quelvara_fuzz::quiet_logs();
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto state = support::SupportState::parse(text);
    if (!(support::SupportState::parse(state.text()) == state))
        std::abort();
    if (size <= 256) {
        constexpr art::TextStyle kStyle { 12, 0.1f, art::Ink::gold(), false, true };
        (void)art::fit_right(kStyle, text, 80);
        (void)art::fit_left(kStyle, text, 80);
    }
    return 0;
}
