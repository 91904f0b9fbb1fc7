// Game 5's stage: loading views, drawing the picture, the script calls,
// requests and events it performs, and the end of a game.
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara3_engine/core/px.h"

#include "quelvara2_engine/warp/renderer.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/portable_math.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

namespace quelvara3_engine::quelvara5_play {

namespace {

constexpr std::string_view kTarget = "quelvara3_engine::quelvara5_play";
constexpr std::size_t kFacePixels = kFace * kFace;

using quelvara2_data::wam::Wam;

template<class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template<class... F>
Overloaded(F...) -> Overloaded<F...>;

// The error's name as the game's logs give it.
std::string_view debug_name(quelvara2_data::wam::WamError error)
{
    return error == quelvara2_data::wam::WamError::Truncated ? "Truncated" : "NotWam";
}

// The world file of a scene, parsed.
std::expected<Wam, ViewError> read_world(quelvara_data::FileSource const& files, std::string const& path)
{
    if (!stays_inside(path))
        return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: leaves the game folder", path) });
    auto bytes = files.read(path);
    if (!bytes)
        return std::unexpected(ViewError { ViewError::Kind::NotFound, path });
    auto wam = Wam::parse(*bytes);
    if (!wam)
        return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: {}", path, debug_name(wam.error())) });
    return std::move(*wam);
}

} // namespace

std::string lossy(std::string_view bytes) { return quelvara_base::utf8_lossy(bytes); }

std::string ViewError::message() const
{
    return kind == Kind::NotFound ? fmt::format("{}: not found", text) : text;
}

bool stays_inside(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.front() == '\\' || path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

Stage::Stage(quelvara_data::SharedSource files)
    : m_files(std::move(files))
{
}

void Stage::warn(std::string text)
{
    quelvara_base::log::warn(kTarget, "{}", text);
    m_warnings.push_back(std::move(text));
}

void Stage::info(std::string text) { quelvara_base::log::info(kTarget, "{}", text); }

// ---------------------------------------------------------------------------
// Views

std::expected<void, ViewError> Stage::load_view(std::string_view scene_bytes, std::int32_t number)
{
    std::int32_t const v = number >= 0 ? number : 0;
    std::string const scene = lossy(scene_bytes);
    std::string const world_path = fmt::format("datas/scenes/{}.wam", scene);

    auto attempt = [&]() -> std::expected<ViewState, ViewError> {
        auto world = read_world(*m_files, world_path);
        if (!world)
            return std::unexpected(world.error());
        auto const* record = world->view(v);
        if (!record)
            return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: no view {}", world_path, v) });
        std::string const panorama = record->name;
        std::string const warp_path = fmt::format("datas/warps/{}", panorama);
        if (!stays_inside(warp_path))
            return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: leaves the game folder", warp_path) });
        auto bytes = m_files->read(warp_path);
        if (!bytes)
            return std::unexpected(ViewError { ViewError::Kind::NotFound, warp_path });
        auto faces = core::px::faces_of_jp6(*bytes, 32);
        if (!faces)
            return std::unexpected(ViewError { ViewError::Kind::Other, faces.error() });
        auto* faces32 = std::get_if<core::px::Faces32>(&*faces);
        if (!faces32)
            return std::unexpected(ViewError { ViewError::Kind::Other, "faces in another format" });
        for (auto const& face : *faces32)
            if (face.size() != kFacePixels)
                return std::unexpected(ViewError { ViewError::Kind::Other, fmt::format("{}: faces not {}²", panorama, kFace) });
        ViewState state;
        state.scene = std::string(scene_bytes);
        state.faces = std::move(*faces32);
        state.view = number;
        // The zones come from a second reading of the world file, as the
        // game does; a world file gone meanwhile leaves the view unclickable.
        if (auto again = read_world(*m_files, world_path))
            if (auto const* zoned = again->view(v))
                state.zones = zoned->zones;
        return state;
    };

    auto state = attempt();
    if (!state) {
        warn(fmt::format("view {} {}: {}", scene, number, state.error().message()));
        return std::unexpected(state.error());
    }
    // A list restored from a save belongs to the view the load goes to,
    // whatever scene was on screen before the load.
    bool const restored = std::exchange(m_persistent_restored, false);
    if (m_view && m_view->scene != state->scene && !restored)
        m_persistent.clear();
    m_view = std::move(*state);
    m_sprites.clear();
    m_randomized.clear();
    auto const entries = m_persistent;
    for (auto const& entry : entries)
        if (add_sprite(entry.name, "z1", PlayMode::Stop, 0, true))
            if (auto* sprite = find_sprite(entry.name))
                sprite->clock = entry.clock;
    return {};
}

std::optional<std::pair<std::string, std::int32_t>> Stage::address() const
{
    if (!m_view)
        return std::nullopt;
    return std::pair { m_view->scene, m_view->view };
}

bool Stage::render_view(std::span<std::uint32_t> picture) const
{
    namespace spr = quelvara3_data::spr;
    if (!m_view)
        return false;
    // Sprites are drawn into copies of the faces they touch; untouched faces
    // are drawn from the loaded ones, which stay clean either way.
    std::array<std::vector<std::uint32_t>, 6> copies;
    std::array<std::span<const std::uint32_t>, 6> faces;
    for (std::size_t k = 0; k < 6; ++k)
        faces[k] = m_view->faces[k];
    for (auto const& sprite : m_sprites) {
        if (!(sprite.bank.flags() & spr::kFlagFaces) || !sprite.bank.out32())
            continue;
        for (std::uint32_t k = 0; k < 6; ++k) {
            auto position = sprite.bank.face_at(sprite.frame, k);
            if (!position)
                continue;
            auto info = sprite.bank.info_at(*position);
            if (!info)
                continue;
            if (copies[k].empty()) {
                copies[k] = m_view->faces[k];
                faces[k] = copies[k];
            }
            spr::BlitTarget<std::uint32_t> target { copies[k], kFace, 0, std::int32_t(kFace), 0, std::int32_t(kFace) };
            sprite.bank.blit(target, *position, *info, 0, 0);
        }
    }
    auto const cam = camera();
    quelvara2_engine::warp::Renderer renderer;
    renderer.face = kFace;
    renderer.sampling = quelvara2_engine::warp::Sampling::Nearest;
    renderer.width = kWidth;
    renderer.height = kHeight;
    renderer.fpu = 0;
    auto drawn = renderer.render<quelvara2_engine::warp::Xrgb>(faces, cam.matrix(), cam.fx, cam.fy, cam.cx, cam.cy, picture);
    if (!drawn)
        quelvara_base::log::warn(kTarget, "view: {}", quelvara2_engine::warp::message(drawn.error()));
    return true;
}

void Stage::render_with(std::span<std::uint32_t> picture, bool overlays) const
{
    std::fill(picture.begin(), picture.end(), 0u);
    if (m_film.film) {
        // While a film runs the picture shows only the film.
        draw_film(picture);
        return;
    }
    if (!render_view(picture))
        return;
    if (m_darkness > 0.0f) {
        std::int64_t const cut = quelvara_base::saturate_cast<std::int64_t>(m_darkness * 255.0f);
        std::uint32_t const f = cut > 256 ? 0u : std::uint32_t(256 - cut);
        for (auto& p : picture) {
            std::uint32_t const r = (((p >> 16) & 0xFF) * f) >> 8;
            std::uint32_t const g = (((p >> 8) & 0xFF) * f) >> 8;
            std::uint32_t const b = ((p & 0xFF) * f) >> 8;
            p = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
        }
    }
    // The subject menu and the inventory bar, then the dialogue over them.
    if (overlays) {
        draw_overlays(picture);
        draw_dialog(picture);
    }
}

void Stage::end_game()
{
    // A running dialogue is dropped without its end steps.
    m_dialog.reset();
    if (m_audio)
        m_audio->stop(kVoiceSlot);
    for (std::size_t k = 0; k < kMusicChannels; ++k)
        stop_channel(k);
    m_view.reset();
    m_sprites.clear();
    m_persistent.clear();
    m_randomized.clear();
    m_held_facing.clear();
    auto& c = m_camera;
    c.moving_type = 0;
    c.turn.active = false;
    c.look_wait = false;
    c.sway = 0;
    c.parent_active = false;
    c.override_orientation.reset();
    c.speed_x = 0;
    c.speed_y = 0;
    m_darkness = 0;
    m_inventory.reset();
    m_subject_menu.reset();
}

// ---------------------------------------------------------------------------
// Engine operations

std::optional<engine::Bytes> Stage::read_script(std::string_view path)
{
    std::string const name = lossy(path);
    if (!stays_inside(name)) {
        warn(fmt::format("{}: leaves the game folder", name));
        return std::nullopt;
    }
    return m_files->read(name);
}

engine::Answer Stage::call(engine::Call const& call)
{
    namespace c = engine::calls;
    using engine::Answer;
    return std::visit(
        Overloaded {
            [&](c::SpritePlay const& s) {
                add_sprite(s.object, s.animation, PlayMode(std::uint8_t(s.play)), s.priority, false);
                return Answer::nothing();
            },
            [&](c::SpritePlayRebound const& s) {
                add_sprite(s.object, s.animation, s.looped ? PlayMode::ReboundLoop : PlayMode::Rebound, s.priority, false);
                if (auto* sprite = find_sprite(s.object)) {
                    sprite->first = std::uint32_t(s.first);
                    sprite->last = std::uint32_t(s.last);
                }
                return Answer::nothing();
            },
            [&](c::SpriteStop const& s) {
                remove_sprites(s.object);
                std::erase_if(m_randomized, [&](Randomized const& r) { return r.name == s.object; });
                return Answer::nothing();
            },
            [&](c::SpriteGetFrame const& s) {
                for (auto const& sprite : m_sprites)
                    if (sprite.name == s.object && sprite.animation == s.animation)
                        return Answer::values({ double(sprite.frame) });
                warn(fmt::format("Qvl_Sprite_GetFrame: no sprite {} {}", lossy(s.object), lossy(s.animation)));
                return Answer::nothing();
            },
            [&](c::SpriteRandomize const& s) {
                std::erase_if(m_randomized, [&](Randomized const& r) { return r.name == s.object; });
                m_randomized.push_back({ s.object, s.tick1, s.tick2, false });
                return Answer::nothing();
            },
            [&](c::PersistantSpritePlay const& s) {
                bool const known = std::any_of(m_persistent.begin(), m_persistent.end(),
                    [&](PersistentEntry const& e) { return e.name == s.object; });
                if (known) {
                    info(fmt::format("persistent sprite {} already", lossy(s.object)));
                } else {
                    m_persistent.push_back({ s.object, 0.0 });
                    add_sprite(s.object, "z1", PlayMode::Stop, s.priority, true);
                }
                return Answer::nothing();
            },
            [&](c::PersistantSpriteStop const& s) {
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
                auto const entries = std::exchange(m_persistent, {});
                for (auto const& entry : entries)
                    remove_sprites(entry.name);
                return Answer::nothing();
            },
            [&](c::CameraLimitYaw const& s) {
                m_camera.yaw_limit = s.limit;
                return Answer::nothing();
            },
            [&](c::CameraLimitPitch const& s) {
                m_camera.pitch_limit = s.limit;
                return Answer::nothing();
            },
            [&](c::CameraLookAt const& s) {
                if (!s.animated) {
                    m_camera.override_orientation.reset();
                    m_camera.pitch = limited(s.pitch, m_camera.pitch_limit);
                    m_camera.yaw = limited(s.yaw, m_camera.yaw_limit);
                    return Answer::nothing();
                }
                float const p = s.pitch * quelvara5_camera::kPi * quelvara5_camera::kOver180;
                float const y = s.yaw * quelvara5_camera::kPi * -quelvara5_camera::kOver180;
                auto sin_of = [](float a) { return static_cast<float>(quelvara_base::pm::sin(double(a))); };
                auto cos_of = [](float a) { return static_cast<float>(quelvara_base::pm::cos(double(a))); };
                Vec3 const direction { cos_of(p) * sin_of(y), -sin_of(p), cos_of(p) * cos_of(y) };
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
                    Quat const current = camera().orientation;
                    m_camera.override_orientation = quelvara5_camera::quat_mul(quelvara5_camera::conjugate(m_camera.parent), current);
                    m_camera.sway = 1;
                    m_camera.parent = quelvara5_camera::look_rotation({ s.fx.x, s.fx.y, s.fx.z }, { 0.0f, -1.0f, 0.0f });
                    m_camera.parent_active = true;
                } else {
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
                    values += (values.empty() ? "" : ", ") + v.trace();
                info(fmt::format("{}: {}", engine::binding_name(s.binding), values));
                return Answer::nothing();
            },
            [&](c::VideoPlay const& s) {
                std::optional<std::vector<std::uint32_t>> paper;
                if (s.rect) {
                    paper = film_paper_back();
                    if (!paper)
                        return Answer::nothing();
                }
                m_camera.speed_x = 0;
                m_camera.speed_y = 0;
                m_camera.decel_time = 0;
                // A film replaced by this one leaves its hold on the music:
                // the original kept a replaced paper-back film's ducking for
                // good and a full-screen film's mute under a paper back.
                bool const was_ducked = m_film.film && m_film.ducked;
                if (!video_play(s.name))
                    return Answer::nothing();
                if (!paper) {
                    m_music.level.muted = true;
                    m_film.paper.reset();
                    if (was_ducked) {
                        m_film.ducked = false;
                        unduck();
                    }
                } else {
                    auto const& r = *s.rect; // top, left, bottom, right
                    m_music.level.muted = false;
                    m_film.paper = std::move(paper);
                    m_film.paper_rect = { r[1], r[0], r[3], r[2] };
                    if (!was_ducked) {
                        m_film.ducked = true;
                        duck();
                    }
                }
                // The play loop ends the wait when the film has ended.
                return Answer::wait();
            },
            [&](c::DialogPlay const& s) {
                // The play loop ends the wait when the dialogue has ended.
                return dialog_start(s.number) ? Answer::wait() : Answer::nothing();
            },
            [&](c::MusicPlay const& s) {
                music_play(std::uint32_t(s.channel), s.playlist);
                return Answer::nothing();
            },
            [&](c::MusicStop const& s) {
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
            [&](c::TerminateDialog const&) {
                if (m_subject_menu)
                    m_subject_menu->state = 4;
                return Answer::nothing();
            },
            [&](auto const&) {
                // Music, sounds, films, dialogues, the menus' requests and
                // the inventory are performed by modules not written yet.
                info(fmt::format("{}: not built yet", engine::binding_name(engine::Binding(call.index()))));
                return Answer::nothing();
            },
        },
        call);
}

bool Stage::request(engine::Request const& request)
{
    namespace r = engine::requests;
    return std::visit(Overloaded {
                          [&](r::LoadView const& s) { return load_view(s.scene, s.view).has_value(); },
                          [&](r::TransitionFov const& s) {
                              m_camera.fov = s.radians;
                              m_darkness = s.fade;
                              return true;
                          },
                          [&](r::TransitionEnd const&) {
                              m_darkness = 0;
                              return true;
                          },
                          [&](r::GameEnded const&) {
                              end_game();
                              return true;
                          },
                          [&](r::GameReset const&) {
                              end_game();
                              return true;
                          },
                          [&](r::SubjectMenu const& s) {
                              m_subject_menu = SubjectMenu {};
                              m_subject_menu->character = s.character;
                              return true;
                          },
                          [&](auto const&) {
                              info("request: not built yet");
                              return true;
                          },
                      },
        request);
}

void Stage::event(engine::Event const& event)
{
    namespace e = engine::events;
    std::visit(Overloaded {
                   [&](e::ScriptMissing const& s) { warn(fmt::format("script missing: {}", lossy(s.path))); },
                   [&](e::BindingMessage const& s) { info(fmt::format("{}: {}", engine::binding_name(s.binding), lossy(s.text))); },
                   [&](e::ScriptFailed const& s) {
                       quelvara_base::log::error(kTarget, "Lua error in {}: {}", lossy(s.site.text), lossy(s.message));
                   },
                   [&](e::Log const& s) { quelvara_base::log::debug(kTarget, "{}", lossy(s.text)); },
                   [&](auto const&) { },
               },
        event);
}

bool Stage::write_save(std::string_view, std::span<const std::uint8_t>) { return false; }

std::optional<engine::Bytes> Stage::read_save(std::string_view) { return std::nullopt; }

} // namespace quelvara3_engine::quelvara5_play
