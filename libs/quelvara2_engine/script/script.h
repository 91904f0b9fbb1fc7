// The scenario-script interpreter of games 2 and 3 and of the 2004 edition
// of game 4: one record holding the whole script state, built from the
// definitions file, and every entry point an engine calls, each taking the
// engine as its host.
#pragma once

#include "quelvara2_data/defnames.h"
#include "quelvara2_engine/script/host.h"
#include "quelvara2_engine/script/subjects.h"

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_engine::script {

using quelvara2_data::defnames::DefNames;
using host::Host;

inline constexpr std::size_t kChapterBuffer = 64001; // bytes of the chapter buffer
inline constexpr std::size_t kMaxChapter = 64000;    // longest chapter text
inline constexpr std::size_t kVariableCount = 300;
inline constexpr std::size_t kFlagsQ2 = 1024;
inline constexpr std::size_t kFlagsQ3 = 2048;
inline constexpr std::size_t kMaxCommand = 253;      // longest command text run
inline constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t kMaxBag = 90;

// The well-known variables, in the order the constructors look them up.
namespace key {
enum : std::size_t {
    Chapter, Flag, ArriveeVue, LastVue, Vue, NextVue, NextWarpInvalide, ClicPerso, ClicObjet, ClicZone,
    Sujet, ObjetEnMain, ObjetEnMainNextWarp, Sacados, DeposeObj, NumFrameObjet, NumFramePerso, AbortDepart,
    DepartVue, LimiteAngleWarpX, LimiteAngleWarpY, AngleWarpX, AngleWarpY, AngleWarpXNow, AngleWarpYNow,
    ZoomStart, ZoomPsychoStart, ChangeWam, Cinema, TrajSound, Disable, HideGuest, ShowGuest, EnableSuj,
    DisableSuj, KillSuj, ClearSuj, Dial, ChangeCd, NewSound, StopSound, LoadMusik, DelMusik, StartMusik,
    StopMusik, HidePerso, ShowPerso, HideObjet, ShowObjet, LoadAnim, ChangeAnimGotoPerso, PlayAnimP,
    PlayAnimO, ContinueAnim, StopAnim, GotoFramePerso, GotoFrameObjet, AnimTheFrame, AddFramePerso,
    AddFrameObjet, IncPerso, AddGuest, SubGuest, Monde, Exit, ChangeObjectWorld, DisableZoneClicNWNZ,
    EnableZoneClicNWNZ, DisableZoneClicNWNameZ, EnableZoneClicNWNameZ, MessageClic, ViewBigSpr, Credits,
    TestTime1, TestTime2, Time1, Time2, Random, TestSpecialEvent, NearW77, GameOver,
    Count
};
} // namespace key

extern std::array<std::string_view, key::Count> const kKeyNames;

// An inventory entry: the object's "#OBJETS#" id, the world it was taken in
// and its sprite number.
struct BagEntry {
    std::int32_t object = 0;
    std::int32_t world = 0;
    std::uint8_t sprite = 0;
    friend bool operator==(BagEntry const&, BagEntry const&) = default;
};

// A sprite whose visibility the script set: kind 1 a character, 2 an object.
struct Shown {
    std::int32_t id = 0;
    std::int32_t kind = 0;
    std::uint8_t shown = 0;
    friend bool operator==(Shown const&, Shown const&) = default;
};

namespace q3 {
// Waits and queued commands of game 3 and the 2004 edition.
struct Q3State {
    std::vector<std::string> queue;
    bool wait_flag = false;
    std::uint32_t wait_flag_number = 0;
    bool wait_anim = false;
    std::array<std::uint32_t, 3> wait_anim_values {};
    std::uint32_t world = 0;
    bool wait_recalage = false;
};

float deg_to_rad_q3(std::uint8_t precision, std::int32_t degrees);
} // namespace q3

// The game-3 parsed save fields the restore reads.
struct SavedSubject {
    std::int32_t key = 0;
    std::int32_t value = 0;
    bool enabled = false;
};
struct PersoDialogs {
    std::uint32_t character = 0;
    std::vector<SavedSubject> subjects;
};
struct SaveGame {
    std::int32_t current_cd = 0;
    std::string wam;
    std::int32_t monde = 0;
    std::int32_t vue = 0;
    std::int32_t chapitre = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> flags;
    std::vector<std::string> objects;
    std::vector<PersoDialogs> dialogs;
    std::optional<std::array<float, 4>> quaternion;
};
using SaveGame2004 = SaveGame;

// A line scan's answer: whether it ran (or jumped) and where to go on.
struct Step {
    bool ok = false;
    std::size_t pos = 0;
};

class Script {
public:
    static std::expected<Script, std::string> create(std::span<const std::uint8_t> defnames);
    static std::expected<Script, std::string> create_q3(std::span<const std::uint8_t> defnames);
    static Script with_keys(DefNames defnames, std::array<std::size_t, key::Count> const& keys, bool q3);

    // ---- Variables and names ----
    std::optional<std::int32_t> var(std::string_view name) const;
    bool set_var(std::string_view name, std::int32_t value);
    bool add_var(std::string_view name, std::int32_t delta);
    std::int32_t key_value(std::size_t k) const { return vars[keys[k]]; }
    void set_key(std::size_t k, std::int32_t value) { vars[keys[k]] = value; }
    std::int32_t id(std::uint8_t section, bool in_command, std::size_t pos);
    std::int32_t param(std::uint8_t section, bool in_command, std::size_t pos);
    std::int32_t id_of(std::uint8_t section, bool in_command, std::size_t pos) { return id(section, in_command, pos); }
    std::optional<std::int32_t> character(std::string_view name);
    bool at_ci(bool in_command, std::size_t pos) const;
    std::optional<std::uint32_t> world_slot(std::string_view where = "Chapter");
    std::int32_t degrees(float radians) const;

    void fail(std::string const& message);
    void warn(std::string_view text, std::string_view detail);

    // ---- Chapters, sections and suspension ----
    bool load_chapter(Host& host, std::uint8_t chapter);
    bool boot(Host& host);
    bool init_walk(Host& host);
    Step run_line(Host& host, std::size_t p);
    bool run_section(Host& host, std::size_t p);
    Step find_true_con(Host& host, std::size_t p);
    static std::size_t after_fininit(std::span<const std::uint8_t> bytes, std::size_t length);
    std::size_t search_set_cool(Host& host, std::size_t p);
    bool run_command(Host& host, std::string_view text);
    bool run_command_now(Host& host, std::string_view text);
    void queue_command(std::string_view text);
    std::size_t copy_wait(bool in_command, std::size_t p, bool wait);
    void resume_if_pending(Host& host);
    void close_interrupt(Host& host);
    bool check_waits(Host& host);

    // Text helpers over the chapter buffer, or the command buffer.
    std::size_t after_cr(bool in_command, std::size_t p) const;
    std::string line_text(bool in_command, std::size_t p) const;
    std::size_t after_comma(bool in_command, std::size_t p) const;
    std::int32_t parse_int(bool in_command, std::size_t& p) const;

    // ---- Conditions ----
    Step eval_condition(Host& host, std::size_t p);

    // ---- Scans, frame step and clock ----
    void ctrl_scenar_in(Host& host);
    void subject_scan(Host& host);
    bool timer_scans(Host& host);
    Step tim_scan(Host& host, std::string_view a, std::string_view b);
    void gere_frame(Host& host, float yaw, float pitch);
    bool tick(double now, double previous);
    void arrive(std::int32_t view);
    void view_reset();
    bool click_scan(Host& host, bool given, std::int32_t character);
    bool departure_scan(Host& host, bool given, std::int32_t view);
    void take_object(Host& host, std::int32_t object, std::uint8_t sprite);
    void subject_chosen(Host& host, bool chosen, std::int32_t subject);
    void dialog_ended(Host& host);
    void special_event(Host& host, std::int32_t n);

    // ---- Command sets ----
    Step set_variables(Host& host, bool in_command, std::size_t p);
    Step set_variables_q3(Host& host, bool in_command, std::size_t o, std::size_t id);
    void show(Host& host, std::int32_t id, std::int32_t kind, std::int32_t frame);
    void hide(Host& host, std::int32_t id, std::int32_t kind, bool without_animation);
    void show_row(std::int32_t id, bool shown_flag, std::int32_t kind);
    void bag_add(Host& host, std::int32_t object, std::int32_t sprite);
    void bag_take(Host& host, bool in_command, std::size_t v);
    void bag_remove(std::int32_t object);
    void hold(std::int32_t object);
    void empty_hand();
    void set_vue(Host& host, std::int32_t view);
    Step change_chapter(Host& host, std::int32_t chapter);
    bool set_monde(Host& host, std::int32_t world, bool wait);
    std::size_t dial(Host& host, bool in_command, std::size_t o);
    void subjects_command(Host& host, bool in_command, std::size_t v, std::size_t command);
    std::size_t anim_command(Host& host, bool in_command, std::size_t o, std::size_t command);

    // Game 3 and the 2004 edition.
    bool load_wam_q3(Host& host, std::string const& name);
    Step load_vue_monde(Host& host);
    void note_world_view(std::int32_t view);
    std::size_t set_flag_2004(bool in_command, std::size_t p, std::int32_t k);
    void puz_scan_2004(Host& host);

    // ---- Starts and restores ----
    bool boot_q3(Host& host);
    bool new_game_q3(Host& host);
    bool new_game_2004(Host& host) { return new_game_2004_at(host, 0); }
    bool new_game_2004_at(Host& host, std::int32_t chapter);
    bool init_walk_2004(Host& host);
    // This edition's INIT walk unless one is running already; false when it failed.
    bool init_walk_once(Host& host);
    bool load_q3(Host& host, SaveGame const& save);
    bool load_2004(Host& host, SaveGame2004 const& save, std::span<const std::int32_t> variables);
    void restore_bag_2004(Host& host, std::span<const std::string> names);
    std::vector<std::string> bag_names_2004() const;

    // ---- State (one record; the engines read and write it directly) ----
    DefNames defnames;
    std::vector<std::int32_t> vars;
    std::vector<std::int32_t> flags;
    std::array<std::size_t, key::Count> keys {};

    std::vector<std::uint8_t> chapter;
    std::size_t chapter_len = 0;
    std::vector<std::uint8_t> command;
    subjects::SubjectTable subjects;
    std::vector<BagEntry> bag;
    std::vector<Shown> shown;
    std::string wam_name;
    std::string music_name;

    std::vector<std::string> warnings;
    std::optional<std::string> error;
    std::optional<std::string> after_display;
    std::optional<std::vector<std::size_t>> trace_positions;
    std::optional<std::vector<std::pair<std::int32_t, std::int32_t>>> trace_lines;
    std::optional<std::vector<std::string>> trace_commands;

    q3::Q3State q3_state;

    std::size_t resume_pos = 0;
    std::int32_t saved_chapter = 0;
    std::int32_t label = 0;
    // The label of the last "/go" that found no such label in the chapter:
    // a chapter cut between two lines reads as a shorter whole one, and only
    // a jump to a label it lost shows it. The engine that tells the player
    // takes it; the script itself only goes on as without the jump.
    std::optional<std::int32_t> missing_label;
    std::int32_t hand_sprite = 0;
    bool hand_changed = false;
    std::optional<std::int32_t> current_view;
    std::int32_t reset_view = 0;
    std::int32_t tick_count = 0;
    float clock = 0.0f;
    std::array<bool, 4> tick_flags {};
    std::array<float, 4> view_limits { 0.0f, 0.0f, -0.15708090f, 0.45378926f };

    bool q3 = false;
    bool is_2004 = false;
    bool restart_init = false;
    bool suspended = false;
    bool suspended_companion = false;
    bool in_command = false;
    bool quit = false;
    bool click_pending = false;
    bool click_pending_after = false;
    std::uint32_t click_state = 0;
    bool stop = false;
    bool guests_shown = true;
    std::uint8_t precision = 0;
    bool disc_swap = false;
    bool init_skip_once = false;

    // Command-set state.
    bool next_view_known = false;
    std::int32_t next_view = 0;
    std::int32_t requested_view = 0;
    std::int32_t previous_chapter = 0;
    bool in_init = false;
    bool cinema_running = false;
    std::uint8_t guest_count = 0;
    std::int32_t hand_slot = -1;
    bool hand_drawn = false;

private:
    Script() = default;

    std::span<const std::uint8_t> buffer(bool in_command) const;
    std::uint8_t byte(bool in_command, std::size_t p) const;
    std::uint8_t at(std::size_t p) const { return p < chapter.size() ? chapter[p] : 0; }
    bool chapter_has(std::size_t p, std::string_view text) const;
    bool has(bool in_command, std::size_t p, std::string_view text) const;
    std::string_view view(bool in_command, std::size_t p) const;
    std::int32_t c_int(bool in_command, std::size_t p) const;
    bool label_at(std::size_t p) const;
    std::int32_t flag_value(std::int64_t number) const;
    void set_flag(std::int64_t number, std::int32_t value);
    std::optional<std::size_t> var_id(std::string_view name) const;
    bool is_var(std::size_t id, std::string_view name) const;
    void section_loop(Host& host, std::size_t i, bool& ok, bool& stopped_early);
    std::size_t after_line(bool in_command, std::size_t p) const { return after_cr(in_command, p); }
    std::string text_until(bool in_command, std::size_t p, std::string_view stops) const;
    Step set_variables_q2(Host& host, bool in_command, std::size_t o, std::size_t id);
    // A film: game 3's number `n` at its line's frame rate, or the 2004
    // edition's by its line's text.
    std::size_t cinema(Host& host, bool in_command, std::size_t o, std::int32_t n, bool is_2004);
    std::size_t dial_q3(Host& host, bool in_command, std::size_t o);
    std::size_t dial_2004(Host& host, bool in_command, std::size_t o);
    void suspend_unless(bool in_command, std::size_t resume);
    void run_commands_saved(Host& host, std::vector<std::string> const& texts);
    std::optional<std::int32_t> object_by_letters(std::string_view name) const;
    void restore_subjects(std::span<const PersoDialogs> dialogs);
    void restore_flags(std::span<const std::pair<std::uint32_t, std::int32_t>> saved);
};

} // namespace quelvara2_engine::script
