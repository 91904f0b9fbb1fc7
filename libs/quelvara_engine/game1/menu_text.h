// Game 1's menu text files: their numbers, the walk that turns a menu text
// into drawable items and click records, the per-build menu rules, the
// small font's text placement, and the interface sprite banks that draw them.
#pragma once

#include "quelvara_engine/game1/game_data.h"
#include "quelvara_engine/game1/ui_layout.h"
#include "quelvara_engine/services/enhancements.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_data/sprite.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine::ui {

using Bytes = std::span<const std::uint8_t>;
using SpriteBank = std::vector<quelvara_data::sprite::SprSprite>;

// The numbered menus (MAINMENU 0 … ERROR3 14); any other name has number 15.
inline constexpr std::uint8_t kMainMenu = 0;
inline constexpr std::uint8_t kLoadMenu = 1;
inline constexpr std::uint8_t kOptionsMenu = 2;
inline constexpr std::uint8_t kNewMenu = 3;
inline constexpr std::uint8_t kPlayersMenu = 4;
inline constexpr std::uint8_t kSoundMenu = 5;
inline constexpr std::uint8_t kSureMenu = 6;
inline constexpr std::uint8_t kUnnumberedMenu = 15;

// The number of a menu file name (up to its first '.', any case); none for
// names outside the list.
std::optional<std::uint8_t> menu_number(std::string_view file_name);

// The parts of a packed click record.
struct MenuRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(MenuRect const&, MenuRect const&) = default;
};
MenuRect unpack_menu_record(std::uint64_t record);
// A rectangle given in signed pixels, each field kept as its low 16 bits.
std::uint64_t pack_menu_rect(MenuRect rect);

// One drawable item of a walked menu: a letter of the big font or a picture.
struct MenuItem {
    std::int32_t sprite = 0;
    std::uint32_t line = 0;
    std::uint32_t record = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool picture = false;     // a picture rather than a letter
    bool build_bank = false;  // a picture of the build's own menu bank
    bool highlighted = false;
    friend bool operator==(MenuItem const&, MenuItem const&) = default;
};

// How a build lays out its menus.
struct MenuRules {
    std::array<std::uint8_t, 224> widths {}; // big-font letter widths, characters 32..255
    std::int32_t fixed_width = 22;           // letter width of "<" lines
    std::uint8_t subtitle_state = 0;         // three-state builds: the variant of the subtitles line (1..3)
    bool spell_sharp_s = false;
    bool wide_high_characters = false;
    bool record_shift = false;
    bool fixed_subtitle_record = false;
    bool three_subtitle_states = false;

    static MenuRules of_build(engine::BuildFacts const& build, Enhancements const& enhancements);
    // The width of a byte; 0 below 32.
    std::int32_t width_of(std::uint8_t byte) const { return byte < 32 ? 0 : widths[byte - 32]; }
};

// The big font's default widths, characters 32..255.
std::array<std::uint8_t, 224> const& default_big_font_widths();
// The small font's default widths, characters 32..132.
std::array<std::uint8_t, 101> const& default_small_font_widths();

// The small font's letter widths, characters 32..255.
struct FontMinAdvances {
    std::array<std::uint8_t, 224> widths {};

    static FontMinAdvances of_build(engine::BuildFacts const& build);
    std::int32_t width_of(std::uint8_t byte) const { return byte < 32 ? 0 : widths[byte - 32]; }
};

// Where a walk stores its click records: the lasting table's row of the
// menu, or the menu's own list.
class WalkRecords {
public:
    WalkRecords(std::uint8_t menu, MenuRecordTable* table, std::vector<std::uint64_t>& own);
    // Stores the record at the next index; records past the row's count
    // limit (255) are dropped.
    void put(std::uint64_t record);
    // The record stored at `index` before this walk (0 when none).
    std::uint64_t earlier(std::size_t index) const;
    std::size_t count() const { return m_count; }
    bool in_table() const { return m_table != nullptr; }

private:
    std::uint8_t m_menu;
    MenuRecordTable* m_table;
    std::vector<std::uint64_t>& m_own;
    std::vector<std::uint64_t> m_before;
    std::size_t m_count = 0;
};

