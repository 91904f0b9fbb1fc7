// Game 2 without a window: the sound drain and the report.
#include "quelvara_app/game2/q2_headless.h"

#include "quelvara_app/game2/q2_host.h"
#include "quelvara2_engine/settings/options_menu.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_formats/png_writer.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <tuple>

namespace quelvara_app::q2 {

// Runs game 2 without a window and reports on it. headless() boots the engine, steps it on a clock
// computed from the frame number and lets SoundDrain pull the voices up to the engine's clock
// after each pass. report_of() then gathers the engine's state into a Report, whose lines() turns
// it into text. One frame buffer serves them all: the passes draw into it, the report counts its
// colours, the options overlay is drawn over it, and the screenshot comes last so that it includes
// the overlay.
void SoundDrain::drain_to(double clock, Fill const& fill)
{
    // The clock counts from the start; before it (or NaN) nothing is due.
    std::uint64_t const due = clock > 0 ? static_cast<std::uint64_t>(quelvara_base::to_i64(clock * kRate)) : 0;
    // The total lasts from call to call, so fractions of a frame are not lost, and a clock that
    // stands still or goes back pulls nothing. From zero, a clock of 0.5 makes 11,025 frames due:
    // ten pieces of 1,024 and one of 785.
    while (m_frames < due) {
        std::size_t const n = static_cast<std::size_t>(std::min<std::uint64_t>(due - m_frames, kPieceFrames));
        // A frame is two floats, left and right, hence twice n; the last piece uses only the front
        // of the buffer.
        fill(std::span<float>(m_piece).first(2 * n));
        m_frames += n;
    }
}

std::string optional_number(std::optional<std::int64_t> value) { return value ? fmt::format("Some({})", *value) : std::string("None"); }

std::string Report::screen_line() const { return fmt::format("screen {} x {}\n", frame_width, frame_height); }

std::string Report::lines() const
{
    std::string out = fmt::format("Quelvara II, {}\n", version);
    out += fmt::format("{} view {}, yaw {:.3f}, pitch {:.3f}\n", world, view, yaw_deg, pitch_deg);
    if (zone)
        out += fmt::format("zone {} under the centre: type {}, value {}\n", zone->index, zone->kind, zone->value);
    else
        out += "no zone under the centre\n";
    out += fmt::format("{} frames, {} colours on screen\n", frames, colours);
    if (dialog)
        out += fmt::format("dialog {}, line {} ({}, stand {}, camera {}), video frame {}\n", dialog->dialog, dialog->key, dialog->speaker,
            optional_number(dialog->stand), optional_number(dialog->camera), dialog->video_frame);
    if (chapter)
        out += fmt::format("chapter {}, {} loop\n", chapter->number, chapter->mode);
    if (film)
        out += fmt::format("video {}{}, {} frames shown\n", film->name, film->intro ? " (intro)" : "", film->shown);
    if (menu_page)
        out += fmt::format("menu page {}\n", *menu_page);
    if (music)
        out += fmt::format("music {}, volume {}\n", *music, music_volume);
    else
        out += fmt::format("no music, volume {}\n", music_volume);
    if (timing) {
        // With no frames of a kind the sum is zero as well, so dividing by 1 prints 0.00 instead
        // of dividing by zero.
        auto mean = [](double sum, std::uint64_t count) { return sum / static_cast<double>(count == 0 ? 1 : count); };
        auto const& t = *timing;
        out += fmt::format("HD: {} frames with the view: pass {:.2f} ms (view {:.2f} ms), composition {:.2f} ms, slowest {:.2f} ms; {} other frames: "
                           "pass {:.2f} ms, composition {:.2f} ms\n",
            t.view_frames, mean(t.view_pass_ms, t.view_frames), mean(t.view_engine_ms, t.view_frames), mean(t.view_compose_ms, t.view_frames),
            t.slowest_ms, t.other_frames, mean(t.other_pass_ms, t.other_frames), mean(t.other_compose_ms, t.other_frames));
    }
    return out;
}

std::size_t distinct_colours(std::span<const std::uint16_t> frame)
{
    // One flag for each value 16 bits can hold, so a pixel indexes it without a range check.
    std::vector<bool> seen(65536);
    std::size_t count = 0;
    for (auto px : frame) {
        if (!seen[px]) {
            seen[px] = true;
            ++count;
        }
    }
    return count;
}

// ---------------------------------------------------------------------------
// The run

namespace {

constexpr std::string_view kQ2HeadlessLog = "quelvara_app::q2";

std::string_view mode_name(quelvara2_engine::engine::LoopType mode)
{
    using quelvara2_engine::engine::LoopType;
    switch (mode) {
    case LoopType::Warp:
        return "Warp";
    case LoopType::Video:
        return "Video";
    case LoopType::Dialog:
        return "Dialog";
    case LoopType::Menu:
        return "Menu";
    case LoopType::Message:
        return "Message";
    case LoopType::Picture:
        return "Picture";
    case LoopType::Canoe:
        return "Canoe";
    }
    // Reached only by a value outside the cases above.
    return "Warp";
}

// The frame of the engine's screen: 800 x 600 or 640 x 480 pixels.
void size_frame(Engine const& engine, std::vector<std::uint16_t>& frame)
{
    // Any width but 800 gets the small frame. At an unchanged size, resize leaves the pixels
    // alone, so a pass finds the last picture still there.
    frame.resize(engine.screen_w() == 800 ? 800 * 600 : 640 * 480);
}

std::expected<void, std::string> write_file(std::filesystem::path const& path, std::span<const std::uint8_t> bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int const write_errno = errno;
    // fclose stands first so that the file is closed after a short write too. Its result counts
    // because buffered bytes may fail to reach the disk only at this point.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(write_errno ? write_errno : errno)));
    return {};
}

namespace om = quelvara2_engine::options_menu;

// The overlay's key of a key named on the command line.
om::Key key_of(OptionsKey key)
{
    using Tag = om::Key::Tag;
    // The remainder keeps the index inside the table: 5 gives Escape, and 6 would wrap to Up. A
    // key added to OptionsKey needs its tag here at the same place.
    constexpr Tag kTags[] = { Tag::Up, Tag::Down, Tag::Left, Tag::Right, Tag::Enter, Tag::Escape }; // in OptionsKey's order
    return om::Key::of(kTags[static_cast<std::size_t>(key) % std::size(kTags)]);
}

} // namespace

std::optional<std::string> draw_options_overlay(std::span<std::uint16_t> frame, std::size_t width, std::size_t height,
    std::string const& information, std::span<const OptionsKey> keys, Enhancements switches, bool screen_800)
{
    om::OptionsMenu overlay;
    auto const [game, version] = menu_info(information);
    overlay.set_info({ game, version });
    overlay.open();
    om::Switches values { switches, screen_800 };
    // The keys act as in a window; the switches they change are shown, not
    // written to the settings.
    for (auto key : keys) {
        if (!overlay.is_open())
            break;
        auto action = overlay.key(key_of(key), values);
        // The new values go into the next key and into the drawing, so that several changes in a
        // row build on each other. The engine itself is not told.
        if (action.kind == om::OptionsAction::Kind::Changed)
            values.enhancements = action.changed;
        else if (action.kind == om::OptionsAction::Kind::Screen)
            values.screen_800 = action.screen_800;
    }
    if (!overlay.is_open())
        return std::nullopt;
    quelvara_engine::options_menu::BoxFont font;
    overlay.draw_recording(frame, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), font, values, nullptr);
    return fmt::format("options overlay: {} page, row {}\n", overlay.fix_page_shown() ? "fixes" : "main",
        overlay.fix_page_shown() ? overlay.fix_selection() : overlay.main_selection());
}

