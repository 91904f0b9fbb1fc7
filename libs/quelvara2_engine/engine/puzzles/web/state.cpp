// The spider web's life cycle: the web area opening, a view entered on or
// off the web, the way out through views 199 and 200, a saved game loaded
// inside the web, and the views' positions, rings and spokes.
#include "quelvara2_engine/engine/puzzles/web/web.h"

namespace quelvara2_engine::engine::web {

namespace {
constexpr std::int32_t kWebMode = 1;
bool in(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }
} // namespace

// ---- Views

std::int32_t ring_of(std::int32_t view)
{
    if (in(view, 201, 264))
        return (view - 201) / 16 + 1;
    return view == kCentreView ? 5 : 0;
}

std::int32_t spoke_of(std::int32_t view)
{
    // Each inner ring starts one spoke further round than the ring outside it.
    static constexpr std::array<std::int32_t, 4> kSpokeZero { 201, 218, 235, 252 };
    std::int32_t const ring = ring_of(view);
    if (ring < 1 || ring > 4)
        return 0;
    std::int32_t const spoke = view - kSpokeZero[static_cast<std::size_t>(ring - 1)];
    return spoke < 0 ? spoke + 16 : spoke;
}

Vec3 Web::position(std::int32_t view) const
{
    if (in(view, kFirstView, kCentreView)) {
        auto const k = static_cast<std::size_t>(view - kFirstView);
        return k < points.size() ? points[k] : Vec3 {};
    }
    if (view == kCaughtSmall)
        return Vec3 { 0.0f, 0.0f, web_height };
    return Vec3 {};
}

// ---- Stage and resets

void Web::stage_from_vars(WebHost& host)
{
    if (host.var("finaraign1") == 0)
        stage = 1;
    else if (host.var("finaraign2") == 0)
        stage = 2;
    else if (host.var("finaraign3") == 0)
        stage = 3;
    else
        stage = 4;
}

void Web::reset_models()
{
    for (auto& m : models)
        m.reset();
    creatures.clear();
    second = 0;
    loaded = false;
}

void Web::switch_off(WebHost& host)
{
    reset_models();
    host.set_mode(0);
    active = false;
}

void Web::reset(WebHost& host)
{
    if (host.mode() == kWebMode)
        switch_off(host);
}

void Web::open(WebHost& host)
{
    host.run("(sacados=NOT_EPEE)");
    stage_from_vars(host);
    reset_models();
    load_files(host);
    host.set_mode(kWebMode);
}

// ---- Entry

void Web::entry(WebHost& host)
{
    std::int32_t const v = host.view();
    if (!active) {
        if (in(v, kFirstView, kCentreView)) {
            // The player walks onto the web.
            active = true;
            stage_from_vars(host);
            if (!loaded)
                load_files(host);
            read_vue(host);
            creatures.clear();
            second = 0;
            setup(host, v);
            caught = 0;
            zone = {};
            zone2 = {};
            if (stage == 3) {
                host.run("(flag92=1)");
                host.run("(enablesuj=CHAUVE_SOURIS,DEESSE_ARAIGNEE)");
                host.run("(enablesuj=PRETRESSE,DEESSE_ARAIGNEE)");
            }
        } else if (!(in(v, kEntrance, kCentreView) && host.view_is_yu()) && host.mode() == kWebMode) {
            switch_off(host);
        }
        return;
    }
    if (v == kCaughtSmall || v == kCaughtBig) {
        leave(host);
        return;
    }
    // Another web view: the per-move part.
    for (auto& c : creatures)
        c.extra_steps = c.kind == Kind::BigSpider ? 2 : 0;
    step(host);
    put_at(host.fpu(), v, false, 0);
    pickups(host, v);
}

void Web::leave(WebHost& host)
{
    // A capture finishes its stage; leaving without it keeps the stage.
    auto finish = [&](std::string_view command) {
        host.run(command);
        reset_models();
        stage_from_vars(host);
    };
    bool go_on = true;
    if (stage == 1) {
        go_on = got_caterpillar == 1;
        if (go_on)
            finish("(finaraign1=1)");
    }
    if (go_on && stage == 2) {
        go_on = got_grasshopper == 1;
        if (go_on)
            finish("(finaraign2=1)");
    }
    if (go_on) {
        if (stage == 3) {
            host.run("(sacados=NOT_EPEE)");
            if (got_skull == 1)
                finish("(finaraign3=1)");
            else if (feather_cell != 0)
                host.run("(sacados=PLUME)");
        } else if (stage == 4 && got_grasshopper == 1) {
            reset_models();
        }
    }
    active = false;
}

// ---- A saved game loaded inside the web

std::optional<std::int32_t> Web::load_hook(WebHost& host, std::int32_t view)
{
    if (host.var("MONDE") != 6 || !in(view, kEntrance, kCentreView))
        return std::nullopt;
    if (stage == 1 && host.in_bag("CHENILLE"))
        host.run("(finaraign1=1)");
    else if (stage == 2 && host.in_bag("SAUTERELLE"))
        host.run("(finaraign2=1)");
    if (host.in_bag("CRANE_ARAIG2") && stage != 4) {
        got_skull = 1;
        host.run("(sacados=NOT_plume)");
        host.run("(finaraign3=1)");
    }
    host.run("(sacados=NOT_EPEE)");
    stage_from_vars(host);
    reset_models();
    load_files(host);
    host.set_mode(kWebMode);
    return kEntrance;
}

} // namespace quelvara2_engine::engine::web
