// The rat maze's trajectory files and its rules: the maze state as the image
// of the original's data block, with the objects' animation, the levers
// worked by clicks and the held button, and the rat's own animation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelvara_engine::puzzle {

// One trajectory: a pose and a position per point, and the current point.
struct Slot {
    std::vector<std::uint8_t> poses;
    std::vector<float> xs;
    std::vector<float> ys;
    std::int16_t pos = 0;

    // None when the count is negative or the file shorter than 2 + 9 N bytes.
    static std::optional<Slot> parse(std::span<const std::uint8_t> bytes);
    std::size_t count() const { return poses.size(); }
};

inline constexpr std::size_t kRatSlots = 30;
inline constexpr std::size_t kRatRecords = 30;

// Offsets in the state block.
namespace rat {
inline constexpr std::size_t kBlockSize = 2240;
inline constexpr std::uint32_t kBase = 0x4969C0; // game address of offset 0
inline constexpr std::size_t kOver = 0x002;
inline constexpr std::size_t kStarted = 0x003;
inline constexpr std::size_t kNextTick = 0x004;
inline constexpr std::size_t kRecords = 0x008;
inline constexpr std::size_t kRecordSize = 23;
inline constexpr std::size_t kPoseTable = 0x2BA;
inline constexpr std::size_t kRatMode = 0x2E4;
inline constexpr std::size_t kRatPose = 0x2E5;
inline constexpr std::size_t kRatX = 0x2E6;
inline constexpr std::size_t kRatY = 0x2EA;
inline constexpr std::size_t kRatsLeft = 0x2EE;
inline constexpr std::size_t kHourglassRunning = 0x2F0;
inline constexpr std::size_t kHourglassLevel = 0x2F4;
inline constexpr std::size_t kHourglassStep = 0x2F8;
inline constexpr std::size_t kPendulumDirection = 0x2FC;
inline constexpr std::size_t kPendulumHeld = 0x300;
inline constexpr std::size_t kSqueaksOff = 0x304;
inline constexpr std::size_t kNextSqueak = 0x308;
inline constexpr std::size_t kCrankPhase = 0x30C;
inline constexpr std::size_t kIdle = 0x310;
inline constexpr std::size_t kTrapHold = 0x314;
// Fields of an object record.
inline constexpr std::size_t kLayer = 0;  // 8-bit
inline constexpr std::size_t kUpdate = 1; // 8-bit
inline constexpr std::size_t kState = 2;  // 8-bit
inline constexpr std::size_t kNumber = 3;
inline constexpr std::size_t kMode = 5;
inline constexpr std::size_t kX = 7;
inline constexpr std::size_t kY = 9;
inline constexpr std::size_t kFirst = 11;
inline constexpr std::size_t kLast = 13;
inline constexpr std::size_t kFrame = 15;
inline constexpr std::size_t kLink = 17;
inline constexpr std::size_t kCounter = 19;
inline constexpr std::size_t kSound = 21;
// The hourglass step 2/21 as stored.
inline constexpr std::uint32_t kHourglassStepBits = 0x3DC30C31;
} // namespace rat

// Outcomes of a rat run.
inline constexpr std::int32_t kRatExit = 1;
inline constexpr std::int32_t kRatLost = 2;
inline constexpr std::int32_t kRatTimeUp = 10;

class RatRules {
public:
    // The initial image.
    RatRules();

    void reset();
    // One frame's clicks and held button; appends the sounds to play.
    void clicks(std::int32_t x, std::int32_t y, bool clicked, bool held, std::vector<std::int32_t>& sounds);
    // Animates record `k` at puzzle time `now` (units of 5 ms).
    void update_record(std::size_t k, std::uint32_t now);
    void animate_rat();

    // Block fields by offset.
    std::uint8_t u8(std::size_t at) const { return m_block[at]; }
    void set_u8(std::size_t at, std::uint8_t v) { m_block[at] = v; }
    std::int16_t i16(std::size_t at) const;
    void set_i16(std::size_t at, std::int16_t v);
    std::uint32_t u32(std::size_t at) const;
    void set_u32(std::size_t at, std::uint32_t v);
    float f(std::size_t at) const;
    void set_f(std::size_t at, float v);

    // Record fields.
    static std::size_t field(std::size_t record, std::size_t offset) { return rat::kRecords + rat::kRecordSize * record + offset; }
    std::int16_t rs(std::size_t record, std::size_t offset) const { return i16(field(record, offset)); }
    void set_rs(std::size_t record, std::size_t offset, std::int16_t v) { set_i16(field(record, offset), v); }
    std::uint8_t rb(std::size_t record, std::size_t offset) const { return m_block[field(record, offset)]; }
    void set_rb(std::size_t record, std::size_t offset, std::uint8_t v) { m_block[field(record, offset)] = v; }

    std::int32_t trigger = 0;
    std::int32_t outcome = 0;

private:
    bool in_box(std::size_t k, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const;

    std::array<std::uint8_t, rat::kBlockSize> m_block {};
};

} // namespace quelvara_engine::puzzle
