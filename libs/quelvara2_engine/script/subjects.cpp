// The dialogue subject table: every access checked against the block.
#include "quelvara2_engine/script/subjects.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara2_engine::script::subjects {

namespace {
// Keeps each character's dialogue subjects in one flat byte block, so the block can be handed out
// whole through bytes() with no conversion. A record is a 4-byte count followed by fixed 12-byte
// slots, and the edits and look-ups work out offsets into it and go through read_i32 and
// write_i32. The count decides which slots are listed: list, find and kill clamp it to the slot
// limit, while entry and set_entry reach any slot of the record. Out-of-range characters or slots
// read as empty and are ignored on writing.
constexpr char kScriptSubjectsLog[] = "quelvara2_engine::script::subjects";

// Byte offset of a slot: the records before it, the 4-byte count, then 12 bytes per slot.
// Character 1, slot 2 gives 196 + 4 + 24 = 224. It checks nothing, so callers must bound n and m
// first; the last slot (255, 15) starts at 50,164 and ends exactly at the table's 50,176 bytes.
std::size_t slot_offset(std::uint32_t n, std::uint32_t m)
{
    return static_cast<std::size_t>(n) * kRecordSize + 4 + 12 * static_cast<std::size_t>(m);
}
} // namespace

SubjectTable::SubjectTable()
    : m_bytes(kTableSize, 0)
{
}

std::int32_t SubjectTable::read_i32(std::size_t offset) const
{
    // Subtracting from the size, instead of adding 4 to the offset, cannot wrap round for a huge
    // offset.
    if (offset > m_bytes.size() || m_bytes.size() - offset < 4)
        return 0;
    std::uint32_t v = 0;
    // Least significant byte first, whatever the host's byte order: bytes 01 02 00 00 read as 513.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | m_bytes[offset + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(v);
}

void SubjectTable::write_i32(std::size_t offset, std::int32_t value)
{
    if (offset > m_bytes.size() || m_bytes.size() - offset < 4)
        return;
    auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        m_bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t SubjectTable::count(std::uint32_t n) const
{
    if (n >= kCharacters)
        return 0;
    // The stored count comes back unclamped, so it can exceed the slot limit, and a stored -1
    // reads as 4,294,967,295. Use list to get only slots that exist.
    return static_cast<std::uint32_t>(read_i32(static_cast<std::size_t>(n) * kRecordSize));
}

Subject SubjectTable::entry(std::uint32_t n, std::uint32_t m) const
{
    if (n >= kCharacters || m >= kSlots)
        return {};
    auto at = slot_offset(n, m);
    return Subject { read_i32(at), read_i32(at + 4), m_bytes[at + 8] };
}

std::vector<Subject> SubjectTable::list(std::uint32_t n) const
{
    std::vector<Subject> out;
    if (n >= kCharacters)
        return out;
    auto c = read_i32(static_cast<std::size_t>(n) * kRecordSize);
    auto listed = c < 0 ? 0u : std::min<std::uint32_t>(static_cast<std::uint32_t>(c), kSlots);
    for (std::uint32_t m = 0; m < listed; ++m)
        out.push_back(entry(n, m));
    return out;
}

void SubjectTable::set_count(std::uint32_t n, std::int32_t c)
{
    if (n < kCharacters)
        write_i32(static_cast<std::size_t>(n) * kRecordSize, c);
}

void SubjectTable::set_entry(std::uint32_t n, std::uint32_t m, Subject subject)
{
    if (n >= kCharacters || m >= kSlots)
        return;
    auto at = slot_offset(n, m);
    write_i32(at, subject.key);
    write_i32(at + 4, subject.value);
    // Only 9 of the slot's 12 bytes are written; the last 3 keep what they held.
    m_bytes[at + 8] = subject.enabled;
}

std::optional<std::uint32_t> SubjectTable::find(std::uint32_t n, std::int32_t key) const
{
    if (n >= kCharacters)
        return std::nullopt;
    auto c = read_i32(static_cast<std::size_t>(n) * kRecordSize);
    auto listed = c < 0 ? 0u : std::min<std::uint32_t>(static_cast<std::uint32_t>(c), kSlots);
    // Disabled subjects match too, which is how enable can turn one back on. With duplicate keys
    // the lowest slot wins.
    for (std::uint32_t m = 0; m < listed; ++m)
        if (read_i32(slot_offset(n, m)) == key)
            return m;
    return std::nullopt;
}

void SubjectTable::enable(std::uint32_t n, std::int32_t key, std::int32_t value)
{
    if (n >= kCharacters)
        return;
    // A key already listed keeps its stored value; the value argument is used only for a new slot.
    if (auto m = find(n, key)) {
        m_bytes[slot_offset(n, *m) + 8] = 1;
        return;
    }
    auto c = read_i32(static_cast<std::size_t>(n) * kRecordSize);
    if (c >= 0 && c < static_cast<std::int32_t>(kSlots)) {
        set_entry(n, static_cast<std::uint32_t>(c), Subject { key, value, 1 });
        set_count(n, c + 1);
        return;
    }
    // A full record keeps its 16 subjects; the new one is dropped so that no
    // other character's record is touched.
    quelvara_base::log::warn(kScriptSubjectsLog, "ENABLESUJ: entry {} of character {}, past its record", c, n);
}

void SubjectTable::disable(std::uint32_t n, std::int32_t key)
{
    // The slot and the count stay, so a later enable brings the subject back in its old place.
    if (auto m = find(n, key))
        m_bytes[slot_offset(n, *m) + 8] = 0;
}

void SubjectTable::kill(std::uint32_t n, std::int32_t key)
{
    auto m = find(n, key);
    if (!m)
        return;
    auto c = static_cast<std::uint32_t>(read_i32(static_cast<std::size_t>(n) * kRecordSize));
    auto listed = std::min<std::uint32_t>(c, kSlots);
    // Closes the gap by moving the later slots down one, so order is kept. With 3 listed and slot
    // 0 killed, slots 1 and 2 move to 0 and 1; slot 2 keeps its old bytes but falls outside the
    // new count of 2.
    for (std::uint32_t k = *m; k + 1 < listed; ++k)
        set_entry(n, k, entry(n, k + 1));
    set_count(n, static_cast<std::int32_t>(c) - 1);
}

void SubjectTable::reset_q3()
{
    // The count of 0 hides the -1 keys from find, so looking up key -1 still finds nothing.
    for (std::uint32_t n = 0; n < kCharacters; ++n) {
        set_count(n, 0);
        for (std::uint32_t m = 0; m < kSlots; ++m)
            set_entry(n, m, Subject { -1, -1, 1 });
    }
}

} // namespace quelvara2_engine::script::subjects
