// GUI trees laid out for a screen: sizes and ratio modes, positions, lists,
// text relayout, animation curves and auto-scrolling.
#include "quelvara4_engine/gui/tree.h"

#include "text_fixtures.h"

#include "quelvara_data/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace gui_tree_layout_test {

namespace {

namespace gui = quelvara4_engine::gui;
namespace fx = q4_text_fixtures;
using gui::Class;
using gui::Units;
using gui::Vec2;

// Works out sizes, positions, lists, texts and animations from hand-written nodes and compares the
// numbers with ones that can be checked on paper. Most tests build a Tree, call size_of or
// update_node with a parent box, and read the laid-out size and centre back from the nodes. Text
// tests go through TextTree, which supplies a font file in memory and lays the tree out both
// before and after the text is built. Time is passed in as milliseconds by the tests, so scrolling
// and animations do not depend on a clock.
quelvara4_data::files::Q4Files empty_folder() { return quelvara4_data::files::Q4Files(std::make_shared<quelvara_data::MemFiles>()); }

// A tree of the given nodes, linked parent first.
struct Tree {
    gui::Gui gui { empty_folder(), {} };

    // Links nothing itself: a node's index is its place in the list, and tests with children fill
    // in the parent and children indices themselves.
    explicit Tree(gui::Nodes nodes) : gui(empty_folder(), std::move(nodes)) { }
};

// Sizes are fractions of the parent's box, so 0.5 means half of it.
gui::Node percent(float w, float h)
{
    auto n = gui::Node::of(Class::Layout);
    n.size = { w, h, 1 };
    n.size_type = Units::Percent;
    return n;
}

// Sets no unit, so the size counts in whatever Node::of starts with, which the tests below show to
// be pixels.
gui::Node pixels(Class c, float w, float h)
{
    auto n = gui::Node::of(c);
    n.size = { w, h, 1 };
    return n;
}

// ---------------------------------------------------------------------------
// Sizes

TEST(Q4GuiLayout, RatioModes)
{
    struct Case {
        // With a parent of 800 × 600 the asked box is 400 × 150. Letter-boxing shrinks one side to
        // reach the ratio: for 2 the width becomes 150 × 2 = 300, for 4 the height becomes 400 / 4
        // = 100. Pan-scan widens instead: 1024 × 768 becomes about 1365.3 × 768. A ratio or width
        // of 0 leaves the asked box as it is.
        gui::RatioMode mode;
        float ratio;
        Vec2 parent;
        Vec2 size;
        Vec2 box;
    } const cases[] = {
        { gui::RatioMode::None, 2.0f, { 800, 600 }, { 0.5f, 0.25f }, { 400, 150 } },
        { gui::RatioMode::LetterBox, 2.0f, { 800, 600 }, { 0.5f, 0.25f }, { 300, 150 } },
        { gui::RatioMode::LetterBox, 4.0f, { 800, 600 }, { 0.5f, 0.25f }, { 400, 100 } },
        { gui::RatioMode::PanScan, 16.0f / 9.0f, { 1024, 768 }, { 1, 1 }, { 16.0f / 9.0f * 768.0f, 768 } },
        { gui::RatioMode::LetterBox, 0.0f, { 800, 600 }, { 0.5f, 0.25f }, { 400, 150 } }, // no ratio: as asked
        { gui::RatioMode::LetterBox, 2.0f, { 800, 600 }, { 0.0f, 0.25f }, { 0, 150 } },
    };
    for (auto const& c : cases) {
        auto n = percent(c.size[0], c.size[1]);
        n.ratio = c.ratio;
        n.ratio_mode = c.mode;
        Tree t({ n });
        EXPECT_EQ(t.gui.size_of(0, c.parent), c.box) << int(c.mode) << " " << c.ratio << " " << c.parent[0];
    }
    // Percent sizes without a parent are empty; pixel sizes drop their sign.
    Tree t({ percent(0.5f, 0.5f), pixels(Class::Layout, -20, 30) });
    EXPECT_EQ(t.gui.size_of(0, std::nullopt), (Vec2 { 0, 0 }));
    EXPECT_EQ(t.gui.size_of(1, std::nullopt), (Vec2 { 20, 30 }));
}

TEST(Q4GuiLayout, PanScanNarrowBoxIsAboutEightHundredFiftyThree)
{
    auto n = percent(1, 1);
    n.ratio = 16.0f / 9.0f;
    n.ratio_mode = gui::RatioMode::PanScan;
    Tree t({ n });
    auto size = t.gui.size_of(0, Vec2 { 640, 768 });
    // The width is 640 × 4/3, not 768 × 16/9, which would be 1365.3. The 1024 × 768 row of the
    // table cannot tell the two apart, since 1024 × 4/3 is 1365.3 as well.
    EXPECT_NEAR(size[0], 853.3, 0.1);
    EXPECT_EQ(size[1], 768.0f);
}

// ---------------------------------------------------------------------------
// Positions

TEST(Q4GuiLayout, PositionsAndAnchors)
{
    struct Case {
        Units type;
        gui::Vec3 position;
        gui::Vec3 anchor;
        Vec2 centre;
    } const cases[] = {
        { Units::Pixel, { 10, -20, 0 }, { 0, 0, 0 }, { 110, 30 } },   // centre 10 right, 20 up of the parent's
        { Units::Pixel, { 10, -20, 0 }, { 1, 1, 0 }, { 110, 30 } },   // the anchor is not used
        { Units::Percent, { 0, 0, 0 }, { 0, 0, 0 }, { -290, -190 } }, // top-left on the parent's top-left
        { Units::Percent, { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 100, 50 } },
        { Units::Percent, { 1, 1, 0 }, { 1, 1, 0 }, { 490, 290 } },   // bottom-right on the parent's
    };
    for (auto const& c : cases) {
        auto n = pixels(Class::Layout, 20, 20);
        // The position's unit is set apart from the size's: the node stays 20 × 20 pixels in every
        // row.
        n.position_type = c.type;
        n.position = c.position;
        n.anchor = c.anchor;
        Tree t({ n });
        // The parent is 800 × 500 around (100, 50), so its left edge is at -300 and its top at
        // -200. A 20 × 20 node in that corner has its centre 10 further in, at (-290, -190). At
        // the opposite corner it is 500 - 10 = 490 and 300 - 10 = 290.
        t.gui.update_node(0, Vec2 { 800, 500 }, std::nullopt, { 100, 50 });
        EXPECT_EQ(t.gui.node(0).laid_out_centre, c.centre) << c.position[0] << " " << c.anchor[0];
        EXPECT_EQ(t.gui.node(0).laid_out_size, (Vec2 { 20, 20 }));
    }
}

TEST(Q4GuiLayout, ChildrenLayOutInTheirParentsBox)
{
    auto root = percent(0.5f, 0.5f);
    auto child = percent(0.5f, 1);
    child.position = { 0, 0, 0 };
    child.anchor = { 0, 0, 0 };
    // The link is stored on both sides, and both are set by hand here.
    root.children = { 1 };
    child.parent = 0;
    Tree t({ root, child });
    // One call on the root lays out the child too, in the box just worked out for the root.
    t.gui.update_node(0, Vec2 { 800, 600 }, std::nullopt, { 0, 0 });
    EXPECT_EQ(t.gui.node(0).laid_out_size, (Vec2 { 400, 300 }));
    EXPECT_EQ(t.gui.node(1).laid_out_size, (Vec2 { 200, 300 }));
    // The root spans -200 to 200, so a child 200 wide at its left edge is centred on -100. The
    // position's unit was not set, so this also shows that it starts as a fraction of the parent.
    EXPECT_EQ(t.gui.node(1).laid_out_centre, (Vec2 { -100, 0 }));
}

// ---------------------------------------------------------------------------
// Lists

TEST(Q4GuiLayout, ListGaps)
{
    // Children of 20 and 30 in a list 100 high leave 50 for the gap, so their centres are -50 + 10
    // = -40 and 50 - 15 = 35. A largest margin of 0.1 limits the gap to 10, the list shrinks to
    // 60, and the centres become -20 and 15. The value 3.4028235e38 is the largest float and
    // stands for no limit.
    struct Case {
        std::vector<Vec2> sizes;
        gui::Vec3 max_margin;
        Vec2 size;
        std::vector<float> offsets_y;
    } const cases[] = {
        { { { 50, 20 }, { 50, 30 } }, { 3.4028235e38f, 3.4028235e38f, 0 }, { 50, 100 }, { -40, 35 } },
        { { { 50, 20 }, { 50, 30 } }, { 3.4028235e38f, 0.1f, 0 }, { 50, 60 }, { -20, 15 } },
        { { { 50, 20 } }, { 3.4028235e38f, 3.4028235e38f, 0 }, { 50, 20 }, { 0 } }, // one child: centred
        { {}, { 3.4028235e38f, 3.4028235e38f, 0 }, { 0, 0 }, {} },
    };
    for (auto const& c : cases) {
        // The list runs down the y axis, and the smallest margin is so far below zero that it has
        // no effect in these rows.
        auto list = gui::list_layout(c.sizes, { 0, 1, 0 }, { -1000000, -1000000, -1000000 }, c.max_margin, 50, 100);
        EXPECT_EQ(list.size, c.size) << c.sizes.size() << " " << c.max_margin[1];
        // Must hold before the loop, which indexes both vectors by the same count.
        ASSERT_EQ(list.offsets.size(), c.offsets_y.size());
        for (std::size_t i = 0; i < c.offsets_y.size(); ++i) {
            EXPECT_EQ(list.offsets[i][1], c.offsets_y[i]) << i;
            EXPECT_EQ(list.offsets[i][0], 0.0f) << i;
        }
    }
    // A minimum margin pushes the children apart beyond the list.
    auto wide = gui::list_layout({ { 10, 10 }, { 10, 10 } }, { 1, 0, 0 }, { 0.5f, 0, 0 },
        { 3.4028235e38f, 3.4028235e38f, 0 }, 20, 10);
    // Two children of 10 fill the list of 20 and leave no gap, but the smallest margin asks for
    // 0.5 × 20 = 10. The content becomes 30 wide, with centres at -15 + 5 and 15 - 5.
    EXPECT_EQ(wide.size, (Vec2 { 30, 10 }));
    EXPECT_EQ(wide.offsets[0][0], -10.0f);
    EXPECT_EQ(wide.offsets[1][0], 10.0f);
}

TEST(Q4GuiLayout, ListNodesPlaceTheirChildren)
{
    // Direction and margins are left as Node::of gives them. The centres expected below match the
    // first row of ListGaps, so a new list runs downwards with no limit on its gaps.
    auto list = gui::Node::of(Class::List);
    list.size = { 50, 100, 1 };
    list.children = { 1, 2 };
    auto a = pixels(Class::Layout, 50, 20);
    auto b = pixels(Class::Layout, 50, 30);
    a.parent = b.parent = 0;
    Tree t({ list, a, b });
    t.gui.update_node(0, Vec2 { 800, 600 }, std::nullopt, { 0, 0 });
    EXPECT_EQ(t.gui.node(1).laid_out_centre, (Vec2 { 0, -40 }));
    EXPECT_EQ(t.gui.node(2).laid_out_centre, (Vec2 { 0, 35 }));
}

// ---------------------------------------------------------------------------
// Texts

struct TextTree {
    // Members are built in this order and each needs the one before: files reads from mem, and gui
    // is made over files.
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    quelvara4_data::files::Q4Files files { mem };
    gui::Gui gui { files, {} };
    gui::text::FontCache fonts;