Report report_of(Engine const& engine, std::string const& information, std::span<const std::uint16_t> frame, std::uint64_t frames)
{
    Report r;
    // The pixel count alone gives the size: 480,000 means 800 x 600 and anything else is reported
    // as 640 x 480, which matches the two sizes of size_frame().
    r.frame_width = frame.size() == 800 * 600 ? 800 : 640;
    r.frame_height = frame.size() == 800 * 600 ? 600 : 480;
    r.version = menu_info(information).second;
    r.world = engine.world().world_name;
    // The entered view wins when there is one; otherwise the world's current view is reported.
    r.view = engine.world().entered_view.value_or(engine.world().view);
    std::tie(r.yaw_deg, r.pitch_deg) = engine.angles_deg();
    if (auto zone = engine.centre_zone())
        r.zone = Report::Zone { zone->first, zone->second->kind, zone->second->id };
    r.frames = frames;
    r.colours = distinct_colours(frame);
    // The track is named only while the music state is not zero; the volume below is reported
    // either way.
    if (auto const& audio = engine.audio(); audio.music.state != 0)
        r.music = audio.track;
    r.music_volume = engine.audio().music.volume;
    // A dialog without a current line is left out of the report altogether.
    if (auto const& d = engine.dialogs().dialog; d && d->current_line()) {
        auto const& line = *d->current_line();
        auto const* film = d->film();
        // Stand and camera are counted from 1 in the report: a stored 0 prints as Some(1), a
        // missing one as None. A film frame below zero is shown as 0.
        r.dialog = Report::DialogLine { static_cast<std::int32_t>(d->number()), line.key, line.speaker_name,
            line.head ? std::optional<std::int64_t>(*line.head + 1) : std::nullopt,
            line.camera ? std::optional<std::int64_t>(std::int64_t(*line.camera) + 1) : std::nullopt, static_cast<std::uint32_t>(film ? std::max(film->frame(), 0) : 0) };
    }
    if (auto page = engine.menu_page())
        r.menu_page = std::string(quelvara2_engine::menu::page_name(*page));
    if (engine.has_script())
        r.chapter = Report::Chapter { engine.script_var_or_lent("CHAPTER").value_or(0), std::string(mode_name(engine.mode())) };
    if (auto const& film = engine.film(); film.loaded())
        r.film = Report::Film { film.film_name, film.intro_running, film.frames_shown() };
    return r;
}

