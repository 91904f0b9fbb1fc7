// GUI trees drawn on a canvas that records its calls, the pointer routed
// through buttons (hover, press, release), the frame key's bytes and the
// pictures of GUI files.
#include "quelvara4_engine/gui/tree.h"
#include "quelvara4_engine/gui/screens.h"

#include "text_fixtures.h"

#include "quelvara_data/files.h"
#include "quelvara_formats/png_writer.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/testing/quelvara_testing.h"

#include "quelvara_test_support/file_damage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace gui_tree_draw_test {

namespace {

namespace gui = quelvara4_engine::gui;
using gui::Class;
using quelvara4_engine::PixelBox;
using quelvara4_engine::layout::Rect;

// Node trees are built by hand as index-linked vectors, wrapped in gui::Gui over an in-memory file
// set with nothing in it, and then asked to draw or to take the pointer. Drawing goes to a
// Recorder through a Pictures painter, and the two share the map from picture address to path, so
// a test can compare calls by name. Laid-out sizes and centres are written straight into the
// nodes, so no layout pass runs before drawing or pointer calls. The picture tests use real files
// in temporary folders and read the notices, which outlive the objects of a test and so are
// cleared before each load under test.
quelvara4_data::files::Q4Files empty_folder() { return quelvara4_data::files::Q4Files(std::make_shared<quelvara_data::MemFiles>()); }

// What the canvas was asked to draw, in order.
struct Drawn {
    enum class Op { Picture, Rotated, Text } op;
    std::string image; // Picture, Rotated: the picture's tag
    Rect rect;
    // Empty when the call came without a clip. Rotated pictures are recorded that way, because
    // that canvas call has no clip parameter.
    std::optional<PixelBox> clip;
    std::uint32_t colour = 0;
    std::int64_t x = 0, y = 0; // Text
};

// Only picture, rotated and text leave a record. The other overrides are empty, so the call counts
// in the tests say nothing about fills, meshes, backgrounds or stretched pictures.
struct Recorder final : quelvara4_engine::canvas::Canvas {
    // The expected numbers in the drawing tests rest on this size: its middle is (320, 240), the
    // point laid-out centres are measured from. A test that needs another screen sets w and h
    // before drawing.
    std::uint32_t w = 640, h = 480;
    std::vector<Drawn> calls;
    // Keyed by the picture's address and filled by Pictures::picture when the tree asks for a
    // path. A picture that did not come from there would be recorded under an empty name.
    std::map<void const*, std::string> tags;

