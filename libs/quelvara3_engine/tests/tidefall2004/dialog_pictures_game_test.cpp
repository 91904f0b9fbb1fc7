// The 2004 dialogue pictures in the game: a speaker's variant from the
// character animations the view shows, the speaking place animation of a
// speaker without a head, a line's files read from the installation and
// the dialogue frame on the screen.
#include "game2004_fixture.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

namespace tidefall2004_dialog_pictures_game_test {

namespace {

using namespace quelvara3_engine::core;
namespace d = quelvara3_engine::dialog2004;

class DialogPictures2004 : public game2004::Game2004 {
protected:
    // View 3 of the inter-dimension place: the character GUIDE's animation A1 and the object CLE.
    void enter_view_3()
    {
        // The 2004 edition reads the view's animations from "spw/" on the disc in the drive.
        for (auto const* bank : { "GUIDA1003000.SPW", "CLEFA1003000.SPW" })
            quelvara_testing::write_file(films() / "spw" / bank, quelvara_testing::read_file(data() / "spw" / "spw512" / "inter" / bank));
        ASSERT_TRUE(game().load_wam("interdim.wam"));
        game().enter_view(3, 0.0f, 0.0f);
    }
    std::optional<std::size_t> guide_slot() const
    {
        auto const slots = m_game->slots().slots();
        auto const it = std::ranges::find_if(slots, [](auto const& s) { return s.owner_kind == 1; });
        return it == slots.end() ? std::nullopt : std::optional(std::size_t(it - slots.begin()));
    }
};

TEST_F(DialogPictures2004, VariantFromTheShownCharacterAnimation)
{
    enter_view_3();
    auto const g = guide_slot();
    ASSERT_TRUE(g);
    auto const& slot = game().slots().slots()[*g];
    struct Case {
        const char* what;
        std::vector<std::string> idtexts;
        std::optional<d::Variant> variant;
    };
    std::vector<Case> const cases = {
        { "the second idtext is shown", { "NOBODY", "GUIDE" }, d::Variant { 1, slot.state[3] } },
        { "an object is no speaker", { "CLE" }, std::nullopt },
        { "none shown: variant 0, plain names", { "NOBODY" }, std::nullopt },
        { "no idtexts", {}, std::nullopt },
    };
    ASSERT_TRUE(slot.visible);
    for (auto const& c : cases)
        EXPECT_EQ(game().head_variant_2004(c.idtexts), c.variant) << c.what;
}

TEST_F(DialogPictures2004, SpeakingAnimationStartsANeutralOne)
{
    enter_view_3();
    auto const g = guide_slot();
    ASSERT_TRUE(g);
    std::int32_t const owner = game().slots().slots()[*g].owner_id;
    std::int32_t const number = game().slots().slots()[*g].state[1];
    // Without neutral numbers: the warning, nothing starts.
    std::string log = quelvara_testing::warnings_while([&] { EXPECT_FALSE(game().speak_animation_2004(std::vector<std::string> { "GUIDE" }, {})); });
    EXPECT_NE(log.find("[Spw] speaker without [Neutre]: the original divides by zero"), std::string::npos) << log;
    // An animation number the speaker does not have: nothing starts.
    EXPECT_FALSE(game().speak_animation_2004(std::vector<std::string> { "GUIDE" }, std::vector<std::int32_t> { number + 1 }));
    EXPECT_FALSE(game().speak_animation_2004(std::vector<std::string> { "NOBODY" }, std::vector<std::int32_t> { number }));
    // Its own number: stopped, then started at the clock, and shown in the script's table.
    game().step(12.0);
    ASSERT_TRUE(game().speak_animation_2004(std::vector<std::string> { "NOBODY", "GUIDE" }, std::vector<std::int32_t> { number }));
    auto const& slot = game().slots().slots()[*g];
    EXPECT_TRUE(slot.visible);
    EXPECT_EQ(slot.frame, 0);
    EXPECT_DOUBLE_EQ(slot.start, 12.0);
    ASSERT_NE(game().script(), nullptr);
    auto const& shown = game().script()->shown;
    EXPECT_TRUE(std::ranges::any_of(shown, [&](auto const& s) { return s.id == owner && s.kind == 1 && s.shown == 1; }));
}

TEST_F(DialogPictures2004, LinePicturesFromTheInstallationAndOnTheScreen)
{
    // A new game: the view the speaker stands in.
    ASSERT_TRUE(game().new_game());
    game().step(10.05);
    bool const deep = game().surface().is32();
    d::Pictures pictures(game().view_width(), game().view_height(), deep);
    // The first choice of background is missing, the fallback is no JPEG: warned, kept black.
    quelvara_testing::write_file(films() / "binkdial" / "fond.jpg", std::string("not a picture"));
    quelvara_testing::write_file(films() / "binkdial" / "guide0001.bik", game2004::make_film(64, 48, 2));
    std::string log = quelvara_testing::warnings_while(
        [&] { game().choose_line_picture_2004(pictures, "binkdial/guide0001.bik", "binkdial/fond_p.jpg", "binkdial/fond.jpg"); });
    EXPECT_NE(log.find("Impossible de trouver le fichier binkdial/fond.jpg"), std::string::npos) << log;
    ASSERT_TRUE(pictures.head());
    EXPECT_EQ(pictures.head()->name(), "binkdial/guide0001.bik");
    // The head's frame lands on the screen.
    game().show_dialog_picture_2004(pictures, false, false, false);
    if (deep)
        EXPECT_TRUE(std::ranges::equal(*game().surface().p32(), pictures.surface32()));
    else
        EXPECT_TRUE(std::ranges::equal(*game().surface().p16(), pictures.surface16()));
    // A place-animation speaker: the view under 76-row bands.
    pictures.drop_head();
    game().show_dialog_picture_2004(pictures, false, false, true);
    auto const w = game().view_width();
    auto const h = game().view_height();
    auto const black = [&](std::uint64_t y) {
        if (auto const* p = game().surface().p32())
            return std::all_of(p->begin() + std::ptrdiff_t(y * w), p->begin() + std::ptrdiff_t((y + 1) * w), [](auto v) { return v == 0; });
        auto const* p16 = game().surface().p16();
        return std::all_of(p16->begin() + std::ptrdiff_t(y * w), p16->begin() + std::ptrdiff_t((y + 1) * w), [](auto v) { return v == 0; });
    };
    EXPECT_TRUE(black(75));
    EXPECT_TRUE(black(h - 76));
    EXPECT_FALSE(black(76));
    EXPECT_FALSE(black(h - 77));
}

} // namespace

} // namespace tidefall2004_dialog_pictures_game_test
