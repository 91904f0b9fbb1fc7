// The Qvl_ functions: one dispatcher finds the binding by its upvalue,
// checks the arguments by the binding's rule, and hands the call on to the
// game manager's queue, the task machinery and the engine.
#include "quelvara5_script/script.h"

#include "brinevm/stdlib/lib.h"

#include <array>
#include <cmath>

namespace quelvara5_script::script {

using brinevm::LuaResult;
using brinevm::LuaState;
using brinevm::Tag;
using brinevm::Val;
using engine::Binding;
using engine::Call;
namespace c = engine::calls;

namespace {

// What a rule gives: the call, or the argument error.
using Built = std::expected<Call, std::string>;

// The arguments of one call as the rules look at them.
struct Args {
    // Passed through to the free helpers that read and convert arguments by stack index.
    LuaState& L;
    // The number of arguments the script really gave. Rules test it for the accepted counts, and
    // the readers below use it as their bound.
    int n;
    // Complaints that do not stop the call. A rule adds to them and still builds its call;
    // binding_entry reports them all, even when the rule goes on to fail.
    std::vector<std::string> warnings;

    // Indices start at 1, as in Lua. Past n this gives a default Val and never reaches L.arg.
    Val at(int i) const { return i <= n ? L.arg(i) : Val(); }
    // Strings and numbers pass as strings.
    bool is_str(int i) const { Val v = at(i); return v.is_string() || v.is_number(); }
    // The bound comes first, so a missing argument is no number, whatever is_number would make of
    // that index.
    bool is_num(int i) const { return i <= n && is_number(L, i); }
    bool is_bool(int i) const { return at(i).tag == Tag::Boolean; }
    std::string str(int i) const { return i <= n ? to_string(L, i) : std::string(); }
    // A missing argument reads as 0, and the rules lean on this for optional ones: sprite_play
    // called with three arguments passes 0 as its fourth without a branch. The same holds for f32
    // and integer.
    double num(int i) const { return i <= n ? to_number(L, i) : 0.0; }
    float f32(int i) const { return static_cast<float>(num(i)); }
    std::int32_t integer(int i) const { return i <= n ? to_int(L, i) : 0; }
};

// Wraps a message so that the same helper serves rules returning Built and camera_limit, which
// returns a Limit.
std::unexpected<std::string> err(std::string text) { return std::unexpected(std::move(text)); }

// Takes a name alone, or a name with all four numbers of the rectangle; two to four arguments are
// refused. Without the four numbers rect stays empty, which is how the engine can tell the two
// forms apart.
Built video_play(Args& a)
{
    if (a.n != 1 && a.n != 5)
        return err("Qvl_Video_Play: usage");
    if (!a.is_str(1))
        return err("Qvl_Video_Play: argument 1 is not a string");
    c::VideoPlay call { a.str(1), std::nullopt };
    if (a.n == 5) {
        // Only a warning: the rectangle is still built, with whatever to_int gives for the
        // argument that is not a number.
        if (!(a.is_num(2) && a.is_num(3) && a.is_num(4) && a.is_num(5)))
            a.warnings.push_back("Qvl_Video_Play: argument is not a number");
        call.rect = std::array { a.integer(2), a.integer(3), a.integer(4), a.integer(5) };
    }
    return call;
}

Built address_go(Args& a)
{
    // Used when no third argument is given, so a two-argument call equals one with "centring".
    engine::Fx fx = engine::Fx::Centring;
    if (a.n == 3) {
        if (!a.is_str(3))
            return err("Qvl_Address_Go: argument 3 is not a string");
        std::string word = a.str(3);
        if (word == "no_fx")
            fx = engine::Fx::NoFx;
        else if (word == "centring")
            fx = engine::Fx::Centring;
        else if (word == "zoom_and_fade")
            fx = engine::Fx::ZoomAndFade;
        else
            return err("Qvl_Address_Go: unknown transition");
    }
    // The wrong count only warns, and the call is still built from what is there: with no
    // arguments at all the scene is an empty string and the view 0. With the right count the
    // number is checked before the string, so when both are bad the message names argument 2.
    if (a.n == 2 || a.n == 3) {
        if (!a.is_num(2))
            return err("Qvl_Address_Go: argument 2 is not a number");
        if (!a.is_str(1))
            return err("Qvl_Address_Go: argument 1 is not a string");
    } else {
        a.warnings.push_back("Qvl_Address_Go: usage");
    }
    return c::AddressGo { a.str(1), a.integer(2), fx };
}

Built sprite_play(Args& a)
{
    if (a.n != 3 && a.n != 4)
        return err("Qvl_Sprite_Play: usage");
    if (a.n == 4 && !a.is_num(4))
        return err("Qvl_Sprite_Play: argument 4 is not a number");
    for (int i = 1; i <= 3; ++i)
        if (!a.is_str(i))
            return err("Qvl_Sprite_Play: argument " + std::to_string(i) + " is not a string");
    std::string word = a.str(3);
    // Left unset here because each branch below either sets it or returns an error.
    engine::PlayType play;
    if (word == "stay")
        play = engine::PlayType::Stay;
    else if (word == "stop")
        play = engine::PlayType::Stop;
    else if (word == "loop")
        play = engine::PlayType::Loop;
    else
        return err("Qvl_Sprite_Play: bad play type");
    return c::SpritePlay { a.str(1), a.str(2), play, a.integer(4) };
}

Built sprite_play_rebound(Args& a)
{
    // Five is refused on purpose of the form: arguments 5 and 6 come as a pair or not at all.
    if (a.n != 3 && a.n != 4 && a.n != 6)
        return err("Qvl_Sprite_PlayRebound: usage");
    // The checks run from the last argument to the first, so with several bad arguments the
    // script's message names the highest-numbered one. Moving them would change which message
    // appears.
    if (a.n == 6) {
        if (!a.is_num(6))
            return err("Qvl_Sprite_PlayRebound: argument 6 is not a number");
        if (!a.is_num(5))
            return err("Qvl_Sprite_PlayRebound: argument 5 is not a number");
    }
    if (a.n >= 4 && !a.is_num(4))
        return err("Qvl_Sprite_PlayRebound: argument 4 is not a number");
    if (!a.is_str(3))
        return err("Qvl_Sprite_PlayRebound: argument 3 is not a string");
    std::string mode = a.str(3);
    if (mode != "stop" && mode != "loop")
        return err("Qvl_Sprite_PlayRebound: argument 3 is not \"stop\" or \"loop\"");
    if (!a.is_str(2))
        return err("Qvl_Sprite_PlayRebound: argument 2 is not a string");
    if (!a.is_str(1))
        return err("Qvl_Sprite_PlayRebound: argument 1 is not a string");
    // The word is down to two choices by now, so one bool carries it: true for "loop", false for
    // "stop". With three arguments the last three numbers are 0, with four only the last two are.
    return c::SpritePlayRebound { a.str(1), a.str(2), mode == "loop", a.integer(4), a.integer(5), a.integer(6) };
}

Built sprite_stop(Args& a)
{
    if (a.n != 1)
        return err("Qvl_Sprite_Stop: usage");
    if (!a.is_str(1))
        return err("Qvl_Sprite_Stop: argument 1 is not a string");
    return c::SpriteStop { a.str(1) };
}

Built sprite_get_frame(Args& a)
{
    if (a.n != 2)
        return err("Qvl_Sprite_GetFrame: usage");
    if (!a.is_str(1))
        return err("Qvl_Sprite_GetFrame: argument 1 is not a string");
    if (!a.is_str(2))
        return err("Qvl_Sprite_GetFrame: argument 2 is not a string");
    return c::SpriteGetFrame { a.str(1), a.str(2) };
}

Built sprite_randomize(Args& a)
{
    if (a.n != 2 && a.n != 3)
        return err("Qvl_Sprite_Randomize: usage");
    if (!a.is_str(1))
        return err("Qvl_Sprite_Randomize: argument 1 is not a string");
    if (!a.is_num(2))
        return err("Qvl_Sprite_Randomize: argument 2 is not a number");
    if (a.n == 3 && !a.is_num(3))
        return err("Qvl_Sprite_Randomize: argument 3 is not a number");
    // Without a third argument its value is 0.0f.
    return c::SpriteRandomize { a.str(1), a.f32(2), a.f32(3) };
}

Built sprite_set_priority(Args& a)
{
    if (a.n != 2)
        return err("Qvl_Sprite_SetPriority: usage");
    if (!a.is_str(1))
        return err("Qvl_Sprite_SetPriority: argument 1 is not a string");
    if (!a.is_num(2))
        return err("Qvl_Sprite_SetPriority: argument 2 is not a number");
    return c::SpriteSetPriority { a.str(1), a.integer(2) };
}

Built persistant_sprite_play(Args& a)
{
    if (a.n != 1 && a.n != 2)
        return err("Qvl_PersistantSprite_Play: usage");
    if (a.n == 2 && !a.is_num(2))
        return err("Qvl_PersistantSprite_Play: argument 2 is not a number");
    if (!a.is_str(1))
        return err("Qvl_PersistantSprite_Play: argument 1 is not a string");
    return c::PersistantSpritePlay { a.str(1), a.integer(2) };
}

Built persistant_sprite_stop(Args& a)
{
    if (a.n != 1)
        return err("Qvl_PersistantSprite_Stop: usage");
    if (!a.is_str(1))
        return err("Qvl_PersistantSprite_Stop: argument 1 is not a string");
    return c::PersistantSpriteStop { a.str(1) };
}

Built persistant_sprite_stop_all(Args& a)
{
    if (a.n != 0)
        return err("Qvl_PersistantSprite_StopAll: usage");
    return c::PersistantSpriteStopAll {};
}

// The common part of the yaw and pitch rules. It takes either the single word "NO_LIMIT" or a
// centre and a width, and its messages name Qvl_Camera_Limit for both callers. The event sent by
// binding_entry carries the binding, which tells them apart.
std::expected<engine::Limit, std::string> camera_limit(Args& a)
{
    if (a.n == 1) {
        if (!a.is_str(1))
            return err("Qvl_Camera_Limit: argument 1 is not a string");
        if (a.str(1) != "NO_LIMIT")
            return err("Qvl_Camera_Limit: bad argument");
        // A default Limit stands for no limit; the two-argument form sets the first member to true
        // instead.
        return engine::Limit {};
    }
    if (a.n == 2) {
        if (!a.is_num(1))
            return err("Qvl_Camera_Limit: argument 1 is not a number");
        if (!a.is_num(2))
            return err("Qvl_Camera_Limit: argument 2 is not a number");
        // The centre is rounded to float first, the arithmetic then runs in double, and each end
        // is rounded once. A centre of 90 and a width of 40 give the ends 70 and 110. Doing it all
        // in float, or all in double, could change the last bits.
        double centre = static_cast<double>(a.f32(1));
        double width = a.num(2);
        return engine::Limit { true, static_cast<float>(centre - width * 0.5), static_cast<float>(centre + width * 0.5) };
    }
    return err("Qvl_Camera_Limit: bad number of arguments");
}

Built camera_limit_yaw(Args& a)
{
    // An error from camera_limit leaves the rule here, so a CameraLimitYaw is built only from a
    // good limit.
    QUELVARA_TRY_ASSIGN(limit, camera_limit(a));
    return c::CameraLimitYaw { limit };
}

Built camera_limit_pitch(Args& a)
{
    QUELVARA_TRY_ASSIGN(limit, camera_limit(a));
    return c::CameraLimitPitch { limit };
}

Built camera_look_at(Args& a)
{
    if (a.n != 2 && a.n != 3)
        return err("Qvl_Camera_LookAt: bad number of arguments");
    if (a.n == 3 && !a.is_bool(3))
        return err("Qvl_Camera_LookAt: argument 3 is not a boolean");
    if (!a.is_num(1))
        return err("Qvl_Camera_LookAt: argument 1 is not a number");
    if (!a.is_num(2))
        return err("Qvl_Camera_LookAt: argument 2 is not a number");
    // The count is tested before the value, so a two-argument call always passes false.
    return c::CameraLookAt { a.f32(1), a.f32(2), a.n == 3 && a.at(3).truthy() };
}

Built camera_set_fov(Args& a)
{
    if (a.n != 1)
        return err("Qvl_Camera_SetFOV: bad number of arguments");
    if (!a.is_num(1))
        return err("Qvl_Camera_SetFOV: argument 1 is not a number");
    // Both units go to the engine: the degrees as given and the radians worked out here. The
    // factor 0.0055555557 is 1/180, so 90 becomes about 282.743 and then about 1.5708. The two
    // float multiplications round separately; folding them into one constant could change the last
    // bit.
    float degrees = a.f32(1);
    float pi_degrees = degrees * 3.1415927f;
    return c::CameraSetFov { degrees, pi_degrees * 0.0055555557f };
}

Built camera_activate_fx(Args& a)
{
    if (a.n != 1 && a.n != 4)
        return err("Qvl_Camera_ActivateFx: bad number of arguments");
    if (!a.is_str(1))
        return err("Qvl_Camera_ActivateFx: argument 1 is not a string");
    // The word has to fit the count: "NoFx" stands alone and "BoatFx" needs its three numbers, so
    // "BoatFx" by itself is refused as a bad type.
    if (a.str(1) != (a.n == 1 ? "NoFx" : "BoatFx"))
        return err("Qvl_Camera_ActivateFx: bad type");
    if (a.n == 1)
        return c::CameraActivateFx { engine::CameraFx {} };
    if (!(a.is_num(2) && a.is_num(3) && a.is_num(4)))
        return err("Qvl_Camera_ActivateFx: argument is not a number");
    float x = a.f32(2), y = a.f32(3), z = a.f32(4);
    // The squared length is summed in float and compared with exactly 0. A vector whose squares
    // all underflow counts as null too: 1e-30 squared is 1e-60, below the smallest float. The
    // vector is passed on as given, not normalised.
    float xx = x * x, yy = y * y, zz = z * z;
    float sum = xx + yy;
    sum = sum + zz;
    if (sum == 0.0f)
        return err("Qvl_Camera_ActivateFx: null vector");
    return c::CameraActivateFx { engine::CameraFx { true, x, y, z } };
}

Built dialog_play(Args& a)
{
    if (a.n != 1)
        return err("LUA_Dialog_Play: bad number of arguments");
    if (!a.is_num(1))
        return err("LUA_Dialog_Play: argument 1 is not a NUMBER");
    return c::DialogPlay { a.integer(1) };
}

Built display_get_screen_size(Args& a)
{
    if (a.n != 0)
        return err("Qvl_Display_GetScreenSize: usage");
    return c::DisplayGetScreenSize {};
}

Built music_play(Args& a)
{
    if (a.n != 2)
        return err("Qvl_Music_Play: usage");
    if (!a.is_str(1))
        return err("Qvl_Music_Play: argument 1 is not a string");
    if (!a.is_num(2))
        return err("Qvl_Music_Play: argument 2 is not a number");
    return c::MusicPlay { a.str(1), a.integer(2) };
}

Built music_stop(Args& a)
{
    if (a.n != 2)
        return err("Qvl_Music_Stop: usage");
    if (!a.is_num(1))
        return err("Qvl_Music_Stop: argument 1 is not a number");
    if (!a.is_num(2))
        return err("Qvl_Music_Stop: argument 2 is not a number");
    return c::MusicStop { a.integer(1), a.f32(2) };
}

Built music_stop_all(Args& a)
{
    if (a.n != 1)
        return err("Qvl_Music_StopAll: usage");
    if (!a.is_num(1))
        return err("Qvl_Music_StopAll: argument 1 is not a number");
    return c::MusicStopAll { a.f32(1) };
}

Built music_fade(Args& a)
{
    if (a.n != 2 && a.n != 3)
        return err("Qvl_Music_Fade: usage");
    if (a.n == 3 && !a.is_num(3))
        return err("Qvl_Music_Fade: argument 3 is not a number");
    if (!a.is_num(2))
        return err("Qvl_Music_Fade: argument 2 is not a number");
    float volume = a.f32(2);
    // Written as a negated range test so that NaN warns as well. The volume is passed on
    // unchanged, unlike in sound_play, which brings it into range.
    if (!(volume >= 0.0f && volume <= 1.0f))
        a.warnings.push_back("Qvl_Music_Fade: the volume must be within 0..1");
    // The extra string test makes this argument stricter than the others: a string is refused here
    // even where is_num would accept it as a number.
    if (!a.is_num(1) || a.at(1).is_string())
        return err("Qvl_Music_Fade: argument 1 is not a number");
    return c::MusicFade { a.integer(1), volume, a.f32(3) };
}

Built sound_play(Args& a)
{
    if (a.n != 1 && a.n != 2)
        return err("Qvl_Sound_Play: usage");
    // The volume when the script gives none: full.
    float volume = 1.0f;
    if (a.n == 2) {
        if (!a.is_num(2))
            return err("Qvl_Sound_Play: argument 2 is not a number");
        volume = a.f32(2);
        // Out-of-range volumes warn and are clamped: -0.2 becomes 0 and 1.5 becomes 1. NaN fails
        // the >= test and so lands in this branch, ending as 0 instead of slipping through both
        // comparisons.
        if (!(volume >= 0.0f)) {
            a.warnings.push_back("Qvl_Sound_Play: the volume must be at least 0");
            volume = 0.0f;
        } else if (volume > 1.0f) {
            a.warnings.push_back("Qvl_Sound_Play: the volume must be at most 1");
            volume = 1.0f;
        }
    }
    if (!a.is_str(1))
        return err("Qvl_Sound_Play: argument 1 is not a string");
    std::string name = a.str(1);
    // The call carries both the name as the script wrote it and the path made from it. sound_stop
    // derives its path the same way, so a stop with the same name gives the same pair.
    return c::SoundPlay { name, sound_path(name), volume };
}

Built sound_stop(Args& a)
{
    if (a.n != 1)
        return err("Qvl_Sound_Stop: usage");
    if (!a.is_str(1))
        return err("Qvl_Sound_Stop: argument 1 is not a string");
    std::string name = a.str(1);
    return c::SoundStop { name, sound_path(name) };
}

Built timer_create(Args& a)
{
    if (a.n != 2 && a.n != 3)
        return err("Qvl_Timer_Create: usage");
    // Stays -1 when the script gives no third argument.
    std::int32_t repeat = -1;
    if (a.n == 3) {
        if (!a.is_num(3))
            return err("Qvl_Timer_Create: argument 3 is not a number");
        // Compared as a double, before the conversion to 32 bits: 2147483647 still passes and
        // 2147483648 is refused.
        if (a.num(3) > 2147483647.0)
            return err("Qvl_Timer_Create: argument 3 is too big");
        repeat = a.integer(3);
    }
    if (!a.is_num(2))
        return err("Qvl_Timer_Create: argument 2 is not a number");
    if (!a.is_str(1))
        return err("Qvl_Timer_Create: argument 1 is not a string");
    // The second argument stays a double, as in timer_set_duration, where the volumes and fade
    // values elsewhere are cut to float.
    return c::TimerCreate { a.str(1), a.num(2), repeat };
}

Built timer_destroy(Args& a)
{
    if (a.n != 1)
        return err("Qvl_Timer_Destroy: usage");
    if (!a.is_str(1))
        return err("Qvl_Timer_Destroy: argument 1 is not a string");
    return c::TimerDestroy { a.str(1) };
}

Built timer_clear_all(Args& a)
{
    if (a.n != 0)
        return err("Qvl_Timer_ClearAll: usage");
    return c::TimerClearAll {};
}

Built timer_set_duration(Args& a)
{
    if (a.n != 2)
        return err("Qvl_Timer_SetDuration: usage");
    if (!a.is_str(1))
        return err("Qvl_Timer_SetDuration: argument 1 is not a string");
    if (!a.is_num(2))
        return err("Qvl_Timer_SetDuration: argument 2 is not a number");
    return c::TimerSetDuration { a.str(1), a.num(2) };
}

Built init_chapter(Args& a)
{
    if (a.n != 1)
        return err("Qvl_InitChapter: usage");
    if (!a.is_num(1))
        return err("Qvl_InitChapter: argument 1 is not a number");
    return c::InitChapter { static_cast<std::uint32_t>(a.integer(1)) };
}

// The one rule that looks at nothing: extra arguments are ignored, and it cannot fail.
Built puzzle_poker_start(Args&) { return c::PuzzlePokerStart {}; }

Built terminate_dialog(Args& a)
{
    if (a.n != 0)
        return err("Qvl_TerminateDialog: bad number of arguments");
    return c::TerminateDialog {};
}

Built examine_item(Args& a)
{
    if (a.n != 1)
        return err("Qvl_ExamineItem: bad number of arguments");
    if (!a.is_str(1))
        return err("Qvl_ExamineItem: argument 1 is not a string");
    return c::ExamineItem { a.str(1) };
}

Built game_over(Args& a)
{
    if (a.n != 1)
        return err("Qvl_GameOver: usage");
    if (!a.is_str(1))
        return err("Qvl_GameOver: argument 1 is not a string");
    return c::GameOver { a.str(1) };
}

// One rule for the calls that carry no data. Its message has no function name in it because the
// template does not know one; the binding sent along with the message supplies it.
template <class C>
Built no_argument(Args& a)
{
    if (a.n != 0)
        return err("usage: no argument");
    return C {};
}

using Rule = Built (*)(Args&);

// One rule per binding, in registration order.
constexpr std::array<Rule, engine::kBindingCount> kRules {
    video_play, address_go, sprite_play, sprite_play_rebound, sprite_stop, sprite_get_frame, sprite_randomize,
    sprite_set_priority, persistant_sprite_play, persistant_sprite_stop, persistant_sprite_stop_all,
    camera_limit_yaw, camera_limit_pitch, camera_look_at, camera_set_fov, camera_activate_fx, dialog_play,
    display_get_screen_size, music_play, music_stop, music_stop_all, music_fade, sound_play, sound_stop,
    timer_create, timer_destroy, timer_clear_all, timer_set_duration, init_chapter, puzzle_poker_start,
    terminate_dialog, examine_item, game_over, no_argument<c::Save>, no_argument<c::Load>,
    no_argument<c::TerminateGame>, nullptr, nullptr, nullptr,
};

// Calls the game manager acts on after the task step.
bool queued_for_manager(Call const& call)
{
    // Being listed here adds the call to the queue but does not replace the engine call:
    // binding_entry still hands it to the engine afterwards. Save is left out since binding_entry
    // queues it itself, together with its snapshot.
    return std::holds_alternative<c::TimerCreate>(call) || std::holds_alternative<c::TimerDestroy>(call)
        || std::holds_alternative<c::TimerClearAll>(call) || std::holds_alternative<c::TimerSetDuration>(call)
        || std::holds_alternative<c::InitChapter>(call) || std::holds_alternative<c::ExamineItem>(call)
        || std::holds_alternative<c::GameOver>(call) || std::holds_alternative<c::Load>(call)
        || std::holds_alternative<c::TerminateGame>(call);
}

// Suspends the running task, or lets the script go on where it cannot wait.
LuaResult<std::uint32_t> wait(LuaState& L, Shared& shared, Binding binding)
{
    // A yield travels through the error side of the result, so callers must return it at once,
    // with no further work on the Lua stack. It hands no values to whoever resumed the task.
    if (L.can_yield())
        return std::unexpected(L.yield_values(0));
    // Without a coroutine to suspend, the script simply carries on with no results, and the log
    // tells its writer that the effect comes later.
    shared.engine.log(std::string(engine::binding_name(binding)) + ": called where the script cannot wait; it runs after the script");
    return 0;
}

} // namespace

// Defined in database.cpp, outside any unnamed namespace so that it can be linked from here. The
// signatures must stay the same in both places.
SavedGame snapshot(LuaState& L, engine::EngineHandle const& engine);

// All bindings share this entry. In order it finds the binding, traces the call, runs the rule,
// reports messages, queues what the manager needs, and then either turns the call into an outcome
// or asks the engine. The value returned is the number of results left on the Lua stack.
LuaResult<std::uint32_t> binding_entry(LuaState& L)
{
    Val index = brinevm::stdlib::self_upvalue(L, 0);
    // The test is made on the double, before the cast, since converting a value out of range is
    // undefined. The form !(n >= 0) also refuses NaN. The upper bound is what keeps the index into
    // kRules valid.
    if (!index.is_number() || !(index.n >= 0) || index.n >= static_cast<double>(engine::kBindingCount))
        return std::unexpected(brinevm::LuaError::rt("binding without its index"));
    auto binding = static_cast<Binding>(static_cast<std::uint8_t>(index.n));
    QUELVARA_TRY_ASSIGN(shared, shared_of(L));
    engine::EngineHandle engine = shared->engine;

    // Traced before the rule runs, so calls with bad arguments show up in the trace too. The
    // values are kept because a binding without a rule needs them below.
    std::vector<Value> values = args_of(L);
    engine.event(engine::events::CallTrace { values, binding });

    Args args { L, static_cast<int>(L.nargs()), {} };
    Rule rule = kRules[static_cast<std::size_t>(binding)];
    // A null entry in kRules means the binding has no argument rule: its values go unchecked into
    // a Print call that also names the binding.
    Built built = rule ? rule(args) : Built(c::Print { binding, values });
    for (std::string const& w : args.warnings)
        engine.event(engine::events::BindingMessage { binding, w });
    // Bad arguments do not raise a Lua error: the message is reported, the script gets no results
    // and runs on. Warnings have been sent by then, so they come before the error.
    if (!built) {
        engine.event(engine::events::BindingMessage { binding, built.error() });
        return 0;
    }
    Call& call = *built;
    // Queued as a copy, since the same call is still needed for the engine below.
    if (queued_for_manager(call))
        shared->calls.push_back(call);
    // The snapshot is taken now, while the script stands at the save, so later changes to qvl do
    // not get into it. It is stored before its call is queued.
    if (std::holds_alternative<c::Save>(call)) {
        shared->saves.push_back(snapshot(L, engine));
        shared->calls.push_back(call);
    }
    // A change of address never reaches the engine's call function; it becomes an outcome instead.
    // A task that can be suspended leaves it in pending, and a script that cannot wait leaves it
    // in after. It must be stored before wait, whose result ends this function.
    if (auto const* go = std::get_if<c::AddressGo>(&call)) {
        Outcome outcome = Outcome::go(go->scene, go->view, go->fx);
        if (L.can_yield())
            shared->pending = std::move(outcome);
        else
            shared->after = std::move(outcome);
        return wait(L, *shared, binding);
    }
    // What borrow returns is a temporary that ends with this statement, so it is no longer held
    // while the answer is dealt with and the task perhaps suspended.
    engine::Answer answer = engine.borrow()->call(call);
    switch (answer.kind) {
    case engine::Answer::Kind::Nothing: return 0;
    case engine::Answer::Kind::Wait:
        // Names the binding being waited for; set first, because the yield leaves straight away.
        shared->pending = Outcome::wait(binding);
        return wait(L, *shared, binding);
    case engine::Answer::Kind::Numbers:
        // Room is made for the whole answer before the first push. The numbers are pushed in
        // order, so an answer of 1280 and 720 reaches the script as two results, 1280 first.
        L.ensure_stack(answer.numbers.size());
        for (double x : answer.numbers)
            L.push(Val::number(x));
        return static_cast<std::uint32_t>(answer.numbers.size());
    }
    return 0;
}

} // namespace quelvara5_script::script
