// Loading the 2004 edition's dialogue table from the game's files.
#include "quelvara3_engine/tidefall2004/dialog_tables2004.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::tidefall2004 {

namespace {

// Loading turns three text files into one table, going through a reader that swaps a missing file
// for an empty one, so the build runs in every case. The separate notice routine does not use that
// table: it reads and parses the language's dial.txt again and compares the wanted number with the
// highest one found there. Both take the path from the same helper, so they look at the same file
// for a given language.
constexpr std::string_view kDialogTables2004Log = "quelvara3_engine::tidefall2004::dialog_tables2004";

// Turns a failed read into an empty vector plus one warning, which spares the parsers a case for
// missing input.
std::vector<std::uint8_t> read_or_empty(quelvara3_data::Q3Files const& files, std::string_view path)
{
    auto bytes = files.read(path);
    if (!bytes) {
        quelvara_base::log::warn(kDialogTables2004Log, "{}: not found, read as empty", path);
        return {};
    }
    // The bytes are moved out of the optional, which avoids copying the whole file.
    return std::move(*bytes);
}

} // namespace

std::string dial_path_2004(std::string_view text_language) { return fmt::format("loc/text/{}/dial.txt", text_language); }

quelvara3_data::tidefall2004_dialog::Dialogs2004 load_dialogs_2004(quelvara3_data::Q3Files const& files, std::string_view text_language)
{
    namespace d = quelvara3_data::tidefall2004_dialog;
    auto const info = read_or_empty(files, "scenar/info.txt");
    auto const dial = read_or_empty(files, dial_path_2004(text_language));
    auto const com = read_or_empty(files, "scenar/com.txt");
    auto table = d::Dialogs2004::build(d::parse_info_2004(info), quelvara3_data::dialog::parse_dial_2004(dial), d::parse_com_2004(com));
    if (!table.issues.empty())
        quelvara_base::log::warn(kDialogTables2004Log, "dialogue tables: {} lines without a character or a match", table.issues.size());
    return table;
}

void tell_lacking_dialogue_2004(quelvara3_data::Q3Files const& files, std::string_view text_language, std::int32_t dialogue)
{
    auto const path = dial_path_2004(text_language);
    auto const bytes = files.read_quietly(path);
    if (!bytes || bytes->empty())
        return;
    // The dialogues are listed in order of their numbers, so a copy cut
    // between two lines lacks those after the last it holds, whatever their
    // speakers.
    auto const lines = quelvara3_data::dialog::parse_dial_2004(*bytes);
    // The highest group is searched for over all lines, so the result does not depend on their
    // order in the file.
    auto const last = std::ranges::max_element(lines, {}, &quelvara3_data::dialog::DialLine::group);
    // With 120 as the highest group, dialogue 90 returns silently and dialogue 121 posts the
    // notice. A file that has bytes but yields no lines gives end(), and then the notice is posted
    // for whatever number was asked.
    if (last != lines.end() && dialogue <= last->group)
        return;
    quelvara_base::post_notice(quelvara3_data::lacking_notice(files.shown(path), fmt::format("dialogue {}", dialogue),
        fmt::format("a line reading \"Dial {}\" stands for that dialogue", dialogue)));
}

} // namespace quelvara3_engine::tidefall2004
