// The game-2 engine's saves in a temporary data folder: slot names, a save
// and its load, a raw record rewritten packed with its time stamp, the
// worlds a save may name, inventory counts out of range, loads that fail
// before or after changing the game, the start walk of three chapters, and
// the options file "quelvr2.cfg" with its failed writes.
#include "quelvara2_engine/engine/engine.h"

#include "../failing_store.h"
#include "../fixture.h"
#include "engine_fixture.h"
#include "quelvara2_data/save.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/q2_world_writer.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include <numbers>

namespace engine_saves_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;
namespace sv = quelvara2_data::save;
using quelvara_testing::TempDir;

constexpr float kAhead = std::numbers::pi_v<float> / 2.0f;
constexpr sv::SystemTime kStamp { 2024, 5, 3, 17, 10, 20, 30, 400 };

// The installation: chapter 0 starts in "chine.wam" view 1; chapter 5 has a
// start that sets MYVAR; chapter 46 has no start at all, chapter 45 none
// either; "tibet.wam" is the same world under another name.
struct Game : Installation {
    Game()
    {
        auto defs = quelvara2_engine::script::testing::definitions(false);
        defs.variables.emplace_back("VignetteSave");
        install["scenar/defnames.con"] = defs.bytes();
        install["scenar/chapi000.con"] = fx::chapter_script({ "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT" });
        install["scenar/chapi005.con"] = fx::chapter_script({ "/INIT", "/set (MYVAR=55)", "/FININIT", "/1", "/con (MYVAR=1)" });
        install["scenar/chapi045.con"] = fx::chapter_script({ "/1", "/con (MYVAR=1)" });
        install["scenar/chapi046.con"] = fx::chapter_script({ "/1", "/con (MYVAR=1)" });
        world.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 2, "WINDOW", {} } } });
        world.views.push_back({ "v2.hnm", 2, {}, { fx::WamZone { 3, 2, "WINDOW", {} } } });
        install["wam/tibet.wam"] = world.bytes();
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film();
        disc["datas_q2/warp/v2.hnm"] = fx::warp_film({ 20, 10, 0, -10, -20, -30 });
    }

    // Started, with its saves in the folder, stamped with a fixed time.
    std::unique_ptr<Engine> in(std::filesystem::path const& folder, std::uint8_t player = 3) const
    {
        auto e = started();
        e->set_data_dir(folder);
        e->set_player_number(player);
        e->set_local_time([] { return kStamp; });
        return e;
    }
};

std::int32_t var(Engine const& e, std::string_view name) { return e.script()->var(name).value_or(-9999); }

// A record of the started game with its header changed.
sv::SaveData record_of(Engine const& e, std::string_view world, std::int32_t chapter = 0, std::int32_t view = 2)
{
    auto d = e.save_data();
    d.set_wam(std::span(reinterpret_cast<std::uint8_t const*>(world.data()), world.size()));
    d.set_i32(sv::block::Chapter, chapter);
    d.set_i32(sv::block::View, view);
    return d;
}

