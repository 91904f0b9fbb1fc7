// The 2004 edition's place animations: a slot's speed and named successor
// from its state, the per-frame step, and the end rule that draws an owner's
// next animation by percentage weights with a limit on repeats in a row.
#include "quelvara3_engine/place_anim/slots.h"

#include "quelvara2_engine/game_random.h"
#include "quelvara3_data/tokens.h"
#include "quelvara_base/checked.h"

#include <algorithm>

namespace quelvara3_engine::tide_state {

// Decodes a 2004 slot's speed, weight, repeat limit and successor from the words of its state,
// then steps the view's slots with them. A named successor is first recorded as an entity and
// state index; a second step turns that into a slot index. Stepping passes over the slots twice:
// the first pass turns the clock into frames and marks a finished run with frame -1, the second
// applies the end rule to the marked slots. That rule counts down a pause, draws among the owner's
// animations, or ends the run plainly.
NextAnim next_anim(std::array<std::int32_t, 12> const& state)
{
    std::array<std::uint8_t, 17> text {};
    // The number is text: its first character is the top byte of word 7, and up to sixteen more
    // follow in words 8 to 11, low byte first. Word 7 = 0x3241000C and word 8 = 0x35 give "25".
    text[0] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(state[7]) >> 24);
    for (std::size_t v = 0; v < 4; ++v) {
        auto const word = static_cast<std::uint32_t>(state[8 + v]);
        for (std::size_t b = 0; b < 4; ++b)
            text[1 + 4 * v + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    // The text ends at its first zero byte, as the game's string does.
    auto const end = std::ranges::find(text, std::uint8_t(0));
    std::span<const std::uint8_t> const digits(text.begin(), end);
    return { quelvara3_data::qvl::atoi(digits), text[0] == 0 };
}

} // namespace quelvara3_engine::tide_state

namespace quelvara3_engine::place_anim {

using quelvara_base::log::Level;

namespace {

// The low half as a signed value: 0x0001FFFF gives -1.
std::int32_t low16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// The letter of a state (value 0's low byte) and its successor's (value 7's
// bits 16 to 23).
std::uint8_t letter_of(std::int32_t v0) { return static_cast<std::uint8_t>(v0); }
std::uint8_t successor_letter(std::int32_t v7) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(v7) >> 16); }

// Frames of the run so far: trunc((clock - start - offset) × fps).
// Saturated to 32 bits, so that the sums below cannot overflow.
std::int64_t run_frames(Slot const& s, double clock)
{
    return quelvara_base::to_i32((clock - s.start - s.offset) * double(s.fps));
}

} // namespace

void Slots::set_up_2004(Slot& slot, quelvara2_data::wam::Entity const& entity) const
{
    auto const& v = slot.state;
    slot.frame = v[8] != 0 ? v[8] : -1;
    slot.first_frame = 0;
    std::int32_t const fps = low16(v[7]);
    slot.fps = slot.base_fps = fps > 0 ? fps : kGame3Fps;
    // Integer division, so the offset is in whole seconds: frame 40 at 15 fps gives -2.0, and
    // run_frames then counts from 30. The line above keeps fps positive, so this cannot divide by
    // zero.
    slot.offset = -double(slot.frame / slot.fps);
    slot.weight = low16(v[4]);
    // The high half, with its sign: 0x00020032 is weight 50 with mark 2, 0xFFFF0032 is weight 50
    // with mark -1.
    slot.repeat_mark = v[4] >> 16;
    slot.repeats = 0;
    slot.pause = 0;

    std::uint8_t const letter = successor_letter(v[7]);
    if (letter == 0)
        return;
    slot.keeps_successor = true;
    auto const next = tide_state::next_anim(v);
    // A state naming itself needs no search. This compares the number as read, before an empty
    // text is taken as 1 below.
    if (letter == letter_of(v[0]) && next.number == v[1]) {
        slot.pending_successor = std::pair { slot.entity, slot.state_index };
        return;
    }
    std::int32_t const wanted = next.empty ? 1 : next.number;
    auto const records = entity.state_records();
    // The first record of the same view with that letter and number wins. Without one nothing is
    // pending, yet `keeps_successor` stays set.
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto const& w = records[i].words;
        if (static_cast<std::int32_t>(w[2]) == v[2] && letter_of(static_cast<std::int32_t>(w[0])) == letter
            && static_cast<std::int32_t>(w[1]) == wanted) {
            slot.pending_successor = std::pair { slot.entity, i };
            return;
        }
    }
}

