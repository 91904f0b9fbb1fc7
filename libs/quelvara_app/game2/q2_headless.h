// Game 2 without a window: the sound pulled by the clock instead of a
// device, and the report a headless run prints on standard output.
#pragma once

#include "quelvara_app/game2/q2_open.h"
#include "quelvara_app/game2/q2_start.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_app::q2 {

// The game's sound pulled without a device, so that voices end as they
// would with one: up to the engine clock × 22,050 stereo frames, in pieces
// of at most 1,024 frames, whatever the frame rate of the caller.
class SoundDrain {
public:
    static constexpr std::uint32_t kRate = 22050;
    static constexpr std::size_t kPieceFrames = 1024;

    // `fill` receives interleaved stereo samples to overwrite; they are discarded.
    using Fill = std::function<void(std::span<float> samples)>;

    void drain_to(double clock, Fill const& fill);
    std::uint64_t frames() const { return m_frames; }

private:
    std::uint64_t m_frames = 0;
    std::vector<float> m_piece = std::vector<float>(2 * kPieceFrames);
};

// The optional values of a dialogue line, as the report prints them.
std::string optional_number(std::optional<std::int64_t> value);

// What the report says about the run, gathered from the engine.
struct Report {
    std::size_t frame_width = 640;
    std::size_t frame_height = 480;
    std::string version;  // the program's version line
    std::string world;
    std::uint32_t view = 0;
    float yaw_deg = 0, pitch_deg = 0;
    struct Zone {
        std::size_t index;
        std::int32_t kind;
        std::int32_t value;
    };
    std::optional<Zone> zone;
    std::uint64_t frames = 0;
    std::size_t colours = 0;
    struct DialogLine {
        std::int32_t dialog;
        std::string key;
        std::string speaker;
        std::optional<std::int64_t> stand;  // slot + 1
        std::optional<std::int64_t> camera; // camera + 1
        std::uint32_t video_frame;
    };
    std::optional<DialogLine> dialog;
    struct Chapter {
        std::int32_t number;
        std::string mode; // the engine's loop: Warp, Video, Dialog, Menu, Message, Picture, Canoe
    };
    std::optional<Chapter> chapter;
    struct Film {
        std::string name;
        bool intro;
        std::uint32_t shown;
    };
    std::optional<Film> film;
    std::optional<std::string> menu_page;
    std::optional<std::int32_t> music;
    std::int32_t music_volume = 0;
    struct Timing {
        std::uint64_t view_frames = 0;
        double view_pass_ms = 0, view_engine_ms = 0, view_compose_ms = 0, slowest_ms = 0;
        std::uint64_t other_frames = 0;
        double other_pass_ms = 0, other_compose_ms = 0;
    };
    std::optional<Timing> timing; // sums, when frames were composed

    // The "screen" line, printed before the options overlay is drawn.
    std::string screen_line() const;
    // The lines after it, each ended by a line end.
    std::string lines() const;
};

// The number of distinct values of an RGB565 frame.
std::size_t distinct_colours(std::span<const std::uint16_t> frame);

// What the gathered state of an engine says, for the report.
Report report_of(Engine const& engine, std::string const& information, std::span<const std::uint16_t> frame, std::uint64_t frames);

// Opens game 2's options overlay over the frame, gives it the keys and
// draws the page that shows; the report's line about it, or none when the
// keys closed it.
std::optional<std::string> draw_options_overlay(std::span<std::uint16_t> frame, std::size_t width, std::size_t height,
    std::string const& information, std::span<const OptionsKey> keys, Enhancements switches, bool screen_800);

// A headless run of game 2.
struct HeadlessRun {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> discs; // the folders of --discs, looked in after the game's own
    std::uint64_t frames = 600;
    std::optional<std::filesystem::path> screenshot;
    Q2Start start;
    std::optional<Size> size; // the composed picture's size
    Enhancements switches;
};

// Steps the game for the frames at the window's frame period with a
// simulated clock, prints the report on standard output and writes the last
// frame as a PNG file when asked; the player's text when the game does not
// open or the picture cannot be written.
std::expected<void, std::string> headless(HeadlessRun const& run);

// The window's frame period, which the simulated clock steps by.
inline constexpr double kFramePeriod = 0.016683217477656404;

} // namespace quelvara_app::q2
