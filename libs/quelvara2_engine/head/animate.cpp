// Head animation: moods and mouths blended from morph targets, game 3's eyes
// and poses, and the C path's node update.
#include "quelvara2_engine/head/head.h"

#include "quelvara2_engine/camera/precision.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quelvara2_engine::head {

namespace {

using camera::Fpu;


// Blends a head's vertices toward named morph targets, pastes eye pictures into its texture, and
// turns node tracks into world transforms. The mouth methods write a target's name into key, then
// copy_target sets the vertices to it or lerp_key moves them part of the way, so the order of
// these steps shapes the face. For the skeleton, pose writes local transforms and clears the
// updated flags, after which update computes each world transform once, parents first. The
// arithmetic goes through Fpu and nr, whose placement is part of the result.
constexpr char kMouthLetters[] = "diaobsv";
constexpr char kQ3Letters[] = "siaeownp";
// The f32 nearest 1/32767.
constexpr double kRandomScale = 3.0518509447574615e-05;

// Copies a picture's rows over a working texture, top-left aligned.
template<class T>
void paste(std::vector<T>& dst, std::uint32_t dst_width, std::uint32_t dst_height, std::vector<T> const& src, std::uint32_t src_width,
    std::uint32_t src_height)
{
    std::uint32_t const rows = std::min(src_height, dst_height), cols = std::min(src_width, dst_width);
    for (std::uint64_t r = 0; r < rows; ++r) {
        std::uint64_t const s = r * src_width, d = r * dst_width;
        // A picture with fewer pixels than its stated size is pasted up to its last complete row.
        // The 64-bit offsets keep row × width from wrapping.
        if (s + cols > src.size() || d + cols > dst.size())
            break;
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(s), cols, dst.begin() + static_cast<std::ptrdiff_t>(d));
    }
}

} // namespace

// ---- Shared with the game-2 blinking ----

void paste_picture(Head& h, Tga const& picture)
{
    paste(h.pixels, h.texture_size[0], h.texture_size[1], picture.pixels, picture.width, picture.height);
}

void Head::set_mood(std::string& key, std::uint32_t mood)
{
    // Only the first decimal digit is written, so the key keeps its length; a key too short for a
    // mood byte stays as it is.
    if (key.size() > 3)
        key[3] = std::to_string(mood)[0];
}

void Head::lerp_key(double fr)
{
    // A key without a target leaves the vertices untouched, so callers need not check that a name
    // exists.
    auto it = morphs.find(key);
    if (it == morphs.end())
        return;
    Fpu const f(fpu);
    auto const& target = it->second;
    std::size_t const n = std::min(vertices.size(), target.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto& [x, y, z] = vertices[i];
        auto const [tx, ty, tz] = target[i];
        // x passes through nr once, at the end, while y and z do so after each operation. Making
        // the three alike can change the last bits of a vertex.
        x = nr(f, f.add(x, f.mul(fr, f.sub(tx, x))));
        y = nr(f, f.add(y, nr(f, f.mul(fr, nr(f, f.sub(ty, y))))));
        z = nr(f, f.add(z, nr(f, f.mul(fr, nr(f, f.sub(tz, z))))));
    }
}

namespace {

void copy_target(Head& h)
{
    auto it = h.morphs.find(h.key);
    if (it == h.morphs.end())
        return;
    std::size_t const n = std::min(h.vertices.size(), it->second.size());
    std::copy_n(it->second.begin(), n, h.vertices.begin());
}

// Byte 5 of a game-2 key holds the mouth letter; shorter keys (which the
// games' data never has) keep their shape.
void set_letter(std::string& key, char letter)
{
    if (key.size() > 5)
        key[5] = letter;
}

} // namespace

void Head::mouth(std::uint32_t mood, std::array<float, 7> const& weights)
{
    Fpu const f(fpu);
    set_mood(key, mood);
    set_letter(key, 'a');
    copy_target(*this);
    double sum = 0;
    for (std::size_t k = 0; k < 7; ++k) {
        double const w = weights[k];
        // Written as a negation so that NaN is skipped too; the sum used as divisor below
        // therefore stays positive.
        if (!(w > 0))
            continue;
        set_letter(key, kMouthLetters[k]);
        sum = nr(f, f.add(sum, w));
        // Dividing by the running sum makes the successive blends a weighted mean. Weights 1 and 3
        // first move fully (1/1) to the first target, then 3/4 of the way to the second, leaving
        // shares of 0.25 and 0.75. The 'a' shape copied above shows when no weight is positive.
        lerp_key(nr(f, f.div(w, sum)));
    }
}

