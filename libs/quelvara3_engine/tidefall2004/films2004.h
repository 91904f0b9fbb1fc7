// How the 2004 edition starts its films: the opening logos read from
// "loc/text/{language}/logos.txt" and played one after the other before the
// start page. (The starts themselves are `Game` operations: the script's
// CINEMA=, the moves' trajectory films with their transition sprites.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::menus2004 {

// The logo film names of a logos.txt, in file order: one a line (CR or LF),
// leading white space dropped, lines starting "//" and empty lines skipped,
// each name cut at the first '(', ')', TAB, space, ',' or ';'.
std::vector<std::string> logo_names(std::string_view text);

} // namespace quelvara3_engine::menus2004

namespace quelvara3_engine::tidefall2004 {

// The opening logos still to play, the next one last; none once they are
// done (or before they were asked for).
struct Logos2004 {
    std::optional<std::vector<std::string>> list;
};

// The rate and caption of a logo film.
inline constexpr std::int32_t kLogoRate = 25;
// The rate of a move's trajectory film.
inline constexpr std::int32_t kTrajectoryRate = 15;

} // namespace quelvara3_engine::tidefall2004
