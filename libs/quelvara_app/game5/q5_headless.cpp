// Game 5 without a window: a new game stepped until it plays, its first
// view printed and, when asked, its picture written as PNG.
#include "quelvara_app/game5/q5_run.h"

#include "quelvara_app/version.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/png_writer.h"

#include <cstdio>
#include <fmt/format.h>

namespace quelvara_app::q5 {

namespace {

// Caps the run at 600 steps of 1/30 s, which is 20 seconds of game time, however long the steps
// take on the clock.
constexpr int kMostUpdates = 600;
constexpr double kStep = 1.0 / 30.0;

void print(std::string const& text)
{
    std::fputs(text.c_str(), stdout);
    // Flushed at once, so that a line is out before the next step, which may be slow or fail.
    std::fflush(stdout);
}

} // namespace

std::expected<void, std::string> headless(std::filesystem::path const& path, std::optional<std::filesystem::path> const& screenshot,
    quelvara3_engine::quelvara5_play::Fixes fixes, PlayFactory const& factory)
{
    namespace play5 = quelvara3_engine::quelvara5_play;
    auto opened = open(path);
    if (!opened)
        return std::unexpected(opened.error());
    print(fmt::format("{}, {}\n", opened->information, version_string()));
    // The empty option means the play loop gets no mixer and runs silent.
    auto created = factory(opened->source, opened->language, std::nullopt);
    if (!created)
        return std::unexpected(created.error());
    auto play = std::move(*created);
    play->set_fixes(fixes);
    play->new_game();
    // A film is skipped as soon as an update leaves one playing. Using up the 600 steps is no
    // error in itself: the checks below decide the result.
    for (int i = 0; i < kMostUpdates; ++i) {
        play->update(kStep);
        if (play->film_playing())
            play->skip();
        if (play->state() == play5::kStatePlaying && play->idle_in_play())
            break;
    }
    // A script fault is looked for before the view, since it names the cause where a missing view
    // would show just the effect.
    if (auto fault = play->stop_fault())
        return std::unexpected(stop_text(*fault));
    // A world file that cannot be read stops the game even with a view on
    // the screen.
    if (auto fault = play->view_fault())
        return std::unexpected(stop_text(*fault));
    auto address = play->address();
    if (!address)
        return std::unexpected(std::string("no view after the new game"));
    print(fmt::format("first view: {} view {}, {}x{}\n", quelvara_base::utf8_lossy(address->first), address->second,
        play5::kPictureWidth, play5::kPictureHeight));
    if (screenshot) {
        // Sized in full beforehand, as render gets the buffer to draw into.
        std::vector<std::uint32_t> picture(play5::kPicturePixels, 0u);
        play->render(picture);
        auto png = quelvara_formats::png::encode_xrgb8888(picture, static_cast<std::size_t>(play5::kPictureWidth),
            static_cast<std::size_t>(play5::kPictureHeight));
        // When the write fails, the first view's line has already been printed, and the caller
        // gets the path with the system's message.
        if (auto written = quelvara_base::replace_file(*screenshot, png); !written)
            return std::unexpected(fmt::format("{}: {}", screenshot->string(), written.error().message()));
        print(fmt::format("screenshot: {}\n", screenshot->string()));
    }
    return {};
}

} // namespace quelvara_app::q5
