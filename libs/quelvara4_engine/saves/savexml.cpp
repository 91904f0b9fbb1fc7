// The XML writer of options.xml and the saves, and the save file's layout.
#include "quelvara4_engine/saves/savexml.h"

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
        case '&':
            if (value.substr(i + 1, 2) == "#x") {
                auto end = value.find(';', i);
                // Without a closing ';' the rest of the value is copied.
                std::size_t const stop = end == std::string_view::npos ? value.size() : end + 1;
                out += value.substr(i, stop - i);
                i = stop - 1;
            } else {
                out += "&amp;";
            }
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("&#x{:02X};", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                out += c;
        }
    }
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
    for (auto const& [name, value] : m_attributes) {
        char const quote = value.find('"') != Bytes::npos ? '\'' : '"';
        out += ' ';
        out += name;
        out += '=';
        out += quote;
        escape_into(value, out);
        out += quote;
    }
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

std::string file_text(std::span<const XmlNode> nodes)
{
    std::string out(kDeclaration);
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
    nodes.reserve(10 + globals.size());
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
    for (auto const& global : globals) {
        std::string element = global.value.kind == Kind::Bool ? "Boolean" : global.value.kind == Kind::Number ? "Number" : "String";
        nodes.push_back(XmlNode(std::move(element)).attr_bytes("name", global.name).attr_bytes("value", global.value.text_form()));
    }
    return file_text(nodes);
}

} // namespace quelvara4_engine::savexml
