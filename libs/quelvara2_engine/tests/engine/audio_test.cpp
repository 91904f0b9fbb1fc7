// The game-2 engine's sound: music copies and their please-wait pause, disc
// requests, the sound table and the effects voice, the music ring as the
// engine opens and refills it over the generated game, and the place sounds
// (view entry, scheduling, film glide and the four-file limit).
#include "quelvara2_engine/engine/engine.h"

#include "../fixture.h"
#include "engine_fixture.h"

#include "quelvara2_engine/game_random.h"

#include "quelvara2_data/edition.h"
#include "quelvara_formats/build_id.h"
#include "quelvara_test_support/g2_world.h"
#include "quelvara_test_support/q2_world_writer.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <numbers>
#include <thread>

namespace engine_audio_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
using quelvara2_engine::engine::testing::Installation;
using quelvara_testing::warnings_while;
namespace fx = quelvara_test_support::q2;

// A quarter turn in radians, about 1.5708. It is the first angle given to enter_view throughout
// these tests, with 0 as the second.
constexpr float kAhead = std::numbers::pi_v<float> / 2.0f;

// Log checks look for a part of the captured text, so prefixes and other lines logged in the same
// call do not matter.
bool contains(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A file of `size` bytes (not decodable: only its size counts).
fx::Bytes sized(std::size_t size) { return fx::Bytes(size, 0x5A); }

// A decodable mono APC sound of `samples` samples.
fx::Bytes apc_sound(std::uint32_t samples)
{
    // The data after the header takes one byte for two samples, rounded up: 100 samples give 50
    // bytes, 5 samples give 3.
    auto out = hnm6_writer::apc_header(samples, 22050, 0, 0, false);
    out.resize(out.size() + (samples + 1) / 2, 0x11);
    return out;
}

// The engine over a made-up installation with a store holding no copies.
using Game = quelvara2_engine::engine::testing::StoredGame;

// Reads the entry back from the store and not from the engine's set, so the tests see what was
// really saved. "(none)" keeps a missing entry apart from an empty one.
std::string copies_entry(quelvara_engine::MemStore const& store)
{
    auto bytes = store.read(kCopiesEntry);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
}

// ---- Music copies ----

TEST(Q2MusicCopies, FramesFollowTheSizeInStarted256KiB)
{
    struct Case {
        std::uint64_t size;
        std::uint32_t frames;
    };
    // Two frames for each started block of 262,144 bytes: 262,145 bytes start a second block and
    // give 4. Only an empty file gives 0.
    Case const cases[] = { { 0, 0 }, { 1, 2 }, { 262144, 2 }, { 262145, 4 }, { 524288, 4 }, { 524289, 6 } };
    for (auto const& c : cases)
        EXPECT_EQ(copy_frames(c.size), c.frames) << c.size;
}

TEST(Q2MusicCopies, NamesOfALoadmusikList)
{
    struct Case {
        std::string text;
        std::vector<std::string> names;
        bool warned;
    };
    // A one-character item is padded with a zero and letters are lowered, so "B" gives muzik0b. A
    // closing bracket or a line break ends the list. An item with a letter is kept but warned
    // about, while one with a space or a path is dropped and its neighbours stay.
    Case const cases[] = {
        { "3,15", { "muzik03", "muzik15" }, false },
        { "7)", { "muzik07" }, false },
        { "12,5\nignored", { "muzik12", "muzik05" }, false },
        { "", {}, false },
        { "3a", { "muzik3a" }, true },
        { "B", { "muzik0b" }, true },
        // Items that would name a path outside the music folder go.
        { "muzik../x", {}, true },
        { "3,../../save/x,15", { "muzik03", "muzik15" }, true },
        { "3, 4", { "muzik03" }, true },
    };
    for (auto const& c : cases) {
        std::vector<std::string> names;
        // The names leave the lambda by reference, because warnings_while returns the captured
        // log.
        auto const warnings = warnings_while([&] { names = copy_names(c.text); });
        EXPECT_EQ(names, c.names) << c.text;
        // The warning quotes the whole list and not just the bad item.
        EXPECT_EQ(contains(warnings, "Erreur CopyMusikToDrive(char*): " + c.text), c.warned) << c.text;
    }
}

TEST(Q2MusicCopies, LoadmusikCountsThePiecesAndPausesForTheirSize)
{
    Game g;
    // The two sizes lie on either side of the 256 KiB border, so the pieces cost 2 and 4 frames.
    g.disc["datas_q2/apc/music/muzik03.apc"] = sized(262144);
    g.disc["datas_q2/apc/music/muzik15.apc"] = sized(262145);
    g.disc["datas_q2/apc/music/muzik20.apc"] = sized(0);
    auto e = g.engine();
    EXPECT_TRUE(e->audio().media.copies.empty()); // the store has no entry, the installation no copies

    // The result tells whether the call caused a pause, not whether a piece was copied: the empty
    // muzik20 below returns false and is still recorded.
    EXPECT_TRUE(e->copy_music("3,15"));
    EXPECT_EQ(e->audio().media.wait_frames, 2u + 4u);
    EXPECT_EQ(copies_entry(*g.store), "muzik03\nmuzik15\n");
    // Pieces already copied cost nothing; an empty file counts without a pause.
    EXPECT_FALSE(e->copy_music("15,3"));
    EXPECT_FALSE(e->copy_music("20"));
    // Still the 6 frames of the first call: no pass has run to use them up, and the two later
    // calls add nothing.
    EXPECT_EQ(e->audio().media.wait_frames, 6u);
    EXPECT_EQ(copies_entry(*g.store), "muzik03\nmuzik15\nmuzik20\n");

    // A piece missing on the disc is logged and stays uncopied.
    std::string warnings = warnings_while([&] { EXPECT_FALSE(e->copy_music("42")); });
    EXPECT_TRUE(contains(warnings, "impossible d'ouvrir le fichier muzik42.apc (CD 1)")) << warnings;
    EXPECT_FALSE(e->audio().media.copies.contains("muzik42"));

    // muzik42 was not copied, so naming it here changes nothing; muzik03 leaves the set and the
    // stored entry together.
    e->delete_copies("3,42");
    EXPECT_EQ(copies_entry(*g.store), "muzik15\nmuzik20\n");
    // The entry is read back when a store is given.
    auto again = g.engine();
    EXPECT_EQ(again->audio().media.copies, (std::set<std::string, std::less<>> { "muzik15", "muzik20" }));
}

TEST(Q2MusicCopies, TheRecordListsTheNamesInByteOrder)
{
    Game g;
    g.disc["datas_q2/apc/music/muzik03.apc"] = sized(10);
    g.disc["datas_q2/apc/music/muzik15.apc"] = sized(10);
    auto e = g.engine();
    // The pieces are loaded in the order 15, 3, so the sorted entry below cannot come from the
    // order of loading.
    e->run_command("(LOADMUSIK=15)");
    e->run_command("(LOADMUSIK=3)");
    EXPECT_EQ(copies_entry(*g.store), "muzik03\nmuzik15\n");
    // Reading is more lenient than writing: spaces around a name, carriage returns and blank lines
    // are dropped.
    EXPECT_EQ(Media::parse_copies(fx::bytes_of(" muzik15 \r\n\r\nmuzik03\n")), (std::set<std::string, std::less<>> { "muzik03", "muzik15" }));
}

TEST(Q2MusicCopies, WithoutAStoreEveryPieceCountsAsMade)
{
    Game g;
    g.disc["datas_q2/apc/music/muzik03.apc"] = sized(10);
    // No set_store call follows, and that is the condition under test. With a store and no record,
    // the same 10-byte file would cost 2 frames.
    auto e = g.started();
    EXPECT_EQ(e->audio().media.copies.size(), 100u);
    EXPECT_FALSE(e->copy_music("3"));
    EXPECT_EQ(e->audio().media.wait_frames, 0u);
}

TEST(Q2MusicCopies, InstalledCopiesCountWhenTheStoreHasNoRecord)
{
    Game g;
    // Installed names match whatever their case and are kept in lower case without the extension.
    // The empty muzik08 does not count as a copy.
    g.install["music/MUZIK07.APC"] = sized(5);
    g.install["music/muzik08.apc"] = sized(0);
    auto e = g.engine();
    EXPECT_EQ(e->audio().media.copies, (std::set<std::string, std::less<>> { "muzik07" }));
}

// A store whose writes fail.
class FullStore final : public quelvara_engine::SaveStore {
public:
    // No value here means that the store has no record, which is not the same as an empty record.
    std::optional<quelvara_engine::ByteVec> read(std::string_view) const override { return std::nullopt; }
    quelvara_engine::Written write(std::string_view name, std::span<const std::uint8_t>) override
    {
        // The error carries the entry's name, which the test expects to find in the log.
        return std::unexpected(quelvara_engine::WriteError { std::string(name), "No space left on device" });
    }
    void remove(std::string_view) override { }
    std::vector<std::string> list() const override { return {}; }
};

TEST(Q2MusicCopies, AFailedRecordWriteIsLogged)
{
    Game g;
    g.disc["datas_q2/apc/music/muzik03.apc"] = sized(10);
    auto e = g.started();
    // Until this call every piece counts as copied. The new store has no record and the
    // installation no copies, so muzik03 has to be copied again and the write is reached.
    e->set_store(std::make_shared<FullStore>());
    std::string warnings = warnings_while([&] { EXPECT_TRUE(e->copy_music("3")); });
    EXPECT_TRUE(contains(warnings, "music_copies.txt: could not be written")) << warnings;
    // The copy stays known in memory although its record could not be saved, so the game goes on
    // as if it had been.
    EXPECT_TRUE(e->audio().media.copies.contains("muzik03"));
}

// The script sets MYVAR right after LOADMUSIK, so the variable shows whether the script has gone
// past the pause.
TEST(Q2MusicCopies, ThePauseHoldsTheScriptUntilItsLastFrame)
{
    Game g;
    g.install["scenar/chapi000.con"] = fx::chapter_script(
        { "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/set (LOADMUSIK=3)", "/set (MYVAR=7)", "/FININIT", "/1" });
    // 300,000 bytes start two blocks of 256 KiB, which gives the 4 frames expected below.
    g.disc["datas_q2/apc/music/muzik03.apc"] = sized(300000);
    auto e = g.boot();
    // The store must be set before the game starts, because start_new_game already runs the INIT
    // part. Without a store LOADMUSIK would cause no pause.
    e->set_store(g.store);
    ASSERT_TRUE(e->start_new_game().has_value());
    EXPECT_EQ(e->audio().media.wait_frames, 4u);
    EXPECT_NE(e->script_var_or_lent("MYVAR"), 7);
    // Each pass uses up one frame. The script resumes within the fourth, as MYVAR is 7 straight
    // after the loop with no further pass.
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        EXPECT_TRUE(e->audio().media.wait_frames != 0);
        e->pass(std::nullopt);
    }
    EXPECT_EQ(e->audio().media.wait_frames, 0u);
    EXPECT_FALSE(e->audio().media.wait_page);
    EXPECT_EQ(e->script_var_or_lent("MYVAR"), 7);
}

