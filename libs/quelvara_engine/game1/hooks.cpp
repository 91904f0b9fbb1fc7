// The direct loader and the script hooks as far as the scripts are built.
#include "quelvara_engine/game1/hooks.h"

#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara_engine::hooks {

namespace {

constexpr char kTarget[] = "quelvara_engine::scripts";

std::string_view as_text(ByteVec const& bytes)
{
    return std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

} // namespace

// ---------------------------------------------------------------- loader

Task<void> DirectLoader::prefetch(engine::GameData&, std::vector<std::string>)
{
    co_return;
}

Task<std::optional<ByteVec>> DirectLoader::read_beside(quelvara_data::SharedSource source, std::string name)
{
    if (!engine::stays_in_game_folder(name))
        co_return std::nullopt;
    co_return source->read_beside(name);
}

// ---------------------------------------------------------------- script hooks

void ChapterScripts::not_run(char const* what)
{
    if (std::find(m_reported.begin(), m_reported.end(), what) != m_reported.end())
        return;
    m_reported.emplace_back(what);
    quelvara_base::log::warn(kTarget, "script hook {}: the script sections are not built yet; nothing runs", what);
}

Task<void> ChapterScripts::chapter_loaded(Engine& engine, std::int32_t chapter, bool)
{
    auto nesting = engine.enter_chapter_load(chapter);
    if (!nesting)
        co_return;
    auto const& build = engine.game().build();
    char letter = build.forced_subtitles && engine.subtitle_state == 0 ? 'J' : 'I';
    std::string names_file = "SCENAR\\VARIAS.CON";
    std::optional<ByteVec> names = co_await engine.read(names_file);
    if (names)
        m_names = con_script::ConVariableNames::load(as_text(*names));
    engine.vars.chapter_reset();
    std::string name = con_script::chapter_file_name(letter, static_cast<std::uint32_t>(chapter));
    auto bytes = co_await engine.read(name);
    if (!bytes) {
        quelvara_base::log::error(kTarget, "chapter {}: no script", chapter);
        co_return;
    }
    m_script = con_script::ConScript::parse(as_text(*bytes));
    m_script_name = name;
    quelvara_base::log::info(kTarget, "{}: {} sections, {} /INIT commands, {} variable names", name,
        m_script.sections.size(), m_script.init.size(), m_names.names.size());
    engine.emit(engine::event::ChapterLoaded { static_cast<std::uint32_t>(chapter) });
    if (!m_script.init.empty())
        not_run("chapter_loaded (/INIT commands)");
}

Task<void> ChapterScripts::arrival_scan(Engine&, std::uint16_t, std::int32_t)
{
    not_run("arrival_scan");
    co_return;
}

Task<void> ChapterScripts::reload_con_text(Engine&)
{
    not_run("reload_con_text");
    co_return;
}

Task<bool> ChapterScripts::warp_frame(Engine&)
{
    not_run("warp_frame");
    co_return false;
}

Task<void> ChapterScripts::npc_click(Engine&, std::int32_t)
{
    not_run("npc_click");
    co_return;
}

Task<void> ChapterScripts::zone_click(Engine&)
{
    not_run("zone_click");
    co_return;
}

Task<void> ChapterScripts::zone_999(Engine&)
{
    not_run("zone_999");
    co_return;
}

Task<bool> ChapterScripts::puzzle_zone(Engine&, std::int32_t)
{
    not_run("puzzle_zone");
    co_return false;
}

Task<void> ChapterScripts::sel_scan(Engine&)
{
    not_run("sel_scan");
    co_return;
}

Task<Departure> ChapterScripts::departure_scan(Engine&, std::uint16_t)
{
    not_run("departure_scan");
    co_return Departure::Leave;
}

Task<bool> ChapterScripts::bar_timers(Engine&)
{
    not_run("bar_timers");
    co_return false;
}

Task<void> ChapterScripts::talk_to_guest(Engine&, std::int32_t)
{
    not_run("talk_to_guest");
    co_return;
}

void ChapterScripts::restore_script_state(Engine&, scripts::ScriptState const&)
{
    not_run("restore_script_state");
}

} // namespace quelvara_engine::hooks
