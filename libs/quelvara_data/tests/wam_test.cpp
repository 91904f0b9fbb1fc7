// Tests of the WAM world reader and the centre-of-view text.
#include "quelvara_data/wam.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace wam_test {

using namespace quelvara_data::wam;

namespace {

// Writes a WAM file field by field in the layout the reader expects.
class WamBuilder {
public:
    // The 14 leading bytes stay zero, and the first field appended lands at offset 14. A test that
    // starts with u16() therefore writes the place count into bytes 14 and 15, and the records
    // follow from byte 16.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(14, 0);

    // Every writer ends up here and returns the builder, so calls chain in file order. The cast
    // keeps the low eight bits and drops anything above them.
    WamBuilder& u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); return *this; }
    // Low byte first: 1003 (0x03EB) is stored as EB 03. u32() builds on this, so the shifts fix
    // the byte order whatever the host's own order is.
    WamBuilder& u16(unsigned v) { u8(v & 0xFF); return u8(v >> 8); }
    WamBuilder& u32(std::uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
    // Copies the bit pattern instead of converting the value, so -2.0f goes out as its four IEEE
    // bytes, low byte first.
    WamBuilder& f32(float f) { std::uint32_t b; std::memcpy(&b, &f, 4); return u32(b); }
    WamBuilder& name(std::string const& s)
    {
        // A name takes exactly 13 bytes: shorter ones are padded with zeros, longer ones are cut.
        // One of 13 characters or more leaves no terminating zero, which NamesWithoutNul relies
        // on.
        for (std::size_t i = 0; i < 13; ++i)
            u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
        return *this;
    }
    WamBuilder& zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); return *this; }

    // One place with `exits` exits to places 2, 3, ..., one zone and one ambient reference.
    WamBuilder& place(std::string const& n, unsigned number, unsigned exits)
    {
        // The head is 17 bytes: name, number, one byte, exit count. Each exit adds 32, the zone
        // table 11 and the ambient table 18, so a place takes 46 + 32 * exits bytes, 78 for one
        // exit. CutInsideAnExitKeepsThePlace counts back from the end using these sizes.
        name(n).u16(number).u8(7).u8(exits);
        for (unsigned k = 0; k < exits; ++k)
            name(fmt::format("T{}.HNM", k)).u16(2 + k).u8(0).f32(1.5f).f32(-2.0f).f32(3.0f).f32(4.0f);
        // One zone of five 16-bit values after its count byte. The third, 0xFFFF, must come back
        // as a width of -1, which shows that the field is read as signed.
        u8(1).u16(10).u16(20).u16(0xFFFF).u16(40).u16(1003);
        u8(1).u8(5).zeros(4).f32(1).f32(2).f32(3);
        return *this;
    }
    WamBuilder& sub_wams(unsigned from)
    {
        // The table has no count byte: it is eight fixed slots of 18 bytes, 144 in all. Slot 0
        // takes the given number and the other seven hold 0. A slot whose number is 0 is left out
        // by the reader even though it has a name, so sub_wams(0) writes a full table that reads
        // as empty.
        for (int k = 0; k < 8; ++k)
            u8(0).u16(k == 0 ? from : 0).u16(9).name(k == 0 ? "QUELV2.WAM" : "SET.WAM");
        return *this;
    }
};

} // namespace

TEST(Wam, ShortFilesAreEmpty)
{
    // 15 bytes hold just the first half of the place count. Filling them with 0xFF means that a
    // reader using the partial count would see a non-zero number of places.
    EXPECT_TRUE(Wam::parse(std::vector<std::uint8_t>(15, 0xFF)).places.empty());
    EXPECT_TRUE(Wam::parse({}).names.empty());
}

TEST(Wam, ZeroPlacesStillReadsTheTables)
{
    WamBuilder b;
    // With a place count of 0 the sub-world table starts straight after it, at byte 16. The last
    // two zeros are the counts of characters and ambient objects.
    b.u16(0).sub_wams(4).u8(1).u8(1).name("SPR.TXT").u8(0).u8(0);
    auto w = Wam::parse(b.bytes);
    EXPECT_TRUE(w.places.empty());
    ASSERT_EQ(w.sub_wams.size(), 1u);
    EXPECT_EQ(w.sub_wams[0].from, 4);
    EXPECT_EQ(w.sub_wams[0].name, "QUELV2.WAM");
    EXPECT_EQ(w.sprite_list, "SPR.TXT");
}

