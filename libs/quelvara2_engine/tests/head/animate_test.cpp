// Head animation: moods, mouths from weights, the idle mouth's draws, game
// 3's eyes and expressions, poses from tracks.
#include "quelvara2_engine/head/head.h"

#include "quelvara_test_support/head_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace head_animate_test {

namespace {

using namespace quelvara2_engine::head;
namespace hs = quelvara_test_support::head_scene;
namespace db = quelvara2_data::db;

Tga picture(std::uint16_t w, std::uint16_t h, std::uint16_t colour)
{
    Tga t;
    t.width = w;
    t.height = h;
    t.pixels.assign(std::size_t(w) * h, colour);
    return t;
}

// Builds the game 2 head in the given precision mode. The 8 × 8 texture and the two 4 × 2 eye
// pictures each have one colour of their own, so a single texel tells which picture was last
// painted.
Head game2_head(std::uint8_t fpu)
{
    auto scene = db::Scene::parse(hs::game2_head().bytes());
    EXPECT_TRUE(scene);
    auto h = Head::create(fpu, false, *scene, picture(8, 8, 0x1111), picture(4, 2, 0x2222), picture(4, 2, 0x3333));
    EXPECT_TRUE(h);
    return std::move(*h);
}

// The state whose next draw is `value`.
std::uint32_t state_before(std::uint32_t value)
{
    // Each pass doubles the number of correct low bits. An odd number times itself is 1 mod 8, so
    // the start value is right in 3 bits, and the passes give 6, 12, 24 and then more than the 32
    // needed. Unsigned wrap-around does the reduction mod 2^32.
    std::uint32_t inverse = 214013; // Newton's iteration for the inverse mod 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - 214013 * inverse;
    // The draw is read from bit 16 upward, so the state after the step is the value moved there,
    // with zero low bits: 32767 becomes 0x7FFF0000.
    std::uint32_t const after = value << 16;
    // Undoes one generator step, after = before * 214013 + 2531011: first the addition, then the
    // multiplication by way of the inverse.
    return (after - 2531011u) * inverse;
}

TEST(HeadAnimation, Moods)
{
    struct Case {
        std::uint32_t mood;
        char digit;
    };
    // Moods 10 and 12 both give '1', the leading digit of their decimal text. Adding 10 to '0'
    // would give ':' instead.
    for (auto [mood, digit] : { Case { 0, '0' }, Case { 7, '7' }, Case { 10, '1' }, Case { 12, '1' } }) {
        std::string key = "tet0-a";
        Head::set_mood(key, mood);
        EXPECT_EQ(key[3], digit);
    }
    // The digit's place is index 3, which a two-character key lacks, so the key has to come back
    // unchanged.
    std::string short_key = "ab";
    Head::set_mood(short_key, 5);
    EXPECT_EQ(short_key, "ab");
}

TEST(HeadAnimation, MouthFromWeights)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        Head h = game2_head(fpu);
        auto const& targets = h.morphs;
        // With no positive weight there is nothing to blend, and the head takes the rest shape 'a'
        // exactly, hence the comparison without tolerance.
        h.mouth(0, { 0, 0, 0, 0, 0, 0, 0 });
        EXPECT_EQ(h.key, "tet0-a");
        EXPECT_EQ(h.vertices, targets.at("tet0-a"));
        // Only 'o': the 'o' shape, whatever the weight.
        h.mouth(0, { 0, 0, 0, 0.3f, 0, 0, 0 });
        // Weights count relative to their sum: 0.3 / 0.3 = 1, so a lone weight gives its whole
        // shape.
        EXPECT_EQ(h.key[5], 'o');
        for (std::size_t i = 0; i < h.vertices.size(); ++i)
            EXPECT_NEAR(h.vertices[i][1], targets.at("tet0-o")[i][1], 1e-6);
        // 'd' and 'i' at 1 each: halfway between.
        h.mouth(0, { 1, 1, 0, 0, 0, 0, 0 });
        // On equal weights the key names 'i', although the vertices are an even mix of both
        // shapes.
        EXPECT_EQ(h.key[5], 'i');
        for (std::size_t i = 0; i < h.vertices.size(); ++i) {
            double const mid = (targets.at("tet0-d")[i][1] + targets.at("tet0-i")[i][1]) / 2;
            EXPECT_NEAR(h.vertices[i][1], mid, 1e-6);
            // Vertices are held as doubles but carry f32 values in each mode, so a trip through
            // float must change nothing.
            EXPECT_EQ(h.vertices[i][1], double(float(h.vertices[i][1])));
        }
        // Negative and NaN weights are skipped.
        h.mouth(3, { -1, NAN, 0, 0, 0, 0, 0 });
        // A NaN let into the sum would spread to the blended vertices. With both weights skipped,
        // the call ends like the all-zero one, with mood 3 in the key.
        EXPECT_EQ(h.key, "tet3-a");
    }
}

