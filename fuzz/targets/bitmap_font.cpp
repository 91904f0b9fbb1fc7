// Fuzz target: the bitmap subtitle font "DIALOG\FONTS.BIN". The first byte
// and the next two pick the text's position; then the font file, and the
// bytes after its 16,384 bytes are a subtitle text drawn with it at game and
// window resolution, and as rows through the subtitle layout.
#include "fuzz_input.h"

#include "quelvara_data/bitmap_font.h"
#include "quelvara_engine/hd/subtitle_layout.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace bf = quelvara_data::bitmap_font;
    namespace hd = quelvara_engine::hd;
    quelvara_fuzz::quiet_logs();
    if (size < 3)
        return 0;
    auto const x = static_cast<std::int32_t>(static_cast<std::int8_t>(data[0])) * 8;
    auto const y = static_cast<std::int32_t>(static_cast<std::int8_t>(data[1])) * 4;
    bool const swedish = (data[2] & 1) != 0;
    auto const rest = quelvara_fuzz::bytes_of(data + 3, size - 3);
    auto whole = bf::read(rest);
    if (whole.has_value() != (rest.size() == bf::kFileBytes))
        std::abort();
    if (rest.size() < bf::kFileBytes)
        return 0;
    auto font = hd::BitmapFont::from_bytes(rest.first(bf::kFileBytes));
    if (!font)
        std::abort();
    auto const text = quelvara_fuzz::text_of(data + 3 + bf::kFileBytes, size - 3 - bf::kFileBytes);
    std::vector<std::uint16_t> frame(640 * 480, 0);
    font->draw(frame, 640, text, x, y, 0xFFFF);
    std::vector<std::uint32_t> window(200 * 150, 0);
    font->draw_hd(window, 200, hd::PictureRect { 3, 2, 160, 120 }, text, x, y, 0xFFFFFF);
    auto const subtitler = hd::Subtitler::bitmap(swedish, std::make_shared<const hd::BitmapFont>(*font));
    auto const rows = subtitler.split(text);
    subtitler.draw_subtitles(frame, 640, 480, rows, y);
    (void)subtitler.items(rows, x, y);
    return 0;
}