TEST(Q2Saves, SlotNamesAndMessages)
{
    EXPECT_EQ(slot_entry(3, 7), "save/QVL03_07.SAV");
    EXPECT_EQ(slot_entry(12, 95), "save/QVL12_95.SAV");
    EXPECT_EQ(slot_entry(0, 255), "save/QVL00_255.SAV");
    struct Case {
        SaveError error;
        std::string_view text;
    } const cases[] = {
        { { .kind = SaveErrorKind::NoFolder }, "no folder for the saves" },
        { { .kind = SaveErrorKind::EmptySlot }, "no save in that slot" },
        { { .kind = SaveErrorKind::Invalid, .invalid = { 12 } }, "invalid save (12 != 69288)" },
        { { .kind = SaveErrorKind::NoScript }, "the scripts do not run" },
        { { .kind = SaveErrorKind::Chapter, .chapter = 7 }, "scenar\\chapi007.con cannot be loaded" },
        { { .kind = SaveErrorKind::World, .text = "tibet.wam2" }, "tibet.wam2: this world is not ported yet" },
        { { .kind = SaveErrorKind::ScriptFatal, .text = "RunInit: no /INIT" }, "script: RunInit: no /INIT" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(message(c.error), c.text);
    for (auto name : { "tibet.wam", "Tibet.WAM", "QUELVARA.WAM", "ilepoete2.wam" })
        EXPECT_TRUE(is_ported_world(name)) << name;
    for (auto name : { "tibet.wam2", "tibet", "", "salletortue.wam.x", "../tibet.wam" })
        EXPECT_FALSE(is_ported_world(name)) << name;
}

TEST(Q2Saves, ASaveLoadsBackIntoTheGame)
{
    Game g;
    TempDir dir;
    auto e = g.in(dir.path());
    e->script_mut()->set_var("MYVAR", 1234);
    e->script_mut()->bag.push_back({ 4, 2, 9 });
    e->script_mut()->shown.push_back({ 3, 2, 1 });
    ASSERT_TRUE(e->save_slot(7));
    auto const file = dir.path() / "save" / "QVL03_07.SAV";
    ASSERT_TRUE(std::filesystem::exists(file));
    auto read = sv::read_save(quelvara_testing::read_file(file));
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->second) << "written packed";
    auto const header = read->first.header();
    EXPECT_EQ(header.wam, "chine.wam");
    EXPECT_EQ(header.view, 1);
    EXPECT_EQ(header.time, kStamp);
    auto bag = read->first.bag_entry(0);
    EXPECT_EQ(std::vector<std::uint8_t>(bag.begin(), bag.end()), (std::vector<std::uint8_t> { 9, 0x63, 0x63, 0x63, 4, 0, 0, 0, 2, 0, 0, 0 }));
    EXPECT_EQ(read->first.bag_entry(1)[4], 0x63);

    // The game moves on; the load brings it back.
    e->script_mut()->set_var("MYVAR", 1);
    e->script_mut()->bag.clear();
    e->script_mut()->shown.clear();
    ASSERT_TRUE(e->enter_view(2, kAhead, 0.0f).has_value());
    auto loaded = e->load_slot(7);
    ASSERT_TRUE(loaded.has_value()) << message(loaded.error());
    EXPECT_EQ(var(*e, "MYVAR"), 1234);
    EXPECT_EQ(e->script()->bag, (std::vector<quelvara2_engine::script::BagEntry> { { 4, 2, 9 } }));
    EXPECT_EQ(e->script()->shown, (std::vector<quelvara2_engine::script::Shown> { { 3, 2, 1 } }));
    EXPECT_EQ(e->world().world_name, "chine.wam");
    EXPECT_EQ(e->world().entered_view, 1u);
    EXPECT_EQ(e->script()->current_view, 1);
    EXPECT_EQ(e->interface().taken_objects, (std::vector<std::int32_t> { 4 }));

    // Other slots: empty; removed; without a folder.
    EXPECT_EQ(e->load_slot(8).error().kind, SaveErrorKind::EmptySlot);
    e->delete_slot(7);
    EXPECT_FALSE(std::filesystem::exists(file));
    e->set_data_dir(std::nullopt);
    EXPECT_EQ(e->load_slot(7).error().kind, SaveErrorKind::NoFolder);
    std::string logged = quelvara_testing::warnings_while([&] { EXPECT_FALSE(e->save_slot(7)); });
    EXPECT_NE(logged.find("no folder for the saves: slot 7 not saved"), std::string::npos) << logged;
}

// Each way a slot's file may be damaged: the load fails, the file is kept
// aside with the reason in the log, the slot then shows empty and a save
// into it leaves the damaged file whole.
TEST(Q2Saves, ADamagedSlotSurvivesTheNextSave)
{
    Game g;
    TempDir dir;
    auto e = g.in(dir.path());
    ASSERT_TRUE(e->save_slot(3));
    auto const file = dir.path() / "save" / "QVL03_03.SAV";
    auto const whole = quelvara_testing::read_file(file);
    ASSERT_FALSE(whole.empty());
    struct Damage {
        char const* label;
        std::vector<std::uint8_t> bytes;
    } const damages[] = {
        { "cut to a third", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 3)) },
        { "random bytes", std::vector<std::uint8_t> { 0x9A, 0x01, 0xFE, 0x00, 0x33, 0x71 } },
        { "empty", {} },
    };
    for (auto const& d : damages) {
        SCOPED_TRACE(d.label);
        std::filesystem::remove(file);
        std::filesystem::remove(dir.path() / "save" / "QVL03_03.SAV.damaged");
        quelvara_testing::write_file(file, d.bytes);
        std::expected<void, SaveError> loaded;
        auto logged = quelvara_testing::warnings_while([&] { loaded = e->load_slot(3); });
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().kind, SaveErrorKind::Invalid);
        EXPECT_NE(logged.find("kept as"), std::string::npos) << logged;
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(quelvara_testing::read_file(dir.path() / "save" / "QVL03_03.SAV.damaged"), d.bytes);
        EXPECT_EQ(e->load_slot(3).error().kind, SaveErrorKind::EmptySlot);
        ASSERT_TRUE(e->save_slot(3));
        EXPECT_EQ(quelvara_testing::read_file(dir.path() / "save" / "QVL03_03.SAV.damaged"), d.bytes);
    }
}

