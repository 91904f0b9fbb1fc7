// The 2004 edition's dialogue table as the engine reads it from the game's
// files: the characters, the language's lines and the talking heads.
#pragma once

#include "quelvara3_data/files.h"
#include "quelvara3_data/tidefall2004/dialog.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvara3_engine::tidefall2004 {

// "loc/text/{language}/dial.txt".
std::string dial_path_2004(std::string_view text_language);

// Reads "scenar/info.txt", the language's dial.txt and "scenar/com.txt"
// (a missing file reads as empty) and builds the table; the problems found
// are counted in one warning.
quelvara3_data::tidefall2004_dialog::Dialogs2004 load_dialogs_2004(quelvara3_data::Q3Files const& files, std::string_view text_language);

// Called when the game starts a dialogue the table lacks (a placeholder line
// plays instead): one numbered past the last dialogue of the language's
// dial.txt is told, since the file may be cut short between two lines; one
// below it is a gap of the file as written and is not, nor is any when the
// file was missing or empty.
void tell_lacking_dialogue_2004(quelvara3_data::Q3Files const& files, std::string_view text_language, std::int32_t dialogue);

} // namespace quelvara3_engine::tidefall2004
