// Parsing of game 1's place and film sprite lists, and the character rows'
// rectangles, hit test and switches.
#include "quelvara_data/sprite_list.h"

#include "quelvara_formats/c_number.h"

#include <algorithm>

namespace quelvara_data::sprite_list {

namespace {

namespace c_number = quelvara_formats::c_number;

// Space and tab are the only blanks here. Any other control character, a form feed for example,
// stays inside a token.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Either character ends a line by itself, so a CRLF pair leaves an empty stretch that list_lines
// skips.
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The absolute value, wrapping as the game's 32-bit arithmetic does.
std::int32_t wrapping_abs(std::int32_t v)
{
    // Negating through unsigned avoids signed overflow: -5 gives 5, while -2147483648 comes back
    // unchanged and still negative.
    return v < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
}

bool rows_of_place(SpritePlaceEntry const& row, std::int16_t place) { return row.place == place; }

// The index of the n-th row (from 1) of `place`.
std::optional<std::size_t> nth_row(std::span<const SpritePlaceEntry> rows, std::int16_t place, std::int32_t n)
{
    // Positions count from 1, so zero and negative values name no row.
    if (n < 1)
        return std::nullopt;
    std::int32_t seen = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The place test must come first so that only rows of this place are counted. With rows of
        // places 3, 7, 7 and place 7, n = 1 gives index 1 and n = 2 gives index 2.
        if (rows_of_place(rows[i], place) && ++seen == n)
            return i;
    }
    return std::nullopt;
}

} // namespace

// ---- the lists' text

std::vector<std::string_view> list_lines(std::string_view text)
{
    // Without a NUL, find gives npos and the whole text is kept. The returned lines are views into
    // the caller's text, which must outlive them.
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (is_blank(text[i]) || is_line_end(text[i])))
            ++i;
        // Only blanks and line ends were left. Without this stop an empty last line would be
        // added.
        if (i == text.size())
            break;
        std::size_t start = i;
        while (i < text.size() && !is_line_end(text[i]))
            ++i;
        lines.push_back(text.substr(start, i - start));
    }
    return lines;
}

std::vector<std::string_view> list_tokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i]))
            ++i;
        // Trailing blanks leave start equal to i, so no empty token is ever stored. The callers
        // rely on that when they use front() and back().
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Reads two layouts. Four or five tokens are place, kind, number and file; six or more put id and
// link before the file. "12- 1 0 -5 -3 BOB.SPW" gives place 12, not shown, kind 1, id 5, link 3, a
// character row, with "BOB.SPW" as both file and npc_name.
std::optional<SpritePlaceEntry> parse_sprite_place_line(std::string_view line)
{
    if (line.empty() || line[0] == '#' || line[0] == ';')
        return std::nullopt;
    auto tokens = list_tokens(line);
    if (tokens.size() < 4)
        return std::nullopt;
    SpritePlaceEntry row;
    row.place = static_cast<std::int16_t>(c_number::atoi(tokens[0]));
    // A minus at the end of the place token hides the row at the start. It does not disturb the
    // number, since atoi stops there: "12-" is place 12.
    row.shown = row.shown_at_start = tokens[0].back() != '-';
    row.kind = c_number::atoi(tokens[1]);
    row.number = c_number::atoi(tokens[2]);
    // In the short layout id and link keep their zero defaults, so such a row is never a character
    // row.
    if (tokens.size() < 6) {
        row.file = std::string(tokens[3]);
        return row;
    }
    row.id = wrapping_abs(c_number::atoi(tokens[3]));
    // The sign is taken from the text because the absolute value has lost it, so "-0" also counts
    // as negative.
    row.id_negative = tokens[3].front() == '-';
    // The cast keeps the low 8 bits: "-300" becomes 300 and is stored as 44.
    row.link = static_cast<std::uint8_t>(wrapping_abs(c_number::atoi(tokens[4])));
    row.link_negative = tokens[4].front() == '-';
    row.file = std::string(tokens[5]);
    // The name is the rest of the line after the fifth token and one blank.
    std::size_t after_fifth = static_cast<std::size_t>(tokens[4].data() + tokens[4].size() - line.data());
    // The name starts at the file token, so it includes the file name and whatever follows it.
    // Further blanks before it and trailing blanks stay in, and later comparisons with character
    // names are exact.
    row.npc_name = std::string(line.substr(std::min(after_fifth + 1, line.size())));
    return row;
}