// The player is told of each damaged slot: the file, what is wrong with
// it, and the name it was kept under; the slot list keeps a slot that is
// no save aside and tells it too, rather than showing it as an empty slot.
TEST(Q2Saves, ADamagedSlotIsToldWithTheNameItWasKeptUnder)
{
    Game g;
    TempDir dir;
    auto e = g.in(dir.path());
    ASSERT_TRUE(e->save_slot(3));
    auto const file = dir.path() / "save" / "QVL03_03.SAV";
    auto const whole = quelvara_testing::read_file(file);
    struct Damage {
        char const* label;
        std::vector<std::uint8_t> bytes;
        quelvara_base::Trouble trouble;
        bool listed; // found by the slot list rather than by a load
    } const damages[] = {
        { "cut to a third", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 3)),
            quelvara_base::Trouble::Cut, false },
        // The last run's byte lost: unpacked, the gap would read as zeros.
        { "cut inside its last run", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), quelvara_base::Trouble::Cut, false },
        { "cut inside its last run, listed", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), quelvara_base::Trouble::Cut, true },
        { "cut to a third, listed", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 3)),
            quelvara_base::Trouble::Cut, true },
        { "random bytes", std::vector<std::uint8_t> { 0x9A, 0x01, 0xFE, 0x00, 0x33, 0x71 }, quelvara_base::Trouble::NotValid, false },
        { "empty", {}, quelvara_base::Trouble::Empty, false },
        { "random bytes, listed", std::vector<std::uint8_t>(40, 1), quelvara_base::Trouble::NotValid, true },
        { "empty, listed", {}, quelvara_base::Trouble::Empty, true },
    };
    for (auto const& d : damages) {
        SCOPED_TRACE(d.label);
        quelvara_base::clear_notices();
        std::filesystem::remove(file);
        std::filesystem::remove(dir.path() / "save" / "QVL03_03.SAV.damaged");
        quelvara_testing::write_file(file, d.bytes);
        quelvara_testing::warnings_while([&] {
            if (d.listed)
                EXPECT_TRUE(e->slot_headers().empty());
            else
                EXPECT_EQ(e->load_slot(3).error().kind, SaveErrorKind::Invalid);
        });
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(quelvara_testing::read_file(dir.path() / "save" / "QVL03_03.SAV.damaged"), d.bytes);
        auto notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, file.string());
        EXPECT_EQ(notice->trouble, d.trouble);
        if (d.trouble == quelvara_base::Trouble::Cut) {
            EXPECT_TRUE(notice->detail.starts_with("its runs need") || notice->detail == "its pairs end before the record is whole")
                << notice->detail;
        }
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::SaveKeptAside);
        EXPECT_EQ(notice->kept_as, "QVL03_03.SAV.damaged");
        EXPECT_NE(notice->text().find("The save was kept aside as \"QVL03_03.SAV.damaged\"."), std::string::npos) << notice->text();
        EXPECT_FALSE(quelvara_base::take_notice());
    }
    // What is no readable file under a slot's name is kept aside and told
    // with the reader's reason.
    for (auto const& d : quelvara_test_support::file_damages()) {
        SCOPED_TRACE(d.label);
        quelvara_base::clear_notices();
        std::filesystem::remove_all(file);
        std::filesystem::remove_all(dir.path() / "save" / "QVL03_03.SAV.damaged");
        d.make(file);
        quelvara_testing::warnings_while([&] { EXPECT_TRUE(e->slot_headers().empty()); });
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "save" / "QVL03_03.SAV.damaged")));
        auto notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, file.string());
        EXPECT_EQ(quelvara_base::message(notice->trouble), d.reason);
        EXPECT_EQ(notice->kept_as, "QVL03_03.SAV.damaged");
        std::filesystem::remove_all(dir.path() / "save" / "QVL03_03.SAV.damaged");
    }
    // A whole save is listed and tells nothing.
    ASSERT_TRUE(e->save_slot(3));
    EXPECT_EQ(e->slot_headers().size(), 1u);
    EXPECT_FALSE(quelvara_base::notice_waiting());
    quelvara_base::clear_notices();
}

