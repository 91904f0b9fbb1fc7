// The 3D edition's host without a display: the game clock, the opening
// errors, the step's pacing and redraw rule, and the viewer's
// input (clicks and drags, keys, films, the Shift escape, the full-screen
// switch, closing) against a fake window over the generated game.
#include "quelvara_app/desktop.h"
#include "quelvara_app/game4/host.h"

#include "fake_window.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace q4_host_test {

namespace {

namespace q4 = quelvara_app::q4;
namespace files = quelvara4_data::files;
using fake_window::FakeWindow;
using q4::Clock;
using namespace std::chrono_literals;

// The clock reads in microseconds since `opened` and keeps the highest value it has given. A time
// before that mark, even one before `opened`, reads as the mark: after 5000 at 5 ms, the reads at
// 1 ms and at -1 s both give 5000.
TEST(Q4HostClock, NeverRunsBackwardsAndIsSharedWithTheGame)
{
    auto const opened = Clock::now();
    q4::GameClock clock(opened);
    EXPECT_EQ(clock.read_at(opened), 0u);
    EXPECT_EQ(clock.read_at(opened + 5ms), 5000u);
    EXPECT_EQ(clock.read_at(opened + 1ms), 5000u);
    EXPECT_EQ(clock.read_at(opened - 1s), 5000u);
    // Part microseconds are cut off, not rounded: 7,000,999 ns is 7000.999 µs and reads as 7000.
    EXPECT_EQ(clock.read_at(opened + 7'000'999ns), 7000u);
    // The game's reading function shares the last value with the host.
    auto reader = clock.reader();
    // The reader takes no time argument, so it reads the real time itself. However soon that is
    // after `opened`, the mark of 7000 is the least it can give.
    auto const shared = reader();
    EXPECT_GE(shared, 7000u);
    // `opened` on its own would read 0. Getting the reader's value back shows that the reader
    // raised the mark in this clock, not in a copy of its own.
    EXPECT_EQ(clock.read_at(opened), shared);
}

// Time spent held is left out of the game's time. Held at 10 ms and released at 5 s, the clock
// leaves out 4.99 s, so one millisecond after the release it reads 10,000 + 1,000 = 11,000.
TEST(Q4HostClock, AHeldClockStandsStillAndGoesOnFromWhereItStood)
{
    auto const opened = Clock::now();
    q4::GameClock clock(opened);
    auto reader = clock.reader();
    clock.hold(opened + 10ms);
    EXPECT_TRUE(clock.held());
    EXPECT_EQ(clock.read_at(opened + 2s), 10'000u);
    // If this second hold moved the mark, the read at 4 s would give 3,000,000 instead of 10,000.
    clock.hold(opened + 3s); // held already: from the first
    EXPECT_EQ(clock.read_at(opened + 4s), 10'000u);
    clock.release(opened + 5s);
    EXPECT_FALSE(clock.held());
    EXPECT_EQ(clock.read_at(opened + 5s + 1ms), 11'000u);
    // The game's copy reads the same clock.
    clock.hold(Clock::now());
    // The reader uses the real time and `read_at` a time an hour ahead. They agree because the
    // clock is held: on a running clock they would lie 3,600,000,000 apart.
    EXPECT_EQ(reader(), clock.read_at(Clock::now() + 1h));
}

// ---------------------------------------------------------------- opening

q4::ViewerSetup quiet_setup(std::filesystem::path const& home, q4::Start start = q4::Start::menus())
{
    q4::ViewerSetup setup;
    setup.start = std::move(start);
    // With sound off the game still keeps its music stream's state, which
    // MusicAlreadyPlayingIsLeftAlone reads.
    setup.audio = false;
    // Callers pass a temporary folder, so that settings, saves and options of one test do not
    // reach another. It has to exist for as long as the viewer does.
    setup.home = home;
    return setup;
}

// The generated game's program is known through this table alone: the same folder opened with an
// empty `Builds` is refused as an unknown edition, as UnknownBuildAsksForAReport shows.
q4::Builds world_builds(g4_world::Generated const& world)
{
    q4::Builds builds;
    builds.three_d = world.table();
    return builds;
}

// The two refusals are told apart by the `3D` folder. Without it the folder is not taken for the
// game at all; with it, even empty, the text says that the data is there and the program is
// missing.
TEST(Q4HostOpen, FoldersThatDoNotOpenGiveThePlayersText)
{
    quelvara_testing::TempDir home;
    quelvara_testing::TempDir empty;
    auto const no_3d = q4::open_viewer(empty.path(), quiet_setup(home.path()));
    // This has to stop the test: calling `error()` on a `std::expected` that holds a value is
    // undefined.
    ASSERT_FALSE(no_3d);
    EXPECT_EQ(no_3d.error(),
        empty.path().string() + " does not hold Quelvara Tidefall (" + files::message(files::OpenError { files::OpenErrorKind::NoThreeD })
            + "): choose the folder where the game is installed, the one with Quelvara Tidefall.exe and 3D.");

    quelvara_testing::TempDir data_only;
    std::filesystem::create_directories(data_only.path() / "3D");
    auto const no_exe = q4::open_viewer(data_only.path(), quiet_setup(home.path()));
    ASSERT_FALSE(no_exe);
    EXPECT_EQ(no_exe.error(),
        data_only.path().string()
            + " holds Quelvara Tidefall's data but not its program, Quelvara Tidefall.exe: choose the folder where the game is "
              "installed, the one with Quelvara Tidefall.exe and 3D (Shelfmark Store's) or Quelvara Tidefall.exe and cd0 to cd4 (the "
              "2004 CD's).");
}

TEST(Q4HostOpen, UnknownBuildAsksForAReport)
{
    // The macro declares `world`, the generated game used below, or skips the test when there is
    // none.
    G4_WORLD_OR_SKIP();
    quelvara_testing::TempDir home;
    // The folder is whole and opens in other tests. The empty table is what makes its program
    // unknown here.
    auto const unknown = q4::open_viewer(world.folder, quiet_setup(home.path()), q4::Builds {});
    ASSERT_FALSE(unknown);
    auto const& text = unknown.error();
    EXPECT_TRUE(text.starts_with(world.folder.string() + " holds a Quelvara Tidefall program that Quelvara Brisel does not know (")) << text;
    EXPECT_NE(text.find("): an edition of the game that is not supported yet.\n\nSupported: Shelfmark Store's release (English, French, "
                        "German, Italian, Spanish), the 2004 CD (Wayfarer House, English) and the Italian Quelvara Collection DVD (2014, "
                        "installed)."),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("MD5"), std::string::npos);
}

// A program that is there but damaged stops the start with the shared
// notice's words, naming it by its path: never as a program that is not
// there, nor as one of an unknown edition.
TEST(Q4HostOpen, ADamagedProgramIsNamedWithWhatIsWrong)
{
    G4_WORLD_OR_SKIP();
    namespace fs = std::filesystem;
    // The whole program is read once: its first third makes the cut file, and its size goes into
    // the message expected for it.
    auto const whole = world.read(std::string(files::kProgramName));
    // `make` puts the damaged program at the path it is given, and `told` is the part of the
    // message between that path and the closing advice.
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> make;
        std::string told;
    };
    // The cut is a whole-number division, so a program of 10,000 bytes leaves 3,333 and the
    // message names both numbers. The needed size equals `whole.size()` only while the generated
    // program ends where its last section does.
    std::vector<Case> const cases {
        { "cut", [&](fs::path const& p) { quelvara_testing::write_file(p, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 3))); },
            fmt::format("cut short (shorter than its contents say: its sections need {} bytes, the file has {})", whole.size(), whole.size() / 3) },
        { "empty", [](fs::path const& p) { quelvara_testing::write_file(p, std::string()); }, "empty" },
        { "folder", [](fs::path const& p) { fs::create_directories(p / "inside"); }, "not a regular file" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        quelvara_testing::TempDir home;
        quelvara_testing::TempDir copy;
        // Each case damages a copy, as the generated world itself has to stay whole for the cases
        // that follow.
        fs::copy(world.folder, copy.path(), fs::copy_options::recursive);
        auto const program = copy.path() / std::string(files::kProgramName);
        // The program has to go first: `create_directories` cannot make a folder where a file of
        // that name stands.
        fs::remove(program);
        c.make(program);
        // The build table is the right one, so the refusal can come from the damage alone and not
        // from an unknown edition.
        auto const opened = q4::open_viewer(copy.path(), quiet_setup(home.path()), world_builds(world));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), program.string() + ": " + c.told + ". Check the game's disc or folder, or install the game again.");
    }
}

