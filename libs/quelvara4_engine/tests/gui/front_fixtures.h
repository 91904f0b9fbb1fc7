// What the front end's tests share: a save store in memory and the pointer
// clicking a named button of one of the front end's layers.
#pragma once

#include "quelvara4_engine/gui/front.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace front_fixtures {

namespace menus = quelvara4_engine::menus;

// Saves by name with their played time (none: unreadable).
struct MemStore final : quelvara4_engine::saves::SaveStore {
    std::map<std::string, std::optional<double>, std::less<>> saves;

    bool exists(std::string_view slot) const override { return saves.contains(slot); }
    std::optional<double> played_time(std::string_view slot) const override
    {
        auto it = saves.find(slot);
        return it == saves.end() ? std::nullopt : it->second;
    }
    void delete_save(std::string_view slot) override
    {
        if (auto it = saves.find(slot); it != saves.end())
            saves.erase(it);
    }
    std::optional<std::string> save(quelvara4_script::runtime::Script&, std::string_view) override { return "not here"; }
    std::expected<quelvara4_script::runtime::Script, std::string> load(std::string_view) override
    {
        return std::unexpected(std::string("not here"));
    }
};

inline constexpr double kWidth = 640;
inline constexpr double kHeight = 480;

// The centre of the first node of the name in the first layer that has it,
// in window pixels; none when no shown layer has it.
inline std::optional<std::pair<double, double>> centre_of(menus::Front& front, std::string_view name)
{
    front.layout(kWidth, kHeight);
    for (auto [layer, screen] : front.layers())
        if (auto i = screen->tree.find(name)) {
            auto const& c = screen->tree.node(*i).laid_out_centre;
            return std::pair { kWidth / 2 + c[0], kHeight / 2 + c[1] };
        }
    return std::nullopt;
}

// Presses and releases the pointer on the named button; false when it is
// not shown.
inline bool click(menus::Front& front, MemStore& store, std::string_view name, double now)
{
    auto at = centre_of(front, name);
    if (!at)
        return false;
    front.hover(kWidth, kHeight, false, at->first, at->second, now);
    front.press(kWidth, kHeight, at->first, at->second);
    front.release(kWidth, kHeight, store, at->first, at->second, now);
    return true;
}

inline std::vector<std::string> described(std::vector<menus::FrontAction> const& actions)
{
    std::vector<std::string> out;
    for (auto const& a : actions)
        out.push_back(a.describe());
    return out;
}

} // namespace front_fixtures
