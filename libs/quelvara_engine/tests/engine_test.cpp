// Tests of the game-1 engine object and world loading over the synthetic game.
#include "engine_fixture.h"

#include "quelvara_engine/services/settings.h"

#include "quelvara_base/file_notice.h"

namespace engine_test {

using namespace engine_fixture;


// Drives an Engine over an in-memory game and checks what it reports and what it keeps. The
// fixture ties together the engine, the shared sys (clock, input, switches), the scripts and a
// list that collects emitted events. Loads are tasks, so drive steps them frame by frame to their
// result, after which the tests read the event list and the world, story, bar or settings. File
// notices come from free functions outside the fixture, so tests that look at them clear the old
// ones first. The later tests cover the volume word, its way into the mixer and the save store,
// and the place table that outlives a change of world.
TEST(EngineEvents, SinkAndDebugText)
{
    Fixture f;
    f.engine.emit(event::WamLoaded { "QUELV1.WAM" });
    f.engine.emit(event::PlaceEntered { "QUELV1.WAM", 2 });
    // The empty video prints as None with no wrapper, while the chosen subject below prints as
    // Some(4): the debug text keeps an absent value apart from a present one.
    f.engine.emit(event::LinePlayed { 3, U'a', std::nullopt, 12, true, 2 });
    f.engine.emit(event::SubjectMenu { 512, { 1, 2 }, 4 });
    // The command holds the single byte E9. The expected text has it as the two bytes C3 A9, its
    // UTF-8 form, and puts a backslash before the inner quotes, so game text is converted for the
    // debug text rather than copied raw.
    f.engine.emit(event::Set { "a=\"\xE9\"" });
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> {
        "WamLoaded(\"QUELV1.WAM\")",
        "PlaceEntered { wam: \"QUELV1.WAM\", place: 2 }",
        "LinePlayed { section: 3, letter: 'a', video: None, frames: 12, voice: true, subtitles: 2 }",
        "SubjectMenu { perso: 512, subjects: [1, 2], chosen: Some(4) }",
        "Set(\"a=\\\"\xC3\xA9\\\"\")",
    }));
    // A null sink is a valid state: emit has to check for it before calling, as this event has
    // nowhere to go.
    Fixture quiet;
    quiet.engine.set_event_sink(nullptr);
    quiet.engine.emit(event::GameOver { 1 }); // only logged
}

TEST(EngineClocks, SpinningClockAndScriptClocks)
{
    Fixture f;
    // Two reads at the same frame time give 1000 and 1001, so the clock moves on even while the
    // time stands still. Once the time reaches 1016 the clock gives 1016, without carrying the
    // extra 1 along.
    f.sys->time = 1000;
    EXPECT_EQ(f.engine.spinning_clock(), 1000u);
    EXPECT_EQ(f.engine.spinning_clock(), 1001u);
    f.sys->time = 1016;
    EXPECT_EQ(f.engine.spinning_clock(), 1016u);

    // The rebase takes the 40 already in time1 as an offset, and 1000 ms later the variable reads
    // 40 + 1 = 41. The chapter time had no such start and reads 1.
    f.engine.story().vars.set("time1", 40);
    f.engine.rebase_con_clocks();
    f.sys->time += 1000;
    f.engine.update_con_clocks();
    EXPECT_EQ(f.engine.story().vars.get("time1"), 41);
    EXPECT_EQ(f.engine.story().vars.get("chaptertime"), 1);
    // The value is 232, the low byte of the 1000 ms passed since the rebase. The sys time is 2016
    // by now, and its low byte would be 224.
    EXPECT_EQ(f.engine.story().vars.get("random"), 1000 & 255);
    // The restart moves the base of time1 to now and drops its 40, so 2000 ms later it reads 2.
    // The expected 3 for time2 is the 1000 ms from before the restart plus these 2000.
    f.engine.restart_script_clock();
    f.sys->time += 2000;
    f.engine.update_con_clocks();
    EXPECT_EQ(f.engine.story().vars.get("time1"), 2);
    EXPECT_EQ(f.engine.story().vars.get("time2"), 3); // its base stays, its offset is gone
}

