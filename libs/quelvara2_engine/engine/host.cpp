// The game-2 engine as the scenario script's host: chapters, worlds, views,
// show states and fatal errors; every operation of the later parts answers
// neutrally and is reported once as not built yet.
#include "quelvara2_engine/engine/script_host.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kTarget = "quelvara2_engine::engine::host";
} // namespace

std::optional<std::vector<std::uint8_t>> ScriptHost::read_chapter(std::uint8_t chapter)
{
    return m_engine.m_files.read(quelvara2_data::Folder::Scenar, fmt::format("chapi{:03}.con", chapter));
}

bool ScriptHost::load_wam(std::string_view name)
{
    m_engine.load_place(name);
    return quelvara_base::ascii_iequals(m_engine.m_world.world_name, name);
}

bool ScriptHost::has_view(std::int32_t view) { return m_engine.m_world.wam.view(view) != nullptr; }

void ScriptHost::enter_view(std::int32_t view, float yaw, float pitch)
{
    if (auto r = m_engine.enter_view(static_cast<std::uint32_t>(view), yaw, pitch); !r)
        quelvara_base::log::error(kTarget, "{}", message(r.error()));
}

void ScriptHost::enter_view_with_vars(std::int32_t view, std::span<std::int32_t>, float yaw, float pitch) { enter_view(view, yaw, pitch); }

void ScriptHost::enter_view_with_script(std::int32_t view, Script&, float yaw, float pitch) { enter_view(view, yaw, pitch); }

void ScriptHost::show_table(std::int32_t id, bool shown, std::int32_t kind) { m_engine.m_anims.set_show_state(id, shown ? 1 : 0, kind); }

std::int32_t ScriptHost::view_id() { return static_cast<std::int32_t>(m_engine.m_world.view); }

std::optional<std::string> ScriptHost::take_fatal() { return std::exchange(m_engine.m_pending_fatal, std::nullopt); }

// ---- Not built yet: neutral answers ----

void ScriptHost::turn_now(std::int32_t, float) { m_engine.not_built("turn_now"); }
void ScriptHost::zoom_start(float, float) { m_engine.not_built("zoom_start"); }
void ScriptHost::zoom_psycho_start(float, float) { m_engine.not_built("zoom_psycho_start"); }
void ScriptHost::enable_zone(std::int32_t, std::int32_t, bool) { m_engine.not_built("enable_zone"); }
void ScriptHost::abort_departure() { m_engine.not_built("abort_departure"); }
void ScriptHost::anim(script::host::AnimOp const&) { m_engine.not_built("anim"); }
std::optional<std::int32_t> ScriptHost::anim_frame(std::int32_t)
{
    m_engine.not_built("anim_frame");
    return std::nullopt;
}
bool ScriptHost::voice_busy(std::int32_t)
{
    m_engine.not_built("voice_busy");
    return false;
}
void ScriptHost::music_step() { m_engine.not_built("music_step"); }
void ScriptHost::cinema_sound(std::string_view) { m_engine.not_built("cinema_sound"); }
bool ScriptHost::play_video(std::string_view name, bool, std::int32_t)
{
    m_engine.not_built("play_video");
    m_engine.emit(event::Film { std::string(name) });
    return false;
}
void ScriptHost::close_bar() { m_engine.not_built("close_bar"); }
bool ScriptHost::dialog_running()
{
    m_engine.not_built("dialog_running");
    return false;
}
void ScriptHost::dial_stop() { m_engine.not_built("dial_stop"); }
bool ScriptHost::dial_start(std::int32_t)
{
    m_engine.not_built("dial_start");
    return true;
}
void ScriptHost::music_volume(std::int32_t) { m_engine.not_built("music_volume"); }
void ScriptHost::new_sound(std::string_view name)
{
    m_engine.not_built("new_sound");
    m_engine.emit(event::Sound { std::string(name) });
}
void ScriptHost::traj_sound(std::string_view) { m_engine.not_built("traj_sound"); }
bool ScriptHost::load_music(std::string_view)
{
    m_engine.not_built("load_music");
    return false;
}
void ScriptHost::delete_music(std::string_view) { m_engine.not_built("delete_music"); }
bool ScriptHost::start_music(std::string_view name)
{
    m_engine.not_built("start_music");
    m_engine.emit(event::Music { std::string(name) });
    return false;
}
void ScriptHost::stop_music() { m_engine.not_built("stop_music"); }
bool ScriptHost::set_monde(std::int32_t world)
{
    m_engine.not_built("set_monde");
    m_engine.m_files.set_monde(world);
    return true;
}
bool ScriptHost::change_cd(std::int32_t)
{
    m_engine.not_built("change_cd");
    return true;
}
void ScriptHost::bag_layout(std::int32_t) { m_engine.not_built("bag_layout"); }
void ScriptHost::message_clic(std::string_view) { m_engine.not_built("message_clic"); }
void ScriptHost::view_big_sprite(std::string_view) { m_engine.not_built("view_big_sprite"); }
void ScriptHost::credits() { m_engine.not_built("credits"); }
void ScriptHost::display() { m_engine.not_built("display"); }
void ScriptHost::play_voice(std::array<std::int32_t, 5> const&) { m_engine.not_built("play_voice"); }
void ScriptHost::quick_save(std::int32_t, Script&) { m_engine.not_built("quick_save"); }
void ScriptHost::quick_load(std::int32_t, Script&) { m_engine.not_built("quick_load"); }
void ScriptHost::game_over() { m_engine.not_built("game_over"); }
void ScriptHost::scenar_in_called() { }

} // namespace quelvara2_engine::engine