// ---- Disc requests ----

TEST(Q2Discs, AMissingDiscIsAskedFor)
{
    Game g;
    auto e = g.engine();
    // Disc 1 is at hand, so the call succeeds and leaves no request. For disc 3 the call returns
    // false and keeps the number in asked_disc.
    EXPECT_TRUE(e->ask_disc(1));
    EXPECT_FALSE(e->audio().media.disc_asked);
    EXPECT_FALSE(e->ask_disc(3));
    EXPECT_TRUE(e->audio().media.disc_asked);
    EXPECT_EQ(e->audio().media.asked_disc, 3);
}

// ---- The sound table and the effects voice ----

TEST(Q2Sounds, TheTableLoadsANameOnceAndReportsFailures)
{
    Game g;
    g.disc["datas_q2/apc/a.apc"] = apc_sound(100);
    g.disc["datas_q2/apc/bad.apc"] = sized(10);
    auto e = g.engine();
    // Empties the event queue, so that the single Sound event counted below can only come from the
    // two loads of a.apc.
    e->take_events();
    auto const a = e->sound_load("a.apc");
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(e->sound_load("a.apc"), a);
    EXPECT_EQ(events_of<event::Sound>(*e).size(), 1u); // loaded once

    struct Case {
        std::string name;
        std::uint64_t positional;
        bool error_line;
    };
    // A positional value of 1 silences the error line but does not change the result: the load
    // still gives kNoSound.
    Case const cases[] = {
        { "missing.apc", 0, true },
        { "missing.apc", 1, false },
        { "bad.apc", 0, true },
        { "bad.apc", 1, false },
        { "../a.apc", 0, true },
    };
    for (auto const& c : cases) {
        // Starts as 0, which is a valid slot, so kNoSound can only come from the call.
        std::uint32_t slot = 0;
        auto warnings = warnings_while([&] { slot = e->table_load(c.name, c.positional, 0); });
        EXPECT_EQ(slot, kNoSound) << c.name;
        EXPECT_EQ(contains(warnings, "### ERREUR lecture impossible fichier : " + c.name), c.error_line) << c.name << warnings;
    }
    // The emptied slot stays empty: the next sound takes slot 1.
    g.disc["datas_q2/apc/b.apc"] = apc_sound(10);
    auto const e2 = g.engine();
    EXPECT_EQ(e2->table_load("a.apc", 0, 0), 0u);
    EXPECT_EQ(e2->table_load("missing.apc", 0, 0), kNoSound);
    EXPECT_EQ(e2->table_load("b.apc", 0, 0), 1u);
}

