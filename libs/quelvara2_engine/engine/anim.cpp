// The sprite animations of a view: loading, chaining, the tick step with its
// random pauses and choices, drawing and picking, and the frame tables.
#include "quelvara2_engine/engine/anim.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <cstdlib>

namespace quelvara2_engine::engine {

namespace {

// Keeps a view's animations as a flat list of slots, which refer to each other by index, so the
// order of the list must hold once links are set. load fills a slot from a parameter record,
// link_chains turns successors into indices, and step then moves the frames and settles what each
// finished slot does next. draw paints the visible slots into the cube faces and returns the
// rectangles it changed, which restore uses to put the clean pixels back. add_frame and sub_frame
// edit the tables read by slots that do not draw a single current frame, and next_state separately
// follows the text links between state records.
constexpr std::string_view kAnimLog = "quelvara2_engine::anim";
constexpr std::size_t kMaxCandidates = 16;

// The result is an exclusive end: with params[9] = 10 the end is 9, and step plays frames up to 8.
// With 0 and 20 frames the end is 20 and the last frame played is 19.
std::int32_t first_end(std::array<std::int32_t, 12> const& params, std::int32_t count)
{
    return params[9] != 0 ? params[9] - 1 : count;
}

} // namespace

// ---- Loading and chaining ----

void Anim::load(std::string name, Spw spw, std::int32_t kind, std::int32_t id, std::int32_t sprite, std::array<std::int32_t, 12> const& params)
{
    // At 34 slots a further animation is dropped with a warning, and the slots already loaded stay
    // as they are.
    if (slots.size() >= kMaxAnims) {
        quelvara_base::log::warn(kAnimLog, "QvlSpw_load : n>MAX_SPW_VISIBLE ({})", name);
        return;
    }
    std::int32_t const count = spw.frame_count();
    bool visible = params[10] != 0;
    auto shown = std::find_if(show_states.begin(), show_states.end(), [&](ShowState const& s) { return s.id == id && s.kind == kind; });
    // A recorded show state overrides the parameter record's visibility, except state 2, which
    // leaves that choice to params[10]. When the state asks for showing but a slot of the same id
    // and kind is already visible, the new one starts hidden, so two animations of one entity are
    // not shown together.
    if (shown != show_states.end() && shown->state != 2) {
        visible = shown->state != 0;
        if (visible && std::any_of(slots.begin(), slots.end(), [&](AnimSlot const& s) { return s.id == id && s.kind == kind && s.visible; }))
            visible = false;
    }
    // The frame table holds signed bytes, so 127 is the highest frame it can name. Mode 1 does not
    // read the table and has no such limit. The slot is loaded either way.
    if (params[11] != 1 && count > 127)
        quelvara_base::log::warn(kAnimLog, "nbframe>MAX_FRAME_TAB for {} ({})", count, name);
    AnimSlot slot { .origin = std::nullopt, .successor = std::nullopt, .name = std::move(name), .spw = std::move(spw) };
    slot.params = params;
    slot.frames.fill(kFreeFrame);
    slot.kind = kind;
    slot.id = id;
    slot.frame = params[8];
    slot.end = first_end(params, count);
    slot.count = count;
    slot.restart = params[8];
    slot.click = params[6];
    slot.mode = params[11];
    slot.sprite = sprite;
    // |value 5| of the most negative value does not fit 32 bits: the
    // magnitude is taken in 64 bits and capped.
    slot.pause = static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(std::int64_t(params[5])), INT32_MAX));
    slot.visible = visible;
    slots.push_back(std::move(slot));
}

// Needs origin, successor and chained to be filled in first, since load leaves both references
// empty and chained false. The first slot whose origin equals the successor wins. Without a match
// the link stays -1 while chained stays true, and step then hides the slot at its end and shows
// nothing in its place.
void Anim::link_chains()
{
    for (auto& s : slots) {
        if (!s.successor || !s.chained)
            continue;
        s.link = -1;
        for (std::size_t j = 0; j < slots.size(); ++j) {
            if (slots[j].origin == s.successor) {
                s.link = static_cast<std::int32_t>(j);
                break;
            }
        }
    }
}

