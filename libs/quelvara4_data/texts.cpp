// Reading dialogue texts and labelled text files.
#include "quelvara4_data/texts.h"

#include "quelvara_base/try.h"

namespace quelvara4_data::texts {

// Turns the bytes of an XML text file into flat records. DialogTable::parse and parse_labelled
// both go through elements, which parses the document and checks the name of each top-level
// element, and then through attr for each required value. A failure comes back as a TextError
// holding either the parser's error or a text about the offending element, which message words and
// trouble_of classifies.
std::string TextError::message() const
{
    if (auto const* x = std::get_if<xml::XmlError>(&error))
        return xml::to_string(*x);
    return "unexpected or incomplete element " + std::get<std::string>(error);
}

quelvara_base::Trouble trouble_of(TextError const& error, std::size_t size)
{
    auto const* syntax = std::get_if<xml::XmlError>(&error.error);
    // Only a syntax error can count as Cut; a wrong element name or an absent attribute is
    // NotValid whatever the size.
    return syntax && xml::ended_early(*syntax, size) ? quelvara_base::Trouble::Cut : quelvara_base::Trouble::NotValid;
}

std::string texts_path(std::string_view language) { return "Texts/" + std::string(language) + ".xml"; }
std::string objects_path(std::string_view set) { return "Inventory/Objects/" + std::string(set) + "/Objects.xml"; }

std::expected<std::vector<xml::Element>, TextError> elements(std::span<const std::uint8_t> bytes, std::string_view element)
{
    auto parsed = xml::parse(bytes);
    if (!parsed)
        return std::unexpected(TextError { parsed.error() });
    // One element of another name rejects the whole file, while a document without elements passes
    // as an empty list.
    for (xml::Element const& e : *parsed)
        if (e.name != element)
            return std::unexpected(TextError { e.name });
    return std::move(*parsed);
}

std::expected<std::string, TextError> attr(xml::Element const& element, std::string_view attribute)
{
    auto v = element.attr(attribute);
    // A dialog element without its avatar gives "dialog (no avatar)".
    if (!v)
        return std::unexpected(TextError { element.name + " (no " + std::string(attribute) + ")" });
    return std::string(*v);
}

std::expected<DialogTable, TextError> DialogTable::parse(std::span<const std::uint8_t> bytes)
{
    QUELVARA_TRY_ASSIGN(list, elements(bytes, "dialog"));
    DialogTable table;
    table.m_lines.reserve(list.size());
    for (xml::Element const& e : list) {
        QUELVARA_TRY_ASSIGN(name, attr(e, "name"));
        QUELVARA_TRY_ASSIGN(avatar, attr(e, "avatar"));
        QUELVARA_TRY_ASSIGN(text, attr(e, "text"));
        table.m_lines.push_back({ std::move(name), std::move(avatar), std::move(text) });
    }
    return table;
}

Dialog const* DialogTable::get(std::string_view name) const
{
    // A linear search in file order; the pointer returned points into m_lines, so it is good only
    // while this table lives unchanged.
    for (Dialog const& d : m_lines)
        if (d.name == name)
            return &d;
    return nullptr;
}

std::expected<std::vector<Labelled>, TextError> parse_labelled(std::span<const std::uint8_t> bytes, std::string_view element)
{
    QUELVARA_TRY_ASSIGN(list, elements(bytes, element));
    std::vector<Labelled> out;
    out.reserve(list.size());
    for (xml::Element const& e : list) {
        QUELVARA_TRY_ASSIGN(id, attr(e, "id"));
        QUELVARA_TRY_ASSIGN(name, attr(e, "name"));
        QUELVARA_TRY_ASSIGN(description, attr(e, "description"));
        out.push_back({ std::move(id), std::move(name), std::move(description) });
    }
    return out;
}

} // namespace quelvara4_data::texts
