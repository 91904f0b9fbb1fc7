// Building the unicorn board from its eleven scene databases, its background
// picture and its depth file; its reset; the cells' screen points; and the
// figures' motion helpers, all rounded toward zero as the board computes.
#include "quelvara3_engine/figure/board.h"

#include "quelvara2_data/tga.h"
#include "quelvara3_data/zbf.h"
#include "quelvara3_engine/dialog/db.h"
#include "quelvara3_engine/figure/tz.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/portable_math.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace quelvara3_engine::licorne {

using figure::A;
using figure::D;
using figure::F;
using figure::M;
using figure::S;

namespace {

constexpr char kSceneLog[] = "quelvara3_engine::licorne::scene";
// The single-precision 2π widened to double, exactly twice the π of `kFacing`. `blend` relies on
// that match: going from 0 to the north facing, both ways round come out equally long.
constexpr double kTwoPi = 6.2831854820251465;
// The single-precision 1.3 of the figures' scale, and the pawns' scale.
constexpr double kFigureScale = 1.2999999523162842;
constexpr double kPawnScale = 1.5;
// A background larger than this is refused rather than decoded.
constexpr std::uint64_t kMaxBackground = std::uint64_t(4096) * 4096;

// Cells are stored column by column, eight to a column: the start cell (10, 6) is 10 × 8 + 6 = 86
// and box slot (3, 7) is 31. Nothing is range-checked here, and a column of -1 would wrap to a
// huge index, so callers must test the cell first.
std::size_t cell_index(std::int32_t column, std::int32_t row) { return static_cast<std::size_t>(column * 8 + row); }

// The scene of a database and its animations, in order.
std::optional<Scene3> figure_with(quelvara3_data::Q3Files const& files, std::string_view name, std::initializer_list<std::string_view> anims)
{
    auto db = read_db(files, name);
    if (!db)
        return std::nullopt;
    Scene3 s = Scene3::load(files, *db);
    // The order of the list is the order in which the animations are added to the scene. One
    // unreadable animation drops the whole figure, so a figure that is returned has its full set.
    for (auto anim : anims) {
        auto a = read_db(files, anim);
        if (!a)
            return std::nullopt;
        s.add_anim(*a);
    }
    return s;
}

struct Background {
    std::vector<std::uint16_t> back16;
    std::vector<std::uint32_t> back32;
};

std::optional<Background> background(quelvara3_data::Q3Files const& files, std::int32_t w, std::int32_t h)
{
    // The screen width is part of the file name, so each width has its own picture. The 18 bytes
    // asked for are the fixed TGA header, which the size test below reads directly.
    auto const bytes = files.read(fmt::format("map/PL_Fond{}.tga", w));
    if (!bytes || bytes->size() < 18)
        return std::nullopt;
    // Width and height are little-endian 16-bit fields of the header. Their product is checked
    // before either parser runs, so an oversized picture costs no decoding.
    std::uint64_t const pw = (*bytes)[12] | ((*bytes)[13] << 8), ph = (*bytes)[14] | ((*bytes)[15] << 8);
    if (pw * ph > kMaxBackground)
        return std::nullopt;
    auto t16 = quelvara2_data::tga::Tga::parse(*bytes);
    auto t32 = quelvara2_data::tga::Tga32::parse(*bytes);
    if (!t16 || !t32)
        return std::nullopt;
    auto const W = static_cast<std::size_t>(w), H = static_cast<std::size_t>(h);
    Background out { std::vector<std::uint16_t>(W * H, 0), std::vector<std::uint32_t>(W * H, 0) };
    // The picture is neither scaled nor centred: a larger one is cropped at the right and after
    // the last row that fits, and a smaller one leaves the remaining pixels 0. Both buffers thus
    // have exactly w × h pixels, as `draw_any` requires.
    std::size_t const rows = std::min<std::size_t>(H, t16->height), columns = std::min<std::size_t>(W, t16->width);
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < columns; ++x) {
            out.back16[y * W + x] = t16->pixels[y * t16->width + x];
            out.back32[y * W + x] = t32->pixels[y * t32->width + x];
        }
    return out;
}

