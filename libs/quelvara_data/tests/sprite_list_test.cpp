// Tests of the place and film sprite lists, the character rows and the
// place sprite animation.
#include "quelvara_data/sprite_anim.h"
#include "quelvara_data/sprite_list.h"

#include <gtest/gtest.h>

#include <map>

namespace sprite_list_test {

using namespace quelvara_data::sprite_list;
using quelvara_data::sprite_anim::animate_place_sprites;
using quelvara_data::sprite_anim::AnimSlots;
using quelvara_data::wam::NpcEntry;

TEST(SpriteListText, LinesAndTokens)
{
    using SV = std::vector<std::string_view>;
    // The length 19 is passed because the text holds a NUL, at which a plain literal would stop.
    // That NUL ends the whole text, so "e" and "f" never appear. A lone \r ends a line, empty
    // lines vanish, and leading blanks are cut while trailing ones stay.
    EXPECT_EQ(list_lines(std::string_view("\r\n  a b \r\n\n\tc\rd\0e\nf", 19)), (SV { "a b ", "c", "d" }));
    EXPECT_EQ(list_lines(""), SV {});
    EXPECT_EQ(list_tokens(" a\t\tb  c "), (SV { "a", "b", "c" }));
}

TEST(SpriteList, PlaceLines)
{
    struct Case {
        std::string_view line;
        std::optional<SpritePlaceEntry> row;
    };
    // Builds an expected row in the short form, without id and link, whose fields keep their
    // defaults. Both shown flags get the same value because a freshly parsed row is still in its
    // starting state.
    auto row = [](std::int16_t place, std::int32_t kind, std::int32_t number, std::string file, bool shown) {
        SpritePlaceEntry r;
        r.place = place;
        r.kind = kind;
        r.number = number;
        r.file = std::move(file);
        r.shown = r.shown_at_start = shown;
        return r;
    };
    // Id and link are stored as a magnitude plus a sign flag, so -12 becomes 12 with id_negative
    // set. The file is just the first word of the name, while npc_name keeps the rest of the line,
    // double blank included.
    auto character = row(3, 1, 0, "PERSO.SPW", true);
    character.id = 12;
    character.id_negative = true;
    character.link = 3;
    character.link_negative = true;
    character.npc_name = "PERSO.SPW le  vieux";
    auto object = row(4, 0, 2, "OBJ.SPW", false);
    object.id = 300;
    // The link keeps only its low byte, 300 & 0xFF = 44, while the id keeps the full 300. With
    // -300 the magnitude is cut the same way and the sign survives in link_negative.
    object.link = 300 & 0xFF;
    object.npc_name = "OBJ.SPW";
    // A minus straight after the place number means the row starts hidden; it does not make the
    // place negative. A line without a file name, a comment line and an empty line give no row.
    Case cases[] = {
        { "5- 1 0 A.SPW", row(5, 1, 0, "A.SPW", false) },
        { "5 2 7 A.SPW extra", row(5, 2, 7, "A.SPW", true) },
        { "3 1 0 -12 -3 PERSO.SPW le  vieux", character },
        { "4- 0 2 300 -300 OBJ.SPW", [&] { auto o = object; o.link_negative = true; return o; }() },
        { "4- 0 2 300 300 OBJ.SPW", object },
        { "5 1 0", std::nullopt },
        { "# 5 1 0 A.SPW", std::nullopt },
        { "; 5 1 0 A.SPW", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_sprite_place_line(c.line), c.row) << c.line;
}

TEST(SpriteList, EndMarkerIsUpperCaseFin)
{
    // "fin", "Fin" and "not a row" are passed over like other lines that do not parse. "FINAL"
    // ends the list because its first three letters are enough, so D.SPW is not read.
    auto rows = parse_sprite_list("1 1 0 A.SPW\r\nfin\r\n2 1 0 B.SPW\r\nFin\r\nnot a row\r\n3 1 0 C.SPW\r\nFINAL\r\n"
                                  "4 1 0 D.SPW\r\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].file, "A.SPW");
    EXPECT_EQ(rows[1].file, "B.SPW");
    EXPECT_EQ(rows[2].file, "C.SPW");
    // Without a marker the list runs to its end.
    EXPECT_EQ(parse_sprite_list("1 1 0 A.SPW\n2 1 0 B.SPW").size(), 2u);
    // Which lists hold their end marker.
    struct Case {
        char const* text;
        bool ended;
    };
    // The marker counts wherever it stands, even before the first row or without a line end after
    // it.
    Case const cases[] = {
        { "1 1 0 A.SPW\r\nFIN\r\n", true },
        { "1 1 0 A.SPW\r\nFINAL\r\n", true },
        { "1 1 0 A.SPW\r\nFIN", true },
        { "FIN\r\n1 1 0 A.SPW\r\n", true },
        { "1 1 0 A.SPW\r\nfin\r\nFin\r\n", false },
        { "1 1 0 A.SPW\r\n", false },
        { "1 1 0 A.SPW\r\nFI", false }, // cut inside its marker
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sprite_list_has_end(c.text), c.ended) << c.text;
}

TEST(SpriteList, FilmList)
{
    // The film list differs from the place list: lower-case "fin" ends it, and the marker has to
    // be the whole word, so "FINI" is merely a line without a row. "1 2 5" lacks a name and is
    // skipped.
    auto rows = parse_spf_list("# from to id name\r\n1 2 -5 A.SPW\r\n1 2 5\r\n70000 3 7 B.SPW more\r\n"
                               "fin \r\nFiN\r\n4 4 4 C.SPW\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (SpriteTransEntry { "A.SPW", -5, 1, 2 }));
    // Place numbers are narrowed to 16 bits, not rejected: 70000 - 65536 = 4464. The text order is
    // from, to, id, name, whereas the entry starts with name and id.
    EXPECT_EQ(rows[1], (SpriteTransEntry { "B.SPW", 7, static_cast<std::int16_t>(70000), 3 }));
    EXPECT_EQ(parse_spf_list("fin\n1 2 3 A.SPW").size(), 0u);
    EXPECT_EQ(parse_spf_list("FINI\n1 2 3 A.SPW").size(), 1u);
}

namespace {

NpcEntry npc(std::uint32_t id, std::string name, std::vector<std::uint16_t> places, ClickRect rect)
{
    NpcEntry n;
    n.perso = id;
    n.sprite = std::move(name);
    n.place_numbers = std::move(places);
    n.rect[0] = rect.x;
    n.rect[1] = rect.y;
    n.rect[2] = rect.width;
    n.rect[3] = rect.height;
    return n;
}

// Builds a 40-byte file with a single frame record. The u32 at offset 20 says where the record
// starts; in it left is at +0, bottom at +4, right at +8 and top at +12. The entry may be at most
// 26, since top's two bytes end at entry + 14 and put does not check bounds.
std::vector<std::uint8_t> spw_with_frame0(std::uint32_t entry, std::int16_t left, std::int16_t top,
    std::int32_t bottom, std::int32_t right)
{
    std::vector<std::uint8_t> b(40, 0);
    // Writes the low n bytes of v, lowest first, so negative edges go in as their two's complement
    // bits.
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + i] = std::uint8_t(v >> (8 * i));
    };
    put(20, entry, 4);
    put(entry, std::uint16_t(left), 2);
    put(entry + 4, std::uint32_t(bottom), 4);
    put(entry + 8, std::uint32_t(right), 4);
    put(entry + 12, std::uint16_t(top), 2);
    return b;
}

} // namespace

TEST(SpriteList, Frame0Edges)
{
    // The entry is used as stored, its low bits included.
    EXPECT_EQ(SpwFrame0::read(spw_with_frame0(25, -3, 4, 100, -200)), (SpwFrame0 { -3, 4, 100, -200 }));
    EXPECT_EQ(SpwFrame0::read({}), SpwFrame0 {});
    // An entry of 0xFFFFFFFF lies far past the 40 bytes. Adding a field offset in 32 bits would
    // wrap to the file's start (0xFFFFFFFF + 4 = 3), so zeros show that no such read happens.
    auto b = spw_with_frame0(24, 1, 2, 3, 4);
    b[20] = 0xFF;
    b[21] = 0xFF;
    b[22] = 0xFF;
    b[23] = 0xFF;
    EXPECT_EQ(SpwFrame0::read(b), SpwFrame0 {});
    // A file cut inside the top edge keeps the bytes it has.
    b = spw_with_frame0(24, 1, 0x0102, 3, 4);
    // Top occupies bytes 36 and 37; with 37 bytes left only the low one remains, so 0x0102 reads
    // as 0x02.
    b.resize(24 + 13);
    EXPECT_EQ(SpwFrame0::read(b), (SpwFrame0 { 1, 0x02, 3, 4 }));
}

TEST(SpriteList, CharacterRectangles)
{
    // The first and third characters share id and name but not places; the second shares only the
    // id. This separates matching by id and name from matching by id alone.
    std::vector<NpcEntry> chars { npc(12, "VIEUX.SPW", { 3 }, { 1, 2, 3, 4 }), npc(12, "AUTRE.SPW", { 3 }, { 5, 6, 7, 8 }),
        npc(12, "VIEUX.SPW", { 9 }, { 9, 9, 9, 9 }), npc(13, "X.SPW", { 3 }, { 0, 0, 1, 1 }) };
    auto rows = parse_sprite_list("3 1 0 -12 -1 VIEUX.SPW\n3 1 0 -13 1 X.SPW\n3 1 0 -12 -1 NONE.SPW\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(npc_row_matches(chars, rows[0]));
    EXPECT_FALSE(npc_row_matches(chars, rows[1])); // the link is not negative
    EXPECT_FALSE(npc_row_matches(chars, rows[2])); // no character of that name

    // Right and bottom are smaller than left and top here, so the size depends on absolute
    // differences: |40 - 100| = 60 wide and |20 - 50| = 30 high.
    std::map<std::string, std::vector<std::uint8_t>> files {
        { "SPRITE\\CYCLO\\VIEUX.SPW", spw_with_frame0(24, 100, 50, 20, 40) },
    };
    std::vector<std::string> asked;
    auto rects = npc_click_rects(chars, rows, [&](std::string const& name) -> std::optional<std::vector<std::uint8_t>> {
        asked.push_back(name);
        auto it = files.find(name);
        return it == files.end() ? std::nullopt : std::optional(it->second);
    });
    // One request proves two things: the rows that match no character load nothing, and the file
    // is not fetched again for the second character that uses it.
    EXPECT_EQ(asked, (std::vector<std::string> { "SPRITE\\CYCLO\\VIEUX.SPW" }));
    // Both characters of id 12 and that name take |right - left| x |bottom - top|.
    EXPECT_EQ(rects, (std::vector<ClickRect> { { 100, 50, 60, 30 }, { 5, 6, 7, 8 }, { 100, 50, 60, 30 }, { 0, 0, 1, 1 } }));
    // A missing file keeps the defaults.
    files.clear();
    EXPECT_EQ(npc_click_rects(chars, rows, [&](std::string const& name) -> std::optional<std::vector<std::uint8_t>> {
        (void)name;
        return std::nullopt;
    }),
        initial_npc_click_rects(chars));
}

TEST(SpriteList, HitTest)
{
    std::vector<NpcEntry> chars { npc(12, "A", { 3, 4 }, {}), npc(12, "B", { 7 }, {}), npc(20, "C", { 3 }, {}),
        npc(21, "D", { 3 }, {}) };
    // Rectangles pair with characters by index, so both lists keep the same order.
    std::vector<ClickRect> rects { { 10, 10, 5, 5 }, { 50, 50, 10, 10 }, { 100, 100, 10, 10 }, { -1, 0, 500, 500 } };
    auto rows = parse_sprite_list("3 1 0 -12 -1 A\n3 1 0 -12 -1 B\n3 1 0 -20 -1 C\n3- 1 0 -21 -1 D\n"
                                  "3 1 0 -21 -1 D\n");
    // Both edges of a rectangle count as inside: x = 10 with width 5 hits from 10 through 15 and
    // misses at 9 and 16. Places 4 and 7 appear in the characters' place lists, but no sprite row
    // lies there, so they give 0.
    struct Case {
        std::int16_t place;
        std::int32_t x, y, id;
    } cases[] = {
        { 3, 10, 10, 12 }, { 3, 15, 15, 12 }, { 3, 16, 15, 0 }, { 3, 15, 16, 0 }, { 3, 9, 10, 0 },
        // B shares A's places (3, 4), so it is tested in place 3 with its own rectangle.
        { 3, 50, 50, 12 },
        { 3, 110, 110, 20 }, { 4, 10, 10, 0 }, { 7, 50, 50, 0 },
        // D's rectangle starts left of the origin: nothing matches it.
        { 3, 200, 200, 0 },
    };
    for (auto c : cases)
        EXPECT_EQ(npc_hit_test(chars, rects, rows, c.place, c.x, c.y), c.id) << c.place << " " << c.x << "," << c.y;
    // A hidden row is not hit; fewer rectangles than characters limit the test.
    rows[0].shown = false;
    rows[1].shown = false;
    EXPECT_EQ(npc_hit_test(chars, rects, rows, 3, 12, 12), 0);
    rows[0].shown = true;
    // A's row is shown again first, so the 0 comes from the empty rectangle list alone.
    EXPECT_EQ(npc_hit_test(chars, std::span(rects).first(0), rows, 3, 12, 12), 0);
}

TEST(SpriteList, RowSwitches)
{
    auto rows = parse_sprite_list("1 1 0 -5 1 A\n1 3 0 -5 1 B\n2 1 0 -5 1 C\n1 1 0 -6 1 D\n1 0 0 5 1 E\n");
    // Row 0 has id -5 and row 4 has id 5, so the sign is ignored. The others drop out by kind 3,
    // by place 2 and by id 6.
    EXPECT_EQ(object_pickup_rows(rows, 1, 5), (std::vector<std::size_t> { 0, 4 }));

    for (auto& r : rows)
        r.frame = 3;
    // Only the entered place rewinds its frames; row 2 belongs to place 2 and keeps frame 3.
    enter_place(rows, 1);
    EXPECT_EQ(rows[0].frame, 0);
    EXPECT_EQ(rows[2].frame, 3);

    std::vector<std::int32_t> hidden { 6, 5 };
    apply_hidden(rows, hidden);
    EXPECT_FALSE(rows[0].shown);
    EXPECT_FALSE(rows[3].shown);
    // Switching a character on reaches its rows in every place: row 2 is in place 2. Row 3 stays
    // hidden because its id is 6.
    set_perso_active(rows, 5, true);
    EXPECT_TRUE(rows[2].shown);
    EXPECT_FALSE(rows[3].shown);

    // A short row has id 0, so a 0 in the hidden list would otherwise match every row without a
    // character.
    auto zero = parse_sprite_list("1 1 0 A.SPW\n");
    apply_hidden(zero, std::vector<std::int32_t> { 0 });
    EXPECT_TRUE(zero[0].shown); // only positive ids hide
}

TEST(SpriteList, StartAndStop)
{
    // The number passed to start and stop counts from 1 among the rows of that place only. In
    // place 1, number 2 is therefore C at index 2, since B belongs to place 2, and number 3 is out
    // of range.
    auto rows = parse_sprite_list("1- 1 0 A\n2- 1 0 B\n1- 1 0 C\n");
    rows[2].frame = 4;
    std::int32_t started = -7;
    struct Case {
        std::int32_t n;
        bool ok;
    } cases[] = { { 0, false }, { -1, false }, { 3, false }, { 2, true } };
    for (auto c : cases)
        EXPECT_EQ(start_place_sprite_anim(rows, 1, c.n, started), c.ok) << c.n;
    // The reported position counts from 0 within the place, one less than the number passed in.
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(rows[2].shown);
    EXPECT_EQ(rows[2].frame, 0);
    EXPECT_FALSE(rows[0].shown);
    rows[2].frame = 2;
    EXPECT_FALSE(stop_place_sprite_anim(rows, 1, 0));
    EXPECT_TRUE(stop_place_sprite_anim(rows, 1, 2));
    EXPECT_FALSE(rows[2].shown);
    EXPECT_EQ(rows[2].frame, 0);
}

TEST(SpriteAnim, KindTwoPlaysOnceAndHides)
{
    auto rows = parse_sprite_list("5 2 0 A\n");
    rows[0].frame_count = 4;
    AnimSlots slots {};
    std::int32_t wsprframe = 9;
    std::vector<std::uint32_t> changes;
    // Running tick by tick exposes the interval: a row steps once 14 ticks have passed since its
    // slot's tick. The fourth step, at 56, reaches the frame count, so the row returns to frame 0
    // and hides, and the ticks up to 80 change nothing more.
    for (std::uint32_t tick = 0; tick <= 80; ++tick) {
        if (animate_place_sprites(rows, 5, 0, tick, slots, wsprframe, false))
            changes.push_back(tick);
        if (tick == 42) {
            EXPECT_EQ(rows[0].frame, 3);
            EXPECT_EQ(wsprframe, 2); // read before the row steps
        }
    }
    EXPECT_EQ(changes, (std::vector<std::uint32_t> { 14, 28, 42, 56 }));
    EXPECT_EQ(rows[0].frame, 0);
    EXPECT_FALSE(rows[0].shown);
}

TEST(SpriteAnim, WhichRowsStep)
{
    // Kinds 1 and 5 step, while 0, 3 and 4 do not. The id limit, when on, stops id 512 but lets
    // 511 through; a row with no frames, a hidden row and a row of another place also stay still.
    struct Case {
        std::string_view line;
        std::uint32_t frame_count;
        bool id_limit;
        bool steps;
    } cases[] = {
        { "1 1 0 A", 3, false, true }, { "1 5 0 A", 3, false, true }, { "1 0 0 A", 3, false, false },
        { "1 3 0 A", 3, false, false }, { "1 4 0 A", 3, false, false }, { "1 1 0 A", 0, false, false },
        { "1- 1 0 A", 3, false, false }, { "1 1 0 -512 -1 A", 3, true, false },
        { "1 1 0 -511 -1 A", 3, true, true }, { "1 1 0 -512 -1 A", 3, false, true }, { "2 1 0 A", 3, false, false },
    };
    for (auto const& c : cases) {
        auto rows = parse_sprite_list(c.line);
        ASSERT_EQ(rows.size(), 1u);
        rows[0].frame_count = c.frame_count;
        AnimSlots slots {};
        std::int32_t wsprframe = 7;
        // Tick 100 against zeroed slots is well past the 14-tick interval, so a row that does not
        // step was excluded by its own fields and not by timing.
        bool changed = animate_place_sprites(rows, 1, 0, 100, slots, wsprframe, c.id_limit);
        EXPECT_EQ(changed, c.steps) << c.line;
        EXPECT_EQ(rows[0].frame, c.steps ? 1 : 0) << c.line;
        EXPECT_EQ(wsprframe, c.steps ? 0 : 7) << c.line; // untouched without an animated row
    }
}

TEST(SpriteAnim, SlotsFollowPositionsAndLoop)
{
    // Place 2's rows are positions 0 and 1 whatever rows of other places lie between.
    auto rows = parse_sprite_list("2 1 0 A\n1 1 0 X\n2 1 0 B\n");
    for (auto& r : rows)
        r.frame_count = 2;
    AnimSlots slots {};
    slots[1] = 10; // B stepped at tick 10
    std::int32_t wsprframe = 0;
    // At tick 20 A has waited 20 ticks and steps, while B has waited only 10. B follows at 24, and
    // at 34 A is due again while B, reset at 24, is not.
    EXPECT_TRUE(animate_place_sprites(rows, 2, 1, 20, slots, wsprframe, false));
    EXPECT_EQ(rows[0].frame, 1);
    EXPECT_EQ(rows[2].frame, 0);
    EXPECT_EQ(rows[1].frame, 0);
    EXPECT_EQ(slots[0], 20u);
    EXPECT_EQ(slots[1], 10u);
    EXPECT_TRUE(animate_place_sprites(rows, 2, 0, 24, slots, wsprframe, false));
    EXPECT_EQ(rows[2].frame, 1);
    EXPECT_EQ(wsprframe, 1); // row 0's frame, read before B stepped
    EXPECT_TRUE(animate_place_sprites(rows, 2, 0, 34, slots, wsprframe, false));
    EXPECT_EQ(rows[0].frame, 0); // looped
    EXPECT_TRUE(rows[0].shown);
    // The tick difference is unsigned: a clock that went back steps at once.
    slots[0] = 50;
    EXPECT_TRUE(animate_place_sprites(rows, 2, 5, 40, slots, wsprframe, false));
    EXPECT_EQ(rows[0].frame, 1);
}

TEST(SpriteAnim, RowsPastTheSlotTableStayStill)
{
    std::string text;
    // All 300 rows share one place, so row index and slot position are equal and the boundary
    // between 255 and 256 shows directly.
    for (int i = 0; i < 300; ++i)
        text += "1 1 0 A\n";
    auto rows = parse_sprite_list(text);
    for (auto& r : rows)
        r.frame_count = 5;
    AnimSlots slots {};
    std::int32_t wsprframe = 0;
    EXPECT_TRUE(animate_place_sprites(rows, 1, 299, 100, slots, wsprframe, false));
    EXPECT_EQ(rows[255].frame, 1);
    EXPECT_EQ(rows[256].frame, 0);
    EXPECT_EQ(rows[299].frame, 0);
}

} // namespace sprite_list_test
