// The player screen's own state: the rows under the pointer, the name entry
// with its caret, and what the screen decides at the end of a frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelvara_engine::ui {

inline constexpr std::size_t kNameLength = 16;
inline constexpr std::int32_t kRowsLeft = 175;
inline constexpr std::int32_t kRowsTop = 248;
inline constexpr std::int32_t kRowWidth = 320;
inline constexpr std::int32_t kRowHeight = 22;
inline constexpr std::size_t kOkRecord = 5;
inline constexpr std::size_t kDeleteRecord = 6;

// The row of the player list under a point, among `count` rows.
std::optional<std::size_t> player_row_at(std::int32_t x, std::int32_t y, std::size_t count);

// How a build takes typed names.
struct NameRules {
    bool upper_case = false;  // only 32..122, lower case raised
    bool dos_letters = false; // Ä Å Ö ä å ö stored as code page 437 bytes
};

// Why the screen is left at the end of a frame.
enum class ScreenExit : std::uint8_t { Stay = 0, Entered = 1, Confirmed = 2, Ok = 3 };

class PlayerScreenState {
public:
    PlayerScreenState() { m_buffer.fill('.'); }

    // A left press: `record` is the menu record hit, `row` the row under the
    // pointer. Gives true when the press asks to delete the chosen row.
    bool click(std::optional<std::size_t> record, std::optional<std::size_t> row, bool second_click);
    // Loads a row's name into the buffer (the dots of a new-player row) and
    // restarts typing.
    void load_row(std::size_t row, std::string_view name, bool new_row);
    // This frame's typed codes while the chosen row is the new-player row.
    void name_entry(std::span<const std::uint8_t> codes, NameRules rules, bool blink_on);
    ScreenExit exit_before_draw() const;
    // The typed characters, and the sixteenth when full.
    std::string typed_name() const;
    // The buffer as drawn, with the caret.
    std::string shown_buffer() const;
    // Empties the buffer (after a deletion).
    void clear();

    std::optional<std::size_t> chosen() const { return m_chosen; }
    void set_chosen(std::optional<std::size_t> row) { m_chosen = row; }
    bool accepted() const { return m_accepted; }
    bool buffer_valid() const { return m_buffer[0] != ' ' && m_buffer[0] != '.' && m_buffer[0] != 0; }
    std::optional<std::size_t> loaded_row() const { return m_loaded_row; }

private:
    std::array<char, kNameLength> m_buffer {};
    std::size_t m_typed = 0; // 0..15
    bool m_full = false;
    char m_sixteenth = 0;
    bool m_blink = false;
    bool m_typing = false; // the buffer holds the new-player row
    bool m_accepted = false;
    bool m_confirm = false;
    std::optional<std::uint8_t> m_pending_key;
    std::optional<std::size_t> m_chosen;
    std::optional<std::size_t> m_loaded_row;
};

} // namespace quelvara_engine::ui
