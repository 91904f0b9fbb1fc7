// Game 5's files that the player is told of. A file that is there but that
// the reader refuses, or one read whole that is not data of its kind, is
// posted as a notice naming it (once per run): most callers go on without
// the file, and the player would otherwise meet a missing cursor, menu word
// or subtitle with no reason given.
#pragma once

#include "quelvara3_data/spr.h"
#include "quelvara4_data/texts.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_data/files.h"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelvara3_engine::quelvara5_play {

// The file's bytes. One that is there but refused is told with the reader's
// reason and `outcome` (what the game does without it); an absent file is
// not told, since many are looked for that may rightly be absent.
std::optional<quelvara_data::ByteVec> read_told(quelvara_data::FileSource const& files, std::string const& path, std::string_view outcome);

// Tells a file that was read but cannot be used: `why` is the reader's own
// words, `outcome` what the game does without it.
void tell_unusable(std::string const& path, quelvara_base::Trouble trouble, std::string_view why, std::string_view outcome);

// A sprite bank read through `read_told`; one that does not parse is told
// too, and so is one cut short past its header, which is kept (its sprites
// show as far as they go). The error is the log's line for it.
std::expected<quelvara3_data::spr::Bank, std::string> read_bank_told(quelvara_data::FileSource const& files, std::string const& path,
    std::string_view outcome);

// A text file (XML) read through `read_told` and parsed; one that is empty
// or does not parse is told too, and the game goes on without it.
template<class Parsed>
std::optional<Parsed> read_text_told(quelvara_data::FileSource const& files, std::string const& path, std::string_view outcome,
    std::expected<Parsed, quelvara4_data::texts::TextError> (*parse)(std::span<const std::uint8_t>))
{
    auto bytes = read_told(files, path, outcome);
    if (!bytes)
        return std::nullopt;
    if (bytes->empty()) {
        tell_unusable(path, quelvara_base::Trouble::Empty, {}, outcome);
        return std::nullopt;
    }
    auto parsed = parse(*bytes);
    if (!parsed) {
        tell_unusable(path, quelvara4_data::texts::trouble_of(parsed.error(), bytes->size()), parsed.error().message(), outcome);
        return std::nullopt;
    }
    return std::move(*parsed);
}

} // namespace quelvara3_engine::quelvara5_play