std::expected<void, std::string> headless(HeadlessRun const& run)
{
    auto booted = boot(run.folder, run.discs, run.switches);
    if (!booted)
        return std::unexpected(booted.error());
    // The engine belongs to booted, which must therefore outlive this reference and the lambdas
    // that capture it.
    auto& engine = *booted->engine;
    if (auto begun = begin_engine(run.start, engine, true); !begun)
        return std::unexpected(begun.error());
    if (run.start.menu) {
        // Without a given pointer the menu gets the centre of a 640 x 480 screen.
        auto at = run.start.pointer.value_or(Pointer { 320, 240 });
        engine.pointer(at.x, at.y);
    }

    // The window picture of --size, and the HD output such a window asks for.
    std::size_t const width = run.size ? run.size->width : 640;
    std::size_t const height = run.size ? run.size->height : 480;
    std::vector<std::uint32_t> picture(width * height);
    Picture composer;
    quelvara_engine::hd::HdText const no_overlay;
    // Reads the engine's HD switch at each call, but takes widescreen from the run's own switches.
    auto const set_output = [&] {
        auto const output = hd_output(engine.enhancements().hd, run.switches.hd_options.widescreen, width, height);
        engine.set_hd_output(output.on, output.scale, output.sides);
    };
    auto const compose = [&](std::span<const std::uint16_t> frame) { composer.compose_with_text(engine, frame, no_overlay, picture, width, height); };
    using Clock = std::chrono::steady_clock;
    auto const ms_since = [](Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };

    // Without a device the voices are pulled by the clock after each pass,
    // so that sounds end when they would with one.
    std::vector<std::uint16_t> frame;
    SoundDrain drain;
    Report::Timing timing;
    auto const fill = [&engine](std::span<float> samples) { engine.voices().fill(samples, SoundDrain::kRate, 2); };
    for (std::uint64_t i = 0; i < run.frames; ++i) {
        // Multiplying, rather than adding the period each time, keeps rounding errors from piling
        // up. Frame 0 is at 0 s and frame 599, the last of the default 600, at about 9.993 s,
        // however long the passes really take.
        engine.set_clock(static_cast<double>(i) * kFramePeriod);
        set_output();
        // The screen size may change from one pass to the next, so the frame is fitted before
        // each.
        size_frame(engine, frame);
        auto const pass_start = Clock::now();
        engine.pass(std::span<std::uint16_t>(frame));
        double const pass_ms = ms_since(pass_start);
        // The engine's fatal error ends the run as it ends a window's.
        if (auto fatal = take_fatal(engine))
            return std::unexpected(std::move(*fatal));
        drain.drain_to(engine.clock().clock, fill);
        if (!run.size)
            continue;
        auto const compose_start = Clock::now();
        compose(frame);
        double const compose_ms = ms_since(compose_start);
        auto const& hd = engine.hd();
        // Only a 640-wide frame with HD on and active and a panorama in it counts as a view frame;
        // all others go to the second group, so that their times do not blur the view's means.
        if (engine.enhancements().hd && hd.hd_active && engine.screen_w() == 640 && hd.frame_has_panorama) {
            ++timing.view_frames;
            timing.view_pass_ms += pass_ms;
            timing.view_engine_ms += hd.draw_ms;
            timing.view_compose_ms += compose_ms;
            // The worst single view frame, pass and composition together: 9 ms and 4 ms count as
            // 13. Other frames do not enter it.
            timing.slowest_ms = std::max(timing.slowest_ms, pass_ms + compose_ms);
        } else {
            ++timing.other_frames;
            timing.other_pass_ms += pass_ms;
            timing.other_compose_ms += compose_ms;
        }
    }
    // Also serves a run of zero frames, where the check inside the loop was never reached.
    if (auto fatal = take_fatal(engine))
        return std::unexpected(std::move(*fatal));
    // No pass has drawn anything here, and the frame is still empty; rendering gives the report
    // and the screenshot a picture without stepping the game.
    if (run.frames == 0) {
        set_output();
        size_frame(engine, frame);
        engine.render(frame);
    }

    // Gathered before the overlay is drawn, so that the colours counted are those of the game's
    // own picture.
    auto report = report_of(engine, booted->information, frame, run.frames);
    if (run.size && run.frames > 0)
        report.timing = timing;
    std::string out = report.screen_line() + report.lines();
    if (run.start.options_menu) {
        if (auto line = draw_options_overlay(frame, report.frame_width, report.frame_height, booted->information, run.start.options_keys,
                run.switches, engine.screen_w() == 800))
            out += *line;
        else
            out += "options overlay closed\n";
    }
    if (run.screenshot) {
        std::vector<std::uint8_t> png;
        if (run.size) {
            // Composed anew because the last composition predates the overlay, and with zero
            // frames there was none.
            compose(frame);
            png = quelvara_formats::png::encode_xrgb8888(picture, width, height);
        } else {
            png = quelvara_formats::png::encode_rgb565(frame, report.frame_width, report.frame_height);
        }
        if (auto written = write_file(*run.screenshot, png); !written) {
            // The report is still printed when the picture cannot be written; the error goes to
            // the caller.
            std::fputs(out.c_str(), stdout);
            return written;
        }
        out += fmt::format("screenshot: {} ({}x{})\n", run.screenshot->string(), run.size ? width : report.frame_width,
            run.size ? height : report.frame_height);
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    return {};
}

} // namespace quelvara_app::q2
