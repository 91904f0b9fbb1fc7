// GUI trees: constructor tables into nodes, loading GUI files, the paths of
// GUI files and pictures, and hostile scripts.
#include "quelvara4_engine/gui/tree.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/testing/quelvara_testing.h"
#include "quelvara_data/files.h"

#include "quelvara_test_support/file_damage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ranges>
#include <string>

namespace gui_tree_test {

namespace {

namespace gui = quelvara4_engine::gui;
using gui::Class;
using gui::GuiKey;
using gui::GuiValue;
using gui::Units;

// Each character is narrowed to one byte unchanged, so scripts and junk files reach the loader
// exactly as the tests spell them.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return { s.begin(), s.end() }; }

// A PNG's signature and header chunk: enough for the picture's size.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h)
{
    // The eight signature bytes come first, then the chunk length 13 as four bytes with the
    // highest first, then the chunk's type. That makes 16 bytes, so the width starts at offset 16
    // and the height at 20.
    std::vector<std::uint8_t> b { 0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    // PNG stores numbers with the highest byte first, so the shift runs 24, 16, 8, 0. For 320
    // (0x140) the bytes pushed are 0, 0, 1, 64.
    for (std::uint32_t v : { w, h })
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> s));
    // Bit depth 8 and colour type 6, three zero method bytes, then four zeros where the chunk's
    // checksum belongs. The checksum is not computed, so tests that expect a size depend on the
    // size reader not checking it. The whole result is 33 bytes long.
    b.insert(b.end(), { 8, 6, 0, 0, 0, 0, 0, 0, 0 });
    return b;
}

// A game folder held in memory. Both members share one MemFiles, so a file inserted through mem
// after construction can be found through files.
struct Folder {
    // Must stay declared before files: members are initialised in declaration order, and files is
    // built from this pointer.
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    quelvara4_data::files::Q4Files files { mem };