TEST(Q2Saves, ARawRecordIsWrittenBackPackedWithItsTimeStamp)
{
    Game g;
    TempDir dir;
    auto e = g.in(dir.path());
    auto raw = e->save_data();
    sv::SystemTime const old { 2001, 2, 1, 3, 4, 5, 6, 7 };
    raw.set_time(old);
    std::filesystem::create_directories(dir.path() / "save");
    auto const file = dir.path() / "save" / "QVL03_02.SAV";
    quelvara_testing::write_file(file, std::vector<std::uint8_t>(raw.bytes().begin(), raw.bytes().end()));
    ASSERT_EQ(std::filesystem::file_size(file), sv::kSaveSize);
    ASSERT_TRUE(e->load_slot(2).has_value());
    auto again = quelvara_testing::read_file(file);
    EXPECT_LT(again.size(), sv::kSaveSize);
    auto read = sv::read_save(again);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->second);
    EXPECT_EQ(read->first.header().time, old) << "the save keeps the time it was made at";
}

TEST(Q2Saves, TheWorldNameDecidesBeforeAnythingChanges)
{
    Game g;
    TempDir dir;
    auto e = g.in(dir.path());
    e->script_mut()->set_var("MYVAR", 77);
    auto data = record_of(*e, "Tibet.WAM", 0, 1);
    ASSERT_TRUE(e->enter_view(2, kAhead, 0.0f).has_value());
    e->script_mut()->set_var("MYVAR", 5);

    auto refused = record_of(*e, "tibet.wam2", 0, 1);
    std::string logged;
    logged = quelvara_testing::warnings_while([&] {
        auto r = e->load_data(refused);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), (SaveError { .kind = SaveErrorKind::World, .text = "tibet.wam2" }));
    });
    EXPECT_NE(logged.find("load: tibet.wam2 is in a world not ported yet"), std::string::npos) << logged;
    EXPECT_EQ(var(*e, "MYVAR"), 5);
    EXPECT_EQ(e->world().world_name, "chine.wam");
    EXPECT_EQ(e->world().entered_view, 2u);

    auto loaded = e->load_data(data);
    ASSERT_TRUE(loaded.has_value()) << message(loaded.error());
    EXPECT_EQ(e->world().world_name, "tibet.wam");
    EXPECT_EQ(e->world().entered_view, 1u);
    EXPECT_EQ(var(*e, "MYVAR"), 77);
}

