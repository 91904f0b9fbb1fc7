// The running scene: the frame rule by table, entries and markers from a
// scene description, the script operations on the generated harbour's
// packages, and the generated pier run frame by frame through the
// processor's canvas.
#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/scene/node.h"
#include "quelvara4_engine/scene/pick.h"
#include "quelvara4_engine/scene/warp.h"

#include "../draw/test_pictures.h"

#include "quelvara_data/files.h"
#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace scene_warp_test {

namespace {

namespace warp = quelvara4_engine::warp;
namespace node = quelvara4_engine::node;
namespace canvas = quelvara4_engine::canvas;
namespace camera = quelvara4_engine::camera;
namespace pick = quelvara4_engine::pick;
namespace package = quelvara4_engine::package;
using quelvara4_data::files::Q4Files;
using quelvara4_data::files::WarpPath;
using quelvara4_engine::layout::Rect;
using Kind = warp::WarpError::Kind;

// The view angle, in radians, for the marker tests and the painted pier. The pixel boxes further
// down were worked out for it, so a change here moves the squares out of those boxes.
constexpr float kFov = 1.2f;

// ---------------------------------------------------------------------------
// The frame rule

struct RuleCase {
    char const* what;
    // The clip's settings, built by play() below; t is the clock in milliseconds on the same scale
    // as the clip's start, not the time since the start.
    warp::Play play;
    double t;
    // Pass, frame and over flag, in that order. The three are compared together, so a right frame
    // in a wrong pass still fails.
    warp::FrameAt expected;
};

// Builds the settings for one row of the table. Rate is in frames a second, first and length
// choose the part, and start is in milliseconds. A length beyond the end, such as 2000000000,
// stands for "to the last frame".
warp::Play play(std::uint32_t frames, float rate, std::uint32_t first, std::uint32_t length, std::uint32_t repeats,
    double start = 0)
{
    warp::Play p;
    p.start = start;
    p.frame_count = frames;
    p.frame_rate = rate;
    p.part_first = first;
    p.part_length = length;
    p.repeats = repeats;
    return p;
}

class Q4WarpFrameRule : public ::testing::TestWithParam<RuleCase> { };

TEST_P(Q4WarpFrameRule, GivesPassAndFrame)
{
    auto const& c = GetParam();
    EXPECT_EQ(warp::frame_at(c.play, c.t), c.expected) << c.what;
}

// The rule counts whole frames since the start, then splits the count by the length of the part.
// Twice at 1999 ms: 19 frames, which is pass 1, frame 9; at 2000 ms the count is 20, pass 2, and
// pass 2 of 2 is over. The still at 5000 ms: 60 frames of a one-frame part, so pass 60, frame 0.
// In the backwards part, 10 + 0xFFFFFFFB would wrap to 5; the part runs from 10 to 19 instead, ten
// frames long.
INSTANTIATE_TEST_SUITE_P(Table, Q4WarpFrameRule,
    ::testing::Values(
        // 10 frames at 10 a second, twice: 0 … 9 twice, over at 2,000 ms.
        RuleCase { "twice, start", play(10, 10, 0, 2000000000, 2), 0, { 0, 0, false } },
        RuleCase { "twice, 950 ms", play(10, 10, 0, 2000000000, 2), 950, { 0, 9, false } },
        RuleCase { "twice, second pass", play(10, 10, 0, 2000000000, 2), 1000, { 1, 0, false } },
        RuleCase { "twice, last frame", play(10, 10, 0, 2000000000, 2), 1999, { 1, 9, false } },
        RuleCase { "twice, over", play(10, 10, 0, 2000000000, 2), 2000, { 2, 0, true } },
        // The part −3 … −1 of 20 frames: 17 and 18.
        RuleCase { "part 17", play(20, 10, 17, 2, 1), 50, { 0, 17, false } },
        RuleCase { "part 18", play(20, 10, 17, 2, 1), 150, { 0, 18, false } },
        RuleCase { "part over", play(20, 10, 17, 2, 1), 200, { 1, 17, true } },
        // Before the start counts as the start.
        RuleCase { "before start", play(10, 10, 0, 10, 1, 5000), 10, { 0, 0, false } },
        // No frames: pass 0xFFFFFFFF at frame 0; endless keeps it.
        RuleCase { "no frames, endless", play(0, 10, 0, 2000000000, warp::kEndless), 500, { 0xFFFFFFFF, 0, false } },
        RuleCase { "no frames, once", play(0, 10, 0, 2000000000, 1), 0, { 0xFFFFFFFF, 0, true } },
        RuleCase { "first past the end", play(5, 10, 9, 3, warp::kEndless), 700, { 0xFFFFFFFF, 0, false } },
        RuleCase { "repeats 0", play(10, 10, 0, 10, 0), 0, { 0, 0, true } },
        RuleCase { "endless wraps", play(4, 10, 0, 4, warp::kEndless), 1000, { 2, 2, false } },
        // The still of PutObject: one frame, for ever.
        RuleCase { "still", play(12, 12, 0, 1, warp::kEndless), 5000, { 60, 0, false } },
        // A part whose end lies past 32 bits runs to the last frame.
        RuleCase { "backwards part", play(20, 10, 10, 0xFFFFFFFB, 1), 950, { 0, 19, false } },
        RuleCase { "backwards part over", play(20, 10, 10, 0xFFFFFFFB, 1), 1000, { 1, 10, true } },
        RuleCase { "not a number", play(10, std::nanf(""), 0, 10, 1), 300, { 0, 0, false } }));

// ---------------------------------------------------------------------------
// Entries and markers from the scene description

constexpr char kScene[] = R"(<FileFormatVersion major="2" minor="0"/>
<object name="background"><marker x="9" y="9" z="9"/></object>
<object name="crate"><marker x="1" y="2" z="3"/></object>
<animation name="gull" fps="12"><marker x="4" y="5" z="6"/></animation>
<object name="crate"><marker x="7" y="8" z="9"/><marker x="10" y="11" z="12"/></object>
<exit linkedWarp="Harbour\Quay.wp" nbWarpBlock="0"><marker x="0" y="0" z="-5"/></exit>
<exit linkedWarp="crate" nbWarpBlock="0"><marker x="0" y="1" z="-5"/></exit>
<exit linkedWarp="Harbour\Bare.wp" nbWarpBlock="0"/>
)";