    std::pair<std::uint32_t, std::uint32_t> size() const override { return { w, h }; }
    void clear() override { }
    void fill(Rect const&, std::uint32_t) override { }
    void background(quelvara4_engine::camera::Camera const&, quelvara4_engine::canvas::Faces const&, std::uint64_t) override { }
    void mesh(quelvara4_engine::camera::Camera const&, quelvara4_engine::canvas::Mesh const&,
        quelvara4_engine::package::Picture const&) override { }
    void sprite(quelvara4_engine::package::Picture const&, quelvara4_engine::canvas::Region const&, double, double) override { }
    void picture(quelvara4_engine::package::Picture const& p, Rect const& rect, std::optional<PixelBox> const& clip,
        std::uint32_t colour) override
    {
        calls.push_back({ Drawn::Op::Picture, tags[&p], rect, clip, colour });
    }
    void rotated(quelvara4_engine::package::Picture const& p, Rect const& rect, std::uint32_t colour, float) override
    {
        calls.push_back({ Drawn::Op::Rotated, tags[&p], rect, std::nullopt, colour });
    }
    void stretched(quelvara4_engine::package::Picture const&, Rect const&, quelvara4_engine::canvas::Blend,
        quelvara4_engine::canvas::Around const&, std::optional<PixelBox> const&) override { }
    void text(gui::text::Font const&, gui::text::TextLayout const&, std::int64_t x, std::int64_t y,
        std::optional<PixelBox> const& clip, std::uint32_t colour) override
    {
        // Image and rect stay empty for a text, so images_of gives an empty string in its place.
        calls.push_back({ Drawn::Op::Text, {}, {}, clip, colour, x, y });
    }
};

// Every image path has a picture; the recorder names it by its path.
struct Pictures final : gui::Painter {
    // Held by reference, so the recorder has to be declared before the painter and outlive it.
    Recorder& recorder;
    // A std::map keeps its elements in place when others are added. Both the pointers handed to
    // the tree and the address keys in the recorder's tags depend on that, so a container that
    // moves its elements would not do here.
    std::map<std::string, quelvara4_engine::package::Picture, std::less<>> loaded;
    explicit Pictures(Recorder& r) : recorder(r) { }
    quelvara4_engine::package::Picture const* picture(std::string_view path) override
    {
        // The first request for a path makes a default picture. A later request finds the same
        // element, so a path keeps one address for the painter's life.
        auto [it, fresh] = loaded.try_emplace(std::string(path));
        recorder.tags[&it->second] = it->first;
        return &it->second;
    }
};

// A sprite that is ready to draw: the laid-out size is set directly, in place of what a layout
// pass would compute.
gui::Node sprite(std::string image, gui::Vec2 size = { 10, 10 })
{
    auto n = gui::Node::of(Class::Sprite);
    n.image = std::move(image);
    n.laid_out_size = size;
    return n;
}

// Parent and child are indices into nodes, so both nodes must already be in the vector.
void link(gui::Nodes& nodes, std::size_t parent, std::size_t child) { gui::add_child(nodes, parent, child); }

// The names in call order, so that a test checks what was drawn and in which order with one
// comparison.
std::vector<std::string> images_of(Recorder const& r)
{
    std::vector<std::string> out;
    for (auto const& c : r.calls)
        out.push_back(c.image);
    return out;
}

// ---------------------------------------------------------------------------
// Drawing

TEST(Q4GuiDraw, ColourModulationDownTheTree)
{
    gui::Nodes nodes { gui::Node::of(Class::Layout), sprite("child") };
    // Colours hold alpha in the top byte, then blue, green and red in the lowest. The product with
    // the child is taken per channel: alpha 255 × 128 / 255 = 128, red 255 × 255 / 255 = 255, and
    // green and blue fall to 0.
    nodes[0].colour = 0xFF0000FF; // opaque pure red
    nodes[1].colour = 0x80FFFFFF; // white, alpha 128
    link(nodes, 0, 1);
    gui::Gui tree(empty_folder(), nodes);
    // Drawing starts once at the root and once at the child itself. The same colour is expected
    // both times, so the tint of ancestors above the starting node has to be counted in too.
    for (std::size_t from : { 0u, 1u }) {
        Recorder r;
        Pictures p(r);
        tree.draw_on(from, r, p);
        ASSERT_EQ(r.calls.size(), 1u) << from;
        EXPECT_EQ(r.calls[0].colour, 0x800000FFu) << from; // red 255, green 0, blue 0, alpha 128
    }
}

TEST(Q4GuiDraw, ClipOfAnExtendedText)
{
    auto box = gui::Node::of(Class::ExtendedText);
    box.laid_out_size = { 100.7f, 50.2f };
    // Written as edge plus half the size minus half the screen, which puts the box's left edge at
    // 10.4 and its top edge at 20.6 on the 640 × 480 screen.
    box.laid_out_centre = { 10.4f + 50.35f - 320, 20.6f + 25.1f - 240 };
    gui::Nodes nodes { box, sprite("inside"), gui::Node::of(Class::Clip), sprite("both") };
    // As wide as the screen, so this clip limits rows only and the columns of the outer box come
    // through the intersection unchanged.
    nodes[2].laid_out_size = { 640, 40 };
    nodes[2].laid_out_centre = { 0, -240 }; // rows 0 to 20 of the screen
    link(nodes, 0, 1);
    link(nodes, 0, 2);
    link(nodes, 2, 3);
    gui::Gui tree(empty_folder(), nodes);
    Recorder r;
    Pictures p(r);
    tree.draw_on(0, r, p);
    ASSERT_EQ(r.calls.size(), 2u);
    // The box reads left, right, top, bottom. Its extents are the size without its fraction: 10 +
    // 100 = 110 and 22 + 50 = 72.
    EXPECT_EQ(r.calls[0].clip, (PixelBox { 10, 110, 22, 72 }));
    // The top is the larger of the two tops, 22, and the bottom the smaller of the two bottoms,
    // 21. That range is empty, yet the picture call still reaches the canvas with it, so an empty
    // clip does not drop the call in the tree.
    EXPECT_EQ(r.calls[1].clip, (PixelBox { 10, 110, 22, 21 })); // the two clips intersected
}

TEST(Q4GuiDraw, TextOriginRoundsOnOddScreens)
{
    auto font = std::make_shared<const gui::text::Font>(q4_text_fixtures::font());
    auto n = gui::Node::of(Class::ExtendedText);
    n.font = font;
    // The text is built here because draw_on runs without a layout pass, and the node needs both
    // its font and its laid-out text.
    n.laid_out_text = gui::text::build(*font, gui::text::parse_markup("QUELVARA"), { 100, false, 0 });
    n.laid_out_size = { 51, 11 };
    // Chosen so that rounding direction shows: the left edge is 0.3 - 25.5 = -25.2, which floors
    // to -26, where cutting the fraction would give -25.
    n.laid_out_centre = { 0.3f, 0 };
    // The scroll offset moves the text up and is taken off before rounding: -5.5 - 2 = -7.5 floors
    // to -8.
    n.scroll_offset = 2;
    n.colour = 0x80FFFFFF;
    gui::Gui tree(empty_folder(), { n });
    struct Case {
        std::uint32_t w, h;
        std::int64_t x, y;
    } const cases[] = {
        { 641, 480, 295, 232 }, // 320.5 + floor(0.3 - 25.5) + 0.5; 240 + floor(-5.5 - 2)
        { 640, 481, 294, 233 }, // 320 - 26; 240.5 - 8 + 0.5
    };
    for (auto const& c : cases) {
        Recorder r;
        // An odd width or height puts the screen's middle on a half pixel, and the added 0.5
        // brings the origin back to a whole one: 320.5 - 26 + 0.5 = 295.
        r.w = c.w;
        r.h = c.h;
        Pictures p(r);
        tree.draw_on(0, r, p);
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].op, Drawn::Op::Text);
        EXPECT_EQ(r.calls[0].x, c.x) << c.w;
        EXPECT_EQ(r.calls[0].y, c.y) << c.h;
        EXPECT_EQ(r.calls[0].colour, 0x80FFFFFFu);
        EXPECT_TRUE(r.calls[0].clip); // an extended text clips its own text
    }
}