TEST(Q4HostOpen, LibrarySetupFollowsTheSettingsAndTheShell)
{
    using quelvara4_engine::settings::Q4Settings;
    using quelvara4_engine::settings::Renderer;
    // The first three fields go into `library_setup`; the other four are what the setup has to
    // hold.
    struct Case {
        Q4Settings settings;
        bool full_screen, fixes_off;
        bool processor, expect_full, skip;
        std::optional<std::string> language;
    };
    Q4Settings defaults;
    Q4Settings cpu_german;
    cpu_german.renderer = Renderer::Cpu;
    cpu_german.language = "de";
    cpu_german.fullscreen = false;
    // Full screen is on when either the settings or the argument asks for it: the German settings
    // have it off, giving false with the argument off and true with it on. The language stays
    // unset unless the settings name one.
    std::vector<Case> const cases {
        { defaults, false, false, false, true, true, std::nullopt },
        { defaults, false, true, false, true, false, std::nullopt }, // --original: the fix off, the file keeps it
        { cpu_german, false, false, true, false, true, "de" },
        { cpu_german, true, false, true, true, true, "de" },
    };
    for (auto const& c : cases) {
        auto const setup = q4::library_setup(c.settings, c.full_screen, c.fixes_off, "/home");
        EXPECT_EQ(setup.start.kind, q4::Start::Kind::Menus);
        EXPECT_EQ(setup.processor, c.processor);
        EXPECT_FALSE(setup.gpu_check);
        EXPECT_EQ(setup.full_screen, c.expect_full);
        EXPECT_EQ(setup.skip_films, c.skip);
        EXPECT_EQ(setup.language, c.language);
        EXPECT_EQ(setup.home, std::filesystem::path("/home"));
    }
    // The second row's `skip` of false therefore comes from the `fixes_off` argument: in the
    // default settings the fix is on.
    EXPECT_TRUE(defaults.fixes.skip_films);
}

