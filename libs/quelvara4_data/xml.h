// The small non-validating XML reader of game 5 (UTF-8) and of game 4's 3D
// edition (windows-1252), and conversion between text and windows-1252.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_data::xml {

// One element of a document. Strings are UTF-8 text, whatever the mode the
// document was read in.
struct Element {
    std::string name;                                            // decoded in the document's mode
    std::vector<std::pair<std::string, std::string>> attributes; // in file order; repeated names kept
    std::vector<Element> children;                               // child elements in file order
    std::string text; // every text run and CDATA section directly inside, concatenated, then trimmed

    // The value of the first attribute of that name (compared byte for byte).
    std::optional<std::string_view> attr(std::string_view attribute) const;
    // The first child element of that name.
    Element const* child(std::string_view child_name) const;
    // Every child of that name, in order.
    std::vector<Element const*> children_named(std::string_view child_name) const;
};

enum class Error {
    ElementExpected,
    NestedTooDeep,
    NameExpected,
    UnterminatedTag,
    GtExpectedAfterSlash,
    EqualsExpected,
    ValueExpected,
    UnterminatedValue,
    QuoteInUnquotedValue,
    MissingClosingTag,
    ClosingTagOfAnotherElement,
    GtExpected,
    UnterminatedComment,
    UnterminatedDeclaration,
    UnterminatedMarkup,
    UnterminatedCdata,
};

std::string_view message(Error error);

// A syntax error and the byte offset where it was found.
struct XmlError {
    Error error;
    std::size_t position; // offset into the bytes given to parse_in
};

// "XML error at byte {position}: {message}".
std::string to_string(XmlError const& error);

// True when the error is the document's end met inside markup or a value,
// as a copy stopped part way leaves a file of `size` bytes.
bool ended_early(XmlError const& error, std::size_t size);

// At most this many levels of elements nest.
inline constexpr std::size_t kMaxDepth = 256;

// Parses a whole document into its top-level elements: UTF-8 when `utf8`,
// windows-1252 otherwise. The declaration's encoding is ignored.
std::expected<std::vector<Element>, XmlError> parse_in(std::span<const std::uint8_t> bytes, bool utf8);
// UTF-8 after an optional byte-order mark (positions then count from after it).
std::expected<std::vector<Element>, XmlError> parse_utf8(std::span<const std::uint8_t> bytes);
// windows-1252.
std::expected<std::vector<Element>, XmlError> parse(std::span<const std::uint8_t> bytes);

// The text that windows-1252 bytes encode (every byte gives one character).
std::string cp1252(std::span<const std::uint8_t> bytes);
// The windows-1252 bytes of a text; characters it cannot represent become
// decimal character references ("&#257;").
std::vector<std::uint8_t> to_cp1252(std::string_view text);

// The code point of a character reference's body between "&#" and ";"
// ("65", "x41", "+65"), when it is a Unicode scalar value: the references
// the reader replaces.
std::optional<char32_t> reference_value(std::string_view body);

} // namespace quelvara4_data::xml