TEST(Q4GuiDraw, SpritePlacesAndRotation)
{
    auto pixel = sprite("pixel", { 20, 10 });
    pixel.laid_out_centre = { 5.7f, -3.2f };
    // Copies of the first sprite, so each differs in one property besides its name: the size's
    // unit here, the rotation further down. Any difference in the recorded rectangle comes from
    // that property.
    auto percent = pixel;
    percent.image = "percent";
    percent.size_type = gui::Units::Percent;
    auto turned = pixel;
    turned.image = "turned";
    turned.rotation_angle = 90;
    auto clip = gui::Node::of(Class::Clip);
    // Smaller than the 20 × 10 sprites under it. All three still reach the canvas.
    clip.laid_out_size = { 4, 4 };
    gui::Nodes nodes { clip, pixel, percent, turned };
    for (std::size_t i = 1; i < 4; ++i)
        link(nodes, 0, i);
    gui::Gui tree(empty_folder(), nodes);
    Recorder r;
    Pictures p(r);
    tree.draw_on(0, r, p);
    ASSERT_EQ(r.calls.size(), 3u);
    // The unrounded top-left corner, about (315.7, 231.8). The float literals are widened to
    // double because 5.7f is not exactly 5.7 and the rectangles are compared for equality.
    double const x = 320 + double(5.7f) - 10;
    double const y = 240 + double(-3.2f) - 5;
    // Pixel-sized sprites drop the fraction of their centre towards zero: 5.7 becomes 5 and -3.2
    // becomes -3, not -4, which gives the corner (315, 232).
    EXPECT_EQ(r.calls[0].rect, (Rect { 320 + 5 - 10, 240 - 3 - 5, 20, 10 }));
    // Percent-sized sprites keep the fraction and move half a pixel right and down, to about
    // (316.2, 232.3).
    EXPECT_EQ(r.calls[1].rect, (Rect { x + 0.5, y + 0.5, 20, 10 }));
    EXPECT_EQ(r.calls[2].op, Drawn::Op::Rotated); // not clipped
    // A turned sprite keeps the exact corner, with neither the cut nor the half pixel.
    EXPECT_EQ(r.calls[2].rect, (Rect { x, y, 20, 10 }));
}

