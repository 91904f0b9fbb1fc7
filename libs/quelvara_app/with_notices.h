// A window host as the loop drives it, with the run's file notices shown in
// boxes after the frame that met them, over the game's own picture: the
// pointer is let go while a box is up and that time is kept out of the game.
#pragma once

#include "quelvara_app/host_rules.h"
#include "quelvara_app/notices.h"
#include "quelvara_app/sdl_window.h"
#include "quelvara_base/file_notice.h"

namespace quelvara_app {

// `App` is a host with ended(), about_to_wait(now), redraw(now) and
// boxes_shown(since, after).
template<class App>
struct WithNotices {
    App& app;
    SdlWindow& window;

    bool ended() const { return app.ended(); }
    host::Wait about_to_wait(host::Clock::time_point now) const
    {
        // A notice posted since the last frame (by a thread that loads a
        // file, or just before a page that waits for input) is shown now,
        // not at the player's next key or move.
        if (quelvara_base::notice_waiting() && !app.ended())
            return { host::Wait::Kind::Until, now, true };
        return app.about_to_wait(now);
    }
    void redraw(host::Clock::time_point now)
    {
        app.redraw(now);
        if (app.ended())
            return;
        desktop::show_waiting_notices(
            [&] {
                window.release_grab();
                window.show_cursor(true);
            },
            [&](host::Clock::time_point since, host::Clock::time_point after) { app.boxes_shown(since, after); });
    }
};

} // namespace quelvara_app