TEST(Q2Sounds, AFullTableEndsTheGameAndReusesSlotZero)
{
    Game g;
    // Makes 51 files for a table of 50 slots. s0 to s49 fill slots 0 to 49 in order, and s50 finds
    // none free.
    for (int k = 0; k <= 50; ++k)
        g.disc[fmt::format("datas_q2/apc/s{}.apc", k)] = apc_sound(4);
    auto e = g.engine();
    for (std::uint32_t k = 0; k < 50; ++k)
        ASSERT_EQ(e->table_load(fmt::format("s{}.apc", k), 0, 0), k);
    // The overflow is reported as a Fatal event and the call still returns a usable slot: slot 0,
    // whose sound s0.apc is replaced by s50.apc.
    EXPECT_EQ(e->table_load("s50.apc", 0, 0), 0u);
    ASSERT_TRUE(e->audio().places.sound_table[0].has_value());
    EXPECT_EQ(e->audio().places.sound_table[0]->name, "s50.apc");
    auto fatal = events_of<event::Fatal>(*e);
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0].text, "find_free_sound: Sound overflow");
}

TEST(Q2Sounds, PlayingAndFreeingOnTheEffectsVoice)
{
    Game g;
    g.disc["datas_q2/apc/sound001.apc"] = apc_sound(20000);
    auto e = g.engine();
    struct Case {
        std::uint32_t slot;
        std::string warning;
    };
    // Slot 50 is the first past the table. kNoSound is the largest unsigned 32-bit number, so it
    // prints as 4294967295. Both are refused with a warning and leave the voice silent.
    Case const cases[] = { { 50, "QvlSound_play:ID_son invalide:50" }, { kNoSound, "QvlSound_play:ID_son invalide:4294967295" } };
    for (auto const& c : cases) {
        auto warnings = warnings_while([&] { e->sound_play(c.slot, kEffectsVoice); });
        EXPECT_TRUE(contains(warnings, c.warning)) << warnings;
        EXPECT_FALSE(e->voices().is_playing(kEffectsVoice));
    }
    // Drops the events so far, so that the one Sound event below belongs to the NEWSOUND command.
    e->take_events();
    e->run_command("(NEWSOUND=1)");
    EXPECT_TRUE(e->voices().is_playing(kEffectsVoice));
    auto sounds = events_of<event::Sound>(*e);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].name, "sound001.apc");
    EXPECT_EQ(sounds[0].voice, 2);
    // The effects level: the table entry of the scaled level.
    EXPECT_EQ(e->voices().with_mixer([](quelvara2_engine::sound::Mixer& m) { return m.voice(kEffectsVoice)->attenuation; }), 0);
    // Level 0 gives the lowest attenuation, -10000, which is silence. With level 64 and scale 128
    // the expected table index is 64 × 128 / 256 = 32.
    e->audio_mut().effects_volume = 0;
    EXPECT_EQ(e->fx_attenuation(), -10000);
    e->audio_mut().effects_volume = 64;
    e->audio_mut().music.scale = 128;
    EXPECT_EQ(e->fx_attenuation(), quelvara2_engine::sound::attenuation_table()[32]);
    // Once the voice has played out the frame pass frees the sound.
    std::vector<float> out(2 * 22050);
    // One second of stereo output is more than the 20,000 samples last at 22,050 Hz (about 0.91
    // s), so the voice plays out in this single call.
    e->voices().fill(out, 22050, 2);
    EXPECT_FALSE(e->voices().is_playing(kEffectsVoice));
    // Mixing only ends the voice. The table slot is released by the frame pass, which also clears
    // free_when_done.
    e->pass(std::nullopt);
    EXPECT_FALSE(e->audio().places.sound_table[0].has_value());
    EXPECT_FALSE(e->audio().free_when_done);
}

