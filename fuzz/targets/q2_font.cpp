// Fuzz target: game 2's text font over a hostile font file: table directory,
// VDMX, hdmx, OS/2 and head reads, hinting and the scan converter of all 256
// glyph bitmaps, in both height modes.
#include "fuzz_input.h"

#include "quelvara2_engine/subtitle/font.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace subtitle = quelvara2_engine::subtitle;
    quelvara_fuzz::quiet_logs();
    // A face that is refused falls back to the built-in face; that face is
    // not what is fuzzed here.
    static bool const no_program_fonts = [] {
        quelvara_engine::hd::set_font_finder([](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); });
        return true;
    }();
    (void)no_program_fonts;
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    subtitle::FontTxt fonts;
    quelvara2_data::dialog::FontEntry entry;
    entry.name_id = "QvlFT_Default";
    entry.height = 16;
    fonts.fonts.push_back(entry);
    fonts.partition_codes = { 0x20 };
    for (bool cell : { true, false }) {
        auto font = subtitle::SubtitleFont::named_in(bytes, fonts, "QvlFT_Dialog", cell, subtitle::TextCodePage::Windows1252);
        if (!font)
            continue;
        std::uint8_t const text[] = { 'A', ' ', 0xE9, 0x80 };
        (void)font->extent(text);
        for (int b = 0; b < 256; ++b) {
            if (auto const* glyph = font->bitmap(static_cast<std::uint8_t>(b)); glyph && glyph->bits.size() % glyph->width != 0)
                __builtin_trap();
        }
    }
    (void)subtitle::vdmx_for_height(bytes, 9);
    return 0;
}
