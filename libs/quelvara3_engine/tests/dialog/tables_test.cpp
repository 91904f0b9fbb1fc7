// Game 3's dialogue tables over made-up files in memory: the stand and clip
// draws, the texts, the head cameras and their draws at a dialogue start,
// and damaged files.
#include "quelvara3_engine/dialog/db.h"
#include "quelvara3_engine/dialog/tables.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/head_scene.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dialog_tables_test {

namespace {

using namespace quelvara3_engine::dialog;
namespace head_scene = quelvara_test_support::head_scene;

// The bytes are copied by the view's length, not up to a NUL, so a text with a zero byte inside
// reaches the memory files whole.
std::vector<std::uint8_t> bytes(std::string_view text) { return { text.begin(), text.end() }; }

// A head scene whose cameras turn by (0, 0, k / 10, 1), k from 1.
std::vector<std::uint8_t> head(std::size_t cameras)
{
    // With zero cameras the loop adds nothing and the result is still a well-formed scene, which
    // differs from a missing or damaged one.
    head_scene::Scene scene;
    for (std::size_t k = 1; k <= cameras; ++k)
    {
        std::string name = "c";
        name += std::to_string(k);
        // The turn tells the cameras apart when they are read back. Float division rounds 2 / 10
        // and 3 / 10 to the same values as the literals 0.2f and 0.3f, so later comparisons can be
        // exact.
        scene.cameras.push_back({ .name = name, .rotation = { 0, 0, float(k) / 10, 1 } });
    }
    return scene.bytes();
}

// An installation in memory: its Datas files, and the table built over them.
struct Install {
    // Shared with the file view that load() makes, so files have to be put in before load() is
    // called.
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    // The table advances this seed in place. Since it starts at 0, its value after a load tells
    // how many draws were made: 0 for none, 2531011 for one, 505908858 for two.
    std::uint32_t seed = 0;

    // Returns the installation itself so that calls can be chained. Paths are given relative to
    // the data folder; the prefix is added here.
    Install& put(std::string const& path, std::vector<std::uint8_t> data)
    {
        mem->insert("Datas/" + path, std::move(data));
        return *this;
    }
    Install& text(std::string const& path, std::string_view lines) { return put(path, bytes(lines)); }

