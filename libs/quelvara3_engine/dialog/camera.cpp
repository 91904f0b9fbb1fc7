// The dialogue camera: the field of view of a focal angle, the staged
// cameras' command, and the game's aiming of its view camera at each
// speaker.
#include "quelvara3_engine/dialog/camera.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/script/script.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>

namespace quelvara3_engine::dialog {

namespace {

namespace cam = quelvara2_engine::camera;

// Sets the view camera for the speaker of the current dialogue line. The helpers convert degrees
// to a field of view under the camera's precision mode and write or read the view angle command;
// `Game::dialog_camera` joins them. Staged speakers get a level camera and a view angle, the
// others their head camera if they have one. The constant is pi rounded to a float, so narrowing
// it in single mode loses nothing.
constexpr double kPiF = 3.14159274101257324;
constexpr double kInv180 = 0.005555555555555556;
// 1/180 held as the sum of two doubles.
constexpr double kInv180High = 0.005555555573664606;
// What the high part lacks to reach 1/180; it is negative because the high part is slightly too
// large.
constexpr double kInv180Low = -1.810904984994588e-11;

// p × (kInv180High + kInv180Low) to full precision, truncated toward zero.
double times_inv180_toward_zero(double p)
{
    double const a = p * kInv180High;
    // Returns early because the error terms below would turn an infinity into NaN.
    if (!std::isfinite(a) || a == 0.0)
        return a;
    double const e = std::fma(p, kInv180High, -a); // the exact error of a
    double const t = e + p * kInv180Low;
    double const r = a + t;
    // A residual whose sign differs from that of `r` means rounding moved `r` away from zero, so
    // it steps back one double. For a positive `r`, a negative residual says the exact sum lies
    // just below it.
    double const residual = (a - r) + t; // exact sum − r
    if (r != 0.0 && std::isfinite(r) && residual != 0.0 && (residual < 0.0) != (r < 0.0))
        return cam::toward_zero_neighbour(r);
    return r;
}

} // namespace

// The modes differ in where they round: double rounds to float only at the end, single also rounds
// the product with pi, and any other mode truncates toward zero at each step. Merging the branches
// could change the last bits.
float dialog_fov(std::uint8_t mode, float degrees)
{
    double const d = degrees;
    switch (mode) {
    case cam::kFpuDouble:
        return static_cast<float>(d * kPiF * kInv180);
    case cam::kFpuSingle: {
        float const p = degrees * static_cast<float>(kPiF);
        return static_cast<float>(double(p) * kInv180);
    }
    default:
        return cam::narrow_toward_zero(times_inv180_toward_zero(cam::mul_toward_zero(d, kPiF)));
    }
}

bool is_staged(std::string_view speaker) { return speaker == "dame" || speaker == "mons"; }

std::string angle_command(float degrees) { return fmt::format("(AngleWarpXNow={})", quelvara_base::saturate_cast<std::int32_t>(degrees)); }

std::optional<std::int32_t> angle_of_command(std::string_view command)
{
    constexpr std::string_view kHead = "(AngleWarpXNow=";
    if (!command.starts_with(kHead) || !command.ends_with(')'))
        return std::nullopt;
    // Cannot underflow: the head ends in "=", so the closing bracket is always a further
    // character. "(AngleWarpXNow=-90)" leaves "-90".
    std::string_view number = command.substr(kHead.size(), command.size() - kHead.size() - 1);
    // `std::from_chars` does not accept a leading plus, so it is removed first.
    if (number.starts_with('+'))
        number.remove_prefix(1);
    if (number.empty() || number.starts_with('+'))
        return std::nullopt;
    std::int32_t value = 0;
    auto const [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be consumed: "12.5" stops at the point and is refused, as is a number
    // too large for 32 bits.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

// Prints the bits of the degrees, not of the radians: 76 gives "SetFov(42980000)".
std::string set_fov_trace(float degrees) { return fmt::format("SetFov({:08x})", std::bit_cast<std::uint32_t>(degrees)); }

} // namespace quelvara3_engine::dialog

namespace quelvara3_engine::core {

// Does nothing unless a dialogue is running and its current line has an entry. The field of view
// is set before the camera is turned, on both paths.
void Game::dialog_camera()
{
    auto const& run = m_dialog_play.running;
    if (!run || !m_dialogs)
        return;
    auto const* entry = m_dialogs->entry(run->dialog, run->line);
    if (!entry)
        return;
    auto const& staged = m_dialog_play.staged;

    if (dialog::is_staged(entry->perso)) {
        bool const dame = entry->perso == "dame";
        float const focal = dame ? staged.dame_focal : staged.mons_focal;
        float const angle = dame ? staged.dame_angle : staged.mons_angle;
        quelvara_base::log::debug("quelvara3_engine::game", "{} init", dame ? "DAME" : "MONS");
        m_dialog_play.fov = dialog::dialog_fov(m_camera.fpu, focal);
        tr(dialog::set_fov_trace(focal));
        tr("Horizontalize");
        m_camera.horizontalize();
        std::string const command = dialog::angle_command(angle);
        tr(fmt::format("RunOneCommand({}, now=1)", command));
        // With a script, the command itself sets the angle; the code below does the work directly
        // when there is none.
        if (m_script) {
            with_script([&command](Script& s, host::Host& h) { s.run_command_now(h, command); });
            return;
        }
        // Reads the angle back from the command text, so both paths start from the same whole
        // degrees: 30.9 becomes 30.
        auto const degrees = dialog::angle_of_command(command);
        if (!degrees) {
            note(quelvara_base::log::Level::Warn, "RunOneCommand({}): no script", command);
            return;
        }
        float const radians = quelvara2_engine::script::q3::deg_to_rad_q3(m_camera.fpu, *degrees);
        // The lock holds back only the yaw; the speeds, the centre pick and the pending value are
        // updated regardless.
        if (!m_look_locked)
            m_camera.set_yaw(radians);
        m_look.yaw_speed = 0.0f;
        m_look.pitch_speed = 0.0f;
        pick_centre();
        m_pending_value = radians;
        return;
    }

    dialog::Perso const* perso = m_dialogs->perso(entry->perso);
    // A speaker without a `Perso` gets 76 degrees.
    float const focal = perso ? perso->focale(entry->stand, entry->camera) : 76.0f;
    auto const head_camera = m_dialogs->head_camera(entry->perso, entry->stand, entry->camera);
    m_dialog_play.fov = dialog::dialog_fov(m_camera.fpu, focal);
    tr(dialog::set_fov_trace(focal));
    // Without a head camera the view is only levelled; no yaw is set here.
    if (head_camera) {
        tr("Orient");
        auto const& q = *head_camera;
        m_camera.orient_to({ q[0], q[1], q[2], q[3] });
    } else {
        tr("Horizontalize");
        m_camera.horizontalize();
    }
}

} // namespace quelvara3_engine::core
