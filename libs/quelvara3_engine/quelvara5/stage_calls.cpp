// Game 5's stage: the script calls it performs (sprites, camera, films,
// dialogues, music, sound effects, the menus' requests) and the sound
// effects themselves.
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara_base/overloaded.h"

#include "quelvara4_data/audio.h"
#include "quelvara_base/portable_math.h"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

namespace quelvara3_engine::quelvara5_play {

namespace {

using quelvara_base::Overloaded;

// Script strings are raw bytes, so they pass through `lossy` first and the log line stays valid
// UTF-8; quotes inside the string are not escaped.
std::string in_quotes(std::string_view bytes) { return fmt::format("\"{}\"", lossy(bytes)); }

std::string_view fx_name(engine::Fx fx)
{
    switch (fx) {
    case engine::Fx::NoFx: return "NoFx";
    case engine::Fx::Centring: return "Centring";
    case engine::Fx::ZoomAndFade: return "ZoomAndFade";
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so such a
    // value is shown as "NoFx" too.
    return "NoFx";
}

// The text of a call the stage leaves to the game manager: its name and
// fields, as a debugger would show them.
std::string unported_text(engine::Call const& call)
{
    namespace c = engine::calls;
    // The overloads with a named type win over the generic one, which takes the remaining
    // alternatives and prints their binding name without fields. It turns the variant's index into
    // a `Binding`, so the order of the alternatives in `engine::Call` has to match the order of
    // `Binding`'s values.
    return std::visit(Overloaded {
                          [](c::AddressGo const& s) {
                              return fmt::format("AddressGo {{ scene: {}, view: {}, fx: {} }}", in_quotes(s.scene), s.view, fx_name(s.fx));
                          },
                          [](c::SpriteSetPriority const& s) {
                              return fmt::format("SpriteSetPriority {{ object: {}, priority: {} }}", in_quotes(s.object), s.priority);
                          },
                          [](c::TimerCreate const& s) {
                              return fmt::format("TimerCreate {{ name: {}, duration: {}, repeat: {} }}", in_quotes(s.name),
                                  engine::number_text(s.duration), s.repeat);
                          },
                          [](c::TimerDestroy const& s) { return fmt::format("TimerDestroy {{ name: {} }}", in_quotes(s.name)); },
                          [](c::TimerClearAll const&) { return std::string("TimerClearAll"); },
                          [](c::TimerSetDuration const& s) {
                              return fmt::format("TimerSetDuration {{ name: {}, duration: {} }}", in_quotes(s.name), engine::number_text(s.duration));
                          },
                          [](c::InitChapter const& s) { return fmt::format("InitChapter {{ chapter: {} }}", s.chapter); },
                          [](c::Save const&) { return std::string("Save"); },
                          [](c::Load const&) { return std::string("Load"); },
                          [](c::TerminateGame const&) { return std::string("TerminateGame"); },
                          [&](auto const&) { return std::string(engine::binding_name(engine::Binding(call.index()))); },
                      },
        call);
}

} // namespace

// ---------------------------------------------------------------------------
// Dispatch

engine::Answer Stage::call(engine::Call const& call)
{
    namespace c = engine::calls;
    using engine::Answer;
    // Each handler answers in one of three ways: `nothing` lets the script go on, `values` hands
    // it numbers, and `wait` holds it until `take_waited_done` reports the end of the turn, film
    // or dialogue. A call type without a handler of its own still compiles, because the generic
    // lambda at the end takes it and only logs it.
    return std::visit(
        Overloaded {
            [&](c::SpritePlay const& s) {
                // The script's play type is cast straight to `PlayMode`, so the numbers of Stay,
                // Stop and Loop must stay those the scripts use. A null result is ignored, and the
                // script goes on either way.
                add_sprite(s.object, s.animation, PlayMode(std::uint8_t(s.play)), s.priority, false);
                return Answer::nothing();
            },
            [&](c::SpritePlayRebound const& s) {
                // `add_sprite` returns a pointer to const, so the sprite is looked up again by
                // name to narrow its frame range. Without a sprite there is no range to set and
                // the call ends quietly.
                if (add_sprite(s.object, s.animation, s.looped ? PlayMode::ReboundLoop : PlayMode::Rebound, s.priority, false)) {
                    // add_sprite has removed every other sprite of the name.
                    if (auto* sprite = find_sprite(s.object)) {
                        sprite->first = std::uint32_t(s.first);
                        sprite->last = std::uint32_t(s.last);
                    }
                }
                return Answer::nothing();
            },
            [&](c::SpriteStop const& s) {
                remove_sprites(s.object);
                // The random-animation entry goes with the sprite; left behind, it would keep the
                // character listed for random changes after the script stopped it.
                std::erase_if(m_randomized, [&](Randomized const& r) { return r.name == s.object; });
                return Answer::nothing();
            },
            [&](c::SpriteGetFrame const& s) {
                // Name and animation must both match, so asking for an animation the object is no
                // longer playing ends in the warning below and the script gets no value.
                for (auto const& sprite : m_sprites)
                    if (sprite.name == s.object && sprite.animation == s.animation)
                        return Answer::values({ double(sprite.frame) });
                warn(fmt::format("Qvl_Sprite_GetFrame: no sprite {} {}", lossy(s.object), lossy(s.animation)));
                return Answer::nothing();
            },
            [&](c::SpriteRandomize const& s) {
                // Dropping the old entry first keeps one entry a name. Calling this again
                // therefore replaces both chances and also lifts a suspension, as the new entry
                // starts with `suspended` false.
                std::erase_if(m_randomized, [&](Randomized const& r) { return r.name == s.object; });
                m_randomized.push_back({ s.object, s.tick1, s.tick2, false });
                return Answer::nothing();
            },
            [&](c::PersistantSpritePlay const& s) {
                // The list of persistent entries decides, not the sprites themselves: a second
                // play of a listed object neither restarts its sprite nor changes its priority.
                bool const known = std::any_of(m_persistent.begin(), m_persistent.end(),
                    [&](PersistentEntry const& e) { return e.name == s.object; });
                if (known) {
                    info(fmt::format("persistent sprite {} already", lossy(s.object)));
                } else {
                    // The entry is made whatever `add_sprite` returns, so the object counts as
                    // known until a stop erases it.
                    m_persistent.push_back({ s.object, 0.0 });
                    add_sprite(s.object, "z1", PlayMode::Stop, s.priority, true);
                }
                return Answer::nothing();
            },
            [&](c::PersistantSpriteStop const& s) {
                // Only a listed object has its sprites removed here; an ordinary sprite of the
                // same name is left alone when no persistent entry exists.
                auto it = std::find_if(m_persistent.begin(), m_persistent.end(),
                    [&](PersistentEntry const& e) { return e.name == s.object; });
                if (it == m_persistent.end()) {
                    info(fmt::format("Qvl_PersistantSprite_Stop -> le sprite persistant {} n'existe pas", lossy(s.object)));
                } else {
                    m_persistent.erase(it);
                    remove_sprites(s.object);
                }
                return Answer::nothing();
            },
            [&](c::PersistantSpriteStopAll const&) {
                // The list is emptied before the loop, which walks a local copy, so nothing
                // `remove_sprites` does to the member can disturb the iteration.
                auto const entries = std::exchange(m_persistent, {});
                for (auto const& entry : entries)
                    remove_sprites(entry.name);
                return Answer::nothing();
            },
            [&](c::CameraLimitYaw const& s) {
                // The limit is only stored; the current yaw is not brought inside it here.
                m_camera.yaw_limit = s.limit;
                return Answer::nothing();
            },
            [&](c::CameraLimitPitch const& s) {
                m_camera.pitch_limit = s.limit;
                return Answer::nothing();
            },
            [&](c::CameraLookAt const& s) {
                if (!s.animated) {
                    // The override stands in for the orientation made from the angles, so it has
                    // to go or the new pitch and yaw would not show.
                    m_camera.override_orientation.reset();
                    m_camera.pitch = limited(s.pitch, m_camera.pitch_limit);
                    m_camera.yaw = limited(s.yaw, m_camera.yaw_limit);
                    return Answer::nothing();
                }
                // Degrees become radians, with the yaw's sign turned round. Pitch 0 and yaw 90
                // give about (-1, 0, 0); pitch 90 gives about (0, -1, 0), which is down, as a
                // positive pitch should be. The limits are not applied to this target here, unlike
                // in the immediate case above.
                float const p = s.pitch * quelvara5_camera::kPi * quelvara5_camera::kOver180;
                float const y = s.yaw * quelvara5_camera::kPi * -quelvara5_camera::kOver180;
                auto sin_of = [](float a) { return static_cast<float>(quelvara_base::pm::sin(double(a))); };
                auto cos_of = [](float a) { return static_cast<float>(quelvara_base::pm::cos(double(a))); };
                Vec3 const direction { cos_of(p) * sin_of(y), -sin_of(p), cos_of(p) * cos_of(y) };
                // Read before `start_turn`, which may change the moving type; saved afterwards, it
                // might hold the turn itself instead of the mode to go back to.
                std::uint32_t const kept = m_camera.moving_type;
                start_turn(to_parent_frame(direction));
                m_camera.look_wait = true;
                m_camera.look_saved = kept;
                return Answer::wait();
            },
            [&](c::CameraSetFov const& s) {
                m_camera.fov = s.radians;
                return Answer::nothing();
            },
            [&](c::CameraActivateFx const& s) {
                if (s.fx.boat) {
                    // The orientation is taken before the sway and the parent frame change, so it
                    // is the one in force when the script made the call. The product below
                    // likewise uses the parent held until now, since the new one is stored only
                    // afterwards.
                    Quat const current = camera().orientation;
                    m_camera.override_orientation = quelvara5_camera::quat_mul(quelvara5_camera::conjugate(m_camera.parent), current);
                    m_camera.sway = 1;
                    m_camera.parent = quelvara5_camera::look_rotation({ s.fx.x, s.fx.y, s.fx.z }, { 0.0f, -1.0f, 0.0f });
                    m_camera.parent_active = true;
                } else {
                    // The full orientation is kept as the override before the parent frame is
                    // switched off, so the view does not jump when the boat's frame stops
                    // applying.
                    m_camera.override_orientation = camera().orientation;
                    m_camera.sway = 0;
                    m_camera.parent_active = false;
                }
                return Answer::nothing();
            },
            [&](c::DisplayGetScreenSize const&) { return Answer::values({ double(kWidth), double(kHeight) }); },
            [&](c::Print const& s) {
                std::string values;
                for (auto const& v : s.args)
                    values += (values.empty() ? "" : ", ") + lossy(v.trace());
                info(fmt::format("{}: {}", engine::binding_name(s.binding), values));
                return Answer::nothing();
            },
            [&](c::VideoPlay const& s) {
                // The paper is made before the film starts, because it is blended from the view as
                // it stands. If that fails, the handler returns with the camera speeds and the
                // music untouched, and the script does not wait.
                std::optional<std::vector<std::uint32_t>> paper;
                if (s.rect) {
                    paper = film_paper_back();
                    if (!paper)
                        return Answer::nothing();
                }
                // Clears what is left of the free look's motion, so that the camera does not drift
                // on from it after the film. This happens even if the film then fails to start.
                m_camera.speed_x = 0;
                m_camera.speed_y = 0;
                m_camera.decel_time = 0;
                // A film replaced by this one leaves its hold on the music:
                // the original kept a replaced paper-back film's ducking for
                // good and a full-screen film's mute under a paper back.
                bool const was_ducked = m_film.film && m_film.ducked;
                // The ducking flag had to be read before this call, which may replace the film's
                // state. On failure the script goes on at once, and the muting and ducking below
                // are skipped.
                if (!video_play(s.name))
                    return Answer::nothing();
                if (!paper) {
                    m_music.level.muted = true;
                    m_film.paper.reset();
                    // `duck` and `unduck` must stay paired across replaced films. Paper back to
                    // full screen releases once, full screen to paper back lowers once, and a film
                    // replaced by one of the same kind does neither.
                    if (was_ducked) {
                        m_film.ducked = false;
                        unduck();
                    }
                } else {
                    // Dereferencing is valid here because `paper` only has a value when `s.rect`
                    // had one.
                    auto const& r = *s.rect; // top, left, bottom, right
                    m_music.level.muted = false;
                    m_film.paper = std::move(paper);
                    // Reordered to left, top, right, bottom: a script's 10, 20, 110, 220 is stored
                    // as 20, 10, 220, 110.
                    m_film.paper_rect = { r[1], r[0], r[3], r[2] };
                    if (!was_ducked) {
                        m_film.ducked = true;
                        duck();
                    }
                }
                // The wait ends with the film (take_waited_done).
                return Answer::wait();
            },
            [&](c::DialogPlay const& s) {
                // The wait ends with the dialogue (take_waited_done).
                return dialog_start(s.number) ? Answer::wait() : Answer::nothing();
            },
            [&](c::MusicPlay const& s) {
                music_play(std::uint32_t(s.channel), s.playlist);
                return Answer::nothing();
            },
            [&](c::MusicStop const& s) {
                // A negative channel is ignored, as the cast would turn -1 into 4294967295.
                if (s.channel >= 0)
                    music_stop(std::uint32_t(s.channel), s.fade);
                return Answer::nothing();
            },
            [&](c::MusicStopAll const& s) {
                for (std::uint32_t k = 0; k < kMusicChannels; ++k)
                    music_stop(k, s.fade);
                return Answer::nothing();
            },
            [&](c::MusicFade const& s) {
                if (s.channel >= 0)
                    music_fade(std::uint32_t(s.channel), s.volume, s.time);
                return Answer::nothing();
            },
            [&](c::SoundPlay const& s) {
                sound_play(s.path, s.volume);
                return Answer::nothing();
            },
            [&](c::SoundStop const& s) {
                sound_stop(s.path);
                return Answer::nothing();
            },
            [&](c::PuzzlePokerStart const&) {
                // The request is only queued. The play loop collects it with `take_menu_requests`,
                // in the order the scripts asked, and the script goes on without waiting for the
                // menu.
                m_menu_requests.push_back({ MenuRequest::Poker, {} });
                return Answer::nothing();
            },
            [&](c::TerminateDialog const&) {
                // The menu is not destroyed here, only its state changes; with no subject menu the
                // call does nothing.
                if (m_subject_menu)
                    m_subject_menu->state = 4;
                return Answer::nothing();
            },
            [&](c::ExamineItem const& s) {
                m_menu_requests.push_back({ MenuRequest::Examine, s.object });
                return Answer::nothing();
            },
            [&](c::GameOver const& s) {
                m_menu_requests.push_back({ MenuRequest::GameOver, s.name });
                return Answer::nothing();
            },
            [&](auto const&) {
                // The game manager performs the timers, chapters, saves,
                // loads and the end of the game itself; the script side
                // never hands a change of address to the stage.
                info(fmt::format("not ported yet: {}", unported_text(call)));
                return Answer::nothing();
            },
        },
        call);
}

// ---------------------------------------------------------------------------
// Sound effects

void Stage::sound_play(std::string_view path, float volume)
{
    // The check below runs on the whole path with its prefix, so a script's "../x.ogg" is refused
    // for its ".." piece before any read.
    std::string const file = fmt::format("datas/sounds/{}", lossy(path));
    if (!stays_inside(file)) {
        warn(fmt::format("{}: leaves the game folder", file));
        return;
    }
    auto bytes = m_files->read(file);
    if (!bytes) {
        warn(fmt::format("{}: not found", file));
        return;
    }
    // Recorded before the mixer is looked at, so `sound_path` also tells the effect when there is
    // no audio. The script's own bytes are kept rather than the `lossy` text, because `sound_stop`
    // compares byte for byte. A missing file returns earlier and leaves the previous path in
    // place.
    m_sound_path = std::string(path);
    if (!m_audio)
        return;
    auto decoded = quelvara4_data::audio::decode_vorbis(*bytes);
    if (!decoded) {
        warn(fmt::format("{}: {}", file, decoded.error().message));
        return;
    }
    // The mixer plays one or two channels at a rate above 0.
    if ((decoded->channels != 1 && decoded->channels != 2) || decoded->sample_rate == 0) {
        warn(fmt::format("{}: {} channels at {} Hz cannot be played", file, decoded->channels, decoded->sample_rate));
        return;
    }
    // The three factors multiply: volume 0.5 with an effect volume of 0.8 and a master volume of
    // 0.5 gives 0.2. The gain is worked out once, at the start of the effect.
    float const gain = volume * m_options.fx_vol * m_options.master_vol;
    // Only the sample vector is moved out, so the rate and channel count can still be read from
    // `decoded` in the next call.
    auto samples = std::make_shared<const std::vector<std::int16_t>>(std::move(decoded->samples));
    m_audio->play(kSoundSlot, decoded->sample_rate, decoded->channels, std::move(samples), false, { gain, gain });
}

void Stage::sound_stop(std::string_view path)
{
    // A stop for any other path is ignored: after playing A and then B, stopping A leaves B
    // sounding.
    if (!m_sound_path || *m_sound_path != path)
        return;
    if (m_audio)
        m_audio->stop(kSoundSlot);
    // Cleared with or without a mixer, so a second stop of the same path does nothing.
    m_sound_path.reset();
}

} // namespace quelvara3_engine::quelvara5_play