// The most click records one walk keeps.
inline constexpr std::size_t kMaxWalkRecords = 255;

// Walks a menu text: fills `items` and `records` (read back from the
// lasting table when one is given and the menu has a number) and gives the
// number of lines walked. `selected` is the highlighted line.
std::size_t walk_menu_text_in(Bytes text, std::uint8_t menu, std::optional<std::size_t> selected, std::int32_t toggle1,
    std::int32_t toggle2, MenuRules const& rules, std::vector<MenuItem>& items, std::vector<std::uint64_t>& records,
    MenuRecordTable* table);

// Every byte 225 (the sharp s) spelled "ss" when `on`.
std::string spell_sharp_s(std::string_view text, bool on);

// The byte a typed character gives in a name; 0 when none. `code_page_2`:
// the build reads names through its own code page (Czech).
std::uint8_t name_key_code(char32_t c, bool code_page_2);

// One glyph of small-font text.
struct Blit {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t glyph = 0;
    friend bool operator==(Blit const&, Blit const&) = default;
};
std::vector<Blit> font_min_blits(int mode, std::string_view text, std::int32_t x, std::int32_t y,
    FontMinAdvances const& widths);
std::int32_t font_min_load_list_width(std::string_view text, FontMinAdvances const& widths);

// A sound menu knob's x as a volume 0..127.
std::uint8_t menu_volume_from_knob(std::int32_t x);

// Draws one sprite, clipped to the 640x480 frame.
void draw_sprite(std::span<std::uint16_t> frame, quelvara_data::sprite::SprSprite const& sprite, std::int32_t x,
    std::int32_t y);
// Draws sprite `index` of a bank when the bank holds it.
void draw_bank_sprite(std::span<std::uint16_t> frame, SpriteBank const& bank, std::int64_t index, std::int32_t x,
    std::int32_t y);

// The interface sprite banks, loaded once after the start-up.
struct UiAssets {
    SpriteBank big_font;            // "FONTMAX.SPR"
    SpriteBank big_font_lit;        // "FONTMAX2.SPR"
    SpriteBank small_font;          // "FONTMIN.SPR"
    SpriteBank small_font_lit;      // "FONTMIN2.SPR"
    SpriteBank menu_pictures;       // "SPRMENU.SPR"
    SpriteBank object_icons;        // "OBJETS1.SPR"
    SpriteBank guests;              // "SUIVEUR.SPR"
    SpriteBank build_menu;          // the build's own menu bank
    SpriteBank build_menu_lit;
    SpriteBank episodes;            // the build's episode-name bank
    SpriteBank episodes_lit;
    std::optional<std::string> small_font_place; // where the small font lies in the archives
    std::optional<quelvara_data::sprite::SprSprite> bar_background; // first sprite of "OBJETS0.SPR"
    FontMinAdvances small_widths;

    void draw_menu(std::span<std::uint16_t> frame, std::span<const MenuItem> items) const;
    void draw_font_min(std::span<std::uint16_t> frame, int mode, std::string_view text, std::int32_t x, std::int32_t y,
        bool highlighted) const;
};

// An SPR bank for a 640x480 frame; empty when missing or unreadable.
SpriteBank parse_bank(std::optional<std::vector<std::uint8_t>> const& bytes);

// What is wrong with a game file that was read, in the notice's terms.
struct FileTrouble {
    quelvara_base::Trouble trouble = quelvara_base::Trouble::NotValid;
    std::string detail;
};

// An SPR bank of sprites at most `max_width` x `max_height`, read as
// `parse_bank` reads it; `trouble` is set when the bank is emptied or cut
// short (its header, or a sprite that needs bytes past its end: those read
// as zeros).
SpriteBank read_bank(std::span<const std::uint8_t> bytes, std::uint16_t max_width, std::uint16_t max_height,
    std::optional<FileTrouble>& trouble);

} // namespace quelvara_engine::ui