TEST(Q4GuiDraw, ButtonStateLayouts)
{
    // A button whose state has no layout falls back: down to up, disabled to down and then up,
    // roll-over to up. With no up layout either, only the ordinary child is drawn. The checkbox
    // row with no disabled layout shows no such fallback: it draws the ordinary child alone
    // although up and down are there.
    struct Case {
        Class cls;
        std::uint8_t state;
        std::vector<bool> slots; // up, down, disabled, roll-over present
        std::vector<std::string> drawn;
    } const cases[] = {
        { Class::Button, 0, { true, true, true, true }, { "up", "other" } },
        { Class::Button, 1, { true, true, true, true }, { "down", "other" } },
        { Class::Button, 1, { true, false, true, true }, { "up", "other" } },
        { Class::Button, 2, { true, true, false, true }, { "down", "other" } },
        { Class::Button, 2, { true, false, false, true }, { "up", "other" } },
        { Class::Button, 3, { true, true, true, false }, { "up", "other" } },
        { Class::Button, 3, { false, true, true, false }, { "other" } },
        { Class::Checkbox, 0, { true, true, true, true }, { "up", "other" } },
        { Class::Checkbox, 1, { true, true, true, true }, { "down", "other" } },
        { Class::Checkbox, 2, { true, true, false, true }, { "other" } },
        { Class::Checkbox, 3, { true, true, true, true }, { "over", "other" } },
    };
    for (auto const& c : cases) {
        auto b = gui::Node::of(c.cls);
        b.button_state = c.state;
        // Buttons and checkboxes keep their state in separate fields. Both are set, so one loop
        // serves both classes.
        b.checkbox_state = c.state;
        gui::Nodes nodes { b, sprite("other") };
        // Linked before the state layouts, yet expected after them in the drawn order: the chosen
        // state layout comes first whatever its place among the children.
        link(nodes, 0, 1);
        char const* names[] = { "up", "down", "disabled", "over" };
        for (std::size_t s = 0; s < 4; ++s) {
            if (!c.slots[s])
                continue;
            nodes.push_back(sprite(names[s]));
            // A slot holds a node index. The node is reached through nodes[0] after the push_back,
            // since a reference taken earlier could be left dangling when the vector grows.
            nodes[0].slots[s] = nodes.size() - 1;
            // State layouts are children as well as slots, so the test also shows that the layouts
            // not chosen are left out of the ordinary walk over the children.
            link(nodes, 0, nodes.size() - 1);
        }
        gui::Gui tree(empty_folder(), nodes);
        Recorder r;
        Pictures p(r);
        tree.draw_on(0, r, p);
        EXPECT_EQ(images_of(r), c.drawn) << int(c.cls) << " state " << int(c.state);
    }
}

TEST(Q4GuiDraw, PicturesAndButtonsOfTheVisibleSubtree)
{
    gui::Nodes nodes { sprite("a"), gui::Node::of(Class::Button), sprite("b"), sprite("hidden"), sprite("a") };
    // Hides node 4 along with node 3: a walk that still went below a hidden node would come to its
    // picture.
    nodes[3].visible = false;
    link(nodes, 0, 1);
    link(nodes, 1, 2);
    link(nodes, 0, 3);
    link(nodes, 3, 4);
    gui::Gui tree(empty_folder(), nodes);
    std::vector<std::string> paths;
    tree.pictures(0, paths);
    // The starting node's own picture is included, and the walk passes through the button to the
    // sprite beneath it.
    EXPECT_EQ(paths, (std::vector<std::string> { "a", "b" }));
    std::vector<std::size_t> buttons;
    tree.buttons(0, buttons);
    EXPECT_EQ(buttons, (std::vector<std::size_t> { 1 }));
}

// ---------------------------------------------------------------------------
// The pointer

// A root with buttons laid over the same 100 × 100 box at the screen's
// centre (of a 200 × 200 window), the later ones on top.
struct Panel {
    // Node 0 is the root, so the first button added is node 1 and the second node 2. The expected
    // releases in the table use these numbers.
    gui::Nodes nodes { gui::Node::of(Class::Layout) };