void Slots::resolve_successors()
{
    for (auto& s : m_slots) {
        if (!s.pending_successor)
            continue;
        auto const found = std::ranges::find_if(m_slots, [&](Slot const& o) {
            return o.entity == s.pending_successor->first && o.state_index == s.pending_successor->second;
        });
        // Slots refer to each other by index, so this must run once the slots are in place. A
        // named state that has no slot here is forgotten, and the slot ends as if unchained.
        if (found != m_slots.end()) {
            s.successor = static_cast<std::size_t>(found - m_slots.begin());
            s.chained = true;
        } else {
            s.chained = false;
            s.pending_successor.reset();
        }
    }
}

void Slots::step_2004(std::uint32_t& seed, double clock)
{
    for (auto& s : m_slots) {
        if (!s.visible || s.playing == 0 || !s.animate || s.waiting)
            continue;
        // A run of 30 frames at 15 fps ends once 2 seconds have passed; its clock restarts at
        // once, so that a pause or a repeat is timed from here.
        if (s.limit > 1) {
            auto const frame = run_frames(s, clock);
            s.frame = static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX));
            if (frame >= s.limit || frame == -1) {
                if (frame >= s.limit)
                    s.frame = -1;
                s.start = clock;
                s.offset = 0.0;
            }
        } else if (s.frame > minus_one(s.limit)) {
            s.frame = -1;
        }
    }
    Random const draw = [&seed] { return static_cast<std::int32_t>(quelvara2_engine::next_random(seed)); };
    // A separate pass, since the end rule of one slot also changes others: a slot just handed over
    // to keeps its frame 0 until the next step.
    for (std::size_t j = 0; j < m_slots.size(); ++j) {
        auto const& s = m_slots[j];
        // A slot that paused after a choice has `playing` 0; it is entered
        // too, so that its pause counts down and it plays again.
        bool const paused = m_resume_pauses && s.waiting && s.playing == 0;
        if (s.visible && (s.playing != 0 || paused) && s.frame == -1)
            tide_end(j, draw, clock);
    }
}

