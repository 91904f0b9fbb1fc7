// Game 5's save files: XML in UTF-8 with TAB indentation and CR LF line ends,
// every datum an attribute; the helpers every save section is built, written
// and read with, and the windows-1252 form of game strings in them.
#pragma once

#include "quelvara4_data/xml.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara5_script::save {

using quelvara4_data::xml::Element;

Element element(std::string_view name);
// An element with one attribute "v".
Element element_v(std::string_view name, std::string value);
// Appends `number_text` of the number widened to double.
void attr_f32(Element& e, std::string_view name, float value);
void attr_bool(Element& e, std::string_view name, bool value);

// Appends the element's text form at `depth` (TABs) to `out`.
void write(Element const& e, std::size_t depth, std::vector<std::uint8_t>& out);
// Appends the escaped form of a value.
void escape(std::string_view text, std::vector<std::uint8_t>& out);

// The root "QVL_FILE" of a save file, or none.
std::optional<Element> parse(std::span<const std::uint8_t> bytes);

std::optional<double> get_f64(Element const& e, std::string_view name);
std::optional<bool> get_bool(Element const& e, std::string_view name);
// The numbers of "v" and "ik": white space trimmed, every ',' read as '.',
// decimal floating-point syntax with "inf", "infinity" and "nan" in any case.
std::optional<double> read_number(std::string_view text);
// "1", "-1", "true", "vrai" (trimmed, any ASCII case) are true.
bool read_bool(std::string_view text);

// A game string (windows-1252 bytes) as the text of an attribute. The control
// bytes XML 1.0 cannot hold (0x00 to 0x1F but TAB, LF and CR) become the
// private-use characters U+E000 + byte, so that the file stays well-formed.
std::string game_text(std::string_view bytes);
// The game string of an attribute's text: windows-1252, with U+E000 to
// U+E01F back to their control bytes (raw control bytes of older files read
// as themselves).
std::string game_bytes(std::string_view text);

} // namespace quelvara5_script::save
