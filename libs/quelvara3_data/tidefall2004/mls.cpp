// MLS playlists: lines of tracks with an optional "<count>x" prefix and
// key=value attributes, after an optional first line "rnd" (or "loop").
#include "quelvara3_data/tidefall2004/mls.h"

#include "quelvara3_data/tokens.h"

#include <optional>

namespace quelvara3_data::tidefall2004_mls {

namespace {

using tokens::Bytes;

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The line is exactly the word, in any ASCII case.
bool is_word(Bytes line, std::string_view word) { return tokens::view_of(tokens::lower(line)) == word; }

// The value of vol=, tpsfi= or tpsfo=: separators skipped, then the number
// up to the next separator.
std::int32_t number_value(Bytes value)
{
    std::size_t i = 0;
    while (i < value.size() && tokens::is_separator(value[i]))
        ++i;
    std::size_t end = i;
    while (end < value.size() && !tokens::is_separator(value[end]))
        ++end;
    return qvl::atoi(value.subspan(i, end - i));
}

// The value of mi= or mo=: every number between separators.
std::set<std::int32_t> number_set(Bytes value)
{
    std::set<std::int32_t> out;
    tokens::Reader reader(value);
    for (Bytes word = reader.word(); !word.empty(); word = reader.word())
        out.insert(qvl::atoi(word));
    return out;
}

// One attribute token "key=value"; tokens without '=' after their first
// byte and unknown keys change nothing.
void read_attribute(Track& track, Bytes token)
{
    std::size_t eq = 1;
    while (eq < token.size() && token[eq] != '=')
        ++eq;
    if (eq >= token.size())
        return;
    auto key = tokens::lower(token.first(eq));
    Bytes value = token.subspan(eq + 1);
    std::string_view k = tokens::view_of(key);
    if (k == "vol")
        track.vol = number_value(value);
    else if (k == "tpsfi")
        track.tpsfi = number_value(value);
    else if (k == "tpsfo")
        track.tpsfo = number_value(value);
    else if (k == "mi")
        track.mi = number_set(value);
    else if (k == "mo")
        track.mo = number_set(value);
}

// A track line: name up to the first space, with an optional "<digits>x"
// count prefix, then space-separated attributes.
Track read_track(Bytes line, std::int32_t default_volume)
{
    Track track;
    track.vol = default_volume;
    std::size_t space = 0;
    while (space < line.size() && line[space] != ' ')
        ++space;
    Bytes name = line.first(space);
    if (name.size() > 1 && is_digit(name[0])) {
        std::size_t x = 1;
        while (x < name.size() && name[x] != 'x')
            ++x;
        if (x < name.size()) {
            track.count = qvl::atoi(name.first(x));
            name = name.subspan(x + 1);
        }
    }
    track.name.assign(name.begin(), name.end());
    std::size_t pos = space;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ')
            ++end;
        if (end > pos)
            read_attribute(track, line.subspan(pos, end - pos));
        pos = end;
    }
    return track;
}

} // namespace

Playlist Playlist::parse(std::span<const std::uint8_t> bytes) { return parse_with(bytes, false); }

Playlist Playlist::parse_quelvara5(std::span<const std::uint8_t> bytes) { return parse_with(bytes, true); }

Playlist Playlist::parse_with(std::span<const std::uint8_t> bytes, bool quelvara5)
{
    Playlist list;
    std::int32_t const default_volume = quelvara5 ? 100 : 50;
    std::size_t pos = 0;
    for (std::size_t number = 0; auto line = tokens::next_line(bytes, pos); ++number) {
        if (tokens::starts_with(*line, "//"))
            continue;
        if (quelvara5) {
            if (is_word(*line, "rnd") || is_word(*line, "loop")) {
                if (number == 0)
                    (is_word(*line, "rnd") ? list.rnd : list.looped) = true;
                continue;
            }
        } else if (number == 0 && is_word(*line, "rnd")) {
            list.rnd = true;
            continue;
        }
        list.tracks.push_back(read_track(*line, default_volume));
    }
    return list;
}

} // namespace quelvara3_data::tidefall2004_mls