TEST(EngineSwitches, ReadTheCurrentEnhancements)
{
    Fixture f;
    EXPECT_FALSE(f.engine.music_through_ring());
    EXPECT_TRUE(f.engine.cinema_sound_fix());
    EXPECT_EQ(f.engine.current_disc_copy(), std::nullopt);
    // The switches are replaced on sys while the engine lives on. The answers below must follow at
    // once, so the engine may not keep a copy taken when it was built.
    f.sys->enhancements = Options::original_game().enhancements;
    EXPECT_TRUE(f.engine.music_through_ring());
    EXPECT_FALSE(f.engine.cinema_sound_fix());
    // The original switches alone do not turn this one on, unlike the ring music above.
    EXPECT_FALSE(f.engine.hexa_forces_402());
    EXPECT_EQ(f.engine.current_disc_copy(), std::optional<std::uint8_t>(1));
    auto o = Options::original_game();
    EXPECT_FALSE(o.enhancements.arrow_keys || o.enhancements.background_run || o.subtitles);
    EXPECT_TRUE(o.original);
}

TEST(EngineWorld, PathsAndTexts)
{
    Fixture f;
    // A path that is too long is cut to its first 259 characters; it is neither refused nor kept
    // whole.
    f.engine.set_wam_path(std::string(300, 'N'));
    EXPECT_EQ(f.engine.wam_path().size(), 259u);
    f.engine.set_wam_path("quelv1.wam");
    EXPECT_EQ(wam_open_fail_text(f.engine.wam_path()), "Fichier introuvable : wam\\quelv1.wam");
    // The length 5 is given because a view made from the bare literal would stop at the zero byte
    // by itself. The text must end there on its own account, giving "ab" and not "ab" with "cd"
    // behind it.
    EXPECT_EQ(wam_open_fail_text(std::string_view("ab\0cd", 5)), "Fichier introuvable : ab");
    BuildFacts b;
    EXPECT_EQ(startup_logo_error_text(b, "LOGO1.HNM"), "Fichier introuvable : ubb_vue\\logo1.hnm");
    b.logo_folder = "D:\\UBB\\";
    EXPECT_EQ(startup_logo_error_text(b, "LOGO1.HNM"), "Fichier introuvable : D:\\UBB\\logo1.hnm");
}

TEST(EngineWorld, LoadWamWithCompanions)
{
    Fixture f;
    // An entry under a key the new world does not have. If the load added to the map instead of
    // replacing it, the size below would be 4.
    f.engine.world().ambient_centres[99] = { 1, 1, 1 };
    // The name is given in lower case, yet the stored name and the event have it in capitals, so
    // the lookup does not depend on case.
    EXPECT_TRUE(drive(f.sys, f.engine.load_wam("quelv1.wam")));
    EXPECT_EQ(f.engine.world().wam.places.size(), 2u);
    EXPECT_EQ(f.engine.world().wam_name, "QUELV1.WAM");
    EXPECT_EQ(f.engine.world().ambient_centres.size(), 3u);
    EXPECT_EQ(f.engine.world().ambient_centres[1], (quelvara_data::wam::CentrePos { -2.0f, 1.5f, -4.0f }));
    ASSERT_EQ(f.engine.world().place_sprites.size(), 2u);
    EXPECT_EQ(f.engine.world().place_sprites[0].file, "A.SPW");
    EXPECT_EQ(f.engine.world().place_sprites[1].id, 7);
    EXPECT_TRUE(f.engine.world().film_sprites.empty()); // FILM1.TXT is missing: left empty
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")" }));
}

