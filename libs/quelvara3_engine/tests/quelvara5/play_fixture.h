// Game 5's play loop over the generated game (tools/g5world, its scripts
// and cursors from g5play.py), opened as the game opens an installed tree.
#pragma once

#include "g5world_fixture.h"

#include "quelvara3_engine/quelvara5/play.h"
#include "quelvara3_engine/quelvara5/play_impl.h"

#include "quelvara3_data/quelvara5/source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace q5play {

using namespace quelvara3_engine::quelvara5_play;
namespace engine = quelvara5_script::engine;

inline constexpr double kFrame = 1.0 / 30.0;
// The camera's yaw that looks along +x.
inline constexpr float kTowardsZone = -90.0f;

// The colours of g5play.py.
inline constexpr std::uint32_t kMove = 0x10E010, kInfo = 0x1010E0, kAim = 0xE01010, kHand = 0x3060C0;
inline constexpr std::uint32_t kIshtar = 0x20A0A0, kSing = 0xA0A020;

struct Loop {
    std::unique_ptr<Play> play;

    explicit Loop(quelvara_data::SharedSource files = nullptr, std::string const& language = "en")
    {
        if (!files) {
            auto const& tree = g5world::generated();
            EXPECT_TRUE(tree.ok) << tree.output;
            auto source = quelvara3_data::quelvara5::Quelvara5Source::open(tree.folder);
            EXPECT_TRUE(source.has_value());
            if (source)
                files = *source;
        }
        auto made = Play::create(files, language, std::nullopt);
        EXPECT_TRUE(made.has_value()) << (made ? std::string() : made.error());
        if (made)
            play = std::move(*made);
    }

    // Every test also checks that no stage operation ran inside another.
    ~Loop()
    {
        if (play) {
            EXPECT_EQ(play->parts().cell.reentries(), 0u);
        }
    }
    Loop(Loop const&) = delete;
    Loop& operator=(Loop const&) = delete;

    Play::Impl& p() { return play->parts(); }
    Stage& stage() { return *p().stage_object; }
    quelvara5_script::game::Game& game() { return *p().game; }

    // A new game, then frames until the manager plays with no run left.
    void to_play()
    {
        play->new_game();
        for (int i = 0; i < 600 && !(play->state() == kStatePlaying && play->idle_in_play()); ++i)
            play->update(kFrame);
        ASSERT_TRUE(play->idle_in_play());
        // The village's zone lies along +x, a quarter turn to the right.
        stage().camera_state().yaw = kTowardsZone;
        play->update(kFrame); // the cursor's first pick
    }

    // A new game, then frames until its first dialogue has played and the
    // manager plays with no run left.
    void past_the_first_dialogue()
    {
        play->new_game();
        bool talked = false;
        for (int k = 0; k < 900 && !(talked && play->idle_in_play()); ++k) {
            play->update(kFrame);
            talked = talked || stage().dialog() != nullptr;
        }
        ASSERT_TRUE(talked && play->idle_in_play());
    }

    engine::Value eval(std::string const& code)
    {
        auto r = game().script().one_shot(code, std::nullopt, 1);
        EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error());
        return r && !r->empty() ? r->front() : engine::Value::nil();
    }

    std::vector<std::uint32_t> picture()
    {
        std::vector<std::uint32_t> out(kPicturePixels, 0);
        play->render(out);
        return out;
    }
};

inline std::uint32_t at(std::vector<std::uint32_t> const& picture, std::int32_t x, std::int32_t y)
{
    return picture[std::size_t(y) * std::size_t(kPictureWidth) + std::size_t(x)] & 0xFFFFFF;
}

// Whether a pixel shows either frame of a cursor of g5play.py (the second
// frame is the first one's colour halved).
inline bool cursor_pixel(std::uint32_t pixel, std::uint32_t colour)
{
    return pixel == colour || pixel == ((colour >> 1) & 0x7F7F7F);
}

} // namespace q5play
