// The canoe tests' files and host: an in-memory data set and a host that
// records commands, variables, scans and music steps.
#pragma once

#include "quelvara2_engine/canoe/canoe.h"
#include "quelvara_test_support/canoe_set.h"

#include <map>
#include <string>
#include <vector>

namespace canoe_fixture {

namespace cs = quelvara_test_support::canoe_set;
using namespace quelvara2_engine::canoe;

struct MemoryFiles : CanoeFiles {
    cs::Set set;
    explicit MemoryFiles(cs::Set s)
        : set(std::move(s))
    {
    }
    std::optional<std::vector<std::uint8_t>> three_d(std::string_view name) override
    {
        auto it = set.three_d.find(std::string(name));
        if (it == set.three_d.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<SprBank> bank(std::string_view name) override
    {
        auto it = set.banks.find(std::string(name));
        if (it == set.banks.end())
            return std::nullopt;
        auto parsed = SprBank::parse(it->second);
        if (!parsed)
            return std::nullopt;
        return std::move(*parsed);
    }
};

struct RecordingHost : CanoeHost {
    std::vector<std::string> commands;
    std::map<std::string, std::int32_t> vars;
    int scans = 0;
    int music_steps = 0;
    void run_command(std::string_view text) override { commands.emplace_back(text); }
    std::int32_t read_var(std::string_view name) override
    {
        auto it = vars.find(std::string(name));
        return it == vars.end() ? 0 : it->second;
    }
    void write_var(std::string_view name, std::int32_t value) override { vars[std::string(name)] = value; }
    void scan() override { ++scans; }
    void music_step() override { ++music_steps; }
};

// The clicks that undo the load's scramble, given by any player with
// `swap`(a, b) and `right`(square).
template<class P>
void unshuffle(P& player)
{
    player.swap(6, 4);
    player.swap(5, 3);
    player.swap(7, 4);
    player.swap(0, 3);
    player.swap(1, 2);
    for (auto [square, turns] : { std::pair<std::size_t, int> { 0, 1 }, { 1, 2 }, { 2, 3 }, { 4, 1 }, { 5, 2 }, { 6, 3 } })
        for (int i = 0; i < turns; ++i)
            player.right(square);
}

// A point inside square k: its quadrilateral's centre.
inline std::array<std::int32_t, 2> inside(std::size_t k)
{
    auto const& p = square_places()[k];
    return { p.anchor_x + 16, p.anchor_y + 54 };
}

struct Player {
    Canoe& canoe;
    RecordingHost& host;
    std::vector<std::uint16_t> picture = std::vector<std::uint16_t>(kPixels, 0);

    bool frame(std::array<std::int32_t, 2> at, bool left = false, bool right = false, bool escape = false)
    {
        return canoe.frame(host, at[0], at[1], left, right, escape, picture);
    }
    void left(std::size_t square) { frame(inside(square), true); }
    void right(std::size_t square) { frame(inside(square), false, true); }
    void swap(std::size_t a, std::size_t b)
    {
        left(a);
        left(b);
    }
    void unshuffle();
    // Frames with the pointer off the board until the puzzle ends or `limit` passes.
    int run(int limit)
    {
        for (int i = 0; i < limit; ++i)
            if (!frame({ 20, 460 }))
                return i;
        return limit;
    }
};

inline void Player::unshuffle() { canoe_fixture::unshuffle(*this); }

} // namespace canoe_fixture