TEST(Q2Saves, InventoryCountsAreClamped)
{
    struct Case {
        std::int32_t count;
        std::size_t restored;
    } const cases[] = { { -5, 0 }, { 0, 0 }, { 3, 3 }, { 90, 90 }, { 200, 90 } };
    Game g;
    TempDir dir;
    auto e = g.in(dir.path());
    for (auto const& c : cases) {
        auto data = e->save_data();
        data.set_i32(sv::block::BagCount, c.count);
        auto loaded = e->load_data(data);
        ASSERT_TRUE(loaded.has_value()) << c.count;
        EXPECT_EQ(e->script()->bag.size(), c.restored) << c.count;
    }
}

TEST(Q2Saves, AChapterThatCannotLoadChangesNothing)
{
    Game g;
    TempDir dir;
    auto e = g.in(dir.path());
    e->script_mut()->set_var("MYVAR", 5);
    auto const before = *e->script();
    for (std::int32_t chapter : { 9, -1, 300 }) {
        auto data = record_of(*e, "chine.wam", chapter, 1);
        data.set_i32_at(sv::block::Variables, 0, 4242);
        data.set_i32(26, 2); // a set piece's mode a load would clear
        std::string logged = quelvara_testing::warnings_while([&] {
            auto r = e->load_data(data);
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), (SaveError { .kind = SaveErrorKind::Chapter, .chapter = chapter }));
        });
        EXPECT_NE(logged.find(fmt::format("load: scenar\\chapi{:03}.con cannot be loaded", chapter)), std::string::npos) << logged;
        EXPECT_EQ(e->script()->vars, before.vars) << chapter;
        EXPECT_EQ(e->script()->chapter, before.chapter) << chapter;
        EXPECT_EQ(e->world().entered_view, 1u);
    }
    // A world file that is missing is found before the game changes too.
    auto data = record_of(*e, "yucatan.wam", 0, 1);
    auto r = e->load_data(data);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, SaveErrorKind::World);
    EXPECT_EQ(e->script()->vars, before.vars);
}

TEST(Q2Saves, ThreeChaptersRunTheirStartAgain)
{
    Game g;
    TempDir dir;
    // Chapter 5 has a start; chapter 46 has none, so its start walk fails in
    // the scripts: its own error, not the chapter's.
    {
        auto e = g.in(dir.path());
        auto loaded = e->load_data(record_of(*e, "chine.wam", 45, 1));
        ASSERT_TRUE(loaded.has_value()) << message(loaded.error());
        EXPECT_FALSE(e->script()->error.has_value());
    }
    auto e = g.in(dir.path());
    std::optional<std::expected<void, SaveError>> loaded;
    quelvara_testing::warnings_while([&] { loaded = e->load_data(record_of(*e, "chine.wam", 46, 1)); });
    ASSERT_FALSE(loaded->has_value());
    EXPECT_EQ(loaded->error(), (SaveError { .kind = SaveErrorKind::ScriptFatal, .text = "RunInit: no /INIT" }));
}

TEST(Q2Saves, WithoutAScriptOnlyTheWebAndOghamAreRenewed)
{
    Game g;
    auto e = Engine::blank(g.files(), 0, 640, 480, 1);
    auto d = e->save_data();
    // A new game's ogham stones are all notched, over the blank record of
    // the marble grids.
    sv::SaveData fresh = grids::save_extra_at_start();
    std::ranges::copy(std::array<std::uint8_t, 15> { 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }, fresh.entry_mut(31).begin());
    EXPECT_EQ(d, fresh);
    EXPECT_EQ(e->load_data(d).error().kind, SaveErrorKind::NoScript);
}

