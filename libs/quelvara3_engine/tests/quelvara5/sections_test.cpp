// Game 5's stage save sections: the sections written and their order, the
// round trip through a save file (checked by xmllint), the defaults of
// missing sections, and hostile sections brought into bounds.
#include "g5world_fixture.h"

#include "quelvara3_engine/quelvara5/sections.h"

#include "quelvara5_script/save.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quelvara5_sections_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
namespace engine = quelvara5_script::engine;
namespace save = quelvara5_script::save;
using quelvara4_data::xml::Element;

// Reduces the sections to their element names so that a test can compare presence and order in one
// expression.
std::vector<std::string> names(std::vector<Element> const& sections)
{
    std::vector<std::string> out;
    for (auto const& e : sections)
        out.push_back(e.name);
    return out;
}

// The root of a save file holding the sections.
Element file_root(std::vector<Element> sections)
{
    // The sections follow LUA_DB in the order given, so section i becomes child i + 1 and the last
    // section is root.children.back(). APersistentClockIsWrittenInSinglePrecision relies on that.
    // The vector is taken by value because its elements are moved into the root.
    Element root = save::element("QVL_FILE");
    root.attributes.emplace_back("type", "quelvara_5_save");
    root.children.push_back(save::element("LUA_DB"));
    for (auto& s : sections)
        root.children.push_back(std::move(s));
    return root;
}

