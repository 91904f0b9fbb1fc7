// The rat maze's trajectories and rules.
#include "quelvara_engine/puzzles/rat_rules.h"

#include "quelvara_base/checked.h"

#include <bit>
#include <cstring>

namespace quelvara_engine::puzzle {

using namespace rat;

namespace {

// Keeps the whole rat maze state in one little-endian byte block and steps it frame by frame. The
// constructor fills the block from constant tables, and reset rewinds the records while leaving
// the rat, the hourglass level and the started flag as they are. clicks turns the pointer into
// state bytes and frames, update_record then advances a single record according to its mode, and
// animate_rat advances the rat's current pose. Besides the block they share trigger, which record
// 0's clock raises and record 18 consumes, and outcome. Slot::parse stands apart and decodes one
// trajectory file.
float float_at(std::span<const std::uint8_t> b, std::size_t at)
{
    std::uint32_t v = std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
        | std::uint32_t(b[at + 3]) << 24;
    return std::bit_cast<float>(v);
}

// One row of starting values; the row's index becomes the record number. link is the index of a
// partner record or -1. clicks follows the links of records 1, 2, 4, 5, 6, 8 and 9 without testing
// them, so these must stay valid indices.
struct InitialRecord {
    std::int16_t mode, x, y, first, last, frame, link, sound;
};

// Frame ranges include both ends and follow one another from 0 to 210 without gaps, so a frame
// past a record's last one belongs to the next record. That is why the animations clamp or wrap.
constexpr std::array<InitialRecord, kRatRecords> kInitial { {
    { 2, 321, 355, 0, 63, 0, -1, -1 },
    { 0, 57, 6, 64, 65, 64, 11, 1 },
    { 0, 60, 38, 66, 67, 66, 12, 2 },
    { 3, 30, 60, 68, 79, 68, -1, 3 },
    { 0, 60, 218, 80, 81, 80, 15, 4 },
    { 0, 59, 250, 82, 83, 82, 16, 5 },
    { 0, 58, 299, 84, 85, 84, 17, 6 },
    { 0, 538, 97, 86, 87, 86, 19, 7 },
    { 0, 539, 212, 88, 89, 88, 14, 8 },
    { 0, 541, 275, 90, 91, 90, 20, 9 },
    { 2, 550, 344, 92, 98, 92, 0, 0 },
    { 0, 109, 0, 99, 100, 99, -1, -1 },
    { 0, 163, 18, 101, 102, 101, -1, -1 },
    { 0, 367, 87, 103, 104, 103, -1, -1 },
    { 0, 361, 189, 105, 106, 105, -1, -1 },
    { 0, 302, 221, 107, 108, 107, -1, -1 },
    { 3, 207, 217, 109, 116, 109, -1, -1 },
    { 1, 146, 275, 117, 118, 117, -1, -1 },
    { 0, 462, 174, 119, 121, 120, -1, -1 },
    { 1, 430, 100, 122, 185, 122, -1, -1 },
    { 2, 338, 249, 186, 195, 186, -1, -1 },
    { 2, 132, 70, 196, 199, 196, -1, -1 },
    { 1, 315, 430, 200, 201, 200, -1, -1 },
    { 1, 177, 362, 202, 203, 202, -1, -1 },
    { 1, 413, 361, 204, 205, 204, -1, -1 },
    { 0, 260, 102, 206, 206, 206, -1, -1 },
    { 0, 118, 356, 207, 207, 207, -1, -1 },
    { 0, 432, 355, 208, 208, 208, -1, -1 },
    { 0, 334, 46, 209, 209, 209, -1, -1 },
    { 0, 336, 11, 210, 210, 210, -1, -1 },
} };
// Initial state bytes of records 0, 18 and 19 (the others are 0).
constexpr std::array<std::uint8_t, 3> kInitialStates { 1, 2, 1 };

// First, last and current frame of each pose. Seven entries of 6 bytes fill 0x2BA up to 0x2E4,
// exactly where kRatMode begins, so an eighth entry would overwrite the rat's fields. Pose 0
// starts on its last frame, so its first step wraps to 0.
constexpr std::array<std::array<std::int16_t, 3>, 7> kPoses { {
    { 0, 3, 3 }, { 4, 7, 4 }, { 8, 11, 8 }, { 12, 15, 12 }, { 16, 19, 16 }, { 20, 23, 20 }, { 24, 31, 24 },
} };

} // namespace

// The layout is a 16-bit count N, N pose bytes, N floats for x, then N floats for y. With N = 3
// the file needs 29 bytes, the xs start at offset 5 and the ys at 17. Extra bytes at the end are
// ignored, and a count of 0 gives an empty slot rather than none.
std::optional<Slot> Slot::parse(std::span<const std::uint8_t> b)
{
    if (b.size() < 2 || (b[1] & 0x80) != 0)
        return std::nullopt;
    std::size_t const n = std::size_t(b[0]) | std::size_t(b[1]) << 8;
    // This one test covers every float_at call below, which does no bounds check of its own.
    if (b.size() < 2 + 9 * n)
        return std::nullopt;
    Slot s;
    s.poses.assign(b.begin() + 2, b.begin() + 2 + static_cast<std::ptrdiff_t>(n));
    s.xs.resize(n);
    s.ys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.xs[i] = float_at(b, 2 + n + 4 * i);
        s.ys[i] = float_at(b, 2 + 5 * n + 4 * i);
    }
    return s;
}

