// Damaged saves of game 3 and of the 2004 edition read as files from
// outside: a table of damage kinds (cut at several places, counts that
// lie, values the game never writes) over a whole save of each edition,
// each case naming the error the reader gives.
#include "quelvara3_data/save.h"
#include "quelvara3_data/tidefall2004/save.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace save_damage_test {

namespace {

using namespace quelvara3_data;
using save::SaveError;
using tokens::bytes_of;

tokens::ByteString b(std::string_view text) { return tokens::ByteString(text.begin(), text.end()); }

// The damage table finds its places by searching the text written from these values, so marks such
// as "Vue = 17", "120 = -5" and "Perso = 12" must keep occurring in it. A value changed here needs
// the same change in kDamages.
save::SaveGame game3()
{
    save::SaveGame s;
    s.current_cd = 2;
    s.date_and_time = b("03/09/04 14:05:07");
    s.wam = b("monde2/ldm.wam");
    s.monde = 2;
    // The table replaces 17 by 4294967313, which is 2^32 + 17. A reader that wrapped to 32 bits
    // would get 17 again and miss the damage, so the strict reader has to answer NotANumber.
    s.vue = 17;
    s.chapitre = 3;
    s.flags = { { 4, 1 }, { 120, -5 } };
    s.objects = { b("LDM_PLUME0"), b("Cle") };
    s.persos = { save::Perso { { save::Subject { 7, 3, true }, save::Subject { -1, 0, false } }, 12 } };
    // All four components are exact both in binary and in six decimals, so writing and reading
    // them back gives equal floats and whole saves can be compared with ==.
    s.quaternion = { 0.5f, -0.25f, 0.0f, 1.0f };
    return s;
}

tidefall2004_save::SaveGame2004 edition2004()
{
    tidefall2004_save::SaveGame2004 s;
    // Assigns just the base part, so both editions hold the same shared values and one damage
    // table fits both texts. The 2004 members keep their defaults until the lines below set them.
    static_cast<save::SaveGame&>(s) = game3();
    // Variables are written as bare numbers, one to a line. The mark "\n7\n" therefore finds this
    // one and not "ID = 7", whose 7 does not follow a line feed.
    s.variables[0] = 7;
    // The value lies outside 16 bits and occurs nowhere else in the data, so "-40000\n" can serve
    // as the mark for a cut inside the variables.
    s.variables[299] = -40000;
    // Each entry is id, type and state, written as "Id = 9\nType = 2\nEtat = 1" for the second
    // one. Searching for all three lines together keeps the state damage away from the "Etat = 1"
    // of a dialogue subject.
    s.hide_table = { { 5, 1, 0 }, { 9, 2, 1 } };
    s.zone_table = { { 3, 88891, 14, 0 } };
    s.spr_plein_ecran = b("carte.spr");
    return s;
}

// The text with the first occurrence of `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    auto const at = text.find(from);
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void. A
    // missing mark is recorded as a failure and the text comes back unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The text cut just before the first occurrence of `mark`, plus `extra`
// bytes of it.
std::string cut_at(std::string const& text, std::string_view mark, std::size_t extra = 0)
{
    auto const at = text.find(mark);
    EXPECT_NE(at, std::string::npos) << mark;
    // A missing mark gives an empty text. Without that case npos + extra would wrap: with extra =
    // 3 it would quietly keep two bytes. With a mark found, cut_at(t, "ldm.wam", 3) leaves a text
    // that ends in "monde2/ldm".
    return text.substr(0, at == std::string::npos ? 0 : at + extra);
}

// The error depends on what the damage leaves behind, not on the kind of damage. Cutting before
// "120 = -5" leaves one flag line under "NBFlag = 2" and expects BadCount, while a cut between
// other lines expects Truncated. The cut after "Quaternion3 = 1.0" expects Truncated too, although
// 1.0 would still parse as a number.
struct Damage {
    char const* label;
    // A plain function pointer, so the lambdas in the table must not capture anything. Each gets
    // the whole text and returns a damaged copy, which lets one row run on both editions.
    std::string (*make)(std::string const& text);
    SaveError error;
};

// Every damage applies to both editions' texts: the shared lines are the
// same, the 2004 blocks lie between them.
Damage const kDamages[] = {
    { "empty", [](std::string const&) { return std::string(); }, SaveError::Truncated },
    { "cut inside the first line", [](std::string const& t) { return t.substr(0, 5); }, SaveError::Truncated },
    { "cut after the world's line", [](std::string const& t) { return cut_at(t, "Monde = "); }, SaveError::Truncated },
    { "cut inside the world's name", [](std::string const& t) { return cut_at(t, "ldm.wam", 3); }, SaveError::Truncated },
    { "cut inside the flags",
        [](std::string const& t) { return cut_at(t, "120 = -5"); }, SaveError::BadCount },
    { "cut before the dialogues", [](std::string const& t) { return cut_at(t, "//=="); }, SaveError::Truncated },
    { "cut before the quaternions", [](std::string const& t) { return cut_at(t, "Quaternion0"); }, SaveError::Truncated },
    { "cut inside the last quaternion", [](std::string const& t) { return cut_at(t, "Quaternion3 = 1.0", 17); }, SaveError::Truncated },
    { "cut after the third quaternion", [](std::string const& t) { return cut_at(t, "Quaternion3"); }, SaveError::Truncated },
    { "flag count too large", [](std::string const& t) { return replaced(t, "NBFlag = 2", "NBFlag = 2000"); }, SaveError::BadCount },
    { "flag count past the table", [](std::string const& t) { return replaced(t, "NBFlag = 2", "NBFlag = 4000"); }, SaveError::BadCount },
    { "negative flag count", [](std::string const& t) { return replaced(t, "NBFlag = 2", "NBFlag = -2"); }, SaveError::BadCount },
    { "object count of a million", [](std::string const& t) { return replaced(t, "NBObjet = 2", "NBObjet = 1000000"); },
        SaveError::BadCount },
    { "object count one too large", [](std::string const& t) { return replaced(t, "NBObjet = 2", "NBObjet = 3"); },
        SaveError::BadValue }, // the dialogues' line is read as an object
    { "subject count past a record", [](std::string const& t) { return replaced(t, "NBSuj = 2", "NBSuj = 17"); }, SaveError::BadCount },
    { "flag past the table", [](std::string const& t) { return replaced(t, "120 = -5", "2048 = -5"); }, SaveError::BadValue },
    { "negative flag", [](std::string const& t) { return replaced(t, "4 = 1", "-4 = 1"); }, SaveError::BadValue },
    { "character past 255", [](std::string const& t) { return replaced(t, "Perso = 12", "Perso = 256"); }, SaveError::BadValue },
    { "subject state 2", [](std::string const& t) { return replaced(t, "Etat = 1", "Etat = 2"); }, SaveError::BadValue },
    { "chapter garbled", [](std::string const& t) { return replaced(t, "Chapitre = 3", "Chapitre = 3,5"); }, SaveError::NotANumber },
    { "negative disc", [](std::string const& t) { return replaced(t, "CurrentCD = 2", "CurrentCD = -1"); }, SaveError::BadValue },
    { "world name with control bytes", [](std::string const& t) { return replaced(t, "ldm.wam", "l\x01\xfe.wam"); }, SaveError::BadValue },
    { "world name leaving the data", [](std::string const& t) { return replaced(t, "monde2/ldm.wam", "../../x.wam"); },
        SaveError::UnsafeName },
    { "letters for a number", [](std::string const& t) { return replaced(t, "Monde = 2", "Monde = two"); }, SaveError::NotANumber },
    { "number past 32 bits", [](std::string const& t) { return replaced(t, "Vue = 17", "Vue = 4294967313"); }, SaveError::NotANumber },
    { "garbled flag value", [](std::string const& t) { return replaced(t, "120 = -5", "120 = -5x"); }, SaveError::NotANumber },
    { "dialogues' line overwritten", [](std::string const& t) { return replaced(t, "//== Sauvegarde", "xx== Sauvegarde"); },
        SaveError::BadValue },
    { "quaternion garbled", [](std::string const& t) { return replaced(t, "Quaternion2 = 0.000000", "Quaternion2 = 0.0.0"); },
        SaveError::NotANumber },
    { "quaternions out of order", [](std::string const& t) { return replaced(t, "Quaternion1", "Quaternion2"); }, SaveError::BadValue },
};

// Gives nullopt when the strict reader accepts the text. Comparing that with an expected error
// then fails as an ordinary mismatch, and error() is not asked of a successful read.
std::optional<SaveError> error_of(std::string const& text, bool edition_2004)
{
    if (edition_2004) {
        auto const read = tidefall2004_save::SaveGame2004::read(bytes_of(text));
        return read ? std::nullopt : std::optional(read.error());
    }
    auto const read = save::SaveGame::read(bytes_of(text));
    return read ? std::nullopt : std::optional(read.error());
}

// The undamaged texts have to read first: otherwise an error in the damage tests could come from
// the writer or the fixtures and not from the damage.
TEST(SaveDamage, WholeSavesOfBothEditionsRead)
{
    auto const text = game3().write();
    auto const read = save::SaveGame::read(bytes_of(text));
    // Fatal, since the next line dereferences the result.
    ASSERT_TRUE(read) << save::message(read.error());
    EXPECT_EQ(*read, game3());
    auto const text2004 = edition2004().write();
    auto const read2004 = tidefall2004_save::SaveGame2004::read(bytes_of(text2004));
    ASSERT_TRUE(read2004) << save::message(read2004.error());
    EXPECT_EQ(*read2004, edition2004());
    // What the game writes for NaN and the infinities, CR LF line ends, an
    // empty world and an object the definitions do not name read too.
    save::SaveGame odd = game3();
    // NaN differs from itself, so this save could not equal its own copy. The check below
    // therefore asks just for a successful read, not for equal contents.
    odd.quaternion = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 0.0f, 1.0f };
    // An empty world is accepted here, although check_game_name refuses an empty name.
    odd.wam.clear();
    odd.objects.push_back({});
    EXPECT_TRUE(save::SaveGame::read(bytes_of(odd.write())));
    // One line alone gets CR LF and the others keep LF, so mixed line ends within a text must read
    // as well.
    EXPECT_TRUE(save::SaveGame::read(bytes_of(replaced(text, "Monde = 2\n", "Monde = 2\r\n"))));
}

