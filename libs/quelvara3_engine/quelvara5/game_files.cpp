// Game 5's files that the player is told of.
#include "quelvara3_engine/quelvara5/game_files.h"

#include "quelvara3_data/files.h"

#include <fmt/format.h>

namespace quelvara3_engine::quelvara5_play {

using quelvara_base::FileNotice;
using quelvara_base::Trouble;

namespace {

// The bytes, or why a file that is there was refused (told), or neither for
// a file that is not there.
struct Read {
    std::optional<quelvara_data::ByteVec> bytes;
    std::optional<quelvara_base::OpenError> refusal;
};

Read read_telling(quelvara_data::FileSource const& files, std::string const& path, std::string_view outcome)
{
    Read read { files.read(path), std::nullopt };
    if (!read.bytes) {
        read.refusal = quelvara3_data::refusal_of(files, path);
        if (read.refusal)
            quelvara_base::post_notice(FileNotice::game_file(path, quelvara_base::trouble_of(*read.refusal), std::string(outcome)));
    }
    return read;
}

} // namespace

std::optional<quelvara_data::ByteVec> read_told(quelvara_data::FileSource const& files, std::string const& path, std::string_view outcome)
{
    return read_telling(files, path, outcome).bytes;
}

void tell_unusable(std::string const& path, Trouble trouble, std::string_view why, std::string_view outcome)
{
    std::string detail(why);
    if (!outcome.empty())
        detail = detail.empty() ? std::string(outcome) : fmt::format("{}; {}", why, outcome);
    quelvara_base::post_notice(FileNotice::game_file(path, trouble, std::move(detail)));
}

std::expected<quelvara3_data::spr::Bank, std::string> read_bank_told(quelvara_data::FileSource const& files, std::string const& path,
    std::string_view outcome)
{
    namespace spr = quelvara3_data::spr;
    auto read = read_telling(files, path, outcome);
    if (!read.bytes)
        return std::unexpected(fmt::format("{}: {}", path, read.refusal ? "cannot be read" : "not found"));
    if (read.bytes->empty()) {
        tell_unusable(path, Trouble::Empty, {}, outcome);
        return std::unexpected(fmt::format("{}: empty", path));
    }
    auto kept = spr::parse_keeping_cut(*read.bytes, true);
    if (!kept) {
        tell_unusable(path, kept.error().trouble, kept.error().detail, outcome);
        return std::unexpected(fmt::format("{}: {}", path, kept.error().detail));
    }
    // A bank cut past its header parses and shows its sprites as far as
    // they go, as the game always did; the player is told all the same.
    if (kept->cut)
        tell_unusable(path, Trouble::Cut, spr::message(*kept->cut), "it shows only as far as it goes");
    return std::move(kept->bank);
}

} // namespace quelvara3_engine::quelvara5_play