// Builds a node from scene text alone, without reading any files, so the faces and exit meshes are
// left as a new Node has them. The path must be one that WarpPath accepts, because the result is
// dereferenced unchecked.
node::Node scene_node(std::string_view xml, std::string_view path = "Harbour/Pier")
{
    node::Node n;
    n.path = *WarpPath::parse(path);
    auto parsed = quelvara4_data::scene::Scene::parse(
        std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(xml.data()), xml.size()));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed parse the test is marked failed and goes on with a default scene.
    EXPECT_TRUE(parsed);
    if (parsed)
        n.scene = std::move(*parsed);
    return n;
}

// Markers lie in one flat list in the order the entries are built: both crates 0 to 2, gull 3,
// then the exits 4 and 5. The gull stands between the crates in the text but comes after them
// here. The background's marker takes no place, so the list holds six and not seven.
TEST(Q4WarpScene, EntriesAndMarkersFollowTheSceneOrder)
{
    auto w = warp::Warp::from_node(scene_node(kScene));
    // No "background"; the two crates share one entry; objects come before
    // animations.
    ASSERT_EQ(w.animations().size(), 2u);
    EXPECT_EQ(w.animations()[0].name, "crate");
    EXPECT_EQ(w.animations()[0].markers, (std::vector<std::size_t> { 0, 1, 2 }));
    EXPECT_EQ(w.animations()[1].name, "gull");
    EXPECT_EQ(w.animations()[1].markers, (std::vector<std::size_t> { 3 }));
    ASSERT_EQ(w.markers().size(), 6u);
    // Marker 1 is the first one of the second crate element: the shared entry collects the markers
    // of both elements in scene order.
    EXPECT_EQ(w.markers()[1].position, (std::array<float, 3> { 7, 8, 9 }));
    EXPECT_EQ(w.markers()[3].position, (std::array<float, 3> { 4, 5, 6 }));
    EXPECT_FALSE(w.markers()[4].shown);
    ASSERT_EQ(w.exits().size(), 3u);
    // The target gains the "3D\" prefix that linkedWarp does not have. The click tests name exits
    // in this longer form, whereas set_marker takes the name as the scene writes it.
    EXPECT_EQ(w.exits()[0].target, "3D\\Harbour\\Quay.wp");
    EXPECT_TRUE(w.exits()[0].has_marker);
    EXPECT_EQ(w.exits()[0].first_marker, 4u);
    EXPECT_EQ(w.exits()[1].first_marker, 5u);
    EXPECT_FALSE(w.exits()[2].has_marker);
    EXPECT_TRUE(w.markers_shown());

    // A fresh entry's defaults.
    auto const& gull = w.animations()[1];
    EXPECT_FALSE(gull.package);
    EXPECT_EQ(gull.play.repeats, warp::kEndless);
    // The scene gives the gull 12 frames a second, yet a fresh entry reads 25. The 12 appears once
    // the animation has been started with its package.
    EXPECT_EQ(gull.play.frame_rate, 25.0f);
    EXPECT_EQ(gull.current_frame, warp::kNoFrame);
    EXPECT_FALSE(gull.playing);
    EXPECT_FALSE(gull.pickable);
}