TEST(EngineWorld, SpriteRowsAreReplacedAndHiddenCharactersApplied)
{
    auto files = synthetic_files();
    // The two rows differ only in the fourth number and the file. That number without its sign is
    // the character, so hiding character 8 below reaches the second row and leaves the first
    // shown.
    files->insert("SPRLIST/SPR1.TXT", bytes_of("1 1 0 -7 -1 A.SPW\r\n1 1 0 -8 -1 B.SPW\r\n"));
    files->insert("SPRLIST/FILM1.TXT", bytes_of("1 2 7 F.SPW\r\nfin\r\n"));
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    f.engine.bar().hidden_characters = { 8 };
    EXPECT_TRUE(drive(f.sys, f.engine.load_wam("QUELV1.WAM")));
    ASSERT_EQ(f.engine.world().place_sprites.size(), 2u);
    EXPECT_TRUE(f.engine.world().place_sprites[0].shown);
    EXPECT_FALSE(f.engine.world().place_sprites[1].shown);
    // Hiding changes only the current state. The start state keeps what the list says, so the two
    // flags must not be merged into one.
    EXPECT_TRUE(f.engine.world().place_sprites[1].shown_at_start);
    // The closing "fin" line ends the list and does not become a row of its own.
    ASSERT_EQ(f.engine.world().film_sprites.size(), 1u);
    EXPECT_EQ(f.engine.world().film_sprites[0].name, "F.SPW");
    // The next world replaces the rows: it has no place list, and its film
    // list (the same file) is read anew rather than added.
    files->insert("WAM/QUELV2.WAM", two_place_wam(""));
    // The list now holds the row read before and this stale one. A load that added its rows would
    // end with three; clearing first leaves one.
    f.engine.world().film_sprites.push_back({ "OLD.SPW", 1, 1, 1 });
    EXPECT_TRUE(drive(f.sys, f.engine.load_wam("QUELV2.WAM")));
    EXPECT_TRUE(f.engine.world().place_sprites.empty());
    EXPECT_EQ(f.engine.world().film_sprites.size(), 1u);
}

TEST(EngineWorld, MissingWorld)
{
    // With fix_any_disc on: false at once, and no box; with fix_file_notices
    // on too, the file is told in the program's notice, named as the box
    // names it.
    for (bool notices : { false, true }) {
        // Notices are held outside the fixture, so one left by an earlier round or test would be
        // taken here as this round's.
        quelvara_base::clear_notices();
        Fixture on;
        on.sys->enhancements.fixes.set(BugFix::FileNotices, notices);
        on.engine.set_wam_path("none.wam");
        EXPECT_FALSE(drive(on.sys, on.engine.load_wam("NONE.WAM")));
        // Not finding the world is told by the false result alone: no WamLoaded and no ErrorBox
        // reaches the sink in either round.
        EXPECT_TRUE(on.events->empty());
        auto const notice = quelvara_base::take_notice();
        EXPECT_EQ(notice.has_value(), notices);
        if (notice) {
            EXPECT_EQ(notice->file, "wam\\none.wam");
            EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotFound);
        }
    }
    // With fix_any_disc off and fix_file_notices on: the notice rather
    // than the box, and no frame waits for the player.
    {
        quelvara_base::clear_notices();
        Fixture told;
        told.sys->enhancements.fixes.set(BugFix::AnyDisc, false);
        told.engine.set_wam_path("none.wam");
        EXPECT_FALSE(drive(told.sys, told.engine.load_wam("NONE.WAM"), 1));
        EXPECT_TRUE(told.events->empty());
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text(), "wam\\none.wam: not found. Check the game's disc or folder, or install the game again.");
    }
    // With both off: the original's error box with the WAM path buffer.
    // The box waits for Enter; the load then gives false and the game goes on.
    quelvara_base::clear_notices();
    Fixture off;
    off.sys->enhancements.fixes.set(BugFix::AnyDisc, false);
    off.sys->enhancements.fixes.set(BugFix::FileNotices, false);
    off.engine.set_wam_path("none.wam");
    // Empty means the load is still running, which a plain bool could not tell from a load that
    // ended with false. The loop relies on this while the box is open.
    std::optional<bool> loaded;
    // Turns the load into a task without a result and stores the result on the side. The coroutine
    // reaches its captures through this lambda object, so the lambda has to outlive the runner;
    // declared before it, it is destroyed after it.
    auto wrapper = [&](Task<bool> inner) -> Task<void> { loaded = co_await std::move(inner); };
    sys::Runner runner(off.sys, wrapper(off.engine.load_wam("NONE.WAM")));
    int frames = 0;
    // The first step shows the box and returns true, so the body runs once and queues Enter. The
    // second step takes the key, ends the task and returns false before frames is raised again,
    // which leaves it at 1. The bound of 20 keeps a box that never closes from hanging the test.
    for (; frames < 20 && runner.step(off.sys->time + 16); ++frames) {
        EXPECT_FALSE(loaded.has_value());
        off.sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Enter)));
    }
    EXPECT_EQ(frames, 1); // shown in the first frame, closed in the second
    EXPECT_EQ(loaded, false);
    EXPECT_EQ(texts(*off.events), (std::vector<std::string> { "ErrorBox(\"Fichier introuvable : wam\\\\none.wam\")" }));
    EXPECT_FALSE(quelvara_base::take_notice());
}

