// The qvl database: the accessors' readings and texts, the new game's
// LUA_DB, the element round trips with their faults, and the save helpers.
#include "fake_engine.h"

#include <cmath>

namespace quelvara5_script_test {
namespace {

using engine::Value;
namespace save = quelvara5_script::save;

// A Fixture whose qvl tables already exist, for tests that read or change the database from their
// first line.
struct Db : Fixture {
    // EXPECT and not ASSERT, because ASSERT contains a return statement that a constructor does
    // not accept. A failed creation is reported and the test still runs on.
    Db() { EXPECT_TRUE(s.create_database()); }

    // Gives the LUA_DB element as text without the QVL_FILE root around it. Since it returns a
    // string it cannot use ASSERT, so a failed lua_db() is reported and an empty text comes back.
    std::string db_text()
    {
        auto db = s.lua_db();
        EXPECT_TRUE(db) << (db ? "" : db.error());
        std::vector<std::uint8_t> out;
        if (db)
            save::write(*db, 0, out);
        return text_of(out);
    }
    // The database written into a whole file, checked by xmllint and read back.
    void round_trip()
    {
        // The tree is taken from the live tables, and at the end load_lua_db puts the parsed copy
        // back under qvl. What a test evaluates after round_trip() is therefore the loaded data
        // and not what it had set.
        auto db = s.lua_db();
        ASSERT_TRUE(db) << db.error();
        // The parser takes no other root name, so the database has to be wrapped before it can be
        // read back.
        auto root = save::element("QVL_FILE");
        root.attributes.emplace_back("type", "quelvara_5_save");
        root.children.push_back(*db);
        std::vector<std::uint8_t> out;
        save::write(root, 0, out);
        expect_well_formed(out);
        auto parsed = save::parse(out);
        ASSERT_TRUE(parsed);
        // Points into parsed, which must stay alive until the load is done.
        auto const* back = parsed->child("LUA_DB");
        ASSERT_NE(back, nullptr);
        // The result is an optional error text: empty means the load succeeded.
        auto e = s.load_lua_db(*back);
        EXPECT_FALSE(e) << *e;
    }
};

TEST(quelvara5_script_database, NewGameLuaDbIsTheGoldenTree)
{
    Db d;
    // Traversal order of the hash part is the runtime's; compare as a set of lines.
    std::string text = d.db_text();
    // The tabs and line ends are part of each searched text, but a search for one tab also matches
    // deeper lines. The line count below closes the gap for lines too many.
    for (char const* line : {
             "<LUA_DB>\r\n", "\t<T sk=\"flags\"/>\r\n", "\t<T sk=\"puzzle\"/>\r\n", "\t<T sk=\"address\"/>\r\n",
             "\t<T sk=\"previous_address\"/>\r\n", "\t<T sk=\"zones\"/>\r\n", "\t<T sk=\"objects\"/>\r\n",
             "\t<T sk=\"hero\">\r\n", "\t\t<T sk=\"inventory\">\r\n", "\t\t\t<N v=\"20\" sk=\"size\"/>\r\n",
             "\t\t\t<N v=\"0\" sk=\"nb_items\"/>\r\n", "\t\t\t<T sk=\"items\"/>\r\n", "\t\t<T sk=\"follower\"/>\r\n",
             "\t<T sk=\"event\">\r\n", "\t\t<T sk=\"timer\"/>\r\n", "\t\t<T sk=\"click\">\r\n", "\t\t\t<T sk=\"zone\"/>\r\n",
             "\t\t\t<T sk=\"sprite\"/>\r\n", "\t\t\t<T sk=\"subject\"/>\r\n", "\t\t\t<T sk=\"inventory\"/>\r\n", "</LUA_DB>\r\n" })
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // The 21 lines searched above and the closing tags of inventory, hero, click and event make
    // 25, so an additional entry in the new database fails here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    // qvl_args is made along with the database but is a global of its own and no part of the
    // LUA_DB tree.
    EXPECT_EQ(d.eval("return type(qvl_args)"), Value::str("table"));
}

TEST(quelvara5_script_database, ValuesGoThereAndBack)
{
    Db d;
    // The values are chosen where a text format could lose something: strings that read as
    // numbers, an empty string, NaN and infinity, the keys '10' and 10 side by side, and the white
    // space and quotes that XML attributes would alter if written raw.
    d.eval("qvl.flags.a = '007' qvl.flags.b = '1e3' qvl.flags.c = '' qvl.flags.d = 0/0 qvl.flags.e = 1/0 "
           "qvl.flags['10'] = 'ten' qvl.flags[10] = 'number ten' qvl.flags.f = true qvl.flags.g = {} "
           "qvl.flags.h = 'tab\\tline\\nret\\rq\"<&>\\'' qvl.flags.i = 2.5 qvl.flags.j = -0");
    d.round_trip();
    EXPECT_EQ(d.eval("return qvl.flags.a"), Value::str("007"));
    EXPECT_EQ(d.eval("return qvl.flags.b"), Value::str("1e3"));
    EXPECT_EQ(d.eval("return qvl.flags.c"), Value::str(""));
    // NaN is unequal to itself, so this comparison is the way to recognise it; comparing with a
    // NaN value would fail even when it came back right.
    EXPECT_EQ(d.eval("return qvl.flags.d ~= qvl.flags.d"), Value::of_bool(true));
    EXPECT_EQ(d.eval("return qvl.flags.e"), Value::num(HUGE_VAL));
    EXPECT_EQ(d.eval("return qvl.flags['10']"), Value::str("ten"));
    EXPECT_EQ(d.eval("return qvl.flags[10]"), Value::str("number ten"));
    EXPECT_EQ(d.eval("return qvl.flags.f"), Value::of_bool(true));
    EXPECT_EQ(d.eval("return type(qvl.flags.g)"), Value::str("table"));
    EXPECT_EQ(d.eval("return qvl.flags.h"), Value::str("tab\tline\nret\rq\"<&>'"));
    EXPECT_EQ(d.eval("return qvl.flags.i"), Value::num(2.5));
    // A value the test did not touch, to show that the rest of the tree came through the same
    // trip.
    EXPECT_EQ(d.eval("return qvl.hero.inventory.size"), Value::num(20));
}

TEST(quelvara5_script_database, StringsThatLookLikeNumbersStayStrings)
{
    // Fault: "007" was saved as the number 7 and the key "10" as the number 10.
    Db d;
    d.eval("qvl.flags.code = '007' qvl.flags['10'] = 1");
    std::string text = d.db_text();
    // The element name tells the type of the value, S for a string and N for a number. The
    // attribute name tells the type of the key: sk for a string and ik for a number.
    EXPECT_NE(text.find("<S v=\"007\" sk=\"code\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<N v=\"1\" sk=\"10\"/>"), std::string::npos) << text;
    // Files of the old form still read: "N" with "ik" are numbers.
    auto root = save::parse(std::vector<std::uint8_t>(
        { '<', 'Q', 'V', 'L', '_', 'F', 'I', 'L', 'E', '>', '<', 'L', 'U', 'A', '_', 'D', 'B', '>', '<', 'N', ' ', 'v', '=', '"', '7', '"', ' ', 'i', 'k', '=', '"', '1', '0', '"', '/', '>', '<', '/', 'L', 'U', 'A', '_', 'D', 'B', '>', '<', '/', 'Q', 'V', 'L', '_', 'F', 'I', 'L', 'E', '>' }));
    ASSERT_TRUE(root);
    EXPECT_FALSE(d.s.load_lua_db(*root->child("LUA_DB")));
    // The entry stood directly under LUA_DB, and that element is qvl itself, so the key is found
    // in qvl and not in qvl.flags.
    EXPECT_EQ(d.eval("return qvl[10]"), Value::num(7));
}

TEST(quelvara5_script_database, ControlBytesKeepTheFileWellFormed)
{
    // Fault: bytes 0x00 to 0x1F were written raw, which no XML reader takes.
    Db d;
    std::string all;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Set through the C++ side, which takes the bytes as they are; a Lua snippet would first need
    // them escaped in its source.
    d.s.set_field(std::vector<std::string_view> { "qvl", "flags" }, "all", Value::str(all));
    // A key with a control byte and a byte above 0x7F: sk goes through the same escaping as v. The
    // length 3 counts k, 01 and E9.
    d.s.set_field(std::vector<std::string_view> { "qvl", "flags" }, std::string("k\x01\xE9", 3), Value::num(1));
    d.round_trip();
    EXPECT_EQ(d.s.get_field(std::vector<std::string_view> { "qvl", "flags" }, "all"), Value::str(all));
    // Lua's escapes are decimal, so \233 is the byte E9 of the key set above.
    EXPECT_EQ(d.eval("return qvl.flags['k\\1\\233']"), Value::num(1));
    // An older file with a raw control byte reads it as itself.
    std::string old = "<QVL_FILE><LUA_DB><S v=\"a\x01z\" sk=\"x\"/></LUA_DB></QVL_FILE>";
    auto root = save::parse(std::vector<std::uint8_t>(old.begin(), old.end()));
    ASSERT_TRUE(root);
    EXPECT_FALSE(d.s.load_lua_db(*root->child("LUA_DB")));
    EXPECT_EQ(d.eval("return qvl.x"), Value::str("a\1z"));
}

TEST(quelvara5_script_database, Cp1252RoundTripAgainstPython)
{
    QUELVARA_REQUIRE_TOOL("python3");
    std::string bytes;
    // Starts at the space, since control bytes have their own treatment and test. Of the 224 bytes
    // from here, 219 remain after the five left out.
    for (int b = 0x20; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) // undefined in Python's codec
            bytes += static_cast<char>(b);
    std::string text = save::game_text(bytes);
    quelvara_testing::TempDir dir;
    quelvara_testing::write_file(dir / "in", std::string_view(bytes));
    // Python reads and writes raw bytes, so neither its locale nor its handling of line ends can
    // alter the reference text.
    auto r = quelvara_testing::run("/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1],'rb').read().decode('cp1252').encode('utf-8'))\" "
        + quelvara_testing::shell_quote((dir / "in").string()));
    // If Python failed, its output would be no reference, so nothing is compared.
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(text, r.out);
    // The way back must be exact for these 219 bytes: no two of them may end in the same
    // character.
    EXPECT_EQ(save::game_bytes(text), bytes);
    EXPECT_EQ(save::game_text("\xE9"), "\xC3\xA9");
    // Byte 80 separates cp1252 from Latin-1: here it is the euro sign, U+20AC, while Latin-1 has a
    // control character there.
    EXPECT_EQ(save::game_text("\x80"), "\xE2\x82\xAC");
}

TEST(quelvara5_script_database, WriterErrors)
{
    // The rows cover a value and a key of types the format has no element for, a qvl that is no
    // table, and 70 nested tables, which is over the depth limit. The writer gives an error and no
    // partial tree.
    struct Case {
        char const* setup;
        char const* error;
    } const cases[] = {
        { "qvl.flags.f = print", "CSerialisableLuaDB :: WriteTable: a value of an unknown type" },
        { "qvl.flags[true] = 1", "CSerialisableLuaDB :: WriteTable: a key of an unknown type" },
        { "qvl = 5", "CSerialisableLuaDB :: Serialize -> impossible de recuperer la table : qvl" },
        { "local t = qvl.flags for i = 1, 70 do t.x = {} t = t.x end", "CSerialisableLuaDB :: WriteTable -> table too deep" },
    };
    for (auto const& k : cases) {
        // Every row spoils its database, so the next one needs a new one.
        Db d;
        d.eval(k.setup);
        auto db = d.s.lua_db();
        ASSERT_FALSE(db) << k.setup;
        EXPECT_EQ(db.error(), k.error);
    }
}

TEST(quelvara5_script_database, TablesInsideThemselvesEndAtOnce)
{
    // Fault: a table holding itself (twice) was written level after level,
    // 2^64 elements before the depth limit stopped it.
    Db d;
    // Two references to itself make the number of paths double with each level, so stopping only
    // at the depth limit would be too late: the cycle itself has to be noticed. The error text is
    // the same as for real depth.
    d.eval("local t = {} t.a = t t.b = t qvl.flags.loop = t");
    auto db = d.s.lua_db();
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "CSerialisableLuaDB :: WriteTable -> table too deep");
    // save_db_now gives the error text as its value, so an empty optional would mean success here.
    EXPECT_EQ(d.s.save_db_now(), std::optional<std::string>("CSerialisableLuaDB :: WriteTable -> table too deep"));
    // A table reachable by two keys is written twice and read back as two.
    d.eval("qvl.flags.loop = nil local s = { 1 } qvl.flags.p = s qvl.flags.q = s");
    d.round_trip();
    // The tree has no notion of a shared table. After a load p and q have equal contents but are
    // separate, so a script that changes one no longer changes the other.
    EXPECT_EQ(d.eval("return qvl.flags.p ~= qvl.flags.q and qvl.flags.p[1] == 1"), Value::of_bool(true));
}

TEST(quelvara5_script_database, ReaderErrors)
{
    // The row with <X> does have its v and still gets the text about a missing one: an unknown
    // element ends in the same message. ik="nan" passes the number test, and it is Lua's own rule
    // on table keys that refuses it.
    struct Case {
        char const* body;
        char const* error;
    } const cases[] = {
        { "<N v=\"1\"/>", "CSerialisableLuaDB :: ReadTable -> no key" },
        { "<N v=\"1\" ik=\"x\"/>", "CSerialisableLuaDB :: ReadTable -> bad ik" },
        { "<N v=\"x\" sk=\"a\"/>", "CSerialisableLuaDB :: ReadTable -> bad N" },
        { "<N sk=\"a\"/>", "CSerialisableLuaDB :: ReadTable -> impossible de recuperer l'attribut \"v\" d'un Element <N>" },
        { "<X v=\"1\" sk=\"a\"/>", "CSerialisableLuaDB :: ReadTable -> impossible de recuperer l'attribut \"v\" d'un Element <X>" },
        { "<N v=\"1\" ik=\"nan\"/>", "table index is NaN" },
    };
    for (auto const& k : cases) {
        Db d;
        std::string doc = std::string("<QVL_FILE><LUA_DB>") + k.body + "</LUA_DB></QVL_FILE>";
        auto root = save::parse(std::vector<std::uint8_t>(doc.begin(), doc.end()));
        ASSERT_TRUE(root);
        auto e = d.s.load_lua_db(*root->child("LUA_DB"));
        ASSERT_TRUE(e) << k.body;
        // Searches within the message instead of comparing it whole, so text around the expected
        // part does not matter.
        EXPECT_NE(e->find(k.error), std::string::npos) << *e;
    }
    // Depth: 65 nested tables are refused, 64 read.
    for (int depth : { 64, 65 }) {
        Db d;
        std::string doc = "<QVL_FILE><LUA_DB>";
        // Only these T elements count towards the limit; the LUA_DB element around them does not.
        for (int i = 0; i < depth; ++i)
            doc += "<T sk=\"t\">";
        for (int i = 0; i < depth; ++i)
            doc += "</T>";
        doc += "</LUA_DB></QVL_FILE>";
        auto root = save::parse(std::vector<std::uint8_t>(doc.begin(), doc.end()));
        ASSERT_TRUE(root);
        auto e = d.s.load_lua_db(*root->child("LUA_DB"));
        // An error must be there for 65 and must be absent for 64, so the limit is fixed from both
        // sides.
        EXPECT_EQ(e.has_value(), depth == 65);
    }
    // Commas, "T" with "v", "1e999".
    Db d;
    // The comma is read as a decimal point in values and keys alike: "3,5" under "2,5" becomes 3.5
    // at key 2.5. The v of a T is ignored, and a number too big for a double becomes infinity
    // instead of an error.
    std::string doc = "<QVL_FILE><LUA_DB><N v=\"3,5\" ik=\"2,5\"/><T v=\"9\" sk=\"t\"/><N v=\"1e999\" sk=\"big\"/></LUA_DB></QVL_FILE>";
    auto root = save::parse(std::vector<std::uint8_t>(doc.begin(), doc.end()));
    ASSERT_TRUE(root);
    EXPECT_FALSE(d.s.load_lua_db(*root->child("LUA_DB")));
    EXPECT_EQ(d.eval("return qvl[2.5]"), Value::num(3.5));
    EXPECT_EQ(d.eval("return type(qvl.t)"), Value::str("table"));
    EXPECT_EQ(d.eval("return qvl.big"), Value::num(HUGE_VAL));
}

TEST(quelvara5_script_database, NumberTestsOfTexts)
{
    // The two tests differ on purpose. The reader also takes a decimal comma, the words for
    // infinity, and Unicode spaces such as C2 A0 and E3 80 80; the writer takes none of these.
    // Both refuse hexadecimal, an empty text and an exponent without digits. "\xFF" "1" is split
    // because the 1 would otherwise be read as part of the hexadecimal escape.
    struct Case {
        char const* text;
        std::optional<double> reader; // read_number: "v" and "ik" of saves
        std::optional<double> writer; // lua_str_number: C white space, no words
    } const cases[] = {
        { "007", 7, 7 }, { " 1e3 ", 1000, 1000 }, { "3,5", 3.5, std::nullopt }, { "0x10", std::nullopt, std::nullopt },
        { "inf", HUGE_VAL, std::nullopt }, { "-Infinity", -HUGE_VAL, std::nullopt }, { "", std::nullopt, std::nullopt },
        { "\xC2\xA0 4\xE3\x80\x80", 4, std::nullopt }, { "1e", std::nullopt, std::nullopt }, { ".5", 0.5, 0.5 },
        { "\t-2\n", -2, -2 }, { "\xFF" "1", std::nullopt, std::nullopt },
    };
    for (auto const& k : cases) {
        EXPECT_EQ(script::read_number(k.text), k.reader) << k.text;
        EXPECT_EQ(script::lua_str_number(k.text), k.writer) << k.text;
    }
}

// ---------------------------------------------------------------------------
// Accessors

TEST(quelvara5_script_accessors, HandInventoryAndAddresses)
{
    Db d;
    // In a new database nothing is held, and that reads as an empty string and not as an error.
    EXPECT_EQ(d.s.handled_item(), std::string());
    d.eval("qvl.hero.handled_item = 7");
    // A number is accepted and given as text, as Lua itself would convert it; the boolean below is
    // refused.
    EXPECT_EQ(d.s.handled_item(), std::string("7"));
    d.eval("qvl.hero.handled_item = true");
    EXPECT_EQ(d.s.handled_item().error(), "GetHandledItem: qvl.hero.handled_item is not a string");
    d.s.set_handled_item("key");
    EXPECT_EQ(d.s.handled_item(), std::string("key"));
    // No value removes the field, so scripts see nil and not an empty string.
    d.s.set_handled_item(std::nullopt);
    EXPECT_EQ(d.eval("return qvl.hero.handled_item"), Value::nil());

    d.eval("qvl.hero.inventory.items[3] = 'rope' qvl.hero.inventory.items[4] = 5");
    // The count is qvl.hero.inventory.size, 20 in a new game, and the list always has that many
    // slots here, filled or not. Slots count from 0 and Lua's items from 1, so items[3] is
    // slots[2].
    auto [count, slots] = d.s.inventory();
    EXPECT_EQ(count, 20u);
    ASSERT_EQ(slots.size(), 20u);
    EXPECT_EQ(slots[2], std::optional<std::string>("rope"));
    // items[4] holds the number 5, which is no item name: the slot reads as empty, unlike the held
    // item, where 7 was taken as "7".
    EXPECT_EQ(slots[3], std::nullopt);
    // Slot 0 is items[1]. nb_items goes from 0 to 1, since the rope put there directly by the
    // script was never counted.
    d.s.inventory_write(0, "lamp");
    EXPECT_EQ(d.eval("return qvl.hero.inventory.items[1] .. qvl.hero.inventory.nb_items"), Value::str("lamp1"));
    d.s.inventory_write(5, std::nullopt);
    d.s.inventory_write(5, std::nullopt);
    // nb_items follows the writes and is not counted from the slots: each write without an item
    // takes one off, so 1 becomes 0 and then -1, although slot 5 was empty all along.
    EXPECT_EQ(d.eval("return qvl.hero.inventory.nb_items"), Value::num(-1));

    d.s.set_entered_view("hall", 1);
    // Entering a view first moves the current address to previous_address, which is why hall and 1
    // are found there afterwards.
    d.s.set_entered_view("cellar", 2);
    EXPECT_EQ(d.s.address(), (std::pair<std::string, std::int32_t> { "cellar", 2 }));
    EXPECT_EQ(d.eval("return qvl.previous_address.scene .. qvl.previous_address.view"), Value::str("hall1"));
}

TEST(quelvara5_script_accessors, ObjectsZonesAndEvents)
{
    Db d;
    d.eval("qvl.objects.bob = { semantic = 'character', warp_reachable = { 4, ' 7 ', 'x' } } "
           "qvl.objects.key = { semantic = 'item', warp_reachable = { 1, '2' } } qvl.objects.odd = { semantic = 'Character' } "
           "qvl.objects.num = { semantic = 3 } qvl.objects.tab = { semantic = {} } qvl.zones.door = { 3.7, true } qvl.zones.wall = { 'x', 1 }");
    // true stands for 'character' and false for 'item'; any other text is an error, and the odd
    // row shows that case matters.
    EXPECT_EQ(d.s.object_semantic("bob"), true);
    EXPECT_EQ(d.s.object_semantic("key"), false);
    EXPECT_EQ(d.s.object_semantic("odd").error(), "GetSemantic: unknown semantic of odd");
    // The number 3 converts to a string and fails as an unknown semantic, whereas the table of tab
    // cannot be converted and gets its own message.
    EXPECT_EQ(d.s.object_semantic("num").error(), "GetSemantic: unknown semantic of num");
    EXPECT_EQ(d.s.object_semantic("tab").error(), "GetSemantic: tab has no string semantic");
    EXPECT_EQ(d.s.object_semantic("none").error(), "GetSemantic: no qvl.objects.none.semantic");
    // 7 would match the second entry, ' 7 ', yet the result is an error: the list is checked to
    // its end before an answer is given.
    EXPECT_EQ(d.s.warp_reachable("bob", 7).error(), "IsReachable: entry 3 of bob");
    // Entries may be number texts, so '2' matches 2.
    EXPECT_EQ(d.s.warp_reachable("key", 2), true);
    EXPECT_EQ(d.s.warp_reachable("key", 3), false);
    EXPECT_EQ(d.s.warp_reachable("odd", 3).error(), "IsReachable: qvl.objects.odd.warp_reachable is not a table");
    // The first entry is cut to an integer, 3.7 to 3.
    EXPECT_EQ(d.s.zone("door"), (std::pair<std::int32_t, bool> { 3, true }));
    // Bad entries fall back to 0 and false without an error. 1 does not count as true here,
    // although Lua itself would treat it so in a condition.
    EXPECT_EQ(d.s.zone("wall"), (std::pair<std::int32_t, bool> { 0, false }));
    // A zone that is absent gives no value, which keeps it apart from one with bad entries.
    EXPECT_EQ(d.s.zone("none"), std::nullopt);

    d.s.set_click_zone(4, "");
    // An empty zone name is stored as nil. tostring is needed because joining nil to a string is
    // an error in Lua.
    EXPECT_EQ(d.eval("return qvl.event.type .. qvl.event.click.zone.id .. tostring(qvl.event.click.zone.name)"), Value::str("click_zone4nil"));
    d.s.set_click_sprite("bob", "");
    // Unlike the zone name, an empty animation name stays an empty string.
    EXPECT_EQ(d.eval("return qvl.event.click.sprite.anim_name"), Value::str(""));
    // The sprite click has cleared the zone data of the click before it, so a script cannot
    // mistake old data for the present event.
    EXPECT_EQ(d.eval("return qvl.event.click.zone.id"), Value::nil());
    d.s.set_timer_event("t1");
    EXPECT_EQ(d.eval("return qvl.event.type .. qvl.event.timer.name"), Value::str("timert1"));
    d.s.set_inventory_event(3);
    EXPECT_EQ(d.eval("return qvl.event.type .. qvl.event.click.inventory.num_slot"), Value::str("compound_inventory_object3"));
    d.s.set_click_subject("bob", "weather");
    EXPECT_EQ(d.eval("return qvl.event.click.subject.character .. qvl.event.click.subject.name"), Value::str("bobweather"));
}

TEST(quelvara5_script_accessors, ScriptFunctionsTheEngineAsks)
{
    Db d;
    // The functions are not defined yet. Only the prefix is compared, 13 characters here and 24
    // below, so the rest of the message is free to change.
    EXPECT_EQ(d.s.character_subjects("bob").error().substr(0, 13), "GetSubjects: ");
    EXPECT_EQ(d.s.address_get_current().error().substr(0, 24), "Qvl_Address_GetCurrent: ");
    // Of the four entries the second has 1 where a boolean belongs and the third a text that is no
    // number. The last is good: 12 becomes "12" and ' 4 ' becomes 4.
    d.eval("function Qvl_Character_GetSubjects(who) if who == 'bad' then return 5 end "
           "return { { 'ask', false, 3 }, { 'ask', 1, 3 }, { 'ask', true, 'x' }, { 12, true, ' 4 ' } } end "
           "function Qvl_Address_GetCurrent() return 'hall', ' 3 ' end");
    // The count leaves out the two bad entries, so it agrees with the length of the list read
    // next.
    EXPECT_EQ(d.s.character_subjects("bob"), 2u);
    auto list = d.s.character_subject_list("bob");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<script::Subject> { { "ask", false, 3 }, { "12", true, 4 } }));
    EXPECT_EQ(d.s.character_subjects("bad").error(), "GetSubjects: the result is not a table");
    EXPECT_EQ(d.s.address_get_current(), (std::pair<std::string, double> { "hall", 3 }));
    d.eval("function Qvl_Character_GetSubjects() return { 1 } end");
    // An entry that is no table at all fails the whole call, while a table with wrong fields is
    // merely skipped.
    EXPECT_EQ(d.s.character_subjects("x").error(), "GetSubjects: entry 1 is not a table");
}