std::optional<std::vector<std::uint32_t>> depths(quelvara3_data::Q3Files const& files, std::int32_t w, std::int32_t h)
{
    auto const bytes = files.read(fmt::format("map/PL_Fond{}.zbf", w));
    if (!bytes)
        return std::nullopt;
    auto zbf = quelvara3_data::zbf::Zbf::parse(*bytes);
    if (!zbf)
        return std::nullopt;
    auto const W = static_cast<std::size_t>(w), H = static_cast<std::size_t>(h);
    std::vector<std::uint32_t> out(W * H, 0);
    std::size_t const fw = zbf->width();
    std::size_t const rows = std::min<std::size_t>(H, zbf->height), columns = std::min<std::size_t>(W, fw);
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < columns; ++x) {
            auto const& b = zbf->depths[y * fw + x];
            // The four bytes are a little-endian float. The last one is widened to unsigned before
            // the shift, as its top bit would otherwise land in an int's sign bit.
            float const v = std::bit_cast<float>(static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24)));
            double const scaled = static_cast<double>(v) * 2147483648.0;
            // Depths become 32-bit integers by a factor of 2^31, so 0.5 is stored as 1073741824.
            // Larger values are nearer; 0 hides nothing, which is why `draw_any` fills with 0
            // before drawing the held pawn. Negative values and NaN fail the comparison and become
            // 0 too, as do pixels the file does not cover.
            out[y * W + x] = scaled > 0 ? quelvara_base::to_u32(scaled) : 0;
        }
    return out;
}

} // namespace

std::optional<quelvara2_data::db::Scene> read_db(quelvara3_data::Q3Files const& files, std::string_view name)
{
    auto const bytes = files.read("mesh/" + std::string(name));
    if (!bytes)
        return std::nullopt;
    auto scene = quelvara3_engine::db::parse(*bytes);
    if (!scene)
        return std::nullopt;
    return std::move(*scene);
}

// Each row has its own left and right edge because the board is painted in perspective; a column
// lies c tenths of the way between them. The tables are in 800 × 600 pixels. Cell (3, 0) gives 88
// + 3 × 610 / 10 = 271 across and 130 down, which on a 640 × 480 screen becomes (216, 104).
std::pair<std::int32_t, std::int32_t> cell_xy(std::int32_t c, std::int32_t r, std::int32_t w, std::int32_t h)
{
    static constexpr std::array<std::int32_t, 7> left { 88, 78, 67, 56, 45, 34, 22 };
    static constexpr std::array<std::int32_t, 7> right { 698, 705, 713, 722, 732, 743, 755 };
    static constexpr std::array<std::int32_t, 7> top { 130, 183, 238, 296, 359, 426, 497 };
    if (r < 0 || r >= kRows)
        return { 0, 0 };
    auto const k = static_cast<std::size_t>(r);
    // 32-bit arithmetic that wraps, as the board's own computes it, for a
    // column far outside the board.
    auto const product = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) * static_cast<std::uint32_t>(right[k] - left[k]));
    auto const m = static_cast<std::int32_t>(static_cast<std::uint32_t>(left[k]) + static_cast<std::uint32_t>(product / 10));
    // This factor is slightly below 1/800, and the result is truncated, so even at width 800 a
    // point of 88 comes out as 87. Replacing it with an exact division would shift such points by
    // a pixel.
    double const sx = M(static_cast<double>(w), 0.0012499999720603228);
    double const sy = M(static_cast<double>(h), 0.0016666667070239782);
    auto truncated = [](double v) { return quelvara_base::checked_cast<std::int32_t>(v).value_or(0); };
    return { truncated(M(static_cast<double>(m), sx)), truncated(M(static_cast<double>(top[k]), sy)) };
}