// ---- Music through the engine, over the generated game ----

std::unique_ptr<Engine> generated_engine()
{
    // Opens the generated game, loads its place and enters view 1, in that order, as the view
    // belongs to the loaded place. The checks are EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    auto const& g = g2_world::generated("normal");
    quelvara2_data::Editions editions;
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
    EXPECT_TRUE(rows.has_value());
    // The generated game's own build rows must be in the editions before open_dir receives them.
    EXPECT_TRUE(quelvara2_data::add_rows(editions, *rows).has_value());
    auto files = quelvara2_data::Q2Files::open_dir(g.folder, {}, editions);
    EXPECT_TRUE(files.has_value());
    auto e = Engine::blank(std::move(*files), 0, 640, 480, 5);
    e->load_place("tibet.wam");
    EXPECT_TRUE(e->enter_view(1, kAhead, 0.0f).has_value());
    return e;
}

// The generated game's intro chain reads every file it asks for: each
// film's track, the track of the missing third film too, which is freed
// when that film is not found.
TEST(Q2EngineMusic, TheGeneratedIntroChainFindsEveryTrackItLoads)
{
    auto e = generated_engine();
    std::string const warnings = warnings_while([&] {
        e->start_intro();
        // The limit of 200 rounds turns a chain that does not end into a failed check on the mode
        // instead of a test that hangs.
        for (int t = 0; t < 200 && e->mode() == LoopType::Video; ++t) {
            e->tick();
            e->pass(std::nullopt);
        }
    });
    EXPECT_NE(e->mode(), LoopType::Video);
    EXPECT_FALSE(e->film().intro_running);
    EXPECT_FALSE(e->film().film_sound_on);
    EXPECT_FALSE(contains(warnings, "lecture impossible fichier")) << warnings;
}

// The samples of the music voice's ring.
std::vector<std::int16_t> ring_of(Engine const& e)
{
    // Returns a copy taken inside with_mixer, so a later refill does not change what a test
    // already holds. Without a voice 0 the copy is empty.
    return e.voices().with_mixer([](quelvara2_engine::sound::Mixer& m) {
        auto const* v = m.voice(0);
        return v ? *v->samples : std::vector<std::int16_t> {};
    });
}

// Sample n of the generated tracks decodes to ±((n + 1) >> 5): + for
// track 3, − for track 15 (tools/g2world/g2music.py).
std::int16_t track_value(std::int32_t track, std::int64_t n)
{
    // The value changes once in 32 samples: n = 30 gives 0, n = 31 gives 1 and n = 262,143 gives
    // 8192. A sample thus tells which part of the track it came from, and its sign tells which
    // track.
    auto const v = static_cast<std::int16_t>((n + 1) >> 5);
    return track == 15 ? static_cast<std::int16_t>(-v) : v;
}

void advance_music(Engine& e, std::size_t frames)
{
    // Mixes into a buffer that is thrown away, just to move the play position. The output is
    // stereo, hence two floats a frame, and at 22,050 Hz one frame moves the voice by one sample.
    // No refill happens here, as that is the work of music_frame.
    std::vector<float> out(2 * frames);
    e.voices().fill(out, 22050, 2);
}

