// The watchdog thread and the process-wide values it reads.
#include "quelvara_app/watchdog.h"

#include "quelvara_base/log.h"

#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <system_error>
#include <thread>

namespace quelvara_app::watchdog {

namespace {

// Detects a main thread stuck in one phase by letting a detached thread compare timestamps. The
// main thread stores its phase and the time it began through enter and leave, and audio callbacks
// store theirs through audio_beat; these process-wide values are atomics, so no mutex is needed.
// The loop in run reads them at a fixed interval, hands them to check and logs the record it may
// return. The reported flag lives in that loop, so a lasting hang is logged once.
constexpr std::string_view kWatchdogLog = "quelvara_app::watchdog";

using Clock = std::chrono::steady_clock;

Clock::time_point start_instant()
{
    static Clock::time_point const start = Clock::now();
    return start;
}

std::atomic<std::uint64_t> g_beat_ms { 0 };
std::atomic<std::uint8_t> g_phase { 0 };
std::atomic<std::uint64_t> g_audio_ms { 0 };

void run()
{
    bool reported = false;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs));
        // The time is taken before the beat, so a phase entered between the two reads can give a
        // beat later than now; check counts that as zero.
        auto now = now_ms();
        auto beat = g_beat_ms.load(std::memory_order_relaxed);
        auto phase = static_cast<Phase>(g_phase.load(std::memory_order_relaxed));
        auto audio = g_audio_ms.load(std::memory_order_relaxed);
        if (auto record = check(now, beat, phase, audio, reported)) {
            if (record->error)
                quelvara_base::log::error(kWatchdogLog, "{}", record->text);
            else
                quelvara_base::log::warn(kWatchdogLog, "{}", record->text);
        }
    }
}

} // namespace

std::string_view phase_name(Phase phase)
{
    switch (phase) {
    case Phase::Idle:
        return "Idle";
    case Phase::EngineStep:
        return "EngineStep";
    case Phase::Redraw:
        return "Redraw";
    case Phase::WindowEvent:
        return "WindowEvent";
    case Phase::DeviceEvent:
        return "DeviceEvent";
    case Phase::AboutToWait:
        return "AboutToWait";
    case Phase::Resumed:
        return "Resumed";
    }
    return "Idle";
}

std::uint64_t now_ms()
{
    auto elapsed = Clock::now() - start_instant();
    // Whole seconds and the rest are converted apart and the fraction is cut: 2.3456789 s gives 2
    // * 1000 + 345 = 2345.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    return static_cast<std::uint64_t>(secs.count()) * 1000 + static_cast<std::uint64_t>(nanos.count()) / 1'000'000;
}

void enter(Phase phase)
{
    g_beat_ms.store(now_ms(), std::memory_order_relaxed);
    g_phase.store(static_cast<std::uint8_t>(phase), std::memory_order_relaxed);
}

void leave() { enter(Phase::Idle); }

void audio_beat() { g_audio_ms.store(now_ms(), std::memory_order_relaxed); }

std::string_view message(Error error)
{
    switch (error) {
    case Error::NoThread:
        return "the watchdog thread cannot be created";
    }
    return "the watchdog failed";
}

std::expected<void, Error> start()
{
    // Stored before the thread exists, so that its first look finds a fresh Idle beat.
    leave();
    try {
        std::thread(run).detach();
    } catch (std::system_error const&) {
        return std::unexpected(Error::NoThread);
    }
    return {};
}

std::optional<Record> check(std::uint64_t now, std::uint64_t beat, Phase phase, std::uint64_t audio, bool& reported)
{
    if (phase == Phase::Idle) {
        if (!reported)
            return std::nullopt;
        reported = false;
        return Record { false, fmt::format("hang over: back after {}", phase_name(phase)) };
    }
    auto in_phase = now > beat ? now - beat : 0;
    // The limit itself is still allowed: with a beat at 1000, now = 3000 gives no record and 3001
    // gives the error.
    if (in_phase > kHangMs && !reported) {
        reported = true;
        // Before the first audio callback the stored time is 0, so this is then the whole time
        // since the reference instant.
        auto since_audio = now > audio ? now - audio : 0;
        return Record { true,
            fmt::format("hang: the window has been in {} for {} ms (last audio callback {} ms ago)", phase_name(phase), in_phase, since_audio) };
    }
    // Reached when another phase began between two looks and Idle was not seen: the short time
    // shows that the long one ended.
    if (in_phase <= kHangMs && reported) {
        reported = false;
        return Record { false, fmt::format("hang over: back after {}", phase_name(phase)) };
    }
    return std::nullopt;
}

} // namespace quelvara_app::watchdog