    // Returns the new node's index, which stays good as more are added. With the default centre
    // the box covers 50 to 150 of the window in both directions, so 100 is inside while 10, 190
    // and 199 are outside.
    std::size_t add(Class cls, bool pass_through = false, bool enable = true, gui::Vec2 centre = { 0, 0 })
    {
        auto b = gui::Node::of(cls);
        b.laid_out_size = { 100, 100 };
        b.laid_out_centre = centre;
        b.click_pass_through = pass_through;
        b.enable = enable;
        nodes.push_back(b);
        link(nodes, 0, nodes.size() - 1);
        return nodes.size() - 1;
    }
};

// A release's first member says whether something that stops the pointer lay under it, the second
// which node was clicked. A disabled button stops the pointer but gives no click, so it yields {
// true, nothing }. A pass-through button alone is clicked without stopping the pointer, { false, 1
// }. Over a checkbox both are reached, and the lower one is reported.
TEST(Q4GuiPointer, PressAndReleaseTable)
{
    struct Case {
        char const* what;
        std::vector<std::tuple<Class, bool, bool>> buttons; // class, pass-through, enabled; first at the bottom
        double press_x, release_x;
        bool press_taken;
        gui::Release release;
        std::uint8_t checkbox_state; // of node 1 when it is a checkbox
    } const cases[] = {
        { "click", { { Class::Button, false, true } }, 100, 100, true, { true, 1 }, 1 },
        { "press outside", { { Class::Button, false, true } }, 10, 100, false, { true, std::nullopt }, 1 },
        { "moved out", { { Class::Button, false, true } }, 100, 190, true, { false, std::nullopt }, 1 },
        { "disabled", { { Class::Button, false, false } }, 100, 100, true, { true, std::nullopt }, 1 },
        { "top wins", { { Class::Button, false, true }, { Class::Button, false, true } }, 100, 100, true, { true, 2 }, 1 },
        { "pass-through over checkbox", { { Class::Checkbox, false, true }, { Class::Button, true, true } }, 100, 100,
            true, { true, 1 }, 0 },
        { "pass-through over disabled", { { Class::Button, false, false }, { Class::Button, true, true } }, 100, 100,
            true, { true, 2 }, 1 },
        { "pass-through alone", { { Class::Button, true, true } }, 100, 100, false, { false, 1 }, 1 },
    };
    for (auto const& c : cases) {
        Panel panel;
        for (auto const& [cls, pass, enable] : c.buttons)
            panel.add(cls, pass, enable);
        gui::Gui tree(empty_folder(), panel.nodes);
        EXPECT_EQ(tree.press(0, 200, 200, c.press_x, 100), c.press_taken) << c.what;
        // Has to follow the press on the same tree, because a click needs the button that was
        // pressed. In the "press outside" row the release lands on the button, which stops the
        // pointer but does not count as clicked.
        EXPECT_EQ(tree.release(0, 200, 200, c.release_x, 100), c.release) << c.what;
        if (tree.node(1).cls == Class::Checkbox) {
            EXPECT_EQ(tree.node(1).checkbox_state, c.checkbox_state) << c.what;
        }
        // The marks of a press last no longer than the release, even when the pointer left the
        // button in between. A mark left behind would carry over into the next press.
        for (auto const& n : tree.nodes()) {
            EXPECT_FALSE(n.pressed) << c.what;
            EXPECT_FALSE(n.released) << c.what;
        }
    }
}

TEST(Q4GuiPointer, PressedButtonMovedOutGoesBackUp)
{
    Panel panel;
    auto b = panel.add(Class::Button);
    gui::Gui tree(empty_folder(), panel.nodes);
    ASSERT_TRUE(tree.press(0, 200, 200, 100, 100));
    EXPECT_EQ(tree.node(b).button_state, 1);
    bool taken = false;
    // Column 199 is outside the button's 50 to 150. The hover alone puts the button back to state
    // 0, before the mouse button is let go.
    tree.hover(0, 200, 200, taken, 199, 100);
    EXPECT_EQ(tree.node(b).button_state, 0);
    EXPECT_FALSE(taken);
    EXPECT_EQ(tree.release(0, 200, 200, 199, 100), (gui::Release { false, std::nullopt }));
    EXPECT_EQ(tree.node(b).button_state, 0);
}

