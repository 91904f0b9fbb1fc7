// Game 5's files that the player is told of.
#include "quelvara3_engine/quelvara5/game_files.h"

#include "quelvara3_data/files.h"

#include <fmt/format.h>

namespace quelvara3_engine::quelvara5_play {

using quelvara_base::FileNotice;
using quelvara_base::Trouble;

std::optional<quelvara_data::ByteVec> read_told(quelvara_data::FileSource const& files, std::string const& path, std::string_view outcome)
{
    auto bytes = files.read(path);
    if (!bytes) {
        if (auto const reason = quelvara3_data::refusal_of(files, path))
            quelvara_base::post_notice(FileNotice::game_file(path, quelvara_base::trouble_of(*reason), std::string(outcome)));
    }
    return bytes;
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
    auto bytes = read_told(files, path, outcome);
    if (!bytes)
        return std::unexpected(quelvara3_data::refusal_of(files, path) ? fmt::format("{}: cannot be read", path) : fmt::format("{}: not found", path));
    if (bytes->empty()) {
        tell_unusable(path, Trouble::Empty, {}, outcome);
        return std::unexpected(fmt::format("{}: empty", path));
    }
    auto bank = spr::Bank::parse(*bytes, true);
    if (!bank) {
        auto const refusal = spr::parse_whole(*bytes, true).error();
        tell_unusable(path, refusal.trouble, refusal.detail, outcome);
        return std::unexpected(fmt::format("{}: {}", path, refusal.detail));
    }
    // A bank cut past its header parses and shows its sprites as far as
    // they go, as the game always did; the player is told all the same.
    if (auto const cut = bank->cut())
        tell_unusable(path, Trouble::Cut, spr::message(*cut), "it shows only as far as it goes");
    return std::move(*bank);
}

} // namespace quelvara3_engine::quelvara5_play
