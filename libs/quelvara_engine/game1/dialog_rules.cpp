// The dialogue rules file, line headers, the camera choice and the line view.
#include "quelvara_engine/game1/dialog_rules.h"

#include "quelvara_base/portable_math.h"
#include "quelvara_base/text.h"

#include <cmath>
#include <vector>

namespace quelvara_engine::dialog {

namespace {

bool is_none(std::string_view s) { return quelvara_base::ascii_iequals(s, "none"); }

// The size test comes first because the subtraction would wrap around for a string shorter than
// its tail.
bool ends_with(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

// Reads blank-separated columns by position: 0 is the row number, 2 to 5 the heads, 6 to 9 the
// videos and 10 to 13 the optional overlays. A later row with the same number replaces the earlier
// one.
DialInit DialInit::parse(std::span<const std::uint8_t> bytes)
{
    DialInit out;
    std::string_view const text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view const line = text.substr(pos, end - pos);
        // Either break character ends a line, so CR LF leaves an empty line that the field test
        // drops. At the end of the text pos becomes size + 1, which stops the loop.
        pos = end + 1;
        std::vector<std::string_view> fields;
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t const j = line.find_first_of(" \t", i);
            std::size_t const stop = j == std::string_view::npos ? line.size() : j;
            if (stop > i)
                fields.push_back(line.substr(i, stop - i));
            i = stop + 1;
        }
        if (fields.empty())
            continue;
        if (quelvara_base::ascii_iequals(fields[0], "fin"))
            break;
        if (fields.size() < 10)
            continue;
        std::int32_t const number = con_script::atoi_bytes(fields[0]);
        if (number <= 0)
            continue;
        if (quelvara_base::ascii_iequals(fields[5], "hero"))
            out.hero = number;
        DialInitEntry entry;
        for (std::size_t k = 0; k < 4; ++k) {
            // Videos keep a literal "none", which video_counts turns down later; heads and
            // overlays so named stay at their defaults.
            entry.videos[k] = std::string(fields[6 + k]);
            if (10 + k < fields.size() && !is_none(fields[10 + k]))
                entry.overlays[k] = std::string(fields[10 + k]);
            if (!is_none(fields[2 + k]))
                entry.heads[k] = std::string(fields[2 + k]);
        }
        out.rows[number] = std::move(entry);
    }
    return out;
}

bool video_counts(std::string_view video) { return !video.empty() && !video.starts_with("none"); }

LineHeader LineHeader::parse(con_script::ConLine const& line)
{
    std::string_view const text = line.rest.empty() ? std::string_view(line.speaker) : std::string_view(line.rest);
    LineHeader h;
    if (text.size() >= 4) {
        std::string_view const ca = text.substr(text.size() - 4, 2);
        // "cam4" gives 4, while "cam7" or "camx" falls back to 2.
        if ((ca == "ca" || ca == "Ca") && text[text.size() - 2] == 'm') {
            char const c = text.back();
            h.cam = (c >= '2' && c <= '5') ? static_cast<std::uint8_t>(c - '0') : 2;
        }
    }
    h.seth = line.speaker.size() >= 4 && line.speaker.starts_with("Seth");
    h.off0 = ends_with(text, "off0");
    h.off1 = ends_with(text, "off1");
    h.off = (text.size() >= 3 && ends_with(text, "off")) || h.off0 || h.off1;
    return h;
}

// A camera named in the header wins, then a Seth line keeps the previous one; neither touches
// seed. Other lines search from seed, which moves past each rejected try and so carries over to
// the next call.
std::uint8_t pick_dial_cam(DialInit const& rules, std::int32_t row, LineHeader const& header, std::uint8_t previous,
    bool camera2_rule, std::uint64_t& seed)
{
    DialInitEntry const* const entry = rules.row(row);
    // The forced camera replaces just the returned value, so the searches still advance seed as
    // usual.
    bool const forced = row == 560 && camera2_rule;
    auto result_of = [&](std::uint64_t cam) { return forced ? std::uint8_t(2) : static_cast<std::uint8_t>(cam); };
    auto counts = [&](std::uint64_t cam) { return !entry || video_counts(entry->videos[cam - 2]); };

    std::uint64_t g = 0;
    bool walk = false;
    if (header.cam != 0) {
        g = header.cam;
        walk = header.off;
    } else if (header.seth) {
        return result_of(previous);
    } else {
        std::uint64_t h = seed;
        bool found = false;
        // With seed 0, previous 2 and four usable videos, camera 2 is rejected, seed becomes 1 and
        // g is 3.
        for (int t = 0; t < 64; ++t) {
            g = (h & 3) + 2;
            if (g != previous && counts(g)) {
                found = true;
                break;
            }
            seed = h + 1;
            h = seed;
        }
        if (!found)
            g = entry ? ((h - 1) & 3) + 2 : previous;
        std::uint64_t const l = g - 2;
        if (header.off) {
            walk = true;
        } else {
            // A line without an off mark moves on to another usable camera than g; previous is not
            // compared again. Continuing the example, 3 is skipped, seed becomes 2 and camera 4 is
            // returned.
            for (std::uint64_t i = 0; i < 64; ++i) {
                std::uint64_t const j = h + i;
                if ((j & 3) != l && counts((j & 3) + 2))
                    return result_of((j & 3) + 2);
                seed = h + i + 1;
            }
            return result_of(entry ? ((h + 63) & 3) + 2 : l + 2);
        }
    }
    std::uint8_t const result = result_of(g);
    if (header.cam == 0 && !header.seth && walk) {
        std::uint64_t index = result;
        // Here i is added to a seed that itself moves, so the stride grows: the tries lie 0, 2, 5,
        // 9 past the start. From seed 1 with result 3, camera 3 is skipped and the next try gives
        // 5.
        for (std::uint64_t i = 0; i < 64; ++i) {
            index = ((seed + i) & 3) + 2;
            if (index != result && counts(index))
                return result_of(index);
            seed = seed + i + 1;
        }
        return entry ? result_of(index) : result;
    }
    return result;
}

float dialog_pi()
{
    // The near-equal arguments give about a quarter of pi, so the difference times four is pi,
    // rounded to float.
    double const quarter = quelvara_base::pm::atan2(0.7071067811865476, 0.7071067811865475);
    return static_cast<float>((1.5707963267948966 - quarter) * 4.0);
}

LineView line_view(bool turn, std::int32_t row, std::optional<std::pair<float, float>> own, double x, double y,
    double pitch_limit)
{
    double const p = dialog_pi();
    double const full = 2.0 * p;
    // Corrects by one turn at most, so angles must lie within a turn of the range 0 to full.
    auto wrap = [&](double a) {
        if (a >= full)
            a -= full;
        else if (a < 0.0)
            a += full;
        return a;
    };
    LineView v { x, y, x, y, false, false };
    if (turn) {
        v.turn = v.apply = true;
        // Half a turn either way gives the opposite heading: x = 4 becomes about 7.14, then wraps
        // to 0.86.
        double const turned = full <= x - p ? x - p : x + p;
        v.lip_x = wrap(turned);
        v.lip_y = pitch_limit < 0.0 ? pitch_limit : 0.0;
    } else if (row >= 512) {
        v.turn = v.apply = true;
        v.lip_y = 0.0;
    }
    // An own view replaces both the lip and plain angles but leaves the turn and apply flags as
    // set above.
    if (own) {
        double const ox = wrap(own->first);
        double const limit = std::fabs(pitch_limit);
        double oy = own->second;
        if (oy < -limit)
            oy = -limit;
        // With a limit of 0.5 the pitch stays within -0.5 to 0.5; with -0.5 both bounds meet and
        // it is always -0.5.
        if (oy > pitch_limit)
            oy = pitch_limit;
        v.lip_x = v.plain_x = ox;
        v.lip_y = v.plain_y = oy;
    }
    return v;
}

} // namespace quelvara_engine::dialog