TEST(Q4GuiPointer, RollOverGoesToTheTopmostOfAllTrees)
{
    Panel one;
    auto low = one.add(Class::Button);
    auto high = one.add(Class::Button);
    gui::Gui first(empty_folder(), one.nodes);
    Panel two;
    auto other = two.add(Class::Button);
    gui::Gui second(empty_folder(), two.nodes);
    // One flag is carried through the hover calls of all trees. The first button under the pointer
    // sets it, and what is asked later sees the pointer as already taken.
    bool taken = false;
    first.hover(0, 200, 200, taken, 100, 100);
    // The order of the calls is the order of the trees from front to back. Swapping these two
    // lines would give the roll-over to the second tree's button.
    second.hover(0, 200, 200, taken, 100, 100);
    EXPECT_TRUE(taken);
    // State 3 is the roll-over. Within a tree the button added last lies on top, so it wins over
    // the one beneath it.
    EXPECT_EQ(first.node(high).button_state, 3);
    EXPECT_EQ(first.node(low).button_state, 0);
    EXPECT_EQ(second.node(other).button_state, 0);
}

TEST(Q4GuiPointer, HitZoneStandsForTheButton)
{
    Panel panel;
    auto b = panel.add(Class::Button);
    auto zone = gui::Node::of(Class::Layout);
    zone.laid_out_size = { 10, 10 };
    zone.laid_out_centre = { -90, -90 }; // pixels 5 to 14 of the window
    panel.nodes.push_back(zone);
    // Slot 4 names the hit zone. The zone is not linked as a child; the button refers to it by
    // index alone.
    panel.nodes[b].slots[4] = panel.nodes.size() - 1;
    gui::Gui tree(empty_folder(), panel.nodes);
    // The middle of the button's own box misses, since the zone replaces that box and does not add
    // to it.
    EXPECT_FALSE(tree.press(0, 200, 200, 100, 100));
    // The zone covers 5 up to but not including 15: its left edge at 5 hits, 14.5 is still inside,
    // and 15 in the next check misses.
    EXPECT_TRUE(tree.press(0, 200, 200, 5, 14.5));
    EXPECT_FALSE(tree.press(0, 200, 200, 15, 10));
}

// ---------------------------------------------------------------------------
// Frame key and pictures

TEST(Q4GuiKey, FeedsTheVisibleState)
{
    gui::Nodes nodes { gui::Node::of(Class::Layout), sprite("p") };
    link(nodes, 0, 1);
    gui::Gui tree(empty_folder(), nodes);
    // The tree hands its bytes out in pieces, so they are joined here and compared as one run.
    auto bytes = [&] {
        std::vector<std::uint8_t> out;
        tree.hash_into(0, [&](std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); });
        return out;
    };
    auto plain = bytes();
    // Per node: 1 + 8 + 12 + 8 + 12 + 8 + 4 + 1 + 4 + 8 (+ path and 0xFF) + 8 + 4 + 8 + 1.
    EXPECT_EQ(plain.size(), 87u + 87u + 2u);
    // The byte a visible node starts with. A hidden node feeds this one byte and nothing more,
    // which the last check relies on.
    EXPECT_EQ(plain[0], 1);
    EXPECT_EQ(plain[1], 3); // the anchor's length, little-endian
    // The node is changed in place, so the next call of bytes sees the new value without a new
    // tree.
    tree.node(1).laid_out_size = { 99, 99 }; // laid-out sizes are not fed
    EXPECT_EQ(bytes(), plain);
    tree.node(1).text = "x";
    EXPECT_NE(bytes(), plain);
    tree.node(1).visible = false;
    // The root's 87 bytes and a single one for the hidden child, whose picture path and text drop
    // out of the key.
    EXPECT_EQ(bytes().size(), 87u + 1u);
}