// The root of a save file's text (sections inside "QVL_FILE").
Element parsed(std::string const& inner)
{
    // Only the given text goes inside the root, without the LUA_DB that file_root adds, so a test
    // controls exactly which sections are present.
    std::string const text = "<QVL_FILE type=\"quelvara_5_save\">" + inner + "</QVL_FILE>";
    auto root = save::parse(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
    EXPECT_TRUE(root) << text;
    // A parse failure is recorded above together with the text, then an empty Element is returned.
    // The calling test goes on and loads a root without sections instead of dereferencing an empty
    // result.
    return root ? *root : Element {};
}

// Gives the exact bytes of the file, which lets the round trip compare two saves byte for byte as
// well as parse them again.
std::vector<std::uint8_t> written(Element const& root)
{
    std::vector<std::uint8_t> out;
    save::write(root, 0, out);
    return out;
}

// Covers the angles, the speeds and the four parts of the parent rotation. The turn, the limits
// and the sway time are not looked at, so a test that cares about those must check them itself.
bool finite_camera(CameraState const& c)
{
    return std::isfinite(c.pitch) && std::isfinite(c.yaw) && std::isfinite(c.speed_x) && std::isfinite(c.speed_y)
        && std::isfinite(c.parent.x) && std::isfinite(c.parent.y) && std::isfinite(c.parent.z) && std::isfinite(c.parent.w);
}

// The whole warning must match, not a part of it, so the tests also pin the wording and the number
// or name quoted in it.
bool has_warning(Stage const& stage, std::string const& text)
{
    for (auto const& w : stage.warnings())
        if (w == text)
            return true;
    return false;
}

// A stage with every kind of state the sections keep.
void fill(Stage& stage)
{
    // Both options() and camera_state() are held by reference, so the assignments below change the
    // stage itself.
    auto& o = stage.options();
    // Every option set here differs from the value a fresh stage saves (screen_size 0,
    // graphic_quality 1, volumes 1, crosshair on, the other two flags off). An option lost in a
    // save or a load therefore shows up as a difference; keep it so when adding one.
    o.screen_size = 1;
    o.graphic_quality = 0;
    o.master_vol = 0.1f;
    o.music_vol = 0.5f;
    o.voice_vol = 0.25f;
    o.fx_vol = 0.75f;
    o.display_crosshair = false;
    o.invert_mouse = true;
    o.display_subtitle = true;
    auto& c = stage.camera_state();
    c.pitch = 12.5f;
    c.yaw = -170.25f;
    // A limit is an on flag, a minimum and a maximum. Pitch is limited and yaw is not, so the
    // round trip sees both forms.
    c.pitch_limit = { true, -30.0f, 45.0f };
    c.yaw_limit = {};
    // Kind 0 is the one whose MOVING_DATAS holds speeds, so the speeds and the deceleration below
    // reach the file only with this value.
    c.moving_type = 0;
    c.speed_x = 0.3f;
    c.speed_y = -1.7f;
    c.decel_time = 0.4f;
    c.sway = 1;
    c.sway_time = 3.25f;
    // A rotation of length 1 (0.36 + 0.64 = 1). Loading brings rotations to unit length, so
    // another length would not come back with the same parts.
    c.parent = { 0.0f, 0.6f, 0.0f, 0.8f };
    c.parent_active = true;
    stage.call(engine::calls::PersistantSpritePlay { "guard", 0 });
    // The name holds é and à as single Latin-1 bytes, which is how the stage keeps text. The file
    // holds UTF-8, so this entry exercises the conversion in both directions.
    stage.call(engine::calls::PersistantSpritePlay { "d\xE9j\xE0", 0 });
    // Channels 1 and 3 are used and 0 is left silent, so a save that wrote list positions instead
    // of channel numbers would be noticed.
    stage.music_play(1, "plain");
    stage.music_play(3, "loop");
}

// ---------------------------------------------------------------------------
// Writing

TEST(Q5SectionsSave, AQuietStageGivesThreeSections)
{
    auto stage = g5world::stage();
    auto sections = stage->save_sections();
    // SOUND and PERSISTANT_SPRITES are left out when there is nothing to put in them; the other
    // three are written even for an untouched stage.
    EXPECT_EQ(names(sections), (std::vector<std::string> { "CONFIGURATION", "CAMERA_MOVER", "CAMERA" }));
    auto const& config = sections[0];
    std::vector<std::pair<std::string, std::string>> const expected {
        { "res_path", "./datas/" }, { "screen_size", "0" }, { "graphic_quality", "1" }, { "master_vol", "1" },
        { "music_vol", "1" }, { "voice_vol", "1" }, { "fx_vol", "1" }, { "display_crosshair", "True" },
        { "invert_mouse", "False" }, { "display_subtitle", "False" },
    };
    // The attributes are compared as an ordered list of pairs, so their order counts as well as
    // their text: flags are "True" or "False" and a whole number has no decimals.
    EXPECT_EQ(config.attributes, expected);
    // Free look: the speeds, and no sway.
    auto const& mover = sections[1];
    EXPECT_EQ(mover.attr("moving_type"), "0");
    // The sense of fx_type is inverted: "1" means the sway is off and "0" means it is on.
    EXPECT_EQ(mover.attr("fx_type"), "1");
    ASSERT_EQ(mover.children.size(), 1u);
    EXPECT_EQ(mover.children[0].name, "MOVING_DATAS");
    EXPECT_TRUE(mover.children[0].attr("camera_speed_x"));
    auto const& camera = sections[2];
    EXPECT_EQ(camera.attr("pitch_limited"), "False");
    EXPECT_EQ(camera.attr("pitch_min"), "0");
}

TEST(Q5SectionsSave, EverySectionInItsOrder)
{
    auto stage = g5world::stage();
    fill(*stage);
    auto sections = stage->save_sections();
    // The comparison has to be an ASSERT because the lines below index up to sections[4].
    ASSERT_EQ(names(sections),
        (std::vector<std::string> { "CONFIGURATION", "CAMERA_MOVER", "CAMERA", "SOUND", "PERSISTANT_SPRITES" }));
    // 0.1f is really 0.100000001490116..., and the writer keeps 14 significant digits, which gives
    // 0.10000000149012. The qw value below comes from 0.8f in the same way.
    EXPECT_EQ(sections[0].attr("master_vol"), "0.10000000149012");
    EXPECT_EQ(sections[0].attr("screen_size"), "1");
    // The sway is on: "0", and FX_DATAS after MOVING_DATAS.
    auto const& mover = sections[1];
    EXPECT_EQ(mover.attr("fx_type"), "0");
    EXPECT_EQ(mover.attr("fx_time"), "3.25");
    ASSERT_EQ(mover.children.size(), 2u);
    EXPECT_EQ(mover.children[0].name, "MOVING_DATAS");
    EXPECT_EQ(mover.children[1].name, "FX_DATAS");
    EXPECT_EQ(mover.children[1].attr("qw"), "0.80000001192093");
    auto const& sound = sections[3];
    ASSERT_EQ(sound.children.size(), 2u);
    // The children are numbered by position and the channel by attribute: the second PLAYLIST is
    // channel 3, since silent channels get no entry.
    EXPECT_EQ(sound.children[0].attr("channel"), "1");
    EXPECT_EQ(sound.children[0].attr("name"), "plain");
    EXPECT_EQ(sound.children[1].attr("channel"), "3");
    auto const& sprites = sections[4];
    ASSERT_EQ(sprites.children.size(), 2u);
    EXPECT_EQ(sprites.children[1].attr("name"), "d\xC3\xA9j\xC3\xA0"); // é and à in UTF-8
}

TEST(Q5SectionsSave, MovementKindsAndTheirData)
{
    auto stage = g5world::stage();
    auto& c = stage->camera_state();
    c.moving_type = 1;
    // The element is copied out of the temporary vector, so it stays valid after this statement
    // and later changes to the camera do not alter it. Kind 1 has no data of its own, hence no
    // children.
    auto held = stage->save_sections()[1];
    EXPECT_TRUE(held.children.empty());
    c.moving_type = 2;
    c.turn = { true, 0.25f, { 0.0f, 0.0f, 1.0f }, { 1.0f, 0.0f, 0.0f } };
    auto turning = stage->save_sections()[1];
    EXPECT_EQ(turning.attr("moving_time"), "0.25");
    ASSERT_EQ(turning.children.size(), 1u);
    // The s values come from the first direction of the turn and the d values from its target: {
    // 0, 0, 1 } gives sz 1 and { 1, 0, 0 } gives dx 1.
    EXPECT_EQ(turning.children[0].attributes,
        (std::vector<std::pair<std::string, std::string>> {
            { "sx", "0" }, { "sy", "0" }, { "sz", "1" }, { "dx", "1" }, { "dy", "0" }, { "dz", "0" } }));
    // Only the flag is cleared; the time 0.25 and both directions are still in the camera. The
    // save must ignore them and write zeros, while MOVING_DATAS itself stays.
    c.turn.active = false;
    auto ended = stage->save_sections()[1];
    EXPECT_EQ(ended.attr("moving_time"), "0");
    EXPECT_EQ(ended.children[0].attr("sz"), "0");
}

TEST(Q5SectionsSave, APersistentClockIsWrittenInSinglePrecision)
{
    auto stage = g5world::stage();
    stage->call(engine::calls::PersistantSpritePlay { "guard", 0 });
    auto root = file_root(stage->save_sections());
    // The clock of 1/3 s: the list entry of the stage is set through a load.
    root.children.back().children[0].attributes[1].second = "0.333333333333333";
    // This stage already has "guard" in its list. One entry afterwards shows that a load replaces
    // the list and does not append to it.
    stage->load_sections(root);
    ASSERT_EQ(stage->persistent().size(), 1u);
    auto again = stage->save_sections();
    // The value is rounded to single precision, 0.333333343267440..., and then cut to 14 digits.
    EXPECT_EQ(again.back().children[0].attr("time"), "0.33333334326744");
    stage->load_sections(file_root(again));
    // The clock is a double and takes the decimal text as it stands, so it equals 0.33333334326744
    // and not the longer value of the float. Saving it again rounds to the same float and gives
    // the same text.
    EXPECT_EQ(stage->persistent()[0].clock, 0.33333334326744);
}

// ---------------------------------------------------------------------------
// The round trip

TEST(Q5SectionsRoundTrip, ASaveThenALoadGivesTheSameStage)
{
    auto stage = g5world::stage();
    fill(*stage);
    auto const sections = stage->save_sections();
    auto const bytes = written(file_root(sections));

    // The file is well-formed XML for a tool that is not ours.
    QUELVARA_REQUIRE_TOOL("xmllint");
    quelvara_testing::TempDir dir;
    quelvara_testing::write_file(dir / "slot_0", bytes);
    // The option --noout keeps xmllint from printing the document, and the redirection puts its
    // error messages into lint.out, where a failure shows them.
    auto lint = quelvara_testing::run("xmllint --noout " + quelvara_testing::shell_quote((dir / "slot_0").string()) + " 2>&1");
    EXPECT_EQ(lint.exit_code, 0) << lint.out;

    auto root = save::parse(bytes);
    ASSERT_TRUE(root);
    auto loaded = g5world::stage();
    loaded->load_sections(*root);
    EXPECT_EQ(loaded->options(), stage->options());
    auto const& a = stage->camera_state();
    auto const& b = loaded->camera_state();
    // Exact comparison of floats is sound here: 9 significant digits are enough to identify a
    // float, and the file carries up to 14.
    EXPECT_EQ(b.pitch, a.pitch);
    EXPECT_EQ(b.yaw, a.yaw);
    EXPECT_EQ(b.pitch_limit, a.pitch_limit);
    EXPECT_EQ(b.yaw_limit, a.yaw_limit);
    EXPECT_EQ(b.moving_type, a.moving_type);
    EXPECT_EQ(b.speed_x, a.speed_x);
    EXPECT_EQ(b.speed_y, a.speed_y);
    EXPECT_EQ(b.decel_time, a.decel_time);
    EXPECT_EQ(b.sway, a.sway);
    EXPECT_EQ(b.sway_time, a.sway_time);
    EXPECT_TRUE(b.parent_active);
    EXPECT_EQ(b.parent.y, a.parent.y);
    EXPECT_EQ(b.parent.w, a.parent.w);
    ASSERT_EQ(loaded->persistent().size(), 2u);
    // The name is back in single Latin-1 bytes, not in the UTF-8 of the file.
    EXPECT_EQ(loaded->persistent()[1].name, "d\xE9j\xE0");
    EXPECT_EQ(loaded->music().channels[1].name, "plain");
    EXPECT_EQ(loaded->music().channels[3].name, "loop");
    EXPECT_FALSE(loaded->music().channels[0].playlist);
    // And the loaded stage saves the same sections again.
    EXPECT_EQ(written(file_root(loaded->save_sections())), bytes);
}

TEST(Q5SectionsRoundTrip, PersistentSpritesComeBackWhereverTheLoadStarts)
{
    // Saved in the village with the guard persistent; loaded while the
    // harbour is on screen, then the transition shows the village.
    auto saved = g5world::stage();
    ASSERT_TRUE(saved->load_view("village", 0));
    saved->call(engine::calls::PersistantSpritePlay { "guard", 0 });
    auto const root = file_root(saved->save_sections());

    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("harbour", 0));
    stage->load_sections(root);
    // The first change of view after a load must keep the loaded list, even though the view
    // changes from harbour to village; otherwise the guard would be gone before the village
    // appears.
    ASSERT_TRUE(stage->load_view("village", 0));
    ASSERT_EQ(stage->persistent().size(), 1u);
    ASSERT_EQ(stage->sprites().size(), 1u);
    EXPECT_EQ(stage->sprites()[0].name, "guard");
    // Later changes of scene drop the list as ever.
    ASSERT_TRUE(stage->load_view("harbour", 0));
    EXPECT_TRUE(stage->persistent().empty());
}

