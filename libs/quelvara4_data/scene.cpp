// Reading a scene description: attributes in the order the game reads
// them, and the marker flip of version 1.0 files.
#include "quelvara4_data/scene.h"

#include "quelvara_base/text.h"
#include "quelvara_base/try.h"

#include <charconv>
#include <limits>

namespace quelvara4_data::scene {

namespace {

// Builds a Scene from scene XML in one pass over the parsed elements, in document order.
// Scene::parse picks a branch by element name and fetches values through number, float_attr and
// markers. Those report a bad attribute with this helper, and parse turns that into a SceneError
// and stops at the first one, so no partial scene is returned. The one value that steers later
// elements is the version in force, which decides whether marker y is negated; a version element
// therefore affects only the elements after it.
std::unexpected<AttributeError> wrong(xml::Element const& e, std::string_view attribute)
{
    return std::unexpected(AttributeError { e.name, std::string(attribute) });
}

// Rust's white space set is wider than ASCII's; the files only use ASCII.
std::string_view trimmed(std::string_view s) { return quelvara_base::trim_ascii(s); }

} // namespace

std::string message(SceneError const& error)
{
    if (auto const* x = std::get_if<xml::XmlError>(&error))
        return xml::to_string(*x);
    // SceneError has two alternatives, so once the XML error is ruled out the get finds an
    // AttributeError.
    auto const& a = std::get<AttributeError>(error);
    return a.element + ": attribute " + a.attribute + " missing or wrong";
}

// The digits are checked by hand, which leaves only the range to from_chars. " +12 " gives 12; "",
// "+", "-1" and "1.5" are errors, and so is "4294967296", one past the largest u32.
std::expected<std::uint32_t, AttributeError> number(xml::Element const& element, std::string_view attribute)
{
    auto value = element.attr(attribute);
    if (!value)
        return wrong(element, attribute);
    std::string_view s = trimmed(*value);
    if (s.starts_with('+'))
        s.remove_prefix(1);
    if (s.empty())
        return wrong(element, attribute);
    for (char c : s)
        if (c < '0' || c > '9')
            return wrong(element, attribute);
    std::uint32_t out = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return wrong(element, attribute);
    return out;
}

std::expected<float, AttributeError> float_attr(xml::Element const& element, std::string_view attribute)
{
    auto value = element.attr(attribute);
    if (!value)
        return wrong(element, attribute);
    std::string_view s = trimmed(*value);
    bool negative = false;
    // from_chars does not accept a leading '+', so the sign is taken off here and put back on the
    // result at the end.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // from_chars takes a '-' of its own, so without this check "+-5" or "--5" would pass as a
    // number.
    if (s.empty() || s[0] == '+' || s[0] == '-')
        return wrong(element, attribute);
    // from_chars would also take "nan(...)"; only the plain words count.
    if (s.find('(') != std::string_view::npos)
        return wrong(element, attribute);
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // An out-of-range number still sets ptr past its text, so the whole string must be consumed in
    // that case too.
    if (r.ptr != s.data() + s.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return wrong(element, attribute);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range: infinity or zero, as a correctly rounding reader gives.
        bool tiny = s.find("e-") != std::string_view::npos || s.find("E-") != std::string_view::npos;
        // from_chars leaves d unchanged when out of range, so the value is set here: "1e400"
        // becomes infinity and "1e-400" becomes zero.
        d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return static_cast<float>(negative ? -d : d);
}

std::expected<std::vector<Point>, AttributeError> markers(xml::Element const& element, bool flip)
{
    std::vector<Point> out;
    for (xml::Element const* m : element.children_named("marker")) {
        // y is read first, so a marker with both y and x missing is reported for y. The stored
        // point is still x, y, z.
        QUELVARA_TRY_ASSIGN(y, float_attr(*m, "y"));
        QUELVARA_TRY_ASSIGN(x, float_attr(*m, "x"));
        QUELVARA_TRY_ASSIGN(z, float_attr(*m, "z"));
        out.push_back({ x, flip ? -y : y, z });
    }
    return out;
}

std::expected<Scene, SceneError> Scene::parse(std::span<const std::uint8_t> bytes)
{
    auto elements = xml::parse(bytes);
    if (!elements)
        return std::unexpected(SceneError(elements.error()));
    Scene scene;
    // Until a version element is met the file counts as 1.0, so its markers are flipped, while
    // scene.version stays empty.
    std::pair<std::uint32_t, std::uint32_t> in_force { 1, 0 };
    auto fail = [](AttributeError e) { return std::unexpected(SceneError(std::move(e))); };
    for (xml::Element const& e : *elements) {
        bool flip = in_force == std::pair<std::uint32_t, std::uint32_t> { 1, 0 };
        if (e.name == "FileFormatVersion") {
            auto major = number(e, "major");
            if (!major)
                return fail(major.error());
            auto minor = number(e, "minor");
            if (!minor)
                return fail(minor.error());
            // Replaced only when both numbers were read. After 1.1, for example, flip is false for
            // the elements that follow.
            in_force = { *major, *minor };
            scene.version = in_force;
        } else if (e.name == "object") {
            auto name = e.attr("name");
            if (!name)
                return fail({ e.name, "name" });
            auto m = markers(e, flip);
            if (!m)
                return fail(m.error());
            scene.objects.push_back({ std::string(*name), std::move(*m) });
        } else if (e.name == "animation") {
            auto name = e.attr("name");
            if (!name)
                return fail({ e.name, "name" });
            // Read before the markers, so a bad fps is the error reported even when a marker is
            // bad as well.
            auto fps = float_attr(e, "fps");
            if (!fps)
                return fail(fps.error());
            auto m = markers(e, flip);
            if (!m)
                return fail(m.error());
            scene.animations.push_back({ std::string(*name), std::move(*m), *fps });
        } else if (e.name == "exit") {
            Exit exit;
            // The camera is optional, but one that is present must have both angles.
            if (xml::Element const* camera = e.child("camera")) {
                auto ax = float_attr(*camera, "angleX");
                if (!ax)
                    return fail(ax.error());
                auto ay = float_attr(*camera, "angleY");
                if (!ay)
                    return fail(ay.error());
                exit.camera = std::pair { *ax, *ay };
            }
            for (xml::Element const* b : e.children_named("block")) {
                auto face = number(*b, "face");
                if (!face)
                    return fail(face.error());
                auto ox = number(*b, "offsetX");
                if (!ox)
                    return fail(ox.error());
                auto oy = number(*b, "offsetY");
                if (!oy)
                    return fail(oy.error());
                exit.blocks.push_back({ *face, *ox, *oy });
            }
            // Camera and blocks come before this, so a bad block is reported ahead of a missing
            // linkedWarp.
            auto linked = e.attr("linkedWarp");
            if (!linked)
                return fail({ e.name, "linkedWarp" });
            exit.linked_warp = std::string(*linked);
            auto nb = number(e, "nbWarpBlock");
            if (!nb)
                return fail(nb.error());
            exit.nb_warp_block = *nb;
            auto m = markers(e, flip);
            if (!m)
                return fail(m.error());
            exit.markers = std::move(*m);
            scene.exits.push_back(std::move(exit));
        } else {
            // An unknown element is no error; its name is kept once for each time it occurs.
            scene.other_elements.push_back(e.name);
        }
    }
    return scene;
}

} // namespace quelvara4_data::scene