TEST(EngineWorld, ACutWorldIsRefusedAndToldWithTheFixOn)
{
    // The second world cut inside its second place, after the first world
    // was loaded whole.
    ByteVec const whole = two_place_wam();
    // The first 60 bytes hold the first place whole and break off within the second, so both ways
    // of reading have something to show.
    ByteVec const cut(whole.begin(), whole.begin() + 60);
    for (bool notices : { true, false }) {
        SCOPED_TRACE(notices ? "fix on" : "fix off");
        quelvara_base::clear_notices();
        auto files = synthetic_files();
        files->insert("WAM/QUELV2.WAM", cut);
        Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
        f.sys->enhancements.fixes.set(BugFix::FileNotices, notices);
        // A whole world goes in first, so that the refusal below can be seen to leave a loaded
        // world untouched and not just an empty one.
        ASSERT_TRUE(drive(f.sys, f.engine.load_wam("QUELV1.WAM")));
        f.engine.set_wam_path("quelv2.wam");
        bool const loaded = drive(f.sys, f.engine.load_wam("QUELV2.WAM"));
        auto const notice = quelvara_base::take_notice();
        if (notices) {
            // Refused: the world it replaced stays, and the notice says where the file ends.
            EXPECT_FALSE(loaded);
            // The new file has to be checked before the current world is given up. A load that
            // cleared or overwrote it first would leave neither world usable.
            EXPECT_EQ(f.engine.world().wam_name, "QUELV1.WAM");
            EXPECT_EQ(f.engine.world().wam.places.size(), 2u);
            EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")" }));
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->file, "wam\\quelv2.wam");
            EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Cut);
            // Places are counted from 0 here: "place 1 of 2" is the second and last one.
            EXPECT_EQ(notice->detail, "the file ends inside place 1 of 2");
        } else {
            // The original reads what the bytes hold as a smaller world and says nothing.
            EXPECT_TRUE(loaded);
            EXPECT_EQ(f.engine.world().wam_name, "QUELV2.WAM");
            // Only the first place survives. Its zones and the names come out empty rather than
            // failing the load.
            ASSERT_EQ(f.engine.world().wam.places.size(), 1u);
            EXPECT_TRUE(f.engine.world().wam.places[0].zones.empty());
            EXPECT_TRUE(f.engine.world().wam.names.empty());
            EXPECT_EQ(texts(*f.events),
                (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")", "WamLoaded(\"QUELV2.WAM\")" }));
            EXPECT_FALSE(notice);
        }
    }
}

