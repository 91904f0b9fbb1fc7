// Fuzz target: the text files of games 2 and 3: dialogue lines, command
// lines and talking heads, "Font.txt", "Menu.txt", "Messages.txt", game 3's
// "font.txt", the canoe trajectory and depth tiles, and the number readers
// of the scripts. The first byte chooses the reader.
#include "fuzz_input.h"

#include "quelvara2_data/canoe.h"
#include "quelvara2_data/dialog.h"
#include "quelvara2_data/font_txt.h"
#include "quelvara2_data/menu_txt.h"
#include "quelvara2_data/messages.h"
#include "quelvara3_data/font_txt.h"
#include "quelvara3_data/install.h"
#include "quelvara_formats/c_number.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    auto bytes = quelvara_fuzz::bytes_of(data, size).subspan(1);
    auto text = quelvara_fuzz::text_of(data, size).substr(1);
    switch (data[0] % 10) {
    case 0:
        for (auto const& line : quelvara2_data::dialog::parse_dial(bytes))
            (void)line.numbers();
        (void)quelvara2_data::dialog::lines_cut(bytes);
        break;
    case 1:
        (void)quelvara2_data::dialog::parse_com(bytes);
        break;
    case 2:
        (void)quelvara2_data::dialog::parse_info_rounding(bytes, false);
        (void)quelvara2_data::dialog::parse_info_rounding(bytes, true);
        (void)quelvara2_data::dialog::info_cut(bytes);
        break;
    case 3: {
        auto fonts = quelvara2_data::dialog::FontTxt::parse(bytes);
        (void)fonts.font("QvlFT_Default");
        break;
    }
    case 4: {
        auto menu = quelvara2_data::menu_txt::MenuTxt::parse(bytes);
        for (std::size_t s = 0; s < quelvara2_data::menu_txt::kSectionCount; ++s)
            (void)menu.line(s, 2);
        break;
    }
    case 5: {
        auto names = quelvara2_data::messages::ObjectNames::parse(bytes);
        if (!names.entries.empty())
            (void)names.get(names.entries.front().first);
        // The first byte's other bits choose the code page of the cut check.
        (void)quelvara2_data::messages::check_whole(bytes, static_cast<quelvara_data::TextCodePage>((data[0] / 10) % 6));
        break;
    }
    case 6:
        (void)quelvara3_data::font_txt::FontTxt::parse(bytes);
        (void)quelvara3_data::install::json_string_after(text, "\"name\"");
        break;
    case 7:
        for (auto const& point : quelvara2_data::canoe::parse_trajectory(bytes, (size & 1) != 0))
            (void)point.name_str();
        break;
    case 8:
        (void)quelvara2_data::canoe::depth_tile(bytes, 37, 23);
        break;
    default:
        (void)quelvara_formats::c_number::atoi(text);
        (void)quelvara_formats::c_number::strtod(text);
        (void)quelvara2_data::dialog::atof(text, false);
        (void)quelvara2_data::dialog::atof(text, true);
        break;
    }
    return 0;
}
