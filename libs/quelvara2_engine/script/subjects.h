// The script's dialogue subjects: 256 character records of 16 subject slots,
// kept as the fixed byte block that game-2 saves store whole.
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara2_engine::script::subjects {

inline constexpr std::size_t kCharacters = 256;
inline constexpr std::size_t kSlots = 16;
inline constexpr std::size_t kRecordSize = 4 + 12 * kSlots; // 196
inline constexpr std::size_t kTableSize = kCharacters * kRecordSize; // 50,176

// One listed subject: its key (the subject's first parameter), its value
// (the subject's id) and whether it is offered.
struct Subject {
    std::int32_t key = 0;
    std::int32_t value = 0;
    std::uint8_t enabled = 0;
    friend bool operator==(Subject const&, Subject const&) = default;
};

class SubjectTable {
public:
    SubjectTable();

    std::vector<Subject> list(std::uint32_t n) const;
    std::uint32_t count(std::uint32_t n) const;
    Subject entry(std::uint32_t n, std::uint32_t m) const;
    // Lists the subject, or re-enables it when its key is already listed.
    void enable(std::uint32_t n, std::int32_t key, std::int32_t value);
    // Game 3 and the 2004 edition: every record empty, every slot (-1, -1, 1).
    void reset_q3();

    // The subject commands' edits of one record.
    void set_count(std::uint32_t n, std::int32_t count);
    void set_entry(std::uint32_t n, std::uint32_t m, Subject subject);
    // Index of the first listed slot with the key.
    std::optional<std::uint32_t> find(std::uint32_t n, std::int32_t key) const;
    void disable(std::uint32_t n, std::int32_t key);
    void kill(std::uint32_t n, std::int32_t key);

    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    std::span<std::uint8_t> bytes() { return m_bytes; }

private:
    std::int32_t read_i32(std::size_t offset) const;
    void write_i32(std::size_t offset, std::int32_t value);

    std::vector<std::uint8_t> m_bytes;
};

} // namespace quelvara2_engine::script::subjects
