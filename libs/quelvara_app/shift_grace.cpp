// Reading Shift at start-up from the system's keyboard state.
#include "quelvara_app/shift_grace.h"

#if defined(__APPLE__)
#include <CoreGraphics/CoreGraphics.h>
#endif

namespace quelvara_app::session {

bool shift_held()
{
#if defined(__APPLE__)
    // The combined state of every keyboard of the session, no window needed.
    return (CGEventSourceFlagsState(kCGEventSourceStateCombinedSessionState) & kCGEventFlagMaskShift) != 0;
#else
    // X11 and Wayland give the keyboard to windows only; SDL reports Shift
    // once the game's window has the focus, which the grace handles.
    return false;
#endif
}

} // namespace quelvara_app::session
