// The support reminder shown now and then at start-up: its small persistent
// state ("support.ini"), the rule that says when it is due, the play clock
// that gathers game-1 play time, and the page itself.
#pragma once

#include "quelvara_engine/hd/subtitle_fonts.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace quelvara_app::support {

inline constexpr std::string_view kFileName = "support.ini";
inline constexpr std::string_view kDonationUrl = "https://ko-fi.com/quelvarabrisel";
inline constexpr std::string_view kProjectUrl = "https://github.com/quelvara-brisel/quelvara-brisel";

struct SupportState {
    std::uint64_t played_seconds = 0; // game-1 play gathered so far
    std::uint64_t last_shown = 0;     // Unix time the page was last due; 0 never
    std::uint32_t launches = 0;       // counted starts
    bool never = false;               // "Don't show this again"

    friend bool operator==(SupportState const&, SupportState const&) = default;

    // Reads the file of the data folder; a missing or unreadable file gives
    // the default (an unreadable one logged).
    static SupportState load(std::filesystem::path const& data_dir);
    static SupportState parse(std::string_view text);
    // The file's six lines.
    std::string text() const;
    // Creates the folder and writes the file; a failure is logged.
    void save(std::filesystem::path const& data_dir) const;
};

// Loads, sets "never", saves.
void set_never(std::filesystem::path const& data_dir);

// The start-up decision on a loaded state: a counted start adds a launch;
// the page is due on a counted start after three launches and two hours of
// play, at most once a week (last_shown is then set to now).
bool start_up(SupportState& state, bool counted, std::uint64_t now);

// Adds played seconds to the stored total (saturating).
void add_played(std::filesystem::path const& data_dir, std::uint64_t seconds);

// Seconds since 1970 from the system clock; 0 before that date.
std::uint64_t unix_now();

// Gathers play time between ticks, dropping gaps over two seconds.
class PlayClock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    // True once 300 s or more have gathered.
    bool tick(Instant now);
    // Takes the gathered whole seconds out (the remainder stays).
    std::uint64_t take_seconds();
    // Forgets the previous instant (the game stopped).
    void stop() { m_previous.reset(); }

private:
    std::optional<Instant> m_previous;
    std::chrono::nanoseconds m_gathered { 0 };
};

enum class Key : std::uint8_t { Tab, Left, Right, Space, Enter, Escape };
enum class Answer : std::uint8_t { Close, CloseNever, Stay, OpenDonation, OpenProject };
inline constexpr std::uint8_t kNoItem = 255;

// The fonts of the page: 13, 21 and 15 pixels of the subtitle face.
struct Fonts {
    quelvara_engine::hd::SubtitleFont normal = quelvara_engine::hd::SubtitleFont::make_default();
    quelvara_engine::hd::SubtitleFont large = quelvara_engine::hd::SubtitleFont::with_size(21.0f);
    quelvara_engine::hd::SubtitleFont medium = quelvara_engine::hd::SubtitleFont::with_size(15.0f);
};

// The page: 0 the donation button, 1 the project button, 2 "Let's play!",
// 3 the "Don't show this again" box.
class SupportScreen {
public:
    Answer key(Key key);
    // What lies under a frame position, and whether it is the address line.
    std::pair<std::uint8_t, bool> item_at(std::int32_t x, std::int32_t y, Fonts const& fonts) const;
    // Draws the page into a 640x480 RGB565 frame.
    void draw(std::span<std::uint16_t> frame, Fonts const& fonts) const;

    bool never = false;
    bool on_link = false;
    std::uint8_t selected = kNoItem;
    std::uint8_t hover = kNoItem;

private:
    Answer close() const { return never ? Answer::CloseNever : Answer::Close; }
};

} // namespace quelvara_app::support