// The block starts zeroed, so only nonzero or notable fields need writing. Among the update bytes
// only record 10's becomes 1 here; the held-button loop in clicks therefore skips the other levers
// until reset has set theirs.
RatRules::RatRules()
{
    m_block[0] = 5;
    for (std::size_t k = 0; k < kRatRecords; ++k) {
        auto const& r = kInitial[k];
        set_rs(k, kNumber, static_cast<std::int16_t>(k));
        set_rs(k, kMode, r.mode);
        set_rs(k, kX, r.x);
        set_rs(k, kY, r.y);
        set_rs(k, kFirst, r.first);
        set_rs(k, kLast, r.last);
        set_rs(k, kFrame, r.frame);
        set_rs(k, kLink, r.link);
        set_rs(k, kCounter, 0);
        set_rs(k, kSound, r.sound);
    }
    set_rb(0, kState, kInitialStates[0]);
    set_rb(10, kUpdate, 1);
    set_rb(18, kState, kInitialStates[1]);
    set_rb(19, kState, kInitialStates[2]);
    for (std::size_t p = 0; p < kPoses.size(); ++p)
        for (std::size_t j = 0; j < 3; ++j)
            set_i16(kPoseTable + 6 * p + 2 * j, kPoses[p][j]);
    set_u8(kRatMode, 0);
    // 0x68 lies beyond the seven poses. animate_rat would find its entry at offset 698 + 6 * 104 =
    // 1322, where the constructor leaves zeros, and would keep its frame at 0.
    set_u8(kRatPose, 0x68);
    set_f(kRatX, 40.0f);
    set_f(kRatY, 0.0f);
    set_u8(kRatsLeft, 5);
    set_f(kHourglassLevel, 0.0f);
    set_u32(kHourglassStep, kHourglassStepBits);
    set_u32(kPendulumDirection, 1);
}

std::int16_t RatRules::i16(std::size_t at) const
{
    return static_cast<std::int16_t>(m_block[at] | m_block[at + 1] << 8);
}

void RatRules::set_i16(std::size_t at, std::int16_t v)
{
    auto u = static_cast<std::uint16_t>(v);
    m_block[at] = static_cast<std::uint8_t>(u);
    m_block[at + 1] = static_cast<std::uint8_t>(u >> 8);
}

std::uint32_t RatRules::u32(std::size_t at) const
{
    return std::uint32_t(m_block[at]) | std::uint32_t(m_block[at + 1]) << 8 | std::uint32_t(m_block[at + 2]) << 16
        | std::uint32_t(m_block[at + 3]) << 24;
}