// Only the record changes here. Slots that are already loaded keep their visibility, because load
// is what reads these records.
void Anim::set_show_state(std::int32_t id, std::int32_t state, std::int32_t kind)
{
    for (auto& s : show_states) {
        if (s.id == id && s.kind == kind) {
            s.state = state;
            return;
        }
    }
    show_states.push_back({ id, state, kind });
}

// ---- The tick ----

void Anim::random_choice(std::size_t i, std::uint32_t& seed, bool& done, bool& to_handover)
{
    auto& s = slots[i];
    std::vector<std::pair<std::size_t, std::int32_t>> candidates;
    for (std::size_t j = 0; j < slots.size(); ++j) {
        if (slots[j].id == s.id && slots[j].params[4] > 0) {
            // The limit only brings a warning; further candidates still take part in the draw.
            if (candidates.size() >= kMaxCandidates)
                quelvara_base::log::warn(kAnimLog, "Erreur MAX_ANIM dans ChoixAnimSpw");
            candidates.emplace_back(j, slots[j].params[4]);
        }
    }
    if (candidates.empty())
        return;
    advance_seed(seed);
    // The masked value is at most 1022, and multiplying by 6554 and shifting by 16 divides it by
    // about ten. That can reach 102, hence the cap at 100.
    std::int32_t const f = std::min<std::int32_t>(100, std::int32_t((((seed >> 16) & 0x3FEu) * 6554u) >> 16));
    std::int64_t sum = 0;
    std::optional<std::size_t> chosen;
    for (auto [j, weight] : candidates) {
        sum += weight;
        // The weights act as percentages added up in slot order. With weights 30 and 70, a draw of
        // 45 passes over the first (30) and takes the second (100). If the weights add up to less
        // than the draw, nothing is chosen.
        if (sum >= f) {
            chosen = j;
            break;
        }
    }
    if (!chosen)
        return;
    if (*chosen == i) {
        s.frame = 0;
        return;
    }
    std::int32_t const e = s.end;
    std::int32_t const n = s.count;
    // An end short of the frame count means the slot has been looping over its first part. The
    // remaining frames are played once before the handover: with end 9 and 20 frames it goes on
    // from 9 to 19, and the link set below takes effect when it finishes again.
    if (e != n) {
        s.frame = e;
        s.end = n;
    }
    s.chained = true;
    s.link = static_cast<std::int32_t>(*chosen);
    auto& t = slots[*chosen];
    // The follower may still carry the link of its own earlier handover. Left in place, it would
    // keep step from making a new choice when the follower finishes, as that needs a link of -1.
    t.link = -1;
    t.chained = false;
    t.frame = 0;
    t.end = first_end(t.params, t.count);
    if (e != n)
        done = true;
    else
        to_handover = true;
}