TEST(Q5SectionsRoundTrip, ATurnComesBack)
{
    auto stage = g5world::stage();
    auto& c = stage->camera_state();
    c.moving_type = 2;
    // Both directions have length 1 (0.36 + 0.64 = 1 for the target), so the target can be
    // compared exactly after the load.
    c.turn = { true, 0.5f, { 0.0f, 0.0f, 1.0f }, { 0.6f, 0.0f, 0.8f } };
    auto loaded = g5world::stage();
    loaded->load_sections(file_root(stage->save_sections()));
    auto const& t = loaded->camera_state().turn;
    EXPECT_TRUE(t.active);
    EXPECT_EQ(t.moving_time, 0.5f);
    EXPECT_EQ(t.target.x, 0.6f);
    EXPECT_EQ(t.target.z, 0.8f);
    EXPECT_TRUE(loaded->warnings().empty());
}

// ---------------------------------------------------------------------------
// Missing sections and attributes

TEST(Q5SectionsLoad, MissingSectionsKeepOrEmptyWhatTheySet)
{
    auto stage = g5world::stage();
    fill(*stage);
    // This is a copy, not a reference; with a reference the check after the load would compare the
    // options with themselves.
    auto const before = stage->options();
    // Settings and camera keep their old values when their section is absent. Music and persistent
    // sprites are emptied, because a save leaves those sections out exactly when there was nothing
    // to record.
    stage->load_sections(parsed("<LUA_DB/>"));
    EXPECT_EQ(stage->options(), before);
    EXPECT_EQ(stage->camera_state().pitch, 12.5f); // no CAMERA: kept
    EXPECT_EQ(stage->camera_state().sway, 1u);     // no CAMERA_MOVER: kept
    EXPECT_TRUE(stage->persistent().empty());      // no PERSISTANT_SPRITES: emptied
    for (auto const& channel : stage->music().channels)
        EXPECT_FALSE(channel.playlist); // no SOUND: all stopped
}

