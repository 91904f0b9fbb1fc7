// World-file reading: header errors, the version, every chunk kind and
// length, orphans, cut-short data, name resolution and zone tests.
#include "quelvara2_data/wam.h"

#include "quelvara_base/log.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

using namespace quelvara2_data::wam;
using Buf = std::vector<std::uint8_t>;

// A 32-byte header: "WaM" then the version text from byte 3, NUL-padded.
Buf header(std::string_view magic = "WaM", std::string_view version = "  1.30")
{
    // Zero-filled, so a short version text is followed by NULs up to the end of the header.
    Buf b(32, 0);
    std::memcpy(b.data(), magic.data(), std::min<std::size_t>(magic.size(), 3));
    // At most 29 bytes fit between byte 3 and the end. The default text starts with two blanks for
    // bytes 3 and 4, which puts its first digit at byte 5.
    std::memcpy(b.data() + 3, version.data(), std::min<std::size_t>(version.size(), 29));
    return b;
}

// Low byte first on any machine: 0x0102 is written as 02 01 00 00.
void put_u32(Buf& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}
void put_f32(Buf& b, float f)
{
    std::uint32_t v;
    // Copies the bit pattern, as a pointer cast would break the aliasing rules.
    std::memcpy(&v, &f, 4);
    put_u32(b, v);
}
// A fixed-width field: longer names are cut and shorter ones padded with NULs. A name of exactly
// the width has no NUL at its end, which some tests use on purpose.
void put_name(Buf& b, std::string_view s, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        b.push_back(i < s.size() ? std::uint8_t(s[i]) : 0);
}

