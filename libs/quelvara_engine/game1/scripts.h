// The chapter's scenario scripts as the engine runs them: the hooks that
// choose and play sections (arrival, departure, click, selection, timer,
// zone 999, puzzle zone), the Set commands, and the presenter through which
// the sections show dialogue lines, subject menus and the game-over screen.
#pragma once

#include "quelvara_engine/game1/con_script.h"
#include "quelvara_engine/game1/con_vars.h"
#include "quelvara_engine/game1/con_eval.h"
#include "quelvara_engine/game1/hooks.h"
#include "quelvara_engine/game1/script_state.h"
#include "quelvara_engine/game1/task.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvara_engine::scripts {

using engine::Engine;

// Play counters, one per section number 0 .. kCounterCount - 1.
inline constexpr std::size_t kCounterCount = 1500;
// The values a checkpoint restores for the next chapter load.
inline constexpr std::size_t kPendingValueCount = 7;
// A run follows at most this many "/Go" jumps; a longer chain (a cycle in a
// damaged script) ends with a logged error.
inline constexpr std::size_t kMaxGoChain = 64;
// The inventory holds at most this many objects.
inline constexpr std::size_t kInventoryMax = 30;

// A dialogue line as the scripts hand it to the presenter.
struct LineRequest {
    con_script::ConLine line;
    std::uint8_t letter = 'A'; // 'A' + lines already played in this run
    std::int32_t section = 0;
    std::int32_t speaker_row = 0;
    std::int32_t alternate_row = 0;
    bool con = false;
};

struct LineResult {
    bool turned = false;      // the line turned the view
    float yaw = 0.0f;         // the angles before the line
    float pitch = 0.0f;
    bool skip_dialogue = false;
};

struct GameOverRequest {
    std::optional<std::string> text; // the narrator's text
    char letter = 'A';               // the narrator's line in its section (names the voice)
    std::int32_t section = 0;
    std::int32_t value = 0;
};

// How the scripts show what is not theirs to draw.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual Task<LineResult> play_line(Engine& engine, LineRequest request) = 0;
    virtual Task<std::optional<std::int32_t>> subject_menu(Engine& engine, std::int32_t perso,
        std::vector<std::uint8_t> subjects) = 0;
    virtual Task<void> game_over(Engine& engine, GameOverRequest request) = 0;
};

// The presenter until the dialogue player exists: a line ends at once
// without turning the view; the subject menu and the game-over screen are
// the engine's own (`Engine::subject_menu`, `Engine::game_over_screen`),
// which a dialogue presenter may use as they are.
class SilentPresenter final : public DialogPresenter {
public:
    Task<LineResult> play_line(Engine& engine, LineRequest request) override;
    Task<std::optional<std::int32_t>> subject_menu(Engine& engine, std::int32_t perso,
        std::vector<std::uint8_t> subjects) override;
    Task<void> game_over(Engine& engine, GameOverRequest request) override;

private:
    bool m_lines_reported = false;
};

// The entry of a section run: the view angles and "clicperso" to restore.
struct RunEntry {
    float yaw = 0.0f;
    float pitch = 0.0f;
    std::int32_t clicperso = 0;
};

// The script hooks over the loaded chapter script.
class Scripts final : public hooks::ScriptHooks {
public:
    Scripts();
    explicit Scripts(std::unique_ptr<DialogPresenter> presenter);

    Task<void> chapter_loaded(Engine& engine, std::int32_t chapter, bool keep) override;
    Task<void> arrival_scan(Engine& engine, std::uint16_t place, std::int32_t arrival) override;
    Task<void> reload_con_text(Engine& engine) override;
    Task<bool> warp_frame(Engine& engine) override;
    Task<void> npc_click(Engine& engine, std::int32_t sprite) override;
    Task<void> zone_click(Engine& engine) override;
    Task<void> zone_999(Engine& engine) override;
    Task<bool> puzzle_zone(Engine& engine, std::int32_t puzzle) override;
    Task<void> sel_scan(Engine& engine) override;
    Task<hooks::Departure> departure_scan(Engine& engine, std::uint16_t target) override;
    Task<bool> bar_timers(Engine& engine) override;
    Task<void> talk_to_guest(Engine& engine, std::int32_t guest) override;
    void restore_script_state(Engine& engine, ScriptState const& state) override;