TEST(HeadAnimation, IdleMouthDraws)
{
    struct Case {
        std::uint8_t fpu;
        char letter;
    };
    // The same largest draw picks 'v' in mode 1 and 's' in the other two, so the choice of letter
    // depends on the precision mode.
    for (auto [fpu, letter] : { Case { 0, 's' }, Case { 1, 'v' }, Case { 2, 's' } }) {
        Head h = game2_head(fpu);
        std::uint32_t random = 1;
        h.idle_mouth(0, random);
        EXPECT_EQ(random, 1u); // the first call only moves the phase
        EXPECT_EQ(h.idle_phase, 0.5);
        // The phase now stands at 0.5. The next call brings it to a full 1, wraps it to 0 and
        // takes a draw, so the state is prepared only here.
        random = state_before(32767);
        h.idle_mouth(0, random);
        EXPECT_EQ(h.key[5], letter) << int(fpu);
        EXPECT_EQ(h.idle_phase, 0.0);
    }
    // The draw 0 picks 'd'; halfway toward its shape from the rest shape.
    Head h = game2_head(0);
    // Puts the vertices in the rest shape, so that the blend checked below has a known start.
    h.mouth(0, { 0, 0, 0, 0, 0, 0, 0 });
    h.idle_phase = 0.5;
    std::uint32_t random = state_before(0);
    h.idle_mouth(0, random);
    EXPECT_EQ(h.key[5], 'd');
    EXPECT_NEAR(h.vertices[0][1], (h.morphs.at("tet0-a")[0][1] + h.morphs.at("tet0-d")[0][1]) / 2, 1e-6);
}

// Builds a game 3 head whose morph targets are the base mesh raised by 0, 1, 2 and 4. The y of one
// vertex therefore shows which targets were mixed and in what share.
Head game3_head(std::uint8_t fpu)
{
    hs::Scene s;
    s.meshes = { hs::grid("hero-base", 1, 2) };
    s.objects = { { "hero-base", "hero-base", "", { 0, 0, 0, 1 }, { 0, 0, 10 }, 1 } };
    s.cameras = { { "hero-c1" } };
    hs::Node morphing;
    morphing.name = "morphing";
    // Works on a copy of the vertices, so the mesh itself stays at its base height for the next
    // target.
    auto lifted = [&](float dy) {
        auto p = s.meshes[0].vertices;
        for (auto& v : p)
            v[1] += dy;
        return p;
    };
    morphing.morphs = { { "hero-base", lifted(0) }, { "hero-h3", lifted(1) }, { "hero-s", lifted(2) }, { "hero-p", lifted(4) } };
    s.nodes = { morphing };
    hs::Node track;
    track.name = "hero-base";
    track.positions = { { 10, { 0, 0, 10 } }, { 20, { 0, 0, 20 } } };
    track.scales = { { 10, 3 } };
    s.nodes.push_back(track);
    auto scene = db::Scene::parse(s.bytes());
    EXPECT_TRUE(scene);
    // The last eye picture is 16 × 16, larger than the 8 × 8 texture, to exercise the cut at the
    // texture's border.
    auto h = Head::create_q3(fpu, *scene, "hero", 640, 480, picture(8, 8, 0x1111),
        { picture(4, 2, 0x2222), picture(4, 2, 0x3333), picture(4, 2, 0x4444), picture(16, 16, 0x5555) });
    EXPECT_TRUE(h);
    return std::move(*h);
}

TEST(HeadAnimation, GameThreeExpressions)
{
    Head h = game3_head(2);
    double const y0 = h.vertices[0][1];
    // Without weights the head goes back to the base shape even though expression 3 is asked for:
    // y stays y0, not y0 + 1.
    h.mouth_q3(3, std::nullopt, {});
    EXPECT_EQ(h.key, "hero-base");
    EXPECT_EQ(h.vertices[0][1], y0);
    std::array<float, 9> weights {}, fractions {};
    weights[0] = 1; // 's'
    fractions[0] = 0.5f;
    h.mouth_q3(3, weights, fractions);
    EXPECT_EQ(h.key, "hero-s");
    // From expression 3 (lifted 1) halfway toward 's' (lifted 2).
    EXPECT_NEAR(h.vertices[0][1], y0 + 1.5, 1e-6);
    // The NaN weight comes with a full fraction, so if it were not skipped the vertices would not
    // come back to y0.
    weights = {};
    weights[8] = NAN;
    fractions[8] = 1;
    h.mouth_q3(0, weights, fractions);
    EXPECT_EQ(h.key, "hero-base");
    EXPECT_NEAR(h.vertices[0][1], y0, 1e-6);
}