// One chunk of a kind of this format with the given body.
void chunk(Buf& b, std::uint8_t kind, Buf const& body, std::uint32_t tag = 0xDEC0DE)
{
    // The chunk's first word holds the tag in its upper three bytes and the kind in the lowest, so
    // a place starts with 0xDEC0DE02.
    put_u32(b, (tag << 8) | kind);
    // The length counts the body without these eight bytes, so the next chunk starts at the
    // chunk's own start plus 8 plus the length.
    put_u32(b, std::uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

// 20 bytes: a name of 16 and the number.
Buf place_body(std::string_view name, std::int32_t number)
{
    Buf body;
    put_name(body, name, 16);
    put_u32(body, std::uint32_t(number));
    return body;
}
// 28 bytes, or 32 with the extra word. That word sits between the number and the pair, so the
// pair's offset depends on the length.
Buf view_body(std::string_view name, std::int32_t number, bool with_extra)
{
    Buf body;
    put_name(body, name, 16);
    put_u32(body, std::uint32_t(number));
    if (with_extra)
        put_u32(body, 77);
    put_u32(body, 0x11111111);
    put_u32(body, 0x22222222);
    return body;
}
// 44 bytes: a name of 16, three integers and four floats. The seven values differ, so a field read
// from the wrong offset shows up.
Buf destination_body()
{
    Buf body;
    put_name(body, "go", 16);
    put_u32(body, 12);
    put_u32(body, 20);
    put_u32(body, 1);
    put_f32(body, 1.5f);
    put_f32(body, -2.5f);
    put_f32(body, 999.0f);
    put_f32(body, 0.25f);
    return body;
}
// 8 bytes without a name, 40 with one. No name at all means the short form, which is not the same
// as a name field full of NULs.
Buf zone_body(std::int32_t kind, std::int32_t id, std::optional<std::string_view> name)
{
    Buf body;
    put_u32(body, std::uint32_t(kind));
    put_u32(body, std::uint32_t(id));
    if (name)
        put_name(body, *name, 32);
    return body;
}
Buf point_body(float x, float y, float z)
{
    Buf body;
    put_f32(body, x);
    put_f32(body, y);
    put_f32(body, z);
    return body;
}
// 28 bytes plus the width of the definition name. The tests use widths of 0, 16 and 32, and the
// kind always comes after that field.
Buf entity_body(std::string_view name, std::string_view code, std::int32_t id, std::string_view def, std::size_t def_width, std::int32_t kind)
{
    Buf body;
    put_name(body, name, 16);
    put_name(body, code, 4);
    put_u32(body, std::uint32_t(id));
    put_name(body, def, def_width);
    put_u32(body, std::uint32_t(kind));
    return body;
}
// Counts up from 100, so a value tells which word it came from: 103 is the word at index 3.
Buf words(std::size_t n)
{
    Buf body;
    for (std::size_t i = 0; i < n; ++i)
        put_u32(body, std::uint32_t(i + 100));
    return body;
}

// A world with one of every kind, ended by a kind-1 chunk.
Buf full_world()
{
    // The order of the chunks carries the structure. A view belongs to the place before it, the
    // destination, zone and sound to the view, the text to the destination, the points to the zone
    // and the state to the entity. Moving a child before its parent would leave it an orphan.
    Buf b = header();
    chunk(b, 2, place_body("Village", 4));
    chunk(b, 3, view_body("v01.pan", 101, false));
    chunk(b, 4, destination_body());
    chunk(b, 16, Buf(32, 'T'));
    chunk(b, 5, zone_body(3, 9, "PORTE"));
    chunk(b, 13, point_body(1, 0, 0));
    chunk(b, 13, point_body(0, 1, 0));
    chunk(b, 13, point_body(0, 0, 1));
    chunk(b, 6, words(4));
    Buf link = words(3);
    put_name(link, "lien", 16);
    chunk(b, 7, link);
    // The number and the name take 20 bytes, and 0xAB fills up the 124 of an ambient record. The
    // filler is not zero, so it would be noticed in the name.
    Buf ambient = words(1);
    put_name(ambient, "oiseaux", 16);
    ambient.resize(124, 0xAB);
    chunk(b, 11, ambient);
    Buf names;
    put_name(names, "AAAAAA", 6);
    put_name(names, "bb", 6);
    chunk(b, 12, names);
    chunk(b, 14, entity_body("chef", "TAB", 5, "CHEF", 16, 1));
    chunk(b, 15, words(8));
    // Read without being counted as skipped, although nothing is kept of it in the fields checked
    // below.
    chunk(b, 20, Buf(260, 0));
    chunk(b, 1, {});
    return b;
}

// Whether `world` cut to its first `n` bytes stops inside a chunk, its
// header or its body: the parser's "cut".
bool cut_inside_a_chunk(Buf const& world, std::size_t n)
{
    // Follows the chunk lengths from the end of the header. The world must be complete and well
    // formed, as the lengths are believed.
    std::size_t pos = 32;
    while (pos + 8 <= world.size()) {
        std::size_t length = 0;
        for (std::size_t i = 0; i < 4; ++i)
            length |= std::size_t(world[pos + 4 + i]) << (8 * i);
        std::size_t const end = pos + 8 + length;
        // A cut exactly at a chunk's start is no cut inside it. The first place occupies bytes 32
        // to 59, so 32 gives false, 33 to 59 give true, and 60 is judged with the next chunk.
        if (n < end)
            return n > pos;
        pos = end;
    }
    return false;
}

std::string read_log(std::filesystem::path const& p)
{
    auto bytes = quelvara_testing::read_file(p);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Wam, HeaderErrors)
{
    Buf b = header();
    // 31 bytes, one less than a header.
    b.pop_back();
    EXPECT_EQ(Wam::parse(b).error(), WamError::Truncated);
    EXPECT_EQ(message(WamError::Truncated), "truncated WAM file");
    EXPECT_EQ(Wam::parse(header("waX")).error(), WamError::NotWam);
    EXPECT_EQ(message(WamError::NotWam), "not a WAM file");
    EXPECT_EQ(Wam::parse(header("w@m")).error(), WamError::NotWam);
    // The three letters are accepted in any case, and a header with no chunk after it is a valid,
    // empty world.
    auto empty = Wam::parse(header("wAm"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->places.empty());
    EXPECT_EQ(empty->skipped, 0u);
}

TEST(Wam, Version)
{
    struct Case {
        std::string_view text;
        std::int32_t version;
    };
    // The version is the number before the '.' times 100 plus the number after it, both read as
    // integers: "1.30" gives 130, and "2.5" gives 205 and not 250. Reading starts at byte 5. A
    // sign applies to its own part, so "-1.2" is -100 + 2 = -98 and "12.-3" is 1200 - 3 = 1197.
    Case const cases[] = {
        { "  1.30", 130 },
        { "  2.5", 205 },
        { "  3 7", 307 },   // no '.': the fraction from byte 6
        { "99-1.2", -98 },  // bytes 3 and 4 are not read
        { "  - 1", 1 },      // a sign and no digits, then the fraction from byte 6
        { "   12.-3", 1197 },
        { "xx", 0 },
    };
    for (auto const& c : cases) {
        auto w = Wam::parse(header("wam", c.text));
        ASSERT_TRUE(w) << c.text;
        EXPECT_EQ(w->version, c.version) << c.text;
    }
    // Digits up to byte 30 only, wrapping on overflow.
    auto w = Wam::parse(header("wam", "  99999999999999999999999999"));
    // Checks that such a text does not fail the parse; the resulting number is left open.
    ASSERT_TRUE(w);
}

TEST(Wam, FullWorld)
{
    auto w = Wam::parse(full_world());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->version, 130);
    EXPECT_EQ(w->skipped, 0u);
    ASSERT_EQ(w->places.size(), 1u);
    Place const& p = w->places[0];
    EXPECT_EQ(p.name, "Village");
    EXPECT_EQ(p.number, 4);
    ASSERT_EQ(p.views.size(), 1u);
    View const& v = p.views[0];
    EXPECT_EQ(v.name, "v01.pan");
    EXPECT_EQ(v.number, 101);
    EXPECT_FALSE(v.has_extra);
    // In the 28-byte form the word is absent, and the field reads as 1. The flag above is what
    // tells this from a stored 1.
    EXPECT_EQ(v.extra, 1);
    EXPECT_EQ(v.pair[0], 0x11111111u);
    EXPECT_EQ(v.pair[1], 0x22222222u);
    ASSERT_EQ(v.destinations.size(), 1u);
    Destination const& d = v.destinations[0];
    EXPECT_EQ(d.view, 12);
    EXPECT_EQ(d.value_20, 20);
    EXPECT_EQ(d.mode, 1);
    EXPECT_EQ(d.turn_yaw, 1.5f);
    EXPECT_EQ(d.turn_pitch, -2.5f);
    EXPECT_EQ(d.arrive_yaw, 999.0f);
    EXPECT_EQ(d.arrive_pitch, 0.25f);
    // The text fills its 32 bytes without a NUL, so its end has to come from the field's width.
    EXPECT_THAT(d.texts, ::testing::ElementsAre(std::string(32, 'T')));
    ASSERT_EQ(v.zones.size(), 1u);
    EXPECT_EQ(v.zones[0].name, "PORTE");
    EXPECT_EQ(v.zones[0].points.size(), 3u);
    ASSERT_EQ(v.sounds.size(), 1u);
    EXPECT_EQ(v.sounds[0][3], 103u);
    ASSERT_EQ(p.links.size(), 1u);
    EXPECT_EQ(p.links[0].values[1], 101u);
    // This is the third word, at byte 8 of the link, directly before the name.
    EXPECT_EQ(p.links[0].value_8, 102);
    EXPECT_EQ(p.links[0].name, "lien");
    ASSERT_EQ(w->ambient_objects.size(), 1u);
    EXPECT_EQ(w->ambient_objects[0].number, 100);
    EXPECT_EQ(w->ambient_objects[0].name, "oiseaux");
    // The record is the whole body, with the number and the name that were also read from it.
    EXPECT_EQ(w->ambient_objects[0].record.size(), 124u);
    // Six letters in a field of six: reading on to a NUL would run into the second name.
    EXPECT_EQ(w->short_name_1, "AAAAAA");
    EXPECT_EQ(w->short_name_2, "bb");
    ASSERT_EQ(w->entities.size(), 1u);
    Entity const& e = w->entities[0];
    EXPECT_EQ(e.name, "chef");
    EXPECT_EQ(e.code, "TAB");
    EXPECT_EQ(e.id, 5);
    EXPECT_EQ(e.def_name, "CHEF");
    EXPECT_EQ(e.kind, 1);
    ASSERT_EQ(e.states.size(), 1u);
    EXPECT_EQ(e.states[0].size(), 8u);
    // The view is found by its number and not by its index. The result is the address of the
    // stored view itself, and null for a number that no view has.
    EXPECT_EQ(w->view(101), &v);
    EXPECT_EQ(w->view(102), nullptr);
}

TEST(Wam, EndChunkStopsParsing)
{
    Buf b = full_world();
    // A valid place after the end chunk. It must not be read, so there is still one place.
    chunk(b, 2, place_body("after", 1));
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->places.size(), 1u);
}

TEST(Wam, ThirtyTwoByteViewAndEntityForms)
{
    Buf b = header();
    chunk(b, 2, place_body("P", 1));
    chunk(b, 3, view_body("V", 7, true));
    // Width 0 gives the 28-byte entity, which has no definition name; its kind follows the id
    // directly.
    chunk(b, 14, entity_body("e", "ABCD", 3, "", 0, 9));
    chunk(b, 14, entity_body("e", "AB", 3, std::string(32, 'N'), 32, 2));
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    View const& v = w->places[0].views[0];
    EXPECT_TRUE(v.has_extra);
    EXPECT_EQ(v.extra, 77);
    EXPECT_EQ(v.pair[0], 0x11111111u);
    ASSERT_EQ(w->entities.size(), 2u);
    // Four letters fill the code field, so there is no NUL before the id.
    EXPECT_EQ(w->entities[0].code, "ABCD");
    EXPECT_EQ(w->entities[0].def_name, "");
    EXPECT_EQ(w->entities[0].kind, 9);
    EXPECT_EQ(w->entities[1].def_name, std::string(32, 'N'));
    EXPECT_EQ(w->entities[1].kind, 2);
}

TEST(Wam, SkippedChunks)
{
    struct Case {
        char const* what;
        std::uint8_t kind;
        std::size_t length;
        std::uint32_t tag;
        bool with_parents;
        std::uint32_t skipped;
    };
    // A chunk is skipped for one of three reasons: a foreign tag or an unknown kind, a length its
    // kind does not have, or no parent to belong to. The orphans have a valid length, so the
    // absent parent is what counts. Kinds 17, 20 and 23 pass with 260 bytes. Names may take 12 or
    // 1052 bytes, and an end chunk is accepted even with a body.
    Case const cases[] = {
        { "view of 30 bytes", 3, 30, 0xDEC0DE, true, 1 },
        { "accepted 260-byte kind 20", 20, 260, 0xDEC0DE, true, 0 },
        { "kind 20 of 259 bytes", 20, 259, 0xDEC0DE, true, 1 },
        { "kind 17 of 260 bytes", 17, 260, 0xDEC0DE, true, 0 },
        { "kind 23 of 260 bytes", 23, 260, 0xDEC0DE, true, 0 },
        { "kind 24", 24, 260, 0xDEC0DE, true, 1 },
        { "kind 0", 0, 4, 0xDEC0DE, true, 1 },
        { "kind 8", 8, 4, 0xDEC0DE, true, 1 },
        { "kind 10", 10, 4, 0xDEC0DE, true, 1 },
        { "foreign tag", 2, 20, 0xDEC0DF, true, 1 },
        { "view without place", 3, 28, 0xDEC0DE, false, 1 },
        { "destination without view", 4, 44, 0xDEC0DE, false, 1 },
        { "zone without view", 5, 8, 0xDEC0DE, false, 1 },
        { "sound without view", 6, 16, 0xDEC0DE, false, 1 },
        { "link without place", 7, 28, 0xDEC0DE, false, 1 },
        { "point without zone", 13, 12, 0xDEC0DE, true, 1 },
        { "text without destination", 16, 32, 0xDEC0DE, true, 1 },
        { "state without entity", 15, 32, 0xDEC0DE, false, 1 },
        { "state of 36 bytes", 15, 36, 0xDEC0DE, true, 1 },
        { "entity of 30 bytes", 14, 30, 0xDEC0DE, true, 1 },
        { "ambient of 128 bytes", 11, 128, 0xDEC0DE, true, 1 },
        { "names of 13 bytes", 12, 13, 0xDEC0DE, true, 1 },
        { "names of 1052 bytes", 12, 1052, 0xDEC0DE, true, 0 },
        { "end of 5 bytes", 1, 5, 0xDEC0DE, true, 0 },
    };
    for (auto const& c : cases) {
        Buf b = header();
        // The parents are a place, a view and an entity, but no zone and no destination. That is
        // why points and texts remain orphans even here.
        if (c.with_parents) {
            chunk(b, 2, place_body("P", 1));
            chunk(b, 3, view_body("V", 2, false));
            chunk(b, 14, entity_body("e", "E", 1, "", 0, 0));
        }
        chunk(b, c.kind, Buf(c.length, 0), c.tag);
        auto w = Wam::parse(b);
        // A skipped chunk is counted and does not fail the parse.
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->skipped, c.skipped) << c.what;
    }
}