TEST(Q5SectionsLoad, ACameraWithoutAnglesAndLimits)
{
    auto stage = g5world::stage();
    fill(*stage);
    stage->load_sections(parsed(R"(<CAMERA pitch_min="-10" pitch_max="10" yaw_limited="True" yaw_max="90"/>)"));
    auto const& c = stage->camera_state();
    // A CAMERA section that is present but lacks an attribute resets the value: the 12.5 and
    // -170.25 from fill become 0. Only a wholly absent section keeps them.
    EXPECT_EQ(c.pitch, 0.0f);
    EXPECT_EQ(c.yaw, 0.0f);
    EXPECT_FALSE(c.pitch_limit.range); // "pitch_limited" absent
    // The flag is on and yaw_min is absent, so the minimum falls back to 0. For pitch the bounds
    // were given, but without the flag they have no effect.
    EXPECT_EQ(c.yaw_limit, (engine::Limit { true, 0.0f, 90.0f }));
}

TEST(Q5SectionsLoad, MoverWarningsAndKinds)
{
    auto stage = g5world::stage();
    fill(*stage);
    stage->load_sections(parsed(R"(<CAMERA_MOVER moving_type="0" fx_type="0"/>)"));
    auto const& c = stage->camera_state();
    // Kind 0 and a sway that is on both expect a child element. Each missing one gives its own
    // warning and leaves the earlier speeds and rotation in place.
    EXPECT_TRUE(has_warning(*stage, std::string(kNoMovingDatas)));
    EXPECT_TRUE(has_warning(*stage, std::string(kNoFxDatas)));
    EXPECT_EQ(c.speed_x, 0.3f); // kept
    EXPECT_EQ(c.parent.y, 0.6f); // kept
    EXPECT_EQ(c.sway, 1u);
    // The time is an attribute of CAMERA_MOVER itself, so its absence resets the 3.25 from fill to
    // 0, unlike the values that live in the missing children.
    EXPECT_EQ(c.sway_time, 0.0f);

    auto quiet = g5world::stage();
    // Kind 1 and a sway that is off need no child elements, so the same empty section gives no
    // warning.
    quiet->load_sections(parsed(R"(<CAMERA_MOVER moving_type="1" fx_type="1"/>)"));
    EXPECT_TRUE(quiet->warnings().empty());
    EXPECT_EQ(quiet->camera_state().moving_type, 1u);
}