// Lines that give no row take no position, so the n-th row of a place counts parsed rows only. The
// end test is a case-sensitive prefix: "FINAL" ends the list, "fin" does not.
std::vector<SpritePlaceEntry> parse_sprite_list(std::string_view text)
{
    std::vector<SpritePlaceEntry> rows;
    for (auto line : list_lines(text)) {
        if (line.starts_with("FIN"))
            break;
        if (auto row = parse_sprite_place_line(line))
            rows.push_back(std::move(*row));
    }
    return rows;
}

bool sprite_list_has_end(std::string_view text)
{
    auto const lines = list_lines(text);
    // Must stay the same test as the one that stops parse_sprite_list, or the two would disagree
    // on where a list ends.
    return std::ranges::any_of(lines, [](std::string_view line) { return line.starts_with("FIN"); });
}

std::vector<SpriteTransEntry> parse_spf_list(std::string_view text)
{
    std::vector<SpriteTransEntry> rows;
    for (auto line : list_lines(text)) {
        if (line.starts_with('#'))
            continue;
        // Setting bit 0x20 folds ASCII case, so "Fin" ends the list. The line must be exactly
        // three characters: "FIN" with a trailing blank does not match and is dropped below for
        // having too few tokens.
        if (line.size() == 3 && (line[0] | 0x20) == 'f' && (line[1] | 0x20) == 'i' && (line[2] | 0x20) == 'n')
            break;
        auto tokens = list_tokens(line);
        if (tokens.size() < 4)
            continue;
        SpriteTransEntry row;
        row.from = static_cast<std::int16_t>(c_number::atoi(tokens[0]));
        row.to = static_cast<std::int16_t>(c_number::atoi(tokens[1]));
        row.id = c_number::atoi(tokens[2]);
        row.name = std::string(tokens[3]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- character rows

SpwFrame0 SpwFrame0::read(std::span<const std::uint8_t> spw)
{
    // As the sprite readers do: bytes past the end read as zero.
    auto field = [&](std::uint64_t at, int size) {
        // Bytes are joined lowest first. The position is 64 bits wide, so adding to a large start
        // offset cannot wrap back into the file.
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            if (at + i < spw.size())
                value |= std::uint32_t(spw[at + i]) << (8 * i);
        }
        return value;
    };
    // Bytes 20 to 23 hold the offset of frame 0, and the edges are read relative to it.
    std::uint64_t start = field(20, 4);
    SpwFrame0 out;
    out.left = static_cast<std::int16_t>(field(start, 2));
    out.bottom = static_cast<std::int32_t>(field(start + 4, 4));
    out.right = static_cast<std::int32_t>(field(start + 8, 4));
    out.top = static_cast<std::int16_t>(field(start + 12, 2));
    return out;
}

bool npc_row_matches(Characters characters, SpritePlaceEntry const& row)
{
    if (!row.is_character())
        return false;
    return std::any_of(characters.begin(), characters.end(), [&](wam::NpcEntry const& c) {
        // Both the id and the exact name must agree, since several characters may share an id.
        return static_cast<std::int32_t>(c.perso) == row.id && c.sprite == row.npc_name;
    });
}

// The result runs parallel to the characters: rects[i] belongs to characters[i], and the later
// steps keep that order.
std::vector<ClickRect> initial_npc_click_rects(Characters characters)
{
    std::vector<ClickRect> rects;
    rects.reserve(characters.size());
    for (auto const& c : characters)
        rects.push_back({ c.rect[0], c.rect[1], c.rect[2], c.rect[3] });
    return rects;
}

void apply_npc_row_rect(Characters characters, SpritePlaceEntry const& row, SpwFrame0 const& frame0,
    std::span<ClickRect> rects)
{
    if (!row.is_character())
        return;
    // The distance is taken in 64 bits so that extreme edges cannot overflow, then cut to 16. Left
    // 100, right 160, top 50 and bottom 20 give x 100, y 50, width 60 and height 30.
    auto span = [](std::int64_t a, std::int64_t b) { return static_cast<std::int16_t>(a > b ? a - b : b - a); };
    ClickRect rect { frame0.left, frame0.top, span(frame0.right, frame0.left), span(frame0.bottom, frame0.top) };
    for (std::size_t i = 0; i < characters.size() && i < rects.size(); ++i) {
        if (static_cast<std::int32_t>(characters[i].perso) == row.id && characters[i].sprite == row.npc_name)
            rects[i] = rect;
    }
}

// Rows of every place count, shown or not. When several rows match a character, the last one whose
// file can be read wins; a missing file leaves the earlier rectangle in place.
std::vector<ClickRect> npc_click_rects(Characters characters, std::span<const SpritePlaceEntry> rows,
    FileReader const& read)
{
    auto rects = initial_npc_click_rects(characters);
    for (auto const& row : rows) {
        if (!npc_row_matches(characters, row))
            continue;
        auto bytes = read("SPRITE\\CYCLO\\" + row.file);
        if (bytes)
            apply_npc_row_rect(characters, row, SpwFrame0::read(*bytes), rects);
    }
    return rects;
}

std::int32_t npc_hit_test(Characters characters, std::span<const ClickRect> rects,
    std::span<const SpritePlaceEntry> rows, std::int16_t place, std::int32_t x, std::int32_t y)
{
    std::size_t count = std::min(characters.size(), rects.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto const& c = characters[i];
        // The search below always finds an entry, because the character itself carries this id.
        auto id = static_cast<std::int32_t>(c.perso);
        // Characters sharing an id share the first one's places.
        auto const& first = *std::find_if(characters.begin(), characters.end(),
            [&](wam::NpcEntry const& o) { return static_cast<std::int32_t>(o.perso) == id; });
        bool here = std::any_of(first.place_numbers.begin(), first.place_numbers.end(),
            [&](std::uint16_t p) { return static_cast<std::int16_t>(p) == place; });
        if (!here)
            continue;
        // Position alone is not enough: a shown row of this place must carry the character's id
        // and name, so a hidden character cannot be hit.
        bool drawn = std::any_of(rows.begin(), rows.end(), [&](SpritePlaceEntry const& row) {
            return row.place == place && row.shown && row.id == id && row.npc_name == c.sprite;
        });
        if (!drawn)
            continue;
        // Compared as unsigned: a rectangle left of or above the origin matches nothing.
        auto const& r = rects[i];
        // For example, x -5 with width 20 gives left 4294967291 and right 15, and no value lies
        // between them.
        auto ux = static_cast<std::uint32_t>(x);
        auto uy = static_cast<std::uint32_t>(y);
        auto left = static_cast<std::uint32_t>(std::int32_t(r.x));
        auto top = static_cast<std::uint32_t>(std::int32_t(r.y));
        auto right = static_cast<std::uint32_t>(std::int32_t(r.x) + r.width);
        auto bottom = static_cast<std::uint32_t>(std::int32_t(r.y) + r.height);
        // Both edges are inside: x 10 with width 5 matches 10 to 15. Where rectangles overlap, the
        // character earliest in the list wins.
        if (ux >= left && ux <= right && uy >= top && uy <= bottom)
            return id;
    }
    return 0;
}

// ---- row switches

std::vector<std::size_t> object_pickup_rows(std::span<const SpritePlaceEntry> rows, std::int16_t place,
    std::int32_t id)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Hidden rows are included, as shown is not tested.
        if (rows[i].place == place && rows[i].id == id && rows[i].kind != 3)
            out.push_back(i);
    }
    return out;
}

