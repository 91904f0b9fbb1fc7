// The 2004 edition's dialogue tables: info.txt blocks, com.txt heads, the
// built table with its issues, placeholders, head numbers, the DIAL=
// options and the names of voices, heads and backgrounds.
#include "quelvara3_data/tidefall2004/dialog.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <deque>
#include <string>
#include <string_view>

namespace tidefall2004_dialog_test {

namespace {

using namespace quelvara3_data::tidefall2004_dialog;
using quelvara3_data::dialog::parse_dial_2004;
using quelvara3_data::tokens::bytes_of;
using ::testing::ElementsAre;

quelvara3_data::tokens::ByteString b(std::string_view text) { return { text.begin(), text.end() }; }

// A random source replaying fixed values and counting its draws.
struct Draws {
    std::deque<std::uint32_t> values;
    int drawn = 0;
    std::uint32_t operator()()
    {
        // Counted before the check, so a draw past the fixed values shows in drawn even though it
        // quietly gives 0.
        ++drawn;
        if (values.empty())
            return 0;
        std::uint32_t const v = values.front();
        values.pop_front();
        return v;
    }
};

// The odd lines each test a rule: a [Nom] or [Neutre] with nothing after it adds nothing,
// [Unknown] is passed over, [Nom] Outside lies between blocks and belongs to no one, and a tab
// before [Perso] or CR LF line ends change nothing.
constexpr std::string_view kInfo = "// the characters\n"
                                   "[Perso] Cosmo\n"
                                   "[Nom] CosmoA\n"
                                   "[Nom]\n"
                                   "[Nom] CosmoB\n"
                                   "[Fond] FondCosmo\n"
                                   "[IdText] ANIM_COSMO\n"
                                   "[Neutre] 3 x -2\n"
                                   "[Neutre]\n"
                                   "[Unknown] 5\n"
                                   "[Spw]\n"
                                   "[FinPerso]\n"
                                   "[Nom] Outside\n"
                                   "\t[Perso] Tane\n"
                                   "[FinPerso]\n"
                                   "[Perso] Daradu\r\n"
                                   "[Neutre] 1 2\r\n"
                                   "[FinPerso]\r\n";

TEST(Dialog2004Info, BlocksKeysAndDefaults)
{
    auto const persos = parse_info_2004(bytes_of(kInfo));
    ASSERT_EQ(persos.size(), 3U);
    // The x in 3 x -2 reads as 0 and keeps its place, which gives 3, 0, -2. The last member is
    // true because of [Spw], which Tane lacks.
    EXPECT_EQ(persos[0], (Perso2004 { "Cosmo", { "CosmoA", "CosmoB" }, { "FondCosmo" }, { "ANIM_COSMO" }, { 3, 0, -2 }, true }));
    // Without [Nom] and [Fond] both lists hold the name.
    EXPECT_EQ(persos[1], (Perso2004 { "Tane", { "Tane" }, { "Tane" }, {}, {}, false }));
    EXPECT_EQ(persos[2].neutre, (std::vector<std::int32_t> { 1, 2 }));
    EXPECT_EQ(persos[0].nom(3), "CosmoB");
    EXPECT_EQ(persos[1].fond(7), "Tane");
    EXPECT_EQ(Perso2004 {}.nom(1), "");
}

TEST(Dialog2004Info, TheFondDefaultIsTheFirstNomAndAnOpenBlockEndsWithAWarning)
{
    std::vector<Perso2004> persos;
    auto const warnings = quelvara_testing::warnings_while([&] { persos = parse_info_2004(bytes_of("[Perso] Lia\n[Nom] LiaHead\n[Nom] Other")); });
    EXPECT_THAT(warnings, ::testing::HasSubstr("QvlDial_MainInit() : unexpected end of file. info.txt"));
    ASSERT_EQ(persos.size(), 1U);
    EXPECT_EQ(persos[0].noms, (std::vector<std::string> { "LiaHead", "Other" }));
    EXPECT_EQ(persos[0].fonds, (std::vector<std::string> { "LiaHead" }));
    EXPECT_TRUE(parse_info_2004(bytes_of("")).empty());
    EXPECT_TRUE(parse_info_2004(bytes_of("[Perso]")).at(0).name.empty());
}

TEST(Dialog2004Com, NumbersPerLine)
{
    auto const com = parse_com_2004(bytes_of("// heads\n5 2 101 102\n\n  7\n x 3 y\r\n"));
    EXPECT_THAT(com, ElementsAre(ComLine2004 { { 101, 102 }, 5, 2 }, ComLine2004 { {}, 7, 0 }, ComLine2004 { { 0 }, 0, 3 }));
}

Dialogs2004 sample_table()
{
    auto const persos = parse_info_2004(bytes_of(kInfo));
    auto const lines = parse_dial_2004(bytes_of("5 1 Cosmo Hello there\n5 2 HERO Who are you?\n5 3 Nobody Lost line\n6 1 Tane Hm\n"));
    auto const com = parse_com_2004(bytes_of("5 2 101 102\n5 9 1\n8 1 4\n"));
    return Dialogs2004::build(persos, lines, com);
}

TEST(Dialog2004Table, BuildsLinesHeadsAndIssues)
{
    Dialogs2004 table;
    auto const warnings = quelvara_testing::warnings_while([&] { table = sample_table(); });
    EXPECT_THAT(warnings, ::testing::HasSubstr("CDialogue_AddDialogEntry() : le personnage  Nobody introuvable !!"));
    EXPECT_EQ(table.hero, "Daradu");
    EXPECT_EQ(table.count(5), 2U);
    EXPECT_EQ(table.count(42), 0U);
    ASSERT_NE(table.entry(5, 2), nullptr);
    EXPECT_EQ(*table.entry(5, 2), (Entry2004 { "HERO", b("Who are you?"), { 101, 102 } }));
    EXPECT_EQ(table.entry(5, 1)->text, b("Hello there"));
    EXPECT_EQ(table.entry(5, 3), nullptr);
    EXPECT_THAT(table.issues, ElementsAre(LoadIssue2004 { IssueKind::UnknownSpeaker, 5, 3 }, LoadIssue2004 { IssueKind::NoLine, 5, 9 },
                                  LoadIssue2004 { IssueKind::NoDialog, 8, 1 }));
}

TEST(Dialog2004Table, LaterPersoBlocksReplaceEarlierOnes)
{
    auto const persos = parse_info_2004(bytes_of("[Perso] A\n[Nom] One\n[FinPerso]\n[Perso] A\n[Nom] Two\n[FinPerso]\n"));
    auto const table = Dialogs2004::build(persos, {}, {});
    EXPECT_EQ(table.perso("A").noms, (std::vector<std::string> { "Two" }));
    EXPECT_EQ(table.perso("a"), Perso2004 {});
}

TEST(Dialog2004Table, OpeningAMissingDialogueAddsAPlaceholder)
{
    Dialogs2004 table = sample_table();
    bool first = true;
    auto const warnings = quelvara_testing::warnings_while([&] { first = table.open(42); });
    EXPECT_FALSE(first);
    EXPECT_THAT(warnings, ::testing::HasSubstr("CDialogue::Open() : le dialogue 42 n'existe pas."));
    EXPECT_EQ(*table.entry(42, 1), (Entry2004 { "HERO", b("Dial 42"), {} }));
    EXPECT_TRUE(table.open(42));
    EXPECT_EQ(table.count(42), 1U);
}

TEST(Dialog2004Table, SetTextDropsTextsOfMissingLines)
{
    Dialogs2004 table = sample_table();
    table.set_text(5, 7, bytes_of("x"));
    table.set_text(9, 1, bytes_of("x"));
    EXPECT_EQ(table.entry(5, 7), nullptr);
    EXPECT_EQ(table.count(9), 0U);
    // Speakers are compared with their case: HERO is accepted without a [Perso] block, hero is
    // not.
    EXPECT_FALSE(table.add_entry(1, 1, "hero", {}));
}

struct HeadCase {
    std::int32_t dialog;
    std::int32_t line;
    std::uint32_t draw;
    std::uint32_t head;
    int drawn;
};

TEST(Dialog2004Table, HeadNumbers)
{
    Dialogs2004 table = sample_table();
    table.add_entry(7, 1, "Tane", {});  // no com heads, no neutral heads
    table.add_entry(7, 2, "HERO", {});  // the hero's neutral heads
    // The draw modulo the number of heads picks one: 3 % 2 takes the second com.txt head, 102, and
    // 4 % 3 the second neutral head of Cosmo, 0. Heads from com.txt go before the neutral ones.
    // With no heads at all, or no such entry, the answer is 0 and nothing is drawn, so the random
    // sequence doesn't move.
    for (auto const& c : {
             HeadCase { 5, 2, 0, 101, 1 }, HeadCase { 5, 2, 3, 102, 1 },   // com.txt heads
             HeadCase { 5, 1, 4, 0, 1 }, HeadCase { 5, 1, 2, static_cast<std::uint32_t>(-2), 1 }, // Cosmo's neutral 3, 0, -2
             HeadCase { 7, 1, 9, 0, 0 }, HeadCase { 7, 2, 1, 2, 1 }, HeadCase { 99, 1, 9, 0, 0 } }) {
        Draws draws { { c.draw } };
        EXPECT_EQ(table.head_number(c.dialog, c.line, draws), c.head) << c.dialog << "/" << c.line;
        EXPECT_EQ(draws.drawn, c.drawn) << c.dialog << "/" << c.line;
    }
    table.hero = "Cosmo";
    Draws draws { { 0 } };
    EXPECT_EQ(table.head_number(7, 2, draws), 3U);
}

struct OptionsCase {
    std::string_view text;
    DialOptions options;
};

TEST(Dialog2004Options, Parse)
{
    // Digits count even inside a word, as in D12b, a 0 adds no dialogue, and voff still holds off.
    // The percentage is 25 unless given; with dialogues %150 is held to 100, but %-5 without any
    // stays -5. A line end or NUL stops the reading, and 99999999999 keeps its low 32 bits,
    // 1215752191.
    for (auto const& c : {
             OptionsCase { "=12,13 %50 off", { { 12, 13 }, 50, true, false } },
             OptionsCase { "=light 7", { { 7 }, 25, true, true } },
             OptionsCase { "=12 %150", { { 12 }, 100, false, false } },
             OptionsCase { "=12 %-5 %", { { 12 }, 0, false, false } },
             OptionsCase { "=%-5", { {}, -5, false, false } },
             OptionsCase { "=D12b voff of lite", { { 12 }, 25, true, false } },
             OptionsCase { "=0 off0 light", { {}, 25, true, true } },
             OptionsCase { "=4\n5", { { 4 }, 25, false, false } },
             OptionsCase { std::string_view("=4\0 5", 5), { { 4 }, 25, false, false } },
             OptionsCase { "=4\r5", { { 4 }, 25, false, false } },
             OptionsCase { "=99999999999", { { 1215752191 }, 25, false, false } },
             OptionsCase { "", {} },
         }) {
        EXPECT_EQ(DialOptions::parse(bytes_of(c.text)), c.options) << c.text;
    }
}

TEST(Dialog2004Options, PickShufflesThenDraws)
{
    DialOptions options;
    Draws none;
    EXPECT_EQ(options.pick(none), std::nullopt);
    EXPECT_EQ(none.drawn, 0);
    // One dialogue needs no shuffle, so the single draw is the choice itself; the three below take
    // two draws for the swaps and one for the choice.
    options.dialogs = { 7 };
    Draws one { { 5 } };
    EXPECT_EQ(options.pick(one), 7);
    EXPECT_EQ(one.drawn, 1);
    // [1, 2, 3]: i = 1 swaps with 0 → [2, 1, 3]; i = 2 with (0x8001 & 0x7FFF) % 2 = 1 → [2, 3, 1]; item 4 % 3 = 1.
    options.dialogs = { 1, 2, 3 };
    Draws three { { 0, 0x8001, 4 } };
    EXPECT_EQ(options.pick(three), 3);
    EXPECT_EQ(three.drawn, 3);
}

TEST(Dialog2004Names, PlayersVoicesHeadsAndBackgrounds)
{
    EXPECT_EQ(player_number("Daradu"), 0);
    EXPECT_EQ(player_number("DaraduSuspendu"), 15);
    EXPECT_EQ(player_number("DaraduCosmo3"), 10);
    EXPECT_FALSE(is_player("daradu"));
    EXPECT_FALSE(is_player("HERO"));
    // Four digits of dialogue and two of line are least widths, not limits: 123456 is written
    // whole, and -1 fills its two places with the sign.
    EXPECT_EQ(voice_name(5, 1), "QV000501.ogg");
    EXPECT_EQ(voice_name(12, 3), "QV001203.ogg");
    EXPECT_EQ(voice_name(123456, -1), "QV123456-1.ogg");
    EXPECT_EQ(head_name("Cosmo", 7), "binkdial/Cosmo0007.bik");

    using Names = std::pair<std::string, std::string>;
    // The last number is divided by four and rounded down: 4 gives 01, 3 gives 00 and -5 gives -2,
    // where a plain C++ division would give -1. The second name is the same place with its number
    // set to 0000.
    EXPECT_EQ(background_names("FondA", "pont0012.jp6", 4), (Names { "binkdial/FondApont001201.jpg", "binkdial/FondApont000001.jpg" }));
    EXPECT_EQ(background_names("FondA", "pont0012.jp6", -5), (Names { "binkdial/FondApont0012-2.jpg", "binkdial/FondApont0000-2.jpg" }));
    // Four characters are cut for the first name and eight for the second, so a name of four keeps
    // nothing in either.
    EXPECT_EQ(background_names("F", "a.jp", 3), (Names { "binkdial/F00.jpg", "binkdial/F000000.jpg" }));
    EXPECT_EQ(background_names_anim("F", "pont0012.jp6", 37, 2), (Names { "binkdial/Fpont003702.jpg", "binkdial/Fpont000002.jpg" }));
    // A cut inside a two-byte character gives no place name.
    EXPECT_EQ(background_names("F", "\xC3\xA9" "abcdefg", 0).second, "binkdial/F000000.jpg");
}

} // namespace

} // namespace tidefall2004_dialog_test
