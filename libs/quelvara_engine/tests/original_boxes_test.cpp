// The original's boxes of files it could not use, against the program's
// notice: with fix_file_notices on, a start-up film, a dialogue's film and
// the dialogue rules that name no film are told with the file and what is
// wrong with it while the game goes on; with it off, the original's box
// shows where it showed one, and nothing is told where it said nothing.
#include "walk_fixture.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/text.h"

namespace original_boxes_test {

namespace {

using namespace walk_fixture;
using quelvara_base::Trouble;

// A game with one file's bytes replaced, or taken away (none).
class ChangedGame final : public GameData {
public:
    ChangedGame(std::shared_ptr<GameData> inner, std::string name, std::optional<ByteVec> bytes)
        : m_inner(std::move(inner)), m_name(std::move(name)), m_bytes(std::move(bytes))
    {
    }

    std::optional<ByteVec> read(std::string_view name) const override { return mine(name) ? m_bytes : m_inner->read(name); }
    bool contains(std::string_view name) const override { return mine(name) ? m_bytes.has_value() : m_inner->contains(name); }
    bool on_disc(std::string_view name, std::uint8_t disc) const override
    {
        return mine(name) ? m_bytes.has_value() : m_inner->on_disc(name, disc);
    }
    void set_disc_copy(bool on, std::uint8_t disc) override { m_inner->set_disc_copy(on, disc); }
    quelvara_data::SharedSource source() const override { return m_inner->source(); }
    BuildFacts const& build() const override { return m_inner->build(); }

private:
    bool mine(std::string_view name) const { return quelvara_base::ascii_iequals(name, m_name); }

    std::shared_ptr<GameData> m_inner;
    std::string m_name;
    std::optional<ByteVec> m_bytes;
};

// What a damaged file holds, and the trouble the notice gives it.
struct Damage {
    char const* label;
    std::function<std::optional<ByteVec>(ByteVec const& whole)> bytes;
    Trouble trouble;
};

std::vector<Damage> damages()
{
    return {
        { "cut", [](ByteVec const& whole) { return std::optional<ByteVec>(ByteVec(whole.begin(), whole.begin() + 40)); }, Trouble::Cut },
        { "not a film", [](ByteVec const&) { return std::optional<ByteVec>(ByteVec(4096, 'x')); }, Trouble::NotValid },
        { "empty", [](ByteVec const&) { return std::optional<ByteVec>(ByteVec {}); }, Trouble::Empty },
        { "missing", [](ByteVec const&) { return std::optional<ByteVec>(); }, Trouble::NotFound },
    };
}

std::vector<quelvara_base::FileNotice> all_notices()
{
    std::vector<quelvara_base::FileNotice> out;
    while (auto notice = quelvara_base::take_notice())
        out.push_back(std::move(*notice));
    return out;
}

bool any_box(std::vector<std::string> const& events)
{
    return std::ranges::any_of(events, [](std::string const& e) { return e.starts_with("ErrorBox"); });
}

} // namespace

// A start-up film that cannot be played: the original plays nothing of it
// (or stops it where it cannot go on) without a word; the fixed game tells it.
TEST(OriginalBoxes, AStartUpFilmThatCannotBePlayedIsToldWithTheFixOn)
{
    auto const whole = open_world("normal")->read("UBB_VUE\\LOGO15N.HNM");
    ASSERT_TRUE(whole);
    for (auto const& d : damages())
        for (bool fix : { true, false }) {
            SCOPED_TRACE(::testing::Message() << d.label << (fix ? ", fix on" : ", fix off"));
            quelvara_base::clear_notices();
            Fixture f(std::make_shared<ChangedGame>(open_world("normal"), "UBB_VUE\\LOGO15N.HNM", d.bytes(*whole)));
            f.sys->enhancements.fixes.set(BugFix::FileNotices, fix);
            EXPECT_TRUE(drive(f.sys, [](Engine& engine) -> Task<bool> {
                co_await engine.play_startup_film("LOGO15N.HNM", 18);
                co_return true;
            }(f.engine), 400));
            EXPECT_FALSE(any_box(texts(*f.events)));
            auto const told = all_notices();
            if (!fix) {
                EXPECT_TRUE(told.empty());
                continue;
            }
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].file, "ubb_vue\\logo15n.hnm");
            EXPECT_EQ(told[0].trouble, d.trouble);
            EXPECT_EQ(told[0].remedy, quelvara_base::Remedy::CheckCopy);
        }
    // The whole film is told nowhere.
    quelvara_base::clear_notices();
    Fixture f(open_world("normal"));
    EXPECT_TRUE(drive(f.sys, [](Engine& engine) -> Task<bool> {
        co_await engine.play_startup_film("LOGO15N.HNM", 18);
        co_return true;
    }(f.engine), 400));
    EXPECT_TRUE(all_notices().empty());
}

