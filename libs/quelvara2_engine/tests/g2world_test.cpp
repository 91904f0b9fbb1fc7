// The generated game-2 installations of tools/g2world: they open and are
// identified through the rows the generator writes, and every file they hold
// reads with the game-2 readers, the panorama faces, the interpreter's start
// included.
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/warp/faces.h"
#include "g2world_files.h"
#include "recording_host.h"

#include "quelvara2_data/defnames.h"
#include "quelvara2_data/edition.h"
#include "quelvara2_data/files.h"
#include "quelvara2_data/font_txt.h"
#include "quelvara2_data/messages.h"
#include "quelvara2_data/spr.h"
#include "quelvara2_data/spw.h"
#include "quelvara2_data/wam.h"
#include "quelvara_codecs/hnm.h"
#include "quelvara_test_support/g2_world.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <memory>
#include <set>

namespace g2world_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara2_data;
using quelvara_testing::TempDir;

using g2_world::Generated;
using g2_world::generated;
using g2_world::open;

// The same folder is opened twice, first with the default tables and then with the rows parsed
// from the generated builds file. Only the second may succeed, so the pair of results pins the
// rows as what makes the difference.
TEST(G2World, OpensOnlyWithItsRows)
{
    auto const& g = generated("normal");
    // The shipped tables do not know the made-up program.
    auto shipped = Q2Files::open_dir(g.folder);
    // The failure is asserted before error() is read below, since a successful open has no error
    // to look at.
    ASSERT_FALSE(shipped);
    EXPECT_EQ(shipped.error().kind, OpenErrorKind::Exe);
    EXPECT_EQ(shipped.error().exe.kind, ExeErrorKind::UnlistedBuild);

    auto files = open(g);
    EXPECT_EQ(files.build().id, "g2world-16384");
    EXPECT_EQ(files.language(), 0);
    EXPECT_EQ(files.label(), "Quelvara II, made-up test build, English (g2world)");
    EXPECT_EQ(files.disc_numbers(), (std::vector<std::uint8_t> { 1, 2, 3, 4 }));
    EXPECT_TRUE(holds_quelvara2(g.folder));
    // The rows file holds each row once however many folders were made.
    generated("hostile");
    // The rows are parsed again after the second world has been made, so a row appended a second
    // time would show as a count above 2.
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 2u);
}

TEST(G2World, DefinitionsChapterAndInterpreterStart)
{
    auto files = open(generated("normal"));
    auto defs_bytes = files.read(Folder::Scenar, "defnames.con");
    ASSERT_TRUE(defs_bytes);
    auto defs = defnames::DefNames::parse(*defs_bytes);
    ASSERT_TRUE(defs) << message(defs.error());
    // A name the definitions lack turns into 99 here, which fails the comparison instead of
    // reading an empty result.
    EXPECT_EQ(defs->id(defnames::kObjects, "CHEVAL").value_or(99), 1u);
    EXPECT_EQ(defs->id(defnames::kClickZones, "PORTE").value_or(99), 1u);

    // The first chapter's start loads the world and enters view 1.
    auto script = quelvara2_engine::script::Script::create(*defs_bytes);
    // The script takes the raw definition bytes, not the parsed table above, so both readers are
    // exercised on the same file.
    ASSERT_TRUE(script) << script.error();
    quelvara2_engine::script::testing::RecordingHost host;
    auto chapter = files.read(Folder::Scenar, "chapi000.con");
    ASSERT_TRUE(chapter);
    host.chapters[0] = *chapter;
    host.wams = { "tibet.wam" };
    host.views = { 1, 2, 3 };
    host.only = { "load_wam", "enter_view" };
    // boot comes first and init_walk second. The log compared below gathers the calls of both, in
    // the order they were made.
    ASSERT_TRUE(script->boot(host));
    ASSERT_TRUE(script->init_walk(host));
    EXPECT_FALSE(script->error) << *script->error;
    // The two numbers are the arrival angles in radians, about -9 and 26 degrees. Comparing the
    // whole log also fixes the order: the world is loaded before its view is entered.
    EXPECT_EQ(host.log, (std::vector<std::string> { "load_wam(tibet.wam)", "enter_view_with_script(1,-0.1570809,0.45378926)" }));

    // This world still opens and is identified without its definitions; just the read of that file
    // comes back empty.
    EXPECT_FALSE(open(generated("nodefnames")).read(Folder::Scenar, "defnames.con"));
}

