// Game 1's players file and checkpoint layouts, byte for byte.
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/saves.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <functional>

namespace saves_test {

using namespace quelvara_engine::saves;
using quelvara_engine::DirStore;
using quelvara_engine::MemStore;
using quelvara_engine::SaveStore;
using Buf = std::vector<std::uint8_t>;

namespace {

// The name that marks the new-player row. It is handed to read_rows and fresh because a file may
// hold no such row, as when five players fill the list.
constexpr std::string_view kNew = "................";

// Copies the letters without a terminator, so it relies on the buffer already holding zeros behind
// them. A name may take at most 16 of the slot's 17 bytes, and a shorter name written over a
// longer one would keep the old tail.
void put_name(Buf& file, std::size_t at, std::string_view name)
{
    std::copy(name.begin(), name.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

// A players file of the given size with names in the first slots, the
// placeholder after them, and letters a, b, c...
Buf players_file(std::size_t size, std::vector<std::string_view> names)
{
    Buf file(size, 0);
    std::size_t slot = 0;
    for (auto n : names)
        put_name(file, 17 * slot++, n);
    // With five names there is no slot left for the placeholder, so the file goes without one.
    // With two names it lands in slot 2, at byte 34.
    if (slot < 5)
        put_name(file, 17 * slot, kNew);
    // The numbers start right behind the name slots: five slots of 17 bytes end at 85, and the
    // sixth slot of the large file moves them to 102.
    std::size_t p = size == kPlayersLarge ? 102 : 85;
    // The small file has five numbers and five letters, the other two have six of each. That gives
    // 85 + 10 = 95, 85 + 12 = 97 and 102 + 12 = 114 bytes.
    std::size_t n = size == kPlayersSmall ? 5 : 6;
    for (std::size_t i = 0; i < n; ++i) {
        // Numbers 1, 2, 3... and letters a, b, c... all differ and none is zero, so an entry read
        // from a neighbouring place cannot pass for the right one.
        file[p + i] = static_cast<std::uint8_t>(i + 1);
        file[p + n + i] = static_cast<std::uint8_t>('a' + i);
    }
    return file;
}

// Writes the value lowest byte first, as the checkpoint stores its fields. The cast to unsigned
// comes before the shift, so a negative value gives its two's complement bytes: -1 becomes four
// times 0xFF.
void put_i32(Buf& b, std::size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

} // namespace

// ---------------------------------------------------------------- players file

TEST(Players, FreshHasThePlaceholderRowAndLettersAToE)
{
    // The text is cut to the 16 bytes a slot can show, and the row must still be recognised as the
    // new-player row after the cut.
    Players p = Players::fresh("A placeholder longer than sixteen");
    EXPECT_EQ(p.name(0), "A placeholder lo");
    EXPECT_TRUE(p.is_new_row(0));
    EXPECT_EQ(p.rows, 1);
    EXPECT_EQ(p.player_count(), 0u);
    EXPECT_EQ(p.letters, (std::array<std::uint8_t, 6> { 'a', 'b', 'c', 'd', 'e', 0 }));
    EXPECT_EQ(p.to_bytes().size(), kPlayersMiddle);
}

// Reads each of the three sizes and expects the same bytes back, so nothing may be normalised on
// the way through.
TEST(Players, EachLayoutReadsAndWritesBackByteForByte)
{
    struct Case {
        std::size_t size;
        bool five_entries;
    };
    for (auto c : { Case { kPlayersSmall, true }, Case { kPlayersMiddle, false }, Case { kPlayersLarge, false } }) {
        SCOPED_TRACE(c.size);
        Buf file = players_file(c.size, { "Alice", "Bob" });
        // The sixth name sits at 5 * 17 = 85, exactly where the numbers begin in the two smaller
        // files. Only the file's length tells the layouts apart.
        if (c.size == kPlayersLarge)
            put_name(file, 85, "Sixth");
        auto p = Players::read_rows(file, kNew, false);
        ASSERT_TRUE(p);
        // Two players and the placeholder row. The sixth slot is not counted among the rows,
        // though name(5) reaches it.
        EXPECT_EQ(p->rows, 3);
        EXPECT_EQ(p->player_count(), 2u);
        EXPECT_EQ(p->name(1), "Bob");
        EXPECT_EQ(p->numbers[0], 1);
        EXPECT_EQ(p->letters[4], 'e');
        EXPECT_EQ(p->sixth.has_value(), c.size == kPlayersLarge);
        // The caller has to set this after reading, because to_bytes writes six entries without
        // it. The 95-byte file would then not come back at its own size.
        p->five_entries = c.five_entries;
        EXPECT_EQ(p->to_bytes(), file);
        if (c.size == kPlayersLarge) {
            EXPECT_EQ(p->name(5), "Sixth");
        }
    }
}

TEST(Players, FiveEntryFileWithoutTheFlagGrowsToSixEntries)
{
    Buf file = players_file(kPlayersSmall, { "Alice" });
    auto p = Players::read_rows(file, kNew, false);
    ASSERT_TRUE(p);
    Buf out = p->to_bytes();
    ASSERT_EQ(out.size(), kPlayersMiddle);
    // The first 90 bytes are 85 of names and five numbers, and they keep their places.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 90, out.begin())); // names and five numbers
    EXPECT_EQ(out[90], 0);                                                 // sixth number
    // The added sixth number at byte 90 pushes the letters back by one: old bytes 90 to 94 become
    // 91 to 95, and the new sixth letter takes byte 96.
    EXPECT_TRUE(std::equal(file.begin() + 90, file.end(), out.begin() + 91));
    EXPECT_EQ(out[96], 0); // sixth letter
}

TEST(Players, OneChangedFieldComesBackAlone)
{
    struct Case {
        char const* what;
        std::function<void(Players&)> change;
        std::size_t offset; // in the 97-byte file
    };
    // Slot 3 starts at 3 * 17 = 51 and is empty in the base file. Its third byte is set behind a
    // leading zero, so a name has to be kept as raw bytes and not as the text up to its first
    // zero.
    std::vector<Case> cases {
        { "name slot 3", [](Players& p) { p.names[3][2] = 'x'; }, 51 + 2 },
        { "number 4", [](Players& p) { p.numbers[4] = 200; }, 85 + 4 },
        { "number 5", [](Players& p) { p.numbers[5] = 9; }, 85 + 5 },
        { "letter 2", [](Players& p) { p.letters[2] = 'z'; }, 91 + 2 },
        { "letter 5", [](Players& p) { p.letters[5] = 'g'; }, 91 + 5 },
    };
    Players base = *Players::read_rows(players_file(kPlayersMiddle, { "Alice" }), kNew, false);
    Buf base_bytes = base.to_bytes();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Players changed = base;
        c.change(changed);
        Buf bytes = changed.to_bytes();
        // Checks both directions: the byte at the offset must differ and every other byte must be
        // unchanged.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i] != base_bytes[i], i == c.offset) << "byte " << i;
        auto back = Players::read_rows(bytes, kNew, false);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, changed);
    }
}

TEST(Players, OtherLengthsAreRefused)
{
    // Zero, lengths next to the accepted 95, 97 and 114, and a far larger one. The length has to
    // match exactly; a longer file is not cut down.
    for (std::size_t size : { 0, 94, 96, 98, 113, 115, 2639 })
        EXPECT_FALSE(Players::read_rows(Buf(size, 0), kNew, false)) << size;
}

TEST(Players, SixteenByteNameFillsTheSlotUpToItsZero)
{
    Players p = Players::fresh(kNew);
    // The 20 letters are cut to 16, which leaves byte 16 as the terminator. The result is the row
    // that was written, 0, and the placeholder moves down to row 1, so rows grows to 2.
    EXPECT_EQ(p.store_in_last_row("ABCDEFGHIJKLMNOPQRST"), 0u);
    Buf bytes = p.to_bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(p.name(1), kNew);
    EXPECT_EQ(p.rows, 2);
}

// The last argument of read_rows decides whether an empty name also ends the list. That empty row
// is itself counted, so Alice and the empty slot 1 make two rows.
TEST(Players, RowCountStopsAtThePlaceholderOrAnEmptyName)
{
    Buf file(kPlayersMiddle, 0);
    put_name(file, 0, "Alice");
    EXPECT_EQ(Players::read_rows(file, kNew, false)->rows, 5); // no placeholder: all five shown
    EXPECT_EQ(Players::read_rows(file, kNew, true)->rows, 2);  // the empty slot 1 ends the list
}

TEST(Players, DeletingTheFirstOfThreeFreesItsLetterIntoTheFifthPlace)
{
    Players p = *Players::read_rows(players_file(kPlayersMiddle, { "Alice", "Bob", "Carol" }), kNew, false);
    ASSERT_EQ(p.rows, 4);
    // The result is the deleted player's letter. Checkpoint names are built from that letter, so a
    // caller can still work out which entries belonged to the player after the row is gone.
    EXPECT_EQ(p.delete_player(0), std::optional<std::uint8_t>('a'));
    EXPECT_EQ(p.rows, 3);
    EXPECT_EQ(p.player_count(), 2u);
    EXPECT_EQ(p.name(0), "Bob");
    EXPECT_EQ(p.name(1), "Carol");
    EXPECT_TRUE(p.is_new_row(2));
    // Three players and the placeholder move up by one, so slot 3 must be emptied or it would show
    // the placeholder a second time.
    EXPECT_EQ(p.name(3), "");
    EXPECT_EQ(p.letters[4], 'a');
    // The fifth number is cleared along with the letter's move, so the freed place does not carry
    // over an old number.
    EXPECT_EQ(p.numbers[4], 0);
    EXPECT_EQ(p.delete_player(2), std::nullopt); // the placeholder row
    EXPECT_EQ(p.delete_player(4), std::nullopt); // not shown
}

TEST(Players, DeletingFromFiveFullRowsLeavesThePlaceholderLast)
{
    // Five players leave the file without a placeholder, so the row added by the deletion takes
    // its text from the argument given to read_rows. The count stays at 5: four players and the
    // new row.
    Players p = *Players::read_rows(players_file(kPlayersMiddle, { "A", "B", "C", "D", "E" }), kNew, false);
    ASSERT_EQ(p.rows, 5);
    EXPECT_EQ(p.delete_player(2), std::optional<std::uint8_t>('c'));
    EXPECT_EQ(p.rows, 5);
    EXPECT_EQ(p.name(2), "D");
    EXPECT_TRUE(p.is_new_row(4));
    EXPECT_EQ(p.letters[4], 'c');
}

TEST(Players, DeletingWithASixthSlotOrFiveEntriesEmptiesTheLastRows)
{
    Buf file = players_file(kPlayersLarge, { "Alice", "Bob", "Carol" });
    put_name(file, 85, "Six");
    Players p = *Players::read_rows(file, kNew, false);
    ASSERT_EQ(p.rows, 4);
    EXPECT_EQ(p.delete_player(0), std::optional<std::uint8_t>('a'));
    EXPECT_EQ(p.rows, 3);
    EXPECT_EQ(p.name(0), "Bob");
    EXPECT_TRUE(p.is_new_row(2));
    EXPECT_EQ(p.name(3), "");
    EXPECT_EQ(p.name(4), "");
    // The sixth slot takes no part in the shift. Moving it up into slot 4 would turn a name
    // outside the list into a player.
    EXPECT_EQ(p.name(5), "Six");
    EXPECT_EQ(p.to_bytes().size(), kPlayersLarge);

    Players q = *Players::read_rows(players_file(kPlayersSmall, { "A", "B", "C", "D" }), kNew, false);
    // With five entries the outcome differs from the large file above: slots 3 and 4 both hold the
    // placeholder afterwards, yet rows is 4. The row count therefore cannot be derived by looking
    // for the last placeholder.
    q.five_entries = true;
    ASSERT_EQ(q.rows, 5);
    EXPECT_EQ(q.delete_player(1), std::optional<std::uint8_t>('b'));
    EXPECT_EQ(q.rows, 4);
    EXPECT_EQ(q.name(1), "C");
    EXPECT_TRUE(q.is_new_row(3));
    EXPECT_TRUE(q.is_new_row(4));
    EXPECT_EQ(q.letters[4], 'b');
    EXPECT_EQ(q.to_bytes().size(), kPlayersSmall);
}

TEST(Players, CheckpointNames)
{
    // The member function looks up the row's letter, so row 2 gives 'c', while the free function
    // takes the letter itself. The chapter is written in decimal without padding.
    Players p = Players::fresh(kNew);
    EXPECT_EQ(p.checkpoint_name(2, 12), "pc12.gam");
    EXPECT_EQ(p.checkpoint_name(0, 0), "pa0.gam");
    EXPECT_EQ(checkpoint_name('b', 255), "pb255.gam");
}

TEST(Players, CheckpointChapterOfAnEntryName)
{
    // The reverse of checkpoint_name, but more lenient: case is ignored, and a plus sign or
    // leading zeros may precede the number. It must fit one byte, so 255 is read and 256 refused,
    // and nothing may stand between the digits and the extension.
    EXPECT_EQ(checkpoint_chapter("pa12.gam", 'a'), std::optional<std::uint8_t>(12));
    EXPECT_EQ(checkpoint_chapter("PA12.GAM", 'a'), std::optional<std::uint8_t>(12));
    EXPECT_EQ(checkpoint_chapter("pa+7.gam", 'A'), std::optional<std::uint8_t>(7));
    EXPECT_EQ(checkpoint_chapter("pa0012.gam", 'a'), std::optional<std::uint8_t>(12));
    EXPECT_EQ(checkpoint_chapter("pa255.gam", 'a'), std::optional<std::uint8_t>(255));
    for (char const* bad : { "pa256.gam", "pb12.gam", "pa.gam", "pa+.gam", "pa1x.gam", "pa12.ga", "xa12.gam", "" })
        EXPECT_EQ(checkpoint_chapter(bad, 'a'), std::nullopt) << bad;
    // The letter is a single byte, 0xE9, while the entry name spells the same character in UTF-8
    // as two bytes. The literal is split because a hex escape takes every hex digit that follows,
    // and the 3 would otherwise join it.
    EXPECT_EQ(checkpoint_chapter("p\xc3\xa9" "3.gam", 0xE9), std::optional<std::uint8_t>(3));
}

TEST(Players, EpisodeNamesByLine)
{
    std::string text = "Title\r\nOne\r\nTwo\r\nLast";
    Buf bytes(text.begin(), text.end());
    EXPECT_EQ(epi_episode_name(bytes, 0), "");
    EXPECT_EQ(epi_episode_name(bytes, 1), "");
    EXPECT_EQ(epi_episode_name(bytes, 2), "One");
    EXPECT_EQ(epi_episode_name(bytes, 4), "Last");
    EXPECT_EQ(epi_episode_name(bytes, 5), "");
}

// A line the list has, even an empty one, is there; one past its last line
// is not (the list has no count, so that is all a cut copy shows).
TEST(Players, EpisodeLinesTheListLacks)
{
    struct Case {
        std::string text;
        std::size_t n;
        std::optional<std::string> line;
    };
    Case const cases[] = {
        { "Title\r\nOne\r\nTwo\r\nLast", 1, "" },
        { "Title\r\nOne\r\nTwo\r\nLast", 2, "One" },
        { "Title\r\nOne\r\nTwo\r\nLast", 4, "Last" },
        { "Title\r\nOne\r\nTwo\r\nLast", 5, std::nullopt },
        { "Title\r\nOne\r\n", 2, "One" },
        { "Title\r\nOne\r\n", 3, std::nullopt }, // cut just after a line's end
        { "Title\r\n\r\nTwo", 2, "" },
        { "", 2, std::nullopt },
        { "", 0, "" },
    };
    // The two functions must agree, apart from a missing line, which epi_episode_name turns into
    // an empty string. Index 0 gives an empty line even for an empty text, whereas index 2 of that
    // text is missing.
    for (auto const& c : cases) {
        Buf bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(epi_episode_line(bytes, c.n), c.line) << c.text << " " << c.n;
        EXPECT_EQ(epi_episode_name(bytes, c.n), c.line.value_or("")) << c.text << " " << c.n;
    }
}

// ---------------------------------------------------------------- checkpoint

namespace {

// Fills the fields with values that show up in the bytes: first and last counter, negative ids, a
// sprite number above 127 and the largest 16-bit hidden id.
Checkpoint sample_checkpoint()
{
    Checkpoint c;
    c.set_wam_path("wam\\quelv1.wam");
    c.chapter = 3;
    c.flag = 2;
    c.current_place = c.current_place_again = 7;
    c.kept_place = 9;
    c.perso_counter = 44;
    c.inventory = { { 257, 1, 3 }, { 300, 1, 0 } };
    c.counters[0] = 1;
    c.counters[1499] = 2;
    c.values = { 1, -2, 3, 4, 5, 6, 7 };
    c.guest_count = 2;
    c.guests[0] = { 11, 1 };
    c.guests[1] = { -5, 200 };
    c.hidden = { 4, -1, 32767 };
    c.subtitles = 1;
    c.panorama_mode = 1;
    c.volumes = 0x6E6E6E7F;
    c.disc = 2;
    return c;
}

} // namespace

TEST(Checkpoint, RoundTripIsExact)
{
    Checkpoint c = sample_checkpoint();
    Buf bytes = c.to_bytes();
    ASSERT_EQ(bytes.size(), kCheckpointSize);
    auto back = Checkpoint::parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
    // Writing the parsed copy again also covers bytes that the comparison of the two structs might
    // not look at.
    EXPECT_EQ(back->to_bytes(), bytes);
    EXPECT_EQ(back->wam_name(), "QUELV1.WAM");
}

TEST(Checkpoint, OneChangedFieldLandsAtItsOffset)
{
    struct Case {
        char const* what;
        std::function<void(Checkpoint&)> change;
        std::size_t offset;
        std::uint8_t byte;
    };
    // Multi-byte fields are stored lowest byte first, so the value picks the byte to watch:
    // pending place 0x30000 starts at 266 and puts its 3 at 268. An inventory entry takes 9 bytes
    // (icon 1, object 4, state 4) and a guest 5 (id 4, sprite 1). Guest 3 is written although
    // guest_count is 2, so the count does not limit what is stored.
    std::vector<Case> cases {
        { "wam path", [](Checkpoint& c) { c.wam_path[259] = 'x'; }, 259, 'x' },
        { "chapter", [](Checkpoint& c) { c.chapter = 12; }, 260, 12 },
        { "flag", [](Checkpoint& c) { c.flag = 5; }, 261, 5 },
        { "zero field", [](Checkpoint& c) { c.zero = 0x100; }, 263, 1 },
        { "pending place", [](Checkpoint& c) { c.pending_place = 0x30000; }, 268, 3 },
        { "pending place again", [](Checkpoint& c) { c.pending_place_again = 0x01000000; }, 273, 1 },
        { "current place", [](Checkpoint& c) { c.current_place = 0xAA; }, 274, 0xAA },
        { "kept place", [](Checkpoint& c) { c.kept_place = 0x1234; }, 279, 0x12 },
        { "current place again", [](Checkpoint& c) { c.current_place_again = 0xAB; }, 282, 0xAB },
        { "perso counter", [](Checkpoint& c) { c.perso_counter = 0xFE; }, 286, 0xFE },
        { "icon", [](Checkpoint& c) { c.inventory[1].icon = 9; }, 291 + 9, 9 },
        { "object", [](Checkpoint& c) { c.inventory[1].object = 0x0500012C; }, 291 + 9 + 4, 5 },
        { "state", [](Checkpoint& c) { c.inventory[0].state = 0x0101; }, 291 + 6, 1 },
        { "counter", [](Checkpoint& c) { c.counters[700] = 77; }, 561 + 700, 77 },
        { "value 6", [](Checkpoint& c) { c.values[6] = 0x0800'0007; }, 2061 + 24 + 3, 8 },
        { "guest count", [](Checkpoint& c) { c.guest_count = 4; }, 2089, 4 },
        { "guest 3 id", [](Checkpoint& c) { c.guests[3].id = 0x0900; }, 2090 + 15 + 1, 9 },
        { "guest 3 sprite", [](Checkpoint& c) { c.guests[3].sprite = 6; }, 2090 + 15 + 4, 6 },
        { "hidden id", [](Checkpoint& c) { c.hidden[2] = 0x0102; }, 2114 + 4 + 1, 1 },
        { "subtitles", [](Checkpoint& c) { c.subtitles = 0; }, 2626, 0 },
        { "panorama mode", [](Checkpoint& c) { c.panorama_mode = 0x0200'0001; }, 2633, 2 },
        { "volumes", [](Checkpoint& c) { c.volumes = 0x6E6E6E7E; }, 2634, 0x7E },
        { "disc", [](Checkpoint& c) { c.disc = 4; }, 2638, 4 },
    };
    Checkpoint base = sample_checkpoint();
    Buf base_bytes = base.to_bytes();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Checkpoint changed = base;
        c.change(changed);
        Buf bytes = changed.to_bytes();
        EXPECT_EQ(bytes[c.offset], c.byte);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            differing += bytes[i] != base_bytes[i];
        EXPECT_GE(differing, 1u);
        // Two bytes may differ when the new value changes both halves: kept place goes from 9 to
        // 0x1234, which alters bytes 278 and 279.
        EXPECT_LE(differing, 2u);
        auto back = Checkpoint::parse(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, changed);
    }
}

TEST(Checkpoint, ListCountsAreSignedAndClampedOnRead)
{
    Buf bytes = sample_checkpoint().to_bytes();
    // The inventory count is at 287 and the hidden count at 2110, each followed by its entries.
    // Read as unsigned, -1 would be clamped to a full list instead of giving an empty one.
    put_i32(bytes, 287, -1);
    put_i32(bytes, 2110, 300);
    auto c = Checkpoint::parse(bytes);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->inventory.empty());
    EXPECT_EQ(c->hidden.size(), kMaxHidden);
    EXPECT_EQ(c->hidden[1], -1);
    put_i32(bytes, 287, 31);
    put_i32(bytes, 2110, std::numeric_limits<std::int32_t>::min());
    c = Checkpoint::parse(bytes);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->inventory.size(), kMaxInventory);
    EXPECT_TRUE(c->hidden.empty());
}

TEST(Checkpoint, ListsOverTheirMaximumAreCutOnWrite)
{
    Checkpoint c;
    for (std::uint32_t i = 0; i < 35; ++i)
        c.inventory.push_back({ 1000 + i, 1, static_cast<std::uint8_t>(i) });
    for (std::int16_t i = 0; i < 300; ++i)
        c.hidden.push_back(i);
    // The lists are cut in the file and keep their first entries: object 1000 + 29 is the last of
    // 30, hidden id 255 the last of 256. Without the cut they would run into the fields behind
    // them.
    Buf bytes = c.to_bytes();
    ASSERT_EQ(bytes.size(), kCheckpointSize);
    auto back = Checkpoint::parse(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->inventory.size(), 30u);
    EXPECT_EQ(back->inventory[29].object, 1029u);
    ASSERT_EQ(back->hidden.size(), 256u);
    EXPECT_EQ(back->hidden[255], 255);
    EXPECT_EQ(bytes[2626], 0); // the last hidden id ends right before the subtitles
}

TEST(Checkpoint, TruncatedAndOversizedFilesAreRefused)
{
    Buf bytes = sample_checkpoint().to_bytes();
    for (std::size_t size : { std::size_t { 0 }, std::size_t { 1 }, kCheckpointSize - 1, kCheckpointSize + 1 }) {
        // The min keeps the iterator inside the buffer for the oversized case; the resize then
        // adds the one zero byte. In both directions the size is all that is wrong with the file.
        Buf cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
        cut.resize(size, 0);
        EXPECT_FALSE(Checkpoint::parse(cut)) << size;
    }
}

TEST(Checkpoint, WamNameIsTheLastComponentUpperCased)
{
    Checkpoint c;
    // Both kinds of slash separate components, and dots are taken literally, so the parent-folder
    // path below gives its last two dots as the name.
    c.set_wam_path("C:\\Quelvara/wam\\Quelv2.wam");
    EXPECT_EQ(c.wam_name(), "QUELV2.WAM");
    c.set_wam_path("..\\..");
    EXPECT_EQ(c.wam_name(), "..");
    // Filled directly, because the point is a field with no zero in it. The name must then end at
    // the field's 260 bytes and not read on into the chapter.
    c.wam_path.fill('a'); // no terminating zero: the whole field
    EXPECT_EQ(c.wam_name().size(), kWamPathBytes);
}

// ---------------------------------------------------------------- stores

TEST(SavesInStores, PlayersAndCheckpointsSurviveBothStores)
{
    quelvara_testing::TempDir dir;
    DirStore folder(dir.path() / "saves");
    MemStore memory;
    // The casts give both pointers one type, which the braced list needs. Each store gets the same
    // steps, so any difference between folder and memory shows as a failure.
    for (SaveStore* store : { static_cast<SaveStore*>(&folder), static_cast<SaveStore*>(&memory) }) {
        Players p = *Players::read_rows(players_file(kPlayersLarge, { "Alice" }), kNew, false);
        Checkpoint c = sample_checkpoint();
        ASSERT_TRUE(store->write(kPlayersEntry, p.to_bytes()));
        ASSERT_TRUE(store->write(p.checkpoint_name(0, c.chapter), c.to_bytes()));
        auto file = store->read("PLAYERS.QVL");
        ASSERT_TRUE(file);
        EXPECT_EQ(Players::read_rows(*file, kNew, false), p);
        // Row 0 has the letter 'a' and the sample is in chapter 3, so checkpoint_name has written
        // the entry under this name.
        auto saved = store->read("pa3.gam");
        ASSERT_TRUE(saved);
        EXPECT_EQ(Checkpoint::parse(*saved), c);
    }
}

} // namespace saves_test