TEST(Wam, WholeWorld)
{
    WamBuilder b;
    b.u16(2).place("PLACE1", 1, 1).place("PLACE2", 2, 2).sub_wams(0);
    // Four entries of a kind byte and a name. Kind 1 sets the sprite list, kind 2 the film sprite
    // list, and the kind 0 entry shows up in names alone.
    b.u8(4).u8(1).name("A.TXT").u8(2).name("B.TXT").u8(0).name("CENTRE.TXT").u8(1).name("C.TXT");
    // One character: mask word 0 = 1 (place 0 only: ignored), word 2 bit 5.
    b.u8(1).u16(0).u32(512).name("AGAT").zeros(11).u32(1).u32(0).u32(1u << 5).zeros(14 * 4).u16(1).u16(2).u16(3).u16(4);
    b.u8(2);
    // Two objects share id 5, the id that the places' ambient reference carries, so the sound
    // lookup below meets duplicates.
    for (unsigned id : { 5u, 5u }) {
        b.u8(id).name("OBJ").f32(1).f32(2).f32(3).f32(4).zeros(14).u8(1).u8(2).u8(3).u8(4);
        b.name(id == 5 && b.bytes.size() > 0 ? "S1" : "").name("").name("S3").name("");
    }
    auto w = Wam::parse(b.bytes);
    ASSERT_EQ(w.places.size(), 2u);
    auto const& p = w.places[1];
    EXPECT_EQ(p.name, "PLACE2");
    EXPECT_EQ(p.number, 2);
    ASSERT_EQ(p.transitions.size(), 2u);
    EXPECT_EQ(p.transitions[1].target, 3);
    EXPECT_EQ(p.transitions[1].film, "T1.HNM");
    EXPECT_EQ(p.transitions[0].pitch, -2.0f);
    // Exits are looked up by target number, not by index: target 3 is the second exit. The result
    // points into the place's own vector, so it holds only while that vector is left unchanged.
    EXPECT_EQ(p.find_transition(3), &p.transitions[1]);
    EXPECT_EQ(p.find_transition(9), nullptr);
    ASSERT_EQ(p.zones.size(), 1u);
    EXPECT_EQ(p.zones[0].width, -1);
    EXPECT_EQ(p.zones[0].id, 1003);
    EXPECT_EQ(p.ambient_refs[0].z, 3.0f);
    EXPECT_TRUE(w.sub_wams.empty());
    EXPECT_EQ(w.names.size(), 4u);
    EXPECT_EQ(w.sprite_list, "C.TXT"); // the later kind-1 entry wins
    EXPECT_EQ(w.film_sprite_list, "B.TXT");
    EXPECT_EQ(w.names[2], "CENTRE.TXT");
    ASSERT_EQ(w.npcs.size(), 1u);
    EXPECT_EQ(w.npcs[0].perso, 512u);
    // The place number is word * 32 + bit, so bit 5 of word 2 gives 2 * 32 + 5 = 69.
    EXPECT_EQ(w.npcs[0].place_numbers, (std::vector<std::uint16_t> { 69 }));
    EXPECT_EQ(w.npcs[0].rect[3], 4);
    ASSERT_EQ(w.ambient_objects.size(), 2u);
    EXPECT_EQ(w.ambient_objects[1].bytes[3], 4);
    EXPECT_EQ(w.place_sound_files(p), (std::vector<std::string> { "WAV\\S1", "WAV\\S3" }));
}

TEST(Wam, CutInsideAnExitKeepsThePlace)
{
    WamBuilder b;
    b.u16(3).place("P1", 1, 1).place("P2", 2, 1);
    // The second place is 78 bytes long, so 18 remain: its 17-byte head, with the exit count, and
    // one byte of the exit. The exit is therefore counted and kept, while the zones are never
    // reached.
    b.bytes.resize(b.bytes.size() - 60); // inside the second place's exit
    auto w = Wam::parse(b.bytes);
    ASSERT_EQ(w.places.size(), 2u);
    EXPECT_EQ(w.places[1].transitions.size(), 1u);
    EXPECT_TRUE(w.places[1].zones.empty());
    EXPECT_TRUE(w.sub_wams.empty() && w.npcs.empty() && w.ambient_objects.empty());
}

