// Scripted turns and zoom: set-up, constants and the angular step.
#include "quelvara2_engine/camera/turn.h"

namespace quelvara2_engine::turn {

namespace {

double w(float v) { return static_cast<double>(v); }

// Exactly twice kPi32, so the yaw wrap uses the same rounded π as the limits it is tested against.
constexpr double kTwoPi32 = 6.2831854820251465;

} // namespace

float Zoom::radians(std::uint8_t fpu) const
{
    camera::Fpu f(fpu);
    return f.narrow(f.mul(f.mul(w(current), w(camera::kPi32)), 0.005555555555555556));
}

double tenth_degree(std::uint8_t fpu)
{
    return fpu == camera::kFpuSingle ? w(std::bit_cast<float>(std::uint32_t(0x3AE4C389))) : std::bit_cast<double>(0x3F5C987111111111ull);
}

double top_speed(std::uint8_t fpu, bool q3)
{
    camera::Fpu f(fpu);
    if (q3)
        return f.div(f.mul(2.0, w(camera::kPi32)), 180.0);
    return fpu == camera::kFpuSingle ? w(std::bit_cast<float>(std::uint32_t(0x3D0EFA36))) : std::bit_cast<double>(0x3FA1DF46B1ED5F60ull);
}

double ramp(std::uint8_t fpu) { return w(camera::Fpu(fpu).narrow(0.17453293135662573)); }

Turn Turn::new_with(camera::Camera const& cam, bool q3, float yaw, float pitch, float zoom_current, float zoom_target)
{
    camera::Fpu const f(cam.fpu);
    auto [y0, p0] = cam.angles();
    Turn t;
    t.q3 = q3;
    t.dpitch = f.narrow(f.sub(w(pitch), w(p0)));
    t.dyaw = f.narrow(f.sub(w(yaw), w(y0)));
    // Takes the short way round: from yaw 3.0 to −3.0 the difference −6.0 becomes about 0.283. One
    // turn at most is added or removed.
    if (t.dyaw < -camera::kPi32)
        t.dyaw = f.narrow(f.add(w(t.dyaw), kTwoPi32));
    if (t.dyaw > camera::kPi32)
        t.dyaw = f.narrow(f.sub(w(t.dyaw), kTwoPi32));
    t.dist = f.narrow(f.sqrt(f.add(f.mul(w(t.dpitch), w(t.dpitch)), f.mul(w(t.dyaw), w(t.dyaw)))));
    double const tenth = tenth_degree(cam.fpu);
    double const fifteen = w(kFifteenDegrees);
    t.end = f.narrow(f.sub(w(t.dist), tenth));
    float a = f.narrow(f.sub(w(t.dist), fifteen));
    double v = top_speed(cam.fpu, q3);
    double r = ramp(cam.fpu);
    // v² / 2r is the gain per frame that reaches speed v over the distance r: 2 degrees over a 10
    // degree ramp gives 0.2.
    t.accel = f.narrow(f.div(f.mul(v, v), f.add(r, r)));
    t.active = !(w(t.dist) < tenth && zoom_target == zoom_current);
    // A turn shorter than 25 degrees has no room for the full ramp and slowing stretch, so it
    // slows from 15/25 of its length: 20 degrees slows from 12, while 40 slows from 25.
    if (t.active && !(f.add(r, fifteen) <= w(t.dist)))
        t.decel_start = f.narrow(f.mul(f.div(fifteen, f.add(r, fifteen)), w(t.dist)));
    else
        t.decel_start = a;
    return t;
}

std::pair<float, float> Turn::advance(std::uint8_t fpu)
{
    camera::Fpu const f(fpu);
    // A turn of no distance (one that only zooms), or one whose angular part
    // has finished while its zoom still runs, stays where it is: stepping it
    // again would divide zero by zero and turn the camera by NaN.
    if (dist == 0.0f || progress == dist) {
        progress = dist;
        return { 0.0f, 0.0f };
    }
    float const p = progress;
    double next;
    if (p < decel_start) {
        double v = top_speed(fpu, q3);
        if (v > w(speed))
            speed = f.narrow(f.add(w(speed), w(accel)));
        next = f.add(w(p), w(speed));
    } else {
        double left = f.sub(w(dist), w(p));
        // Loses speed² / 2·left, the even braking that stops at the target: speed 2 with 15 left
        // gives about 1.87. The early return keeps left from being zero.
        double s = f.sub(w(speed), w(f.narrow(f.div(f.mul(w(speed), w(speed)), f.add(left, left)))));
        speed = f.narrow(s);
        if (s >= 0.0) {
            next = f.add(w(p), w(speed));
        } else {
            // Less than half a step is left, so the speed went negative. Taking it off dist and
            // adding it back puts next at dist, within rounding.
            progress = f.narrow(f.sub(w(dist), w(speed)));
            next = f.add(w(progress), w(speed));
        }
    }
    progress = f.narrow(next);
    // The snap must store dist itself, because the early return above and step() both test for the
    // end by equality.
    if (next < 0.0 || progress > end)
        progress = dist;
    double frac = f.div(f.sub(w(progress), w(p)), w(dist));
    return { f.narrow(f.mul(frac, w(dyaw))), f.narrow(f.mul(frac, w(dpitch))) };
}

} // namespace quelvara2_engine::turn