    // Runs one Set command: at `position` in the chapter's script text, or,
    // without one, the command text `text` alone.
    Task<void> exec_set(Engine& engine, std::optional<std::int32_t> position, std::string text);
    // One more play of section `section`; a warning outside 0 .. 1499.
    void bump_counter(std::int32_t section);
    // The game over a section run ends with at item `at`, after `lines`
    // lines: the narrator's line that follows the item, when there is one,
    // gives the text and the voice letter; editions with alternating
    // endings (and the restored content) take turns between the first and
    // a second narrator's line of the section.
    GameOverRequest game_over_at(Engine& engine, con_script::ConSection const& section, std::size_t at,
        std::uint32_t lines, std::int32_t value);
    // The scripts' state for a checkpoint written in chapter `chapter`.
    ScriptState script_state(Engine& engine, std::uint32_t chapter) const;

    con_script::ConScript const& script() const { return m_script; }
    con_script::ConVariableNames const& names() const { return m_names; }
    std::optional<std::string> const& script_name() const { return m_script_name; }
    con_script::ConSubjects const& subjects() const { return m_subjects; }
    std::uint8_t play_counter(std::int32_t section) const;
    std::uint32_t chapter() const { return m_chapter; }
    std::uint32_t perso_counter() const { return m_perso_counter; }
    std::uint32_t init_runs() const { return m_init_runs; }
    std::uint8_t previous_chapter() const { return m_previous_chapter; }

    // A click on an object lying in the place, or on a character (or a
    // guest): the answering section runs.
    Task<void> click_object(Engine& engine, std::int32_t object);
    Task<void> interact_npc(Engine& engine, std::int32_t perso);

private:
    Task<void> load_con_script(Engine& engine, std::int32_t chapter);
    Task<void> play_section(Engine& engine, con_script::ConSection section, std::string kind, std::optional<RunEntry> entry);
    void restore_entry(Engine& engine, RunEntry const& entry);
    Task<void> after_item(Engine& engine);
    Task<void> run_con_click(Engine& engine);
    Task<bool> run_sel_scan(Engine& engine, bool counting);
    Task<bool> run_arrival_sel_counted(Engine& engine, std::uint16_t place, std::int32_t arrival, bool counting);
    Task<bool> run_con_timers(Engine& engine, bool reset_pointer);
    bool condition_holds(Engine& engine, con_script::ConSection const& section);
    std::int32_t lookup(Engine& engine, std::string_view name) const;
    // Tells a /Go of the loaded script's /INIT list that finds no section.
    void tell_init_lacks(Engine& engine) const;
    // What a lookup of a name the names file lacks tells the player.
    con_script::UnknownName unknown_name(Engine& engine) const;
    std::string file_name(Engine& engine, std::uint32_t chapter) const;

    // Set commands finished within the frame.
    void set_timer(Engine& engine, bool second, std::int32_t seconds);
    void set_view_angle(Engine& engine, bool vertical, std::int32_t degrees);
    void sprite_anim_command(Engine& engine, std::string const& name, std::int32_t n);
    void inventory_command(Engine& engine, std::int32_t object, std::int32_t value);
    bool section_playable(con_script::ConSection const& section) const;

    // Set commands that move the story (set_view_commands.cpp) and that
    // play films, music, guests and the magic arc (set_play_commands.cpp).
    Task<void> set_vue(Engine& engine, std::int32_t view);
    Task<void> set_chapter(Engine& engine, std::int32_t chapter);
    Task<void> set_changewam(Engine& engine, std::string name);
    Task<void> run_init_list(Engine& engine);
    Task<void> set_play_command(Engine& engine, std::string name, std::int32_t value, std::string_view source,
        std::int32_t value_pos);

    con_script::ConVariableNames m_names;
    con_script::ConScript m_script;
    std::optional<std::string> m_script_name;
    con_script::ConSubjects m_subjects;
    std::array<std::uint8_t, kCounterCount> m_counters {};
    std::optional<std::array<std::int32_t, kPendingValueCount>> m_pending_values;
    std::unique_ptr<DialogPresenter> m_presenter;
    std::map<std::int32_t, std::uint8_t> m_game_over_lines;
    con_script::NameBuffer m_scratch {};
    std::uint32_t m_chapter = 0;
    std::uint32_t m_perso_counter = 0;
    std::uint32_t m_init_runs = 0;
    std::uint8_t m_previous_chapter = 0;
    bool m_in_init = false;
    bool m_in_arrival = false;
    bool m_in_timer = false;
    bool m_loading_chapter = false;
    std::size_t m_go_depth = 0;
};

} // namespace quelvara_engine::scripts