std::pair<bool, std::int32_t> Anim::step(std::uint32_t& seed)
{
    // Frames advance in a first pass and finished slots are settled in a second, so a slot
    // revealed by a handover is not also advanced in the same tick. The reported frame can be -1,
    // when the watched animation has just finished, and the last visible, running slot with that
    // id decides it.
    std::pair<bool, std::int32_t> result { false, 0 };
    for (auto& s : slots) {
        if (!s.visible || !s.running)
            continue;
        if (s.frame < 0)
            s.frame = -1;
        else if (s.frame < s.end - 1)
            s.frame += 1;
        else
            s.frame = -1;
        if (watched && s.id == *watched)
            result = { true, s.frame };
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto& s = slots[i];
        if (!s.visible || s.frame != -1)
            continue;
        std::int64_t const magnitude = std::llabs(std::int64_t(s.params[5]));
        if (s.params[5] != 0) {
            // While the pause counts down the frame stays at -1, so the slot comes back here on
            // each tick until it reaches zero.
            if (s.pause > 0) {
                --s.pause;
                continue;
            }
            advance_seed(seed);
            std::int64_t const draw = std::int64_t((seed >> 16) & 0x7FFFu);
            // This draws the length of the next pause, not of the one just finished. With
            // params[5] = -30 the magnitude is 30, and a draw of 16384 gives 10 + 15 = 25 ticks;
            // the range is 10 to 40. The first pause, set by load, is the plain magnitude.
            s.pause = static_cast<std::int32_t>(std::min<std::int64_t>(10 + magnitude * draw / 32767, INT32_MAX));
        }
        bool to_handover = false;
        if (s.link == -1 && s.params[4] >= 1) {
            bool done = false;
            random_choice(i, seed, done, to_handover);
            if (done)
                continue;
        }
        if (!to_handover && s.link == -1 && !s.chained) {
            if (s.params[9] == -1) {
                s.visible = false;
            } else {
                s.frame = s.restart;
                if (s.params[9] != 0)
                    s.end = s.params[9];
            }
            continue;
        }
        if (s.link != -1 || s.chained) {
            s.visible = false;
            // A link outside the list still hides this slot but reveals nothing.
            if (s.link >= 0 && static_cast<std::size_t>(s.link) < slots.size()) {
                auto& t = slots[static_cast<std::size_t>(s.link)];
                t.visible = true;
                t.frame = s.restart;
            }
        }
    }
    return result;
}

// ---- Drawing and picking ----

DrawResult Anim::draw(Faces& faces, Pick const& pick, bool want_hit) const
{
    DrawResult out;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto const& s = slots[i];
        if (!s.visible)
            continue;
        std::vector<std::int32_t> frames;
        if (s.mode == 1) {
            // Mode 1 shows one frame; otherwise all frames in the table are drawn in table order,
            // up to the first free entry.
            frames.push_back(s.frame);
        } else {
            for (auto f : s.frames) {
                if (f == kFreeFrame)
                    break;
                if (f != kSkipFrame)
                    frames.push_back(f);
            }
        }
        if (frames.empty())
            continue;
        bool under_point = false;
        for (auto f : frames) {
            if (pick.active && s.click != 0) {
                if (auto box = s.spw.face_box(f, pick.face); box && box->width != 0 && box->rows != 0) {
                    // The left and top edges are excluded and the right and bottom ones included:
                    // a box at x 100 with width 20 covers pick.x from 101 to 120.
                    bool const inside = box->x < pick.x && pick.x <= box->x + box->width && box->y < pick.y && pick.y <= box->y + box->rows;
                    if (inside && s.kind >= 1 && s.kind <= 4) {
                        out.cursor = (s.kind % 2 == 1) ? 2 : 1;
                        under_point = true;
                    }
                }
            }
            // The pick test comes before this, so a blinking sprite can still be pointed at on the
            // even ticks when it is not drawn.
            if (s.blink != 0 && tick % 2 == 0)
                continue;
            for (std::uint32_t face = 0; face < 6; ++face) {
                auto box = s.spw.face_box(f, face);
                if (!box || box->width == 0 || box->rows == 0)
                    continue;
                auto& target = faces[face];
                if (target.size() < quelvara2_data::spw::kFacePixels)
                    continue;
                if (s.spw.draw(f, face, target, { 0, 512, 0, 512 }, blend))
                    out.drawn.push_back({ static_cast<std::uint8_t>(face), *box });
            }
        }
        // A hit goes only to a slot that is itself under the point, never to
        // a later clickable slot after an earlier one set the cursor.
        if (under_point && want_hit && !out.hit && s.click > 0) {
            out.hit = true;
            out.hit_index = i;
        }
    }
    return out;
}

