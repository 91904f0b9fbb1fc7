// The game-1 build table: the 25 builds told apart by size, PE time stamp and
// marker, the Czech build reached through its menu texts, their table
// addresses and their per-build settings.
#include "quelvara_data/exe.h"

namespace quelvara_data {

namespace {

// Builds the fixed table of known game-1 executables that build_of searches and ExeTables::read
// takes its addresses from. Each call of row turns one line of positional values into a Build, and
// shipped_rows then adds the extra data of builds 14, 15, 23 and 25, picked out by number.
// BuildTable::shipped makes the table once and hands out the same one from then on. The order of
// the rows matters, because the search returns the first match.
Build row(std::uint8_t number, char const* id, std::uint64_t size, std::uint32_t timestamp, std::uint16_t year,
    char const* month, std::uint8_t language, char const* marker, std::uint32_t marker_address, ExeLayout layout,
    std::uint16_t number_a, std::uint16_t number_b, int copy_word, std::string_view settings_1_27,
    std::array<std::uint8_t, 5> settings_28_32, char setting_33)
{
    // Fields without a parameter keep their defaults, so a new row has no extra blocks, sprite
    // names, logo films, intro values or font advances until shipped_rows fills them in.
    Build b;
    b.number = number;
    b.id = id;
    b.exe_size = size;
    b.timestamp = timestamp;
    b.year = year;
    b.month = month;
    b.language_code = language;
    b.marker = marker;
    b.marker_address = marker_address;
    // The layout arrives as ten positional numbers in the order ExeLayout declares its fields.
    // Swapping two of them still compiles, but the readers would then look in the wrong place.
    b.layout = layout;
    b.number_a = number_a;
    b.number_b = number_b;
    b.copy_word = copy_word != 0;
    // One digit per setting, the first being setting 1, so a value here can be at most 9. In row
    // 15 the text ends in "002", which makes settings 25, 26 and 27 equal to 0, 0 and 2. A shorter
    // text leaves the remaining settings at 0, and digits past the 27th are ignored, so they
    // cannot spill into settings 28 to 32.
    for (std::size_t i = 0; i < 27 && i < settings_1_27.size(); ++i)
        b.settings[i] = static_cast<std::uint8_t>(settings_1_27[i] - '0');
    // These five are passed as numbers because values such as 22 do not fit a single digit. With {
    // 1, 0, 22, 20, 14 }, index 27 gets 1 and setting(30) returns 22.
    for (std::size_t i = 0; i < 5; ++i)
        b.settings[27 + i] = settings_28_32[i];
    // Kept outside the array: setting(33) returns this letter's character code, 85 for 'U' and 102
    // for 'f'.
    b.players_letter = setting_33;
    return b;
}

// The Chinese CD builds' intro with its own subtitle sprites.
void chinese_intro(Build& b)
{
    // ExeTables::read copies the two blocks only when this flag is set; otherwise the length and
    // addresses below are ignored.
    b.extra_blocks = true;
    b.extra_length = 74;
    // The blocks lie back to back: 0x486619 + 74 is 0x486663. Both builds use the same virtual
    // addresses but different section offsets, so the first block is at file offset 0x74219 in
    // build 14 and 0x73419 in build 15.
    b.extra_a = 0x486619;
    b.extra_b = 0x486663;
    b.sprite_names = { "EPICHI1.SPR", "EPICHI2.SPR" };
    b.more_sprite_names = { "SPRCHI1.SPR", "SPRCHI2.SPR", "SUBCHINE.SPR" };
    b.intro_times = { 2200, 4400, 5000, 7200, 7800 };
    b.intro_numbers = { 10, 430, 1200, 18800 };
    b.intro_number32 = 20;
}

// Rows 1 to 25 stand in search order, and the number decides whether build_of considers a row at
// all. Some rows differ in only one of the compared values. Rows 2 and 3 share a time stamp and
// differ in size; rows 16 and 24 share both and are told apart by the marker at 0x4abc78. The row
// numbered 0 repeats the size, time stamp, layout and settings of row 3 and differs in its id and
// language code, so an image of that kind is reported as row 3 by the search. In each row numbers2
// lies 0xd4 bytes after numbers1, which is a quick check for a mistyped address.
std::vector<Build> shipped_rows()
{
    // Czech is number 0: only the menu-text check of the opener reaches it.
    std::vector<Build> rows {
    row(1, "quelvara-cd-en-714240", 714240, 0x3b8275d6, 2001, "", 0, "", 0,
        { 0x90000, 0x71200, 0x495eec, 0x4961e0, 0x496570, 0x4967b0, 0x496884, 0x4966fc, 0x4b0000, 0x4d0000 },
        3, 200, 0, "110010010111000100000001000", { 2, 0, 22, 20, 14 }, 'U'),
    row(2, "quelvara-shelfmark-714752", 714752, 0x385a4dc6, 1999, "", 0, "", 0,
        { 0x90000, 0x71200, 0x495eec, 0x4961e0, 0x496570, 0x4967b4, 0x496888, 0x496700, 0x4b0000, 0x4d0000 },
        3, 200, 0, "001010010111000100000001000", { 2, 0, 22, 20, 14 }, 'U'),
    row(3, "quelvara-patch-fr-714240", 714240, 0x385a4dc6, 1999, "", 0, "", 0,
        { 0x90000, 0x71200, 0x495eec, 0x4961e0, 0x496570, 0x4967b4, 0x496888, 0x496700, 0x4b0000, 0x4d0000 },
        3, 200, 0, "001010010111000100000001000", { 2, 0, 22, 20, 14 }, 'U'),
    row(4, "quelvara-cd-en-688128", 688128, 0x33886fd1, 1997, "May", 0, "", 0,
        { 0x80000, 0x6c400, 0x485eec, 0x4861d0, 0x48654a, 0x486788, 0x48685c, 0x4866d5, 0x4a0000, 0x4b0000 },
        5, 75, 1, "000101101000110101000000000", { 1, 0, 22, 16, 14 }, 'U'),
    row(5, "quelvara-cd-fr-687104", 687104, 0x33ef1516, 1997, "August", 0, "", 0,
        { 0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486788, 0x48685c, 0x4866d5, 0x4a0000, 0x4b0000 },
        3, 200, 1, "001001000001000100000000000", { 1, 0, 22, 20, 14 }, 'U'),
    row(6, "quelvara-cd-de-687104", 687104, 0x33f83e81, 1997, "August", 0, "", 0,
        { 0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486788, 0x48685c, 0x4866d4, 0x4a0000, 0x4b0000 },
        3, 200, 1, "001001000001000100000000000", { 1, 0, 22, 20, 14 }, 'U'),
    row(7, "quelvara-cd-en-687104", 687104, 0x33f1cca6, 1997, "August", 0, "", 0,
        { 0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486784, 0x486858, 0x4866d1, 0x4a0000, 0x4b0000 },
        3, 200, 1, "111001000001000100000000000", { 1, 0, 22, 20, 14 }, 'U'),
    row(8, "quelvara-cd-es-687104", 687104, 0x340551c4, 1997, "August", 0, "", 0,
        { 0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486788, 0x48685c, 0x4866d4, 0x4a0000, 0x4b0000 },
        3, 200, 1, "001001000101000100000000000", { 1, 0, 22, 20, 14 }, 'U'),
    row(9, "quelvara-cd-it-687104", 687104, 0x33e08f0f, 1997, "July", 0, "", 0,
        { 0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486788, 0x48685c, 0x4866d6, 0x4a0000, 0x4b0000 },
        3, 200, 1, "001001000001000100001000000", { 1, 0, 16, 20, 14 }, 'U'),
    row(10, "quelvara-cd-fr-688640", 688640, 0x33818054, 1997, "May", 1, "", 0,
        { 0x80000, 0x6c600, 0x485eec, 0x4861d0, 0x48654a, 0x48678c, 0x486860, 0x4866d9, 0x4a0000, 0x4b0000 },
        5, 75, 1, "000101101000111001000000000", { 1, 5, 22, 16, 14 }, 'U'),
    row(11, "quelvara-cd-nl-688128", 688128, 0x3396af27, 1997, "June", 1, "", 0,
        { 0x80000, 0x6c400, 0x485eec, 0x4861d0, 0x48654a, 0x48678c, 0x486860, 0x4866d8, 0x4a0000, 0x4b0000 },
        5, 75, 1, "000101001000110111000000000", { 1, 0, 22, 20, 14 }, 'U'),
    row(12, "quelvara-cd-sv-688128", 688128, 0x339e656f, 1997, "June", 1, "", 0,
        { 0x80000, 0x6c400, 0x485eec, 0x4861d0, 0x48654a, 0x486788, 0x48685c, 0x4866d5, 0x4a0000, 0x4b0000 },
        5, 75, 1, "000101001001110101110000000", { 1, 0, 22, 20, 14 }, 'U'),
    row(13, "quelvara-cd-de-693248", 693248, 0x338589b0, 1997, "May", 1, "", 0,
        { 0x80000, 0x6d200, 0x485eec, 0x4861d0, 0x48654a, 0x48678c, 0x486860, 0x4866d8, 0x4a0000, 0x4b0000 },
        5, 75, 1, "000101101000110101000000000", { 1, 0, 22, 16, 14 }, 'U'),
    row(14, "quelvara-cd-zh-tw-696832", 696832, 0x35af1f09, 1998, "", 3, "", 0,
        { 0x80000, 0x6dc00, 0x485eec, 0x4861dc, 0x4865a8, 0x48688c, 0x486960, 0x4867d8, 0x4a0000, 0x4b0000 },
        3, 200, 1, "001010000111000100000111001", { 1, 0, 22, 20, 18 }, 'f'),
    row(15, "quelvara-cd-zh-cn-692736", 692736, 0x36f11f20, 1999, "", 4, "", 0,
        { 0x80000, 0x6ce00, 0x485eec, 0x4861dc, 0x4865a8, 0x48688c, 0x486960, 0x4867d8, 0x4a0000, 0x4b0000 },
        3, 200, 1, "001010000111000100000111002", { 1, 0, 22, 20, 18 }, 'f'),
    row(16, "quelvara-dvd-en-695296", 695296, 0x354484bc, 1998, "", 0, R"(\face_a\ubb_vue\)", 0x4abc78,
        { 0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f4, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000100000001000", { 1, 0, 22, 20, 14 }, 'U'),
    row(17, "quelvara-dvd-fr-695296", 695296, 0x35448427, 1998, "", 0, R"(\face_a\ubb_vue\)", 0x4abc78,
        { 0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867ac, 0x486880, 0x4866f8, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000100000001000", { 1, 0, 22, 20, 14 }, 'U'),
    row(18, "quelvara-dvd-de-695296", 695296, 0x35448546, 1998, "", 0, R"(\face_a\ubb_vue\)", 0x4abc78,
        { 0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f7, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000100000001000", { 1, 0, 22, 20, 14 }, 'U'),
    row(19, "quelvara-dvd-nl-695808", 695808, 0x354486f7, 1998, "", 0, R"(\face_a\ubb_vue\)", 0x4abc78,
        { 0x80000, 0x6d800, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f7, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000110000001100", { 1, 0, 22, 20, 14 }, 'U'),
    row(20, "quelvara-dvd-es-695296", 695296, 0x354488d7, 1998, "", 0, R"(\face_b\ubb_vue\)", 0x4abc78,
        { 0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f7, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000100000001000", { 1, 0, 22, 20, 14 }, 'U'),
    row(21, "quelvara-dvd-it-695296", 695296, 0x3544882d, 1998, "", 0, R"(\face_b\ubb_vue\)", 0x4abc78,
        { 0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867ac, 0x486880, 0x4866f9, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000100000001000", { 1, 0, 16, 20, 14 }, 'U'),
    row(22, "quelvara-dvd-sv-695808", 695808, 0x3544878c, 1998, "", 0, R"(\face_b\ubb_vue\)", 0x4abc78,
        { 0x80000, 0x6d800, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f4, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000100010001100", { 1, 0, 22, 20, 14 }, 'U'),
    row(23, "quelvara-dvd-ja-696832", 696832, 0x35448976, 1998, "", 5, R"(\face_b\ubb_vue\)", 0x4abd28,
        { 0x80000, 0x6dc00, 0x485eec, 0x4861d8, 0x486590, 0x486864, 0x486938, 0x4867b0, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000100000001013", { 1, 0, 22, 20, 18 }, 'U'),
    row(24, "quelvara-pe-2018-695296", 695296, 0x354484bc, 1998, "", 0, R"(ubb_vue\)", 0x4abc78,
        { 0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f4, 0x4a0000, 0x4b0000 },
        3, 200, 0, "001010000111000100000001000", { 1, 0, 22, 20, 14 }, 'U'),
    row(25, "quelvara-cd-pt-692736", 692736, 0x348bc1a4, 1997, "December", 0, "", 0,
        { 0x80000, 0x6ce00, 0x485eec, 0x4861dc, 0x48656c, 0x4868c4, 0x486998, 0x48677e, 0x4a0000, 0x4b0000 },
        3, 200, 1, "001011000111000100000001000", { 1, 0, 22, 20, 14 }, 'f'),
    row(0, "quelvara-cd-cs-714240", 714240, 0x385a4dc6, 1999, "", 2, "", 0,
        { 0x90000, 0x71200, 0x495eec, 0x4961e0, 0x496570, 0x4967b4, 0x496888, 0x496700, 0x4b0000, 0x4d0000 },
        3, 200, 0, "001010010111000100000001000", { 2, 0, 22, 20, 14 }, 'U'),
    };
    // The loop needs a reference, since it changes the rows in place. It goes by number and not by
    // position, so moving a row does not detach it from its extra data.
    for (auto& b : rows) {
        if (b.number == 14 || b.number == 15)
            chinese_intro(b);
        if (b.number == 23) {
            // Same block length as in chinese_intro but other addresses, again back to back:
            // 0x4865f1 + 74 is 0x48663b.
            b.extra_blocks = true;
            b.extra_length = 74;
            b.extra_a = 0x4865f1;
            b.extra_b = 0x48663b;
            b.sprite_names = { "EPI1.SPR", "EPI2.SPR" };
            // The first two places are empty on purpose, meaning no sprite, so that the third name
            // keeps its index.
            b.more_sprite_names = { "", "", "SUBINTRO.SPR" };
            b.logo_films = { "LOGOVUMA.HNM", "LOGOTROD.HNM" };
            // Six times here against five in chinese_intro, so code that walks this list must go
            // by its size.
            b.intro_times = { 2200, 4400, 5800, 7200, 8200, 10400 };
            b.intro_numbers = { 10, 430, 1200, 18000 };
            b.intro_number32 = 20;
        }
        if (b.number == 25) {
            // Only the leading values of the Portuguese menu font's advance
            // tables are known; the menu layout falls back on its own values
            // past them.
            b.font_advances_a = { 2, 10, 16, 11, 16, 11, 20, 8 };
            // Eight values each, out of table lengths of 224 and 191. No other shipped row fills
            // these lists, so has_font_advances is true for this build alone.
            b.font_advances_b = { 15, 8, 13, 2, 13, 2, 17, 7 };
        }
    }
    // The additions above must be finished by now, because the table is handed out as const.
    return rows;
}

} // namespace

BuildTable const& BuildTable::shipped()
{
    // A function-local static is built on the first call, and C++ guarantees that this happens
    // once even when several threads call together. Since the table is never rebuilt, the row
    // pointers that build_of returns from it stay valid after the call.
    static BuildTable const table(shipped_rows());
    return table;
}

} // namespace quelvara_data