TEST(Q4GuiPictures, DecodeToRgba)
{
    // The top byte of each pixel is unused and is 0 here. The decoded alpha must still be 255, and
    // the channels come out as red, green, blue: 0x00102030 gives 10, 20, 30 in hex.
    std::vector<std::uint32_t> pixels { 0x00102030, 0x00A0B0C0 };
    auto png = quelvara_formats::png::encode_xrgb8888(pixels, 2, 1);
    auto picture = gui::decode_picture(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 2u);
    EXPECT_EQ(picture->texels, (std::vector<std::uint8_t> { 0x10, 0x20, 0x30, 255, 0xA0, 0xB0, 0xC0, 255 }));
    std::vector<std::uint8_t> junk { 1, 2, 3 };
    EXPECT_FALSE(gui::decode_picture(junk));
    // Begins like a PNG but breaks off inside the eight-byte signature, so it must be turned down
    // and not read on.
    std::vector<std::uint8_t> bad_png { 0x89, 'P', 'N', 'G', 0, 0 };
    EXPECT_FALSE(gui::decode_picture(bad_png));

    auto mem = std::make_shared<quelvara_data::MemFiles>();
    // Stored only under the HD folder while the load asks for GUI/p.png, so the load has to look
    // there as well.
    mem->insert("GUI/HD/p.png", png);
    quelvara4_data::files::Q4Files files(mem);
    EXPECT_TRUE(gui::load_picture(files, "GUI/p.png"));
    EXPECT_FALSE(gui::load_picture(files, "GUI/q.png"));
}

// A page's picture that is there but cannot be shown is told with the
// reader's reason, once, by every way a page loads one (the menus' pages,
// the in-game screens, the dialogue panel and the ending through their
// paths); one the game does not have is left out unsaid.
TEST(Q4GuiPictures, APictureThereButNotShownIsToldWithItsReason)
{
    using quelvara_base::Trouble;
    std::vector<std::uint32_t> pixels(64, 0x00336699);
    auto const png = quelvara_formats::png::encode_xrgb8888(pixels, 8, 8);
    // The start-of-image marker followed by a table segment's marker, ending before the segment's
    // length.
    std::string const jpeg_start = "\xFF\xD8\xFF\xDB";
    struct Case {
        std::string label;
        std::function<void(std::filesystem::path const&)> make;
        Trouble trouble;
        std::string detail_start; // the reader's words, when it has some
    };
    // Some of these functions capture png and jpeg_start by reference, so both must outlive the
    // vector. Text without a PNG start is reported in the JPEG reader's words, while four right
    // signature bytes are enough for the PNG reader's.
    std::vector<Case> cases {
        { "empty", [](auto const& p) { quelvara_testing::write_file(p, ""); }, Trouble::Empty, "the picture is not shown" },
        { "cut inside a chunk",
            [&](auto const& p) { quelvara_testing::write_file(p, std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2)); },
            Trouble::Cut, "PNG: a chunk runs past the end of the file" },
        { "a JPEG cut in its first segment", [&](auto const& p) { quelvara_testing::write_file(p, jpeg_start); }, Trouble::Cut, "JPEG: " },
        { "four bytes of a PNG signature", [](auto const& p) { quelvara_testing::write_file(p, "\x89PNG but no more"); }, Trouble::NotValid,
            "PNG: " },
        { "text", [](auto const& p) { quelvara_testing::write_file(p, "a picture"); }, Trouble::NotValid, "JPEG: " },
    };
    // The shared list of file damages is added to the cases, so an entry added there is tested
    // here too. A label of "too large" as reason maps to its own trouble, and all others must be
    // told as not a regular file.
    for (auto const& damage : quelvara_test_support::file_damages())
        cases.push_back({ std::string(damage.label), damage.make, damage.reason == "too large" ? Trouble::TooLarge : Trouble::NotRegularFile,
            "the picture is not shown" });
    using Load = std::function<bool(quelvara4_data::files::Q4Files const&, std::string_view)>;
    // Each way is reduced to whether a picture came back, so the same checks run over all three.
    std::vector<std::pair<std::string, Load>> const ways {
        { "a menu page", [](auto const& files, std::string_view path) { return gui::load_picture_in(files, path, "en").has_value(); } },
        { "a panel's path", [](auto const& files, std::string_view path) { return gui::load_picture(files, path).has_value(); } },
        { "the in-game screens",
            [](auto const& files, std::string_view path) {
                // Loaded anew on each call, so being told only once cannot depend on one Screens
                // object remembering the picture. Loading the screens from this nearly empty
                // folder must not raise a notice of its own either.
                auto screens = quelvara4_engine::screens::Screens::load(files, "en");
                return screens.picture(path) != nullptr;
            } },
    };
    for (auto const& c : cases) {
        for (auto const& [way, load] : ways) {
            SCOPED_TRACE(c.label + " through " + way);
            // A new folder for every pair of case and way, so a file damaged for one turn does not
            // reach the next.
            quelvara_testing::TempDir dir;
            std::filesystem::create_directories(dir / "GUI");
            c.make(dir / "GUI/p.png");
            quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
            // Drops what an earlier turn or test left, so that the notice taken below belongs to
            // this load.
            quelvara_base::clear_notices();
            EXPECT_FALSE(load(files, "GUI/p.png"));
            auto const notice = quelvara_base::take_notice();
            // Stops the test here when nothing was told, because the lines below read through the
            // optional.
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->file, "GUI/p.png");
            EXPECT_EQ(notice->trouble, c.trouble) << notice->text();
            EXPECT_TRUE(notice->detail.starts_with(c.detail_start)) << notice->detail;
            // The detail begins with the reader's words, if it has some, and ends with the
            // outcome. For an empty file the same sentence serves as start and end.
            EXPECT_TRUE(notice->detail.ends_with("the picture is not shown")) << notice->detail;
            // Told once; a picture the game does not have is not told.
            EXPECT_FALSE(load(files, "GUI/p.png"));
            EXPECT_FALSE(load(files, "GUI/none.png"));
            EXPECT_FALSE(quelvara_base::notice_waiting());
        }
    }
    // The whole picture is shown and told of by none.
    quelvara_testing::TempDir dir;
    std::filesystem::create_directories(dir / "GUI");
    quelvara_testing::write_file(dir / "GUI/p.png", png);
    quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
    quelvara_base::clear_notices();
    for (auto const& [way, load] : ways)
        EXPECT_TRUE(load(files, "GUI/p.png")) << way;
    EXPECT_FALSE(quelvara_base::notice_waiting());
}

