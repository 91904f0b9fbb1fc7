// Shift at start-up: the keyboard's Shift read before any window exists, and
// the short time after the library started its only game by itself during
// which Shift brings the library back.
#pragma once

#include <chrono>
#include <optional>

namespace quelvara_app::session {

// Whether Shift is held right now, read from the system's combined keyboard
// state without a window. Only macOS offers that; elsewhere false, and the
// grace below catches the Shift the game's window sees when it opens.
bool shift_held();

// The grace after the library started its only game: a modifier change
// with Shift held before its end asks for the library.
class ShiftGrace {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLength { 2 };

    // The grace runs from now for kLength.
    void start(Clock::time_point now) { m_until = now + kLength; }
    bool active() const { return m_until.has_value(); }

    // A window event at `now`; `shift_change` when it is a change of the
    // keyboard modifiers with Shift among them. True when the library is to
    // be shown: that also ends the grace, and so does any event at or after
    // its end.
    bool event(Clock::time_point now, bool shift_change)
    {
        if (!m_until)
            return false;
        if (now >= *m_until) {
            m_until.reset();
            return false;
        }
        if (!shift_change)
            return false;
        m_until.reset();
        return true;
    }

private:
    std::optional<Clock::time_point> m_until;
};

} // namespace quelvara_app::session
