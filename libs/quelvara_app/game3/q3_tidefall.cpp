// The 2004 edition of game 4 on the game-3 host: the second-disc check, the
// windowless run and the window runners.
#include "quelvara_app/game3/q3_tidefall.h"

#include "quelvara_app/game3/q3_headless.h"
#include "quelvara_app/game3/q3_window.h"
#include "quelvara_app/game3/q3_open.h"
#include "quelvara_app/version.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_data/files.h"
#include "quelvara_formats/pe.h"

#include <cstdio>
#include <fmt/format.h>

namespace quelvara_app::q3 {

namespace {

// Judges the 2004 edition's program and runs the game, either without a window for a set number of
// frames or in one. The program is read once into a Program2004, and the label, the refusal and
// the second-disc check all work from that record. Its `identified` has three states: empty when
// nothing could be read, an error when the bytes match no known build, or the build itself. The
// runners open the game through open_tidefall_2004_with_fixes and then hand it to the frame loop
// here or to run_window_with.
constexpr std::string_view kQ3TidefallLog = "quelvara_app::q3";

// One sixtieth of a second of a 22,050 Hz stereo device: 367 frames.
constexpr std::size_t kDrainSamples = 734;
// 22,050 / 60 is 367.5, taken down to 367 whole frames; two channels make that 734 floats. This
// rate, the buffer's size and the channel count passed to mixer.fill belong together.
constexpr std::uint32_t kDrainRate = 22050;
// Turns a frame's index into game time: frame 90 is stepped at 1.5 seconds.
constexpr double kFramesPerSecond = 60.0;

void print(std::string const& text)
{
    std::fputs(text.c_str(), stdout);
    // Flushed at once so that a program reading the output through a pipe sees each line as it
    // happens.
    std::fflush(stdout);
}

bool film_running(Game& game) { return game.bink_2004().playing.has_value() || game.bink_2004().cine.has_value(); }

// The edition's program listed but unreadable (a folder, a FIFO, a loop of
// links under its name): told as such, as game 2's and game 3's are.
std::string unreadable_text(std::filesystem::path const& folder, quelvara_base::OpenError reason)
{
    return fmt::format("{}: {}: {}: check the game's copy, or install it again", folder.string(), quelvara3_data::tidefall2004::kProgramName,
        quelvara_base::message(reason));
}

} // namespace

// Fields left unset carry meaning: a listed but unreadable program sets only `unreadable`, and one
// that gives no bytes leaves the whole record at its defaults. Callers therefore have to test
// `identified` before looking inside it.
Program2004 read_program_2004(quelvara_data::FileSource const& source, quelvara3_data::tidefall2004::BuildTable const& builds)
{
    namespace tidefall = quelvara3_data::tidefall2004;
    Program2004 program;
    // What is listed but is no file to read is never read (a FIFO would
    // block the start).
    program.unreadable = quelvara_data::unreadable_reason(source, tidefall::kProgramName);
    if (program.unreadable)
        return program;
    auto const bytes = source.read(tidefall::kProgramName);
    if (!bytes)
        return program;
    program.identified = tidefall::identify_program(source, *bytes, builds);
    // Emptiness and the cut are kept beside the identification because the bytes are dropped on
    // return, and the refusal text needs both later.
    program.empty = bytes->empty();
    program.cut = quelvara_formats::pe::cut_short(*bytes);
    return program;
}

std::optional<std::string> tidefall_2004_incomplete_in(quelvara_data::FileSource const& source, std::filesystem::path const& folder,
    quelvara3_data::tidefall2004::BuildTable const& builds)
{
    return tidefall_2004_incomplete_with(source, folder, read_program_2004(source, builds));
}

// nullopt means there is nothing to object to here, not that the program is known. The second disc
// can be checked only against a known build, so a missing program or an unlisted one passes and is
// left to the other checks.
std::optional<std::string> tidefall_2004_incomplete_with(quelvara_data::FileSource const& source, std::filesystem::path const& folder,
    Program2004 const& program)
{
    namespace tidefall = quelvara3_data::tidefall2004;
    if (program.unreadable)
        return unreadable_text(folder, *program.unreadable);
    auto const& identified = program.identified;
    if (!identified || !*identified)
        return std::nullopt;
    auto checked = tidefall::check_disc2(source, **identified);
    if (checked)
        return std::nullopt;
    return fmt::format("{}: {}", folder.string(), tidefall::message(checked.error()));
}

std::expected<std::string, std::string> tidefall_2004_label(std::filesystem::path const& folder)
{
    return tidefall_2004_label_of(folder, read_program_2004(quelvara_data::StdDir(folder)));
}

// The order of the tests matters: an unreadable program also has no identification, so it must be
// told before the general message for a missing one. A known build gives its label and an unlisted
// one the unknown-build label; any other error refuses the game.
std::expected<std::string, std::string> tidefall_2004_label_of(std::filesystem::path const& folder, Program2004 const& program)
{
    namespace tidefall = quelvara3_data::tidefall2004;
    auto const& identified = program.identified;
    if (!identified && program.unreadable)
        return std::unexpected(unreadable_text(folder, *program.unreadable));
    if (!identified)
        return std::unexpected(fmt::format("{}: the game's executable is not a Windows executable", folder.string()));
    if (*identified)
        return tidefall::edition_label(**identified);
    // A program of no known build still plays; the log keeps what a report
    // needs (one cut short is told when the game opens).
    if (identified->error().kind == tidefall::ExeErrorKind::UnlistedBuild) {
        quelvara_base::log::warn(kQ3TidefallLog, "{}: {}", folder.string(), tidefall::message(identified->error()));
        return std::string(kUnknownBuild2004);
    }
    // Gives the fuller text for a program that is no Windows program; the remaining kinds of error
    // fall to the line below.
    if (auto refused = tidefall_2004_program_refused(folder, program))
        return std::unexpected(std::move(*refused));
    return std::unexpected(fmt::format("{}: {}", folder.string(), tidefall::message(identified->error())));
}

std::optional<std::string> tidefall_2004_program_refused(std::filesystem::path const& folder, Program2004 const& program)
{
    namespace tidefall = quelvara3_data::tidefall2004;
    auto const& identified = program.identified;
    // The tests run left to right so that error() is reached only when an identification exists
    // and holds no build. Errors other than NotPe give nullopt, which lets an unlisted build play
    // on.
    if (!identified || *identified || identified->error().kind != tidefall::ExeErrorKind::NotPe)
        return std::nullopt;
    // A program that is no Windows program is named, and an emptied one or
    // one cut inside its headers is told as such.
    std::string const what = program.empty ? "empty" : program.cut ? fmt::format("cut short ({})", *program.cut) : "not a Windows executable";
    // An empty program is named as empty even if it also counts as cut, since that test comes
    // first.
    return fmt::format("{}: {}: {}: check the game's copy, or install it again", folder.string(), tidefall::kProgramName, what);
}

// The label is asked for before the opening, so a refused program ends the run before the data
// folder is touched. `run.original` goes in as no_fixes and turns the fix switches off.
std::expected<void, std::string> headless_tidefall_2004(TidefallHeadlessRun const& run)
{
    // The program is read once: for the label here and for the opening.
    auto program = read_program_2004(quelvara_data::StdDir(run.folder));
    auto label = tidefall_2004_label_of(run.folder, program);
    if (!label)
        return std::unexpected(label.error());
    auto opened = open_tidefall_2004_with_fixes(run.folder, run.data_folder, run.original, std::move(program));
    if (!opened)
        return std::unexpected(opened.error());
    auto& game = opened->game;
    print(fmt::format("{}, {}\n", *label, version_string()));
    game.start_logos_2004();

    std::vector<float> buffer(kDrainSamples, 0.0f);
    auto mixer = game.audio(); // a handle on the game's own mix
    // Time comes from the frame's index and not from a clock, so the steps are the same however
    // fast the machine is. With 600 frames the last step is at 599 / 60, about 9.98 seconds.
    for (std::uint64_t i = 0; i < run.frames; ++i) {
        // Asked anew at each frame, so a film that starts after another one is skipped too.
        if (run.skip && film_running(game))
            game.skip();
        game.step(static_cast<double>(i) / kFramesPerSecond);
        for (auto const& message : game.take_player_messages())
            print(message + "\n");
        // The sound is drawn off at about the pace a device would take it and then discarded; the
        // buffer is overwritten at the next frame.
        mixer.fill(buffer, kDrainRate, 2);
        if (game.quit())
            break;
    }
    print(fmt::format("{} frames, mode {}, {}x{}, logos {}\n", run.frames, quelvara3_engine::core::name(game.mode()), game.view_width(),
        game.view_height(), film_running(game) ? "running" : "done"));

    // Taken after the loop, so the picture shows the state the last step left. A failed write
    // makes the whole run fail.
    if (run.screenshot) {
        if (auto written = quelvara_base::replace_file(*run.screenshot, screen_png(game)); !written)
            return std::unexpected(fmt::format("{}: {}", run.screenshot->string(), written.error().message()));
        print(fmt::format("screenshot: {}\n", run.screenshot->string()));
    }
    return {};
}

std::expected<void, std::string> run_tidefall_2004(std::filesystem::path const& folder, bool fullscreen, bool skip_logos, bool original)
{
    auto opened = open_tidefall_2004_with_fixes(folder, tidefall_2004_data_dir(), original);
    if (!opened)
        return std::unexpected(opened.error());
    // The values are positional and mostly bools, so a changed field order in Q3Setup would still
    // compile with other meanings. Saves and switches use the 2004 edition's folder, while the
    // window setup is given game 3's.
    Q3Setup setup { fullscreen, true, false, data_dir(), true, skip_logos };
    auto ran = run_window_with(std::move(opened->game), std::move(setup));
    if (!ran)
        return std::unexpected(ran.error());
    // The bool from run_window_with is dropped here; run_tidefall_2004_on is the variant that
    // returns it.
    return {};
}

std::expected<bool, std::string> run_tidefall_2004_on(std::filesystem::path const& folder, bool fullscreen, bool shift_grace, bool original)
{
    auto opened = open_tidefall_2004_with_fixes(folder, tidefall_2004_data_dir(), original);
    if (!opened)
        return std::unexpected(opened.error());
    return run_tidefall_2004_game_on(std::move(opened->game), fullscreen, shift_grace);
}

// Takes over a game that is already open, so a caller that opened it for its own checks need not
// open it twice. skip_logos is not given and keeps the default of Q3Setup.
std::expected<bool, std::string> run_tidefall_2004_game_on(Game game, bool fullscreen, bool shift_grace)
{
    Q3Setup setup { fullscreen, true, shift_grace, data_dir(), true };
    return run_window_with(std::move(game), std::move(setup));
}

} // namespace quelvara_app::q3