TEST(Wam, DestinationInPlaceWithoutViewYet)
{
    Buf b = header();
    chunk(b, 2, place_body("P", 1));
    chunk(b, 3, view_body("V", 2, false));
    // A new place closes the view of the one before. The destination that follows is therefore an
    // orphan, and it is not added to "V", the last view read.
    chunk(b, 2, place_body("Q", 2));
    chunk(b, 4, destination_body());
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->skipped, 1u);
    EXPECT_TRUE(w->places[0].views[0].destinations.empty());
}

TEST(Wam, SecondShortNamesReplaceFirst)
{
    Buf b = header();
    Buf first;
    put_name(first, "one", 6);
    put_name(first, "two", 6);
    chunk(b, 12, first);
    // The long form: 1040 bytes of other data and then the two names, 1052 in all. The names are
    // the last 12 bytes, so reading them from the front would give "xxxxxx".
    Buf second(1040, 'x');
    put_name(second, "three", 6);
    put_name(second, "four56", 6);
    chunk(b, 12, second);
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->short_name_1, "three");
    EXPECT_EQ(w->short_name_2, "four56");
}

TEST(Wam, CutShortChunkKeepsWhatWasRead)
{
    quelvara_testing::TempDir dir;
    auto log = dir.path() / "log.txt";
    quelvara_testing::write_file(log, "");
    ASSERT_TRUE(quelvara_base::log::install_file(log));

    Buf b = header();
    chunk(b, 2, place_body("P", 1));
    // The offset of the second chunk, 32 + 28 = 60, which the log line must give as 0x3c.
    std::size_t const at = b.size();
    chunk(b, 2, place_body("Q", 2));
    // One byte of the second place's body is gone. The chunk is dropped as a whole, and no
    // half-filled place is kept.
    b.pop_back();
    auto w = Wam::parse(b);
    // A cut world is still a result: what came before the cut is kept and the flag tells of the
    // loss.
    ASSERT_TRUE(w);
    EXPECT_EQ(w->places.size(), 1u);
    EXPECT_TRUE(w->cut);
    EXPECT_THAT(read_log(log), ::testing::HasSubstr(fmt::format("WAM chunk 0xdec0de02 at {:#x} cut short", at)));
}

