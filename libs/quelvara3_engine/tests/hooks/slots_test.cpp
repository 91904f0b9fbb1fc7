// The place hooks' slot helpers on view 7 of the generated screens folder
// (the guide's two character slots, the lamp's object slot and the door's
// click-zone slot, whose owner id equals the guide's), and the puzzle banks
// chosen by the screen width.
#include "quelvara3_engine/hooks/slots.h"

#include "screens_world.h"

#include <gtest/gtest.h>

namespace hooks_slots_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::screens_world;
namespace pa = quelvara3_engine::place_anim;

constexpr std::int32_t kGuide = 1; // character; the door zone has the same id
constexpr std::int32_t kLampe = 2; // object
constexpr std::int32_t kAnimView = 7;

// The index of a found slot in the view's list, -1 for none.
std::int32_t index_of(Game const& g, pa::Slot const* slot)
{
    if (!slot)
        return -1;
    return static_cast<std::int32_t>(slot - g.slots().slots().data());
}

TEST(Q3Slots, FirstAndNthSlotCountOnlyTheSameOwnerKind)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    g.load_slots(kAnimView, {});
    ASSERT_EQ(g.slots().slots().size(), 4u); // guide A1, guide A2, lamp, door
    auto script = w.script();
    hooks::Hx hx { g, *script };
    struct Case {
        std::int32_t id;
        std::int32_t k; // -1: first_slot
        std::int32_t index;
    };
    Case const cases[] = {
        { kGuide, -1, 0 }, // the first of any kind
        { kGuide, 0, 0 },
        { kGuide, 1, 1 },  // the guide's second character slot
        { kGuide, 2, -1 }, // the door is the first of its own kind, not the third
        { kLampe, -1, 2 },
        { kLampe, 0, 2 },
        { kLampe, 1, -1 },
        { -1, -1, -1 }, // a missing name finds nothing
        { -1, 0, -1 },
        { 99, 0, -1 },
    };
    for (auto const& c : cases) {
        auto const* slot = c.k < 0 ? hooks::first_slot(hx, c.id) : hooks::nth_slot(hx, c.id, c.k);
        EXPECT_EQ(index_of(g, slot), c.index) << c.id << " " << c.k;
    }
    // Whichever slot comes first in the list, a door slot of kind 3 still
    // counts as the first of its kind.
    EXPECT_EQ(hooks::nth_slot(hx, kGuide, -1), nullptr);
}

TEST(Q3Slots, RestartStopStartAndEnd)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started(4.5);
    g.load_slots(kAnimView, {});
    auto script = w.script();
    hooks::Hx hx { g, *script };
    auto* slot = hooks::nth_slot(hx, kGuide, 1);
    ASSERT_NE(slot, nullptr);
    slot->frame = 3;
    slot->clickable = 1;
    slot->start = 0.25;
    hooks::restart_slot(hx, *slot);
    EXPECT_EQ(slot->frame, 0);
    EXPECT_EQ(slot->clickable, 0);
    EXPECT_EQ(slot->playing, 1);
    EXPECT_EQ(slot->start, hx.now());
    slot->frame = 2;
    hooks::stop_slot(*slot);
    EXPECT_EQ(slot->playing, 0);
    EXPECT_EQ(slot->frame, 2);
    hooks::start_slot(*slot);
    EXPECT_EQ(slot->playing, 1);
    EXPECT_EQ(slot->frame, 2);

    struct Case {
        std::int32_t playing;
        bool ended;
        std::int32_t playing_after;
        bool ended_after;
    };
    Case const cases[] = { { 1, true, 0, false }, { 1, false, 1, false }, { 0, true, 0, true }, { 2, true, 2, true } };
    for (auto const& c : cases) {
        slot->playing = c.playing;
        slot->ended = c.ended;
        hooks::stop_slot_if_ended(*slot);
        EXPECT_EQ(slot->playing, c.playing_after) << c.playing << " " << c.ended;
        EXPECT_EQ(slot->ended, c.ended_after) << c.playing << " " << c.ended;
    }
}

TEST(Q3Slots, WidthBankNamesTheFileOfTheScreenWidth)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    auto script = w.script();
    hooks::Hx hx { g, *script };
    ASSERT_EQ(hx.width(), 800);
    quelvara3_engine::core::draw::SharedBank bank;
    std::string name = "old";
    EXPECT_TRUE(hooks::load_width_bank(hx, "CarteTour", hooks::WidthExt::Upper, bank, name));
    EXPECT_NE(bank, nullptr);
    EXPECT_EQ(name, "spr\\CarteTour800.spr");
    // A missing file drops the bank held and still names the file.
    EXPECT_TRUE(hooks::load_width_bank(hx, "Absent", hooks::WidthExt::Lower, bank, name));
    EXPECT_EQ(bank, nullptr);
    EXPECT_EQ(name, "spr\\Absent800.spr");
    EXPECT_TRUE(logged(g, "spr/Absent800.spr: not found"));
}

} // namespace

} // namespace hooks_slots_test
