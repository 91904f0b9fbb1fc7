// The GUI and boot file states: constants, constructors and the conversion
// of their tables.
#include "fake_engine.h"

namespace quelvara4_script_test {
namespace {

using engine::BootValue;
using engine::GuiKey;
using engine::GuiValue;

// Flags of 0 leave automatic collection on. The check is an EXPECT because the ASSERT macros
// return without a value and cannot be used in a function that returns one.
runtime::GuiState gui(Rig& rig)
{
    auto g = runtime::GuiState::create(rig.handle, 0);
    EXPECT_TRUE(g);
    return std::move(*g);
}

TEST(Q4ScriptGui, ConstantsAndReads)
{
    Rig rig;
    auto g = gui(rig);
    // PanScan and SingleLine exist before any script runs; the chunk copies them to show that they
    // are ordinary numbers, 2 and 1.
    rig.run(g.lua(), "a = PanScan b = SingleLine f = function() end s = 'x' t = {}");
    EXPECT_EQ(g.read("a").value(), BootValue::of_number(2));
    EXPECT_EQ(g.read("b").value(), BootValue::of_number(1));
    // Functions, tables and userdata come back as the name of their type only, while numbers and
    // strings keep their value. A global that is nil reads as no value at all.
    EXPECT_EQ(g.read("f").value(), BootValue::other("function"));
    EXPECT_EQ(g.read("t").value(), BootValue::other("table"));
    EXPECT_EQ(g.read("s").value(), BootValue::of_text("x"));
    EXPECT_EQ(g.read("__TeLuaGUIThis").value(), BootValue::other("userdata"));
    EXPECT_EQ(g.read("unset").value(), std::nullopt);
    // No bindings and no tolua table in a GUI state.
    EXPECT_EQ(g.read("ChangeWarp").value(), std::nullopt);
    EXPECT_EQ(g.read("tolua").value(), std::nullopt);
}

TEST(Q4ScriptGui, ConstructorEntriesArrayPartFirst)
{
    Rig rig;
    auto g = gui(rig);
    rig.run(g.lua(), "TeLayout({ 1, 2, name = 'x' })");
    ASSERT_EQ(rig.fake->layouts.size(), 1u);
    EXPECT_EQ(rig.fake->layouts[0].first, "TeLayout");
    // Entries are compared in order: the positional values come first under keys 1 and 2, then the
    // named one. A single named key keeps the test independent of the order in which Lua walks its
    // hash part.
    engine::GuiEntries want {
        { GuiKey::of_number(1), GuiValue::of_number(1) },
        { GuiKey::of_number(2), GuiValue::of_number(2) },
        { GuiKey::name("name"), GuiValue::of_text("x") },
    };
    EXPECT_EQ(rig.fake->layouts[0].second, want);
}

TEST(Q4ScriptGui, ResultsArriveAsObjects)
{
    Rig rig;
    auto g = gui(rig);
    // The fake hands out ids from 100, so the button layout is object 100 and reaches the second
    // constructor as `child`.
    rig.run(g.lua(), "local a = TeButtonLayout({}) TeLayout({ child = a }) nothing = TeClipLayout('x')");
    ASSERT_EQ(rig.fake->layouts.size(), 3u);
    // An empty table arrives as an empty list, which is distinct from the missing list of a call
    // without a table.
    EXPECT_EQ(rig.fake->layouts[0].second, engine::GuiEntries {});
    engine::GuiEntries want { { GuiKey::name("child"), GuiValue::object(100) } };
    EXPECT_EQ(rig.fake->layouts[1].second, want);
    // A constructor given no table tells the engine and returns nothing.
    EXPECT_EQ(rig.fake->layouts[2].first, "TeClipLayout");
    EXPECT_EQ(rig.fake->layouts[2].second, std::nullopt);
    EXPECT_EQ(g.read("nothing").value(), std::nullopt);
}

TEST(Q4ScriptGui, NestingBeyondEightLevelsIsNamedOnly)
{
    Rig rig;
    auto g = gui(rig);
    // Nine tables are nested under `a`. Eight are converted, the ninth becomes just "table", and
    // the 1 inside it is never seen.
    rig.run(g.lua(), "TeLayout({ a = {{{{{{{{{ 1 }}}}}}}}} })");
    ASSERT_EQ(rig.fake->layouts.size(), 1u);
    GuiValue const* v = &rig.fake->layouts[0].second->at(0).second;
    int levels = 0;
    // Steps down through the only element of each table; the size check keeps table[0] valid.
    while (v->kind == GuiValue::Kind::Table) {
        ++levels;
        ASSERT_EQ(v->table.size(), 1u);
        v = &v->table[0].second;
    }
    EXPECT_EQ(levels, 8);
    EXPECT_EQ(*v, GuiValue::other("table"));
}

TEST(Q4ScriptGui, OtherKeysAndValues)
{
    Rig rig;
    auto g = gui(rig);
    rig.run(g.lua(), "TeLayout({ [true] = print })");
    // Only the type of such a key survives, so the engine cannot tell true from false here.
    engine::GuiEntries want { { GuiKey::other("boolean"), GuiValue::other("function") } };
    EXPECT_EQ(rig.fake->layouts.at(0).second, want);
}

} // namespace
} // namespace quelvara4_script_test
