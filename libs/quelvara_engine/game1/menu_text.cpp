// Game 1's menu text files: the walk, the menu rules, the small font's text
// placement and the interface banks' drawing.
#include "quelvara_engine/game1/menu_text.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace quelvara_engine::ui {

// ---------------------------------------------------------------- tables

namespace {

// Indexed by byte - 32, so the 101 entries cover characters 32 to 132. It serves as the small
// font's default, and its first 87 entries also end the big font's default table, so a change here
// moves big-font text too.
constexpr std::array<std::uint8_t, 101> kSmallDefault {
    15, 8, 13, 6, 13, 20, 17, 6, 13, 20, 11, 6, 4, 20, 15, 12, // 32
    17, 8, 16, 16, 14, 13, 15, 13, 16, 15, 7, 6, 6, 6, 6, 20,  // 48
    6, 17, 19, 18, 19, 16, 16, 19, 18, 12, 12, 17, 16, 24, 20, 23, // 64
    17, 22, 17, 15, 19, 20, 17, 23, 22, 18, 17, 7, 16, 6, 10, 6, // 80
    7, 16, 16, 15, 15, 16, 12, 16, 17, 8, 9, 16, 7, 19, 16, 17, // 96
    16, 15, 13, 12, 10, 17, 15, 19, 17, 15, 14, 16, 6, 17, 11, 16, // 112
    17, 17, 15, 16, 15, // 128
};

// The big font's own widths for characters 32..168; 169..255 repeat the
// small font's first 87 widths.
constexpr std::array<std::uint8_t, 137> kBigOwn {
    22, 10, 15, 15, 16, 24, 20, 8, 16, 24, 13, 8, 8, 24, 7, 14, // 32
    20, 9, 19, 19, 17, 16, 18, 17, 20, 18, 7, 8, 8, 8, 8, 18,   // 48
    8, 21, 23, 21, 23, 19, 20, 22, 22, 14, 15, 20, 19, 28, 24, 28, // 64
    20, 27, 21, 19, 24, 23, 21, 28, 26, 22, 21, 8, 19, 8, 11, 8, // 80
    8, 18, 19, 17, 19, 18, 14, 19, 19, 10, 11, 18, 10, 23, 20, 20, // 96
    19, 19, 15, 15, 12, 20, 18, 23, 20, 19, 17, 18, 7, 20, 13, 18, // 112
    21, 20, 18, 18, 18, 18, 18, 19, 18, 18, 18, 13, 11, 13, 21, 21, // 128
    19, 26, 32, 20, 20, 20, 20, 20, 19, 28, 23, 17, 24, 0, 25, 20, // 144
    18, 13, 20, 20, 20, 24, 2, 12, 16, // 160
};

// Joins the 137 own widths to the small font's first 87, which makes the 224 entries for bytes 32
// to 255. Byte 169 lands on index 137 and takes small entry 0; byte 255 lands on index 223 and
// takes small entry 86.
constexpr std::array<std::uint8_t, 224> make_big_default()
{
    std::array<std::uint8_t, 224> out {};
    for (std::size_t i = 0; i < kBigOwn.size(); ++i)
        out[i] = kBigOwn[i];
    for (std::size_t i = kBigOwn.size(); i < out.size(); ++i)
        out[i] = kSmallDefault[i - kBigOwn.size()];
    return out;
}
constexpr std::array<std::uint8_t, 224> kBigDefault = make_big_default();
// Pins both ends of the borrowed part at compile time, so a table that gains or loses an entry is
// likely to stop the build here.
static_assert(kBigDefault[169 - 32] == 15 && kBigDefault[255 - 32] == 15);

// Windows-1252 bytes 128..159: the character each stands for (0 where the
// byte is unassigned and stands for itself).
constexpr std::array<char32_t, 32> kCp1252High {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Code page 1250 bytes 128..255, the code page of the build that reads
// player names through one.
constexpr std::array<char32_t, 128> kCp1250High {
    0x20AC, 0, 0x201A, 0, 0x201E, 0x2026, 0x2020, 0x2021, 0, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The position in this list is the menu number that menu_number returns, and the record table is
// addressed by that number, so the order must not change.
constexpr std::array<std::string_view, 15> kMenuNames {
    "MAINMENU", "LOADMENU", "OPTMENU", "NEWMENU", "SELEMENU", "SONMENU", "SUREMENU", "CD1MENU", "CD2MENU", "CD3MENU",
    "CD4MENU", "WAIT", "ERROR1", "ERROR2", "ERROR3",
};

bool equal_no_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // The casts matter: toupper is undefined for a negative char, and bytes above 127 are
        // negative where char is signed.
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

bool at(Bytes text, std::size_t pos, std::string_view word)
{
    // The first test keeps the subtraction from wrapping when pos lies past the end. A word that
    // would run over the end of the text is simply no match.
    if (pos > text.size() || text.size() - pos < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (text[pos + i] != static_cast<std::uint8_t>(word[i]))
            return false;
    }
    return true;
}

// A number as the game reads one (blanks, an optional sign, digits; none
// reads 0, and values beyond 32 bits stop growing), with the bytes the
// reader then moves over: the decimal digits of the value and one separator.
struct Number {
    std::int32_t value = 0;
    // Worked out from the value, not from the bytes read: "12," gives 3, "-5," gives 3, and text
    // without digits gives value 0 and 2. Leading blanks, a plus sign and leading zeros are not
    // counted.
    std::size_t advance = 0;
};

Number read_number(Bytes text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Clamping at each digit keeps v at or below 2147483647, so the next v * 10 + 9 still fits
        // in 64 bits however many digits follow. The negated value fits in 32 bits as well.
        v = std::min<std::int64_t>(v * 10 + (text[pos] - '0'), std::int64_t(std::numeric_limits<std::int32_t>::max()));
        ++pos;
    }
    Number n;
    n.value = static_cast<std::int32_t>(negative ? -v : v);
    n.advance = std::to_string(n.value).size() + 1;
    return n;
}

// Only a CR ends a line here; without one the result is the text's size, so callers can use it as
// an exclusive end.
std::size_t line_end(Bytes text, std::size_t pos)
{
    while (pos < text.size() && text[pos] != '\r')
        ++pos;
    return pos;
}

// Places are kept in 64 bits while walking (a file may name any 32-bit
// number and add line steps to it); items and records keep their low 16 bits.
std::int16_t low16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Keeps the low 16 bits of each field, so a negative place wraps: an x of -11 is stored as 65525.
std::uint64_t pack64(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
{
    auto u = [](std::int64_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); };
    return pack_menu_record(u(x), u(y), u(width), u(height));
}

} // namespace

std::array<std::uint8_t, 224> const& default_big_font_widths() { return kBigDefault; }
std::array<std::uint8_t, 101> const& default_small_font_widths() { return kSmallDefault; }

std::optional<std::uint8_t> menu_number(std::string_view file_name)
{
    // Without a dot, find gives npos and substr keeps the whole name. "optmenu.txt" and "OPTMENU"
    // both give 2.
    std::string_view stem = file_name.substr(0, file_name.find('.'));
    for (std::size_t i = 0; i < kMenuNames.size(); ++i) {
        if (equal_no_case(stem, kMenuNames[i]))
            return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

// x sits in the lowest 16 bits, then y, width and height. The fields come back unsigned, so a
// place packed as -11 reads as 65525.
MenuRect unpack_menu_record(std::uint64_t record)
{
    return { static_cast<std::uint16_t>(record), static_cast<std::uint16_t>(record >> 16),
        static_cast<std::uint16_t>(record >> 32), static_cast<std::uint16_t>(record >> 48) };
}

std::uint64_t pack_menu_rect(MenuRect r)
{
    return pack_menu_record(static_cast<std::uint16_t>(r.x & 0xFFFF), static_cast<std::uint16_t>(r.y & 0xFFFF),
        static_cast<std::uint16_t>(r.width & 0xFFFF), static_cast<std::uint16_t>(r.height & 0xFFFF));
}

// ---------------------------------------------------------------- rules

MenuRules MenuRules::of_build(engine::BuildFacts const& build, Enhancements const& enhancements)
{
    MenuRules rules;
    if (!build.big_font_widths.empty()) {
        // A build with its own table gets no default widths mixed in: characters past the end of a
        // short table keep width 0. The copy is bounded by the smaller of the two sizes.
        rules.widths.fill(0);
        std::copy_n(build.big_font_widths.begin(), std::min(build.big_font_widths.size(), rules.widths.size()),
            rules.widths.begin());
    } else {
        rules.widths = kBigDefault;
    }
    bool const own_table = !build.big_font_widths.empty() || !build.small_font_widths.empty();
    // A build table for either font turns the spelling off, as does language code 2, even when the
    // fix is enabled.
    rules.spell_sharp_s = enhancements.fix(static_cast<unsigned>(BugFix::SharpS)) && !own_table && build.language_code != 2;
    // The width per character that the "<" lines use for their click record: 22 with the fix,
    // otherwise the build's own figure.
    rules.fixed_width = enhancements.fix(static_cast<unsigned>(BugFix::MenuLineWidth)) ? 22 : build.menu_line_width;
    rules.fixed_subtitle_record = enhancements.fix(static_cast<unsigned>(BugFix::SubtitlesToggle));
    rules.wide_high_characters = build.wide_high_characters;
    rules.record_shift = build.menu_record_shift;
    rules.three_subtitle_states = build.three_subtitle_states;
    return rules;
}

// Fills the table in two parts: the small font's widths first, then the build's width_table from
// its entry 0. With the 101 defaults, entry 101 takes width_table[0], so width_table has to be
// long enough for the remainder.
FontMinAdvances FontMinAdvances::of_build(engine::BuildFacts const& build)
{
    FontMinAdvances out;
    if (!build.small_font_widths.empty()) {
        std::size_t own = std::min(build.small_font_widths.size(), out.widths.size());
        std::copy_n(build.small_font_widths.begin(), own, out.widths.begin());
        for (std::size_t i = own; i < out.widths.size(); ++i)
            out.widths[i] = build.width_table[i - own];
        return out;
    }
    std::copy(kSmallDefault.begin(), kSmallDefault.end(), out.widths.begin());
    for (std::size_t i = kSmallDefault.size(); i < out.widths.size(); ++i)
        out.widths[i] = build.width_table[i - kSmallDefault.size()];
    return out;
}

// ---------------------------------------------------------------- records

WalkRecords::WalkRecords(std::uint8_t menu, MenuRecordTable* table, std::vector<std::uint64_t>& own)
    : m_menu(menu)
    , m_table(menu < kUnnumberedMenu ? table : nullptr)
    , m_own(own)
{
    if (m_table) {
        // Resets only the count. The record slots are left for earlier() to read until put()
        // writes over them.
        m_table->set_count(m_menu, 0);
    } else {
        // The records of the previous walk are set aside because put() refills the same vector.
        // The clear() is needed since a moved-from vector has no promised contents.
        m_before = std::move(m_own);
        m_own.clear();
    }
}

// Records past the cap are dropped silently and the count stays put. The table's count is stored
// in eight bits, so kMaxWalkRecords must not exceed 255.
void WalkRecords::put(std::uint64_t record)
{
    if (m_count >= kMaxWalkRecords)
        return;
    if (m_table) {
        m_table->set_record(m_menu, m_count, record);
        ++m_count;
        m_table->set_count(m_menu, static_cast<std::uint8_t>(m_count));
    } else {
        m_own.push_back(record);
        ++m_count;
    }
}

// What the previous walk left at this index. In table mode a slot holds the old record only until
// put() reaches it, so ask for an index before writing it. Past the end of the kept vector the
// answer is 0, which reads as no kept place.
std::uint64_t WalkRecords::earlier(std::size_t index) const
{
    if (m_table)
        return m_table->record(m_menu, index);
    return index < m_before.size() ? m_before[index] : 0;
}

// ---------------------------------------------------------------- the walk

std::size_t walk_menu_text_in(Bytes text, std::uint8_t menu, std::optional<std::size_t> selected, std::int32_t toggle1,
    std::int32_t toggle2, MenuRules const& rules, std::vector<MenuItem>& items, std::vector<std::uint64_t>& records,
    MenuRecordTable* table)
{
    items.clear();
    WalkRecords out(menu, table, records);
    // The loop below takes one construct at pos on each pass, and the order of its tests decides
    // what a byte means. line counts the lines passed, including picture lines, and selects
    // highlighting and the options menu's special lines; x and y are the pen.
    std::size_t line = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t pos = 0;
    bool const options = menu == kOptionsMenu;
    std::uint8_t const s_width = rules.widths['s' - 32];

    auto highlighted = [&] {
        if (!selected || line != *selected)
            return false;
        if (menu != kMainMenu && line == 0)
            return false;
        return !(options && (line == 2 || line == 4));
    };
    // Letters belong to the record put last. Before any record exists this gives 0 rather than
    // wrapping below it.
    auto last_record = [&] { return static_cast<std::uint32_t>(out.count() == 0 ? 0 : out.count() - 1); };
    // Places the glyph at the pen and only then moves the pen by the character's width. The pen
    // keeps 64 bits while the item gets the low 16.
    auto letter = [&](std::uint8_t byte) {
        MenuItem item;
        item.sprite = byte - 32;
        item.line = static_cast<std::uint32_t>(line);
        item.record = last_record();
        item.x = low16(x);
        item.y = low16(y);
        item.highlighted = highlighted();
        items.push_back(item);
        x += rules.width_of(byte);
    };
    auto text_width = [&](std::size_t from) {
        std::int64_t w = 0;
        for (std::size_t i = from; i < text.size() && text[i] != '\r'; ++i) {
            // A spelled-out byte 225 is measured as two s, matching the two letters the main loop
            // emits, so a centred line stays centred.
            if (text[i] == 225 && rules.spell_sharp_s)
                w += 2 * s_width;
            else
                w += rules.width_of(text[i]);
        }
        return w;
    };
    // The rest of a line, through its LF (the reader may already stand on
    // it when the line's last number took the CR as its separator).
    auto skip_line = [&] {
        while (pos < text.size() && text[pos] != '\n')
            ++pos;
        if (pos < text.size())
            ++pos;
        ++line;
    };
    // The subtitles and panorama lines of the options menu end their wanted
    // variant at "&&".
    auto ends_variant = [&] {
        // For a line such as "//A&&B", toggle1 at 1 draws A and stops at the mark, while toggle1
        // at 0 has already jumped to B and must not stop. With three states the wanted variant has
        // been jumped to, so the next mark ends it in every state.
        if (line == 3)
            return rules.three_subtitle_states || toggle1 == 1;
        return line == 5 && toggle2 == 1;
    };

    static constexpr std::array<std::string_view, 4> kPictures { "/sprj=", "/sprr=", "/sprc=", "/spr=" };
    // The picture keywords tested at `pos`: after one is taken, the next
    // line is tested only for the keywords after it. True when any was.
    auto pictures = [&] {
        bool any = false;
        // k only goes forward, so picture lines that follow one another are taken in one call only
        // if their keywords appear in the array's order; a repeated keyword is not matched again.
        for (std::size_t k = 0; k < kPictures.size(); ++k) {
            if (!at(text, pos, kPictures[k]))
                continue;
            any = true;
            // The first three keywords draw from the build's menu bank and can be highlighted;
            // "/spr=" draws from the common pictures and cannot.
            bool const build_bank = k < 3;
            std::size_t p = pos + kPictures[k].size();
            Number sprite = read_number(text, p);
            p += sprite.advance;
            std::int32_t number = sprite.value;
            if (options && rules.record_shift) {
                // The options menu's pictures 9 and 12 show a toggle's state: 9 becomes 9 +
                // toggle1, and 12 becomes 13 when toggle2 is 1. Only the number changes here; the
                // place still comes from the fields that follow.
                if (number == 9) {
                    number = 9 + toggle1;
                    if (!(rules.fixed_subtitle_record && toggle1 == 0))
                        --p;
                } else if (number == 12 && toggle2 == 1) {
                    number = 13;
                }
            }
            std::array<std::int32_t, 4> v {};
            for (auto& field : v) {
                Number n = read_number(text, p);
                field = n.value;
                p += n.advance;
            }
            // A record kept from before (a knob moved by its menu) keeps its place.
            MenuRect kept = unpack_menu_record(out.earlier(out.count()));
            // Each coordinate is kept on its own, and 0 means none. With a kept x of 400 and y of
            // 0, a file place of 305, 120 gives 400, 120. Width and height come from the file on
            // every walk.
            std::int64_t px = kept.x != 0 ? kept.x : v[0];
            std::int64_t py = kept.y != 0 ? kept.y : v[1];
            MenuItem item;
            item.sprite = number;
            item.line = static_cast<std::uint32_t>(line);
            // Taken before put() so that the picture points at its own record, unlike letters,
            // which point at the last one.
            item.record = static_cast<std::uint32_t>(out.count());
            item.x = low16(px);
            item.y = low16(py);
            item.picture = true;
            item.build_bank = build_bank;
            item.highlighted = build_bank && highlighted();
            items.push_back(item);
            out.put(pack64(px, py, v[2], v[3]));
            // The advances are computed from values and may carry p past the end of the text.
            // skip_line then counts the line without moving the pen.
            pos = std::min(p, text.size());
            skip_line();
        }
        return any;
    };

    while (pos < text.size()) {
        if (at(text, pos, "/fin"))
            break;
        // Has to be tested before "<", which would match the same first byte. This form gives only
        // y and centres the text in 640: a text 200 wide with y 60 starts at x 220, and its record
        // is 209, 32, 200 by 28.
        if (at(text, pos, "<>")) {
            Number n = read_number(text, pos + 3);
            std::size_t start = std::min(text.size(), pos + 3 + n.advance);
            std::int64_t width = text_width(start);
            x = (640 - width) / 2;
            y = n.value;
            out.put(pack64(x - 11, y - 28, width, 28));
            pos = start;
            continue;
        }
        if (at(text, pos, "<")) {
            std::size_t p = pos + 1;
            Number nx = read_number(text, p);
            p += nx.advance;
            Number ny = read_number(text, p);
            p = std::min(text.size(), p + ny.advance);
            // The record's width counts bytes, not glyph widths. "<100,60,Play" with a fixed width
            // of 22 gives the record 89, 32, 88 by 28.
            auto count = static_cast<std::int64_t>(line_end(text, p) - p);
            out.put(pack64(std::int64_t(nx.value) - 11, std::int64_t(ny.value) - 28, count * rules.fixed_width, 28));
            x = nx.value;
            y = ny.value;
            pos = p;
            continue;
        }
        // Marks a line that holds variants split by "&&". Outside the options menu the mark is
        // just passed over and the text after it is drawn.
        if (at(text, pos, "//")) {
            pos += 2;
            if (!options)
                continue;
            std::size_t jumps = 0;
            if (rules.three_subtitle_states) {
                // States 0 and 1 both take the first variant; state 3 jumps over two marks to the
                // third.
                if (line == 3)
                    jumps = rules.subtitle_state > 1 ? rules.subtitle_state - 1u : 0u;
            } else if ((line == 3 && toggle1 == 0) || (line == 5 && toggle2 == 0)) {
                jumps = 1;
            }
            std::size_t end = line_end(text, pos);
            for (std::size_t j = 0; j < jumps; ++j) {
                std::size_t p = pos;
                while (p + 1 < end && !(text[p] == '&' && text[p + 1] == '&'))
                    ++p;
                // When the line has fewer variants than asked for, pos stays at the start of the
                // last one reached. The search never leaves the line.
                if (p + 1 >= end)
                    break;
                pos = p + 2;
            }
            continue;
        }
        if (options && at(text, pos, "&&") && ends_variant()) {
            // Skips the unwanted variants and the CR but leaves y as it was, so the following line
            // takes its place from its own "<" or "<>".
            pos = line_end(text, pos);
            if (pos < text.size())
                ++pos;
            ++line;
            continue;
        }
        if (pictures()) {
            // The byte that starts the following line belongs to the same
            // pass: a CR ends its line, a blank or control byte moves on,
            // anything else is passed over undrawn.
            if (pos >= text.size())
                break;
            std::uint8_t b = text[pos];
            ++pos;
            if (b == '\r') {
                y += 28;
                x = 0;
                ++line;
                if (pos < text.size() && text[pos] == '\n')
                    ++pos;
            } else if (b <= 32) {
                x += 22;
            }
            continue;
        }
        std::uint8_t b = text[pos];
        if (b == '\r') {
            y += 28;
            x = 0;
            ++line;
            ++pos;
            if (pos < text.size() && text[pos] == '\n')
                ++pos;
            continue;
        }
        // Comes before the sharp s test, so in a build with wide high characters byte 225 moves
        // the pen by 22 and draws nothing.
        if (b <= 32 || (rules.wide_high_characters && b > 168)) {
            x += 22;
            ++pos;
            continue;
        }
        if (b == 225 && rules.spell_sharp_s) {
            letter('s');
            letter('s');
        } else {
            letter(b);
        }
        ++pos;
    }
    // In table mode put() wrote only to the table, so the records are copied out here. In the
    // other mode the vector was filled directly, and callers find the records in it either way.
    if (out.in_table()) {
        records.clear();
        std::size_t n = table->count(menu);
        for (std::size_t i = 0; i < n; ++i)
            records.push_back(table->record(menu, i));
    }
    return line;
}

// ---------------------------------------------------------------- names and small-font text

std::string spell_sharp_s(std::string_view text, bool on)
{
    // Byte 0xE1 is the 225 the menu walk spells as two s. Text without it is returned unchanged.
    if (!on || text.find('\xE1') == std::string_view::npos)
        return std::string(text);
    std::string out;
    for (char c : text) {
        if (c == '\xE1')
            out += "ss";
        else
            out += c;
    }
    return out;
}

// Turns a typed character into the single byte the font text uses; 0 means the code page has no
// such character.
std::uint8_t name_key_code(char32_t c, bool code_page_2)
{
    if (c < 128)
        return static_cast<std::uint8_t>(c);
    if (code_page_2) {
        // The table's zeros mark bytes without a character. They cannot match, since c is at least
        // 128 here.
        for (std::size_t i = 0; i < kCp1250High.size(); ++i) {
            if (kCp1250High[i] == c)
                return static_cast<std::uint8_t>(128 + i);
        }
        return 0;
    }
    // From 160 to 255 Windows-1252 and Unicode agree, so only bytes 128 to 159 need the table.
    if (c >= 160 && c <= 255)
        return static_cast<std::uint8_t>(c);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        // U+20AC is entry 0 and gives 128. U+0081 meets a 0 at entry 1 and gives 129, while U+0080
        // gives 0 because entry 0 is taken.
        if (kCp1252High[i] == c || (kCp1252High[i] == 0 && c == 128 + i))
            return static_cast<std::uint8_t>(128 + i);
    }
    return 0;
}

std::vector<Blit> font_min_blits(int mode, std::string_view text, std::int32_t x, std::int32_t y,
    FontMinAdvances const& widths)
{
    std::vector<Blit> out;
    for (char ch : text) {
        // Far past the frame nothing more can show (and x stays in range).
        if (x > (1 << 24))
            break;
        auto b = static_cast<std::uint8_t>(ch);
        std::uint8_t glyph = b < 32 ? 32 : static_cast<std::uint8_t>(b - 32);
        // From mode 3 on, control bytes and '@' are gaps of 6 and a space is drawn with its table
        // width. font_min_load_list_width adds up the same advances, so the two must change
        // together.
        if (mode >= 3) {
            if (b < 32 || b == '@') {
                x += 6;
                continue;
            }
            out.push_back({ x, y, glyph });
            x += widths.width_of(b);
            continue;
        }
        // In mode 0 a '#' takes no room at all. In the lower modes a space moves by 20 whatever
        // the table says, and mode 2 leaves its glyph out.
        if (mode == 0 && b == '#')
            continue;
        if (b == ' ') {
            if (mode != 2)
                out.push_back({ x, y, glyph });
            x += 20;
            continue;
        }
        out.push_back({ x, y, glyph });
        // The condition covers both tests: only an 'N' in mode 2 has the fixed advance of 20.
        x += mode == 2 && b == 'N' ? 20 : widths.width_of(b);
    }
    return out;
}

std::int32_t font_min_load_list_width(std::string_view text, FontMinAdvances const& widths)
{
    std::int64_t w = 0;
    for (char ch : text) {
        auto b = static_cast<std::uint8_t>(ch);
        w += b < 32 || b == '@' ? 6 : widths.width_of(b);
    }
    // The sum runs in 64 bits and is capped at 16777216, the same bound at which font_min_blits
    // stops.
    return static_cast<std::int32_t>(std::min<std::int64_t>(w, 1 << 24));
}

std::uint8_t menu_volume_from_knob(std::int32_t x)
{
    // Maps knob places 305 to 518 onto 0 to 127 and clamps outside them. The fraction is cut off:
    // 411 gives 63.2 and so 63.
    double v = (static_cast<double>(x) - 305.0) / 213.0 * 127.0;
    if (!(v > 0.0))
        return 0;
    if (v >= 127.0)
        return 127;
    return static_cast<std::uint8_t>(static_cast<int>(v));
}

// ---------------------------------------------------------------- drawing

void draw_sprite(std::span<std::uint16_t> frame, quelvara_data::sprite::SprSprite const& sprite, std::int32_t x,
    std::int32_t y)
{
    sprite.draw(frame, 640, 480, x, y);
}

void draw_bank_sprite(std::span<std::uint16_t> frame, SpriteBank const& bank, std::int64_t index, std::int32_t x,
    std::int32_t y)
{
    // Picture numbers come straight from the menu text and banks may be empty, so an index outside
    // the bank draws nothing. The sign is tested first because the cast would turn a negative
    // index into a huge one.
    if (index < 0 || static_cast<std::uint64_t>(index) >= bank.size())
        return;
    draw_sprite(frame, bank[static_cast<std::size_t>(index)], x, y);
}

void UiAssets::draw_menu(std::span<std::uint16_t> frame, std::span<const MenuItem> items) const
{
    for (auto const& item : items) {
        SpriteBank const* bank = nullptr;
        if (!item.picture)
            bank = item.highlighted && !big_font_lit.empty() ? &big_font_lit : &big_font;
        else if (!item.build_bank)
            bank = &menu_pictures;
        else
            bank = item.highlighted ? &build_menu_lit : &build_menu;
        draw_bank_sprite(frame, *bank, item.sprite, item.x, item.y);
    }
}

void UiAssets::draw_font_min(std::span<std::uint16_t> frame, int mode, std::string_view text, std::int32_t x,
    std::int32_t y, bool highlighted) const
{
    SpriteBank const& bank = highlighted && !small_font_lit.empty() ? small_font_lit : small_font;
    // The layout is computed without regard to highlighting, so lit and plain text take the same
    // places.
    for (auto const& blit : font_min_blits(mode, text, x, y, small_widths))
        draw_bank_sprite(frame, bank, blit.glyph, blit.x, blit.y);
}

// A missing file and one that cannot be read both give an empty bank, from which draw_bank_sprite
// draws nothing.
SpriteBank parse_bank(std::optional<std::vector<std::uint8_t>> const& bytes)
{
    if (!bytes)
        return {};
    auto read = quelvara_data::sprite::read_spr_file(*bytes, 640, 480);
    if (!read)
        return {};
    return std::move(*read);
}

SpriteBank read_bank(std::span<const std::uint8_t> bytes, std::uint16_t max_width, std::uint16_t max_height,
    std::optional<FileTrouble>& trouble)
{
    using quelvara_base::Trouble;
    namespace sprite = quelvara_data::sprite;
    // Cleared first so that a caller reusing the variable does not see an earlier file's trouble.
    trouble.reset();
    if (bytes.empty()) {
        trouble = FileTrouble { Trouble::Empty, {} };
        return {};
    }
    auto read = sprite::read_spr_bank(bytes, max_width, max_height);
    if (!read) {
        // A bank that ends inside its header is told as cut. One whose count
        // is out of range is no bank at all and is only logged: stand-in
        // files of a bank's name exist (the made-up games' installation
        // holds one), and the game has always gone on without them.
        if (read.error() != sprite::Error::TruncatedHeader) {
            quelvara_base::log::warn("quelvara_engine::ui", "{}", sprite::message(read.error()));
            return {};
        }
        std::string_view words = sprite::message(read.error());
        // Drops the eight characters of the message's prefix. The words are then copied into a
        // string of their own for the notice.
        if (words.starts_with("Sprite: "))
            words.remove_prefix(8);
        trouble = FileTrouble { Trouble::Cut, std::string(words) };
        return {};
    }
    // A bank cut within its sprites reports trouble and still returns the sprites that were read,
    // so a caller must not take trouble to mean an empty bank.
    if (read->cut)
        trouble = FileTrouble { Trouble::Cut, "its sprites need bytes past its end" };
    return std::move(read->sprites);
}

} // namespace quelvara_engine::ui