void Slots::tide_end(std::size_t j, Random const& random, double clock)
{
    if (j >= m_slots.size())
        return;
    Slot& s = m_slots[j];

    // The call that finds the pause used up sets `pause` to 0 but leaves `waiting` set and
    // `playing` 0, so it neither draws nor ends the run. The next call takes the other branch,
    // plays again and draws.
    if (s.pause != 0) {
        std::int64_t const remaining = std::int64_t(s.limit) - run_frames(s, clock);
        s.pause = static_cast<std::int32_t>(std::clamp<std::int64_t>(remaining, 0, INT32_MAX));
        if (remaining > 0)
            return;
    } else {
        s.waiting = false;
        s.playing = 1;
        s.start = clock;
        s.offset = 0.0;
    }

    bool ended_here = false;
    // Slot j itself passes the test in the loop below, so the candidate list is not empty when its
    // first entry is read.
    if (!s.chained && !s.successor && s.playing != 0 && low16(s.state[4]) >= 1) {
        std::vector<std::size_t> candidates;
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            auto const& c = m_slots[k];
            if (c.owner_kind != s.owner_kind || c.owner_id != s.owner_id || low16(c.state[4]) < 1)
                continue;
            // Past sixteen candidates an error is noted, but the candidate still takes part.
            if (candidates.size() >= kMaxCandidates)
                note(Level::Error, "!!! Erreur !!! MAX_ANIM");
            candidates.push_back(k);
        }

        std::int64_t sum = 0;
        for (auto const k : candidates)
            sum += m_slots[k].weight;
        // Marks of 0 get a default that then stays. Weights adding up to 100 or more leave the
        // heaviest free to repeat (the first of equals); the others, or everyone below 100, get 1.
        if (sum <= 99) {
            for (auto const k : candidates) {
                if (m_slots[k].repeat_mark == 0)
                    m_slots[k].repeat_mark = 1;
            }
        } else if (candidates.size() == 1) {
            if (m_slots[candidates[0]].repeat_mark == 0)
                m_slots[candidates[0]].repeat_mark = -1;
        } else {
            std::size_t heaviest = candidates[0];
            for (auto const k : candidates) {
                if (m_slots[k].weight > m_slots[heaviest].weight)
                    heaviest = k;
            }
            for (auto const k : candidates) {
                if (m_slots[k].repeat_mark == 0)
                    m_slots[k].repeat_mark = k == heaviest ? -1 : 1;
            }
        }

        // Hands over from slot j to candidate k; true when slot j first
        // plays on to its bank's end.
        auto const hand_over = [&](std::size_t k, bool clear_successor) {
            bool left = false;
            if (s.limit != s.sprite_count) {
                s.frame = s.limit;
                s.limit = s.sprite_count;
                left = true;
            }
            s.chained = true;
            s.successor = k;
            Slot& c = m_slots[k];
            c.frame = 0;
            c.limit = c.state[9] != 0 ? minus_one(c.state[9]) : c.sprite_count;
            // The hand-over counts as the first play, so with mark 1 the candidate is refused an
            // immediate replay, and with mark 2 it gets one.
            c.repeats = c.repeat_mark == -1 ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(c.repeats) + 1u);
            // A leftover successor would keep the candidate from drawing when its own run ends.
            if (clear_successor || !c.keeps_successor) {
                c.successor.reset();
                c.chained = false;
            }
            return left;
        };
        auto const reset_after = [&](std::size_t at) {
            for (std::size_t i = at + 1; i < candidates.size(); ++i)
                m_slots[candidates[i]].repeats = 0;
        };

        // Weights 30, 50, 20 and a draw of 62: 62 is not below 30, which leaves 32, and 32 is
        // below 50, so the second is taken. Weights 30 and 20 with a draw of 70 take none.
        std::int64_t g = (random ? random() : 0) % 100;
        bool taken = false;
        for (std::size_t i = 0; i < candidates.size() && !taken; ++i) {
            std::size_t const k = candidates[i];
            Slot& c = m_slots[k];
            if (g >= c.weight) {
                c.repeats = 0;
                g -= c.weight;
                continue;
            }
            if (k == j) {
                if (s.repeat_mark == -1) {
                    s.repeats = 0;
                } else if (s.repeats < s.repeat_mark) {
                    ++s.repeats;
                } else {
                    s.repeats = 0;
                    // This makes g negative, so the next candidate in the list is taken: 10 less a
                    // weight of 40 is -30.
                    g -= s.weight;
                    continue;
                }
            } else {
                ended_here = hand_over(k, false);
            }
            c.waiting = false;
            c.playing = 1;
            c.pause = 0;
            reset_after(i);
            taken = true;
        }

        if (!taken) {
            auto const other = std::ranges::find_if(candidates, [&](std::size_t k) { return k != j; });
            if (sum >= 100 && other != candidates.end()) {
                ended_here = hand_over(*other, true);
                reset_after(static_cast<std::size_t>(other - candidates.begin()));
            } else {
                // The pause lasts as long as one run of the slot, timed from the `start` set
                // above.
                s.pause = s.limit;
                s.waiting = true;
                s.playing = 0;
            }
        }
    }
    if (!ended_here && !s.waiting)
        end_run(j, clock);
}

} // namespace quelvara3_engine::place_anim