void restore(Faces& work, Faces const& clean, std::span<const FaceRect> rects)
{
    constexpr std::size_t kSide = 512;
    for (auto const& r : rects) {
        if (r.face >= 6)
            continue;
        auto& dst = work[r.face];
        auto const& src = clean[r.face];
        if (dst.size() < kSide * kSide || src.size() < kSide * kSide)
            continue;
        // Rectangles are cut at the face's edge: x 500 with width 30 copies columns 500 to 511.
        // One that starts beyond the edge copies nothing.
        std::size_t const y_end = std::min<std::size_t>(std::size_t(r.box.y) + r.box.rows, kSide);
        std::size_t const x_end = std::min<std::size_t>(std::size_t(r.box.x) + r.box.width, kSide);
        for (std::size_t y = r.box.y; y < y_end; ++y)
            for (std::size_t x = r.box.x; x < x_end; ++x)
                dst[y * kSide + x] = src[y * kSide + x];
    }
}

// ---- Frame tables ----

bool Anim::add_frame(std::int32_t id, std::int32_t frame)
{
    bool any = false;
    bool last_full = false;
    for (auto& s : slots) {
        if (s.id != id)
            continue;
        any = true;
        auto free = std::find(s.frames.begin(), s.frames.end(), kFreeFrame);
        last_full = free == s.frames.end();
        if (!last_full)
            *free = static_cast<std::int8_t>(frame);
    }
    if (!any) {
        quelvara_base::log::warn(kAnimLog, "AddSpwToFrameTab impossible for - non trouvé - :{}", id);
        return false;
    }
    if (last_full) {
        quelvara_base::log::warn(kAnimLog, "AddSpwToFrameTab impossible - Trop d'entrée - for :{}", id);
        return false;
    }
    return true;
}

bool Anim::sub_frame(std::int32_t id, std::int32_t frame)
{
    auto s = std::find_if(slots.begin(), slots.end(), [&](AnimSlot const& a) { return a.id == id; });
    if (s == slots.end())
        return true;
    auto used_end = std::find(s->frames.begin(), s->frames.end(), kFreeFrame);
    std::size_t const used = static_cast<std::size_t>(used_end - s->frames.begin());
    std::optional<std::size_t> last_equal;
    for (std::size_t k = 0; k < used; ++k)
        if (std::int32_t(s->frames[k]) == frame)
            last_equal = k;
    if (!last_equal) {
        quelvara_base::log::warn(kAnimLog, "SubSpwToFrameTab impossible !! for :{} {}", id, frame);
        return false;
    }
    // The last used entry fills the gap, because draw stops at the first free entry and would lose
    // whatever lay behind a hole. Taking 5 out of 5, 3, 7 leaves 7, 3, so the order can change. A
    // match was found, so used is at least 1 here.
    s->frames[*last_equal] = s->frames[used - 1];
    s->frames[used - 1] = kFreeFrame;
    return true;
}

// ---- State chains ----

std::optional<std::size_t> next_state(std::span<const StateRecord> records, StateRecord const& current)
{
    auto const& text = current.next;
    if (text[0] == 0)
        return std::nullopt;
    std::uint8_t const letter = text[0];
    std::int32_t number = 1;
    if (text[1] != 0) {
        std::size_t p = 1;
        auto space = [](std::uint8_t c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; };
        while (p < text.size() && space(text[p]))
            ++p;
        bool negative = false;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
            negative = text[p] == '-';
            ++p;
        }
        std::int64_t value = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            // Capping at each digit keeps a long number from overflowing and lets the negated
            // value fit 32 bits.
            value = std::min<std::int64_t>(value * 10 + (text[p] - '0'), INT32_MAX);
            ++p;
        }
        number = static_cast<std::int32_t>(negative ? -value : value);
    }
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].letter == letter && records[i].number == number)
            return i;
    return std::nullopt;
}

} // namespace quelvara2_engine::engine