TEST(Wam, EveryTruncationIsSafe)
{
    WamBuilder b;
    b.u16(2).place("P1", 1, 3).place("P2", 2, 2).sub_wams(1).u8(1).u8(1).name("X").u8(0).u8(0);
    // The bound is inclusive so that the uncut file is tried as well as the empty one.
    for (std::size_t n = 0; n <= b.bytes.size(); ++n) {
        auto w = Wam::parse(std::span(b.bytes).first(n));
        EXPECT_LE(w.places.size(), 2u);
    }
    // A count far past the end stops at the end, keeping the place cut short.
    WamBuilder huge;
    // The one written place is complete with all its 255 exits. The second begins at the end of
    // the data and is still kept, which makes two.
    huge.u16(0xFFFF).place("P1", 1, 255);
    EXPECT_EQ(Wam::parse(huge.bytes).places.size(), 2u);
}

TEST(Wam, RecordsPastTheEndReadAsZeros)
{
    // Three exits declared, the data ends inside the first: the place keeps
    // three exits (the missing bytes zero) and no zones.
    WamBuilder b;
    // The data stops after the first exit's name and target, 15 of its 32 bytes. The target
    // therefore survives as 7, and the later exits read as zeros with empty film names.
    b.u16(1).name("P1").u16(1).u8(0).u8(3).name("T.HNM").u16(7);
    auto w = Wam::parse(b.bytes);
    ASSERT_EQ(w.places.size(), 1u);
    ASSERT_EQ(w.places[0].transitions.size(), 3u);
    EXPECT_EQ(w.places[0].transitions[0].target, 7);
    EXPECT_EQ(w.places[0].transitions[2].film, "");
    EXPECT_TRUE(w.places[0].zones.empty());
    // A named-file table cut short keeps its counted entries.
    WamBuilder t;
    t.u16(0).sub_wams(0).u8(3).u8(1).name("A.TXT");
    auto names = Wam::parse(t.bytes);
    EXPECT_EQ(names.names, (std::vector<std::string> { "A.TXT", "", "" }));
    EXPECT_TRUE(names.npcs.empty());
}

TEST(Wam, NamesWithoutNul)
{
    WamBuilder b;
    // The byte right after the full name is the low byte of the number, 1. A reader that looked
    // for a terminator beyond the 13 bytes would add it to the name.
    b.u16(1).name("ABCDEFGHIJKLM").u16(1).u8(0).u8(0).u8(0).u8(0);
    b.bytes.push_back(0);
    auto w = Wam::parse(b.bytes);
    EXPECT_EQ(w.places[0].name, "ABCDEFGHIJKLM");
}

// ---------------------------------------------------------------- whole and cut worlds

namespace {

// A whole world with a record in every table, and where each table begins.
struct MarkedWorld {
    WamBuilder b;
    std::size_t place2 = 0, sub_worlds = 0, named = 0, characters = 0, objects = 0;

    MarkedWorld()
    {
        // Each offset is taken just before its table is appended, so the order of these statements
        // is what makes the marks right. They come out as place2 94, sub_worlds 204, named 348,
        // characters 377 and objects 484, in a file of 598 bytes.
        b.u16(2).place("P1", 1, 1);
        place2 = b.bytes.size();
        b.place("P2", 2, 2);
        sub_worlds = b.bytes.size();
        b.sub_wams(3);
        named = b.bytes.size();
        b.u8(2).u8(1).name("SPR.TXT").u8(2).name("SPF.TXT");
        characters = b.bytes.size();
        // The first mask word is 4, bit 2, so the character belongs to place 2. The 16 zero words
        // after it complete the mask of 17.
        b.u8(1).u16(0).u32(512).name("AGAT").zeros(11).u32(4).zeros(16 * 4).u16(1).u16(2).u16(3).u16(4);
        objects = b.bytes.size();
        b.u8(1).u8(1).name("FIRE").f32(1).f32(2).f32(3).f32(4).zeros(14).u8(1).u8(2).u8(3).u8(4);
        b.name("FIRE.APC").name("").name("").name("");
    }
};

} // namespace

