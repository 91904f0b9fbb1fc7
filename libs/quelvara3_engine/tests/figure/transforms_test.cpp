// The figure scenes' node transforms against the processor itself: the same
// formulas written with plain operations, run with the rounding mode set
// toward zero (this file is built with -frounding-math), must agree bit for
// bit with the software rounding; and the cache rules of the node tree.
#include "quelvara3_engine/figure/board.h"
#include "quelvara3_engine/figure/scene.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <random>

namespace figure_transforms_test {

namespace {

using quelvara3_engine::figure::Quat;
using quelvara3_engine::figure::Scene3;
using quelvara3_engine::figure::Vec;
namespace figure = quelvara3_engine::figure;

// ---- The hardware oracle ----

class TowardZero {
public:
    // Saves the caller's rounding mode, which the destructor puts back, so toward-zero rounding
    // lasts exactly as long as the guard's scope. The tests compute the expected values inside
    // such a scope and call the code under test after it closes.
    TowardZero()
        : m_old(std::fegetround())
    {
        std::fesetround(FE_TOWARDZERO);
    }
    ~TowardZero() { std::fesetround(m_old); }
    // A copy would restore the mode a second time, possibly in the middle of another scope.
    TowardZero(TowardZero const&) = delete;
    TowardZero& operator=(TowardZero const&) = delete;

private:
    int m_old;
};

// Under FE_TOWARDZERO: the conversion to single rounds toward zero and
// gives the largest single for a finite value past the range.
double f(double x)
{
    // The volatile store makes the conversion happen at run time, in the mode then set, and drops
    // any extra precision.
    volatile float v = static_cast<float>(x);
    return static_cast<double>(v);
}

// Each component is truncated twice: once by the subtraction in double, once by the cut to single.
Vec o_vsub(Vec const& a, Vec const& b) { return { f(a[0] - b[0]), f(a[1] - b[1]), f(a[2] - b[2]) }; }

// Rotates v by the inverse of q, stored as x, y, z, w: first t = v·q with v as a pure quaternion,
// then the vector part of conj(q)·t. Nothing divides by the length of q, so a q that is not of
// unit length also scales the result by its squared length.
Vec o_qrot_inv(Quat const& q, Vec const& v)
{
    auto const [x, y, z, w] = q;
    double const tx = f(((v[0] * w) + (v[1] * z)) - (v[2] * y));
    double const ty = f(((v[2] * x) + (v[1] * w)) - (v[0] * z));
    double const tz = f(((v[0] * y) + (v[2] * w)) - (v[1] * x));
    double const tw = f(((-(v[1] * y)) - (v[0] * x)) - (v[2] * z));
    return {
        f((((w * tx) - (x * tw)) - (y * tz)) + (z * ty)),
        f((((w * ty) - (y * tw)) - (z * tx)) + (x * tz)),
        f((((w * tz) - (z * tw)) - (x * ty)) + (y * tx)),
    };
}

struct World {
    Quat rot;
    Vec pos;
    double scale;
};

// World transform of a child from its parent's world transform p and its own local values. The
// grouping and the choice of which intermediates are cut to single are part of the expected
// result: floating-point addition is not associative, so a tidier but equivalent formula can
// change the last bit.
World o_compose(World const& p, Quat const& l, Vec const& pos, double scale)
{
    auto const [px, py, pz, pw] = p.rot;
    auto const [lx, ly, lz, lw] = l;
    double const s = p.scale;
    World out;
    double const w = f((((pw * lw) - (px * lx)) - (py * ly)) - (pz * lz));
    double const z = f((((pw * lz) + (pz * lw)) + (px * ly)) - (py * lx));
    double const y = f((((pw * ly) + (py * lw)) + (pz * lx)) - (px * lz));
    double const x = f((((pw * lx) + (px * lw)) + (py * lz)) - (pz * ly));
    out.rot = { x, y, z, w };
    // sz stays in double while sx and sy are cut to single. The same holds for d and rz below, and
    // rounding them too would break the bit-for-bit match.
    double const sx = f(s * pos[0]), sy = f(s * pos[1]), sz = s * pos[2];
    double const tx = f(((pw * sx) - (pz * sy)) + (py * sz));
    double const ty = f(((pw * sy) - (px * sz)) + (pz * sx));
    double const tz = f(((pw * sz) - (py * sx)) + (px * sy));
    double const d = ((px * sx) + (pz * sz)) + (py * sy);
    double const rx = f((((px * d) + (pw * tx)) + (py * tz)) - (pz * ty));
    double const ry = f((((pz * tx) + (pw * ty)) + (py * d)) - (px * tz));
    double const rz = (((px * ty) + (pz * d)) + (pw * tz)) - (py * tx);
    out.pos = { f(p.pos[0] + rx), f(p.pos[1] + ry), f(p.pos[2] + rz) };
    // The zero test looks at the double product, before the cut to single. A product of exactly 0
    // (or -0) becomes 1, but a tiny one such as 1e-310 passes the test and is then truncated to 0.
    double const g = s * scale;
    out.scale = g == 0.0 ? 1.0 : f(g);
    return out;
}

// The single nearest to 2π, widened to double; it is slightly larger than 2π itself.
constexpr double kTwoPi = 6.2831854820251465;

// Turns from angle a to angle b the shorter way round, with progress t / d held to 0..1. w is the
// distance going down and D the distance going up; a tie goes up. For a = 0.5, b = 6, t = 8, d =
// 16: w is about 0.783 and D is 5.5, so the angle goes down by half of w, to about 0.108.
double o_blend(double a, double b, double t, double d)
{
    double o = t / d;
    o = o < 0 ? 0 : (o > 1 ? 1 : o);
    double w = 0, D = 0;
    if (a <= b) {
        w = (a + kTwoPi) - b;
        D = f(b - a);
    } else {
        w = a - b;
        D = f((b + kTwoPi) - a);
    }
    double r = w < D ? a - (o * w) : (o * D) + a;
    // Brings the angle back into one turn. A result of exactly kTwoPi is left alone, since only
    // larger values are reduced.
    while (r < 0)
        r = r + kTwoPi;
    while (r > kTwoPi)
        r = r - kTwoPi;
    return r;
}

// Moves from one point to another: kind 1 starts slowly, kind 2 ends slowly, others are linear. At
// t = 8 of d = 16 the share s is 0.25, 0.75 and 0.5. It is not clamped, so t = 20 overshoots to
// 1.25 when linear. The x difference stays in double while y and z are cut to single first.
Vec o_motion(Vec const& from, Vec const& to, int kind, double t, double d)
{
    double s = kind == 1 ? (t * t) / (d * d) : kind == 2 ? 1 - (((d - t) * (d - t)) / (d * d)) : t / d;
    return { f(from[0] + f(s * (to[0] - from[0]))), f(from[1] + f(s * f(to[1] - from[1]))), f(from[2] + (s * f(to[2] - from[2]))) };
}

// Position between two keys. t1 must differ from t0, because their difference is inverted. The x
// component uses the reciprocal in double, y and z the one cut to single, so the three axes can
// differ in their last bit.
Vec o_lerp_position(double t, double t0, Vec const& a, double t1, Vec const& b)
{
    double const dx = b[0] - a[0], dy = f(b[1] - a[1]), dz = f(b[2] - a[2]);
    double const dt = f(t - t0);
    double const mx = dx * dt, my = f(dy * dt), mz = f(dz * dt);
    double const r = 1 / (t1 - t0);
    double const Fr = f(r);
    return { f(a[0] + f(mx * r)), f(a[1] + f(my * Fr)), f(a[2] + (mz * Fr)) };
}

// Interpolates in double and rounds once at the end; an exact zero, as between two zero keys,
// becomes 1.
double o_lerp_scale(double t, double t0, double a, double t1, double b)
{
    double const g = a + (((b - a) * (t - t0)) / (t1 - t0));
    return g == 0.0 ? 1.0 : f(g);
}

// ---- Helpers ----

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Compares bit patterns, so 0.0 and -0.0 count as different, which a plain comparison would miss.
// For NaN any NaN is accepted, whatever its sign or payload.
void expect_same(double got, double want, char const* what)
{
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << what;
    else
        EXPECT_EQ(bits(got), bits(want)) << what << ": " << got << " against " << want;
}

template<std::size_t N>
void expect_same(std::array<double, N> const& got, std::array<double, N> const& want, char const* what)
{
    for (std::size_t k = 0; k < N; ++k)
        expect_same(got[k], want[k], what);
}

// Root 0 and 1, then a chain of three nodes under root 0.
Scene3 chain(std::mt19937_64& rng, std::span<const double> specials)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0), far(-1000.0, 1000.0), size(0.01, 10.0);
    std::size_t next_special = 0;
    // With specials given, about one draw in four takes the next special value in turn. Without
    // them the extra rng call is skipped.
    auto pick = [&](auto& dist) {
        if (!specials.empty() && rng() % 4 == 0)
            return specials[next_special++ % specials.size()];
        return dist(rng);
    };
    Scene3 s = Scene3::empty();
    std::size_t parent = 0;
    for (int i = 0; i < 3; ++i) {
        // Braced initialisers are evaluated left to right, so the draws happen in a fixed order
        // and a seed gives the same chain again.
        Quat q { pick(unit), pick(unit), pick(unit), pick(unit) };
        Vec p { pick(far), pick(far), pick(far) };
        parent = s.add_node(parent, "n", q, p, pick(size));
    }
    // A root with a transform of its own.
    s.nodes[0].rotation = { pick(unit), pick(unit), pick(unit), pick(unit) };
    s.nodes[0].position = { pick(far), pick(far), pick(far) };
    s.nodes[0].scale = pick(size);
    return s;
}

