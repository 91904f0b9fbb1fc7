// Fuzz target: game 3's font definitions in their three layouts and the
// dialogue text files (dial.txt in both layouts, info.txt, com.txt), and
// the check of a chapter script cut short.
#include "fuzz_input.h"

#include "quelvara3_data/chapter.h"
#include "quelvara3_data/dialog.h"
#include "quelvara3_data/font_txt.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using namespace quelvara3_data;
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    for (auto const& fonts : { font_txt::FontTxt::parse(bytes), font_txt::FontTxt::parse_2004(bytes), font_txt::FontTxt::parse_quelvara5(bytes) }) {
        for (auto const& font : fonts.fonts) {
            (void)font.weight();
            (void)font.charset_in("tch", true);
            (void)fonts.font(font.name);
        }
    }
    (void)dialog::parse_dial(bytes);
    (void)dialog::parse_dial_2004(bytes);
    (void)dialog::parse_com(bytes);
    if (auto persos = dialog::parse_info(bytes))
        for (auto const& p : *persos)
            (void)p.focale(1, static_cast<std::int32_t>(p.focale1.size()));
    if (auto cut = chapter::cut_short(bytes))
        (void)chapter::message(*cut);
    return 0;
}
