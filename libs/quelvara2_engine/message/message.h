// The script's messages: the id a script argument names, the text the
// message file holds for it ("id=text" lines), and its place on the screen,
// one line or two around the centre.
#pragma once

#include "quelvara2_engine/subtitle/font.h"

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace quelvara2_engine::message {

using Bytes = std::vector<std::uint8_t>;
using subtitle::TextOut;

inline constexpr std::size_t kMaxId = 255;
inline constexpr std::size_t kMaxText = 1024;
// Wider texts are shown on two lines.
inline constexpr std::int32_t kOneLineWidth = 640;
inline constexpr std::int32_t kLineShift = 20;
inline constexpr std::uint32_t kWhite = 0xffffff;
inline constexpr std::string_view kUnknown = "Unknown message ID :";

// The argument up to its first CR or LF, at most 255 bytes.
Bytes id_of(std::span<const std::uint8_t> argument);

struct Found {
    bool found = false;
    Bytes text; // the message, or the unknown-id text with the id
    friend bool operator==(Found const&, Found const&) = default;
};

// The identifier of an id that a lookup compares: its leading letters,
// digits and underscores.
std::span<const std::uint8_t> key_of(std::span<const std::uint8_t> id);

// The text of the first line whose leading identifier equals the id's
// (case-sensitive): the bytes after its first "=" up to the line's end, at
// most 1,024 of them.
Found lookup(std::span<const std::uint8_t> texts, std::span<const std::uint8_t> id);

// What the layout needs of a font: the size of a text in pixels, and the
// code page that says where its characters begin.
struct Measure {
    std::function<std::pair<std::int32_t, std::int32_t>(std::span<const std::uint8_t>)> extent;
    quelvara_data::TextCodePage page = quelvara_data::TextCodePage::Windows1252;
};

// How a wide message is broken: as the original (two lines split at the
// middle byte, however wide they are), or wrapped on word boundaries into
// as many lines as fit the drawing's width (the `fix_message_wrap` fix).
enum class Wrap : std::uint8_t { Original, Words };
// The room left at each side of a wrapped line, in pixels.
inline constexpr std::int32_t kWrapMargin = 16;

// The lines of a text centred on a width × height drawing; a text wider
// than 640 pixels goes on two lines, split after the unknown-id words or at
// its middle byte (in a double-byte code page, maybe inside a character,
// as the original did). With Wrap::Words a wide
// found text is broken at spaces into lines of at most width − 2 × 16
// pixels (a word wider than that at a character boundary), 40 pixels apart
// around the centre.
std::vector<TextOut> layout(std::span<const std::uint8_t> text, bool found, Measure const& measure, std::int32_t width,
    std::int32_t height, Wrap wrap = Wrap::Original);
std::vector<TextOut> layout(std::span<const std::uint8_t> text, bool found, subtitle::SubtitleFont const& font, std::int32_t width,
    std::int32_t height, Wrap wrap = Wrap::Original);

} // namespace quelvara2_engine::message