TEST(EngineWorld, NamesLeavingTheGameFolderAreNotRead)
{
    auto files = synthetic_files();
    files->insert("WAM/QUELV1.WAM", two_place_wam("..\\..\\X.TXT"));
    // The file is really there, and the read of "x.txt" further down finds it. The refusals before
    // that read therefore come from the form of the name, not from a missing file.
    files->insert("X.TXT", bytes_of("outside"));
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    // A companion name that is refused does not fail the world: the load gives true and only the
    // sprite list stays empty.
    EXPECT_TRUE(drive(f.sys, f.engine.load_wam("QUELV1.WAM")));
    EXPECT_TRUE(f.engine.world().place_sprites.empty());
    EXPECT_FALSE(drive(f.sys, f.engine.read("/etc/passwd")));
    EXPECT_FALSE(drive(f.sys, f.engine.read("C:\\X.TXT")));
    EXPECT_TRUE(drive(f.sys, f.engine.read("x.txt")));
    // Refused are an empty name, a leading separator, and a path part that is just "." or "..".
    // Both slash directions have to count as separators, or "a\.\b" would pass as one harmless
    // part.
    for (auto bad : { "", "..", "a/../b", "a\\.\\b", "/x", "\\x" })
        EXPECT_FALSE(stays_in_game_folder(bad)) << bad;
    // The dots in "a..b" belong to a longer part, so a plain search for ".." in the name would
    // refuse too much.
    for (auto good : { "WAM\\QUELV1.WAM", "a..b", "SPRLIST/X.TXT" })
        EXPECT_TRUE(stays_in_game_folder(good)) << good;
}

TEST(EngineWorld, NewGame)
{
    Fixture f;
    // Leftovers of an earlier game: the two objects and the turned view must be gone after the
    // start, not merely added to.
    f.engine.bar().inventory = { 5, 6 };
    f.engine.set_view(1.0f, 2.0f);
    EXPECT_TRUE(drive(f.sys, f.engine.new_game(f.scripts, false)));
    EXPECT_EQ(f.engine.bar().inventory, (std::vector<std::int32_t> { 257 }));
    // The first place is only requested here. No PlaceEntered follows in the events below, since
    // entering it is left to the game step.
    EXPECT_EQ(f.engine.location().pending, std::optional<std::uint16_t>(1));
    EXPECT_TRUE(f.engine.location().arrival_from_departure);
    EXPECT_EQ(f.engine.view().view_yaw, 0.0f);
    EXPECT_EQ(f.engine.view().view_pitch, 0.0f);
    EXPECT_EQ(f.engine.story().chapter, 1u);
    EXPECT_EQ(f.engine.location().departure_view, 1);
    EXPECT_EQ(f.scripts.script().sections.size(), 1u);
    EXPECT_EQ(f.scripts.names().names.size(), 4u);
    // The order is part of the check: the world is loaded first, then the script's start command
    // runs, and the chapter is reported last.
    EXPECT_EQ(texts(*f.events),
        (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")", "Set(\"x=1\")", "ChapterLoaded(1)" }));
}

TEST(EngineWorld, NewGameWithoutWorld)
{
    auto files = std::make_shared<quelvara_data::MemFiles>();
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    // With no files at all the start gives up with false and sends no event, so a caller has to
    // look at the result.
    EXPECT_FALSE(drive(f.sys, f.engine.new_game(f.scripts, false)));
    EXPECT_TRUE(f.events->empty());
}

TEST(EngineWorld, SlowLoaderIsAwaitedFrameByFrame)
{
    auto sys = sys::Sys::create(audio::Mixer());
    auto loader = std::make_shared<SlowLoader>(sys);
    // The engine is built by hand here because the loader has to be handed to its constructor.
    Engine engine(sys, synthetic_game(), loader);
    auto bytes = drive(sys, engine.read("SCENAR\\VARIAS.CON"));
    EXPECT_TRUE(bytes);
    // The three frames of waiting belong to one request: the read resumes the fetch it began and
    // does not ask again each frame.
    EXPECT_EQ(loader->fetched, 1u);
    EXPECT_EQ(sys->frame_count, 3u);
}


