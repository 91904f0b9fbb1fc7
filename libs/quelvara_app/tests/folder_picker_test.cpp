// The system folder picker's order over faked tools: the desktop portal
// first, then zenity, then kdialog, then the typed path, each answer path,
// and the exact arguments the programs get.
#include "quelvara_app/library/folder_picker.h"

#include <gtest/gtest.h>

#include <set>

namespace folder_picker_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app::desktop;
using quelvara_app::portal::Error;

#if !defined(__APPLE__)

struct Fakes {
    // Two layers: an empty optional leaves the tool out, while an error inside means the tool is
    // there and fails, as with unexpected(Error::NoBus).
    std::optional<std::expected<fs::path, Error>> portal; // none: no portal tool at all
    std::set<std::string> installed;
    // Shared by every program of the case, so with none here zenity and kdialog both fail to
    // start.
    std::optional<ProgramOutput> output; // what a program run gives (none: it does not start)
    std::vector<std::vector<std::string>> runs;
    std::optional<Picked> typed; // none: the typed path cannot be shown
    int typed_asked = 0;

    PickerTools tools()
    {
        PickerTools t;
        if (portal)
            t.portal = [this](std::string_view title) {
                EXPECT_EQ(title, "Title");
                return *portal;
            };
        // The set compares std::string keys only, hence the conversion from the view.
        t.installed = [this](std::string_view program) { return installed.contains(std::string(program)); };
        t.run = [this](std::vector<std::string> const& argv) {
            // Recorded before the result is known, so a program that fails to start still counts
            // as tried.
            runs.push_back(argv);
            return output;
        };
        // Left unset, the typed path drops out, which is how the first test reaches NoPicker.
        if (typed)
            t.typed = [this](std::string_view title) {
                EXPECT_EQ(title, "Title");
                ++typed_asked;
                return *typed;
            };
        return t;
    }
};

// Compared as whole vectors, so order and word boundaries count: zenity takes the title inside one
// word, kdialog as a word of its own.
std::vector<std::string> const kZenity { "zenity", "--file-selection", "--directory", "--title=Title" };
std::vector<std::string> const kKdialog { "kdialog", "--getexistingdirectory", ".", "--title", "Title" };

// No typed path here. Cancelled and NotLocal from the portal end the pick with no program run,
// while NoPortal, NoBus and Timeout pass on to the programs.
TEST(FolderPicker, PortalFirstThenZenityThenKdialog)
{
    using Kind = Picked::Kind;
    struct Case {
        char const* what;
        std::optional<std::expected<fs::path, Error>> portal;
        std::set<std::string> installed;
        // The line end is stripped before the text becomes a folder: "/x\r\n" gives "/x", and "\n"
        // with status 0 leaves nothing, which counts as Cancelled.
        std::optional<ProgramOutput> output;
        Kind kind;
        fs::path folder;
        // In the order tried; an empty list asserts that no program was started.
        std::vector<std::vector<std::string>> runs;
    } const cases[] = {
        { "the portal's folder", fs::path("/games/q"), { "zenity" }, std::nullopt, Kind::Chosen, "/games/q", {} },
        { "cancelled in the portal: no other picker", std::unexpected(Error::Cancelled), { "zenity" }, std::nullopt, Kind::Cancelled, {}, {} },
        { "a remote place from the portal", std::unexpected(Error::NotLocal), { "zenity" }, std::nullopt, Kind::NotLocal, {}, {} },
        { "no portal: zenity", std::unexpected(Error::NoPortal), { "zenity", "kdialog" }, ProgramOutput { "/home/a/Q 2\n", 0 },
            Kind::Chosen, "/home/a/Q 2", { kZenity } },
        { "no bus: zenity", std::unexpected(Error::NoBus), { "zenity" }, ProgramOutput { "/x\r\n", 0 }, Kind::Chosen, "/x", { kZenity } },
        { "zenity cancelled", std::unexpected(Error::Timeout), { "zenity" }, ProgramOutput { "", 1 }, Kind::Cancelled, {}, { kZenity } },
        { "zenity gives nothing", std::unexpected(Error::NoPortal), { "zenity" }, ProgramOutput { "\n", 0 }, Kind::Cancelled, {}, { kZenity } },
        { "kdialog without zenity", std::nullopt, { "kdialog" }, ProgramOutput { "/k\n", 0 }, Kind::Chosen, "/k", { kKdialog } },
        { "a program that does not start: the next", std::unexpected(Error::NoPortal), { "zenity", "kdialog" }, std::nullopt,
            Kind::NoPicker, {}, { kZenity, kKdialog } },
        { "nothing at all", std::unexpected(Error::NoPortal), {}, std::nullopt, Kind::NoPicker, {}, {} },
    };
    for (auto const& c : cases) {
        // New for each row, so recorded runs do not carry over into the next.
        Fakes f;
        f.portal = c.portal;
        f.installed = c.installed;
        f.output = c.output;
        auto picked = pick_folder(f.tools(), "Title");
        EXPECT_EQ(picked.kind, c.kind) << c.what;
        EXPECT_EQ(picked.folder, c.folder) << c.what;
        EXPECT_EQ(f.runs, c.runs) << c.what;
    }
}

