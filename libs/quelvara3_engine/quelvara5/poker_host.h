// The poker table's host over the game manager: script code run at once or
// as a task through the manager's Lua state, the manager's business, the
// stage's shared random generator and the menu strings.
#pragma once

#include "quelvara3_engine/quelvara5/poker.h"

#include "quelvara5_script/game.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::quelvara5_play {

using quelvara5_poker::Value;

// The next draw, 0 to 32767, of game 5's generator over its state.
std::uint32_t draw_from(std::uint32_t& seed);

class PokerHost final : public quelvara5_poker::Host {
public:
    using Strings = std::function<std::string(std::string_view key)>;

    // `seed` is the stage's random state, shared with its sprites and music;
    // `strings` looks up the menu string tables.
    PokerHost(quelvara5_script::game::Game& game, std::uint32_t& seed, Strings strings);

    std::vector<Value> call(std::string_view code, std::optional<std::vector<Value>> args, std::size_t n) override;
    void run(std::string_view code, std::optional<std::vector<Value>> args) override;
    bool busy() override;
    std::uint32_t rand() override;
    std::string string(std::string_view key) override;

    // The warnings logged so far, oldest first (also sent to the log).
    std::vector<std::string> const& warnings() const { return m_warnings; }

private:
    void warn(std::string text);

    quelvara5_script::game::Game& m_game;
    std::uint32_t& m_seed;
    Strings m_strings;
    std::vector<std::string> m_warnings;
};

} // namespace quelvara3_engine::quelvara5_play
