// The stage's save sections: what of the stage a save keeps, and how a
// loaded save puts it back, with hostile values brought into bounds.
#include "quelvara3_engine/quelvara5/sections.h"

#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara5_script/save.h"

#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::quelvara5_play {

namespace {

namespace save = quelvara5_script::save;
using quelvara4_data::xml::Element;

// ---------------------------------------------------------------------------
// Reading values

// An attribute in single precision; none when absent or not a number.
std::optional<float> read_f32(Element const& e, std::string_view name)
{
    auto v = save::get_f64(e, name);
    if (!v || std::isnan(*v))
        return std::nullopt;
    return static_cast<float>(*v);
}

// A single-precision value that goes into the camera's arithmetic: NaN and
// the infinities count as absent.
float finite_f32(Element const& e, std::string_view name, float absent)
{
    auto v = read_f32(e, name);
    return v && std::isfinite(*v) ? *v : absent;
}

// An integer field: truncated toward zero, saturating; none when absent or
// not a number.
std::optional<std::int32_t> read_i32(Element const& e, std::string_view name)
{
    auto v = save::get_f64(e, name);
    if (!v || std::isnan(*v))
        return std::nullopt;
    return quelvara_base::saturate_cast<std::int32_t>(*v);
}

float volume(Element const& e, std::string_view name, float current)
{
    auto v = read_f32(e, name);
    return v ? std::clamp(*v, 0.0f, 1.0f) : current;
}

// A direction a turn can be made toward: one whose frame is a finite
// rotation. The zero direction of a save taken without a turn has none, nor
// has a direction straight up or down.
bool usable_direction(Vec3 v)
{
    Quat const q = quelvara5_camera::look_rotation(v, { 0.0f, -1.0f, 0.0f });
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// A rotation from a save: unit quaternions are kept bit for bit; others are
// scaled to unit length, and those of no usable length become the identity.
Quat rotation(Quat q)
{
    double const x = q.x, y = q.y, z = q.z, w = q.w;
    double const norm = ((x * x + y * y) + z * z) + w * w;
    if (!std::isfinite(norm) || norm < 1e-12)
        return Quat {};
    if (std::fabs(norm - 1.0) <= 1e-3)
        return q;
    double const inv = 1.0 / std::sqrt(norm);
    return { static_cast<float>(x * inv), static_cast<float>(y * inv), static_cast<float>(z * inv), static_cast<float>(w * inv) };
}

void attr_i64(Element& e, std::string_view name, std::int64_t value) { e.attributes.emplace_back(std::string(name), fmt::format("{}", value)); }
void attr_text(Element& e, std::string_view name, std::string value) { e.attributes.emplace_back(std::string(name), std::move(value)); }

} // namespace

bool save_name_stays_inside(std::string_view name)
{
    return name.find('\\') == std::string_view::npos && (name.empty() || stays_inside(name));
}

// ---------------------------------------------------------------------------
// Writing

std::vector<Element> Stage::save_sections()
{
    std::vector<Element> out;

    Element config = save::element("CONFIGURATION");
    auto const& o = m_options;
    attr_text(config, "res_path", "./datas/");
    attr_i64(config, "screen_size", o.screen_size);
    attr_i64(config, "graphic_quality", o.graphic_quality);
    save::attr_f32(config, "master_vol", o.master_vol);
    save::attr_f32(config, "music_vol", o.music_vol);
    save::attr_f32(config, "voice_vol", o.voice_vol);
    save::attr_f32(config, "fx_vol", o.fx_vol);
    save::attr_bool(config, "display_crosshair", o.display_crosshair);
    save::attr_bool(config, "invert_mouse", o.invert_mouse);
    save::attr_bool(config, "display_subtitle", o.display_subtitle);
    out.push_back(std::move(config));

    auto const& c = m_camera;
    bool const sway = c.sway != 0;
    Element mover = save::element("CAMERA_MOVER");
    attr_i64(mover, "moving_type", c.moving_type);
    save::attr_f32(mover, "moving_time", c.turn.active ? c.turn.moving_time : 0.0f);
    attr_text(mover, "fx_type", sway ? "0" : "1");
    save::attr_f32(mover, "fx_time", sway ? c.sway_time : 0.0f);
    if (c.moving_type == 0) {
        Element moving = save::element("MOVING_DATAS");
        save::attr_f32(moving, "camera_speed_x", c.speed_x);
        save::attr_f32(moving, "camera_speed_y", c.speed_y);
        save::attr_f32(moving, "decel_time", c.decel_time);
        mover.children.push_back(std::move(moving));
    } else if (c.moving_type == 2) {
        Vec3 const s = c.turn.active ? c.turn.start : Vec3 {};
        Vec3 const d = c.turn.active ? c.turn.target : Vec3 {};
        Element moving = save::element("MOVING_DATAS");
        save::attr_f32(moving, "sx", s.x);
        save::attr_f32(moving, "sy", s.y);
        save::attr_f32(moving, "sz", s.z);
        save::attr_f32(moving, "dx", d.x);
        save::attr_f32(moving, "dy", d.y);
        save::attr_f32(moving, "dz", d.z);
        mover.children.push_back(std::move(moving));
    }
    if (sway) {
        Element fx = save::element("FX_DATAS");
        save::attr_f32(fx, "qx", c.parent.x);
        save::attr_f32(fx, "qy", c.parent.y);
        save::attr_f32(fx, "qz", c.parent.z);
        save::attr_f32(fx, "qw", c.parent.w);
        mover.children.push_back(std::move(fx));
    }
    out.push_back(std::move(mover));

    Element camera = save::element("CAMERA");
    auto limit = [&](std::string_view prefix, float angle, engine::Limit const& l) {
        save::attr_f32(camera, prefix, angle);
        save::attr_f32(camera, fmt::format("{}_min", prefix), l.range ? l.min : 0.0f);
        save::attr_f32(camera, fmt::format("{}_max", prefix), l.range ? l.max : 0.0f);
        save::attr_bool(camera, fmt::format("{}_limited", prefix), l.range);
    };
    limit("pitch", c.pitch, c.pitch_limit);
    limit("yaw", c.yaw, c.yaw_limit);
    out.push_back(std::move(camera));

    Element sound = save::element("SOUND");
    for (std::size_t k = 0; k < kMusicChannels; ++k) {
        auto const& channel = m_music.channels[k];
        if (!channel.playlist)
            continue;
        Element playlist = save::element("PLAYLIST");
        attr_i64(playlist, "channel", std::int64_t(k));
        attr_text(playlist, "name", save::game_text(channel.name));
        sound.children.push_back(std::move(playlist));
    }
    if (!sound.children.empty())
        out.push_back(std::move(sound));

    Element sprites = save::element("PERSISTANT_SPRITES");
    for (auto const& entry : m_persistent) {
        Element ps = save::element("PS");
        attr_text(ps, "name", save::game_text(entry.name));
        save::attr_f32(ps, "time", static_cast<float>(entry.clock));
        sprites.children.push_back(std::move(ps));
    }
    if (!sprites.children.empty())
        out.push_back(std::move(sprites));
    return out;
}

// ---------------------------------------------------------------------------
// Reading

void Stage::load_sections(Element const& root)
{
    auto& c = m_camera;

    if (auto const* mover = root.child("CAMERA_MOVER")) {
        auto const kind_value = save::get_f64(*mover, "moving_type");
        std::uint32_t const kind = kind_value ? quelvara_base::saturate_cast<std::uint32_t>(*kind_value) : 0;
        float const t = finite_f32(*mover, "moving_time", 0.0f);
        c.moving_type = kind;
        c.turn.active = false;
        Element const* moving = mover->child("MOVING_DATAS");
        if (kind == 0 && moving) {
            // Speeds beyond any mouse turn and a deceleration counter outside
            // the 0 to 1 it keeps between frames would turn the camera for
            // ever or stall its decay loop.
            c.speed_y = std::clamp(finite_f32(*moving, "camera_speed_y", 0.0f), -kMaxSavedSpeed, kMaxSavedSpeed);
            c.speed_x = std::clamp(finite_f32(*moving, "camera_speed_x", 0.0f), -kMaxSavedSpeed, kMaxSavedSpeed);
            c.decel_time = std::clamp(finite_f32(*moving, "decel_time", 0.0f), 0.0f, 1.0f);
        } else if (kind == 2 && moving) {
            Vec3 const start { finite_f32(*moving, "sx", 0.0f), finite_f32(*moving, "sy", 0.0f), finite_f32(*moving, "sz", 0.0f) };
            Vec3 const target { finite_f32(*moving, "dx", 0.0f), finite_f32(*moving, "dy", 0.0f), finite_f32(*moving, "dz", 0.0f) };
            // A turn between directions of no length (as a save taken after
            // a turn ended holds) would give the camera NaN angles: it stays
            // off, and the camera stays where the save puts it.
            if (usable_direction(start) && usable_direction(target))
                c.turn = { true, t, start, target };
            else
                info("CAMERA_MOVER: a turn without directions is not restored");
        } else if (kind == 0 || kind == 2) {
            warn(std::string(kNoMovingDatas));
        }
        auto const fx_type = save::get_f64(*mover, "fx_type");
        auto const fx_whole = fx_type ? quelvara_base::checked_cast<std::int64_t>(*fx_type) : std::nullopt;
        if (fx_whole && *fx_whole == 0) {
            c.sway = 1;
            c.parent_active = true;
            c.sway_time = finite_f32(*mover, "fx_time", 0.0f);
            if (auto const* fx = mover->child("FX_DATAS")) {
                c.parent = rotation({ finite_f32(*fx, "qx", 0.0f), finite_f32(*fx, "qy", 0.0f), finite_f32(*fx, "qz", 0.0f),
                    finite_f32(*fx, "qw", 1.0f) });
            } else {
                warn(std::string(kNoFxDatas));
            }
        } else {
            c.sway = 0;
            c.parent_active = false;
        }
    }

    if (auto const* config = root.child("CONFIGURATION")) {
        auto& o = m_options;
        o.screen_size = read_i32(*config, "screen_size").value_or(o.screen_size);
        o.graphic_quality = read_i32(*config, "graphic_quality").value_or(o.graphic_quality);
        o.master_vol = volume(*config, "master_vol", o.master_vol);
        o.music_vol = volume(*config, "music_vol", o.music_vol);
        o.voice_vol = volume(*config, "voice_vol", o.voice_vol);
        o.fx_vol = volume(*config, "fx_vol", o.fx_vol);
        o.display_crosshair = save::get_bool(*config, "display_crosshair").value_or(o.display_crosshair);
        o.invert_mouse = save::get_bool(*config, "invert_mouse").value_or(o.invert_mouse);
        o.display_subtitle = save::get_bool(*config, "display_subtitle").value_or(o.display_subtitle);
    }

    if (auto const* camera = root.child("CAMERA")) {
        auto limit = [&](std::string_view prefix) {
            if (!save::get_bool(*camera, fmt::format("{}_limited", prefix)).value_or(false))
                return engine::Limit {};
            return engine::Limit { true, finite_f32(*camera, fmt::format("{}_min", prefix), 0.0f),
                finite_f32(*camera, fmt::format("{}_max", prefix), 0.0f) };
        };
        c.pitch_limit = limit("pitch");
        c.yaw_limit = limit("yaw");
        c.pitch = finite_f32(*camera, "pitch", 0.0f);
        c.yaw = finite_f32(*camera, "yaw", 0.0f);
        // The saved angles are the view's; an orientation kept from before
        // the load would hide them.
        c.override_orientation.reset();
    }

    m_persistent.clear();
    m_persistent_restored = true;
    if (auto const* sprites = root.child("PERSISTANT_SPRITES")) {
        for (auto const& ps : sprites->children) {
            if (ps.name != "PS")
                continue;
            auto const name = ps.attr("name");
            if (!name)
                continue;
            std::string bytes = save::game_bytes(*name);
            if (!save_name_stays_inside(bytes)) {
                warn(fmt::format("persistent sprite {}: leaves the game folder", lossy(bytes)));
                continue;
            }
            // A clock that single precision cannot hold would be saved as
            // "inf" and come back as nothing.
            auto const time = save::get_f64(ps, "time");
            bool const held = time && std::isfinite(static_cast<float>(*time));
            m_persistent.push_back({ std::move(bytes), held ? *time : 0.0 });
        }
    }

    // A playlist waiting for its channel from before the load must not
    // follow the stop into the loaded game.
    for (std::uint32_t k = 0; k < kMusicChannels; ++k) {
        m_music.channels[k].pending.clear();
        music_stop(k, 0.0f);
    }

    if (auto const* sound = root.child("SOUND")) {
        for (auto const& playlist : sound->children) {
            if (playlist.name != "PLAYLIST")
                continue;
            auto const name = playlist.attr("name");
            if (!name)
                continue;
            std::int32_t const channel = read_i32(playlist, "channel").value_or(-1);
            std::string bytes = save::game_bytes(*name);
            if (!save_name_stays_inside(bytes)) {
                warn(fmt::format("playlist {}: leaves the game folder", lossy(bytes)));
                continue;
            }
            music_play(static_cast<std::uint32_t>(channel), bytes);
        }
    }
}

} // namespace quelvara3_engine::quelvara5_play
