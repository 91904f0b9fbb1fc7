// The lasting table of the original menus' click records.
#include "quelvara_engine/game1/ui_layout.h"

namespace quelvara_engine::ui {

std::uint64_t pack_menu_record(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height)
{
    // Each field is widened before its shift: a 16-bit value promotes only to int, too narrow to
    // shift by 32 or 48.
    return std::uint64_t(x) | std::uint64_t(y) << 16 | std::uint64_t(width) << 32 | std::uint64_t(height) << 48;
}

MenuRecordTable::MenuRecordTable(std::size_t row_width)
    : m_row_width(row_width)
    , m_bytes(kRows * row_width, 0)
{
}

void MenuRecordTable::put_byte(std::size_t offset, std::uint8_t value)
{
    // Any gap between the old end and the written byte is filled with zeros.
    if (offset >= m_bytes.size())
        m_bytes.resize(offset + 1, 0);
    m_bytes[offset] = value;
}

std::uint8_t MenuRecordTable::count(std::size_t menu) const { return byte_at(menu * m_row_width); }

void MenuRecordTable::set_count(std::size_t menu, std::uint8_t count) { put_byte(menu * m_row_width, count); }

std::uint64_t MenuRecordTable::record(std::size_t menu, std::size_t index) const
{
    // With a row width of 9, record 1 of menu 0 starts at byte 9, which is also the count byte of
    // menu 1.
    std::size_t const at = menu * m_row_width + 1 + 8 * index;
    std::uint64_t r = 0;
    for (std::size_t i = 0; i < 8; ++i)
        r |= std::uint64_t(byte_at(at + i)) << (8 * i);
    return r;
}

void MenuRecordTable::set_record(std::size_t menu, std::size_t index, std::uint64_t record)
{
    std::size_t const at = menu * m_row_width + 1 + 8 * index;
    // Going from the highest byte down lets the first write grow the table for all eight bytes at
    // once.
    for (std::size_t i = 8; i-- > 0;)
        put_byte(at + i, static_cast<std::uint8_t>(record >> (8 * i)));
}

} // namespace quelvara_engine::ui