TEST(Q4HostOpen, ViewModeRefusesBothStartsAndMissingValues)
{
    quelvara_testing::TempDir data;
    // The three lists are two starts at once, an option whose value is missing, and a word left
    // over after the folder.
    for (std::vector<std::string> args : {
             std::vector<std::string> { "--quelvara4-view", "game", "--node", "A/B", "--save", "1.xml" },
             std::vector<std::string> { "--quelvara4-view", "game", "--node" },
             std::vector<std::string> { "--quelvara4-view", "game", "extra" },
         }) {
        std::string command = fmt::format("{} --data-dir {}", quelvara_testing::shell_quote(QUELVARA_EXECUTABLE),
            quelvara_testing::shell_quote(data.path().string()));
        for (auto const& a : args)
            command = fmt::format("{} {}", command, quelvara_testing::shell_quote(a));
        // Logging is off and standard error is joined to the output, so that the text begins with
        // the usage line wherever it was written. A run that hangs is ended by `timeout` with code
        // 124, which fails the check instead of blocking the tests.
        auto const run = quelvara_testing::run(fmt::format("QUELVARA_LOG=off timeout 60 {} 2>&1", command));
        // Arguments that make no sense end with 2, a folder that does not open with 1, as the next
        // test checks.
        EXPECT_EQ(run.exit_code, 2) << command << "\n" << run.out;
        EXPECT_TRUE(run.out.starts_with("--quelvara4-view <game folder> [--node <node> | --save <file>]")) << run.out;
    }
}

TEST(Q4HostOpen, ViewModeOfAFolderThatDoesNotOpenEndsWithItsText)
{
    quelvara_testing::TempDir data;
    quelvara_testing::TempDir empty;
    auto const run = quelvara_testing::run(fmt::format("QUELVARA_LOG=off timeout 60 {} --data-dir {} --quelvara4-view {} 2>&1",
        quelvara_testing::shell_quote(QUELVARA_EXECUTABLE), quelvara_testing::shell_quote(data.path().string()),
        quelvara_testing::shell_quote(empty.path().string())));
    EXPECT_EQ(run.exit_code, 1) << run.out;
    // The start of the text is enough here: FoldersThatDoNotOpenGiveThePlayersText checks the
    // whole sentence.
    EXPECT_TRUE(run.out.starts_with(empty.path().string() + " does not hold Quelvara Tidefall (")) << run.out;
}

// ---------------------------------------------------------------- the viewer

struct ViewerRun {
    // Members are destroyed last to first, so the order matters: the viewer goes before the window
    // it is attached to and before the home folder it writes in.
    quelvara_testing::TempDir home;
    FakeWindow window;
    std::unique_ptr<q4::Viewer> viewer;
    Clock::time_point now;
    std::vector<std::string> callbacks; // the script callbacks run since the viewer opened, in order

    ViewerRun(g4_world::Generated const& world, q4::Start start, std::size_t w = 320, std::size_t h = 240)
    {
        window.width = w;
        window.height = h;
        // GoogleTest's ASSERT macros cannot be used in a constructor. A failed opening is recorded
        // here and leaves `viewer` null, on which RUN_OR_SKIP then ends the test.
        auto opened = q4::open_viewer(world.folder, quiet_setup(home.path(), std::move(start)), world_builds(world));
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (!opened)
            return;
        viewer = std::move(*opened);
        // The hook keeps this object's address, so a `ViewerRun` has to stay where it was made.
        viewer->watch_callbacks([this](std::string_view name) { callbacks.emplace_back(name); });
        // The tests' time starts at the viewer's own first due time. Since `pass` adds a whole
        // period before it asks, a step is due at each default pass.
        now = viewer->next_frame();
        viewer->attach(window, nullptr, now);
    }

    // One pass of the loop: the step when due, then the redraw it asked for.
    bool pass(std::chrono::nanoseconds later = q4::kStepPeriod)
    {
        // Time here is a number the test moves on, so nothing sleeps: a pass of 4900 ms takes no
        // longer than one of a single period. However far it jumps, one pass runs at most one
        // step.
        now += later;
        viewer->about_to_wait(now);
        bool const asked = viewer->take_redraw();
        if (asked)
            viewer->redraw();
        return asked;
    }
    // This looks through the calls since the list was last cleared, and the viewer's opening
    // itself is not among them.
    bool called(std::string_view name) const
    {
        return std::find(callbacks.begin(), callbacks.end(), name) != callbacks.end();
    }
};

// This leaves `world` and `run` declared in the test's body. It is several statements, so it
// cannot stand as the lone body of an `if`, and the variable arguments let a start be followed by
// a window size.
#define RUN_OR_SKIP(...)        \
    G4_WORLD_OR_SKIP();         \
    ViewerRun run(world, __VA_ARGS__); \
    ASSERT_TRUE(run.viewer)