TEST(Q2EngineMusic, TheRingShowsWhereEachChunkWasDecoded)
{
    auto e = generated_engine();
    e->take_events();
    // play_music only notes the request (state 1); the next music_frame opens the track and
    // reaches state 4. That frame returns false, because the result reports a refill and not the
    // opening.
    EXPECT_FALSE(e->play_music(15, 0, 0)); // every piece counts as copied: no pause
    EXPECT_EQ(e->audio().music.state, 1);
    EXPECT_FALSE(e->music_frame());
    ASSERT_EQ(e->audio().music.state, 4);
    auto music = events_of<event::Music>(*e);
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0].name, "muzik15.apc");
    EXPECT_EQ(music[0].track, 15);

    // Opened from its start: the ring holds the track's first 262,144 samples.
    auto ring = ring_of(*e);
    ASSERT_EQ(ring.size(), 262144u);
    // 31 is the first index with a value other than 0, and 262,143 is the last sample of the ring.
    for (std::int64_t i : { 0, 31, 32, 100000, 262143 })
        EXPECT_EQ(ring[static_cast<std::size_t>(i)], track_value(15, i)) << i;
    EXPECT_EQ(e->voices().with_mixer([](quelvara2_engine::sound::Mixer& m) { return m.voice(0)->attenuation; }),
        quelvara2_engine::sound::attenuation_table()[100]);

    // While the voice plays inside the chunk to be written, nothing is written.
    advance_music(*e, 4000);
    EXPECT_FALSE(e->music_frame());
    // A refill would show here: sample 262,144 of track 15 is -8192, while sample 0 is 0.
    EXPECT_EQ(ring_of(*e)[0], track_value(15, 0));
    // Past it, the chunk the voice has left takes the track's next samples.
    advance_music(*e, 5000);
    EXPECT_TRUE(e->music_frame());
    ring = ring_of(*e);
    // The ring held samples 0 to 262,143, so the refill goes on at 262,144 from the start of the
    // ring.
    for (std::int64_t i : { 0, 4095, 8191 })
        EXPECT_EQ(ring[static_cast<std::size_t>(i)], track_value(15, 262144 + i)) << i;
    // Chunk 1 is the one playing and keeps its first content. The write position then stands at
    // its start, counted in bytes: 16,384.
    EXPECT_EQ(ring[8192], track_value(15, 8192));
    EXPECT_EQ(e->audio().stream.write_pos(), 16384);
}

TEST(Q2EngineMusic, AMarkJumpsBackFiveChunksAndMovesThePlayPosition)
{
    auto e = generated_engine();
    e->take_events();
    // A mark other than 0 leads to state 2 instead of 1, and the next music_frame both opens the
    // track and jumps.
    e->play_music(3, 2, 0);
    EXPECT_EQ(e->audio().music.state, 2);
    e->music_frame();
    ASSERT_EQ(e->audio().music.state, 4);
    auto music = events_of<event::Music>(*e);
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0].mark, 2);
    // Mark 2 lies at data offset 80,000: sample 160,000, written from 442,368.
    auto ring = ring_of(*e);
    // The ring has 524,288 / 16,384 = 32 chunks; five back from its end is chunk 27, at byte 27 ×
    // 16,384 = 442,368. Ring offsets are bytes, so half of them gives the sample index 221,184.
    // One data byte holds two samples, which makes offset 80,000 sample 160,000.
    EXPECT_EQ(ring[442368 / 2], track_value(3, 160000));
    EXPECT_EQ(ring[442368 / 2 + 32767], track_value(3, 160000 + 32767));
    // The five chunks end exactly at the end of the ring. Had the write run on to the start,
    // sample 200,960 would stand here with the value 6280.
    EXPECT_EQ(ring[0], 0);
    EXPECT_EQ(e->voices().with_mixer([](quelvara2_engine::sound::Mixer& m) { return m.voice(0)->position; }), 442368.0 / 2.0);
}

TEST(Q2EngineMusic, ABadMarkStopsTheMusicWithTheGamesFatalError)
{
    auto e = generated_engine();
    e->take_events();
    e->play_music(15, 1, 0); // track 15's marks file holds 100 bytes: no marks
    e->music_frame();
    EXPECT_EQ(e->audio().music.state, 0);
    EXPECT_FALSE(e->voices().is_playing(0));
    auto music = events_of<event::Music>(*e);
    // The last Music event has an empty name, which tells the listener that the music stopped. The
    // error text itself waits in pending_fatal.
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(music.back().name, "");
    EXPECT_EQ(e->pending_fatal(), "QvlMuzik_GotoMark(1) invalide (0 marks)");
}

