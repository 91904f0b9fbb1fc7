// Showing the run's notices about unusable files in boxes.
#include "quelvara_app/notices.h"

#include "quelvara_app/message_box.h"
#include "quelvara_base/file_notice.h"

namespace quelvara_app::desktop {

// Empties the queue of file notices into boxes, one at a time; the overload with callbacks wraps
// this one and calls neither when nothing waits.
std::size_t show_waiting_notices()
{
    std::size_t shown = 0;
    while (auto notice = quelvara_base::take_notice()) {
        show_box(BoxLevel::Error, notice->text(), { "OK" });
        ++shown;
    }
    return shown;
}

std::size_t show_waiting_notices(std::function<void()> const& before, NoticesRead const& after)
{
    if (!quelvara_base::notice_waiting())
        return 0;
    // Taken ahead of `before`, so the span given to `after` covers that step too.
    auto const since = std::chrono::steady_clock::now();
    if (before)
        before();
    auto const shown = show_waiting_notices();
    if (after)
        after(since, std::chrono::steady_clock::now());
    return shown;
}

} // namespace quelvara_app::desktop
