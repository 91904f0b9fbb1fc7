// The 2004 edition's dialogue table as the engine reads it from the game's
// files: the characters, the language's lines and the talking heads.
#pragma once

#include "quelvara3_data/files.h"
#include "quelvara3_data/tidefall2004/dialog.h"

#include <string>
#include <string_view>

namespace quelvara3_engine::tidefall2004 {

// "loc/text/{language}/dial.txt".
std::string dial_path_2004(std::string_view text_language);

// Reads "scenar/info.txt", the language's dial.txt and "scenar/com.txt"
// (a missing file reads as empty) and builds the table; the problems found
// are counted in one warning.
quelvara3_data::tidefall2004_dialog::Dialogs2004 load_dialogs_2004(quelvara3_data::Q3Files const& files, std::string_view text_language);

} // namespace quelvara3_engine::tidefall2004