// ---------------------------------------------------------------------------
// Save helpers

TEST(quelvara5_script_save, WritingAndReadingValues)
{
    auto root = save::element("QVL_FILE");
    root.attributes.emplace_back("type", "quelvara_5_save");
    auto child = save::element("CAMERA");
    // The float is widened to double before it becomes text, hence 0.10000000149012 in the
    // expected file and not 0.1; 0.5 is exact and stays short.
    save::attr_f32(child, "pitch", 0.1f);
    save::attr_f32(child, "yaw", 0.5f);
    save::attr_bool(child, "pitch_limited", true);
    // The line feed has to be written as &#10;, since an XML reader turns a raw one in an
    // attribute into a space. The apostrophe can stay, as the values stand in double quotes.
    child.attributes.emplace_back("name", "it's \"x\"\n");
    root.children.push_back(child);
    root.children.push_back(save::element("EMPTY"));
    std::vector<std::uint8_t> out;
    save::write(root, 0, out);
    // Attributes keep the order in which they were added, children get one more tab, and an
    // element without children closes itself. Lines end in CR LF.
    EXPECT_EQ(text_of(out), "<QVL_FILE type=\"quelvara_5_save\">\r\n"
                            "\t<CAMERA pitch=\"0.10000000149012\" yaw=\"0.5\" pitch_limited=\"True\" name=\"it's &quot;x&quot;&#10;\"/>\r\n"
                            "\t<EMPTY/>\r\n"
                            "</QVL_FILE>\r\n");
    expect_well_formed(out);
    auto back = save::parse(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->children[0].attr("name"), std::optional<std::string_view>("it's \"x\"\n"));

    // A UTF-8 byte order mark before the root is skipped.
    std::string bom = "\xEF\xBB\xBF<QVL_FILE/>";
    EXPECT_TRUE(save::parse(std::vector<std::uint8_t>(bom.begin(), bom.end())));
    // Bytes that are not UTF-8 are the reader's affair: it reads them, nothing breaks.
    std::string invalid = "<QVL_FILE a=\"\xFF\"/>";
    EXPECT_TRUE(save::parse(std::vector<std::uint8_t>(invalid.begin(), invalid.end())));
    // In turn: the root name in the wrong case, another root, a root that is never closed, and no
    // input at all.
    for (std::string bad : { "<qvl_file/>", "<OTHER/>", "<QVL_FILE>", "" })
        EXPECT_FALSE(save::parse(std::vector<std::uint8_t>(bad.begin(), bad.end()))) << bad;

    auto e = save::element("E");
    for (auto [k, v] : std::initializer_list<std::pair<char const*, char const*>> {
             { "a", "3,5" }, { "b", " 2 " }, { "c", "abc" }, { "d", "INF" }, { "e", "0x10" }, { "f", "VRAI" }, { "g", " true " }, { "h", "-1" }, { "i", "yes" }, { "j", "" } })
        e.attributes.emplace_back(k, v);
    EXPECT_EQ(save::get_f64(e, "a"), 3.5);
    EXPECT_EQ(save::get_f64(e, "b"), 2.0);
    // A text that is no number and an attribute that is absent both give no value, so callers
    // cannot tell the two apart.
    EXPECT_EQ(save::get_f64(e, "c"), std::nullopt);
    EXPECT_EQ(save::get_f64(e, "d"), HUGE_VAL);
    EXPECT_EQ(save::get_f64(e, "e"), std::nullopt);
    EXPECT_EQ(save::get_f64(e, "zz"), std::nullopt);
    // The French word counts as true, and so do spaces around "true" and the non-zero number -1.
    EXPECT_EQ(save::get_bool(e, "f"), true);
    EXPECT_EQ(save::get_bool(e, "g"), true);
    EXPECT_EQ(save::get_bool(e, "h"), true);
    // A present attribute with any other text is false, even when empty. Only an absent one gives
    // no value, so here, unlike with get_f64, the two cases can be told apart.
    EXPECT_EQ(save::get_bool(e, "i"), false);
    EXPECT_EQ(save::get_bool(e, "j"), false);
    EXPECT_EQ(save::get_bool(e, "zz"), std::nullopt);
}

} // namespace
} // namespace quelvara5_script_test
