// The game library's label of a game-4 folder, whichever edition it holds:
// the 3D edition's label with its text language, or the 2004 edition's.
#pragma once

#include "quelvara3_data/tidefall2004.h"
#include "quelvara4_data/exe.h"
#include "quelvara4_data/files.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara_app::q4 {

// The build tables both editions are identified with; tests add rows for
// the programs they generate. `shipped` holds the rows of the extra builds
// file too, when the environment names one.
struct Builds {
    quelvara4_data::exe::BuildTable three_d = quelvara4_data::exe::BuildTable::shipped();
    quelvara3_data::tidefall2004::BuildTable tidefall_2004 = quelvara3_data::tidefall2004::BuildTable::shipped();

    static Builds const& shipped();
};

// The English name of a two-letter language code, or none.
std::optional<std::string_view> language_name(std::string_view code);

// The edition's label, followed by ", " and the language's name when the
// files' current language has one.
std::string files_label(quelvara4_data::files::Q4Files const& files, quelvara4_data::exe::ExeBuild const& edition);

// The label of a game-4 folder, or why it does not open.
std::expected<std::string, quelvara4_data::files::OpenError> label(std::filesystem::path const& folder,
    Builds const& builds = Builds::shipped());

} // namespace quelvara_app::q4
