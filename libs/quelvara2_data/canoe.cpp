// The canoe puzzle's trajectory reader and depth tiles.
#include "quelvara2_data/canoe.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"
#include "quelvara_formats/c_number.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string_view>

namespace quelvara2_data::canoe {

namespace {

// Reads the trajectory text into waypoints and raw float data into depth tiles. parse_trajectory
// looks for the marker, copies the name after it, then reads three coordinates behind the next
// bracket, passing each through to_f32. Bad input raises no error: a trajectory keeps the points
// finished so far, and a short tile keeps zeros.
constexpr std::string_view kLog = "quelvara2_data::canoe";
constexpr std::string_view kMarker = "$Mesh:";

bool in_number_set(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

// Rounds to nearest, then one step toward zero when that went outward;
// zero, infinities and the largest finite value stay.
float to_f32(double value, bool toward_zero)
{
    float f = static_cast<float>(value);
    // An overflowed infinity must stay infinite; the step below would otherwise turn it into the
    // largest finite float.
    if (!toward_zero || f == 0.0f || std::isinf(f) || std::fabs(f) == std::numeric_limits<float>::max())
        return f;
    // The float nearest to 0.1 is about 0.1000000015, which lies outward, so it steps down to
    // about 0.099999994. Stepping toward 0.0f serves both signs.
    if (std::fabs(static_cast<double>(f)) > std::fabs(value))
        f = std::nextafter(f, 0.0f);
    return f;
}

} // namespace

std::string Waypoint::name_str() const
{
    std::string out;
    for (auto byte : name) {
        // A name of eight bytes has no NUL; the array's end then stops the loop.
        if (byte == 0)
            break;
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else {
            // Bytes from 0x80 up take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::vector<Waypoint> parse_trajectory(std::span<const std::uint8_t> bytes, bool toward_zero)
{
    std::vector<Waypoint> points;
    std::string_view const text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    if (text.size() <= 5)
        return points;
    std::size_t at = text.find(kMarker);
    while (at != std::string_view::npos) {
        Waypoint point;
        at += kMarker.size();
        // Longer names are cut at eight bytes; the bracket search then passes over the rest.
        for (std::size_t i = 0; i < point.name.size() && at < text.size() && text[at] != ' '; ++i, ++at)
            point.name[i] = static_cast<std::uint8_t>(text[at]);
        std::size_t const bracket = text.find('[', at);
        // The point begun here is dropped, and the earlier ones are still returned.
        if (bracket == std::string_view::npos) {
            quelvara_base::log::warn(kLog, "read_coord_traj() : err [ Point {}", points.size());
            return points;
        }
        at = bracket + 1;
        float* const coords[3] = { &point.x, &point.y, &point.z };
        for (float* coord : coords) {
            *coord = to_f32(quelvara_formats::c_number::strtod(text.substr(at)), toward_zero);
            // The end of the number is found by character class, not reported by strtod: one loop
            // leaves the number just read, the other skips the separators before the next.
            while (at < text.size() && in_number_set(text[at]))
                ++at;
            while (at < text.size() && !in_number_set(text[at]))
                ++at;
        }
        points.push_back(point);
        at = text.find(kMarker, at);
        // Exactly kMaxWaypoints points pass without a warning; it takes a further marker to
        // trigger it.
        if (at != std::string_view::npos && points.size() >= kMaxWaypoints) {
            quelvara_base::log::warn(kLog, "read_coord_traj() : MAX_COORD_TRAJET");
            break;
        }
    }
    return points;
}

std::string depth_tile_name(unsigned n)
{
    // The letter cycles fastest: n = 5 gives 'B' and 2, so the name ends in "pzB20001.zb".
    return fmt::format("pz_pirog\\zbf\\pz{}{}0001.zb", static_cast<char>('A' + n % 4), n / 4 + 1);
}

std::vector<float> depth_tile(std::span<const std::uint8_t> file, std::uint16_t width, std::uint16_t height)
{
    // Widened before multiplying, since 65535 × 65535 would overflow int.
    std::uint64_t const count = std::uint64_t(width) * height;
    if (count > kMaxDepthTileValues) {
        quelvara_base::log::warn(kLog, "depth tile of {} × {} values refused", width, height);
        return {};
    }
    std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
    // Takes the smaller of both sizes, so surplus file data and a trailing partial value are
    // ignored and each read stays within the file.
    std::size_t const whole = std::min<std::size_t>(values.size(), file.size() / 4);
    for (std::size_t i = 0; i < whole; ++i)
        values[i] = *quelvara_base::read_f32le(file, i * 4);
    return values;
}

} // namespace quelvara2_data::canoe
