// Game 2's saved games (one 69,288-byte record of 35 blocks, stored packed
// under "ZAPFILE 1.0") and its options record "quelvr2.cfg". Works on bytes;
// the game-2 engine reads and writes the files through its save store.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara2_data::save {

inline constexpr std::array<std::size_t, 35> kBlockSizes {
    20, 4, 4, 16, 4, 1200, 4096, 1080, 4, 4, 4, 4, 256, 1, 4, 4, 4, 12288,
    4, 4, 4, 17, 4, 17, 4, 17, 4, 4, 4, 4, 8, 15, 4, 1, 50176,
};
inline constexpr std::size_t kSaveSize = 69288;
inline constexpr std::size_t kBagRecords = 90;
inline constexpr std::size_t kBagRecordSize = 12;

constexpr std::size_t block_offset(std::size_t n)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && i < kBlockSizes.size(); ++i)
        at += kBlockSizes[i];
    return at;
}
static_assert(block_offset(35) == kSaveSize);
static_assert(block_offset(17) == 6709 && block_offset(34) == 19112);

// Block numbers the engine names.
namespace block {
inline constexpr std::size_t Wam = 0, Chapter = 1, View = 2, Time = 3, Vignette = 4, Variables = 5, Flags = 6,
                             Bag = 7, BagCount = 8, Yaw = 9, Pitch = 10, Music = 12, Shown = 17, ShownCount = 18,
                             Subjects = 34;
}

// The published SYSTEMTIME layout: eight u16.
struct SystemTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;       // 1 to 12
    std::uint16_t day_of_week = 0; // 0 = Sunday
    std::uint16_t day = 0;         // 1 to 31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
    friend bool operator==(SystemTime const&, SystemTime const&) = default;

    // Seconds since 1970-01-01 00:00:00 in the proleptic Gregorian
    // calendar, no time zone applied.
    static SystemTime from_unix(std::int64_t seconds, std::uint16_t milliseconds);
    static SystemTime parse(std::span<const std::uint8_t, 16> bytes);
    std::array<std::uint8_t, 16> to_bytes() const;
};

// What a save page shows, from a record's first 48 bytes.
struct SaveHeader {
    std::string wam; // bytes up to the first NUL of block 0
    SystemTime time;
    std::int32_t chapter = 0;
    std::int32_t view = 0;
    std::int32_t vignette = 0; // block 4
    static std::optional<SaveHeader> parse(std::span<const std::uint8_t> bytes);
};

class SaveData {
public:
    SaveData();
    static std::optional<SaveData> from_bytes(std::span<const std::uint8_t> bytes);

    // Block n's bytes; empty for a block number out of range.
    std::span<const std::uint8_t> entry(std::size_t n) const;
    std::span<std::uint8_t> entry_mut(std::size_t n);
    // The first four bytes of block n (0 and no change for a block shorter
    // than four bytes).
    std::int32_t i32(std::size_t n) const { return i32_at(n, 0); }
    void set_i32(std::size_t n, std::int32_t value) { set_i32_at(n, 0, value); }
    float f32(std::size_t n) const;
    void set_f32(std::size_t n, float value);
    // The m-th i32 of block n.
    std::int32_t i32_at(std::size_t n, std::size_t m) const;
    void set_i32_at(std::size_t n, std::size_t m, std::int32_t value);
    // Inventory record n (0 to 89); empty past the table.
    std::span<const std::uint8_t> bag_entry(std::size_t n) const;
    std::span<std::uint8_t> bag_entry_mut(std::size_t n);
    // Clears bytes 0 to 18 and copies the name up to its first NUL, at most
    // 19 bytes; byte 19 keeps its value.
    void set_wam(std::span<const std::uint8_t> name);
    void set_time(SystemTime const& time);
    SaveHeader header() const;

    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    friend bool operator==(SaveData const&, SaveData const&) = default;

private:
    std::vector<std::uint8_t> m_bytes;
};

// A save file that does not read: carries the number the message shows, or
// for a packed file cut inside its pairs the bytes they lack.
struct InvalidSave {
    std::uint64_t value = 0;
    std::uint64_t missing = 0; // bytes the pairs need past the file's end; 0 for another fault
    friend bool operator==(InvalidSave const&, InvalidSave const&) = default;
};
// "invalid save ({} != 69288)", or for a cut file "its runs need {} bytes past its end"
// ("1 byte" for one).
std::string message(InvalidSave const& error);

// "QVL{:02}_{:02}.SAV".
std::string save_file_name(std::uint8_t player, std::uint8_t slot);

// The record and whether the file held it unpacked.
std::expected<std::pair<SaveData, bool>, InvalidSave> read_save(std::span<const std::uint8_t> file);
std::optional<SaveHeader> scan_save(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> write_save(SaveData const& data);

// Largest unpacked size we rebuild (the header's size field is outside input).
inline constexpr std::size_t kMaxUnpacked = 16u * 1024u * 1024u;

std::vector<std::uint8_t> zap_encode(std::span<const std::uint8_t> data, std::uint8_t closing, std::uint32_t value);
// The unpacked bytes (the header's size), of which the first `wanted` (0:
// all) are rebuilt; none when the pairs end too soon or the header is bad.
std::optional<std::vector<std::uint8_t>> zap_decode(std::span<const std::uint8_t> file, std::size_t wanted);
// How many bytes past the end of the file the pairs that rebuild the whole
// record would read (zap_decode takes them as zeros, and fails where a pair
// starts past the end): 0 for a whole file or one that is no packed save.
std::size_t zap_overrun(std::span<const std::uint8_t> file);

// "quelvr2.cfg", 35 bytes.
struct Cfg {
    std::uint32_t switch_a = 0;        // non-zero = on
    std::uint32_t engine_value = 2000;
    std::uint8_t engine_byte = 1;
    std::uint8_t switch_b = 1;
    std::uint8_t switch_c = 1;
    std::uint32_t music_factor = 256;  // in 1/256, applied to the music volume
    std::uint32_t place_volume = 127;  // 0 to 127
    std::uint32_t music_volume = 100;  // 0 to 127
    std::uint32_t dialogue_volume = 127;
    std::uint32_t screen_width = 640;  // 800 means 800 × 600, else 640 × 480
    std::uint32_t screen_height = 480;
    friend bool operator==(Cfg const&, Cfg const&) = default;

    static Cfg parse(std::span<const std::uint8_t> file);
    std::array<std::uint8_t, 35> to_bytes() const;
};

} // namespace quelvara2_data::save