TEST(G2World, WorldViewsZonesAndAnimations)
{
    auto files = open(generated("normal"));
    auto bytes = files.read(Folder::Wam, "tibet.wam");
    ASSERT_TRUE(bytes);
    auto wam = wam::Wam::parse(*bytes);
    ASSERT_TRUE(wam);
    // A successful parse does not prove that the whole file was understood, as the cut world of
    // the hostile variant parses too. The skipped count is therefore checked on its own.
    EXPECT_EQ(wam->skipped, 0u);
    ASSERT_EQ(wam->places.size(), 1u);
    ASSERT_EQ(wam->places[0].views.size(), 3u);
    ASSERT_EQ(wam->places[0].links.size(), 1u);
    EXPECT_EQ(wam->places[0].links[0].name, "chine.wam");

    // Looking ahead (+z) in view 1 is the move to view 2; right (+x) the door.
    auto const* v1 = wam->view(1);
    ASSERT_NE(v1, nullptr);
    // pick takes a direction as x, y, z and gives an index into the very list it was handed, so
    // the result must be used with v1->zones and no other view's list. Down is +y, as the last
    // pick of this group shows.
    auto ahead = wam::pick(v1->zones, 0, 0, 1);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(v1->zones[*ahead].kind, 1);
    EXPECT_EQ(v1->zones[*ahead].id, 2);
    auto right = wam::pick(v1->zones, 1, 0, 0);
    ASSERT_TRUE(right);
    // A zone of kind 3 is recognised by its name, while the move and the link are recognised by
    // their id. The name is optional, and a missing one becomes an empty string that fails the
    // comparison.
    EXPECT_EQ(v1->zones[*right].kind, 3);
    EXPECT_EQ(v1->zones[*right].name.value_or(""), "PORTE");
    auto const* v3 = wam->view(3);
    ASSERT_NE(v3, nullptr);
    auto link = wam::pick(v3->zones, 0, 0, 1);
    ASSERT_TRUE(link);
    EXPECT_EQ(v3->zones[*link].kind, 2);
    EXPECT_EQ(v3->zones[*link].id, 10);
    EXPECT_FALSE(wam::pick(v1->zones, 0, 1, 0)) << "nothing straight down";

    // Every move has its transition film; the first lists a transition sprite.
    for (auto const& v : wam->places[0].views) {
        // A missing panorama is reported and the loop goes on, but a missing film stops the test,
        // because its bytes are dereferenced right after.
        EXPECT_TRUE(files.read(Folder::Warp, v.name)) << v.name;
        for (auto const& d : v.destinations) {
            auto film = files.read(Folder::Hnm, d.name);
            ASSERT_TRUE(film) << d.name;
            // The film is only opened here, without decoding a frame; the film test below decodes
            // four films to their end.
            auto opened = quelvara_codecs::hnm::HnmVideo<std::uint16_t>::open(std::make_unique<quelvara_codecs::hnm::HnmRange>(*film), {}, false);
            EXPECT_TRUE(opened) << d.name;
        }
    }
    ASSERT_EQ(v1->destinations[0].texts, (std::vector<std::string> { "MOINE" }));
    // The text MOINE is not itself the file name: the sprite sits under its first four letters
    // followed by six digits.
    auto spf = files.read(Folder::Spf, "MOIN001002.spr");
    ASSERT_TRUE(spf);
    EXPECT_TRUE(spr::SprBank::parse(*spf));

    // Each entity state names an animation that parses; the horse's first
    // state hands over to its second.
    std::size_t in_view_1 = 0;
    for (auto const& e : wam->entities) {
        auto states = e.state_records();
        for (auto const& s : states) {
            // words[2] holds the number of the view a state belongs to. The comparison adds 1 or
            // 0, so the total counts states, not entities, and an entity with two states in view 1
            // counts twice.
            in_view_1 += s.words[2] == 1;
            auto spw = files.read(Folder::Spw, e.spw_name(s));
            ASSERT_TRUE(spw) << e.spw_name(s);
            auto parsed = spw::Spw::parse(*spw);
            ASSERT_TRUE(parsed) << e.spw_name(s);
            EXPECT_GT(parsed->frame_count(), 1);
        }
        if (e.name == "CHEVAL") {
            ASSERT_EQ(states.size(), 2u);
            // The low 16 bits pack two characters: 'B' (0x42) in the low byte and '1' (0x31) above
            // it, together 0x3142. The mask leaves the upper half of the word unchecked. The 'B'
            // matches the second state's own letter in words[0], and that match is the hand-over.
            EXPECT_EQ(states[0].words[4] & 0xFFFF, 'B' | ('1' << 8));
            EXPECT_EQ(states[1].words[0], std::uint32_t('B'));
            EXPECT_EQ(states[1].words[10], 0u) << "the second state waits hidden";
        }
    }
    EXPECT_EQ(in_view_1, 3u);
}

