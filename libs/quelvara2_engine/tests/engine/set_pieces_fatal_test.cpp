// The fatal errors of the turtles, the statue room, the skull niche and the
// labyrinth of souls when the definitions lack their names, the view lacks
// their animations, or a cell sees more souls than a view holds: the
// original's texts, handed to the script, and never a crash.
#include "quelvara2_engine/engine/engine.h"

#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

namespace engine_set_pieces_fatal_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;

std::array<std::uint32_t, 12> soul_state(std::uint32_t first, std::uint32_t second)
{
    std::array<std::uint32_t, 12> s {};
    s[0] = 'A';
    s[1] = first;
    s[2] = second;
    return s;
}

// A world whose views are named like the set pieces' rooms; the game
// starts in view 1.
struct Rooms : Installation {
    fx::DefNamesWriter defs = quelvara2_engine::script::testing::definitions(false);

    Rooms()
    {
        install["scenar/chapi000.con"] = fx::chapter_script({ "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT" });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        for (auto [warp, view] : { std::pair { "v1.hnm", 1 }, { "ch040.hnm", 40 }, { "ss006.hnm", 6 }, { "ir041.hnm", 41 }, { "la024.hnm", 24 } }) {
            world.views.push_back({ warp, view, {}, {} });
            disc[std::string("datas_q2/warp/") + warp] = fx::warp_film();
        }
    }

    std::unique_ptr<Engine> entered(std::uint32_t view)
    {
        install["scenar/defnames.con"] = defs.bytes();
        auto e = started();
        e->run_command(fmt::format("(VUE={})", view));
        EXPECT_EQ(e->world().view, view);
        return e;
    }
};

std::optional<std::string> first_fatal(Engine const& e)
{
    auto fatal = events_of<event::Fatal>(e);
    return fatal.empty() ? std::nullopt : std::optional(fatal[0].text);
}

TEST(Q2SetPieceFatal, MissingNamesAndAnimationsAreTheOriginalsFatalErrors)
{
    struct Case {
        char const* what;
        std::uint32_t view;
        std::vector<std::string> characters;
        std::vector<std::string> objects;
        std::string text; // "{}": the id of the first added character
    };
    std::vector<std::string> const figurines { "FIGURINE1", "FIGURINE2", "FIGURINE3", "FIGURINE4", "FIGURINE5" };
    Case const cases[] = {
        { "the ring's name", 40, {}, {}, "DefName_GetIdName: Nom de #OBJETS# inconnu:ANNEAU_GRAVE" },
        { "the ring's animation", 40, {}, { "ANNEAU_GRAVE,0" }, "find_num_spw_anneau() !!" },
        { "a statue's name", 6, {}, { "COFFRE_CHINE,0" }, "DefName_GetIdName: Nom de #PERSONNAGES# inconnu:FIGURINE1" },
        { "a statue's animation", 6, figurines, { "COFFRE_CHINE,0", "OB_FIG6HERBE,0" },
            "QvlSpw_find_index(): vue 6 ! QvlSpw_find_index({}) introuvable" },
        { "the niche's name", 41, {}, {}, "DefName_GetIdName: Nom de #OBJETS# inconnu:CRANE_SPRITE" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Rooms g;
        auto const first_character = static_cast<std::int32_t>(g.defs.characters.size());
        g.defs.characters.insert(g.defs.characters.end(), c.characters.begin(), c.characters.end());
        g.defs.objects.insert(g.defs.objects.end(), c.objects.begin(), c.objects.end());
        // The statue room's chest stands in its view, as the room's entry needs.
        if (auto chest = std::find(g.defs.objects.begin(), g.defs.objects.end(), "COFFRE_CHINE,0"); chest != g.defs.objects.end()) {
            std::array<std::uint32_t, 12> state {};
            state[0] = 'A';
            state[1] = 1;
            state[2] = 6;
            g.world.entities.push_back({ "COFFRE", "COFF", static_cast<std::int32_t>(chest - g.defs.objects.begin()), 2, { state } });
            g.disc["datas_q2/spw/COFFA1006000.spw"] = fx::spw_bytes(5);
        }
        auto e = g.entered(c.view);
        EXPECT_EQ(first_fatal(*e), fmt::format(fmt::runtime(c.text), first_character));
        // The tick meets the turtle's error again; the script keeps the first.
        e->tick();
        (void)e->puzzle_tick();
        EXPECT_EQ(events_of<event::Fatal>(*e).size(), 1u);
    }
}

TEST(Q2SetPieceFatal, MoreSoulsThanAViewHoldsAreTheEnginesFatalError)
{
    // View 24 sees every kind of soul of letters a and c: eight souls "1a"
    // of five states make forty candidates, three of them dropped.
    Rooms g;
    g.defs.characters.push_back("AME1");
    auto const owner = static_cast<std::int32_t>(g.defs.characters.size() - 1);
    for (int k = 0; k < 8; ++k) {
        std::string const code = fmt::format("S{:03}", k);
        fx::WamEntity soul { "1a", code, owner, 1, {} };
        for (auto [first, second] : { std::pair { 3u, 510u }, { 2u, 510u }, { 1u, 509u }, { 2u, 509u }, { 1u, 510u } }) {
            soul.states.push_back(soul_state(first, second));
            g.disc[fmt::format("datas_q2/spw/{}A{}{:03}000.spw", code, first, second)] = fx::spw_bytes(4);
        }
        g.world.entities.push_back(soul);
    }
    auto e = g.entered(24);
    EXPECT_EQ(first_fatal(*e), "pz_ames_entree_warp spw overflow");
    EXPECT_EQ(e->anims().slots.size(), kMaxAnims);
    EXPECT_EQ(e->puzzle_key(), 3);
    for (int pass = 0; pass < 50; ++pass)
        (void)e->puzzle_tick();
}

} // namespace

} // namespace engine_set_pieces_fatal_test