// Missed steps are not made up for. 100 ms is about six periods of 16.667 ms, yet one step runs
// and the next is due at `late` plus one period.
TEST(Q4HostStep, ALateStepRunsOnceAndTheNextIsDueAPeriodAfterIt)
{
    RUN_OR_SKIP(q4::Start::menus());
    auto const late = run.now + 100ms;
    run.viewer->about_to_wait(late);
    EXPECT_EQ(run.viewer->updates(), 1u);
    EXPECT_EQ(run.viewer->next_frame(), late + q4::kStepPeriod);
    // 16 ms is just short of the 16.667 ms period, so no step is due yet.
    run.viewer->about_to_wait(late + 16ms);
    EXPECT_EQ(run.viewer->updates(), 1u);
    run.viewer->about_to_wait(late + q4::kStepPeriod);
    EXPECT_EQ(run.viewer->updates(), 2u);
    EXPECT_EQ(run.viewer->next_frame(), late + 2 * q4::kStepPeriod);
}

TEST(Q4HostStep, AStillSceneIsDrawnOnceAndAResizeDrawsAgain)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    EXPECT_TRUE(run.pass());
    ASSERT_TRUE(run.viewer->drawn_key());
    auto const& picture = run.viewer->picture();
    EXPECT_EQ(picture.size(), 320u * 240u);
    // The top byte is masked out, as a black pixel with that byte set would otherwise count as
    // something drawn.
    EXPECT_TRUE(std::any_of(picture.begin(), picture.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) != 0; }));
    // The first picture gives the warp its field of view for the window's
    // height: the second step draws once more, then nothing moves.
    EXPECT_TRUE(run.pass());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(run.pass()) << i;
    EXPECT_EQ(run.viewer->frames(), 2u);
    EXPECT_EQ(run.window.presents, 2);

    // A new size drops the key of the drawn picture. Without a key to match, the next pass draws
    // even though the scene has not moved: 200 × 100 = 20,000 pixels.
    run.viewer->resized(200, 100);
    EXPECT_FALSE(run.viewer->drawn_key());
    EXPECT_TRUE(run.pass());
    EXPECT_EQ(run.window.last.size(), 200u * 100u);
}

TEST(Q4HostStep, InTheBackgroundTheGameAndItsClockStandStill)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    // The game's clock never runs backwards, and the engine also reads it
    // against the real time: on a busy machine those reads pass this test's
    // time, so the test's time starts an hour ahead of them.
    run.now += std::chrono::hours(1);
    // A new scene takes two pictures to settle, as the test above shows. Both are drawn here, so
    // that a later redraw can be put down to the background handling.
    EXPECT_TRUE(run.pass());
    EXPECT_TRUE(run.pass());
    // The number of updates starts again with each statistics line, so the test compares with a
    // value saved here instead of a fixed number.
    auto const updates = run.viewer->updates();
    auto const frames = run.viewer->frames();
    run.viewer->focus_changed(false, run.now);
    auto const stood = run.viewer->game_time(run.now);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(run.pass()) << i;
        // Asked again at the same time, the viewer wants to wait for an event and names no due
        // time, so the loop can sleep until the window system has something for it.
        auto const wait = run.viewer->about_to_wait(run.now);
        EXPECT_EQ(wait.kind, decltype(wait.kind)::ForEvent);
    }
    EXPECT_EQ(run.viewer->updates(), updates);
    EXPECT_EQ(run.viewer->game_time(run.now), stood);
    // A window shown again is drawn again, still standing.
    run.viewer->exposed();
    EXPECT_TRUE(run.pass());
    EXPECT_EQ(run.viewer->frames(), frames + 1);
    EXPECT_EQ(run.viewer->updates(), updates);
    // Back in front, the game goes on from where it stood.
    run.viewer->focus_changed(true, run.now);
    (void)run.pass();
    EXPECT_EQ(run.viewer->updates(), updates + 1);
    // Six passes went by while the game stood, then one in front. Without the hold the difference
    // would be seven periods, about 116,667; it is one. The tolerance of 1 is for the part
    // microseconds cut off at both ends.
    EXPECT_NEAR(static_cast<double>(run.viewer->game_time(run.now) - stood), 16'667.0, 1.0); // one step's time
}

// The processor's picture is not cleared before a redraw: every paint must
// write each pixel. Painted over a buffer of a colour nothing draws, no
// pixel keeps it, and the picture equals the viewer's own.
struct CoverCase {
    char const* name;
    q4::Start start;
    // Plays a film over the started scene, so that the film's own painting is covered too.
    bool film;
};

class Q4HostCover : public testing::TestWithParam<CoverCase> { };

