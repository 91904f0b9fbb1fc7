// The interpreter's record: construction in both modes, variables, names,
// the first-error policy, the subject table and the angle conversions.
#include "fixture.h"

#include "quelvara2_engine/script/precision.h"

namespace quelvara2_engine::script::testing {
namespace {

namespace dn = quelvara2_data::defnames;

TEST(ScriptState, Game2NeedsEveryWellKnownName)
{
    auto d = definitions(false);
    // The name has to go before bytes() is called, since the script is built from those bytes.
    std::erase(d.variables, std::string("CINEMA"));
    auto built = Script::create(d.bytes());
    ASSERT_FALSE(built.has_value());
    EXPECT_NE(built.error().find("CINEMA"), std::string::npos) << built.error();
}

TEST(ScriptState, Game3GivesMissingNamesSpareIds)
{
    auto d = definitions(false);
    std::erase(d.variables, std::string("CINEMA"));
    std::erase(d.variables, std::string("GAMEOVER"));
    auto built = Script::create_q3(d.bytes());
    ASSERT_TRUE(built.has_value());
    // Spare ids are handed out downward from 299, so the second missing name gets 298. Both stay
    // below the variable count.
    EXPECT_EQ(built->keys[key::Cinema], 299u);
    EXPECT_EQ(built->keys[key::GameOver], 298u);
    EXPECT_EQ(built->flags.size(), kFlagsQ3);
    EXPECT_EQ(built->vars.size(), kVariableCount);
}

TEST(ScriptState, StartValues)
{
    auto s = make_q2();
    EXPECT_EQ(s.flags.size(), kFlagsQ2);
    EXPECT_EQ(s.chapter.size(), kChapterBuffer);
    EXPECT_TRUE(s.guests_shown);
    EXPECT_EQ(s.hand_slot, -1);
    EXPECT_FLOAT_EQ(s.view_limits[3], 0.45378926f);
    EXPECT_FALSE(s.error);
}

TEST(ScriptState, VariablesByName)
{
    auto s = make_q2();
    EXPECT_TRUE(s.set_var("myvar", 5));
    EXPECT_EQ(s.var("MYVAR"), 5);
    EXPECT_TRUE(s.add_var("MyVar", 2147483647));
    // The sum wraps around in 32 bits: 5 + 2147483647 = 2147483652, less 4294967296, is
    // -2147483644.
    EXPECT_EQ(s.var("MYVAR"), -2147483644);
    // An unknown name is reported through the return value alone and does not set the script's
    // error.
    EXPECT_FALSE(s.set_var("NOPE", 1));
    EXPECT_EQ(s.var("NOPE"), std::nullopt);
    EXPECT_FALSE(s.error);
}

TEST(ScriptState, UnknownNamesByMode)
{
    RecordingHost host;
    auto q3 = make_q3();
    // Offset 11 is the first letter after "(CLICOBJET=", which is 11 characters long.
    load(q3, host, { "(CLICOBJET=BANANA)" });
    // In game 3 an unknown name passes silently as id 0; in game 2 the same 0 comes with an error
    // that names it.
    EXPECT_EQ(q3.id(dn::kObjects, false, 11), 0);
    EXPECT_FALSE(q3.error);

    auto q2 = make_q2();
    load(q2, host, { "(CLICOBJET=BANANA)" });
    EXPECT_EQ(q2.id(dn::kObjects, false, 11), 0);
    ASSERT_TRUE(q2.error);
    EXPECT_NE(q2.error->find("BANANA"), std::string::npos);

    // param fails in both modes; the first error stays.
    EXPECT_EQ(q3.param(dn::kObjects, false, 11), 0);
    EXPECT_TRUE(q3.error);
    // Taken as a copy, so that the comparison still holds the first message if a later failure
    // were to replace it.
    auto first = *q2.error;
    q2.fail("later");
    EXPECT_EQ(*q2.error, first);
}

TEST(ScriptState, NegationPrefixAndWorldSlot)
{
    RecordingHost host;
    auto s = make_q3();
    load(s, host, { "NoT_x", "not" });
    EXPECT_TRUE(s.at_ci(false, 0));
    EXPECT_FALSE(s.at_ci(false, 1));
    // So near the end of the buffer the check must answer false without reading past it.
    EXPECT_FALSE(s.at_ci(false, kChapterBuffer - 3));
    EXPECT_EQ(s.world_slot(), std::nullopt);
    EXPECT_EQ(*s.error, "Vous vous foutez de moi ? - Chapter (monde 0)");
}

TEST(ScriptState, Degrees)
{
    struct Case {
        float radians;
        std::int32_t degrees;
    };
    for (std::uint8_t mode : { 0, 1, 2 })
        for (auto c : { Case { 0.0f, 0 }, Case { -0.0001f, 0 }, Case { -0.5f, 332 }, Case { 7.0f, 401 }, Case { -0.1f, 355 } })
            EXPECT_EQ(precision::degrees(mode, c.radians), c.degrees) << int(mode) << " " << c.radians;
}

TEST(ScriptState, TowardZeroNeverExceedsNearest)
{
    for (std::int32_t d : { 1, 7, 45, 90, 123, 359, -17, -270 }) {
        auto nearest = precision::deg_to_rad(0, d);
        auto down = precision::deg_to_rad(2, d);
        // Mode 0 rounds to nearest and mode 2 toward zero, so the second may be smaller in size,
        // by about one float step, but not larger. Negative angles are compared by size too.
        EXPECT_LE(std::fabs(down), std::fabs(nearest));
        EXPECT_LE(std::fabs(nearest) - std::fabs(down), std::fabs(nearest) * 1e-6f);
        auto q3n = precision::deg_to_rad_q3(0, d);
        auto q3z = precision::deg_to_rad_q3(2, d);
        EXPECT_LE(std::fabs(q3z), std::fabs(q3n));
    }
    // The float nearest to 0.1 lies above it, so rounding toward zero gives the one below. A value
    // too large for a float stops at the greatest finite one instead of infinity.
    EXPECT_EQ(precision::to_f32_toward_zero(0.1), std::nextafter(0.1f, 0.0f));
    EXPECT_EQ(precision::to_f32_toward_zero(1e300), std::numeric_limits<float>::max());
    EXPECT_EQ(precision::mul_toward_zero(0.1, 3.0), std::nextafter(0.1 * 3.0, 0.0));
    // The nearest doubles to 1/3 and 2/3 already lie below the true quotients, so nothing changes
    // there. The one nearest to 1/10 lies above and has to move down a step.
    EXPECT_EQ(precision::div_toward_zero(1.0, 3.0), 1.0 / 3.0);
    EXPECT_EQ(precision::div_toward_zero(2.0, 3.0), 2.0 / 3.0);
    EXPECT_EQ(precision::div_toward_zero(1.0, 10.0), std::nextafter(0.1, 0.0));
    EXPECT_EQ(precision::div_toward_zero(-1.0, 10.0), -std::nextafter(0.1, 0.0));
}

TEST(SubjectTable, EnableDisableKillReset)
{
    subjects::SubjectTable t;
    EXPECT_TRUE(t.list(3).empty());
    t.enable(3, 7, 12);
    ASSERT_EQ(t.list(3), (std::vector<subjects::Subject> { { 7, 12, 1 } }));
    // Disabling keeps the entry and its place. Enabling it again turns it back on and keeps the
    // old 12, ignoring the new 0.
    t.disable(3, 7);
    EXPECT_EQ(t.entry(3, 0).enabled, 0);
    t.enable(3, 7, 0);
    EXPECT_EQ(t.list(3), (std::vector<subjects::Subject> { { 7, 12, 1 } }));
    t.enable(3, 8, 13);
    t.enable(3, 9, 14);
    // Killing removes the entry, and those behind it move up in order.
    t.kill(3, 7);
    EXPECT_EQ(t.list(3), (std::vector<subjects::Subject> { { 8, 13, 1 }, { 9, 14, 1 } }));
    EXPECT_EQ(t.count(300), 0u);
    EXPECT_TRUE(t.list(300).empty());
    // A list holds 16 entries; the four beyond that are dropped and must not run over into list 5.
    for (int i = 0; i < 20; ++i)
        t.enable(4, 100 + i, i);
    EXPECT_EQ(t.count(4), 16u);
    EXPECT_EQ(t.count(5), 0u);
    t.reset_q3();
    EXPECT_TRUE(t.list(3).empty());
    EXPECT_EQ(t.entry(255, 0), (subjects::Subject { -1, -1, 1 }));
    EXPECT_EQ(t.bytes().size(), 50176u);
}

} // namespace
} // namespace quelvara2_engine::script::testing