TEST(HeadAnimation, GameThreeEyes)
{
    Head h = game3_head(2);
    std::uint32_t random = 12345;
    // A timer at 0 never blinks: o is 0 and the timer advances.
    h.eyes_q3(random);
    EXPECT_EQ(h.q3->eye_state, 0);
    // The literal is the f32 nearest to 0.05 written out, so the timer step is compared exactly.
    EXPECT_EQ(h.q3->eye_timer, 0.05000000074505806f);
    // With the timer at 1, the largest draw closes the eyes.
    h.q3->eye_timer = 1;
    random = state_before(32767);
    h.eyes_q3(random);
    EXPECT_EQ(h.q3->eye_state, 1);
    EXPECT_EQ(h.pixels[0], 0x2222);
    EXPECT_EQ(h.pixels[8 * 2], 0x1111); // only the picture's two rows
    EXPECT_EQ(h.pixels[4], 0x1111);     // and four columns
    h.eyes_q3(random);
    EXPECT_EQ(h.q3->eye_state, 2);
    EXPECT_EQ(h.pixels[0], 0x3333);
    h.eyes_q3(random);
    EXPECT_EQ(h.q3->eye_state, 0);
    // Opening the eyes brings back the texture's own texels, so the head has to keep them apart
    // from the painted copy.
    EXPECT_EQ(h.pixels[0], 0x1111);
    // A picture larger than the texture is cut to it.
    h.q3->eye_timer = 1;
    h.q3->eye_state = 0;
    // The cast cuts 30473.31 to 30473. At this draw the eyes go to state 3, while the largest draw
    // went to state 1.
    std::uint32_t const state = state_before(static_cast<std::uint32_t>(0.93 * 32767));
    random = state;
    h.eyes_q3(random);
    EXPECT_EQ(h.q3->eye_state, 3);
    // Index 63 is the last texel of the 8 × 8 texture, so the picture fills it up to the corner.
    EXPECT_EQ(h.pixels[63], 0x5555);
    // The 32-bit copies follow.
    Tga32 t32;
    t32.width = 8;
    t32.height = 8;
    t32.pixels.assign(64, 0x00AABBCC);
    Tga32 closed32 = t32;
    closed32.pixels.assign(64, 0x00010203);
    // Only the first eye picture has a 32-bit copy here, so the draw below has to lead to state 1.
    h.set_x888_maps(t32, { closed32, std::nullopt, std::nullopt, std::nullopt });
    h.q3->eye_state = 3;
    h.q3->eye_timer = 1;
    random = state_before(static_cast<std::uint32_t>(0.8 * 32767));
    h.eyes_q3(random);
    EXPECT_EQ(h.q3->eye_state, 1);
    EXPECT_EQ(h.x888->pixels[0], 0x00010203u);
}

TEST(HeadAnimation, PoseFromTracks)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        Head h = game3_head(fpu);
        ASSERT_TRUE(h.tracks[0]);
        EXPECT_TRUE(h.tracks[0]->scales.empty()); // game 3 takes no scale keys
        // Set beforehand so that the check below shows pose clearing the flag, which marks the
        // node's transform as out of date.
        h.nodes[0].updated = true;
        // Times outside the keys hold the nearest key: 0 gives the key at 10, and 99 below gives
        // the key at 20.
        h.pose(0);
        EXPECT_EQ(h.nodes[0].position, (Vec { 0, 0, 10 }));
        EXPECT_FALSE(h.nodes[0].updated);
        // (15 - 10) / (20 - 10) = 0.5, so z is halfway from 10 to 20.
        h.pose(15);
        EXPECT_NEAR(h.nodes[0].position[2], 15.0, 1e-5); // mode 2 rounds toward zero
        EXPECT_EQ(h.nodes[0].position[0], 0.0);
        h.pose(99);
        EXPECT_EQ(h.nodes[0].position, (Vec { 0, 0, 20 }));
        EXPECT_EQ(h.nodes[0].scale, 1.0);
    }
}

} // namespace

} // namespace head_animate_test
