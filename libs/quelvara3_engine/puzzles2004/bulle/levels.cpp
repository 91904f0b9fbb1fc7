// The driving maze's level text: its parser and the built-in tables.
#include "quelvara3_engine/puzzles2004/bulle/levels.h"

#include <charconv>
#include <optional>

namespace quelvara3_engine::puzzles2004::bulle {

namespace {

// The known rows of the maze text. The rest of its 1,599 lines (the walls of
// all three mazes and the films of every move) is missing here.
constexpr std::string_view kText =
    "# Maze tables of the driving puzzle (known rows only)\n"
    "== level 1 rows=4 cols=4 start=14 end=2\n"
    "edge 0 1 01 01\n"
    "edge 1 5 fc fc\n"
    "straight 0 1 next=1 film=LA013009.bik spf=PS001002.SPR\n"
    "turn 1 1 0 to=2 film=LA011G.bik spf=PND011G.spr,PS06_07G.spr\n"
    "turn 0 0 2 to=3 film=LA001D.bik spf=\n"
    "== level 2 rows=6 cols=6 start=33 end=1\n"
    "== level 3 rows=8 cols=8 start=61 end=4\n";

// Splits at each single blank, so two blanks in a row give an empty word between them, and an
// empty line gives one empty word. The result is never empty, which is what lets parse_levels read
// words[0] without a check. The words are views into the caller's text.
std::vector<std::string_view> words_of(std::string_view line)
{
    std::vector<std::string_view> words;
    while (true) {
        auto const blank = line.find(' ');
        words.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos)
            break;
        line.remove_prefix(blank + 1);
    }
    return words;
}

// An unsigned decimal, a leading "+" allowed.
std::optional<std::uint32_t> number(std::string_view word)
{
    if (word.starts_with('+'))
        word.remove_prefix(1);
    if (word.empty() || word.front() == '-' || word.front() == '+')
        return std::nullopt;
    std::uint32_t v = 0;
    auto const [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // from_chars stops quietly at the first character that is no digit, so the end test is what
    // refuses "12a"; a value too large for 32 bits comes back in ec.
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return v;
}

// Reads one or two hexadecimal digits as a signed byte: "fc" is 252 and becomes -4, "01" stays 1.
// The sign matters, since a negative entry in walls is a wall.
std::optional<std::int8_t> hex_byte(std::string_view word)
{
    if (word.empty() || word.size() > 2)
        return std::nullopt;
    unsigned v = 0;
    auto const [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, 16);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
}

// The text after `key` up to the next blank.
std::string_view after(std::string_view line, std::string_view key)
{
    auto const at = line.find(key);
    if (at == std::string_view::npos)
        return {};
    auto rest = line.substr(at + key.size());
    return rest.substr(0, rest.find(' '));
}

// The keys are searched with their leading blank, so they match only at the start of a word. A
// missing key and an empty value look the same: no film, or no banks.
Clip clip_of(std::string_view line)
{
    Clip clip;
    clip.film = std::string(after(line, " film="));
    std::string_view list = after(line, " spf=");
    while (!list.empty()) {
        auto const comma = list.find(',');
        auto const piece = list.substr(0, comma);
        if (!piece.empty())
            clip.banks.emplace_back(piece);
        // The last piece has no comma after it. Without this break npos + 1 would wrap to 0, the
        // list would never shrink and the loop would not end.
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return clip;
}

} // namespace

std::string_view message(LevelError error)
{
    switch (error) {
    case LevelError::BadNumber: return "a number is malformed";
    case LevelError::NoSuchLevel: return "a level number is outside 1 to 3";
    case LevelError::OutsideTable: return "an index is outside the level's tables";
    case LevelError::BeforeLevel: return "a table line comes before the first level";
    }
    return "unknown level text error";
}

std::uint32_t grid_width(std::uint32_t level) { return level >= 1 && level <= 3 ? 2 + 2 * level : 1; }

// Walks the text line by line, with current naming the level whose header came last and which
// receives the table lines. The first fault ends the parse and drops all that was read before it.
std::expected<Levels, LevelFault> parse_levels(std::string_view text)
{
    Levels out;
    std::optional<std::size_t> current;
    std::size_t line_no = 0;
    while (!text.empty()) {
        ++line_no;
        auto const lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view {} : text.substr(lf + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        auto const words = words_of(line);
        auto const kind = words[0];
        auto fault = [&](LevelError e) { return std::unexpected(LevelFault { e, line_no }); };
        if (kind == "==") {
            auto const n = words.size() > 2 ? number(words[2]) : std::nullopt;
            if (!n)
                return fault(LevelError::BadNumber);
            if (*n < 1 || *n > 3)
                return fault(LevelError::NoSuchLevel);
            auto& level = out[*n - 1];
            std::uint32_t const c = grid_width(*n);
            // A header sizes all tables of its level at once: level 1 has width 4, so 16 cells and
            // 256 wall entries. A second header for the same level wipes what its earlier lines
            // stored.
            level.cells = c * c;
            level.walls.assign(std::size_t(level.cells) * level.cells, 0);
            level.straight.assign(level.cells, {});
            level.turns.assign(level.cells, {});
            current = *n - 1;
            continue;
        }
        if (kind != "edge" && kind != "straight" && kind != "turn")
            continue;
        if (!current)
            return fault(LevelError::BeforeLevel);
        auto& level = out[*current];
        std::uint32_t const cells = level.cells;
        if (kind == "edge") {
            if (words.size() < 5)
                return fault(LevelError::BadNumber);
            auto const a = number(words[1]);
            auto const b = number(words[2]);
            auto const ab = hex_byte(words[3]);
            auto const ba = hex_byte(words[4]);
            if (!a || !b || !ab || !ba)
                return fault(LevelError::BadNumber);
            if (*a >= cells || *b >= cells)
                return fault(LevelError::OutsideTable);
            // Each direction has its own entry. In level 1, "edge 1 5 fc fc" puts -4 at 1 x 16 + 5
            // = 21 and at 5 x 16 + 1 = 81.
            level.walls[std::size_t(*a) * cells + *b] = *ab;
            level.walls[std::size_t(*b) * cells + *a] = *ba;
            continue;
        }
        std::size_t const needed = kind == "turn" ? 4 : 3;
        if (words.size() < needed)
            return fault(LevelError::BadNumber);
        auto const cell = number(words[1]);
        auto const heading = number(words[2]);
        if (!cell || !heading)
            return fault(LevelError::BadNumber);
        if (*cell >= cells || *heading > 3)
            return fault(LevelError::OutsideTable);
        if (kind == "straight") {
            level.straight[*cell][*heading] = clip_of(line);
            continue;
        }
        auto const side = number(words[3]);
        if (!side)
            return fault(LevelError::BadNumber);
        if (*side > 3)
            return fault(LevelError::OutsideTable);
        // Halving folds the side into two slots: 0 and 1 go to slot 0, 2 and 3 to slot 1, so the
        // limit of 3 above keeps the index in range.
        level.turns[*cell][*heading][*side / 2] = clip_of(line);
    }
    return out;
}

std::string_view builtin_text() { return kText; }

Levels const& levels()
{
    static Levels const parsed = [] {
        auto parsed = parse_levels(kText);
        // If the text has a fault, the caller gets levels with 0 cells and empty tables, so a cell
        // must be checked against cells before it is used as an index.
        return parsed ? std::move(*parsed) : Levels {};
    }();
    return parsed;
}

} // namespace quelvara3_engine::puzzles2004::bulle
