// What tells a chapter script of games 3 and 2004 whole from one cut short:
// the check games 2, 3 and 2004 share, as games 3 and 2004 read a chapter.
#pragma once

#include "quelvara_formats/chapter_cut.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quelvara3_data::chapter {

using quelvara_formats::chapter::Cut;
using quelvara_formats::chapter::message;

// The first sign that the chapter's text was cut short, or none. The text
// is read as the script reads it, up to its first NUL byte; a text with no
// "/INIT" at all is no chapter cut short but no chapter, and gives none.
inline std::optional<Cut> cut_short(std::span<const std::uint8_t> text)
{
    return quelvara_formats::chapter::cut_short(text, quelvara_formats::chapter::kGame3Reading);
}

} // namespace quelvara3_data::chapter