TEST(Q5SectionsLoad, FxTypes)
{
    struct Case {
        char const* fx_type;
        bool on;
    };
    // The number is cut toward zero before it is compared with 0, so 0.7 and -0.2 turn the sway on
    // as well. Text that is not a number, NaN and a missing attribute leave it off.
    for (Case const& k : { Case { "0", true }, Case { "0.7", true }, Case { "-0.2", true }, Case { "1", false },
             Case { "2", false }, Case { "nan", false }, Case { "x", false }, Case { nullptr, false } }) {
        auto stage = g5world::stage();
        std::string const fx = k.fx_type ? std::string(" fx_type=\"") + k.fx_type + "\"" : "";
        // FX_DATAS is present in each case and kind 1 needs no MOVING_DATAS, so fx_type alone
        // decides the result.
        stage->load_sections(parsed("<CAMERA_MOVER moving_type=\"1\"" + fx + "><FX_DATAS qx=\"0\" qy=\"0\" qz=\"0\" qw=\"1\"/></CAMERA_MOVER>"));
        EXPECT_EQ(stage->camera_state().sway != 0, k.on) << (k.fx_type ? k.fx_type : "absent");
        EXPECT_EQ(stage->camera_state().parent_active, k.on);
    }
}

TEST(Q5SectionsLoad, VolumesAreClamped)
{
    auto stage = g5world::stage();
    // Set away from the default of 1, so that "kept" can be told from "reset to the default".
    stage->options().fx_vol = 0.5f;
    // Besides the clamping, this covers lenient reading: "0,5" with a decimal comma is 0.5, and "
    // VRAI " counts as true despite its spaces and capitals.
    stage->load_sections(parsed(R"(<CONFIGURATION master_vol="1.5" music_vol="-0.25" voice_vol="0,5" fx_vol="loud" display_subtitle=" VRAI "/>)"));
    auto const& o = stage->options();
    EXPECT_EQ(o.master_vol, 1.0f);
    EXPECT_EQ(o.music_vol, 0.0f);
    EXPECT_EQ(o.voice_vol, 0.5f);
    EXPECT_EQ(o.fx_vol, 0.5f); // unreadable: kept
    EXPECT_TRUE(o.display_subtitle);
}

