// The dialogue tables of the generated walk world (tools/g3world's
// g3dialogs): what the game loads for a world, the stands, clips and head
// cameras drawn from a known seed, and the voices they name.
#include "quelvara3_engine/core/game.h"

#include "../core/game_world.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace dialog_game_dialogs_test {

namespace {

using namespace quelvara3_engine;
using core::test_world::World;

std::string text_of(dialog::Entry const* entry) { return entry ? std::string(entry->text.begin(), entry->text.end()) : "(none)"; }

// Camera k of the scarab's stand s turns by (0, sin a, 0, cos a), a = (10 s + k) / 100.
dialog::HeadCamera scarab_camera(int stand, int k)
{
    double const a = (10.0 * stand + k) / 100.0;
    return { 0.0f, static_cast<float>(std::sin(a)), 0.0f, static_cast<float>(std::cos(a)) };
}

TEST(Q3GameDialogs, TablesOfTheGeneratedWorldFromAKnownSeed)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto const files = w.files();
    std::uint32_t seed = 0;
    auto table = dialog::Dialogs::load_in(files, { .video_folder = "HNM640", .world = "hoggar", .subtitle_language = "eng" }, seed);
    // The scarab's stand from its two head scenes (38 % 2 + 1 = 1); the
    // nomad's from its two film sets (7719 % 2 + 1 = 2), then its clip from
    // the one film of stand 2.
    EXPECT_EQ(seed, 3539360597u);
    ASSERT_EQ(table.entries().size(), 2u);
    EXPECT_EQ(table.entries().at(2).size(), 3u); // the player's line is dropped
    struct Line {
        std::int32_t line;
        char const* perso;
        char const* voice;
        char const* text;
        std::int32_t stand;
        std::int32_t camera;
        std::int32_t mood;
    };
    for (auto l : { Line { 1, "scarabee", "scar01", "The sand remembers.", 1, 0, 1 }, Line { 2, "scarabee", "scar02", "Two cameras watch us.", 2, 2, 3 },
             Line { 3, "nomade", "noma01", "Pas de texte", 2, 1, 0 } }) {
        auto const* entry = table.entry(2, l.line);
        ASSERT_NE(entry, nullptr) << l.line;
        EXPECT_EQ(entry->perso, l.perso) << l.line;
        EXPECT_EQ(entry->voice, l.voice) << l.line;
        EXPECT_EQ(text_of(entry), l.text) << l.line;
        EXPECT_EQ(entry->stand, l.stand) << l.line;
        EXPECT_EQ(entry->camera, l.camera) << l.line;
        EXPECT_EQ(entry->mood, l.mood) << l.line;
    }
    EXPECT_EQ(table.entry(2, 9), nullptr);
    EXPECT_EQ(text_of(table.entry(1, 1)), "Welcome to the desert.");

    // The head cameras of both scarab stands; the nomad has no head.
    EXPECT_EQ(table.camera_count("scarabee", 1), 3u);
    EXPECT_EQ(table.camera_count("scarabee", 2), 2u);
    EXPECT_FALSE(table.camera_count("nomade", 2));
    for (auto [stand, k] : { std::pair { 1, 1 }, { 1, 3 }, { 2, 2 } }) {
        auto const camera = table.head_camera("scarabee", stand, k);
        ASSERT_TRUE(camera);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ((*camera)[i], scarab_camera(stand, k)[i]) << stand << " " << k << " " << i;
    }

    // Each start of dialogue 2 draws the first line's camera anew (2437 % 3
    // + 1 = 2, then 8855 % 3 + 1 = 3); the second keeps its camera 2.
    table.open(2, false, seed);
    EXPECT_EQ(table.entry(2, 1)->camera, 2);
    EXPECT_EQ(table.entry(2, 2)->camera, 2);
    EXPECT_EQ(table.entry(2, 3)->camera, 1);
    table.open(2, false, seed);
    EXPECT_EQ(table.entry(2, 1)->camera, 3);
    EXPECT_EQ(seed, 2727824503u);
}

TEST(Q3GameDialogs, SetMondeLoadsTheWorldAndNamesItsVoices)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    EXPECT_TRUE(g.set_monde(1));
    auto const* table = g.dialogs();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->world(), "hoggar");
    EXPECT_EQ(table->video_folder(), "HNM640");
    auto const* drawn = table->entry(2, 3);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->stand == 1 || drawn->stand == 2);
    EXPECT_TRUE(drawn->camera >= 1 && drawn->camera <= (drawn->stand == 1 ? 2 : 1));
    EXPECT_EQ(g.dialog_voice_name(2, 1), "loc\\voix\\eng\\hoggar\\scar01.apc");
    EXPECT_EQ(g.dialog_voice_name(1, 1), "loc\\voix\\eng\\hoggar\\Bonjour.apc");
    EXPECT_FALSE(g.dialog_voice_name(2, 4));
    EXPECT_FALSE(g.dialog_voice_name(0, 0));

    // The voice plays with its subtitle from dial.txt.
    g.play_voice_c(2, 1, 10, 20, 30);
    auto const& slot = g.sounds().voices[0];
    EXPECT_TRUE(slot.active);
    EXPECT_EQ(slot.name, "loc\\voix\\eng\\hoggar\\scar01.apc");
    EXPECT_EQ(slot.text, "The sand remembers.");
    EXPECT_EQ(g.sfx_loaded(slot.name), 1u);
    EXPECT_TRUE(g.sfx_playing(slot.name));

    // Worlds without a name leave their folder empty.
    for (std::int32_t world : { 0, 6, -1 }) {
        EXPECT_TRUE(g.set_monde(world));
        ASSERT_NE(g.dialogs(), nullptr);
        EXPECT_EQ(g.dialogs()->world(), "") << world;
        EXPECT_EQ(g.dialog_voice_name(2, 2), "loc\\voix\\eng\\\\scar02.apc") << world;
        // No body films are found there: the nomad keeps stand 0.
        EXPECT_EQ(g.dialogs()->entry(2, 3)->stand, 0) << world;
    }
}