// The returned number is a place in the list, and a known name gives its old place back without
// growing the list. This is what lets two objects of one name share an entry.
TEST(Q4WarpScene, RegisterFindsTheFirstOrAppends)
{
    std::vector<warp::Animation> list;
    EXPECT_EQ(warp::register_entry(list, "a"), 0u);
    EXPECT_EQ(warp::register_entry(list, "b"), 1u);
    EXPECT_EQ(warp::register_entry(list, "a"), 0u);
    EXPECT_EQ(warp::register_entry(list, "A"), 2u); // byte for byte
}

struct MarkerCase {
    char const* name;
    // The state to set; −1 hides the marker, and other values choose the picture that is drawn.
    std::int32_t state;
    // Counts within the markers of the named object, not in the scene's whole list: the gull's
    // index 0 is marker 3 of the list.
    std::uint32_t index;
    // Set when the call must fail; marker is then empty, and the loop in the test checks that no
    // marker changed.
    std::optional<warp::WarpError> error;
    std::optional<std::size_t> marker; // the marker changed
};

class Q4WarpSetMarker : public ::testing::TestWithParam<MarkerCase> { };

TEST_P(Q4WarpSetMarker, ChoosesTheMarker)
{
    auto const& c = GetParam();
    auto w = warp::Warp::from_node(scene_node(kScene));
    // The time is deliberately not zero, since untouched markers keep 0.0 and the two must be told
    // apart below.
    auto result = w.set_marker(c.name, c.state, c.index, 1234.5);
    if (c.error) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), *c.error);
    } else {
        ASSERT_TRUE(result) << warp::message(result.error());
    }
    for (std::size_t i = 0; i < w.markers().size(); ++i) {
        auto const& m = w.markers()[i];
        // An empty optional equals no index, so in the failing rows each marker goes to the else
        // branch and must be unchanged.
        if (c.marker == i) {
            // Hiding is a change like any other: with −1 the state and the time are still stored,
            // and just the shown flag goes off.
            EXPECT_EQ(m.shown, c.state != -1);
            EXPECT_EQ(m.state, c.state);
            EXPECT_EQ(m.time, 1234.5);
        } else {
            EXPECT_FALSE(m.shown) << i;
            EXPECT_EQ(m.time, 0.0) << i;
        }
    }
}

// The expected numbers are places in the flat list of kScene: 3 for the gull, 4 for the Quay exit,
// 5 for the exit called "crate". Exits are searched before objects, so "crate" with index 5
// succeeds although the crate object has just three markers.
INSTANTIATE_TEST_SUITE_P(Table, Q4WarpSetMarker,
    ::testing::Values(MarkerCase { "crate", 2, 1, std::nullopt, 5 }, // "crate" is also an exit: the exit wins
        MarkerCase { "Harbour\\Quay.wp", 0, 7, std::nullopt, 4 },      // an exit's index is not looked at
        MarkerCase { "gull", 1, 0, std::nullopt, 3 },
        MarkerCase { "gull", -1, 0, std::nullopt, 3 }, // −1 hides
        MarkerCase { "crate", 1, 5, std::nullopt, 5 },  // the exit again
        MarkerCase { "gull", 1, 1, warp::WarpError { Kind::NoMarker, "gull", {}, 1 }, std::nullopt },
        MarkerCase { "Harbour\\Bare.wp", 1, 0, warp::WarpError { Kind::NoMarker, "Harbour\\Bare.wp", {}, 0 },
            std::nullopt },
        MarkerCase { "ghost", 1, 0, warp::WarpError { Kind::NoTarget, "ghost", {}, 0 }, std::nullopt }));

// The fields are kind, name, text and index. Each kind prints the ones it needs: the index for a
// missing marker, the text for a package that did not load.
TEST(Q4WarpScene, ErrorMessagesNameWhatFailed)
{
    EXPECT_EQ(warp::message({ Kind::NoTarget, "ghost", {}, 0 }), "no exit or object ghost");
    EXPECT_EQ(warp::message({ Kind::NoMarker, "gull", {}, 3 }), "gull has no marker 3");
    EXPECT_EQ(warp::message({ Kind::NoPackage, "gull", "missing: x", 0 }), "no package for gull: missing: x");
}

