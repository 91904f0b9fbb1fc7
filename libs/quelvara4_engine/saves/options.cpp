// Reading and writing options.xml.
#include "quelvara4_engine/saves/options.h"

#include "quelvara4_data/xml.h"
#include "quelvara4_engine/saves/savexml.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/c_number.h"

#include <cmath>
#include <limits>

namespace quelvara4_engine::options {

namespace {

// Converts options.xml to a Settings value and back. Reading starts from the defaults and lets
// each known element overwrite its field, so element order matters only for repeated names, where
// the last one wins. Writing emits the elements in a fixed order and leaves out optional values
// that are not set. Both directions share the volume table, which ties element names to channel
// names.
constexpr std::string_view kOptionsLog = "quelvara4_engine::options";

namespace xml = quelvara4_data::xml;
using savexml::XmlNode;

// The element names of the four channels, with the channel each sets.
constexpr std::pair<std::string_view, std::string_view> kVolumeElements[] = {
    { "SFXVolume", "sfx" },
    { "MusicVolume", "music" },
    { "DialogVolume", "dialog" },
    { "VideoVolume", "video" },
};

// The bytes the file held: the reader gives text decoded from windows-1252.
Bytes file_bytes(std::string_view text)
{
    auto bytes = xml::to_cp1252(text);
    return Bytes(bytes.begin(), bytes.end());
}

std::string_view value_of(xml::Element const& element) { return element.attr("value").value_or(std::string_view {}); }

// A double truncated toward zero into the i32 range (NaN gives 0).
std::int32_t saturating_i32(double v)
{
    // The range tests come before the cast because converting NaN or a double outside the i32
    // range is undefined. Both limits are exact as doubles.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::trunc(v));
}

// A channel's volume: the leading number as f32. One beyond the f32 range
// would be infinite and silence or deafen the mixer; it reads as 0, as a
// value that is not a number does.
float volume_of(std::string_view text)
{
    auto const v = static_cast<float>(leading_number(text));
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

std::int32_t atoi(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && quelvara_base::is_ascii_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap keeps the 64-bit value from overflowing however many digits follow. For
        // 99999999999 it stays at 2147483648, which gives 2147483647 when positive, while the
        // negated value is exactly the lowest i32.
        if (value > 2147483648LL)
            value = 2147483648LL; // stays beyond the range; the sign decides the end
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

double leading_number(std::string_view text) { return quelvara_formats::c_number::strtod(text); }

void Settings::set_volume(std::string_view channel, float value)
{
    // Names are unique as long as entries are added through here; with duplicates in volumes, both
    // this and volume() use the first.
    for (auto& [name, volume] : volumes) {
        if (name == channel) {
            volume = value;
            return;
        }
    }
    volumes.emplace_back(std::string(channel), value);
}

float Settings::volume(std::string_view channel) const
{
    for (auto const& [name, volume] : volumes)
        if (name == channel)
            return volume;
    return 1.0f;
}

Settings Settings::read(std::span<const std::uint8_t> bytes)
{
    Settings s;
    auto elements = xml::parse(bytes);
    if (!elements) {
        quelvara_base::log::warn(kOptionsLog, "options.xml: not XML");
        return s;
    }
    for (auto const& e : *elements) {
        std::string_view const name = e.name;
        if (name == "PermanentHelp") {
            // The test is for a positive number, so "2" is true and "-1" is false. An element
            // without a value reads as \"\" and gives false, even for permanent_help, whose
            // default is true.
            s.permanent_help = atoi(value_of(e)) > 0;
        } else if (name == "InverseLook") {
            s.inverse_look = atoi(value_of(e)) > 0;
        } else if (name == "compassLook") {
            s.compass_look = atoi(value_of(e)) > 0;
        } else if (name == "DebugResolution") {
            // These go through a double, unlike the atoi values: "1e3" gives 1000 and "1024.9"
            // gives 1024. The element sets the resolution even when x or y is absent, with 0 for
            // that side.
            s.debug_resolution = Resolution { saturating_i32(leading_number(e.attr("x").value_or(""))),
                saturating_i32(leading_number(e.attr("y").value_or(""))) };
        } else if (name == "DebugFullScreen") {
            s.debug_full_screen = atoi(value_of(e));
        } else if (name == "DebugLanguage") {
            // The parser's text is turned back into windows-1252 bytes, the form the Bytes fields
            // hold and write hands to attr_bytes.
            s.debug_language = file_bytes(value_of(e));
        } else if (name == "DebugPlatform") {
            s.debug_platform = file_bytes(value_of(e));
        } else if (name == "DebugPart") {
            s.debug_part = file_bytes(value_of(e));
        } else if (name == "DebugDistributor") {
            s.debug_distributor = file_bytes(value_of(e));
        } else if (name == "ActivityTracking") {
            s.activity_tracking = ActivityTracking { atoi(value_of(e)), file_bytes(e.attr("path").value_or("")) };
        } else {
            // A name outside the table matches nothing here and is ignored, so such an element is
            // lost when the settings are written again.
            for (auto const& [element, channel] : kVolumeElements)
                if (name == element)
                    s.set_volume(channel, volume_of(value_of(e)));
        }
    }
    return s;
}

std::string Settings::write() const
{
    std::vector<XmlNode> nodes;
    nodes.push_back(XmlNode("GameVersion").attr("major", "1").attr("minor", "0"));
    // The optional values are written only when set, so a file that lacked them is not given them
    // by a read and a write.
    if (debug_resolution)
        nodes.push_back(XmlNode("DebugResolution").attr("x", std::to_string(debug_resolution->x)).attr("y", std::to_string(debug_resolution->y)));
    if (debug_full_screen)
        nodes.push_back(XmlNode("DebugFullScreen").attr("value", std::to_string(*debug_full_screen)));
    nodes.push_back(XmlNode("PermanentHelp").attr("value", permanent_help ? "1" : "0"));
    nodes.push_back(XmlNode("InverseLook").attr("value", inverse_look ? "1" : "0"));
    nodes.push_back(XmlNode("compassLook").attr("value", compass_look ? "1" : "0"));
    // The four channels are written even when volumes does not list them, at 1.000000 then. A
    // channel outside the table is not written.
    for (auto const& [element, channel] : kVolumeElements)
        nodes.push_back(XmlNode(std::string(element)).attr("value", savexml::six_decimals(static_cast<double>(volume(channel)))));
    std::pair<std::string_view, Bytes const*> const texts[] = {
        { "DebugLanguage", &debug_language },
        { "DebugPlatform", &debug_platform },
        { "DebugPart", &debug_part },
        { "DebugDistributor", &debug_distributor },
    };
    // An empty text is left out, which reads back as the same empty default.
    for (auto const& [element, text] : texts)
        if (!text->empty())
            nodes.push_back(XmlNode(std::string(element)).attr_bytes("value", *text));
    if (activity_tracking)
        nodes.push_back(XmlNode("ActivityTracking").attr("value", std::to_string(activity_tracking->value)).attr_bytes("path", activity_tracking->path));
    return savexml::file_text(nodes);
}

} // namespace quelvara4_engine::options
