// Subtitle layout of game 1's dialogue lines: the editions' byte-counting
// row rules (words, the bitmap font's buffer rule, Chinese and Japanese
// rows), drawing the rows with their shadow, and the same rows as text items
// for the sharp HD redraw.
#pragma once

#include "quelvara_engine/hd/hd.h"
#include "quelvara_engine/hd/subtitle_fonts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine::hd {

using Rows = std::vector<std::string>;

// A row as a byte range [begin, end) of the buffer space + text.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(ByteRange const&, ByteRange const&) = default;
};

// The packed parameters of the Chinese and Japanese rules: mode in the
// lowest byte, then language, then code page.
inline std::uint32_t cjk_params(std::uint8_t mode, std::uint8_t language, TextCodePage page)
{
    return std::uint32_t(mode) | std::uint32_t(language) << 8 | std::uint32_t(static_cast<std::uint8_t>(page)) << 16;
}

// Word rows of at most 100 bytes, cut before a space.
Rows split_subtitle(std::string_view text);
// Rows of the bitmap font's rule over the whole 1,024-byte buffer.
Rows split_bitmap_buffer(std::span<const std::uint8_t, 1024> buffer, bool swedish_split);
// Chinese rows (language 1 and 2) as ranges into space + text.
std::vector<ByteRange> cjk_subtitle_rows(std::string_view text, std::uint32_t params);
// Japanese rows: the words between spaces, up to a zero byte or carriage return.
std::vector<ByteRange> japanese_rows(std::string_view text);
// The Chinese or Japanese rows as byte strings.
Rows split_subtitle_cjk(std::string_view text, std::uint32_t params);
// The text items of vector rows: a black shadow and the white row each.
std::vector<TextItem> gdi_items(Rows const& rows, std::int32_t x, std::int32_t y, std::uint8_t code_page,
    std::optional<FontFace> face, std::int32_t row_pitch, std::int32_t max_width);

class Subtitler {
public:
    static Subtitler vector(std::uint8_t mode, std::uint8_t language, TextCodePage page, std::shared_ptr<SubtitleFont> font);
    static Subtitler bitmap(bool swedish_split, std::shared_ptr<const BitmapFont> font);

    Rows split(std::string_view text) const;
    // Draws the rows at the bottom of the frame, shadow first. A vector
    // layout whose font has no usable face draws them with the program's
    // built-in face at the same places.
    void draw_subtitles(std::span<std::uint16_t> frame, std::size_t stride, std::size_t height, Rows const& rows, std::int32_t offset) const;
    // The rows as text items for the sharp redraw; none when the rows are
    // not `sharp`.
    std::vector<TextItem> items(Rows const& rows, std::int32_t x, std::int32_t y) const;
    // True when the window can draw the rows again sharp: the bitmap font,
    // or a vector font with a usable face. Otherwise the frame's own rows
    // are shown scaled and no text item may stand for them.
    bool sharp() const { return m_bitmap || (m_font && m_font->usable()); }

    bool is_bitmap() const { return m_bitmap != nullptr; }
    bool swedish_split() const { return m_swedish; }
    std::uint8_t mode() const { return m_mode; }
    std::uint8_t language() const { return m_language; }
    TextCodePage code_page() const { return m_code_page; }
    std::shared_ptr<SubtitleFont> const& font() const { return m_font; }

private:
    std::uint8_t m_mode = 2;
    std::uint8_t m_language = 0;
    TextCodePage m_code_page = TextCodePage::Windows1252;
    std::shared_ptr<SubtitleFont> m_font;
    bool m_swedish = false;
    std::shared_ptr<const BitmapFont> m_bitmap;
};

} // namespace quelvara_engine::hd
