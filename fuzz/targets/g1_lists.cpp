// Fuzz target: game 1's sprite lists (place and film lists) and the code-page
// decoding of its texts. The first byte chooses the reader (and code page).
#include "fuzz_input.h"

#include "quelvara_data/sprite_list.h"
#include "quelvara_data/text.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace sl = quelvara_data::sprite_list;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    auto text = quelvara_fuzz::text_of(data, size).substr(1);
    auto bytes = quelvara_fuzz::bytes_of(data, size).subspan(1);
    switch (data[0] % 4) {
    case 0:
        (void)sl::parse_sprite_list(text);
        (void)sl::sprite_list_has_end(text);
        break;
    case 1:
        (void)sl::parse_spf_list(text);
        break;
    case 2:
        (void)sl::SpwFrame0::read(bytes);
        for (auto line : sl::list_lines(text))
            (void)sl::parse_sprite_place_line(line);
        break;
    default:
        for (std::uint8_t page = 0; page < 6; ++page)
            (void)quelvara_data::text::decode(static_cast<quelvara_data::TextCodePage>(page), bytes);
        break;
    }
    return 0;
}