TEST(Q3GameDialogs, WarpResolution1024ReadsTheLargeBodyFilms)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    quelvara_testing::write_file(w.datas("Quelvara3.cfg"), "WarpRes\t\t= 1024\r\nTime\t\t0 0 0 0 0\r\n");
    auto g = w.game(0); // the CD build's fix would take WarpRes back to 512
    EXPECT_EQ(g.startup().config.warp_res, 1024);
    EXPECT_TRUE(g.set_monde(1));
    ASSERT_NE(g.dialogs(), nullptr);
    EXPECT_EQ(g.dialogs()->video_folder(), "HNM800");
    // The nomad's films lie in the 640 folder only: no stand to draw.
    EXPECT_EQ(g.dialogs()->entry(2, 3)->stand, 0);
    EXPECT_EQ(g.dialogs()->entry(2, 3)->camera, 0);
    EXPECT_EQ(g.dialogs()->camera_count("scarabee", 2), 2u);
}

TEST(Q3GameDialogs, VoiceNamesNeverLeaveTheDataFolder)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant hostile");
    // What the name would reach, five folders up from the voices.
    ASSERT_TRUE(std::filesystem::exists(w.folder / "escape.apc"));
    auto g = w.game();
    EXPECT_TRUE(g.set_monde(1));
    ASSERT_NE(g.dialogs(), nullptr);
    // The character "..\guide" speaks line 2 only ("Guide" is another name).
    EXPECT_EQ(g.dialogs()->entries().size(), 1u);
    EXPECT_FALSE(g.dialog_voice_name(1, 1));
    auto const name = g.dialog_voice_name(1, 2);
    EXPECT_EQ(name, "loc\\voix\\eng\\hoggar\\..\\..\\..\\..\\..\\escape.apc");
    g.play_voice_c(1, 2, 1, 2, 3);
    EXPECT_TRUE(g.sounds().voices[0].active);
    EXPECT_EQ(g.sfx_loaded(name.value_or("")), 0u);
    EXPECT_FALSE(g.sfx_playing(name.value_or("")));
}

// The walk world's com.txt and dial.txt, whole and cut after their first
// line: a dialogue started or a subtitle asked past what the file holds is
// told once, as the file perhaps cut short, and the game goes on as before
// (the dialogue does not play, the subtitle is gone); what a file holds is
// not told.
TEST(Q3GameDialogs, ADialogueOrLineAskedPastTheEndOfItsListIsTold)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    std::string const com = "Datas/scenar/com.txt";
    std::string const dial = "Datas/loc/text/eng/dial.txt";
    struct Case {
        char const* what;
        bool cut;
        std::int32_t dialogue; // started
        std::int32_t group;    // the subtitle asked, line 1
        std::vector<std::string> told;
    };
    Case const cases[] = {
        { "whole lists, what they hold", false, 2, 2, {} },
        { "whole lists, past their ends", false, 3, 3, { com, dial } },
        { "cut lists, what they kept", true, 1, 1, {} },
        { "cut lists, what they lost", true, 2, 2, { com, dial } },
    };
    for (auto const& c : cases) {
        World w("--variant walk");
        if (c.cut) {
            for (auto const* path : { "scenar/com.txt", "loc/text/eng/dial.txt" }) {
                auto const text = quelvara_testing::read_text(w.datas(path));
                auto const first = text.find("\r\n", text.starts_with("//") ? text.find("\r\n") + 2 : 0);
                quelvara_testing::write_file(w.datas(path), text.substr(0, first + 2));
            }
        }
        auto g = w.game();
        ASSERT_TRUE(g.set_monde(1)) << c.what;
        quelvara_base::clear_notices();
        g.start_dialog(c.dialogue, false);
        EXPECT_EQ(g.dialog_play().running.has_value(), true) << c.what;
        g.close_dialog();
        g.c_subtitle_set(c.group, 1, 0xFFFFFF);
        EXPECT_EQ(g.subtitle().has_value(), c.told.empty()) << c.what;
        // Asked again, the files are not told twice.
        g.start_dialog(c.dialogue, false);
        g.close_dialog();
        g.c_subtitle_set(c.group, 1, 0xFFFFFF);
        std::vector<std::string> told;
        while (auto notice = quelvara_base::take_notice()) {
            told.push_back(notice->file);
            EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid) << c.what;
            EXPECT_NE(notice->detail.find("may be cut short"), std::string::npos) << c.what;
        }
        EXPECT_EQ(told, c.told) << c.what;
    }
    quelvara_base::clear_notices();
}

} // namespace

} // namespace dialog_game_dialogs_test