// Ordinary values, and edge values: zeros of both signs, subnormals, values
// whose single is past the range.
std::vector<double> const kSpecials { 0.0, -0.0, 4.9406564584124654e-324, -2.2250738585072009e-308, 1e-310, 3.4028235677973366e38,
    -3.4028235677973366e38, 1e39, -7.5e45, 1e100, 0.1, 1.0 / 3.0 };

class HardwareOracle : public ::testing::TestWithParam<bool> {};

// Runs once with ordinary values and once with the edge values mixed in. The seeds are fixed, so
// the round number in a failure message is enough to find the case again.
TEST_P(HardwareOracle, UpdateSetPositionAndSetScaleAgreeBitForBit)
{
    std::mt19937_64 rng(GetParam() ? 0xC0FFEE : 0x5EED);
    std::span<const double> specials = GetParam() ? std::span<const double>(kSpecials) : std::span<const double> {};
    std::uniform_real_distribution<double> far(-1000.0, 1000.0), size(0.01, 10.0);
    for (int round = 0; round < 400; ++round) {
        Scene3 s = chain(rng, specials);
        // World transforms down the chain.
        std::array<World, 5> want {};
        {
            TowardZero const tz;
            // A root has no parent to compose with: its local values are its world values. The
            // indices of want follow the node numbers, and want[1] stays unused because root 1 is
            // outside the chain.
            want[0] = { s.nodes[0].rotation, s.nodes[0].position, s.nodes[0].scale };
            want[2] = o_compose(want[0], s.nodes[2].rotation, s.nodes[2].position, s.nodes[2].scale);
            want[3] = o_compose(want[2], s.nodes[3].rotation, s.nodes[3].position, s.nodes[3].scale);
            want[4] = o_compose(want[3], s.nodes[4].rotation, s.nodes[4].position, s.nodes[4].scale);
        }
        // Only the last node is asked for, yet its ancestors must come out updated as well; the
        // loop below checks them all.
        s.update_c(4);
        for (std::size_t i : { 0u, 2u, 3u, 4u }) {
            expect_same(s.nodes[i].world_rotation, want[i].rot, "world rotation");
            expect_same(s.nodes[i].world_position, want[i].pos, "world position");
            expect_same(s.nodes[i].world_scale, want[i].scale, "world scale");
            EXPECT_TRUE(s.nodes[i].updated);
        }
        ASSERT_FALSE(HasFailure()) << "round " << round;

        // Placing and scaling the last node in world terms.
        Vec const p { far(rng), far(rng), far(rng) };
        double const scale = round % 7 == 0 ? 0.0 : size(rng);
        Vec want_pos;
        double want_scale = 0;
        {
            TowardZero const tz;
            // Undoes the parent's transform in reverse order: subtract its position, rotate back,
            // then multiply by the reciprocal of its scale.
            Vec const r = o_qrot_inv(want[3].rot, o_vsub(p, want[3].pos));
            // k stays in double. If the parent's scale was truncated to 0, k is infinite and the
            // results may be NaN, which expect_same accepts on both sides.
            double const k = 1.0 / want[3].scale;
            want_pos = { f(r[0] * k), f(r[1] * k), f(r[2] * k) };
            double const g = scale * k;
            want_scale = g == 0.0 ? 1.0 : f(g);
        }
        s.set_position(4, p);
        s.set_scale(4, scale);
        expect_same(s.nodes[4].position, want_pos, "local position");
        expect_same(s.nodes[4].scale, want_scale, "local scale");
        // The setters change local values and leave the world values stale until the next update.
        EXPECT_FALSE(s.nodes[4].updated);
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Figure, HardwareOracle, ::testing::Bool(), [](auto const& info) { return info.param ? "EdgeValues" : "Ordinary"; });

TEST(FigureHelpers, VsubAndQrotInvMatchTheOracleOnEdgeValues)
{
    // Pairs every special value with every other and itself. The quaternion is deliberately not of
    // unit length, so intermediate values go past the range of a single.
    for (double a : kSpecials)
        for (double b : kSpecials) {
            Vec const u { a, b, -a }, v { b, 0.5, a };
            Quat const q { 0.5, -0.5, b * 0.5, a };
            Vec want_sub, want_rot;
            {
                TowardZero const tz;
                want_sub = o_vsub(u, v);
                want_rot = o_qrot_inv(q, u);
            }
            expect_same(figure::vsub(u, v), want_sub, "vsub");
            expect_same(figure::qrot_inv(q, u), want_rot, "qrot_inv");
        }
}

TEST(FigureHelpers, BlendMotionAndKeyInterpolationMatchTheOracle)
{
    std::mt19937_64 rng(77);
    // Times run from -4 to 20 against a duration of 16, so both ends are passed: blend has to
    // clamp there and motion has to extrapolate.
    std::uniform_real_distribution<float> angle(0.0f, 6.2831855f), time(-4.0f, 20.0f), far(-1000.0f, 1000.0f);
    for (int round = 0; round < 3000; ++round) {
        // Some rounds force a start angle of 0 or two equal angles, where the way up has length 0
        // and the angle must stay put.
        float const a = round % 11 == 0 ? 0.0f : angle(rng), b = round % 13 == 0 ? a : angle(rng), t = time(rng);
        Vec const from { far(rng), far(rng), far(rng) }, to { far(rng), far(rng), far(rng) };
        int const kind = round % 3;
        // Both key times are whole and at least 1 apart, so t0 + 0.5 lies strictly between them.
        // Draws of 3.7 and -2.4 give t0 = 3 and t1 = 6.
        double const t0 = std::floor(time(rng)), t1 = t0 + 1 + std::floor(std::fabs(time(rng)));
        double const s0 = round % 5 == 0 ? 0.0 : far(rng), s1 = round % 5 == 0 ? 0.0 : far(rng);
        double want_blend = 0, want_scale = 0;
        Vec want_motion, want_mid, want_position;
        {
            TowardZero const tz;
            want_blend = o_blend(a, b, t, 16);
            want_motion = o_motion(from, to, kind, t, 16);
            want_mid = { f(from[0] + ((to[0] - from[0]) * 0.5)), f(from[1] + f(f(to[1] - from[1]) * 0.5)), f(from[2] + f(f(to[2] - from[2]) * 0.5)) };
            want_position = o_lerp_position(t0 + 0.5, t0, from, t1, to);
            want_scale = o_lerp_scale(t0 + 0.5, t0, s0, t1, s1);
        }
        expect_same(quelvara3_engine::licorne::blend(a, b, t, 16), want_blend, "blend");
        expect_same(quelvara3_engine::licorne::motion(from, to, kind, t, 16), want_motion, "motion");
        expect_same(quelvara3_engine::licorne::mid(from, to), want_mid, "mid");
        figure::Track track;
        track.positions = { { t0, from }, { t1, to } };
        track.scales = { { t0, s0 }, { t1, s1 } };
        auto const got = figure::eval(track, t0 + 0.5);
        expect_same(*got.position, want_position, "position key");
        expect_same(*got.scale, want_scale, "scale key");
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
}

// ---- Cache rules ----

TEST(FigureNodes, RootsCopyTheirLocalValuesWithoutRounding)
{
    Scene3 s = Scene3::empty();
    ASSERT_EQ(s.nodes.size(), 2u);
    EXPECT_EQ(s.nodes[0].name, "+0x28");
    EXPECT_EQ(s.nodes[1].name, "+0x90");
    // Under a parent, -1e300 would be cut to the largest negative single and the zero scale below
    // would become 1; a root keeps both.
    s.set_position(0, { 0.1, -1e300, 1.0 / 3.0 });
    EXPECT_EQ(s.nodes[0].position, (Vec { 0.1, -1e300, 1.0 / 3.0 }));
    s.set_scale(0, 0.0);
    EXPECT_EQ(s.nodes[0].scale, 0.0);
    // Reading the world position refreshes the node by itself, which the world scale check on the
    // next line relies on.
    EXPECT_EQ(s.world_position(0), (Vec { 0.1, -1e300, 1.0 / 3.0 }));
    EXPECT_EQ(s.nodes[0].world_scale, 0.0);
}

TEST(FigureNodes, ZeroWorldScaleBecomesOne)
{
    Scene3 s = Scene3::empty();
    std::size_t const a = s.add_node(0, "a", { 0, 0, 0, 1 }, {}, 0.0);
    s.update_c(a);
    EXPECT_EQ(s.nodes[a].world_scale, 1.0);
    // A zero requested under a parent gives a local scale of 1.0.
    s.set_scale(0, 2.0);
    s.set_scale(a, 0.0);
    EXPECT_EQ(s.nodes[a].scale, 1.0);
    // The local 1.0 is multiplied by the parent's 2.0, so the node ends at world scale 2 although
    // 0 was requested.
    s.update_c(a);
    EXPECT_EQ(s.nodes[a].world_scale, 2.0);
}

TEST(FigureNodes, UnderAParentEveryWorldValueIsASingle)
{
    Scene3 s = Scene3::empty();
    s.nodes[0].position = { 0.1, 0.2, 0.3 };
    std::size_t const a = s.add_node(0, "a", { 0, 0, 0, 1 }, { 0.1, 0.2, 0.3 }, 1.0 / 3.0);
    s.update_c(a);
    for (double v : s.nodes[a].world_position)
        EXPECT_EQ(static_cast<double>(static_cast<float>(v)), v);
    EXPECT_EQ(static_cast<double>(static_cast<float>(s.nodes[a].world_scale)), s.nodes[a].world_scale);
    // 0.1 + 0.1 rounded toward zero to a single.
    EXPECT_EQ(s.nodes[a].world_position[0], static_cast<double>(std::nextafter(0.2f, 0.0f)));
}

TEST(FigureNodes, InvalidateReachesTheSubtreeOnly)
{
    Scene3 s = Scene3::empty();
    std::size_t const a = s.add_node(0, "a", { 0, 0, 0, 1 }, { 1, 0, 0 }, 1);
    std::size_t const b = s.add_node(a, "b", { 0, 0, 0, 1 }, { 1, 0, 0 }, 1);
    std::size_t const c = s.add_node(b, "c", { 0, 0, 0, 1 }, { 1, 0, 0 }, 1);
    std::size_t const d = s.add_node(0, "d", { 0, 0, 0, 1 }, { 1, 0, 0 }, 1);
    // Updating c also updates a and b above it, so the false flags checked later come from
    // invalidate and not from nodes that were never computed.
    s.update_c(c);
    s.update_c(d);
    EXPECT_EQ(s.nodes[c].world_position, (Vec { 3, 0, 0 }));
    s.invalidate(a);
    EXPECT_TRUE(s.nodes[0].updated);
    EXPECT_FALSE(s.nodes[a].updated);
    EXPECT_FALSE(s.nodes[b].updated);
    EXPECT_FALSE(s.nodes[c].updated);
    EXPECT_TRUE(s.nodes[d].updated);
    // Placing a node moves its subtree on the next update.
    s.set_position(a, { 10, 0, 0 });
    EXPECT_EQ(s.world_position(c), (Vec { 12, 0, 0 }));
    EXPECT_EQ(s.world_position(d), (Vec { 1, 0, 0 }));
}

TEST(FigureNodes, SetPositionMultipliesByTheReciprocalOfTheParentScale)
{
    Scene3 s = Scene3::empty();
    s.set_scale(0, 3.0);
    std::size_t const a = s.add_node(0, "a", { 0, 0, 0, 1 }, {}, 1);
    s.set_position(a, { 3, 0, 0 });
    // 3 × (1 ⊘ 3) stays below 1, where 3 ⊘ 3 would give 1.
    EXPECT_EQ(s.nodes[a].position[0], static_cast<double>(std::nextafter(1.0f, 0.0f)));
}

TEST(FigureNodes, ObjectNodeFallsBackToTheFirstObject)
{
    Scene3 s = Scene3::empty();
    // The two roots are nodes but not objects, so an empty scene has nothing to fall back to.
    EXPECT_EQ(s.object_node("x"), std::nullopt);
    s.objects.push_back(s.add_node(0, "body", { 0, 0, 0, 1 }, {}, 1));
    s.objects.push_back(s.add_node(0, "horn", { 0, 0, 0, 1 }, {}, 1));
    EXPECT_EQ(s.object_node("horn"), s.objects[1]);
    // Names must match in full and in case. A miss gives the first object, so the caller cannot
    // tell it from a real match on that object.
    EXPECT_EQ(s.object_node("HORN"), s.objects[0]);
    EXPECT_EQ(s.object_node("hor"), s.objects[0]);
}

TEST(FigureNodes, ALongParentChainUpdatesAndInvalidatesWithoutRecursion)
{
    Scene3 s = Scene3::empty();
    std::size_t last = 0;
    // One call per level could exhaust the stack at this depth. Whole numbers up to 100000 are
    // exact in a single, so the truncated sums do not drift.
    for (int i = 0; i < 100000; ++i)
        last = s.add_node(last, "n", { 0, 0, 0, 1 }, { 1, 0, 0 }, 1);
    EXPECT_EQ(s.world_position(last), (Vec { 100000, 0, 0 }));
    // Node 2 is the first one added after the two roots, so the whole chain becomes stale.
    s.invalidate(2);
    EXPECT_FALSE(s.nodes[last].updated);
    // The parent is stale here, so placing the node has to refresh its ancestors first. The parent
    // stands at 99999, which makes the local x -99994.
    s.set_position(last, { 5, 0, 0 });
    EXPECT_EQ(s.world_position(last), (Vec { 5, 0, 0 }));
}

} // namespace

} // namespace figure_transforms_test