std::optional<Board> Board::create(quelvara3_data::Q3Files const& files, std::int32_t w, std::int32_t h, double now)
{
    auto unicorn = figure_with(files, "PL_Licorne.DB", { "PL_LiP.DB", "PL_LiG.DB", "PL_LiP-G.DB", "PL_LIG-P.DB" });
    if (!unicorn)
        return std::nullopt;
    auto tribete = figure_with(files, "PL_Tribete.DB", { "PL_TrC.DB", "PL_TrS.DB", "PL_TrR.DB" });
    if (!tribete)
        return std::nullopt;
    auto balises = figure_with(files, "PL_Balises.db", {});
    if (!balises)
        return std::nullopt;
    auto dummies_db = read_db(files, "PL_Dum&Cam.DB");
    if (!dummies_db)
        return std::nullopt;
    // `cam` points into `dummies_db`, so that database has to stay alive and unmoved until the
    // camera is built from it further down.
    auto const cam = std::ranges::find(dummies_db->cameras, std::string_view("Camera01"), &quelvara2_data::db::Camera::name);
    if (cam == dummies_db->cameras.end())
        return std::nullopt;
    if (w != 640 && w != 800 && w != 1024)
        return std::nullopt;
    if (h <= 0 || h > 4096)
        return std::nullopt;
    auto back = background(files, w, h);
    if (!back)
        return std::nullopt;
    auto zbuf = depths(files, w, h);
    if (!zbuf)
        return std::nullopt;
    Scene3 dummies = Scene3::load(files, *dummies_db);
    if (dummies.objects.empty())
        return std::nullopt;

    // Everything that can answer none has been tried by now, so the board is filled in one go and
    // no half-built one is returned.
    Board b;
    b.unicorn = std::move(*unicorn);
    b.tribete = std::move(*tribete);
    b.balises = std::move(*balises);
    b.camera = quelvara2_engine::head::Camera::sized(figure::kMode, *cam, w, h);
    b.back16 = std::move(back->back16);
    b.back32 = std::move(back->back32);
    b.zbuf = std::move(*zbuf);
    b.width = w;
    b.height = h;
    for (Scene3* s : { &b.unicorn, &b.tribete }) {
        s->set_scale(0, kFigureScale);
        s->set_scale(1, kFigureScale);
    }
    // The loop walks a copy of the object list, so it does not depend on what `set_scale` does to
    // the scene meanwhile.
    for (std::size_t n : std::vector<std::size_t>(b.balises.objects))
        b.balises.set_scale(n, kPawnScale);

    b.cells.assign(88, Vec {});
    auto position_of = [&](std::string const& name) { return dummies.world_position(*dummies.object_node(name)); };
    // The dummies are numbered row by row while `cells` is stored column by column: cell (0, 0) is
    // "pdp_01", and cell (10, 6) is "pdp_77" but has index 86.
    for (std::int32_t row = 0; row < kRows; ++row)
        for (std::int32_t column = 0; column < kColumns; ++column)
            b.cells[cell_index(column, row)] = position_of(fmt::format("pdp_{:02}", 1 + row * kColumns + column));
    // The four box slots use row 7 of columns 0 to 3, that is indices 7, 15, 23 and 31.
    for (std::int32_t k = 1; k <= 4; ++k)
        b.cells[cell_index(k - 1, 7)] = position_of(fmt::format("pdp-piou{:02}", k));
    // Cell (1, 1) is one step from (0, 0) both ways, so this one pair gives both pitches. The
    // absolute value makes them independent of which way the world axes run.
    Vec const& c00 = b.cells[cell_index(0, 0)];
    Vec const& c11 = b.cells[cell_index(1, 1)];
    b.pitch_x = static_cast<float>(F(std::fabs(S(c11[0], c00[0]))));
    b.pitch_z = static_cast<float>(F(std::fabs(S(c11[2], c00[2]))));

    // The pawns start in their box. This must precede `reset`, which places them from `pawn_cells`
    // and reads the positions in `cells`.
    b.pawn_cells = { Cell { 0, 7 }, Cell { 1, 7 }, Cell { 2, 7 }, Cell { 3, 7 } };
    b.pointer = { w / 2, h / 2 };
    b.reset(now);
    return b;
}

// Leaves `pawn_cells` as it is, so another try keeps the pawns where the player put them; only
// their scene nodes are placed again.
void Board::reset(double now)
{
    cursor = kPlainCursor;
    run_ticks = 0;
    running = won = lost = pounce = false;

    auto restart = [&](int which, Actor& actor, Cell cell, Vec const& at) {
        actor.cell = cell;
        actor.state = 0;
        actor.heading = kFacing[0];
        Scene3& s = figure(which);
        s.set_position(1, at);
        s.set_position(0, at);
        // The actor's `heading` and the scene's rotation are separate state, and
        // `set_actor_heading` changes only the rotation, so both are set here.
        set_actor_heading(which, kFacing[0]);
        actor.next = 0;
        actor.anim_time = 0;
        actor.anim = 0;
        actor.next_anim = 0;
        actor.prev = 0;
    };
    restart(0, uni, kStart, cells[cell_index(kStart.first, kStart.second)]);
    // The beast waits off the maze: cell (-1, -1) matches no real cell, and its figure stands out
    // of sight.
    restart(1, tri, Cell { -1, -1 }, kOutOfSight);

    for (std::size_t k = 0; k < pawn_cells.size(); ++k) {
        auto const [column, row] = pawn_cells[k];
        // Row 7 is accepted here although `kRows` is 7, because the box slots are valid places for
        // a pawn. A pawn on any other cell outside the grid is sent out of sight, which also keeps
        // `cell_index` within its range.
        bool const on_board = column >= 0 && column < kColumns && row >= 0 && row <= 7;
        Vec const at = on_board ? cells[cell_index(column, row)] : kOutOfSight;
        if (auto node = balises.object_node(kPawnNames[k]))
            balises.set_position(*node, at);
    }
    start_time = now;
    elapsed = 0;
    cursor_time = now;
}

