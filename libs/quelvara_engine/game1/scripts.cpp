// The script hooks: chapter loads, the section runner and the scans that
// choose which section of the chapter's script plays.
#include "quelvara_engine/game1/scripts.h"

#include "quelvara_engine/game1/characters.h"
#include "quelvara_engine/game1/dialog_lines.h"
#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace quelvara_engine::scripts {

namespace {

// Picks sections of the loaded chapter script and plays them as coroutines. A hook sets story
// variables, a scan tests the sections' conditions against them, and play_section hands lines to
// the presenter and Set commands to exec_set, then follows a /Go or puts the view back. The hooks
// share m_script, the play counters and the condition scratch buffer. A Set command can load
// another chapter while a section is still playing, so playing code works on copies and compares
// m_chapter afterwards. Until a chapter load has parsed a script, the scans find nothing to play.
constexpr char kScriptsLog[] = "quelvara_engine::scripts";
// The music while a puzzle plays, and the duck percent it rises with after.
constexpr std::uint8_t kPuzzleDuckPercent = 50;
constexpr std::uint8_t kPuzzleUnduckPercent = 80;

// The view borrows the vector's storage, so the bytes must outlive it and must not be resized
// meanwhile.
std::string_view as_text(engine::ByteVec const& bytes)
{
    return std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

// The number after "gameover=" in a Set text (case ignored), or none when
// the text is no such command: blanks, one sign, digits with wrap-around.
std::optional<std::int32_t> game_over_value(std::string_view text)
{
    constexpr std::string_view kPrefix = "gameover=";
    // The length is tested first, so a shorter text never matches. "GameOver=12" gives 12, while
    // "gameover =12" is no match because the blank breaks the prefix.
    if (text.size() < kPrefix.size() || quelvara_base::ascii_lowercase(text.substr(0, kPrefix.size())) != kPrefix)
        return std::nullopt;
    return con_script::atoi_bytes(text.substr(kPrefix.size()));
}

// The narrator's line at item `i`, when it is one.
con_script::ConLine const* narrator_line(con_script::ConSection const& section, std::size_t i)
{
    // Callers ask for the items one and two past the current one, which may lie beyond the end of
    // the section.
    if (i >= section.items.size())
        return nullptr;
    auto const* line = std::get_if<con_script::ConLine>(&section.items[i]);
    // The match is on the case-sensitive start of the name, so "Narrateur" passes and "narrateur"
    // does not.
    if (!line || line->speaker.size() < 5 || !line->speaker.starts_with("Narra"))
        return nullptr;
    return line;
}

} // namespace

// ---------------------------------------------------------------- the silent presenter

Task<LineResult> SilentPresenter::play_line(Engine&, LineRequest)
{
    // The warning is given once per presenter, not once per line.
    if (!m_lines_reported) {
        m_lines_reported = true;
        quelvara_base::log::warn(kScriptsLog, "dialogue lines are not played yet; each ends at once");
    }
    co_return LineResult {};
}

// Only spoken lines are silent here; the menu and the game over screen still go to the engine, so
// choices and endings work.
Task<std::optional<std::int32_t>> SilentPresenter::subject_menu(Engine& engine, std::int32_t perso,
    std::vector<std::uint8_t> subjects)
{
    co_return co_await engine.subject_menu(perso, std::move(subjects));
}

Task<void> SilentPresenter::game_over(Engine& engine, GameOverRequest request)
{
    co_await engine.game_over_screen(std::move(request));
}

// ---------------------------------------------------------------- state

Scripts::Scripts() : Scripts(std::make_unique<dialog::Dialogs>()) { }

// Takes ownership. play_section calls the presenter without a null test, so it must not be null.
Scripts::Scripts(std::unique_ptr<DialogPresenter> presenter) : m_presenter(std::move(presenter)) { }

void Scripts::bump_counter(std::int32_t section)
{
    // Section numbers index m_counters directly, so the valid range is 0 to kCounterCount - 1.
    if (section < 0 || static_cast<std::size_t>(section) >= kCounterCount) {
        quelvara_base::log::warn(kScriptsLog, "play counter of section {} out of range", section);
        return;
    }
    ++m_counters[static_cast<std::size_t>(section)];
}

std::uint8_t Scripts::play_counter(std::int32_t section) const
{
    // An out-of-range section reads as never played, without the warning that bump_counter gives.
    if (section < 0 || static_cast<std::size_t>(section) >= kCounterCount)
        return 0;
    return m_counters[static_cast<std::size_t>(section)];
}

// The variables are not set here but parked for load_con_script, which resets the chapter's
// variables and may still have to read their names. The chapter load that follows must pass keep
// as true, or chapter_loaded clears the counters restored here.
void Scripts::restore_script_state(Engine&, ScriptState const& state)
{
    m_counters.fill(0);
    // A shorter saved list leaves the remaining counters at the zero filled in above; a longer one
    // is cut at kCounterCount.
    std::copy_n(state.counters.begin(), std::min(state.counters.size(), kCounterCount), m_counters.begin());
    m_pending_values = state.values;
    m_perso_counter = state.perso_counter;
}

std::int32_t Scripts::lookup(Engine& engine, std::string_view name) const
{
    // "vue" is answered from the location and not from the variable store: the override first,
    // then the place number, then -1 when there is neither.
    if (name == "vue") {
        auto const& where = engine.location();
        if (where.view_override)
            return *where.view_override;
        return where.number ? std::int32_t(*where.number) : -1;
    }
    return engine.story().vars.get(name);
}

void Scripts::tell_init_lacks(Engine& engine) const
{
    // Needs m_script_name, so callers set the name before calling this.
    if (m_script_name && m_script.init_missing_go)
        engine.tell_list_lacks(*m_script_name, fmt::format("section {} that its /INIT list goes on to", *m_script.init_missing_go),
            "the chapter does not start as it should");
}

con_script::UnknownName Scripts::unknown_name(Engine& engine) const
{
    // With no names read, the file's own absence or emptiness was told; a
    // list read with names that lacks one the scripts use may have lost
    // its last lines.
    if (m_names.names.empty())
        return {};
    // The callback holds the engine by reference and must not outlive it.
    return [&engine](std::string_view name) {
        engine.tell_list_lacks("SCENAR\\VARIAS.CON", fmt::format("line for the variable {}", name),
            "the scripts' tests and changes of that variable do nothing");
    };
}

bool Scripts::condition_holds(Engine& engine, con_script::ConSection const& section)
{
    // A section without a condition always qualifies, so in a first-match scan it hides those
    // after it.
    if (!section.entry_pos)
        return true;
    // Unless restored content is on, evaluations share m_scratch. The scans zero it once before
    // their loop, so whatever one section's evaluation leaves there is still present for the next
    // section.
    con_script::NameBuffer* buffer = engine.sys().enhancements.restored_content ? nullptr : &m_scratch;
    return con_script::evaluate(m_names, [&](std::string_view name) { return lookup(engine, name); }, engine.bar().inventory,
        m_script.text, *section.entry_pos, buffer, unknown_name(engine));
}

std::string Scripts::file_name(Engine& engine, std::uint32_t chapter) const
{
    // The letter depends on the live subtitle setting, so the same chapter can name another file
    // at the next load or reload. 'J' needs both a build with forced subtitles and a subtitle
    // state of 0.
    char letter = engine.game().build().forced_subtitles && engine.settings().subtitle_state == 0 ? 'J' : 'I';
    return con_script::chapter_file_name(letter, chapter);
}

// ---------------------------------------------------------------- playing a section

GameOverRequest Scripts::game_over_at(Engine& engine, con_script::ConSection const& section, std::size_t at,
    std::uint32_t lines, std::int32_t value)
{
    // The letter follows those of the lines already counted: after two lines, 'A' and 'B', the
    // game over gets 'C'.
    char const letter = static_cast<char>('A' + lines);
    con_script::ConLine const* line = narrator_line(section, at + 1);
    // Without a narrator's line right after the item, the request has no text but still carries
    // the letter, section and value.
    if (!line)
        return GameOverRequest { std::nullopt, letter, section.number, value };
    GameOverRequest request { line->line_text + line->trailing, letter, section.number, value };
    if (engine.game().build().alternating_game_over || engine.sys().enhancements.restored_content) {
        // Remembers per section which narrator's line came last. The first game over shows the
        // first line and stores 1, the next shows the second line with the next letter and stores
        // 2, and the third is back at the first. A section with a single narrator's line stays at
        // 1.
        auto& shown = m_game_over_lines[section.number];
        con_script::ConLine const* second = narrator_line(section, at + 2);
        if (shown == 1 && second) {
            line = second;
            request.text = second->line_text + second->trailing;
            request.letter = static_cast<char>(letter + 1);
            shown = 2;
        } else {
            shown = 1;
        }
    }
    // Uses whichever line was chosen above. The cut is at a fixed column here, not after the ']'
    // as in play_section; a raw line of 12 characters or fewer gives an empty subtitle.
    engine.story().set_subtitle_text(line->raw.size() > 12 ? std::string_view(line->raw).substr(12) : std::string_view());
    return request;
}

Task<void> Scripts::after_item(Engine& engine)
{
    co_await engine.poll_new_sound();
}

void Scripts::restore_entry(Engine& engine, RunEntry const& entry)
{
    // The current angles are taken before set_view changes them, since either one may have to be
    // kept.
    auto now = engine.take_view_keys_over({ engine.view().warp.yaw, engine.view().warp.pitch });
    float yaw = entry.yaw;
    float pitch = entry.pitch;
    // A nonzero "anglewarpx" keeps the present yaw instead of the one at entry, and is cleared so
    // that it works once. Pitch is decided separately: with x at 1 and y at 0, the yaw stays and
    // the pitch goes back.
    if (engine.story().vars.get("anglewarpx") != 0) {
        yaw = now.yaw;
        engine.story().vars.set("anglewarpx", 0);
    }
    if (engine.story().vars.get("anglewarpy") != 0) {
        pitch = now.pitch;
        engine.story().vars.set("anglewarpy", 0);
    }
    engine.set_view(yaw, pitch);
    // Ends the ducking that play_section starts for each line.
    engine.unduck_music();
}

// The section is taken by value because a Set command may replace m_script, and with it the
// section the scan found, while this coroutine is suspended.
Task<void> Scripts::play_section(Engine& engine, con_script::ConSection section, std::string kind,
    std::optional<RunEntry> given)
{
    // Kept to notice, after each Set command, that another chapter has been loaded.
    std::uint32_t const chapter = m_chapter;
    engine.emit(engine::event::Section { chapter, section.number, kind });
    // A view movement still under way is ended first, so the entry angles saved below match the
    // view that was set.
    if (!engine.view().view_key_steps.empty()) {
        auto a = engine.take_view_keys_over({ engine.view().warp.yaw, engine.view().warp.pitch });
        engine.set_view(a.yaw, a.pitch);
    }
    // A section reached by /Go receives the entry of the one before it, so a whole chain returns
    // to the view and "clicperso" of its start.
    RunEntry entry = given.value_or(RunEntry { engine.view().warp.yaw, engine.view().warp.pitch, engine.story().vars.get("clicperso") });

    std::optional<GameOverRequest> game_over;
    // A section with nothing but a /Go never enters the loop, so a pending game over is caught
    // here before the jump.
    if (section.items.empty() && section.go > 0 && !engine.stop_or_exit() && engine.story().vars.get("gameover") != 0)
        game_over = game_over_at(engine, section, 0, 0, engine.story().vars.get("gameover"));

    std::uint32_t lines = 0;
    bool chapter_changed = false;
    for (std::size_t i = 0; i < section.items.size() && !game_over; ++i) {
        if (engine.stop_or_exit())
            break;
        auto const& item = section.items[i];
        // When a Set command follows a line, the game over test waits until that command has run,
        // as it may change "gameover".
        bool const next_is_set = i + 1 < section.items.size() && std::holds_alternative<con_script::ConSet>(section.items[i + 1]);
        if (auto const* line = std::get_if<con_script::ConLine>(&item)) {
            engine.duck_music_for_line();
            // The subtitle is what follows the first ']' of the raw line, or empty when there is
            // none.
            auto const bracket = line->raw.find(']');
            engine.story().set_subtitle_text(
                bracket == std::string::npos ? std::string_view() : std::string_view(line->raw).substr(bracket + 1));
            // A nonzero "clicperso" overrides the speaker named in the line. Otherwise the id from
            // the name is stored there while the line plays, and it is zeroed afterwards so the
            // next line looks up its own speaker.
            std::int32_t speaker = engine.story().vars.get("clicperso");
            if (speaker == 0) {
                speaker = speaker_id(line->speaker);
                engine.story().vars.set("clicperso", speaker);
            }
            LineRequest request { *line, static_cast<std::uint8_t>('A' + lines), section.number, speaker,
                static_cast<std::int32_t>(m_perso_counter), section.is_con };
            // The event reads the request's letter, so it must come before the request is moved
            // into play_line.
            engine.emit(engine::event::Line { section.number, static_cast<char32_t>(request.letter), line->speaker });
            LineResult result = co_await m_presenter->play_line(engine, std::move(request));
            // A line that turned the view moves the return point too; otherwise restore_entry
            // would swing the view back.
            if (result.turned) {
                entry.yaw = result.yaw;
                entry.pitch = result.pitch;
            }
            ++lines;
            engine.story().vars.set("clicperso", 0);
            if (result.skip_dialogue) {
                engine.ui().menu_request = false;
                // Skips the rest of this run of lines but counts them, so later letters stay in
                // step. Skipping during the first of three lines leaves the count at 3, and the
                // next letter is 'D'. The Set command that ends the run is still executed.
                while (i + 1 < section.items.size() && std::holds_alternative<con_script::ConLine>(section.items[i + 1])) {
                    ++i;
                    ++lines;
                }
            } else if (!next_is_set && engine.story().vars.get("gameover") != 0) {
                game_over = game_over_at(engine, section, i, lines, engine.story().vars.get("gameover"));
                break;
            }
        } else {
            auto const& set = std::get<con_script::ConSet>(item);
            // A "gameover=" command carries its own value, which is used directly below;
            // "gameover=0" asks for none and falls through to the later tests.
            std::optional<std::int32_t> asked = game_over_value(set.text);
            co_await exec_set(engine, set.position, set.text);
            if (asked && *asked != 0) {
                game_over = game_over_at(engine, section, i, lines, *asked);
                break;
            }
            if (m_chapter != chapter) {
                // The new chapter's script is loaded: a narrator's line of
                // the old one no longer belongs to this game over.
                chapter_changed = true;
                if (engine.story().vars.get("gameover") != 0)
                    game_over = GameOverRequest { std::nullopt, static_cast<char>('A' + lines), section.number,
                        engine.story().vars.get("gameover") };
                break;
            }
            // Catches a game over left in the variable by any other command, or by a line whose
            // test was put off to this Set.
            if (engine.story().vars.get("gameover") != 0) {
                game_over = game_over_at(engine, section, i, lines, engine.story().vars.get("gameover"));
                break;
            }
        }
        co_await after_item(engine);
    }

    if (game_over) {
        engine.emit(engine::event::GameOver { game_over->value });
        co_await m_presenter->game_over(engine, *game_over);
        // In the other builds the variable stays set after the screen, so later tests of
        // "gameover" still see it.
        if (engine.game_over_cleared_at_once())
            engine.story().vars.set("gameover", 0);
        engine.flow().state = engine::kGameOver;
    }

    if (section.go > 0 && !game_over && !chapter_changed && !engine.stop_or_exit()) {
        // Each /Go is a nested call, so sections that jump in a circle would recurse without end.
        // At the limit the run stops and falls through to the restoring code below.
        if (m_go_depth >= kMaxGoChain) {
            quelvara_base::log::error(kScriptsLog, "section {}: /Go {} is jump {} of one run; the run ends here", section.number,
                section.go, m_go_depth + 1);
        } else if (auto next = m_script.goto_section(section.go)) {
            // The is_con mark is taken from the first section with that number, so its lines are
            // requested with that section's kind.
            auto first = std::find_if(m_script.sections.begin(), m_script.sections.end(),
                [&](con_script::ConSection const& s) { return s.number == section.go; });
            next->is_con = first != m_script.sections.end() && first->is_con;
            ++m_go_depth;
            // Passes the entry on, including any angles a line has changed.
            co_await play_section(engine, std::move(*next), "go", entry);
            --m_go_depth;
            if (engine.ui().menu_request)
                engine.ui().menu_request_seen = true;
            // The nested call has already restored the view and "clicperso" from the same entry,
            // so doing it again here would only repeat it.
            co_return;
        } else if (m_script_name) {
            engine.tell_list_lacks(*m_script_name, fmt::format("section {} that section {} goes on to", section.go, section.number),
                "the story does not go on there");
        }
    }
    engine.story().vars.set("clicperso", entry.clicperso);
    restore_entry(engine, entry);
    if (engine.ui().menu_request)
        engine.ui().menu_request_seen = true;
}

// ---------------------------------------------------------------- scans

Task<void> Scripts::run_con_click(Engine& engine)
{
    engine.story().script_running = true;
    m_scratch.fill(0);
    auto found = m_script.find_con_click_entry(m_counters, [&](std::uint32_t pos) {
        con_script::NameBuffer* buffer = engine.sys().enhancements.restored_content ? nullptr : &m_scratch;
        return con_script::evaluate(m_names, [&](std::string_view name) { return lookup(engine, name); },
            engine.bar().inventory, m_script.text, pos, buffer, unknown_name(engine));
    });
    if (found) {
        auto const& section = m_script.sections[*found];
        // Counted before it plays, so conditions and commands met during the section already see
        // this play.
        bump_counter(section.number);
        co_await play_section(engine, section, "con", std::nullopt);
    }
    std::int32_t const object = engine.story().vars.get("objetenmain");
    // Handles an object in hand clicked on its own zone: object 12 matches "cliczone" 2012. It
    // runs after the section, so it sees any change the script made to these variables.
    if (object != 0 && engine.story().vars.get("cliczone") == object + 2000 && engine.location().number) {
        auto const place = static_cast<std::int16_t>(*engine.location().number);
        bool const in_place = std::any_of(engine.world().place_sprites.begin(), engine.world().place_sprites.end(),
            [&](auto const& row) { return row.place == place && row.id == object; });
        // The object goes from the inventory and the hand only if this place has a sprite row for
        // it; otherwise the player keeps it.
        if (in_place) {
            engine.show_perso(object);
            engine.inventory_remove(object);
            engine.story().vars.set("objetenmain", 0);
        }
    }
    engine.story().script_running = false;
    // Both are cleared so that the same click is not seen again by a later scan.
    engine.story().vars.set("clicperso", 0);
    engine.story().vars.set("cliczone", 0);
}

Task<bool> Scripts::run_sel_scan(Engine& engine, bool counting)
{
    m_scratch.fill(0);
    // The first section in script order that qualifies is played and the scan ends. Returning
    // right after play_section also matters because the play may have replaced m_script, which
    // would invalidate this loop.
    for (auto const& section : m_script.sections) {
        if (!section.is_entry || section.is_con || section.is_timer)
            continue;
        if (!condition_holds(engine, section))
            continue;
        if (counting)
            bump_counter(section.number);
        co_await play_section(engine, section, "sel", std::nullopt);
        co_return true;
    }
    co_return false;
}

Task<bool> Scripts::run_arrival_sel_counted(Engine& engine, std::uint16_t place, std::int32_t arrival, bool counting)
{
    // A negative arrival means the place itself: place 14 with arrival -1 gives 14, while arrival
    // 0 is kept as 0.
    engine.story().vars.set("arriveevue", arrival >= 0 ? arrival : std::int32_t(place));
    co_return co_await run_sel_scan(engine, counting);
}

Task<bool> Scripts::run_con_timers(Engine& engine, bool reset_pointer)
{
    std::uint8_t put_back = engine::kNoExit;
    bool ran = false;
    for (std::uint32_t n = 1; n <= 2; ++n) {
        if (engine.story().vars.get(n == 1 ? "testtime1" : "testtime2") == 0)
            continue;
        // Cleared for each timer, so names left by the first timer's conditions do not reach the
        // second's.
        m_scratch.fill(0);
        auto it = std::find_if(m_script.sections.begin(), m_script.sections.end(), [&](con_script::ConSection const& s) {
            return s.is_entry && s.is_timer && s.timer == n && condition_holds(engine, s);
        });
        if (it == m_script.sections.end())
            continue;
        bump_counter(it->number);
        auto& sys = engine.sys();
        sys.pointer_locked = false;
        // warp_frame asks for this and bar_timers does not. The stored position is written to the
        // pointer, the warp and last_seen together, so the jump is not taken for a movement.
        if (reset_pointer) {
            auto p = engine.view().pointer.stored;
            sys.pointer_x = p.x;
            sys.pointer_y = p.y;
            sys.cursor_warp = std::pair { p.x, p.y };
            engine.view().pointer.last_seen = p;
        }
        // Saved and put back rather than set to false, so that a nested run does not end the mark
        // of the outer one.
        bool const was_in_timer = m_in_timer;
        m_in_timer = true;
        co_await play_section(engine, *it, n == 1 ? "tim1" : "tim2", std::nullopt);
        m_in_timer = was_in_timer;
        ran = true;
        if (!engine.stop_or_exit())
            continue;
        // A game over from timer 1 does not stop timer 2 from being tried: the state is lifted for
        // that pass and remembered in put_back. A stop request, or a build that clears the game
        // over at once, ends the loop instead.
        if (n == 1 && engine.flow().state == engine::kGameOver && !engine.stop_requested() && !engine.game_over_cleared_at_once()) {
            engine.flow().state = engine::kNoExit;
            put_back = engine::kGameOver;
            continue;
        }
        break;
    }
    // The remembered game over returns only if nothing else has set an exit since, so an exit from
    // timer 2 wins.
    if (engine.flow().state == engine::kNoExit)
        engine.flow().state = put_back;
    co_return ran;
}

// ---------------------------------------------------------------- hooks

Task<void> Scripts::chapter_loaded(Engine& engine, std::int32_t chapter, bool keep)
{
    // The returned object is held until the end of the load. When it is empty the load is refused
    // and nothing has been changed yet.
    auto nesting = engine.enter_chapter_load(chapter);
    if (!nesting)
        co_return;
    if (!keep) {
        m_counters.fill(0);
        m_perso_counter = 0;
        m_game_over_lines.clear();
    }
    // Set before the load so that a section whose command led here sees the change once exec_set
    // returns.
    m_chapter = static_cast<std::uint32_t>(chapter);
    engine.story().chapter = m_chapter;
    m_loading_chapter = true;
    co_await load_con_script(engine, chapter);
    // Written after the load, which resets chapter variables, and taken from m_chapter rather than
    // the parameter: if the /INIT list loaded a further chapter, that later number is the one that
    // stands.
    engine.story().vars.set("chapter", static_cast<std::int32_t>(m_chapter));
    m_loading_chapter = false;
}

Task<void> Scripts::load_con_script(Engine& engine, std::int32_t chapter)
{
    engine.rebase_chapter_clock();
    // Emptied before the file is read, so a failed read leaves no sections of the old chapter to
    // play and no name to report against.
    m_script = {};
    m_script_name.reset();
    engine.story().vars.chapter_reset();
    m_subjects = {};
    // The names are read once and kept across chapters; while the list is empty, each load tries
    // again.
    if (m_names.names.empty()) {
        std::optional<engine::ByteVec> names = co_await engine.read("SCENAR\\VARIAS.CON");
        if (!names)
            quelvara_base::log::warn(kScriptsLog, "no VARIAS.CON");
        else
            m_names = con_script::ConVariableNames::load(as_text(*names));
        // An emptied list names no variable: the scripts' conditions and
        // commands then read and set nothing the player sees.
        if (names && names->empty())
            (void)engine.file_notice("SCENAR\\VARIAS.CON", quelvara_base::Trouble::Empty);
    }
    // Applied after chapter_reset, which could otherwise wipe them, and dropped at once so that a
    // later chapter does not get them again. The /INIT commands run afterwards and may overwrite
    // them.
    if (m_pending_values) {
        auto values = *m_pending_values;
        m_pending_values.reset();
        for (std::size_t k = 0; k < kPendingValueCount && k < m_names.names.size(); ++k)
            engine.story().vars.set(m_names.names[k], values[k]);
    }
    engine.story().vars.set("zoom", 0);
    engine.story().vars.set("newsound", 0);
    engine.view().zoom_flag = false;

    std::string name = file_name(engine, static_cast<std::uint32_t>(chapter));
    std::optional<engine::ByteVec> bytes = co_await engine.read(name);
    if (!bytes) {
        quelvara_base::log::warn(kScriptsLog, "no CON file {}", name);
        co_return;
    }
    if (bytes->empty())
        (void)engine.file_notice(name, quelvara_base::Trouble::Empty);
    m_script = con_script::ConScript::parse(as_text(*bytes));
    m_script_name = name;
    quelvara_base::log::info(kScriptsLog, "{}: {} sections", name, m_script.sections.size());
    tell_init_lacks(engine);

    // Saved because a command in the list may load another chapter, whose own /INIT run must not
    // end the mark of this one.
    bool const was_in_init = m_in_init;
    m_in_init = true;
    ++m_init_runs;
    // The list is copied: a Set command may load another script meanwhile.
    auto init = m_script.init;
    for (auto const& [text, position] : init) {
        co_await exec_set(engine, position, text);
        co_await after_item(engine);
    }
    m_in_init = was_in_init;
    co_await after_item(engine);
    engine.restart_time2();
    engine.emit(engine::event::ChapterLoaded { static_cast<std::uint32_t>(chapter) });
}

Task<void> Scripts::arrival_scan(Engine& engine, std::uint16_t place, std::int32_t arrival)
{
    engine.story().vars.set("abortdepart", 0);
    m_in_arrival = true;
    // Arrival plays are not counted in m_counters.
    co_await run_arrival_sel_counted(engine, place, arrival, false);
    m_in_arrival = false;
}

Task<void> Scripts::reload_con_text(Engine& engine)
{
    // Chapter 0 means that no chapter has been loaded, so there is no text to read again.
    if (m_chapter == 0)
        co_return;
    std::string name = file_name(engine, m_chapter);
    std::optional<engine::ByteVec> bytes = co_await engine.read(name);
    // Unlike a chapter load, a failed read here keeps the present script and name.
    if (!bytes) {
        quelvara_base::log::warn(kScriptsLog, "no CON file {}: the text kept", name);
        co_return;
    }
    if (bytes->empty())
        (void)engine.file_notice(name, quelvara_base::Trouble::Empty);
    // Only the text is exchanged: counters and variables stay and the /INIT list is not run, so
    // the story keeps its position.
    m_script = con_script::ConScript::parse(as_text(*bytes));
    m_script_name = name;
    tell_init_lacks(engine);
    engine.emit(engine::event::ConTextReloaded { name });
}

Task<bool> Scripts::warp_frame(Engine& engine)
{
    co_return co_await run_con_timers(engine, true);
}

Task<void> Scripts::zone_click(Engine& engine)
{
    // An object in hand is enough to run the scan, even when no zone was hit.
    if (engine.story().vars.get("cliczone") == 0 && engine.story().vars.get("objetenmain") == 0)
        co_return;
    co_await run_con_click(engine);
}

Task<void> Scripts::zone_999(Engine& engine)
{
    // Set only for the length of the scan, so that later conditions do not take 999 for a real
    // departure.
    engine.story().vars.set("departvue", 999);
    co_await run_sel_scan(engine, false);
    engine.story().vars.set("departvue", 0);
}

Task<bool> Scripts::puzzle_zone(Engine& engine, std::int32_t puzzle)
{
    // The zone does nothing until the script has asked for this very puzzle.
    if (engine.story().vars.get("startpuzzle") != puzzle)
        co_return false;
    engine.flow().puzzle_running = true;
    engine.stop_ambient();
    engine.music().duck(false, kPuzzleDuckPercent);
    co_await puzzle::play_puzzle(engine, *this, puzzle);
    engine.music().unduck(kPuzzleUnduckPercent);
    // After a stop or exit the view is not rebuilt and "startpuzzle" and "finpuzzle" keep their
    // values.
    if (!engine.stop_or_exit()) {
        engine.bar().bar_open = false;
        // Where the puzzle left the pointer; the view takes it up again.
        auto const pointer = std::exchange(engine.flow().puzzles.pointer_after, std::nullopt);
        auto const& where = engine.location();
        // A picture waiting to be loaded comes first, then the current place's name. The index is
        // checked against the list, and without a valid one the name is empty.
        std::string name = where.cyclo_to_load.value_or(
            where.index && *where.index < engine.world().wam.places.size() ? engine.world().wam.places[*where.index].name : std::string());
        bool installed = co_await engine.load_cyclo_with(name, true);
        if (installed) {
            engine.recomposite_sprite_layer();
            if (pointer)
                engine.view().pointer.last_seen = engine::Point { pointer->first, pointer->second };
        }
        // Cleared before the scan, so a section played there can start another puzzle without its
        // request being wiped. "finpuzzle" is cleared after it, so the scan's conditions can still
        // test the result.
        engine.story().vars.set("startpuzzle", 0);
        co_await run_sel_scan(engine, false);
        engine.story().vars.set("finpuzzle", 0);
        engine.ui().menu_request = false;
    }
    engine.flow().puzzle_running = false;
    co_return true;
}

Task<void> Scripts::sel_scan(Engine& engine)
{
    co_await run_sel_scan(engine, false);
}

Task<hooks::Departure> Scripts::departure_scan(Engine& engine, std::uint16_t target)
{
    engine.story().vars.set("departvue", target);
    co_await run_sel_scan(engine, false);
    engine.story().vars.set("flagvue1", 0);
    // Tested before the abort, so a game over takes precedence over staying, and take_abort is not
    // called in that case.
    if (engine.story().vars.get("gameover") != 0)
        co_return hooks::Departure::GameOver;
    co_return engine.story().vars.take_abort() ? hooks::Departure::Stay : hooks::Departure::Leave;
}

Task<bool> Scripts::bar_timers(Engine& engine)
{
    // The same timers as in warp_frame, but the pointer is left where it is.
    co_return co_await run_con_timers(engine, false);
}

} // namespace quelvara_engine::scripts
