// The menu pages of tools/g3world's menus variant: every page loads at the
// three widths, and the start and main pages run over its save folder.
#include "menu_fixtures.h"

#include "quelvara3_engine/core/game.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace menu_menus_world_test {

namespace {

using namespace menu_test;
namespace px = quelvara3_engine::core::px;

// The generated save folder as the menu's host.
class FolderHost final : public menu::Host {
public:
    explicit FolderHost(std::filesystem::path folder) : m_folder(std::move(folder)) { }
    // A folder of that name counts as absent, since only regular files are saves.
    bool exists(std::string_view name) override { return std::filesystem::is_regular_file(m_folder / name); }
    std::optional<std::vector<std::uint8_t>> read(std::string_view name) override { return bytes(m_folder / name); }
    // The width is a key for the folder, not the thumbnail's own width, and the save's extension
    // stays in the file name: 800 and "game2_4.sav" give spr_800/game2_4.sav.spr.
    std::optional<std::vector<std::uint8_t>> thumbnail(std::int32_t width, std::string_view name) override
    {
        return bytes(m_folder / ("spr_" + std::to_string(width)) / (std::string(name) + ".spr"));
    }

private:
    // A file that cannot be opened gives nullopt, while an empty file gives an empty vector, so
    // callers can tell the two apart.
    static std::optional<std::vector<std::uint8_t>> bytes(std::filesystem::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        // The stream buffer iterators take each byte as it is; formatted reading would skip bytes
        // that look like white space.
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path m_folder;
};

// The world is generated once and shared by the tests of this suite, so a test that wrote into its
// folder would change what later tests find.
class MenusWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_world = new g3_world::Generated("--variant menus"); }
    static void TearDownTestSuite()
    {
        delete s_world;
        // Cleared so that no dangling pointer is left between this and a repeated run of the
        // suite.
        s_world = nullptr;
    }
    static g3_world::Generated* s_world;
};
g3_world::Generated* MenusWorld::s_world = nullptr;

quelvara3_data::cfg::Config english()
{
    quelvara3_data::cfg::Config config;
    config.langue = "eng";
    config.sous_titre = "eng";
    // Goes with the 32-bit surfaces the tests draw on, which are made with true and read through
    // p32().
    config.pixel_format = quelvara3_data::cfg::PixelFormat::X8R8G8B8;
    return config;
}

// The pointer over the first sprite of an item's bank.
std::pair<std::int32_t, std::int32_t> over(menu::Page const& page, std::string_view name)
{
    // The item needs a bank whose sprite 0 has an origin. The point is taken from that origin, not
    // from element.pos, and lies 5 pixels inside on both axes.
    auto const hit = page.find(name);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_TRUE(hit.found) << name;
    auto const info = page.items.at(hit.index).bank->info(0);
    return { (*info->origin)[0] + 5, (*info->origin)[1] + 5 };
}