TEST(Q2EngineMusic, TheSameTrackChangesNothingAndAnotherFadesTheFirstOut)
{
    auto e = generated_engine();
    e->play_music(15, 0, 0);
    e->music_frame();
    ASSERT_EQ(e->audio().music.state, 4);
    // Asking for the track that already plays leaves state 4 alone. Another track starts a fade
    // (state 3), and "then" holds the state that follows it, here 1 for opening from the start.
    EXPECT_FALSE(e->play_music(15, 0, 0));
    EXPECT_EQ(e->audio().music.state, 4);
    e->play_music(3, 0, 0);
    EXPECT_EQ(e->audio().music.state, 3);
    EXPECT_EQ(e->audio().music.then, 1);
    // The fade runs at 127 levels a second: 100 levels in under a second.
    for (int k = 1; k <= 20 && e->audio().music.state == 3; ++k) {
        e->set_clock(0.1 * k);
        // No music_frame once the state is 1: it would open track 3 and go past the state checked
        // after the loop.
        if (e->audio().music.state == 3)
            e->music_frame();
    }
    ASSERT_EQ(e->audio().music.state, 1);
    EXPECT_FALSE(e->voices().is_playing(0));
    e->music_frame();
    EXPECT_EQ(e->audio().music.state, 4);
    // Track 3 gives 31 at this sample and track 15 would give -31, so the sign proves that the
    // ring was filled anew.
    EXPECT_EQ(ring_of(*e)[1000], track_value(3, 1000));
    // The script's stop fades out and ends in state 0.
    e->stop_music();
    // The clock goes on from 2.1 s, as the first loop may have set it as far as 2.0 s and time
    // must not run back.
    for (int k = 21; k <= 40 && e->audio().music.state != 0; ++k) {
        e->set_clock(0.1 * k);
        e->music_frame();
    }
    EXPECT_EQ(e->audio().music.state, 0);
    EXPECT_FALSE(e->voices().is_playing(0));
}

TEST(Q2EngineMusic, ARefillNeverWritesTheChunkThatPlaysWhileTheRenderThreadMixes)
{
    auto e = generated_engine();
    e->play_music(15, 0, 0);
    e->music_frame();
    ASSERT_EQ(e->audio().music.state, 4);
    constexpr std::size_t kChunkSamples = 8192; // 16,384 bytes of mono samples
    // The render thread works through this handle alone, while the engine itself is used only by
    // the main thread.
    auto const voices = e->voices();
    // The render thread: between two looks at the chunk that holds the play
    // position, a mix; when the position stayed in that chunk, its samples
    // must not have changed.
    std::atomic<bool> done = false;
    // The render thread counts here instead of using gtest checks; the main thread reads both
    // counters after the join.
    std::atomic<int> changed = 0;
    std::atomic<int> looks = 0;
    std::thread render([&] {
        std::vector<float> out(2 * 128);
        struct Look {
            std::size_t chunk = 0;
            std::vector<std::int16_t> samples;
        };
        // Position and samples are taken in one with_mixer call. In two calls a refill could come
        // between them, and the samples would not belong to the chunk that was seen.
        auto look = [&] {
            return voices.with_mixer([&](quelvara2_engine::sound::Mixer& m) {
                auto const* v = m.voice(0);
                Look l;
                l.chunk = static_cast<std::size_t>(v->position) / kChunkSamples;
                l.samples.assign(v->samples->begin() + static_cast<std::ptrdiff_t>(l.chunk * kChunkSamples),
                    v->samples->begin() + static_cast<std::ptrdiff_t>((l.chunk + 1) * kChunkSamples));
                return l;
            });
        };
        for (int k = 0; k < 1000; ++k) {
            auto const before = look();
            voices.fill(out, 22050, 2);
            auto const after = look();
            // When the voice has moved on, the chunk it left may rightly be rewritten, so only
            // pairs of looks at the same chunk are compared.
            if (after.chunk == before.chunk) {
                looks += 1;
                if (after.samples != before.samples)
                    changed += 1;
            }
        }
        done = true;
    });
    int refills = 0;
    while (!done) {
        // Runs refills as often as it can against the mixing thread, with a yield to let that
        // thread get its turn.
        refills += e->music_frame() ? 1 : 0;
        std::this_thread::yield();
    }
    render.join();
    // The last mixes may have left a chunk that no refill has reached yet. Calling until the
    // result is false makes the count independent of how the threads were timed.
    while (e->music_frame())
        refills += 1;
    EXPECT_EQ(changed.load(), 0);
    // Guards against a test that compares nothing. A chunk lasts 8192 / 128 = 64 mixes, so only 15
    // of the 1,000 pairs cross a border and are left out.
    EXPECT_GT(looks.load(), 500);
    // 1,000 mixes of 128 samples: 15 whole chunks played, each written anew.
    EXPECT_EQ(refills, 15);
}

// ---- Place sounds ----

