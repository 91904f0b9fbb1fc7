// The XML writer of options.xml and the saves, and the save file's layout.
#include "quelvara4_engine/saves/savexml.h"

#include "quelvara4_data/xml.h"

#include <fmt/format.h>

namespace quelvara4_engine::savexml {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" ?>\n";

// Escapes an attribute value byte by byte. A hexadecimal character
// reference a caller wrote ("&#x..;") is kept as it stands.
void escape_into(std::string_view value, std::string& out)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        char const c = value[i];
        switch (c) {
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': {
            // A complete hexadecimal character reference is written as it
            // stands, as the game did; any other '&' is escaped, so that a
            // value can never end the attribute or the file early.
            auto const end = value.substr(i + 1, 2) == "#x" ? value.find(';', i) : std::string_view::npos;
            if (end != std::string_view::npos && quelvara4_data::xml::reference_value(value.substr(i + 2, end - i - 2))) {
                out += value.substr(i, end + 1 - i);
                i = end;
            } else {
                out += "&amp;";
            }
            break;
        }
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("&#x{:02X};", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                out += c;
        }
    }
}

// One attribute: a blank, the name, "=" and the escaped value in the
// double quote, or the apostrophe when the value holds a double quote.
void print_attribute(std::string_view name, std::string_view value, std::string& out)
{
    char const quote = value.find('"') != std::string_view::npos ? '\'' : '"';
    out += ' ';
    out += name;
    out += '=';
    out += quote;
    escape_into(value, out);
    out += quote;
}

} // namespace

XmlNode& XmlNode::attr(std::string_view name, std::string_view value) &
{
    m_attributes.emplace_back(std::string(name), Bytes(value));
    return *this;
}

XmlNode&& XmlNode::attr(std::string_view name, std::string_view value) &&
{
    m_attributes.emplace_back(std::string(name), Bytes(value));
    return std::move(*this);
}

XmlNode& XmlNode::child(XmlNode node) &
{
    m_children.push_back(std::move(node));
    return *this;
}

XmlNode&& XmlNode::child(XmlNode node) &&
{
    m_children.push_back(std::move(node));
    return std::move(*this);
}

void XmlNode::print_bytes(std::size_t depth, std::string& out) const
{
    out.append(4 * depth, ' ');
    out += '<';
    out += m_name;
    for (auto const& [name, value] : m_attributes)
        print_attribute(name, value, out);
    if (m_children.empty()) {
        out += " />";
        return;
    }
    out += '>';
    for (auto const& child : m_children) {
        out += '\n';
        child.print_bytes(depth + 1, out);
    }
    out += '\n';
    out.append(4 * depth, ' ');
    out += "</";
    out += m_name;
    out += '>';
}

// Roughly the printed size of a node, so that a big save's text is
// allocated once: growing a string of half a megabyte step by step costs
// more than printing it.
std::size_t size_hint(XmlNode const& node, std::size_t depth)
{
    std::size_t n = 4 * depth + node.name().size() + 8;
    for (auto const& [name, value] : node.attributes())
        n += name.size() + value.size() + value.size() / 8 + 4;
    for (auto const& child : node.children())
        n += size_hint(child, depth + 1) + 1;
    if (!node.children().empty())
        n += 4 * depth + node.name().size() + 4;
    return n;
}

std::string file_text(std::span<const XmlNode> nodes)
{
    std::size_t hint = kDeclaration.size();
    for (auto const& node : nodes)
        hint += size_hint(node, 0) + 1;
    std::string out;
    out.reserve(hint);
    out += kDeclaration;
    for (auto const& node : nodes) {
        node.print_bytes(0, out);
        out += '\n';
    }
    return out;
}

std::string six_decimals(double value) { return fmt::format("{:.6f}", value); }

std::string save_text(SaveParts const& parts, std::span<const quelvara4_script::engine::SavedGlobal> globals)
{
    using Kind = quelvara4_script::engine::SavedValue::Kind;
    std::vector<XmlNode> nodes;
    nodes.push_back(XmlNode("GameVersion").attr("major", "1").attr("minor", "0"));
    nodes.push_back(parts.inventory);
    nodes.push_back(parts.documents);
    nodes.push_back(XmlNode("Dialog"));
    nodes.push_back(parts.diary);
    nodes.push_back(parts.puzzle_timer);
    nodes.push_back(XmlNode("WarpName").attr_bytes("name", parts.warp));
    nodes.push_back(XmlNode("Orientation")
                        .attr("x", six_decimals(static_cast<double>(parts.yaw)))
                        .attr("y", six_decimals(static_cast<double>(parts.pitch))));
    nodes.push_back(XmlNode("Music").attr_bytes("path", parts.music));
    nodes.push_back(XmlNode("PlayedTime").attr("value", six_decimals(parts.played_time)));
    std::string out = file_text(nodes);
    // The globals are printed as their nodes would print, without building
    // ten thousand nodes for a big autosave.
    std::size_t hint = 0;
    for (auto const& global : globals)
        hint += global.name.size() + global.value.text.size() + 48;
    out.reserve(out.size() + hint);
    for (auto const& global : globals) {
        out += global.value.kind == Kind::Bool ? "<Boolean" : global.value.kind == Kind::Number ? "<Number" : "<String";
        print_attribute("name", global.name, out);
        if (global.value.kind == Kind::Text)
            print_attribute("value", global.value.text, out);
        else
            print_attribute("value", global.value.text_form(), out);
        out += " />\n";
    }
    return out;
}

} // namespace quelvara4_engine::savexml