TEST_F(MenusWorld, EveryPageLoadsAtEveryWidth)
{
    auto const files = s_world->files();
    for (std::int32_t width : { 640, 800, 1024 }) {
        // Multiplying first keeps the 4:3 height exact in integers: 480, 600 and 768; 3 / 4 alone
        // would be 0.
        std::int32_t const height = width * 3 / 4;
        menu::Menus menus;
        menus.load(files, width, height, english());
        std::vector<std::uint8_t> ids;
        for (auto const& [id, page] : menus.pages)
            ids.push_back(id);
        // The comparison covers the order as well as the set: ids ascend, and there is no page 3
        // or 7.
        EXPECT_EQ(ids, (std::vector<std::uint8_t> { 0, 1, 2, 4, 5, 6, 8 })) << width;
        EXPECT_EQ(menus.page_of(menu::Language)->name, "i_langue_eng");
        for (auto const& [id, page] : menus.pages) {
            for (auto const& it : page.items) {
                // An item that names no sprite file may rightly have no bank.
                if (it.element.nomspr) {
                    EXPECT_NE(it.bank, nullptr) << page.name << " " << it.element.nomref << " at " << width;
                }
            }
        }
        auto const& quit = menus.page_of(menu::Start)->items[menus.page_of(menu::Start)->find("BT_QUIT").index];
        EXPECT_EQ(quit.element.bulle_text, "Quit");
        auto const& slider = menus.page_of(menu::Tools)->items[1];
        EXPECT_EQ(slider.sprite, 19);
        // The background is the first draw of a start-page frame.
        FolderHost host(s_world->folder / "save");
        // A named copy, because the input keeps its address and the frame reads it later.
        auto config = english();
        menu::MenuInput input { &files, &config, { &host }, nullptr, 0.0, 0, 0, 0 };
        auto screen = px::Surface::make(true, std::size_t(width) * std::size_t(height));
        // Without a click the frame must report no events, yet it still fills the draw list
        // checked below.
        EXPECT_TRUE(menus.frame(input, screen).empty());
        ASSERT_FALSE(menus.draws.empty());
        EXPECT_EQ(menus.draws[0].bank, "fond\\menu");
        EXPECT_EQ(menus.draws[0].sprite, 0);
        // This index is the leftmost pixel of the middle row, 300 × 800 = 240000 at 800 × 600, so
        // the drawing has to have reached the surface itself.
        EXPECT_NE((*screen.p32())[std::size_t(height / 2) * std::size_t(width)], 0u);
    }
}

// The generated pages at one width over the generated save folder.
struct Session {
    quelvara3_data::Q3Files files;
    quelvara3_data::cfg::Config config = english();
    menu::Menus menus;
    FolderHost host;
    // Points at this object's own files, config and host, so a Session must not be copied: the
    // copy's input would still refer to the original.
    menu::MenuInput input;
    px::Surface screen;

    Session(g3_world::Generated const& world, std::int32_t width)
        : files(world.files())
        , host(world.folder / "save")
        , screen(px::Surface::make(true, std::size_t(width) * std::size_t(width * 3 / 4)))
    {
        menus.load(files, width, width * 3 / 4, config);
        input = { &files, &config, { &host }, nullptr, 0.0, 0, 0, 0 };
    }
    // One frame with a click on the item of that name on the current page.
    std::vector<std::string> click(std::string_view name)
    {
        // The pointer is placed from the page current before the frame, since the click may change
        // the page.
        std::tie(input.x, input.y) = over(*menus.page_of(menus.page), name);
        menus.click = menu::kClickBit;
        return described(menus.frame(input, screen));
    }
};

TEST_F(MenusWorld, SlotWithSavesOpensTheMainPageAndListsItsSaves)
{
    Session run(*s_world, 800);
    // Saves are probed upwards from 1 until one is missing, and the last one found is loaded: 1
    // and 2 exist, 3 does not, so game2_2.sav is taken even though the folder also holds
    // game2_4.sav.
    EXPECT_EQ(run.click("BT_LOAD2"), (std::vector<std::string> { "Command (PlaySound = clic)", "GameSlot 2", "Exists game2_1.sav yes",
                                         "Exists game2_2.sav yes", "Exists game2_3.sav no", "Load game2_2.sav", "BackToGame" }));
    ASSERT_EQ(run.menus.page, menu::Main);

    // The main page's load button is usable now; it lists slot 2's saves.
    run.input.game_slot = 2;
    // Events are only described here, not carried out, so the slot chosen by the first click had
    // to be put into the input by hand.
    auto const events = run.click("BT_LOAD");
    EXPECT_EQ(events.at(1), "SaveConfig");
    auto const& menus = run.menus;
    EXPECT_EQ(menus.page, menu::LoadPage);
    // Unlike the probing above, the list is not stopped by the gap at 3: it runs from game2_4 down
    // to game2_1. The check also guards the indexing below.
    ASSERT_EQ(menus.slot_count, 3u);
    EXPECT_EQ(menus.slot_names[0], "game2_4.sav");
    EXPECT_EQ(menus.slot_labels[0], "02/04/26 10:04:00");
    EXPECT_EQ(menus.slot_names[2], "game2_1.sav");
    auto const& load = *menus.page_of(menu::LoadPage);
    // Row items count from 1 and slot_names from 0, so SPR_SAVE1 shows slot_names[0].
    auto const& row1 = load.items[load.find("SPR_SAVE1").index];
    EXPECT_EQ(row1.element.nomspr, "save\\game2_4.sav");
    EXPECT_TRUE(row1.element.displayed);
    EXPECT_EQ(row1.element.pos[0], 187);
    EXPECT_EQ(row1.element.pos[1], 156);
    ASSERT_NE(row1.bank, nullptr);
    // 65 is the width of thumbnails kept for an 800-wide screen, so the row shows the one from
    // spr_800.
    EXPECT_EQ(row1.bank->info(0)->width, 65);
    auto const& row4 = load.items[load.find("SPR_SAVE4").index];
    // With three saves the fourth row has nothing to show and stays hidden.
    EXPECT_FALSE(row4.element.displayed);
}