TEST(EngineWorld, NestedChapterLoadsStopAtTheirDepth)
{
    Fixture f;
    // The depth counts living holders, so they are kept in this vector. Left to end with each
    // round of the loop, they would bring the depth back to 0 and the limit would not be reached.
    std::vector<Engine::ChapterNesting> held;
    for (int i = 0; i < Engine::kMaxChapterNesting; ++i) {
        auto n = f.engine.enter_chapter_load(i);
        ASSERT_TRUE(n);
        // The emptied holder n is destroyed at the end of the round. Moving has to take the count
        // with it, otherwise each round would count down again and the check after the loop would
        // fail.
        held.push_back(std::move(*n));
    }
    EXPECT_FALSE(f.engine.enter_chapter_load(99));
    // A chapter load at that depth is dropped: no script, no event.
    drive(f.sys, [&]() -> Task<bool> {
        co_await f.scripts.chapter_loaded(f.engine, 1, false);
        co_return true;
    }());
    EXPECT_TRUE(f.events->empty());
    // Destroying the holders is what frees the levels. The depth must come back to exactly 0, and
    // the new game below proves that chapters load again.
    held.clear();
    EXPECT_EQ(f.engine.chapter_depth(), 0);
    EXPECT_TRUE(drive(f.sys, f.engine.new_game(f.scripts, false)));
    EXPECT_EQ(f.events->size(), 3u); // the world, the /INIT Set command and the chapter
}

TEST(EngineSettings, StoredValuesAndDefaults)
{
    Fixture f;
    auto original = Options::original_game().enhancements;
    // With nothing stored the word given here is used. Its low byte 0x40 is the master volume, 64.
    f.engine.load_settings(0x6E6E6E40, original, false);
    EXPECT_EQ(f.engine.settings().volume_word, 0x6E6E6E40u);
    EXPECT_EQ(f.engine.mixer().master(), 0x40);
    EXPECT_FALSE(f.engine.settings().subtitles);

    Settings stored;
    stored.volumes = 0x01020364;
    stored.subtitles = true;
    stored.orvi3d_mode2 = true;
    ASSERT_TRUE(Settings::save(stored, f.engine.save_store()));
    // Now a stored word exists and wins over the one passed in: the low byte of 0x01020364 is
    // 0x64, so the master is 100 and not the default 127.
    f.engine.load_settings(kDefaultVolumeWord, original, false);
    EXPECT_EQ(f.engine.settings().volume_word, 0x01020364u);
    EXPECT_EQ(f.engine.mixer().master(), 100);
    EXPECT_TRUE(f.engine.settings().subtitles);
    EXPECT_TRUE(f.engine.settings().orvi3d_mode2);
    EXPECT_EQ(f.sys->enhancements, original); // the given switches stay
    f.engine.original_start_values();
    EXPECT_EQ(f.engine.mixer().master(), 127);
}