TEST(Q5SectionsLoad, APlaylistWithoutChannelIsRefusedByThePlayer)
{
    auto stage = g5world::stage();
    // Three entries that must start nothing: a PLAYLIST without a channel, which is read as
    // channel -1, an element of another name although its attributes are usable, and a PLAYLIST
    // without a name.
    stage->load_sections(parsed(R"(<SOUND><PLAYLIST name="plain"/><OTHER channel="0" name="plain"/><PLAYLIST channel="2"/></SOUND>)"));
    EXPECT_TRUE(has_warning(*stage, "music channel -1"));
    for (auto const& channel : stage->music().channels)
        EXPECT_FALSE(channel.playlist);
}

// ---------------------------------------------------------------------------
// Hostile sections

struct Hostile {
    char const* name;
    std::string inner;                            // the sections
    std::function<void(Stage const&)> expect;     // checks after the load
};

// Each case pairs a fragment of XML with its own checks, and the loop at the end adds checks
// common to them all. To cover a new input, add an entry to the table.
TEST(Q5SectionsHostile, EachGivesItsFallbackAndNoCrash)
{
    std::vector<Hostile> const cases {
        { "negative channel", R"(<SOUND><PLAYLIST channel="-3" name="plain"/></SOUND>)",
            [](Stage const& s) {
                // A negative channel reaches the player unchanged, so the warning quotes -3; -1
                // appears for a channel that is missing or NaN.
                EXPECT_TRUE(has_warning(s, "music channel -3"));
                EXPECT_FALSE(s.music().channels[0].playlist);
            } },
        { "huge channel", R"(<SOUND><PLAYLIST channel="1e30" name="plain"/></SOUND>)",
            [](Stage const& s) { EXPECT_TRUE(has_warning(s, "music channel 2147483647")); } },
        { "channel not a number", R"(<SOUND><PLAYLIST channel="nan" name="plain"/></SOUND>)",
            [](Stage const& s) { EXPECT_TRUE(has_warning(s, "music channel -1")); } },
        { "playlist leaving the folder", R"(<SOUND><PLAYLIST channel="0" name="../../escape"/></SOUND>)",
            [](Stage const& s) {
                EXPECT_TRUE(has_warning(s, "playlist ../../escape: leaves the game folder"));
                EXPECT_FALSE(s.music().channels[0].playlist);
            } },
        { "playlist with a backslash", R"(<SOUND><PLAYLIST channel="0" name="..\..\escape"/></SOUND>)",
            [](Stage const& s) { EXPECT_TRUE(has_warning(s, "playlist ..\\..\\escape: leaves the game folder")); } },
        { "absolute playlist", R"(<SOUND><PLAYLIST channel="0" name="/etc/passwd"/><PLAYLIST channel="1" name="C:x"/></SOUND>)",
            [](Stage const& s) {
                EXPECT_TRUE(has_warning(s, "playlist /etc/passwd: leaves the game folder"));
                EXPECT_TRUE(has_warning(s, "playlist C:x: leaves the game folder"));
            } },
        { "sprite names leaving the folder",
            R"(<PERSISTANT_SPRITES><PS name="../x" time="1"/><PS name="a\b"/><PS name="guard" time="nan"/><PS time="2"/></PERSISTANT_SPRITES>)",
            [](Stage const& s) {
                // Of the four entries only "guard" remains: two names are refused for their path
                // and one entry has no name. Its NaN time becomes 0 and does not cost it its
                // place. A failed ASSERT leaves only this lambda, and the common checks still run.
                ASSERT_EQ(s.persistent().size(), 1u);
                EXPECT_EQ(s.persistent()[0].name, "guard");
                EXPECT_EQ(s.persistent()[0].clock, 0.0);
                EXPECT_TRUE(has_warning(s, "persistent sprite ../x: leaves the game folder"));
            } },
        { "NaN angles", R"(<CAMERA pitch="nan" yaw="-inf" pitch_limited="True" pitch_min="NaN" pitch_max="inf"/>)",
            [](Stage const& s) {
                EXPECT_EQ(s.camera_state().pitch, 0.0f);
                EXPECT_EQ(s.camera_state().yaw, 0.0f);
                // The limit stays on while both of its bounds, NaN and infinity, fall back to 0.
                EXPECT_EQ(s.camera_state().pitch_limit, (engine::Limit { true, 0.0f, 0.0f }));
            } },
        { "volumes 1e30 and beyond",
            R"(<CONFIGURATION master_vol="1e30" music_vol="-1e30" voice_vol="1e999" fx_vol="nan" screen_size="1e30" graphic_quality="-1e30"/>)",
            [](Stage const& s) {
                auto const& o = s.options();
                EXPECT_EQ(o.master_vol, 1.0f);
                EXPECT_EQ(o.music_vol, 0.0f);
                // 1e999 is beyond the range of a double, yet it counts as too large and is clamped
                // to 1, not treated as unreadable.
                EXPECT_EQ(o.voice_vol, 1.0f);
                EXPECT_EQ(o.fx_vol, 1.0f); // kept
                // Whole-number settings saturate at the ends of the 32-bit range; converting 1e30
                // directly to an int would be undefined behaviour.
                EXPECT_EQ(o.screen_size, std::numeric_limits<std::int32_t>::max());
                EXPECT_EQ(o.graphic_quality, std::numeric_limits<std::int32_t>::min());
            } },
        { "speeds and deceleration out of bounds",
            R"(<CAMERA_MOVER moving_type="0"><MOVING_DATAS camera_speed_x="inf" camera_speed_y="1e30" decel_time="1e30"/></CAMERA_MOVER>)",
            [](Stage const& s) {
                // Infinity and a huge finite number are treated differently: "inf" falls back to
                // 0, while 1e30 is clamped to the largest speed allowed.
                EXPECT_EQ(s.camera_state().speed_x, 0.0f);
                EXPECT_EQ(s.camera_state().speed_y, kMaxSavedSpeed);
                EXPECT_EQ(s.camera_state().decel_time, 1.0f);
            } },
        { "negative deceleration", R"(<CAMERA_MOVER moving_type="0"><MOVING_DATAS camera_speed_x="1" decel_time="-1e30"/></CAMERA_MOVER>)",
            [](Stage const& s) { EXPECT_EQ(s.camera_state().decel_time, 0.0f); } },
        { "a turn without directions", R"(<CAMERA_MOVER moving_type="2" moving_time="nan"><MOVING_DATAS/></CAMERA_MOVER>)",
            [](Stage const& s) {
                EXPECT_EQ(s.camera_state().moving_type, 2u);
                // The kind is kept but no turn runs, since both directions are missing. The next
                // case shows that one non-zero part in each direction is enough.
                EXPECT_FALSE(s.camera_state().turn.active);
            } },
        { "a turn straight down", R"(<CAMERA_MOVER moving_type="2"><MOVING_DATAS sz="1" dy="1"/></CAMERA_MOVER>)",
            [](Stage const& s) { EXPECT_TRUE(s.camera_state().turn.active); } },
        { "a turn toward NaN", R"(<CAMERA_MOVER moving_type="2"><MOVING_DATAS sx="nan" sz="1" dx="1e-45"/></CAMERA_MOVER>)",
            [](Stage const& s) { EXPECT_FALSE(s.camera_state().turn.active); } },
        { "negative and NaN kinds", R"(<CAMERA_MOVER moving_type="-5"><MOVING_DATAS camera_speed_x="2"/></CAMERA_MOVER>)",
            [](Stage const& s) {
                // -5 is clamped to 0, and the data is then read for the clamped kind, so the speed
                // of 2 is taken over.
                EXPECT_EQ(s.camera_state().moving_type, 0u);
                EXPECT_EQ(s.camera_state().speed_x, 2.0f);
            } },
        { "huge kind", R"(<CAMERA_MOVER moving_type="1e30"/>)",
            [](Stage const& s) {
                // The kind saturates at the largest unsigned value. A kind above 2 is kept as it
                // is and asks for no MOVING_DATAS, hence no warning.
                EXPECT_EQ(s.camera_state().moving_type, 0xFFFFFFFFu);
                EXPECT_TRUE(s.warnings().empty());
            } },
        { "a zero rotation", R"(<CAMERA_MOVER moving_type="1" fx_type="0" fx_time="inf"><FX_DATAS qx="0" qy="0" qz="0" qw="0"/></CAMERA_MOVER>)",
            [](Stage const& s) {
                auto const& c = s.camera_state();
                EXPECT_EQ(c.sway_time, 0.0f);
                // A rotation of length 0 cannot be normalised, so the identity 0, 0, 0, 1 takes
                // its place.
                EXPECT_EQ(c.parent.w, 1.0f);
                EXPECT_EQ(c.parent.x, 0.0f);
            } },
        { "a rotation of NaN and huge parts", R"(<CAMERA_MOVER moving_type="1" fx_type="0"><FX_DATAS qx="nan" qy="3e38" qz="3e38" qw="3e38"/></CAMERA_MOVER>)",
            [](Stage const& s) {
                auto const& p = s.camera_state().parent;
                // Computed in double so that parts left at 3e38 would give a finite sum near 1e77
                // and a readable failure, where float squares would overflow.
                double const norm = double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z + double(p.w) * p.w;
                EXPECT_NEAR(norm, 1.0, 1e-5);
            } },
        { "a rotation twice too long", R"(<CAMERA_MOVER moving_type="1" fx_type="0"><FX_DATAS qx="2"/></CAMERA_MOVER>)",
            [](Stage const& s) {
                // The missing qw counts as 1, so the length is the square root of 4 + 1, about
                // 2.236, and the parts become 2 / 2.236 and 1 / 2.236.
                EXPECT_EQ(s.camera_state().parent.x, 0.8944272f);
                EXPECT_EQ(s.camera_state().parent.w, 0.4472136f);
            } },
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.name);
        // A new stage for each case keeps warnings and state of one input from satisfying the
        // checks of the next.
        auto stage = g5world::stage();
        stage->load_sections(parsed(k.inner));
        k.expect(*stage);
        // A few frames of the camera keep it finite, and a save of it is
        // well-formed again.
        for (int frame = 0; frame < 5; ++frame)
            stage->camera_step(1.0f / 60.0f);
        // Checked after the frames, since a value that loads as finite could still turn into NaN
        // or infinity once the camera step computes with it.
        EXPECT_TRUE(finite_camera(stage->camera_state()));
        EXPECT_TRUE(save::parse(written(file_root(stage->save_sections()))));
    }
}

