// Game 1's sprite lists: which animated sprites each place shows, which
// sprites are drawn over the films between places, and the character rows'
// click rectangles and hit test.
#pragma once

#include "quelvara_data/wam.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_data::sprite_list {

// One row of a place sprite list.
struct SpritePlaceEntry {
    std::string file;         // SPW file under "SPRITE\CYCLO\"
    std::string npc_name;     // links a character row to the world's character; Latin-1 bytes
    std::int16_t place = 0;   // place number
    std::int32_t kind = 0;    // 0, 3, 4 still; 1 and above 4 loop; 2 plays once then hides
    std::int32_t number = 0;  // third token, kept
    std::int32_t id = 0;      // object or character id (absolute value)
    bool id_negative = false;
    bool link_negative = false;
    std::uint8_t link = 0;    // absolute value of the fifth token, cut to 8 bits
    bool shown = false;       // drawn and animated
    bool shown_at_start = false;
    std::int32_t frame = 0;   // current animation frame
    std::uint32_t frame_count = 0; // frames of the sprite file, 0 until the place loads it

    // Both the id and the link were negative: the row draws a character.
    bool is_character() const { return id_negative && link_negative; }
    friend bool operator==(SpritePlaceEntry const&, SpritePlaceEntry const&) = default;
};

// One row of a film sprite list: sprite `name` over the film from place
// `from` to place `to`, hidden with character `id`.
struct SpriteTransEntry {
    std::string name;
    std::int32_t id = 0;
    std::int16_t from = 0;
    std::int16_t to = 0;
    friend bool operator==(SpriteTransEntry const&, SpriteTransEntry const&) = default;
};

// A character's click rectangle.
struct ClickRect {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    friend bool operator==(ClickRect const&, ClickRect const&) = default;
};

// The edges of frame 0 of an SPW file, as the character rectangles use them.
struct SpwFrame0 {
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    friend bool operator==(SpwFrame0 const&, SpwFrame0 const&) = default;

    // Missing bytes read as zero.
    static SpwFrame0 read(std::span<const std::uint8_t> spw);
};

using Characters = std::span<const wam::NpcEntry>;

// ---- the lists' text

// The lines of a list: cut at the first NUL, leading blanks and line ends
// skipped, each line up to the next line end (trailing blanks kept).
std::vector<std::string_view> list_lines(std::string_view text);
// A line's pieces between spaces and tabs; numbers among them are read with
// C's atoi (quelvara_formats/c_number.h).
std::vector<std::string_view> list_tokens(std::string_view line);

std::vector<SpritePlaceEntry> parse_sprite_list(std::string_view text);
// Whether a placement list holds the "FIN" line that ends it: one without
// is read to its end, and a copy cut short reads so too.
bool sprite_list_has_end(std::string_view text);
std::optional<SpritePlaceEntry> parse_sprite_place_line(std::string_view line);
std::vector<SpriteTransEntry> parse_spf_list(std::string_view text);

// ---- character rows

bool npc_row_matches(Characters characters, SpritePlaceEntry const& row);
std::vector<ClickRect> initial_npc_click_rects(Characters characters);
// For a character row, every character of the row's id and name takes the
// rectangle of the row's frame 0.
void apply_npc_row_rect(Characters characters, SpritePlaceEntry const& row, SpwFrame0 const& frame0,
    std::span<ClickRect> rects);
// Reads a game file by its archive name; none when missing.
using FileReader = std::function<std::optional<std::vector<std::uint8_t>>(std::string const& name)>;
std::vector<ClickRect> npc_click_rects(Characters characters, std::span<const SpritePlaceEntry> rows,
    FileReader const& read);
// The id of the character under (x, y) in `place`, or 0.
std::int32_t npc_hit_test(Characters characters, std::span<const ClickRect> rects,
    std::span<const SpritePlaceEntry> rows, std::int16_t place, std::int32_t x, std::int32_t y);

// ---- row switches

// Rows of `place` with `id` that are not of kind 3, by index.
std::vector<std::size_t> object_pickup_rows(std::span<const SpritePlaceEntry> rows, std::int16_t place,
    std::int32_t id);
void enter_place(std::span<SpritePlaceEntry> rows, std::int16_t place);
void apply_hidden(std::span<SpritePlaceEntry> rows, std::span<const std::int32_t> hidden_ids);
void set_perso_active(std::span<SpritePlaceEntry> rows, std::int32_t id, bool active);
// Act on the n-th row (from 1) of `place`; false and no change when there is none.
bool start_place_sprite_anim(std::span<SpritePlaceEntry> rows, std::int16_t place, std::int32_t n,
    std::int32_t& started);
bool stop_place_sprite_anim(std::span<SpritePlaceEntry> rows, std::int16_t place, std::int32_t n);

} // namespace quelvara_data::sprite_list