TEST(EngineSettings, CommitSoundVolumes)
{
    struct Case {
        std::uint32_t word;
        std::uint8_t master;
        std::uint8_t music;
        std::uint8_t effects;
        std::uint8_t voices;
        std::uint8_t new_sound;
    };
    // From the low byte up the word holds master, music, effects and voices: 0x01020364 gives 100,
    // 3, 2 and 1. The new sound follows the effects byte, 2. In the third row the settings keep
    // music 180 and effects 200 in full, while the voices byte 255 comes out as 127.
    Case const cases[] = {
        { 0x6E6E6E7F, 127, 110, 110, 110, 110 },
        { 0x01020364, 100, 3, 2, 1, 2 },
        { 0xFFC8B4A0, 127, 180, 200, 127, 127 }, // above 127: capped where the mixer takes it
        { 0x00000000, 0, 0, 0, 0, 0 },
    };
    for (auto const& c : cases) {
        Fixture f;
        audio::Pcm pcm { std::make_shared<std::vector<std::int16_t>>(100, 0), 22050, 1 };
        // The sound starts at volume 50, a value no row expects, so the check below can only pass
        // if the commit reached the sound already playing.
        f.engine.music().timer().new_sound_voice = f.engine.mixer().play(pcm, true, 50, -20);
        f.engine.commit_sound_volumes(c.word);
        EXPECT_EQ(f.engine.settings().volume_word, c.word);
        EXPECT_EQ(f.engine.mixer().master(), c.master) << std::hex << c.word;
        EXPECT_EQ(f.engine.settings().music_full_level, c.music);
        EXPECT_EQ(f.engine.settings().music_restore_level, c.music);
        EXPECT_EQ(f.engine.settings().effects_volume, c.effects);
        EXPECT_EQ(f.engine.settings().voices_volume, c.voices);
        auto playing = f.engine.mixer().voice_volume(*f.engine.music().timer().new_sound_voice);
        ASSERT_TRUE(playing);
        EXPECT_EQ(playing->first, c.new_sound);
        EXPECT_EQ(playing->second, -20); // the pan stays
    }

    Fixture f;
    f.engine.commit_sound_volumes(0x10203040);
    audio::Pcm pcm { std::make_shared<std::vector<std::int16_t>>(100, 0), 22050, 1 };
    f.engine.music().timer().new_sound_voice = f.engine.mixer().play(pcm, true, 5, 30);
    // Neither 7 nor 9 is a value the start values write. The restore level must stay 7, although a
    // commit sets it along with the full level, while the settings byte must go back to 0.
    f.engine.settings().music_restore_level = 7;
    f.engine.settings().settings_byte = 9;
    f.engine.original_start_values();
    EXPECT_EQ(f.engine.settings().volume_word, kDefaultVolumeWord);
    EXPECT_EQ(f.engine.mixer().master(), 127);
    EXPECT_EQ(f.engine.settings().music_full_level, 110);
    EXPECT_EQ(f.engine.settings().music_restore_level, 7);
    EXPECT_EQ(f.engine.settings().effects_volume, 110);
    EXPECT_EQ(f.engine.settings().voices_volume, 110);
    EXPECT_EQ(f.engine.settings().settings_byte, 0);
    // The running sound is brought from 5 to the start volume 110 as well, and its pan of 30 is
    // kept.
    EXPECT_EQ(f.engine.mixer().voice_volume(*f.engine.music().timer().new_sound_voice), std::pair(std::uint8_t(110), std::int8_t(30)));
    // A new sound that has ended is left alone.
    f.engine.mixer().stop(*f.engine.music().timer().new_sound_voice);
    // The timer still holds the handle of the ended sound, so the commit has to cope with a voice
    // the mixer no longer plays and must not start it again.
    f.engine.commit_sound_volumes(0x01010101);
    EXPECT_FALSE(f.engine.mixer().is_playing(*f.engine.music().timer().new_sound_voice));
}

TEST(EngineSettings, SaveSettingsKeepsTheOtherKeys)
{
    Fixture f;
    // Nothing stored: the defaults with the engine's values.
    f.engine.settings().subtitles = true;
    f.engine.settings().volume_word = 0x01020304;
    ASSERT_TRUE(f.engine.save_settings());
    auto first = Settings::load(f.engine.save_store());
    ASSERT_TRUE(first);
    Settings expected;
    expected.subtitles = true;
    expected.volumes = 0x01020304;
    EXPECT_EQ(*first, expected);

    // Full screen, graphics and the switched-off logo switch are values this test gives only to
    // the store. A save that wrote a fresh record would reset them.
    Settings stored;
    stored.fullscreen = true;
    stored.graphics = Graphics::Hd;
    stored.fixes.set(BugFix::StartupLogos, false);
    stored.subtitles = true;
    ASSERT_TRUE(Settings::save(stored, f.engine.save_store()));
    f.engine.settings().subtitles = false;
    f.engine.settings().orvi3d_mode2 = true;
    f.engine.settings().volume_word = 0x6E6E6E40;
    f.engine.settings().music_on_disk = 0x5;
    ASSERT_TRUE(f.engine.save_settings());
    // Just these four values may differ from the record stored before. Comparing whole records
    // also catches a key that the save changed by mistake.
    stored.subtitles = false;
    stored.orvi3d_mode2 = true;
    stored.volumes = 0x6E6E6E40;
    stored.music_on_disk = 0x5;
    EXPECT_EQ(Settings::load(f.engine.save_store()), stored);
}

