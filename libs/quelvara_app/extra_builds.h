// The build tables of games 2, 3 and 4 (both editions) as this run uses them: the shipped rows,
// then the rows of the files that QUELVARA_BRISEL_EXTRA_BUILDS names (tests
// name their generated programs there; each generator writes such a file).
#pragma once

#include "quelvara2_data/edition.h"
#include "quelvara3_data/exe.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara4_data/exe.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace quelvara_app::extra_builds {

inline constexpr char kVariable[] = "QUELVARA_BRISEL_EXTRA_BUILDS";

// The variable names several files as the platform lists paths: separated
// by ':' (';' on Windows), so that the made-up games of every generator can
// be named in one run.
#ifdef _WIN32
inline constexpr char kListSeparator = ';';
#else
inline constexpr char kListSeparator = ':';
#endif

// The files the variable names, in its order; empty pieces (two separators
// in a row, one at an end) name none. Empty when it is unset or empty.
std::vector<std::filesystem::path> files();
// The same for a value of the variable.
std::vector<std::filesystem::path> files_in(std::string_view value);

// The tables with the files' rows added, file by file. A file that cannot
// be read or holds a row that does not read adds nothing and the others
// still add theirs; each case logs a warning, as does every row added (the
// editions it names are not real ones).
quelvara2_data::Editions quelvara2_editions();
quelvara3_data::exe::BuildTable quelvara3_builds();
// Game 4's 3D edition: rows of id, label, size, timestamp, md5 and the file
// of the program's video colour table.
quelvara4_data::exe::BuildTable quelvara4_builds();
// Game 4's 2004 edition: rows of id, label, language, size, timestamp, md5
// and whether the "tch" texts take the East European character set.
quelvara3_data::tidefall2004::BuildTable tidefall_2004_builds();

} // namespace quelvara_app::extra_builds