TEST(G2World, FilmsTheirTracksAndTheSectionThatPlaysOne)
{
    auto files = open(generated("normal"));
    struct Case {
        std::string_view film;
        std::uint32_t width, height, frames;
        std::string_view track; // empty: none
    };
    // The frame count serves twice, against the number the film declares and against the number
    // that really decodes. An empty track just skips the track check.
    Case const cases[] = {
        { "intro00.hnm", 640, 480, 4, "intro00.apc" },
        { "intro01.hnm", 640, 480, 2, "intro01.apc" },
        { "cine007.hnm", 640, 480, 24, "cine007.apc" },
        { "cine008.hnm", 320, 240, 3, "" },
    };
    for (auto const& c : cases) {
        auto film = files.read(Folder::Hnm, c.film);
        ASSERT_TRUE(film) << c.film;
        auto video = quelvara_codecs::hnm::HnmVideo<std::uint16_t>::open(std::make_unique<quelvara_codecs::hnm::HnmRange>(*film), {}, false);
        ASSERT_TRUE(video) << c.film;
        EXPECT_EQ(video->width(), c.width) << c.film;
        EXPECT_EQ(video->height(), c.height) << c.film;
        EXPECT_EQ(video->frame_count(), c.frames) << c.film;
        std::uint32_t decoded = 0;
        // Two things end this loop: a false result from next_frame, or a result that holds no
        // frame. Neither is reported here; the count below catches an early stop. If cine007.hnm
        // stopped after ten frames, decoded would be 10 instead of 24.
        while (auto frame = video->next_frame()) {
            if (!*frame)
                break;
            ++decoded;
        }
        EXPECT_EQ(decoded, c.frames) << c.film;
        if (!c.track.empty()) {
            auto track = files.read(Folder::Apc, c.track);
            ASSERT_TRUE(track) << c.track;
            EXPECT_TRUE(quelvara_codecs::apc::decode_apc(*track)) << c.track;
        }
    }
    EXPECT_FALSE(files.read(Folder::Hnm, "intro02.hnm")) << "the intro chain ends after two films";

    // A click on the altar plays film 7 with its track; the section waits
    // for the film before it counts the visit.
    auto defs = files.read(Folder::Scenar, "defnames.con");
    ASSERT_TRUE(defs);
    auto script = quelvara2_engine::script::Script::create(*defs);
    ASSERT_TRUE(script) << script.error();
    quelvara2_engine::script::testing::RecordingHost host;
    host.chapters[0] = *files.read(Folder::Scenar, "chapi000.con");
    host.wams = { "tibet.wam" };
    host.views = { 1, 2, 3 };
    ASSERT_TRUE(script->boot(host));
    ASSERT_TRUE(script->init_walk(host));
    // The altar's id is looked up by name, so the test does not depend on the order in which the
    // generator numbers its click zones.
    auto altar = defnames::DefNames::parse(*defs)->id(defnames::kClickZones, "AUTEL");
    ASSERT_TRUE(altar);
    // The zone id and the pending flag together stand for a click; both are set before click_scan
    // runs.
    script->set_key(quelvara2_engine::script::key::ClicZone, static_cast<std::int32_t>(*altar));
    script->click_pending = true;
    host.only = { "cinema_sound", "play_video" };
    // The host reports that the film has started, so the section is left waiting on it and VISITE
    // is still 0 at the end.
    host.video_starts = true;
    // boot and init_walk ran without the filter and filled the log, so it is emptied to leave just
    // the calls made by the click.
    host.log.clear();
    script->click_scan(host, false, 0);
    EXPECT_EQ(host.log, (std::vector<std::string> { "cinema_sound(cine007.apc)", "play_video(cine007.hnm,false,0)" }));
    EXPECT_EQ(script->var("VISITE"), 0);
}

