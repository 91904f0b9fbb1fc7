// The characters a dialogue of the generated game (tools/g2world) hides:
// while the monk speaks, his figure in the view, named by his "IdText",
// is hidden; the hero's answer and the end of the dialogue show it again.
// A dialogue over a film shows in the 800x600 screen only when the build's
// row or fix_film_subtitles says so.
#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace engine_dialogs_g2world_test {

namespace {

using namespace quelvara2_engine::engine;

constexpr double kFrame = 0.016683217477656404;

// Whether the monk's figure (the character MOINE of the definitions) shows
// in the view; none when the view has no such figure.
std::optional<bool> monk_shown(Engine const& e)
{
    auto const id = e.defnames().id(quelvara2_data::defnames::kCharacters, "MOINE");
    if (!id)
        return std::nullopt;
    auto const& slots = e.anims().slots;
    auto slot = std::ranges::find_if(slots, [&](AnimSlot const& s) { return s.kind == 1 /* a character */ && s.id == static_cast<std::int32_t>(*id); });
    if (slot == slots.end())
        return std::nullopt;
    return slot->visible;
}

TEST(G2WorldDialog, TheMonksFigureIsHiddenWhileHeSpeaks)
{
    auto booted = Engine::boot(g2_world::open(g2_world::generated("normal")), 0, 640, 480);
    ASSERT_TRUE(booted) << message(booted.error());
    auto e = std::move(*booted);
    ASSERT_TRUE(e->start_new_game().has_value());
    ASSERT_EQ(monk_shown(*e), true) << "the monk stands in view 1";
    ASSERT_TRUE(e->start_dialog(1).has_value());

    // The lines, as the frames pass: the monk's (his list names PERSONNE,
    // whom no view shows, then MOINE), then the hero's, "DS"'s and a
    // voice-over; each spoken line's voice lasts 2 s.
    struct Seen {
        std::string speaker;
        bool monk;
        bool operator==(Seen const&) const = default;
    };
    std::vector<Seen> seen;
    double clock = 0.0;
    for (int frame = 0; frame < 20 * 60 && e->mode() == LoopType::Dialog; ++frame) {
        clock += kFrame;
        e->set_clock(clock);
        e->pass(std::nullopt);
        auto const& d = e->dialogs().dialog;
        if (!d || !d->current_line())
            continue;
        Seen now { d->current_line()->speaker_name, monk_shown(*e).value_or(true) };
        if (seen.empty() || !(seen.back() == now))
            seen.push_back(now);
    }
    std::vector<Seen> const expected {
        { "Moine", false },
        { "Heros", true },
        { "DS", true },
        { "Pelerin", true },
    };
    EXPECT_EQ(seen.size(), expected.size());
    for (std::size_t k = 0; k < std::min(seen.size(), expected.size()); ++k) {
        EXPECT_EQ(seen[k].speaker, expected[k].speaker) << k;
        EXPECT_EQ(seen[k].monk, expected[k].monk) << seen[k].speaker;
    }
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_EQ(monk_shown(*e), true);
    EXPECT_FALSE(e->dialogs().hidden_sync);
}

// The pictures of the film "cine007.hnm" as it plays, each as a digest, with
// or without the generated dialogue 2 (one line over film frames 10 to 20).
std::vector<std::size_t> film_pictures(bool row_flag, bool fix, bool large, bool with_dialogue)
{
    auto const& g = g2_world::generated("normal");
    auto text = quelvara_testing::read_text(g.builds);
    if (row_flag) {
        auto at = text.find("flag_c=0");
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos)
            text.replace(at, 8, "flag_c=1");
    }
    quelvara2_data::Editions editions;
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(text);
    EXPECT_TRUE(rows && quelvara2_data::add_rows(editions, *rows));
    auto files = quelvara2_data::Q2Files::open_dir(g.folder, {}, editions);
    EXPECT_TRUE(files) << (files ? "" : message(files.error()));
    EXPECT_EQ(files->build().flag_c, row_flag ? 1 : 0);
    auto booted = Engine::boot(std::move(*files), 0, 640, 480);
    EXPECT_TRUE(booted);
    auto e = std::move(*booted);
    EXPECT_TRUE(e->start_new_game().has_value());
    auto switches = e->enhancements();
    switches.fixes.film_subtitles = fix;
    e->set_enhancements(switches);
    e->set_screen_800(large);
    e->pass(std::nullopt);
    EXPECT_TRUE(e->start_video("cine007.hnm"));
    if (with_dialogue) {
        e->film_dialog_open(2);
        EXPECT_TRUE(e->dialogs().film_dialog);
    }
    std::vector<std::uint16_t> frame(e->screen_w() * e->screen_h());
    std::vector<std::size_t> pictures;
    for (int t = 0; t < 100 && e->mode() == LoopType::Video; ++t) {
        e->tick();
        e->pass(std::span<std::uint16_t>(frame));
        pictures.push_back(std::hash<std::string_view> {}(
            std::string_view(reinterpret_cast<char const*>(frame.data()), frame.size() * sizeof(std::uint16_t))));
    }
    EXPECT_EQ(e->mode(), LoopType::Warp);
    return pictures;
}

TEST(G2WorldDialog, AFilmsDialogueShowsInThe800ScreenWhenTheBuildOrTheSwitchSaysSo)
{
    struct Case {
        bool row_flag;
        bool fix;
        bool large;
        bool shown;
    };
    Case const cases[] = {
        { false, false, false, true },
        { false, true, false, true },
        { false, false, true, false },
        { false, true, true, true },
        { true, false, true, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row flag " << c.row_flag << ", switch " << c.fix << ", 800x600 " << c.large);
        auto const bare = film_pictures(c.row_flag, c.fix, c.large, false);
        auto const with = film_pictures(c.row_flag, c.fix, c.large, true);
        ASSERT_EQ(bare.size(), with.size());
        ASSERT_GE(bare.size(), 20u);
        EXPECT_EQ(bare != with, c.shown);
    }
}

} // namespace

} // namespace engine_dialogs_g2world_test