// Builds a unit quaternion for a turn about the vertical axis from half the angle: north, a half
// turn, gives about (0, 1, 0, 0). The products with 0 and the normalisation look redundant, but
// their rounding steps belong to the result.
void Board::set_actor_heading(int which, float angle)
{
    double const h = M(static_cast<double>(angle), 0.5);
    double const s = quelvara_base::pm::sin(h), c = quelvara_base::pm::cos(h);
    double const x = F(M(s, 0.0)), y = F(s), z = F(M(s, 0.0)), w = F(c);
    double const sq = A(M(w, w), A(M(z, z), A(M(x, x), M(y, y))));
    double const n = quelvara2_engine::camera::sqrt_toward_zero(sq);
    double const k = D(1.0, n);
    double const Sk = F(k);
    figure::Quat const rot { F(M(x, Sk)), F(M(y, Sk)), F(M(z, Sk)), F(M(k, w)) };
    Scene3& scene = figure(which);
    // Nodes 0 and 1 get the same rotation, just as `reset` gives them the same position. A node
    // with a parent is logged but still turned. The rotation is written straight into the node, so
    // `invalidate` has to follow.
    for (std::size_t i : { 0u, 1u }) {
        if (i >= scene.nodes.size())
            continue;
        if (scene.nodes[i].parent)
            quelvara_base::log::warn(kSceneLog, "Licorne: rotation of a non-root node");
        scene.nodes[i].rotation = rot;
        scene.invalidate(i);
    }
}

// The x component skips the intermediate `F` roundings that y and z go through. Folding the three
// into one loop could change the last bits.
Vec mid(Vec const& a, Vec const& b)
{
    return { F(A(a[0], M(S(b[0], a[0]), 0.5))), F(A(a[1], F(M(F(S(b[1], a[1])), 0.5)))), F(A(a[2], F(M(F(S(b[2], a[2])), 0.5)))) };
}

// `s` is the share of the way covered. Halfway in time it is 0.25 for kind 1, 0.75 for kind 2 and
// 0.5 otherwise. `tf` is not clamped, so a time past `df` overshoots `to`, and `df` must not be 0.
// As in `mid`, the roundings differ by axis.
Vec motion(Vec const& from, Vec const& to, std::int32_t kind, float tf, float df)
{
    double const t = tf, d = df;
    double s = 0;
    if (kind == 1) {
        s = D(M(t, t), M(d, d));
    } else if (kind == 2) {
        double const r = S(d, t);
        s = S(1.0, D(M(r, r), M(d, d)));
    } else {
        s = D(t, d);
    }
    return {
        F(A(from[0], F(M(s, S(to[0], from[0]))))),
        F(A(from[1], F(M(s, F(S(to[1], from[1])))))),
        F(A(from[2], M(s, F(S(to[2], from[2]))))),
    };
}

double blend(float af, float bf, float t, float d)
{
    double const a = af, b = bf;
    double o = D(static_cast<double>(t), static_cast<double>(d));
    // Unlike `motion`, a late time is held at the end of the turn.
    o = std::clamp(o, 0.0, 1.0);
    double w = 0, Dp = 0;
    // `w` is the distance going down in angle and `Dp` the distance going up, each passing through
    // 0 where needed; this presumes both angles lie within one turn. From 0 to 4.712389, `w` is
    // about 1.571 and `Dp` 4.712, so the turn goes down: halfway is -0.785, wrapped below to
    // 5.498. Equal distances go up.
    if (a <= b) {
        w = S(A(a, kTwoPi), b);
        Dp = F(S(b, a));
    } else {
        w = S(a, b);
        Dp = F(S(A(b, kTwoPi), a));
    }
    double result = w < Dp ? S(a, M(o, w)) : A(M(o, Dp), a);
    // Angles far outside a turn (not reached by the board's own headings)
    // are brought near first, so that the wrapping below stays short.
    if (std::isfinite(result) && std::fabs(result) > 1024.0)
        result = std::fmod(result, kTwoPi);
    // A result of exactly 2π is left alone, so the range includes both ends.
    while (result < 0)
        result = A(result, kTwoPi);
    while (result > kTwoPi)
        result = S(result, kTwoPi);
    return result;
}

} // namespace quelvara3_engine::licorne