TEST(G2World, PanoramaPixelsNameTheirFaceAndBlock)
{
    auto files = open(generated("normal"));
    auto film = files.read(Folder::Warp, "tib001.hnm");
    ASSERT_TRUE(film);
    auto faces = quelvara2_engine::warp::faces_from_hnm(*film);
    ASSERT_TRUE(faces);
    // Every 64x64 cell is one colour, and no two cells of the cube share it.
    std::set<std::uint16_t> seen;
    for (std::size_t f = 0; f < 6; ++f) {
        // The size is asserted first because the loops below index up to 511 * 512 + 511, the last
        // pixel of a full face.
        ASSERT_EQ((*faces)[f].size(), 512u * 512u);
        for (std::size_t cy = 0; cy < 8; ++cy)
            for (std::size_t cx = 0; cx < 8; ++cx) {
                // This is the cell's top left pixel, and the next line compares the bottom right
                // one. For cx = 2, cy = 1 the indices are 64 * 512 + 128 = 32896 and 127 * 512 +
                // 191 = 65215.
                auto colour = (*faces)[f][(cy * 64) * 512 + cx * 64];
                EXPECT_EQ((*faces)[f][(cy * 64 + 63) * 512 + cx * 64 + 63], colour);
                seen.insert(colour);
            }
    }
    // The set drops repeated colours, so reaching 6 * 8 * 8 = 384 entries means that no two cells
    // share one.
    EXPECT_EQ(seen.size(), 6u * 8u * 8u);
}

TEST(G2World, InterfaceTextsAndBanks)
{
    auto files = open(generated("normal"));
    for (auto name : { "interfac.spr", "objeire.spr", "objtibet.spr" }) {
        auto bytes = files.read(Folder::Spr, name);
        ASSERT_TRUE(bytes) << name;
        auto bank = spr::SprBank::parse(*bytes);
        ASSERT_TRUE(bank) << name;
        EXPECT_TRUE(bank->drawable()) << name;
        EXPECT_TRUE(bank->info(bank->count() - 1)) << name;
        // A sprite draws inside its rectangle.
        std::vector<std::uint16_t> pixels(64 * 64, 0);
        // The surface writes into the zeroed pixel buffer, 64 pixels to a row. A non-zero value at
        // row 20, column 20 (index 1300) therefore shows that the sprite was drawn at the position
        // asked for.
        spr::Surface surface { pixels, 64, { 0, 64, 0, 64 } };
        EXPECT_TRUE(bank->draw(surface, true, 20, 20, 0)) << name;
        EXPECT_NE(pixels[20 * 64 + 20], 0) << name;
    }
    auto names = messages::ObjectNames::parse(*files.read(Folder::Loc, "Messages.txt"));
    // Object names are looked up by raw bytes rather than by a string, and the answer is turned
    // into a string only for the comparison.
    auto horse = names.get(std::vector<std::uint8_t> { 'C', 'H', 'E', 'V', 'A', 'L' });
    EXPECT_EQ(std::string(horse.begin(), horse.end()), "A wooden horse");
    auto fonts = dialog::FontTxt::parse(*files.read(Folder::Loc, "Font.txt"));
    ASSERT_NE(fonts.font("QvlFT_Dialog"), nullptr);
    EXPECT_EQ(fonts.font("QvlFT_Dialog")->height, 16);
    EXPECT_EQ(fonts.charset, dialog::kCharsetSingleByte);
}

TEST(G2World, HostileVariantKeepsItsTraps)
{
    auto files = open(generated("hostile"));
    auto wam = wam::Wam::parse(*files.read(Folder::Wam, "tibet.wam"));
    // The cut file must still parse: the damage shows in the zone it reaches, not as a failed
    // read.
    ASSERT_TRUE(wam);
    // The cut leaves view 3 without its last zone's points.
    ASSERT_EQ(wam->places.size(), 1u);
    auto const* v3 = wam->view(3);
    ASSERT_NE(v3, nullptr);
    EXPECT_LT(v3->zones.back().points.size(), 4u);
    // 35 animations in view 1, all present; 11 transition sprites on one move.
    std::size_t in_view_1 = 0;
    for (auto const& e : wam->entities)
        for (auto const& s : e.state_records())
            if (s.words[2] == 1) {
                ++in_view_1;
                EXPECT_TRUE(files.read(Folder::Spw, e.spw_name(s))) << e.spw_name(s);
            }
    // The normal world has 3 such states in this view and one text on its first move, so 35 and 11
    // come from this variant alone.
    EXPECT_EQ(in_view_1, 35u);
    auto const* v1 = wam->view(1);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->destinations[0].texts.size(), 11u);
    // Names leaving their folder: the files they would reach exist.
    EXPECT_EQ(wam->view(2)->name, "..\\escape.hnm");
    EXPECT_FALSE(files.read(Folder::Warp, wam->view(2)->name)) << "a name never leaves its folder";
    // Without this check the refused read above would prove little, since it would also fail if
    // the file were simply absent.
    EXPECT_TRUE(fs::exists(generated("hostile").folder / "datas_q2/escape.hnm"));
    auto chapter = files.read(Folder::Scenar, "chapi000.con");
    ASSERT_TRUE(chapter);
    EXPECT_NE(std::string(chapter->begin(), chapter->end()).find("/go 3"), std::string::npos);
}

} // namespace

