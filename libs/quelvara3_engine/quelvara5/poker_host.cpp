// The poker table's host over the game manager.
#include "quelvara3_engine/quelvara5/poker_host.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara3_engine::quelvara5_play {

namespace {

constexpr std::string_view kPokerHostLog = "quelvara3_engine::quelvara5_play";

} // namespace

std::uint32_t draw_from(std::uint32_t& seed)
{
    // The state advances in place, and unsigned overflow wraps modulo 2^32 as the generator needs.
    // Seed 1 becomes 2745024, whose bits 16 to 30 give a draw of 41.
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
}

// The game and the seed are kept by reference, so both must outlive the host, and each draw moves
// the caller's own state on.
PokerHost::PokerHost(quelvara5_script::game::Game& game, std::uint32_t& seed, Strings strings)
    : m_game(game)
    , m_seed(seed)
    , m_strings(std::move(strings))
{
}

void PokerHost::warn(std::string text)
{
    quelvara_base::log::warn(kPokerHostLog, "{}", text);
    // The move comes after the logging because it leaves `text` unspecified.
    m_warnings.push_back(std::move(text));
}

std::vector<Value> PokerHost::call(std::string_view code, std::optional<std::vector<Value>> args, std::size_t n)
{
    auto values = m_game.script().one_shot(code, std::move(args), n);
    if (!values) {
        warn(fmt::format("poker: {}", quelvara_base::utf8_lossy(values.error())));
        // A failed script still yields `n` default values, so callers can index the result
        // unchecked.
        return std::vector<Value>(n);
    }
    // Pads a short result or cuts a long one to exactly `n`.
    values->resize(n);
    return std::move(*values);
}

void PokerHost::run(std::string_view code, std::optional<std::vector<Value>> args)
{
    if (!m_game.run_one_shot(code, std::move(args)))
        warn(fmt::format("poker: {}: not run", quelvara_base::utf8_lossy(code)));
}

bool PokerHost::busy() { return !m_game.runs().empty() || !m_game.transitions().empty(); }

std::uint32_t PokerHost::rand() { return draw_from(m_seed); }

// Without a lookup function each key gives an empty text.
std::string PokerHost::string(std::string_view key) { return m_strings ? m_strings(key) : std::string(); }

} // namespace quelvara3_engine::quelvara5_play
