// Reading the cue and caption files of game 3's films.
#include "quelvara3_data/cine_txt.h"

#include <fmt/format.h>

namespace quelvara3_data::cine_txt {

std::uint32_t Cue::rgb() const
{
    // The cast comes before the mask, so a negative value wraps too: -1 gives 255.
    auto const low = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFu; };
    // Blue above 255 spills into bits 24 and up: 256 gives 0x01000000.
    return low(red) | low(green) << 8 | static_cast<std::uint32_t>(blue) << 16;
}

CueFile CueFile::parse(tokens::Bytes bytes)
{
    CueFile out;
    tokens::ContentLines lines(bytes);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        (void)reader.word();
        Cue cue;
        // The order of this list is the order of the words on the line.
        for (std::int32_t* field : { &cue.group, &cue.line, &cue.start, &cue.end, &cue.red, &cue.green, &cue.blue })
            *field = qvl::atoi(reader.word());
        out.cues.push_back(cue);
    }
    return out;
}

Caption Caption::parse(tokens::Bytes bytes, std::int32_t default_start)
{
    Caption out;
    out.start = default_start;
    tokens::ContentLines lines(bytes);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        auto const first = reader.word();
        // Only the prefix counts, so a longer first word such as "#NEW2" is accepted too.
        if (first.size() < 4 || !tokens::starts_with(first, "#NEW"))
            continue;
        out.start = qvl::atoi(reader.word());
        out.end = qvl::atoi(reader.word());
        auto const text = reader.rest();
        // Each later "#NEW" line replaces the earlier caption. The text counts as present even
        // when nothing follows the two frames.
        out.text.emplace(text.begin(), text.end());
    }
    return out;
}

// The width pads but never cuts: 7 gives "cine007", 1234 gives "cine1234".
std::pair<std::string, std::string> cinema_names(std::uint32_t number)
{
    return { fmt::format("cine{:03}.hnm", number), fmt::format("cine{:03}.txt", number) };
}

} // namespace quelvara3_data::cine_txt
