// Notices when the main thread stays too long in one handler of the window
// shell and writes that to the log, with the time since the last audio
// callback. It only observes: it never interrupts anything.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara_app::watchdog {

enum class Phase : std::uint8_t {
    Idle = 0,
    EngineStep = 1,
    Redraw = 2,
    WindowEvent = 3,
    DeviceEvent = 4,
    AboutToWait = 5,
    Resumed = 6,
};

std::string_view phase_name(Phase phase);

// A phase lasting longer than this is a hang.
inline constexpr std::uint64_t kHangMs = 2000;
// How often the watchdog thread looks.
inline constexpr std::uint64_t kPeriodMs = 500;

enum class Error : std::uint8_t {
    NoThread, // the system refused to create the watchdog thread
};

std::string_view message(Error error);

// Starts the watchdog thread (once per process); the phase becomes Idle.
// Without a thread the program runs on unobserved.
std::expected<void, Error> start();
// The App's last phase ends: Idle with a fresh time.
void leave();
// The App enters a handler phase.
void enter(Phase phase);
// Called first thing in every audio render callback.
void audio_beat();

// Milliseconds from the process's reference instant.
std::uint64_t now_ms();

// One look of the watchdog thread, pure so that tests need not sleep: the
// record to log, if any, and the reported flag updated in place.
struct Record {
    bool error; // error "hang: ..." or warn "hang over: ..."
    std::string text;
};
std::optional<Record> check(std::uint64_t now, std::uint64_t beat, Phase phase, std::uint64_t audio, bool& reported);

} // namespace quelvara_app::watchdog
