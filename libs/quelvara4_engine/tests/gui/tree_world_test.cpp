// The GUI scripts of the generated 3D edition (tools/g4world/g4gui.py):
// the panel that uses every class and attribute kind, loaded, laid out and
// animated; the hostile scripts end with the nodes made before their
// faults.
#include "quelvara4_engine/gui/tree.h"

#include "quelvara4_data/files.h"

#include "quelvara_data/files.h"

#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

#include <set>

namespace gui_tree_world_test {

namespace {

namespace gui = quelvara4_engine::gui;
using gui::Class;

TEST(Q4GuiWorld, PanelUsesEveryClassAndLaysOut)
{
    G4_WORLD_OR_SKIP();
    quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(world.folder));
    auto tree = gui::Gui::load(files, "GUI/Panel.lua");
    ASSERT_TRUE(tree);
    std::set<Class> classes;
    for (auto const& node : tree->nodes())
        classes.insert(node.cls);
    EXPECT_EQ(classes.size(), gui::kClassCount);

    EXPECT_EQ(tree->number("dragThreshold"), 12.0);
    EXPECT_EQ(tree->string("musicPath"), "Music/Theme.ogg");
    EXPECT_TRUE(tree->text_format());
    auto const& up = tree->node(*tree->find("okUp"));
    EXPECT_EQ(up.colour, 0xFF00802Cu); // 300 keeps its lowest byte, -4 gives 0
    auto const& ok = tree->node(*tree->find("ok"));
    EXPECT_EQ(ok.size, (gui::Vec3 { 200, 50, 1 }));
    EXPECT_EQ(ok.children.size(), 5u);
    EXPECT_EQ(ok.volume_sound, 0.5f);
    EXPECT_EQ(ok.unactivation_sound, "7");
    // The picture sits in a variant folder; its size and ratio come from it.
    auto const& picture = tree->node(*tree->find("picture"));
    EXPECT_EQ(picture.size, (gui::Vec3 { 48, 24, 1 }));
    EXPECT_EQ(picture.ratio, 2.0f);
    EXPECT_EQ(tree->node(*tree->find("sized")).size, (gui::Vec3 { 64, 32, 1 }));
    EXPECT_EQ(tree->node(*tree->find("title")).size_type, gui::Units::Percent);

    // The panel is letter-boxed to 16:9 inside a 4:3 screen.
    auto panel = *tree->find("panel");
    gui::text::FontCache fonts;
    tree->update_node(panel, gui::Vec2 { 1024, 768 }, std::nullopt, { 0, 0 });
    tree->layout_texts(files, fonts);
    tree->update_node(panel, gui::Vec2 { 1024, 768 }, std::nullopt, { 0, 0 });
    EXPECT_EQ(tree->node(panel).laid_out_size, (gui::Vec2 { 1024, 576 }));
    auto const& title = tree->node(*tree->find("title"));
    ASSERT_TRUE(title.laid_out_text);
    EXPECT_EQ(title.laid_out_size, (gui::Vec2 { float(title.laid_out_text->width), float(title.laid_out_text->height) }));
    EXPECT_EQ(tree->node(*tree->find("scrolling")).laid_out_centre, (gui::Vec2 { 10, -20 }));

    // The fade takes the panel's alpha from 255 to 0 in 300 ms.
    auto fade = *tree->find("fade");
    tree->start(fade, 1000);
    EXPECT_TRUE(tree->tick(1150).empty());
    EXPECT_EQ(tree->node(panel).colour >> 24, 127u);
    EXPECT_EQ(tree->tick(1300), (std::vector<std::size_t> { fade }));
    EXPECT_EQ(tree->node(panel).colour, 0x00FFFFFFu);
}

TEST(Q4GuiWorld, HostileScriptsKeepWhatWasMade)
{
    G4_WORLD_OR_SKIP();
    quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(world.folder));
    struct Case {
        char const* file;
        std::vector<char const*> present;
        std::vector<char const*> absent;
    } const cases[] = {
        { "UnknownClass.lua", { "before" }, { "window", "after" } },
        { "NotATable.lua", { "fine" }, {} },
        { "Duplicates.lua", { "same", "kid" }, {} },
        { "DeepTables.lua", { "deep" }, {} },
        { "ManyNodes.lua", { "leaf", "top" }, {} },
    };
    for (auto const& c : cases) {
        auto tree = gui::Gui::load(files, std::string("GUI/Hostile/") + c.file);
        ASSERT_TRUE(tree) << c.file;
        for (auto name : c.present)
            EXPECT_TRUE(tree->find(name)) << c.file << " " << name;
        for (auto name : c.absent)
            EXPECT_FALSE(tree->find(name)) << c.file << " " << name;
    }
    // The file outside the folder is never read.
    EXPECT_FALSE(gui::Gui::load(files, "../GUI/Panel.lua"));
}

} // namespace

} // namespace gui_tree_world_test