    TextTree(Class cls, bool single_line, float w, float h)
    {
        // Added after files was built over the same folder. Both share it, so the font is found
        // when the texts are laid out.
        mem->insert("Fonts/f.tef", fx::tef({}));
        auto n = pixels(cls, w, h);
        n.single_line = single_line;
        gui = gui::Gui(files, { n });
    }
    // The order matters. The first update gives the node its own width, which the text is wrapped
    // to; layout_texts then builds the text, and the second update lets the node take up the
    // text's size. Without the second, the node would still show the size from before the text was
    // built.
    void lay_out(std::string markup, double t = 0)
    {
        gui.set_text(0, std::move(markup), t);
        gui.update_node(0, Vec2 { 800, 600 }, std::nullopt, { 0, 0 });
        gui.layout_texts(files, fonts);
        gui.update_node(0, Vec2 { 800, 600 }, std::nullopt, { 0, 0 });
    }
};

TEST(Q4GuiText, SingleLineTakesTheTextsSizeMultiLineItsHeight)
{
    TextTree single(Class::Text, true, 300, 300);
    single.lay_out("<font file=\"Fonts/f.tef\">QUELVARA");
    ASSERT_TRUE(single.gui.node(0).laid_out_text);
    auto const& t = *single.gui.node(0).laid_out_text;
    // Both sides of the 300 × 300 asked for give way to the text's.
    EXPECT_EQ(single.gui.node(0).laid_out_size, (Vec2 { float(t.width), float(t.height) }));
    EXPECT_FALSE(single.gui.node(0).text_dirty);

    TextTree multi(Class::Text, false, 300, 300);
    multi.lay_out("<font file=\"Fonts/f.tef\">QUELVARA");
    ASSERT_TRUE(multi.gui.node(0).laid_out_text);
    // The width stays as asked because the text wraps to it, and only the height follows the text.
    EXPECT_EQ(multi.gui.node(0).laid_out_size, (Vec2 { 300, float(multi.gui.node(0).laid_out_text->height) }));
    EXPECT_EQ(multi.gui.node(0).laid_out_text->wrap_width, 300);

    // No font change, or a font that does not load: no laid-out text.
    for (char const* markup : { "QUELVARA", "<font file=\"Fonts/none.tef\">QUELVARA" }) {
        TextTree none(Class::Text, false, 300, 300);
        none.lay_out(markup);
        EXPECT_FALSE(none.gui.node(0).laid_out_text) << markup;
        EXPECT_FALSE(none.gui.node(0).font) << markup;
        // With no text to measure, the node keeps the size it asked for.
        EXPECT_EQ(none.gui.node(0).laid_out_size, (Vec2 { 300, 300 })) << markup;
    }
}

TEST(Q4GuiText, ExtendedTextsScrollWhenTheyDoNotFit)
{
    TextTree tree(Class::ExtendedText, false, 30, 10);
    tree.lay_out("<font file=\"Fonts/f.tef\">QUEL VARA QUEL VARA QUEL VARA", 1000);
    // A reference into the tree, so each tick below shows through it without fetching the node
    // again.
    auto& node = tree.gui.node(0);
    ASSERT_TRUE(node.laid_out_text);
    double const text_height = node.laid_out_text->height;
    ASSERT_GT(text_height, 10.0);
    EXPECT_EQ(node.laid_out_size, (Vec2 { 30, 10 })); // keeps its own size
    // The text was set at 1000, and scrolling waits 4000 milliseconds from then.
    EXPECT_EQ(node.scroll_start, 5000.0);
    tree.gui.tick(4999);
    EXPECT_FALSE(node.scroll_state);
    tree.gui.tick(5000);
    ASSERT_TRUE(node.scroll_state);
    // The speed is a tenth of the box's height per second. A text 40 high in this box of 10 has
    // three box heights still to show, which takes about 30000 milliseconds. The speed is widened
    // from float, as the result is compared for equality.
    double const duration = std::fabs(text_height / 10.0 - 1.0) / (double(0.1f) / 1000.0);
    EXPECT_EQ(node.scroll_state->duration, duration);
    tree.gui.tick(5000 + duration / 2);
    // Half the time shows half of the hidden part, which is the text's height less the box's 10.
    EXPECT_EQ(node.scroll_offset, static_cast<float>(0.5 * (text_height - 10)));
    tree.gui.tick(5000 + duration * 3);
    // Past the end the offset stays on the last part of the text; it does not start over.
    EXPECT_EQ(node.scroll_offset, static_cast<float>(text_height - 10));

    // A text that fits has no offset, whatever its scroll state.
    node.size = { 30, 1000, 1 };
    // The new size counts for scrolling only once the node has been laid out again.
    tree.gui.update_node(0, Vec2 { 800, 600 }, std::nullopt, { 0, 0 });
    tree.gui.tick(5000 + duration);
    EXPECT_TRUE(node.scroll_state);
    EXPECT_EQ(node.scroll_offset, 0.0f);
}

// ---------------------------------------------------------------------------
// Animations

TEST(Q4GuiAnim, CurveValues)
{
    // The points of a curve are spread evenly over the duration. With { 0, 1, 0 } the peak is at
    // 500, so 250 is halfway up and gives 0.5. One point holds its value throughout, and an empty
    // curve gives 0. Finishing depends on the time alone, so an empty curve finishes at 1000 too.
    struct Case {
        std::vector<double> curve;
        double t;
        float k;
        bool finished;
    } const cases[] = {
        { { 0, 1 }, 250, 0.25f, false },
        { { 0, 1, 0 }, 250, 0.5f, false },
        { { 0, 1, 0 }, 500, 1.0f, false },
        { { 0, 1 }, 1000, 1.0f, true },
        { { 0, 1 }, 5000, 1.0f, true },
        { { 0, 1, 0 }, 1000, 0.0f, true },
        { {}, 250, 0.0f, false },
        { {}, 1000, 0.0f, true },
        { { 0.5 }, 100, 0.5f, false },
    };
    for (auto const& c : cases) {
        gui::anim::LinearAnim a;
        a.curve = c.curve;
        a.duration = 1000;
        a.start_value = { 0, 10, 0, 0 };
        a.end_value = { 100, 20, 0, 0 };
        auto s = a.value_at(c.t);
        EXPECT_EQ(s.value[0], 100 * c.k) << c.curve.size() << " at " << c.t;
        // The curve's value mixes end and start: at 0.25 it is 20 × 0.25 + 10 × 0.75 = 12.5.
        EXPECT_EQ(s.value[1], 20 * c.k + 10 * (1 - c.k)) << c.curve.size() << " at " << c.t;
        EXPECT_EQ(s.finished, c.finished) << c.curve.size() << " at " << c.t;
    }
}

TEST(Q4GuiAnim, TickReportsFinishedOnceAndAppliesToTheTarget)
{
    auto target = pixels(Class::Layout, 10, 10);
    auto move = gui::Node::of(Class::PositionAnim);
    move.animation->curve = { 0, 1 };
    move.animation->duration = 1000;
    move.animation->start_value = { 0, 0, 0, 0 };
    move.animation->end_value = { 1, 2, 3, 0 };
    move.target = 0;
    Tree t({ target, move });
    // The animation's time counts from here, so the tick at 350 is 250 into the 1000 and gives a
    // quarter of the way.
    t.gui.start(1, 100);
    EXPECT_TRUE(t.gui.node(1).animation->running);
    EXPECT_EQ(t.gui.node(0).position, (gui::Vec3 { 0, 0, 0 }));
    EXPECT_TRUE(t.gui.tick(350).empty());
    EXPECT_EQ(t.gui.node(0).position, (gui::Vec3 { 0.25f, 0.5f, 0.75f }));
    // Starting again while it runs changes nothing.
    t.gui.start(1, 300);
    EXPECT_EQ(t.gui.node(1).animation->start_time, 100.0);
    // A time before the start counts as the start.
    EXPECT_TRUE(t.gui.tick(0).empty());
    EXPECT_EQ(t.gui.node(0).position, (gui::Vec3 { 0, 0, 0 }));
    // Exactly the start plus the duration already counts as finished. The list holds the
    // animation's own index, not its target's.
    EXPECT_EQ(t.gui.tick(1100), (std::vector<std::size_t> { 1 }));
    EXPECT_EQ(t.gui.node(0).position, (gui::Vec3 { 1, 2, 3 }));
    // Finishing is reported by one tick only, so a caller can act on it without keeping track
    // itself.
    EXPECT_TRUE(t.gui.tick(2000).empty());
    EXPECT_EQ(t.gui.node(1).animation->current_value, (gui::anim::Vec4 { 1, 2, 3, 0 }));
}

TEST(Q4GuiAnim, ApplyByClass)
{
    struct Case {
        Class cls;
        // The fourth number must not reach an anchor or a position, and a rotation uses it alone.
        // For the colour, 300 is held at 255, -4 at 0, 127.9 loses its fraction and 64 is the
        // alpha, which packs to 0x407F00FF with red lowest.
        gui::anim::Vec4 value;
    } const cases[] = {
        { Class::AnchorAnim, { 0.1f, 0.2f, 0.3f, 9 } },
        { Class::PositionAnim, { 4, 5, 6, 9 } },
        { Class::ColorAnim, { 300, -4, 127.9f, 64 } },
        { Class::RotationAnim, { 1, 2, 3, 45 } },
    };
    for (auto const& c : cases) {
        auto anim = gui::Node::of(c.cls);
        anim.target = 0;
        Tree t({ gui::Node::of(Class::Sprite), anim });
        // Applying no value leaves the target as it was, still opaque white.
        t.gui.apply(1, std::nullopt);
        EXPECT_EQ(t.gui.node(0).colour, 0xFFFFFFFFu);
        t.gui.apply(1, c.value);
        auto const& n = t.gui.node(0);
        switch (c.cls) {
        case Class::AnchorAnim: EXPECT_EQ(n.anchor, (gui::Vec3 { 0.1f, 0.2f, 0.3f })); break;
        case Class::PositionAnim: EXPECT_EQ(n.position, (gui::Vec3 { 4, 5, 6 })); break;
        case Class::ColorAnim: EXPECT_EQ(n.colour, 0x407F00FFu); break; // limited to 255, negatives 0
        case Class::RotationAnim: EXPECT_EQ(n.rotation_angle, 45.0f); break;
        default: break;
        }
    }
}

} // namespace

} // namespace gui_tree_layout_test
