// Reading a file of game data by a name that comes from the data itself:
// names with a ".." piece would leave their folder and are read as missing;
// and telling the player of a game file that cannot be used.
#pragma once

#include "quelvara2_data/files.h"
#include "quelvara2_data/spr.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_codecs/decode_error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_engine::engine {

// False for a file name from game data with a ".." piece: such a name
// would leave its folder, and is read as missing.
bool stays_in_folder(std::string_view name);
// The file of game data, when its name stays in its folder. A file that is
// there but cannot be read, or that is empty, is told to the player
// (post_notice) with its reason; a missing one is left to the caller.
std::optional<std::vector<std::uint8_t>> read_game_file(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name);

// The game path as the game's own messages write it ("datas_q2\\warp\\v.hnm").
std::string shown_path(quelvara2_data::Folder kind, std::string_view name);

// What is wrong with a file of game data that could not be used: Empty when
// it was read with no bytes, `trouble` when it was read whole (`read_size`),
// else the reader's reason when the installation or a disc lists it, and
// NotFound only when none does.
quelvara_base::Trouble trouble_of_file(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name,
    std::optional<std::size_t> read_size = std::nullopt, quelvara_base::Trouble trouble = quelvara_base::Trouble::NotValid);

// The reader's reason in the player's words for a file that could not be
// read though it is there; empty when it is missing.
std::string unreadable_words(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name);

// Posts the notice of a game file that cannot be used (trouble_of_file),
// with the decoder's words; the game goes on without it.
void tell_unusable(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name,
    std::optional<std::size_t> read_size = std::nullopt, quelvara_base::Trouble trouble = quelvara_base::Trouble::NotValid, std::string detail = {});
// The same for a film or sound the codec refused: cut short when the codec
// ran out of bytes, else not valid data with the codec's words.
void tell_decode_failure(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name, std::size_t read_size,
    quelvara_codecs::DecodeError const& error);

// An APC sound whose header counts more samples than its data part holds
// was cut: decode_apc alone would give the samples that are left, a
// shorter sound. Tells it (cut short, with what it lacks) and gives true;
// false for a whole sound, or bytes that are no APC file. `header` is the
// file's first bytes (32 are enough), `file_size` its whole size.
bool tell_cut_apc(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name, std::span<const std::uint8_t> header,
    std::uint64_t file_size);

// The same for a file read (or not) that could not be used, unless it is
// simply missing, which the caller's own log line tells.
void tell_if_there(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name,
    std::optional<std::vector<std::uint8_t>> const& read);

// The sprite bank of the folder read as `bytes`, or none: a bank that is
// there but cannot be used (cut short, empty, of another kind, or not read)
// is told to the player with its reason; a missing one is left to the
// caller's log.
std::optional<quelvara2_data::spr::SprBank> whole_bank(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name,
    std::optional<std::vector<std::uint8_t>> const& bytes);

} // namespace quelvara2_engine::engine