TEST(Q2Saves, TheMusicOfTheSavedGamePlaysAgainAfterTheLoad)
{
    // The record keeps the track chosen last; a load starts it again at a
    // random mark (-1), unless that track is the one already chosen.
    struct Case {
        std::int32_t saved;  // the track of the saved game, 0 for none
        std::int32_t before; // the track chosen before the load, 0 for none
        std::int32_t state;  // the music state after the load
        std::int32_t mark;   // and the mark it opens at
    } const cases[] = {
        { 0, 0, 0, 0 },
        { 7, 0, 2, -1 },
        { 7, 4, 3, -1 }, // track 4 plays: it fades out before track 7 opens
        { 7, 7, 4, 0 },  // the same track goes on as it is
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(fmt::format("saved {}, before {}", c.saved, c.before));
        Game g;
        TempDir dir;
        auto e = g.in(dir.path());
        if (c.saved != 0)
            e->play_music(c.saved, 0, 0);
        ASSERT_TRUE(e->save_slot(1));
        EXPECT_EQ(e->save_data().i32(11), c.saved);
        auto f = g.in(dir.path());
        if (c.before != 0) {
            f->play_music(c.before, 0, 0);
            f->audio_mut().music.state = 4; // as when the track opened
        }
        auto loaded = f->load_slot(1);
        ASSERT_TRUE(loaded.has_value()) << message(loaded.error());
        EXPECT_EQ(f->audio().track, c.saved == 0 ? c.before : c.saved);
        EXPECT_EQ(f->audio().music.state, c.state);
        EXPECT_EQ(f->audio().start_mark, c.mark);
    }
}

TEST(Q2Saves, TheLoadTakesTheSetPiecesStatesAsSaved)
{
    // Closing the set pieces clears the running modes first; the record's
    // own states then come in as they were saved.
    Game g;
    TempDir dir;
    auto e = g.in(dir.path());
    for (std::int32_t const mode : { 1, 2, 3, 0 }) {
        auto data = record_of(*e, "chine.wam", 0, 1);
        data.set_i32(26, mode);
        data.set_i32(15, 70 + mode);
        data.set_i32(32, -mode);
        ASSERT_TRUE(e->load_data(data).has_value());
        // The web's key comes in too, but the web switches itself off on
        // entering a view outside its area.
        EXPECT_EQ(e->saves().record.i32(26), mode == 1 ? 0 : mode);
        EXPECT_EQ(e->saves().record.i32(15), 70 + mode);
        EXPECT_EQ(e->saves().record.i32(32), -mode);
    }
}

TEST(Q2Saves, TheOptionsFile)
{
    struct Case {
        std::vector<std::uint8_t> file;
        OptionFields fields;
        std::string warning;
    };
    auto cfg_bytes = [](sv::Cfg c) {
        auto b = c.to_bytes();
        return std::vector<std::uint8_t>(b.begin(), b.end());
    };
    sv::Cfg loud;
    loud.music_volume = 200;
    loud.switch_c = 0;
    sv::Cfg big;
    big.screen_width = 1024;
    big.screen_height = 768;
    OptionFields kept;
    kept.kept_flag = true;
    kept.kept_word = 7;
    OptionFields quiet;
    quiet.music_volume = 100;
    quiet.cross_hair = false;
    sv::Cfg levels;
    levels.music_factor = 128;
    levels.place_volume = 40;
    levels.music_volume = 90;
    levels.dialogue_volume = 60;
    levels.switch_b = 0;
    OptionFields levelled;
    levelled.scale = 128;
    levelled.effects_level = 40;
    levelled.music_volume = 90;
    levelled.dialogue_level = 60;
    levelled.subtitles = false;
    Case const cases[] = {
        { { 5, 0, 0, 0, 7, 0, 0, 0 }, kept, "" },
        { cfg_bytes(levels), levelled, "" },
        { cfg_bytes(loud), quiet, "" },
        { cfg_bytes(big), OptionFields {}, "quelvr2.cfg: screen 1024 x 768, 640 x 480 used" },
    };
    for (auto const& c : cases) {
        Game g;
        TempDir dir;
        quelvara_testing::write_file(dir.path() / "quelvr2.cfg", c.file);
        auto e = g.started();
        std::string logged = quelvara_testing::warnings_while([&] { e->set_data_dir(dir.path()); });
        EXPECT_EQ(e->options(), c.fields);
        // The music, the effects and the dialogues take the stored levels.
        EXPECT_EQ(e->audio().music.scale, static_cast<std::int32_t>(c.fields.scale));
        EXPECT_EQ(e->audio().music.volume, static_cast<std::int32_t>(c.fields.music_volume));
        EXPECT_EQ(e->audio().effects_volume, static_cast<std::int32_t>(c.fields.effects_level));
        EXPECT_EQ(e->dialogs().voice_volume, static_cast<std::int32_t>(c.fields.dialogue_level));
        EXPECT_EQ(e->dialogs().subtitles, c.fields.subtitles);
        if (c.warning.empty())
            EXPECT_EQ(logged, "");
        else
            EXPECT_NE(logged.find(c.warning), std::string::npos) << logged;
        EXPECT_EQ(e->data_dir(), dir.path());
        EXPECT_EQ(e->stored_name("quelvr2.cfg"), (dir.path() / "quelvr2.cfg").string());
        // Written back: the fields, the kept screen, 35 bytes.
        ASSERT_TRUE(e->write_cfg());
        auto back = sv::Cfg::parse(quelvara_testing::read_file(dir.path() / "quelvr2.cfg"));
        EXPECT_EQ(OptionFields::from_cfg(back), c.fields);
        EXPECT_EQ(back.screen_width, sv::Cfg::parse(c.file).screen_width);
        EXPECT_EQ(std::filesystem::file_size(dir.path() / "quelvr2.cfg"), 35u);
    }
}