// ---------------------------------------------------------------------------
// Script operations over the generated pier's packages

Q4Files folder_files(g4_world::Generated const& world)
{
    return Q4Files(std::make_shared<quelvara_data::StdDir>(world.folder));
}

// The lantern is entry 0 and the gull entry 1, so back() is the gull until a call brings another
// entry to the end. The gull has no marker, which the play tests do not need.
constexpr char kPierScene[] = R"(<FileFormatVersion major="2" minor="0"/>
<object name="lantern"><marker x="0" y="0" z="-300"/></object>
<animation name="gull" fps="12"/>
)";

// One pass lasts 1000 ms, so two passes end at 2000 ms, and each step of 250 ms advances three
// frames.
TEST(Q4WarpPlay, AnimationRunsItsPassesAndFinishesOnce)
{
    G4_WORLD_OR_SKIP();
    auto files = folder_files(world);
    auto w = warp::Warp::from_node(scene_node(kPierScene));
    // The gull is a 12-frame video at 12 frames a second.
    ASSERT_TRUE(w.start_animation(files, "gull", 2, true, 1000.0));
    auto const* gull = &w.animations().back();
    EXPECT_EQ(gull->name, "gull");
    EXPECT_EQ(gull->play.frame_count, 12u);
    EXPECT_EQ(gull->play.frame_rate, 12.0f);
    // Starting already sets the first frame, before any update.
    EXPECT_EQ(gull->current_frame, 0u);
    EXPECT_TRUE(gull->playing);

    std::vector<std::uint32_t> frames;
    std::vector<std::string> finished;
    for (int ms = 0; ms <= 2500; ms += 250) {
        auto ended = w.update(1000.0 + ms);
        finished.insert(finished.end(), ended.begin(), ended.end());
        frames.push_back(w.animations().back().current_frame);
    }
    // From 2000 ms on the frame stays at 9, the last one an update had set. It neither goes back
    // to 0 nor jumps to frame 11, the end of the video.
    EXPECT_EQ(frames, (std::vector<std::uint32_t> { 0, 3, 6, 9, 0, 3, 6, 9, 9, 9, 9 }));
    // Three updates fall at or after the end (2000, 2250 and 2500 ms), but the name is handed out
    // by the first of them alone, as playing is off afterwards.
    EXPECT_EQ(finished, (std::vector<std::string> { "gull" }));
    EXPECT_FALSE(w.animations().back().playing);
}

TEST(Q4WarpPlay, PartCountsFromTheEndAndLeavesOutTheLast)
{
    G4_WORLD_OR_SKIP();
    auto files = folder_files(world);
    auto w = warp::Warp::from_node(scene_node(kPierScene));
    // Negative positions count back from the 12 frames: −3 is frame 9 and −1 is frame 11, where
    // the part stops without showing it. That leaves two frames.
    ASSERT_TRUE(w.start_animation_part(files, "gull", -3, -1, 1, false, 0.0));
    std::vector<std::uint32_t> frames { w.animations().back().current_frame };
    std::vector<std::string> finished;
    for (double t : { 50.0, 100.0, 150.0, 200.0 }) {
        auto ended = w.update(t);
        finished.insert(finished.end(), ended.begin(), ended.end());
        frames.push_back(w.animations().back().current_frame);
    }
    // 12 frames: 9 and 10, a frame every 83.3 ms; over at 166.7 ms.
    EXPECT_EQ(frames, (std::vector<std::uint32_t> { 9, 9, 10, 10, 10 }));
    EXPECT_EQ(finished, (std::vector<std::string> { "gull" }));
}

// The gull is at frame 6 after 500 ms. Putting it as an object replaces the running clip with an
// endless one-frame part, so later updates stay at frame 0 and report no end. The pickable flag is
// replaced as well, from false to true.
TEST(Q4WarpPlay, PutObjectRestartsAsAStill)
{
    G4_WORLD_OR_SKIP();
    auto files = folder_files(world);
    auto w = warp::Warp::from_node(scene_node(kPierScene));
    ASSERT_TRUE(w.start_animation(files, "gull", warp::kEndless, false, 0.0));
    w.update(500.0);
    EXPECT_EQ(w.animations().back().current_frame, 6u);
    ASSERT_TRUE(w.put_object(files, "gull", true, 600.0));
    for (double t : { 600.0, 900.0, 5000.0 }) {
        EXPECT_TRUE(w.update(t).empty());
        EXPECT_EQ(w.animations().back().current_frame, 0u) << t;
    }
    EXPECT_TRUE(w.animations().back().pickable);
}

