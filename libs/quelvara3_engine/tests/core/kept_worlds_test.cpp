// The worlds game 3 keeps for the process once parsed: a world file is read
// again when its bytes change, each game resolves the kept world's names
// through its own definitions, and a damaged world, whose parse logs, is
// parsed (and logged) at every load.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/files.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/q2_script_fixtures.h"
#include "quelvara_test_support/q2_world_writer.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace core_kept_worlds_test {

namespace {

namespace fx = quelvara_test_support::q2;
using quelvara3_engine::core::Game;

// A world of views 1 to `views`, each with one named click zone.
fx::Bytes world(std::int32_t views, std::string const& place = "place")
{
    fx::WamWriter w;
    w.place = place;
    for (std::int32_t v = 1; v <= views; ++v)
        w.views.push_back({ "v.hnm", v, {}, { fx::WamZone { 3, 0, "ZONE_KEPT", {} } } });
    return w.bytes();
}

struct Install {
    std::shared_ptr<quelvara_data::MemFiles> files = std::make_shared<quelvara_data::MemFiles>();

    // `zones` come after the definitions' "AUCUNE".
    explicit Install(std::vector<std::string> const& zones)
    {
        fx::DefNamesWriter defs;
        defs.characters = { "PERSONNE" };
        defs.objects = { "RIEN" };
        for (auto name : quelvara2_engine::script::kKeyNames)
            defs.variables.emplace_back(name);
        defs.zones = { "AUCUNE" };
        defs.zones.insert(defs.zones.end(), zones.begin(), zones.end());
        files->insert("Datas/Quelvara3.cfg", fx::bytes_of("Resolution = 32 24\r\n"));
        files->insert("Datas/scenar/defnames.con", defs.bytes());
        files->insert("Datas/scenar/chapi000.con", fx::chapter_script({ "/INIT", "/FININIT" }));
    }

    Game game() const
    {
        auto made = Game::make(quelvara3_data::Q3Files(files));
        EXPECT_TRUE(made) << (made ? "" : made.error().message());
        return std::move(*made);
    }
};

std::size_t views_of(Game const& g)
{
    return g.wam() && !g.wam()->places.empty() ? g.wam()->places[0].views.size() : 0;
}

std::int32_t zone_id(Game const& g, std::size_t view)
{
    return g.wam()->places.at(0).views.at(view).zones.at(0).id;
}

TEST(KeptWorlds, AChangedFileIsReadAgain)
{
    Install install({ "ZONE_KEPT" });
    install.files->insert("Datas/wam/changed.wam", world(3, "first"));
    auto g = install.game();
    ASSERT_TRUE(g.load_wam("changed.wam"));
    EXPECT_EQ(views_of(g), 3u);
    EXPECT_EQ(g.wam()->places[0].name, "first");
    ASSERT_TRUE(g.load_wam("changed.wam")); // kept now
    EXPECT_EQ(views_of(g), 3u);

    // The same name with other bytes, in this game and in a later one; then
    // the first bytes again.
    install.files->insert("Datas/wam/changed.wam", world(5, "second"));
    ASSERT_TRUE(g.load_wam("changed.wam"));
    EXPECT_EQ(views_of(g), 5u);
    EXPECT_EQ(g.wam()->places[0].name, "second");
    EXPECT_TRUE(g.has_view(5));
    auto later = install.game();
    ASSERT_TRUE(later.load_wam("changed.wam"));
    EXPECT_EQ(views_of(later), 5u);
    install.files->insert("Datas/wam/changed.wam", world(3, "first"));
    ASSERT_TRUE(later.load_wam("changed.wam"));
    EXPECT_EQ(views_of(later), 3u);
    EXPECT_FALSE(later.has_view(5));
    EXPECT_EQ(g.wam()->places[0].name, "second"); // each game its own copy
}

TEST(KeptWorlds, EachGameResolvesNamesThroughItsDefinitions)
{
    auto const bytes = world(2, "shared");
    Install one({ "ZONE_KEPT" });
    Install two({ "AUTRE", "ENCORE", "ZONE_KEPT" });
    Install none({ "AUTRE" });
    for (auto* install : { &one, &two, &none })
        install->files->insert("Datas/wam/shared.wam", bytes);
    auto g1 = one.game();
    auto g2 = two.game();
    ASSERT_TRUE(g1.load_wam("shared.wam"));
    ASSERT_TRUE(g2.load_wam("shared.wam"));
    EXPECT_EQ(zone_id(g1, 1), 1);
    EXPECT_EQ(zone_id(g2, 1), 3);
    for (auto* g : { &g1, &g2, &g1 })
        ASSERT_TRUE(g->load_wam("shared.wam"));
    EXPECT_EQ(zone_id(g1, 0), 1);
    EXPECT_EQ(zone_id(g2, 0), 3);
    // A name the definitions lack keeps the file's id and is logged at
    // every load, kept world or not.
    auto g3 = none.game();
    for (int pass = 0; pass < 2; ++pass) {
        std::string const warned = quelvara_testing::warnings_while([&] { EXPECT_TRUE(g3.load_wam("shared.wam")); });
        EXPECT_NE(warned.find("ZONE_KEPT"), std::string::npos) << warned;
        EXPECT_EQ(zone_id(g3, 0), 0);
    }
}

TEST(KeptWorlds, ADamagedWorldIsParsedAndLoggedAtEveryLoad)
{
    Install install({ "ZONE_KEPT" });
    auto cut = world(2, "cut");
    // The end chunk gives way to a chunk that claims more bytes than the
    // file has.
    cut.resize(cut.size() - 8);
    for (std::uint8_t b : { 0x02, 0xDE, 0xC0, 0xDE, 0x40, 0x00, 0x00, 0x00, 0x01 })
        cut.push_back(b);
    install.files->insert("Datas/wam/cut.wam", cut);
    auto g = install.game();
    for (int pass = 0; pass < 3; ++pass) {
        std::string const warned = quelvara_testing::warnings_while([&] { EXPECT_TRUE(g.load_wam("cut.wam")); });
        EXPECT_NE(warned.find("cut short"), std::string::npos) << pass << ": " << warned;
        ASSERT_NE(g.wam(), nullptr);
        EXPECT_TRUE(g.wam()->cut);
        EXPECT_EQ(views_of(g), 2u);
    }
}

} // namespace

} // namespace core_kept_worlds_test