TEST(Wam, HostileLengthRefusedWithoutReading)
{
    Buf b = header();
    // An ambient object that claims almost 4 GiB with 16 bytes behind it. The length has to be
    // compared with what is left before anything is reserved or copied.
    put_u32(b, 0xDEC0DE0B);
    put_u32(b, 0xFFFFFFFF);
    b.resize(b.size() + 16, 0);
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->ambient_objects.empty());
    Buf c = header();
    put_u32(c, 0xDEC0DE02);
    put_u32(c, 0xFFFFFFF8); // wraps to the chunk's own start with 32-bit sums
    auto v = Wam::parse(c);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->places.empty());
}

TEST(Wam, EveryTruncationParses)
{
    Buf const full = full_world();
    std::size_t last_places = 0;
    // Includes the full size, so the complete world is one of the cases.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        Buf cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        cut.shrink_to_fit(); // let a sanitizer see reads past the end
        auto w = Wam::parse(cut);
        if (n < 32) {
            ASSERT_FALSE(w);
            EXPECT_EQ(w.error(), WamError::Truncated);
            continue;
        }
        ASSERT_TRUE(w) << n;
        // The cut chunk has its own flag and does not count as skipped. Nor is there an orphan at
        // any length, because in this world parents come before their children.
        EXPECT_EQ(w->skipped, 0u) << n;
        EXPECT_EQ(w->cut, cut_inside_a_chunk(full, n)) << n;
        // More bytes never give fewer places: what was read from a shorter piece is also read from
        // a longer one.
        EXPECT_GE(w->places.size(), last_places);
        last_places = w->places.size();
    }
    EXPECT_EQ(last_places, 1u);
}