    // Stores the script under the path, then loads it back through the same lookup a real GUI file
    // takes. A test may call it twice with the default path; MissingFilesAndScriptErrors counts on
    // the second script replacing the first.
    std::optional<gui::Gui> load(std::string_view script, std::string_view path = "GUI/test.lua")
    {
        mem->insert(path, bytes_of(script));
        return gui::Gui::load(files, path);
    }
};

// Looks a node up by name. A missing name is reported as a failure but does not stop the test:
// node 0 is returned instead, so later checks then compare the wrong node. The tree must hold at
// least one node, and the reference is into the tree, so the tree has to outlive it.
gui::Node const& named(gui::Gui const& g, std::string_view name)
{
    auto i = g.find(name);
    EXPECT_TRUE(i.has_value()) << name;
    return g.node(i.value_or(0));
}

// ---------------------------------------------------------------------------
// Attribute values

TEST(Q4GuiValues, ColourComponentsKeepTheirLowestByte)
{
    // Colours are packed with the first component in the lowest byte and the fourth in the
    // highest: {1, 2, 3, 4} becomes 0x04030201. A component that is absent or not a number stays
    // 255, which is why {128} gives 0xFFFFFF80.
    struct Case {
        char const* table;
        std::uint32_t colour;
    } const cases[] = {
        { "{128}", 0xFFFFFF80u },
        { "{300}", 0xFFFFFF2Cu },          // 300 & 255 = 44
        { "{-5, 10}", 0xFFFF0A00u },       // negative components give 0
        { "{1, 2, 3, 4}", 0x04030201u },
        { "{[4] = 0}", 0x00FFFFFFu },
        { "{1e30}", 0xFFFFFFFFu },         // saturates at the largest unsigned value: its lowest byte is 255
        { "{'7'}", 0xFFFFFFFFu },          // a text component is not a number
        { "5", 0xFFFFFFFFu },              // not a table: white
    };
    for (auto const& c : cases) {
        Folder f;
        auto g = f.load(std::string("TeLayout({ name = 'n', color = ") + c.table + " })");
        ASSERT_TRUE(g) << c.table;
        EXPECT_EQ(named(*g, "n").colour, c.colour) << c.table;
    }
}

TEST(Q4GuiValues, NumbersFromTextsAndTheOneTest)
{
    struct Case {
        char const* value;
        Units size_type;
    } const cases[] = {
        { "1", Units::Percent },
        { "1.7", Units::Percent },
        { "'1'", Units::Percent },
        { "' 1.9 '", Units::Percent },
        { "0.5", Units::Pixel },
        { "2", Units::Pixel },
        { "'one'", Units::Pixel },
        { "true", Units::Pixel },
    };
    for (auto const& c : cases) {
        Folder f;
        auto g = f.load(std::string("TeLayout({ name = 'n', sizeType = ") + c.value + " })");
        ASSERT_TRUE(g);
        EXPECT_EQ(named(*g, "n").size_type, c.size_type) << c.value;
    }
    // Blanks around the number and a leading sign are accepted, but the rest of the text has to be
    // a number in full: "3x" gives 0, not 3.
    EXPECT_EQ(gui::num(GuiValue::of_text(" -2.5\t")), -2.5);
    EXPECT_EQ(gui::num(GuiValue::of_text("+3")), 3.0);
    EXPECT_EQ(gui::num(GuiValue::of_text("3x")), 0.0);
    EXPECT_EQ(gui::num(GuiValue::of_text("\xff")), 0.0);
    // Whole numbers are written without a decimal point, so a number given where a text is wanted
    // reads as a script author would type it.
    EXPECT_EQ(gui::string(GuiValue::of_number(3)), "3");
    EXPECT_EQ(gui::string(GuiValue::of_number(0.5)), "0.5");
    // A lone 0xE9 byte is not valid UTF-8. It is taken as the Latin-1 character of that value and
    // comes out as its two-byte UTF-8 form.
    EXPECT_EQ(gui::string(GuiValue::of_text("\xe9")), "\xc3\xa9");
    // A boolean has no text form, and the empty result keeps that apart from an empty text.
    EXPECT_EQ(gui::string(GuiValue::of_bool(true)), std::nullopt);
}

TEST(Q4GuiValues, EveryAttributeKind)
{
    Folder f;
    // Lua evaluates arguments before the call, so the nested 'hz' layout is made before the button
    // that holds it. The nodes therefore come in the order up, hz, b.
    auto g = f.load(R"(
        local up = TeLayout({ name = 'up', size = {200, 50} })
        local b = TeButtonLayout({ name = 'b', upLayout = up, hitZone = TeLayout({ name = 'hz' }),
            validationSound = 'a.ogg', unactivationSound = 7, volumeSound = 0.25, enable = false,
            clickPassThrough = true, visible = false })
        TeExtendedTextLayout({ name = 't', text = '<b>x', wrapMode = SingleLine, interLine = 3,
            autoScrollDelay = 1500.9, autoScrollSpeed = 0.5 })
        TeListLayout({ name = 'l', direction = {1, 0}, minimumMargin = {0.1}, maximumMargin = {[2] = 0.2},
            position = {0, 1}, positionType = Pixel, anchor = {0, 0}, ratio = 2, ratioMode = PanScan,
            safeAreaRatio = 1.5 })
        TeColorLinearAnimation({ name = 'c', layout = 'b', curve = {0, 0.5, [5] = 1, x = 2},
            duration = 250, startValue = {300, 0}, endValue = {1, 2, 3, 4} })
        TeRotationLinearAnimation({ name = 'r', startValue = {1, 2, 3, 90} })
        TeLayoutAnchorLinearAnimation({ name = 'a', endValue = {0.25} })
    )");
    ASSERT_TRUE(g);
    auto const& b = named(*g, "b");
    // The button gives no size of its own, so these numbers come from its up layout.
    EXPECT_EQ(b.size, (gui::Vec3 { 200, 50, 1 }));
    // Slots hold node indexes, the same numbers find returns. In a button, slot 0 is the up layout
    // and slot 4 the hit zone.
    EXPECT_EQ(b.slots[0], g->find("up"));
    EXPECT_EQ(b.slots[4], g->find("hz"));
    // Layouts linked through a slot are also made children of the button, so both up and hz count
    // here.
    EXPECT_EQ(b.children.size(), 2u);
    EXPECT_EQ(b.activation_sound, "a.ogg");
    // The script gives the number 7, which a text attribute turns into "7".
    EXPECT_EQ(b.unactivation_sound, "7");
    EXPECT_EQ(b.volume_sound, 0.25f);
    EXPECT_FALSE(b.enable);
    EXPECT_FALSE(b.visible);
    EXPECT_TRUE(b.click_pass_through);
    auto const& t = named(*g, "t");
    EXPECT_EQ(t.text, "<b>x");
    EXPECT_TRUE(t.text_dirty);
    EXPECT_TRUE(t.single_line);
    EXPECT_EQ(t.inter_line, 3.0f);
    // The delay is kept as a whole number, and 1500.9 is cut rather than rounded.
    EXPECT_EQ(t.auto_scroll_delay, 1500);
    EXPECT_EQ(t.auto_scroll_speed, 0.5f);
    auto const& l = named(*g, "l");
    EXPECT_EQ(l.direction, (gui::Vec3 { 1, 0, 0 }));
    // Vectors are filled per component: those the table leaves out keep the attribute's default,
    // here -1000000 for the minimum margin and the largest float for the maximum.
    EXPECT_EQ(l.minimum_margin, (gui::Vec3 { 0.1f, -1000000, -1000000 }));
    EXPECT_EQ(l.maximum_margin, (gui::Vec3 { 3.4028235e38f, 0.2f, 3.4028235e38f }));
    // The third component was not given and keeps its default of 0.5, as it does for the anchor
    // below.
    EXPECT_EQ(l.position, (gui::Vec3 { 0, 1, 0.5f }));
    EXPECT_EQ(l.position_type, Units::Pixel);
    EXPECT_EQ(l.anchor, (gui::Vec3 { 0, 0, 0.5f }));
    EXPECT_EQ(l.ratio, 2.0f);
    EXPECT_EQ(l.ratio_mode, gui::RatioMode::PanScan);
    EXPECT_EQ(l.safe_area_ratio, 1.5f);
    auto const& c = named(*g, "c");
    ASSERT_TRUE(c.animation);
    EXPECT_EQ(c.animation->curve, (std::vector<double> { 0, 0.5, 1, 2 })); // every number value, whatever its key
    EXPECT_EQ(c.animation->duration, 250.0f);
    // Colour animations treat components as a colour attribute does: 300 & 255 = 44, and the two
    // left out become 255.
    EXPECT_EQ(c.animation->start_value, (gui::anim::Vec4 { 44, 0, 255, 255 }));
    EXPECT_EQ(c.animation->end_value, (gui::anim::Vec4 { 1, 2, 3, 4 }));
    EXPECT_EQ(c.target, g->find("b"));
    // A rotation's four numbers are kept as given, without the lowest-byte rule of colours.
    EXPECT_EQ(named(*g, "r").animation->start_value, (gui::anim::Vec4 { 1, 2, 3, 90 }));
    // For an anchor animation the components left out become 0, not the 255 of a colour animation.
    EXPECT_EQ(named(*g, "a").animation->end_value, (gui::anim::Vec4 { 0.25f, 0, 0, 0 }));
}

TEST(Q4GuiValues, AttributesAClassDoesNotTakeAreSkipped)
{
    Folder f;
    auto g = f.load(R"(
        TeLayout({ name = 'plain', text = 'x', image = 'a.png', curve = {1}, upLayout = TeLayout({}) })
        TeColorLinearAnimation({ name = 'anim', color = {0} })
    )");
    ASSERT_TRUE(g);
    auto const& plain = named(*g, "plain");
    EXPECT_EQ(plain.text, "");
    EXPECT_FALSE(plain.image);
    EXPECT_FALSE(plain.animation);
    // The nested TeLayout({}) has already been built as a node of its own when the outer table
    // arrives. A plain layout has no use for upLayout, so that node is neither put in a slot nor
    // made a child.
    EXPECT_FALSE(plain.slots[0]);
    EXPECT_TRUE(plain.children.empty());
    EXPECT_EQ(named(*g, "anim").colour, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// Building

TEST(Q4GuiBuild, SpritesTakeThePicturesSizeUnlessSizeIsGiven)
{
    Folder f;
    // The picture has to be in the folder before the script loads, since building a sprite reads
    // the picture's size.
    f.mem->insert("GUI/pic.png", png_header(320, 160));
    auto g = f.load(R"(
        TeSpriteLayout({ name = 'only', image = 'GUI/pic.png' })
        TeSpriteLayout({ name = 'sized', size = {10, 20}, image = 'GUI/pic.png' })
        TeSpriteLayout({ name = 'percent', sizeType = Percent, image = 'GUI/pic.png' })
        TeSpriteLayout({ name = 'missing', image = 'GUI/none.png' })
    )");
    ASSERT_TRUE(g);
    EXPECT_EQ(named(*g, "only").size, (gui::Vec3 { 320, 160, 1 }));
    // Width over height of the picture: 320 / 160 = 2.
    EXPECT_EQ(named(*g, "only").ratio, 2.0f);
    EXPECT_EQ(named(*g, "sized").size, (gui::Vec3 { 10, 20, 1 }));
    // A given size replaces the picture's size but not its ratio, which stays 2 and not 10 / 20.
    EXPECT_EQ(named(*g, "sized").ratio, 2.0f);
    // A sprite measured in percent keeps the default size, as 320 by 160 would mean multiples of
    // its parent and not pixels.
    EXPECT_EQ(named(*g, "percent").size, (gui::Vec3 { 1, 1, 1 }));
    EXPECT_EQ(named(*g, "missing").size, (gui::Vec3 { 1, 1, 1 }));
    // The path is kept even though no picture was found there.
    EXPECT_EQ(named(*g, "missing").image, "GUI/none.png");
}

TEST(Q4GuiBuild, ImageThenSizeEndsWithTheSize)
{
    Folder f;
    f.mem->insert("GUI/pic.png", png_header(320, 160));
    // Array part first, then the hash part: the order is the table's.
    gui::Builder b(f.files);
    // Entries are handed to the builder directly because a Lua table gives no promise about the
    // order of its named keys. The image first sets 320 by 160, then size = {5} overwrites the
    // first component and leaves the 160.
    auto id = b.gui_layout("TeSpriteLayout",
        gui::GuiEntries { { GuiKey::name("image"), GuiValue::of_text("GUI/pic.png") },
            { GuiKey::name("size"), GuiValue::of_table({ { GuiKey::of_number(1), GuiValue::of_number(5) } }) } });
    // Ids returned by the builder count from 1, as 0 means that no object was made. Id 1 is
    // therefore nodes()[0].
    ASSERT_EQ(id, 1u);
    EXPECT_EQ(b.nodes()[0].size, (gui::Vec3 { 5, 160, 1 }));
    EXPECT_TRUE(b.nodes()[0].size_set);
}

TEST(Q4GuiBuild, ButtonsTakeTheirUpLayoutsPixelSize)
{
    Folder f;
    auto g = f.load(R"(
        TeButtonLayout({ name = 'px', upLayout = TeLayout({ size = {-200, 50} }) })
        TeButtonLayout({ name = 'pc', upLayout = TeLayout({ size = {0.5, 0.5}, sizeType = Percent }) })
        TeButtonLayout({ name = 'own', size = {7, 8}, upLayout = TeLayout({ size = {200, 50} }) })
        TeCheckboxLayout({ name = 'cb', activeLayout = TeLayout({ size = {30, 40} }),
            unactiveLayout = TeLayout({}), activeDisabledLayout = TeLayout({}), unactiveDisabledLayout = TeLayout({}) })
    )");
    ASSERT_TRUE(g);
    // The up layout's -200 is taken without its sign.
    EXPECT_EQ(named(*g, "px").size, (gui::Vec3 { 200, 50, 1 }));
    // A percent size cannot be used as pixels, so the button gets 0 by 0 instead of the up
    // layout's 0.5 by 0.5.
    EXPECT_EQ(named(*g, "pc").size, (gui::Vec3 { 0, 0, 1 }));
    EXPECT_EQ(named(*g, "own").size, (gui::Vec3 { 7, 8, 1 }));
    auto const& cb = named(*g, "cb");
    // A checkbox takes its size from the active layout in the same way a button does from its up
    // layout.
    EXPECT_EQ(cb.size, (gui::Vec3 { 30, 40, 1 }));
    // The four state layouts of a checkbox fill the first four slots; the fifth is the one a
    // button uses for its hit zone.
    for (auto slot : cb.slots | std::views::take(4))
        EXPECT_TRUE(slot.has_value());
    EXPECT_EQ(cb.children.size(), 4u);
    EXPECT_EQ(cb.checkbox_state, 1);
}

TEST(Q4GuiBuild, RelinkingASlotDropsTheOldLayout)
{
    Folder f;
    gui::Builder b(f.files);
    ASSERT_EQ(b.gui_layout("TeLayout", gui::GuiEntries {}), 1u);
    ASSERT_EQ(b.gui_layout("TeLayout", gui::GuiEntries {}), 2u);
    // Both keys name slot 1 of a button, and entries are applied in order, so unactiveLayout
    // replaces what downLayout linked just before.
    ASSERT_EQ(b.gui_layout("TeButtonLayout",
                  gui::GuiEntries { { GuiKey::name("downLayout"), GuiValue::object(1) },
                      { GuiKey::name("unactiveLayout"), GuiValue::object(2) } }),
        3u);
    // object(1) and object(2) are ids counted from 1, while children and slots hold indexes
    // counted from 0. The 1 here is thus the second layout, and the first has been dropped.
    EXPECT_EQ(b.nodes()[2].children, (std::vector<std::size_t> { 1 }));
    EXPECT_EQ(b.nodes()[2].slots[1], 1u);
    // The replaced layout must also lose its link upwards, or it would name a parent that no
    // longer lists it.
    EXPECT_FALSE(b.nodes()[0].parent);
}

TEST(Q4GuiBuild, ChildrenByPositionAndReparenting)
{
    Folder f;
    // In p's table the number 5 and __TeLuaGUIThis add no child. The layout b is listed by both p
    // and q, and the later constructor takes it.
    auto g = f.load(R"(
        local a = TeLayout({ name = 'a' })
        local b = TeLayout({ name = 'b' })
        TeLayout({ name = 'p', a, b, 5, __TeLuaGUIThis })
        TeLayout({ name = 'q', b })
    )");
    ASSERT_TRUE(g);
    auto p = *g->find("p");
    auto q = *g->find("q");
    auto a = *g->find("a");
    auto b = *g->find("b");
    // A node has one parent at a time, so b left p's children when q claimed it.
    EXPECT_EQ(g->node(p).children, (std::vector<std::size_t> { a }));
    EXPECT_EQ(g->node(q).children, (std::vector<std::size_t> { b }));
    EXPECT_EQ(g->node(b).parent, q);
    EXPECT_TRUE(g->reparent(a, q));
    // A moved node goes to the end of its new parent's children.
    EXPECT_EQ(g->node(q).children, (std::vector<std::size_t> { b, a }));
    EXPECT_TRUE(g->node(p).children.empty());
    // A node never becomes its own ancestor.
    EXPECT_FALSE(g->reparent(q, a));
    EXPECT_FALSE(g->reparent(q, q));
    // The refused calls leave the node's links as they were.
    EXPECT_FALSE(g->node(q).parent);
}

TEST(Q4GuiBuild, DuplicateNamesPerClass)
{
    Folder f;
    // Declared outside the lambda so that the tree outlives the call that gathers the warnings.
    std::optional<gui::Gui> g;
    std::string warnings = quelvara_testing::warnings_while([&] {
        g = f.load(R"(
            first = TeButtonLayout({ name = 'ok' })
            local kid = TeLayout({ name = 'kid' })
            second = TeButtonLayout({ name = 'ok', kid })
            other = TeLayout({ name = 'ok' })
        )");
    });
    ASSERT_TRUE(g);
    // Names are compared within one class: the second button named 'ok' is reported, while the
    // plain layout of that name is not.
    EXPECT_NE(warnings.find("TeButtonLayoutBindings:: multiple objects with name ok"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("TeLayoutBindings:: multiple"), std::string::npos) << warnings;
    ASSERT_EQ(g->nodes().size(), 4u);
    EXPECT_EQ(g->find("ok"), 0u); // the first of the name
    // The duplicate still takes its place as node 2, so later indexes do not shift, but its
    // children are not attached.
    EXPECT_TRUE(g->node(2).children.empty());
    EXPECT_FALSE(g->node(*g->find("kid")).parent); // floats free
    EXPECT_EQ(g->node(3).cls, Class::Layout);
}

TEST(Q4GuiBuild, ResultIdsForEveryOutcome)
{
    Folder f;
    gui::Builder b(f.files);
    std::string warnings = quelvara_testing::warnings_while([&] {
        // An empty optional stands for an argument that is not a table. It gives id 0 and adds no
        // node.
        EXPECT_EQ(b.gui_layout("TeLayout", std::nullopt), 0u);
        EXPECT_EQ(b.gui_layout("TeUnknownLayout", gui::GuiEntries {}), 0u);
        // The two failures before used up no ids, so the first object made still gets 1.
        EXPECT_EQ(b.gui_layout("TeListLayout", gui::GuiEntries {}), 1u);
        // An id the builder never gave, or the node's own, is no child.
        EXPECT_EQ(b.gui_layout("TeLayout",
                      gui::GuiEntries { { GuiKey::of_number(1), GuiValue::object(99) },
                          { GuiKey::of_number(2), GuiValue::object(2) } }),
            2u);
    });
    EXPECT_NE(warnings.find("TeLayoutBindings:: the lua value is not a table"), std::string::npos) << warnings;
    ASSERT_EQ(b.nodes().size(), 2u);
    EXPECT_EQ(b.nodes()[0].cls, Class::List);
    EXPECT_TRUE(b.nodes()[1].children.empty());
}

TEST(Q4GuiBuild, ConstructorNamesAndClasses)
{
    // Walks the enum by number, so the values of Class must run from 0 to kClassCount - 1 without
    // gaps. A class added without a constructor name that leads back to it fails here.
    for (std::size_t i = 0; i < gui::kClassCount; ++i) {
        auto c = static_cast<Class>(i);
        EXPECT_EQ(gui::class_of(gui::constructor_name(c)), c);
        // Animation data is present for animation classes and absent for the rest, so its presence
        // can stand in for a check of the class.
        EXPECT_EQ(gui::Node::of(c).animation.has_value(), gui::is_animation(c));
    }
    EXPECT_EQ(gui::class_name(Class::ExtendedText), "ExtendedText");
    // The lookup wants the full constructor name, "TeLayout", and gives no value for the bare
    // class name.
    EXPECT_EQ(gui::class_of("Layout"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Loading

TEST(Q4GuiLoad, GlobalsAndTargets)
{
    Folder f;
    auto g = f.load(R"(
        dragThreshold = 12 slideTranslation = '3' musicPath = 'Music/a.ogg' portraitOpenSound = 4
        textFormat = '<font file="x">%s' other = 'no'
        TePositionLinearAnimation = nil
        TeLayoutPositionLinearAnimation({ name = 'move', layout = 'nobody' })
        TeLayoutAnchorLinearAnimation({ name = 'self', layout = 'self' })
    )");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->number("dragThreshold"), 12.0);
    // Globals are read strictly by type: the text '3' is no number here, although the same text as
    // an attribute would be converted.
    EXPECT_EQ(g->number("slideTranslation"), std::nullopt);
    EXPECT_EQ(g->string("musicPath"), "Music/a.ogg");
    EXPECT_EQ(g->string("portraitOpenSound"), std::nullopt);
    // A global outside the known names is not kept, even when it holds a text.
    EXPECT_EQ(g->string("other"), std::nullopt);
    EXPECT_EQ(g->text_format(), "<font file=\"x\">%s");
    auto move = *g->find("move");
    EXPECT_EQ(g->node(move).target_name, "nobody");
    // A name that matches no node is kept in target_name while target stays empty, so code that
    // runs the animation has to check target.
    EXPECT_FALSE(g->node(move).target);
    // An animation may name itself, since targets are looked up among all nodes, itself included.
    EXPECT_EQ(g->node(*g->find("self")).target, g->find("self"));
    // A target-less animation changes nothing when it runs.
    auto before = g->nodes();
    g->start(move, 0);
    g->tick(100);
    EXPECT_EQ(g->nodes()[0].position, before[0].position);
}

TEST(Q4GuiLoad, MissingFilesAndScriptErrors)
{
    Folder f;
    // A file that does not exist gives no tree at all, unlike a script that fails, which gives a
    // tree with whatever was built.
    std::string warnings = quelvara_testing::warnings_while([&] { EXPECT_FALSE(gui::Gui::load(f.files, "GUI/none.lua")); });
    EXPECT_NE(warnings.find("no layout file GUI/none.lua"), std::string::npos) << warnings;

    std::optional<gui::Gui> g;
    warnings = quelvara_testing::warnings_while([&] {
        // No constructor of that name exists, so the call raises a Lua error and ends the script
        // there. The layout before it is kept and the one after it is not reached.
        g = f.load("TeLayout({ name = 'before' }) TeWindowLayout({ name = 'unknown' }) TeLayout({ name = 'after' })");
    });
    ASSERT_TRUE(g);
    EXPECT_NE(warnings.find("layout file error: "), std::string::npos) << warnings;
    EXPECT_TRUE(g->find("before"));
    EXPECT_FALSE(g->find("after"));

    warnings = quelvara_testing::warnings_while([&] { g = f.load("TeLayout({ name = "); });
    ASSERT_TRUE(g);
    // Lua compiles the whole text before running any of it, so a syntax error leaves an empty
    // tree.
    EXPECT_TRUE(g->nodes().empty());
    EXPECT_NE(warnings.find("layout file error: "), std::string::npos) << warnings;
}

// A page's file that raised while it ran, or that was cut, is told to the
// player with its name and reason; the page keeps what came before.
TEST(Q4GuiLoad, AFailedLayoutFileIsToldWithItsReason)
{
    // What the player should be told for one script. An empty told means that no notice may be
    // left behind.
    struct Case {
        char const* path;
        char const* script;
        std::optional<quelvara_base::Trouble> told;
        char const* detail;
    };
    // An error raised while running is NotValid, and so is a syntax error in the middle of the
    // text. A text that ends too early is Cut, which shows in Lua's "<eof>" message. In the cut
    // and wrong scripts nothing runs, not even the layout that comes first.
    Case const cases[] = {
        { "GUI/raises.lua", "TeLayout({ name = 'before' }) error('torn page')", quelvara_base::Trouble::NotValid, "torn page" },
        { "GUI/unknown.lua", "TeLayout({ name = 'before' }) TeWindowLayout({ name = 'unknown' })", quelvara_base::Trouble::NotValid,
            "TeWindowLayout" },
        { "GUI/cut.lua", "TeLayout({ name = 'before' }) TeLayout({ name = ", quelvara_base::Trouble::Cut, "<eof>" },
        { "GUI/wrong.lua", "TeLayout({ name = 'before' }) = 3", quelvara_base::Trouble::NotValid, "GUI/wrong.lua" },
        { "GUI/whole.lua", "TeLayout({ name = 'before' })", std::nullopt, "" },
        // No bytes make a page of nothing.
        { "GUI/empty.lua", "", quelvara_base::Trouble::Empty, "it does not run" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        Folder f;
        // Notices are shared by the whole process and outlive the Folder, so those left by earlier
        // cases or tests are dropped first.
        quelvara_base::clear_notices();
        std::optional<gui::Gui> g;
        (void)quelvara_testing::warnings_while([&] { g = f.load(c.script, c.path); });
        ASSERT_TRUE(g);
        auto const notice = quelvara_base::take_notice();
        // Stops the test on a mismatch, because the checks below read both the notice and the
        // expected trouble.
        ASSERT_EQ(notice.has_value(), c.told.has_value()) << (notice ? notice->text() : "no notice");
        // One failed load leaves one notice, so none may wait after the first is taken.
        EXPECT_FALSE(quelvara_base::notice_waiting());
        if (!notice)
            continue;
        EXPECT_EQ(notice->file, c.path);
        EXPECT_EQ(notice->trouble, *c.told) << notice->text();
        EXPECT_NE(notice->detail.find(c.detail), std::string::npos) << notice->detail;
    }
}

// A layout file that is there but cannot be read is told with the reader's
// reason, though the path finds no file of it to read (a folder, a FIFO,
// a loop of links); the page is made of nothing, or not at all.
TEST(Q4GuiLoad, AnUnreadableLayoutFileIsToldWithItsReason)
{
    for (auto const& damage : quelvara_test_support::file_damages()) {
        SCOPED_TRACE(damage.label);
        // A real folder is needed, as files in memory cannot stand in for a folder, a FIFO or a
        // loop of links. It is made anew for each kind of damage.
        quelvara_testing::TempDir dir;
        std::filesystem::create_directories(dir / "GUI");
        damage.make(dir / "GUI/Page.lua");
        quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
        quelvara_base::clear_notices();
        auto const page = gui::Gui::load(files, "GUI/Page.lua");
        // Both outcomes are allowed, because some kinds of damage look like a missing file to the
        // path search and others fail while being read.
        EXPECT_TRUE(!page || page->nodes().empty());
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "GUI/Page.lua");
        EXPECT_NE(notice->text().find(damage.reason), std::string::npos) << notice->text();
        // The contrast to the damage above: a file that is simply not there leaves no notice for
        // the player.
        EXPECT_FALSE(gui::Gui::load(files, "GUI/None.lua"));
        EXPECT_FALSE(quelvara_base::notice_waiting());
    }
}

TEST(Q4GuiLoad, DeepNestingAndManyNodesStayBounded)
{
    Folder f;
    // Nine table levels below the constructor's: the deepest arrives as a
    // name only, and the vector keeps its default.
    auto g = f.load(R"(
        TeLayout({ name = 'deep', size = {{{{{{{{{{1}}}}}}}}}} })
        local last = TeLayout({ name = 'leaf', size = {1, 1} })
        for i = 1, 100000 do last = TeLayout({ last, size = {1, 1} }) end
        TeLayout({ name = 'top', last, size = {10, 10} })
    )");
    ASSERT_TRUE(g);
    EXPECT_EQ(named(*g, "deep").size, (gui::Vec3 { 1, 1, 1 }));
    // The nodes are deep, leaf, the 100,000 of the loop, and top.
    EXPECT_EQ(g->nodes().size(), 100003u);
    // A chain 100,000 deep lays out without exhausting the stack.
    g->update_node(*g->find("top"), gui::Vec2 { 800, 600 }, std::nullopt, { 0, 0 });
    // The innermost node has to be reached through the whole chain and keep its own pixel size.
    EXPECT_EQ(named(*g, "leaf").laid_out_size, (gui::Vec2 { 1, 1 }));
}

TEST(Q4GuiLoad, NodeCountIsCapped)
{
    Folder f;
    gui::Builder b(f.files);
    std::string warnings = quelvara_testing::warnings_while([&] {
        // Each object made gets the next id, so the last one allowed gets kMaxNodes itself.
        for (std::size_t i = 0; i < gui::kMaxNodes; ++i)
            ASSERT_EQ(b.gui_layout("TeLayout", gui::GuiEntries {}), i + 1);
        // Past the limit the builder answers 0, as for its other failures, and adds no node. The
        // limit counts all classes together, so the sprite is refused as well.
        EXPECT_EQ(b.gui_layout("TeLayout", gui::GuiEntries {}), 0u);
        EXPECT_EQ(b.gui_layout("TeSpriteLayout", gui::GuiEntries {}), 0u);
    });
    EXPECT_EQ(b.nodes().size(), gui::kMaxNodes);
    auto first = warnings.find("TeLayoutBindings:: more than 131072 layout objects");
    EXPECT_NE(first, std::string::npos) << warnings;
    // "more than" begins 19 characters into the first message, so starting 30 further on skips
    // that match and finds a second message if there is one.
    EXPECT_EQ(warnings.find("more than", first + 30), std::string::npos) << warnings; // reported once
}

// ---------------------------------------------------------------------------
// Paths

TEST(Q4GuiPaths, ResolveOrder)
{
    // The cases set neighbours in the search order against each other: the path itself, then
    // beside it PC-MacOSX, HD, HD/de, HD/de/PC-MacOSX and last de. Folders of another language are
    // not tried, nor is the parent folder.
    struct Case {
        char const* path;
        std::vector<char const*> present;
        std::optional<std::string> found;
    } const cases[] = {
        { "dir/a.png", { "dir/a.png", "dir/PC-MacOSX/a.png" }, "dir/a.png" },
        { "dir/a.png", { "dir/HD/a.png", "dir/PC-MacOSX/a.png" }, "dir/PC-MacOSX/a.png" },
        { "dir/a.png", { "dir/HD/a.png", "dir/HD/de/a.png" }, "dir/HD/a.png" },
        { "dir/a.png", { "dir/de/a.png", "dir/HD/de/a.png" }, "dir/HD/de/a.png" },
        { "dir/a.png", { "dir/de/a.png", "dir/HD/de/PC-MacOSX/a.png" }, "dir/HD/de/PC-MacOSX/a.png" },
        { "dir/a.png", { "dir/de/a.png", "dir/en/a.png" }, "dir/de/a.png" },
        { "dir/a.png", { "dir/en/a.png", "a.png" }, std::nullopt },
        { "a.png", { "PC-MacOSX/a.png" }, "PC-MacOSX/a.png" },
        { "a.png", { "de/a.png", "HD/de/a.png" }, "HD/de/a.png" },
        { "a/b/c.lua", { "a/b/de/c.lua" }, "a/b/de/c.lua" },
    };
    for (auto const& c : cases) {
        auto mem = std::make_shared<quelvara_data::MemFiles>();
        mem->insert("Texts/de.xml", bytes_of("<texts/>"));
        for (auto p : c.present)
            mem->insert(p, bytes_of("x"));
        quelvara4_data::files::Q4Files files(mem);
        files.choose_language("de");
        EXPECT_EQ(gui::resolve(files, c.path), c.found) << c.path << " " << c.present.front();
        // resolve takes the language from the chosen one in files and resolve_in is told it; both
        // must follow the same order.
        EXPECT_EQ(gui::resolve_in(files, c.path, "de"), c.found) << c.path;
    }
}

TEST(Q4GuiPaths, ScriptsAreReadThroughTheVariants)
{
    Folder f;
    // The script exists in the HD folder and nowhere else, so the load below succeeds just because
    // scripts are searched for like pictures.
    f.mem->insert("GUI/HD/top.lua", bytes_of("TeLayout({ name = 'top' })"));
    auto top = gui::Gui::load(f.files, "GUI/top.lua");
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->find("top"));
}

TEST(Q4GuiPaths, ImageSizes)
{
    Folder f;
    f.mem->insert("p.png", png_header(1365, 768));
    auto short_png = png_header(1, 1);
    // The height fills bytes 20 to 23, so cutting to 23 bytes removes its last byte. That is the
    // longest header that still lacks a full size.
    short_png.resize(23);
    f.mem->insert("short.png", short_png);
    f.mem->insert("junk.jpg", bytes_of("not a picture"));
    EXPECT_EQ(gui::image_size(f.files, "p.png"), (std::pair<std::uint32_t, std::uint32_t> { 1365, 768 }));
    EXPECT_EQ(gui::image_size(f.files, "short.png"), std::nullopt);
    EXPECT_EQ(gui::image_size(f.files, "junk.jpg"), std::nullopt);
    EXPECT_EQ(gui::image_size(f.files, "none.png"), std::nullopt);
}

} // namespace

} // namespace gui_tree_test