// The typed path is asked only after the portal and the programs have failed to give any answer; a
// cancel counts as an answer and ends the pick.
TEST(FolderPicker, TheTypedPathWhenNoPickerRuns)
{
    using Kind = Picked::Kind;
    Picked const typed_folder { Kind::Chosen, "/typed/Q 2" };
    Picked const typed_cancel { Kind::Cancelled, {} };
    // Here the tool exists but reports that it cannot show itself: it is asked once and its
    // NoPicker becomes the result.
    Picked const no_window { Kind::NoPicker, {} };
    struct Case {
        char const* what;
        std::optional<std::expected<fs::path, Error>> portal;
        std::set<std::string> installed;
        std::optional<ProgramOutput> output;
        // Also set in rows that must not reach it, so a wrong fallback would show up as "/typed/Q
        // 2" besides the count.
        Picked typed;
        Kind kind;
        fs::path folder;
        int typed_asked;
    } const cases[] = {
        { "no portal tool, no program: typed", std::nullopt, {}, std::nullopt, typed_folder, Kind::Chosen, "/typed/Q 2", 1 },
        { "no portal on the bus, no program: typed", std::unexpected(Error::NoBus), {}, std::nullopt, typed_folder, Kind::Chosen,
            "/typed/Q 2", 1 },
        { "programs that do not start: typed", std::unexpected(Error::NoPortal), { "zenity", "kdialog" }, std::nullopt, typed_folder,
            Kind::Chosen, "/typed/Q 2", 1 },
        { "typing cancelled", std::unexpected(Error::NoPortal), {}, std::nullopt, typed_cancel, Kind::Cancelled, {}, 1 },
        { "no window for typing", std::unexpected(Error::NoPortal), {}, std::nullopt, no_window, Kind::NoPicker, {}, 1 },
        { "the portal answers: not typed", fs::path("/p"), {}, std::nullopt, typed_folder, Kind::Chosen, "/p", 0 },
        { "cancelled in the portal: not typed", std::unexpected(Error::Cancelled), {}, std::nullopt, typed_folder, Kind::Cancelled, {},
            0 },
        { "a remote place from the portal: not typed", std::unexpected(Error::NotLocal), {}, std::nullopt, typed_folder,
            Kind::NotLocal, {}, 0 },
        { "zenity cancelled: not typed", std::unexpected(Error::NoPortal), { "zenity" }, ProgramOutput { "", 1 }, typed_folder,
            Kind::Cancelled, {}, 0 },
        { "kdialog answers: not typed", std::unexpected(Error::NoPortal), { "kdialog" }, ProgramOutput { "/k\n", 0 }, typed_folder,
            Kind::Chosen, "/k", 0 },
    };
    for (auto const& c : cases) {
        Fakes f;
        f.portal = c.portal;
        f.installed = c.installed;
        f.output = c.output;
        f.typed = c.typed;
        auto picked = pick_folder(f.tools(), "Title");
        EXPECT_EQ(picked.kind, c.kind) << c.what;
        EXPECT_EQ(picked.folder, c.folder) << c.what;
        EXPECT_EQ(f.typed_asked, c.typed_asked) << c.what;
    }
}

#endif

// Starts real processes, so it needs a printf program on the path; it stands outside the platform
// condition and is built everywhere.
TEST(FolderPicker, ProgramsRunWithoutAShell)
{
    // The argument reaches the program as one word, spaces and quotes kept.
    auto out = run_program({ "printf", "%s|", "a b; 'c' $HOME" });
    // Stops the test here, since the next lines read through the optional.
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 0);
    // The bar closes each argument: printf repeats its format for extra words, so a split would
    // give "a|b;|" and so on, and a shell would have replaced $HOME.
    EXPECT_EQ(out->out, "a b; 'c' $HOME|");
    // A failed start is an empty result, not a status, the same form the fakes use for it.
    EXPECT_FALSE(run_program({ "quelvara-no-such-program" }));
    // An empty list names no program and gives the same empty result.
    EXPECT_FALSE(run_program({}));
    EXPECT_TRUE(on_path("printf"));
    EXPECT_FALSE(on_path("quelvara-no-such-program"));
}

} // namespace

} // namespace folder_picker_test