TEST(Wam, NamesAreLatin1)
{
    Buf b = header();
    chunk(b, 2, place_body("Caf\xE9", 1));
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->places[0].name, "Caf\xC3\xA9");
    Buf field = { 'A', 0, 'B' };
    // The field ends at its first NUL, whatever follows.
    EXPECT_EQ(cstr(field), "A");
}

TEST(Wam, ApplyNames)
{
    quelvara_testing::TempDir dir;
    auto log = dir.path() / "log.txt";
    quelvara_testing::write_file(log, "");
    ASSERT_TRUE(quelvara_base::log::install_file(log));

    Buf b = header();
    chunk(b, 2, place_body("P", 1));
    chunk(b, 3, view_body("V", 2, false));
    // The zones try the three cases: kind 3 with a name, kind 3 in the short form without one, and
    // kind 2 with a name. The entities below have kinds 1 to 4. The ids from 50 and 60 up differ
    // from anything the look-up returns.
    chunk(b, 5, zone_body(3, 50, "PORTE"));
    chunk(b, 5, zone_body(3, 51, std::nullopt));
    chunk(b, 5, zone_body(2, 52, "PORTE"));
    chunk(b, 14, entity_body("a", "A", 60, "CHEF", 16, 1));
    chunk(b, 14, entity_body("b", "B", 61, "TORCHE", 16, 2));
    chunk(b, 14, entity_body("c", "C", 62, "PORTE", 16, 3));
    chunk(b, 14, entity_body("d", "D", 63, "CHEF", 16, 4));
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    std::vector<std::pair<int, std::string>> asked;
    // Answers with section * 10 + 1, so an id shows which section was asked: 1 for section 0 and
    // 41 for section 4. Section 1 and empty names always fail.
    w->apply_names([&](int section, std::string_view name) -> std::expected<std::int32_t, std::string> {
        asked.emplace_back(section, std::string(name));
        if (name.empty())
            return std::unexpected(std::string("#ZONES_CLIC#: empty name"));
        if (section == 1)
            return std::unexpected("#OBJETS#: unknown name " + std::string(name));
        return section * 10 + 1;
    });
    // Entities are asked first and zones after them, in file order. Entity kinds 1, 2 and 3 ask
    // sections 0, 1 and 4, and zones of kind 3 ask section 4. Entity kind 4 and zone kind 2 are
    // not asked at all. A zone without a name is asked with an empty one.
    EXPECT_THAT(asked, ::testing::ElementsAre(std::pair(0, std::string("CHEF")), std::pair(1, std::string("TORCHE")),
                           std::pair(4, std::string("PORTE")), std::pair(4, std::string("PORTE")), std::pair(4, std::string())));
    EXPECT_EQ(w->entities[0].id, 1);
    // A failed look-up leaves the id that the file gave.
    EXPECT_EQ(w->entities[1].id, 61);
    EXPECT_EQ(w->entities[2].id, 41);
    EXPECT_EQ(w->entities[3].id, 63);
    auto const& zones = w->places[0].views[0].zones;
    EXPECT_EQ(zones[0].id, 41);
    EXPECT_EQ(zones[1].id, 51);
    EXPECT_EQ(zones[2].id, 52);
    auto text = read_log(log);
    // The error text of the look-up is logged behind the name of the definitions file, and the
    // remaining names are still resolved.
    EXPECT_THAT(text, ::testing::HasSubstr("defnames.con: #OBJETS#: unknown name TORCHE"));
    EXPECT_THAT(text, ::testing::HasSubstr("defnames.con: #ZONES_CLIC#: empty name"));
}

