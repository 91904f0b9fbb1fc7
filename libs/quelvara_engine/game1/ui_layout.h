// The lasting table of the original menus' click records, kept for the
// whole game when the menus keep their records across menus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelvara_engine::ui {

// A click record packed as the game keeps it: x | y << 16 | width << 32 |
// height << 48, each an unsigned 16-bit value.
std::uint64_t pack_menu_record(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height);

// One row of fixed width per menu number 0..14: byte 0 counts the records
// stored, record i takes the 8 bytes from 1 + 8i (least significant first).
// Records past a row's width run on into the next row's bytes, and past
// the end the bytes grow, as in the game.
class MenuRecordTable {
public:
    static constexpr std::size_t kRows = 15;

    MenuRecordTable() = default;
    // A zero-filled table of 15 rows of `row_width` bytes.
    explicit MenuRecordTable(std::size_t row_width);

    std::size_t row_width() const { return m_row_width; }
    std::vector<std::uint8_t> const& bytes() const { return m_bytes; }

    // Bytes beyond the table read 0.
    std::uint8_t count(std::size_t menu) const;
    void set_count(std::size_t menu, std::uint8_t count);
    std::uint64_t record(std::size_t menu, std::size_t index) const;
    void set_record(std::size_t menu, std::size_t index, std::uint64_t record);

private:
    std::uint8_t byte_at(std::size_t offset) const { return offset < m_bytes.size() ? m_bytes[offset] : 0; }
    void put_byte(std::size_t offset, std::uint8_t value);

    std::size_t m_row_width = 0;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace quelvara_engine::ui