// A page laid out asks its pictures' sizes: one that gives none (emptied,
// not a picture, no file the reader opens) is told then, before it is shown.
TEST(Q4GuiPictures, APictureOfNoSizeIsToldWhenThePageIsLaidOut)
{
    using quelvara_base::Trouble;
    struct Case {
        std::string label;
        std::function<void(std::filesystem::path const&)> make;
        Trouble trouble;
    };
    // The folder case creates a directory below the picture's path, which turns p.jpg itself into
    // a directory.
    std::vector<Case> cases {
        { "empty", [](auto const& p) { quelvara_testing::write_file(p, ""); }, Trouble::Empty },
        { "text", [](auto const& p) { quelvara_testing::write_file(p, "a picture"); }, Trouble::NotValid },
        { "a JPEG cut in its first segment", [](auto const& p) { quelvara_testing::write_file(p, "\xFF\xD8\xFF\xDB"); }, Trouble::Cut },
        { "folder", [](auto const& p) { std::filesystem::create_directories(p / "inside"); }, Trouble::NotRegularFile },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        quelvara_testing::TempDir dir;
        std::filesystem::create_directories(dir / "GUI");
        c.make(dir / "GUI/p.jpg");
        quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
        quelvara_base::clear_notices();
        // Only the size is asked for, with no load of the picture, and that alone must raise the
        // notice.
        EXPECT_FALSE(gui::image_size(files, "GUI/p.jpg"));
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "GUI/p.jpg");
        EXPECT_EQ(notice->trouble, c.trouble) << notice->text();
        // A file that is not there gives no size either, but without a notice.
        EXPECT_FALSE(gui::image_size(files, "GUI/none.jpg"));
        EXPECT_FALSE(quelvara_base::notice_waiting());
    }
    // A PNG cut inside a chunk keeps the size its header gives, and is told.
    std::vector<std::uint32_t> pixels(64, 0x00336699);
    auto const png = quelvara_formats::png::encode_xrgb8888(pixels, 8, 8);
    quelvara_testing::TempDir dir;
    std::filesystem::create_directories(dir / "GUI");
    // A PNG's header chunk comes first and holds the width and height, so the first half of the
    // file still has them while a later chunk is cut.
    quelvara_testing::write_file(dir / "GUI/p.png", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2));
    quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
    quelvara_base::clear_notices();
    // Both results are expected together: the size is given and the damage is told. Loading a
    // picture cut the same way gives no picture at all.
    EXPECT_EQ(gui::image_size(files, "GUI/p.png"), (std::optional<std::pair<std::uint32_t, std::uint32_t>>({ 8, 8 })));
    auto const notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, "GUI/p.png");
    EXPECT_EQ(notice->trouble, Trouble::Cut) << notice->text();
}

} // namespace

} // namespace gui_tree_draw_test