// A definitions file stand-in with the same lookup shape.
struct FakeDefs {
    // The conversion is explicit, so the adapter has to ask for a std::string outright; a plain
    // assignment would not compile.
    struct Err {
        explicit operator std::string() const { return "#PERSONNAGES#: unknown name X"; }
    };
    std::expected<std::int32_t, Err> id(int section, std::string_view name) const
    {
        if (name == "X")
            return std::unexpected(Err {});
        return section + 100;
    }
};

// The same with a message function for its errors.
namespace lookup {
enum class Miss { Unknown };
// Stands in the namespace of the error type, so an unqualified call finds it by its argument.
inline std::string message(Miss) { return "#OBJETS#: unknown name Y"; }
struct Defs {
    // Takes and returns unsigned numbers where the other look-up uses signed ones, so the adapter
    // must convert both ways.
    std::expected<unsigned, Miss> id(unsigned section, std::string_view name) const
    {
        if (name == "Y")
            return std::unexpected(Miss::Unknown);
        return section + 200;
    }
};
} // namespace lookup

TEST(Wam, ApplyDefnamesWithMessageFunction)
{
    Buf b = header();
    chunk(b, 14, entity_body("a", "A", 60, "Z", 16, 2));
    chunk(b, 14, entity_body("b", "B", 61, "Y", 16, 2));
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    w->apply_defnames(lookup::Defs {});
    // Kind 2 asks section 1, hence 1 + 200. The second entity's name is unknown and its id stays
    // at 61.
    EXPECT_EQ(w->entities[0].id, 201);
    EXPECT_EQ(w->entities[1].id, 61);
}