TEST_F(MenusWorld, SlotWithoutSavesStartsANewGame)
{
    Session run(*s_world, 640);
    // The very first name is missing, so the probing ends at once with NewGame in place of a Load.
    EXPECT_EQ(run.click("BT_LOAD3"),
        (std::vector<std::string> { "Command (PlaySound = clic)", "GameSlot 3", "Exists game3_1.sav no", "NewGame", "BackToGame" }));
    // The page stays on the start page here, whereas a slot with saves moves on to the main page.
    EXPECT_EQ(run.menus.page, menu::Start);
}

// The 2004 edition written with game 3's menu pages (--variant menus): every
// page loads under the edition's names and language, the game opens on its
// start page, and a save made from the running game is listed and loads.
TEST(MenusWorld2004, TheEditionsMenusVariantHasEveryPageAndItsSavesLoad)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated generated(" --variant menus");
    auto const files = generated.files();
    menu::Menus menus;
    auto config = english();
    // This edition is given the whole word where english() sets "eng"; the language page checked
    // below has another name too.
    config.sous_titre = "english";
    menus.load(files, 800, 600, config);
    std::vector<std::uint8_t> ids;
    for (auto const& [id, page] : menus.pages)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::uint8_t> { 0, 1, 2, 4, 5, 6, 8 }));
    EXPECT_TRUE(menus.unshown.empty());
    EXPECT_EQ(menus.page_of(menu::Language)->name, "i_langue_full");
    auto const& start = *menus.page_of(menu::Start);
    EXPECT_EQ(start.items[start.find("BT_QUIT").index].element.bulle_text, "Quit");

    auto g = quelvara3_engine::core::Game::make(generated.files());
    ASSERT_TRUE(g) << g.error().message();
    // Set before the first save is stored, so that storing, looking up and loading use the same
    // folder.
    g->set_save_folder(generated.dir / "data" / "save");
    EXPECT_TRUE(g->show_start_page());
    EXPECT_EQ(g->mode(), quelvara3_engine::core::Mode::Menu);
    ASSERT_TRUE(g->new_game());
    // This is a copy, so writing the save text from it cannot alter the running game's script.
    auto script = *g->script();
    auto const text = g->save_text(script);
    // The bytes are a view into text, which has to live until the call returns.
    ASSERT_TRUE(g->store_save("game1_1.sav", { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }));
    EXPECT_TRUE(g->saves().exists("game1_1.sav"));
    EXPECT_TRUE(g->load_named("game1_1.sav"));
    // Loading must also leave no message for the player, which the returned true alone would not
    // show.
    EXPECT_TRUE(g->take_player_messages().empty());
}

} // namespace

} // namespace menu_menus_world_test
