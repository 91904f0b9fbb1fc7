// Tests of the puzzle host: loaders, coverage, input readings and sound slots.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/host.h"

namespace puzzles_host_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

template<class T>
T run(PuzzleWorld& w, Task<T> task)
{
    if (!w.engine)
        w.make();
    return engine_fixture::drive(w.sys, std::move(task), 10);
}

} // namespace

TEST(PuzzleHostLoaders, PictureMustBe640By480)
{
    PuzzleWorld w;
    w.add_puzzle("A.TGA", screen_tga());
    w.add_puzzle("B.TGA", tga(640, 481, 1));
    auto& e = w.make();
    EXPECT_TRUE(run(w, load_tga(e, "A.TGA")));
    EXPECT_FALSE(run(w, load_tga(e, "B.TGA")));
    EXPECT_FALSE(run(w, load_tga(e, "C.TGA")));
}

TEST(PuzzleHostLoaders, ClassMapLength)
{
    PuzzleWorld w;
    auto full = class_map([](int x, int) { return std::uint8_t(x & 7); });
    ByteVec short_map(full.begin(), full.end() - 1);
    w.add_puzzle("OK.BMP", full);
    w.add_puzzle("SHORT.BMP", short_map);
    auto& e = w.make();
    ASSERT_EQ(full.size(), 308278u);
    auto got = run(w, load_class_map(e, "OK.BMP"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 307200u);
    EXPECT_EQ((*got)[5], 5);
    EXPECT_FALSE(run(w, load_class_map(e, "SHORT.BMP")));
}

TEST(PuzzleHostLoaders, Coverage)
{
    // Sprite 0: 3x2 at hot spot (1, 1), every pixel covered.
    auto bank = spr({ Rect { 3, 2, 1, 1, 1 }, Rect { 0, 0, 0, 0, 1 } });
    auto cov = read_coverage(bank);
    ASSERT_TRUE(cov);
    ASSERT_EQ(cov->size(), 2u);
    EXPECT_EQ((*cov)[0].xs, (std::vector<std::int16_t> { -1, 0, 1, -1, 0, 1 }));
    EXPECT_EQ((*cov)[0].ys, (std::vector<std::int16_t> { -1, -1, -1, 0, 0, 0 }));
    EXPECT_TRUE((*cov)[1].xs.empty());

    // Palette index 0 and a shaded pixel of level 0 are not covered.
    auto zero = spr({ Rect { 2, 1, 0, 0, 0 } });
    EXPECT_TRUE(read_coverage(zero)->at(0).xs.empty());

    // Without the palette flag every sprite's coverage is empty.
    ByteVec no_palette { 0, 0 };
    no_palette.insert(no_palette.end(), bank.begin() + 514, bank.end());
    cov = read_coverage(no_palette);
    ASSERT_TRUE(cov);
    EXPECT_EQ(cov->size(), 2u);
    EXPECT_TRUE((*cov)[0].xs.empty());

    // Cut inside the sprite table or a sprite header: nothing.
    EXPECT_FALSE(read_coverage(ByteVec(bank.begin(), bank.begin() + 3)));
    EXPECT_FALSE(read_coverage(ByteVec(bank.begin(), bank.begin() + 516)));
    EXPECT_FALSE(read_coverage(ByteVec(bank.begin(), bank.begin() + 526)));
}

TEST(PuzzleHostInput, StartPositionAndHeldPointer)
{
    PuzzleWorld w;
    auto& e = w.make();
    w.sys->pointer_x = 100;
    w.sys->pointer_y = 100;
    e.view().pointer.current = { 50, 60 };
    w.sys->push_input(sys::Input::press(0, 100, 100)); // the click that opened the puzzle
    w.sys->push_input(sys::Input::release(0, 100, 100));
    PuzzleHost host(e, w.scripts);
    auto r = host.read_input_held_pointer();
    EXPECT_FALSE(r.left);
    EXPECT_EQ(std::pair(r.x, r.y), std::pair(50, 60)); // the shown position while the mouse stands
    w.sys->push_input(sys::Input::pointer(200, 210));
    r = host.read_input_held_pointer();
    EXPECT_EQ(std::pair(r.x, r.y), std::pair(200, 210));
    w.sys->push_input(sys::Input::pointer(300, 310));
    w.sys->push_input(sys::Input::press(0, 300, 310));
    w.sys->push_input(sys::Input::press(1, 300, 310));
    r = host.read_input_held_pointer();
    EXPECT_TRUE(r.left);
    EXPECT_FALSE(r.right); // a right press with a left one counts as none
    EXPECT_EQ(std::pair(r.x, r.y), std::pair(200, 210)); // where the pointer was drawn
    EXPECT_FALSE(e.bar().bar_open);
    w.sys->push_input(sys::Input::pointer(200, 210)); // back to the start: no substitution any more
    r = host.read_input_held_pointer();
    EXPECT_EQ(std::pair(r.x, r.y), std::pair(200, 210));
}

TEST(PuzzleHostInput, RightClickAndEscape)
{
    struct Case { bool fix; std::int32_t object; bool request; };
    for (auto c : { Case { false, 0, true }, Case { true, 0, false }, Case { false, 5, false } }) {
        PuzzleWorld w;
        auto& e = w.make();
        w.sys->enhancements = c.fix ? Enhancements {} : Enhancements::original();
        ASSERT_EQ(e.fix(8), c.fix);
        e.story().vars.set("objetenmain", c.object);
        PuzzleHost host(e, w.scripts);
        host.read_input();
        w.sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Escape)));
        auto r = host.read_input();
        EXPECT_TRUE(r.escape);
        EXPECT_EQ(e.ui().menu_request, c.request);
        w.sys->push_input(sys::Input::press(1, 10, 10));
        r = host.read_input();
        EXPECT_TRUE(r.right);
        // A pending Escape request keeps the right click from toggling the bar.
        EXPECT_EQ(e.bar().bar_open, !c.request);
    }
}

TEST(PuzzleHostSounds, SlotChoice)
{
    PuzzleWorld w;
    w.add_sound("BIG", 20000);
    w.add_sound("SMALL", 100);
    auto& e = w.make();
    PuzzleHost host(e, w.scripts);
    host.sounds = run(w, PuzzleSounds::load(e, { "big", "small", "none" }));
    EXPECT_EQ(host.sounds.size(), 2u);
    ASSERT_TRUE(host.sounds.find("BIG"));
    EXPECT_EQ(host.sounds.find("BIG")->length, 20000);
    EXPECT_EQ(host.play_sound("BIG", 0), std::optional<std::size_t>(2));
    EXPECT_EQ(host.play_sound("BIG", 0), std::nullopt); // slot 2 busy, 0 and 1 free
    EXPECT_EQ(host.play_sound("SMALL", 0), std::optional<std::size_t>(0));
    EXPECT_EQ(host.play_sound("SMALL", 0), std::optional<std::size_t>(1));
    EXPECT_EQ(host.play_sound("SMALL", 0), std::nullopt);
    EXPECT_EQ(host.play_sound("SMALL", 3), std::optional<std::size_t>(1));
    EXPECT_EQ(host.play_sound("NONE", 1), std::nullopt);
    e.ambient_output().start_pcm(4, host.sounds.find("BIG")->pcm, 64, 100);
    stop_samples(e);
    EXPECT_EQ(e.ambient_output().status(2), ambient::kStoppedPlaying);
    EXPECT_EQ(e.ambient_output().status(4), ambient::kStarted);
    EXPECT_EQ(host.play_sound("SMALL", 2), std::optional<std::size_t>(0)); // slot 0 stopped while audible
}

} // namespace puzzles_host_test
