// The 3D edition's small XML writer (options.xml, saves, the models' save
// elements) and the layout of a whole save file.
#pragma once

#include "quelvara4_script/engine.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_engine::savexml {

using Bytes = std::string;

// One element without text content: a name, attributes in order (repeated
// names kept) and child elements in order.
class XmlNode {
public:
    explicit XmlNode(std::string name) : m_name(std::move(name)) { }

    // Appends one attribute; builder style.
    XmlNode& attr(std::string_view name, std::string_view value) &;
    XmlNode&& attr(std::string_view name, std::string_view value) &&;
    // As `attr`, for values that are the game's single-byte texts.
    XmlNode& attr_bytes(std::string_view name, std::string_view value) & { return attr(name, value); }
    XmlNode&& attr_bytes(std::string_view name, std::string_view value) && { return std::move(attr(name, value)); }
    XmlNode& child(XmlNode node) &;
    XmlNode&& child(XmlNode node) &&;

    std::string const& name() const { return m_name; }
    std::vector<std::pair<std::string, Bytes>> const& attributes() const { return m_attributes; }
    std::vector<XmlNode> const& children() const { return m_children; }

    // Appends the node's text at `depth` (four blanks a level): escaped
    // attribute values, " />" without children, else the children on lines
    // of their own and the closing tag on its own line.
    void print_bytes(std::size_t depth, std::string& out) const;

    friend bool operator==(XmlNode const&, XmlNode const&) = default;

private:
    std::string m_name;
    std::vector<std::pair<std::string, Bytes>> m_attributes;
    std::vector<XmlNode> m_children;
};

// The declaration line, then every node at depth 0 followed by a line feed.
std::string file_text(std::span<const XmlNode> nodes);

// A double written with exactly six decimals ("1.000000").
std::string six_decimals(double value);

// What the game object gives a save besides its globals.
struct SaveParts {
    XmlNode inventory { "Inventory" };
    // `documents::Documents::to_xml` (no pages until the in-game screens
    // give the browser its shape).
    XmlNode documents { "DocumentsBrowser" };
    // `documents::Diary::to_xml`; a new game's diary has no pages.
    XmlNode diary { "Diary" };
    // `documents::PuzzleTimer::to_xml`; a new game's timer holds zeros.
    XmlNode puzzle_timer = XmlNode("PuzzleTimer")
                               .child(XmlNode("PuzzleEnCours").attr("value", "0"))
                               .child(XmlNode("TimeLeft").attr("value", "0"));
    Bytes warp;          // the current warp's path
    Bytes music;         // the current music file
    float yaw = 0;       // the view's orientation, degrees
    float pitch = 0;
    double played_time = 0; // seconds
};

// The whole save file with line feeds: the ten fixed elements, then one
// "Boolean", "Number" or "String" element per global, in list order.
std::string save_text(SaveParts const& parts, std::span<const quelvara4_script::engine::SavedGlobal> globals);

} // namespace quelvara4_engine::savexml