TEST_P(Q4HostCover, EveryPaintWritesTheWholePicture)
{
    auto const& c = GetParam();
    RUN_OR_SKIP(c.start);
    run.pass();
    run.viewer->pointer_moved(100.0, 80.0, run.now);
    if (c.film)
        run.viewer->game().play_movie("Videos/Intro.ogv", "");
    // These passes bring the film and the pointer's change into the viewer's own picture, which
    // the last check compares with.
    for (int i = 0; i < 3; ++i)
        run.pass();
    ASSERT_TRUE(run.viewer->drawn_key());
    constexpr std::uint32_t kUnset = 0x5A5A5A5Au;
    // The buffer's size has to match both the canvas below and the default window of `ViewerRun`,
    // 320 × 240.
    std::vector<std::uint32_t> pixels(320u * 240u, kUnset);
    // The cache is a new one, so the painting gets nothing from what the viewer stored while
    // drawing its earlier pictures.
    quelvara4_engine::canvas::CpuCache cache;
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, 320, 240, cache);
    ASSERT_TRUE(canvas);
    // `paint` is called directly, with no step before it. The game is still as the last pass left
    // it, which is why the two pictures can be equal to the pixel.
    run.viewer->paint(*canvas);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kUnset), 0);
    EXPECT_EQ(pixels, run.viewer->picture());
}

// The names end up in the test names, where GoogleTest takes letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Q4HostCover, Q4HostCover,
    testing::Values(CoverCase { "menus", q4::Start::menus(), false }, CoverCase { "scene", q4::Start::node("Harbour/Pier"), false },
        CoverCase { "film", q4::Start::node("Harbour/Pier"), true }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Q4HostStep, MenusDrawAStillPageOnceAndNoZeroSizedPicture)
{
    RUN_OR_SKIP(q4::Start::menus());
    EXPECT_TRUE(run.viewer->front().shows_page());
    EXPECT_TRUE(run.pass());
    EXPECT_EQ(run.window.presents, 1);
    // Nothing moves on the page: no picture after the first.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(run.pass()) << i;
    EXPECT_EQ(run.window.presents, 1);
    // A picture with either side zero has no pixels, so nothing is presented although the size
    // changed. The 1 × 1 window after it is the smallest that draws.
    for (auto [w, h] : { std::pair { 0u, 0u }, std::pair { 1u, 0u }, std::pair { 0u, 1u } }) {
        run.viewer->resized(w, h);
        run.pass();
        EXPECT_EQ(run.window.presents, 1) << w << "x" << h;
    }
    run.viewer->resized(1, 1);
    EXPECT_TRUE(run.pass());
    EXPECT_EQ(run.window.last.size(), 1u);
}

TEST(Q4HostStep, MusicAlreadyPlayingIsLeftAlone)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    namespace sound = quelvara4_engine::sound;
    using quelvara4_engine::menus::FrontAction;
    run.viewer->act(FrontAction::music("Music/Theme.ogg"));
    auto const* stream = run.viewer->game().sounds().stream(sound::Kind::Music);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->name, "Music/Theme.ogg");
    // Ten steps of 60 ms move the stream on from its opening state, so that a restart would show
    // in the numbers saved next.
    for (int i = 0; i < 10; ++i)
        run.pass(60ms);
    // The values are copied because `stream` points into the running game: reading through it
    // after the second request would compare the stream with itself.
    auto const queued = stream->queued;
    auto const next = stream->next_buffer;
    auto const source = stream->source;
    run.viewer->act(FrontAction::music("Music/Theme.ogg"));
    // The stream is looked up again, since a restart could have put another one in its place and
    // left the old pointer dangling.
    stream = run.viewer->game().sounds().stream(sound::Kind::Music);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->queued, queued);
    EXPECT_EQ(stream->next_buffer, next);
    EXPECT_EQ(stream->source, source);
}

TEST(Q4HostStep, ThousandsOfQueuedCallbacksAreBounded)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    auto& game = run.viewer->game();
    // A document with no picture closes at once and queues its callback.
    for (std::size_t i = 0; i < q4::kMaxGuiCallbacks + 1000; ++i)
        game.show_document("NoSuchDocument", 0);
    ASSERT_EQ(game.gui_callbacks().size(), q4::kMaxGuiCallbacks + 1000);
    // Calls made while the scene opened would spoil the exact count below.
    run.callbacks.clear();
    // The viewer's `gui_callbacks` runs the queue that the game's function of the same name
    // returns. It runs the first `kMaxGuiCallbacks` and drops the other 1000, so the queue is
    // empty afterwards either way.
    auto const warnings = quelvara_testing::warnings_while([&] { run.viewer->gui_callbacks(); });
    EXPECT_NE(warnings.find("interface callbacks in one step: the rest are dropped"), std::string::npos) << warnings;
    EXPECT_TRUE(game.gui_callbacks().empty());
    // Exactly the bound ran, each the document's callback.
    EXPECT_EQ(run.callbacks.size(), q4::kMaxGuiCallbacks);
    EXPECT_EQ(std::count(run.callbacks.begin(), run.callbacks.end(), "OnDocumentClosed"),
        static_cast<std::ptrdiff_t>(q4::kMaxGuiCallbacks));
    run.pass();
    EXPECT_FALSE(run.viewer->ended());
}