// No passes is not an error: the call succeeds and the entry is over before it shows a frame.
// Since it was never playing, update has no end to report.
TEST(Q4WarpPlay, StartWithNoRepeatsStopsAtOnceAndIsNotReported)
{
    G4_WORLD_OR_SKIP();
    auto files = folder_files(world);
    auto w = warp::Warp::from_node(scene_node(kPierScene));
    ASSERT_TRUE(w.start_animation(files, "gull", 0, false, 0.0));
    EXPECT_FALSE(w.animations().back().playing);
    EXPECT_EQ(w.animations().back().current_frame, warp::kNoFrame);
    EXPECT_TRUE(w.update(100.0).empty());
}

// Each put_object moves its entry to the end of the list, with its markers. From lantern, gull the
// order becomes gull, lantern, then lantern, gull, then gull, lantern. The order matters for
// clicks, where the later object wins.
TEST(Q4WarpPlay, BroughtForwardAndRemovedKeepingItsPlace)
{
    G4_WORLD_OR_SKIP();
    auto files = folder_files(world);
    auto w = warp::Warp::from_node(scene_node(kPierScene));
    ASSERT_EQ(w.animations()[0].name, "lantern");
    ASSERT_TRUE(w.put_object(files, "lantern", true, 0.0));
    ASSERT_TRUE(w.put_object(files, "gull", true, 0.0));
    ASSERT_TRUE(w.put_object(files, "lantern", true, 0.0));
    EXPECT_EQ(w.animations()[0].name, "gull");
    EXPECT_EQ(w.animations()[1].name, "lantern");
    EXPECT_EQ(w.animations()[1].markers, (std::vector<std::size_t> { 0 }));

    // Removal takes the package and stops the clip but leaves the entry in place, so indices into
    // the list and the entry's markers stay valid.
    w.remove_object("gull");
    EXPECT_EQ(w.animations()[0].name, "gull");
    EXPECT_FALSE(w.animations()[0].package);
    EXPECT_FALSE(w.animations()[0].playing);
    w.remove_object("nobody"); // changes nothing
    EXPECT_EQ(w.animations().size(), 2u);
    // Only the lantern still has a package, and a pick mesh.
    auto picks = w.picks();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].name, "lantern");
    EXPECT_TRUE(picks[0].pickable);
    EXPECT_EQ(picks[0].triangles.size(), 2u);
}

// The name is not in the scene, so an entry is appended first and the package is looked up
// afterwards. The failed lookup leaves that entry behind, without a package and not playing. The
// lantern was never put, so there is nothing to pick either.
TEST(Q4WarpPlay, MissingPackageIsReportedAndTheEntryStaysLast)
{
    G4_WORLD_OR_SKIP();
    auto files = folder_files(world);
    auto w = warp::Warp::from_node(scene_node(kPierScene));
    auto result = w.put_object(files, "ghost", true, 0.0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::NoPackage);
    EXPECT_EQ(result.error().name, "ghost");
    // The text must name the package that was looked for, so that a message tells which one is
    // missing.
    EXPECT_NE(result.error().text.find("ghost.wpa"), std::string::npos) << result.error().text;
    EXPECT_EQ(w.animations().back().name, "ghost");
    EXPECT_FALSE(w.animations().back().package);
    EXPECT_FALSE(w.animations().back().playing);
    EXPECT_TRUE(w.picks().empty());
}

// ---------------------------------------------------------------------------
// Markers through a canvas that records sprites

struct Sprite {
    package::Picture const* picture;
    // The part of the picture that was asked for. The picture itself is held by address, so the
    // table it came from must outlive the records.
    canvas::Region region;
    double x, y;
};