TEST(Wam, ApplyDefnamesAdapter)
{
    Buf b = header();
    chunk(b, 14, entity_body("a", "A", 60, "CHEF", 16, 1));
    chunk(b, 14, entity_body("b", "B", 61, "X", 16, 1));
    auto w = Wam::parse(b);
    ASSERT_TRUE(w);
    w->apply_defnames(FakeDefs {});
    // Kind 1 asks section 0, hence 0 + 100.
    EXPECT_EQ(w->entities[0].id, 100);
    EXPECT_EQ(w->entities[1].id, 61);
}

TEST(Wam, ZoneContains)
{
    Zone z;
    z.points = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    // The three corners are the axes, so the zone is the part of space where no coordinate is
    // negative. The point is a direction and need not lie on the plane of the corners.
    EXPECT_TRUE(z.contains(1, 1, 1));
    EXPECT_FALSE(z.contains(-1, -1, -1));
    EXPECT_TRUE(z.contains(1, 0, 0)); // on the edges: products of 0
    // Every comparison with NaN is false, so the test has to demand that a side is passed. Looking
    // for a side that fails would let NaN through.
    EXPECT_FALSE(z.contains(std::nan(""), 1, 1));
    Zone none;
    // A zone without points contains every direction, and one with a single point has no side to
    // fail either.
    EXPECT_TRUE(none.contains(-5, 3, 2));
    Zone one;
    one.points = { { 0.5f, 0.25f, 1 } };
    EXPECT_TRUE(one.contains(-1, -1, -1));

    std::vector<Zone> zones = { z, none };
    // Both zones contain this direction and the first one wins, so the order of the zones matters.
    // The next direction misses the first zone and falls through to the one without points.
    EXPECT_EQ(pick(zones, 1, 1, 1), 0u);
    EXPECT_EQ(pick(zones, -1, -1, -1), 1u);
    // No zone contains it, which gives no index at all and not 0, the index of a real zone.
    EXPECT_EQ(pick(std::span(zones).first(1), -1, -1, -1), std::nullopt);
}