// The times add up to 16.7 ms, then 4.917 s, then 5.117 s. The second is still four whole seconds
// and logs nothing; the third is past them and is written as 5.1 s. Each pass ran one step, hence
// 3 updates.
TEST(Q4HostStep, StatisticsAreLoggedOnceMoreThanFourWholeSecondsPassed)
{
    RUN_OR_SKIP(q4::Start::menus());
    quelvara_base::log::install_stderr("info");
    testing::internal::CaptureStderr();
    run.pass();
    run.pass(4900ms);
    auto const early = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    run.pass(200ms);
    auto const late = testing::internal::GetCapturedStderr();
    // The log level holds for the whole process, so it is put back for the tests that run after
    // this one.
    quelvara_base::log::install_stderr("warn");
    EXPECT_EQ(early.find("frames: "), std::string::npos) << early;
    EXPECT_NE(late.find("frames: 3 updates ("), std::string::npos) << late;
    EXPECT_NE(late.find(" drawn by the processor ("), std::string::npos) << late;
    EXPECT_NE(late.find(" in 5.1 s"), std::string::npos) << late;
    // Writing the line starts the counts again from zero.
    EXPECT_EQ(run.viewer->updates(), 0u);
}

// The pointer's position is part of the key that decides whether a page is drawn again, and a
// single pixel is enough to change it. Two moves between passes still cost one picture, and the
// pass after that draws nothing.
TEST(Q4HostStep, ThePageKeyFollowsThePointer)
{
    RUN_OR_SKIP(q4::Start::menus());
    run.pass();
    auto const none = run.viewer->frame_key();
    run.viewer->pointer_moved(5, 5, run.now);
    auto const at = run.viewer->frame_key();
    EXPECT_NE(at, none);
    run.viewer->pointer_moved(6, 5, run.now);
    EXPECT_NE(run.viewer->frame_key(), at);
    EXPECT_TRUE(run.pass());
    EXPECT_FALSE(run.pass());
}

// ---------------------------------------------------------------- input

TEST(Q4HostInput, AReleaseOnAnObjectCallsTheScript)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    ASSERT_NE(run.viewer->game().scene(), nullptr);
    auto& game = run.viewer->game();
    ASSERT_TRUE(game.scene()->put_object(game.files(), "lantern", true, 0.0));
    // The pointer has to be placed before the button goes down, since a press with no known
    // pointer is not taken. This point is the middle of the 320 × 240 window.
    run.viewer->pointer_moved(160, 120, run.now);
    run.viewer->left_button(true, run.now);
    EXPECT_TRUE(run.viewer->press_held());
    run.viewer->left_button(false, run.now);
    EXPECT_FALSE(run.viewer->press_held());
    EXPECT_TRUE(run.called("OnWarpObjectHit"));
}

TEST(Q4HostInput, APressTakenByTheInterfaceStaysWithIt)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    auto& game = run.viewer->game();
    ASSERT_TRUE(game.scene()->put_object(game.files(), "lantern", true, 0.0));
    run.pass();
    // Who owns a press is settled when the button goes down, so the flag has to change before the
    // press.
    game.gui().flags().scene_clicks_pass = false; // the menu is open
    auto const yaw = game.view().yaw;
    run.viewer->pointer_moved(160, 120, run.now);
    run.viewer->left_button(true, run.now);
    EXPECT_EQ(game.press_owner(), quelvara4_engine::game::PressOwner::Screens);
    run.viewer->pointer_moved(260, 150, run.now + 10ms);
    EXPECT_EQ(game.view().yaw, yaw); // the interface's drag, not the view's
    // The menu closes under the held button: the release still goes to it.
    game.gui().flags().scene_clicks_pass = true;
    // Back at the point of the press, the distance is 0, which would count as a click on the
    // lantern if the scene were given the release.
    run.viewer->pointer_moved(160, 120, run.now + 20ms);
    run.viewer->left_button(false, run.now + 30ms);
    EXPECT_EQ(game.press_owner(), quelvara4_engine::game::PressOwner::Nobody);
    EXPECT_FALSE(run.called("OnWarpObjectHit"));
    EXPECT_EQ(game.view().yaw, yaw);
}

// `distance` is how far the pointer moves to the right between press and release, in pixels.
struct ClickCase {
    double distance;
    bool click;
};

class Q4HostClick : public ::testing::TestWithParam<ClickCase> { };

TEST_P(Q4HostClick, UnderTwentyPixelsIsAClickElseADragEnd)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    auto const yaw = run.viewer->game().view().yaw;
    // The click is recognised by its log line, which needs the info level to appear.
    quelvara_base::log::install_stderr("info");
    testing::internal::CaptureStderr();
    run.viewer->pointer_moved(100, 120, run.now);
    run.viewer->left_button(true, run.now);
    run.viewer->pointer_moved(100 + GetParam().distance, 120, run.now + 10ms);
    run.viewer->left_button(false, run.now + 20ms);
    auto const log = testing::internal::GetCapturedStderr();
    quelvara_base::log::install_stderr("warn");
    EXPECT_EQ(log.find("click at (") != std::string::npos, GetParam().click) << log;
    // This holds for both distances: a press that ends as a click has still turned the view by its
    // small movement.
    EXPECT_NE(run.viewer->game().view().yaw, yaw); // the press dragged the view
}

INSTANTIATE_TEST_SUITE_P(Distances, Q4HostClick, ::testing::Values(ClickCase { 19.9, true }, ClickCase { 20.0, false }));