// A canvas that paints nothing: it keeps each sprite call, counts the mesh calls and ignores the
// rest. The size is reported from w and h, so they must match the camera's before drawing. Records
// pile up over several draws, as nothing clears them.
struct Recorder final : canvas::Canvas {
    std::uint32_t w = 960, h = 640;
    std::vector<Sprite> sprites;
    std::size_t meshes = 0;
    std::pair<std::uint32_t, std::uint32_t> size() const override { return { w, h }; }
    void clear() override { }
    void fill(Rect const&, std::uint32_t) override { }
    void background(camera::Camera const&, canvas::Faces const&, std::uint64_t) override { }
    void mesh(camera::Camera const&, canvas::Mesh const&, package::Picture const&) override { ++meshes; }
    void sprite(package::Picture const& p, canvas::Region const& r, double x, double y) override
    {
        sprites.push_back({ &p, r, x, y });
    }
    void picture(package::Picture const&, Rect const&, std::optional<quelvara4_engine::PixelBox> const&, std::uint32_t) override { }
    void rotated(package::Picture const&, Rect const&, std::uint32_t, float) override { }
    void stretched(package::Picture const&, Rect const&, canvas::Blend, canvas::Around const&,
        std::optional<quelvara4_engine::PixelBox> const&) override
    {
    }
    void text(quelvara4_engine::gui::text::Font const&, quelvara4_engine::gui::text::TextLayout const&, std::int64_t,
        std::int64_t, std::optional<quelvara4_engine::PixelBox> const&, std::uint32_t) override
    {
    }
};

// The first two markers lie ahead, off the centre, so that rounding has something to do; the
// third, at z = 300, lies behind a camera that looks along −z.
constexpr char kMarkerScene[] = R"(<FileFormatVersion major="2" minor="0"/>
<object name="a"><marker x="13" y="-7" z="-300"/><marker x="-41.5" y="22" z="-250"/><marker x="0" y="0" z="300"/></object>
)";

// Covers the three things a state can meet: state 1 has a picture, state 2 has an entry whose
// picture did not load, and state 3 has no entry. The good picture is 256 high, eight frames of 32
// one below the other.
warp::PictureTable marker_pictures()
{
    warp::PictureTable table;
    table["2D/Menus/InGame/Marker_1.png"] = quelvara4_engine::test_pictures::solid(32, 256, 0xFF00FF00);
    table["2D/Menus/InGame/Marker_2.png"] = std::nullopt;
    return table;
}

struct BlinkCase {
    double since; // ms since the marker was set
    std::uint32_t frame;
};

class Q4WarpMarkerBlink : public ::testing::TestWithParam<BlinkCase> { };

TEST_P(Q4WarpMarkerBlink, EightFramesASecond)
{
    auto w = warp::Warp::from_node(scene_node(kMarkerScene));
    ASSERT_TRUE(w.set_marker("a", 1, 0, 1000.0));
    Recorder r;
    auto pictures = marker_pictures();
    w.draw_markers(camera::Camera::frame(0, 0, r.w, r.h, kFov), r, pictures, 1000.0 + GetParam().since);
    // Just marker 0 was set; the other two are still hidden, so one sprite is expected.
    ASSERT_EQ(r.sprites.size(), 1u);
    EXPECT_EQ(r.sprites[0].region.y, GetParam().frame * 32u);
    EXPECT_EQ(r.sprites[0].region.x, 0u);
    EXPECT_EQ(r.sprites[0].region.width, 32u);
    EXPECT_EQ(r.sprites[0].region.height, 32u);
}

// A frame lasts 125 ms and the eighth is followed by the first: 1375 ms is 11 frames, and 11 − 8
// gives 3. A time before the marker was set, as with −500, shows frame 0.
INSTANTIATE_TEST_SUITE_P(Table, Q4WarpMarkerBlink,
    ::testing::Values(BlinkCase { 0, 0 }, BlinkCase { 124.999, 0 }, BlinkCase { 125, 1 }, BlinkCase { 999, 7 },
        BlinkCase { 1000, 0 }, BlinkCase { 1375, 3 }, BlinkCase { -500, 0 }));

TEST(Q4WarpMarkers, SnapToTheReferenceGridAndCentre)
{
    auto w = warp::Warp::from_node(scene_node(kMarkerScene));
    ASSERT_TRUE(w.set_marker("a", 1, 0, 0.0));
    ASSERT_TRUE(w.set_marker("a", 1, 1, 0.0));
    ASSERT_TRUE(w.set_marker("a", 1, 2, 0.0)); // behind the viewer: not drawn
    Recorder r;
    auto pictures = marker_pictures();
    auto cam = camera::Camera::frame(0, 0, r.w, r.h, kFov);
    w.draw_markers(cam, r, pictures, 0.0);
    ASSERT_EQ(r.sprites.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        auto const& s = r.sprites[i];
        // The projected height grows upwards while the sprite's y grows downwards, hence the
        // subtraction from 640. For a projected point (501, 301), x is floor(258.5) × 2 − 16 = 500
        // and y is 640 − 158 × 2 − 16 = 308, each within 2 pixels of the unrounded place.
        auto p = cam.project(w.markers()[i].position);
        // 960 × 640 is twice 480 × 320: even pixels.
        EXPECT_EQ(s.x, std::floor(p[0] / 2 + 8) * 2 - 16) << i;
        EXPECT_EQ(s.y, 640 - std::floor(8 + p[1] / 2) * 2 - 16) << i;
        EXPECT_EQ(std::fmod(s.x, 2.0), 0.0);
        EXPECT_EQ(std::fmod(s.y, 2.0), 0.0);
        EXPECT_LE(std::abs(s.x - p[0]), 2.0);
        EXPECT_LE(std::abs(s.y - (608 - p[1])), 2.0);
    }
}