// AGAT's line (a click on zone 50 of the first place) with its body film
// damaged: the line goes on without the film in both; the fixed game tells
// the film's file.
TEST(OriginalBoxes, ADialoguesFilmThatCannotBeOpenedIsToldWithTheFixOn)
{
    auto const whole = open_world("normal")->read("DIALOG\\PERSO\\AGATCAM.UBB");
    ASSERT_TRUE(whole);
    for (auto const& d : damages())
        for (bool fix : { true, false }) {
            SCOPED_TRACE(::testing::Message() << d.label << (fix ? ", fix on" : ", fix off"));
            quelvara_base::clear_notices();
            Walk w(std::make_shared<ChangedGame>(open_world("normal"), "DIALOG\\PERSO\\AGATCAM.UBB", d.bytes(*whole)));
            w.f.sys->enhancements.fixes.set(BugFix::FileNotices, fix);
            ASSERT_EQ(w.aim(3.0f), 50u);
            w.new_events();
            w.click();
            w.settle(25);
            w.click();
            w.settle(5);
            auto const events = w.new_events();
            EXPECT_FALSE(any_box(events)) << ::testing::PrintToString(events);
            EXPECT_TRUE(std::ranges::any_of(events, [](std::string const& e) { return e.starts_with("LinePlayed { section: 4"); }))
                << ::testing::PrintToString(events);
            auto const told = all_notices();
            if (!fix) {
                EXPECT_TRUE(told.empty());
                continue;
            }
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].file, "dialog\\perso\\agatcam.ubb");
            EXPECT_EQ(told[0].trouble, d.trouble);
        }
}

// The dialogue rules naming no film for the line's cameras: the original's
// box names a film "none.ubb" as missing; the fixed game tells the rules
// file for what it lacks, and the line goes on.
TEST(OriginalBoxes, DialogueRulesThatNameNoFilmAreToldInsteadOfTheBox)
{
    auto rules = open_world("normal")->read("DIALOG\\INITDIAL.TXT");
    ASSERT_TRUE(rules);
    std::string text(rules->begin(), rules->end());
    std::string const films = "agatcam\tagatcam\tagatcam\tagatcam";
    auto const at = text.find(films);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, films.size(), "none\tnone\tnone\tnone");
    for (bool fix : { true, false }) {
        SCOPED_TRACE(fix ? "fix on" : "fix off");
        quelvara_base::clear_notices();
        Walk w(std::make_shared<ChangedGame>(open_world("normal"), "DIALOG\\INITDIAL.TXT", ByteVec(text.begin(), text.end())));
        w.f.sys->enhancements.fixes.set(BugFix::FileNotices, fix);
        ASSERT_EQ(w.aim(3.0f), 50u);
        w.new_events();
        w.click();
        w.settle(5);
        // The box (when shown) waits for Enter.
        for (int i = 0; i < 5; ++i) {
            w.f.sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Enter)));
            w.settle(2);
        }
        w.settle(25);
        auto const events = w.new_events();
        EXPECT_EQ(std::ranges::count(events, std::string("ErrorBox(\"Fichier introuvable : dialog\\\\perso\\\\none.ubb\")")), fix ? 0 : 1)
            << ::testing::PrintToString(events);
        EXPECT_TRUE(std::ranges::any_of(events, [](std::string const& e) { return e.starts_with("LinePlayed { section: 4"); }))
            << ::testing::PrintToString(events);
        auto const told = all_notices();
        if (!fix) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].file, "dialog\\initdial.txt");
        EXPECT_EQ(told[0].trouble, Trouble::NotValid);
        EXPECT_TRUE(told[0].detail.starts_with("row 512 names no film for camera ")) << told[0].detail;
    }
}

} // namespace original_boxes_test
