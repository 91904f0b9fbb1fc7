// The build tables of games 2, 3 and 4 (3D edition) as this run uses them: the shipped rows,
// then the rows of the file that QUELVARA_BRISEL_EXTRA_BUILDS names (tests
// name their generated programs there; tools/g2world writes such a file).
#pragma once

#include "quelvara2_data/edition.h"
#include "quelvara3_data/exe.h"
#include "quelvara4_data/exe.h"

#include <filesystem>
#include <optional>

namespace quelvara_app::extra_builds {

inline constexpr char kVariable[] = "QUELVARA_BRISEL_EXTRA_BUILDS";

// The file the variable names; none when it is unset or empty.
std::optional<std::filesystem::path> file();

// The tables with the file's rows added. A file that cannot be read or
// holds a row that does not read adds nothing; each case logs a warning, as
// does every row added (the editions it names are not real ones).
quelvara2_data::Editions quelvara2_editions();
quelvara3_data::exe::BuildTable quelvara3_builds();
// Game 4's 3D edition: rows of id, label, size, timestamp, md5 and the file
// of the program's video colour table.
quelvara4_data::exe::BuildTable quelvara4_builds();

} // namespace quelvara_app::extra_builds