TEST(WamWhole, AWholeWorldReadsAsTheForgivingReaderReadsIt)
{
    MarkedWorld m;
    auto whole = Wam::read(m.b.bytes);
    // The assertion ends the test on failure, so the dereferences of whole below have a value to
    // work on.
    ASSERT_TRUE(whole) << message(whole.error());
    auto const forgiving = Wam::parse(m.b.bytes);
    EXPECT_EQ(whole->places.size(), 2u);
    EXPECT_EQ(whole->places[1].transitions.size(), 2u);
    EXPECT_EQ(whole->sub_wams.size(), 1u);
    EXPECT_EQ(whole->names, forgiving.names);
    EXPECT_EQ(whole->npcs.size(), 1u);
    EXPECT_EQ(whole->npcs[0].place_numbers, (std::vector<std::uint16_t> { 2 }));
    ASSERT_EQ(whole->ambient_objects.size(), 1u);
    EXPECT_EQ(whole->ambient_objects[0].sounds[0], "FIRE.APC");
    EXPECT_EQ(whole->place_sound_files(whole->places[0]), forgiving.place_sound_files(forgiving.places[0]));
    // Bytes after the last table are not part of the world, and allowed.
    auto longer = m.b.bytes;
    longer.insert(longer.end(), 7, 0xAA);
    EXPECT_TRUE(Wam::read(longer));
    // Tables counted empty end a whole world too.
    WamBuilder empty;
    empty.u16(0).sub_wams(0).u8(0).u8(0).u8(0);
    EXPECT_TRUE(Wam::read(empty.bytes));
}

