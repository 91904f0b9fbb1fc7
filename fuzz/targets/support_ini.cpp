// Fuzz target: the support reminder's "support.ini" and the library
// screen's text fitting, both fed from files the player's machine holds
// (the state file, and folder names of "games.txt"). A parsed state must
// write back to the same state, and a line of "games.txt" read as a folder
// must write back to a line that reads as the same folder.
#include "fuzz_input.h"

#include "quelvara_app/library/library.h"
#include "quelvara_app/library/library_art.h"
#include "quelvara_base/text.h"
#include "quelvara_app/library/support.h"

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
    if (quelvara_base::utf8_lossy(text) == text) {
        namespace library = quelvara_app::library;
        auto folder = library::read_line(text);
        if (folder && !folder->empty() && folder->find('\0') == std::string::npos) {
            auto again = library::read_line(library::write_line(*folder));
            if (!again || *again != *folder)
                std::abort();
        }
    }
    if (size <= 256) {
        constexpr art::TextStyle kStyle { 12, 0.1f, art::Ink::gold(), false, true };
        (void)art::fit_right(kStyle, text, 80);
        (void)art::fit_left(kStyle, text, 80);
    }
    return 0;
}
