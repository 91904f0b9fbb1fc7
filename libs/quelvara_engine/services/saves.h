// Game 1's saves in the original game's own byte layouts: the players file
// ("players.qvl", 95, 97 or 114 bytes) and the 2639-byte checkpoints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine::saves {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::string_view kPlayersEntry = "players.qvl";
inline constexpr std::size_t kSlotCount = 5;
inline constexpr std::size_t kNameSize = 17;  // 16 bytes of name and a 0
inline constexpr std::size_t kNameMax = 16;
inline constexpr std::size_t kPlayersSmall = 95;  // five entries, no sixth slot
inline constexpr std::size_t kPlayersMiddle = 97; // six entries, no sixth slot
inline constexpr std::size_t kPlayersLarge = 114; // six entries and the sixth slot

using NameSlot = std::array<std::uint8_t, kNameSize>;

// One players file: five name slots (an optional sixth), and per slot the
// chapter of its latest checkpoint and the letter of its checkpoint entries.
struct Players {
    std::string placeholder;                 // the row that offers a new player
    std::array<NameSlot, kSlotCount> names {};
    std::optional<NameSlot> sixth;           // 114-byte files only
    std::array<std::uint8_t, 6> numbers {};  // chapter of each slot's latest checkpoint
    std::array<std::uint8_t, 6> letters {};  // checkpoint letter of each slot
    bool five_entries = false;               // write the arrays with five entries
    std::uint8_t rows = 1;                   // players shown and the placeholder row, 1..5

    // Slot 0 holds the placeholder (cut to 16 bytes), the other slots are
    // empty, numbers 0, letters "abcde" and 0.
    static Players fresh(std::string_view placeholder);
    // None unless the file is 95, 97 or 114 bytes long. With `empty_ends`,
    // an empty name ends the shown rows as the placeholder does.
    static std::optional<Players> read_rows(Bytes file, std::string_view placeholder, bool empty_ends);
    // 95 bytes with the five-entry flag and no sixth slot; 114 with the
    // sixth slot; else 97.
    std::vector<std::uint8_t> to_bytes() const;

    // The slot's name: the bytes before its first 0 (slot 5: the sixth row).
    std::string name(std::size_t slot) const;
    bool is_new_row(std::size_t slot) const;
    // Among the shown rows, those whose name is not the placeholder.
    std::size_t player_count() const;
    // Writes the name into the placeholder row, and adds a new placeholder
    // row below it while there is room; gives the slot written.
    std::size_t store_in_last_row(std::string_view name);
    // "p" + the slot's letter + the chapter in decimal + ".gam"; slot 0..5.
    std::string checkpoint_name(std::size_t slot, std::uint8_t chapter) const;
    // Removes a player, moving the later ones up; gives the freed letter,
    // or none when the slot holds no player.
    std::optional<std::uint8_t> delete_player(std::size_t slot);

    friend bool operator==(Players const&, Players const&) = default;
};

// "p" + letter + chapter in decimal + ".gam".
std::string checkpoint_name(std::uint8_t letter, std::uint8_t chapter);
// The chapter of a checkpoint entry of that letter ("pa12.gam" → 12), in any
// ASCII case; none for another letter, a number above 255 or another name.
std::optional<std::uint8_t> checkpoint_chapter(std::string_view entry, std::uint8_t letter);
// Line n (from 1) of the episode list, lines ended by a CR and one byte
// after it; empty for n <= 1 and past the last line.
std::string epi_episode_name(Bytes text, std::size_t n);
// The same line, none when the list has no line n (n >= 2): the list
// has no count, so a copy cut after a line's end lacks the later ones.
std::optional<std::string> epi_episode_line(Bytes text, std::size_t n);

// ---------------------------------------------------------------- checkpoints

inline constexpr std::size_t kCheckpointSize = 2639;
inline constexpr std::size_t kWamPathBytes = 260;
inline constexpr std::size_t kMaxInventory = 30;
inline constexpr std::size_t kCounterBytes = 1500;
inline constexpr std::size_t kScriptValues = 7;
inline constexpr std::size_t kGuestCount = 4;
inline constexpr std::size_t kMaxHidden = 256;

struct InventoryRecord {
    std::uint32_t object = 0;
    std::uint32_t state = 1;
    std::uint8_t icon = 0;
    friend bool operator==(InventoryRecord const&, InventoryRecord const&) = default;
};

struct Guest {
    std::int32_t id = 0;
    std::uint8_t sprite = 0;
    friend bool operator==(Guest const&, Guest const&) = default;
};

// One checkpoint, every field of the file as stored.
struct Checkpoint {
    std::array<std::uint8_t, kWamPathBytes> wam_path {};
    std::uint8_t chapter = 0;
    std::uint8_t flag = 0;
    std::uint32_t zero = 0;
    std::uint32_t pending_place = 0;       // 0 when none
    std::uint32_t pending_place_again = 0;
    std::uint32_t current_place = 0;       // 0 when none
    std::uint32_t kept_place = 0;          // the place for the next arrival
    std::uint32_t current_place_again = 0;
    std::uint8_t perso_counter = 0;
    std::vector<InventoryRecord> inventory; // at most 30 stored
    std::array<std::uint8_t, kCounterBytes> counters {};
    std::array<std::int32_t, kScriptValues> values {};
    std::uint8_t guest_count = 0;
    std::array<Guest, kGuestCount> guests {};
    std::vector<std::int16_t> hidden;      // at most 256 stored
    std::uint32_t subtitles = 0;
    std::uint32_t panorama_mode = 0;
    std::uint32_t volumes = 0;
    std::uint8_t disc = 0;

    // None unless exactly 2639 bytes. A negative count reads as 0, a count
    // above its maximum as the maximum.
    static std::optional<Checkpoint> parse(Bytes bytes);
    // The 2639 bytes; lists beyond their maximum are cut.
    std::vector<std::uint8_t> to_bytes() const;
    // The stored path up to its first 0, after its last '\' or '/', ASCII
    // letters upper-cased.
    std::string wam_name() const;
    void set_wam_path(std::string_view path);

    friend bool operator==(Checkpoint const&, Checkpoint const&) = default;
};

} // namespace quelvara_engine::saves