TEST(WamWhole, AWorldEndingWhereATableAfterItsPlacesBeginsIsWhole)
{
    // The game's reader takes each table after the places only while bytes
    // remain: a world that stops before one reads as one whose tables from
    // there on are empty, whole, and as the forgiving reader reads it.
    MarkedWorld m;
    struct Case {
        std::size_t size;
        std::size_t sub_wams;
        std::size_t names;
        std::size_t npcs;
    };
    // Each size is the offset where a table would begin, so everything before it is complete and
    // nothing of it is present, not even its count byte.
    Case const cases[] = {
        { m.sub_worlds, 0, 0, 0 },
        { m.named, 1, 0, 0 },
        { m.characters, 1, 2, 0 },
        { m.objects, 1, 2, 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        auto const cut = std::span(m.b.bytes).first(c.size);
        auto const whole = Wam::read(cut);
        ASSERT_TRUE(whole) << message(whole.error());
        auto const forgiving = Wam::parse(cut);
        EXPECT_EQ(whole->places.size(), 2u);
        EXPECT_EQ(whole->sub_wams.size(), c.sub_wams);
        EXPECT_EQ(whole->names.size(), c.names);
        EXPECT_EQ(whole->npcs.size(), c.npcs);
        EXPECT_TRUE(whole->ambient_objects.empty());
        EXPECT_EQ(forgiving.sub_wams.size(), c.sub_wams);
        EXPECT_EQ(forgiving.names, whole->names);
        EXPECT_EQ(forgiving.npcs.size(), c.npcs);
    }
    // A world of no places that stops after its count is whole too.
    WamBuilder bare;
    bare.u16(0);
    EXPECT_TRUE(Wam::read(bare.bytes));
}

TEST(WamWhole, ACutWorldIsRefusedWithWhereItEnds)
{
    MarkedWorld m;
    std::size_t const end = m.b.bytes.size();
    struct Case {
        std::size_t size;
        Error error;
        char const* text;
    };
    // Records are numbered from 1 and paired with the count the file declares; a header error
    // carries 0 and 0. Size 16 holds the count of 2 and no place, and is refused, since places
    // must follow their count. In the sub-world case with 3 * 18 + 5, three slots are whole and
    // five bytes of the fourth are there, hence slot 4.
    Case const cases[] = {
        { 0, { Table::Header, 0, 0 }, "the file ends before its place count" },
        { 15, { Table::Header, 0, 0 }, "the file ends before its place count" },
        { 16, { Table::Places, 1, 2 }, "the file ends inside place 1 of 2" },
        { 16 + 13 + 2 + 1 + 1 + 10, { Table::Places, 1, 2 }, "the file ends inside place 1 of 2" }, // inside its exit
        { m.place2 - 1, { Table::Places, 1, 2 }, "the file ends inside place 1 of 2" },
        { m.place2, { Table::Places, 2, 2 }, "the file ends inside place 2 of 2" },
        { m.sub_worlds - 1, { Table::Places, 2, 2 }, "the file ends inside place 2 of 2" },
        { m.sub_worlds + 1, { Table::SubWorlds, 1, 8 }, "the file ends inside sub-world slot 1 of 8" },
        { m.sub_worlds + 3 * 18 + 5, { Table::SubWorlds, 4, 8 }, "the file ends inside sub-world slot 4 of 8" },
        { m.named - 1, { Table::SubWorlds, 8, 8 }, "the file ends inside sub-world slot 8 of 8" },
        { m.named + 1, { Table::NamedFiles, 1, 2 }, "the file ends inside named file 1 of 2" },
        { m.characters - 1, { Table::NamedFiles, 2, 2 }, "the file ends inside named file 2 of 2" },
        { m.characters + 1, { Table::Characters, 1, 1 }, "the file ends inside character 1 of 1" },
        { m.characters + 50, { Table::Characters, 1, 1 }, "the file ends inside character 1 of 1" },
        { m.objects + 1, { Table::AmbientObjects, 1, 1 }, "the file ends inside ambient object 1 of 1" },
        { end - 1, { Table::AmbientObjects, 1, 1 }, "the file ends inside ambient object 1 of 1" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        auto const cut = std::span(m.b.bytes).first(c.size);
        auto const read = Wam::read(cut);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(message(read.error()), c.text);
    }
    // Wherever the file is cut but where a table begins, the whole reader
    // refuses it, and the forgiving one still reads it as a smaller world.
    std::size_t const boundaries[] = { m.sub_worlds, m.named, m.characters, m.objects };
    // The full size is left out because the uncut file is whole and would be accepted.
    for (std::size_t n = 0; n < end; ++n) {
        auto const cut = std::span(m.b.bytes).first(n);
        if (std::find(std::begin(boundaries), std::end(boundaries), n) == std::end(boundaries)) {
            EXPECT_FALSE(Wam::read(cut)) << n;
        }
        EXPECT_LE(Wam::parse(cut).places.size(), 2u);
    }
    // A count far past the end is refused in the first place it lacks.
    WamBuilder huge;
    huge.u16(0xFFFF).place("P1", 1, 255);
    auto const refused = Wam::read(huge.bytes);
    ASSERT_FALSE(refused);
    // The first place is whole, so the error names place 2, with the declared count 0xFFFF kept as
    // read.
    EXPECT_EQ(refused.error(), (Error { Table::Places, 2, 0xFFFF }));
}

TEST(CentreVue, Table)
{
    struct Case {
        char const* text;
        std::int32_t key;
        CentrePos pos;
    };
    // The three camera numbers a, b, c are stored as -b, a, -c: 1.5 2 4 becomes -2, 1.5, -4. The
    // cases also cover signs, exponents, a missing leading digit, tabs and newlines as separators,
    // and stray words around the fields.
    Case const cases[] = {
        { "frame -3\n camera 1.5 2 4\n", -3, { -2.0f, 1.5f, -4.0f } },
        { "frame 12 x camera 1e1 -0.5 +3 ", 12, { 0.5f, 10.0f, -3.0f } },
        { "frame\t+7 camera .25 1 2 rest", 7, { -1.0f, 0.25f, -2.0f } },
    };
    for (auto const& c : cases) {
        // The entry for 99 is there beforehand to show that parsing adds to the map and does not
        // clear it, so the size must end at 2.
        std::map<std::int32_t, CentrePos> m { { 99, { 1, 1, 1 } } };
        std::string t = c.text;
        parse_centre_vue(std::span(reinterpret_cast<std::uint8_t const*>(t.data()), t.size()), m);
        ASSERT_TRUE(m.count(c.key)) << c.text;
        EXPECT_EQ(m[c.key], c.pos) << c.text;
        EXPECT_EQ(m.size(), 2u);
    }
    // An entry needs the frame number and all three camera numbers; if any is missing, nothing is
    // stored, not even a partial position.
    for (std::string bad : { "frame 3 camera 1 2", "frame 3", "camera 1 2 3", "frame 4 camera", "frame" }) {
        std::map<std::int32_t, CentrePos> m;
        parse_centre_vue(std::span(reinterpret_cast<std::uint8_t const*>(bad.data()), bad.size()), m);
        EXPECT_TRUE(m.empty()) << bad;
    }
}

TEST(CentreVue, ReadDecimal)
{
    // The span views the lambda's own parameter, which lives until read_decimal has returned its
    // number.
    auto rd = [](std::string s) { return read_decimal(std::span(reinterpret_cast<std::uint8_t const*>(s.data()), s.size())); };
    // Leading spaces are skipped and reading stops at the first character that cannot continue the
    // number. In the same way 0x10 gives 0, because the number ends before the x. Text without
    // digits gives 0, a value too large gives HUGE_VAL and one too small gives 0.
    EXPECT_EQ(rd("  -1.5e2x"), -150.0);
    EXPECT_EQ(rd("abc"), 0.0);
    EXPECT_EQ(rd("-"), 0.0);
    EXPECT_EQ(rd("1e999"), HUGE_VAL);
    EXPECT_EQ(rd("1e-999"), 0.0);
    EXPECT_EQ(rd("0x10"), 0.0);
}

} // namespace wam_test