TEST(Q4WarpMarkers, HiddenMissingOrSwitchedOffDrawNothing)
{
    auto w = warp::Warp::from_node(scene_node(kMarkerScene));
    Recorder r;
    auto pictures = marker_pictures();
    auto cam = camera::Camera::frame(0, 0, r.w, r.h, kFov);
    w.draw_markers(cam, r, pictures, 0.0); // none shown yet
    ASSERT_TRUE(w.set_marker("a", 2, 0, 0.0)); // a picture that failed to load
    ASSERT_TRUE(w.set_marker("a", 3, 1, 0.0)); // no picture of that name
    w.draw_markers(cam, r, pictures, 0.0);
    EXPECT_TRUE(r.sprites.empty());
    ASSERT_TRUE(w.set_marker("a", 1, 1, 0.0));
    // A switch over all markers, apart from each marker's own flag: switching back on shows what
    // was set before, with no new set_marker call.
    w.set_markers_shown(false);
    w.draw_markers(cam, r, pictures, 0.0);
    EXPECT_TRUE(r.sprites.empty());
    w.set_markers_shown(true);
    w.draw_markers(cam, r, pictures, 0.0);
    // One sprite and not two: marker 1 now has state 1, but marker 0 still has state 2 and no
    // picture. The recorder was never cleared, so this also counts the earlier draws.
    EXPECT_EQ(r.sprites.size(), 1u);
}

// ---------------------------------------------------------------------------
// The generated pier through the processor's canvas

constexpr std::uint32_t kW = 320;
// The camera, the pixel buffer and the row length in changed() all use this size, and the boxes in
// the pier test are pixels of it.
constexpr std::uint32_t kH = 240;

struct Frame {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(kW) * kH);
    // Each frame has its own cache, so a painting cannot pick up what an earlier one left there.
    canvas::CpuCache cache;
};

// The video tiles need this table to become pictures. If it cannot be read, the test is marked
// failed and goes on with an empty table.
quelvara4_data::video::rgb::RgbTable colours(g4_world::Generated const& world)
{
    auto t = quelvara4_data::video::rgb::RgbTable::from_exe(world.read("Quelvara Tidefall.exe"), world.table());
    EXPECT_TRUE(t);
    return t ? *t : quelvara4_data::video::rgb::RgbTable {};
}

// Paints the scene as it stands, without moving the clock; call update first for a later frame. A
// null table is allowed and leaves video tiles out. An ASSERT in here ends this function, not the
// test that called it.
void paint(warp::Warp& w, Frame& f, quelvara4_data::video::rgb::RgbTable const* table)
{
    auto cam = camera::Camera::frame(0, 0, kW, kH, kFov);
    auto cpu = canvas::CpuCanvas::create(f.pixels, kW, kH, f.cache);
    ASSERT_TRUE(cpu);
    canvas::Faces faces;
    for (std::size_t i = 0; i < faces.size(); ++i)
        faces[i] = w.node().faces[i];
    // The background comes first because the layers have to lie over it.
    cpu->background(cam, faces, 1);
    w.draw_layers(cam, table, *cpu);
}

// How many pixels of the box differ between two frames.
int changed(Frame const& a, Frame const& b, int x0, int y0, int x1, int y1)
{
    // The box leaves out x1 and y1: 155 to 165 by 115 to 125 is 100 pixels, so "more than 50"
    // means over half of them. It must lie inside the frame, since the coordinates are not
    // checked.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += a.pixels[std::size_t(y) * kW + std::size_t(x)] != b.pixels[std::size_t(y) * kW + std::size_t(x)];
    return n;
}

