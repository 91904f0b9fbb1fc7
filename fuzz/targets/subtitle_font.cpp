// Fuzz target: a player's font file (collections, name records, outlines):
// the face choice, a font built from it and texts drawn at game and window
// resolution in a single-byte and a double-byte code page.
#include "fuzz_input.h"

#include "quelvara_engine/hd/subtitle_fonts.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace hd = quelvara_engine::hd;
    quelvara_fuzz::quiet_logs();
    // The program's own faces are not looked for: only the input is read.
    static bool const no_system_fonts = [] {
        hd::set_font_finder([](std::string_view) { return std::optional<hd::FontBytes>(); });
        return true;
    }();
    (void)no_system_fonts;
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)hd::pick_face(bytes, "SimSun");
    auto face = hd::FontFace::player_family(hd::FontBytes(bytes.begin(), bytes.end()), "MingLiU");
    if (!face)
        return 0;
    (void)hd::FontFace::cjk_ascent(*face, 16.0f);
    std::vector<std::uint16_t> frame(160 * 120, 0);
    std::vector<std::uint32_t> window(320 * 240, 0);
    for (auto page : { quelvara_data::TextCodePage::Windows1252, quelvara_data::TextCodePage::Gbk }) {
        auto font = hd::SubtitleFont::build(*face, page, page == quelvara_data::TextCodePage::Gbk ? 16.0f : 13.0f);
        std::string_view const text = "Ag\xD6\xD0\xA1\xA1 W!";
        font.draw(frame, 160, 120, text, 3, 50, 630, 0xFFFF);
        font.draw_hd(window, 320, { 0, 0, 320, 240 }, text, 3, 50, 630, 0x00FFFFFF);
        (void)font.width(text);
    }
    return 0;
}
