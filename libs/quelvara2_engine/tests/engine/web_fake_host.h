// A made-up spider web for the web's tests: the views of its rings and
// spokes with their positions and moves, its layout file, and a host that
// records what the web asks of the engine.
#pragma once

#include "quelvara2_engine/engine/puzzles/web/web.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace web_fixture {

using namespace quelvara2_engine::engine::web;

// The view on ring r (1 outer to 4) at spoke s, as the web numbers them.
inline std::int32_t view_at(std::int32_t ring, std::int32_t spoke)
{
    static constexpr std::int32_t kFirst[] = { 201, 217, 233, 249 };
    return kFirst[ring - 1] + (spoke + ring - 1) % 16;
}

// Rings 100 units apart, spokes every 22.5 degrees, the web flat.
inline std::vector<Vec3> points()
{
    std::vector<Vec3> out(65);
    for (std::int32_t r = 1; r <= 4; ++r)
        for (std::int32_t s = 0; s < 16; ++s) {
            double const radius = (5 - r) * 100.0;
            double const angle = s * 3.141592653589793 / 8.0;
            out[static_cast<std::size_t>(view_at(r, s) - 201)] = Vec3 { static_cast<float>(std::round(radius * std::cos(angle))),
                static_cast<float>(std::round(radius * std::sin(angle))), 0.0f };
        }
    return out;
}

// Along the ring both ways, in and out along the spoke; ring 4 leads to the centre.
inline std::map<std::int32_t, std::vector<std::int32_t>> moves()
{
    std::map<std::int32_t, std::vector<std::int32_t>> out;
    for (std::int32_t r = 1; r <= 4; ++r)
        for (std::int32_t s = 0; s < 16; ++s) {
            auto& d = out[view_at(r, s)];
            d = { view_at(r, (s + 15) % 16), view_at(r, (s + 1) % 16), r == 4 ? 265 : view_at(r + 1, s) };
            if (r > 1)
                d.push_back(view_at(r - 1, s));
        }
    // Only the first view leads off the web.
    out[201].insert(out[201].end(), { 198, 200 });
    for (std::int32_t s = 0; s < 16; ++s)
        out[265].push_back(view_at(4, s));
    out[198] = { 201 };
    return out;
}

// "pz_araig/toile.vue" as the original's exporter lays it out: the
// rotation and the position in one row, one blank apart.
inline std::string vue_text(std::vector<Vec3> const& pts, std::int32_t first_number = 201)
{
    std::string out = "// toile\n";
    for (std::size_t k = 0; k < pts.size(); ++k)
        out += fmt::format("frame {}\n{{\n  [1 0 0 0 1 0 0 0 1 {} {} {}]\n}}\n", first_number + static_cast<std::int32_t>(k), pts[k].x, pts[k].y, pts[k].z);
    return out;
}

inline std::vector<std::uint8_t> bytes(std::string const& s) { return { s.begin(), s.end() }; }

class FakeHost : public WebHost {
public:
    std::map<std::string, std::int32_t, std::less<>> vars;
    std::vector<std::string> runs;
    std::vector<std::string> queued;
    std::set<std::string, std::less<>> bag;
    std::map<std::string, std::int32_t, std::less<>> objects { { "EPEE", 11 }, { "PLUME", 12 }, { "CHENILLE", 13 }, { "SAUTERELLE", 14 },
        { "CRANE_ARAIG2", 15 } };
    std::int32_t in_hand = 0;
    std::vector<std::string> held;
    std::int32_t current = 201;
    bool yu = true;
    std::map<std::int32_t, std::vector<std::int32_t>> links = moves();
    std::vector<std::int32_t> views_set;
    std::int32_t pending_moves = 0;
    std::int32_t key = 1;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files { { "pz_araig/toile.vue", bytes(vue_text(points())) } };
    std::set<Slot> missing_models;
    float frames = 10.0f;
    std::vector<Slot> loads;
    std::vector<std::string> fatals;
    std::vector<std::string> warnings;

    std::int32_t var(std::string_view name) override
    {
        auto it = vars.find(name);
        return it == vars.end() ? 0 : it->second;
    }
    void run(std::string_view command) override { runs.emplace_back(command); }
    void run_after(std::string_view command) override { queued.emplace_back(command); }
    bool in_bag(std::string_view object) override { return bag.contains(object); }
    std::int32_t object_id(std::string_view object) override
    {
        auto it = objects.find(object);
        return it == objects.end() ? -1 : it->second;
    }
    std::int32_t hand() override { return in_hand; }
    void hold(std::string_view object) override { held.emplace_back(object); }
    std::int32_t view() override { return current; }
    bool view_is_yu() override { return yu; }
    std::optional<std::vector<std::int32_t>> destinations(std::int32_t v) override
    {
        auto it = links.find(v);
        if (it == links.end())
            return std::nullopt;
        return it->second;
    }
    void set_view_now(std::int32_t v) override
    {
        current = v;
        views_set.push_back(v);
    }
    void move_pending() override { ++pending_moves; }
    std::int32_t mode() override { return key; }
    void set_mode(std::int32_t m) override { key = m; }
    std::optional<std::vector<std::uint8_t>> read_3d(std::string_view name) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<ModelRef> load_model(Slot slot) override
    {
        loads.push_back(slot);
        if (missing_models.contains(slot))
            return std::nullopt;
        return ModelRef { nullptr, frames };
    }
    void fatal(std::string const& message) override { fatals.push_back(message); }
    void warn(std::string const& message) override { warnings.push_back(message); }
    std::uint8_t fpu() override { return 0; }

    // The stage variables as the script holds them for stage 1 to 4.
    void at_stage(std::int32_t stage)
    {
        vars["finaraign1"] = stage > 1 ? 1 : 0;
        vars["finaraign2"] = stage > 2 ? 1 : 0;
        vars["finaraign3"] = stage > 3 ? 1 : 0;
    }
};

} // namespace web_fixture