TEST(Q4WarpPier, ObjectAndAnimationRunThroughTheCanvas)
{
    G4_WORLD_OR_SKIP();
    auto files = folder_files(world);
    // Loads the whole node, not just a scene as scene_node does, because this test needs the cube
    // faces for the background and the exit meshes for the clicks.
    auto loaded = node::Node::load(files, *WarpPath::parse("Harbour/Pier"));
    ASSERT_TRUE(loaded) << node::message(loaded.error());
    auto w = warp::Warp::from_node(std::move(*loaded));
    auto table = colours(world);

    Frame bare;
    // The reference: the background with nothing put on it yet. Later frames are compared with it
    // to find where something was drawn.
    paint(w, bare, &table);

    // The lantern, a still square at the centre; the gull, a video square
    // left of the centre for frames 0-5 and right of it from frame 6.
    ASSERT_TRUE(w.put_object(files, "lantern", true, 0.0));
    ASSERT_TRUE(w.start_animation(files, "gull", warp::kEndless, true, 0.0));
    Frame first;
    paint(w, first, &table);
    // The lantern covers the centre (about ±11 pixels), the gull's left
    // square lies about (72 … 107, 68 … 102).
    EXPECT_GT(changed(bare, first, 155, 115, 165, 125), 50);
    EXPECT_GT(changed(bare, first, 80, 75, 100, 95), 100);
    EXPECT_EQ(changed(bare, first, 220, 75, 240, 95), 0);
    // Nothing may be drawn from row 150 down, as both squares lie above it.
    EXPECT_EQ(changed(bare, first, 0, 150, kW, kH), 0);

    // 600 ms at 12 frames a second is 7.2, so frame 7, which is past the change at frame 6.
    EXPECT_TRUE(w.update(600.0).empty()); // frame 7 of 12
    EXPECT_EQ(w.animations().back().current_frame, 7u);
    Frame later;
    paint(w, later, &table);
    // The left place must equal the bare background again: nothing of the earlier frame may
    // remain.
    EXPECT_EQ(changed(bare, later, 80, 75, 100, 95), 0);
    EXPECT_GT(changed(bare, later, 220, 75, 240, 95), 100);
    EXPECT_EQ(changed(first, later, 155, 115, 165, 125), 0); // the still lantern stays

    // The gull's pick mesh moves with it; the lantern is still picked.
    auto cam = camera::Camera::frame(0, 0, kW, kH, kFov);
    auto picks = w.picks();
    ASSERT_EQ(picks.size(), 2u);
    auto const& exits = w.node().exit_meshes;
    EXPECT_EQ(pick::click(cam, 230, 85, picks, exits), (pick::Pick { pick::Pick::Kind::ObjectHit, "gull" }));
    EXPECT_EQ(pick::click(cam, 160, 120, picks, exits), (pick::Pick { pick::Pick::Kind::ObjectHit, "lantern" }));
    // The gull's old place no longer gives the gull. What else a click finds there, an exit or
    // nothing, is left open.
    EXPECT_NE(pick::click(cam, 90, 85, picks, exits).name, "gull");

    // Without the colour table the video tile has no picture: only the
    // lantern is drawn.
    Frame plain;
    // There is no update in between, so the gull is still at frame 7 and the missing table is the
    // one difference from the painting before.
    paint(w, plain, nullptr);
    EXPECT_GT(changed(bare, plain, 155, 115, 165, 125), 50);
}

TEST(Q4WarpPier, RangesPastTheFrameAndShortIndexListsDrawNothing)
{
    G4_WORLD_OR_SKIP();
    auto files = folder_files(world);
    auto w = warp::Warp::from_node(scene_node(kPierScene));
    auto table = colours(world);
    ASSERT_TRUE(w.put_object(files, "lantern", true, 0.0));
    Recorder r;
    // The recorder starts at 960 × 640 and has to be set to the camera's size, or the two would
    // disagree about where the frame ends.
    r.w = kW;
    r.h = kH;
    auto cam = camera::Camera::frame(0, 0, kW, kH, kFov);
    w.draw_layers(cam, &table, r);
    EXPECT_EQ(r.meshes, 1u); // one call for the whole range
    // Turned 60 degrees away, no triangle's box is on the frame.
    Recorder away;
    away.w = kW;
    away.h = kH;
    // The lantern lies straight ahead at angle 0. Half of the 1.2 radian view is about 34 degrees,
    // so a turn of 60 puts it outside, and the range is dropped before any mesh call.
    w.draw_layers(camera::Camera::frame(60, 0, kW, kH, kFov), &table, away);
    EXPECT_EQ(away.meshes, 0u);
}

} // namespace

} // namespace scene_warp_test