TEST(Q2Saves, AFolderWithoutRoomForSavesStillGetsItsStore)
{
    Game g;
    TempDir dir;
    quelvara_testing::write_file(dir.path() / "save", std::string_view("a file where the folder should be"));
    auto e = g.started();
    EXPECT_EQ(e->stored_name("save/QVL00_01.SAV"), "save/QVL00_01.SAV") << "no folder yet: the name itself";
    std::string logged = quelvara_testing::warnings_while([&] { e->set_data_dir(dir.path()); });
    EXPECT_NE(logged.find((dir.path() / "save").string() + ": "), std::string::npos) << logged;
    EXPECT_EQ(e->data_dir(), dir.path());
    // The store is there: the slot is empty rather than the folder missing,
    // and a save fails with its warning.
    EXPECT_EQ(e->load_slot(1).error().kind, SaveErrorKind::EmptySlot);
    logged = quelvara_testing::warnings_while([&] { EXPECT_FALSE(e->save_slot(1)); });
    EXPECT_NE(logged.find("ZapFile::Save(" + (dir.path() / "save" / "QVL00_01.SAV").string() + ") failed"), std::string::npos) << logged;
}

using quelvara2_engine::fakes::FailingStore;

TEST(Q2Saves, FailedWritesAreToldNeverShownAsSaved)
{
    Game g;
    auto e = g.started();
    e->set_store(std::make_shared<FailingStore>());
    std::string logged = quelvara_testing::warnings_while([&] {
        EXPECT_FALSE(e->write_cfg());
        EXPECT_FALSE(e->save_slot(4));
    });
    EXPECT_NE(logged.find("quelvr2.cfg: the options were not saved"), std::string::npos) << logged;
    EXPECT_NE(logged.find("ZapFile::Save(save/QVL00_04.SAV) failed: Read-only file system"), std::string::npos) << logged;
}

TEST(Q2Saves, AFailedSaveIsToldToThePlayer)
{
    quelvara_base::clear_notices();
    Game g;
    auto e = g.started();
    e->set_store(std::make_shared<FailingStore>());
    quelvara_testing::warnings_while([&] { EXPECT_FALSE(e->save_slot(4)); });
    auto notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, "save/QVL00_04.SAV");
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotWritten);
    EXPECT_EQ(notice->remedy, quelvara_base::Remedy::FreeSpace);
    // The box tells why, in the system's words.
    EXPECT_EQ(notice->text(), "save/QVL00_04.SAV: could not be written (Read-only file system). Free some space or make the save folder writable.");
    quelvara_base::clear_notices();
}

} // namespace

} // namespace engine_saves_test