TEST(SaveDamage, EachDamageOfBothEditionsGivesItsError)
{
    for (bool edition_2004 : { false, true }) {
        // Written once per edition. Each damage starts from this whole text, so damages do not add
        // up.
        std::string const text = edition_2004 ? edition2004().write() : game3().write();
        for (auto const& d : kDamages) {
            SCOPED_TRACE(::testing::Message() << d.label << (edition_2004 ? " (2004)" : " (game 3)"));
            std::string const damaged = d.make(text);
            // Catches a damage that changes nothing, which would otherwise compare the error of a
            // whole save. Being fatal, it also ends the loops, so the rows after it do not run.
            ASSERT_NE(damaged, text);
            EXPECT_EQ(error_of(damaged, edition_2004), d.error);
            // The lenient reader still reads it.
            if (edition_2004)
                (void)tidefall2004_save::SaveGame2004::parse(bytes_of(damaged));
            else
                (void)save::SaveGame::parse(bytes_of(damaged));
        }
    }
}

// The 2004 edition's own blocks.
TEST(SaveDamage, The2004BlocksAreChecked)
{
    std::string const text = edition2004().write();
    // Holds the damaged text itself and not a function as Damage does, because these blocks exist
    // in one edition and there is a single text to start from.
    struct Case {
        char const* label;
        std::string damaged;
        SaveError error;
    };
    // The counts are wrong in different ways: 1025 hide entries pass the limit, 3 zones exceed the
    // one zone written, and -5 is negative. All three give BadCount, whereas a state of 5 in a
    // complete entry gives BadValue.
    Case const cases[] = {
        { "cut inside the variables", cut_at(text, "-40000\n"), SaveError::Truncated },
        { "a variable garbled", replaced(text, "\n7\n", "\n7a\n"), SaveError::NotANumber },
        { "hide count past its limit", replaced(text, "NBSpwHideTable = 2", "NBSpwHideTable = 1025"), SaveError::BadCount },
        { "hide state 5", replaced(text, "Id = 9\nType = 2\nEtat = 1", "Id = 9\nType = 2\nEtat = 5"), SaveError::BadValue },
        { "zone count too large", replaced(text, "NBZoneTable = 1", "NBZoneTable = 3"), SaveError::BadCount },
        { "negative zone count", replaced(text, "NBZoneTable = 1", "NBZoneTable = -5"), SaveError::BadCount },
        { "cut before the sprite", cut_at(text, "SprPleinEcran"), SaveError::Truncated },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(error_of(c.damaged, true), c.error);
    }
}

} // namespace

} // namespace save_damage_test