void RatRules::set_u32(std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        m_block[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

float RatRules::f(std::size_t at) const { return std::bit_cast<float>(u32(at)); }

void RatRules::set_f(std::size_t at, float v) { set_u32(at, std::bit_cast<std::uint32_t>(v)); }

// The loop gives every record the same defaults and the lines after it make the exceptions, so the
// order matters. Positions, modes, links, sounds and counters are left alone.
void RatRules::reset()
{
    for (std::size_t k = 0; k < kRatRecords; ++k) {
        set_rb(k, kLayer, 0);
        set_rb(k, kUpdate, 1);
        set_rb(k, kState, 0);
        set_rs(k, kFrame, rs(k, kFirst));
    }
    set_rb(0, kUpdate, 0);
    set_rb(0, kState, 1);
    set_rb(10, kUpdate, 1);
    set_rb(18, kState, 2);
    set_rb(19, kUpdate, 1);
    set_rb(19, kState, 1);
    for (std::size_t k : { 25, 26, 27 })
        set_rb(k, kLayer, 1);
    set_u32(kPendulumHeld, 0);
    // The hourglass level survives a reset, so record 10 takes its frame from the level. This must
    // come after the loop, which has just set it to the first frame.
    set_rs(10, kFrame, quelvara_base::saturate_cast<std::int16_t>(f(kHourglassLevel)));
    set_u32(kHourglassStep, kHourglassStepBits);
}

// All bounds are exclusive and the left side reaches 10 pixels further out. Record 7 at (538, 97)
// with a 60 by 30 box accepts x from 529 to 597 and y from 98 to 126.
bool RatRules::in_box(std::size_t k, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const
{
    std::int32_t const bx = rs(k, kX), by = rs(k, kY);
    return bx - 10 < x && x < bx + width && by < y && y < by + height;
}

// clicked drives the one-time actions: leaving, the direction switch and two sounds. held drives
// the levers on each frame the button is down, and a frame without it lets them spring back. One
// call may do both the clicked and the held part.
void RatRules::clicks(std::int32_t x, std::int32_t y, bool clicked, bool held, std::vector<std::int32_t>& sounds)
{
    bool const over = u8(kOver) != 0;
    auto link = [&](std::size_t k) { return static_cast<std::size_t>(rs(k, kLink)); };
    if (clicked) {
        // The exit margins do not overlap the buttons: the rightmost box, record 9 at x 541,
        // accepts x up to 600.
        if (x < 10 || x > 600)
            outcome = kRatExit;
        auto button = [&](std::size_t k) { return in_box(k, x, y, 60, 30) && !over && rb(k, kUpdate) == 1; };
        if (button(7)) {
            sounds.push_back(rs(7, kSound));
            // Record 19's state is its direction in update_record, 1 forward and 2 backward, and
            // record 7's frame shows which one is set.
            if (rb(19, kState) == 1) {
                set_rb(19, kState, 2);
                set_rs(7, kFrame, rs(7, kLast));
            } else {
                set_rb(19, kState, 1);
                set_rs(7, kFrame, rs(7, kFirst));
            }
        }
        // Records 9 and 6 only sound here, once per click; their movement is in the held part,
        // which repeats every frame.
        if (button(9))
            sounds.push_back(rs(9, kSound));
        if (button(6))
            sounds.push_back(rs(6, kSound));
    }
    if (held) {
        for (std::size_t k = 1; k <= 10; ++k) {
            // The state test keeps a lever that is already working from firing, and sounding,
            // again on the next held frame.
            if (!in_box(k, x, y, 50, 30) || over || rb(k, kUpdate) != 1 || rb(k, kState) != 0)
                continue;
            std::int16_t const sound = rs(k, kSound);
            switch (k) {
            // These levers and their partners stay on their last frame while held; the branch for
            // a released button clears both.
            case 1: case 2: case 4: case 8:
                if (sound < 25)
                    sounds.push_back(sound);
                set_rb(k, kState, 1);
                set_rs(k, kFrame, rs(k, kLast));
                set_rb(link(k), kState, 1);
                set_rs(link(k), kFrame, rs(link(k), kLast));
                break;
            case 3:
                if (sound < 25)
                    sounds.push_back(sound);
                // Setting the state is enough: update_record plays frames 68 to 79, then rewinds
                // and clears it, after which a button still held starts the run again.
                set_rb(k, kState, 1);
                break;
            case 5:
                if (sound < 25)
                    sounds.push_back(sound);
                // This lever latches. Releasing the button does not clear it; record 16, its
                // partner, does so in update_record once its hold has run out.
                set_rs(k, kFrame, rs(k, kLast));
                set_rb(k, kState, 1);
                set_rb(link(k), kState, 1);
                break;
            case 10:
                if (sound <= 24 && u8(kStarted) == 0)
                    sounds.push_back(sound);
                // An update byte of 0 locks the hourglass until update_record has finished its
                // turn. The started flag lets record 0's clock run and limits the sound to the
                // first turn.
                set_rb(k, kUpdate, 0);
                set_rb(k, kState, 1);
                set_u8(kStarted, 1);
                break;
            default:
                break;
            }
        }
        if (in_box(9, x, y, 50, 40)) {
            // The phase flips on each held frame, so the lift rises on every second one. From
            // phase 0 its nine steps from 186 to 195 take 18 frames. The lift's state byte is not
            // set, so it is moved here and not by update_record.
            if (u32(kCrankPhase) == 1) {
                set_u32(kCrankPhase, 0);
                set_rb(9, kState, 1);
                set_rs(9, kFrame, rs(9, kLast));
                std::size_t const lift = link(9);
                if (rs(lift, kFrame) < rs(lift, kLast))
                    set_rs(lift, kFrame, static_cast<std::int16_t>(rs(lift, kFrame) + 1));
            } else {
                set_u32(kCrankPhase, 1);
            }
        }
        if (in_box(6, x, y, 50, 40)) {
            set_rb(6, kState, 1);
            set_rs(6, kFrame, rs(6, kLast));
            // Only the partner's frame is written. With a nonzero state, update_record would run
            // its mode 1 counter on record 17 and step the frame back.
            set_rs(link(6), kFrame, rs(link(6), kLast));
        }
    } else {
        // This runs on every frame without the button, not just at the release, and repeating it
        // changes nothing more.
        for (std::size_t k : { 1, 2, 4, 8 }) {
            if (rb(k, kUpdate) != 1)
                continue;
            set_rb(k, kState, 0);
            set_rs(k, kFrame, rs(k, kFirst));
            set_rb(link(k), kState, 0);
            set_rs(link(k), kFrame, rs(link(k), kFirst));
        }
        for (std::size_t k : { 9, 6 }) {
            set_rb(k, kState, 0);
            set_rs(k, kFrame, rs(k, kFirst));
            set_rs(link(k), kFrame, rs(link(k), kFirst));
        }
    }
}

// A state of 0 means at rest. Records 5, 6 and 9 are skipped because clicks writes their frames
// itself. The range test on k must stay ahead of rb, which would otherwise read outside the
// records.
void RatRules::update_record(std::size_t k, std::uint32_t now)
{
    if (k == 5 || k == 6 || k == 9 || k >= kRatRecords || rb(k, kState) == 0)
        return;
    std::int16_t const first = rs(k, kFirst), last = rs(k, kLast);
    std::int16_t frame = rs(k, kFrame);
    switch (rs(k, kMode)) {
    case 0:
        if (k == 18) {
            // The pendulum swings once per tick of record 0. While it is held the trigger is not
            // consumed, so a pending tick moves it on release.
            if (u32(kPendulumHeld) != 0 || trigger != 1)
                return;
            auto direction = static_cast<std::int32_t>(u32(kPendulumDirection));
            frame = static_cast<std::int16_t>(frame + direction);
            // Stepping past an end turns back to the middle frame. From 120 going up the frames
            // are 121, 120, 119, 120, a full swing in four ticks, and the states for 119, 120 and
            // 121 are 1, 2 and 3.
            if (frame > last) {
                frame = static_cast<std::int16_t>(first + 1);
                set_u32(kPendulumDirection, static_cast<std::uint32_t>(-1));
            } else if (frame < first) {
                frame = static_cast<std::int16_t>(last - 1);
                set_u32(kPendulumDirection, 1);
            }
            set_rs(k, kFrame, frame);
            if (frame == first)
                set_rb(k, kState, 1);
            else if (frame == last)
                set_rb(k, kState, 3);
            else if (frame == last - 1)
                set_rb(k, kState, 2);
            trigger = 0;
        } else {
            set_rs(k, kFrame, last);
        }
        break;
    case 1:
        if (k == 19) {
            // Runs round the 64 frames 122 to 185 in either direction, wrapping at both ends.
            if (rb(k, kState) == 1)
                set_rs(k, kFrame, frame >= last ? first : static_cast<std::int16_t>(frame + 1));
            else if (rb(k, kState) == 2)
                set_rs(k, kFrame, frame <= first ? last : static_cast<std::int16_t>(frame - 1));
        } else {
            auto counter = static_cast<std::int16_t>(rs(k, kCounter) + 1);
            set_rs(k, kCounter, counter);
            // From a counter of 0 the frame stands for 15 updates; the 16th steps it back by one
            // and puts the record to rest.
            if (counter > 15) {
                set_rb(k, kState, 0);
                set_rs(k, kFrame, static_cast<std::int16_t>(frame - 1));
            }
        }
        break;
    case 2:
        if (k == 0) {
            // A tick comes at most every 1500 units of 5 ms, or 7.5 seconds, and none before the
            // hourglass has been turned. From frame 0 the 64th tick passes frame 63 and ends the
            // run.
            if (now > u32(kNextTick) && u8(kStarted) == 1) {
                set_u32(kNextTick, now + 1500);
                frame = static_cast<std::int16_t>(frame + 1);
                if (u32(kHourglassRunning) != 0) {
                    // The level is counted in record 10's frame numbers and drops by 2/21 per
                    // tick, so 21 ticks lower it by 2.
                    float const level = f(kHourglassLevel) - f(kHourglassStep);
                    set_f(kHourglassLevel, level);
                    set_rs(10, kFrame, quelvara_base::saturate_cast<std::int16_t>(double(level) + 0.5));
                }
                if (frame > last) {
                    set_u8(kOver, 1);
                    outcome = kRatTimeUp;
                    frame = last;
                }
                set_rs(k, kFrame, frame);
                trigger = 1;
            }
        } else {
            frame = static_cast<std::int16_t>(frame + 1);
            if (frame > last) {
                frame = last;
                // Only when the turn has reached its last frame does the level start to sink and
                // the hourglass accept the button again.
                if (k == 10) {
                    set_u32(kHourglassRunning, 1);
                    set_rb(k, kUpdate, 1);
                }
                set_rb(k, kState, 0);
            }
            set_rs(k, kFrame, frame);
        }
        break;
    case 3:
        if (frame < last) {
            set_rs(k, kFrame, static_cast<std::int16_t>(frame + 1));
        } else {
            set_rs(k, kFrame, last);
            if (k == 16) {
                // Record 16 stays on its last frame for 51 updates, counted in the block, then
                // rewinds itself and frees lever 5.
                set_u32(kTrapHold, u32(kTrapHold) + 1);
                if (u32(kTrapHold) == 51) {
                    set_rs(5, kFrame, rs(5, kFirst));
                    set_rb(5, kState, 0);
                    set_rb(16, kState, 0);
                    set_rs(16, kFrame, first);
                    set_u32(kTrapHold, 0);
                }
            } else {
                set_rb(k, kState, 0);
                set_rs(k, kFrame, first);
            }
        }
        break;
    default:
        break;
    }
}

// Each pose keeps its own current frame in the table, so a pose that comes back resumes where it
// stopped. Mode 0 slows pose 0 down, mode 1 holds the first frame, mode 2 steps on every call, and
// other modes leave the frame alone.
void RatRules::animate_rat()
{
    std::uint8_t pose = u8(kRatPose);
    if (pose == 0)
        set_u32(kIdle, u32(kIdle) + 1);
    // Pose 1 is replaced by 6 in the block as well, so later readers of the field see 6.
    if (pose == 1) {
        pose = 6;
        set_u8(kRatPose, pose);
    }
    // Even the largest pose byte, 255, ends at offset 698 + 1530 + 6 = 2234, inside the 2240-byte
    // block.
    std::size_t const entry = kPoseTable + 6 * std::size_t(pose);
    std::int16_t const first = i16(entry), last = i16(entry + 2);
    std::int16_t current = i16(entry + 4);
    switch (u8(kRatMode)) {
    case 0:
        if (pose != 0) {
            // Pose 0 steps on every 11th call, when the idle count passes 10, so its four frames
            // last 44 calls.
            ++current;
        } else if (u32(kIdle) > 10) {
            ++current;
            set_u32(kIdle, 0);
        }
        if (current > last)
            current = first;
        break;
    case 1:
        current = first;
        break;
    case 2:
        ++current;
        if (current > last)
            current = first;
        break;
    default:
        return;
    }
    set_i16(entry + 4, current);
}

} // namespace quelvara_engine::puzzle
