// A move through an exit of the generated game seen from the player's side:
// the input read while the view turns toward the exit (a double click skips
// the film, the right button and Escape act), the guests kept on screen over
// the turn and the film, and the strips beside the film in wide HD.
#include "walk_fixture.h"

#include "quelvara_codecs/hnm.h"

namespace turn_film_test {

using namespace walk_fixture;

namespace {

bool has_film(std::vector<std::string> const& events)
{
    return std::any_of(events.begin(), events.end(), [](std::string const& e) { return e.starts_with("Video {"); });
}

// Steps until the turn toward the clicked exit has moved the view.
bool until_turning(Walk& w)
{
    float const start = w.f.engine.view().warp.yaw;
    for (int i = 0; i < 30; ++i) {
        w.step();
        if (w.f.engine.view().warp.yaw != start)
            return true;
    }
    return false;
}

// Wide HD with the panorama beside films.
constexpr std::size_t kTile = 17;
constexpr std::size_t kWide = 2;

HdOptions wide_film_sides()
{
    HdOptions options;
    options.panorama = PanoFilter::Bilinear;
    options.widescreen = true;
    options.video_sides = VideoSides::Zoom;
    return options;
}

void wide_hd(sys::Sys& sys)
{
    sys.set_hd_tile(true, kTile);
    sys.hd_wide = kWide;
    sys.hd_options = wide_film_sides();
}

} // namespace

TEST(TurnInput, DoubleClickOnTheExitSkipsTheTransitionFilm)
{
    struct Case {
        char const* what;
        bool second_press;
        bool cursor_off_zone; // the warp cursor no longer shows a zone
        bool film;
    };
    Case const cases[] = {
        { "a single click plays the film", false, false, true },
        { "a second press during the turn skips it", true, false, false },
        { "a double click away from a zone does not", true, true, true },
    };
    for (auto const& c : cases) {
        Walk w;
        w.new_events();
        ASSERT_EQ(w.f.engine.pointer_targets().first, 2u) << c.what;
        w.click();
        ASSERT_TRUE(until_turning(w)) << c.what;
        if (c.cursor_off_zone)
            w.f.engine.navigation().cursor.kind = cursor::Kind::Idle;
        // The turn keeps the pointer at the frame's centre, where the
        // locked pointer of the view took the first press.
        if (c.second_press) {
            EXPECT_EQ(w.f.engine.sys_pointer(), (Point { w.f.sys->lock_anchor_x, w.f.sys->lock_anchor_y })) << c.what;
            w.f.sys->push_input(sys::Input::press(0, w.f.sys->pointer_x, w.f.sys->pointer_y));
            w.f.sys->push_input(sys::Input::release(0, w.f.sys->pointer_x, w.f.sys->pointer_y));
        }
        ASSERT_TRUE(w.until_event(entered(2))) << c.what;
        EXPECT_EQ(has_film(w.new_events()), c.film) << c.what;
        // Either way the player arrives at the exit's arrival angles.
        EXPECT_EQ(w.f.engine.view().warp.yaw, 0.0f) << c.what;
        EXPECT_FALSE(w.f.sys->double_click().film_skip) << c.what;
    }
}

TEST(TurnInput, RightPressAndEscapeDuringTheTurn)
{
    struct Case {
        char const* what;
        std::vector<sys::Input> inputs;
        bool bar_open;
        bool menu_request;
        std::string film;
    };
    auto const escape = sys::Key::of(sys::Key::Tag::Escape);
    Case const cases[] = {
        { "a right press toggles the bar request", { sys::Input::press(1, 320, 320), sys::Input::release(1, 320, 320) }, true,
            false, "Video { name: \"Q1Q2.HNM\", frames: 8, sprites: 0 }" },
        { "an odd button is a right press", { sys::Input::press(3, 320, 320), sys::Input::release(3, 320, 320) }, true, false,
            "Video { name: \"Q1Q2.HNM\", frames: 8, sprites: 0 }" },
        // The menu request stops the turn, and the film ends after its
        // first frame.
        { "Escape asks for the menu", { sys::Input::key_down(escape), sys::Input::key_up(escape) }, false, true,
            "Video { name: \"Q1Q2.HNM\", frames: 1, sprites: 0 }" },
    };
    for (auto const& c : cases) {
        Walk w;
        w.new_events();
        w.click();
        ASSERT_TRUE(until_turning(w)) << c.what;
        for (auto const& input : c.inputs)
            w.f.sys->push_input(input);
        w.step();
        EXPECT_EQ(w.f.engine.bar().bar_open, c.bar_open) << c.what;
        EXPECT_EQ(w.f.engine.ui().right_press_latch, c.bar_open) << c.what;
        EXPECT_EQ(w.f.engine.ui().menu_request, c.menu_request) << c.what;
        EXPECT_FALSE(w.f.engine.ui().menu_request_seen) << c.what;
        ASSERT_TRUE(w.until_event(entered(2))) << c.what;
        EXPECT_TRUE(contains(w.new_events(), c.film)) << c.what;
        EXPECT_FALSE(w.f.engine.bar().bar_open) << c.what;
        EXPECT_FALSE(w.f.engine.ui().menu_request) << c.what;
    }
}

TEST(TurnInput, GuestsStayOnScreenThroughTheTurnAndTheFilm)
{
    Walk w("story", true);
    ASSERT_EQ(w.f.engine.bar().guests.count, 1u);
    // Guest 7's sprite fills 80 x 90 pixels from (540, 350) with palette
    // entry 60 of the generated guest bank.
    constexpr unsigned kEntry = 60;
    constexpr unsigned kColour555 = ((kEntry * 37) & 0x1F) | (((kEntry * 11) & 0x1F) << 5) | (((kEntry * 5) & 0x1F) << 10);
    constexpr std::uint16_t kGuest = static_cast<std::uint16_t>(((kColour555 >> 5) << 6) | (kColour555 & 0x1F));
    auto guest_pixel = [&w] { return w.f.sys->frame[395 * sys::kWidth + 580]; };
    ASSERT_EQ(guest_pixel(), kGuest); // drawn by the navigation

    w.new_events();
    ASSERT_EQ(w.f.engine.pointer_targets().first, 2u);
    w.click();
    int frames = 0;
    int film_frames = 0;
    for (; frames < 200; ++frames) {
        w.step();
        auto const now = w.new_events();
        if (contains(now, entered(2)))
            break;
        if (w.f.sys->video_valid)
            ++film_frames;
        ASSERT_EQ(guest_pixel(), kGuest) << "frame " << frames;
    }
    EXPECT_GE(film_frames, 8);    // the film's frames were among them,
    EXPECT_GT(frames, film_frames); // and so were the turn's
}

TEST(FilmSides, AnglesOfTheExitAndOfTheArrival)
{
    struct Case {
        char const* what;
        float yaw, pitch, arrival_yaw, arrival_pitch;
        bool sub_world;
    };
    Case const cases[] = {
        { "the exit as generated", 0.2f, 0.0f, 0.0f, 0.0f, false },
        { "an arrival turned and raised", 0.5f, 0.1f, 2.0f, -0.1f, false },
        { "an exit behind, an arrival lowered", 6.0f, -0.1f, 3.5f, 0.15f, false },
        { "through a sub-world link", 0.5f, 0.1f, 2.0f, -0.1f, true },
    };
    auto const options = wide_film_sides();
    auto const file = open_world("normal")->read("CYCLO\\PLACE2.HNM");
    ASSERT_TRUE(file);
    auto const target = quelvara_codecs::decode_panorama(*file);
    ASSERT_TRUE(target);
    for (auto const& c : cases) {
        Walk w;
        auto& sys = *w.f.sys;
        wide_hd(sys);
        auto& exit = w.f.engine.world().wam.places[0].transitions[0];
        ASSERT_EQ(exit.target, 2u);
        exit.yaw = c.yaw;
        exit.pitch = c.pitch;
        exit.arrival_yaw = c.arrival_yaw;
        exit.arrival_pitch = c.arrival_pitch;
        if (c.sub_world)
            w.f.engine.world().wam.sub_wams.push_back({ 1, 2, "QUELV1.WAM" });
        w.click();
        for (int i = 0; i < 120 && !sys.hd_video.active; ++i)
            w.step();
        ASSERT_TRUE(sys.hd_video.active) << c.what;

        // The place's picture seen at the exit's angles beside the film's
        // start, the target's at the arrival angles beside its end.
        Warp now = w.f.engine.view().warp;
        hd::HdView view;
        view.render(w.f.engine.place_view().layer(), 1, now, kTile, kWide, options);
        std::span<const std::uint16_t> arrival = c.sub_world ? std::span<const std::uint16_t>() : target->pixels;
        auto expected = view.film_strips(now, kTile, kWide, options, std::pair { c.yaw, c.pitch }, arrival,
            std::pair { c.arrival_yaw, c.arrival_pitch });
        ASSERT_TRUE(expected) << c.what;
        EXPECT_FALSE(sys.hd_video.from_strips.empty()) << c.what;
        EXPECT_TRUE(sys.hd_video.from_strips == expected->from_strips) << c.what;
        EXPECT_TRUE(sys.hd_video.to_strips == expected->to_strips) << c.what;
        EXPECT_EQ(sys.hd_video.to_strips.empty(), c.sub_world) << c.what;
        // Not the view as it stands now (at the arrival angles), nor the
        // target seen at yaw and pitch 0.
        auto standing = view.film_strips(now, kTile, kWide, options, std::nullopt, target->pixels, std::nullopt);
        ASSERT_TRUE(standing) << c.what;
        if (c.yaw != c.arrival_yaw || c.pitch != c.arrival_pitch) {
            EXPECT_FALSE(sys.hd_video.from_strips == standing->from_strips) << c.what;
        }
        if (!c.sub_world && (c.arrival_yaw != 0.0f || c.arrival_pitch != 0.0f)) {
            EXPECT_FALSE(sys.hd_video.to_strips == standing->to_strips) << c.what;
        }
    }
}

TEST(FilmSides, NoneForTheFilmAfterADepartureView)
{
    Walk w;
    wide_hd(*w.f.sys);
    // The departure script moves the player to a view of this place.
    w.hooks.after_departure = [](Engine& e) {
        e.location().last_requested_view = 1;
        e.location().arrival_request = true;
    };
    w.new_events();
    w.click();
    bool sides = false;
    bool film = false;
    for (int i = 0; i < 120 && !film; ++i) {
        w.step();
        sides = sides || w.f.sys->hd_video.active;
        film = contains(texts(*w.f.events), "Video { name: \"Q1Q2.HNM\", frames: 8, sprites: 0 }");
    }
    EXPECT_TRUE(film);
    EXPECT_FALSE(sides);
    EXPECT_EQ(w.f.engine.location().number, std::optional<std::uint16_t>(1));
}

} // namespace turn_film_test
