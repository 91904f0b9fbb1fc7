// Dialogue texts ("Texts/<language>.xml") and labelled text files (the
// inventory's object names) of game 4's 3D edition: flat lists of elements
// whose attributes carry the values.
#pragma once

#include "quelvara4_data/xml.h"
#include "quelvara_base/file_notice.h"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvara4_data::texts {

struct Dialog {
    std::string name;
    std::string avatar;
    std::string text;
    friend bool operator==(Dialog const&, Dialog const&) = default;
};

struct Labelled {
    std::string id;
    std::string name;
    std::string description;
    friend bool operator==(Labelled const&, Labelled const&) = default;
};

// An XML syntax error, or an unexpected or incomplete element (its text:
// the element's name, or "<element> (no <attribute>)").
struct TextError {
    std::variant<xml::XmlError, std::string> error;
    std::string message() const;
};

// What the player is told of a text file of `size` bytes, read whole, that
// does not parse: cut when the document ends inside markup or a value, as a
// copy stopped part way leaves it; not valid data otherwise.
quelvara_base::Trouble trouble_of(TextError const& error, std::size_t size);

// "Texts/<code>.xml" and "Inventory/Objects/<set>/Objects.xml".
std::string texts_path(std::string_view language);
std::string objects_path(std::string_view set);

class DialogTable {
public:
    static std::expected<DialogTable, TextError> parse(std::span<const std::uint8_t> bytes);
    // The first line of that name (case counts).
    Dialog const* get(std::string_view name) const;
    std::vector<Dialog> const& lines() const { return m_lines; }

private:
    std::vector<Dialog> m_lines;
};

std::expected<std::vector<Labelled>, TextError> parse_labelled(std::span<const std::uint8_t> bytes, std::string_view element);
// The top-level elements, all of the given name.
std::expected<std::vector<xml::Element>, TextError> elements(std::span<const std::uint8_t> bytes, std::string_view element);
std::expected<std::string, TextError> attr(xml::Element const& element, std::string_view attribute);

} // namespace quelvara4_data::texts
