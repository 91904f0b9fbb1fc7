// Game 5's fonts: the definitions of its font.txt served by the Liberation
// faces (Arial and Courier New) or the system's Lucida faces, with GDI-style
// metrics synthesised from the faces, line breaking in a box, text heights
// and drawing into 32-bit pictures.
#pragma once

#include "quelvara3_engine/text/gdi_font.h"
#include "quelvara3_engine/text/layout.h"
#include "quelvara3_engine/text/texts.h"

#include "quelvara3_data/font_txt.h"
#include "quelvara_data/files.h"
#include "quelvara_data/system_fonts.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quelvara_engine::hd {
class FontReader;
}

namespace quelvara3_engine::quelvara5_fonts {

using text::GdiFont;
using text::Glyphs;
using text::Line;
using text::TextBox;

// The six faces by index.
enum class Face : std::uint8_t {
    SansRegular = 0,
    SansBold = 1,
    MonoRegular = 2,
    MonoBold = 3,
    LucidaSansUnicode = 4, // the system's "l_10646.ttf"
    LucidaConsole = 5,     // the system's "lucon.ttf"
};
inline constexpr std::size_t kFaces = 6;

// The face of a Lucida face name (4 or 5), none for any other.
std::optional<std::uint8_t> system_face(std::string_view face_name);
// Whether a face name has a twin among the Liberation faces ("arial",
// "courier new").
bool has_twin(std::string_view face_name);
// The file a face is read from.
std::string_view face_file(std::uint8_t face);

// A UTF-8 text as windows-1252 bytes, carriage returns removed, every
// character windows-1252 lacks as "?".
std::vector<std::uint8_t> encode(std::string_view utf8);

class Fonts {
public:
    using Finder = quelvara_data::system_fonts::FontFinder;

    // Reads "datas/fonts/<language>/font.txt" and the faces it needs through
    // the finder (`system_font_file` in the game).
    static Fonts load_with(quelvara_data::FileSource const& files, std::string_view language, Finder const& finder);
    // The same from a parsed font.txt.
    static Fonts from_defs(quelvara3_data::font_txt::FontTxt defs, Finder const& finder);

    Fonts(Fonts&&) noexcept;
    Fonts& operator=(Fonts&&) noexcept;
    ~Fonts();

    std::uint8_t face(std::string_view font) const;
    std::optional<GdiFont> gdi(std::string_view font) const;
    std::int32_t text_height(std::string_view font, std::string_view text, std::int32_t width) const;
    std::int32_t text_height_raw(std::string_view font, std::string_view text) const;
    // The text broken into the box; a word wider than it breaks the text
    // only up to that word.
    std::vector<Line> lines(std::string_view font, std::string_view text, std::int32_t width, std::int32_t height,
        TextBox const& box) const;
    // As `lines`, but nothing at all when a word is wider than the box.
    std::vector<Line> lines_partitioned(std::string_view font, std::string_view text, std::int32_t width, TextBox const& box) const;
    // Draws lines moved by the origin into a W x H picture of 0x00RRGGBB.
    void draw(std::string_view font, std::span<const Line> lines, std::uint32_t colour, std::span<std::uint32_t> target,
        std::int32_t width, std::int32_t height, std::int32_t origin_x, std::int32_t origin_y) const;

    // Spaces become line breaks where the next word would reach the width;
    // true when a word alone is that wide (the bytes broken up to it).
    static std::pair<bool, std::vector<std::uint8_t>> partition(GdiFont const& font, std::vector<std::uint8_t> bytes,
        std::int32_t width);
    // The broken bytes as lines placed in the box.
    static std::vector<Line> placed(GdiFont const& font, std::span<const std::uint8_t> broken, std::int32_t width, TextBox const& box);

    quelvara3_data::font_txt::FontTxt const& defs() const { return m_defs; }
    bool has_face(std::uint8_t face) const { return face < kFaces && m_faces[face] != nullptr; }
    // The messages logged while loading (also sent to the log).
    std::vector<std::string> const& messages() const { return m_messages; }

private:
    Fonts() = default;
    quelvara3_data::font_txt::FontDef const* def(std::string_view font) const;
    bool synthetic_bold(std::string_view font) const;

    struct Loaded; // a face's bytes and its metric reader
    quelvara3_data::font_txt::FontTxt m_defs;
    std::array<std::optional<Glyphs>, kFaces> m_glyphs;
    std::array<std::shared_ptr<const Loaded>, kFaces> m_faces;
    // (face, height, synthetic bold) -> metrics, filled on first use.
    mutable std::map<std::tuple<std::uint8_t, std::int32_t, bool>, GdiFont> m_cache;
    std::vector<std::string> m_messages;
};

} // namespace quelvara3_engine::quelvara5_fonts
