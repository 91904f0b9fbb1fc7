// The view frame of game 3 and of the 2004 edition: the cube rendered with
// its place animations, what lies under the view centre, the object in hand,
// the centre cross and the animated cursor; the world's sprite banks and the
// sprite helpers the interface draws with.
#include "quelvara3_engine/core/draw.h"

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/core/sprites.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace quelvara3_engine::core {

namespace spr = quelvara3_data::spr;
namespace warp = quelvara2_engine::warp;
using quelvara2_engine::camera::Camera;
using quelvara2_engine::camera::Mat3;
using quelvara2_engine::camera::Quat;
using quelvara_base::log::Level;

// ---- Cursor ranges and the centre cross ------------------------------------

namespace draw {

std::uint32_t cross_colour(bool zone_present, std::int32_t zone, bool hit)
{
    // A hit outranks the zone. Kinds below 1 or from kNoCursorZone up end in the same colour as no
    // zone at all.
    if (hit)
        return 0xFF00FF00;
    if (!zone_present)
        return 0xFFFFFFFF;
    if (zone == 1)
        return 0xFF0000FF;
    if (zone == 2)
        return 0xFFFF0000;
    if (zone >= 3 && zone < kNoCursorZone)
        return 0xFFFF00FF;
    return 0xFFFFFFFF;
}

std::optional<CursorRange> cursor_range(bool edition2004, CentreHit const& hit, std::optional<std::int32_t> zone)
{
    // A hit decides alone: when its code or clickable value matches nothing, the zone is not
    // consulted. An empty result makes the caller leave its current range running.
    if (hit.hit) {
        if (edition2004) {
            if (hit.code == 1)
                return kObject2004;
            if (hit.clickable == 2)
                return kCharacter2004;
            if (hit.clickable == 4 || hit.clickable == 6)
                return kObject2004;
            return std::nullopt;
        }
        // With code 1, clickable 2 gives kObjectQ3 and 3 gives kActionQ3.
        if (hit.code == 1)
            return hit.clickable < 3 ? kObjectQ3 : kActionQ3;
        if (hit.code == 2)
            return kActionQ3;
        return std::nullopt;
    }
    if (!zone)
        return std::nullopt;
    std::int32_t const v = *zone;
    if (v == 1 || v == 2)
        return edition2004 ? kMove2004 : kMoveQ3;
    // This includes kinds from kNoCursorZone up. The range is still chosen for them, but
    // draw_warp_only then skips drawing the cursor.
    if (v > 2)
        return edition2004 ? kObject2004 : kActionQ3;
    return std::nullopt;
}

void CursorAnim::choose(CursorRange range)
{
    // Called on each frame with a zone or a hit, so the same range must not restart the animation.
    // Ranges count as the same when their first frames are equal.
    if (range.first == m_range.first)
        return;
    m_range = range;
    m_frame = range.first;
}

void CursorAnim::advance(double now)
{
    // 1/15 s as the 64-bit value the games compare with.
    constexpr double kCursorStep = 0.06666666666666667;
    if (now - m_last < kCursorStep)
        return;
    // The time restarts from now, not from the due moment, so a long pause moves one frame and is
    // never caught up. With calls every 0.04 s the frame changes on every second call.
    m_last = now;
    ++m_frame;
    // The end is exclusive: a range from 4 to 7 shows 4, 5, 6 and then 4 again.
    if (m_frame >= m_range.end)
        m_frame = m_range.first;
}

// ---- The rows a still view's frame drew -----------------------------------

void FrameRows::start(std::uint64_t base, std::uint64_t stamp, std::size_t height, bool rows_only)
{
    // A partial frame builds on the previous frame's row list, so without a list of the same
    // height the frame is treated as whole.
    rows_only = rows_only && m_drawn.size() == height;
    m_started = true;
    m_closed = false;
    m_base = base;
    m_start_stamp = stamp;
    m_whole = !rows_only;
    m_current.assign(height, 0);
    // Rows drawn last time change even if nothing is drawn on them now, because the base is put
    // back there. If the last frame drew rows 298 to 302 and this one draws 310, all six count as
    // changed.
    if (rows_only)
        m_changed = m_drawn;
    else
        m_changed.assign(height, 1);
}

void FrameRows::drawn(std::int64_t first, std::int64_t end)
{
    // A drawing outside a frame's drawing over its base is not known: the
    // next frame puts its base back whole.
    if (!m_started) {
        m_closed = false;
        return;
    }
    auto const rows = static_cast<std::int64_t>(m_current.size());
    // The end is clamped to no less than the first row, so an empty or reversed range marks
    // nothing and a sprite partly off the view marks only its visible rows.
    first = std::clamp<std::int64_t>(first, 0, rows);
    end = std::clamp<std::int64_t>(end, first, rows);
    std::fill(m_current.begin() + first, m_current.begin() + end, std::uint8_t { 1 });
    std::fill(m_changed.begin() + first, m_changed.begin() + end, std::uint8_t { 1 });
}

std::optional<std::span<const std::uint8_t>> FrameRows::close(std::uint64_t stamp)
{
    // The record counts only if a frame was started and the surface still has the stamp taken
    // then. Otherwise m_drawn keeps its older list and m_closed stays false.
    bool const known = m_started && stamp == m_start_stamp;
    m_started = false;
    m_closed = known;
    if (!known)
        return std::nullopt;
    // Swapping keeps both buffers allocated; start() clears the one that comes back as m_current.
    std::swap(m_drawn, m_current);
    m_stamp = stamp;
    // Empty here means that the whole surface may have changed, but the frame is still recorded
    // and the next one can build on it.
    if (m_whole)
        return std::nullopt;
    return std::span<const std::uint8_t>(m_changed);
}

// ---- World sprite banks ----------------------------------------------------

std::string_view world_bank_stem(std::int32_t world)
{
    constexpr std::array<std::string_view, 5> kStems = { "Hoggar", "LDM", "Bagdad", "Paleo", "Inter" };
    return world >= 1 && world <= 5 ? kStems[static_cast<std::size_t>(world - 1)] : std::string_view {};
}

std::optional<std::array<std::string, 3>> world_bank_paths(std::int32_t world, std::uint64_t view_width)
{
    std::string_view const stem = world_bank_stem(world);
    if (stem.empty())
        return std::nullopt;
    // Only the third bank depends on the view width. World 1 at 800 gives "spr/HoggarObjets.SPR",
    // "spr/HoggarObjetsEnMain.SPR" and "spr/HoggarSujets64.spr"; widths other than 1024 and 800
    // take "52".
    std::string_view const size = view_width == 1024 ? "80" : view_width == 800 ? "64" : "52";
    std::string const base = "spr/" + std::string(stem);
    return std::array<std::string, 3> { base + "Objets.SPR", base + "ObjetsEnMain.SPR", base + "Sujets" + std::string(size) + ".spr" };
}

} // namespace draw

// ---- The map's copy of the view --------------------------------------------

namespace carte_warp_into {

namespace {

constexpr std::uint64_t kMapWidth = 800;
constexpr std::uint64_t kMapHeight = 600;

// Nearest-pixel scaling to the fixed map size, shared by both pixel depths. Every refusal comes
// before the first write, so a false result leaves the destination as it was.
template<class P>
bool sample_as(std::span<const P> source, std::uint64_t width, std::uint64_t height, std::span<P> destination)
{
    if (width == 0 || height == 0 || destination.size() < kMapWidth * kMapHeight)
        return false;
    // Dividing avoids the product width × height, which could wrap; the zero test above must come
    // first.
    if (source.size() / width < height)
        return false;
    if (width == kMapWidth && height == kMapHeight) {
        std::copy_n(source.begin(), kMapWidth * kMapHeight, destination.begin());
        return true;
    }
    for (std::uint64_t i = 0; i < kMapHeight; ++i) {
        // Rounded down, so the row stays inside the source: with a height of 768, the last map
        // row, 599, reads row 766.
        P const* row = source.data() + (height * i / kMapHeight) * width;
        P* out = destination.data() + i * kMapWidth;
        std::uint64_t column = 0;
        for (std::uint64_t j = 0; j < kMapWidth; ++j) {
            // column holds j × width, so each division starts from an exact value and no rounding
            // error builds up along the row. For a width of 1024, j = 799 reads column 1022.
            out[j] = row[column / kMapWidth];
            column += width;
        }
    }
    return true;
}

} // namespace

bool sample(std::span<const std::uint16_t> source, std::uint64_t width, std::uint64_t height, std::span<std::uint16_t> destination)
{
    return sample_as(source, width, height, destination);
}

bool sample(std::span<const std::uint32_t> source, std::uint64_t width, std::uint64_t height, std::span<std::uint32_t> destination)
{
    return sample_as(source, width, height, destination);
}

} // namespace carte_warp_into

// ---- The view frame --------------------------------------------------------

namespace {

constexpr std::string_view kDrawLog = "quelvara3_engine::game";
constexpr std::string_view kFrameTabTarget = "quelvara3_engine::game::frame_tab";

std::int32_t half_of(std::uint64_t side)
{
    // Capped before the cast, so an oversized side cannot turn into a negative centre.
    return static_cast<std::int32_t>(std::min<std::uint64_t>(side / 2, std::numeric_limits<std::int32_t>::max()));
}

using px::on_pixels;

// The rows `aff_centre` of sprite n centred on row cy may write.
std::pair<std::int64_t, std::int64_t> centred_rows(spr::Bank const& bank, std::uint32_t n, std::int32_t cy)
{
    auto const info = bank.info(n);
    // An unknown sprite gives an empty range, which marks no row as drawn.
    if (!info)
        return { 0, 0 };
    return spr::Bank::rows_of(*info, cy - info->height / 2);
}

} // namespace

bool Game::draw_warp_only()
{
    // The only case that returns false. If the cube itself fails to draw, the method still goes on
    // to the animations and overlays and returns true.
    if (!px::complete(m_faces))
        return false;
    Mat3 const matrix = render_matrix();
    Camera const camera = m_camera;

    // The showing animations start their sounds, or stop them under a dialogue.
    std::vector<AnimSoundInput> shown;
    for (auto& [name, frame] : m_anims.slots.playing())
        shown.push_back({ std::move(name), frame });
    anim_sounds(shown, m_dialog_play.running.has_value() || m_dialog2004.has_value());

    render_cube(matrix, camera);

    // The 2004 full-screen sprite: the script operation that sets it is not
    // carried out yet, so there is never one to draw.

    m_draw.centre = {};
    // The centre is tested with the game's own camera, not with the interpolated matrix the
    // picture may have been drawn with, so smoothing does not change what is hit.
    auto const texel = is_2004() ? m_camera.texel_face(static_cast<std::uint32_t>(px::kCubeEdge2004), m_camera.cx, m_camera.cy)
                                 : m_camera.texel_q3(m_camera.cx, m_camera.cy);
    if (texel) {
        // Texel coordinates are unsigned; the cap keeps a large one from becoming negative in the
        // hit test.
        auto const to_i32 = [](std::uint32_t v) { return static_cast<std::int32_t>(std::min<std::uint32_t>(v, 0x7FFFFFFF)); };
        if (auto const hit = m_anims.slots.hit(texel->face, to_i32(texel->column), to_i32(texel->row)))
            m_draw.centre = { true, m_anims.slots.slots()[hit->slot].clickable, hit->code };
    }

    // Game 3 advances its animations on the script ticks that set the flag,
    // the 2004 edition on every drawn frame.
    if (std::exchange(m_clock.tick_view, false) || is_2004()) {
        // Stepping comes after the cube and the centre test, so both work from the same animation
        // frames; the step shows in the next drawing.
        m_anims.slots.step_in(m_seed, m_clock.now);
        keep_anim_notes();
    }

    // The renderer may leave another precision mode behind. Camera and script take it over so that
    // their later arithmetic runs in the mode the drawing ended in.
    m_camera.fpu = m_draw.renderer.fpu;
    if (m_script)
        m_script->precision = m_draw.renderer.fpu;

    // In other modes the cube, the sounds and the animation step are done, but no cross, hand
    // object or cursor is drawn.
    if (m_mode != Mode::Warp)
        return true;

    std::optional<std::int32_t> zone;
    if (m_views.zone_under_centre && m_view && m_wam) {
        // The index is checked against the zones of the current view; an index past their end
        // counts as no zone.
        if (auto const* view = m_wam->view(*m_view); view && *m_views.zone_under_centre < view->zones.size())
            zone = view->zones[*m_views.zone_under_centre].kind;
    }

    std::int32_t const cx = half_of(m_view_w);
    std::int32_t const cy = half_of(m_view_h);
    bool const hit = m_draw.centre.hit;
    if (!is_2004()) {
        if (m_script && m_script->key_value(quelvara2_engine::script::key::ObjetEnMain) != 0 && m_script->hand_changed) {
            world_banks();
            if (m_script->hand_sprite >= 0 && m_draw.banks.in_hand) {
                auto const n = static_cast<std::uint32_t>(m_script->hand_sprite);
                // Each overlay reports the rows it may touch to m_draw.rows and writes through
                // on_recorded_pixels. When the kept cube is reused, only reported rows are
                // restored, so an unreported row would keep its old overlay.
                auto const [first, end] = centred_rows(*m_draw.banks.in_hand, n, cy);
                m_draw.rows.drawn(first, end);
                px::on_recorded_pixels(m_surface,
                    [&](auto pixels) { inventory::aff_centre(pixels, m_view_w, m_view_h, *m_draw.banks.in_hand, n, 1.0f, cx, cy); });
            }
        }
        // Drawn after the object in hand, so in game 3 the cross lies on top; the other branch has
        // the opposite order.
        draw_cross(zone.has_value(), zone.value_or(0), hit);
    } else {
        draw_cross(zone.has_value(), zone.value_or(0), hit);
        // The object in hand, centred on the view, over the cross.
        auto const sprite = hand_sprite_2004(m_script.get());
        if (auto const& hand = m_draw.banks.in_hand; sprite && hand) {
            auto const [first, end] = centred_rows(*hand, *sprite, cy);
            m_draw.rows.drawn(first, end);
            px::on_recorded_pixels(m_surface, [&](auto pixels) { inventory::aff_centre(pixels, m_view_w, m_view_h, *hand, *sprite, 1.0f, cx, cy); });
        }
    }

    // With neither zone nor hit the cursor is neither drawn nor advanced, so it resumes later from
    // the frame it stopped on.
    if (!zone && !hit)
        return true;
    if (auto const range = draw::cursor_range(is_2004(), m_draw.centre, zone))
        m_draw.cursor.choose(*range);

    // The early return above guarantees a zone whenever there is no hit, so the dereference is
    // valid.
    std::int32_t const deciding = hit ? m_draw.centre.clickable : *zone;
    if (deciding < draw::kNoCursorZone && m_interface) {
        auto const n = static_cast<std::uint32_t>(std::max(m_draw.cursor.frame(), 0));
        if (auto const info = m_interface->info(n)) {
            // Centred by its size: a 64 × 48 sprite in an 800 × 600 view starts at 368, 276.
            std::int32_t const x = cx - info->width / 2;
            std::int32_t const y = cy - info->height / 2;
            auto const [first, end] = spr::Bank::rows_of(*info, y);
            m_draw.rows.drawn(first, end);
            px::on_recorded_pixels(m_surface,
                [&](auto pixels) { m_interface->draw_with(inventory::whole(pixels, m_view_w, m_view_h), true, x, y, n); });
        }
    }
    // Advancing after the drawing lets the current frame be seen before the next replaces it. The
    // clock also runs when kNoCursorZone kept the sprite from being drawn.
    m_draw.cursor.advance(m_clock.now);
    return true;
}

Mat3 Game::render_matrix()
{
    // The accumulator serves as the fraction of a look step already elapsed. At 0 there is nothing
    // to blend, and from 1 up it would overshoot, so both use the plain matrix.
    float const f = m_clock.accumulator;
    bool const smooth = is_2004() && m_fixes.smooth_turn != 0 && m_mode == Mode::Warp && m_turn_state == kNoTurn && !m_look_locked
        && f > 0.0f && f < 1.0f;
    if (!smooth)
        return m_camera.matrix();

    // The camera one look step ahead (the ship camera's step comes with the
    // ship), interpolated by the fraction of a step already elapsed.
    Camera ahead = m_camera;
    // The look and ship states are copied and stepped on the copies, so this trial step leaves the
    // game's own state untouched however many frames are drawn between two real steps.
    auto look = m_look;
    if (is_2004()) {
        auto ship = m_ship;
        tangage::ShipCamera on_ship(ahead, ship);
        look.frame(on_ship);
    } else {
        look.frame(ahead);
    }
    Quat const q0 = m_camera.orientation;
    Quat q1 = ahead.orientation;
    // A quaternion and its negative are the same rotation. Flipping q1 when the dot product is
    // negative makes the blend take the short way round.
    if (q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w < 0.0f)
        q1 = { -q1.x, -q1.y, -q1.z, -q1.w };
    Quat q { q0.x + (q1.x - q0.x) * f, q0.y + (q1.y - q0.y) * f, q0.z + (q1.z - q0.z) * f, q0.w + (q1.w - q0.w) * f };
    // A straight blend of two unit quaternions is shorter than 1: with a dot product of 0.6,
    // halfway gives a squared length of 0.8. Dividing by the length makes it a pure rotation
    // again, and the test avoids a division by zero.
    float const norm2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (norm2 > 0.0f) {
        float const n = std::sqrt(norm2);
        q = { q.x / n, q.y / n, q.z / n, q.w / n };
    }
    Camera smoothed = m_camera;
    smoothed.orientation = q;
    return smoothed.matrix();
}

namespace {

// The panorama renderer's settings for a game's frame: game 3 samples
// wrapping 512-texel faces, the 2004 edition blends its faces bilinearly.
void set_up(warp::Renderer& renderer, std::size_t face, bool edition_2004, bool shared_clip_points, std::size_t width, std::size_t height)
{
    renderer.face = face;
    renderer.sampling = edition_2004 ? warp::Sampling::Bilinear : warp::Sampling::Wrap512;
    renderer.width = width;
    renderer.height = height;
    renderer.shared_clip_points = shared_clip_points;
}

// The renderer on six faces of one depth into the screen surface of that
// depth (nothing drawn into a surface of the other).
template<class P>
std::expected<void, warp::RenderError> render_spans(warp::Renderer& renderer, std::array<std::span<const P>, 6> const& faces, Mat3 const& matrix,
    Camera const& camera, px::Surface& out)
{
    using Format = std::conditional_t<sizeof(P) == 2, warp::Rgb565, warp::Xrgb>;
    std::vector<P>* target = nullptr;
    if constexpr (sizeof(P) == 2)
        target = out.p16();
    else
        target = out.p32();
    if (!target)
        return {};
    return renderer.template render<Format>(faces, matrix, camera.fx, camera.fy, camera.cx, camera.cy, *target);
}

} // namespace

void Game::render_cube(Mat3 const& matrix, Camera const& camera)
{
    // The surface keeps what it held, and the kept picture and its key are left as they are.
    if (px::is32(m_faces) != m_surface.is32()) {
        quelvara_base::log::debug(kDrawLog, "faces and screen of different formats: no cube drawn");
        return;
    }
    auto const width = static_cast<std::size_t>(m_view_w);
    auto const height = static_cast<std::size_t>(m_view_h);
    auto& renderer = m_draw.renderer;
    auto& kept = m_draw.kept_cube;
    // The settings are made before the key below is built, because the key reads them back from
    // the renderer. render_faces sets them again for callers with their own size.
    set_up(renderer, face_edge(), is_2004(), m_fixes.cube_seams != 0, width, height);
    // The place animations drawn into the faces: only the rows they change.
    auto& anims = m_draw.anims;
    anims.update(m_faces, m_faces_changes, m_anims.slots);
    // The key holds what the drawing depends on. An input added to the renderer must be added here
    // as well, or an outdated picture would be put back. The precision mode is the one before the
    // drawing, which may change it.
    draw::KeptCube::From from;
    from.faces = m_faces_changes;
    from.anims = anims.animated() ? anims.generation() : 0;
    from.camera = warp::camera_bits(matrix, camera.fx, camera.fy, camera.cx, camera.cy);
    from.face = renderer.face;
    from.width = renderer.width;
    from.height = renderer.height;
    from.pixels = m_surface.size();
    from.sampling = static_cast<std::uint8_t>(renderer.sampling);
    from.fpu = renderer.fpu;
    from.shared_clip_points = renderer.shared_clip_points;
    from.is32 = m_surface.is32();

    if (kept.kept && kept.last == from && kept.picture.format() == m_surface.format() && kept.picture.size() == m_surface.size()) {
        // The drawing wrote these runs and nothing else: the same pixels go
        // back (later runs over earlier ones end as the kept picture). When
        // the surface holds the last frame's picture over the same drawing,
        // only the rows that frame drew over it can differ from the drawing.
        auto& rows = m_draw.rows;
        bool const rows_only = rows.holds(draw::cube_base(kept.generation), m_surface.stamp(), height);
        auto const put_back = [&](auto pixels) {
            using P = typename decltype(pixels)::value_type;
            std::vector<P> const* source = nullptr;
            if constexpr (sizeof(P) == 2)
                source = std::as_const(kept.picture).p16();
            else
                source = std::as_const(kept.picture).p32();
            if (!rows_only) {
                warp::put_back<P>(kept.runs, *source, pixels, width);
                return;
            }
            auto const drawn = rows.last_drawn();
            for (auto const& run : kept.runs) {
                // A run whose row was not drawn over already shows the kept pixels and is skipped,
                // as is one whose row lies outside the list.
                if (run.row >= 0 && static_cast<std::size_t>(run.row) < drawn.size() && drawn[static_cast<std::size_t>(run.row)] != 0)
                    warp::put_back<P>(std::span(&run, 1), *source, pixels, width);
            }
        };
        if (rows_only)
            px::on_recorded_pixels(m_surface, put_back);
        else
            on_pixels(m_surface, put_back);
        // Started after the pixels are back, so the stamp recorded is that of the restored
        // surface, which close() compares against.
        rows.start(draw::cube_base(kept.generation), m_surface.stamp(), height, rows_only);
        // No rendering took place, so the mode it would have left is set by hand; draw_warp_only
        // passes it on to the camera and the script.
        renderer.fpu = kept.fpu_after;
        return;
    }
    // A second drawing alike in a row is kept: the view stands still.
    bool const keep = kept.last == from;
    // Cleared before drawing, so a failure leaves no old picture marked as valid. With three equal
    // frames, the first stores the key, the second draws and records its runs, and the third puts
    // the picture back without rendering.
    kept.kept = false;
    kept.last = std::move(from);
    renderer.record_written = keep;
    bool const drawn = render_faces(anims.animated() ? anims.faces() : m_faces, matrix, camera, m_surface, width, height);
    // Switched off on success and failure alike, because other drawings use the same renderer and
    // should not pay for the recording.
    renderer.record_written = false;
    if (!keep || !drawn)
        return;
    kept.runs = std::move(renderer.written);
    renderer.written.clear();
    // Copied before draw_warp_only adds the cross, the hand object and the cursor, so the kept
    // picture contains the cube alone.
    kept.picture = m_surface;
    kept.fpu_after = renderer.fpu;
    kept.kept = true;
    // The generation is part of the base given to m_draw.rows, so rows recorded over an earlier
    // picture are not taken for rows over this one.
    ++kept.generation;
}

bool Game::render_faces(px::Faces const& faces, Mat3 const& matrix, Camera const& camera, px::Surface& out, std::size_t width,
    std::size_t height)
{
    set_up(m_draw.renderer, face_edge(), is_2004(), m_fixes.cube_seams != 0, width, height);
    bool drawn = true;
    // The depth of the faces picks the pixel type for the whole drawing; the spans only view the
    // faces, without copying them.
    std::visit(
        [&](auto const& six) {
            using P = typename std::remove_cvref_t<decltype(six[0])>::value_type;
            std::array<std::span<const P>, 6> spans;
            for (std::size_t i = 0; i < 6; ++i)
                spans[i] = six[i];
            if (auto const done = render_spans<P>(m_draw.renderer, spans, matrix, camera, out); !done) {
                // An error is reported and turned into false, which stops render_cube from keeping
                // the picture.
                once("panorama not drawn: ", warp::message(done.error()));
                drawn = false;
            }
        },
        faces);
    return drawn;
}

void Game::draw_cross(bool zone_present, std::int32_t zone, bool hit)
{
    if (!m_startup.config.cursor)
        return;
    std::uint32_t const colour = draw::cross_colour(zone_present, zone, hit);
    std::int64_t const cx = half_of(m_view_w);
    std::int64_t const cy = half_of(m_view_h);
    constexpr std::array<std::array<std::int64_t, 2>, 9> kPlus = { { { 0, -2 }, { 0, -1 }, { -2, 0 }, { -1, 0 }, { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 0, 2 } } };
    auto const w = static_cast<std::int64_t>(std::min<std::uint64_t>(m_view_w, std::numeric_limits<std::int32_t>::max()));
    auto const h = static_cast<std::int64_t>(std::min<std::uint64_t>(m_view_h, std::numeric_limits<std::int32_t>::max()));
    // The end is exclusive: in a view 600 high this marks rows 298 to 302, the five rows of the
    // plus.
    m_draw.rows.drawn(cy - 2, cy + 3);
    px::on_recorded_pixels(m_surface, [&](auto pixels) {
        using P = typename decltype(pixels)::value_type;
        // The colours are 32-bit values; a 16-bit surface needs them converted first.
        P const value = sizeof(P) == 2 ? static_cast<P>(px::rgb565_of(colour)) : static_cast<P>(colour);
        for (auto const& [dx, dy] : kPlus) {
            std::int64_t const x = cx + dx;
            std::int64_t const y = cy + dy;
            // Tested by column as well as by row: in a very narrow view, an x of -1 would
            // otherwise land on the last pixel of the row above.
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            auto const at = static_cast<std::size_t>(y * w + x);
            if (at < pixels.size())
                pixels[at] = value;
        }
    });
}

void Game::set_warp_cursor(std::int32_t n)
{
    // Loaded first because the number is checked against the current world's in-hand bank. A
    // number without a sprite leaves the earlier cursor in place and is logged and kept as an
    // event.
    world_banks();
    tr(fmt::format("cursor set {}", n));
    if (n >= 0 && m_draw.banks.in_hand && m_draw.banks.in_hand->sprite_at(static_cast<std::uint32_t>(n))) {
        m_draw.warp_cursor = n;
        return;
    }
    std::string text = fmt::format("SetCurseurWarp: no sprite {}", n);
    quelvara_base::log::write(Level::Warn, kFrameTabTarget, text);
    keep_event(Level::Warn, std::move(text));
}

void Game::reset_warp_cursor()
{
    m_draw.warp_cursor.reset();
    tr("cursor reset");
}

void Game::draw_warp_cursor()
{
    if (!m_draw.warp_cursor || *m_draw.warp_cursor < 0)
        return;
    // The world may have changed since the cursor was set. If its new bank lacks the sprite,
    // centred_rows gives an empty range.
    world_banks();
    if (!m_draw.banks.in_hand)
        return;
    auto const n = static_cast<std::uint32_t>(*m_draw.warp_cursor);
    std::int32_t const cx = half_of(m_view_w);
    std::int32_t const cy = half_of(m_view_h);
    auto const [first, end] = centred_rows(*m_draw.banks.in_hand, n, cy);
    m_draw.rows.drawn(first, end);
    px::on_recorded_pixels(m_surface, [&](auto pixels) { inventory::aff_centre(pixels, m_view_w, m_view_h, *m_draw.banks.in_hand, n, 1.0f, cx, cy); });
}

void Game::draw_spr_maybe(std::string_view name, spr::Bank const* bank, std::uint32_t n, std::optional<std::int32_t> x, std::int32_t y,
    float opacity)
{
    // Traced even when there is no bank. The opacity is written as its four bytes in memory order,
    // so it is exact: on a little-endian machine 1.0 reads 0000803f. An absent x reads "def".
    if (m_trace) {
        std::array<unsigned char, 4> bytes {};
        std::memcpy(bytes.data(), &opacity, bytes.size());
        std::string const at = x ? fmt::format("{}", *x) : std::string("def");
        tr(fmt::format("aff {}#{}@{},{}*{:02x}{:02x}{:02x}{:02x}", name, n, at, y, bytes[0], bytes[1], bytes[2], bytes[3]));
    }
    if (!bank)
        return;
    on_pixels(m_surface, [&](auto pixels) { inventory::aff_at(pixels, m_view_w, m_view_h, *bank, n, opacity, x, y); });
}

void Game::draw_spr_centre(std::string_view name, spr::Bank const& bank, std::uint32_t n, std::int32_t x, std::int32_t y)
{
    tr(fmt::format("affc {}#{}@{},{}", name, n, x, y));
    auto const info = bank.info(n);
    if (!info)
        return;
    // Drawing through draw_spr_maybe adds a second trace entry, "aff", with the computed corner
    // after the "affc" one with the centre.
    draw_spr_maybe(name, &bank, n, x - info->width / 2, y - info->height / 2, 1.0f);
}

void Game::world_banks()
{
    if (is_2004()) {
        disc_banks_reload_2004();
        followers_bank_reload_2004();
        return;
    }
    auto& banks = m_draw.banks;
    if (banks.loaded_world == m_world)
        return;
    // Marked before loading, so a missing file is warned about once per world change and not on
    // every frame that asks for the banks.
    banks.loaded_world = m_world;
    auto const load = [&](std::string const& path) -> draw::SharedBank {
        // An unreadable file and one that does not parse end alike: a warning and a null bank,
        // which replaces the previous world's.
        if (auto bytes = m_files.read(path)) {
            if (auto bank = spr::Bank::parse(*bytes, m_surface.is32()))
                return std::make_shared<const spr::Bank>(std::move(*bank));
        }
        note(Level::Warn, "{}: not found", path);
        return nullptr;
    };
    if (auto const paths = draw::world_bank_paths(m_world, m_view_w)) {
        banks.objects = load((*paths)[0]);
        banks.in_hand = load((*paths)[1]);
        banks.subjects = load((*paths)[2]);
    } else {
        // A world without banks drops the old ones, so the sprites of the world just left cannot
        // be drawn in it.
        banks.objects.reset();
        banks.in_hand.reset();
        banks.subjects.reset();
    }
    // The arrows do not depend on the world and are loaded once. After a failure, the next try
    // comes with the next world change, because of the early return above.
    if (!banks.arrows)
        banks.arrows = load(std::string(draw::kArrowsBank));
}

} // namespace quelvara3_engine::core
