// The box widget in which the program shows its own options over a game
// picture: a title, rows (some with a "< value >"), a highlighted selection
// and help lines, drawn into a 16-bit RGB565 frame; it answers keys, the
// pointer and clicks.
#pragma once

#include "quelvara_engine/game1/sys.h"
#include "quelvara_engine/hd/hd.h"
#include "quelvara_engine/services/box_font.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_engine::options_menu {

using Key = quelvara_engine::sys::Key;

// Colours (RGB565).
inline constexpr std::uint16_t kBorder = 0xBDF7;
inline constexpr std::uint16_t kBackground = 0x18E3;
inline constexpr std::uint16_t kSelectionBar = 0x3A0C;
inline constexpr std::uint16_t kSelected = 0xFFE0;
inline constexpr std::uint16_t kWhite = 0xFFFF;
inline constexpr std::uint16_t kUnselectable = 0x632C;
inline constexpr std::uint16_t kHelp = 0x9CF3;

inline constexpr char kHelpLine[] = "Arrows, Enter or click; Escape, F10 or O closes";

struct Row {
    std::string label;
    std::optional<std::string> value; // shown as "< value >"
    bool selectable = true;
};

struct FootLine {
    std::string text;
    std::int32_t distance = 0; // from the box's bottom edge to the text's top
    std::uint16_t colour = kHelp;
};

// The geometry of a box.
struct BoxLayout {
    std::string title = "Quelvara Brisel options";
    std::vector<std::size_t> gaps; // row indices before which a gap is left
    std::int32_t width = 400;
    std::int32_t row_height = 24;
    std::int32_t gap_height = 8;
    std::int32_t foot_area = 86;

    std::int32_t box_height(std::size_t rows) const;
    std::int32_t left(std::int32_t frame_width) const { return (frame_width - width) / 2; }
    std::int32_t top(std::size_t rows, std::int32_t frame_height) const { return (frame_height - box_height(rows)) / 2; }
    // The top of row i in a frame of that height.
    std::int32_t row_top(std::size_t rows, std::size_t i, std::int32_t frame_height) const;
    // The row under a point inside the box's columns, if any.
    std::optional<std::size_t> row_at(std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t frame_width, std::int32_t frame_height) const;
};

struct BoxAction {
    enum class Kind : std::uint8_t { Nothing, Activate, Close } kind = Kind::Nothing;
    std::size_t row = 0; // of Activate

    static BoxAction nothing() { return {}; }
    static BoxAction activate(std::size_t row) { return { Kind::Activate, row }; }
    static BoxAction close() { return { Kind::Close, 0 }; }
    friend bool operator==(BoxAction const&, BoxAction const&) = default;
};

// A text drawn in the box, recorded so that the HD presentation can draw it
// sharp at window resolution.
struct TextItem {
    std::string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t max_width = 0;
    std::uint16_t colour = 0;
};

// The texts of one drawing with the frame as it was before they were drawn.
struct HdRecording {
    std::vector<TextItem> items;
    std::vector<std::uint16_t> cover;
    std::vector<std::uint16_t> finished;
};

// A recording as the HD compositor's text record (the program's own face).
void set_hd_text(HdRecording recording, hd::HdText& text);

class MenuBox {
public:
    std::size_t selected() const { return m_selected; }
    void select(std::size_t row) { m_selected = row; }
    bool is_open() const { return m_open; }
    void open() { m_open = true; }
    void close() { m_open = false; }

    void draw_in(BoxLayout const& layout, std::span<std::uint16_t> frame, std::int32_t frame_width, std::int32_t frame_height,
        TextFace const& font, std::span<const Row> rows, std::span<const FootLine> foot, HdRecording* recorder) const;
    // The default layout's box with the first two information lines, a
    // status line and the help line at its foot.
    void draw_recording(std::span<std::uint16_t> frame, std::int32_t frame_width, std::int32_t frame_height, TextFace const& font,
        std::span<const Row> rows, std::span<const std::string> info, std::string const& status, HdRecording* recorder) const;
    void draw_recording_in(BoxLayout const& layout, std::span<std::uint16_t> frame, std::int32_t frame_width,
        std::int32_t frame_height, TextFace const& font, std::span<const Row> rows, std::span<const std::string> info,
        std::string const& status, HdRecording* recorder) const;

    BoxAction key(Key key, std::span<const Row> rows);
    void pointer(std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t frame_width, std::int32_t frame_height);
    void pointer_in(BoxLayout const& layout, std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t frame_width,
        std::int32_t frame_height);
    BoxAction click(std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t frame_width, std::int32_t frame_height);
    BoxAction click_in(BoxLayout const& layout, std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t frame_width,
        std::int32_t frame_height);

private:
    std::size_t m_selected = 0;
    bool m_open = false;
};

} // namespace quelvara_engine::options_menu