TEST(Q4HostInput, PressesWithoutAPointerAndPointersOffTheWindowAreHarmless)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    // No pointer position has been given yet, so the press is dropped and its release has nothing
    // to end.
    run.viewer->left_button(true, run.now);
    EXPECT_FALSE(run.viewer->press_held());
    run.viewer->left_button(false, run.now);
    // NaN, 1e30 and 1e300 have no `int` value, and converting them to one is undefined in C++.
    // Negating x in the drag also sends the pointer from far off one side to far off the other.
    for (auto [x, y] : { std::pair { -1e9, -1e9 }, std::pair { 1e30, 0.0 }, std::pair { std::nan(""), 5.0 }, std::pair { -5.0, 1e300 } }) {
        run.viewer->pointer_moved(x, y, run.now);
        run.viewer->left_button(true, run.now);
        run.viewer->pointer_moved(-x, y, run.now);
        run.viewer->left_button(false, run.now);
        run.pass();
    }
    run.viewer->pointer_left();
    run.pass();
    SUCCEED();
}

TEST(Q4HostKeys, FullScreenByAltEnterOrF11AndNotByRepeats)
{
    RUN_OR_SKIP(q4::Start::menus());
    // The two flags after the key are pressed and repeated. Enter switches only while Alt is held,
    // and Alt arrives separately through `modifiers`, whose flags are Alt and then Shift.
    run.viewer->key(q4::Q4Key::Enter, true, false);
    EXPECT_FALSE(run.window.fullscreen);
    run.viewer->modifiers(true, false, run.now);
    run.viewer->key(q4::Q4Key::Enter, true, false);
    EXPECT_TRUE(run.window.fullscreen);
    run.viewer->modifiers(false, false, run.now);
    run.viewer->key(q4::Q4Key::F11, true, false);
    EXPECT_FALSE(run.window.fullscreen);
    // Neither a repeat nor a release switches. If repeats did, holding F11 would flip the window
    // back and forth.
    run.viewer->key(q4::Q4Key::F11, true, true);
    EXPECT_FALSE(run.window.fullscreen);
    run.viewer->key(q4::Q4Key::F11, false, false);
    EXPECT_FALSE(run.window.fullscreen);
    run.viewer->key(q4::Q4Key::F11, true, false);
    EXPECT_TRUE(run.window.fullscreen);
    // This run keeps no host settings: nothing is written.
    EXPECT_FALSE(std::filesystem::exists(run.home.path() / "settings.ini"));
}

TEST(Q4HostKeys, ALibraryRunWritesTheFullScreenSwitch)
{
    RUN_OR_SKIP(q4::Start::menus());
    quelvara4_engine::settings::Q4Settings settings;
    settings.fullscreen = false;
    // Without this call the switch changes the window but leaves no file, as the test above checks
    // at its end.
    run.viewer->keep_settings(settings, false, run.now);
    run.viewer->toggle_fullscreen();
    auto const path = run.home.path() / "settings.ini";
    ASSERT_TRUE(std::filesystem::exists(path));
    // The window starts out windowed and the settings agree, so a stored true can only come from
    // the switch.
    EXPECT_TRUE(quelvara4_engine::settings::Q4Settings::parse(quelvara_testing::read_text(path)).fullscreen);
}

TEST(Q4HostKeys, SpaceSkipsAPlayingFilmOnly)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    run.viewer->key(q4::Q4Key::Space, true, false);
    EXPECT_FALSE(run.called("OnMovieFinished"));
    run.viewer->game().play_movie("Videos/Intro.ogv", "");
    // The film is seen as playing after a step, so the key comes after a pass.
    run.pass();
    ASSERT_NE(run.viewer->game().playing_movie(), nullptr);
    run.viewer->key(q4::Q4Key::Space, true, false);
    // The script's callback runs inside the key call: no pass is needed between them.
    EXPECT_TRUE(run.called("OnMovieFinished"));
    EXPECT_EQ(run.viewer->game().playing_movie(), nullptr);
}

TEST(Q4HostKeys, SpaceInTheMenusDoesNothing)
{
    RUN_OR_SKIP(q4::Start::menus());
    run.pass();
    run.viewer->key(q4::Q4Key::Space, true, false);
    run.viewer->key(q4::Q4Key::Escape, true, false);
    EXPECT_TRUE(run.callbacks.empty());
    EXPECT_FALSE(run.viewer->ended());
}

// `after` is the time between the library's start and the Shift key. The cases place the limit
// above 1000 ms and no later than 2000 ms.
struct EscapeCase {
    std::chrono::milliseconds after;
    bool back;
};

class Q4HostEscape : public ::testing::TestWithParam<EscapeCase> { };

TEST_P(Q4HostEscape, ShiftSoonAfterALibraryStartGoesBack)
{
    RUN_OR_SKIP(q4::Start::menus());
    run.viewer->keep_settings({}, true, run.now);
    run.viewer->modifiers(false, true, run.now + GetParam().after);
    // Going back also ends the viewer, and a Shift that comes too late does neither. An ordinary
    // close ends it without going back, as the next test shows.
    EXPECT_EQ(run.viewer->back_to_library(), GetParam().back);
    EXPECT_EQ(run.viewer->ended(), GetParam().back);
}

