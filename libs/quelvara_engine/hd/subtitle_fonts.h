// The fonts of game 1's subtitles and of the program's own texts in game-1
// frames: a vector font drawn as one-bit glyphs at game resolution and
// anti-aliased at window resolution, the early editions' 8x8 bitmap font,
// and the choice of the Chinese and Japanese faces.
#pragma once

#include "quelvara_engine/hd/glyphs.h"

#include "quelvara_data/system_fonts.h"
#include "quelvara_data/text.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara_engine::hd {

using quelvara_data::TextCodePage;
using FontBytes = std::vector<std::uint8_t>;

// Where the window's picture of the 640x480 frame lies, in window pixels.
struct PictureRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
};

// A face: its bytes (shared) and its index in a collection.
struct FontFace {
    enum class Source : std::uint8_t {
        Embedded, // one of the program's own six faces (found once per run)
        Loaded,   // a font file of the player's game folder or system
    };
    Source source = Source::Embedded;
    std::shared_ptr<const FontBytes> bytes; // empty when no face was found
    std::uint32_t index = 0;

    // The program's face of that index (0 to 2 Latin, 3 traditional Chinese,
    // 4 simplified Chinese, 5 Japanese).
    static FontFace bundled(std::uint8_t index);
    // The face of a game-1 edition's subtitles for its code page, given the
    // bytes of that page's font file when one was found.
    static FontFace for_release(TextCodePage page, std::optional<FontBytes> file);
    // The face of the family in the file, none when it has no usable face.
    static std::optional<FontFace> player_family(FontBytes file, std::string_view family);
    // The face's ascent at the size from its OS/2 table (rounded).
    static std::optional<std::int32_t> cjk_ascent(FontFace const& face, float size);

    bool same_as(FontFace const& other) const { return bytes == other.bytes && index == other.index; }
};

// The collection index of the family in a font file (the first face that
// parses when none has the family); none when no face parses.
std::optional<std::uint32_t> pick_face(std::span<const std::uint8_t> bytes, std::string_view family);

// The Japanese system face ("msgothic.ttc") for Shift_JIS, none otherwise.
std::optional<FontBytes> system_font(TextCodePage page);

// Replaces how the program's own faces and the system's fonts are found
// (tests hand in a folder of their own); an empty finder restores the
// system's folders. Faces already found are forgotten.
void set_font_finder(quelvara_data::system_fonts::FontFinder finder);

class SubtitleFont {
public:
    static SubtitleFont build(FontFace face, TextCodePage page, float size);
    // The Latin text font (program face 0, Windows-1252, 13 pixels).
    static SubtitleFont make_default() { return with_size(13.0f); }
    static SubtitleFont with_size(float size);

    SubtitleFont(SubtitleFont&&) noexcept;
    SubtitleFont& operator=(SubtitleFont&&) noexcept;
    ~SubtitleFont();

    // Draws the text with its row top at y, stopping at the first glyph that
    // would pass x + max_width + 1; pixels outside the frame are skipped.
    void draw(std::span<std::uint16_t> frame, std::size_t stride, std::size_t height, std::string_view text,
        std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint16_t colour) const;
    // The sum of the glyphs' advances.
    std::int32_t width(std::string_view text) const;
    // Draws the same text anti-aliased at window resolution, where `draw`
    // places it in the picture `rect` of the window buffer. Rows above
    // `first_row` are left alone (a band composed again draws its part of
    // a text, which blends, without drawing twice over the rest).
    void draw_hd(std::span<std::uint32_t> out, std::size_t stride, PictureRect rect, std::string_view text,
        std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint32_t colour, std::size_t first_row = 0) const;

    FontFace const& face() const { return m_face; }
    std::int32_t ascent() const { return m_ascent; }
    float size() const { return m_size; }
    TextCodePage code_page() const { return m_code_page; }
    // The glyph a single-byte font draws for a byte.
    GlyphBits const& glyph_of_byte(std::uint8_t b) const { return m_table[b]; }
    bool usable() const { return m_usable; }

    std::int32_t row_pitch = 14;
    std::int32_t max_width = 630;

private:
    SubtitleFont() = default;

    struct Placed {
        char32_t c;
        std::int32_t pen;
    };
    // The glyphs of the text that the stop rule lets through, with their
    // characters and pen positions; calls `each` for each of them.
    template<typename Each>
    void walk(std::string_view text, std::int32_t x, std::int32_t limit, Each&& each) const;

    FontFace m_face;
    std::vector<GlyphBits> m_table; // 256 glyphs for single-byte pages
    std::unique_ptr<std::mutex> m_cache_lock;
    mutable std::map<char32_t, GlyphBits> m_cache; // double-byte pages
    std::int32_t m_ascent = 0;
    float m_size = 13.0f;
    float m_scale = 0.0f; // pixels for the face's ascender minus descender
    TextCodePage m_code_page = TextCodePage::Windows1252;
    bool m_usable = false; // the face parsed; an unusable font draws nothing
};

// The 8x8 font of "DIALOG\FONTS.BIN": 256 characters of 64 bytes.
class BitmapFont {
public:
    static constexpr std::size_t kBytes = 16384;
    // None unless exactly 16,384 bytes.
    static std::optional<BitmapFont> from_bytes(std::span<const std::uint8_t> bytes);

    void draw(std::span<std::uint16_t> frame, std::size_t stride, std::string_view text, std::int32_t x, std::int32_t y,
        std::uint16_t colour) const;
    // Rows above `first_row` are left alone, as the outline fonts do.
    void draw_hd(std::span<std::uint32_t> out, std::size_t stride, PictureRect rect, std::string_view text,
        std::int32_t x, std::int32_t y, std::uint32_t colour, std::size_t first_row = 0) const;

private:
    std::vector<std::uint8_t> m_glyphs;
};

} // namespace quelvara_engine::hd