TEST(Q2PlaceSounds, EnteringAViewAttachesItsSourcesAtItsListener)
{
    auto e = generated_engine();
    // A reference into the engine, so the checks after place_schedule and place_levels see the new
    // state without fetching it again.
    auto const& places = e->audio().places;
    ASSERT_EQ(places.listeners.names, (std::vector<std::string> { "tibet.wam" }));
    ASSERT_EQ(places.sources.size(), 2u);
    EXPECT_EQ(places.current_listener, (quelvara2_engine::place_sound::Vec3 { 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ(places.place_voices[0].active, 1u);
    EXPECT_EQ(places.place_voices[0].source, 0u);
    EXPECT_EQ(places.place_voices[1].source, 1u);
    EXPECT_EQ(places.place_voices[2].active, 0u);
    // The source has one file, which went to slot 0 of the sound table; -1 marks the places
    // without a file.
    EXPECT_EQ(places.place_voices[0].slots, (std::array<std::int32_t, 4> { 0, -1, -1, -1 }));
    EXPECT_EQ(places.place_voices[0].view.omni, 0.5f);
    // The first view frame starts the always-playing wind, looping and
    // silent until the levels follow.
    e->take_events();
    e->place_schedule(0);
    EXPECT_TRUE(places.place_voices[0].playing);
    EXPECT_TRUE(places.sound_table[0]->looping);
    // Place voice k sounds on mixer voice 3 + k, so the first two place voices are mixer voices 3
    // and 4.
    EXPECT_TRUE(e->voices().is_playing(3));
    EXPECT_EQ(e->voices().with_mixer([](quelvara2_engine::sound::Mixer& m) { return m.voice(3)->attenuation; }), -10000);
    auto sounds = events_of<event::Sound>(*e);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].name, "vent.apc");
    EXPECT_EQ(sounds[0].voice, 3);
    // Scheduling starts a sound at -10000. Only this call, which works out the levels for the
    // listener's position, makes it audible.
    e->place_levels(0, places.current_listener, false, 0.0);
    EXPECT_GT(e->voices().with_mixer([](quelvara2_engine::sound::Mixer& m) { return m.voice(3)->attenuation; }), -10000);
    EXPECT_NE(places.gains[0], (std::pair<std::int32_t, std::int32_t> { 0, 0 }));
}

// The state before the one whose draw is `draw`: the generator run back.
std::uint32_t state_before_draw(std::uint32_t draw)
{
    // The generator multiplies by 214013 and adds 2531011, modulo 2^32. This loop finds the
    // multiplier's inverse by Newton's method: an odd number is its own inverse in the lowest 3
    // bits, and each round doubles the correct bits, so five rounds cover 32.
    std::uint32_t inverse = 214013u;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    // Undoes the step in reverse order, first the addition and then the multiplication. The draw
    // is taken from bits 16 to 30 of the new state, so it is shifted there and the other bits are
    // left 0.
    return ((draw << 16) - 2531011u) * inverse;
}

TEST(Q2PlaceSounds, SchedulingByChance)
{
    struct Case {
        std::string what;
        std::array<std::int8_t, 4> chances;
        std::uint32_t draw; // the first draw: r = draw × 100 / 32767
        std::int32_t variant; // -1: the voice waits
        bool looping;
        bool warned;
    };
    // r is compared with the running sum of the chances, and a file starts when r is below it.
    // Draw 32767 gives r = 100: not below 100, but below 100 + 50, so the second file starts. Draw
    // 22937 gives 2293700 / 32767 = 70, which is not below 60. A sum of 100 or more loops the
    // sound, a smaller one plays it once.
    Case const cases[] = {
        { "chance 100 starts the first file", { 100, 0, 0, 0 }, 0, 0, true, false },
        { "r = 100 under chance 100 alone waits", { 100, 0, 0, 0 }, 32767, -1, false, false },
        { "r = 100 starts the second file", { 100, 50, 0, 0 }, 32767, 1, true, true },
        { "r = 70 above a chance of 60 waits", { 60, 0, 0, 0 }, 22937, -1, false, false },
        { "r = 0 under a chance of 60 plays once", { 60, 0, 0, 0 }, 0, 0, false, false },
    };
    for (auto const& c : cases) {
        auto e = generated_engine();
        auto& places = e->audio_mut().places;
        places.sources[0].chances = c.chances;
        // The second file of the source is a copy of the first.
        places.place_voices[0].slots[1] = static_cast<std::int32_t>(e->table_load("cloche.apc", 1, 0));
        // Set directly before scheduling, so that the first number place_schedule draws is the one
        // of the case.
        e->set_seed(state_before_draw(c.draw));
        auto const tick = static_cast<std::int32_t>(e->clock().tick_count);
        std::string warnings = warnings_while([&] { e->place_schedule(0); });
        auto const& voice = e->audio().places.place_voices[0];
        EXPECT_EQ(voice.variant, c.variant) << c.what;
        EXPECT_EQ(voice.playing, c.variant >= 0) << c.what;
        EXPECT_EQ(e->voices().is_playing(3), c.variant >= 0) << c.what;
        if (c.variant >= 0) {
            // The variant is an index into the voice's four files, and the entry there is the
            // index into the sound table.
            auto const slot = static_cast<std::size_t>(voice.slots[static_cast<std::size_t>(c.variant)]);
            EXPECT_EQ(e->audio().places.sound_table[slot]->looping, c.looping) << c.what;
            EXPECT_EQ(voice.wait_until, 0) << c.what;
        } else {
            // The wait: 15 ticks plus a share of the remaining chance.
            std::uint32_t seed = state_before_draw(c.draw);
            (void)quelvara2_engine::next_random(seed);
            // The first draw chose the file and is dropped above; the second sets the wait. With a
            // sum of 60 the wait is 15 to 55 ticks, with a sum of 100 exactly 15.
            auto const v = static_cast<std::int32_t>(quelvara2_engine::next_random(seed));
            std::int32_t const sum = c.chances[0] + c.chances[1] + c.chances[2] + c.chances[3];
            EXPECT_EQ(voice.wait_until, tick + v * (100 - sum) / 32767 + 15) << c.what;
        }
        EXPECT_EQ(contains(warnings, "tst start new bruitage (100%) : not the first file"), c.warned) << c.what;
    }
}

TEST(Q2PlaceSounds, AWaitEndsOnceTheTickPassesIt)
{
    auto e = generated_engine();
    auto& voice = e->audio_mut().places.place_voices[0];
    voice.wait_until = 5;
    e->place_schedule(0);
    EXPECT_EQ(e->audio().places.place_voices[0].wait_until, 5);
    // Six ticks bring the count past 5 even from 0. Reaching the value is not enough, the tick
    // must be greater.
    for (int k = 0; k < 6; ++k)
        e->tick();
    // The call that finds the wait over only clears it. The sound starts with the following call.
    e->place_schedule(0);
    EXPECT_EQ(e->audio().places.place_voices[0].wait_until, 0);
    EXPECT_FALSE(e->audio().places.place_voices[0].playing);
    e->place_schedule(0);
    EXPECT_TRUE(e->audio().places.place_voices[0].playing);
}

TEST(Q2PlaceSounds, ARecordOfMoreThanFourFilesPlaysTheFirstFour)
{
    auto e = generated_engine();
    e->load_place("tibet.wam");
    // The names are changed between load_place and enter_view, because entering the view is what
    // loads the files and attaches them to the voices.
    e->audio_mut().places.sources[0].names = { "vent.apc", "cloche.apc", "vent.apc", "cloche.apc", "../../x.apc" };
    std::string warnings = warnings_while([&] { ASSERT_TRUE(e->enter_view(1, kAhead, 0.0f).has_value()); });
    EXPECT_TRUE(contains(warnings, "5 files, the first 4 play")) << warnings;
    // A repeated name shares its slot, since the table loads a name once. The fifth name does not
    // show up at all.
    EXPECT_EQ(e->audio().places.place_voices[0].slots, (std::array<std::int32_t, 4> { 0, 1, 0, 1 }));
}

TEST(Q2PlaceSounds, AFilmGlidesAndFadesTheSoundsOfTheViewLeft)
{
    auto e = generated_engine();
    for (std::size_t k = 0; k < 2; ++k) {
        // With a chance of 100 for the first file the sound loops, so both sources are still
        // playing when the film starts.
        e->audio_mut().places.sources[k].chances = { 100, 0, 0, 0 };
        e->place_schedule(k);
    }
    ASSERT_TRUE(e->voices().is_playing(3));
    ASSERT_TRUE(e->voices().is_playing(4));
    // View 2 hears source 1 (voice 0) but not source 2 (voice 1).
    ASSERT_TRUE(e->enter_view(2, kAhead, 0.0f).has_value());
    auto const& places = e->audio().places;
    // Entering the view keeps the old position as previous_listener, which is where the film's
    // glide begins.
    EXPECT_EQ(places.previous_listener, (quelvara2_engine::place_sound::Vec3 { 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ(places.current_listener, (quelvara2_engine::place_sound::Vec3 { 0.0f, 0.0f, 5.0f }));
    e->place_sounds_film_start(10);
    // The way from z = 0 to z = 5 spread over 10 frames is 0.5 a frame, so after the loop below
    // previous_listener has arrived at 5.
    EXPECT_EQ(places.listener_step[2], 0.5f);
    // The argument is a mixer voice: 4 is the source being left, 3 the one that view 2 still
    // hears.
    auto attenuation = [&](std::size_t slot) {
        return e->voices().with_mixer([&](quelvara2_engine::sound::Mixer& m) { return m.voice(slot)->attenuation; });
    };
    std::vector<std::int32_t> fading, kept;
    for (int frame = 0; frame < 10; ++frame) {
        e->place_sounds_video_frame();
        fading.push_back(attenuation(4));
        kept.push_back(attenuation(3));
    }
    EXPECT_EQ(places.transition_frame, 10.0f);
    EXPECT_EQ(places.previous_listener[2], 5.0f);
    // The factor is above 1 for the first third: no fade yet; then the level
    // falls until the last frame, while the listener comes nearer.
    EXPECT_LT(fading[9], fading[3]);
    EXPECT_GT(kept[9], -10000);
    // The sounds left behind are kept through the film for their fade. This call stops them, frees
    // their table slots and leaves the voices of the new view playing.
    e->place_sounds_after_video();
    EXPECT_EQ(places.place_voices[1].active, 0u);
    EXPECT_FALSE(e->voices().is_playing(4));
    EXPECT_FALSE(places.sound_table[1].has_value()); // cloche.apc released
    EXPECT_EQ(places.place_voices[0].active, 1u);
    EXPECT_TRUE(e->voices().is_playing(3));
}

TEST(Q2PlaceSounds, APlaceTheProgramDoesNotListHasNoPlaceSounds)
{
    auto e = generated_engine();
    // The list must be changed before load_place, so that the place is already unlisted when it is
    // loaded.
    e->audio_mut().places.listeners.names = { "chine.wam" };
    e->load_place("tibet.wam");
    EXPECT_FALSE(e->voices().is_playing(3));
    ASSERT_TRUE(e->enter_view(1, kAhead, 0.0f).has_value());
    // The view is entered without an error, yet no place voice is attached and the listener stays
    // at the origin.
    for (auto const& voice : e->audio().places.place_voices)
        EXPECT_EQ(voice.active, 0u);
    EXPECT_EQ(e->audio().places.current_listener, (quelvara2_engine::place_sound::Vec3 { 0.0f, 0.0f, 0.0f }));
}

} // namespace

} // namespace engine_audio_test