    Dialogs load(std::string_view world = "hoggar", std::string_view video = "HNM640")
    {
        // This view of the files ends with the call, so the returned table must not keep a
        // reference to it.
        quelvara3_data::Q3Files const files(mem);
        return Dialogs::load_in(files, { .video_folder = video, .world = world, .subtitle_language = "eng" }, seed);
    }
};

// The first character's name and mesh differ (Scarabee, Scar), so a lookup that mixed the two up
// would fail: its lines are asked for under "scarabee" but its heads lie in mesh/scars1.db.
constexpr std::string_view kInfo = "[Perso] Scarabee\r\n[Mesh] Scar\r\n[FinPerso]\r\n"
                                   "[Perso] Nomade\r\n[Mesh] Nomade\r\n[FinPerso]\r\n"
                                   "[Perso] Muet\r\n[Mesh] Muet\r\n[FinPerso]\r\n";

// A null entry becomes "(none)", so a missing line shows up as a failed comparison and not as a
// crash.
std::string text_of(Entry const* entry) { return entry ? std::string(entry->text.begin(), entry->text.end()) : "(none)"; }

// Each draw first steps the seed to seed × 214013 + 2531011 in 32 bits, then takes the high bits
// modulo the number of choices, plus 1. From seed 0 that gives 38 % 2 + 1 = 1, then 7719 % 2 + 1 =
// 2.
TEST(Q3DialogTables, DrawFollowsTheGamesSequence)
{
    std::uint32_t seed = 0;
    EXPECT_EQ(draw(seed, 2), 1); // 2531011 >> 16 = 38
    EXPECT_EQ(seed, 2531011u);
    EXPECT_EQ(draw(seed, 2), 2); // 7719
    // A draw from a single choice can only give 1, yet it steps the seed. Skipping it as needless
    // would shift the draws that follow.
    EXPECT_EQ(draw(seed, 1), 1);
    EXPECT_EQ(seed, 3539360597u);
}

TEST(Q3DialogTables, StandsAndClipsDrawnOnlyWhereTheFilesChoose)
{
    // One com.txt line and the files around it, with the stand, camera and seed expected after the
    // load. A stand of -1 means that no entry is expected; 0 means an entry that has no stand.
    struct Case {
        char const* what;
        std::string com;
        std::vector<std::string> files;
        std::int32_t stand;
        std::int32_t camera;
        std::uint32_t seed_after;
    };
    // The folder is made of the video folder and world that load() uses by default. A film under
    // HNM800 is therefore outside what the table looks at.
    std::string const films = "hnmdial/HNM640/hoggar/";
    // The film row takes two draws: 38 % 2 + 1 = 1 picks the stand, then 7719 % 2 + 1 = 2 picks
    // among the two clips of stand 1. The order matters, as the clips to choose from depend on the
    // stand. The Muet row has files of stand 2 alone and ends at stand 0 with the seed untouched,
    // so stand 2 is not found without stand 1.
    Case const cases[] = {
        { "heads of stands 1 and 2: the first draw gives 1", "1 1 v Scarabee c0 m0", { "mesh/scars1.db", "mesh/scars2.db" }, 1, 0, 2531011u },
        { "a head of stand 1 only: one value", "1 1 v Scarabee c4 m0", { "mesh/scars1.db" }, 1, 4, 2531011u },
        { "a named stand draws nothing", "1 1 v Scarabee s7 m0 Stand2", { "mesh/scars1.db", "mesh/scars2.db" }, 2, 7, 0u },
        { "body films: the stand, then the clip", "1 1 v Nomade c0 m0",
            { films + "nomades1c1.hnm", films + "nomades2c1.hnm", films + "nomades1c2.hnm" }, 1, 2, 505908858u },
        { "a clip given keeps it", "1 1 v Nomade c5 m0", { films + "nomades1c1.hnm", films + "nomades2c1.hnm" }, 1, 5, 2531011u },
        { "neither heads nor films", "1 1 v Muet c3 m0", { "mesh/muets2.db", films + "muets2c1.hnm" }, 0, 3, 0u },
        { "films of another video folder are not seen", "1 1 v Nomade c0 m0", { "hnmdial/HNM800/hoggar/nomades1c1.hnm" }, 0, 0, 0u },
        { "a character info.txt lacks draws nothing", "1 1 v Inconnu c0 m0", { "mesh/inconnus1.db", "mesh/inconnus2.db" }, -1, 0, 0u },
    };
    for (auto const& c : cases) {
        // A fresh installation for each case brings the seed back to 0 and keeps the files of one
        // row out of the next.
        Install in;
        in.text("scenar/info.txt", kInfo).text("scenar/com.txt", c.com);
        // Heads get a readable scene with two cameras. Films get four bytes, so the rows rest on a
        // film being present and not on one that could be played.
        for (auto const& f : c.files)
            in.put(f, f.ends_with(".db") ? head(2) : bytes("HNM6"));
        auto const table = in.load();
        Entry const* entry = table.entry(1, 1);
        if (c.stand < 0) {
            EXPECT_EQ(entry, nullptr) << c.what;
        } else {
            // Stops before the null pointer is followed. It also ends the whole test, so the rows
            // after a failing one are not run.
            ASSERT_NE(entry, nullptr) << c.what;
            EXPECT_EQ(entry->stand, c.stand) << c.what;
            EXPECT_EQ(entry->camera, c.camera) << c.what;
            // Stays false even in the film row, whose clip was drawn while loading: the flag is
            // set by open(), not by the load.
            EXPECT_FALSE(entry->camera_drawn) << c.what;
        }
        // Checked for the unknown character too: a line that is dropped must not use up a value,
        // or the lines after it would draw differently.
        EXPECT_EQ(in.seed, c.seed_after) << c.what;
    }
}

TEST(Q3DialogTables, TextsAndLaterLines)
{
    Install in;
    // The lines overlap on purpose: 1 1 is given twice in both files, 1 3 has a speaker that
    // info.txt lacks, the text for 4 4 has no com line, and the text for 1 2 comes from an unknown
    // speaker.
    in.text("scenar/info.txt", kInfo)
        .text("scenar/com.txt", "1 1 first Scarabee c1 m2 Stand1\r\n1 2 second Nomade c0 m0 Stand1\r\n1 1 again Nomade c3 m4 Stand1\r\n"
                                "1 3 nobody Inconnu\r\n")
        .text("loc/text/eng/dial.txt", "#NEW Scarabee x 1 1 Old text.\r\n#NEW Muet y 1 1 Said by someone else.\r\n"
                                       "#NEW Scarabee z 4 4 No such line.\r\n#NEW Inconnu w 1 2 Unknown speaker.\r\n");
    auto const table = in.load();
    // The later com line replaced the first, and the later dial line won
    // though its speaker is another character.
    Entry const* first = table.entry(1, 1);
    ASSERT_NE(first, nullptr);
    // The whole entry is compared, so the voice, camera and mood must come from the later com line
    // together, with nothing left over from the first. The speaker's name is kept in lower case.
    EXPECT_EQ(*first, (Entry { .perso = "nomade", .voice = "again", .text = bytes("Said by someone else."), .stand = 1, .camera = 3, .mood = 4 }));
    // No dial line of a known speaker: the placeholder.
    EXPECT_EQ(text_of(table.entry(1, 2)), "Pas de texte");
    // An unknown speaker leaves no entry, and a text without a com line does not create one.
    EXPECT_EQ(table.entry(1, 3), nullptr);
    EXPECT_EQ(table.entry(4, 4), nullptr);
    EXPECT_EQ(table.entries().size(), 1u);
    EXPECT_EQ(table.world(), "hoggar");
    EXPECT_EQ(table.video_folder(), "HNM640");
    ASSERT_EQ(table.persos().size(), 3u);
    // Comparing addresses shows that the lookup points into the table's own list, which keeps the
    // order of info.txt.
    EXPECT_EQ(table.perso("nomade"), &table.persos()[1]);
    EXPECT_EQ(table.perso("Nomade"), nullptr); // names compare byte for byte
}

// Unlike the lookup of a character, this one ignores case: VOL and vol both count. The whole name
// has to match, as the longer "heros" and the shorter "vo" are refused.
TEST(Q3DialogTables, PlayerNames)
{
    struct Case {
        char const* name;
        bool player;
    };
    for (auto c : { Case { "Hero", true }, Case { "VOL", true }, Case { "vol", true }, Case { "heros", false }, Case { "vo", false },
             Case { "", false } })
        EXPECT_EQ(Dialogs::is_player(c.name), c.player) << c.name;
}

TEST(Q3DialogTables, HeadCamerasOfEachMeshAndStand)
{
    Install in;
    auto cut = head(3);
    // The scene ends with a 4-byte light count, so ten bytes less also takes 6 bytes off the third
    // camera. The first two cameras are still complete, but the scene is refused as a whole.
    cut.erase(cut.end() - 10, cut.end());
    // The camera count of a one-camera scene says 2^31 - 1: before it, a
    // 63-byte camera record ("camera", "c1", "", ten floats) and the lights.
    auto lying = head(1);
    std::size_t const count_at = lying.size() - 4 - 63 - 4;
    // Makes sure that the offset really lands on the count. If the scene's layout changed, the
    // test would stop here instead of damaging some other field.
    ASSERT_EQ(lying.at(count_at), 1);
    // Lowest byte first: FF FF FF 7F reads as 0x7FFFFFFF. The reader has to run out of data on
    // such a count rather than trust it for a size.
    for (std::size_t i = 0; i < 4; ++i)
        lying[count_at + i] = i == 3 ? 0x7F : 0xFF;
    // These lines decide which heads the table knows: Scarabee, Nomade and Muet at the stands they
    // speak from. Muet has no scene file, and its last line names no stand, which leaves it at
    // stand 0.
    in.text("scenar/info.txt", kInfo)
        .text("scenar/com.txt", "1 1 a Scarabee c0 m0 Stand1\r\n1 2 b Scarabee c0 m0 Stand2\r\n1 3 c Nomade c0 m0 Stand1\r\n"
                                "1 4 d Nomade c0 m0 Stand2\r\n1 5 e Muet c0 m0 Stand1\r\n1 6 f Muet c0 m0\r\n")
        .put("mesh/scars1.db", head(3))
        .put("mesh/scars2.db", head(0))
        .put("mesh/nomades1.db", cut)
        .put("mesh/nomades2.db", lying);
    // Two of the scenes are damaged and one is missing, yet the table still loads and the good
    // heads stay usable.
    auto const table = in.load();
    EXPECT_EQ(table.camera_count("scarabee", 1), 3u);
    // A count of 0 means a scene that was read and has no cameras. A scene that is missing or
    // damaged gives no count at all, so callers must tell the two apart.
    EXPECT_EQ(table.camera_count("scarabee", 2), 0u);
    // Camera numbers start at 1, so number 2 is the one turned by 0.2. Number 0 is left for a line
    // without a camera.
    EXPECT_EQ(table.head_camera("scarabee", 1, 2), (HeadCamera { 0, 0, 0.2f, 1 }));
    EXPECT_EQ(table.head_camera("scarabee", 1, 3), (HeadCamera { 0, 0, 0.3f, 1 }));
    struct Absent {
        char const* what;
        char const* name;
        std::int32_t stand;
        std::int32_t number;
    };
    for (auto c : { Absent { "number 0", "scarabee", 1, 0 }, Absent { "beyond the list", "scarabee", 1, 4 },
             Absent { "no cameras", "scarabee", 2, 1 }, Absent { "a stand never spoken", "scarabee", 3, 1 },
             Absent { "a cut scene", "nomade", 1, 1 }, Absent { "a lying camera count", "nomade", 2, 1 },
             Absent { "a missing scene", "muet", 1, 1 }, Absent { "stand 0", "muet", 0, 1 }, Absent { "an unknown name", "inconnu", 1, 1 } })
        EXPECT_FALSE(table.head_camera(c.name, c.stand, c.number)) << c.what;
    // Stand 2 of scarabee is not in this list: it has no camera to give, but it does have a count,
    // namely 0.
    for (auto [name, stand] : { std::pair { "nomade", 1 }, { "nomade", 2 }, { "muet", 1 }, { "muet", 0 }, { "scarabee", 3 }, { "x", 1 } })
        EXPECT_FALSE(table.camera_count(name, stand)) << name << " " << stand;
}

TEST(Q3DialogTables, OpenDrawsTheCamerasOfLinesWithoutOne)
{
    Install in;
    in.text("scenar/info.txt", kInfo)
        .text("scenar/com.txt", "1 1 a Scarabee c0 m0 Stand1\r\n1 2 b Scarabee c2 m0 Stand1\r\n1 3 c Scarabee c0 m0 Stand2\r\n"
                                "1 4 d Muet c0 m0 Stand1\r\n1 9 e Scarabee c0 m0 Stand1\r\n2 1 f Scarabee c0 m0 Stand1\r\n")
        .put("mesh/scars1.db", head(3))
        .put("mesh/scars2.db", head(0));
    auto table = in.load();
    // Each line names its stand, so the load had nothing to draw. The numbers below hold only when
    // open() starts from seed 0.
    ASSERT_EQ(in.seed, 0u);
    // A copy, not a reference, so it still holds the loaded state after open() has changed the
    // table.
    auto const before = table.entries();
    // A voice-over, or a dialogue the table lacks, changes nothing.
    table.open(1, true, in.seed);
    table.open(7, false, in.seed);
    EXPECT_EQ(in.seed, 0u);
    EXPECT_EQ(table.entries(), before);

    table.open(1, false, in.seed);
    // Line 1: draw(3) of seed 0 is 38 % 3 + 1 = 3; line 3: no cameras;
    // line 2 keeps its camera; line 4 has no head; line 9 lies beyond the
    // five lines of the dialogue.
    EXPECT_EQ(in.seed, 2531011u);
    EXPECT_EQ(table.entry(1, 1)->camera, 3);
    EXPECT_TRUE(table.entry(1, 1)->camera_drawn);
    EXPECT_EQ(table.entry(1, 2)->camera, 2);
    EXPECT_FALSE(table.entry(1, 2)->camera_drawn);
    EXPECT_EQ(table.entry(1, 3)->camera, 0);
    // Set although the empty list gave no camera and the seed did not move. The flag marks a line
    // whose camera is open()'s to choose, even when there was nothing to choose from.
    EXPECT_TRUE(table.entry(1, 3)->camera_drawn);
    // Whole entries are compared here, so camera_drawn must have stayed false as well as the
    // camera unchanged.
    EXPECT_EQ(*table.entry(1, 4), before.at(1).at(4));
    EXPECT_EQ(*table.entry(1, 9), before.at(1).at(9));
    EXPECT_EQ(*table.entry(2, 1), before.at(2).at(1));
    // The next start draws line 1 again (7719 % 3 + 1 = 1); line 3 draws
    // nothing from its empty list.
    table.open(1, false, in.seed);
    EXPECT_EQ(table.entry(1, 1)->camera, 1);
    EXPECT_EQ(in.seed, 505908858u);
}

TEST(Q3DialogTables, DamagedOrMissingTextFiles)
{
    // An absent optional means the file is not there at all, which is not the same as an empty
    // file. The last field counts the dialogues that the table holds.
    struct Case {
        char const* what;
        std::optional<std::string> info;
        std::optional<std::string> com;
        std::size_t dialogues;
    };
    // The explicit lengths are needed because the first text has a zero byte that would otherwise
    // end it after one character. In the last row 4294967297 is 2^32 + 1; the row asks that such a
    // line still gives one dialogue, not under which number it is filed.
    Case const cases[] = {
        { "nothing at all", std::nullopt, std::nullopt, 0 },
        { "no com.txt", std::string(kInfo), std::nullopt, 0 },
        { "no info.txt", std::nullopt, "1 1 a Scarabee c0 m0 Stand1\r\n", 0 },
        { "an unclosed character drops them all", std::string(kInfo) + "[Perso] Perdu\r\n[Mesh] x\r\n", "1 1 a Scarabee c0 m0\r\n", 0 },
        { "bytes of any kind", std::string("\xFF\x00[Perso]\x80\r\n[FinPerso]", 18), std::string("\x01\x02 \xFF 9999999999 -\r\n", 18), 0 },
        { "numbers beyond 32 bits", std::string(kInfo), "4294967297 -4294967297 v Scarabee c99999999999 m-1 Stand99999999999\r\n", 1 },
    };
    for (auto const& c : cases) {
        Install in;
        if (c.info)
            in.text("scenar/info.txt", *c.info);
        if (c.com)
            in.text("scenar/com.txt", *c.com);
        auto const table = in.load();
        EXPECT_EQ(table.entries().size(), c.dialogues) << c.what;
    }
}

// A com.txt cut between two of its lines reads as a shorter whole one: a
// dialogue the game starts past the last one the file lists is told; one
// missing between them and any when com.txt is missing or empty are not.
// One it lists whose every speaker info.txt lacks tells info.txt, cut
// short after another character.
TEST(Q3DialogTables, ADialogueAskedPastTheEndOfComTxtIsTold)
{
    // The dialogues are 1, 3, 5 and 6, so 2 is a gap inside the list and 6 is its end. Both
    // speakers of dialogue 5 are missing from info.txt, and dialogue 6 is spoken by Nomade alone.
    constexpr std::string_view kWhole = "1 1 a Scarabee c0 m0 Stand1\r\n1 2 b Nomade c0 m0 Stand1\r\n"
                                        "3 1 c Scarabee c0 m0 Stand1\r\n5 1 d Inconnu c0 m0 Stand1\r\n5 2 d Muet2 c0 m0\r\n"
                                        "6 1 e Nomade c0 m0 Stand1\r\n";
    std::string const cut(kWhole.substr(0, kWhole.find("3 1")));
    // Keeps Scarabee with its closing mark, so the shortened file is still well formed and its one
    // character is accepted.
    std::string const info_cut(kInfo.substr(0, kInfo.find("[Perso] Nomade")));
    struct Case {
        char const* what;
        std::string info;
        std::optional<std::string> com;
        std::int32_t dialogue;
        char const* file; // the file told, or null
        char const* detail;
    };
    constexpr char kComDetail[] = "it has no dialogue 6 and may be cut short; that dialogue is not played";
    // Asking for 6 in the cut list is told, as 6 is greater than 1, while 0 and 1 are not. A file
    // with just a comment counts as cut short, but an empty one does not. For dialogue 5 the
    // notice names inconnu, the speaker of its first line, and not muet2.
    Case const cases[] = {
        { "the whole list, its last dialogue", std::string(kInfo), std::string(kWhole), 6, nullptr, nullptr },
        { "the whole list, a gap between its dialogues", std::string(kInfo), std::string(kWhole), 2, nullptr, nullptr },
        { "the list cut after a line's end, its lost last dialogue", std::string(kInfo), cut, 6, "Datas/scenar/com.txt", kComDetail },
        { "the cut list, a dialogue it kept", std::string(kInfo), cut, 1, nullptr, nullptr },
        { "the cut list, a dialogue before its end", std::string(kInfo), cut, 0, nullptr, nullptr },
        { "no com.txt", std::string(kInfo), std::nullopt, 6, nullptr, nullptr },
        { "an emptied com.txt", std::string(kInfo), std::string(), 6, nullptr, nullptr },
        { "comments only", std::string(kInfo), std::string("// none\r\n"), 6, "Datas/scenar/com.txt", kComDetail },
        { "every speaker of a listed dialogue lacking", std::string(kInfo), std::string(kWhole), 5, "Datas/scenar/info.txt",
            "it has no character inconnu and may be cut short; dialogue 5 is not played" },
        { "info.txt cut after a character", info_cut, std::string(kWhole), 6, "Datas/scenar/info.txt",
            "it has no character nomade and may be cut short; dialogue 6 is not played" },
        { "no info.txt", std::string(), std::string(kWhole), 6, nullptr, nullptr },
    };
    for (auto const& c : cases) {
        Install in;
        // An empty text here stands for no info.txt, whereas an empty com.txt below is really put
        // in place as a file of no bytes.
        if (!c.info.empty())
            in.text("scenar/info.txt", c.info);
        if (c.com)
            in.text("scenar/com.txt", *c.com);
        auto const table = in.load();
        // The notices are shared by the whole program, so those left by the load or by earlier
        // tests have to go before the call whose notice is examined.
        quelvara_base::clear_notices();
        table.tell_lacking(c.dialogue);
        auto const notice = quelvara_base::take_notice();
        // Works both ways: a notice where none is due fails just like a missing one.
        ASSERT_EQ(notice.has_value(), c.file != nullptr) << c.what;
        if (notice) {
            EXPECT_EQ(notice->file, c.file) << c.what;
            EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid) << c.what;
            EXPECT_EQ(notice->detail, c.detail) << c.what;
        }
        // The notice was taken out above, so anything still waiting would be a second one for the
        // same dialogue.
        EXPECT_FALSE(quelvara_base::notice_waiting()) << c.what;
    }
    quelvara_base::clear_notices();
}