INSTANTIATE_TEST_SUITE_P(Times, Q4HostEscape, ::testing::Values(EscapeCase { 1000ms, true }, EscapeCase { 2000ms, false }));

TEST(Q4HostClose, ClosingSavesTheRunningGameAndTheOptions)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    run.pass();
    // The save may be there already from the start or the first step. With it deleted, finding it
    // afterwards shows that closing wrote it.
    run.viewer->store().delete_save("save.xml");
    ASSERT_FALSE(run.viewer->store().exists("save.xml"));
    run.viewer->close_requested();
    EXPECT_TRUE(run.viewer->ended());
    EXPECT_FALSE(run.viewer->back_to_library());
    EXPECT_TRUE(run.viewer->store().exists("save.xml"));
    ASSERT_TRUE(run.viewer->options_path());
    EXPECT_TRUE(std::filesystem::exists(*run.viewer->options_path()));
}

// An autosave that cannot be written (a read-only or full save folder) is
// told to the player, who would otherwise lose the game's progress unaware.
TEST(Q4HostClose, AnAutosaveThatCannotBeWrittenIsTold)
{
    RUN_OR_SKIP(q4::Start::node("Harbour/Pier"));
    run.pass();
    auto const* backup = run.viewer->game().backup().folder();
    ASSERT_TRUE(backup);
    // The path is copied because `backup` points into the viewer's own state.
    auto const folder = *backup;
    // A file takes the save folder's place: nothing can be written there.
    std::filesystem::remove_all(folder);
    // A file in the folder's place makes writing fail for root too, which taking away the folder's
    // permissions would not.
    quelvara_testing::write_file(folder, std::string("not a folder"));
    // Without a display the box's text goes to standard error.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    quelvara_app::desktop::tell_save_failures_in_box(true);
    // The capture has to surround the close, as the message is written while `close_requested`
    // runs. The viewer ends even though the save failed.
    testing::internal::CaptureStderr();
    run.viewer->close_requested();
    auto const told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(run.viewer->ended());
    EXPECT_NE(told.find("Quelvara Brisel could not save " + folder.string()), std::string::npos) << told;
    EXPECT_NE(told.find("What was not saved will be lost when the game ends."), std::string::npos) << told;
}

// An options.xml that cannot be read opens the game with the default
// options and a warning naming the file: a folder or a FIFO under its name
// (which must not hold the start waiting for a writer), a link to an endless
// device or a file far too long (neither read into memory).
TEST(Q4HostOptions, AnUnreadableOptionsFileGivesTheDefaults)
{
    G4_WORLD_OR_SKIP();
    quelvara_testing::TempDir home;
    std::filesystem::path options;
    {
        // This first viewer serves to learn where the options file lies. It is gone at the end of
        // the block, before anything is put in the file's place.
        auto opened = q4::open_viewer(world.folder, quiet_setup(home.path()), world_builds(world));
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_TRUE((*opened)->options_path());
        options = *(*opened)->options_path();
    }
    // The folder may not exist yet, and four of the cases need it before they can put something in
    // it.
    std::filesystem::create_directories(options.parent_path());
    struct Unreadable {
        char const* label;
        // A plain function pointer is enough as the lambdas capture nothing. An ASSERT inside one
        // returns from that lambda alone, so the case would go on after it.
        void (*make)(std::filesystem::path const&);
        char const* reason;
    } const cases[] = {
        { "folder", [](std::filesystem::path const& f) { std::filesystem::create_directories(f / "inside"); }, "not a regular file" },
        { "fifo", [](std::filesystem::path const& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file" },
        { "zero", [](std::filesystem::path const& f) { std::filesystem::create_symlink("/dev/zero", f); }, "not a regular file" },
        { "too long", [](std::filesystem::path const& f) { quelvara_testing::write_file(f, std::string(2 * 1024 * 1024, ' ')); },
            "too large" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // `remove_all` is needed for the case that leaves a folder with something in it. It does
        // not follow links, so the one to `/dev/zero` goes and the device stays.
        std::filesystem::remove_all(options);
        c.make(options);
        // `symlink_status` looks at the link itself where `status` would look at the device behind
        // it. Compared after the opening, the type shows that the unreadable entry was not
        // replaced by a new options file.
        auto const type = std::filesystem::symlink_status(options).type();
        // It starts as an error on purpose: a default `std::expected` holds a value, here a null
        // viewer, and would pass as opened.
        std::expected<std::unique_ptr<q4::Viewer>, std::string> opened = std::unexpected(std::string("not opened"));
        auto const logged = quelvara_testing::warnings_while(
            [&] { opened = q4::open_viewer(world.folder, quiet_setup(home.path()), world_builds(world)); });
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_NE(logged.find(options.string() + ": " + c.reason + "; the default options are used"), std::string::npos) << logged;
        EXPECT_EQ(std::filesystem::symlink_status(options).type(), type);
    }
}

} // namespace

} // namespace q4_host_test