namespace {

// The engine booted over the generated installation and started in its
// first view (tibet.wam, view 1).
std::unique_ptr<quelvara2_engine::engine::Engine> started_engine()
{
    using quelvara2_engine::engine::Engine;
    // Each call boots an engine of its own, so tests may change variables and views freely. The
    // 640 by 480 picture size is the one the scenario test's frame buffer has to match.
    auto booted = Engine::boot(open(generated("normal")), 0, 640, 480);
    EXPECT_TRUE(booted) << (booted ? "" : message(booted.error()));
    auto e = std::move(*booted);
    EXPECT_TRUE(e->start_new_game().has_value());
    return e;
}

} // namespace

TEST(G2WorldScenario, NextWarpInvalideEntersTheViewWithoutItsPanorama)
{
    using namespace quelvara2_engine::engine;
    struct Case {
        std::int32_t before;       // NextWarpInvalide before entering view 2
        std::int32_t after;        // and after
        std::uint32_t entered;     // the view whose panorama shows
        bool drawn;                // whether the next pass draws
    } const cases[] = {
        { 0, 0, 2, true },
        { 1, 2, 1, false }, // the view changes, nothing else: no film, no drawing
        { 2, 2, 2, false }, // entered as usual, but the passes still do not draw
        { 3, 3, 2, true },
    };
    // Every case gets a fresh engine, because the variable and the entered view would otherwise
    // carry over from the case before.
    for (auto const& c : cases) {
        auto e = started_engine();
        ASSERT_EQ(e->world().entered_view, 1u);
        // The start of the game leaves events of its own. They are taken out here so that a
        // ViewEntered found later can only come from the move to view 2.
        e->take_events();
        e->run_command(fmt::format("(NextWarpInvalide={})", c.before));
        ASSERT_TRUE(e->enter_view(2, 0.5f, 0.0f).has_value()) << c.before;
        // The current view and the script's copy of it change in all four cases. What the variable
        // can hold back is entered_view, which stays at 1 when the value was 1.
        EXPECT_EQ(e->world().view, 2u) << c.before;
        EXPECT_EQ(e->copies().vue, 2) << c.before;
        EXPECT_EQ(e->world().entered_view, c.entered) << c.before;
        EXPECT_EQ(e->script()->var("NextWarpInvalide"), c.after) << c.before;
        bool const film = std::ranges::any_of(e->events(), [](Event const& ev) { return std::holds_alternative<event::ViewEntered>(ev); });
        EXPECT_EQ(film, c.entered == 2) << c.before;
        std::vector<std::uint16_t> frame(640 * 480, 0x1234);
        e->pass(frame);
        // The frame is filled with a marker value beforehand. If all 307200 pixels still hold it,
        // the pass drew nothing; a single changed pixel counts as drawn.
        EXPECT_EQ(std::count(frame.begin(), frame.end(), std::uint16_t(0x1234)) == std::ptrdiff_t(frame.size()), !c.drawn) << c.before;
    }
    // A view the world lacks is refused whatever the variable says.
    auto e = started_engine();
    e->run_command("(NextWarpInvalide=1)");
    auto refused = e->enter_view(77, 0.0f, 0.0f);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, EngineErrorKind::NoView);
    // A successful entry would have moved the variable from 1 to 2, as in the second case. The
    // refused one leaves it at 1, so the next valid entry still meets it.
    EXPECT_EQ(e->script()->var("NextWarpInvalide"), 1);
}

} // namespace g2world_test
