// The spider web between its chase steps: every drawn frame the chasers
// animate, turn and walk; the player's moves pass through the web first;
// and a catch ends with the player thrown out of the web.
#include "quelvara2_engine/engine/puzzles/web/web.h"

#include "quelvara2_engine/camera/precision.h"

namespace quelvara2_engine::engine::web {

namespace {
// Advances the chase by one tick, filters the player's clicks and cleans up after a catch. The
// three work through caught and game_over: move_click sets caught to 1 when the player walks into
// a spider, tick raises it to 2 part of the way through the walk, then clears it and sets
// game_over when the animation wraps, and catch_end resets game_over. A chaser finishes turning
// before it walks. move_click returns true when the click is used up here.
constexpr float kWalkStep = 0.02f;
// At 0.02 a tick a walk takes about 50 ticks, and this point comes after about 15.
constexpr double kThreatAt = 0.3;
constexpr std::int32_t kStunFrame = 30;
} // namespace

void Web::tick(WebHost& host)
{
    if (!active)
        return;
    // The object picked up reaches the hand on the second tick.
    if (pending_object) {
        if (pickup_armed == 0) {
            pickup_armed = 1;
        } else {
            host.hold(*pending_object);
            pending_object.reset();
            pickup_armed = 0;
        }
    }
    std::uint8_t const fpu = host.fpu();
    camera::Fpu const f(fpu);
    if (creatures.empty())
        return;
    for (std::size_t i = 0; i < creatures.size(); ++i) {
        if (!creatures[i].chaser())
            continue;
        // A copy for this chaser: raising caught to 2 further down does not affect the rest of its
        // pass, while the end of a catch clears both.
        std::int32_t c_state = caught;
        {
            Creature& c = creatures[i];
            c.frame += 1;
            float frames = 0.0f;
            if (c.slot)
                if (auto const& m = models[static_cast<std::size_t>(*c.slot)])
                    frames = m->frames;
            // A model of 20 frames counts 0 to 19 and wraps at 20. With no model, frames stays 0
            // and the counter goes back to 0 every tick.
            if (frames <= static_cast<float>(c.frame)) {
                c.frame = 0;
                if ((c.slot == Slot::BigThreat || c.slot == Slot::SmallWalk) && c_state >= 2) {
                    // The catch animation has played once.
                    game_over = 1;
                    caught = 0;
                    host.move_pending();
                    c_state = 0;
                }
            }
        }
        Creature& c = creatures[i];
        if (c.turn_step != 0.0f) {
            double const before = wrap_angle(fpu, f.sub(c.target_heading, c.heading));
            c.heading = f.narrow(wrap_angle(fpu, f.add(c.heading, c.turn_step)));
            double const after = wrap_angle(fpu, f.sub(c.target_heading, c.heading));
            // The angle left changes sign when a step overshoots. From 0.95 towards 1.0 with a
            // step of 0.07 it goes from 0.05 to -0.02, so the heading snaps to 1.0. The exact copy
            // matters because move_click compares the two headings for equality.
            if (after == 0.0 || f.mul(before, after) < 0.0) {
                c.turn_step = 0.0f;
                c.heading = c.target_heading;
                if (c.from == c.to) {
                    c.slot = c.kind == Kind::BigSpider ? Slot::BigStand : Slot::SmallStand;
                    c.frame = 0;
                }
            }
        } else if (c.from != c.to) {
            std::int32_t const p = host.view();
            if (p != feather_cell && bait == 1 && c.to == p) {
                // The feather turns the chaser away from the player.
                c.to = c.from;
                bait = 2;
                c.slot = Slot::BigStand;
                c.frame = 0;
                c.extra_steps = 0;
                caught = 0;
            } else {
                // At 2 the chaser holds its place while the catch animation plays, and game_over
                // keeps it there afterwards.
                if (c_state <= 1 && game_over == 0)
                    c.progress = f.narrow(f.add(c.progress, kWalkStep));
                if (c_state == 1 && c.progress >= kThreatAt) {
                    caught = 2;
                    if (c.kind == Kind::BigSpider) {
                        c.slot = Slot::BigThreat;
                        c.frame = 0;
                    }
                }
                if (c.progress >= 1.0f) {
                    c.from = c.to;
                    // Marks the arrival for the loop below, which puts it back to 0 and starts the
                    // big spider's further step once all chasers have advanced; a spider that owes
                    // one is therefore not turned here.
                    c.progress = -1.0f;
                    if (!(c.kind == Kind::BigSpider && c.extra_steps != 0))
                        heading_to(host, i, p);
                }
            }
        }
        put_at(fpu, host.view(), true, i);
    }
    for (std::size_t i = 0; i < creatures.size(); ++i) {
        if (creatures[i].progress != -1.0f)
            continue;
        creatures[i].progress = 0.0f;
        // The big spider walks a second view in the same player move.
        if (creatures[i].kind == Kind::BigSpider && creatures[i].extra_steps >= 1)
            step(host);
    }
}

bool Web::move_click(WebHost& host, std::int32_t dest)
{
    std::int32_t const here = host.view();
    if (active && !creatures.empty()) {
        for (auto const& c : creatures)
            if (c.chaser() && (c.target_heading != c.heading || c.progress != 0.0f))
                return true; // moves wait until the spiders stand still
        std::optional<std::size_t> blocker;
        for (std::size_t i = 0; i < creatures.size(); ++i) {
            Creature& c = creatures[i];
            if (!c.chaser() || c.to != dest)
                continue;
            // A strike from 247 with the sword in hand stuns the spider instead of making it a
            // blocker; sword at 2 then keeps view 248 closed, for this click as well.
            if (dest == 248 && stage == 3 && here == 247 && host.hand() == host.object_id("EPEE")) {
                sword = 2;
                c.slot = Slot::BigStunned;
                c.frame = kStunFrame;
                host.run("(cinema=48)");
            } else {
                blocker = i;
            }
        }
        if (blocker) {
            // The player walks into the spider, which comes at them.
            Creature& c = creatures[*blocker];
            caught = 1;
            c.slot = c.kind == Kind::BigSpider ? Slot::BigWalk : Slot::SmallWalk;
            c.frame = 0;
            c.to = here;
            return true;
        }
    }
    if (sword == 2 && dest == 248)
        return true;
    if (dest == kCaughtSmall || dest == kCaughtBig) {
        if (here != kEntrance) {
            host.run("(FuiteToileAraig=1)");
            host.run("(NextWarpInvalide=1)");
        }
        return false;
    }
    if (dest == kExitView && host.mode() == 1)
        switch_off(host);
    // With the feather in hand a click drops it on the chosen view and uses up the move. The model
    // test limits this to stage 3, whose list is the one that loads the feather.
    if (dest >= kFirstView && dest <= kCentreView && host.hand() == host.object_id("PLUME") && models[static_cast<std::size_t>(Slot::Feather)]) {
        add(host, Creature { .kind = Kind::Feather, .from = dest, .to = dest, .slot = Slot::Feather });
        feather_cell = dest;
        host.run("(sacados=NOT_plume)");
        host.run("(objetenmain=0)");
        return true;
    }
    return false;
}

void Web::catch_end(WebHost& host)
{
    game_over = 0;
    host.run_after("(cinema=46)");
    if (stage == 3) {
        if (feather_cell != 0)
            host.run("(sacados=PLUME)");
        host.run("(sacados=NOT_EPEE)");
        if (got_skull == 1)
            host.run("(sacados=NOT_CRANE_ARAIG2)");
    } else if (stage == 2 || stage == 4) {
        host.run("(sacados=NOT_SAUTERELLE)");
    } else if (stage == 1) {
        host.run("(sacados=NOT_CHENILLE)");
    }
    host.set_view_now(stage == 2 || stage == 4 ? kCaughtSmall : kCaughtBig);
    // With active cleared, entering view 199 or 200 does not run leave, so being caught does not
    // finish the stage.
    active = false;
    creatures.clear();
    second = 0;
}

} // namespace quelvara2_engine::engine::web