TEST(Wam, SpriteNames)
{
    Entity e;
    e.code = "TAB";
    // The file name is the entity's code, the letter in the low byte of the first word, then the
    // next three words. The last two are padded to three digits but not cut: 15 and 7 become 015
    // and 007, 1000 stays. In the second state 0x142 has the low byte 0x42, the letter B.
    e.states = { { 'A', 2, 15, 7, 1, 2, 3, 4 }, { 0x142, 1234, 5, 1000, 0, 0, 0, 0, 9, 9 } };
    auto states = e.state_records();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(e.spw_name(states[0]), "TABA2015007.SPW");
    EXPECT_EQ(e.spw_name(states[1]), "TABB12340051000.SPW");
    // A record has a fixed number of words, more than the 8 or 10 given here. Those the file did
    // not have read as 0.
    EXPECT_EQ(states[0].words[8], 0u);
    EXPECT_EQ(states[1].words[9], 9u);
    EXPECT_EQ(states[1].words[11], 0u);
}

// The memory a world takes counts what its records hold down to the
// zones' names and points and the entities' states, so that a bound on the
// worlds kept sees a world grown anywhere.
TEST(Wam, FootprintCountsEveryLevelOfRecords)
{
    Wam w;
    std::size_t const empty = w.footprint();
    EXPECT_GE(empty, sizeof(Wam));
    // Long enough that no string keeps it inside its own object, so it has to be counted as
    // separate memory.
    std::string const long_text(1000, 'x');

    w.places.push_back(Place { long_text, 1, {}, {} });
    std::size_t const with_place = w.footprint();
    // A lower bound, since a vector or string may reserve more than it uses.
    EXPECT_GE(with_place, empty + sizeof(Place) + 1000);

    w.places[0].views.push_back(View {});
    w.places[0].views[0].zones.push_back(Zone { 3, 0, long_text, std::vector<Point>(100) });
    std::size_t const with_zone = w.footprint();
    // The view was added in the same step, so its size is part of the sum, next to the zone, its
    // name and its hundred points.
    EXPECT_GE(with_zone, with_place + sizeof(View) + sizeof(Zone) + 1000 + 100 * sizeof(Point));

    w.entities.push_back(Entity {});
    w.entities[0].states.push_back(std::vector<std::uint32_t>(500));
    // The words of a state are held two levels down, in a vector inside the entity's vector.
    EXPECT_GE(w.footprint(), with_zone + sizeof(Entity) + 500 * sizeof(std::uint32_t));
}

} // namespace