void Head::idle_mouth(std::uint32_t mood, std::uint32_t& random)
{
    Fpu const f(fpu);
    double const g = f.add(idle_phase, idle_step);
    idle_phase = nr(f, g);
    // The test uses the sum before nr. With a step of 0.25, a phase of 0.75 reaches 1, wraps to 0
    // and picks a new letter; between wraps the letter stays in key.
    if (g >= 1) {
        idle_phase = nr(f, f.sub(g, 1.0));
        double const r = next_random(random);
        double const b = f.mul(f.mul(r, kRandomScale), 6.0);
        // NaN and out-of-range values are dealt with before the cast, which would be undefined for
        // them. A draw of 16384 gives about 3.0001, index 3, the letter 'o'.
        std::size_t index = (std::isnan(b) || b < 0) ? 0 : static_cast<std::size_t>(std::min(b, 8.0));
        set_letter(key, index < 7 ? kMouthLetters[index] : 'a');
    }
    set_mood(key, mood);
    // The vertices are not reset first, so repeated calls ease the mouth from its present shape
    // toward the target.
    lerp_key(idle_step);
}

void Head::mouth_q3(std::int32_t expression, std::optional<std::array<float, 9>> const& weights, std::array<float, 9> const& fractions)
{
    if (!q3)
        return;
    std::string const name = q3->name;
    std::string const base = expression != 0 ? name + "-h" + std::to_string(expression) : name + "-base";
    // Without weights the face returns to the plain base, whatever the expression.
    if (!weights) {
        key = name + "-base";
        copy_target(*this);
        return;
    }
    key = base;
    copy_target(*this);
    for (std::size_t k = 0; k < 8; ++k) {
        // The weight only switches a target on; how far the vertices move comes from fractions.
        if ((*weights)[k] != 0 || std::isnan((*weights)[k])) {
            key = name + "-" + kQ3Letters[k];
            lerp_key(fractions[k]);
        }
    }
    // Entry 8 has no letter: it pulls the blended face back toward the base, so it has to follow
    // the other eight.
    if ((*weights)[8] != 0 || std::isnan((*weights)[8])) {
        key = base;
        lerp_key(fractions[8]);
    }
}

void Head::eyes_q3(std::uint32_t& random)
{
    if (!q3)
        return;
    Fpu const f(fpu);
    double const r = next_random(random);
    // The timer scales the draw, so a change soon after a reset is out of reach: at 0.05 a draw of
    // up to 32767 gives at most about 0.05, far below every threshold.
    double const o = nr(f, f.mul(f.mul(q3->eye_timer, r), kRandomScale));
    enum class Pic { None, Closed, Half, Right, Left, Open };
    auto const gt = [&](float c) { return o > static_cast<double>(c); };
    Pic pic = Pic::None;
    bool reset = false;
    switch (q3->eye_state) {
    case 0:
        // Thresholds are tried from the highest down: 0.95 fails the first, passes 0.94 and looks
        // right.
        if (gt(0.96f)) {
            q3->eye_state = 1, pic = Pic::Closed, reset = true;
        } else if (gt(0.94f)) {
            q3->eye_state = 3, pic = Pic::Right, reset = true;
        } else if (gt(0.92f)) {
            q3->eye_state = 3, pic = Pic::Left, reset = true;
        }
        break;
    // States 1 and 2 move on without a threshold, so a blink shows closed, half and open on three
    // successive calls.
    case 1: q3->eye_state = 2, pic = Pic::Half; break;
    case 2: q3->eye_state = 0, pic = Pic::Open; break;
    case 3:
        if (gt(0.95f)) {
            q3->eye_state = 0, pic = Pic::Open, reset = true;
        } else if (gt(0.75f)) {
            q3->eye_state = 1, pic = Pic::Closed, reset = true;
        }
        break;
    default: break;
    }
    // The reset precedes the increment, so a call that resets leaves the timer at 0.05.
    if (reset)
        q3->eye_timer = 0;
    if (q3->eye_timer < 1)
        q3->eye_timer = f.narrow(f.add(q3->eye_timer, static_cast<double>(0.05f)));
    Tga const* p16 = nullptr;
    std::size_t map = 0; // 0: the texture, else x888 maps[map - 1]
    switch (pic) {
    case Pic::None: return;
    case Pic::Closed: p16 = eyes_closed ? &*eyes_closed : nullptr, map = 1; break;
    case Pic::Half: p16 = eyes_half ? &*eyes_half : nullptr, map = 2; break;
    case Pic::Right: p16 = q3->eyes_right ? &*q3->eyes_right : nullptr, map = 3; break;
    case Pic::Left: p16 = q3->eyes_left ? &*q3->eyes_left : nullptr, map = 4; break;
    case Pic::Open: p16 = &texture, map = 0; break;
    }
    // The eye state has already advanced; a missing picture merely leaves both textures as they
    // were.
    if (!p16)
        return;
    paste_picture(*this, *p16);
    if (x888) {
        Tga32 const* p32 = map == 0 ? &x888->texture : (x888->maps[map - 1] ? &*x888->maps[map - 1] : nullptr);
        if (p32)
            paste(x888->pixels, texture_size[0], texture_size[1], p32->pixels, p32->width, p32->height);
    }
}

