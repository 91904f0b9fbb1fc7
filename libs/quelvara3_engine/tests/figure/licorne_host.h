// A licorne::Host that records what the board asks of it, one line per
// call ("load x", "play x", "stop x", "cmd x"), and answers `playing` for a
// sound played and not stopped since.
#pragma once

#include "quelvara3_engine/figure/board.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace licorne_test {

class RecordingHost : public quelvara3_engine::licorne::Host {
public:
    std::vector<std::string> calls;
    std::vector<std::string> commands;
    std::set<std::string, std::less<>> sounding;

    void load(std::string_view sound) override { calls.push_back("load " + std::string(sound)); }
    void play(std::string_view sound) override
    {
        calls.push_back("play " + std::string(sound));
        sounding.insert(std::string(sound));
    }
    void stop(std::string_view sound) override
    {
        calls.push_back("stop " + std::string(sound));
        sounding.erase(std::string(sound));
    }
    bool playing(std::string_view sound) override { return sounding.contains(sound); }
    void command(std::string_view text) override
    {
        calls.push_back("cmd " + std::string(text));
        commands.emplace_back(text);
    }

    std::size_t count(std::string const& call) const { return static_cast<std::size_t>(std::ranges::count(calls, call)); }
};

} // namespace licorne_test
