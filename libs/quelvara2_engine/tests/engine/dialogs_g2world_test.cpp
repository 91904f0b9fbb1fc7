// The characters a dialogue of the generated game (tools/g2world) hides:
// while the monk speaks, his figure in the view, named by his "IdText",
// is hidden; the hero's answer and the end of the dialogue show it again.
#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace

} // namespace engine_dialogs_g2world_test