void Head::pose(std::int32_t frame)
{
    double const t = static_cast<float>(frame);
    for (std::size_t i = 0; i < nodes.size() && i < tracks.size(); ++i) {
        if (!tracks[i])
            continue;
        auto v = eval_track(fpu, *tracks[i], t);
        // A part the track does not yield keeps the node's earlier value.
        if (v.rotation)
            nodes[i].rotation = *v.rotation;
        if (v.position)
            nodes[i].position = *v.position;
        if (v.scale)
            nodes[i].scale = *v.scale;
    }
    // Nodes without a track are cleared too, since a parent may have moved; a flag left set would
    // make update keep the old world transform.
    for (auto& n : nodes)
        n.updated = false;
}

void Head::update(std::size_t i)
{
    // Parents come before their children, so the walk up ends; a parent
    // index that breaks this is taken as no parent.
    if (i >= nodes.size() || nodes[i].updated)
        return;
    Node& n = nodes[i];
    if (!n.parent || *n.parent >= i) {
        n.world_rotation = n.rotation;
        n.world_position = n.position;
        n.world_scale = n.scale;
        n.updated = true;
        return;
    }
    update(*n.parent);
    Fpu const f(fpu);
    Node const& p = nodes[*n.parent];
    auto const [px, py, pz, pw] = p.world_rotation;
    auto const [bx, by, bz] = p.world_position;
    double const c = p.world_scale;
    auto const [lx, ly, lz] = n.position;
    n.world_rotation = qmul(fpu, p.world_rotation, n.rotation);
    // Scales the local position by the parent, then rotates it by the parent's quaternion: D, E, A
    // and B are the half product, and the lines below multiply by the conjugate and add the
    // parent's position. With no rotation, scale 2 and parent (10, 0, 0), a child at (1, 2, 3)
    // lands at (12, 4, 6).
    double const X = nr(f, f.mul(c, lx)), Y = nr(f, f.mul(c, ly)), Z = f.mul(c, lz);
    double const A = nr(f, f.add(f.mul(px, Y), f.sub(f.mul(pw, Z), f.mul(X, py))));
    double const B = f.add(f.mul(px, X), f.add(f.mul(Z, pz), f.mul(Y, py)));
    double const D = nr(f, f.add(f.mul(Z, py), f.sub(f.mul(pw, X), f.mul(Y, pz))));
    double const E = nr(f, f.add(f.mul(X, pz), f.sub(f.mul(pw, Y), f.mul(px, Z))));
    n.world_position = {
        nr(f, f.add(bx, nr(f, f.sub(f.add(f.mul(A, py), f.add(f.mul(px, B), f.mul(pw, D))), f.mul(E, pz))))),
        nr(f, f.add(by, nr(f, f.sub(f.add(f.mul(B, py), f.add(f.mul(D, pz), f.mul(pw, E))), f.mul(px, A))))),
        nr(f, f.add(bz, f.sub(f.add(f.mul(px, E), f.add(f.mul(B, pz), f.mul(pw, A))), f.mul(D, py)))),
    };
    double const s = f.mul(c, n.scale);
    // A zero product becomes 1, so nodes below this one do not collapse onto its position.
    n.world_scale = s == 0 ? 1.0 : nr(f, s);
    n.updated = true;
}

} // namespace quelvara2_engine::head