void enter_place(std::span<SpritePlaceEntry> rows, std::int16_t place)
{
    // Only the frame goes back to 0; whether a row is shown carries over from the last visit.
    for (auto& row : rows) {
        if (row.place == place)
            row.frame = 0;
    }
}

void apply_hidden(std::span<SpritePlaceEntry> rows, std::span<const std::int32_t> hidden_ids)
{
    for (auto& row : rows) {
        // Rows without an id hold 0, and the first test keeps a 0 among the hidden ids from hiding
        // them. Rows not listed are left as they are, not shown again.
        if (row.id > 0 && std::find(hidden_ids.begin(), hidden_ids.end(), row.id) != hidden_ids.end())
            row.shown = false;
    }
}

void set_perso_active(std::span<SpritePlaceEntry> rows, std::int32_t id, bool active)
{
    for (auto& row : rows) {
        // The place is not checked, so the switch applies to the id's rows in every place.
        if (row.id == id)
            row.shown = active;
    }
}

bool start_place_sprite_anim(std::span<SpritePlaceEntry> rows, std::int16_t place, std::int32_t n,
    std::int32_t& started)
{
    auto index = nth_row(rows, place, n);
    if (!index)
        return false;
    rows[*index].shown = true;
    rows[*index].frame = 0;
    // The caller gets the position from 0 among the rows of this place, not the index in the whole
    // list: n = 3 gives 2. It is left untouched when there is no such row.
    started = n - 1;
    return true;
}

bool stop_place_sprite_anim(std::span<SpritePlaceEntry> rows, std::int16_t place, std::int32_t n)
{
    auto index = nth_row(rows, place, n);
    if (!index)
        return false;
    rows[*index].shown = false;
    rows[*index].frame = 0;
    return true;
}

} // namespace quelvara_data::sprite_list