// An --original run plays at the original's start volumes: saving another
// setting (the subtitles switch of the options menu) leaves the stored
// volumes as they were, and volumes the player applies are stored.
TEST(EngineSettings, OriginalStartVolumesAreNotStored)
{
    Fixture f;
    Settings stored;
    stored.volumes = 0x01020364;
    ASSERT_TRUE(Settings::save(stored, f.engine.save_store()));
    f.engine.load_settings(kDefaultVolumeWord, Options::original_game().enhancements, false);
    // The engine now plays at the default word while the store still holds 0x01020364. From here
    // on the two differ on purpose.
    f.engine.original_start_values();
    EXPECT_EQ(f.engine.settings().volume_word, kDefaultVolumeWord);
    f.engine.settings().subtitles = false;
    // The save writes the new subtitles value but not the volume word in use. Writing the settings
    // out as they stand would replace the player's volumes with the start ones.
    ASSERT_TRUE(f.engine.save_settings());
    auto kept = Settings::load(f.engine.save_store());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->volumes, 0x01020364u);
    EXPECT_FALSE(kept->subtitles);

    // A commit is the player's own choice and makes the word count for saving again, so the next
    // save stores it.
    f.engine.commit_sound_volumes(0x10203040);
    ASSERT_TRUE(f.engine.save_settings());
    EXPECT_EQ(Settings::load(f.engine.save_store())->volumes, 0x10203040u);
}

TEST(EngineWorld, PlaceTableGrowsAndKeepsSurplusEntries)
{
    using quelvara_data::wam::Place;
    using quelvara_data::wam::Transition;
    // The yaw is set to 1.5 so that the 0 expected for entries that do not exist cannot come from
    // a recorded exit.
    auto exit = [](std::string film, std::uint16_t target) {
        Transition t;
        t.film = std::move(film);
        t.target = target;
        t.yaw = 1.5f;
        return t;
    };
    auto place = [](std::vector<Transition> exits) {
        Place p;
        p.transitions = std::move(exits);
        return p;
    };

    Fixture f;
    EXPECT_TRUE(drive(f.sys, f.engine.load_wam("QUELV1.WAM")));
    ASSERT_EQ(f.engine.world().place_table.size(), 2u);
    EXPECT_EQ(f.engine.place_table_entry(0, 0).film, "T1.HNM");
    EXPECT_EQ(f.engine.place_table_entry(1, 0).target, 1);

    // A world of three places, the first with two exits.
    f.engine.world().wam.places = { place({ exit("A.HNM", 7), exit("B.HNM", 8) }), place({}), place({ exit("C.HNM", 9) }) };
    f.engine.record_place_table();
    // Then a world of one place with one exit.
    f.engine.world().wam.places = { place({ exit("D.HNM", 4) }) };
    f.engine.record_place_table();

    struct Case {
        std::size_t row;
        std::size_t col;
        std::string film;
        std::uint16_t target;
    };
    Case const cases[] = {
        { 0, 0, "D.HNM", 4 },  // copied over
        { 0, 1, "B.HNM", 8 },  // surplus of the larger world stays
        { 1, 0, "T2.HNM", 1 }, // from the first world, never overwritten since
        { 2, 0, "C.HNM", 9 },
        { 2, 1, "", 0 },       // no such entry
        { 3, 0, "", 0 },       // no such row
    };
    for (auto const& c : cases) {
        // Rows are places and columns are exits. A row or column past the end gives an empty
        // transition instead of reading outside the table.
        auto t = f.engine.place_table_entry(c.row, c.col);
        EXPECT_EQ(t.film, c.film) << c.row << "," << c.col;
        EXPECT_EQ(t.target, c.target) << c.row << "," << c.col;
        if (c.film.empty()) {
            EXPECT_EQ(t.yaw, 0.0f);
        }
    }
    // Still the three rows of the largest world, and asking for row 3 above did not add one.
    EXPECT_EQ(f.engine.world().place_table.size(), 3u);
}

} // namespace engine_test