TEST(Q3DialogTables, PathsOfAWorldWithoutName)
{
    EXPECT_EQ(head_mesh_path("scar", 2), "mesh/scars2.db");
    EXPECT_EQ(body_film_path("HNM800", "ldm", "nomade", 1, 12), "hnmdial/HNM800/ldm/nomades1c12.hnm");
    // An empty world keeps its separator, which leaves two slashes in a row. Names built this way
    // must match the stored ones as they are.
    EXPECT_EQ(body_film_path("HNM640", "", "nomade", 2, 1), "hnmdial/HNM640//nomades2c1.hnm");
}

TEST(Q3SceneDb, ReadsGameThreeLights)
{
    head_scene::Scene scene;
    scene.cameras.push_back({ .name = "c1" });
    auto data = scene.bytes();
    // The scene has no lights, so its last four bytes are a count of 0. They are replaced by a
    // count of 1 and one light.
    data.erase(data.end() - 4, data.end()); // the light count
    quelvara_test_support::q2::LeWriter w;
    w.u32(1).str("lampe").str("").str("");
    // After its three strings the light has 16 words numbered 0 to 15. The first seven go to other
    // fields and the last nine to the tail, which therefore ends in 15.
    for (int i = 0; i < 7 + 9; ++i)
        w.u32(static_cast<std::uint32_t>(i));
    data.insert(data.end(), w.out.begin(), w.out.end());
    auto parsed = quelvara3_engine::db::parse(data);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->lights.size(), 1u);
    EXPECT_EQ(parsed->lights[0].tail.size(), 9u);
    EXPECT_EQ(parsed->lights[0].tail.back(), 15u);
    ASSERT_EQ(parsed->cameras.size(), 1u);
    // Game 2's layout reads a tenth word past the end.
    EXPECT_FALSE(quelvara2_data::db::Scene::parse(data));
    // One byte less leaves the last word of the tail with three bytes, which must be reported as
    // truncated and not filled up.
    data.pop_back();
    auto cut = quelvara3_engine::db::parse(data);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, quelvara2_data::db::DbError::Kind::Truncated);
}

} // namespace

} // namespace dialog_tables_test