TEST(Q5SectionsHostile, AHostileCameraStillDrawsTheView)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    // Combines a turn with a NaN direction, a zero rotation and angles that are finite but
    // enormous, so the drawing code meets them all at once.
    stage->load_sections(parsed(R"(<CAMERA_MOVER moving_type="2" fx_type="0"><MOVING_DATAS sx="nan" dz="1"/><FX_DATAS qw="0"/></CAMERA_MOVER><CAMERA pitch="1e30" yaw="-1e38"/>)"));
    stage->camera_step(0.02f);
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0);
    EXPECT_TRUE(stage->render_view(picture));
    EXPECT_TRUE(finite_camera(stage->camera_state()));
}

TEST(Q5SectionsNames, WhatStaysInTheGameFolder)
{
    struct Case {
        char const* name;
        bool inside;
    };
    // What counts is where the whole path ends: "a/../../b" climbs out, while "..x" is just a name
    // that starts with two dots. A backslash or a drive prefix is refused, and the empty name
    // passes this check.
    for (Case const& k : { Case { "plain", true }, Case { "chapter1/theme", true }, Case { "", true }, Case { "..", false },
             Case { "a/../../b", false }, Case { "/abs", false }, Case { "\\abs", false }, Case { "a\\b", false },
             Case { "C:music", false }, Case { "..x", true } })
        EXPECT_EQ(save_name_stays_inside(k.name), k.inside) << k.name;
}

} // namespace

} // namespace quelvara5_sections_test
