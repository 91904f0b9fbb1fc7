// Fuzz target: the typed game-folder path, fed from what the player types
// and pastes. The first byte of each chunk picks typed text, a paste or a
// key; the field must always hold valid UTF-8 without control characters
// and never more than its bound, and every text checks as a folder or not
// without failing.
#include "fuzz_input.h"

#include "quelvara_app/library/typed_path.h"

#include <cstdlib>
#include <string_view>

namespace {

bool valid_text(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        auto const b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size() || (n == 1 && (b < 0x20 || b == 0x7F)))
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace typed = quelvara_app::typed_path;
    quelvara_fuzz::quiet_logs();
    auto text = quelvara_fuzz::text_of(data, size);
    (void)typed::folder_of(text, "/nonexistent-home");
    typed::Field field("Prompt", "/nonexistent-home");
    // Chunks separated by NUL bytes; each chunk's first byte says what to do.
    while (!text.empty()) {
        auto end = text.find('\0');
        auto chunk = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (chunk.empty())
            continue;
        auto const op = static_cast<unsigned char>(chunk[0]) % 5;
        chunk.remove_prefix(1);
        switch (op) {
        case 0:
            field.type(chunk);
            break;
        case 1:
            field.paste(chunk);
            break;
        case 2:
            field.key(typed::Key::Backspace);
            break;
        case 3:
            field.key(typed::Key::Enter);
            break;
        default:
            field.key(typed::Key::Escape);
            break;
        }
        if (field.text().size() > typed::Field::kMaxBytes || !valid_text(field.text()))
            std::abort();
    }
    return 0;
}
