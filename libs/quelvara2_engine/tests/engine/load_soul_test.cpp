// Loading a set piece's entity state into a new animation slot of the view:
// the slot, its source and next state, the sprite-load event, refused file
// names and the view's limit of 34 animations.
#include "quelvara2_engine/engine/engine.h"

#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace engine_load_soul_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;

std::array<std::uint32_t, 12> state(char letter, std::uint32_t number, std::uint32_t view, std::string_view next = {})
{
    std::array<std::uint32_t, 12> s {};
    s[0] = std::uint8_t(letter);
    s[1] = number;
    s[2] = view;
    for (std::size_t b = 0; b < next.size(); ++b)
        s[4 + b / 4] |= std::uint32_t(std::uint8_t(next[b])) << (8 * (b % 4));
    s[6] = 1;
    s[9] = 0;
    return s;
}

// View 1 of "chine.wam" with no animation of its own; the entities' states
// name view 510, so that only a set piece loads them.
struct Souls : Installation {
    Souls()
    {
        auto defs = quelvara2_engine::script::testing::definitions(false);
        install["scenar/defnames.con"] = defs.bytes();
        install["scenar/chapi000.con"] = fx::chapter_script({ "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT" });
        world.views.push_back({ "la001.hnm", 1, {}, {} });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/la001.hnm"] = fx::warp_film();
        // 0: a character soul whose first state hands over to its second.
        world.entities.push_back({ "1a", "AME1", 3, 1, { state('A', 3, 510, "B3"), state('B', 3, 510) } });
        disc["datas_q2/spw/AME1A3510000.spw"] = fx::spw_bytes(5);
        disc["datas_q2/spw/AME1B3510000.spw"] = fx::spw_bytes(4);
        // 1: an object: its sprite number is the parameter of TORCH.
        world.entities.push_back({ "1b", "AME2", 2, 2, { state('A', 2, 509) } });
        disc["datas_q2/spw/AME2A2509000.spw"] = fx::spw_bytes(3);
        // 2: its file is missing; 3: its file is no animated sprite.
        world.entities.push_back({ "1c", "AME3", 1, 1, { state('A', 1, 510) } });
        world.entities.push_back({ "1d", "AME4", 1, 1, { state('A', 1, 509) } });
        disc["datas_q2/spw/AME4A1509000.spw"] = fx::bytes_of("not a sprite");
        // 4: a stem that leaves the sprite folder, with a file where it leads.
        world.entities.push_back({ "1a", "..\\", 1, 1, { state('A', 2, 510) } });
        disc["datas_q2/A2510000.spw"] = fx::spw_bytes(2);
    }
};

std::vector<event::Puzzle> loads(Engine const& e)
{
    std::vector<event::Puzzle> out;
    for (auto const& p : events_of<event::Puzzle>(e))
        if (p.step == event::PuzzleStep::SpriteLoad)
            out.push_back(p);
    return out;
}

TEST(Q2LoadSoul, LoadsTheStateIntoANewSlot)
{
    struct Case {
        std::size_t entity;
        std::size_t state;
        char const* name;
        std::int32_t kind;
        std::int32_t id;
        std::int32_t sprite;
        std::int32_t end;
        std::optional<RecordRef> successor;
    };
    Case const cases[] = {
        { 0, 0, "AME1A3510000.SPW", 1, 3, 0, 5, RecordRef { 0, 1 } },
        { 0, 1, "AME1B3510000.SPW", 1, 3, 0, 4, std::nullopt },
        { 1, 0, "AME2A2509000.SPW", 2, 2, 7, 3, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Souls().started();
        ASSERT_TRUE(e->anims().slots.empty());
        auto slot = e->load_soul(c.entity, c.state);
        ASSERT_EQ(slot, std::optional<std::size_t>(0));
        auto const& s = e->anims().slots[0];
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.sprite, c.sprite);
        EXPECT_EQ(s.end, c.end);
        EXPECT_EQ(s.params[1], std::int32_t(Souls().world.entities[c.entity].states[c.state][1]));
        EXPECT_EQ(s.origin, (RecordRef { c.entity, c.state }));
        EXPECT_EQ(s.successor, c.successor);
        EXPECT_EQ(loads(*e), (std::vector<event::Puzzle> { { event::PuzzleStep::SpriteLoad, 0, 1, 0, c.name } }));
        // A second load is a second slot.
        EXPECT_EQ(e->load_soul(c.entity, c.state), std::optional<std::size_t>(1));
    }
}

TEST(Q2LoadSoul, StatesAndFilesThatCannotBeLoadedGiveNoSlot)
{
    struct Case {
        char const* what;
        std::size_t entity;
        std::size_t state;
        std::vector<event::Puzzle> events;
    };
    using event::PuzzleStep;
    Case const cases[] = {
        { "no such entity", 9, 0, {} },
        { "no such state", 1, 1, {} },
        { "the file is missing", 2, 0, { { PuzzleStep::SpriteLoad, 0, 0, 0, "AME3A1510000.SPW" } } },
        { "the file is no sprite", 3, 0, { { PuzzleStep::SpriteLoad, 0, 0, 0, "AME4A1509000.SPW" } } },
        // The world's stem would lead out of the sprite folder: read as missing.
        { "the name leaves its folder", 4, 0, { { PuzzleStep::SpriteLoad, 0, 0, 0, "..\\A2510000.SPW" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = Souls().started();
        EXPECT_EQ(e->load_soul(c.entity, c.state), std::nullopt);
        EXPECT_TRUE(e->anims().slots.empty());
        EXPECT_EQ(loads(*e), c.events);
        EXPECT_TRUE(events_of<event::Fatal>(*e).empty());
    }
}

TEST(Q2LoadSoul, TheThirtyFifthAnimationIsTheEnginesFatalError)
{
    auto e = Souls().started();
    for (std::size_t k = 0; k < kMaxAnims; ++k)
        ASSERT_EQ(e->load_soul(0, 1), std::optional<std::size_t>(k));
    EXPECT_EQ(e->load_soul(1, 0), std::nullopt);
    EXPECT_EQ(e->anims().slots.size(), kMaxAnims);
    auto fatal = events_of<event::Fatal>(*e);
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0].text, "QvlSpw_load(): n>MAX_SPW_VISIBLES for :AME2A2509000.SPW");
}

} // namespace

} // namespace engine_load_soul_test
